/*
 * Checks the way from generated usage text to snippets: parsing the sectioned text into sorted
 * records, writing one example file per operation folder, and running the generator over whole
 * documents. The parser and directory tests build their input with `Section` and need no document,
 * while the `GenerateTypeScript` tests read example documents and are skipped when these are
 * absent. Those fixture tests mostly read the generated text back through `ParseUsageOutput`, so a
 * change in the heading format shows up in both groups. Whatever a test writes goes under a
 * `TempFolder`, which is removed when it leaves scope.
 */
#include "cli/internal/usagegen/usagegen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/internal/log/log.h"
#include "cli/internal/usagegen/usagegen_test_util.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"

namespace usagegen_test {

namespace ug = cli::usagegen;
namespace sfs = std::filesystem;
using ::testing::HasSubstr;
using cli::usagegen::testing::OperationsOf;
using cli::usagegen::testing::ReadText;
using cli::usagegen::testing::TempFolder;

// Builds one section in the form the parser expects: for getPet, get, /pets/{id} and the prefix
// "#", the heading is "# Usage snippet provided for getPet (get /pets/{id})". The code follows on
// the next line and two blank lines close the section.
std::string Section(const std::string& id, const std::string& method, const std::string& path, const std::string& code,
                    const std::string& prefix = "//") {
  return prefix + " Usage snippet provided for " + id + " (" + method + " " + path + ")\n" + code + "\n\n\n";
}

// The no-op logger keeps the generator's log lines out of the test output.
support::Context Quiet() { return cli::log::WithLogger(support::Context(), cli::log::NewNoop()); }

TEST(ParseUsageOutput, SortsByPathMethodAndIdAndTakesTheWholeHeading) {
  // The sections are deliberately out of order, and the spaces around the createPet code must be
  // gone from the parsed snippet. One section uses "#", so the comment sign before the heading
  // must not matter.
  const std::string text = "preamble that is ignored\n" + Section("createPet", "post", "/pets", "  sdk.create();  ") +
                           Section("listPets", "get", "/pets", "sdk.list();") +
                           Section("getPet", "get", "/pets/{id}", "sdk.get();", "#") +
                           Section("x", "get", "/a (b)", "sdk.x();");
  auto got = ug::ParseUsageOutput("typescript", text);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 4u);
  // The path decides first, which puts "/a (b)" in front; the two "/pets" entries are then ordered
  // by method, "get" before "post". The path "/a (b)" comes from "(get /a (b))", so the details
  // have to run to the last closing parenthesis, not the first.
  const std::vector<ug::UsageSnippet> want = {
      {"typescript", "x", "get", "/a (b)", "sdk.x();"},
      {"typescript", "listPets", "get", "/pets", "sdk.list();"},
      {"typescript", "createPet", "post", "/pets", "sdk.create();"},
      {"typescript", "getPet", "get", "/pets/{id}", "sdk.get();"},
  };
  EXPECT_EQ(*got, want);

  // Text without a heading is a success with no snippets, unlike a heading whose section is
  // malformed.
  auto none = ug::ParseUsageOutput("go", "no heading at all\n");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ParseUsageOutput, MalformedSectionsFail) {
  // The first text is a heading with no line after it, so it fails on the line count. The second
  // has its code line and passes that check, then fails because the heading has no "(method path)"
  // part.
  struct Case {
    std::string text, error;
  } cases[] = {
      {"// Usage snippet provided for lonely", "expected at least two lines: lonely"},
      {"// Usage snippet provided for no details here\ncode\n",
       "failed to extract API details from usage output section: no details here"},
  };
  for (const Case& c : cases) {
    auto got = ug::ParseUsageOutput("go", c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Message(), c.error);
  }
}

TEST(WriteFormattedDirectory, WritesOneExampleFilePerOperationAndReplacesOldFolders) {
  TempFolder dir;
  // The folder has the lower-case name that the writer derives from the id, so the stale file lies
  // where the new example will go.
  sfs::create_directories(dir.Path() / "getpet");
  std::ofstream(dir.Path() / "getpet" / "stale.txt") << "old";
  // "GetPet" and "getPet" both become "getpet". Sorting by path puts "/pets/{id}" before
  // "/pets/{id}/x", so "second();" is written last.
  const std::string text = Section("GetPet", "get", "/pets/{id}", "first();") + Section("getPet", "get", "/pets/{id}/x", "second();") +
                           Section("listPets", "get", "/pets", "list();");
  // An `Error` tests true when it holds a failure, so ASSERT_FALSE here means that the call
  // succeeded.
  ASSERT_FALSE(ug::writeFormattedDirectory("typescript", dir.Path().string(), text));
  EXPECT_FALSE(sfs::exists(dir.Path() / "getpet" / "stale.txt")) << "the operation's folder is replaced whole";
  // Ids differing only in case share a folder: the later one in sorted order stays.
  EXPECT_EQ(ReadText(dir.Path() / "getpet" / "index.ts"), "second();");
  EXPECT_EQ(ReadText(dir.Path() / "listpets" / "index.ts"), "list();");

  auto err = ug::writeFormattedDirectory("swift", dir.Path().string(), text);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "language not supported: swift");
}

// Operation ids come from the document; each must name one folder of the output directory.
TEST(WriteFormattedDirectory, RefusesOperationIdsThatAreNotOnePathElementBeforeTouchingAnything) {
  TempFolder dir;
  sfs::create_directories(dir.Path() / "out" / "listpets");
  std::ofstream(dir.Path() / "out" / "listpets" / "keep.txt") << "mine";
  // "group/getPet" would make a nested folder. "/root" is absolute, and joining an absolute path
  // with `/` in std::filesystem drops the left side, so it would leave the output directory
  // altogether.
  for (const std::string id : {"group/getPet", "/root"}) {
    SCOPED_TRACE(id);
    // The valid operation sorts first ("/pets" before "/x"). A writer that checked each id just
    // before writing it would already have replaced "listpets" on reaching the bad one, so all ids
    // must be checked up front.
    const std::string text = Section("listPets", "get", "/pets", "list();") + Section(id, "get", "/x", "other();");
    auto err = ug::writeFormattedDirectory("go", (dir.Path() / "out").string(), text);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.Message(), HasSubstr("cannot name a folder of the output directory"));
    EXPECT_EQ(ReadText(dir.Path() / "out" / "listpets" / "keep.txt"), "mine") << "nothing was replaced";
    EXPECT_FALSE(sfs::exists(dir.Path() / "out" / "group"));
  }
}

TEST(Generate, RefusesUnknownLanguagesBeforeReadingTheDocument) {
  // The schema path does not exist either, so getting the language error shows which check comes
  // first.
  auto err = ug::Generate(Quiet(), {.Language = "terraform", .SchemaPath = "/does/not/exist.yaml"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "language not supported: terraform");
  // A supported language passes that check, and the same missing file now causes the failure.
  err = ug::Generate(Quiet(), {.Language = "go", .SchemaPath = "/does/not/exist.yaml", .All = true});
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), HasSubstr("failed to get schema contents: "));
}

// GTEST_SKIP in SetUp also skips the test body, so the tests can use `examples_` without checking
// it for empty.
class GenerateTypeScript : public ::testing::Test {
 protected:
  void SetUp() override {
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
  }
  sfs::path examples_;
};

// One snippet per method of the SDK: every operation but the deprecated ones (petstore's
// findPetsByTags) and those the generator leaves out (parameter styles it does not support);
// an operation with two request bodies has a snippet for each.
TEST_F(GenerateTypeScript, OneSnippetPerOperationOfPetstoreAndALargerDocument) {
  // `operations` counts distinct "method path" pairs, not snippets: an operation with two snippets
  // still counts once.
  struct Case {
    const char* doc;
    std::size_t operations;
  } cases[] = {{"3.0/yaml/petstore.yaml", 19}, {"3.0/yaml/parameters-style.yaml", 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    TempFolder dir;
    const std::string path = (examples_ / c.doc).string();
    ug::SnippetBuffer buf;
    ASSERT_FALSE(ug::Generate(Quiet(), {.Language = "typescript", .SchemaPath = path, .All = true,
                                        .ConfigPath = dir.Path().string(), .OutputBuffer = &buf}));
    auto snippets = ug::ParseUsageOutput("typescript", buf.String());
    ASSERT_TRUE(snippets) << snippets.error().Message();
    // Read straight from the YAML rather than through the generator, so it is an independent list
    // to hold the snippets against.
    const std::multiset<std::string> document = OperationsOf(path);
    std::set<std::string> operations, ids;
    for (const ug::UsageSnippet& s : *snippets) {
      EXPECT_TRUE(document.contains(s.Method + " " + s.Path)) << s.Method << " " << s.Path;
      ids.insert(s.OperationId);
      operations.insert(s.Method + " " + s.Path);
      EXPECT_THAT(s.Snippet, HasSubstr("import ")) << s.OperationId;
    }
    // Both sets must reach the same size, 19 for the petstore document. Two operations sharing an
    // id would leave `ids` smaller, and one operation with differing ids would make it larger.
    EXPECT_EQ(operations.size(), c.operations);
    EXPECT_EQ(ids.size(), c.operations) << "one operation id per operation";
    std::string written;
    // Collecting the paths instead of counting them makes a failure name the files that were left
    // behind.
    for (const auto& e : sfs::recursive_directory_iterator(dir.Path())) written += e.path().string() + "\n";
    EXPECT_EQ(written, "") << "the snippets stay in memory";
  }
}

TEST_F(GenerateTypeScript, DeliversToAFileADirectoryOrOnlyTheChosenOperations) {
  TempFolder dir;
  const std::string path = (examples_ / "3.0/yaml/petstore.yaml").string();
  const std::string file = (dir.Path() / "snippets.ts").string();
  std::ofstream(file) << "old content that is replaced";
  // The ids are given as one comma-separated string, and `All` stays unset so that the choice
  // takes effect. An `Out` that names a file receives every chosen snippet in one text.
  ASSERT_FALSE(ug::Generate(Quiet(), {.Language = "typescript", .SchemaPath = path, .Out = file,
                                      .OperationIDs = "getPetById,deletePet", .ConfigPath = dir.Path().string()}));
  auto snippets = ug::ParseUsageOutput("typescript", ReadText(file));
  ASSERT_TRUE(snippets) << snippets.error().Message();
  std::set<std::string> ids;
  for (const auto& s : *snippets) ids.insert(s.OperationId);
  // Comparing whole sets shows both that the two chosen operations are there and that no other one
  // slipped in.
  EXPECT_EQ(ids, (std::set<std::string>{"getPetById", "deletePet"}));

  // The directory has to exist before the call: `Out` then gets one folder per operation, with
  // getPetById in "getpetbyid", instead of a single file.
  sfs::create_directories(dir.Path() / "examples");
  ASSERT_FALSE(ug::Generate(Quiet(), {.Language = "typescript", .SchemaPath = path, .All = true,
                                      .Out = (dir.Path() / "examples").string(), .ConfigPath = dir.Path().string()}));
  EXPECT_THAT(ReadText(dir.Path() / "examples" / "getpetbyid" / "index.ts"), HasSubstr("import "));

  // The parent folder "missing" does not exist, and the call must report that rather than create
  // it.
  auto err = ug::Generate(Quiet(), {.Language = "typescript", .SchemaPath = path, .All = true,
                                    .Out = (dir.Path() / "missing" / "x.ts").string(), .ConfigPath = dir.Path().string()});
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), HasSubstr("cannot write to provided file: "));
}

TEST_F(GenerateTypeScript, ASnippetRunInsideAnSDKFolderLeavesTheSDKAlone) {
  // The folder holds a gen.yaml and a gen.lock that track an SDK file.
  TempFolder dir;
  sfs::create_directories(dir.Path() / ".vantorel");
  sfs::create_directories(dir.Path() / "src");
  std::ofstream(dir.Path() / "src" / "index.ts") << "// the SDK\n";
  std::ofstream(dir.Path() / ".vantorel" / "gen.yaml") << "configVersion: 2.0.0\ntypescript:\n  version: 0.1.0\n  packageName: pets\n";
  const std::string lock =
      "lockVersion: 2.0.0\nid: 0f0e0d0c-0b0a-0908-0706-050403020100\nmanagement: {}\ntrackedFiles:\n  src/index.ts:\n"
      "    id: 0123456789ab\n    last_write_checksum: sha1:0000000000000000000000000000000000000000\n";
  std::ofstream(dir.Path() / ".vantorel" / "gen.lock") << lock;
  ug::SnippetBuffer buf;
  // `ConfigPath` points at the SDK folder while the output goes to the buffer, so the run sees the
  // SDK's configuration but has no reason to write there.
  ASSERT_FALSE(ug::Generate(Quiet(), {.Language = "typescript", .SchemaPath = (examples_ / "3.0/yaml/petstore.yaml").string(),
                                      .All = true, .ConfigPath = dir.Path().string(), .OutputBuffer = &buf}));
  // Shows that snippets were really generated; without this, the unchanged files below would prove
  // nothing.
  EXPECT_THAT(buf.String(), HasSubstr("Usage snippet provided for "));
  std::string written;
  for (const auto& e : sfs::recursive_directory_iterator(dir.Path())) written += e.path().string() + "\n";
  EXPECT_EQ(ReadText(dir.Path() / "src" / "index.ts"), "// the SDK\n") << written;
  EXPECT_EQ(ReadText(dir.Path() / ".vantorel" / "gen.lock"), lock);
}

}  // namespace usagegen_test
