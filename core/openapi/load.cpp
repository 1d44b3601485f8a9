// Reading and loading documents from a path or a URL.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/download/download.h"
#include "core/openapi/openapi.h"
#include "openapi/openapi/openapi.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/url/url.h"

namespace core::openapi {
namespace oa = ::openapi::openapi;
namespace stdfs = std::filesystem;

namespace {

// The text from the last "." of the path's final segment (segments end at "/" or "\").
std::string PathExtension(std::string_view path) {
  // Cutting to the last segment first keeps a dot in a directory from counting: "/v1.2/api" gives
  // "", while "/v1.2/api.yaml" gives ".yaml". It also means the result holds no separator, which
  // `CreateTempFile` needs to append it to a file name.
  const auto slash = path.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(last.substr(dot));
}

// A new, empty file in the temporary directory whose name ends with `ext`.
support::Result<std::string> CreateTempFile(std::string_view ext) {
  std::error_code ec;
  stdfs::path dir = stdfs::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string name = (dir / "vantorel-schema-XXXXXX").string();
  name += ext;
  std::vector<char> buf(name.begin(), name.end());
  // `mkstemps` rewrites the six X's in place and expects a terminated C string, hence a writable
  // copy with its own final zero.
  buf.push_back('\0');
  // The suffix length tells `mkstemps` how many characters follow the X's; for ".yaml" it is 5. A
  // wrong length would make it look for the X's in the wrong place and fail.
  const int fd = ::mkstemps(buf.data(), static_cast<int>(ext.size()));
  if (fd < 0) {
    return std::unexpected(support::Errorf("failed to create temporary file: %w", support::fs::ErrnoError(errno)));
  }
  ::close(fd);
  // The buffer now holds the name really created, whereas `name` still has the X's.
  return std::string(buf.data());
}

}  // namespace

support::Result<SchemaContents> GetSchemaContents(const support::Context& ctx, std::string_view location,
                                                  std::string_view headerName, std::string_view headerValue) {
  std::error_code ec;
  // The file check comes before URL parsing, so an existing entry wins whatever its name looks
  // like. With the error code overload a failed lookup does not throw; it counts as not existing
  // and the location is tried as a URL.
  if (stdfs::exists(stdfs::path(std::string(location)), ec)) {
    auto data = support::fs::ReadRegularFile(support::fs::OS(), location);
    if (!data) return std::unexpected(support::Errorf("failed to read schema file %s: %w", location, data.error()));
    return SchemaContents{.Downloaded = false, .Contents = std::move(*data)};
  }

  auto url = support::url::Parse(location);
  if (!url) return std::unexpected(support::Errorf("failed to parse schema url: %w", url.error()));
  // Neither a file nor a URL that can be fetched: a local document that is not there.
  if (url->Scheme.empty() || url->Host.empty()) {
    return std::unexpected(support::Errorf("failed to read schema file %s: no such file (and not an http or https URL)",
                                           location));
  }

  auto temp = CreateTempFile(PathExtension(url->Path));
  if (!temp) return std::unexpected(support::Errorf("failed to download OpenAPI schema: %w", temp.error()));
  // Deletes the temporary file on whichever return follows, including a failed download, so it has
  // to be declared before the download starts. Removal errors are dropped, because a destructor
  // must not throw and the result is already decided.
  struct Remove {
    std::string path;
    ~Remove() {
      std::error_code ignored;
      stdfs::remove(path, ignored);
    }
  } cleanup{*temp};

  if (support::Error err = download::DownloadFile(ctx, url->String(), *temp, headerName, headerValue)) {
    return std::unexpected(support::Errorf("failed to download OpenAPI schema: %w", err));
  }
  // The bytes are read into memory before `cleanup` runs at the end of the scope. An error names
  // the caller's location, as the temporary path would mean nothing to them.
  auto data = support::fs::OS().ReadFile(*temp);
  if (!data) return std::unexpected(support::Errorf("failed to read schema file %s: %w", location, data.error()));
  return SchemaContents{.Downloaded = true, .Contents = std::move(*data)};
}

support::Result<std::shared_ptr<oa::OpenAPI>> Load(const support::Context& ctx, std::string_view contents) {
  const oa::UnmarshalOption opts[] = {oa::WithSkipValidation()};
  auto loaded = oa::UnmarshalBytes(ctx, contents, opts);
  if (!loaded) return std::unexpected(loaded.error());
  return std::move(loaded->first);
}

// Both errors pass through unwrapped, so a caller sees the same message as from
// `GetSchemaContents` or `Load` directly. The contents are moved out last, after `Load` has read
// them through a view.
support::Result<LoadedDocument> LoadDocument(const support::Context& ctx, std::string_view location) {
  auto got = GetSchemaContents(ctx, location, "", "");
  if (!got) return std::unexpected(got.error());
  auto doc = Load(ctx, got->Contents);
  if (!doc) return std::unexpected(doc.error());
  return LoadedDocument{.Contents = std::move(got->Contents), .Document = std::move(*doc)};
}

}  // namespace core::openapi
