/*
 * Runs small scripts through ExamplePreCalculator to check which answers it accepts. EngineWith
 * builds an initialised engine and loads the given script into it, and the calculator then owns
 * that engine.
 */
#include "generator/pkg/jstemplate/precalculator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace jst = generator::jstemplate;
namespace js = support::js;

namespace {

std::unique_ptr<jst::Engine> EngineWith(const std::string& script) {
  jst::Config cfg;
  cfg.TemplateDir = "templates/x";
  auto engine = jst::New(support::Background(), "x", "x", "", cfg);
  EXPECT_TRUE(engine.has_value());
  if (!engine) return nullptr;
  // Init returns an error that tests false on success. It comes before the script is run, so the
  // script's function is defined in an initialised runtime.
  EXPECT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{})));
  auto r = (*engine)->Runtime()->Run(support::Background(), "examples.js", script);
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return std::move(*engine);
}

TEST(PreCalculateExamples, ReturnsTheExamplesMap) {
  jst::ExamplePreCalculator pre(EngineWith("function getPrecalculatedExamples(sdk, stored) { return stored; }"));
  auto stored = std::make_shared<config::lockfile::Examples>();
  auto got = pre.PreCalculateExamples(support::Background(), js::HostValue(js::Map{{"Name", "acme"}}), stored);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // Compares addresses: a copy with equal content would fail here.
  EXPECT_EQ(got->get(), stored.get());
}

TEST(PreCalculateExamples, OtherResultsAreErrors) {
  const struct {
    const char* body;
    const char* want;
  } cases[] = {
      {"return null;", "invalid type returned from getPrecalculatedExamples: <nil>"},
      {"return stored;", "invalid type returned from getPrecalculatedExamples: <nil>"},  // nothing stored
      {"return {a: 1};", "invalid type returned from getPrecalculatedExamples: map[string]interface {}"},
      {"return 'x';", "invalid type returned from getPrecalculatedExamples: string"},
  };
  for (const auto& c : cases) {
    // A new engine for each case keeps the function defined by one case out of the next.
    jst::ExamplePreCalculator pre(
        EngineWith(std::string("function getPrecalculatedExamples(sdk, stored) { ") + c.body + " }"));
    // The null `stored` reaches the script as null, which is why the case `return stored;` expects
    // "<nil>".
    auto got = pre.PreCalculateExamples(support::Background(), js::HostValue(js::Map{}), nullptr);
    ASSERT_FALSE(got.has_value()) << c.body;
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

}  // namespace
