// Document operations shared by the workflow runner's source stage and the document commands:
// turning a configured location into a local file, loading a document, re-rendering a file in
// the other format, and telling a Swagger 2.0 file apart.
//
//   auto path = cli::schemas::ResolveDocument(ctx, input, /*downloadTarget=*/"", step, tempDir);
//   auto yaml = cli::schemas::Format(ctx, "openapi.json", /*yamlOut=*/true);   // block-style YAML
//   bool swagger = cli::schemas::IsSwaggerDocument(ctx, path).value_or(false);
//
// `ResolveDocument` never changes a document's content: a local location comes back as written
// (environment variables substituted, the file not checked); a URL is downloaded (to the
// download target when given, else to a "downloaded_*" file of the temporary directory); a
// registry reference is downloaded as a bundle into the temporary directory, its root document
// also copied to the download target when one is given, and the bundle's root is answered.
//
// Thread-safety: no shared state; calls may run at once on different documents.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "cli/internal/workflowTracking/workflow_step.h"
#include "config/workflow/workflow.h"
#include "core/download/download.h"
#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::schemas {

// Where `ResolveDocument` puts what it downloads and how.
struct ResolveOptions {
  // The workflow's temporary directory; empty: `.vantorel/temp` of the workspace found from the
  // current directory.
  std::string TempDir;
  core::download::Settings Download;
};

// The path of a local file holding the document. Downloads are announced as sub-steps of `step`
// (none when it is null).
support::Result<std::string> ResolveDocument(const support::Context& ctx, const ::config::workflow::Document& document,
                                             std::string_view downloadTarget, const workflowTracking::WorkflowStepPtr& step,
                                             const ResolveOptions& options = {});

struct LoadedDocument {
  std::string Bytes;
  std::shared_ptr<::openapi::openapi::OpenAPI> Doc;
};
// Resolves the location (no authentication, no download target, no step) and reads the
// document into the model without validating it.
support::Result<LoadedDocument> LoadDocument(const support::Context& ctx, std::string_view location,
                                             const ResolveOptions& options = {});

// The document at `path` rendered as YAML (`yamlOut`) or JSON, key order kept. Failures:
// "failed to parse document: %w", "failed to parse YAML: %w" and those of `Render`.
support::Result<std::string> Format(const support::Context& ctx, std::string_view path, bool yamlOut);

// True exactly when the file's top-level "swagger" key holds the text "2.0" (an unquoted 2.0 in
// YAML is a number and does not count). Failures: "failed to read document: %w", "failed to
// parse document: %w".
support::Result<bool> IsSwaggerDocument(const support::Context& ctx, std::string_view path);

}  // namespace cli::schemas
