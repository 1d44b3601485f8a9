// The Terraform provider model over one loaded OpenAPI 3.x document for `make corpus`: the
// document is given a generated overlay of entities (each component schema that is the JSON
// response of a POST and of a GET by id becomes an entity; generator/pkg/generate/
// terraform_testing.h), built as a generation run for target terraform builds it, and its
// provider checked for the model's invariants.
//
//   bench::TerraformCounts counts;
//   bench::TerraformDocument(path, rel, text, *tree, scratchDir, counts);   // counts and stderr lines
//
// Counted: `providers`, documents with entities whose provider was built; `resources`, their
// managed resources, data sources, ephemeral resources and actions; `failed`, documents whose
// build crashed or whose provider breaks an invariant; `refused`, documents the model refused
// with one of its own messages (an entity it cannot serve, such as a read request that needs a
// value create does not give). Documents with error findings, or without entities, are not
// built. Each failure and refusal is written to stderr with the document's path.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "generator/internal/ast/terraform_provider.h"
#include "generator/internal/document/document.h"
#include "generator/pkg/generate/naming_testing.h"
#include "generator/pkg/generate/terraform_testing.h"
#include "openapi/openapi/openapi.h"
#include "openapi/overlay/overlay.h"
#include "openapi/validation/validation.h"
#include "support/context.h"
#include "support/yaml/yaml.h"

namespace bench {

struct TerraformCounts {
  std::size_t providers = 0, resources = 0, failed = 0, refused = 0;
};

inline void TerraformDocument(const std::string& path, const std::string& rel, const support::yaml::Node& tree,
                              const std::string& scratchDir, TerraformCounts& c) {
  const std::string overlayText = generator::generate::testing::TerraformEntityOverlay(tree);
  if (overlayText.empty()) return;
  auto overlay = openapi::overlay::ParseText(overlayText);
  if (!overlay) {
    ++c.failed;
    std::fprintf(stderr, "corpus: terraform: overlay does not parse: %s: %.300s\n", rel.c_str(),
                 overlay.error().Message().c_str());
    return;
  }
  support::yaml::NodePtr copy = openapi::overlay::Clone(tree);
  if (auto err = overlay->ApplyTo(copy)) {
    ++c.failed;
    std::fprintf(stderr, "corpus: terraform: overlay does not apply: %s: %.300s\n", rel.c_str(), err.Message().c_str());
    return;
  }
  auto text = support::yaml::Emit(*copy);
  if (!text) return;
  const support::Context ctx = generator::document::WithEmbedded(support::Context());
  auto loaded = openapi::openapi::UnmarshalBytes(ctx, *text);
  if (!loaded || !loaded->first) return;
  for (const support::Error& f : loaded->second) {
    if (const auto* v = support::As<openapi::validation::Error>(f); !v || v->Severity.String() == "error") return;
  }
  const generator::document::DocumentInfo info{.Doc = loaded->first, .Schema = *text, .SchemaPath = path,
                                                .IsRemote = false, .Validator = nullptr};
  const auto out = generator::generate::testing::BuildAndName(ctx, info, "terraform", scratchDir);
  if (out.Build.Faulted) {
    ++c.failed;
    std::fprintf(stderr, "corpus: terraform: CRASH: %s: %.400s\n", rel.c_str(), out.Build.Err.Message().c_str());
    return;
  }
  if (out.Build.Err) {
    if (out.Build.Err.Message().starts_with("failed to prepare Terraform generation: ")) {
      ++c.refused;
      std::fprintf(stderr, "corpus: terraform: refused: %s: %.300s\n", rel.c_str(), out.Build.Err.Message().c_str());
    }
    return;  // otherwise a finding of the AST build, counted by the naming pass
  }
  const auto* provider = out.Build.Tree ? out.Build.Tree->TerraformProvider.As<std::shared_ptr<generator::ast::TerraformProvider>>()
                                        : nullptr;
  if (provider == nullptr || !*provider) {
    ++c.failed;
    std::fprintf(stderr, "corpus: terraform: NO PROVIDER: %s\n", rel.c_str());
    return;
  }
  ++c.providers;
  const auto& p = **provider;
  c.resources += p.ManagedResources.size() + p.DataResources.size() + p.EphemeralResources.size() + p.Actions.size();
  generator::generate::testing::TerraformInvariants inv;
  inv.Check(p);
  if (!inv.problems.empty()) ++c.failed;
  for (const std::string& line : inv.problems)
    std::fprintf(stderr, "corpus: terraform: INVARIANT: %s: %.400s\n", rel.c_str(), line.c_str());
}

}  // namespace bench
