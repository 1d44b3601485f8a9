// The naming check of one loaded OpenAPI 3.x document for `make corpus`: the AST is built as a
// generation run for target typescript builds it (post-processing, the naming pass, bucketing;
// generator/pkg/generate/naming_testing.h), then checked for types without a name, output
// locations where two types share one normalized name, and models without a valid file name.
//
//   bench::NamingCounts counts;
//   bench::NameDocument(path, rel, text, scratchDir, counts);   // counts and stderr lines
//
// Counted: `named`, documents whose build ended with a named AST; `naming_errors`, documents
// whose build failed (the generator's own findings such as "no valid methods or webhooks found"
// included) and named documents with an unnamed type or an invalid model file name; and
// `duplicate_names`, the locations and names held by two or more types, summed over the
// documents. Each error and each duplicate is written to stderr with the document's path.
// Documents with error findings are not built (a generation run stops at validation).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "generator/internal/document/document.h"
#include "generator/pkg/generate/naming_testing.h"
#include "openapi/openapi/openapi.h"
#include "openapi/validation/validation.h"
#include "support/context.h"

namespace bench {

struct NamingCounts {
  std::size_t named = 0, naming_errors = 0, duplicate_names = 0;
  std::size_t types = 0, models = 0;
};

inline void NameDocument(const std::string& path, const std::string& rel, const std::string& text,
                         const std::string& scratchDir, NamingCounts& c) {
  const support::Context ctx = generator::document::WithEmbedded(support::Context());
  auto loaded = openapi::openapi::UnmarshalBytes(ctx, text);
  if (!loaded || !loaded->first) return;
  for (const support::Error& f : loaded->second) {
    if (const auto* v = support::As<openapi::validation::Error>(f); !v || v->Severity.String() == "error") return;
  }
  const generator::document::DocumentInfo info{.Doc = loaded->first, .Schema = text, .SchemaPath = path,
                                                .IsRemote = false, .Validator = nullptr};
  const auto out = generator::generate::testing::BuildAndName(ctx, info, "typescript", scratchDir);
  if (out.Build.Err || !out.Build.Tree) {
    ++c.naming_errors;
    std::fprintf(stderr, "corpus: naming: build failed: %s: %.400s\n", rel.c_str(),
                 out.Build.Err ? out.Build.Err.Message().c_str() : "no AST");
    return;
  }
  ++c.named;
  c.types += out.Types;
  c.models += out.Models;
  c.duplicate_names += out.DuplicateNames;
  if (out.EmptyNames > 0 || out.BadFileNames > 0) ++c.naming_errors;
  for (const std::string& line : out.Problems) std::fprintf(stderr, "corpus: naming: %s: %.400s\n", rel.c_str(), line.c_str());
}

}  // namespace bench
