/*
 * Runs the built vantorel_transpile_table as a child process on a small scratch tree, then checks
 * its report line and the table it writes. The fixture lays out the tree, starts the tool through
 * a shell and reads the table back as bytes for the test to parse. The steps of the test build on
 * each other: the first run fills the table, and the later runs show what is reused from it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/testing/testdata.h"
#include "templating/internal/vm/transpile_table.h"

namespace vm = templating::vm;
namespace fsys = std::filesystem;

namespace {

class TranspileTool : public ::testing::Test {
 protected:
  void SetUp() override {
    tool = support::testing::BuildDir() / "vantorel_transpile_table";
    if (support::testing::BuildDir().empty() || !fsys::exists(tool)) GTEST_SKIP() << "no built tool at " << tool;
    root = fsys::temp_directory_path() / ("transpile-tool-" + std::to_string(::getpid()));
    fsys::remove_all(root);
    Write("tree/templates/go/main.ts", "require('lib/jobs.ts');\nconst n: number = 1;\n");
    Write("tree/templates/go/lib/jobs.ts", "function jobs(): string[] { return []; }\n");
    // Two blocks in one file give two entries with the same name, told apart by the digest of
    // their source.
    Write("tree/templates/go/sdk.stmpl", "A\n```sjs\nrender(`x` as string);\nsjs```\nB ```sjs render(2) sjs```\n");
    // The type after the colon is missing, so this script counts as transpiled but never as one of
    // the table's scripts.
    Write("tree/templates/go/broken.ts", "let x: = 1;\n");
    Write("tree/templates/common/plain.txt", "no blocks here\n");
    // Copied into generated output as it is: not a script of the engine.
    Write("tree/templates/go/auxiliary/src/lib/http.ts", "export const x: number = 1;\n");
    Write("tree/templates/go/auxiliary/version.txt.stmpl", "```sjs render(`v` as string); sjs```\n");
    Write("tree/templates/common/common/api.d.ts", "declare function f(): string;\n");  // never loaded: left out
    out = (root / "table.vtt").string();
  }
  void TearDown() override {
    // TearDown runs after a skip in SetUp too, and the skip comes before root is set.
    if (!root.empty()) fsys::remove_all(root);
  }
  void Write(const std::string& rel, const std::string& text) {
    fsys::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  }
  // Runs the tool and gives its report line.
  std::string Run() {
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 '" + tool.string() + "' --out '" + out + "' --engine --tree '" +
                      (root / "tree").string() + "' 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    std::string text;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) text += buf;
    // pclose gives the child's wait status, which is zero only for a normal exit with code 0; -1
    // marks a pipe that could not be opened.
    int rc = p ? ::pclose(p) : -1;
    EXPECT_EQ(rc, 0) << text;
    return text;
  }
  std::string Table() {
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fsys::path tool, root;
  std::string out;
};

// The table holds the tree's scripts and inline blocks under their names inside the template
// folder, and the engine's scripts; a rerun with nothing changed keeps the file as it was and
// transpiles nothing; an edit transpiles that script alone.
TEST_F(TranspileTool, TranspilesTheTreeAndReusesItsTable) {
  {
    std::string report = Run();
    // Nine are kept: main.ts, lib/jobs.ts, two blocks of sdk.stmpl, one of version.txt.stmpl and
    // the engine's four. broken.ts is the tenth transpiled.
    EXPECT_NE(report.find("9 scripts, 10 transpiled now"), std::string::npos) << report;
  }
  auto table = vm::TranspileTable::Parse(Table());
  ASSERT_TRUE(table) << table.error().Message();
  std::string names;
  for (const auto& e : table->Entries()) names += e.name + ",";
  EXPECT_EQ(names,
            "auxiliary/version.txt.stmpl,globalCreateComputedContextObject,initCreateComputedContextObject,lib/jobs.ts,"
            "localCreateComputedContextObject,main.ts,recursiveCreateComputedContextObject,sdk.stmpl,sdk.stmpl,");
  const vm::Transpiled* block = table->Find("sdk.stmpl", "render(`x` as string);\n");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->code.find(" as "), std::string::npos) << block->code;
  EXPECT_NE(block->source_map.find("\"mappings\""), std::string::npos);
  EXPECT_EQ(table->Find("broken.ts", "let x: = 1;\n"), nullptr);  // errors are the service's to report
  EXPECT_EQ(table->Find("http.ts", "export const x: number = 1;\n"), nullptr) << "auxiliary files are copied, not run";

  const auto written = fsys::last_write_time(out);
  const std::string before = Table();
  EXPECT_NE(Run().find("9 scripts, 1 transpiled now"), std::string::npos);  // only the broken script again
  EXPECT_EQ(Table(), before);
  // The tool compares the new encoding with the old bytes and returns before writing when they are
  // equal, so even the time stamp stays.
  EXPECT_EQ(fsys::last_write_time(out), written);

  Write("tree/templates/go/lib/jobs.ts", "function jobs(): number[] { return [1]; }\n");
  // The edited jobs.ts has a new digest, and broken.ts is tried again because a failed script
  // leaves no entry to reuse.
  EXPECT_NE(Run().find("9 scripts, 2 transpiled now"), std::string::npos);
  table = vm::TranspileTable::Parse(Table());
  ASSERT_TRUE(table);
  EXPECT_NE(table->Find("lib/jobs.ts", "function jobs(): number[] { return [1]; }\n"), nullptr);
  // Each table is built from the scripts now in the tree, so the entry for the old text goes away.
  EXPECT_EQ(table->Find("lib/jobs.ts", "function jobs(): string[] { return []; }\n"), nullptr);
}

}  // namespace
