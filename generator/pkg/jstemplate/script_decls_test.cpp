/*
 * Holds the declaration table to three standards: hand-kept lists of names, the committed
 * declaration file and the TypeScript compiler. The first test compares names and their order, the
 * second compares the committed text with what ScriptDeclarationFile() builds, and the third
 * writes that same text to a temporary folder and compiles two small scripts against it. The tests
 * share the table but no changing state, so they run in any order. The second can write into the
 * source tree, and the third skips itself when node or the compiler is absent.
 */
#include "generator/pkg/jstemplate/script_decls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace generator::jstemplate {
namespace {

namespace sfs = std::filesystem;

// The catalogue's names as the target scripts know them, by group.
const std::vector<std::string> kFileReadmeComment = {
    "getDirectoryFiles", "directoryExists",        "copy",
    "fileExists",        "readFile",               "listFiles",
    "listFolders",       "writeFile",              "parseYaml",
    "addUntrackedPattern", "replaceReadmeBlock",   "isReadmeSectionMarkedAsNoAction",
    "parseReadmeBlockIDs", "parseReadmeBlock",     "generateReadmeTOC",
    "generateReadmeTOCEntry", "adjustHeadings",    "registerCommentDef",
    "registerComment",   "getComment",             "registerReadmeSectionTemplated"};
// Position counts as much as spelling: the three lists are joined front to back and compared
// element by element with the table, so a function added to the table needs its name at the same
// place here.
const std::vector<std::string> kTypesNaming = {
    "sanitizeName", "sanitizeFile", "pythonRelativeImport", "caser", "sortTypeDefFieldCount",
    "sortTypeDefRequiredFieldsDescending", "sortDiscriminatorMappingRequiredFieldsDescending", "getAllTypes",
    "getGenericMapTypeDef", "getGenericArrayTypeDef", "createZeroTypeDef", "typeDefToFieldDef",
    "topologicalSortTypeDefs", "createBucket", "addTypeToBucket", "getOperationModels", "getOperationModelName",
    "areCircular", "isPartOfCycle"};
const std::vector<std::string> kUsageInteropUtility = {
    "logger", "logWarning", "selectExampleOperations", "fileUploadOpPredicate", "isFeatureUsed",
    "interoptCallMethod", "interoptTemplateString", "interoptTemplateTarget", "getTargetDefaultTemplateConfig",
    "formatUsageSnippetOutput", "createUsageContext", "quote", "withTimeout", "debug", "examplesHelper", "isDebug",
    "isRE2Regex", "base64Encode", "jsonToHCLExpression"};

// Binary mode keeps line endings as they are on disk, so the later comparison is byte for byte. A
// file that cannot be opened reads as an empty string, not as an error; the caller checks
// existence first to get a clearer message.
std::string ReadAll(const sfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ScriptDeclarations, TheTableNamesExactlyTheCatalogue) {
  // The sizes are pinned by hand: a name added to a list also needs its number raised here and in
  // the total below (21 + 19 + 19 = 59).
  ASSERT_EQ(kFileReadmeComment.size(), 21u);
  ASSERT_EQ(kTypesNaming.size(), 19u);
  ASSERT_EQ(kUsageInteropUtility.size(), 19u);
  std::vector<std::string> want;
  for (const auto* group : {&kFileReadmeComment, &kTypesNaming, &kUsageInteropUtility})
    want.insert(want.end(), group->begin(), group->end());
  std::vector<std::string> got;
  std::set<std::string> seen;
  for (const auto& f : ScriptFunctionDecls()) {
    got.emplace_back(f.Name);
    // insert() gives false in `second` for a name already in the set, so a duplicate is reported
    // by name instead of only as a mismatch of two long lists.
    EXPECT_TRUE(seen.insert(std::string(f.Name)).second) << "declared twice: " << f.Name;
    EXPECT_FALSE(f.Doc.empty()) << f.Name;
    EXPECT_EQ(f.Doc.find('\n'), std::string_view::npos) << f.Name;
    // The signature starts at the parameter list, because the function's name is kept in its own
    // field.
    EXPECT_TRUE(f.Signature.starts_with("(")) << f.Name;
  }
  EXPECT_EQ(got, want);  // the same names in catalogue order
  EXPECT_EQ(got.size(), 59u);

  // That the catalogue enters exactly these functions is ScriptCatalogue.HoldsEveryFunction.
}

// The committed declaration file is the table's text. VANTOREL_UPDATE_DECLARATIONS=1 rewrites it.
TEST(ScriptDeclarations, TheCommittedFileIsGeneratedFromTheTable) {
  const sfs::path file = support::testing::SourcePath(kScriptDeclarationPath);
  const std::string want = ScriptDeclarationFile();
  // Only the exact value "1" rewrites the file; unset, empty or "true" leaves it alone. The test
  // then carries on to the comparison, so an update run also checks that the text reached the
  // disk.
  if (const char* update = std::getenv("VANTOREL_UPDATE_DECLARATIONS"); update && std::string(update) == "1") {
    sfs::create_directories(file.parent_path());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back below. A named stream would still be open at that point.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << want;
  }
  ASSERT_TRUE(sfs::exists(file)) << file << " is missing; run this test with VANTOREL_UPDATE_DECLARATIONS=1";
  EXPECT_EQ(ReadAll(file), want) << file
                                 << " differs from the table in script_decls.cpp; run this test with "
                                    "VANTOREL_UPDATE_DECLARATIONS=1 and commit the file";
}

// A script using the functions type-checks against the declarations; a misuse does not.
TEST(ScriptDeclarations, ScriptsTypeCheckAgainstTheDeclarations) {
  const sfs::path tsc = support::testing::SourcePath("support/js/npm/node_modules/typescript/bin/tsc");
  // A machine without node or the compiler gets a skip, not a failure, so a green run there says
  // nothing about the types.
  if (!support::process::LookPath("node")) GTEST_SKIP() << "node is not installed";
  if (!sfs::exists(tsc)) {
    GTEST_SKIP() << "the TypeScript compiler is not installed (scripts/install-deps runs npm ci in support/js/npm)";
  }
  // The process id keeps runs at the same time apart, and the removal clears what an earlier
  // process with the same id may have left.
  const sfs::path dir = sfs::temp_directory_path() / ("vantorel-decls-" + std::to_string(::getpid()));
  sfs::remove_all(dir);
  sfs::create_directories(dir);
  std::ofstream(dir / "script_functions.d.ts") << ScriptDeclarationFile();
  std::ofstream(dir / "good.ts") << R"(
function render(ast: AST, readme: string): string {
  const log: Logger = logger().Scope("readme").With({ file: "README.md" });
  log.Info("rendering", { blocks: parseReadmeBlockIDs("<!--", "-->", readme) });
  const sdk = ast.MainSDK;
  if (sdk === null) return readme;
  const chosen: UsageContext[] = selectExampleOperations(sdk, 3, [{ OpFilter: "pagination", Feature: "pagination", IsGlobal: false }], false);
  for (const usage of chosen) {
    if (usage.Operation && fileUploadOpPredicate(sdk, usage.Operation)) logWarning("upload " + usage.Operation.GetID(), 1);
  }
  const ctx = createUsageContext(sdk, sdk.Operations[0] ?? null);
  const name = caser().ToPascal(sanitizeName("pet store"));
  const types: TypeDefs = sortTypeDefRequiredFieldsDescending(getAllTypes());
  for (let i = 0; i < types.length; i++) {
    if (isPartOfCycle(types[i])) debug(types[i], ctx);
  }
  const field: FieldDef = typeDefToFieldDef(getGenericArrayTypeDef());
  const helper = examplesHelper();
  const node = helper.YamlNodeFromString("a: 1");
  if (node) helper.NewExample("first", node).Name();
  const values = helper.NewYamlNodeMap();
  if (node) values.Set("limit", node);
  const params: ParameterExamples = helper.NewParameterExamples();
  params.Query = values;
  const stored = helper.NewExamplesMap();
  const set = helper.NewOperationExamplesMap();
  set.Set("vantorel-default-list", { Parameters: params, RequestBody: values });
  stored.Set("list", set);
  const again: YamlNode | null = stored.Get("list")?.Get("vantorel-default-list")?.Parameters?.Query?.Get("limit") ?? null;
  if (again !== null && stored.Keys().length !== stored.Len()) debug(again);
  withTimeout(() => { writeFile("docs/" + name + ".md", quote(field.Name), 0o644); }, 1000, "readme", "docs");
  const comment: TrackedComment = getComment(registerComment("", "Pet", "name", "The name", ""));
  const config = getTargetDefaultTemplateConfig("go");
  interoptTemplateTarget("go", "sdk", ast, config, { tests: false });
  const other = interoptCallMethod(ast, "go", "describe", 1, "two");
  const yaml = parseYaml("gen.yaml");
  const text = readFile("README.md") ?? "";
  const replaced = replaceReadmeBlock("<!--", "Usage", "usage", "-->", text, "SDK Usage", formatUsageSnippetOutput("x"));
  return [replaced ?? text, comment.Summary, String(other), String(yaml), base64Encode(name), jsonToHCLExpression("{}"),
          String(isRE2Regex("a+")), String(isDebug()), generateReadmeTOC(text, 2, 3, "")].join("\n");
}
)";
  std::ofstream(dir / "bad.ts") << R"(
const n: number = quote("x");
selectExampleOperations(null, 1, [], false);
withTimeout(() => 1, "soon", "a", "b");
)";
  auto check = [&](const std::string& script) {
    // The temporary folder is the working directory, so the bare file names resolve there and
    // diagnostics begin with "bad.ts(2,". The declaration file is listed beside the script because
    // nothing in the script imports it.
    support::process::Command cmd{.Program = "node",
                                  .Args = {tsc.string(), "--noEmit", "--strict", "--target", "es2020", "--lib", "es2020",
                                           "script_functions.d.ts", script},
                                  .Dir = dir.string()};
    auto ran = support::process::Run(cmd);
    std::string output;
    // A run that ends in an error may carry the process output inside that error, and the
    // compiler's diagnostics are taken from there. The error's own message stands in only when
    // there is no such output.
    if (ran) output = ran->Stdout + ran->Stderr;
    else if (const auto* o = support::As<support::process::Output>(ran.error())) output = o->Stdout + o->Stderr;
    else output = ran.error().Message();
    return std::make_pair(ran.has_value(), output);
  };
  auto [good, goodOut] = check("good.ts");
  EXPECT_TRUE(good) << goodOut;
  auto [bad, badOut] = check("bad.ts");
  EXPECT_FALSE(bad) << badOut;
  // Failure alone would prove little, since node failing to start also counts as one; a diagnostic
  // on each of the three lines shows that each misuse was caught.
  EXPECT_NE(badOut.find("bad.ts(2,"), std::string::npos) << badOut;
  EXPECT_NE(badOut.find("bad.ts(3,"), std::string::npos) << badOut;
  EXPECT_NE(badOut.find("bad.ts(4,"), std::string::npos) << badOut;
  // After a failure the folder stays, so the scripts can be compiled again by hand.
  if (!HasFailure()) sfs::remove_all(dir);
}

}  // namespace
}  // namespace generator::jstemplate
