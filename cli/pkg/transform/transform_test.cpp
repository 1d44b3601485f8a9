/*
 * Runs the document transforms on small inline YAML and JSON texts and checks the output, the
 * error and the logged messages. Reader entry points with the common signature go through `Apply`,
 * which feeds them from string streams and returns all three results in an `Outcome`. Outputs are
 * mostly turned into JSON values before comparison, so layout and key order do not matter there;
 * tests about order, comments or style search the raw text instead. Snipping reads from a path, so
 * its tests share a fixture that writes documents into a temporary directory. Some internal
 * helpers, such as the key ordering and the operation text parser, are called directly.
 */
#include "cli/pkg/transform/transform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/pkg/transform/internal.h"
#include "openapi/json/json.h"
#include "openapi/openapi/openapi.h"
#include "support/fs/fs.h"
#include "support/yaml/yaml.h"

namespace {

namespace tr = cli::transform;
namespace y = support::yaml;
using json = nlohmann::json;
using ::testing::HasSubstr;

// A context whose logger writes into `out`.
support::Context Logged(std::shared_ptr<std::string> out) {
  // The lambda holds its own share of the string, so the buffer lives as long as the writer does.
  // Texts are appended as they come, which lets tests check the exact line feeds.
  return cli::log::WithLogger(support::Context(),
                              cli::log::New().WithWriter([out](std::string_view t) { *out += t; }));
}

// Accepts JSON as well as YAML, so an output and its input can be compared whatever format each
// has.
json ToJSON(std::string_view text) {
  auto node = y::Parse(text);
  EXPECT_TRUE(node.has_value()) << text;
  // EXPECT_TRUE records the failure but goes on, so this return is what keeps the missing node
  // from being dereferenced.
  if (!node) return {};
  std::ostringstream out;
  EXPECT_FALSE(::openapi::json::YAMLToJSON(*node, 0, out));
  // With exceptions switched off, text that is not JSON gives a discarded value, which then fails
  // the caller's comparison instead of throwing.
  return json::parse(out.str(), nullptr, false);
}

using EntryPoint = support::Error (*)(const support::Context&, std::istream&, std::string_view, std::ostream&, bool);

// Runs a reader entry point on `doc`; gives the output and the messages.
struct Outcome {
  // Converts to true on failure, hence ASSERT_FALSE(o.err) for a run that must succeed.
  support::Error err;
  std::string out;
  // The messages in the order they were logged, joined without separators.
  std::string log;
};
Outcome Apply(EntryPoint entry, std::string_view doc, bool yamlOut = true) {
  auto log = std::make_shared<std::string>();
  std::istringstream in{std::string(doc)};
  std::ostringstream out;
  // The document comes from `in`; the path is just a name here, and JSON texts are passed under it
  // too.
  support::Error err = entry(Logged(log), in, "doc.yaml", out, yamlOut);
  return {err, out.str(), *log};
}

// Ends with a line feed so that further top-level keys can be appended directly, as `Doc` does.
constexpr std::string_view kHead = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n";

// --- the frame ----------------------------------------------------------------------------

TEST(Transformer, MissingFileFailsAndWritesNothing) {
  std::ostringstream out;
  support::Error err = tr::RemoveUnused(Logged(std::make_shared<std::string>()), "/nonexistent/doc.yaml", out, true);
  EXPECT_TRUE(err);
  EXPECT_EQ(out.str(), "");
}

// Each entry point gets the format opposite to the one it must write: YAML in with the switch
// clear, then JSON in with it set. Block-style YAML is not valid JSON, so json::accept tells the
// two outputs apart.
TEST(Transformer, OutputFormatFollowsTheSwitchNotTheInput) {
  const std::string yamlDoc = std::string(kHead) + "paths: {}\n";
  const std::string jsonDoc = R"({"openapi": "3.1.0", "info": {"title": "t", "version": "1"}, "paths": {}})";
  for (EntryPoint e : {&tr::RemoveUnusedFromReader, &tr::CleanupFromReader, &tr::FormatFromReader}) {
    Outcome asJSON = Apply(e, yamlDoc, false);
    ASSERT_FALSE(asJSON.err) << asJSON.err.Message();
    EXPECT_TRUE(json::accept(asJSON.out)) << asJSON.out;
    Outcome asYAML = Apply(e, jsonDoc, true);
    ASSERT_FALSE(asYAML.err) << asYAML.err.Message();
    EXPECT_FALSE(json::accept(asYAML.out)) << asYAML.out;
    EXPECT_EQ(ToJSON(asYAML.out), json::parse(jsonDoc));
  }
}

TEST(Transformer, InvalidDocumentsAreStillTransformed) {
  // No info, a bad version: findings, not errors.
  Outcome o = Apply(&tr::FormatFromReader, "paths: {}\nopenapi: 9.9.9\n");
  ASSERT_FALSE(o.err) << o.err.Message();
  // rfind with start 0 can match at the very beginning and nowhere else, so this is a prefix test:
  // `openapi` has moved ahead of `paths` and its odd version is kept as written.
  EXPECT_EQ(o.out.rfind("openapi: 9.9.9\n", 0), 0u) << o.out;
}

// The flow sequence is never closed, so the failure comes from loading, before a transform could
// run.
TEST(Transformer, ParseErrorWritesNothing) {
  Outcome o = Apply(&tr::CleanupFromReader, "openapi: [unclosed\n");
  EXPECT_TRUE(o.err);
  EXPECT_EQ(o.out, "");
}

// The two frames ask for different formats on the same input, so a format setting shared between
// them could show up as JSON in `a` or YAML in `b`. The rounds repeat the race to give the threads
// more chances to overlap.
TEST(Transformer, FramesOnTwoThreadsKeepTheirOwnFormats) {
  const std::string yamlDoc = std::string(kHead) + "paths: {}\n";
  std::string a, b;
  for (int round = 0; round < 20; ++round) {
    // Each thread writes its own string, and both are joined before the strings are read, so the
    // test adds no race of its own.
    std::thread t1([&] { a = Apply(&tr::FormatFromReader, yamlDoc, true).out; });
    std::thread t2([&] { b = Apply(&tr::FormatFromReader, yamlDoc, false).out; });
    t1.join();
    t2.join();
    EXPECT_FALSE(json::accept(a)) << a;
    EXPECT_TRUE(json::accept(b)) << b;
  }
}

// --- removing unused components -------------------------------------------------------------

std::string Doc(std::string_view rest) { return std::string(kHead) + std::string(rest); }

// Gives an empty object when `components` or `schemas` is gone, so callers need not care whether
// an emptied map is dropped or left in place.
json Schemas(const std::string& out) {
  json j = ToJSON(out);
  return j.contains("components") && j["components"].contains("schemas") ? j["components"]["schemas"] : json::object();
}

// Sorted, so expected lists are written in byte order: upper case before lower case, and `/`
// before letters.
std::vector<std::string> Names(const json& map) {
  std::vector<std::string> out;
  for (auto& [k, v] : map.items()) out.push_back(k);
  std::sort(out.begin(), out.end());
  return out;
}

// Nothing refers to B, so it goes first; A was used by B alone and becomes unused after that. In
// the same way OnlyByResponse goes once the response Unused is gone, while Kept is held by the
// response Used.
TEST(RemoveOrphans, ChainsGoToAFixedPointWithMessagesInPassOrder) {
  const std::string doc = Doc(R"(paths:
  /a:
    get:
      responses:
        '200': {$ref: '#/components/responses/Used'}
components:
  schemas:
    A: {type: string}
    B: {properties: {a: {$ref: '#/components/schemas/A'}}}
    C: {properties: {r: {$ref: '#/components/schemas/C'}}}
    D: {properties: {e: {$ref: '#/components/schemas/E'}}}
    E: {properties: {d: {$ref: '#/components/schemas/D'}}}
    OnlyByResponse: {type: integer}
    Kept: {type: string}
  responses:
    Used:
      description: ok
      content: {application/json: {schema: {$ref: '#/components/schemas/Kept'}}}
    Unused:
      description: no
      content: {application/json: {schema: {$ref: '#/components/schemas/OnlyByResponse'}}}
  parameters:
    P: {name: p, in: query, schema: {type: string}}
  securitySchemes:
    S: {type: http, scheme: bearer}
  links:
    L: {operationId: x}
  callbacks:
    CB: {}
)");
  Outcome o = Apply(&tr::RemoveUnusedFromReader, doc);
  ASSERT_FALSE(o.err) << o.err.Message();
  // Being referenced is what counts, not being reachable from a path: C refers to itself, and D
  // and E refer to each other, so all three stay.
  EXPECT_EQ(Names(Schemas(o.out)), (std::vector<std::string>{"C", "D", "E", "Kept"}));
  json c = ToJSON(o.out)["components"];
  EXPECT_EQ(Names(c["responses"]), std::vector<std::string>{"Used"});
  // Accepts a missing map as well as an empty one.
  EXPECT_FALSE(c.contains("parameters") && !c["parameters"].empty()) << c.dump();
  // Nothing refers to S, L or CB, yet they stay: unused security schemes, links and callbacks are
  // not removed.
  EXPECT_TRUE(c["securitySchemes"].contains("S"));
  EXPECT_TRUE(c["links"].contains("L"));
  EXPECT_TRUE(c["callbacks"].contains("CB"));
  // Pass 1: B, then the response; pass 2: A and OnlyByResponse; parameters are not reported.
  EXPECT_EQ(o.log,
            "dropped #/components/schemas/B\n\n"
            "dropped #/components/responses/Unused\n\n"
            "dropped #/components/schemas/A\n\n"
            "dropped #/components/schemas/OnlyByResponse\n\n");
}

// A pointer into a schema uses the whole schema, so `Pet/properties/id` keeps Pet. Escapes are
// undone before names are compared: `a~1b` is `a/b`, `c~0d` is `c~d` and `with%20space` is `with
// space`. The reference in the root extension `x-note` counts as a use too and keeps InExtension.
TEST(RemoveOrphans, UsesThroughDeeperPointersAndEscapesCount) {
  const std::string doc = Doc(R"(paths:
  /a:
    get:
      responses:
        '200':
          description: ok
          content:
            application/json:
              schema:
                properties:
                  id: {$ref: '#/components/schemas/Pet/properties/id'}
                  s: {$ref: '#/components/schemas/a~1b'}
                  t: {$ref: '#/components/schemas/c~0d'}
                  u: {$ref: '#/components/schemas/with%20space'}
                  v: {$ref: 'other.yaml#/components/schemas/Remote'}
                  w: {$ref: {not: scalar}}
components:
  schemas:
    Pet: {properties: {id: {type: integer}}}
    a/b: {type: string}
    c~d: {type: string}
    with space: {type: string}
    Remote: {type: string}
    scalar: {type: string}
    InExample: {type: string}
    InExtension: {type: string}
    Gone: {type: string}
    Under_score_d: {type: string}
  examples:
    E:
      value: {$ref: '#/components/schemas/InExample'}
x-note: {$ref: '#/components/schemas/InExtension'}
)");
  Outcome o = Apply(&tr::RemoveUnusedFromReader, doc);
  ASSERT_FALSE(o.err) << o.err.Message();
  // Only the exact local reference counts for the file-prefixed one; a `$ref` mapping adds
  // nothing. The unused example goes, and with it the only use of InExample.
  EXPECT_EQ(Names(Schemas(o.out)),
            (std::vector<std::string>{"InExtension", "Pet", "a/b", "c~d", "with space"}));
  EXPECT_THAT(o.log, HasSubstr("dropped #/components/schemas/Remote\n"));
  EXPECT_THAT(o.log, HasSubstr("dropped #/components/schemas/Gone\n"));
  // Names are printed as written, whatever markup they look like.
  EXPECT_THAT(o.log, HasSubstr("dropped #/components/schemas/Under_score_d\n"));
}

TEST(RemoveOrphans, WithoutComponentsTheDocumentIsUntouched) {
  const std::string doc = Doc("paths: {}\n");
  Outcome o = Apply(&tr::RemoveUnusedFromReader, doc);
  ASSERT_FALSE(o.err) << o.err.Message();
  EXPECT_EQ(ToJSON(o.out), ToJSON(doc));
  EXPECT_EQ(o.log, "");
}

// S0 is the one link nothing refers to, and each removal frees the next, so the removal has to
// repeat until all 201 schemas, S0 to S200, are gone.
TEST(RemoveOrphans, LongChainsAreRemovedWhole) {
  std::string doc = Doc("paths: {}\ncomponents:\n  schemas:\n");
  constexpr int kLinks = 200;
  for (int i = 0; i < kLinks; ++i) {
    doc += support::Sprintf("    S%d: {properties: {next: {$ref: '#/components/schemas/S%d'}}}\n", i, i + 1);
  }
  // The last link refers to nothing, which ends the chain without a dangling reference.
  doc += support::Sprintf("    S%d: {type: string}\n", kLinks);
  Outcome o = Apply(&tr::RemoveUnusedFromReader, doc);
  ASSERT_FALSE(o.err) << o.err.Message();
  EXPECT_TRUE(Schemas(o.out).empty()) << o.out;
  // Checks the start of the log: the chain is taken from its unused end, S0 before S1.
  EXPECT_EQ(o.log.rfind("dropped #/components/schemas/S0\n\ndropped #/components/schemas/S1\n\n", 0), 0u);
}

// --- cleanup and format ---------------------------------------------------------------------

TEST(Cleanup, DropsEmptyPathsAndTidiesMultiLineStrings) {
  const std::string doc = Doc(
      "paths:\n"
      "  /empty: {}\n"
      "  /shared-only:\n"
      "    summary: s\n"
      "    parameters: [{name: p, in: query, schema: {type: string}}]\n"
      "  /ref: {$ref: '#/components/pathItems/P'}\n"
      "  /ok:\n"
      "    get:\n"
      "      description: \"first   \\nsecond\\t\\nthird\"\n"
      "      summary: >-\n"
      "        one line\n"
      "      responses: {'200': {description: fine}}\n");
  Outcome o = Apply(&tr::CleanupFromReader, doc);
  ASSERT_FALSE(o.err) << o.err.Message();
  json j = ToJSON(o.out);
  // A path counts as empty when it has no operation, even if it holds a summary or shared
  // parameters, as `/shared-only` does. `/ref` has no operation of its own either but stays,
  // because it is a reference.
  EXPECT_EQ(Names(j["paths"]), (std::vector<std::string>{"/ok", "/ref"}));
  EXPECT_EQ(j["paths"]["/ok"]["get"]["description"], "first\nsecond\nthird");
  EXPECT_EQ(j["paths"]["/ok"]["get"]["summary"], "one line");
  // The paths are reported first, in document order. The whitespace message comes once, for the
  // description; the one-line summary has nothing to trim.
  EXPECT_EQ(o.log,
            "Dropped empty path: /empty\n\n"
            "Dropped empty path: /shared-only\n\n"
            "Removed trailing whitespace within multi-line string\n");
  // The raw text is searched because the block style is lost in the JSON value. The description
  // was double-quoted and the summary folded; both come out as literal blocks, with `-` because
  // neither value ends in a line feed.
  EXPECT_THAT(o.out, HasSubstr("description: |-\n"));
  EXPECT_THAT(o.out, HasSubstr("summary: |-\n"));
}

// The description has trailing spaces inside a multi-line string, which would be trimmed in a
// document with paths; here they must survive and nothing may be logged.
TEST(Cleanup, WithoutPathsNothingChanges) {
  const std::string doc = Doc("components:\n  schemas:\n    A:\n      description: \"a  \\nb\"\n");
  Outcome o = Apply(&tr::CleanupFromReader, doc);
  ASSERT_FALSE(o.err) << o.err.Message();
  EXPECT_EQ(ToJSON(o.out), ToJSON(doc));
  EXPECT_EQ(o.log, "");
}

TEST(DetermineNodeType, FirstMatchingRuleWins) {
  struct Case {
    std::vector<std::string> keys;
    tr::NodeType want;
  };
  using T = tr::NodeType;
  // Several key sets share a key, so the other keys decide: `responses` reads as an operation
  // beside `parameters` but as components beside `schemas`, and `type` reads as a schema beside
  // `properties` but as security beside `flows`.
  const Case cases[] = {
      {{"info", "openapi"}, T::RootNode},
      {{"responses", "parameters"}, T::OperationNode},
      {{"responses", "schemas"}, T::ComponentsNode},
      {{"url", "description"}, T::UrlNode},
      {{"get", "summary"}, T::PathNode},
      {{"type", "properties"}, T::SchemaNode},
      {{"type", "flows"}, T::SecurityNode},
      {{"title", "version"}, T::InfoNode},
      {{"description", "content"}, T::ResponseNode},
      {{"id", "name", "description"}, T::TagNode},
      {{"a", "b"}, T::UnknownNode},
      {{}, T::UnknownNode},
  };
  // Compared by name so that a failure prints the node types as text rather than as numbers.
  for (const Case& c : cases) EXPECT_EQ(tr::String(tr::determineNodeType(c.keys)), tr::String(c.want));
}

// A mapping node holds its keys and values alternately in `Content`, so the keys sit at even
// positions. Testing `i + 1` requires a value after the key and also copes with an empty node.
std::vector<std::string> KeysOf(const y::Node& n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) out.push_back(n.Content[i]->Value);
  return out;
}

TEST(ReorderYAMLNode, PriorityKeysFirstOthersKeepTheirOrder) {
  struct Case {
    const char* yaml;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // components holding only responses and parameters read as an operation.
      {"responses: 1\nparameters: 2\n", {"parameters", "responses"}},
      // property names read as a tag.
      {"id: 1\nname: 2\ndescription: 3\n", {"name", "description", "id"}},
      {"b: 1\na: 2\n", {"b", "a"}},
      {"z: 1\ninfo: 2\npaths: 3\n", {"info", "paths", "z"}},
      {"webhooks: 1\ncomponents: 2\njsonSchemaDialect: 3\nopenapi: 4\npaths: 5\n",
       {"openapi", "paths", "components", "webhooks", "jsonSchemaDialect"}},
  };
  for (const Case& c : cases) {
    auto doc = y::Parse(c.yaml);
    ASSERT_TRUE(doc);
    // Parsing gives a document node; the mapping is its first child.
    const y::NodePtr map = (*doc)->Content[0];
    // Copied out as strings before the call, since the reordering changes the pairs these keys
    // came from.
    const auto keys = KeysOf(*map);
    // Runs the three steps in sequence: keys to node type, type to key order, order to moved
    // pairs. For `z, info, paths` the type is the root, whose order knows `info` and `paths`, so
    // `z` falls to the end.
    ASSERT_FALSE(tr::reorderYAMLNode(map, keys, tr::getOrderForType(tr::determineNodeType(keys))));
    EXPECT_EQ(KeysOf(*map), c.want) << c.yaml;
  }
  auto scalar = y::Parse("just text");
  ASSERT_TRUE(scalar);
  // The wrong node kind is reported as an error whatever order is passed.
  support::Error err = tr::reorderYAMLNode((*scalar)->Content[0], {}, tr::getOrderForType(tr::NodeType::RootNode));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "node is not a map");
}

// Comments hang on nodes, so they must travel with their pair: `# about the title` stays directly
// above `"title"`, which also keeps its quotes, when the title moves ahead of the version.
TEST(Format, KeepsCommentsAndKeyStylesAndIsStable) {
  const std::string doc =
      "# head of the document\n"
      "paths: {}\n"
      "info:\n"
      "  version: '1'  # the version\n"
      "  # about the title\n"
      "  \"title\": t\n"
      "openapi: 3.1.0\n";
  Outcome once = Apply(&tr::FormatFromReader, doc);
  ASSERT_FALSE(once.err) << once.err.Message();
  EXPECT_EQ(ToJSON(once.out), ToJSON(doc));
  EXPECT_THAT(once.out, HasSubstr("# head of the document"));
  EXPECT_THAT(once.out, HasSubstr("# the version"));
  EXPECT_THAT(once.out, HasSubstr("# about the title\n  \"title\": t"));
  EXPECT_LT(once.out.find("openapi:"), once.out.find("info:"));
  EXPECT_LT(once.out.find("\"title\""), once.out.find("version:"));
  // Formatting the formatted text must give the same bytes, so a second run makes no further
  // changes.
  Outcome twice = Apply(&tr::FormatFromReader, once.out);
  ASSERT_FALSE(twice.err);
  EXPECT_EQ(twice.out, once.out);
}

TEST(Format, CancelledContextStops) {
  auto [ctx, cancel] = support::WithCancel(support::Background());
  // Cancelled before the call, yet the error carries the prefix of the reordering step, so the
  // frame still gets through loading.
  cancel();
  std::istringstream in(Doc("paths: {}\n"));
  std::ostringstream out;
  support::Error err = tr::FormatFromReader(ctx, in, "doc.yaml", out, true);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), HasSubstr("failed to reorder nodes: "));
  EXPECT_EQ(out.str(), "");
}

// --- filtering operations -------------------------------------------------------------------

const std::string kFilterDoc = Doc(R"(paths:
  /pets:
    parameters: [{$ref: '#/components/parameters/Shared'}]
    get:
      operationId: listPets
      responses: {'200': {$ref: '#/components/responses/Pets'}}
    post:
      responses: {'201': {description: made}}
  '/odd"path\':
    get:
      operationId: odd
      responses: {'200': {description: ok}}
  /ref: {$ref: '#/components/pathItems/Item'}
components:
  parameters:
    Shared: {name: s, in: query, schema: {type: string}}
  responses:
    Pets: {description: pets, content: {application/json: {schema: {$ref: '#/components/schemas/Pet'}}}}
  schemas:
    Pet: {type: object}
  pathItems:
    Item: {get: {operationId: inItem, responses: {'200': {description: ok}}}}
)");

// Stands beside `Apply` because the operation list and the `include` flag do not fit the
// `EntryPoint` signature.
Outcome Filter(std::vector<std::string> ops, bool include) {
  auto log = std::make_shared<std::string>();
  std::istringstream in(kFilterDoc);
  std::ostringstream out;
  support::Error err = tr::FilterOperationsFromReader(Logged(log), in, "doc.yaml", ops, include, out, true);
  return {err, out.str(), *log};
}

TEST(FilterOperations, IncludeAndExclude) {
  {
    // An operation without an id is named by method and path, here `post_/pets`. GET /pets and the
    // operation of the odd path are removed, and the odd path, left without operations, is dropped
    // and logged. `/ref` is a reference, so filtering leaves it alone.
    Outcome o = Filter({"post_/pets"}, true);
    ASSERT_FALSE(o.err) << o.err.Message();
    json j = ToJSON(o.out);
    EXPECT_EQ(Names(j["paths"]), (std::vector<std::string>{"/pets", "/ref"}));
    EXPECT_EQ(Names(j["paths"]["/pets"]), (std::vector<std::string>{"parameters", "post"}));
    // Used by the path-level parameter of a path that keeps an operation; the response and its
    // schema went with listPets.
    EXPECT_TRUE(j["components"]["parameters"].contains("Shared"));
    // The `responses` map may be missing altogether, so its presence is tested before the name
    // inside it.
    EXPECT_FALSE(j["components"].contains("responses") && j["components"]["responses"].contains("Pets"));
    EXPECT_THAT(o.log, HasSubstr("Dropped empty path: /odd\"path\\\n"));
  }
  {
    // The same filter the other way round, naming operations by id. The odd path loses its one
    // operation and goes; `/pets` keeps the POST.
    Outcome o = Filter({"odd", "listPets"}, false);
    ASSERT_FALSE(o.err) << o.err.Message();
    json j = ToJSON(o.out);
    EXPECT_EQ(Names(j["paths"]["/pets"]), (std::vector<std::string>{"parameters", "post"}));
    EXPECT_FALSE(j["paths"].contains("/odd\"path\\"));
    EXPECT_EQ(j["paths"]["/ref"], json::parse(R"({"$ref": "#/components/pathItems/Item"})"));
  }
  {
    // An empty include list empties every path with inline operations.
    Outcome o = Filter({}, true);
    ASSERT_FALSE(o.err) << o.err.Message();
    json j = ToJSON(o.out);
    EXPECT_EQ(Names(j["paths"]), std::vector<std::string>{"/ref"});
    // The shared parameter's path had operations until the clean-up: unused components are
    // removed first, so it stays.
    EXPECT_TRUE(j["components"]["parameters"].contains("Shared"));
  }
  {
    // An unknown name is no error when filtering, unlike in `Snip`. Each component of this
    // document is in use, so the removal of unused components finds nothing and the content stays
    // equal.
    Outcome o = Filter({"nothing"}, false);
    ASSERT_FALSE(o.err) << o.err.Message();
    EXPECT_EQ(ToJSON(o.out), ToJSON(kFilterDoc));
  }
}

// Keeping listPets leaves two inline operations to remove, POST /pets and the GET of the odd path.
// `inItem` gets no action, because its path is a reference.
TEST(BuildFilterOperationsOverlay, OneMarkedRemoveActionPerOperation) {
  auto loaded = ::openapi::openapi::UnmarshalBytes({}, kFilterDoc);
  ASSERT_TRUE(loaded);
  const auto overlay = tr::BuildFilterOperationsOverlay(*loaded->first, true, std::vector<std::string>{"listPets"});
  ASSERT_EQ(overlay.Actions.size(), 2u);
  EXPECT_EQ(overlay.Actions[0].Target, R"($["paths"]["/pets"]["post"])");
  // The target quotes the path as a string, so the quote and the backslash in `/odd"path\` each
  // take a backslash in front.
  EXPECT_EQ(overlay.Actions[1].Target, R"($["paths"]["/odd\"path\\"]["get"])");
  EXPECT_TRUE(overlay.Actions[0].Remove);
  EXPECT_EQ(overlay.Version, "");
  auto text = overlay.ToString();
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, HasSubstr("x-vantorel-metadata:\n"));
  EXPECT_THAT(*text, HasSubstr("type: remove-invalid"));
  EXPECT_THAT(*text, HasSubstr("before: <invalid_operation>"));
  EXPECT_THAT(*text, HasSubstr("after: <removed>"));
}

// --- snipping -------------------------------------------------------------------------------

TEST(ParseOperationIdentifiers, IdsAndPathMethods) {
  auto ok = tr::parseOperationIdentifiers(
      std::vector<std::string>{"", "getPet", "/pets:get", "/v1/items:batchGet:post", "/x:Delete"});
  ASSERT_TRUE(ok) << ok.error().Message();
  // Five texts give four identifiers, because the empty one is skipped.
  ASSERT_EQ(ok->size(), 4u);
  EXPECT_EQ((*ok)[0].OperationID, "getPet");
  EXPECT_EQ((*ok)[1].Path, "/pets");
  // Methods come out in upper case however they were typed: `get` gives `GET` and `Delete` gives
  // `DELETE`.
  EXPECT_EQ((*ok)[1].Method, "GET");
  // The last colon splits: paths may hold colons, methods do not.
  EXPECT_EQ((*ok)[2].Path, "/v1/items:batchGet");
  EXPECT_EQ((*ok)[2].Method, "POST");
  EXPECT_EQ((*ok)[3].Method, "DELETE");
  // One text has an empty path, the other an empty method; either one fails the whole call.
  for (const char* bad : {":get", "/pets:"}) {
    auto err = tr::parseOperationIdentifiers(std::vector<std::string>{bad});
    ASSERT_FALSE(err) << bad;
    EXPECT_EQ(err.error().Message(),
              support::Sprintf("invalid operation format: %s (path and method cannot be empty)", bad));
  }
}

// Gives each test a temporary directory of its own, since `tr::Snip` takes a path rather than a
// stream. googletest builds a new fixture object per test, so no file is shared between tests.
class SnipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = support::fs::OS().MkdirTemp("", "snip-*");
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // directory.
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  // The result is dropped, so a failed deletion does not fail the test.
  void TearDown() override { (void)support::fs::OS().RemoveAll(dir_); }
  std::string Write(std::string_view name, std::string_view text) {
    const std::string path = dir_ + "/" + std::string(name);
    EXPECT_FALSE(support::fs::OS().WriteFile(path, text));
    return path;
  }
  support::Error Snip(const std::string& path, std::vector<std::string> ops, bool keep, std::string& out) {
    std::ostringstream w;
    support::Error err = tr::Snip(Logged(std::make_shared<std::string>()), path, ops, keep, w);
    // Set on failure as well, so callers can check that nothing was written; text from an earlier
    // call is replaced.
    out = w.str();
    return err;
  }
  // Path of the directory made in SetUp; `Write` puts its files here, and TearDown removes it with
  // its contents.
  std::string dir_;
};

const std::string kSnipDoc = Doc(R"(paths:
  /v1/items:batchGet:
    post:
      operationId: batch
      responses: {'200': {$ref: '#/components/responses/R'}}
  /pets:
    get:
      operationId: list
      responses: {'200': {description: ok}}
    delete:
      responses: {'204': {description: gone}}
components:
  responses:
    R: {description: r}
)");

TEST_F(SnipTest, RemoveAndKeep) {
  const std::string path = Write("doc.yaml", kSnipDoc);
  std::string out;
  // Splits at the last colon into the path `/v1/items:batchGet` and the method POST. That was the
  // path's one operation and the one use of the response R, so both go with it.
  ASSERT_FALSE(Snip(path, {"/v1/items:batchGet:POST"}, false, out));
  json j = ToJSON(out);
  EXPECT_EQ(Names(j["paths"]), std::vector<std::string>{"/pets"});
  EXPECT_FALSE(j.contains("components") && j["components"].contains("responses") &&
               j["components"]["responses"].contains("R"));
  EXPECT_FALSE(json::accept(out)) << "YAML stays YAML";

  // Snip writes to the stream and leaves the file as it was, so the same path serves again.
  // Keeping `list` removes the POST by its path and the DELETE, which has no id.
  ASSERT_FALSE(Snip(path, {"list"}, true, out));
  j = ToJSON(out);
  EXPECT_EQ(Names(j["paths"]), std::vector<std::string>{"/pets"});
  EXPECT_EQ(Names(j["paths"]["/pets"]), std::vector<std::string>{"get"});
}

TEST_F(SnipTest, Failures) {
  const std::string path = Write("doc.yaml", kSnipDoc);
  struct Case {
    std::vector<std::string> ops;
    bool keep;
    std::string want;
  };
  // In keep mode, naming all three operations leaves nothing to remove, which is an error rather
  // than an unchanged copy. With `list` and `nothing` the inversion succeeds, and the name check
  // after it stops the run.
  const Case cases[] = {
      {{"", ""}, false, "no operations specified"},
      {{"batch", "list", "/pets:delete"}, true, "all operations would be kept; nothing to remove"},
      {{"/pets:"}, false, "invalid operation format: /pets: (path and method cannot be empty)"},
      // A name that matches nothing is an error, in either mode.
      {{"nothing"}, false, "operation not found in the document: nothing"},
      {{"list", "nothing"}, true, "operation not found in the document: nothing"},
  };
  for (const Case& c : cases) {
    std::string out;
    support::Error err = Snip(path, c.ops, c.keep, out);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_EQ(out, "");
  }
  const std::string noPaths = Write("nopaths.yaml", Doc("components: {}\n"));
  std::string out;
  // Inverting the list comes before checking the names, so the message is about the missing paths
  // and not about `x`.
  support::Error err = Snip(noPaths, {"x"}, true, out);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "no operations found in document");
  err = Snip(dir_ + "/missing.yaml", {"x"}, false, out);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), HasSubstr("failed to open schema file: "));
}

// Snip has no format switch: the output follows the input. The path `/pets` survives the removal
// of `list` because its DELETE remains.
TEST_F(SnipTest, JSONStaysJSON) {
  const std::string path = Write("doc.json", ToJSON(kSnipDoc).dump(2));
  std::string out;
  ASSERT_FALSE(Snip(path, {"list"}, false, out));
  ASSERT_TRUE(json::accept(out)) << out;
  EXPECT_FALSE(json::parse(out)["paths"]["/pets"].contains("get"));
}

// --- normalize ------------------------------------------------------------------------------

TEST(Normalize, RewritesTupleSchemasInSchemaPositionsOnly) {
  const std::string doc = Doc(R"(paths:
  /a:
    get:
      parameters:
        - name: p
          in: query
          schema: {type: array, prefixItems: [{type: string}], minItems: 1, maxItems: 1, description: d}
      responses:
        '200':
          description: ok
          headers:
            x-pair: {schema: {prefixItems: [{type: integer}]}}
          content:
            application/json:
              schema:
                properties:
                  example: {type: array, prefixItems: [{type: string}, {prefixItems: [{type: string}]}]}
                example: {prefixItems: [1, 2]}
              example: {prefixItems: [3]}
components:
  schemas:
    T: {type: array, items: false, prefixItems: [{type: string}, {type: integer}], minItems: 2, maxItems: 2}
    D: {default: {prefixItems: []}, enum: [{prefixItems: []}], x-ext: {prefixItems: []}}
)");
  // With the switch off, `want` stays the input itself, so the first round shows that nothing is
  // rewritten without it.
  for (bool on : {false, true}) {
    auto log = std::make_shared<std::string>();
    std::istringstream in(doc);
    std::ostringstream out;
    ASSERT_FALSE(tr::NormalizeFromReader(Logged(log), in, "doc.yaml", on, out, true));
    json j = ToJSON(out.str());
    json want = ToJSON(doc);
    if (on) {
      auto& get = want["paths"]["/a"]["get"];
      // `type`, `prefixItems`, `minItems` and `maxItems` give way to a plain string type, and the
      // description is kept.
      get["parameters"][0]["schema"] = json::parse(R"({"description": "d", "type": "string"})");
      auto& resp = get["responses"]["200"];
      resp["headers"]["x-pair"]["schema"] = json::parse(R"({"type": "string"})");
      // Here `example` is the name of a property, so its value is a schema and is rewritten, the
      // nested tuple going with the outer one. The `example` keywords elsewhere hold data and stay
      // as they are.
      resp["content"]["application/json"]["schema"]["properties"]["example"] = json::parse(R"({"type": "string"})");
      // `items: false` is left in place. The schema D has no entry here because `default`, `enum`
      // and extension values are data, not schemas.
      want["components"]["schemas"]["T"] = json::parse(R"({"items": false, "type": "string"})");
    }
    EXPECT_EQ(j, want) << "prefixItems " << on << "\n" << out.str();
  }
}

// --- Swagger and jq -------------------------------------------------------------------------

TEST(ConvertSwagger, CountsFindingsAndWritesYAML) {
  const std::string swagger = R"({"swagger": "2.0", "info": {"title": "t", "version": "1"},
    "paths": {"/a": {"get": {"responses": {"200": {"description": "ok", "schema": {"$ref": "#/definitions/A"}}}}}},
    "definitions": {"A": {"type": "string"}}})";
  std::istringstream in(swagger);
  std::ostringstream out;
  // The input is JSON and there is no format switch; the output is YAML in any case.
  ASSERT_FALSE(tr::ConvertSwaggerFromReader({}, in, "s.json", out));
  EXPECT_FALSE(json::accept(out.str())) << out.str();
  json j = ToJSON(out.str());
  EXPECT_EQ(j["openapi"], "3.0.0");
  // The reference is rewritten from `#/definitions/A`, and the response schema moves under a media
  // type, `application/json` for this document, which names none.
  EXPECT_EQ(j["paths"]["/a"]["get"]["responses"]["200"]["content"]["application/json"]["schema"]["$ref"],
            "#/components/schemas/A");

  // Three findings: no info title, no version, a response without description.
  const std::string invalid = R"({"swagger": "2.0", "info": {},
    "paths": {"/a": {"get": {"responses": {"200": {}}}}}})";
  std::istringstream bad(invalid);
  std::ostringstream badOut;
  ASSERT_FALSE(tr::ConvertSwaggerFromReader({}, bad, "s.json", badOut));
  // MatchesRegex must match the whole text, so the last group takes in the converted document
  // after the comment line. The pattern accepts any count of warnings.
  EXPECT_THAT(badOut.str(), ::testing::MatchesRegex("# Swagger document has [0-9]+ validation warnings\n(.|\n)*"));
  // Empty input fails in the loading step, unlike validation findings, and leaves the stream
  // empty.
  std::istringstream none("");
  std::ostringstream noneOut;
  support::Error err = tr::ConvertSwaggerFromReader({}, none, "s.json", noneOut);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), HasSubstr("failed to unmarshal swagger document: "));
  EXPECT_EQ(noneOut.str(), "");
}

TEST(JQSymbolicExecution, YAMLSwitchKeepsTheTextOtherwiseReindentedJSON) {
  const std::string doc = R"({"openapi": "3.1.0", "info": {"title": "t", "version": "1"}, "paths": {},
 "components": {"schemas": {"P": {"type": "object", "properties": {"id": {"type": "integer"}, "name": {"type": "string"}},
   "x-vantorel-transform-from-api": {"jq": "{id}"}}}}})";
  std::istringstream a(doc);
  std::ostringstream asIs;
  // With the switch set the text keeps the input's own format, which is JSON here.
  ASSERT_FALSE(tr::JQSymbolicExecutionFromReader({}, a, "d.json", true, asIs));
  ASSERT_TRUE(json::accept(asIs.str())) << asIs.str();
  std::istringstream b(doc);
  std::ostringstream pretty;
  ASSERT_FALSE(tr::JQSymbolicExecutionFromReader({}, b, "d.json", false, pretty));
  EXPECT_EQ(json::parse(pretty.str()), json::parse(asIs.str()));
  EXPECT_EQ(pretty.str().back(), '\n');
  // Checks both the two-space indent and that `openapi` still comes first, as in the input.
  EXPECT_EQ(pretty.str().rfind("{\n  \"openapi\": \"3.1.0\",\n", 0), 0u) << pretty.str();
  // The expression `{id}` builds an object with `id` alone, so `name` must be gone from the
  // rewritten schema.
  EXPECT_FALSE(json::parse(pretty.str())["components"]["schemas"]["P"]["properties"].contains("name"));
}

}  // namespace
