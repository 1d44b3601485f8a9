/*
 * Tests for comparing two OpenAPI documents and judging which differences break clients. Most
 * tests write a small YAML text, derive a second one from it with a textual edit, parse both and
 * compare them, the first as the original and the second as the modified side. The resulting tree
 * of change records is either flattened to short strings and matched in walk order, or descended
 * by field name to look at single records. The rule table is also checked directly, without
 * documents, and a shared set of example files is compared with itself when it is present.
 */
#include "core/changes/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/changes/summary.h"
#include "support/testing/testdata.h"

namespace compare_test {

namespace ch = core::changes;
using ch::ChangeEvent;
using ch::Direction;

// Binary mode keeps the bytes as stored, so line endings reach the parser untouched. A file that
// cannot be opened gives an empty string rather than an error.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// `base` is the folder that file references resolve against; tests without such references leave
// it out. A parse failure is recorded with its message, but the helper still returns an empty
// document, because a fatal ASSERT cannot be used in a function that returns a value.
ch::ParsedDocument Parse(const std::string& text, std::string base = "") {
  auto doc = ch::ParseDocument({}, text, ch::DocumentConfiguration{.AllowFileReferences = true, .BasePath = base});
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().Message());
  return doc ? std::move(*doc) : ch::ParsedDocument{};
}

// Every change below a record, as "type property breaking" in walk order.
void Flatten(const ch::ChangeRecord* r, std::vector<std::string>& out) {
  // Two documents without differences give a null root record, so null simply means no changes and
  // leaves `out` as it is.
  if (r == nullptr) return;
  // A record's own property changes go out before those of its children. The expected lists are
  // compared in order, so changing this order would fail cases that have more than one change.
  for (const auto& c : r->PropertyChanges.Changes) {
    out.push_back(std::to_string(c.ChangeType) + " " + c.Property + (c.Breaking ? " breaking" : ""));
  }
  // A field can hold a single record, a list, a named map or plain changes. The four forms are
  // tried in turn, and the optional list and map are tested before they are dereferenced.
  for (const auto& f : r->Fields) {
    Flatten(f.One.get(), out);
    if (f.List) {
      for (const auto& x : *f.List) Flatten(x.get(), out);
    }
    if (f.Map) {
      for (const auto& [k, x] : *f.Map) Flatten(x.get(), out);
    }
    // Plain changes have no record below them to recurse into. They are written as type and
    // property, without the breaking mark.
    for (const auto& c : f.Plain) out.push_back(std::to_string(c.ChangeType) + " " + c.Property);
  }
}

// `a` is the original and `b` the modified text; swapping them would turn additions into removals.
// Comparison errors are reported as test failures, while the changes found are still returned for
// matching.
std::vector<std::string> Changes(const std::string& a, const std::string& b) {
  auto cmp = ch::CompareDocuments(Parse(a), Parse(b));
  EXPECT_TRUE(cmp.Errors.empty());
  std::vector<std::string> out;
  Flatten(cmp.Changes.get(), out);
  return out;
}

// Calls the judging function directly with kind, subject, event and direction, so a wrong rule
// shows up here apart from any parsing or walking problem.
TEST(BreakingRulesTest, Table) {
  using K = ch::RecordKind;
  using L = ch::Level;
  struct Case {
    K kind;
    std::string_view subject;
    ChangeEvent event;
    // Request is data the client sends, Response is data it receives, and Neutral is neither one
    // alone.
    Direction where;
    std::string_view id;
    L level;
  };
  // The direction decides many rows. A smaller `maxLength` breaks requests, since a value that
  // used to fit may now be refused, but not responses, where the client just receives shorter
  // values. A smaller `minItems` in a response is breaking, as the client may get fewer items than
  // it was promised.
  const Case cases[] = {
      {K::Paths, "path", ChangeEvent::Removed, Direction::Neutral, "path-removed", L::Breaking},
      {K::Paths, "path", ChangeEvent::Added, Direction::Neutral, "path-added", L::Info},
      {K::Operation, "parameter", ChangeEvent::Removed, Direction::Request, "parameter-removed", L::Breaking},
      {K::Parameter, "in", ChangeEvent::Modified, Direction::Request, "parameter-location-changed", L::Breaking},
      {K::Parameter, "required", ChangeEvent::MadeRequired, Direction::Request, "parameter-made-required", L::Breaking},
      {K::Header, "required", ChangeEvent::MadeRequired, Direction::Response, "header-made-required", L::Info},
      {K::Header, "required", ChangeEvent::MadeOptional, Direction::Response, "header-made-optional", L::Breaking},
      // The same keyword, judged by which way its data travels; either way, the higher level.
      {K::Schema, "enum value", ChangeEvent::Added, Direction::Request, "enum-value-added", L::Info},
      {K::Schema, "enum value", ChangeEvent::Added, Direction::Response, "enum-value-added", L::Breaking},
      {K::Schema, "enum value", ChangeEvent::Added, Direction::Neutral, "enum-value-added", L::Breaking},
      {K::Schema, "enum", ChangeEvent::Added, Direction::Request, "enum-added", L::Breaking},
      {K::Schema, "required", ChangeEvent::MadeOptional, Direction::Request, "property-made-optional", L::Info},
      // Keywords judged by class carry the keyword in their id.
      {K::Schema, "maxLength", ChangeEvent::Decreased, Direction::Request, "maxLength-decreased", L::Breaking},
      {K::Schema, "maxLength", ChangeEvent::Decreased, Direction::Response, "maxLength-decreased", L::Info},
      {K::Schema, "minItems", ChangeEvent::Decreased, Direction::Response, "minItems-decreased", L::Breaking},
      {K::Schema, "oneOf member", ChangeEvent::Added, Direction::Response, "oneOf-member-added", L::Breaking},
      {K::Responses, "response", ChangeEvent::Removed, Direction::Response, "response-removed", L::Warning},
      {K::Responses, "success response", ChangeEvent::Removed, Direction::Response, "success-response-removed", L::Breaking},
      {K::SecurityScheme, "type", ChangeEvent::Modified, Direction::Neutral, "security-scheme-type-changed", L::Breaking},
      {K::Schema, "description", ChangeEvent::Modified, Direction::Neutral, "", L::Info},
      {K::Schema, "x-anything", ChangeEvent::Removed, Direction::Neutral, "", L::Info},
  };
  for (const Case& c : cases) {
    const ch::Verdict v = ch::Judge(c.kind, c.subject, c.event, c.where);
    EXPECT_EQ(v.Id, c.id) << c.subject;
    EXPECT_EQ(v.Level, c.level) << c.subject;
  }
  // `IsBreaking` takes no record kind, only subject, event and direction. The pair covers both
  // answers: a removed path is breaking, a new enum value in a request is not.
  EXPECT_TRUE(ch::IsBreaking("path", ChangeEvent::Removed, Direction::Neutral));
  EXPECT_FALSE(ch::IsBreaking("enum value", ChangeEvent::Added, Direction::Request));
  // Every rule id names one rule of one level pair, so that users can rely on it.
  for (const ch::BreakingRule& r : ch::kBreakingRules) {
    // The message prints the subject, since an empty id could not tell which rule is at fault.
    EXPECT_FALSE(r.Id.empty()) << r.Subject;
    // Subjects may contain spaces but ids may not: the subject `oneOf member` appears in the id as
    // `oneOf-member-added`.
    EXPECT_EQ(r.Id.find(' '), std::string_view::npos) << r.Id;
  }
}

constexpr std::string_view kBase = R"(openapi: 3.1.0
info:
  title: Demo
  version: 1.0.0
paths:
  /items:
    get:
      operationId: list
      parameters:
        - name: limit
          in: query
          schema:
            type: integer
      responses:
        '200':
          description: ok
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/Item'
    post:
      operationId: create
      requestBody:
        content:
          application/json:
            schema:
              $ref: '#/components/schemas/Item'
      responses:
        '201':
          description: made
components:
  schemas:
    Item:
      type: object
      required: [id]
      properties:
        id:
          type: string
        color:
          type: string
          enum: [red, blue]
        next:
          $ref: '#/components/schemas/Item'
)";

// Replaces just the first match of `from`. Where a fragment occurs more than once, the pattern
// needs enough surrounding text to reach the intended place.
std::string Edit(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  // A pattern that matches nothing would leave the text unedited, and a case that expects no
  // changes would then pass without testing anything. The mismatch is therefore a failure of its
  // own.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(CompareTest, EditsOfASmallDocument) {
  const std::string base(kBase);
  struct Case {
    std::string name;
    std::string modified;
    // Strings as `Flatten` writes them, in walk order; an empty list means the edit must not count
    // as a change.
    std::vector<std::string> want;
  };
  // The leading number is the change type: 1 for a modified value, 2 and 5 for a property added
  // and removed, 3 and 4 for an object added and removed. Renaming `post` to `put` thus gives "3
  // put" and "4 post breaking", not one modification.
  const std::vector<Case> cases = {
      {"unchanged", base, {}},
      {"key order only", Edit(base, "  title: Demo\n  version: 1.0.0\n", "  version: 1.0.0\n  title: Demo\n"), {}},
      {"operation removed",
       Edit(base, "    post:\n      operationId: create\n", "    put:\n      operationId: create\n"),
       {"3 put", "4 post breaking"}},
      {"parameter location moved", Edit(base, "in: query", "in: header"), {"1 in breaking"}},
      {"parameter made required", Edit(base, "          in: query\n", "          in: query\n          required: true\n"),
       {"2 required breaking"}},
      {"required parameter added",
       Edit(base, "      parameters:\n", "      parameters:\n        - name: q\n          in: query\n          required: true\n"),
       {"3 q breaking"}},
      {"optional parameter added",
       Edit(base, "      parameters:\n", "      parameters:\n        - name: q\n          in: query\n"), {"3 q"}},
      // The component, the response (received) and the request body (sent) each see it, so the
      // cycle through `next` ends and the memo shares each pair's record.
      {"enum value removed", Edit(base, "enum: [red, blue]", "enum: [red]"),
       // Not breaking where the client receives the value, breaking where it sends it, and in
       // the component used both ways.
       {"5 enum", "5 enum breaking", "5 enum breaking"}},
      {"property type changed", Edit(base, "        id:\n          type: string", "        id:\n          type: integer"),
       {"1 type breaking", "1 type breaking", "1 type breaking"}},
      {"required property added",
       Edit(base, "      required: [id]\n      properties:\n", "      required: [id, size]\n      properties:\n        size:\n          type: integer\n"),
       // response: not breaking; request: breaking; component: breaking. Walk order: paths
       // (GET response, POST request), then components.
       {"3 size", "3 size breaking", "3 size breaking"}},
      {"response property removed",
       Edit(base, "        color:\n          type: string\n          enum: [red, blue]\n", ""),
       {"4 color breaking", "4 color", "4 color breaking"}},
      {"response removed", Edit(base, "        '201':\n          description: made\n", "        '202':\n          description: made\n"),
       {"4 201 breaking", "3 202"}},
      {"media type removed", Edit(base, "            application/json:\n              schema:\n                $ref: '#/components/schemas/Item'\n    post",
                                   "            text/plain:\n              schema:\n                $ref: '#/components/schemas/Item'\n    post"),
       {"4 application/json breaking", "3 text/plain"}},
      {"description changed", Edit(base, "description: ok", "description: fine"), {"1 description"}},
      {"component section entry changed",
       Edit(base, "components:\n", "components:\n  parameters:\n    Limit: {name: limit, in: query}\n"),
       {"3 parameters/Limit"}},
      {"extension added", Edit(base, "      operationId: list\n", "      operationId: list\n      x-rank: 3\n"),
       {"2 x-rank"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Changes(base, c.modified), c.want) << c.name;
  // Entries of one identity (an invalid document may repeat a parameter) pair in their order.
  const std::string twice =
      Edit(base, "      parameters:\n", "      parameters:\n        - {name: limit, in: query, description: first}\n");
  // The two `limit` entries differ: one has a description, the other a schema. Pairing the first
  // with the second would report changes between identical documents.
  EXPECT_EQ(Changes(twice, twice), std::vector<std::string>{});
  // So do security requirements naming one scheme with other scopes (seen in the corpus).
  const std::string scopes = Edit(base, "      operationId: list\n",
                                  "      operationId: list\n      security:\n        - token: [a]\n        - token: [b]\n"
                                  "        - token: [c]\n        - token: [d]\n");
  // Four requirements share the name `token` and differ in scope, so matching `[a]` against `[b]`
  // would invent a change.
  EXPECT_EQ(Changes(scopes, scopes), std::vector<std::string>{});
  // Of a key written twice the first counts, on either side (found by the fuzzer).
  const std::string dup = Edit(base, "      operationId: list\n", "      operationId: list\n      operationId: other\n");
  EXPECT_EQ(Changes(dup, dup), std::vector<std::string>{});
  // `list` comes first in `dup`, so the later `other` must not show up as a changed `operationId`.
  EXPECT_EQ(Changes(base, dup), std::vector<std::string>{});
}

// A component is judged by the directions its uses take, through other components too, and
// tells each of its changes once under `components`.
TEST(CompareTest, ComponentsAreJudgedByTheirUsesAndToldOnce) {
  // `NewPet`, `Pet`, `Both` and `Unused` have the same content, so different verdicts for the same
  // edit can come only from where each is used. `Pet` is not named by any operation; the response
  // reaches it through `Wrapper`.
  const std::string base = R"(openapi: 3.0.3
info: {title: t, version: '1'}
paths:
  /a:
    post:
      requestBody:
        content:
          application/json:
            schema: {$ref: '#/components/schemas/NewPet'}
      responses:
        '200':
          description: ok
          content:
            application/json:
              schema: {$ref: '#/components/schemas/Wrapper'}
    put:
      requestBody:
        content:
          application/json:
            schema: {$ref: '#/components/schemas/Both'}
      responses:
        '200':
          description: ok
          content:
            application/json:
              schema: {$ref: '#/components/schemas/Both'}
components:
  schemas:
    NewPet: {type: object, required: [name], properties: {name: {type: string}}}
    Wrapper: {type: object, properties: {pet: {$ref: '#/components/schemas/Pet'}}}
    Pet: {type: object, required: [name], properties: {name: {type: string}}}
    Both: {type: object, required: [name], properties: {name: {type: string}}}
    Unused: {type: object, required: [name], properties: {name: {type: string}}}
)";
  std::string next = base;
  // `Edit` changes one match, so this loop removes all four. The search restarts after each erase
  // and ends because every round leaves one match fewer.
  for (std::size_t at = next.find("required: [name], "); at != std::string::npos; at = next.find("required: [name], ")) {
    next.erase(at, std::string_view("required: [name], ").size());
  }
  auto cmp = ch::CompareDocuments(Parse(base), Parse(next));
  // Fatal, because the next lines dereference the record.
  ASSERT_TRUE(cmp.Changes);
  const auto components = cmp.Changes->One("ComponentsChanges");
  ASSERT_TRUE(components);
  std::vector<std::pair<std::string, std::vector<std::string>>> got;
  // The entries come as name and record pairs in a fixed order, which the comparison with `want`
  // relies on.
  for (const auto& [name, record] : components->Map("SchemaChanges")) {
    std::vector<std::string> changes;
    Flatten(record.get(), changes);
    got.emplace_back(name, changes);
  }
  // Dropping `required` lets `name` be missing: harmless for a client that sends it, breaking for
  // one that counts on receiving it. `Wrapper` has no entry, since its own text, a reference to
  // `Pet`, is the same on both sides.
  const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
      {"NewPet", {"5 required"}},            // only sent: optional now is fine
      {"Pet", {"5 required breaking"}},      // only received, through Wrapper, which tells nothing
      {"Both", {"5 required breaking"}},     // either way
      {"Unused", {"5 required breaking"}},   // no use known: either way
  };
  EXPECT_EQ(got, want);
  for (const auto& e : ch::OverallReport(*cmp.Changes)) {
    if (e.Element == "components") {
      // One change for each of the four schemas; the one in `NewPet` is not breaking, which leaves
      // 3.
      EXPECT_EQ(e.Total, 4);
      EXPECT_EQ(e.Breaking, 3);
    }
  }
}

// Webhooks added, removed or changed have their own row and their own label in the tree.
TEST(CompareTest, WebhooksAreCountedAndLabelled) {
  const std::string base = R"(openapi: 3.1.0
info: {title: t, version: '1'}
webhooks:
  petAdded:
    post:
      requestBody:
        content:
          application/json:
            schema: {type: string, enum: [cat]}
      responses: {'200': {description: ok}}
  petGone:
    post:
      responses: {'200': {description: ok}}
)";
  // The inner edit adds `dog` to the enum of `petAdded`, and the outer one deletes `petGone`
  // entirely.
  const std::string next = Edit(Edit(base, "enum: [cat]", "enum: [cat, dog]"),
                                "  petGone:\n    post:\n      responses: {'200': {description: ok}}\n", "");
  auto cmp = ch::CompareDocuments(Parse(base), Parse(next));
  ASSERT_TRUE(cmp.Changes);
  const auto report = ch::OverallReport(*cmp.Changes);
  // Both edits lie under `webhooks`, so no other row may appear. The check is fatal because
  // `report[0]` is read next.
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].Element, "webhooks");
  // One for the added enum value and one for the removed webhook.
  EXPECT_EQ(report[0].Total, 2);
  // The API sends the webhook's request: a new value is one its receivers do not know.
  EXPECT_EQ(report[0].Breaking, 2);
  ch::LeveledList list;
  ch::buildConsoleTreeNode(list, cmp.Changes.get(), 0, true);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].Level, 0);
  EXPECT_EQ(list[0].Text, "Webhooks");
  std::vector<std::string> texts;
  for (const auto& item : list) texts.push_back(item.Text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "[-] petGone (11:3)❌ webhook-removed"), texts.end());
}

TEST(CompareTest, PositionsFromBothDocuments) {
  const std::string base(kBase);
  auto cmp = ch::CompareDocuments(Parse(base), Parse(Edit(base, "description: ok", "description: fine")));
  ASSERT_TRUE(cmp.Changes);
  // The descent follows the document's nesting from paths to `/items`, GET, its responses and the
  // single changed response. Each step is asserted before it is dereferenced.
  auto paths = cmp.Changes->One("PathsChanges");
  ASSERT_TRUE(paths);
  auto& items = paths->Map("PathItemsChanges");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].first, "/items");
  auto get = items[0].second->One("GetChanges");
  ASSERT_TRUE(get);
  auto responses = get->One("ResponsesChanges");
  ASSERT_TRUE(responses);
  auto& codes = responses->Map("ResponseChanges");
  ASSERT_EQ(codes.size(), 1u);
  // `at(0)` throws when the list is empty, which the test framework reports as a failure instead
  // of reading out of bounds.
  const ch::Change& c = codes[0].second->PropertyChanges.Changes.at(0);
  EXPECT_EQ(c.Original, "ok");
  EXPECT_EQ(c.New, "fine");
  EXPECT_EQ(c.Context.OriginalLine, 16);
  EXPECT_EQ(c.Context.OriginalColumn, 24);
  // The edit replaces the value in place, so both sides report the same position.
  EXPECT_EQ(c.Context.NewLine, 16);
  EXPECT_EQ(c.Context.NewColumn, 24);
}

TEST(CompareTest, FileReferencesStayInsideTheFolder) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("changes-refs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "inner");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the parser reads it.
  std::ofstream(dir / "inner" / "common.yaml") << "Thing:\n  type: string\n";
  // Same content as `common.yaml`. If the reference out of the folder were followed, the schemas
  // would be equal and no change would appear, so the changes expected below show that it was not.
  std::ofstream(dir / "outside.yaml") << "Thing:\n  type: string\n";
  const std::string doc = R"(openapi: 3.0.0
info: {title: t, version: '1'}
paths:
  /a:
    get:
      responses:
        '200':
          description: ok
          content:
            application/json:
              schema:
                $ref: 'common.yaml#/Thing'
)";
  std::ofstream(dir / "inner" / "other.yaml") << "Thing:\n  type: integer\n";
  const std::string inner = (dir / "inner").string();
  {
    // Inside the folder both references are resolved, so the report shows the type going from
    // string to integer and not the different file name.
    auto cmp = ch::CompareDocuments(Parse(doc, inner), Parse(Edit(doc, "common.yaml#", "other.yaml#"), inner));
    std::vector<std::string> got;
    Flatten(cmp.Changes.get(), got);
    EXPECT_EQ(got, std::vector<std::string>{"1 type breaking"});
  }
  const std::string escaping = Edit(doc, "common.yaml#", "../outside.yaml#");
  auto cmp = ch::CompareDocuments(Parse(doc, inner), Parse(escaping, inner));
  std::vector<std::string> got;
  Flatten(cmp.Changes.get(), got);
  // The reference that leads out of the folder is not followed: the resolved schema's type
  // went, an unresolved `$ref` came.
  EXPECT_EQ(got, (std::vector<std::string>{"5 type breaking", "2 $ref"}));
  // The checks above are non-fatal, so a failed expectation still reaches this cleanup.
  std::filesystem::remove_all(dir);
}

// A chain of references far deeper than documents nest stops at the walk's limit instead of
// exhausting the stack; a cycle ends at the pair met again.
TEST(CompareTest, DeepReferenceChainsAndCycles) {
  // Builds `n` + 1 schemas: `S0` to `S(n-1)` each point to the next through a `next` property, and
  // the last one has only the type `last`. With `n` = 3 the chain is S0, S1, S2, S3.
  auto doc = [](int n, const char* last) {
    std::string text = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  schemas:\n";
    for (int i = 0; i < n; ++i) {
      text += "    S" + std::to_string(i) + ":\n      properties:\n        next:\n          $ref: '#/components/schemas/S" +
              std::to_string(i + 1) + "'\n";
    }
    text += "    S" + std::to_string(n) + ":\n      type: " + last + "\n";
    return text;
  };
  const std::string a = doc(3000, "string"), b = doc(3000, "integer");
  auto cmp = ch::CompareDocuments(Parse(a), Parse(b));
  // The last schema differs, so the changes near the end of the chain are found from the
  // schemas close to it, within the limit.
  ASSERT_TRUE(cmp.Changes);
  // Asks only for more than zero, so the test does not fix how deep the walk may go.
  EXPECT_GT(ch::TotalChanges(cmp.Changes.get()), 0);
  // `back` leads from S3 to S0 and closes the loop S0, S1, S2, S3, S0.
  const std::string cyclic = Edit(doc(3, "string"), "    S3:\n      type: string\n",
                                  "    S3:\n      type: string\n      properties:\n        back:\n          $ref: '#/components/schemas/S0'\n");
  // This comparison must both finish and find nothing, even though the references never run out.
  EXPECT_FALSE(ch::CompareDocuments(Parse(cyclic), Parse(cyclic)).Changes);
  // Under components each schema tells its own change once: the references to the changed
  // one are alike on both sides.
  EXPECT_EQ(Changes(cyclic, Edit(cyclic, "type: string", "type: number")).size(), 1u);
}

TEST(CompareTest, EveryExampleAgainstItselfHasNoChange) {
  const auto root = support::testing::SharedSuite("oas-examples");
  // The examples may be absent on a machine; the test is then reported as skipped, not as passed.
  if (root.empty()) GTEST_SKIP() << "oas-examples not found";
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string text = ReadFile(entry.path());
    // Each example's own folder is the base, so its relative references resolve beside it.
    const std::string dir = entry.path().parent_path().string();
    // Parsing twice gives two separate documents, so equality has to come from their content and
    // not from sharing one object. The `Parse` helper does not fit here, as it would fail the test
    // for any file that does not parse.
    auto a = ch::ParseDocument({}, text, {.AllowFileReferences = true, .BasePath = dir});
    auto b = ch::ParseDocument({}, text, {.AllowFileReferences = true, .BasePath = dir});
    // Files that do not parse as a document are passed over and do not count as compared.
    if (!a || !b) continue;
    auto cmp = ch::CompareDocuments(*a, *b);
    EXPECT_FALSE(cmp.Changes) << entry.path();
    ++compared;
  }
  // Without this lower bound the test would pass even if nearly every file had been skipped.
  EXPECT_GT(compared, 50);
}

}  // namespace compare_test
