/*
 * Exercises the template renderer end to end against a real script machine, with in-memory maps in
 * place of the file system. A fixture builds the machine, the `recurse` function, the read and
 * write callbacks and the global context before each test. The tests then render small templates
 * through one helper and compare the output, the error text or the captured standard output.
 * Computed objects live in the machine, so renders within one test can see what earlier ones left
 * in the global computed object. The static parsing helpers are also checked directly, without a
 * render.
 */
#include "templating/internal/templator/templator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tp = templating::templator;
namespace tt = templating::texttemplate;
namespace js = support::js;

namespace {

// Holds one renderer and one machine per test. Googletest constructs a new fixture for each
// TEST_F, so script state does not leak between tests.
class TemplatorTest : public ::testing::Test {
 protected:
  // The order matters: the script factory must exist before SetContextData runs it, and
  // `tmplFuncs` must be filled before RebuildBaseTemplate copies it into the base set.
  void SetUp() override {
    auto m = templating::vm::VM::New();
    ASSERT_TRUE(m) << m.error().Message();
    vm = std::move(*m);
    ASSERT_TRUE(vm->Run(ctx, "init", "function createComputedContextObject() { return {}; }"));
    t.tmplFuncs["recurse"] = [](std::span<const tt::Value> a) -> support::Result<tt::Value> {
      // A call without arguments is passed on as 0, which Recurse rejects, so `{{recurse}}` gives
      // an error instead of reading past an empty span.
      auto r = tp::Templator::Recurse(a.empty() ? 0 : static_cast<int>(a[0].AsInt()));
      if (!r) return std::unexpected(r.error());
      return tt::Value(*r);
    };
    t.readFunc = [this](const std::string& path) -> support::Result<std::string> {
      auto it = files.find(path);
      if (it == files.end()) return std::unexpected(support::New("open " + path + ": no such file"));
      return it->second;
    };
    t.writeFunc = [this](const std::string& path, std::string_view bytes) -> support::Error {
      written[path] = std::string(bytes);
      return {};
    };
    // An Error tests true when it holds a failure, hence ASSERT_FALSE for success.
    ASSERT_FALSE(t.SetContextData(ctx, *vm, js::HostValue(js::Map{{"Sdk", "acme"}})));
    t.RebuildBaseTemplate();
  }

  support::Result<std::string> Render(const std::string& text, js::HostValue data = js::Map{{"Name", "pets"}}) {
    return t.TemplateStringInput(ctx, *vm, "tmpl/a.stmpl", text, data);
  }

  support::Context ctx = support::Background();
  // Declared before `t` and so destroyed after it: the renderer keeps script function handles that
  // belong to this machine.
  std::unique_ptr<templating::vm::VM> vm;
  tp::Templator t;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> written;
};

TEST_F(TemplatorTest, BlocksRenderAndFillComputedObjects) {
  struct Row {
    const char* text;
    const char* want;
  } rows[] = {
      {"{{.Local.Name}}/{{.Global.Sdk}}/{{len .LocalComputed}}", "pets/acme/0"},
      {"x\n```sjs\nrender('a'); render('b');\nsjs```\ny", "x\na\nb\ny"},
      {"x```sjs  render(); sjs```y", "xundefinedy"},
      {"x\n```sjs\nlet quiet = 1;\nsjs```\ny", "x\n\ny"},
      {"```sjs context.LocalComputed.n = context.Local.Name.toUpperCase(); sjs```{{.LocalComputed.n}}", "PETS"},
      {"```sjs context.LocalComputed = {replaced: true}; sjs```{{.LocalComputed.replaced}}", "true"},
      {"```sjs context.GlobalComputed.seen = (context.GlobalComputed.seen || 0) + 1; sjs```{{.GlobalComputed.seen}}", "1"},
      {"```sjs render('{{' + '.Local.Name' + '}}'); sjs```!", "pets!"},
      {"{{- recurse 1 -}}\n{{\"{{.Local.Name}}\"}}", "pets"},
      {"{{- recurse 2 -}}\n{{\"{{`{{.Local.Name}}`}}\"}}", "pets"},
      // Not on the first line alone: no declaration, one pass, the marker stays.
      {"{{- recurse 1 -}}{{.Local.Name}}", "~-~VANTOREL_RECURSE_CANARY_0~-~pets"},
  };
  // The rows run in order on the same machine. The counter row therefore leaves `seen` at 1, which
  // the check after the loop builds on.
  for (const auto& r : rows) {
    auto out = Render(r.text);
    ASSERT_TRUE(out) << r.text << ": " << out.error().Message();
    EXPECT_EQ(*out, r.want) << r.text;
  }
  // The global computed object is one object for every call.
  auto again = Render("```sjs context.GlobalComputed.seen += 1; sjs```{{.GlobalComputed.seen}}");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "2");
  // The caller's context is back after each call.
  auto sdk = vm->Run(ctx, "probe", "context.Local.Sdk");
  ASSERT_TRUE(sdk);
  EXPECT_EQ(sdk->AsString(), "acme");
}

TEST_F(TemplatorTest, ErrorsCarryTemplateLines) {
  // A three-line block that renders nothing: the failing action is on template line 5.
  auto out = Render("a\n```sjs\nlet q = 1;\nsjs```\n{{.Local.Name.Nope}}");
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().Message().starts_with("failed to execute template: template: tmpl/a.stmpl:5:")) << out.error().Message();

  auto thrown = Render("line1\n```sjs\nconst v: number = 1;\nthrow new Error('bad ' + v);\nsjs```\n");
  ASSERT_FALSE(thrown);
  std::string msg = thrown.error().Message();
  EXPECT_TRUE(msg.starts_with("failed to run inline script in tmpl/a.stmpl:\n```sjs\nconst v: number = 1;\nthrow new Error('bad ' + v);\nsjs```\nfailed to run script Error: bad 1")) << msg;
  EXPECT_NE(msg.find("tmpl/a.stmpl:4:"), std::string::npos) << msg;

  // Two identical blocks both count from the first one's line.
  EXPECT_EQ(tp::FindJSBlockLineNumber("a\n```sjs x() sjs```\nb\n```sjs x() sjs```", "x() "), 2);

  auto zero = Render("{{recurse 0}}\nx");
  ASSERT_FALSE(zero);
  EXPECT_NE(zero.error().Message().find("recurse(0) invalid: must recurse at least once"), std::string::npos);

  // The call after the declaration writes a second marker into the same output, and the renderer
  // accepts one marker per pass.
  auto twice = Render("{{- recurse 1 -}}{{recurse 1}}");
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().Message().find("recurse canary found more than once"), std::string::npos)
      << twice.error().Message();

  auto parse = Render("{{if}}");
  ASSERT_FALSE(parse);
  EXPECT_TRUE(parse.error().Message().starts_with("failed to parse template: template: tmpl/a.stmpl:1:"));

  // A carriage return before the line break must not hide the declaration.
  EXPECT_EQ(*tp::IsRecursiveTemplate("{{- recurse 3 -}}\r\nx"), 3);
  EXPECT_EQ(*tp::IsRecursiveTemplate("x\n{{- recurse 3 -}}"), -1);
  // The count does not fit an int, and this must be an error rather than "no declaration", which
  // would be -1.
  EXPECT_FALSE(tp::IsRecursiveTemplate("{{recurse 99999999999999}}"));
}

TEST_F(TemplatorTest, FilesAreReadAndWritten) {
  files["in.stmpl"] = "hello {{.Local.Name}} -> {{.OutFile}}";
  ASSERT_FALSE(t.TemplateFile(ctx, *vm, "in.stmpl", "out/x.txt", js::Map{{"Name", "you"}}));
  EXPECT_EQ(written["out/x.txt"], "hello you -> out/x.txt");
  EXPECT_EQ(t.OutFile(), "");
  auto missing = t.TemplateFile(ctx, *vm, "nope.stmpl", "o", js::Map{});
  // Here true means failure, the reverse of the Result checks above.
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing.Message().starts_with("failed to read template file: ")) << missing.Message();
  // A failed read must end the call before the write callback is reached.
  EXPECT_EQ(written.count("o"), 0u);
}

TEST_F(TemplatorTest, DebugPrintsTextThatFailsToParse) {
  t.debug = true;
  ::testing::internal::CaptureStdout();
  // The block runs first and leaves `{{` as the template text, so the debug output shows the text
  // after block replacement, not the source with its script.
  auto out = Render("```sjs render('{{'); sjs```");
  std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(out);
  EXPECT_EQ(printed, "{{\n");
}

}  // namespace
