/*
 * Turns an overlay file, or the document an overlay points at, into a parsed result or an error
 * that names the path. An explicit path goes straight to LoadSpecification; without one,
 * GetOverlayExtendsPath first turns the `extends` URL into a local path. LoadSpecification reads
 * the text and hands it to ParseSpecification, which yields the YAML node tree. The reading and
 * parsing steps wrap the error beneath them, so a message runs from the outer step to the cause.
 */
#include "openapi/overlay/loader/loader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fs/regular_file.h"
#include "support/url/url.h"
#include "support/yaml/yaml.h"

namespace openapi::overlay::loader {

support::Result<Overlay> LoadOverlay(std::string_view path) {
  auto o = Parse(path);
  if (!o) return std::unexpected(support::Errorf("failed to parse overlay from path %q: %w", path, o.error()));
  return o;
}

support::Result<std::string> GetOverlayExtendsPath(const Overlay& o) {
  const std::string& e = o.Extends;
  if (e.empty()) return std::unexpected(support::New("overlay does not specify an extends URL"));
  if (e.starts_with("file://")) {
    std::string r = e.starts_with("file:///") ? e.substr(8) : e.substr(7);
    if (r.size() >= 2 && r[1] == ':') {
      if constexpr (std::filesystem::path::preferred_separator != '/') {
        for (char& c : r) {
          if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
        }
      }
      return r;
    }
  }
  auto u = support::url::Parse(e);
  if (!u) return std::unexpected(support::Errorf("failed to parse URL %q: %w", e, u.error()));
  if (u->Scheme != "file") return std::unexpected(support::Errorf("only file:// extends URLs are supported, not %q", e));
  auto decoded = support::url::PathUnescape(u->Path);
  if (!decoded) return std::unexpected(support::Errorf("failed to parse URL %q: %w", e, decoded.error()));
  std::string p = *decoded;
  if (p.size() > 2 && p[0] == '/' && p[2] == ':') p.erase(0, 1);
  return p;
}

support::Result<support::yaml::NodePtr> LoadExtendsSpecification(const Overlay& o) {
  auto path = GetOverlayExtendsPath(o);
  if (!path) return std::unexpected(path.error());
  return LoadSpecification(*path);
}

namespace {
// A system error as these messages have always read it ("open a.yaml: No such file or
// directory"); other errors (not a regular file, too large) as they are.
support::Error SystemWorded(const support::Error& err) {
  const auto* path = support::As<support::fs::PathError>(err);
  const auto* code = support::As<support::fs::Errno>(err);
  if (!path || !code) return err;
  return support::Errorf("%s %s: %s", path->Op, path->Path, std::strerror(code->Code));
}
}  // namespace

support::Result<support::yaml::NodePtr> LoadSpecification(std::string_view path) {
  std::error_code ec;
  // With `ec` a failed status check answers false instead of throwing, so a missing path falls
  // through to the read below, which reports it.
  if (std::filesystem::is_directory(std::filesystem::path(path), ec)) {
    const support::Error cause = support::Errorf("read %s: %s", path, std::strerror(EISDIR));
    return std::unexpected(support::Errorf("failed to open schema from path %q: %w", path, cause));
  }
  // A regular file of at most the document limit: a device or a FIFO named as the schema is
  // refused at once instead of being read for ever.
  auto text = support::fs::ReadRegularFile(support::fs::OS(), path);
  if (!text) return std::unexpected(support::Errorf("failed to open schema from path %q: %w", path, SystemWorded(text.error())));
  return ParseSpecification(*text, path);
}

support::Result<support::yaml::NodePtr> ParseSpecification(std::string_view text, std::string_view path) {
  auto doc = support::yaml::Parse(text);
  // Text without any document parses to a node with no content; it becomes an error here so that
  // callers can rely on `Content[0]`.
  if (doc && (*doc)->Content.empty()) doc = std::unexpected(support::New("EOF"));
  if (!doc) {
    return std::unexpected(support::Errorf("failed to parse schema at path %q: %w", path, support::yaml::WithColumn(doc.error())));
  }
  return *doc;
}

EitherSpecification LoadEitherSpecification(std::string_view path, const Overlay& o) {
  EitherSpecification out;
  if (!path.empty()) {
    out.Path = std::string(path);
    auto doc = LoadSpecification(path);
    if (doc) out.Node = *doc;
    else out.Err = doc.error();
    return out;
  }
  // The path is stored before loading, so it stays set when the load fails. A bad `extends` leaves
  // it empty, and the call below meets the same error again and puts it in `Err`.
  if (auto p = GetOverlayExtendsPath(o)) out.Path = *p;
  auto doc = LoadExtendsSpecification(o);
  if (doc) out.Node = *doc;
  else out.Err = doc.error();
  return out;
}

}  // namespace openapi::overlay::loader
