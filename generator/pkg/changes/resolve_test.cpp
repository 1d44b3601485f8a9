// The change report over real documents: each side built by `Changes` as a validation-only run
// builds it (the generator's fixture tree, every feature supported), petstore against
// petstore-expanded, and documents against copies edited by an overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/executor/executor.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/internal/types/templates.h"
#include "generator/pkg/changes/changes.h"
#include "generator/pkg/changes/render.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/generate/testdata/fixture.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/overlay/overlay.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::changes {
namespace resolve_tests {

namespace stdfs = std::filesystem;

// Reads in binary mode, so the text can be compared byte for byte with what was written. A file
// that can't be opened gives an empty string, not a failure.
std::string ReadText(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sink discards whatever it receives, which keeps the generators' log lines out of the test
// output.
logging::LoggerPtr Quiet() { return logging::NewWriterLogger(logging::Level::Error, [](std::string_view) {}, {}); }

// The fixture tree and a catalogue whose targets support every feature, for the whole suite.
class ChangesOnDocuments : public ::testing::Test {
 protected:
  // Replaces process-wide defaults: the template tree, the catalogue and the services. Each test
  // of the suite relies on them, and `TearDownTestSuite` must undo each one so that other suites
  // in the same binary are not affected.
  static void SetUpTestSuite() {
    executor::ClearTranspileCache();
    types::SetTemplateTree(types::DiskTemplateTree(support::testing::SourcePath("generator/pkg/generate/testdata").string()));
    // The old catalogue has to be saved before the next call replaces it. It is needed twice: the
    // all-features catalogue is built on it, and teardown puts it back.
    previous_ = new subsystem::CataloguePtr(subsystem::DefaultCatalogue());
    subsystem::SetDefaultCatalogue(std::make_shared<generate::testing::AllFeaturesCatalogue>(*previous_));
    // The real AST builder; the fixture's template engine serves the set-up's sanitizer script.
    services_ = new generate::Services(generate::DefaultServices());
    generate::Services services = generate::fixture::NewServices();
    services.AST = generate::NewASTBuilder();
    generate::SetDefaultServices(services);
  }
  static void TearDownTestSuite() {
    // The saved value is read through the pointer here, so the delete must come after. The same
    // order holds for the catalogue below.
    generate::SetDefaultServices(*services_);
    delete services_;
    services_ = nullptr;
    subsystem::SetDefaultCatalogue(*previous_);
    delete previous_;
    previous_ = nullptr;
    // Set-up saves no earlier template tree, so this one is cleared and not restored.
    types::SetTemplateTree(nullptr);
    executor::ClearTranspileCache();
  }
  void SetUp() override {
    examples_ = support::testing::SharedSuite("oas-examples");
    // The skip returns before `dir_` is assigned. GoogleTest still calls `TearDown` after a
    // skipped `SetUp`, which is why that method tests for an empty path.
    if (examples_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    dir_ = stdfs::temp_directory_path() /
           ("vantorel-changes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The seed and test name can be the same in two runs, so a folder left behind by an
    // interrupted run is emptied before use.
    stdfs::remove_all(dir_);
    stdfs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) stdfs::remove_all(dir_);
  }

  std::string Example(const std::string& rel) const { return (examples_ / rel).string(); }

  // A copy of the shared document with the overlay of this package's test data applied.
  std::string Edited(const std::string& rel, const std::string& overlay) {
    auto root = support::yaml::Parse(ReadText(examples_ / rel));
    EXPECT_TRUE(root) << root.error().Message();
    auto ov = ::openapi::overlay::Parse(
        support::testing::SourcePath("generator/pkg/changes/testdata/" + overlay).string());
    EXPECT_TRUE(ov) << ov.error().Message();
    // The expectations above record a failure but don't stop the function, so it must leave before
    // either value is dereferenced. The empty path it returns names no document.
    if (!root || !ov) return {};
    EXPECT_FALSE(ov->Validate());
    std::vector<std::string> warnings;
    // The overlay changes the parsed tree in place, and that same tree is emitted below. The
    // warnings are collected but not checked.
    support::Error err = ov->ApplyToStrict(*root, warnings);
    EXPECT_FALSE(err) << err.Message();
    auto text = support::yaml::Emit(**root);
    EXPECT_TRUE(text);
    // The file is named after the overlay, so copies made with different overlays in one test
    // don't collide, while using the same overlay again overwrites the earlier copy.
    const stdfs::path out = dir_ / (overlay + ".openapi.yaml");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a generator.
    std::ofstream(out, std::ios::binary) << (text ? *text : std::string());
    return out.string();
  }

  ChangesParams Params(const std::string& oldPath, const std::string& newPath, const std::string& target = "toy") const {
    ChangesParams p;
    // `Verbose` must stay false for the quiet logger to take effect, because `resolveAST` gives a
    // verbose side a debug logger of its own.
    p.OldConfig = ChangesConfig{.Target = target, .SchemaPath = oldPath, .OutDir = "", .Logger = Quiet(),
                                .Tracer = nullptr, .Verbose = false};
    // The new side is a copy, so the old one must be complete by now. The two differ in the schema
    // path alone until a test changes more, such as the output folder.
    p.NewConfig = p.OldConfig;
    p.NewConfig.SchemaPath = newPath;
    return p;
  }

  // Both pointers are owned by the suite: allocated in `SetUpTestSuite`, and deleted and reset to
  // null in `TearDownTestSuite`.
  static inline subsystem::CataloguePtr* previous_ = nullptr;
  static inline generate::Services* services_ = nullptr;
  stdfs::path examples_;
  stdfs::path dir_;
};

// Looks only at the three nested diffs. A deleted method therefore appears in the summaries below
// without "breaking", although the Markdown marks it as such.
bool Breaking(const MethodDiff& d) {
  return d.ArgumentsDiff.IsBreaking || d.SuccessResponseDiff.IsBreaking || d.ErrorResponseDiff.IsBreaking;
}

// "<type> <key>", with " breaking" for a breaking change.
std::vector<std::string> Summary(const DiffResult& r) {
  std::vector<std::string> out;
  // Keeps the order of `Diffs`, which is not the order of the report: a deleted method can lead
  // here and still be printed last.
  for (const auto& d : r.Diffs) out.push_back(d.Type + " " + d.MethodKey + (Breaking(d) ? " breaking" : ""));
  return out;
}

// Separately built trees share no nodes, so they are compared through their YAML text and not by
// pointer.
std::string Dump(const ast::AST& tree) {
  auto node = tree.MarshalYAML();
  if (!node) return "dump failed: " + node.error().Message();
  auto text = support::yaml::Emit(**node);
  return text ? *text : "emit failed: " + text.error().Message();
}

// Petstore (three tag groups) against petstore-expanded (no tags): every operation of the old
// document sits in a sub-SDK, every one of the new in the main SDK, so all are deleted and added.
TEST_F(ChangesOnDocuments, PetstoreAgainstPetstoreExpanded) {
  auto r = Changes(support::Context(), Params(Example("3.0/yaml/petstore.yaml"), Example("3.0/yaml/petstore-expanded.yaml")));
  ASSERT_TRUE(r) << r.error().Message();
  // The expected order is added methods first, then deleted ones. An operation id with spaces,
  // such as `find pet by id`, is kept as it is in the key.
  std::vector<std::string> expected{"method_added findPets", "method_added addPet", "method_added find pet by id",
                                    "method_added deletePet"};
  for (const char* key : {"pet.addPet", "pet.addPet_raw", "pet.updatePet", "pet.updatePet_raw", "pet.findPetsByStatus",
                          "pet.findPetsByTags", "pet.getPetById", "pet.updatePetWithForm", "pet.deletePet",
                          "pet.uploadFile", "store.getInventory", "store.placeOrder", "store.getOrderById",
                          "store.deleteOrder", "user.createUser", "user.createUsersWithArrayInput",
                          "user.createUsersWithListInput", "user.loginUser", "user.logoutUser", "user.getUserByName",
                          "user.updateUser", "user.deleteUser"}) {
    expected.push_back(std::string("method_deleted ") + key);
  }
  EXPECT_EQ(Summary(*r), expected);
  // Added entries point at the new side's operations, deleted ones at the old side's; both
  // ASTs stay alive with the result.
  ASSERT_FALSE(r->Diffs.empty());
  ASSERT_TRUE(r->Diffs.front().Operation);
  EXPECT_EQ(r->Diffs.front().Operation->GetID(), "findPets");
  ASSERT_TRUE(r->Diffs.back().Operation);
  EXPECT_EQ(r->Diffs.back().Operation->GetID(), "deleteUser");
  // Indices 0 to 3 are the added methods, 4 and 5 are `pet.addPet` and `pet.addPet_raw`, so 6 is
  // `pet.updatePet`.
  EXPECT_EQ(r->Diffs[6].MethodParts, (std::vector<std::string>{"pet", "updatePet"}));

  const std::string compact = ToMarkdown(*r, "compact");
  // Removed methods follow the added ones even though they are marked breaking; it is breaking
  // changes to existing methods that move to the front. With no class name set, the toy target
  // uses `SDK`.
  EXPECT_TRUE(compact.starts_with("## Toy SDK Changes:\n* `SDK.findPets()`: **Added**\n")) << compact;
  EXPECT_NE(compact.find("* `SDK.find pet by id()`: **Added**\n"), std::string::npos);
  EXPECT_NE(compact.find("* `SDK.user.deleteUser()`: **Removed** (Breaking ⚠️)\n"), std::string::npos);
  // One heading, 4 added and 22 deleted methods, each on a line that ends in a newline: 1 + 4 + 22
  // = 27.
  EXPECT_EQ(std::count(compact.begin(), compact.end(), '\n'), 27);
  EXPECT_EQ(ToMarkdown(*r, "full"), compact);  // nothing but added and removed methods
}

// `document` is relative to the shared examples and `overlay` to this package's test data.
// `summary` follows the order of the diffs, while the two texts are whole reports and must match
// exactly.
struct EditCase {
  const char* name;
  const char* document;
  const char* overlay;
  std::vector<std::string> summary;
  std::string full;
  std::string compact;  // empty: as full
};

// Copies edited by an overlay: the report names exactly the edited methods, with the right
// breaking flags, in both Markdown forms and on the page.
TEST_F(ChangesOnDocuments, OverlayEditedCopies) {
  // The removed enum value shows the difference between the formats: full names the parameter and
  // lists `[].enum(sold)` beneath it, where `[]` is the array's item, while compact stops at the
  // parameter. A lone request change stays on the method's line, but a lone response change still
  // goes on an indented line of its own. In the case with four edits the breaking changes come
  // first and the removed method last.
  const std::vector<EditCase> cases{
      {"operation removed", "3.0/yaml/petstore.yaml", "petstore-remove-operation.overlay.yaml",
       {"method_deleted store.deleteOrder"},
       "## Toy SDK Changes:\n* `SDK.store.deleteOrder()`: **Removed** (Breaking ⚠️)\n",
       ""},
      {"enum value removed from a request", "3.0/yaml/petstore.yaml", "petstore-enum-value-removed.overlay.yaml",
       {"arguments_changed pet.findPetsByStatus breaking"},
       "## Toy SDK Changes:\n* `SDK.pet.findPetsByStatus()`: `request.status` **Changed** (Breaking ⚠️)\n"
       "    - `[].enum(sold)` **Removed** (Breaking ⚠️)\n",
       "## Toy SDK Changes:\n* `SDK.pet.findPetsByStatus()`:  `request.status` **Changed** (Breaking ⚠️)\n"},
      {"required parameter added", "3.0/yaml/petstore-expanded.yaml", "expanded-required-parameter.overlay.yaml",
       {"arguments_changed findPets breaking"},
       "## Toy SDK Changes:\n* `SDK.findPets()`:  `request.owner` **Added** (Breaking ⚠️)\n",
       ""},
      {"response type changed (array to object)", "3.0/yaml/petstore-expanded.yaml",
       "expanded-response-type-changed.overlay.yaml",
       {"response_changed findPets breaking"},
       "## Toy SDK Changes:\n* `SDK.findPets()`: \n  *  `response.status[200]` **Changed** (Breaking ⚠️)\n",
       ""},
      {"four edits at once", "3.0/yaml/petstore.yaml", "petstore-four-edits.overlay.yaml",
       {"method_deleted store.deleteOrder", "arguments_changed pet.findPetsByStatus breaking",
        "response_changed store.getInventory breaking", "arguments_changed user.loginUser breaking"},
       "## Toy SDK Changes:\n"
       "* `SDK.pet.findPetsByStatus()`: `request.status` **Changed** (Breaking ⚠️)\n"
       "    - `[].enum(sold)` **Removed** (Breaking ⚠️)\n"
       "* `SDK.store.getInventory()`: \n"
       "  *  `response.Map<string>` **Changed** (Breaking ⚠️)\n"
       "* `SDK.user.loginUser()`:  `request.otp` **Added** (Breaking ⚠️)\n"
       "* `SDK.store.deleteOrder()`: **Removed** (Breaking ⚠️)\n",
       "## Toy SDK Changes:\n"
       "* `SDK.pet.findPetsByStatus()`:  `request.status` **Changed** (Breaking ⚠️)\n"
       "* `SDK.store.getInventory()`: \n"
       "  *  `response.Map<string>` **Changed** (Breaking ⚠️)\n"
       "* `SDK.user.loginUser()`:  `request.otp` **Added** (Breaking ⚠️)\n"
       "* `SDK.store.deleteOrder()`: **Removed** (Breaking ⚠️)\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string edited = Edited(c.document, c.overlay);
    auto r = Changes(support::Context(), Params(Example(c.document), edited));
    // Must be an assertion, since the result is dereferenced below. A failure ends the whole test,
    // so the remaining cases don't run.
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(Summary(*r), c.summary);
    EXPECT_EQ(ToMarkdown(*r, "full"), c.full);
    EXPECT_EQ(ToMarkdown(*r, "compact"), c.compact.empty() ? c.full : c.compact);
    // Leaving the format out has to give the compact report.
    EXPECT_EQ(ToMarkdown(*r), ToMarkdown(*r, "compact"));

    const std::string page = ToHTML(*r);
    EXPECT_NE(page.find("<title>SDK Changelog - toy</title>"), std::string::npos);
    // The Markdown heading becomes an `h2` with the capitalized target, while the title keeps the
    // target as spelt.
    EXPECT_NE(page.find("<h2>Toy SDK Changes:</h2>"), std::string::npos) << page;
    for (const MethodDiff& d : r->Diffs) {
      // The toy target doesn't recase names, so the method key can be placed in the expected text
      // unchanged.
      EXPECT_NE(page.find("<code>SDK." + d.MethodKey + "()</code>"), std::string::npos) << d.MethodKey;
    }
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The reverse comparison sees the mirror image: what was removed is now added.
    auto back = Changes(support::Context(), Params(edited, Example(c.document)));
    ASSERT_TRUE(back) << back.error().Message();
    // A changed method stays one entry in either direction, and a removed one turns into one added
    // entry, so the counts agree: four edits give four entries both ways.
    EXPECT_EQ(back->Diffs.size(), r->Diffs.size());
  }
}

// A map item type in a response: `response.Map<string>` above is the path of the changed item.
TEST_F(ChangesOnDocuments, ChangedMapItemIsBreakingKindChange) {
  auto r = Changes(support::Context(), Params(Example("3.0/yaml/petstore.yaml"), Edited("3.0/yaml/petstore.yaml",
                                                                                         "petstore-four-edits.overlay.yaml")));
  ASSERT_TRUE(r) << r.error().Message();
  // Points into `r->Diffs`, so it is valid only while `r` lives and the list is not modified. It
  // stays null if the method is not reported, which the assertion after the loop catches.
  const MethodDiff* inventory = nullptr;
  for (const MethodDiff& d : r->Diffs)
    if (d.MethodKey == "store.getInventory") inventory = &d;
  ASSERT_TRUE(inventory);
  // The edit touches only the success response, so the other two diffs must come out equal.
  EXPECT_TRUE(inventory->ArgumentsDiff.Equal);
  EXPECT_TRUE(inventory->ErrorResponseDiff.Equal);
  const TypeDefDiffResult& ok = inventory->SuccessResponseDiff;
  EXPECT_EQ(ok.Reason, "kind");
  EXPECT_TRUE(ok.IsBreaking);
  // The diff keeps the full path, with status and content type. It is the renderer that shortens
  // these three segments to `response.Map<string>`.
  EXPECT_EQ(ok.Path.Segments, (std::vector<PathSegment>{{"response_status", "200"},
                                                         {"response_content_type", "application/json"},
                                                         {"map_item", "string"}}));
}

TEST_F(ChangesOnDocuments, IdenticalDocumentsGiveNoChangesAndWriteNothing) {
  const stdfs::path out = dir_ / "sdk";
  stdfs::create_directories(out);
  ChangesParams p = Params(Example("3.0/yaml/petstore.yaml"), Example("3.0/yaml/petstore.yaml"));
  // Both sides get the same existing, empty folder, so a file written by either one would show up
  // in the emptiness check below.
  p.OldConfig.OutDir = p.NewConfig.OutDir = out.string();
  auto r = Changes(support::Context(), p);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(r->Diffs.empty());
  EXPECT_EQ(ToMarkdown(*r, "full"), "No changes detected.");
  EXPECT_EQ(ToMarkdown(*r, "compact"), "No changes detected.");
  EXPECT_NE(ToHTML(*r).find("<p>No changes detected.</p>"), std::string::npos);
  EXPECT_TRUE(stdfs::is_empty(out)) << "the comparison wrote into the generation folder";
  // The result carries both trees and subsystems even when there is nothing to report.
  ASSERT_TRUE(r->OldAST && r->NewAST);
  // Equal input must not lead to sharing: each side has its own generator, and therefore its own
  // tree, subsystem and type register.
  EXPECT_NE(r->OldAST.get(), r->NewAST.get());
  ASSERT_TRUE(r->OldSubsystem && r->NewSubsystem);
  EXPECT_NE(r->OldSubsystem.get(), r->NewSubsystem.get());
  EXPECT_NE(r->OldSubsystem->Register.get(), r->NewSubsystem->Register.get());
  EXPECT_EQ(r->NewSubsystem->Target.Target, "toy");
}

// Each side loads the gen.yaml of its own folder: the renderers take the SDK class name from
// the new side's, and neither folder is written to (no upgraded gen.yaml, no lock file).
TEST_F(ChangesOnDocuments, EachSideLoadsItsOwnFolderAndWritesNothing) {
  const stdfs::path olds = dir_ / "old", news = dir_ / "new";
  stdfs::create_directories(olds / ".vantorel");
  stdfs::create_directories(news / ".vantorel");
  // The two class names differ so that the report reveals which side's configuration it used.
  const std::string oldYAML = "configVersion: 2.0.0\ngeneration:\n  sdkClassName: Shop\ntoy:\n  version: 0.1.0\n";
  const std::string newYAML = "configVersion: 2.0.0\ngeneration:\n  sdkClassName: Petstore\ntoy:\n  version: 0.2.0\n";
  std::ofstream(olds / ".vantorel" / "gen.yaml") << oldYAML;
  std::ofstream(news / ".vantorel" / "gen.yaml") << newYAML;
  ChangesParams p = Params(Example("3.0/yaml/petstore.yaml"),
                           Edited("3.0/yaml/petstore.yaml", "petstore-remove-operation.overlay.yaml"));
  p.OldConfig.OutDir = olds.string();
  p.NewConfig.OutDir = news.string();
  auto r = Changes(support::Context(), p);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->OldSubsystem->Config->Generation.SDKClassName, "Shop");
  EXPECT_EQ(r->NewSubsystem->Config->Generation.SDKClassName, "Petstore");
  // The prefix is `Petstore` and not `Shop`, although the deleted operation exists only in the old
  // document.
  EXPECT_EQ(ToMarkdown(*r, "full"), "## Toy SDK Changes:\n* `Petstore.store.deleteOrder()`: **Removed** (Breaking ⚠️)\n");
  for (const auto& [folder, text] : {std::pair{olds, oldYAML}, std::pair{news, newYAML}}) {
    std::vector<std::string> entries;
    // The walk also yields directories, so the folder `.vantorel` is expected next to the file
    // inside it. Iteration order is unspecified, hence the sort before comparing.
    for (const auto& e : stdfs::recursive_directory_iterator(folder)) entries.push_back(e.path().lexically_relative(folder).string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{".vantorel", ".vantorel/gen.yaml"}));
    // The list of names would not show a file rewritten in place, so the content is compared as
    // well.
    EXPECT_EQ(ReadText(folder / ".vantorel" / "gen.yaml"), text);
  }
}

// Building one AST first changes nothing in the next one built in the same process.
TEST_F(ChangesOnDocuments, TwoBuildsShareNoState) {
  // Two different documents are used, so anything left over from building the first would be
  // visible in the second.
  const ChangesParams p = Params(Example("3.0/yaml/petstore-expanded.yaml"), Example("3.0/yaml/petstore.yaml"));
  auto alone = resolveAST(support::Context(), p.NewConfig);
  ASSERT_TRUE(alone) << alone.error().Message();
  // The baseline is taken as text because the tree itself is released next.
  const std::string expected = Dump(*alone->AST);
  // Overwriting the result drops both pointers that keep this side's generator alive, so the
  // builds below start without it.
  alone = support::Result<ResolvedAST>(std::unexpected(support::New("released")));

  auto first = resolveAST(support::Context(), p.OldConfig);
  ASSERT_TRUE(first) << first.error().Message();
  auto second = resolveAST(support::Context(), p.NewConfig);
  ASSERT_TRUE(second) << second.error().Message();
  // `first` is still held at this point, so the second tree was built while another generator
  // existed and must still match the one built alone.
  EXPECT_EQ(Dump(*second->AST), expected);
  // The first AST is intact after the second build.
  auto again = resolveAST(support::Context(), p.OldConfig);
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(Dump(*first->AST), Dump(*again->AST));
  // Also runs the trees through the comparison itself, which must find no difference between two
  // builds of one document.
  EXPECT_TRUE(DiffASTs(first->AST, again->AST, first->Subsystem, again->Subsystem).Diffs.empty());
}

TEST_F(ChangesOnDocuments, FailuresNameTheSideAndTheStep) {
  const std::string good = Example("3.0/yaml/petstore.yaml");
  // The folder exists but this file is not created, so the failure comes from the `Stat` call at
  // the start of `resolveAST`.
  const std::string missing = (dir_ / "absent.yaml").string();
  const stdfs::path broken = dir_ / "broken.yaml";
  // A number stands where `responses` needs a mapping, which gives a fatal finding when the
  // document is validated.
  std::ofstream(broken) << "openapi: 3.0.3\ninfo:\n  title: t\n  version: '1'\npaths:\n  /a:\n    get:\n      responses: 7\n";
  const stdfs::path noOps = dir_ / "empty.yaml";
  // The path has no operations. This document gets through loading and validation and fails only
  // when the AST is built.
  std::ofstream(noOps) << "openapi: 3.0.3\ninfo:\n  title: t\n  version: '1'\npaths:\n  /a: {}\n";
  struct Case {
    const char* name;
    std::string oldPath, newPath, target;
    std::string prefix;
  };
  // Messages read from the outside in: `Changes` names the side, `resolveAST` names the step, and
  // the cause follows. The old side is resolved first, so an unknown target, which both sides
  // share, is reported for the old configuration, and a missing new document is reached only after
  // the old one has resolved.
  const std::vector<Case> cases{
      {"missing old document", missing, good, "toy",
       "failed to resolve ast. error while resolving ast for old config: schema file does not exist. schemaPath: " +
           missing + ". error: "},
      {"missing new document", good, missing, "toy",
       "failed to resolve ast. error while resolving ast for new config: schema file does not exist. schemaPath: " +
           missing + ". error: "},
      {"unknown target", good, good, "nope",
       "failed to resolve ast. error while resolving ast for old config: failed to initialize generator. error: "
       "language not supported: nope"},
      {"document with fatal findings", good, broken.string(), "toy",
       "failed to resolve ast. error while resolving ast for new config: failed to load and validate document. error: "
       "validation error: "},
      {"document without operations", noOps.string(), good, "toy",
       "failed to resolve ast. error while resolving ast for old config: failed to generate AST. error: "
       "validation error: no valid methods or webhooks found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Changes(support::Context(), Params(c.oldPath, c.newPath, c.target));
    ASSERT_FALSE(r);
    // Only the start is compared, because the rest of the text comes from the system or the
    // validator.
    EXPECT_TRUE(r.error().Message().starts_with(c.prefix)) << r.error().Message();
  }
  // The text of the system error comes last.
  auto r = Changes(support::Context(), Params(missing, good));
  ASSERT_FALSE(r);
  // The original error must still be found through both layers of wrapping, so a caller can test
  // for a missing file without reading the message.
  EXPECT_TRUE(support::Is(r.error(), support::fs::ErrNotExist)) << r.error().Message();
}

}  // namespace resolve_tests
}  // namespace generator::changes
