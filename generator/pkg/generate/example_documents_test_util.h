// The OpenAPI example documents as the document-level checks of the generator read them: every
// file of a folder, Swagger 2.0 ones upgraded to OpenAPI 3.0 text, and a test of whether a load
// had error findings.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/marshaller/writer.h"
#include "openapi/swagger/swagger.h"
#include "openapi/swagger/upgrade.h"
#include "openapi/validation/validation.h"
#include "openapi/yml/config.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::generate::testing {

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The document's bytes as OpenAPI 3.x: a Swagger 2.0 document upgraded and written as YAML;
// `problem` says why when that fails (and the text is empty).
inline std::string AsOpenAPI(const std::filesystem::path& p, std::string& problem) {
  std::string text = ReadText(p);
  if (text.find("\"swagger\"") == std::string::npos && text.find("swagger:") == std::string::npos) return text;
  std::istringstream in(text);
  auto loaded = ::openapi::swagger::Unmarshal(support::Context(), in);
  if (!loaded || !loaded->first) {
    problem = loaded ? "no document" : loaded.error().Message();
    return "";
  }
  auto upgraded = ::openapi::swagger::Upgrade(support::Context(), loaded->first.get());
  if (!upgraded || !*upgraded) {
    problem = "upgrade failed";
    return "";
  }
  auto config = std::make_shared<::openapi::yml::Config>(::openapi::yml::DefaultConfig());
  std::ostringstream out;
  if (support::Error err = ::openapi::marshaller::Marshal(::openapi::yml::ContextWithConfig(support::Context(), config),
                                                         support::reflect::AnyRef::Of(**upgraded), out)) {
    problem = err.Message();
    return "";
  }
  return out.str();
}

// The JSON and YAML files below `root`, sorted.
inline std::vector<std::filesystem::path> Documents(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const auto ext = e.path().extension().string();
    if (ext == ".json" || ext == ".yaml" || ext == ".yml") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether a load's findings hold an error (or something that is no finding).
inline bool HasErrorFindings(const std::vector<support::Error>& findings) {
  for (const support::Error& f : findings) {
    const auto* v = support::As<::openapi::validation::Error>(f);
    if (!v || v->Severity.String() == "error") return true;
  }
  return false;
}

}  // namespace generator::generate::testing
