/*
 * Runs the builder's example pass with a fake script engine and checks what ends up in the AST and
 * in the lock file. The fixture builds a small tree by hand; a test may load a stored set and
 * choose the function that answers for the script. The fake engines log their calls in one list,
 * so a test can check their order, or that no engine was asked for. Two further tests cover how an
 * example's value is found and how an example is merged into a list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/lockfile/lockfile.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_test_util.h"
#include "openapi/openapi/example.h"
#include "support/js/js.h"
#include "support/yaml/yaml.h"

namespace generator::generate {
namespace examples_precalculate_test {

namespace js = support::js;
namespace lf = config::lockfile;

// A script engine whose "getPrecalculatedExamples" is the test's function.
class ExamplesEngine final : public ScriptEngine {
 public:
  using Fn = std::function<support::Result<js::HostValue>(std::span<const js::HostValue>)>;
  // `calls` is borrowed from the ExamplesTemplates that makes the engine, so the log can still be
  // read once the engine is gone. The templates object must outlive the engine.
  ExamplesEngine(Fn fn, std::vector<std::string>* calls) : fn_(std::move(fn)), calls_(calls) {}
  support::Error Init(const support::Context&, const GlobalContext& global) override {
    calls_->push_back(global.AST ? "init with AST" : "init");
    return {};
  }
  support::Error RunScript(const support::Context&, std::string_view path) override {
    calls_->push_back("script " + std::string(path));
    return {};
  }
  support::Result<js::HostValue> RunFunction(const support::Context&, std::string_view name,
                                             std::span<const js::HostValue> args) override {
    calls_->push_back("call " + std::string(name));
    // The name is only logged, not checked: a call of another function would also reach `fn_` and
    // show up in the log.
    return fn_(args);
  }

 private:
  Fn fn_;
  std::vector<std::string>* calls_;
};

// Gives out a new engine per request, with a copy of `fn` as it stands at that moment. A test
// therefore sets `fn` before it runs the pass, and may set another one before the next run.
class ExamplesTemplates final : public TemplateEngine {
 public:
  ExamplesEngine::Fn fn;
  std::vector<std::string> calls;
  support::Result<std::unique_ptr<ScriptEngine>> NewEngine(const support::Context&, const types::Target&,
                                                           const TemplateConfig&) override {
    calls.push_back("engine");
    return std::unique_ptr<ScriptEngine>(std::make_unique<ExamplesEngine>(fn, &calls));
  }
  support::Error Render(const support::Context&, const types::Target&, const TemplateConfig&,
                        const GlobalContext&) override {
    return {};
  }
};

// The top value of the text, taken from below the document node. The text must parse and hold at
// least one value.
support::yaml::NodePtr YAML(const std::string& text) {
  auto doc = support::yaml::Parse(text);
  EXPECT_TRUE(doc.has_value());
  return (*doc)->Content.front();
}

// The one operation sits in a child SDK, not in the main one, so its examples change only if the
// pass descends into SubSDKs.
struct PreCalculatedExamplesTest : buildertest::BuilderTest {
  std::shared_ptr<ExamplesTemplates> templates = std::make_shared<ExamplesTemplates>();
  std::shared_ptr<ast::AST> tree;
  ast::Operation* op = nullptr;

  void SetUp() override {
    // The document has no paths: the tree under test is built by hand below, not from this text.
    Load("openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n");
    g->services.Templates = templates;
    g->lockFile = lf::New();
    tree = ast::NewAST(std::make_shared<ast::Arena>());
    tree->MainSDK = std::make_shared<ast::SDK>();
    auto child = std::make_shared<ast::SDK>();
    ast::Operation o;
    o.ID = "GetPet";
    // Stored sets are looked up by OriginalID. ID is spelled differently, so a lookup by the wrong
    // field would find nothing.
    o.OriginalID = "getPet";
    o.Request = std::make_shared<ast::Request>();
    o.Request->RequestBody = Field("body");
    o.Request->Examples = std::make_shared<ast::Examples>(ast::Examples{ast::NewExample("doc", "", YAML("1"))});
    o.Request->Params = std::make_shared<ast::RequestParams>();
    ast::Param limit;
    limit.Field = Field("Limit");
    // Parameters are matched by this name; "Limit" in Name would not match the stored "limit".
    limit.Field->OriginalName = "limit";
    // "first" also occurs in the stored set and gets replaced, while "other" does not and must
    // survive.
    limit.Examples = std::make_shared<ast::Examples>(
        ast::Examples{ast::NewExample("first", "from the document", YAML("5")), ast::NewExample("other", "", YAML("6"))});
    o.Request->Params->QueryParams.push_back(limit);
    // One content list shared by two statuses, as one content record gives it.
    auto shared = std::make_shared<ast::Examples>();
    // The third response has no list at all, so an example for it would need a list made first.
    o.Response.Responses = {Sub({"200"}, shared), Sub({"404"}, shared), Sub({"4XX"}, nullptr)};
    child->Operations.push_back(o);
    tree->MainSDK->SubSDKs.push_back(child);
    // Taken from the vector after the push, because the vector holds a copy of `o`. Adding another
    // operation to the child could move that copy and leave the pointer dangling.
    op = &child->Operations.front();
  }
  // The field lives in the tree's arena, so `tree` must be made before the first call.
  ast::FieldDef* Field(const std::string& name) {
    ast::FieldDef* f = tree->GetArena().New<ast::FieldDef>();
    f->Name = name;
    return f;
  }
  static ast::SubResponse Sub(std::vector<std::string> codes, std::shared_ptr<ast::Examples> examples) {
    ast::SubResponse s;
    s.Code = std::move(codes);
    s.Content.push_back(ast::ResponseBodyContent{.ContentType = "application/json", .Examples = std::move(examples)});
    return s;
  }
  // Replaces the whole lock file, so it has to come after SetUp, which installs a new one. A
  // failed assertion leaves only this helper, not the calling test.
  void Stored(const std::string& yaml) {
    auto lock = lf::Load(yaml);
    ASSERT_TRUE(lock.has_value()) << lock.error().Message();
    g->lockFile = *lock;
  }
  // A null list and an empty one both give no names, so a check with empty() accepts either.
  static std::vector<std::string> Names(const std::shared_ptr<ast::Examples>& list) {
    std::vector<std::string> out;
    if (list)
      for (const auto& e : *list) out.push_back(e ? e->Name() : "<null>");
    return out;
  }
  static std::string Value(const std::shared_ptr<ast::Examples>& list, const std::string& name) {
    if (!list) return "<none>";
    auto e = ast::FindByName(*list, name);
    if (!e || !e->Value) return "<none>";
    auto text = e->ToString();
    return text ? *text : "<error>";
  }
};

// Besides plain matches, the set has a second body type, a parameter the operation lacks and an
// operation the tree lacks. "first" has a response for 404 only.
inline const char* kStored =
    "examplesVersion: 1.0.2\n"
    "examples:\n"
    "  getPet:\n"
    "    first:\n"
    "      parameters:\n"
    "        query: {limit: 10}\n"
    "      requestBody:\n"
    "        application/json: {name: a}\n"
    "        application/xml: <a/>\n"
    "      responses:\n"
    "        '404': {application/json: {code: 404}}\n"
    "    added:\n"
    "      parameters:\n"
    "        query: {limit: 20, unknown: 1}\n"
    "  unknownOp:\n"
    "    x: {requestBody: {application/json: 1}}\n";

// The script returns the very handle it was given, which lets the test compare the stored set by
// address.
TEST_F(PreCalculatedExamplesTest, TheScriptsSetIsStoredAndApplied) {
  Stored(kStored);
  const lf::Examples* seen = nullptr;
  templates->fn = [&](std::span<const js::HostValue> args) -> support::Result<js::HostValue> {
    EXPECT_EQ(args.size(), 2u);
    EXPECT_TRUE(args[0].AsObject() && args[0].AsObject()->ref.As<ast::SDK>()) << "the main SDK";
    const js::HostObject* stored = args[1].AsObject();
    EXPECT_TRUE(stored);
    seen = stored ? stored->ref.As<lf::Examples>() : nullptr;
    return args[1];
  };
  ASSERT_FALSE(builder->preCalculateExamples(ctx, tree.get()));
  EXPECT_EQ(templates->calls, (std::vector<std::string>{"engine", "init with AST", "script examples.ts",
                                                        "call getPrecalculatedExamples"}));
  ASSERT_TRUE(seen);
  // The pass keeps its own pointer when the returned object is the set it passed in; a different
  // object would be copied.
  EXPECT_EQ(seen, g->lockFile->Examples.get()) << "the stored set as the script returned it";
  EXPECT_TRUE(g->lockFile->Examples->Has("unknownOp")) << "entries matching no operation are kept";
  EXPECT_EQ(g->lockFile->ExamplesVersion, "1.0.2");

  // The request body: the first content type's value, a new name appended after the document's.
  EXPECT_EQ(Names(op->Request->Examples), (std::vector<std::string>{"doc", "first"}));
  // The value under application/xml is ignored, since only the first content type counts.
  EXPECT_EQ(Value(op->Request->Examples, "first"), "{\n\"name\": \"a\"\n}");
  // A parameter example of the document's name is replaced in place.
  const auto& limit = op->Request->Params->QueryParams.front().Examples;
  // "added" goes to the end, and the stored parameter "unknown" is skipped because no query
  // parameter has that name.
  EXPECT_EQ(Names(limit), (std::vector<std::string>{"first", "other", "added"}));
  EXPECT_EQ(Value(limit, "first"), "10");
  // Replacing swaps the whole example, not just its value, so the document's description is gone
  // too.
  EXPECT_EQ(ast::FindByName(*limit, "first")->Description, "");
  EXPECT_EQ(Value(limit, "added"), "20");
  // "404" reaches the sub-response whose codes hold it, not the "4XX" one, nor the "200" one
  // that shares its content list.
  const auto& subs = op->Response.Responses;
  EXPECT_EQ(Value(subs[1].Content[0].Examples, "first"), "{\n\"code\": 404\n}");
  EXPECT_TRUE(Names(subs[0].Content[0].Examples).empty());
  EXPECT_TRUE(Names(subs[2].Content[0].Examples).empty());
}

// Both an older version and a missing one must keep the stored set from the script.
TEST_F(PreCalculatedExamplesTest, ASetOfAnotherVersionIsNotHandedOn) {
  for (const std::string version : {"1.0.1", ""}) {
    SCOPED_TRACE(version);
    // Each round needs a new tree and lock file, as the previous round has changed the lock file.
    SetUp();
    // Cuts the version line off the stored text by its length and puts the round's own line, or
    // none, in front. Only the version differs from the set accepted above.
    Stored((version.empty() ? std::string() : "examplesVersion: " + version + "\n") +
           std::string(kStored).substr(std::string("examplesVersion: 1.0.2\n").size()));
    bool null = false;
    templates->fn = [&](std::span<const js::HostValue> args) -> support::Result<js::HostValue> {
      null = args[1].IsNull();
      auto fresh = std::make_shared<lf::Examples>();
      fresh->Init();
      // The handle shares ownership of `fresh`, so the set outlives this function and is still
      // alive when the pass reads it.
      return js::HostValue(js::HostObject::Shared(support::reflect::AnyRef::Of(*fresh), fresh));
    };
    ASSERT_FALSE(builder->preCalculateExamples(ctx, tree.get()));
    EXPECT_TRUE(null);
    EXPECT_EQ(g->lockFile->ExamplesVersion, "1.0.2");
    ASSERT_TRUE(g->lockFile->Examples);
    EXPECT_EQ(g->lockFile->Examples->Len(), 0);
    // An empty set is a valid answer: it is stored, and the document's examples stay as they were.
    EXPECT_EQ(Names(op->Request->Examples), std::vector<std::string>{"doc"});
  }
}

TEST_F(PreCalculatedExamplesTest, TheMockServerAppliesTheStoredSetWithoutAScript) {
  g->target.Target = "mockserver";
  Stored(kStored);
  // Marshalled before the run, because the pass writes to the same lock file object.
  auto before = lf::Marshal(*g->lockFile);
  ASSERT_FALSE(builder->preCalculateExamples(ctx, tree.get()));
  EXPECT_TRUE(templates->calls.empty());
  EXPECT_EQ(Names(op->Request->Examples), (std::vector<std::string>{"doc", "first"}));
  EXPECT_EQ(*lf::Marshal(*g->lockFile), *before) << "written back unchanged";

  // A stored set of another version is dropped.
  SetUp();
  g->target.Target = "mockserver";
  Stored("examplesVersion: 0.9.0\nexamples:\n  getPet:\n    first: {requestBody: {application/json: 1}}\n");
  ASSERT_FALSE(builder->preCalculateExamples(ctx, tree.get()));
  // With no script to compute a new set, the refused one is replaced by null, yet the version
  // still moves to the current one.
  EXPECT_FALSE(g->lockFile->Examples && g->lockFile->Examples->Len() > 0);
  EXPECT_EQ(g->lockFile->ExamplesVersion, "1.0.2");
  EXPECT_EQ(Names(op->Request->Examples), std::vector<std::string>{"doc"});
}

// The 7 stands where a map of examples belongs, which costs the operation its whole entry. "other"
// is kept although no operation has that ID.
TEST_F(PreCalculatedExamplesTest, UnreadableStoredEntriesAreDroppedWithAWarning) {
  g->target.Target = "mockserver";
  Stored("examplesVersion: 1.0.2\nexamples:\n  getPet:\n    first: 7\n  other:\n    ok: {requestBody: {application/json: 1}}\n");
  ASSERT_FALSE(builder->preCalculateExamples(ctx, tree.get()));
  ASSERT_TRUE(g->lockFile->Examples);
  EXPECT_FALSE(g->lockFile->Examples->Has("getPet"));
  EXPECT_TRUE(g->lockFile->Examples->Has("other"));
  auto warnings = Warnings();
  // One warning per dropped operation, naming it in quotes.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("\"getPet\""), std::string::npos) << warnings[0];
}

// The lock file is written as the last step and the tree is filled after the script has answered,
// so a failing script changes neither.
TEST_F(PreCalculatedExamplesTest, ScriptFailuresAreReturnedAndLeaveTheLockFileAlone) {
  Stored(kStored);
  templates->fn = [](std::span<const js::HostValue>) -> support::Result<js::HostValue> {
    // A string is no host object, so no set can be taken from it and the error names the type
    // received.
    return js::HostValue(std::string("nope"));
  };
  support::Error err = builder->preCalculateExamples(ctx, tree.get());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "invalid type returned from getPrecalculatedExamples: string");
  EXPECT_TRUE(g->lockFile->Examples->Has("unknownOp"));
  EXPECT_EQ(Names(op->Request->Examples), std::vector<std::string>{"doc"});

  templates->fn = [](std::span<const js::HostValue>) -> support::Result<js::HostValue> {
    return std::unexpected(support::New("script failed"));
  };
  err = builder->preCalculateExamples(ctx, tree.get());
  ASSERT_TRUE(err);
  // An error from the script call itself comes back without added text.
  EXPECT_EQ(err.Message(), "script failed");

  // No AST: nothing to do, the lock file untouched.
  g->lockFile->ExamplesVersion = "0.1";
  EXPECT_FALSE(builder->preCalculateExamples(ctx, nullptr));
  EXPECT_EQ(g->lockFile->ExamplesVersion, "0.1");
}

// The order is data value, value, then serialised text. A null pointer in a case leaves that field
// unset.
TEST(ExampleValuesTest, ResolvesTheValueOfAnExampleObject) {
  struct Case {
    std::string name;
    const char* dataValue;
    const char* value;
    std::optional<std::string> serialized;
    std::string want;  // the value as JSON text, or "<none>"
  } cases[] = {
      {"data value wins", "1", "2", std::nullopt, "1"},
      {"value", nullptr, "2", std::string("3"), "2"},
      {"serialised JSON object", nullptr, nullptr, std::string(R"({"a": [1, 2]})"), "{\n\"a\": [\n1,\n2\n]\n}"},
      {"serialised text that does not parse", nullptr, nullptr, std::string("{a: [1"), "<none>"},
      {"an empty serialised text", nullptr, nullptr, std::string(""), "<none>"},
      {"a serialised text of comments only", nullptr, nullptr, std::string("# nothing"), "<none>"},
      {"nothing", nullptr, nullptr, std::nullopt, "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    oas::Example ex;
    if (c.dataValue) ex.DataValue = YAML(c.dataValue);
    if (c.value) ex.Value = YAML(c.value);
    ex.SerializedValue = c.serialized;
    // Set in every case, including those that expect no value, to show that an external address is
    // not followed.
    ex.ExternalValue = "https://example.com/never-read.json";
    support::yaml::NodePtr got = resolveExampleValue(&ex);
    if (c.want == "<none>") {
      EXPECT_FALSE(got);
    } else {
      ASSERT_TRUE(got);
      // Compared as JSON text, so that it does not matter which field or notation the value came
      // from.
      auto json = ast::YAMLToJSON(got.get());
      ASSERT_TRUE(json.has_value());
      EXPECT_EQ(*json, c.want);
    }
  }
  EXPECT_FALSE(resolveExampleValue(nullptr));
}

// After the second "a" the list is "a", "b". The null example is appended as a third entry, and
// the last call replaces it because both count as named "", which leaves three.
TEST(ExampleValuesTest, UpdateReplacesTheFirstOfTheSameNameOrAppends) {
  auto list = updateExamples(nullptr, ast::NewExample("a", "", nullptr));
  list = updateExamples(list, ast::NewExample("b", "", nullptr));
  list = updateExamples(list, ast::NewExample("a", "second", nullptr));
  list = updateExamples(list, nullptr);  // an absent example counts as the empty name
  list = updateExamples(list, ast::NewExample("", "named nothing", nullptr));
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0]->Description, "second");
  EXPECT_EQ((*list)[1]->Name(), "b");
  EXPECT_EQ((*list)[2]->Description, "named nothing");
}

}  // namespace examples_precalculate_test
}  // namespace generator::generate
