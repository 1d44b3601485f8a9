/*
 * Gives scripts access to the output folder: testing, reading, listing and writing files, parsing
 * YAML, and naming patterns that the file tracker should leave out. Paths for reading, listing and
 * writing pass through OutputRelativePath, which refuses those that climb out of the folder. Reads
 * and writes then go through functions held in the configuration, while listings go to the disk
 * directly and so check links as well. Reading functions share one helper that keeps a missing
 * file apart from a failed read.
 */
#include "generator/pkg/jstemplate/script_funcs_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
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
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"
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
  // Both the root and the target are resolved through links before they are compared; otherwise an
  // output folder that is itself reached by a link would seem to lie elsewhere. An empty outDir
  // stands for the current folder.
  const stdfs::path root = stdfs::weakly_canonical(stdfs::absolute(outDir.empty() ? "." : outDir, ec), ec);
  if (ec) return {};
  const stdfs::path target = stdfs::weakly_canonical(root / *rel, ec);
  if (ec) return {};
  // A link on the way may lead elsewhere: the resolved folder must still be inside.
  const auto r = target.lexically_relative(root);
  // With root /out and a link /out/a pointing to /etc, the target resolves to /etc and its
  // relative form is ../etc, so the list is empty. The whole first component is compared, so a
  // folder named "..data" still passes.
  if (r.empty() || *r.begin() == "..") return {};
  std::set<std::string> names;
  stdfs::directory_iterator it(target, ec), end;
  if (ec) return {};
  // The increment with an error code does not throw; a failure midway ends the loop and the names
  // found so far are returned.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code typeEC;
    // is_directory follows links, so a link to a folder is listed as a folder. A broken link or an
    // entry that cannot be examined gives false and is listed among the files.
    const bool isDir = it->is_directory(typeEC);
    if (isDir == folders) names.insert(it->path().filename().string());
  }
  return {names.begin(), names.end()};
}

// A YAML node as a script value: mappings become maps, sequences lists, scalars their resolved
// values. Aliases are followed; `budget` bounds the values made (alias expansion) and `depth`
// the nesting. False when a bound is passed.
bool YAMLToHost(const support::yaml::Node& node, HostValue& out, std::size_t& budget, int depth) {
  namespace y = support::yaml;
  // Depth also grows through aliases, so an anchor that contains itself stops after 256 levels
  // instead of recursing without end. The budget is passed by reference and so is shared by all
  // branches; each node visited costs one, alias nodes included.
  if (depth > 256 || budget == 0) return false;
  --budget;
  switch (node.Kind) {
    case y::Kind::Alias:
      if (!node.Alias()) return false;
      return YAMLToHost(*node.Alias(), out, budget, depth + 1);
    case y::Kind::Document:
      if (node.Content.empty() || !node.Content[0]) return false;
      return YAMLToHost(*node.Content[0], out, budget, depth + 1);
    case y::Kind::Mapping: {
      support::js::Map map;
      // Content holds keys and values in turn, so the loop moves in steps of two, and its
      // condition keeps i + 1 inside the vector.
      for (std::size_t i = 0; i + 1 < node.Content.size(); i += 2) {
        const y::Node* key = node.Content[i].get();
        if (key == nullptr || node.Content[i + 1] == nullptr) return false;
        while (key->Kind == y::Kind::Alias && key->Alias()) key = key->Alias().get();
        HostValue value;
        if (!YAMLToHost(*node.Content[i + 1], value, budget, depth + 1)) return false;
        // The key goes in as its raw text, not as a resolved value: `1: a` gives the key "1".
        map.emplace_back(key->Value, std::move(value));
      }
      out = HostValue(std::move(map));
      return true;
    }
    case y::Kind::Sequence: {
      support::js::List list;
      for (const auto& item : node.Content) {
        HostValue value;
        if (!item || !YAMLToHost(*item, value, budget, depth + 1)) return false;
        list.push_back(std::move(value));
      }
      out = HostValue(std::move(list));
      return true;
    }
    case y::Kind::Scalar: {
      const std::string& tag = node.Tag.str();
      const std::string& v = node.Value;
      if (tag == "!!null") {
        out = HostValue(support::js::Null{});
      } else if (tag == "!!bool") {
        out = HostValue(v == "true" || v == "True" || v == "TRUE");
      } else if (tag == "!!int" || tag == "!!float") {
        std::string text = v;
        int base = 10;
        // The sign is stepped over to find the base prefix and stays in the text. For "-0x1F",
        // `at` is 1, the base becomes 16 and erasing two characters leaves "-1F", which reads as
        // -31. A decimal with a leading zero keeps base 10, so "010" is 10.
        std::size_t at = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
        if (tag == "!!int" && text.size() > at + 2 && text[at] == '0' && (text[at + 1] == 'o' || text[at + 1] == 'x')) {
          base = text[at + 1] == 'o' ? 8 : 16;
          text.erase(at, 2);
        }
        char* end = nullptr;
        errno = 0;
        if (tag == "!!int") {
          const long long n = std::strtoll(text.c_str(), &end, base);
          // A number that does not fit 64 bits (9223372036854775808) or is not read to its end
          // ("1_000") stays a string, so no digits are lost. errno is cleared beforehand because
          // strtoll sets it only on failure.
          out = (errno == 0 && end && *end == 0) ? HostValue(n) : HostValue(v);
        } else {
          // Lowercasing a copy lets .inf, .Inf and .INF match one spelling; these YAML forms need
          // their own branch because strtod does not read them with the leading dot.
          std::string f = text;
          for (char& ch : f) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          if (f == ".nan") out = HostValue(std::nan(""));
          else if (f == ".inf" || f == "+.inf") out = HostValue(HUGE_VAL);
          else if (f == "-.inf") out = HostValue(-HUGE_VAL);
          else {
            const double d = std::strtod(text.c_str(), &end);
            out = (end && *end == 0) ? HostValue(d) : HostValue(v);
          }
        }
      } else {
        // Scalars with other tags, plain strings among them, are passed on as their text.
        out = HostValue(v);
      }
      return true;
    }
    default: return false;
  }
}

HostValue NameList(const std::vector<std::string>& names) {
  support::js::List list;
  list.reserve(names.size());
  for (const std::string& n : names) list.emplace_back(n);
  return HostValue(std::move(list));
}

}  // namespace script_funcs_files_detail


// Turns a script's path into a clean one relative to the output folder. For "\docs\..\api\" the
// slashes are turned, the leading one is dropped, "docs/.." cancels out and the trailing slash
// goes, leaving "api". A leading slash means the output folder, so "/etc/x" becomes "etc/x". An
// empty path gives ".".
support::Result<std::string> OutputRelativePath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && p.front() == '/') p.erase(p.begin());
  // Normalizing works on the text alone and does not look at links on disk; ListEntries does that
  // for itself.
  const std::string clean = stdfs::path(p.empty() ? "." : p).lexically_normal().generic_string();
  // Checked after normalizing, so "a/../b" passes as "b" while "a/../../b" becomes "../b" and is
  // refused.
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
    // Only a missing file becomes an empty optional. Other failures stay errors, so fileExists
    // raises one in the script instead of answering false when a file is there but cannot be read.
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
    // Null marks a missing file; an empty file gives "", so scripts can tell the two apart.
    if (!*data) return HostValue(support::js::Null{});
    return HostValue(std::move(**data));
  };
  funcs["parseYaml"] = [read](templating::CallContext& c) -> Result {
    auto data = read(Text(c, 0));
    if (!data) return std::unexpected(data.error());
    // A missing file, malformed YAML, an empty document, a top level that is not a mapping and a
    // passed bound all give null. Only a refused path or a failed read raises an error.
    const HostValue none{support::js::Null{}};
    if (!*data) return none;
    auto doc = support::yaml::Parse(**data);
    if (!doc || !*doc || (*doc)->Content.empty() || !(*doc)->Content[0]) return none;
    const support::yaml::Node* top = (*doc)->Content[0].get();
    while (top->Kind == support::yaml::Kind::Alias && top->Alias()) top = top->Alias().get();
    if (top->Kind != support::yaml::Kind::Mapping) return none;
    HostValue out;
    std::size_t budget = 1'000'000;  // bounds alias expansion
    // Without the budget a tiny document could grow huge: nine levels of lists, each naming the
    // level below ten times, would make a billion values. When a bound is passed, the part already
    // built is dropped and the script gets null.
    if (!script_funcs_files_detail::YAMLToHost(*top, out, budget, 0)) return none;
    return out;
  };
  funcs["listFiles"] = [conf](templating::CallContext& c) -> Result {
    // A folder that is missing or refused gives an empty list, not an error.
    return script_funcs_files_detail::NameList(script_funcs_files_detail::ListEntries(conf->OutDir, Text(c, 0), false));
  };
  funcs["listFolders"] = [conf](templating::CallContext& c) -> Result {
    return script_funcs_files_detail::NameList(script_funcs_files_detail::ListEntries(conf->OutDir, Text(c, 0), true));
  };
  // The context is copied when the functions are entered, so all writes run under that one and not
  // under one belonging to the call.
  funcs["writeFile"] = [conf, ctx](templating::CallContext& c) -> Result {
    const std::string path = Text(c, 0);
    const std::string content = Text(c, 1);
    // The mask drops file type bits: 0o100644 becomes 0o644.
    const std::uint32_t mode = script_args::Uint32(c.Argument(2)) & 0777u;  // permission bits only
    const bool flag = script_args::Boolean(c.Argument(3));
    if (!conf->WriteFileFunc) return std::unexpected(support::New("no file writer configured"));
    // A path that leaves the output folder fails here, before the writer is called.
    if (auto rel = OutputRelativePath(path); !rel) return std::unexpected(rel.error());
    if (support::Error err = conf->WriteFileFunc(ctx, path, content, mode, flag)) return std::unexpected(err);
    return HostValue();
  };
  funcs["addUntrackedPattern"] = [conf](templating::CallContext& c) -> Result {
    if (conf->FileTracker == nullptr) return std::unexpected(support::New("no file tracker configured"));
    // An error from the tracker is raised in the script, so a refused pattern does not pass
    // unnoticed.
    if (support::Error err = conf->FileTracker->AddUntrackedPattern(Text(c, 0))) return std::unexpected(err);
    return HostValue();
  };
}

}  // namespace generator::jstemplate
