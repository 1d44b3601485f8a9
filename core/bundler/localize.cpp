/*
 * Copies an OpenAPI document and the files it references into one folder of the target.
 * `Pipeline::Localize` reads and parses the root, then hands it to the document library, which
 * reads from disk and writes to the target through `localizeVFS` and asks `localFilenameFromRef`
 * to name the copies. The library rewrites references in the parsed document itself, so the root
 * is marshalled only afterwards and written last, as "openapi.yaml".
 */
#include <re2/re2.h>

#include <cctype>
#include <expected>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "core/bundler/pipeline.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/localize.h"
#include "openapi/openapi/openapi.h"
#include "openapi/system/system.h"
#include "support/fs/fs.h"
#include "support/hash/sha256.h"
#include "support/reflect/reflect.h"

namespace core::bundler {

namespace oa = openapi::openapi;

namespace {

// What the document library reads and writes through: reads from the local disk (the files a
// document references live there), writes into the stage's target.
class localizeVFS final : public openapi::system::WritableVirtualFS {
 public:
  // The target is borrowed and must outlive this object.
  explicit localizeVFS(Target& target) : target(&target) {}
  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) override { return disk_.Open(path); }
  support::Result<std::unique_ptr<support::fs::File>> OpenWithin(std::string_view folder, std::string_view path) override {
    return disk_.OpenWithin(folder, path);
  }
  support::Error WriteFile(std::string_view path, std::string_view data, std::uint32_t perm) override {
    // Makes the parent folder first, so the library may write a file without creating its folder.
    if (support::Error err = target->MkdirAll(support::fs::Dir(path))) return err;
    return target->WriteBytes(path, std::string(data), perm);
  }
  // The requested mode is dropped, because the target's `MkdirAll` takes none.
  support::Error MkdirAll(std::string_view path, std::uint32_t) override { return target->MkdirAll(path); }

  Target* target;

 private:
  openapi::system::FileSystem disk_;
};

// The extension as the last element writes it, from its last ".".
std::string_view Ext(std::string_view path) {
  // `i` is one past the character looked at, so the unsigned index never goes below zero.
  // "x.flat.yaml" gives ".yaml", and "a.b/c" stops at the slash and gives nothing.
  for (std::size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

// Unlike `std::isspace`, this does not depend on the locale and accepts negative `char` values.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Turns "Pet Store.beta.yml" into "Pet-Store-beta-". Leading dots go before the extension is cut;
// otherwise ".hidden" would count as an extension as a whole and leave nothing.
std::string prefixFromFileName(std::string_view path, std::string_view fallback) {
  std::string base = support::fs::Base(path);
  if (base.empty()) base = std::string(fallback);
  std::size_t dots = base.find_first_not_of('.');
  base.erase(0, dots == std::string::npos ? base.size() : dots);
  base.erase(base.size() - Ext(base).size());
  std::size_t b = 0, e = base.size();
  while (b < e && IsSpace(base[b])) ++b;
  while (e > b && IsSpace(base[e - 1])) --e;
  base = base.substr(b, e - b);
  // Keeps digests from piling up when a localized file is localized again:
  // "pets-0123456789abcdef.flat" is cut at its last dash to "pets". A name without a dash, such as
  // "x.flat", stays and later becomes "x-flat-".
  if (base.ends_with(".flat")) {
    if (std::size_t dash = base.rfind('-'); dash != std::string::npos) base.erase(dash);
  }
  static const re2::RE2 separators(R"([\s\.\\/]+)");
  re2::RE2::GlobalReplace(&base, separators, "-");
  // A name that already ends in a dash gets no second one: "ends-" stays "ends-".
  if (!base.ends_with('-')) base += '-';
  return base;
}

std::string localFilenameFromRef(std::string_view ref, std::string_view content) {
  std::string ext(Ext(ref));
  // Only the exact spelling ".yml" is changed; others are kept as written, so ".YAML" stays
  // ".YAML".
  if (ext.empty() || ext == ".yml") ext = ".yaml";
  auto digest = support::hash::Sha256Hex(content);
  // An empty name is refused by the document library, so a failed digest cannot go unseen.
  if (!digest) return {};
  // The digest separates files that share a base name but differ in content. Equal content under
  // the same base name gets one name, whatever the folder.
  return prefixFromFileName(ref, "file") + digest->substr(0, 16) + ".flat" + ext;
}

support::Result<std::string> Pipeline::Localize(const support::Context& ctx, Target& target,
                                                std::string_view documentPath, std::string_view outputDir) const {
  std::string out = outputDir.empty() ? kBundlePath.String() : std::string(outputDir);
  std::string docPath(documentPath);
  // Relative paths are made absolute against the working directory. URLs pass through unchanged,
  // but the read below goes to the local disk, so they end in a read error.
  if (!docPath.starts_with("http://") && !docPath.starts_with("https://") && !docPath.starts_with('/')) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return std::unexpected(support::Errorf("%s", ec.message()));
    docPath = support::fs::Join(cwd.string(), docPath);
  } else if (docPath.starts_with('/')) {
    docPath = support::fs::Clean(docPath);
  }

  // Set in the last step of the stage and returned only when the stage succeeded.
  std::string rootPath;
  auto paths = executeStage(ctx, target, "localize-document", out,
                            [&](const support::slog::Logger&, Stage& stage) -> support::Error {
    auto bytes = support::fs::OS().ReadFile(docPath);
    if (!bytes) return support::Errorf("cannot read root document: %w", bytes.error());
    const oa::UnmarshalOption skip[] = {oa::WithSkipValidation()};
    auto loaded = oa::UnmarshalBytes(ctx, *bytes, skip);
    if (!loaded) return support::Errorf("cannot parse root document: %w", loaded.error());
    std::shared_ptr<oa::OpenAPI> doc = loaded->first;

    oa::LocalizeOptions opts;
    opts.DocumentLocation = docPath;
    // The stage's folder and not `out`, which may name a file: "/out/doc.yaml" leads to "/out".
    opts.TargetDirectory = stage.Base();
    opts.VirtualFS = std::make_shared<localizeVFS>(stage.GetTarget());
    opts.NamingStrategy = oa::LocalizeNamingCustom;
    opts.CustomNamingFunc = [](const std::string& key, std::string_view content) {
      return localFilenameFromRef(key, content);
    };
    if (support::Error err = oa::Localize(ctx, doc.get(), std::move(opts))) {
      return support::Errorf("cannot localize document: %w", err);
    }
    std::ostringstream buf;
    if (support::Error err = openapi::marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*doc), buf)) {
      return support::Errorf("cannot marshal root document: %w", err);
    }
    // The root is read-only, so a later run into the same folder can be refused here, after the
    // copies were already written.
    if (support::Error err = stage.WriteBytesMultisource({docPath}, "openapi.yaml", std::move(buf).str(), 0444)) {
      return err;
    }
    rootPath = support::fs::Join(stage.Base(), "openapi.yaml");
    return {};
  });
  if (!paths) return std::unexpected(paths.error());
  return rootPath;
}

}  // namespace core::bundler
