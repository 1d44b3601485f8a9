#include "generator/internal/format/format.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "generator/internal/format/testdata/go_sources.h"
#include "support/process/process.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"

namespace format = generator::format;
namespace process = support::process;

namespace {

bool HaveGofmt() { return process::LookPath("gofmt").has_value(); }

// A plugin stand-in: records what it was given and answers with `reply`.
struct FakePlugin : format::dprintFormatter {
  std::function<support::Result<std::string>(std::string_view)> reply;
  std::string seen;
  support::Result<std::string> Format(const support::Context&, std::string_view, std::string_view content) override {
    seen = std::string(content);
    return reply(content);
  }
};

}  // namespace

TEST(Format, DispatchByTargetAndPathEnding) {
  using F = format::Formatter;
  format::SetFormattingEnabled("java", false);
  format::SetFormattingEnabled("ruby", false);
  format::SetFormattingEnabled("csharp", true);
  format::SetFormattingEnabled("unity", false);
  struct Case {
    const char* target;
    const char* path;
    F want;
  } cases[] = {
      {"go", "models/pet.go", F::Go},        {"cli", "main.go", F::Go},
      {"mockserver", "x.go", F::Go},         {"go", "README.md", F::None},
      {"go", "go", F::None},                 {"typescript", "src/x.go", F::None},
      {"typescript", "src/x.ts", F::TypeScript}, {"mcp-typescript", "a/b.js", F::TypeScript},
      {"terraform", "examples/main.tf", F::HCL}, {"terraform", "x.tfvars", F::HCL},
      {"terraform", "tests/a.tftest.hcl", F::HCL}, {"terraform", "internal/provider.go", F::Go},
      {"terraform", "README.md", F::None},   {"terraform", "x.hcl", F::None},
      {"python", "example.py", F::None},     {"python", "a/example.py", F::Python},
      {"python", "src/sdk.py", F::Python},   {"php", "src/A.php", F::PHP},
      {"java", "src/A.java", F::None},       {"ruby", "lib/a.rb", F::None},
      {"csharp", "src/A.cs", F::CSharp},     {"unity", "src/A.cs", F::None},
      {"swift", "a.swift", F::None},         {"", ".go", F::None},
  };
  for (const auto& c : cases) EXPECT_EQ(format::formatterFor(c.target, c.path), c.want) << c.target << " " << c.path;

  // Switches: absent reads as off; the unity target consults its own switch only.
  format::SetFormattingEnabled("java", true);
  format::SetFormattingEnabled("ruby", true);
  format::SetFormattingEnabled("unity", true);
  format::SetFormattingEnabled("csharp", false);
  EXPECT_EQ(format::formatterFor("java", "A.java"), F::Java);
  EXPECT_EQ(format::formatterFor("ruby", "a.rbi"), F::Ruby);
  EXPECT_EQ(format::formatterFor("unity", "A.cs"), F::CSharp);
  EXPECT_EQ(format::formatterFor("csharp", "A.cs"), F::None);
  EXPECT_FALSE(format::isFormattingEnabled("nosuch"));
  format::SetFormattingEnabled("java", false);
  EXPECT_FALSE(format::isFormattingEnabled("java"));
}

TEST(Format, NoFormatMarker) {
  const std::string marker(format::kNoFormatMarker);
  const std::string badGo = "package  x\nfunc  f( ){}\n";
  struct Case {
    std::string in, want;
  } cases[] = {
      {marker, ""},
      {marker + "\n" + badGo, badGo},
      {marker + " " + badGo, " " + badGo},
      {marker + "\n\n" + badGo, "\n" + badGo},
      {marker.substr(0, 10), marker.substr(0, 10)},  // shorter than the marker
  };
  for (const auto& c : cases) {
    auto out = format::Format(support::Context(), "go", "x.go", c.in);
    ASSERT_TRUE(out) << out.error().Message();
    EXPECT_EQ(*out, c.want);
  }
  // Not at the very start: no effect (the content is formatted, or fails as Go would).
  const std::string late = "\n" + marker;
  auto out = format::Format(support::Context(), "markdown", "x.md", late);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, late);
  if (HaveGofmt()) {
    auto go = format::Format(support::Context(), "go", "x.go", "//  " + marker + "\npackage  x\n");
    ASSERT_TRUE(go) << go.error().Message();
    EXPECT_EQ(*go, "// " + marker + "\npackage x\n");  // formatted: the marker only counts at the start
  }
}

TEST(Format, UnchangedOutsideTheTable) {
  const std::string badGo = "package  x\nfunc  f( ){}\n";
  for (auto [target, path] : {std::pair{"typescript", "a.go"}, {"terraform", "README.md"}, {"java", "A.java"}}) {
    auto out = format::Format(support::Context(), target, path, badGo);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, badGo) << target << " " << path;
  }
}

TEST(FormatGo, EqualsGofmtOnGeneratedAndDistributionSources) {
  if (!HaveGofmt()) GTEST_SKIP() << "gofmt is not installed (golang-go)";
  std::vector<std::pair<std::string, std::string>> files;  // path, content
  const auto tmp = std::filesystem::temp_directory_path() / ("format-go-" + std::to_string(::getpid()));
  std::filesystem::create_directories(tmp);
  for (int i = 0; i < 120; ++i) {
    auto p = tmp / ("pet" + std::to_string(i) + ".go");
    std::ofstream(p, std::ios::binary) << format::testdata::GeneratedGoFile(i);
    files.emplace_back(p.string(), format::testdata::GeneratedGoFile(i));
  }
  // Every 20th source of the Go distribution, in path order, and every large one among them.
  const std::filesystem::path root = "/usr/lib/go/src";
  std::vector<std::filesystem::path> sources;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::follow_directory_symlink, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".go" &&
        it->path().string().find("/testdata/") == std::string::npos) {
      sources.push_back(it->path());
    }
  }
  std::sort(sources.begin(), sources.end());
  std::size_t large = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    bool big = std::filesystem::file_size(sources[i]) > 65536;
    if (i % 20 == 0 || (big && large < 30)) {
      large += big;
      files.emplace_back(sources[i].string(), support::fs::OS().ReadFile(sources[i].string()).value());
    }
  }
  if (sources.empty()) std::cerr << "the Go distribution's sources were not found under " << root << "\n";
  EXPECT_GT(large, 0u);

  // Four workers at once, as template workers call it.
  std::vector<std::string> problems(files.size());
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t i = static_cast<std::size_t>(w); i < files.size(); i += 4) {
        auto got = format::Format(support::Context(), "go", files[i].first, files[i].second);
        auto want = process::Run({.Program = "gofmt", .Args = {files[i].first}});
        if (!want) {
          if (got) problems[i] = "gofmt failed but Format did not";
        } else if (!got) {
          problems[i] = got.error().Message();
        } else if (*got != want->Stdout) {
          problems[i] = "output differs";
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  std::filesystem::remove_all(tmp);
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(problems[i], "") << files[i].first;
  EXPECT_GE(files.size(), 300u);
}

TEST(FormatGo, SyntaxErrorCarriesGofmtsMessage) {
  if (!HaveGofmt()) GTEST_SKIP() << "gofmt is not installed (golang-go)";
  auto out = format::Format(support::Context(), "go", "bad.go", "package x\nfunc f( {\n");
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().Message().find("format go: <standard input>:2:"), std::string::npos) << out.error().Message();
}

TEST(FormatGo, MissingGofmtIsAnError) {
  const char* old = std::getenv("PATH");
  std::string saved = old ? old : "";
  auto empty = std::filesystem::temp_directory_path() / "format-empty-path";
  std::filesystem::create_directories(empty);
  ::setenv("PATH", empty.c_str(), 1);
  auto out = format::Format(support::Context(), "go", "x.go", "package x\n");
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().Message().find("gofmt was not found"), std::string::npos) << out.error().Message();
  EXPECT_TRUE(support::Is(out.error(), process::ErrNotFound));
}

TEST(FormatJava, TextPassesKeepTheirLineLossCases) {
  EXPECT_EQ(format::stripTrailingEmptyComments("int a = 1; //  \nint b; // keep\n//\n"), "int a = 1;\nint b; // keep\n\n");
  struct Case {
    const char* in;
    const char* want;
  } before[] = {
      // An annotation's line comment becomes a block comment on the same line.
      {"@Override // why\nvoid f() {}\n", "@Override /* why */\nvoid f() {}\n"},
      {"  @SuppressWarnings(\"x\")   //  note  \nvoid f() {}\n", "  @SuppressWarnings(\"x\") /* note */\nvoid f() {}\n"},
      // A comment on the next line is pulled up onto the annotation line.
      {"@Override\n// next line\nvoid f() {}\n", "@Override /* next line */\nvoid f() {}\n"},
      // An empty line after the comment loses one line feed.
      {"@Override // c\n\nvoid f() {}\n", "@Override /* c */\nvoid f() {}\n"},
      // Statement lines ending in an empty comment lose it first.
      {"int a; //\n@Deprecated\nint b;\n", "int a;\n@Deprecated\nint b;\n"},
      {"@Override\nvoid f() {}\n", "@Override\nvoid f() {}\n"},
  };
  for (const auto& c : before) EXPECT_EQ(format::javaBeforePlugin(c.in), c.want) << c.in;
  Case after[] = {
      {"  // comment\n  ,\nnext\n", "  // comment\nnext\n"},
      {"// a\n\t , \t\n", "// a\n"},
      {"//\n,\n", "//\n,\n"},  // a comment needs at least one more character
      {"x // a\n,\n", "x // a\n,\n"},
  };
  for (const auto& c : after) EXPECT_EQ(format::javaAfterPlugin(c.in), c.want) << c.in;

  FakePlugin plugin;
  plugin.reply = [](std::string_view in) { return "class A {\n  // c\n  ,\n}\n" + std::string(in.substr(0, 0)); };
  auto out = format::formatJavaWith(plugin, "A.java", "@Override // x\nclass A {}\n");
  ASSERT_TRUE(out);
  EXPECT_EQ(plugin.seen, "@Override /* x */\nclass A {}\n");
  EXPECT_EQ(*out, "class A {\n  // c\n}\n");
  plugin.reply = [](std::string_view) -> support::Result<std::string> { return std::unexpected(support::New("syntax")); };
  out = format::formatJavaWith(plugin, "A.java", "broken {\n");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "broken {\n");
}

TEST(FormatPHP, MissingFinalLineFeedStaysMissing) {
  FakePlugin plugin;
  plugin.reply = [](std::string_view) { return std::string("<?php\necho 1;\n\n"); };
  EXPECT_EQ(format::formatPHPWith(plugin, "a.php", "<?php echo 1;").value(), "<?php\necho 1;");
  EXPECT_EQ(format::formatPHPWith(plugin, "a.php", "<?php echo 1;\n").value(), "<?php\necho 1;\n\n");
  EXPECT_EQ(format::formatPHPWith(plugin, "a.php", "").value(), "<?php\necho 1;\n\n");
  plugin.reply = [](std::string_view) -> support::Result<std::string> { return std::unexpected(support::New("bad")); };
  EXPECT_EQ(format::formatPHPWith(plugin, "a.php", "<?php x").value(), "<?php x");
}

TEST(FormatPlugins, EntryPointsWithoutEnginesKeepTheContent) {
  EXPECT_FALSE(format::ensureDPrint());
  const std::string text = "const  a=1\n";
  EXPECT_EQ(format::formatTypeScript("a.ts", text).value(), text);
  EXPECT_EQ(format::formatPython("a.py", text).value(), text);
  EXPECT_EQ(format::formatJava("A.java", text).value(), text);
  EXPECT_EQ(format::formatPHP("a.php", text).value(), text);
  EXPECT_EQ(format::formatCSharp(support::Context(), "A.cs", text).value(), text);
  EXPECT_EQ(format::formatRuby(support::Context(), "a.rb", text).value(), text);
}

TEST(FormatTerraform, CleanUpsOfOlderSyntax) {
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"single interpolation unwrapped", "a = \"${var.x}\"\n", "a = var.x\n"},
      {"literal prefix kept", "a = \"p-${var.x}\"\n", "a = \"p-${var.x}\"\n"},
      {"two interpolations kept", "a = \"${var.x}${var.y}\"\n", "a = \"${var.x}${var.y}\"\n"},
      {"nested quoted interpolation", "a = \"${lookup(m, \"k-${var.y}\")}\"\n", "a = lookup(m, \"k-${var.y}\")\n"},
      {"two-line interpolation parenthesised", "a = \"${var.x +\nvar.y}\"\n", "a = (var.x +\nvar.y)\n"},
      {"already parenthesised", "a = \"${(var.x +\nvar.y)}\"\n", "a = (var.x +\nvar.y)\n"},
      {"two groups are no wrapping", "a = \"${(var.x)\n+ (var.y)}\"\n", "a = ((var.x)\n+ (var.y))\n"},
      {"line comment counts as a line end", "a = \"${var.x + # c\nvar.y}\"\n", "a = (var.x + # c\nvar.y)\n"},
      {"quoted list type", "variable \"v\" {\n  type = \"list\"\n}\n", "variable \"v\" {\n  type = list(string)\n}\n"},
      {"quoted map and string types",
       "variable \"v\" {\n  type = \"map\"\n}\nvariable \"w\" {\n  type = \"string\"\n}\n",
       "variable \"v\" {\n  type = map(string)\n}\nvariable \"w\" {\n  type = string\n}\n"},
      {"bare map type", "variable \"v\" {\n  type = map\n}\n", "variable \"v\" {\n  type = map(any)\n}\n"},
      {"bare set and list", "variable v {\n type = set\n}\nvariable w {\n type = list\n}\n",
       "variable \"v\" {\n  type = set(any)\n}\nvariable \"w\" {\n  type = list(any)\n}\n"},
      {"type elsewhere is a value", "resource \"r\" \"n\" {\n  type = \"list\"\n  t2 = \"${x}\"\n}\n",
       "resource \"r\" \"n\" {\n  type = \"list\"\n  t2   = x\n}\n"},
      {"nested variable block is not top-level", "a {\n  variable \"v\" {\n    type = map\n  }\n}\n",
       "a {\n  variable \"v\" {\n    type = map\n  }\n}\n"},
      {"unquoted label quoted", "resource aws_instance web {\n}\n", "resource \"aws_instance\" \"web\" {\n}\n"},
      {"comments between labels dropped", "b \"x\" /* c */ \"y\" {}\n", "b \"x\" \"y\" {}\n"},
      {"syntax error byte for byte", "a = \"${var.x\"\n  b=1\n", "a = \"${var.x\"\n  b=1\n"},
      {"attribute value in nested block", "x {\n  y {\n    z = \"${a.b}\"\n  }\n}\n", "x {\n  y {\n    z = a.b\n  }\n}\n"},
  };
  format::tfFormat tf;
  for (const auto& c : cases) {
    EXPECT_EQ(tf.formatSourceCode(c.in, "main.tf"), c.want) << c.name;
    auto viaFormat = format::Format(support::Context(), "terraform", "main.tf", c.in);
    ASSERT_TRUE(viaFormat);
    EXPECT_EQ(*viaFormat, c.want) << c.name;
  }
}
