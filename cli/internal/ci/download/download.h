// Downloads of the documents that CI inputs name by URL.
//
//   if (auto err = download::DownloadFile(url, "openapi/openapi_0", "X-Api-Key", token)) return err;
//
//   - The optional authentication header is sent under its canonical name with the token as its
//     value, and is a credential: it is dropped, with "Authorization" and cookies, when a
//     redirect leads to another origin.
//   - The body is streamed into a temporary file beside the output, which replaces the output
//     only once the whole body arrived; a body larger than `Settings::MaxBytes` fails with a
//     message that names the limit, and nothing is left of it.
//   - 204 and 404 are "file not found", 401 asks for the auth inputs, any other 2xx is the
//     document, anything else fails with the status line.
//   - Messages show the URL as `DisplayURL` does: no user information, no query values.
//
// Thread-safety: no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/errors.h"

namespace cli::ci::download {

struct Settings {
  std::uint64_t MaxBytes = std::uint64_t{256} << 20;
  std::string CABundlePEM{};  // tests only
};

support::Error DownloadFile(const std::string& url, const std::string& outputPath, const std::string& headerName,
                            const std::string& token, const Settings& settings = {});

// The URL without its user information and with every query value replaced by "REDACTED";
// a text that is no URL comes back with everything after "?" cut.
std::string DisplayURL(std::string_view url);

}  // namespace cli::ci::download
