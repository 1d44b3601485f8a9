/*
 * Takes the token from the environment, fetches the document, settles the extension of the output
 * path and only then touches the disk. A step that fails returns its error at once, so a failed
 * fetch creates neither folder nor file. isGithubPATMissingBearer decides whether a failed fetch
 * gets its second try.
 */
#include "cli/internal/download/remote.h"

#include <cstdlib>

#include "cli/internal/log/log.h"
#include "support/fs/fs.h"

namespace cli::download {

namespace dl = core::download;

namespace {

// Changes ASCII letters only, whatever the locale.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// From the last "." after the last "/" or "\" to the end; "" without one.
std::string_view Extension(std::string_view path) {
  std::size_t sep = path.find_last_of("/\\");
  std::size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: "v1.2/spec" has no extension.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return {};
  return path.substr(dot);
}

}  // namespace

bool isGithubPATMissingBearer(std::string_view location, std::string_view token) {
  if (token.starts_with("bearer") || token.starts_with("Bearer")) return false;
  return token.starts_with("ghp_") || location.find("github.com") != std::string_view::npos;
}

support::Result<std::string> ResolveRemoteDocument(const support::Context& ctx, const ::config::workflow::Document& document,
                                                   std::string_view outputPath, const dl::Settings& settings) {
  std::string header;
  std::string token;
  if (document.Auth) {
    header = document.Auth->Header;
    std::string name = document.Auth->Secret;
    // In GitHub Actions "$my_token" becomes "my_token", then "INPUT_my_token", and is looked up as
    // "INPUT_MY_TOKEN".
    if (name.starts_with('$')) name.erase(0, 1);
    if (const char* gha = std::getenv("GITHUB_ACTIONS"); gha && std::string_view(gha) == "true") name = "INPUT_" + name;
    if (const char* v = std::getenv(Upper(name).c_str())) token = v;
  }
  const std::string url = document.Location.Resolve();
  auto res = dl::Fetch(ctx, url, header, token, settings);
  if (!res && isGithubPATMissingBearer(url, token)) res = dl::Fetch(ctx, url, header, "bearer " + token, settings);
  if (!res) return std::unexpected(res.error());

  std::string path(outputPath);
  std::string_view ext = Extension(path);
  // The comparison is case-sensitive, so "spec.YAML" still gets an extension added.
  if (ext != ".yaml" && ext != ".yml" && ext != ".json") {
    auto sniffed = dl::SniffDocumentExtension(*res);
    if (sniffed) {
      path += *sniffed;
    } else if (support::Is(sniffed.error(), dl::ErrUnrecognizedDocumentExtension)) {
      // Only an unrecognized type falls back to YAML; other sniffing errors end the call.
      path += ".yaml";
    } else {
      return std::unexpected(sniffed.error());
    }
  }
  support::fs::FS& fs = support::fs::OS();
  if (support::Error err = fs.MkdirAll(support::fs::Dir(path), 0777)) return std::unexpected(err);
  if (support::Error err = fs.WriteFileAtomic(path, res->Body, 0666)) {
    return std::unexpected(support::Errorf("failed to save response to location: %w", err));
  }
  log::From(ctx).Infof("Downloaded %s to %s\n", document.Location.Reference(), path);
  return path;
}

}  // namespace cli::download
