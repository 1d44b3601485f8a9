/*
 * Runs the readme functions as scripts in a real engine, so argument conversion and result
 * wrapping are tested together with the text work. MakeEngine registers the functions and
 * initialises the engine; the table then pairs a script expression with the host value it must
 * produce. The cases share one engine and one sample document.
 */
#include "generator/pkg/jstemplate/script_funcs_readme.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/pkg/jstemplate/engine.h"
#include "support/js/js.h"

namespace generator::jstemplate {
namespace {

namespace js = support::js;

// Gives null when the engine could not be built; the EXPECT above that return only records the
// failure, so the caller has to assert on the pointer before using it.
std::unique_ptr<Engine> MakeEngine() {
  Config cfg;
  cfg.TemplateDir = "templates/go";
  std::map<std::string, templating::JSFunc> funcs;
  AddReadmeScriptFuncs(funcs);
  auto engine = New(support::Background(), "go", "go", "", cfg, funcs);
  EXPECT_TRUE(engine.has_value()) << engine.error().Message();
  if (!engine) return nullptr;
  EXPECT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{})));
  return std::move(*engine);
}

// Scripts in, results out: each case runs through a real engine.
TEST(ReadmeScriptFuncs, Table) {
  auto engine = MakeEngine();
  ASSERT_TRUE(engine);
  struct Case {
    const char* script;
    js::HostValue want;
  };
  // Opens an arrow function that the loop closes, making `doc` local to a single run. In the raw
  // string, \n stays an escape for the script to interpret.
  const std::string readme =
      R"((() => { const doc = "intro\n<!-- Start Old [usage] -->\nold\n<!-- End Old [usage] -->\n<!-- No Extra [extra] -->\n"; return )";
  // The replacement case finds its block by the id "usage" although the document titles it "Old".
  // In the contents cases, the repeated heading B gets the anchor b-1, and the bounds undefined
  // and 2.9 still admit levels 1 and 2.
  const std::vector<Case> cases = {
      {R"(replaceReadmeBlock("<!--", "T", "i", "-->", "", "T", "body"))",
       "<!-- Start T [i] -->\nbody\n<!-- End T [i] -->"},
      {R"(replaceReadmeBlock("<!--", "Usage", "usage", "-->", doc, "SDK Usage", "new"))",
       "intro\n<!-- Start SDK Usage [usage] -->\nnew\n<!-- End SDK Usage [usage] -->\n<!-- No Extra [extra] -->\n"},
      {R"(typeof replaceReadmeBlock("<!--", "Missing", "missing", "-->", doc, "M", "x"))", "undefined"},
      {R"(isReadmeSectionMarkedAsNoAction("<!--", "Whatever", "extra", "-->", doc))", true},
      {R"(isReadmeSectionMarkedAsNoAction("<!--", "Old", "usage", "-->", doc))", false},
      {R"(parseReadmeBlockIDs("<!--", "-->", doc))", "usage"},
      {R"(parseReadmeBlock("<!--", "usage", "-->", doc))", "\nold\n"},
      {R"(parseReadmeBlock("<!--", "none", "-->", doc))", ""},
      {R"(generateReadmeTOC("# A\n## B\n### C\n## B\n## Skip Me\n", 2, 3, "## Skip Me,### Other"))",
       "* [B](#b)\n  * [C](#c)\n* [B](#b-1)\n"},
      {R"(generateReadmeTOC("# Top\n## Sub\n", undefined, 2.9, ""))", "* [Top](#top)\n  * [Sub](#sub)\n"},
      {R"(generateReadmeTOCEntry("Getting Started: SDK_Usage!", 3))",
       "* [Getting Started: SDK_Usage!](#getting-started-sdkusage)\n"},
      {R"(generateReadmeTOCEntry(undefined, 2))", "* [undefined](#undefined)\n"},
      {R"(adjustHeadings(2, "# Title\n## Part"))", "### Title\n#### Part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto got = engine->Runtime()->Run(support::Background(), "", readme + c.script + "; })()");
    // Must stop the test here, since the comparison below dereferences the result.
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, c.want) << got->ToString();
  }
}

}  // namespace
}  // namespace generator::jstemplate
