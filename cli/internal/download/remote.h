// Workflow inputs that a URL names, downloaded to a local file.
//
// `ResolveRemoteDocument` fetches the document's location (environment variables substituted)
// with its optional authentication header, whose value is read from the environment variable
// that `authSecret` names (in GitHub Actions with the "INPUT_" prefix of action inputs),
// and writes the body to the output path, to which it adds ".yaml" or ".json" from the
// response when the path has no document extension. A GitHub token sent without its scheme
// and refused is tried once more as "bearer <token>".
//
//   auto path = download::ResolveRemoteDocument(ctx, input, tempDir + "/spec");   // ".../spec.json"
//
// The file is replaced whole (a failed download leaves what was there) and the token never
// appears in a message or a log line.
#pragma once

#include <string>
#include <string_view>

#include "config/workflow/workflow.h"
#include "core/download/download.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::download {

// The path of the saved file.
support::Result<std::string> ResolveRemoteDocument(const support::Context& ctx, const ::config::workflow::Document& document,
                                                   std::string_view outputPath,
                                                   const core::download::Settings& settings = {});

// True when a token without a "bearer"/"Bearer" scheme is a GitHub classic personal access
// token or goes to GitHub's web site.
bool isGithubPATMissingBearer(std::string_view location, std::string_view token);

}  // namespace cli::download
