// The OpenAPI document that a CI step's inputs name, made into one local file.
//
//   auto path = document::GetOpenAPIFileInfo(ctx);   // absolute path of the final document
//
// INPUT_OPENAPI_DOCS (a YAML list; INPUT_OPENAPI_DOC_LOCATION when the list is empty) names the
// documents, INPUT_OVERLAY_DOCS the overlays. Each location is a file under GITHUB_WORKSPACE,
// used where it is, or else a URL, downloaded (with INPUT_OPENAPI_DOC_AUTH_HEADER and
// INPUT_OPENAPI_DOC_AUTH_TOKEN) into the folder named after its kind ("openapi_0",
// "overlay_1"). Several documents are merged into ".openapi/openapi_merged"; the overlays are
// applied in order, each result "openapi/openapi_overlay_<i>" feeding the next. The merge and
// overlay results are JSON.
//
// Every file read or written stays under GITHUB_WORKSPACE: a location that leads outside it
// (through "..", or a link) is refused. A downloaded file gets the URL path's extension only
// when INPUT_ACTION is "validate" and the extension is letters and digits alone.
//
// Progress lines ("Found local openapi file: ...", "Downloading overlay file from: ...") go to
// standard output; a URL is shown without user information or query values.
//
// Thread-safety: runs on the step's task.
#pragma once

#include <string>
#include <vector>

#include "cli/internal/ci/download/download.h"
#include "cli/internal/ci/environment/environment.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::document {

using environment::EnvLookup;

// One document to locate.
struct file {
  std::string Location{};
  std::string Header{};
  std::string Token{};
};

support::Result<std::string> GetOpenAPIFileInfo(const support::Context& ctx,
                                                const EnvLookup& env = environment::ProcessEnv,
                                                const download::Settings& settings = {});

// The records of a list input. Error: "failed to parse openapi_docs input: %w".
support::Result<std::vector<file>> getFiles(const std::string& input, const std::string& fallback,
                                            const EnvLookup& env = environment::ProcessEnv);

// The absolute local paths of the files, in order; `kind` is "openapi" or "overlay".
support::Result<std::vector<std::string>> resolveFiles(const std::vector<file>& files, const std::string& kind,
                                                       const EnvLookup& env = environment::ProcessEnv,
                                                       const download::Settings& settings = {});

support::Result<std::string> mergeFiles(const support::Context& ctx, const std::vector<std::string>& paths,
                                        const EnvLookup& env = environment::ProcessEnv);

support::Result<std::string> applyOverlayFiles(const std::string& documentPath, const std::vector<std::string>& overlays,
                                               const EnvLookup& env = environment::ProcessEnv);

// The extension a download of `url` keeps for the "validate" action: the URL path's, from its
// last "." after the last "/", when it is letters and digits; else none.
std::string downloadExtension(const std::string& url);

}  // namespace cli::ci::document
