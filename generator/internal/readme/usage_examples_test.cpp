/*
 * Builds small SDK trees in memory and checks which operations are picked as usage examples, in
 * what order and with which example overrides. `Tree::Add` turns an `OpSpec` into an operation
 * stored in its SDK, and tests that need more edit that operation through the returned reference.
 * The selection functions then run on the root SDK, and `IDs` reduces their contexts to operation
 * IDs that are compared with an expected list. Contexts and references point into the SDKs, so the
 * shared pointers from `NewSDK` have to stay alive until the last check.
 */
#include "generator/internal/readme/usage_examples.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/extensions/retries.h"

namespace generator::readme {
namespace {

using ast::Operation;
using ast::SDK;
using ast::UsageExampleScope;

// The defaults describe a plain GET operation that is not deprecated, so a test names only what
// matters to it. Designated initializers must follow the order of these fields, so moving a field
// breaks the calls that set it along with others.
struct OpSpec {
  std::string id;
  std::string method = "get";
  bool deprecated = false;
  bool paginated = false;
  bool errorWithContent = false;
  bool ownSecurity = false;
  bool ownServers = false;
  // An unset value means no extension at all, while an empty list means the extension without
  // tags. The second still makes an operation preferred, as `subPreferred` shows below.
  std::optional<std::vector<std::string>> usageTags{};  // present: carries the usage-example extension
};

class Tree {
 public:
  ast::testing::Builder b;

  // Each frame is a pair of type and identifier. The pair {"group", "payments"} on an SDK named
  // Refunds is what makes its qualified name "payments.Refunds".
  std::shared_ptr<SDK> NewSDK(std::string name, std::vector<std::pair<std::string, std::string>> frames = {}) {
    auto sdk = std::make_shared<SDK>();
    sdk->Type = b.Custom("class", std::move(name), "sdk", std::move(frames));
    // A 33rd operation in one SDK would reallocate the vector and leave earlier results of `Add`
    // dangling.
    sdk->Operations.reserve(32);  // the tests hold references to operations while adding more
    return sdk;
  }

  // Returns the element stored in the SDK, not the local one. Extensions, comments, the request
  // and its parameters are allocated whatever the spec says, so tests can write through them
  // without null checks.
  Operation& Add(SDK& sdk, const OpSpec& spec) {
    Operation op;
    op.ID = spec.id;
    op.Method = spec.method;
    op.Extensions = std::make_shared<ast::OperationExtensions>();
    if (spec.usageTags) op.Extensions->UsageExample = std::make_shared<ast::UsageExampleConfig>(
                            ast::UsageExampleConfig{.Title = spec.id, .Tags = *spec.usageTags});
    if (spec.paginated) op.Extensions->Pagination = std::make_shared<ast::Pagination>();
    op.Comments = std::make_shared<ast::Comment>();
    op.Comments->Deprecated = spec.deprecated;
    ast::SubResponse ok;
    ok.Code = {"200"};
    op.Response.Responses.push_back(ok);
    // The "errors" filter accepts this combination, an error response that has content. In the
    // scope cases only `p3` has it, so "errors" yields `p3` and "!errors" drops it.
    if (spec.errorWithContent) {
      ast::SubResponse err;
      err.Code = {"4XX"};
      err.Error = true;
      err.Content.push_back(ast::ResponseBodyContent{.SerializationMethod = "json", .ContentType = "application/json"});
      op.Response.Responses.push_back(err);
    }
    if (spec.ownSecurity) op.Security = b.Field("security", b.Class("OpSecurity", {b.Field("apiKey", b.Type("string"))}));
    if (spec.ownServers) {
      op.Servers = std::make_shared<ast::Servers>();
      op.Servers->Servers.push_back(std::make_shared<ast::Server>());
    }
    op.Request = std::make_shared<ast::Request>();
    op.Request->Params = std::make_shared<ast::RequestParams>();
    sdk.Operations.push_back(std::move(op));
    // The back pointer is set on the stored element, once the operation has reached its final
    // place.
    sdk.Operations.back().OwningSDK = &sdk;
    return sdk.Operations.back();
  }
};

// Keeps order and repeats, so comparing the result also checks ranking and de-duplication.
std::vector<std::string> IDs(const std::vector<ast::UsageContext>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.Operation->ID);
  return out;
}

TEST(UsageExamplesDefault, FirstNonDeprecatedWithoutExtensions) {
  Tree t;
  auto sdk = t.NewSDK("Shop");
  t.Add(*sdk, {.id = "old", .deprecated = true});
  t.Add(*sdk, {.id = "listPets"});
  t.Add(*sdk, {.id = "getPet"});
  // The deprecated `old` comes first but is passed over. `listPets` and `getPet` are equal
  // candidates, so the earlier one wins.
  auto main = GrabDefaultUsageExample(*sdk);
  ASSERT_TRUE(main.has_value());
  EXPECT_EQ(main->Operation->ID, "listPets");
  EXPECT_TRUE(main->IsMainExample);
  // An operation without the extension still gets a config, with an empty tag list, rather than a
  // null pointer.
  ASSERT_NE(main->Config, nullptr);
  EXPECT_TRUE(main->Config->Tags.empty());
  EXPECT_EQ(main->SDK, sdk.get());

  Tree all;
  auto dep = all.NewSDK("Shop");
  all.Add(*dep, {.id = "a", .deprecated = true});
  all.Add(*dep, {.id = "b", .deprecated = true});
  // Deprecated operations are no last resort for the main example: with nothing else in the SDK
  // the result is empty.
  EXPECT_FALSE(GrabDefaultUsageExample(*dep).has_value());
}

TEST(UsageExamplesDefault, UsageTagWinsOverOtherTags) {
  Tree t;
  auto sdk = t.NewSDK("Shop");
  t.Add(*sdk, {.id = "plain"});
  t.Add(*sdk, {.id = "tagged-other", .usageTags = std::vector<std::string>{"other"}});
  t.Add(*sdk, {.id = "tagged-usage", .usageTags = std::vector<std::string>{"usage"}});
  // Limit 0 returns just the preferred operations when there are some. `tagged-other` has the
  // extension, but its tag does not fit a selection without scopes, and `plain` would serve only
  // as a fallback.
  EXPECT_EQ(IDs(SelectExampleOperations(*sdk, {}, 0, false, false)), std::vector<std::string>{"tagged-usage"});
  EXPECT_EQ(GrabDefaultUsageExample(*sdk)->Operation->ID, "tagged-usage");
  // Sub-SDK operations come after the SDK's own, and a preferred one there is found too.
  Tree nested;
  auto root = nested.NewSDK("Root");
  // `rootOp` comes first in tree order, yet a preferred operation further down beats it, since the
  // search does not stop at the first usable candidate.
  nested.Add(*root, {.id = "rootOp"});
  auto sub = nested.NewSDK("Sub");
  nested.Add(*sub, {.id = "subPreferred", .usageTags = std::vector<std::string>{}});
  root->SubSDKs.push_back(sub);
  EXPECT_EQ(GrabDefaultUsageExample(*root)->Operation->ID, "subPreferred");
}

TEST(UsageExamplesSelect, ScopesAndLimits) {
  Tree t;
  auto sdk = t.NewSDK("Shop");
  t.Add(*sdk, {.id = "p1", .paginated = true});
  // The only operation here with the extension. Its tag is "pagination", so it moves to the front
  // when that filter is asked for with a positive limit.
  t.Add(*sdk, {.id = "p2", .paginated = true, .usageTags = std::vector<std::string>{"pagination"}});
  t.Add(*sdk, {.id = "plain"});
  t.Add(*sdk, {.id = "p3", .paginated = true, .errorWithContent = true});
  t.Add(*sdk, {.id = "p4", .paginated = true});
  t.Add(*sdk, {.id = "pdep", .deprecated = true, .paginated = true});
  // `secSrv` relies on global security but has its own servers, while `ownSec` has both of its
  // own. That difference lets the security and server cases tell them apart, and the two spellings
  // of the method test case folding.
  t.Add(*sdk, {.id = "secSrv", .method = "post", .ownServers = true});
  t.Add(*sdk, {.id = "ownSec", .method = "POST", .ownSecurity = true, .ownServers = true});
  auto sub = t.NewSDK("Sub");
  t.Add(*sub, {.id = "p1", .paginated = true});  // the same ID again in a sub-SDK
  sdk->SubSDKs.push_back(sub);

  struct Case {
    const char* name;
    std::vector<UsageExampleScope> scopes;
    std::int64_t limit;
    std::vector<std::string> want;
  };
  // With limit 3, preferred `p2` leads and `p1` and `p3` fill the two places left in tree order.
  // With -1 the order is plain tree order and `pdep` is included, whereas limit 10 still leaves
  // `pdep` out and stops at four. Several scopes must all pass: "server" with `IsGlobal` and
  // "post-request" give nothing, because both POST operations have their own servers. In the last
  // case `p2` follows `p1`, as its tag matches neither filter.
  const std::vector<Case> cases = {
      {"pagination, limit 3: preferred first", {{.OpFilter = "pagination"}}, 3, {"p2", "p1", "p3"}},
      {"pagination, negative limit: deprecated ones too, IDs once", {{.OpFilter = "pagination"}}, -1,
       {"p1", "p2", "p3", "p4", "pdep"}},
      {"pagination, limit 10: others de-duplicated by ID", {{.OpFilter = "pagination"}}, 10,
       {"p2", "p1", "p3", "p4"}},
      {"not errors", {{.OpFilter = "!errors"}, {.OpFilter = "pagination"}}, -1, {"p1", "p2", "p4", "pdep"}},
      {"global security and own servers", {{.OpFilter = "security", .IsGlobal = true}, {.OpFilter = "server"}}, -1,
       {"secSrv"}},
      {"own security", {{.OpFilter = "security"}}, -1, {"ownSec"}},
      {"global servers", {{.OpFilter = "server", .IsGlobal = true}, {.OpFilter = "post-request"}}, -1, {}},
      {"post requests, any case", {{.OpFilter = "post-request"}}, -1, {"secSrv", "ownSec"}},
      {"limit 0 without preferred operation", {{.OpFilter = "errors"}}, 0, {"p3"}},
      {"an unknown filter accepts nothing", {{.OpFilter = "nonsense"}}, -1, {}},
      {"a negated unknown filter accepts all", {{.OpFilter = "!nonsense"}, {.OpFilter = "get-request"}}, 2,
       {"p1", "p2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = SelectExampleOperations(*sdk, c.scopes, c.limit, false, false);
    EXPECT_EQ(IDs(got), c.want);
    // A context carries at least the requested scopes. The check is a lower bound, so it allows
    // the selection to add scopes of its own.
    for (const auto& ctx : got) EXPECT_EQ(ctx.Scopes.size() >= c.scopes.size(), true);
  }
}

TEST(UsageExamplesSelect, RetriesAndStreams) {
  Tree t;
  auto sdk = t.NewSDK("Shop");
  Operation& on = t.Add(*sdk, {.id = "retried"});
  extensions::Retries enabled;
  enabled.Strategy = "backoff";
  on.Extensions->Retries = std::make_shared<ast::Retries>(ast::Retries{.Value = support::reflect::AnyValue(enabled)});
  Operation& off = t.Add(*sdk, {.id = "disabled"});
  // Copied from the enabled settings, so the strategy is the same and only the `Disabled` flag can
  // explain why this operation is left out.
  extensions::Retries disabled = enabled;
  disabled.Disabled = true;
  off.Extensions->Retries = std::make_shared<ast::Retries>(ast::Retries{.Value = support::reflect::AnyValue(disabled)});
  Operation& sse = t.Add(*sdk, {.id = "events"});
  // `front()` is the 200 response that `Add` creates for each operation.
  sse.Response.Responses.front().Content.push_back(
      ast::ResponseBodyContent{.SerializationMethod = "eventstream", .Content = t.b.Field("data", t.b.Type("string"))});
  // Has the same serialization method as `events` but no content field, and the filter therefore
  // rejects it.
  Operation& noField = t.Add(*sdk, {.id = "eventsNoField"});
  noField.Response.Responses.front().Content.push_back(ast::ResponseBodyContent{.SerializationMethod = "eventstream"});
  Operation& lines = t.Add(*sdk, {.id = "lines"});
  lines.Response.Responses.front().Content.push_back(
      ast::ResponseBodyContent{.SerializationMethod = "jsonl", .Content = t.b.Field("data", t.b.Type("string"))});

  EXPECT_EQ(IDs(SelectExampleOperations(*sdk, {{.OpFilter = "retries"}}, -1, false, false)),
            std::vector<std::string>{"retried"});
  EXPECT_EQ(IDs(SelectExampleOperations(*sdk, {{.OpFilter = "eventstream"}}, -1, false, false)),
            std::vector<std::string>{"events"});
  EXPECT_EQ(IDs(SelectExampleOperations(*sdk, {{.OpFilter = "jsonl"}}, -1, false, false)),
            std::vector<std::string>{"lines"});
}

TEST(UsageExamplesSelect, GlobalParametersAndFileUploads) {
  Tree t;
  auto sdk = t.NewSDK("Shop");
  Operation& q = t.Add(*sdk, {.id = "withQuery"});
  q.Request->Params->QueryParams.push_back(ast::Param{.Field = t.b.ParamField("tenant", t.b.Type("string"))});
  // Uses the same parameter name as `withQuery` but in a header. Only the query parameter is
  // matched against the globals below.
  Operation& h = t.Add(*sdk, {.id = "withHeader"});
  h.Request->Params->HeaderParams.push_back(
      ast::Param{.Field = t.b.ParamField("tenant", t.b.Type("string"), "header")});
  const std::vector<UsageExampleScope> globals = {{.OpFilter = "global-parameters"}};
  // Run before `Globals` is set: without a globals type no parameter can match, and the result is
  // empty instead of an error.
  EXPECT_TRUE(SelectExampleOperations(*sdk, globals, -1, false, false).empty());  // no globals type
  sdk->Globals = t.b.Class("Globals", {t.b.Field("tenant", t.b.Type("string"))});
  EXPECT_EQ(IDs(SelectExampleOperations(*sdk, globals, -1, false, false)), std::vector<std::string>{"withQuery"});

  Operation& bytes = t.Add(*sdk, {.id = "upload", .method = "post"});
  // A body of type bytes counts as an upload by itself, without a multipart method or an
  // annotation.
  bytes.Request->RequestBody = t.b.Field("body", t.b.Type("bytes"));
  Operation& multipart = t.Add(*sdk, {.id = "form", .method = "post"});
  multipart.SerializationMethod = ast::SerializationMethod("multipart");
  ast::FieldDef* file = t.b.Field("file", t.b.Type("class"));
  file->Annotations = std::make_shared<ast::Annotations>();
  // For a multipart body the file part is found through this annotation on a field of the body's
  // class.
  file->Annotations->push_back(ast::MakeAnnotation(ast::MultipartFormAnnotation{.File = true, .Name = "file"}));
  multipart.Request->RequestBody = t.b.Field("body", t.b.Class("Form", {file}));
  Operation& notFile = t.Add(*sdk, {.id = "formNoFile", .method = "post"});
  notFile.SerializationMethod = ast::SerializationMethod("multipart");
  ast::FieldDef* text = t.b.Field("text", t.b.Type("string"));
  text->Annotations = std::make_shared<ast::Annotations>();
  text->Annotations->push_back(ast::MakeAnnotation(ast::MultipartFormAnnotation{.File = false, .Name = "text"}));
  text->Annotations->push_back(ast::MakeAnnotation(ast::MultipartFormAnnotation{.File = true, .Name = "text"}));
  notFile.Request->RequestBody = t.b.Field("body", t.b.Class("Form2", {text}));

  EXPECT_EQ(IDs(SelectExampleOperations(*sdk, {{.OpFilter = "file-upload"}}, -1, false, false)),
            (std::vector<std::string>{"upload", "form"}));
  EXPECT_FALSE(FileUploadOpPredicate(*sdk, notFile));  // only the first multipart annotation counts
}

TEST(UsageExamplesSnippets, RequestsAndErrors) {
  Tree t;
  auto root = t.NewSDK("Shop");
  t.Add(*root, {.id = "main", .usageTags = std::vector<std::string>{"usage"}});
  t.Add(*root, {.id = "oldOne", .deprecated = true});
  auto refunds = t.NewSDK("Refunds", {{"group", "payments"}});
  t.Add(*refunds, {.id = "createRefund", .method = "post"});
  t.Add(*refunds, {.id = "listRefunds"});
  root->SubSDKs.push_back(refunds);
  // Differs from the first Refunds only by the missing group frame, so a lookup by bare type name
  // would mix the two up.
  auto other = t.NewSDK("Refunds");  // same name, no group
  t.Add(*other, {.id = "otherRefund"});
  root->SubSDKs.push_back(other);

  EXPECT_EQ(QualifiedSDKName(*refunds), "payments.Refunds");
  EXPECT_EQ(QualifiedSDKName(*other), "Refunds");

  // The namespace is compared with the qualified name, which is why `otherRefund` from the
  // ungrouped Refunds does not appear.
  auto ns = OperationsForUsageSnippets(*root, {.Namespace = "payments.Refunds"});
  ASSERT_TRUE(ns.has_value()) << ns.error().Message();
  EXPECT_EQ(IDs(*ns), (std::vector<std::string>{"createRefund", "listRefunds"}));

  auto withRoot = OperationsForUsageSnippets(*root, {.OperationIDs = {"listRefunds"}, .RootExample = true});
  ASSERT_TRUE(withRoot.has_value());
  // The root example goes before the requested operations, although it was not among the requested
  // IDs.
  EXPECT_EQ(IDs(*withRoot), (std::vector<std::string>{"main", "listRefunds"}));
  EXPECT_TRUE(withRoot->front().IsMainExample);

  auto all = OperationsForUsageSnippets(*root, {.All = true});
  ASSERT_TRUE(all.has_value());
  // Follows the tree, with the root's operations first and then each sub-SDK in the order it was
  // added. `oldOne` is missing because it is deprecated.
  EXPECT_EQ(IDs(*all), (std::vector<std::string>{"main", "createRefund", "listRefunds", "otherRefund"}));

  // Naming a deprecated operation by its ID does not bring it back. Nothing is chosen, and an
  // empty choice is reported as an error rather than an empty list.
  auto deprecated = OperationsForUsageSnippets(*root, {.OperationIDs = {"oldOne"}});
  ASSERT_FALSE(deprecated.has_value());
  EXPECT_EQ(deprecated.error().Message(), "failed to generate output -- no operations found");
  // The message has a suffix, but the error must still be recognisable as the constant, so callers
  // can test for it without comparing text.
  EXPECT_TRUE(support::Is(deprecated.error(), ErrFailedToGenerateOutput));
}

TEST(UsageExamplesSnippets, ExampleOverrides) {
  Tree t;
  auto root = t.NewSDK("Shop");
  Operation& op = t.Add(*root, {.id = "createPet", .method = "post"});
  op.Request->Params->HeaderParams.push_back(ast::Param{.Field = t.b.ParamField("X-Trace", t.b.Type("string"), "header")});
  op.Request->Params->QueryParams.push_back(ast::Param{.Field = t.b.ParamField("limit", t.b.Type("integer"))});
  // Has the same X-Trace header as `createPet` but is not requested, which shows that values are
  // applied per operation and not by parameter name across the tree.
  Operation& untouched = t.Add(*root, {.id = "other"});
  untouched.Request->Params->HeaderParams.push_back(
      ast::Param{.Field = t.b.ParamField("X-Trace", t.b.Type("string"), "header")});

  // Uses the operation that the next call overrides. The later check for exactly one example thus
  // also covers what this failed call leaves behind.
  auto bad = OperationsForUsageSnippets(*root, {.OperationIDs = {"createPet"}, .RequestBodyJSON = "{not json"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("failed to generate output -- failed to unmarshal example JSON: "))
      << bad.error().Message();

  // `nomatch` names no parameter of the operation, and the call still succeeds: unknown names are
  // ignored.
  auto got = OperationsForUsageSnippets(
      *root, {.OperationIDs = {"createPet"}, .RootExample = true,
              .Params = {{"X-Trace", "abc"}, {"nomatch", "x"}}, .RequestBodyJSON = R"({"name":"Rex"})"});
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_TRUE(op.Request->Examples && op.Request->Examples->size() == 1);
  EXPECT_EQ(op.Request->Examples->front()->Name(), "example-override");
  EXPECT_EQ(op.Request->Examples->front()->Description, "Example override to use for usage snippet generation");
  const ast::Param& header = op.Request->Params->HeaderParams.front();
  ASSERT_TRUE(header.Examples && header.Examples->size() == 1);
  EXPECT_EQ(header.Examples->front()->Value->Value, "abc");
  // No value was given for `limit`, so its examples pointer stays null instead of becoming an
  // empty list.
  EXPECT_EQ(op.Request->Params->QueryParams.front().Examples, nullptr);
  // The root example is another operation: its parameters keep their examples.
  EXPECT_EQ(untouched.Request->Params->HeaderParams.front().Examples, nullptr);

  // Parameter values alone keep the request's examples.
  auto paramsOnly = OperationsForUsageSnippets(*root, {.OperationIDs = {"createPet"}, .Params = {{"limit", "5"}}});
  ASSERT_TRUE(paramsOnly.has_value()) << paramsOnly.error().Message();
  // The example is the one set by the previous call. An empty body JSON means no override, and
  // earlier overrides stay on the tree.
  EXPECT_EQ(op.Request->Examples->front()->Name(), "example-override");
  // The value is compared as the text "5" although the parameter is an integer.
  EXPECT_EQ(op.Request->Params->QueryParams.front().Examples->front()->Value->Value, "5");
}

}  // namespace
}  // namespace generator::readme
