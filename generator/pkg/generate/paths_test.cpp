/*
 * Runs small OpenAPI documents, written inline as YAML, through the builder and checks the
 * operations, groups, warnings and errors that come out. A test usually assembles its text from
 * the shared header and operation snippets, loads it, builds the tree, and then hands the
 * document's paths or webhooks to the builder. Loading replaces the state that a test inspects or
 * adjusts, such as the supported features, so a feature is switched off after loading and before
 * the walk. Most walks are compared as one text line per group. The later tests call single option
 * checks directly and need no tree for that.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "generator/pkg/generate/ast_builder_test_util.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/path_item.h"

namespace generator::generate::paths_tests {
namespace {

using buildertest::BuilderTest;
using buildertest::Finding;

// Fixture over the shared builder test base. It adds the walk's parameters and a compact text form
// of the resulting groups, so a test can compare order, grouping and IDs in one expectation.
struct PathsTest : BuilderTest {
  // Call this after Load, because it reads Paths from the document loaded at that moment. DocInfo
  // and AnalyticsData point at fixture members, so what the walk records in the facts can be read
  // from the fixture afterwards. The global overrides, timeout and retries stay at their defaults
  // until a test sets them.
  handlePathsParams Params() {
    handlePathsParams p;
    p.Paths = info.Doc->Paths;
    p.DocInfo = &info;
    p.AnalyticsData = &facts;
    return p;
  }
  // "group: id id ..." per group, in map order.
  std::vector<std::string> Groups(const OperationGroups& groups) {
    std::vector<std::string> out;
    groups.All()([&](const std::string& name, const std::vector<ast::Operation>& ops) {
      std::string line = name + ":";
      // An operation without a group falls under the empty name, so its line starts with the
      // colon, as in ": createPet getA".
      for (const auto& op : ops) line += " " + op.GetID();
      out.push_back(line);
      // Returning true asks the iteration to go on; false would end it after the first group and
      // hide the rest.
      return true;
    });
    return out;
  }
  // Loads, builds the tree and walks the paths in one step. A failed walk is reported through
  // EXPECT and gives an empty vector, so the caller's comparison fails as well instead of a
  // missing result being dereferenced. Tests that expect an error or change features between the
  // steps spell the steps out themselves.
  std::vector<std::string> Walk(const std::string& doc, bool keepOrder = false, const std::string& target = "typescript",
                                const configuration::Section& overlay = {}) {
    Load(doc, target, [&](config::Configuration& c) { c.Generation.MaintainOpenAPIOrder = keepOrder; }, overlay);
    Tree();
    auto groups = builder->handlePaths(ctx, Params());
    EXPECT_TRUE(groups) << (groups ? "" : groups.error().Message());
    return groups ? Groups(**groups) : std::vector<std::string>{};
  }
};

const char* kHeader = "openapi: 3.1.0\ninfo: {title: T, version: '1'}\n";

// Builds one operation for a path or webhook indented by two spaces: the method sits at four, its
// fields at six. The extra text must therefore be indented by six and end with a newline. An empty
// id leaves operationId out, which is how tests reach the fallback IDs. A responses block is
// appended in any case, so an operation with its own responses has to be written by hand.
std::string Op(const std::string& method, const std::string& id, const std::string& extra = "") {
  std::string out = "    " + method + ":\n";
  if (!id.empty()) out += "      operationId: " + id + "\n";
  out += extra;
  out += "      responses:\n        '200': {description: OK}\n";
  return out;
}

// The document lists /b before /a and post before get, so the two modes can't agree by accident.
// Sorting by ID gives createPet, getA, listPets, across both paths; document order gives listPets
// from /b first.
TEST_F(PathsTest, PathsAndOperationsFollowByteOrderOrDocumentOrder) {
  std::string doc = std::string(kHeader) + "paths:\n  /b:\n" + Op("get", "listPets") + "  /a:\n" + Op("post", "createPet") +
                    Op("get", "getA");
  // Sorted: one group "", operations by ID.
  EXPECT_EQ(Walk(doc, false), std::vector<std::string>{": createPet getA listPets"});
  // Document order: /b first, then /a's methods as written.
  EXPECT_EQ(Walk(doc, true), std::vector<std::string>{": listPets createPet getA"});
}

// The get on /pets has no operationId and becomes "get_/pets", made of method, underscore and
// path. It sorts before "same" because g comes before s. The two operations called "same" are both
// kept, and only their paths tell them apart.
TEST_F(PathsTest, EqualIDsPlaceTheLaterFirstAndFallbackIDsNameMethodAndPath) {
  std::string doc = std::string(kHeader) + "paths:\n  /pets:\n" + Op("get", "") + Op("put", "same") + "  /z:\n" +
                    Op("get", "same", "      summary: second\n");
  Load(doc);
  Tree();
  auto groups = builder->handlePaths(ctx, Params());
  ASSERT_TRUE(groups) << groups.error().Message();
  auto [ops, ok] = (*groups)->Get("");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].ID, "get_/pets");
  EXPECT_EQ(ops[1].ID, "same");
  EXPECT_EQ(ops[1].Path, "/z");  // the later one goes first
  EXPECT_EQ(ops[2].Path, "/pets");
  EXPECT_EQ(ops[0].Method, "get");
}

// A post without operationId takes the plain webhook name, while another method gets its name in
// front: "newPet" and "put_newPet". Nothing is registered under paths here; handleWebhooks reads
// the webhooks from the document info.
TEST_F(PathsTest, WebhookIDsFallBackToTheWebhookNameForPost) {
  std::string doc = std::string(kHeader) + "webhooks:\n  newPet:\n" + Op("post", "") + Op("put", "");
  Load(doc);
  Tree();
  auto params = Params();
  auto hooks = builder->handleWebhooks(ctx, info, params);
  ASSERT_TRUE(hooks) << hooks.error().Message();
  // The outer check covers failure, this one covers absence: a successful call can still hold a
  // null map.
  ASSERT_TRUE(*hooks);
  EXPECT_EQ(Groups(**hooks), std::vector<std::string>{": newPet put_newPet"});
  auto [ops, ok] = (*hooks)->Get("");
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ops[0].Webhook);
  EXPECT_EQ(ops[0].Webhook->Key, "newPet");
  EXPECT_EQ(ops[0].Security, nullptr);
  EXPECT_EQ(ops[0].GlobalSecurity, nullptr);
  EXPECT_TRUE(features->Used().contains("webhooks"));
  EXPECT_TRUE(features->Used().contains("webhookHandlers"));
}

// Covers three outcomes of handleWebhooks: operations with a warning when the target has no
// handlers, a null map when the document lists no webhooks, and a non-null but empty map when the
// listed ones are all ignored.
TEST_F(PathsTest, WebhooksWithoutHandlersWarnAtTheLastWebhookAndEmptyWebhooksRecordNothing) {
  std::string doc = std::string(kHeader) + "webhooks:\n  a:\n" + Op("post", "") + "  b:\n" + Op("post", "");
  Load(doc);
  features->Unsupport("webhookHandlers");
  Tree();
  auto hooks = builder->handleWebhooks(ctx, info, Params());
  ASSERT_TRUE(hooks) << hooks.error().Message();
  auto warnings = g->warningLogger->GetWarnings();
  // Two webhooks are declared, yet one warning is expected for the whole run.
  ASSERT_EQ(warnings.size(), 1u);
  const auto* u = support::As<errors::UnsupportedError>(warnings[0]);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Message, "webhooks is enabled but webhook handlers are not supported by this target");
  ASSERT_TRUE(u->Node);
  EXPECT_EQ(u->GetLineNumber(), 9);  // the path item of b

  Load(std::string(kHeader) + "webhooks: {}\n");
  Tree();
  auto none = builder->handleWebhooks(ctx, info, Params());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_FALSE(features->Used().contains("webhooks"));

  // All left out: an empty map and no feature.
  Load(std::string(kHeader) + "webhooks:\n  a:\n" + Op("post", "x", "      x-vantorel-ignore: true\n"));
  Tree();
  auto ignored = builder->handleWebhooks(ctx, info, Params());
  ASSERT_TRUE(ignored);
  ASSERT_TRUE(*ignored);
  EXPECT_EQ((*ignored)->Len(), 0);
  EXPECT_FALSE(features->Used().contains("webhooks"));
}

// The group extension takes precedence over tags: "one" is tagged pets but appears under a and b
// alone. Repeated names count once, so [a, a, b] gives two groups and [pets, pets, stores] lists
// "two" once in each. An operation with neither lands in the group with the empty name.
TEST_F(PathsTest, GroupsComeFromTagsOrTheGroupExtension) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" +
                    Op("get", "one", "      tags: [pets]\n      x-vantorel-group: [a, a, b]\n") +
                    Op("post", "two", "      tags: [pets, pets, stores]\n") + Op("put", "three");
  EXPECT_EQ(Walk(doc), (std::vector<std::string>{"a: one", "b: one", "pets: two", "stores: two", ": three"}));
  EXPECT_TRUE(features->Used().contains("groups"));
  // Walk returns only text, so the same loaded document is walked again to look at the operation
  // itself.
  Tree();
  auto groups = builder->handlePaths(ctx, Params());
  ASSERT_TRUE(groups);
  auto [a, ok] = (*groups)->Get("a");
  ASSERT_TRUE(ok);
  // Grouping by extension does not rewrite the tags: the operation still carries the one it
  // declared.
  EXPECT_EQ(a[0].Tags, std::vector<std::string>{"pets"});
}

// The patterns are searched for anywhere in the ID, so "get" also hits "forgetIt". "getPets"
// matches both patterns and the later entry decides, giving "second". "putPets" matches the second
// pattern too, but its own extension wins with "mine". "other" matches neither and keeps an empty
// override.
TEST_F(PathsTest, NameOverridesMatchUnanchoredAndTheOperationsOwnWins) {
  std::string doc = std::string(kHeader) +
                    "x-vantorel-name-override:\n"
                    "  - operationId: get\n    methodNameOverride: first\n"
                    "  - operationId: Pets$\n    methodNameOverride: second\n"
                    "paths:\n  /a:\n" +
                    Op("get", "getPets") + Op("post", "forgetIt") +
                    Op("put", "putPets", "      x-vantorel-name-override: mine\n") + Op("delete", "other");
  Load(doc);
  Tree();
  // The walk does not look up the document-level overrides by itself here; they are read first and
  // passed in through the parameters.
  auto overrides = g->subsystem->Extensions->HandleGlobalNameOverrideExtensions(info.Doc.get());
  ASSERT_TRUE(overrides) << overrides.error().Message();
  auto params = Params();
  params.GlobalNameOverrides = *overrides;
  auto groups = builder->handlePaths(ctx, params);
  ASSERT_TRUE(groups) << groups.error().Message();
  std::map<std::string, std::string> got;
  for (const auto& op : (*groups)->GetOrZero("")) got[op.ID] = op.Extensions->MethodNameOverride;
  EXPECT_EQ(got, (std::map<std::string, std::string>{
                     {"getPets", "second"}, {"forgetIt", "first"}, {"putPets", "mine"}, {"other", ""}}));
  EXPECT_TRUE(features->Used().contains("nameOverrides"));
}

// Reading the extension succeeds even with the broken pattern 'get(('. The error surfaces in the
// walk, where the pattern is applied to operation IDs, so both steps are checked separately.
TEST_F(PathsTest, AnOverridePatternThatDoesNotCompileIsALocatedFinding) {
  std::string doc = std::string(kHeader) +
                    "x-vantorel-name-override:\n  - operationId: 'get(('\n    methodNameOverride: x\n"
                    "paths:\n  /a:\n" +
                    Op("get", "getPets");
  Load(doc);
  Tree();
  auto overrides = g->subsystem->Extensions->HandleGlobalNameOverrideExtensions(info.Doc.get());
  ASSERT_TRUE(overrides) << overrides.error().Message();
  auto params = Params();
  params.GlobalNameOverrides = *overrides;
  auto groups = builder->handlePaths(ctx, params);
  ASSERT_FALSE(groups);
  const auto* f = Finding(groups.error());
  ASSERT_TRUE(f) << groups.error().Message();
  EXPECT_EQ(f->Severity, errors::SeverityError);
  EXPECT_NE(f->Message.find("invalid operationId pattern"), std::string::npos);
}

// A required GET body can't be dropped without changing the request, so the operation is left out
// while the walk itself still succeeds. The warning names the path "/a", whereas the tally names
// the operation "search".
TEST_F(PathsTest, GetWithABodyIsSkippedUnlessTheTargetSupportsIt) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" +
                    Op("get", "search",
                       "      requestBody:\n        required: true\n        content:\n"
                       "          application/json: {schema: {type: object, properties: {q: {type: string}}}}\n");
  Load(doc);
  features->Unsupport("getRequestBodies");
  Tree();
  auto groups = builder->handlePaths(ctx, Params());
  ASSERT_TRUE(groups) << groups.error().Message();
  EXPECT_EQ((*groups)->Len(), 0);
  auto warnings = g->warningLogger->GetWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  const auto* skipped = support::As<errors::SkippedError>(warnings[0]);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->SkippedEntity.Name, "/a");
  EXPECT_EQ(skipped->SkippedEntity.Type, "path");
  EXPECT_EQ(skipped->UnsupportedError->Message, "request bodies are not supported for GET operations in typescript clients");
  // The run's tally names it.
  const auto tally = g->GetOperationTally();
  // A left-out operation still counts as declared, so the tally can set the two numbers against
  // each other.
  EXPECT_EQ(tally.Declared, 1);
  ASSERT_EQ(tally.LeftOut.size(), 1u);
  EXPECT_EQ(tally.LeftOut[0].Operation, "search");

  // Walk loads the document afresh, which makes the feature available again, and the same
  // operation is now kept.
  EXPECT_EQ(Walk(doc), std::vector<std::string>{": search"});
  EXPECT_TRUE(features->Used().contains("getRequestBodies"));
}

// Counterpart to the skipped operation: here the operation survives and just its body goes. The
// three bodies are one with content but without "required: true", one required whose object allows
// no properties at all, and one required with no content types.
TEST_F(PathsTest, AGetsOptionalOrEmptyBodyIsLeftOutOfItsOperation) {
  for (const std::string& body : {
           std::string("      requestBody:\n        content:\n          application/json: {schema: {type: object, properties: {q: {type: string}}}}\n"),
           std::string("      requestBody:\n        required: true\n        content:\n"
                       "          application/x-www-form-urlencoded: {schema: {type: object, properties: {}, additionalProperties: false}}\n"),
           std::string("      requestBody:\n        required: true\n        content: {}\n"),
       }) {
    SCOPED_TRACE(body);
    Load(std::string(kHeader) + "paths:\n  /a:\n" + Op("get", "search", body));
    features->Unsupport("getRequestBodies");
    Tree();
    auto groups = builder->handlePaths(ctx, Params());
    ASSERT_TRUE(groups) << groups.error().Message();
    const auto& ops = (*groups)->GetOrZero("");
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].ID, "search");
    // Either form is accepted, no request at all or a request without a body, since both mean
    // nothing is sent as a body.
    EXPECT_TRUE(!ops[0].Request || !ops[0].Request->RequestBody) << "the body is left out";
    auto warnings = g->warningLogger->GetWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].Message().find("the request body of GET operation search is optional or empty and is left out"),
              std::string::npos)
        << warnings[0].Message();
    // Losing the body is not losing the operation, so it must not show up among those left out.
    EXPECT_TRUE(g->GetOperationTally().LeftOut.empty());
    EXPECT_EQ(g->GetOperationTally().Declared, 1);
  }
}

// One accepted value passes through the walk, then two bad ones fail it: a value of the wrong type
// and a string that is not among the known ones. The 64-bit integer is reported as "int" in the
// message.
TEST_F(PathsTest, FlatteningOrderMustBeAKnownText) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" + Op("get", "a");
  EXPECT_EQ(Walk(doc, false, "typescript", {{"flatteningOrder", configuration::AnyValue(std::string("parameters-first"))}}),
            std::vector<std::string>{": a"});
  struct Case {
    configuration::AnyValue value;
    std::string message;
  };
  std::vector<Case> cases{{configuration::AnyValue(std::int64_t{3}), "flatteningOrder must be a string, got int"},
                          {configuration::AnyValue(std::string("sideways")), "unrecognised flatteningOrder value: sideways"}};
  for (const auto& c : cases) {
    Load(doc, "typescript", nullptr, {{"flatteningOrder", c.value}});
    Tree();
    auto groups = builder->handlePaths(ctx, Params());
    ASSERT_FALSE(groups);
    EXPECT_EQ(groups.error().Message(), c.message);
  }
}

// The filter is a comma-separated list matched against the operationId as written. "createPet,"
// splits into "createPet" and an empty entry, and the empty entry selects the delete operation
// that has no operationId. A wholly empty filter means no filtering, so all four remain.
TEST_F(PathsTest, TheDebugFilterKeepsOnlyTheListedOperations) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" + Op("get", "listPets") + Op("post", "createPet") +
                    Op("put", "other") + Op("delete", "");
  struct Case {
    const char* filter;
    std::vector<std::string> groups;
  };
  for (const Case& c : {Case{"createPet,listPets", {": createPet listPets"}},
                        Case{"createPet,", {": createPet delete_/a"}}, Case{"", {": createPet delete_/a listPets other"}}}) {
    // The variable belongs to the whole process, and the last argument lets each round overwrite
    // the value of the one before.
    setenv("VANTOREL_DEBUG_OPERATION_FILTER", c.filter, 1);
    EXPECT_EQ(Walk(doc), c.groups) << c.filter;
  }
  // Without this, later tests in the same process would run with a filter still set. The loop uses
  // EXPECT, so a mismatch does not return early and leave it behind.
  unsetenv("VANTOREL_DEBUG_OPERATION_FILTER");
}

// Shows both levels and both forms of the extension: true on a path item removes everything below
// it, and a comma-separated list removes an operation when it contains the current target, here
// typescript.
TEST_F(PathsTest, IgnoredPathsAndOperationsAreLeftOutAndRecorded) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n    x-vantorel-ignore: true\n" + Op("get", "a") +
                    "  /b:\n" + Op("get", "b", "      x-vantorel-ignore: typescript, go\n") + Op("post", "c");
  EXPECT_EQ(Walk(doc), std::vector<std::string>{": c"});
  EXPECT_TRUE(features->Used().contains("ignores"));
}

// Servers on a path item reach the operations that declare none, while an operation's own list
// replaces them: "a" gets the templated URL and "b" gets "/own".
TEST_F(PathsTest, ServersOfOperationsReachTheOperationAndTheUsageFacts) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n    servers: [{url: 'https://item.example.com/{v}', variables: {v: {default: x}}}]\n" +
                    Op("get", "a") + Op("post", "b", "      servers: [{url: /own}]\n");
  Load(doc);
  Tree();
  auto groups = builder->handlePaths(ctx, Params());
  ASSERT_TRUE(groups) << groups.error().Message();
  auto ops = (*groups)->GetOrZero("");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].Servers->Servers[0]->URL, "https://item.example.com/{v}");
  EXPECT_EQ(ops[1].Servers->Servers[0]->URL, "/own");
  // The facts hold the path item's URL with its variable unexpanded, although "b" brings a server
  // of its own.
  EXPECT_EQ(facts.ServerURL, "https://item.example.com/{v}");
  EXPECT_TRUE(features->Used().contains("methodServerURLs"));

  // A path item whose servers cannot be handled is skipped as a path.
  Load(std::string(kHeader) + "paths:\n  /ws:\n    servers: [{url: 'wss://x'}]\n" + Op("get", "a") + "  /ok:\n" + Op("get", "b"));
  Tree();
  auto skipped = builder->handlePaths(ctx, Params());
  ASSERT_TRUE(skipped) << skipped.error().Message();
  EXPECT_EQ(Groups(**skipped), std::vector<std::string>{": b"});
}

// Without the feature the operation stays and loses its pagination settings silently: no warning
// is expected and the pagination feature is not recorded as used.
TEST_F(PathsTest, URLPaginationNeedsItsFeature) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" +
                    Op("get", "list", "      x-vantorel-pagination:\n        type: url\n        outputs: {nextUrl: $.next}\n");
  for (bool supported : {true, false}) {
    Load(doc);
    if (!supported) features->Unsupport("urlBasedPagination");
    Tree();
    auto groups = builder->handlePaths(ctx, Params());
    ASSERT_TRUE(groups) << groups.error().Message();
    auto ops = (*groups)->GetOrZero("");
    ASSERT_EQ(ops.size(), 1u);
    if (supported) {
      ASSERT_TRUE(ops[0].Extensions->Pagination);
      EXPECT_EQ(ops[0].Extensions->Pagination->Type, "url");
      EXPECT_EQ(ops[0].Extensions->Pagination->Outputs.NextURL, "$.next");
    } else {
      EXPECT_FALSE(ops[0].Extensions->Pagination);
    }
    EXPECT_EQ(features->Used().contains("pagination"), supported);
    EXPECT_TRUE(Warnings().empty());
  }
}

// Global values fill in what an operation leaves open. "a" keeps its own timeout of 10 while "b"
// takes the global 99. The test switch is marked as disabled just where the document says false;
// leaving it out is not the same.
TEST_F(PathsTest, TimeoutsRetriesAndTheTestSwitchReachTheOperation) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" +
                    Op("get", "a", "      x-vantorel-timeout: 10\n      x-vantorel-test: false\n      x-vantorel-retries: {}\n") +
                    Op("post", "b");
  Load(doc);
  Tree();
  auto params = Params();
  params.GlobalTimeout = 99;
  params.GlobalRetries = extensions::DefaultRetries();
  auto groups = builder->handlePaths(ctx, params);
  ASSERT_TRUE(groups) << groups.error().Message();
  auto ops = (*groups)->GetOrZero("");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].Extensions->Timeout, std::optional<std::int64_t>(10));
  EXPECT_EQ(ops[1].Extensions->Timeout, std::optional<std::int64_t>(99));
  EXPECT_FALSE(ops[0].Extensions->Retries);  // an empty configuration sets "none"
  EXPECT_TRUE(ops[1].Extensions->Retries);
  EXPECT_TRUE(ops[0].TestExplicitlyDisabled);
  EXPECT_FALSE(ops[1].TestExplicitlyDisabled);
  EXPECT_TRUE(features->Used().contains("operationTimeout"));
  EXPECT_TRUE(features->Used().contains("retries"));

  Load(doc);
  features->Unsupport("operationTimeout");
  Tree();
  auto off = builder->handlePaths(ctx, params);
  ASSERT_TRUE(off);
  // With the feature off, neither the operation's own 10 nor the global 99 gets through.
  EXPECT_FALSE((*off)->GetOrZero("")[0].Extensions->Timeout);
}

// Codes add up on the way down: 404 from the paths and 500 from the path item both reach
// "inherited". "own" sets override, which discards those two and leaves its 400. The 400 response
// of "inherited" is not an error here because no level lists that code for it.
TEST_F(PathsTest, ErrorStatusCodesMergeFromThePathsToTheOperation) {
  const std::string responses =
      "      responses:\n"
      "        '400': {description: bad, content: {application/json: {schema: {type: object, properties: {a: {type: string}}}}}}\n"
      "        '404': {description: missing, content: {application/json: {schema: {type: object, properties: {b: {type: string}}}}}}\n"
      "        '500': {description: broken, content: {application/json: {schema: {type: object, properties: {c: {type: string}}}}}}\n";
  std::string doc = std::string(kHeader) +
                    "paths:\n  x-vantorel-errors: {statusCodes: ['404']}\n  /a:\n    x-vantorel-errors: {statusCodes: ['500']}\n"
                    "    get:\n      operationId: own\n      x-vantorel-errors: {statusCodes: ['400'], override: true}\n" +
                    responses + "    post:\n      operationId: inherited\n" + responses;
  Load(doc);
  Tree();
  auto groups = builder->handlePaths(ctx, Params());
  ASSERT_TRUE(groups) << groups.error().Message();
  std::map<std::string, std::vector<std::string>> errorCodes;
  for (auto& op : (*groups)->GetOrZero("")) {
    for (const auto& sub : op.Response.Responses)
      if (sub.Error)
        for (const auto& c : sub.Code) errorCodes[op.ID].push_back(c);
  }
  EXPECT_EQ(errorCodes["own"], std::vector<std::string>{"400"});
  EXPECT_EQ(errorCodes["inherited"], (std::vector<std::string>{"404", "500"}));
  EXPECT_TRUE(features->Used().contains("errors"));
}

// Generated code may need the header once any operation uses it, so the flag is spread over the
// whole walk, including "b", which has no such parameter.
TEST_F(PathsTest, OneUserAgentHeaderMarksEveryOperationOfTheWalk) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" +
                    Op("get", "a", "      parameters: [{name: User-Agent, in: header, schema: {type: string}}]\n") +
                    "  /b:\n" + Op("get", "b");
  Load(doc);
  Tree();
  auto groups = builder->handlePaths(ctx, Params());
  ASSERT_TRUE(groups) << groups.error().Message();
  auto ops = (*groups)->GetOrZero("");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_TRUE(ops[0].UsesUserAgentHeader);
  EXPECT_TRUE(ops[1].UsesUserAgentHeader);
  // Operation declares a field that hides one of the same name in BaseOperation. The qualified
  // access reads the hidden one, which stays true to the single operation: set for "a", unset for
  // "b".
  EXPECT_TRUE(ops[0].BaseOperation::UsesUserAgentHeader);
  EXPECT_FALSE(ops[1].BaseOperation::UsesUserAgentHeader);
}

// A body with two content types turns one operation into two variants. With the fix flag the first
// keeps the bare ID and the second gets a suffix; without it both get one, giving "upload_json"
// and "upload_multipart".
TEST_F(PathsTest, RequestVariantsGetTheirMethodInTheirID) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" +
                    Op("post", "upload",
                       "      requestBody:\n        required: true\n        content:\n"
                       "          application/json: {schema: {type: object, properties: {name: {type: string}}}}\n"
                       "          multipart/form-data: {schema: {type: object, properties: {file: {type: string, format: binary}}}}\n");
  for (bool fix : {false, true}) {
    Load(doc);
    Fixes().NameResolutionFeb2025 = fix;
    Tree();
    auto groups = builder->handlePaths(ctx, Params());
    ASSERT_TRUE(groups) << groups.error().Message();
    std::vector<std::string> ids;
    for (const auto& op : (*groups)->GetOrZero("")) ids.push_back(op.ID);
    EXPECT_EQ(ids, fix ? (std::vector<std::string>{"upload", "upload_multipart"})
                       : (std::vector<std::string>{"upload_json", "upload_multipart"}));
    // Whatever suffix a variant receives, the ID from the document stays available, so variants
    // can be traced back to their common operation.
    for (const auto& op : (*groups)->GetOrZero("")) EXPECT_EQ(op.OriginalID, "upload");
  }
}

// One unusable parameter costs its own operation and not the path: the post next to it is kept.
// Unlike the skipped GET body, this warning names the operation and not the path.
TEST_F(PathsTest, AnOperationWithANamelessParameterIsSkipped) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" +
                    Op("get", "nameless", "      parameters: [{name: '', in: query, schema: {type: string}}]\n") +
                    Op("post", "kept");
  EXPECT_EQ(Walk(doc), std::vector<std::string>{": kept"});
  auto warnings = g->warningLogger->GetWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  const auto* skipped = support::As<errors::SkippedError>(warnings[0]);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->SkippedEntity.Name, "nameless");
  EXPECT_EQ(skipped->UnsupportedError->Message, "parameter name is empty");
  EXPECT_TRUE(skipped->UnsupportedError->Node);
}

// ---- per-operation options ----

TEST_F(PathsTest, MaxMethodParamsComesFromTheOptionAndTheExtensions) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" + Op("get", "a", "      x-vantorel-max-method-params: 2\n") +
                    Op("post", "b");
  // Loads again for every case so that the option overlay takes effect, then calls the check
  // directly on one operation of /a. An empty docLevel stands for a document without the extension
  // at its top level.
  auto run = [&](configuration::Section overlay, std::optional<std::int64_t> docLevel, const std::string& id) {
    Load(doc, "typescript", nullptr, overlay);
    auto params = Params();
    params.MaxMethodParams = docLevel;
    const oas::Operation* op = nullptr;
    auto item = info.Doc->Paths->Map->Get("/a").first->GetObject();
    op = (id == "a" ? item->Get() : item->Post()).get();
    return builder->getMaxMethodParams(ctx, *op, params);
  };
  auto none = run({}, std::nullopt, "b");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0);
  auto four = run({{"maxMethodParams", configuration::AnyValue(std::int64_t{4})}}, std::nullopt, "a");
  ASSERT_TRUE(four);
  EXPECT_EQ(*four, 2);
  // The operation's 2 replaces the option's 4 without a log entry. In the next case the
  // document-level 2 replaces the option's 6, and that one is logged.
  EXPECT_EQ(Log().find("overridden"), std::string::npos);
  auto six = run({{"maxMethodParams", configuration::AnyValue(std::int64_t{6})}}, std::int64_t{2}, "b");
  ASSERT_TRUE(six);
  EXPECT_EQ(*six, 2);
  EXPECT_NE(Log().find("maxMethodParams from `gen.yaml` is overridden by the OpenAPI document with the "
                       "x-vantorel-max-method-params extension"),
            std::string::npos);
  // The string "4" is rejected and not converted, although it reads as a number.
  auto text = run({{"maxMethodParams", configuration::AnyValue(std::string("4"))}}, std::nullopt, "b");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().Message(), "maxMethodParams must be an int or int64, got string");
}

// Here an extension on the operation itself already causes the log entry about the overridden
// option, unlike the parameter limit, where the operation's value wins quietly.
TEST_F(PathsTest, RequestFlatteningFollowsTheOptionAndTheExtensions) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" + Op("get", "a", "      x-vantorel-flatten-request: false\n");
  Load(doc, "typescript", nullptr, {{"flattenRequests", configuration::AnyValue(true)}});
  const oas::Operation& op = *info.Doc->Paths->Map->Get("/a").first->GetObject()->Get();
  auto off = builder->requestFlatteningEnabled(ctx, op, nullptr, Params());
  ASSERT_TRUE(off);
  EXPECT_FALSE(*off);
  EXPECT_NE(Log().find("flattenRequests from `gen.yaml` is overridden by the OpenAPI document with the "
                       "x-vantorel-flatten-request extension"),
            std::string::npos);
  // An optional body field disables flattening whatever the settings.
  ast::FieldDef optional;
  optional.Optional = true;
  ast::Request req;
  req.Field = &optional;
  auto params = Params();
  // The document-level switch is on, so the refusal can't come from a missing setting.
  params.FlattenRequest = true;
  auto opt = builder->requestFlatteningEnabled(ctx, op, &req, params);
  ASSERT_TRUE(opt);
  EXPECT_FALSE(*opt);

  Load(doc, "typescript", nullptr, {{"flattenRequests", configuration::AnyValue(std::string("yes"))}});
  auto bad = builder->requestFlatteningEnabled(ctx, op, nullptr, Params());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "flattenRequests must be a boolean, got string");
}

// A default-constructed field is enough for security, because the test only needs a non-null
// pointer to stand for an operation with its own security.
TEST_F(PathsTest, MCPToolsNeedTheFlatFormatAndNoOperationSecurity) {
  Load(std::string(kHeader) + "paths: {}\n", "typescript", nullptr, {{"enableMCPServer", configuration::AnyValue(true)}});
  ast::FieldDef security;
  EXPECT_FALSE(builder->mcpServerFeatureEnabled(ctx, false, &security));
  EXPECT_FALSE(builder->mcpServerFeatureEnabled(ctx, false, &security));
  EXPECT_FALSE(builder->mcpServerFeatureEnabled(ctx, true, nullptr));
  int skippedWarnings = 0;
  // Counts by message text, so other warnings of the same run, such as one about the format, don't
  // disturb the number.
  for (const auto& w : g->warningLogger->GetWarnings())
    if (w.Message() == "per-operation security is not supported in MCP server generation") ++skippedWarnings;
  EXPECT_EQ(skippedWarnings, 1);  // the warning logger drops the repeat
  // The "envelope" format: false, and the format warning at most once per process.
  EXPECT_FALSE(builder->mcpServerFeatureEnabled(ctx, false, nullptr));
  EXPECT_FALSE(builder->mcpServerFeatureEnabled(ctx, false, nullptr));
  Load(std::string(kHeader) + "paths: {}\n", "typescript", nullptr, {{"enableMCPServer", configuration::AnyValue(std::string("true"))}});
  EXPECT_FALSE(builder->mcpServerFeatureEnabled(ctx, false, nullptr));
}

// A string "true" counts as off and raises no error, since the check returns a plain bool. This
// differs from flattenRequests, where a wrong type fails the call.
TEST_F(PathsTest, ReactQueryHooksNeedTheBooleanOption) {
  Load(std::string(kHeader) + "paths: {}\n", "typescript", nullptr, {{"enableReactQuery", configuration::AnyValue(true)}});
  EXPECT_TRUE(builder->reactQueryHooksFeatureEnabled(ctx));
  features->Unsupport("reactQueryHooks");
  EXPECT_FALSE(builder->reactQueryHooksFeatureEnabled(ctx));
  Load(std::string(kHeader) + "paths: {}\n", "typescript", nullptr, {{"enableReactQuery", configuration::AnyValue(std::string("true"))}});
  EXPECT_FALSE(builder->reactQueryHooksFeatureEnabled(ctx));
}

// The request stays null when there are neither parameters nor a body, but Arguments is still set,
// so it can be read without depending on the request. The location keeps its YAML node for
// messages that point into the document.
TEST_F(PathsTest, AnOperationWithoutRequestHasNone) {
  std::string doc = std::string(kHeader) + "paths:\n  /a:\n" + Op("get", "a");
  Load(doc);
  Tree();
  auto groups = builder->handlePaths(ctx, Params());
  ASSERT_TRUE(groups);
  auto ops = (*groups)->GetOrZero("");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_FALSE(ops[0].Request);
  ASSERT_TRUE(ops[0].Arguments);
  ASSERT_TRUE(ops[0].Location);
  EXPECT_TRUE(ops[0].Location->Node);
}

}  // namespace
}  // namespace generator::generate::paths_tests
