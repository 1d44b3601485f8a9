// Short links to the platform's web application, for the links the CLI prints.
//
// `Shorten` asks the platform (ShortURLs.Create) for a short form of a URL through the session
// in the context. It never fails: in a recognised CI environment the URL stays as it is (no
// call, no log), and every failure (no session, an error from the platform, no record in the
// answer) gives the URL back after a debug line "Failed to shorten link: <reason>".
//
//   logger.Println(cli::links::Shorten(ctx, core::auth::GetWorkspaceBaseURL(ctx)));
//
// Thread-safety: shares no state.
#pragma once

#include <string>

#include "support/context.h"

namespace cli::links {

std::string Shorten(const support::Context& ctx, const std::string& url);

}  // namespace cli::links
