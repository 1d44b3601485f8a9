/*
 * Exercises the output-folder script functions through a real engine, with a temporary folder on
 * disk as the output folder. `SetUp` lays out the files, `Make` wires a reader, a writer and a
 * tracker into the configuration, and the scripts reach them through the functions entered before
 * the engine is built. The writer only records into `written`, and the reader looks there before
 * it looks on disk, so a script can read back what it wrote. The table's scripts share one engine
 * and run in order, and the checks after the loop rely on what those scripts left behind.
 */
#include "generator/pkg/jstemplate/script_funcs_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/pkg/filetracking/tracker.h"
#include "generator/pkg/jstemplate/engine.h"
#include "support/fs/fs.h"
#include "support/js/js.h"

namespace generator::jstemplate {
namespace {

namespace js = support::js;
namespace stdfs = std::filesystem;

// One writer call as it arrived. Mode and flag are kept so that the test can check what
// `writeFile` passed on besides the content.
struct Written {
  std::string content;
  std::uint32_t mode = 0;
  bool flag = false;
};

// The reader and writer capture this fixture and the configuration holds raw pointers into it, so
// an engine from `Make` must be gone before the fixture is.
class OutputFileFuncs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes running side by side out of each other's
    // folders.
    root = stdfs::temp_directory_path() / ("i91-files-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would add names to the listings.
    stdfs::remove_all(root);
    stdfs::create_directories(root / "out/src/Models");
    stdfs::create_directories(root / "out/src/api");
    stdfs::create_directories(root / "secret");
    // Created out of order and in mixed case, so the expected "Z.txt|a.txt|b.txt" holds only for a
    // byte-wise sort.
    std::ofstream(root / "out/src/b.txt") << "b";
    std::ofstream(root / "out/src/Z.txt") << "z";
    std::ofstream(root / "out/src/a.txt") << "a";
    std::ofstream(root / "secret/key.txt") << "key";
    // One value of each kind: `0x1F` must arrive as 31, `~` as null (which `join` prints as
    // nothing), and `*b` must resolve to the mapping anchored at `&b`, so `copy.x` is 1.
    std::ofstream(root / "out/conf.yaml") << "name: demo\ncount: 0x1F\nratio: 1.5\non: true\nnothing: ~\n"
                                             "items: [a, 2]\nnested: {k: v}\nbase: &b {x: 1}\ncopy: *b\n";
    std::ofstream(root / "out/list.yaml") << "- a\n- b\n";
    // A file without any YAML node parses to null, as does the comment-only one, while `{}` below
    // gives an object with no keys.
    std::ofstream(root / "out/empty.yaml") << "";
    std::ofstream(root / "out/comments.yaml") << "# only a comment\n";
    std::ofstream(root / "out/emptymap.yaml") << "{}\n";
    std::ofstream(root / "out/bad.yaml") << "a: [unclosed\n";
    // The link sits inside the output folder but leads to its sibling. `listFolders('')` still
    // names it; `listFiles('escape')` must come back empty.
    stdfs::create_directory_symlink(root / "secret", root / "out/escape");
  }
  void TearDown() override { stdfs::remove_all(root); }

  std::unique_ptr<Engine> Make() {
    Config cfg;
    cfg.TemplateDir = "templates/go";
    cfg.OutDir = (root / "out").string();
    cfg.ReadFileFunc = [this](const std::string& path) -> support::Result<std::string> {
      reads.push_back(path);
      // Recorded writes win over the disk: `gen/x.txt` never exists on disk, yet reads back as
      // "hello".
      if (auto it = written.find(path); it != written.end()) return it->second.content;
      // A failure other than "not found" has to reach the script as an exception, not as null.
      if (path == "broken") return std::unexpected(support::New("disk on fire"));
      std::ifstream in(root / "out" / path, std::ios::binary);
      // `%w` keeps `ErrNotExist` recognisable in the error, which sets a missing file (null) apart
      // from a failed read.
      if (!in) return std::unexpected(support::Errorf("open %s: %w", path, support::fs::ErrNotExist));
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    cfg.WriteFileFunc = [this](const support::Context&, const std::string& path, std::string_view content,
                               std::uint32_t mode, bool flag) -> support::Error {
      written[path] = Written{std::string(content), mode, flag};
      return {};
    };
    cfg.FileTracker = tracker.get();
    std::map<std::string, templating::JSFunc> funcs;
    AddOutputFileScriptFuncs(funcs, support::Background(), cfg);
    auto engine = New(support::Background(), "go", "go", "", cfg, funcs);
    EXPECT_TRUE(engine.has_value()) << engine.error().Message();
    if (!engine) return nullptr;
    // `Init` returns an error value that is true when set, so false means success.
    EXPECT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{})));
    return std::move(*engine);
  }

  support::Result<js::HostValue> Run(Engine& e, const std::string& script) {
    return e.Runtime()->Run(support::Background(), "", script);
  }

  stdfs::path root;
  std::map<std::string, Written> written;
  std::vector<std::string> reads;
  // Declared before `tracker`, which holds a raw pointer to it: members are destroyed in reverse
  // order, so the tracker goes first.
  std::unique_ptr<support::fs::FS> mem = support::fs::NewMemFS();
  std::unique_ptr<filetracking::Tracker> tracker = std::make_unique<filetracking::Tracker>(
      support::Context(), filetracking::Options{.OutDir = "/out", .GenLockId = "lock", .FS = mem.get()});
};

TEST_F(OutputFileFuncs, Table) {
  auto engine = Make();
  ASSERT_TRUE(engine);
  struct Case {
    const char* script;
    const char* want;  // the result's String() text, or the start of the error message
    bool fails = false;
  };
  // Failing cases give only the start of the message. The pattern `'^gen/.*\\\\.txt$'` is
  // unescaped twice: the C++ literal leaves two backslashes and the script string one, so the
  // pattern matches a literal dot.
  const std::vector<Case> cases = {
      {"readFile('src/a.txt')", "a"},
      {"readFile('/src/b.txt')", "b"},
      {"readFile('missing.txt') === null", "true"},
      {"fileExists('src/a.txt')", "true"},
      {"fileExists('nope/x')", "false"},
      {"readFile('broken')", "Error: disk on fire", true},
      {"readFile('../secret/key.txt')", "Error: path \"../secret/key.txt\" leaves", true},
      {"fileExists('src/../../secret/key.txt')", "Error: path ", true},
      {"const y = parseYaml('conf.yaml'); [y.name, y.count, y.ratio, y.on, y.nothing, y.items.length, y.items[1],"
       " y.nested.k, y.copy.x].join('|')",
       "demo|31|1.5|true||2|2|v|1"},
      {"parseYaml('missing.yaml') === null", "true"},
      {"parseYaml('list.yaml') === null", "true"},
      {"parseYaml('empty.yaml') === null", "true"},
      {"parseYaml('comments.yaml') === null", "true"},
      {"parseYaml('bad.yaml') === null", "true"},
      {"Object.keys(parseYaml('emptymap.yaml')).length", "0"},
      {"parseYaml('../secret/key.txt')", "Error: path ", true},
      {"listFiles('src').join('|')", "Z.txt|a.txt|b.txt"},
      {"listFolders('src').join('|')", "Models|api"},
      {"listFiles('').join('|')", "bad.yaml|comments.yaml|conf.yaml|empty.yaml|emptymap.yaml|list.yaml"},
      {"listFolders('').join('|')", "escape|src"},
      {"listFiles('does/not/exist').length", "0"},
      {"listFiles('../secret').length", "0"},
      {"listFiles('escape').length", "0"},  // a link out of the output folder lists nothing
      {"writeFile('gen/x.txt', 'hello', 0o4755, 1); readFile('gen/x.txt')", "hello"},
      {"writeFile('../outside.txt', 'x')", "Error: path ", true},
      {"addUntrackedPattern('^gen/.*\\\\.txt$'); 'ok'", "ok"},
      {"addUntrackedPattern('(unclosed')", "Error: ", true},
      {"try { readFile('broken') } catch (e) { 'caught: ' + e.message }", "caught: disk on fire"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto got = Run(*engine, c.script);
    if (c.fails) {
      ASSERT_FALSE(got.has_value()) << got->ToString();
      EXPECT_TRUE(got.error().Message().starts_with(c.want)) << got.error().Message();
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got->ToString(), c.want);
  }
  // The mode reaches the writer as permission bits only; the flag as a boolean.
  ASSERT_TRUE(written.contains("gen/x.txt"));
  // The script passed 0o4755; keeping the low nine bits drops the 04000 and leaves 0755.
  EXPECT_EQ(written["gen/x.txt"].mode, 0755u);
  EXPECT_TRUE(written["gen/x.txt"].flag);
  // The refused path must not have reached the writer at all.
  EXPECT_FALSE(written.contains("../outside.txt"));
  // Holds because the `addUntrackedPattern` case ran earlier against this same tracker.
  EXPECT_TRUE(tracker->IsUntrackedPatternFile("gen/x.txt"));

  // A mode left out lets the writer choose its default (0).
  ASSERT_TRUE(Run(*engine, "writeFile('gen/y.txt', 'y')").has_value());
  EXPECT_EQ(written["gen/y.txt"].mode, 0u);
  EXPECT_FALSE(written["gen/y.txt"].flag);
}

TEST(OutputRelativePath, Table) {
  struct Case {
    const char* in;
    const char* want;  // empty: an error
  };
  // Going up is allowed while the path stays inside: "a/../b" cleans to "b", but "a/../.." ends
  // one level above the folder and fails. The empty path is the folder itself, ".".
  for (const Case& c : {Case{"a/b", "a/b"}, Case{"/a/./b/", "a/b"}, Case{"\\a\\b", "a/b"}, Case{"a/../b", "b"},
                        Case{"", "."}, Case{"a/../..", ""}, Case{"../x", ""}, Case{"..", ""}}) {
    auto got = OutputRelativePath(c.in);
    // Empty can stand for an error because even an empty input cleans to ".", so no expected path
    // is empty.
    if (std::string(c.want).empty()) {
      EXPECT_FALSE(got.has_value()) << c.in;
    } else {
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*got, c.want) << c.in;
    }
  }
}

}  // namespace
}  // namespace generator::jstemplate
