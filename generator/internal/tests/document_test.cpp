/*
 * Runs ManageArazzoDoc end to end on an in-memory file system and compares the YAML it writes byte
 * for byte. Fixture supplies a syntax tree, a configuration and a lock file whose example names
 * have to agree, since generation draws on all three. Several tests call ManageArazzoDoc
 * repeatedly with the same files and lock file, so that a later run starts from what an earlier
 * one left. Two tables cover decideRebuild and FormatRFC3339 on their own, and a wrapping file
 * system makes chosen calls fail.
 */
#include "generator/internal/tests/document.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/tests/test_util.h"
#include "support/yaml/yaml.h"

namespace generator::tests {
namespace document_test {

namespace lf = config::lockfile;
namespace seq = ::openapi::sequencedmap;
namespace sfs = support::fs;
using testutil::Capture;

// Returns the content and not the document node around it, because examples hold plain values. The
// text has to be valid YAML with at least one node.
NodePtr Yaml(const std::string& text) {
  auto n = support::yaml::Parse(text);
  EXPECT_TRUE(n.has_value());
  return (*n)->Kind == support::yaml::Kind::Document ? (*n)->Content[0] : *n;
}

const std::string kOut = "/repo/sdk";
// Where a new document lands when no workspace directory exists at or above kOut.
const std::string kDocPath = "/repo/sdk/.vantorel/tests.arazzo.yaml";

// An SDK "Pets" with createPet (a JSON body) and getPet (a path parameter); the examples
// recorded in the lock file are the names in `createExamples` and "ex" for getPet.
struct Fixture {
  ast::testing::Builder b;
  // The tree shares the builder's arena, so types made through `b` belong to the same tree.
  std::shared_ptr<ast::AST> tree = ast::NewAST(b.arena);
  std::shared_ptr<configuration::Config> cfg = std::make_shared<configuration::Config>();
  std::shared_ptr<lf::LockFile> lock = std::make_shared<lf::LockFile>();
  // Held by pointer so that a test can move the files into a second fixture and run again with a
  // changed spec.
  std::unique_ptr<sfs::FS> mem = sfs::NewMemFS();

  // Each name yields a workflow "createPet-<name>", except "test", which yields the bare id
  // "createPet".
  explicit Fixture(std::vector<std::string> createExamples = {"ex"}) {
    ::openapi::arazzo::RegisterTypes();
    // Without this flag ManageArazzoDoc returns none before it looks for a file.
    cfg->Generation.Tests.GenerateTests = true;
    cfg->Generation.Tests.GenerateNewTests = true;
    tree->MainSDK = std::make_shared<ast::SDK>();
    // This name comes back as the x-vantorel-test-group of the generated workflows.
    tree->MainSDK->Type = b.Class("Pets");
    auto* name = b.Field("name", b.Type("string"));
    name->OriginalName = "name";
    ast::TypeDef* pet = b.Class("Pet", {name});

    ast::Operation create;
    create.ID = create.OriginalID = "createPet";
    // A raw pointer into the SDK held by `tree`; it stays valid when the operation is copied into
    // Operations below.
    create.OwningSDK = tree->MainSDK.get();
    create.Request = std::make_shared<ast::Request>();
    create.Request->RequestBody = b.Field("Pet", pet);
    create.Request->RequestBody->Annotations = std::make_shared<ast::Annotations>();
    create.Request->RequestBody->Annotations->push_back(
        ast::MakeAnnotation(ast::RequestAnnotation{.MediaType = "application/json"}));
    create.Request->MatchedContentTypes = {"application/json"};
    create.Request->Examples = std::make_shared<ast::Examples>();
    ast::SubResponse created;
    created.Code = {"200"};
    ast::ResponseBodyContent json;
    json.ContentType = "application/json";
    json.Content = b.Field("body", pet);
    json.Examples = std::make_shared<ast::Examples>();
    for (const auto& e : createExamples) {
      // The trailing comment must not reach the generated payload, which is expected to be just
      // "name: ex".
      create.Request->Examples->push_back(ast::NewExample(e, "", Yaml("name: " + e + " # comment")));
      // Written in flow style and with an `id` that the Pet class lacks; the generated criterion
      // shows both entries as indented JSON.
      json.Examples->push_back(ast::NewExample(e, "", Yaml("{name: " + e + ", id: 1}")));
    }
    // Contents, responses and operations are copied into their parents, so each is filled in
    // before it is added.
    created.Content.push_back(json);
    create.Response.Responses.push_back(created);

    ast::Operation get;
    get.ID = get.OriginalID = "getPet";
    get.OwningSDK = tree->MainSDK.get();
    get.Request = std::make_shared<ast::Request>();
    get.Request->Params = std::make_shared<ast::RequestParams>();
    ast::Param id;
    id.Field = b.Field("ID", b.Type("integer"));
    id.Field->OriginalName = "id";
    id.Examples = std::make_shared<ast::Examples>(ast::Examples{ast::NewExample("ex", "", Yaml("7"))});
    get.Request->Params->PathParams.push_back(id);
    // With no content on this response, getPet's workflow gets a status criterion and nothing
    // about a header or body.
    ast::SubResponse ok;
    ok.Code = {"200"};
    get.Response.Responses.push_back(ok);
    tree->MainSDK->Operations = {create, get};

    // The lock file repeats the example names used in the tree; without this map no workflow is
    // generated at all.
    lock->Examples = seq::New<std::string, std::shared_ptr<lf::ExampleMap>>();
    auto byName = seq::New<std::string, lf::OperationExamples>();
    for (const auto& e : createExamples) {
      lf::OperationExamples entry;
      entry.RequestBody = seq::New<std::string, lf::YamlValue>();
      // The "x" does not appear in the expected output: the payload written comes from the tree's
      // example.
      entry.RequestBody->Set("application/json", Yaml("x"));
      entry.Responses = seq::New<std::string, std::shared_ptr<lf::ValueMap>>();
      // Empty although the response has a body: the expected header and body criteria come from
      // the tree.
      entry.Responses->Set("200", seq::New<std::string, lf::YamlValue>());
      byName->Set(e, entry);
    }
    lock->Examples->Set("createPet", byName);
    auto getExamples = seq::New<std::string, lf::OperationExamples>();
    lf::OperationExamples entry;
    entry.Parameters = std::make_shared<lf::ParameterExamples>();
    entry.Parameters->Path = seq::New<std::string, lf::YamlValue>();
    entry.Parameters->Path->Set("id", Yaml("7"));
    entry.Responses = seq::New<std::string, std::shared_ptr<lf::ValueMap>>();
    entry.Responses->Set("200", seq::New<std::string, lf::YamlValue>());
    getExamples->Set("ex", entry);
    lock->Examples->Set("getPet", getExamples);
    // An Error is true when it holds a failure, so EXPECT_FALSE asserts success here and in the
    // tests below. Just kOut is created, which leaves `.vantorel` for the write to make.
    EXPECT_FALSE(mem->MkdirAll(kOut));
  }

  // The options share the tree, lock file and configuration by pointer, so changes to the lock
  // file in one run are seen by the next.
  ManageArazzoDocOptions Opts(sfs::FS* files = nullptr) {
    return ManageArazzoDocOptions{.OutDir = kOut,
                                  .OpenAPIDocPath = "../openapi.yaml",
                                  .AST = tree,
                                  .FileSystem = files ? files : mem.get(),
                                  .LockFile = lock,
                                  .IsInternalTestSpec = false,
                                  .LoadOnly = false,
                                  .Config = cfg};
  }
  std::string Read(const std::string& path = kDocPath) {
    auto text = mem->ReadFile(path);
    return text ? *text : "<none>";
  }
  std::vector<std::string> Generated() {
    std::vector<std::string> out;
    // Keys takes a callback and goes on for as long as it returns true.
    if (lock->GeneratedTests) lock->GeneratedTests->Keys()([&](const std::string& k) {
        out.push_back(k);
        return true;
      });
    return out;
  }
};

// Needs a loaded document; workflows come in document order, which the tests rely on to tell
// appended ones from kept ones.
std::vector<std::string> Ids(const ArazzoDocumentInfo& info) {
  std::vector<std::string> out;
  for (const auto& wf : info.Doc->Workflows) out.push_back(wf->WorkflowID);
  return out;
}

// Replaces the clock behind Now for its lifetime, so that the timestamp stored in the lock file
// can be compared exactly.
struct FixedClock {
  FixedClock() {
    Now = [] { return std::chrono::system_clock::from_time_t(1767225600); };  // 2026-01-01T00:00:00Z
  }
  // Runs also when an ASSERT leaves the test early, so later tests get the real clock back.
  ~FixedClock() {
    Now = [] { return std::chrono::system_clock::now(); };
  }
};

TEST(DecideRebuild, Table) {
  lf::LockFile lock;
  lock.GeneratedTests = seq::New<std::string, std::string>();
  lock.GeneratedTests->Set("known", "t");
  struct Row {
    std::string id;
    // Unset means the id is left out of the flags, as scanDocument does for a workflow without
    // extensions.
    std::optional<bool> flag;
    bool generateNew;
    // The index of the workflow in the document, -1 when it is not there.
    std::int64_t position;
    RebuildDecision want;
  };
  using D = RebuildDecision;
  // A true flag wins even with generateNew off: Replace at position 3, Append at -1. A false flag
  // skips. With no flag, an id is appended only if it is new, not in the document and generateNew
  // is on; a known id at -1 is skipped, so a workflow deleted by hand does not come back.
  const std::vector<Row> rows = {
      {"known", true, false, 3, D::Replace},   {"known", true, false, -1, D::Append},
      {"known", false, true, 3, D::Skip},      {"known", std::nullopt, true, 3, D::Skip},
      {"known", std::nullopt, true, -1, D::Skip},
      {"new", true, false, 2, D::Replace},     {"new", false, true, 2, D::Skip},
      {"new", std::nullopt, true, -1, D::Append}, {"new", std::nullopt, false, -1, D::Skip},
      // A same-id workflow without extensions is the user's and stays.
      {"new", std::nullopt, true, 0, D::Skip},
  };
  for (const auto& r : rows) {
    RebuildFlags flags;
    if (r.flag) flags[r.id] = *r.flag;
    EXPECT_EQ(decideRebuild(lock, flags, r.id, r.position, r.generateNew), r.want)
        << r.id << " " << (r.flag ? (*r.flag ? "true" : "false") : "absent") << " " << r.generateNew << " " << r.position;
  }
}

TEST(FormatRFC3339, UTCAndOffsets) {
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv; after this `saved` serves just
  // to tell unset from set.
  const std::string keep = saved ? saved : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // A zero offset is written as "Z", not "+00:00".
  EXPECT_EQ(FormatRFC3339(std::chrono::system_clock::from_time_t(1767225600)), "2026-01-01T00:00:00Z");
  // In a POSIX TZ value the number counts hours west of UTC, so EST5 gives the offset -05:00 and
  // midnight UTC falls on 19:00 of the day before.
  setenv("TZ", "EST5", 1);
  tzset();
  EXPECT_EQ(FormatRFC3339(std::chrono::system_clock::from_time_t(1767225600)), "2025-12-31T19:00:00-05:00");
  if (saved) setenv("TZ", keep.c_str(), 1);
  else unsetenv("TZ");
  // The C library has to read TZ again, or later tests would run with the zone set above.
  tzset();
}

TEST(ManageArazzoDoc, TestsOffOrNothingToWrite) {
  Fixture f;
  Capture cap;
  f.cfg->Generation.Tests.GenerateTests = false;
  auto off = ManageArazzoDoc(cap.ctx, f.Opts());
  ASSERT_TRUE(off.has_value()) << off.error().Message();
  EXPECT_FALSE(*off);
  EXPECT_FALSE(f.mem->Exists(kDocPath));
  // The switch is checked before the lock file's map is created, so the map is still null.
  EXPECT_FALSE(f.lock->GeneratedTests);

  // No examples recorded: no workflows, no file.
  Fixture none;
  // The tree still has its examples, which shows that those alone produce no tests.
  none.lock->Examples.reset();
  auto empty = ManageArazzoDoc(cap.ctx, none.Opts());
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(*empty);
  EXPECT_FALSE(none.mem->Exists(kDocPath));
}

TEST(ManageArazzoDoc, CreatesTheDocumentAndRecordsTests) {
  FixedClock clock;
  Fixture f({"ex", "test"});
  Capture cap;
  auto info = ManageArazzoDoc(cap.ctx, f.Opts());
  ASSERT_TRUE(info.has_value()) << info.error().Message();
  ASSERT_TRUE(*info && (*info)->Doc);
  EXPECT_EQ((*info)->Location, "");  // there was none at first
  // Workflows follow the order of the operations and, within one, of its examples.
  EXPECT_EQ(Ids(**info), (std::vector<std::string>{"createPet-ex", "createPet", "getPet-ex"}));
  EXPECT_EQ(f.Generated(), (std::vector<std::string>{"createPet-ex", "createPet", "getPet-ex"}));
  EXPECT_EQ(f.lock->GeneratedTests->GetOrZero("createPet"), FormatRFC3339(Now()));
  EXPECT_TRUE(cap.Logged(kDocPath + " updated")) << cap.Log();
  const std::string text = f.Read();
  EXPECT_EQ(text.substr(0, text.find("workflows:")),
            "arazzo: 1.0.1\ninfo:\n  title: Test Suite\n  summary: Created from ../openapi.yaml\n  version: 0.0.1\n"
            "sourceDescriptions:\n  - name: ___openapi_yaml\n    url: " + std::string(PlaceholderSourceURL) +
                "\n    type: openapi\n");
  // getPet-ex is the last workflow, so the rest of the text belongs to it.
  const std::string get = text.substr(text.find("  - workflowId: getPet-ex"));
  EXPECT_EQ(get,
            "  - workflowId: getPet-ex\n    steps:\n      - stepId: test\n        operationId: getPet\n"
            "        parameters:\n          - name: id\n            in: path\n            value: 7\n"
            "        successCriteria:\n          - condition: $statusCode == 200\n"
            "    x-vantorel-test-group: Pets\n    x-vantorel-test-rebuild: true\n");
  // The newline in the second search string keeps it from matching "createPet-ex"; the length is
  // the start of that next workflow minus the start of this one.
  const std::string create = text.substr(text.find("  - workflowId: createPet-ex"), text.find("  - workflowId: createPet\n") -
                                                                                         text.find("  - workflowId: createPet-ex"));
  EXPECT_EQ(create,
            "  - workflowId: createPet-ex\n    steps:\n      - stepId: test\n        operationId: createPet\n"
            "        requestBody:\n          contentType: application/json\n          payload:\n            name: ex\n"
            "        successCriteria:\n          - condition: $statusCode == 200\n"
            "          - condition: $response.header.Content-Type == application/json\n"
            "          - context: $response.body\n            condition: |\n              {\n"
            "                \"name\": \"ex\",\n                \"id\": 1\n              }\n            type: simple\n"
            "    x-vantorel-test-group: Pets\n    x-vantorel-test-rebuild: true\n");

  // A second run with nothing changed writes the same bytes, and finds the document.
  auto again = ManageArazzoDoc(cap.ctx, f.Opts());
  // Every workflow is marked for rebuild, so this run replaces each with an equal one.
  ASSERT_TRUE(again.has_value()) << again.error().Message();
  // Filled this time, because Location is the path found at the start of a run.
  EXPECT_EQ((*again)->Location, kDocPath);
  EXPECT_EQ(f.Read(), text);
}

TEST(ManageArazzoDoc, HandEditsStay) {
  Fixture f;
  Capture cap;
  ASSERT_TRUE(ManageArazzoDoc(cap.ctx, f.Opts()).has_value());
  std::string text = f.Read();
  // A comment; the generated createPet-ex taken over by hand (flag false, a summary added);
  // a hand-written workflow calling createPet; one of a generated id without extensions.
  const std::string head = "  - workflowId: createPet-ex\n";
  auto at = text.find(head);
  text.replace(at, head.size(), "  # kept by hand\n" + head + "    summary: mine\n");
  const std::string flag = "x-vantorel-test-rebuild: true";
  // The first match belongs to createPet-ex, the first workflow in the document.
  at = text.find(flag);
  text.replace(at, flag.size(), "x-vantorel-test-rebuild: false");
  // The workflows list ends the document, so entries with the same indentation can simply be
  // appended to the text.
  text += "  - workflowId: mine\n    steps:\n      - stepId: s\n        operationId: createPet\n"
          "  - workflowId: getPet-other\n    steps:\n      - stepId: s\n        operationId: listAll\n";
  ASSERT_FALSE(f.mem->WriteFile(kDocPath, text));

  // New examples: createPet's default one (not added: a step calls createPet), getPet's
  // "other" (the hand-written workflow holds its id) and "third" (added).
  Fixture next({"ex", "test"});
  // Files and recorded tests move over while the spec is new, as when a target is generated again
  // after its API changed.
  next.mem = std::move(f.mem);
  next.lock->GeneratedTests = f.lock->GeneratedTests;
  // A shared pointer to the map inside the lock file, so setting entries here changes what the
  // next run reads.
  auto getEntries = next.lock->Examples->GetOrZero("getPet");
  getEntries->Set("other", getEntries->GetOrZero("ex"));
  getEntries->Set("third", getEntries->GetOrZero("ex"));
  // Operation 1 is getPet. The new names go into the tree as well as the lock file, with the
  // values 8 and 9 to be used as parameters.
  auto& getExamples = *next.tree->MainSDK->Operations[1].Request->Params->PathParams[0].Examples;
  getExamples.push_back(ast::NewExample("other", "", Yaml("8")));
  getExamples.push_back(ast::NewExample("third", "", Yaml("9")));
  Capture cap2;
  auto info = ManageArazzoDoc(cap2.ctx, next.Opts());
  ASSERT_TRUE(info.has_value()) << info.error().Message();
  EXPECT_EQ(Ids(**info), (std::vector<std::string>{"createPet-ex", "getPet-ex", "mine", "getPet-other", "getPet-third"}));
  const std::string written = next.Read();
  // The old text must be an exact prefix of the new one: edits, comments and order are untouched,
  // and the added workflow comes strictly after them.
  EXPECT_EQ(written.substr(0, text.size()), text);
  EXPECT_EQ(written.substr(text.size()).rfind("  - workflowId: getPet-third\n", 0), 0u) << written;
  EXPECT_TRUE(cap2.Logged("skipping test other as workflow getPet-other is not marked x-vantorel-test-rebuild: true"))
      << cap2.Log();
  EXPECT_TRUE(next.lock->GeneratedTests->Has("createPet"));  // recorded from mine's step
  // A skipped test is not recorded as generated.
  EXPECT_FALSE(next.lock->GeneratedTests->Has("getPet-other"));

  // A third run with nothing changed writes the same bytes.
  Capture cap3;
  ASSERT_TRUE(ManageArazzoDoc(cap3.ctx, next.Opts()).has_value());
  EXPECT_EQ(next.Read(), written);
}

TEST(ManageArazzoDoc, FoundInAParentAndLoadOnly) {
  Fixture f;
  Capture cap;
  ASSERT_FALSE(f.mem->MkdirAll("/repo/.vantorel"));
  // One level above kOut, so it is found just by searching upwards.
  const std::string parent = "/repo/.vantorel/tests.arazzo.yaml";
  const std::string existing =
      "arazzo: 1.0.0\ninfo: {title: Mine, version: '1'}\nsourceDescriptions:\n  - {name: api, url: ./a.yaml, type: openapi}\n"
      "workflows:\n  - workflowId: w\n    steps:\n      - {stepId: s, operationId: getPet}\n";
  ASSERT_FALSE(f.mem->WriteFile(parent, existing));

  auto opts = f.Opts();
  opts.LoadOnly = true;
  auto loaded = ManageArazzoDoc(cap.ctx, opts);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ((*loaded)->Location, parent);
  EXPECT_EQ(Ids(**loaded), std::vector<std::string>{"w"});
  // LoadOnly leaves the lock file alone as well as the document.
  EXPECT_FALSE(f.lock->GeneratedTests);
  EXPECT_EQ(*f.mem->ReadFile(parent), existing);

  auto info = ManageArazzoDoc(cap.ctx, f.Opts());
  ASSERT_TRUE(info.has_value()) << info.error().Message();
  // "w" has no extensions and stays in front. Its step calls getPet, which records the id "getPet"
  // but does not stop "getPet-ex" from being added.
  EXPECT_EQ(Ids(**info), (std::vector<std::string>{"w", "createPet-ex", "getPet-ex"}));
  // The document found in the parent is updated in place; no second one appears under the output
  // directory.
  EXPECT_FALSE(f.mem->Exists(kDocPath));
  EXPECT_NE(f.mem->ReadFile(parent)->find("workflowId: createPet-ex"), std::string::npos);
}

TEST(ManageArazzoDoc, ParseErrorsAndFindings) {
  Fixture f;
  Capture cap;
  ASSERT_FALSE(f.mem->MkdirAll(kOut + "/.vantorel"));
  // The unclosed bracket makes this a parse error, which ends the run before anything is written.
  ASSERT_FALSE(f.mem->WriteFile(kDocPath, "arazzo: [\n"));
  auto broken = ManageArazzoDoc(cap.ctx, f.Opts());
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().Message().rfind("failed to unmarshal Arazzo document: ", 0), 0u) << broken.error().Message();
  EXPECT_EQ(*f.mem->ReadFile(kDocPath), "arazzo: [\n");

  // A finding on the first load is logged, and the run goes on (the rewritten document then
  // still has it, which fails the check after writing).
  const std::string noInfo = "arazzo: 1.0.0\nsourceDescriptions:\n  - {name: api, url: ./a.yaml, type: openapi}\n"
                             "workflows:\n  - workflowId: w\n    steps:\n      - {stepId: s, operationId: getPet}\n";
  // Lacking `info` is a validation finding, not a parse error, so loading succeeds and the run
  // reaches the write.
  ASSERT_FALSE(f.mem->WriteFile(kDocPath, noInfo));
  Capture cap2;
  auto findings = ManageArazzoDoc(cap2.ctx, f.Opts());
  ASSERT_FALSE(findings.has_value());
  EXPECT_EQ(findings.error().Message(), "failed to validate arazzo doc");
  EXPECT_TRUE(cap2.Logged("arazzo validation error"));
  EXPECT_GE(cap2.Count(), 1u);
}

// The operating system's file system under a path, whose atomic write can be made to fail and
// whose plain write must never be used for the document.
class FailingFS final : public sfs::FS {
 public:
  // Keeps a reference, so the wrapped file system must outlive this one.
  explicit FailingFS(sfs::FS& inner) : inner_(inner) {}
  // The flags are read on each call, so a test can switch a failure on and off between runs on one
  // object.
  bool failAtomic = false;
  bool failStat = false;
  int plainWrites = 0;
  support::Result<std::unique_ptr<sfs::File>> Open(std::string_view p) override { return inner_.Open(p); }
  support::Error WriteFile(std::string_view p, std::string_view d, std::uint32_t m) override {
    // Counts the call and still performs it, so an unwanted plain write shows up in the counter
    // and not as an error.
    ++plainWrites;
    return inner_.WriteFile(p, d, m);
  }
  support::Error WriteFileAtomic(std::string_view p, std::string_view d, std::uint32_t m) override {
    if (failAtomic) return support::New("disk full");
    return inner_.WriteFileAtomic(p, d, m);
  }
  support::Result<sfs::FileInfo> Stat(std::string_view p) override {
    // Not ErrNotExist, so findTestArazzoDoc cannot take it for an absent file.
    if (failStat) return std::unexpected(support::New("permission denied"));
    return inner_.Stat(p);
  }
  support::Result<sfs::FileInfo> Lstat(std::string_view p) override { return inner_.Lstat(p); }
  support::Result<std::vector<sfs::FileInfo>> ReadDir(std::string_view p) override { return inner_.ReadDir(p); }
  support::Error Mkdir(std::string_view p, std::uint32_t m) override { return inner_.Mkdir(p, m); }
  support::Error Remove(std::string_view p) override { return inner_.Remove(p); }
  support::Error RemoveAll(std::string_view p) override { return inner_.RemoveAll(p); }
  support::Error Rename(std::string_view a, std::string_view b) override { return inner_.Rename(a, b); }
  support::Error Symlink(std::string_view a, std::string_view b) override { return inner_.Symlink(a, b); }
  support::Result<std::string> Readlink(std::string_view p) override { return inner_.Readlink(p); }
  std::string TempDir() override { return inner_.TempDir(); }

 private:
  sfs::FS& inner_;
};

TEST(ManageArazzoDoc, AFailedWriteLosesNothing) {
  Fixture f;
  Capture cap;
  ASSERT_TRUE(ManageArazzoDoc(cap.ctx, f.Opts()).has_value());
  std::string text = f.Read();
  text.insert(0, "# my notes\n");
  // Removed first so that the next write creates the file with mode 0600, which the last check
  // expects to find again.
  ASSERT_FALSE(f.mem->Remove(kDocPath));
  ASSERT_FALSE(f.mem->WriteFile(kDocPath, text, 0600));
  FailingFS failing(*f.mem);
  // Loading, generating and marshalling still work; just the final replacement of the file fails.
  failing.failAtomic = true;
  auto failed = ManageArazzoDoc(cap.ctx, f.Opts(&failing));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "failed to open " + kDocPath + " for writing: disk full");
  EXPECT_EQ(f.Read(), text);
  // A failed atomic write must not fall back to a plain one, which could leave half a file.
  EXPECT_EQ(failing.plainWrites, 0);

  // A lookup that fails for another reason than absence stops the run.
  failing.failAtomic = false;
  failing.failStat = true;
  auto lookup = ManageArazzoDoc(cap.ctx, f.Opts(&failing));
  ASSERT_FALSE(lookup.has_value());
  EXPECT_EQ(lookup.error().Message().rfind("failed to find test arazzo doc: ", 0), 0u) << lookup.error().Message();
  EXPECT_EQ(f.Read(), text);

  failing.failStat = false;
  ASSERT_TRUE(ManageArazzoDoc(cap.ctx, f.Opts(&failing)).has_value());
  // The note at the top survives the rewrite, as the workflows are replaced by equal ones.
  EXPECT_EQ(f.Read(), text);
  // The mode is kept although writeArazzoDoc passes 0666.
  EXPECT_EQ(f.mem->Stat(kDocPath)->Mode, 0600u);
}

}  // namespace document_test
}  // namespace generator::tests
