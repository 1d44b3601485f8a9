// The code-samples overlay: an Overlay document that attaches usage snippets to the operations
// of an API document, so that documentation tools show them.
//
// Each operation with snippets gets one action, targeting `$["paths"]["<path>"]["<method>"]`,
// whose update adds the list of samples: under `x-codeSamples` (`lang`, `label`, `source`), or
// in the "readme" style under `x-readme` / `code-samples` (`name`, `language`, `code`). Actions
// come in byte order of their targets; the samples of one operation in the order of the
// snippets, so with several languages in the order of the languages. The language of a sample
// is `langOverride` when set; its label the operation id unless `labelOverride` omits it or
// fixes it. For a document whose name ends in ".json" every scalar is double-quoted.
//
// `GenerateOverlay` renders fresh snippets per language (usagegen), `GenerateOverlayFromRawSnippets`
// reads snippet text a generation already rendered. For a workflow target the overlay is
// titled after the language and extends nothing; otherwise it is titled after the document and
// extends its `file://` URL.
//
//   auto got = codesamples::GenerateOverlay(ctx, {.SchemaPath = "api.yaml", .Languages = {"typescript"},
//                                                 .ConfigPath = ".", .OverlayPath = "samples.yaml"});
//   if (got.Err) return got.Err;      // got.Text may still hold the overlay when only the write failed
//
// Thread-safety: calls may run at once; each has its own buffers.
#pragma once

#include <string>
#include <vector>

#include "cli/internal/usagegen/usagegen.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace cli::run {
struct CodeSampleOverlayRequest;
}

namespace cli::codesamples {

// The overlay text and the call's error. The text is empty when snippets could not be made or
// the overlay not rendered; it is set together with the error when only writing the overlay
// file failed.
struct [[nodiscard]] OverlayResult {
  std::string Text;
  support::Error Err;
};

struct GenerateOverlayOptions {
  std::string SchemaPath{};
  std::string Header{};
  std::string Token{};
  bool IsWorkflow = false;
  std::string ConfigPath{};   // the usage runs find gen.yaml from <ConfigPath>/vantorelusagegen
  std::string OverlayPath{};  // empty: not written
  std::vector<std::string> Languages{};
  bool Quiet = false;
  ::config::workflow::CodeSamples CodeSamples{};
};

OverlayResult GenerateOverlay(const support::Context& ctx, const GenerateOverlayOptions& options);

OverlayResult GenerateOverlayFromRawSnippets(const support::Context& ctx, const std::string& snippets,
                                             const std::string& language, const std::string& schemaPath,
                                             bool isWorkflow, const std::string& overlayPath,
                                             const ::config::workflow::CodeSamples& codeSamples);

// The target stage's service: the overlay of a workflow target, from the snippets its
// generation rendered, else from a usage run in its output folder.
support::Result<std::string> ForTarget(const support::Context& ctx, const run::CodeSampleOverlayRequest& req);

// ---- internals, for tests
OverlayResult buildOverlay(const std::vector<usagegen::UsageSnippet>& snippets, const std::string& schemaPath,
                           const std::string& language, const std::string& overlayPath, bool isWorkflow,
                           const ::config::workflow::CodeSamples& codeSamples);
support::yaml::NodePtr rootCodeSampleNode(const std::vector<const usagegen::UsageSnippet*>& snippets, bool isJSON,
                                          const ::config::workflow::CodeSamples& codeSamples);
support::yaml::NodePtr singleCodeSampleNode(const ::config::workflow::CodeSamples& codeSamples, bool isJSON,
                                            const usagegen::UsageSnippet& snippet);

}  // namespace cli::codesamples
