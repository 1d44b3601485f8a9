/*
 * Checks the Python and PHP formatters at three levels: a bare `bindgenInstance` called by export
 * name, a formatter built from a module, and the entry points `formatPython`, `formatPHP` and
 * `Format`. The fixture tests compare output with golden files and format it a second time to
 * prove it stable. The direct calls reuse one instance over good and bad input, so a later case
 * also shows that an earlier error left it usable. Other tests stop a run, starve it of memory,
 * call from several threads or offer an unknown import, and expect an error or unchanged output.
 */
#include "generator/internal/format/bindgen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "generator/internal/format/dprint.h"
#include "generator/internal/format/format.h"
#include "support/js/js.h"
#include "support/js/wasm_binary.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace generator::format {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Turns an empty error into printable text, so it can be streamed into any assertion message.
std::string BgText(const support::Error& e) { return e ? e.Message() : "<nil>"; }

// Binary mode keeps line endings exactly as stored, which the byte comparison with a golden needs.
// A file that cannot be opened reads as an empty string, so a missing golden shows up as a
// mismatch.
std::string BgRead(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The fixtures of one language: each input beside the output the module's own JavaScript glue
// gives for it (made once with node and the pinned package, same settings).
std::vector<fs::path> BgFixtures(std::string_view dir, std::string_view ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(support::testing::SourcePath("generator/internal/format/testdata") / dir)) {
    // The extension is the last suffix only: "a.py" is taken, while "a.py.golden" has the
    // extension ".golden" and is passed over.
    if (e.path().extension() == ext) out.push_back(e.path());
  }
  // Directory order is unspecified; sorting gives the same order of files on each run.
  std::sort(out.begin(), out.end());
  return out;
}

std::unique_ptr<bindgenInstance> BgInstance(std::string_view language) {
  auto module = embeddedModule(language);
  // The message after `<<` is evaluated only when the check fails, so `error()` is not called on a
  // result that holds a value. The check is the non-fatal kind because a fatal one cannot return
  // from a function with a result; callers test for nullptr instead.
  EXPECT_TRUE(module) << BgText(module.error());
  if (!module) return nullptr;
  auto inst = bindgenInstance::New(*module, kMaxPluginMemory);
  EXPECT_TRUE(inst) << BgText(inst.error());
  return inst ? std::move(*inst) : nullptr;
}

// For each file, whether `python3 -m py_compile` accepts it (one python3 for all of them), or
// nullopt without python3.
std::optional<std::vector<bool>> PyCompiles(const fs::path& dir, const std::vector<fs::path>& files) {
  // Looked up once per process, at the first call.
  static const auto python = support::process::LookPath("python3");
  if (!python) return std::nullopt;
  std::vector<std::string> args = {"-c",
                                   "import py_compile, sys\n"
                                   "for f in sys.argv[1:]:\n"
                                   "    try:\n"
                                   "        py_compile.compile(f, doraise=True)\n"
                                   "        print('ok')\n"
                                   "    except py_compile.PyCompileError:\n"
                                   "        print('rejected')\n"};
  // The files follow the script in `sys.argv[1:]`, and it prints one line for each, so the answers
  // come back in the order of `files`.
  for (const fs::path& f : files) args.push_back(f.string());
  support::process::Command cmd{*python, args};
  // Sends the bytecode under `dir`, where it goes away with the caller's temporary directory
  // instead of landing beside the sources.
  cmd.Env = {"PYTHONPYCACHEPREFIX=" + (dir / "cache").string()};
  auto out = support::process::Run(cmd);
  EXPECT_TRUE(out) << out.error().Message();
  if (!out) return std::nullopt;
  std::vector<bool> accepted;
  std::istringstream lines(out->Stdout);
  for (std::string line; std::getline(lines, line);) accepted.push_back(line == "ok");
  // A short answer does not stop the test here, so a caller must compare the sizes before indexing
  // the result.
  EXPECT_EQ(accepted.size(), files.size());
  return accepted;
}

TEST(FormatPython, FixturesMatchTheModulesOwnGlueAndAreStable) {
  auto files = BgFixtures("python", ".py");
  // Without a minimum, an empty or misplaced fixture directory would let the loop pass without
  // checking anything.
  ASSERT_GE(files.size(), 4u);
  // The process id keeps test processes running at the same time out of each other's directory.
  fs::path tmp = fs::temp_directory_path() / ("vantorel-pyfmt-" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  std::vector<fs::path> written;
  for (const fs::path& f : files) {
    std::string in = BgRead(f), golden = BgRead(f.string() + ".golden");
    auto out = formatPython(f.filename().string(), in);
    ASSERT_TRUE(out) << f << ": " << BgText(out.error());
    EXPECT_EQ(*out, golden) << f;
    auto again = formatPython(f.filename().string(), *out);
    ASSERT_TRUE(again) << f << ": " << BgText(again.error());
    EXPECT_EQ(*again, *out) << f << ": formatting twice changed the text";
    // Each fixture adds its input and then its output, so in `written` an even index is an input
    // and the odd one after it is that input's output. The loop over `accepted` relies on this.
    for (const auto& [prefix, text] : {std::pair{"in_", in}, std::pair{"out_", *out}}) {
      written.push_back(tmp / (prefix + f.filename().string()));
      // The stream is a temporary, closed at the end of this statement, so the text is on disk
      // before python3 reads it.
      std::ofstream(written.back(), std::ios::binary) << text;
    }
  }
  // A file the formatter cannot parse is written as it is, so what python3 accepts stays the same.
  written.push_back(tmp / "in_broken.py");
  std::ofstream(written.back(), std::ios::binary) << "def f(:\n";
  if (auto accepted = PyCompiles(tmp, written); accepted && accepted->size() == written.size()) {
    // The broken file stands alone at the end and must stay out of the pairs. With 4 fixtures
    // there are 9 entries: `i` takes 0, 2, 4 and 6, and stops at 8 because 9 is not below 9.
    for (std::size_t i = 0; i + 1 < written.size(); i += 2) {
      EXPECT_TRUE((*accepted)[i]) << written[i] << ": the fixture itself should compile";
      EXPECT_EQ((*accepted)[i + 1], (*accepted)[i]) << written[i + 1] << ": formatting changed what py_compile accepts";
    }
    EXPECT_FALSE(accepted->back()) << "py_compile accepted a broken file";
  }
  fs::remove_all(tmp);
  // Through the dispatch: the target's Python files, not "example.py" at the top.
  std::string messy = "x = {'a':1}\n";
  EXPECT_EQ(Format(support::Context(), "python", "src/sdk/a.py", messy).value(), "x = {\"a\": 1}\n");
  EXPECT_EQ(Format(support::Context(), "python", "example.py", messy).value(), messy);
}

TEST(FormatPython, FailuresAreErrorsAndTheInstanceGoesOn) {
  auto inst = BgInstance("python");
  ASSERT_NE(inst, nullptr);
  // The order of the cases matters, since they share one instance: valid input follows each kind
  // of failure. An empty `want_err` means success, which is how the "empty" case expects an empty
  // result rather than an error. In "def f(:" the colon is byte 6, hence the range 6..7 in the
  // message.
  struct Case {
    const char* name;
    std::string in, want, want_err;
  } cases[] = {
      {"formatted", "def f( a ):\n  return a\n", "def f(a):\n    return a\n", ""},
      {"syntax error", "def f(:\n", "", "Expected a parameter or the end of the parameter list at byte range 6..7"},
      {"after an error", "x=[1,2]\n", "x = [1, 2]\n", ""},
      {"empty", "", "", ""},
      {"invalid UTF-8 never reaches the module", std::string("s = '\xff'\n"), "", "is not valid UTF-8"},
      {"unterminated string", "s = 'abc\n", "", "missing closing quote"},
      {"still fine", "import os,sys\n", "import os, sys\n", ""},
  };
  for (const Case& c : cases) {
    auto out = inst->CallString(support::Context(), "format",
                                {bindgenArg::Text(c.in), bindgenArg::Text("a.py"), bindgenArg::None()});
    if (c.want_err.empty()) {
      ASSERT_TRUE(out) << c.name << ": " << BgText(out.error());
      EXPECT_EQ(*out, c.want) << c.name;
    } else {
      ASSERT_FALSE(out) << c.name;
      EXPECT_NE(BgText(out.error()).find(c.want_err), std::string::npos) << c.name << ": " << BgText(out.error());
    }
    // A thrown value is an ordinary result; only a trap, a throwing import or a stopped call may
    // make the instance unhealthy.
    EXPECT_TRUE(inst->Healthy()) << c.name;
    // Every value the module was handed or made is dropped again.
    EXPECT_EQ(inst->LiveValues(), 0u) << c.name;
  }
  // Through the entry point the error is the formatter's, with "format: " in front.
  auto bad = formatPython("bad.py", "def f(:\n");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(BgText(bad.error()).starts_with("format: Expected a parameter")) << BgText(bad.error());
}

TEST(FormatPython, AStoppedRunRetiresTheInstance) {
  auto module = embeddedModule("python");
  ASSERT_TRUE(module) << BgText(module.error());
  auto formatter = newRuffFormatter(*module);
  ASSERT_TRUE(formatter) << BgText(formatter.error());
  std::string big;
  for (int i = 0; i < 4000; ++i) big += "def f" + std::to_string(i) + "( a,b ):\n  return [a,b, {'k':a}]\n";
  auto [ctx, cancel] = support::WithTimeout(support::Background(), 1ms);
  // Sleeping past the 1 ms timeout makes the context expired before the call starts, so the result
  // does not depend on how fast the machine formats.
  std::this_thread::sleep_for(5ms);
  auto out = (*formatter)->Format(ctx, "big.py", big);
  cancel();
  ASSERT_FALSE(out);
  EXPECT_TRUE(BgText(out.error()).starts_with("format: ")) << BgText(out.error());
  EXPECT_FALSE((*formatter)->Healthy());
  // `Close` returns an error, and an empty one is false: this expects closing to succeed even on
  // an unhealthy instance.
  EXPECT_FALSE((*formatter)->Close(support::Context()));
  // The pool makes a fresh instance for the next file.
  EXPECT_EQ(formatPython("a.py", "a=1\n").value(), "a = 1\n");
}

// The bound is given in WebAssembly pages of 64 KiB, so 24 pages are 1.5 MiB. The source built
// below is about 125 KB and has to fit in that memory along with all the module makes from it. No
// timeout is set, so the failure comes from memory and not from a stopped run.
TEST(FormatPython, MemoryPastTheBoundTrapsAndRetiresTheInstance) {
  // The module as embedded, but bounded to a few pages beyond what it starts with.
  auto bounded = support::js::wasm_binary::WithMemoryMaximum(embeddedPlugin("python"), 24);
  ASSERT_TRUE(bounded) << BgText(bounded.error());
  auto module = support::js::WasmModule::Compile(*bounded);
  ASSERT_TRUE(module) << BgText(module.error());
  auto formatter = newRuffFormatter(*module);
  ASSERT_TRUE(formatter) << BgText(formatter.error());
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "def f" + std::to_string(i) + "( a,b ):\n  return [a,b, {'k':a}]\n";
  auto out = (*formatter)->Format(support::Context(), "big.py", big);
  ASSERT_FALSE(out);
  EXPECT_TRUE(BgText(out.error()).starts_with("format: ")) << BgText(out.error());
  EXPECT_FALSE((*formatter)->Healthy());
}

TEST(FormatPython, ConcurrentCallersGetTheSameOutputAsOne) {
  auto files = BgFixtures("python", ".py");
  std::vector<std::string> inputs, want;
  for (const fs::path& f : files) {
    inputs.push_back(BgRead(f));
    want.push_back(BgRead(f.string() + ".golden"));
  }
  std::vector<std::thread> threads;
  // One counter per thread: each thread writes only its own element, so no lock is needed, and the
  // checks run on the main thread after the joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; the rest is
    // shared by reference and outlives them through the joins.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          auto out = formatPython("m.py", inputs[i]);
          if (!out || *out != want[i]) ++wrong[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(FormatPHP, FixturesMatchTheModulesOwnGlueAndAreStable) {
  auto files = BgFixtures("php", ".php");
  ASSERT_GE(files.size(), 3u);
  for (const fs::path& f : files) {
    std::string in = BgRead(f), golden = BgRead(f.string() + ".golden");
    auto out = formatPHP(f.filename().string(), in);
    ASSERT_TRUE(out) << f << ": " << BgText(out.error());
    EXPECT_EQ(*out, golden) << f;
    // `value()` throws if the second pass fails, which fails the test too.
    EXPECT_EQ(formatPHP(f.filename().string(), *out).value(), *out) << f << ": formatting twice changed the text";
  }
  EXPECT_EQ(Format(support::Context(), "php", "src/A.php", "<?php echo  \"a\";\n").value(), "<?php\n\necho 'a';\n");
}

TEST(FormatPHP, RejectedInputComesBackAndTheLineFeedRuleHolds) {
  // Unlike `formatPython`, `formatPHP` succeeds with the content unchanged when the module rejects
  // it. The output ends in a line feed only if the input did, except that empty input gives "\n".
  // In the settings case the array on one line with single quotes takes 104 columns, 4 over the
  // width of 100, so it is broken into one element per line, with a trailing comma.
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"syntax error: unchanged", "<?php\nfunction hello( $name { echo 1; }\n", "<?php\nfunction hello( $name { echo 1; }\n"},
      {"no final line feed stays without", "<?php echo  1;", "<?php\n\necho 1;"},
      {"empty: what the module gives", "", "\n"},
      {"a final line feed is kept", "<?php echo  1;\n", "<?php\n\necho 1;\n"},
      {"invalid UTF-8: unchanged", std::string("<?php echo '\xc3';\n"), std::string("<?php echo '\xc3';\n")},
      {"settings: single quotes, width 100, trailing commas",
       "<?php\n$a = [\"first-element-of-a-long-list\", \"second-element-of-a-long-list\", \"third-element-of-the-list-too\"];\n",
       "<?php\n\n$a = [\n    'first-element-of-a-long-list',\n    'second-element-of-a-long-list',\n    'third-element-of-the-list-too',\n];\n"},
  };
  for (const Case& c : cases) {
    auto out = formatPHP("a.php", c.in);
    ASSERT_TRUE(out) << c.name << ": " << BgText(out.error());
    EXPECT_EQ(*out, c.want) << c.name;
  }
  // The module reports the rejection; the entry point keeps the content instead.
  auto inst = BgInstance("php");
  ASSERT_NE(inst, nullptr);
  auto settings = bindgenValue::Object({{"print-width", bindgenValue::Number(100)}});
  auto rejected = inst->CallString(support::Context(), "format_with_version",
                                   {bindgenArg::Text("<?php\nfunction f( $a {}\n"), bindgenArg::Text("8.0"),
                                    bindgenArg::Text("a.php"), bindgenArg::Value(settings)});
  ASSERT_FALSE(rejected);
  EXPECT_NE(BgText(rejected.error()).find("UnexpectedEndOfFile(Exactly(RightParenthesis)"), std::string::npos) << BgText(rejected.error());
  EXPECT_TRUE(inst->Healthy());
  // The settings object handed in is off the heap as well, although the call failed.
  EXPECT_EQ(inst->LiveValues(), 0u);
  // A setting of the wrong type is the module's error, not a crash.
  auto wrong = inst->CallString(support::Context(), "format",
                                {bindgenArg::Text("<?php echo 1;\n"), bindgenArg::NoText(),
                                 bindgenArg::Value(bindgenValue::Object({{"print-width", bindgenValue::String("wide")}}))});
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(inst->Healthy());
  // The same instance formats correctly after both errors. `NoText` fills two parameters, a
  // pointer and a length, while `None` fills one, so exchanging them would shift the arguments.
  auto fine = inst->CallString(support::Context(), "format",
                               {bindgenArg::Text("<?php echo 1;\n"), bindgenArg::NoText(), bindgenArg::None()});
  ASSERT_TRUE(fine) << BgText(fine.error());
  EXPECT_EQ(*fine, "<?php\n\necho 1;\n");
}

TEST(Bindgen, UnknownImportsAreRefusedAtInstantiation) {
  // A module importing something the host does not provide: the test build's fake plugin has no
  // imports, so make one from the reentrant engine test module when it was built.
  auto path = support::testing::BuildDir() / "wasm" / "reenter.wasm";
  std::ifstream in(path, std::ios::binary);
  // The skip returns from the test, so nothing below runs without the file.
  if (!in) GTEST_SKIP() << "reenter.wasm was not built";
  std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  auto module = support::js::WasmModule::Compile(bytes);
  // Compiling succeeds because imports are matched only when the module is instantiated; the
  // refusal must come from `New`, before any export is called.
  ASSERT_TRUE(module) << BgText(module.error());
  auto inst = bindgenInstance::New(*module, kMaxPluginMemory);
  ASSERT_FALSE(inst);
  EXPECT_EQ(BgText(inst.error()), "unsupported wasm-bindgen import host_call");
}

}  // namespace
}  // namespace generator::format
