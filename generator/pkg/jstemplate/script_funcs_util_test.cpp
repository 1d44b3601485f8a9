#include "generator/pkg/jstemplate/script_funcs_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "generator/internal/ast/test_helpers.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/jstemplate/engine.h"
#include "generator/pkg/logging/logging.h"
#include "support/js/js.h"
#include "support/testing/patience.h"

namespace generator::jstemplate {
namespace {

namespace js = support::js;
using namespace std::chrono_literals;

class UtilityFuncs : public ::testing::Test {
 protected:
  std::unique_ptr<Engine> Make(const support::Context& ctx = support::Background()) {
    Config cfg;
    cfg.TemplateDir = "templates/go";
    std::map<std::string, templating::JSFunc> funcs;
    AddUtilityScriptFuncs(funcs, ctx, cfg, types::Target{.Target = "go", .Template = "go", .Maturity = "GA"});
    auto engine = New(ctx, "go", "go", "", cfg, funcs);
    EXPECT_TRUE(engine.has_value()) << engine.error().Message();
    if (!engine) return nullptr;
    EXPECT_FALSE((*engine)->Init(ctx, js::HostValue(js::Map{})));
    return std::move(*engine);
  }
  static support::Result<js::HostValue> Run(Engine& e, const std::string& script,
                                            const support::Context& ctx = support::Background()) {
    return e.Runtime()->Run(ctx, "", script);
  }
  static std::string Text(const support::Result<js::HostValue>& r) {
    return r ? r->ToString() : "error: " + r.error().Message();
  }
};

// What users read: the "%q" form of texts, golden.
TEST_F(UtilityFuncs, QuoteGolden) {
  auto engine = Make();
  ASSERT_TRUE(engine);
  struct Case {
    const char* script;  // the argument, as script source
    const char* want;
  };
  const std::vector<Case> cases = {
      {R"('say "hi"\n')", R"("say \"hi\"\n")"},
      {R"('back\\slash')", R"("back\\slash")"},
      {R"('\x07\b\f\n\r\t\v')", R"("\a\b\f\n\r\t\v")"},
      {R"('\x00\x01\x1f\x7f')", R"("\x00\x01\x1f\x7f")"},
      {R"('caf\u00e9 \u65e5\u672c 😀')", "\"caf\u00e9 \u65e5\u672c \U0001F600\""},
      {R"('soft\u00adhyphen \u2028')", R"("soft\u00adhyphen \u2028")"},
      {R"('\ud834\udd73')", R"("\U0001d173")"},
      {R"('\ud800 lone')", "\"\uFFFD lone\""},  // a lone surrogate reaches the host as U+FFFD
      {"''", R"("")"},
      {"undefined", R"("undefined")"},
      {"42", R"("42")"},
  };
  for (const auto& c : cases) {
    auto got = Run(*engine, std::string("quote(") + c.script + ")");
    EXPECT_EQ(Text(got), c.want) << c.script;
  }
  // Bytes that are not UTF-8 never come from a script (its strings cross as UTF-8); the host
  // form escapes each of them.
  EXPECT_EQ(QuoteText("a\xff\xc3(b\xed\xa0\x80"), R"("a\xff\xc3(b\xed\xa0\x80")");
  EXPECT_EQ(QuoteText("\xe2\x82"), R"("\xe2\x82")");
}

TEST_F(UtilityFuncs, EncodingRegexHCLAndDebugSwitch) {
  auto engine = Make();
  ASSERT_TRUE(engine);
  struct Case {
    const char* script;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"base64Encode('')", ""},
      {"base64Encode('f')", "Zg=="},
      {"base64Encode('foobar')", "Zm9vYmFy"},
      {"base64Encode('\\u00e9')", "w6k="},  // the UTF-8 bytes
      {"isRE2Regex('^[a-z]+(?:-[a-z]+)*$')", "true"},
      {"isRE2Regex('(?P<name>x)')", "true"},
      {"isRE2Regex('(a)\\\\1')", "false"},  // backreference
      {"isRE2Regex('a(?=b)')", "false"},    // lookahead
      {"isRE2Regex('(unclosed')", "false"},
      {"jsonToHCLExpression('[1, true]')", "jsonencode([1, true])"},
      {"jsonToHCLExpression('{\"b\": 1, \"a\": \"x\"}')", "jsonencode({\n  a = \"x\"\n  b = 1\n})"},
      {"jsonToHCLExpression('not json')", "\"not json\""},
      {"jsonToHCLExpression('{\"a\": ')", "\"{\\\"a\\\": \""},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(Run(*engine, c.script)), c.want) << c.script;

  const char* old = std::getenv("VANTOREL_DEBUG");
  const std::string saved = old ? old : "";
  for (const auto& [value, want] : std::vector<std::pair<const char*, const char*>>{
           {"true", "true"}, {"TRUE", "false"}, {"1", "false"}, {"True", "false"}, {"", "false"}}) {
    ::setenv("VANTOREL_DEBUG", value, 1);
    EXPECT_EQ(Text(Run(*engine, "isDebug()")), want) << value;
  }
  ::unsetenv("VANTOREL_DEBUG");
  EXPECT_EQ(Text(Run(*engine, "isDebug()")), "false");
  if (old) ::setenv("VANTOREL_DEBUG", saved.c_str(), 1);
}

TEST_F(UtilityFuncs, LoggerWritesThroughTheContextsLogger) {
  auto lines = std::make_shared<std::vector<std::string>>();
  auto mu = std::make_shared<std::mutex>();
  auto writer = [lines, mu](std::string_view s) {
    std::lock_guard lock(*mu);
    lines->emplace_back(s);
  };
  auto ctx = logging::WithLogger(support::Background(), logging::NewWriterLogger(logging::Level::Debug, writer, writer));
  auto engine = Make(ctx);
  ASSERT_TRUE(engine);
  const char* gh = std::getenv("GITHUB_ACTIONS");
  const std::string savedGH = gh ? gh : "";
  ::setenv("GITHUB_ACTIONS", "true", 1);
  auto r = Run(*engine,
               "const l = logger(); l.Info('rendering', {file: 'a.go', n: 2, ok: true, list: [1]});"
               "l.Debug('detail'); l.Scope('readme').Warn('odd'); l.With({job: 'x'}).Error('bad');"
               "l.Github('::notice::hi'); const s = l.StartStep('step'); s.Succeed(); 'done'");
  if (gh) ::setenv("GITHUB_ACTIONS", savedGH.c_str(), 1);
  else ::unsetenv("GITHUB_ACTIONS");
  ASSERT_TRUE(r) << r.error().Message();
  std::lock_guard lock(*mu);
  std::string all;
  for (const auto& l : *lines) all += l;
  EXPECT_NE(all.find("INFO\trendering\t{\"file\": \"a.go\", \"n\": 2, \"ok\": true, \"list\": [1]}"), std::string::npos)
      << all;
  EXPECT_NE(all.find("DEBUG\tdetail"), std::string::npos) << all;
  EXPECT_NE(all.find("WARN\todd"), std::string::npos) << all;
  EXPECT_NE(all.find("ERROR\tbad\t{\"job\": \"x\"}"), std::string::npos) << all;
  EXPECT_NE(all.find("::notice::hi"), std::string::npos) << all;
}

TEST_F(UtilityFuncs, LogWarningRecordsAValidationWarning) {
  auto warnings = std::make_shared<logging::WarningLogger>(false, nullptr, false);
  auto ctx = logging::WithWarningLogger(support::Background(), warnings);
  auto engine = Make(ctx);
  ASSERT_TRUE(engine);
  EXPECT_EQ(Text(Run(*engine, "logWarning('field x is odd', 12)")), "null");
  EXPECT_EQ(Text(Run(*engine, "logWarning('no line')")), "null");
  auto got = warnings->GetWarnings();
  ASSERT_EQ(got.size(), 2u);
  const auto* v = support::As<errors::ValidationError>(got[0]);
  ASSERT_NE(v, nullptr) << got[0].Message();
  EXPECT_EQ(v->Message, "field x is odd");
  EXPECT_EQ(v->Severity, errors::SeverityWarn);
  ASSERT_NE(v->Node, nullptr);
  EXPECT_EQ(v->Node->Line, 12);
  EXPECT_EQ(v->Node->Column, 0);
  EXPECT_FALSE(v->Cause);

  // Without a warning collector nothing happens and nothing fails.
  auto plain = Make();
  ASSERT_TRUE(plain);
  EXPECT_EQ(Text(Run(*plain, "logWarning('x', 1)")), "null");
}

TEST_F(UtilityFuncs, WithTimeout) {
  auto engine = Make();
  ASSERT_TRUE(engine);
  struct Case {
    const char* script;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"let hit = 0; [withTimeout(() => { hit = 1 }, 1000, 'a', 'b'), hit].join('|')", "|1"},
      {"withTimeout(() => { throw new Error('inside') }, 1000, 'a', 'b') === undefined", "true"},
      {"withTimeout(42, 1000, 'a', 'b') === undefined", "true"},
      {"withTimeout(null, 0, 'a', 'b') === undefined", "true"},
      {"try { withTimeout(() => { for (;;) {} }, 50, 'readme', 'usage.md'); 'no' } catch (e) { e.message }",
       "withTimeout timed out for job readme usage.md"},
      // A callback that catches cannot swallow the stop.
      {"try { withTimeout(() => { for (;;) { try { for (;;) {} } catch (e) {} } }, 50, 'j', 'n'); 'no' }"
       " catch (e) { e.message }",
       "withTimeout timed out for job j n"},
      // The engine goes on after a stopped callback, and nested limits hold on their own.
      {"let n = 0; withTimeout(() => { try { withTimeout(() => { for (;;) {} }, 30, 'in', 'x') } catch (e) { n = 1 } },"
       " 2000, 'out', 'y'); n",
       "1"},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Text(Run(*engine, c.script)), c.want) << c.script;
    EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(3s)) << c.script;
  }
  // An uncaught time-out fails the run with the message.
  auto failed = Run(*engine, "withTimeout(() => { for (;;) {} }, 20, 'job', 'file')");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Message().find("withTimeout timed out for job job file"), std::string::npos)
      << failed.error().Message();

  // Cancelling the calling run stops the callback and the run; it is no time-out.
  auto [ctx, cancel] = support::WithCancel(support::Background());
  std::thread stopper([cancel = cancel] {
    std::this_thread::sleep_for(50ms);
    cancel(support::New("user stopped"));
  });
  auto stopped = Run(*engine, "try { withTimeout(() => { for (;;) {} }, 60000, 'a', 'b') } catch (e) { 'caught ' + e.message }",
                     ctx);
  stopper.join();
  ASSERT_FALSE(stopped) << stopped->ToString();
  EXPECT_EQ(stopped.error().Message().find("withTimeout timed out"), std::string::npos) << stopped.error().Message();
  EXPECT_EQ(Text(Run(*engine, "1 + 1")), "2");
}

TEST_F(UtilityFuncs, DebugRendersDeeplyWithBounds) {
  auto engine = Make();
  ASSERT_TRUE(engine);
  EXPECT_EQ(Text(Run(*engine, "debug()")), "");
  EXPECT_EQ(Text(Run(*engine, "debug(1, 'a', true, null, undefined, 1.5)")), "1, a, true, <nil>, <nil>, 1.5");
  EXPECT_EQ(Text(Run(*engine, "debug([1, [2, 3]], {a: {b: 'c'}, d: []})")), "[1 [2 3]], map[a:map[b:c] d:[]]");
  EXPECT_EQ(Text(Run(*engine, "debug(() => 1)")), "func(...)");

  // Host records: field names, references followed, a cycle written once.
  ast::testing::Builder b;
  ast::TypeDef* pet = b.Class("Pet");
  ast::TypeDef* list = b.Array(pet);
  pet->Fields->push_back(b.Field("friends", list));
  js::HostValue held(js::HostObject::Shared(support::reflect::AnyRef::Of(*pet), b.arena));
  ASSERT_FALSE(engine->Runtime()->SetGlobal("pet", held));
  auto text = Run(*engine, "debug(pet)");
  ASSERT_TRUE(text) << text.error().Message();
  const std::string s = text->AsString();
  EXPECT_TRUE(s.starts_with("{Name:Pet ")) << s;
  EXPECT_NE(s.find("Name:friends"), std::string::npos) << s;
  EXPECT_NE(s.find("<cycle ast.TypeDef>"), std::string::npos) << s;
  EXPECT_EQ(s.find("Name:Pet", 2), std::string::npos) << "the cycle is printed once: " << s;

  // Depth and length bounds.
  js::HostValue deep = js::HostValue(1);
  for (int i = 0; i < 100; ++i) deep = js::HostValue(js::List{deep});
  const std::string d = DebugString(deep, 5);
  EXPECT_EQ(d, "[[[[[[...]]]]]]");
  js::List big;
  for (int i = 0; i < 100000; ++i) big.emplace_back("item");
  const std::string cut = DebugString(js::HostValue(std::move(big)), 32, 1000);
  EXPECT_EQ(cut.size(), 1003u);
  EXPECT_TRUE(cut.ends_with("...")) << cut.substr(cut.size() - 10);
  auto long_ = Run(*engine, "debug(new Array(50000).fill('abcdefgh'))");
  ASSERT_TRUE(long_);
  EXPECT_LE(long_->AsString().size(), 64u * 1024 + 3);
}

}  // namespace
}  // namespace generator::jstemplate
