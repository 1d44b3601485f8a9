#include "generator/pkg/jstemplate/script_funcs_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "generator/pkg/filetracking/tracker.h"
#include "generator/pkg/jstemplate/script_args.h"
#include "support/fs/fs.h"
#include "support/js/js.h"

namespace generator::jstemplate {

using support::js::HostValue;
using Result = support::Result<HostValue>;
using script_args::Text;
namespace stdfs = std::filesystem;

namespace script_funcs_files_detail {

// The names of the entries of output folder/dir whose directory-ness is `folders`, sorted by
// byte value; empty when the folder cannot be read or lies outside the output folder.
std::vector<std::string> ListEntries(const std::string& outDir, std::string_view dir, bool folders) {
  auto rel = OutputRelativePath(dir);
  if (!rel) return {};
  std::error_code ec;
  const stdfs::path root = stdfs::weakly_canonical(stdfs::absolute(outDir.empty() ? "." : outDir, ec), ec);
  if (ec) return {};
  const stdfs::path target = stdfs::weakly_canonical(root / *rel, ec);
  if (ec) return {};
  // A link on the way may lead elsewhere: the resolved folder must still be inside.
  const auto r = target.lexically_relative(root);
  if (r.empty() || *r.begin() == "..") return {};
  std::set<std::string> names;
  stdfs::directory_iterator it(target, ec), end;
  if (ec) return {};
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code typeEC;
    const bool isDir = it->is_directory(typeEC);
    if (isDir == folders) names.insert(it->path().filename().string());
  }
  return {names.begin(), names.end()};
}

HostValue NameList(const std::vector<std::string>& names) {
  support::js::List list;
  list.reserve(names.size());
  for (const std::string& n : names) list.emplace_back(n);
  return HostValue(std::move(list));
}

}  // namespace script_funcs_files_detail


support::Result<std::string> OutputRelativePath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && p.front() == '/') p.erase(p.begin());
  const std::string clean = stdfs::path(p.empty() ? "." : p).lexically_normal().generic_string();
  if (clean == ".." || clean.starts_with("../")) {
    return std::unexpected(support::Errorf("path %q leaves the output folder", path));
  }
  if (clean == "." || clean == "./") return std::string(".");
  std::string out = clean;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

void AddOutputFileScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const support::Context& ctx,
                              const Config& cfg) {
  auto conf = std::make_shared<const Config>(cfg);

  // The file through the run's reader: none when it does not exist.
  auto read = [conf](const std::string& path) -> support::Result<std::optional<std::string>> {
    auto rel = OutputRelativePath(path);
    if (!rel) return std::unexpected(rel.error());
    if (!conf->ReadFileFunc) return std::unexpected(support::New("no file reader configured"));
    auto data = conf->ReadFileFunc(*rel);
    if (data) return std::optional<std::string>(std::move(*data));
    if (support::Is(data.error(), support::fs::ErrNotExist)) return std::optional<std::string>();
    return std::unexpected(data.error());
  };

  funcs["fileExists"] = [read](templating::CallContext& c) -> Result {
    auto data = read(Text(c, 0));
    if (!data) return std::unexpected(data.error());
    return HostValue(data->has_value());
  };
  funcs["readFile"] = [read](templating::CallContext& c) -> Result {
    auto data = read(Text(c, 0));
    if (!data) return std::unexpected(data.error());
    if (!*data) return HostValue(support::js::Null{});
    return HostValue(std::move(**data));
  };
  funcs["listFiles"] = [conf](templating::CallContext& c) -> Result {
    return script_funcs_files_detail::NameList(script_funcs_files_detail::ListEntries(conf->OutDir, Text(c, 0), false));
  };
  funcs["listFolders"] = [conf](templating::CallContext& c) -> Result {
    return script_funcs_files_detail::NameList(script_funcs_files_detail::ListEntries(conf->OutDir, Text(c, 0), true));
  };
  funcs["writeFile"] = [conf, ctx](templating::CallContext& c) -> Result {
    const std::string path = Text(c, 0);
    const std::string content = Text(c, 1);
    const std::uint32_t mode = script_args::Uint32(c.Argument(2)) & 0777u;  // permission bits only
    const bool flag = script_args::Boolean(c.Argument(3));
    if (!conf->WriteFileFunc) return std::unexpected(support::New("no file writer configured"));
    if (auto rel = OutputRelativePath(path); !rel) return std::unexpected(rel.error());
    if (support::Error err = conf->WriteFileFunc(ctx, path, content, mode, flag)) return std::unexpected(err);
    return HostValue();
  };
  funcs["addUntrackedPattern"] = [conf](templating::CallContext& c) -> Result {
    if (conf->FileTracker == nullptr) return std::unexpected(support::New("no file tracker configured"));
    if (support::Error err = conf->FileTracker->AddUntrackedPattern(Text(c, 0))) return std::unexpected(err);
    return HostValue();
  };
}

}  // namespace generator::jstemplate
