// What the generation rule tests share: a document loaded and indexed from YAML text, one rule
// run on it, and its findings as "line:column severity rule message" lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/validation/rule.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/openapi.h"
#include "openapi/references/resolution.h"
#include "openapi/validation/validation.h"
#include "support/reflect/reflect.h"

namespace generator::validation::testing {

// Either pointer may be null: both when the text can't be parsed, only `index` when indexing
// fails.
struct Loaded {
  std::shared_ptr<::openapi::openapi::OpenAPI> doc;
  std::shared_ptr<const ::openapi::openapi::Index> index;
};

inline Loaded Load(std::string_view yaml) {
  Loaded out;
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Background(), yaml);
  // `EXPECT` and not `ASSERT`, because the fatal form returns without a value and can't be used in
  // a function that returns one. The failure is recorded and the caller gets empty pointers.
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  if (!loaded) return out;
  out.doc = loaded->first;
  ::openapi::references::ResolveOptions ro;
  // The options take raw pointers into the document. `Loaded` returns the owner together with the
  // index, so keep it alive while the index is used.
  ro.RootDocument = support::reflect::AnyValue(out.doc.get());
  ro.TargetDocument = support::reflect::AnyValue(out.doc.get());
  ro.TargetLocation = "openapi.yaml";
  auto idx = ::openapi::openapi::BuildIndex(support::Background(), out.doc.get(), ro);
  EXPECT_TRUE(idx.has_value());
  if (idx) out.index = std::shared_ptr<const ::openapi::openapi::Index>(std::move(*idx));
  return out;
}

inline std::string Describe(const support::Error& e) {
  const auto* f = support::As<::openapi::validation::Error>(e);
  // Anything but a linter finding is marked "plain", so a rule returning an ordinary error can't
  // pass for one with a position.
  if (!f) return "plain " + e.Message();
  return std::to_string(f->GetLineNumber()) + ":" + std::to_string(f->GetColumnNumber()) + " " +
         std::string(f->Severity.String()) + " " + f->Rule + " " + f->UnderlyingError.Message();
}

// The findings of `rule` on `yaml`, described.
inline std::vector<std::string> Findings(const RuleRunner& rule, std::string_view yaml) {
  Loaded l = Load(yaml);
  std::vector<std::string> out;
  // `Load` has already recorded the failure, so the empty list only stops the rule from running. A
  // missing index is still passed on, as rules must cope with that.
  if (!l.doc) return out;
  for (const auto& e : rule.Run(support::Background(), {l.doc, "openapi.yaml", l.index}, {})) out.push_back(Describe(e));
  return out;
}

}  // namespace generator::validation::testing
