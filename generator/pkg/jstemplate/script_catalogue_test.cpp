/*
 * Checks the script function catalogue at three levels: the map from getJSFuncs, the globals of
 * engines made by New, and a whole template run. The expected names come from the declaration
 * table, so a function added to the catalogue or the table alone makes a test fail. The last test
 * covers functions supplied by the caller.
 */
#include "generator/pkg/jstemplate/script_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

#include "generator/pkg/jstemplate/engine.h"
#include "generator/pkg/jstemplate/script_decls.h"
#include "generator/pkg/jstemplate/template.h"
#include "support/fs/fs.h"
#include "support/js/js.h"

namespace generator::jstemplate {
namespace {

namespace js = support::js;

// The names the catalogue holds: those of the declaration table (whose own test checks it
// against the full list of 59).
const std::vector<std::string>& CatalogueNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const ScriptFunctionDecl& f : ScriptFunctionDecls()) out.emplace_back(f.Name);
    return out;
  }();
  return names;
}

TEST(ScriptCatalogue, HoldsEveryFunction) {
  auto funcs = getJSFuncs(support::Background(), types::Target{"go", "go", "GA"}, Config{});
  std::set<std::string> got;
  for (const auto& [name, fn] : funcs) {
    // A name could be present and still hold no callable, which comparing names would not show.
    EXPECT_TRUE(static_cast<bool>(fn)) << name;
    got.insert(name);
  }
  const std::set<std::string> want(CatalogueNames().begin(), CatalogueNames().end());
  // Building the set merges equal names, so a name declared twice among 59 entries would leave 58
  // and fail here.
  EXPECT_EQ(want.size(), 59u);
  EXPECT_EQ(got, want);
}

// Engines are built the generator's way (the pool and every worker of a template run call
// jstemplate::New); each sees the whole catalogue as global functions.
TEST(ScriptCatalogue, EveryEngineSeesTheCatalogue) {
  Config cfg;
  cfg.TemplateDir = "templates/go";
  auto engine = New(support::Background(), "go", "go", "GA", cfg);
  ASSERT_TRUE(engine.has_value()) << engine.error().Message();
  ASSERT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{})));
  for (const std::string& name : CatalogueNames()) {
    SCOPED_TRACE(name);
    // `typeof` on an undefined global gives "undefined" instead of throwing, so a missing function
    // shows up as a plain mismatch under its traced name.
    auto got = (*engine)->Runtime()->Run(support::Background(), "", "typeof " + name);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got->ToString(), "function");
  }
  // Each engine has its own casing object.
  auto other = New(support::Background(), "go", "go", "GA", cfg);
  ASSERT_TRUE(other.has_value());
  ASSERT_FALSE((*other)->Init(support::Background(), js::HostValue(js::Map{})));
  auto a = (*engine)->Runtime()->Run(support::Background(), "", "caser()");
  auto b = (*other)->Runtime()->Run(support::Background(), "", "caser()");
  ASSERT_TRUE(a.has_value() && b.has_value());
  ASSERT_TRUE(a->AsObject() && b->AsObject());
  // Both engines are still alive here, so different addresses mean two separate objects.
  EXPECT_NE(a->AsObject()->ref.Address(), b->AsObject()->ref.Address());
}

// A whole template run: the pooled engine that lists the jobs and the worker engines that render
// them all see the catalogue.
TEST(ScriptCatalogue, TemplateRunEnginesSeeTheCatalogue) {
  namespace stdfs = std::filesystem;
  // The process id keeps test processes running at the same time apart, and the folder is cleared
  // first in case an earlier process with the same id left one behind.
  const stdfs::path root = stdfs::temp_directory_path() / ("i91-catalogue-" + std::to_string(::getpid()));
  stdfs::remove_all(root);
  stdfs::create_directories(root / "templates/cat");
  std::string list;
  for (const std::string& name : CatalogueNames()) list += (list.empty() ? "\"" : ", \"") + name + "\"";
  // The script checks the catalogue twice: getJobs puts its finding into the job's FileName, and
  // runJobs adds its own, so a single output line reports on both the listing and the rendering
  // engine. `missing` returns the absent names, or "none".
  std::ofstream(root / "templates/cat/main.ts")
      << "const names: string[] = [" << list << "];\n"
      << "function missing(): string {\n"
      << "  const m = names.filter((n) => typeof (globalThis as any)[n] !== \"function\");\n"
      << "  return m.length ? m.join(\",\") : \"none\";\n"
      << "}\n"
      << "function getJobs() { return [{ ID: \"templateFile\", FileName: missing() }]; }\n"
      << "function runJobs(jobs: any[]) {\n"
      << "  for (const j of jobs) writeFile(\"seen.txt\", j.FileName + \"|\" + missing() + \"|\" + caser().ToPascal(\"a_b\"), 0, true);\n"
      << "}\n";
  std::mutex mu;
  std::map<std::string, std::string> files;
  RunConfig cfg;
  cfg.Engine.TemplateDir = "templates/cat";
  cfg.Engine.WatchTemplatesLocation = root.string();
  cfg.Engine.WriteFileFunc = [&](const support::Context&, const std::string& path, std::string_view content,
                                 std::uint32_t, bool) -> support::Error {
    // Rendering may happen on several workers, so writes to the shared map are serialised.
    std::lock_guard lock(mu);
    files[path] = std::string(content);
    return {};
  };
  // Reports every output file as missing, so the run starts from an empty output and does not
  // depend on files on disk.
  cfg.Engine.ReadFileFunc = [](const std::string& path) -> support::Result<std::string> {
    return std::unexpected(support::fs::MakePathError("open", path, support::fs::ErrNotExist));
  };
  cfg.TemplateConfig = js::HostValue(js::Map{});
  Template t(cfg, types::Target{"cat", "cat", ""});
  auto err = t.Execute(support::Background());
  // Cleaned up before the assertion, because a failing ASSERT leaves the test at once and the
  // folder would remain.
  stdfs::remove_all(root);
  ASSERT_FALSE(err) << err.Message();
  // The parts are the listing engine's finding, the worker's finding and `ToPascal("a_b")`, which
  // shows that the casing object can be used and not merely found. If nothing was written,
  // `operator[]` gives an empty string and the comparison fails.
  EXPECT_EQ(files["seen.txt"], "none|none|AB");
}

TEST(ScriptCatalogue, CallerFunctionsJoinAndWin) {
  std::map<std::string, templating::JSFunc> extra;
  // This name is already in the catalogue, so it tests which of the two wins, while `hostExtra`
  // below is a new name and tests that additions arrive.
  extra["sanitizeName"] = [](templating::CallContext&) -> support::Result<js::HostValue> {
    return js::HostValue("replaced");
  };
  extra["hostExtra"] = [](templating::CallContext&) -> support::Result<js::HostValue> { return js::HostValue(7); };
  auto engine = New(support::Background(), "go", "go", "GA", Config{}, extra);
  ASSERT_TRUE(engine.has_value()) << engine.error().Message();
  ASSERT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{})));
  // `sanitizeFile` was not overridden, so "a-b" shows that the rest of the catalogue survives when
  // the caller's functions are merged in.
  auto got = (*engine)->Runtime()->Run(support::Background(), "",
                                       "[sanitizeName('a b'), hostExtra(), sanitizeFile('a b', '-')].join('|')");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->ToString(), "replaced|7|a-b");
}

}  // namespace
}  // namespace generator::jstemplate
