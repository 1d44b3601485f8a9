// The ASTs of the OpenAPI 3.x YAML examples, built as a validation-only run builds them: what the
// example-wide checks of script functions and usage snippets walk.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "generator/internal/document/document.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/generate/example_documents_test_util.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::generate::testing {

// The YAML files below `root`/3.0 and `root`/3.1, sorted.
inline std::vector<std::filesystem::path> OpenAPI3YAMLExamples(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> out;
  for (const char* version : {"3.0", "3.1"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / version)) {
      if (e.is_regular_file() && e.path().extension() == ".yaml") out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The AST of the document at `p`, from a fresh load; "does not load" when it does not.
inline BuildOutcome BuildExampleValidationOnly(const std::filesystem::path& p) {
  const std::string text = ReadText(p);
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), text);
  if (!loaded || !loaded->first) {
    BuildOutcome failed;
    failed.Err = support::New("does not load");
    return failed;
  }
  document::DocumentInfo info{.Doc = loaded->first, .Schema = text, .SchemaPath = p.string(), .IsRemote = false,
                              .Validator = nullptr};
  return BuildValidationOnly(document::WithEmbedded(support::Context()), info);
}

}  // namespace generator::generate::testing
