/*
 * Runs small scripts against the global `faker` in real engines and compares the text they give.
 * MakeEngine builds a fresh engine, and Eval runs a script in it and returns the result as a
 * string. A seed or a reference date set by one script stays in force for later scripts of the
 * same engine, so the order of calls within a test matters. Tests that compare sequences therefore
 * use several engines side by side.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "generator/pkg/jstemplate/engine.h"
#include "support/js/js.h"

namespace jst = generator::jstemplate;
namespace js = support::js;

namespace {

// Gives null, after recording a failure, when the engine cannot be built, so callers check with
// ASSERT_TRUE before using it. A failing Init is recorded too, but the engine is still returned.
// Init gets an empty host value because the scripts here use no template globals.
std::unique_ptr<jst::Engine> MakeEngine() {
  jst::Config cfg;
  cfg.TemplateDir = "templates/none";
  auto e = jst::New(support::Background(), "none", "none", "", cfg);
  EXPECT_TRUE(e) << e.error().Message();
  if (!e) return nullptr;
  auto err = (*e)->Init(support::Background(), js::HostValue());
  EXPECT_FALSE(err) << err.Message();
  return std::move(*e);
}

// A script that throws is recorded as a failure together with its text and gives an empty string,
// so the test goes on to its next check.
std::string Eval(jst::Engine& e, const std::string& script) {
  auto r = e.Runtime()->Run(support::Background(), "", script);
  EXPECT_TRUE(r.has_value()) << script << ": " << (r ? "" : r.error().Message());
  return r ? r->ToString() : std::string();
}

// Every function of every module runs without arguments and gives a value: the whole surface
// scripts may call, so a slip in a rarely used function shows here.
TEST(Faker, EveryFunctionGivesAValue) {
  auto e = MakeEngine();
  ASSERT_TRUE(e);
  // Modules are the members of `faker` that are objects, so functions directly on it, such as
  // `seed`, are passed over, as are the three names in `skip`. The result is the number of calls,
  // a space and the failures: "200 " if 200 calls all succeed. A call that throws is counted too.
  std::string failures = Eval(*e, R"((function () {
    var bad = [], ran = 0;
    var skip = { definitions: 1, mersenne: 1, helpers: 1 };
    Object.keys(faker).forEach(function (m) {
      var mod = faker[m];
      if (skip[m] || typeof mod !== "object" || mod === null) return;
      Object.keys(mod).forEach(function (f) {
        if (typeof mod[f] !== "function") return;
        try {
          ran++;
          var v = mod[f]();
          if (v === undefined || v === null || (typeof v === "number" && isNaN(v))) bad.push(m + "." + f + " gave " + v);
        } catch (err) { bad.push(m + "." + f + ": " + err); }
      });
    });
    return ran + " " + bad.join("; ");
  })())");
  EXPECT_EQ(failures.substr(failures.find(' ') + 1), "");
  // stoi stops at the space and so reads only the count. The lower bound keeps the test from
  // passing when the loop finds few functions or none.
  EXPECT_GT(std::stoi(failures), 150) << failures;
}

TEST(Faker, SequencesAreDeterministicAndLeaveMathRandomAlone) {
  // One text covers draws from several modules, so a single comparison checks the whole sequence.
  const std::string draw =
      "JSON.stringify([faker.name.findName(), faker.internet.email(), faker.datatype.uuid(), "
      "faker.datatype.number({min: 5, max: 10}), faker.lorem.sentence(), faker.date.past().toISOString(), "
      "faker.address.city(), faker.commerce.price()])";
  auto a = MakeEngine(), b = MakeEngine();
  ASSERT_TRUE(a && b);
  // Unseeded engines start alike, and seeding starts a sequence again.
  std::string first = Eval(*a, draw);
  EXPECT_EQ(first, Eval(*b, draw));
  Eval(*a, "faker.seed(42)");
  Eval(*b, "faker.seed(42)");
  std::string seeded = Eval(*a, draw);
  EXPECT_EQ(seeded, Eval(*b, draw));
  EXPECT_NE(seeded, first);
  // Seeding an engine that has drawn since must give the same text again. Comparing `a` with `b`
  // would not show this alone: both have made the same draws and would agree even if the seed were
  // ignored.
  Eval(*a, "faker.seed(42)");
  EXPECT_EQ(Eval(*a, draw), seeded);
  Eval(*a, "faker.seed([1, 2, 3])");
  Eval(*b, "faker.seed([1, 2, 3])");
  EXPECT_EQ(Eval(*a, draw), Eval(*b, draw));

  // faker draws from its own generator: Math.random's sequence is the engine's.
  auto c = MakeEngine();
  ASSERT_TRUE(c);
  // `a` has made many faker draws and `c` none, so equal first values show that faker used up
  // nothing of Math.random.
  EXPECT_EQ(Eval(*a, "String(Math.random())"), Eval(*c, "String(Math.random())"));
}

// The generator is MT19937 (the reference outputs for seed 5489), and a seeded sequence is
// pinned: generated examples do not change unless the data bundle or the generator does.
TEST(Faker, GeneratorAndSeededValuesArePinned) {
  auto e = MakeEngine();
  ASSERT_TRUE(e);
  // The range up to 4294967296, 2 to the power 32, is as wide as the generator's 32-bit output, so
  // the reference numbers appear unscaled.
  EXPECT_EQ(Eval(*e, "faker.seed(5489); faker.mersenne.rand(4294967296, 0) + ' ' + faker.mersenne.rand(4294967296, 0)"),
            "3499211612 581869302");
  // The values come from one sequence, so an extra draw inside an early function shifts the later
  // ones too. The date is counted back from the default reference date, 2025-01-01, and not from
  // the clock.
  EXPECT_EQ(Eval(*e, "faker.seed(42); JSON.stringify([faker.name.findName(), faker.internet.email(), faker.datatype.uuid(), "
                     "faker.datatype.number({min: 1, max: 100}), faker.date.past().toISOString()])"),
            R"(["Willie Stephens DDS","Ethan44@gmail.com","107d592b-a00f-4bdf-b02f-294980604896",14,"2024-12-14T23:12:30.533Z"])");
}

TEST(Faker, ValuesHaveTheirShapes) {
  auto e = MakeEngine();
  ASSERT_TRUE(e);
  // The cases share one engine and describe shapes, not exact values. Scripts that must fail catch
  // the exception themselves and return 'threw', since Eval would record an escaping one as a
  // failure.
  const struct {
    const char* script;
    const char* pattern;
  } cases[] = {
      {"faker.datatype.uuid()", "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"},
      {"faker.internet.email('Ann', 'Lee')", "Ann([._]Lee)?[0-9]*@(gmail|yahoo|hotmail)\\.com"},
      {"faker.internet.exampleEmail()", "[^@ ]+@example\\.(com|net|org)"},
      {"faker.internet.ip()", "([0-9]{1,3}\\.){3}[0-9]{1,3}"},
      {"faker.internet.url()", "https?://[a-z-]+\\.[a-z]+"},
      {"String(faker.datatype.number({min: 3, max: 3}))", "3"},
      {"String(faker.datatype.float({min: 1, max: 2, precision: 0.25}))", "1|1\\.25|1\\.5|1\\.75|2"},
      {"faker.commerce.price(10, 20, 2, '$')", "\\$(1[0-9]|20)\\.[0-9]{2}"},
      {"faker.phone.phoneNumber('###-####')", "[0-9]{3}-[0-9]{4}"},
      {"faker.address.zipCode('#####')", "[0-9]{5}"},
      {"faker.helpers.replaceSymbols('?' + '?-##')", "[A-Z]{2}-[0-9]{2}"},
      {"faker.helpers.slugify('a b&c')", "a-bc"},
      {"faker.fake('{{name.lastName}}, {{name.firstName}}')", "[A-Z][a-zA-Z]+, [A-Z][a-z]+"},
      {"faker.fake('{{random.alpha({\"count\": 3})}}')", "[a-z]{3}"},
      {"faker.lorem.words(4).split(' ').length + ''", "4"},
      {"faker.date.past(1, '2020-06-01T00:00:00Z').toISOString().substring(0, 4)", "2019|2020"},
      {"faker.date.between('2021-01-01', '2021-01-02').toISOString().substring(0, 10)", "2021-01-01"},
      {"faker.date.future().getTime() > faker.defaultRefDate().getTime() ? 'after' : 'before'", "after"},
      {"faker.system.fileExt('image/png')", "png"},
      {"faker.git.shortSha()", "[0-9a-f]{7}"},
      {"faker.random.arrayElements([1, 2, 3], 2).length + ''", "2"},
      {"(function(){ try { faker.fake('{{nope.nothing}}'); return 'no'; } catch (e) { return 'threw'; } })()", "threw"},
      {"(function(){ try { faker.setLocale('de'); return 'no'; } catch (e) { return 'threw'; } })()", "threw"},
      {"faker.locale", "en"},
  };
  for (const auto& c : cases) {
    std::string v = Eval(*e, c.script);
    // regex_match has to cover the whole text, so the patterns need no anchors: "3" does not
    // accept "33".
    EXPECT_TRUE(std::regex_match(v, std::regex(c.pattern))) << c.script << " gave " << v;
  }
  // A reference date set for the engine moves every relative date.
  Eval(*e, "faker.setDefaultRefDate('2000-01-01T00:00:00Z')");
  // recent() goes back from the reference date, here the first moment of 2000, so the year is
  // 1999.
  EXPECT_EQ(Eval(*e, "faker.date.recent().toISOString().substring(0, 4)"), "1999");
  Eval(*e, "faker.setDefaultRefDate()");
  EXPECT_EQ(Eval(*e, "faker.defaultRefDate().toISOString()"), "2025-01-01T00:00:00.000Z");
  // unique never repeats a value.
  EXPECT_EQ(Eval(*e, "(function(){ var s = {}; for (var i = 0; i < 10; i++) { var v = faker.unique(faker.datatype.number, [{min: 0, max: 20}]); "
                     "if (s[v]) return 'repeat'; s[v] = 1; } return 'ok'; })()"),
            "ok");
}

}  // namespace
