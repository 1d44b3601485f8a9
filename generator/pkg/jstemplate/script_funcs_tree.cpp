/*
 * Gives scripts listing, existence checks and copying over a template tree. A path from a script
 * is first cleaned to a form relative to the template directory, then joined to that directory and
 * looked up in the tree. The lambdas share one copy of the configuration and one tree, both
 * read-only. Copying leaves the tree through the configured writer, after source and destination
 * have been checked.
 */
#include "generator/pkg/jstemplate/script_funcs_tree.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/pkg/jstemplate/script_args.h"
#include "generator/pkg/jstemplate/script_funcs_files.h"
#include "support/js/js.h"

namespace generator::jstemplate {

using support::js::HostValue;
using Result = support::Result<HostValue>;
using script_args::Text;

namespace script_funcs_tree_detail {

// `dir` cleaned and relative ("" for the template directory itself); an error when it climbs
// out of the template directory.
support::Result<std::string> CleanBelow(std::string_view dir) {
  std::string p(dir);
  // Separators are unified and leading slashes dropped before normalising, so "\auxiliary" and
  // "/auxiliary" both mean "auxiliary" under the template directory.
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && p.front() == '/') p.erase(p.begin());
  // An empty path would normalise to an empty one, so "." stands in for it. "./auxiliary/"
  // normalises to "auxiliary/" and then loses its slash.
  std::string clean = std::filesystem::path(p.empty() ? "." : p).lexically_normal().generic_string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  // After normalising, any climb is at the front: "a/../../go" has become "../go". Testing for
  // "../" with the slash still admits a name such as "..notes".
  if (clean == ".." || clean.starts_with("../")) {
    return std::unexpected(support::Errorf("path %q leaves the template directory", dir));
  }
  return clean == "." ? std::string() : clean;
}

// Leaves out the slash when a side is empty, so the root joins to the plain template directory and
// its entries get no leading slash.
std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "/" + b;
}

// Depth first in name order: files of a folder in place of the folder.
support::Error Walk(const templates::TemplateFileSystem& tree, const std::string& templateDir, const std::string& dir,
                    support::js::List& out) {
  auto entries = tree.ReadDir(Join(templateDir, dir));
  if (!entries) return entries.error();
  for (const templates::TemplateFile& e : *entries) {
    // The path stays relative to the template directory, so a listed file can be handed straight
    // to `copy` as its source.
    const std::string rel = Join(dir, e.Name());
    if (e.IsDir()) {
      if (support::Error err = Walk(tree, templateDir, rel, out)) return err;
    } else {
      out.emplace_back(rel);
    }
  }
  return {};
}

}  // namespace script_funcs_tree_detail

void AddTemplateTreeScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const support::Context& ctx,
                                const Config& cfg, templates::TemplateFileSystem tree) {
  namespace d = script_funcs_tree_detail;
  // Shared copies let the functions outlive the caller's configuration and tree without copying
  // either into each lambda.
  auto conf = std::make_shared<const Config>(cfg);
  auto fsys = std::make_shared<const templates::TemplateFileSystem>(std::move(tree));

  funcs["getDirectoryFiles"] = [conf, fsys](templating::CallContext& c) -> Result {
    auto dir = d::CleanBelow(Text(c, 0));
    if (!dir) return std::unexpected(dir.error());
    support::js::List out;
    if (support::Error err = d::Walk(*fsys, conf->TemplateDir, *dir, out)) return std::unexpected(err);
    return HostValue(std::move(out));
  };
  funcs["directoryExists"] = [conf, fsys](templating::CallContext& c) -> Result {
    auto dir = d::CleanBelow(Text(c, 0));
    // A path that climbs out is answered with false here, while the listing function fails on it.
    if (!dir) return HostValue(false);
    // Existence means that the directory can be read, so the path of a plain file gives false.
    return HostValue(fsys->ReadDir(d::Join(conf->TemplateDir, *dir)).has_value());
  };
  funcs["copy"] = [conf, fsys, ctx](templating::CallContext& c) -> Result {
    auto source = d::CleanBelow(Text(c, 0));
    if (!source) return std::unexpected(source.error());
    const std::string destination = Text(c, 1);
    // The destination is checked before the source is opened, so '../../etc/x' fails with nothing
    // read or written.
    if (auto rel = OutputRelativePath(destination); !rel) return std::unexpected(rel.error());
    const std::string path = d::Join(conf->TemplateDir, *source);
    // Opening the file supplies its mode; the content comes from the separate read below.
    auto file = fsys->Open(path);
    if (!file) return std::unexpected(file.error());
    auto bytes = fsys->ReadFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    if (!conf->WriteFileFunc) return std::unexpected(support::New("no file writer configured"));
    const std::uint32_t mode = file->Mode() & 0777u;  // permission bits only
    if (support::Error err = conf->WriteFileFunc(ctx, destination, *bytes, mode, false)) return std::unexpected(err);
    return HostValue(support::js::Null{});
  };
}

}  // namespace generator::jstemplate
