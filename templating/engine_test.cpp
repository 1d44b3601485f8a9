/*
 * Exercises the template engine end to end against an in-memory file tree, with rendered files
 * captured in a map instead of being written out. Each test builds its own engine, mostly through
 * a shared fixture that sets two search locations, then initializes it before running scripts or
 * templates. Small script snippets run directly in the engine's runtime to read back what scripts
 * left in global variables or what message a caught error carried. Errors and results read in
 * opposite ways here: an error object is true when something failed, while a result is true when
 * it holds a value.
 */
#include "templating/engine.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/fs/fs.h"

namespace js = support::js;
namespace tt = templating::texttemplate;
using templating::Engine;

namespace enginetest {
// The record behind TemplatesAndScriptsShareRecordMethods: templates read its fields by name, and
// the test attaches methods to its type.
struct Pet;
VANTOREL_DECLARE(Pet);
struct Pet {
  std::string Name;
  int Legs = 0;
};
VANTOREL_RECORD(Pet, "ast.Pet", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Legs, ""));
}  // namespace enginetest

namespace {

// Builds the tree from path to text, creating each parent directory first: "first/t.stmpl" makes
// "first", and "a/b/c.ts" would make "a" and then "a/b". Mkdir's result is dropped because files
// that share a directory ask for it again, as "lib/a.ts" and "lib/b.ts" do.
std::shared_ptr<support::fs::FS> Tree(const std::map<std::string, std::string>& files) {
  std::shared_ptr<support::fs::FS> fs(support::fs::NewMemFS().release());
  for (const auto& [path, text] : files) {
    for (std::size_t p = 0; (p = path.find('/', p)) != std::string::npos; ++p) (void)fs->Mkdir(path.substr(0, p));
    EXPECT_FALSE(fs->WriteFile(path, text)) << path;
  }
  return fs;
}

// The write function captures `this`, so a Fixture must stay at the address where it was
// constructed; copying or moving one would leave the engine writing into the old object's map.
struct Fixture {
  std::unique_ptr<Engine> engine;
  std::map<std::string, std::string> written;
  support::Context ctx = support::Background();

  explicit Fixture(std::map<std::string, std::string> files, std::vector<templating::Opt> extra = {}) {
    std::vector<templating::Opt> opts = {templating::WithSearchLocations({"first", "second"}),
                                         templating::WithReadFileSystem(Tree(files)),
                                         templating::WithWriteFunc([this](const std::string& p, std::string_view b) {
                                           written[p] = std::string(b);
                                           return support::Error();
                                         })};
    // Options are applied in order, so a test's extra ones come after the search locations, the
    // file system and the write function.
    for (auto& o : extra) opts.push_back(std::move(o));
    auto e = Engine::New(std::span<const templating::Opt>(opts));
    EXPECT_TRUE(e) << e.error().Message();
    engine = std::move(*e);
  }
  support::Error Init() { return engine->Init(ctx, js::HostValue(js::Map{{"Sdk", "acme"}})); }
  // Needs a successful Init first, since Runtime() is null until then. It bypasses RunScript, so
  // no file lookup takes part.
  support::Result<js::HostValue> Eval(const std::string& src) {
    auto r = engine->Runtime()->Run(ctx, "probe.js", src);
    return r;
  }
};

TEST(Engine, FindsScriptsAndLoadsRequiredOnes) {
  // main.ts exists only under "second", so finding it means the search went on past "first". The
  // scripts count their own runs in globals, which survive from one run to the next.
  Fixture f({{"second/main.ts", "var mainRan = (typeof mainRan === 'number' ? mainRan : 0) + 1;"},
             {"lib/a.ts", "var fromA = require('b.ts'); require('b.ts');"},
             {"lib/b.ts", "var bCount = (typeof bCount === 'number' ? bCount : 0) + 1;"},
             {"top.ts", "var top = 1;"}});
  ASSERT_FALSE(f.Init());
  ASSERT_FALSE(f.engine->RunScript(f.ctx, "main.ts"));
  ASSERT_FALSE(f.engine->RunScript(f.ctx, "top.ts"));  // in no location: the path as given
  // a.ts asks for plain 'b.ts', which is in neither search location, so it has to be found next to
  // the requiring script.
  ASSERT_FALSE(f.engine->RunScript(f.ctx, "lib/a.ts"));
  auto counts = f.Eval("[mainRan, bCount, typeof fromA].join(',')");
  ASSERT_TRUE(counts) << counts.error().Message();
  // The 2 shows that a second require runs the file again instead of reusing the first run, and
  // "undefined" that require hands back no value.
  EXPECT_EQ(counts->AsString(), "1,2,undefined");

  auto missing = f.engine->RunScript(f.ctx, "nope.ts");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing.Message().starts_with("failed to read script file: ")) << missing.Message();
  auto escape = f.engine->RunScript(f.ctx, "../outside.ts");
  ASSERT_TRUE(escape);
  EXPECT_NE(escape.Message().find("outside the template tree"), std::string::npos) << escape.Message();
}

TEST(Engine, LifecycleAndOptions) {
  // An engine without options is valid. Before Init it refuses to run scripts and has no runtime,
  // yet Close succeeds, even twice.
  auto pre = Engine::New();
  ASSERT_TRUE(pre);
  EXPECT_TRUE(support::Is((*pre)->RunScript(support::Background(), "x.ts"), templating::ErrNotInitialized));
  EXPECT_EQ((*pre)->Runtime(), nullptr);
  EXPECT_FALSE((*pre)->Close());
  EXPECT_FALSE((*pre)->Close());

  // "recurse" is a name the host may supply without an error from New, unlike "templateString"
  // below, which New refuses.
  tt::FuncMap hostRecurse{{"recurse", [](std::span<const tt::Value>) -> support::Result<tt::Value> { return tt::Value("host"); }}};
  Fixture f({}, {templating::WithTemplateFuncs(hostRecurse)});
  ASSERT_FALSE(f.Init());
  EXPECT_TRUE(support::Is(f.Init(), templating::ErrAlreadyInitialized));
  auto r = f.engine->TemplateStringInput(f.ctx, "t", "{{recurse 1}}", js::HostValue());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "~-~VANTOREL_RECURSE_CANARY_0~-~");  // the engine's recurse replaced the host's

  tt::FuncMap clash{{"templateString", [](std::span<const tt::Value>) -> support::Result<tt::Value> { return tt::Value(); }}};
  auto bad = Engine::New(templating::WithTemplateFuncs(clash));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "templateString is reserved: function is a reserved function and can't be overridden");
  std::map<std::string, templating::JSFunc> jsClash{{"require", [](templating::CallContext&) -> support::Result<js::HostValue> { return js::HostValue(); }}};
  EXPECT_FALSE(Engine::New(templating::WithJSFuncs(jsClash)));

  // A failed Init leaves no machine: the next one starts afresh.
  Fixture g({});
  // The context is cancelled before Init sees it, so Init must fail, leave Runtime() null and
  // still allow a later Init to succeed.
  auto [cancelled, cancel] = support::WithCancel(support::Background());
  cancel();
  EXPECT_TRUE(g.engine->Init(cancelled, js::HostValue()));
  EXPECT_EQ(g.engine->Runtime(), nullptr);
  EXPECT_FALSE(g.Init());

  // Without a debugger in the build the machine stays installed.
  Fixture d({}, {templating::WithDebugger(9)});
  // This failure differs from the cancelled one above: it comes once the machine is in place, so a
  // second Init reports ErrAlreadyInitialized instead of starting over.
  auto derr = d.Init();
  ASSERT_TRUE(derr);
  EXPECT_TRUE(derr.Message().starts_with("failed to start debugger: ")) << derr.Message();
  EXPECT_TRUE(support::Is(d.Init(), templating::ErrAlreadyInitialized));
}

TEST(Engine, TemplateFunctionsFromScripts) {
  // The template names `shout` before that function exists; it only has to be registered by the
  // time the template is rendered.
  Fixture f(std::map<std::string, std::string>{{"first/t.stmpl", "[{{shout .Local.n}}]"}});
  ASSERT_FALSE(f.Init());
  auto reg = f.Eval(
      "registerTemplateFunc('shout', function (s) { if (s === 'x') throw new Error('no x'); return s + '!'; });"
      "var errs = [];"
      "try { registerTemplateFunc('shout', 3); } catch (e) { errs.push(String(e.message)); }"
      "try { registerTemplateFunc('templateFile', function () {}); } catch (e) { errs.push(String(e.message)); }"
      "errs.join('|')");
  ASSERT_TRUE(reg) << reg.error().Message();
  // 'shout' was already registered when it was passed the number 3, yet the message is about the
  // argument, so the argument's type is checked before the name.
  EXPECT_EQ(reg->AsString(),
            "invalid argument: second argument must be a function|function is a reserved function and can't be "
            "overridden: template function templateFile already exists");
  auto out = f.engine->TemplateString(f.ctx, "t.stmpl", js::HostValue(js::Map{{"n", "hi"}}));
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, "[hi!]");
  // The value "x" makes the script function throw; the render error must name the template
  // function and keep the thrown text.
  auto thrown = f.engine->TemplateString(f.ctx, "t.stmpl", js::HostValue(js::Map{{"n", "x"}}));
  ASSERT_FALSE(thrown);
  EXPECT_NE(thrown.error().Message().find("error calling shout: "), std::string::npos) << thrown.error().Message();
  EXPECT_NE(thrown.error().Message().find("no x"), std::string::npos);

  // The engine's own functions can be removed too. The template then fails while being parsed, so
  // its meaningless arguments 1 2 3 are never looked at.
  ASSERT_TRUE(f.Eval("unregisterTemplateFunc('templateFile')"));
  auto gone = f.engine->TemplateStringInput(f.ctx, "u", "{{templateFile 1 2 3}}", js::HostValue());
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().Message().starts_with("failed to parse template: ")) << gone.error().Message();
  // Without a throw the snippet would yield '', which the comparison below would reject.
  auto unknown = f.Eval("try { unregisterTemplateFunc('nope'); '' } catch (e) { String(e.message) }");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->AsString(), "function is a reserved function and can't be overridden: template function nope does not exist");
}

TEST(Engine, HostFailuresBecomeScriptErrors) {
  std::map<std::string, templating::JSFunc> funcs{
      {"outOfRange", [](templating::CallContext&) -> support::Result<js::HostValue> {
         // at(5) on an empty vector throws a C++ exception inside host code, which must arrive in
         // the script as an ordinary error it can catch.
         std::vector<int> v;
         return js::HostValue(v.at(5));
       }}};
  Fixture f({}, {templating::WithJSFuncs(funcs)});
  ASSERT_FALSE(f.Init());
  auto caught = f.Eval("try { outOfRange(); 'no' } catch (e) { String(e.message) }");
  ASSERT_TRUE(caught) << caught.error().Message();
  EXPECT_TRUE(caught->AsString().starts_with("native function panic: ")) << caught->AsString();

  // Here the script does not catch the failure, so it travels out through the render, and the
  // payload with both stacks must still be found in the returned error.
  auto run = f.engine->TemplateStringInput(f.ctx, "p.stmpl", "```sjs outOfRange(); sjs```", js::HostValue());
  ASSERT_FALSE(run);
  const auto* panic = support::As<templating::PanicError>(run.error());
  ASSERT_NE(panic, nullptr) << run.error().Message();
  EXPECT_TRUE(support::Is(panic->Cause, templating::ErrFunctionPanic));
  EXPECT_FALSE(panic->HostStack.empty());
  EXPECT_LE(panic->HostStack.size(), 4096u);
  EXPECT_FALSE(panic->JSStack.empty());
}

TEST(Engine, RendersNestedTemplatesWithTheirOwnContext) {
  // The outer script reads its name before and after rendering the inner template with other data.
  // Getting "out" both times shows that the nested render put the outer context back.
  Fixture f({{"first/outer.stmpl",
              "```sjs\nconst before = context.Local.name;\nconst inner = templateString('inner.stmpl', {name: 'in'});\n"
              "render(before + ':' + inner + ':' + context.Local.name);\nsjs```"},
             {"first/inner.stmpl", "```sjs render(context.Local.name); sjs```/{{.Local.name}}"},
             {"first/page.stmpl", "{{templateString \"inner.stmpl\" .Local}}|{{templateFile \"inner.stmpl\" \"out/p.txt\" .Local}}"}});
  ASSERT_FALSE(f.Init());
  auto out = f.engine->TemplateString(f.ctx, "outer.stmpl", js::HostValue(js::Map{{"name", "out"}}));
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, "out:in/in:out");

  auto page = f.engine->TemplateString(f.ctx, "page.stmpl", js::HostValue(js::Map{{"name", "pg"}}));
  ASSERT_TRUE(page) << page.error().Message();
  // Nothing follows the bar because templateFile returns empty text to the template; its output
  // went to the write function as "out/p.txt".
  EXPECT_EQ(*page, "pg/pg|");
  EXPECT_EQ(f.written["out/p.txt"], "pg/pg");

  auto undef = f.Eval("try { templateString(); } catch (e) { String(e.message) }");
  ASSERT_TRUE(undef);
  EXPECT_NE(undef->AsString().find("undefined"), std::string::npos) << undef->AsString();
}

}  // namespace

namespace {

TEST(Engine, LibrariesRandomAndSpans) {
  std::vector<std::string> spans;
  templating::Tracer tracer = [&spans](const support::Context&, const std::string& name,
                                       const std::vector<std::pair<std::string, std::string>>& attrs) {
    std::string line = name;
    for (const auto& [k, v] : attrs) line += " " + k + "=" + v;
    spans.push_back(line);
    // The span remembers its index, not a reference, because later push_backs may reallocate the
    // vector. Entries are never removed, so the index stays right.
    std::size_t at = spans.size() - 1;
    return templating::Span{[&spans, at](const support::Error& e) { spans[at] += " error: " + e.Message(); }, [] {}};
  };
  Fixture f({{"first/ok.stmpl", "ok"}},
            {templating::WithJSFiles({{"lib", "var libLoaded = typeof registerTemplateFunc === 'undefined';"}}),
             templating::WithRandSource([] { return 0.5; }), templating::WithTracer(tracer)});
  ASSERT_FALSE(f.Init());
  auto probe = f.Eval("[libLoaded, Math.random()].join(',')");
  ASSERT_TRUE(probe) << probe.error().Message();
  EXPECT_EQ(probe->AsString(), "true,0.5");  // libraries run before the engine's functions exist

  // Three calls must give exactly three spans, so neither Init nor the earlier probe may report
  // any. The failed call is caught in the script, which lets the snippet itself succeed.
  ASSERT_TRUE(f.Eval("templateString('ok.stmpl'); templateFile('ok.stmpl', 'o.txt'); "
                     "try { templateString('missing.stmpl'); } catch (e) {} 1"));
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0], "js:templateString templateFile=ok.stmpl");
  EXPECT_EQ(spans[1], "js:templateFile templateFile=ok.stmpl outFile=o.txt");
  EXPECT_TRUE(spans[2].starts_with("js:templateString templateFile=missing.stmpl error: failed to read template file: "))
      << spans[2];
  EXPECT_EQ(f.written["o.txt"], "ok");

  Fixture bad({}, {templating::WithJSFiles({{"broken", "this is not javascript"}})});
  auto err = bad.Init();
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("failed to init broken: ")) << err.Message();
}

TEST(Engine, TemplatesAndScriptsShareRecordMethods) {
  namespace rf = support::reflect;
  // Methods are attached to the record's type, not to one object; each gets the object as `self`
  // and its arguments through the call context.
  js::RegisterHostMethods(
      rf::TypeOf<enginetest::Pet>(),
      {{"Greet",
        [](rf::AnyRef self, js::CallContext& c) -> support::Result<js::HostValue> {
          return js::HostValue("hi " + c.Argument(0).ToString() + " from " + self.As<enginetest::Pet>()->Name);
        }},
       {"IsBig", [](rf::AnyRef self, js::CallContext&) -> support::Result<js::HostValue> {
          return js::HostValue(self.As<enginetest::Pet>()->Legs > 2);
        }},
       {"Fails", [](rf::AnyRef, js::CallContext&) -> support::Result<js::HostValue> {
          return std::unexpected(support::New("nope"));
        }}});
  auto pet = std::make_shared<enginetest::Pet>(enginetest::Pet{"rex", 4});
  // The shared pointer goes in along with the reference, giving the host object a share in the
  // pet's ownership.
  js::HostValue data(js::HostObject::Shared(rf::AnyRef::Of(*pet), pet));
  Fixture f({});
  ASSERT_FALSE(f.Init());
  // Greet is called once from script and once from the template with a spaced argument. Legs is 4,
  // above 2, so the `if` on IsBig prints "big".
  auto out = f.engine->TemplateStringInput(
      f.ctx, "m", "```sjs render(context.Local.Greet('js')); sjs```|{{.Local.Greet \"tmpl\"}}|{{if .Local.IsBig}}big{{end}}|{{.Local.Name}}",
      data);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, "hi js from rex|hi tmpl from rex|big|rex");
  auto failed = f.engine->TemplateStringInput(f.ctx, "m", "{{.Local.Fails}}", data);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Message().find("error calling Fails: nope"), std::string::npos) << failed.error().Message();
}

}  // namespace
