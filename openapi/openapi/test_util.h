// What the package's tests share: reading a YAML text into a high-level object, and the
// findings written as "line:column rule message" lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/marshaller/load.h"
#include "openapi/openapi/fwd.h"
#include "openapi/openapi/openapi.h"
#include "openapi/validation/validation.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi::testing {

template <class T>
struct Loaded {
  std::shared_ptr<T> object = std::make_shared<T>();
  std::vector<support::Error> findings;  // of loading
};

template <class T>
Loaded<T> Load(std::string_view yaml) {
  RegisterTypes();
  Loaded<T> out;
  support::Context ctx;
  auto read = marshaller::UnmarshalBytes(ctx, yaml, support::reflect::AnyRef::Of(*out.object));
  EXPECT_TRUE(read.has_value()) << read.error().Message();
  if (read) out.findings = std::move(*read);
  return out;
}

inline std::string Describe(const support::Error& err) {
  if (const auto* f = support::As<validation::Error>(err))
    return std::to_string(f->GetLineNumber()) + ":" + std::to_string(f->GetColumnNumber()) + " " + f->Rule + " " +
           f->UnderlyingError.Message();
  return "plain " + err.Message();
}

inline std::vector<std::string> Describe(const std::vector<support::Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) out.push_back(Describe(e));
  return out;
}

// Loads `yaml` into a T, validates it with `opts` and gives the findings of validation.
template <class T>
std::vector<std::string> Findings(std::string_view yaml, std::span<const validation::Option> opts = {}) {
  auto loaded = Load<T>(yaml);
  support::Context ctx;
  return Describe(loaded.object->Validate(ctx, opts));
}

// One row of a findings table: what is validated and the findings it gives.
struct Case {
  const char* name;
  const char* yaml;
  std::vector<std::string> want;
};

// Loads a whole document and gives all its findings (of loading and validation, sorted).
inline std::vector<std::string> DocumentFindings(const std::string& yaml, std::span<const UnmarshalOption> opts = {}) {
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, yaml, opts);
  EXPECT_TRUE(loaded.has_value()) << loaded.error().Message();
  return loaded ? Describe(loaded->second) : std::vector<std::string>{};
}

// The start of a valid document of `version`: the version and an info object.
inline std::string DocumentHead(const std::string& version) {
  return "openapi: " + version + "\ninfo:\n  title: t\n  version: v\n";
}

}  // namespace openapi::openapi::testing
