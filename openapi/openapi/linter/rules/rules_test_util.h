// What the rule tests share: running one built-in rule on a small document, the findings as
// "line:column severity rule message" lines, and the round trip of a fix (apply, write, read
// back, lint again).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/catalogue.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/openapi.h"
#include "openapi/references/resolution.h"
#include "openapi/validation/validation.h"
#include "support/reflect/reflect.h"
#include "support/yaml/yaml.h"

namespace openapi::openapi::linter::rules::testing {

struct Linted {
  std::shared_ptr<OpenAPI> doc;
  std::shared_ptr<const Index> index;
  std::vector<support::Error> loadFindings;
  std::vector<support::Error> findings;
};

inline std::shared_ptr<const RuleRunner> MakeBuiltin(std::string_view id) {
  for (const CatalogueEntry& row : Catalogue())
    if (row.ID == id && row.Make) return row.Make();
  ADD_FAILURE() << "no rule " << id;
  return nullptr;
}

inline Linted Run(std::string_view yaml, std::string_view id, const engine::RuleConfig& cfg = {}) {
  Linted out;
  auto loaded = UnmarshalBytes(support::Background(), yaml);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  if (!loaded) return out;
  out.doc = loaded->first;
  out.loadFindings = loaded->second;
  references::ResolveOptions ro;
  ro.RootDocument = support::reflect::AnyValue(out.doc.get());
  ro.TargetDocument = support::reflect::AnyValue(out.doc.get());
  ro.TargetLocation = "api.yaml";
  auto idx = BuildIndex(support::Background(), out.doc.get(), ro);
  EXPECT_TRUE(idx.has_value());
  if (idx) out.index = std::shared_ptr<const Index>(std::move(*idx));
  auto rule = MakeBuiltin(id);
  if (!rule) return out;
  out.findings = rule->Run(support::Background(), {out.doc, "api.yaml", out.index}, cfg);
  return out;
}

inline std::string Describe(const support::Error& e) {
  const auto* f = support::As<validation::Error>(e);
  if (!f) return "plain " + e.Message();
  return std::to_string(f->GetLineNumber()) + ":" + std::to_string(f->GetColumnNumber()) + " " +
         std::string(f->Severity.String()) + " " + f->Rule + " " + f->UnderlyingError.Message();
}

inline std::vector<std::string> Describe(const std::vector<support::Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) out.push_back(Describe(e));
  return out;
}

// The findings of rule `id` on `yaml`, described.
inline std::vector<std::string> Findings(std::string_view yaml, std::string_view id) {
  return Describe(Run(yaml, id).findings);
}

inline const validation::Error* FindingAt(const Linted& l, std::size_t i) {
  return i < l.findings.size() ? support::As<validation::Error>(l.findings[i]) : nullptr;
}

// Applies `fix` with `answers` to the document of `l`: the node edit, or the model edit.
inline void ApplyFix(const Linted& l, validation::Fix& fix, const std::vector<std::string>& answers) {
  if (fix.Interactive()) {
    ASSERT_FALSE(fix.SetInput(answers)) << fix.Description();
  }
  if (auto* n = dynamic_cast<NodeFix*>(&fix)) {
    EXPECT_FALSE(n->ApplyNode(l.doc->GetRootNode()));
  } else {
    EXPECT_FALSE(fix.Apply(support::reflect::AnyRef::Of(*l.doc)));
  }
}

// The document of `l` as text: its node tree, or for a model edit the synced model.
inline std::string Written(const Linted& l, bool model_edit = false) {
  if (model_edit) {
    EXPECT_FALSE(Sync(support::Background(), *l.doc));
  }
  auto text = support::yaml::Emit(*l.doc->GetRootNode());
  EXPECT_TRUE(text.has_value());
  return text ? *text : std::string();
}

inline std::size_t ErrorCount(const std::vector<support::Error>& errs) {
  std::size_t n = 0;
  for (const auto& e : errs) {
    const auto* f = support::As<validation::Error>(e);
    if (!f || f->Severity == validation::SeverityError) ++n;
  }
  return n;
}

// Fix round trip: lint `yaml` with rule `id`, apply the fix of finding `which` with `answers`,
// write the tree and read it back; the result loads with no more error findings than the
// source, and gives `after` findings of the rule. Returns the written text; a second
// application must leave it unchanged unless `repeats_change` is set.
inline std::string RoundTrip(std::string_view yaml, std::string_view id, std::size_t which,
                             const std::vector<std::string>& answers, std::size_t after, bool repeats_change = false) {
  Linted l = Run(yaml, id);
  const validation::Error* f = FindingAt(l, which);
  EXPECT_TRUE(f && f->Fix) << "no fix on finding " << which;
  if (!f || !f->Fix) return {};
  const bool model_edit = dynamic_cast<NodeFix*>(f->Fix.get()) == nullptr;
  ApplyFix(l, *f->Fix, answers);
  const std::string once = Written(l, model_edit);
  ApplyFix(l, *f->Fix, answers);
  const std::string twice = Written(l, model_edit);
  if (repeats_change) {
    EXPECT_NE(once, twice);
  } else {
    EXPECT_EQ(once, twice) << "a second application changed the document";
  }
  Linted back = Run(once, id);
  EXPECT_TRUE(back.doc) << once;
  EXPECT_LE(ErrorCount(back.loadFindings), ErrorCount(l.loadFindings)) << once << ::testing::PrintToString(Describe(back.loadFindings));
  EXPECT_EQ(back.findings.size(), after) << once << ::testing::PrintToString(Describe(back.findings));
  return once;
}

}  // namespace openapi::openapi::linter::rules::testing
