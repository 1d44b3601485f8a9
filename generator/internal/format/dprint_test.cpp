/*
 * Checks the plugin host at two levels. A small fake plugin, built for both schemas, drives
 * newDprintWithModule through the result codes, traps, deadlines and memory growth, so the
 * protocol is tested apart from a real formatter. The embedded TypeScript plugin is then run
 * through the package's own entry points, alone, from several threads, and against the dprint
 * command's output. Tests that need the fake module or the command record a skip when it is
 * absent.
 */
#include "generator/internal/format/dprint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "generator/internal/format/format.h"
#include "generator/internal/format/testdata/ts_sources.h"
#include "support/js/js.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace generator::format {
namespace {

// Makes a missing error visible as "<nil>" in failure messages and comparisons.
std::string Text(const support::Error& e) { return e ? e.Message() : "<nil>"; }

// The fake plugin the test build makes from testdata/wasm/fake_plugin.c, or a recorded skip.
std::optional<support::js::WasmModule> FakePlugin(int schema) {
  auto path = support::testing::BuildDir() / "wasm" / ("fake_plugin_v" + std::to_string(schema) + ".wasm");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    support::testing::RecordSkippedSuite("fake formatter plugin (clang-14 for wasm32)", path);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  auto module = support::js::WasmModule::Compile(bytes);
  if (!module) ADD_FAILURE() << Text(module.error());
  // No value means either not built, which is recorded as a skip, or not compilable, which has
  // already failed the test on the line above; callers then skip in both cases.
  return module ? std::optional(*module) : std::nullopt;
}

TEST(DprintHost, BothSchemasFollowTheResultCodes) {
  std::string long_text;
  // The 300 lines come to 4,990 bytes (10 of 15, 90 of 16 and 200 of 17), enough to need several
  // chunks in schema 3. The line numbers make a lost, repeated or reordered chunk show up in the
  // comparison.
  for (int i = 0; i < 300; ++i) long_text += "line " + std::to_string(i) + " of text\n";
  std::string long_upper = long_text;
  for (char& c : long_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::string path, content;
    std::string want;      // when no error
    std::string want_err;  // when an error
  } cases[] = {
      {"formatted", "a.ts", "abc\n", "ABC\n", ""},
      {"no change keeps the bytes", "a.ts", "same {{ not source", "same {{ not source", ""},
      {"empty content", "a.ts", "", "", ""},
      {"longer than the transfer buffer", "long.ts", long_text, long_upper, ""},
      {"plugin error", "bad.ts", "err here", "", "format: bad input in bad.ts"},
      {"unknown result code", "a.ts", "code7", "", "format failed with code: 7"},
      {"after an error the instance goes on", "b.ts", "xyz", "XYZ", ""},
  };
  for (int schema : {3, 4}) {
    auto module = FakePlugin(schema);
    if (!module) GTEST_SKIP() << "fake plugin not built";
    auto plugin = newDprintWithModule(*module, std::string(dprintConfig("typescript")));
    ASSERT_TRUE(plugin) << Text(plugin.error());
    // All cases run in order on one instance per schema, so state left by one file would spoil the
    // next. The last case follows two errors on purpose: "xyz" must still come back as "XYZ".
    for (const Case& c : cases) {
      auto out = (*plugin)->Format(support::Context(), c.path, c.content);
      if (c.want_err.empty()) {
        ASSERT_TRUE(out) << "schema " << schema << ", " << c.name << ": " << Text(out.error());
        EXPECT_EQ(*out, c.want) << "schema " << schema << ", " << c.name;
      } else {
        ASSERT_FALSE(out) << "schema " << schema << ", " << c.name;
        EXPECT_EQ(Text(out.error()), c.want_err) << "schema " << schema << ", " << c.name;
      }
    }
    // The plugin error and the unknown code 7 were ordinary returns of the format call, so neither
    // may retire the instance.
    EXPECT_TRUE((*plugin)->Healthy());
    // The configuration the plugin still holds after those files, an error among them: sent
    // once, before the instance's first file (schema 3), registered once with the plugin's own
    // part empty (schema 4).
    auto config = (*plugin)->Format(support::Context(), "config", "");
    ASSERT_TRUE(config) << Text(config.error());
    std::string want = schema == 3 ? std::string(dprintConfig("typescript"))
                                   : "{\"plugin\":{},\"global\":" + std::string(dprintConfig("typescript")) + "}";
    EXPECT_EQ(*config, want) << "schema " << schema;
    // Close returns an Error that tests false when there is none, hence EXPECT_FALSE for success.
    EXPECT_FALSE((*plugin)->Close(support::Context()));
  }
}

TEST(DprintHost, TrapsAndDeadlinesAreErrorsThatRetireTheInstance) {
  for (int schema : {3, 4}) {
    auto module = FakePlugin(schema);
    if (!module) GTEST_SKIP() << "fake plugin not built";
    auto plugin = newDprintWithModule(*module, "{}");
    ASSERT_TRUE(plugin) << Text(plugin.error());
    // The content tells the fake plugin what to do. "trap" is 4 bytes long, which is the size the
    // message must report.
    auto trapped = (*plugin)->Format(support::Context(), "a.ts", "trap");
    ASSERT_FALSE(trapped);
    EXPECT_TRUE(Text(trapped.error()).starts_with("format: the formatter stopped on a file of 4 bytes")) << Text(trapped.error());
    EXPECT_FALSE((*plugin)->Healthy());

    // The trapped instance is finished, so each scenario starts on a new one made from the same
    // compiled module.
    auto fresh = newDprintWithModule(*module, "{}");
    ASSERT_TRUE(fresh);
    // "spin" does not return by itself, so only the 200 ms deadline ends the call. The 10 second
    // limit below is deliberately wide: it tells a stopped call from a hung one without depending
    // on the machine's speed.
    auto [ctx, cancel] = support::WithTimeout(support::Background(), std::chrono::milliseconds(200));
    auto start = std::chrono::steady_clock::now();
    auto spun = (*fresh)->Format(ctx, "a.ts", "spin");
    cancel();
    ASSERT_FALSE(spun);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // A module stopped in the middle of a call is in an unknown state, so a deadline has to retire
    // the instance just as a trap does.
    EXPECT_FALSE((*fresh)->Healthy()) << Text(spun.error());

    // Growing memory well within the bound keeps the instance.
    auto grown = newDprintWithModule(*module, "{}");
    ASSERT_TRUE(grown);
    auto out = (*grown)->Format(support::Context(), "a.ts", "grow me");
    ASSERT_TRUE(out) << Text(out.error());
    EXPECT_EQ(*out, "GROW ME");
    EXPECT_TRUE((*grown)->Healthy());
  }
}

TEST(DprintHost, LanguageKeys) {
  auto bad = newDprint("cobol");
  ASSERT_FALSE(bad);
  EXPECT_EQ(Text(bad.error()), "unsupported language: cobol");
  auto java = newDprint("java");
  ASSERT_TRUE(java);
  // The Result holds a value, and that value is null: Java is a known key without a formatter,
  // unlike "cobol", which is an error.
  EXPECT_EQ(*java, nullptr);
  for (const char* language : {"python", "php"}) {
    auto made = newDprint(language);
    ASSERT_TRUE(made) << language << ": " << Text(made.error());
    EXPECT_NE(*made, nullptr) << language;
  }
  EXPECT_EQ(dprintConfig("python"), "{}");
  EXPECT_TRUE(dprintConfig("java").find("\"lineWidth\": 120") != std::string_view::npos);
  EXPECT_TRUE(dprintConfig("php").find("\"phpVersionMinor\": 0") != std::string_view::npos);
  // The exact inflated size pins the embedded module; replacing the plugin with another build
  // means updating this number.
  EXPECT_EQ(embeddedPlugin("typescript").size(), 4033211u);
}

TEST(DprintTypeScript, FormatsThroughTheEmbeddedPlugin) {
  // The returned Error must be empty, otherwise the cases below would have no formatter to run on.
  ASSERT_FALSE(ensureDPrint());
  struct Case {
    const char* name;
    std::string target, path, in, want;
  } cases[] = {
      {"typescript", "typescript", "src/a.ts", "const  x = {a:1,b:'two'}\nfunction f( a:number ){return a}\n",
       "const x = { a: 1, b: \"two\" };\nfunction f(a: number) {\n  return a;\n}\n"},
      {"javascript under mcp-typescript", "mcp-typescript", "bin/run.js", "let a=[1,2 ,3]\n", "let a = [1, 2, 3];\n"},
      {"already formatted", "typescript", "a.ts", "const x = 1;\n", "const x = 1;\n"},
      {"go file under typescript", "typescript", "a.go", "package  x\n", "package  x\n"},
      {"no-format marker", "typescript", "a.ts", "__VANTOREL_NO_FORMAT__\nconst  x=1", "const  x=1"},
  };
  for (const Case& c : cases) {
    // These go through the package's Format, which looks at target and path before any plugin. The
    // Go file therefore keeps its double space, and the marker case loses only the marker line,
    // keeping "const  x=1" unformatted.
    auto out = Format(support::Context(), c.target, c.path, c.in);
    ASSERT_TRUE(out) << c.name << ": " << Text(out.error());
    EXPECT_EQ(*out, c.want) << c.name;
  }
  auto bad = Format(support::Context(), "typescript", "src/broken.ts", "const = ;\n");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(Text(bad.error()).starts_with("format: ")) << Text(bad.error());
  // The plugin's message names the file, which shows that the path reached it before the content
  // was parsed.
  EXPECT_NE(Text(bad.error()).find("broken.ts"), std::string::npos) << Text(bad.error());
}

TEST(DprintTypeScript, ConcurrentCallersGetTheSameOutputAsOne) {
  constexpr int kFiles = 48;
  std::vector<std::string> want;
  for (int i = 0; i < kFiles; ++i) {
    // The expected texts come from a sequential pass, so the threaded pass is compared with the
    // same code run without contention.
    auto out = formatTypeScript("m" + std::to_string(i) + ".ts", testdata::GeneratedTypeScriptFile(i));
    ASSERT_TRUE(out) << Text(out.error());
    want.push_back(*out);
  }
  std::vector<std::string> got(kFiles);
  std::vector<std::thread> workers;
  for (int w = 0; w < 6; ++w) {
    workers.emplace_back([&, w] {
      // Worker w takes every sixth file: worker 1 formats 1, 7, 13 and so on to 43, eight files in
      // all. No index is shared, so each thread writes its own elements of `got` and no lock is
      // needed.
      for (int i = w; i < kFiles; i += 6) {
        auto out = formatTypeScript("m" + std::to_string(i) + ".ts", testdata::GeneratedTypeScriptFile(i));
        // A failure is stored as text and not asserted in the thread; it then differs from the
        // expected output, and the mismatch prints the message.
        got[static_cast<std::size_t>(i)] = out ? *out : "error: " + out.error().Message();
      }
    });
  }
  for (auto& t : workers) t.join();
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)]) << i;
}

// The dprint command from support/js/npm (or VANTOREL_DPRINT, or the PATH).
std::optional<std::string> DprintCommand() {
  // An explicit setting wins over the npm copy, and that over the PATH. A variable that is set but
  // empty counts as unset.
  if (const char* env = std::getenv("VANTOREL_DPRINT"); env && *env) return std::string(env);
  auto local = support::testing::SourcePath("support/js/npm/node_modules/@dprint/linux-x64-glibc/dprint");
  if (std::filesystem::exists(local)) return local.string();
  if (auto found = support::process::LookPath("dprint")) return *found;
  return std::nullopt;
}

TEST(DprintTypeScript, EqualsTheDprintCommandByteForByte) {
  auto dprint = DprintCommand();
  auto wasm = support::testing::SourcePath("support/js/npm/node_modules/@dprint/typescript/plugin.wasm");
  if (!dprint || !std::filesystem::exists(wasm)) {
    support::testing::RecordSkippedSuite("dprint command (npm ci in support/js/npm)", wasm);
    GTEST_SKIP() << "the dprint command is not installed (npm ci in support/js/npm, or VANTOREL_DPRINT)";
  }
  // The process id keeps parallel runs apart; clearing the directory first removes leftovers of an
  // earlier process with the same id.
  auto dir = std::filesystem::temp_directory_path() / ("dprint-conformance-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "src");
  std::vector<std::pair<std::string, std::string>> files;
  // The step of 7 spreads the twelve generated files over the indices 0 to 77.
  for (int i = 0; i < 12; ++i) files.emplace_back("src/pet" + std::to_string(i) + ".ts", testdata::GeneratedTypeScriptFile(i * 7));
  files.emplace_back("src/retry.ts", testdata::HandWrittenTypeScript());
  files.emplace_back("src/plain.js", "var a = {b:1}\nmodule.exports = function(x){return x*2}\n");
  files.emplace_back("src/done.ts", "export const done = true;\n");
  files.emplace_back("src/single.ts", "const a = {\n  b: 1 };\nif (x) { y() }\n");
  // The temporary stream is destroyed at the end of the statement, so each file is flushed and
  // closed before the command reads it.
  for (const auto& [path, content] : files) std::ofstream(dir / path, std::ios::binary) << content;
  // The same plugin module and what it takes from the configuration the host sends: that goes
  // in as the global configuration, of which the plugin reads only the four global keys (the
  // command refuses the others at the top level), with an empty plugin configuration.
  std::ofstream(dir / "dprint.json") << "{\n  \"plugins\": [\"" << wasm.string()
                                     << "\"],\n  \"includes\": [\"src/**/*.{ts,js}\"],\n"
                                        "  \"lineWidth\": 80,\n  \"indentWidth\": 2,\n  \"useTabs\": false,\n"
                                        "  \"newLineKind\": \"lf\",\n  \"typescript\": {}\n}\n";
  support::process::Command cmd{.Program = *dprint, .Args = {"fmt", "--config", (dir / "dprint.json").string()}};
  cmd.Dir = dir.string();
  // Keeping the cache inside the temporary directory separates the run from the user's own dprint
  // cache and lets the final remove_all delete it too.
  cmd.Env = {"DPRINT_CACHE_DIR=" + (dir / ".cache").string()};
  cmd.Timeout = std::chrono::minutes(2);
  auto ran = support::process::Run(cmd);
  ASSERT_TRUE(ran) << Text(ran.error());
  for (const auto& [path, content] : files) {
    std::ifstream in(dir / path, std::ios::binary);
    // The command rewrites files in place, so the expected text is read back from disk, while
    // `content` still holds the unformatted input for our own run. Binary mode keeps the
    // comparison byte for byte.
    std::string want((std::istreambuf_iterator<char>(in)), {});
    auto got = Format(support::Context(), "typescript", path, content);
    ASSERT_TRUE(got) << path << ": " << Text(got.error());
    EXPECT_EQ(*got, want) << path;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace generator::format
