#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "generator/internal/format/csharp.h"
#include "generator/internal/format/format.h"
#include "generator/pkg/logging/logging.h"
#include "support/testing/testdata.h"

namespace generator::format {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string CsRead(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A context whose logger keeps the lines it is given.
struct CsLog {
  std::mutex mu;
  std::string lines;
  support::Context ctx;
  CsLog() {
    auto keep = [this](std::string_view line) {
      std::lock_guard guard(mu);
      lines += line;
    };
    ctx = logging::WithLogger(support::Context(), logging::NewWriterLogger(logging::Level::Warn, keep, [](std::string_view) {}));
  }
  std::string Lines() {
    std::lock_guard guard(mu);
    return lines;
  }
};

// Fixtures beside the output of the package's own command-line program (node, same style).
TEST(FormatCSharp, FixturesMatchTheProgramsOwnOutput) {
  ASSERT_FALSE(ensureClangfmt());
  fs::path dir = support::testing::SourcePath("generator/internal/format/testdata/csharp");
  int seen = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".cs") continue;
    ++seen;
    std::string in = CsRead(e.path()), want = CsRead(e.path().string() + ".golden");
    CsLog log;
    auto out = formatCSharp(log.ctx, "src/" + e.path().filename().string(), in);
    ASSERT_TRUE(out) << e.path();
    EXPECT_EQ(*out, want) << e.path();
    EXPECT_EQ(formatCSharp(log.ctx, "src/" + e.path().filename().string(), *out).value(), *out)
        << e.path() << ": formatting twice changed the text";
    EXPECT_EQ(log.Lines(), "") << e.path();
  }
  EXPECT_GE(seen, 2);
}

TEST(FormatCSharp, InstancesAreNumberedAndTheSwitchesApply) {
  const std::string in = "class A { void F(){} }\n";
  const std::string want = "class A\n{\n    void F()\n    {\n    }\n}\n";
  SetFormattingEnabled("csharp", true);
  SetFormattingEnabled("unity", false);
  std::uint64_t before = clangfmtInstancesStarted();
  EXPECT_EQ(Format(support::Context(), "csharp", "A.cs", in).value(), want);
  EXPECT_EQ(clangfmtInstancesStarted(), before + 1);
  // "unity" has a switch of its own.
  EXPECT_EQ(Format(support::Context(), "unity", "A.cs", in).value(), in);
  EXPECT_EQ(clangfmtInstancesStarted(), before + 1);
  SetFormattingEnabled("unity", true);
  EXPECT_EQ(Format(support::Context(), "unity", "A.cs", in).value(), want);
  EXPECT_EQ(clangfmtInstancesStarted(), before + 2);
  SetFormattingEnabled("csharp", false);
  SetFormattingEnabled("unity", false);
  EXPECT_EQ(Format(support::Context(), "csharp", "A.cs", in).value(), in);
  // Empty content gives empty output, which leaves the file as it is.
  EXPECT_EQ(formatCSharp(support::Context(), "E.cs", "").value(), "");
}

TEST(FormatCSharp, AFailedRunWarnsAndKeepsTheContent) {
  ASSERT_FALSE(ensureClangfmt());
  CsLog log;
  auto [ctx, cancel] = support::WithTimeout(log.ctx, 1ms);
  std::this_thread::sleep_for(5ms);
  const std::string in = "class A { void F(){} }\n";
  auto out = formatCSharp(ctx, "src/A.cs", in);
  cancel();
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, in);
  std::string text = log.Lines();
  EXPECT_NE(text.find("clangfmt formatting failed"), std::string::npos) << text;
  EXPECT_NE(text.find("src/A.cs"), std::string::npos) << text;
  EXPECT_NE(text.find("clangfmt-"), std::string::npos) << text;
  // The next file runs in a fresh instance as usual.
  EXPECT_EQ(formatCSharp(log.ctx, "A.cs", in).value(), "class A\n{\n    void F()\n    {\n    }\n}\n");
}

TEST(FormatCSharp, TheProgramsExitCodeAndStandardErrorComeBack) {
  auto bad = runClangfmt(support::Context(), {"clang-format-wasi", "--style=NoSuchStyle", "--assume-filename=A.cs"},
                         "class A {}\n");
  EXPECT_FALSE(bad.error);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("Invalid value for -style"), std::string::npos) << bad.err;
  // The program sees no files: a style to be read from one falls back to its default.
  auto file = runClangfmt(support::Context(), {"clang-format-wasi", "--style=file", "--assume-filename=/etc/A.cs"},
                          "class A{};\n");
  EXPECT_FALSE(file.error);
  EXPECT_EQ(file.exit_code, 0) << file.err;
}

TEST(FormatCSharp, LargeFilesGrowTheHeapAndParallelRunsAgree) {
  std::string big = "namespace Big {\n";
  for (int i = 0; i < 3000; ++i) {
    big += "public class Model" + std::to_string(i) + " { public int Value" + std::to_string(i) +
           " { get; set; } public override string ToString(){ return Value" + std::to_string(i) +
           ".ToString(); } }\n";
  }
  big += "}\n";
  auto first = formatCSharp(support::Context(), "Big.cs", big);
  ASSERT_TRUE(first);
  ASSERT_NE(*first, big);
  EXPECT_NE(first->find("    public class Model2999\n    {\n"), std::string::npos);
  EXPECT_EQ(formatCSharp(support::Context(), "Big.cs", *first).value(), *first);

  const std::string small = "class A { void F(){} }\n";
  const std::string want = "class A\n{\n    void F()\n    {\n    }\n}\n";
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        auto out = formatCSharp(support::Context(), "A.cs", small);
        if (!out || *out != want) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// The Java layout, as java.cpp gives it to the program.
constexpr const char* kJavaStyleArg =
    "--style={BasedOnStyle: Google, IndentWidth: 4, ContinuationIndentWidth: 8, ColumnLimit: 120, "
    "AllowShortIfStatementsOnASingleLine: WithoutElse, AllowShortFunctionsOnASingleLine: Empty}";

// A running program formats each file exactly as a fresh program given it on standard input,
// whatever came before it: empty files, files that do not parse, long lines, imports to sort.
TEST(ClangfmtServer, FormatsFileAfterFileAsAFreshProgramDoes) {
  ASSERT_FALSE(ensureClangfmt());
  std::string longCall = "class L { void f() { call(";
  for (int i = 0; i < 40; ++i) longCall += (i ? ", " : "") + std::string("argument") + std::to_string(i);
  longCall += "); } }\n";
  const std::vector<std::string> files = {
      "package a.b;\nimport java.util.Map;\nimport java.util.List;\npublic class A{int x;void f(){if(x>1){x=2;}}}\n",
      "",
      "class Broken { void f( { \n",
      longCall,
      "/** \u00e9t\u00e9 \u2014 caf\u00e9 */\nenum E { A, B; }\n",
      "class A{}",  // no final line feed
      "package a.b;\nimport java.util.Map;\nimport java.util.List;\npublic class A{int x;void f(){if(x>1){x=2;}}}\n",
  };
  const std::uint64_t before = clangfmtInstancesStarted();
  clangfmtServer server({"clang-format-wasi", kJavaStyleArg}, ".java");
  for (std::size_t i = 0; i < files.size(); ++i) {
    clangfmtRun got = server.Format(support::Context(), files[i]);
    clangfmtRun want =
        runClangfmt(support::Context(), {"clang-format-wasi", kJavaStyleArg, "--assume-filename=src/A.java"}, files[i]);
    ASSERT_FALSE(got.error) << i << ": " << got.error.Message();
    EXPECT_EQ(got.exit_code, 0) << i;
    EXPECT_EQ(got.err, want.err) << i;
    EXPECT_EQ(got.out, want.out) << i;
    EXPECT_TRUE(server.Healthy()) << i;
  }
  // One instance started for all of them (the fresh runs are not counted).
  EXPECT_EQ(clangfmtInstancesStarted(), before + 1);
}

// Past its names the program ends and the server says so; an ended context stops the program
// at once, even in the middle of a large file, and the server is not used again.
TEST(ClangfmtServer, EndsAfterItsNamesAndStopsWhenTheContextEnds) {
  ASSERT_FALSE(ensureClangfmt());
  {
    clangfmtServer server({"clang-format-wasi", kJavaStyleArg}, ".java");
    int formatted = 0;
    while (server.Healthy() && formatted < 1000) {
      clangfmtRun r = server.Format(support::Context(), "class A{}\n");
      ASSERT_FALSE(r.error) << formatted << ": " << r.error.Message();
      ASSERT_EQ(r.out, "class A {}\n") << formatted;
      ++formatted;
    }
    EXPECT_EQ(formatted, 256);
    EXPECT_TRUE(server.Format(support::Context(), "class A{}\n").error);
  }
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "class C" + std::to_string(i) + "{void f(){int x=1;if(x>0){x=2;}}}\n";
  clangfmtServer server({"clang-format-wasi", kJavaStyleArg}, ".java");
  auto [ctx, cancel] = support::WithTimeout(support::Context(), 50ms);
  const auto start = std::chrono::steady_clock::now();
  clangfmtRun r = server.Format(ctx, big);
  cancel();
  EXPECT_TRUE(support::Is(r.error, support::ErrDeadlineExceeded)) << r.error.Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(server.Healthy());
  // Another server takes the next file.
  clangfmtServer next({"clang-format-wasi", kJavaStyleArg}, ".java");
  EXPECT_EQ(next.Format(support::Context(), "class A{}\n").out, "class A {}\n");
}

// Java files through `Format`: the text passes around the program, one server per formatting
// thread, the same bytes from every thread.
TEST(FormatJava, ThreadsShareServersAndGetTheFreshProgramsLayout) {
  ASSERT_FALSE(ensureClangfmt());
  SetFormattingEnabled("java", true);
  const std::string in = "@Override // why\nclass A{void f(){g(); //\n}}\n";
  clangfmtRun fresh = runClangfmt(support::Context(), {"clang-format-wasi", kJavaStyleArg, "--assume-filename=A.java"},
                                  javaBeforePlugin(in));
  ASSERT_FALSE(fresh.error);
  const std::string want = javaAfterPlugin(fresh.out);
  EXPECT_NE(want.find("@Override /* why */"), std::string::npos) << want;
  EXPECT_EQ(Format(support::Context(), "java", "src/A.java", in).value(), want);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        auto out = Format(support::Context(), "java", "src/A.java", in);
        if (!out || *out != want) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  SetFormattingEnabled("java", false);
  EXPECT_EQ(Format(support::Context(), "java", "src/A.java", in).value(), in);
}

}  // namespace
}  // namespace generator::format
