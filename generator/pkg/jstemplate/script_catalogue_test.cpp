#include "generator/pkg/jstemplate/script_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "generator/pkg/jstemplate/engine.h"
#include "support/js/js.h"

namespace generator::jstemplate {
namespace {

namespace js = support::js;

// The names the catalogue holds, by the group that defines them. The usage-example, interop
// and utility functions (19 more) are entered by their own group.
const std::vector<std::string>& CatalogueNames() {
  static const std::vector<std::string> names = {
      // file access, readme blocks, comments
      "getDirectoryFiles", "directoryExists", "copy", "fileExists", "readFile", "listFiles", "listFolders",
      "writeFile", "parseYaml", "addUntrackedPattern", "replaceReadmeBlock", "isReadmeSectionMarkedAsNoAction",
      "parseReadmeBlockIDs", "parseReadmeBlock", "generateReadmeTOC", "generateReadmeTOCEntry", "adjustHeadings",
      "registerCommentDef", "registerComment", "getComment", "registerReadmeSectionTemplated",
      // types, naming, buckets, cycles
      "sanitizeName", "sanitizeFile", "pythonRelativeImport", "caser", "sortTypeDefFieldCount",
      "sortTypeDefRequiredFieldsDescending", "sortDiscriminatorMappingRequiredFieldsDescending", "getAllTypes",
      "getGenericMapTypeDef", "getGenericArrayTypeDef", "createZeroTypeDef", "typeDefToFieldDef",
      "topologicalSortTypeDefs", "createBucket", "addTypeToBucket", "getOperationModels", "getOperationModelName",
      "areCircular", "isPartOfCycle"};
  return names;
}

TEST(ScriptCatalogue, HoldsEveryFunction) {
  auto funcs = getJSFuncs(support::Background(), types::Target{"go", "go", "GA"}, Config{});
  std::set<std::string> got;
  for (const auto& [name, fn] : funcs) {
    EXPECT_TRUE(static_cast<bool>(fn)) << name;
    got.insert(name);
  }
  const std::set<std::string> want(CatalogueNames().begin(), CatalogueNames().end());
  EXPECT_EQ(want.size(), 40u);
  EXPECT_EQ(got, want);
}

// Engines are built the generator's way (the pool and every worker of a template run call
// jstemplate::New); each sees the whole catalogue as global functions.
TEST(ScriptCatalogue, EveryEngineSeesTheCatalogue) {
  Config cfg;
  cfg.TemplateDir = "templates/go";
  auto engine = New(support::Background(), "go", "go", "GA", cfg);
  ASSERT_TRUE(engine.has_value()) << engine.error().Message();
  ASSERT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{})));
  for (const std::string& name : CatalogueNames()) {
    SCOPED_TRACE(name);
    auto got = (*engine)->Runtime()->Run(support::Background(), "", "typeof " + name);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got->ToString(), "function");
  }
  // Each engine has its own casing object.
  auto other = New(support::Background(), "go", "go", "GA", cfg);
  ASSERT_TRUE(other.has_value());
  ASSERT_FALSE((*other)->Init(support::Background(), js::HostValue(js::Map{})));
  auto a = (*engine)->Runtime()->Run(support::Background(), "", "caser()");
  auto b = (*other)->Runtime()->Run(support::Background(), "", "caser()");
  ASSERT_TRUE(a.has_value() && b.has_value());
  ASSERT_TRUE(a->AsObject() && b->AsObject());
  EXPECT_NE(a->AsObject()->ref.Address(), b->AsObject()->ref.Address());
}

TEST(ScriptCatalogue, CallerFunctionsJoinAndWin) {
  std::map<std::string, templating::JSFunc> extra;
  extra["sanitizeName"] = [](templating::CallContext&) -> support::Result<js::HostValue> {
    return js::HostValue("replaced");
  };
  extra["hostExtra"] = [](templating::CallContext&) -> support::Result<js::HostValue> { return js::HostValue(7); };
  auto engine = New(support::Background(), "go", "go", "GA", Config{}, extra);
  ASSERT_TRUE(engine.has_value()) << engine.error().Message();
  ASSERT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{})));
  auto got = (*engine)->Runtime()->Run(support::Background(), "",
                                       "[sanitizeName('a b'), hostExtra(), sanitizeFile('a b', '-')].join('|')");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->ToString(), "replaced|7|a-b");
}

}  // namespace
}  // namespace generator::jstemplate
