/*
 * Checks the error-type overlay in two ways: the small helpers by direct calls, and the whole
 * build by writing a YAML document to a temporary folder and loading it by path. The fixture's
 * Build returns the overlay, whose targets, keys and references the tests compare with exact
 * texts. Applied then sends that overlay through text and back before applying it, so the final
 * document is checked as well as the actions. Refs and Keys read the update mappings: the first
 * gives references by key, the second keeps the written order.
 */
#include "cli/internal/suggest/errorCodes/error_codes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/suggestions/modification.h"
#include "support/fs/fs.h"
#include "support/yaml/yaml.h"

namespace {

namespace ec = cli::suggest::errorCodes;
namespace ov = openapi::overlay;
namespace y = support::yaml;
using ::testing::ElementsAre;

class ErrorCodes : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs, with dir_ left empty.
  void SetUp() override {
    auto dir = support::fs::OS().MkdirTemp("", "error-codes-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
  }
  void TearDown() override {
    // The empty check keeps a failed SetUp from leading to a recursive removal of an empty path.
    if (!dir_.empty()) (void)support::fs::OS().RemoveAll(dir_);
  }
  std::string Write(const std::string& text) {
    // The counter gives each document of one test its own file (doc1.yaml, doc2.yaml), since
    // several tests build more than once.
    const std::string path = dir_ + "/doc" + std::to_string(++files_) + ".yaml";
    // WriteFile returns an error value that is true on failure, so false means the file was
    // written.
    EXPECT_FALSE(support::fs::OS().WriteFile(path, text));
    return path;
  }
  ov::Overlay Build(const std::string& doc) {
    auto overlay = ec::BuildErrorCodesOverlay({}, Write(doc));
    EXPECT_TRUE(overlay) << (overlay ? "" : overlay.error().Message());
    // A failed build is recorded and yields an overlay without actions. Tests that index into
    // Actions therefore assert the size first, which stops them before an access out of range.
    return overlay ? *overlay : ov::Overlay{};
  }
  // The document with the overlay applied, as YAML.
  std::string Applied(const std::string& doc, const ov::Overlay& overlay) {
    // The overlay is written and parsed again rather than applied directly, so anything lost or
    // badly quoted in its text form shows up in the result.
    auto text = overlay.ToString();
    EXPECT_TRUE(text);
    auto reread = ov::ParseText(*text);  // what a user's `overlay apply` reads
    EXPECT_TRUE(reread) << (reread ? "" : reread.error().Message());
    EXPECT_FALSE(reread->Validate());
    // The document is parsed from its original text. Parts the overlay leaves alone come out with
    // their flow style and quotes, which lets the tests search for exact snippets.
    auto tree = y::Parse(doc);
    EXPECT_TRUE(tree);
    EXPECT_FALSE(reread->ApplyTo(*tree));
    auto out = y::Emit(**tree);
    EXPECT_TRUE(out);
    return out ? *out : std::string();
  }
  std::string dir_;
  int files_ = 0;
};

// The keys of an action's update mapping and the `$ref`s under them.
std::map<std::string, std::string> Refs(const ov::Action& a) {
  std::map<std::string, std::string> out;
  const y::Node& m = *a.Update;
  // A mapping node stores keys and values alternately in Content, so the pair at i is (i, i + 1).
  // Writing the bound as i + 1 < size also avoids an unsigned wrap on an empty mapping.
  for (std::size_t i = 0; i + 1 < m.Content.size(); i += 2) {
    const y::Node& v = *m.Content[i + 1];
    // Two child nodes mean a mapping with one pair, here `$ref` and its text. A larger value, such
    // as a response component with description and content, is recorded as an empty text.
    out[m.Content[i]->Value] = v.Content.size() == 2 ? v.Content[1]->Value : "";
  }
  return out;
}

// Unlike Refs, whose map sorts its keys, this keeps document order, so it is the one to use when
// the order of codes or components matters.
std::vector<std::string> Keys(const y::Node& m) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < m.Content.size(); i += 2) out.push_back(m.Content[i]->Value);
  return out;
}

TEST(ErrorGroups, CodesNamesAndHelpers) {
  const ec::errorGroupSlice groups = ec::initErrorGroups();
  EXPECT_THAT(groups.AllCodes(), ElementsAre("400", "422", "401", "403", "404", "429"));
  EXPECT_EQ(groups.FindCode("403").name, "Unauthorized");
  EXPECT_EQ(groups.FindCode("500"), ec::errorGroup{});
  EXPECT_THAT(ec::possibleCodes("422"), ElementsAre("422", "4XX", "4xx"));
  // The wildcard keys come from the first character alone, with no check that the code is numeric:
  // "x1" gives 'x' followed by XX or xx.
  EXPECT_THAT(ec::possibleCodes("x1"), ElementsAre("x1", "xXX", "xxx"));

  struct Case {
    std::vector<std::string> used;
    std::string want;
  };
  // The last case has a gap: with BadRequest and BadRequest2 taken, the answer is BadRequest1, the
  // lowest free number and not one past the highest. The "badrequest" case shows that letter case
  // counts.
  for (const Case& c : std::vector<Case>{{{}, "BadRequest"},
                                         {{"BadRequest"}, "BadRequest1"},
                                         {{"BadRequest", "BadRequest1"}, "BadRequest2"},
                                         {{"BadRequest1"}, "BadRequest"},
                                         {{"badrequest"}, "BadRequest"},
                                         {{"BadRequest", "BadRequest2"}, "BadRequest1"}}) {
    EXPECT_EQ(ec::findUnusedName("BadRequest", c.used), c.want);
  }

  // Ties go to the reference met first; a strictly higher count wins.
  ec::referenceCounts counts;
  // Both "#/a" and "#/b" end with two uses. "#/a" gets there first, but "#/b" was met first and
  // wins, so order of first appearance decides, not who reaches the count first.
  for (const char* r : {"#/b", "#/a", "#/a", "#/b", "#/c"}) ec::incrementCount(counts, "401", r);
  ec::incrementCount(counts, "4XX", "#/x");
  // The only reference under "404" is empty, so that key must be absent from the expected map
  // below.
  ec::incrementCount(counts, "404", "");
  EXPECT_EQ(ec::keepOnlyMostUsed(counts), (ec::chosenReferences{{"401", "#/b"}, {"4XX", "#/x"}}));
}

TEST_F(ErrorCodes, MissingCodesAreAddedWithNewComponents) {
  // Inline responses count as present but offer no reference to reuse, so all four groups need new
  // components. The get lacks 422, 403, 404 and 429; the post lacks nothing because 4XX covers all
  // six codes; the delete lacks everything but 404.
  const std::string doc = R"(openapi: 3.0.3
info: {title: t, version: "1"}
paths:
  /pets:
    get:
      operationId: listPets
      responses:
        "200": {description: ok}
        "400": {description: bad}
        "401": {description: no}
    post:
      operationId: addPet
      responses:
        4XX: {description: any client error}
  /pets/{id}:
    delete:
      responses:
        "404": {description: inline, counts as present}
components:
  schemas:
    Pet: {type: object}
)";
  const ov::Overlay o = Build(doc);
  EXPECT_EQ(o.Version, "1.0.0");
  EXPECT_EQ(o.Info.Title, "Response Codes Overlay");
  EXPECT_EQ(o.Info.Version, "0.0.0");
  ASSERT_EQ(o.Actions.size(), 4u);  // listPets, the delete, schemas, responses
  EXPECT_EQ(o.Actions[0].Target, R"($["paths"]["/pets"]["get"]["responses"])");
  EXPECT_EQ(Refs(o.Actions[0]), (std::map<std::string, std::string>{{"422", "#/components/responses/BadRequest"},
                                                                     {"403", "#/components/responses/Unauthorized"},
                                                                     {"404", "#/components/responses/NotFound"},
                                                                     {"429", "#/components/responses/RateLimited"}}));
  EXPECT_THAT(Keys(*o.Actions[0].Update), ElementsAre("422", "403", "404", "429"));
  // Quotes keep the status code a string key; a plain 422 would be read as an integer in YAML.
  EXPECT_EQ(o.Actions[0].Update->Content[0]->Style, y::Style::SingleQuoted);
  EXPECT_EQ(o.Actions[1].Target, R"($["paths"]["/pets/{id}"]["delete"]["responses"])");
  EXPECT_THAT(Keys(*o.Actions[1].Update), ElementsAre("400", "422", "401", "403", "429"));

  auto mark = core::suggestions::GetModificationExtension(o.Actions[0]);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->Type, "error-names");
  EXPECT_EQ(mark->Before, "listPets:\n\tcatch(SDKError) { ... }");
  // The sample names Unauthorized although the first code added is 422 from BadRequest, so this
  // text is no list of what the action adds.
  EXPECT_EQ(mark->After, "listPets:\n\tcatch(Unauthorized) { ... }");
  auto anonymous = core::suggestions::GetModificationExtension(o.Actions[1]);
  ASSERT_TRUE(anonymous);
  // The delete has no operationId, which leaves nothing before the colon.
  EXPECT_EQ(anonymous->Before, ":\n\tcatch(SDKError) { ... }");

  // Schemas exist: merged into the map; responses do not: a new map under components.
  EXPECT_EQ(o.Actions[2].Target, "$.components.schemas");
  EXPECT_THAT(Keys(*o.Actions[2].Update), ElementsAre("BadRequest", "Unauthorized", "NotFound", "RateLimited"));
  EXPECT_EQ(o.Actions[3].Target, "$.components");
  EXPECT_THAT(Keys(*o.Actions[3].Update), ElementsAre("responses"));

  const std::string applied = Applied(doc, o);
  EXPECT_NE(applied.find(R"(    post:
      operationId: addPet
      responses:
        4XX: {description: any client error})"), std::string::npos) << applied;
  EXPECT_NE(applied.find(R"(        '422':
          $ref: "#/components/responses/BadRequest")"), std::string::npos) << applied;
  EXPECT_NE(applied.find(R"(    BadRequest:
      type: object
      x-vantorel-suggested-error: true
      properties:
        message:
          type: string
      additionalProperties: true)"), std::string::npos) << applied;
  EXPECT_NE(applied.find(R"(  responses:
    BadRequest:
      description: Invalid request
      content:
        application/json:
          schema:
            $ref: "#/components/schemas/BadRequest")"), std::string::npos) << applied;

  // The same document gives the same bytes.
  EXPECT_EQ(*o.ToString(), *Build(doc).ToString());
}

TEST_F(ErrorCodes, TheMostUsedReferenceIsReused) {
  const std::string doc = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  /a:
    get:
      operationId: a
      responses:
        "401": {$ref: "#/components/responses/Denied"}
        "400": {$ref: "#/components/responses/Oops"}
  /b:
    get:
      operationId: b
      responses:
        "401": {$ref: "#/components/responses/Unauthorized"}
        "400": {$ref: "#/components/responses/Invalid"}
  /c:
    get:
      operationId: c
      responses:
        "401": {$ref: "#/components/responses/Unauthorized"}
        "422": {$ref: "#/components/responses/Invalid"}
  /d:
    get:
      operationId: d
      responses:
        "200": {description: ok}
components:
  responses:
    Denied: {description: d}
    Unauthorized: {description: u}
    Oops: {description: o}
    Invalid: {description: i}
)";
  const ov::Overlay o = Build(doc);
  std::map<std::string, std::map<std::string, std::string>> byTarget;
  // Each action here has its own target: the schemas go to `$.components` and the responses to
  // `$.components.responses`. If two shared one, the later would replace the earlier in this map.
  for (const ov::Action& a : o.Actions) byTarget[a.Target] = Refs(a);
  // A missing target would give an empty map here, and the `at` calls below would then throw and
  // fail the test.
  const auto& d = byTarget[R"($["paths"]["/d"]["get"]["responses"])"];
  EXPECT_EQ(d.at("401"), "#/components/responses/Unauthorized");  // 2 uses against 1
  EXPECT_EQ(d.at("403"), "#/components/responses/Unauthorized");  // from its group's 401
  EXPECT_EQ(d.at("400"), "#/components/responses/Oops");          // a tie: the first met
  // The code's own key comes before its group: 422 has one reference of its own, Invalid, so the
  // Oops chosen for 400 is not used.
  EXPECT_EQ(d.at("422"), "#/components/responses/Invalid");
  EXPECT_EQ(d.at("404"), "#/components/responses/NotFound");
  // /c lacks 400: the chosen 400 reference, not the one of its own 422.
  EXPECT_EQ(byTarget[R"($["paths"]["/c"]["get"]["responses"])"].at("400"), "#/components/responses/Oops");
  // Only the groups nobody answers are created.
  const ov::Action& responses = o.Actions.back();
  EXPECT_EQ(responses.Target, "$.components.responses");
  EXPECT_THAT(Keys(*responses.Update), ElementsAre("NotFound", "RateLimited"));
}

TEST_F(ErrorCodes, NameClashesAndEmptyOrAbsentComponents) {
  struct Case {
    std::string name, components;
    std::string schemasTarget, responsesTarget;
    std::string schemaName, responseName;
  };
  // Schema and response names are numbered apart. In the first case one schema name is taken and
  // two response names are, giving BadRequest1 and BadRequest2, and the new response must refer to
  // the schema under its own number. An empty `schemas` map is handled like an absent one, so its
  // action targets the parent.
  const std::vector<Case> cases = {
      {"taken names", R"(components:
  schemas:
    BadRequest: {type: string}
  responses:
    BadRequest: {description: x}
    BadRequest1: {description: y}
)",
       "$.components.schemas", "$.components.responses", "BadRequest1", "BadRequest2"},
      {"only BadRequest1 taken", R"(components:
  responses:
    BadRequest1: {description: y}
)",
       "$.components", "$.components.responses", "BadRequest", "BadRequest"},
      {"empty schemas", R"(components:
  schemas: {}
)",
       "$.components", "$.components", "BadRequest", "BadRequest"},
      {"no components", "", "$", "$", "BadRequest", "BadRequest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only 400 and 422 are missing, so each case creates the BadRequest group alone.
    const std::string doc = R"(openapi: 3.0.3
info: {title: t, version: "1"}
paths:
  /x:
    get:
      operationId: x
      responses:
        "401": {description: no}
        "403": {description: no}
        "404": {description: no}
        "429": {description: no}
)" + c.components;
    const ov::Overlay o = Build(doc);
    // One action for the operation, one for the schema and one for the response; the last two stay
    // separate even when both target the root.
    ASSERT_EQ(o.Actions.size(), 3u);
    EXPECT_EQ(Refs(o.Actions[0]), (std::map<std::string, std::string>{
                                      {"400", "#/components/responses/" + c.responseName},
                                      {"422", "#/components/responses/" + c.responseName}}));
    EXPECT_EQ(o.Actions[1].Target, c.schemasTarget);
    EXPECT_EQ(o.Actions[2].Target, c.responsesTarget);
    const std::string applied = Applied(doc, o);
    EXPECT_NE(applied.find("$ref: \"#/components/schemas/" + c.schemaName + "\""), std::string::npos) << applied;
    // The description tells the new response from those already in the document, which carry x or
    // y.
    EXPECT_NE(applied.find("    " + c.responseName + ":\n      description: Invalid request"), std::string::npos)
        << applied;
    EXPECT_NE(applied.find("    " + c.schemaName + ":\n      type: object"), std::string::npos) << applied;
    if (c.name == "taken names") {
      EXPECT_NE(applied.find("    BadRequest: {type: string}"), std::string::npos) << "kept as it was";
    }
  }
}

TEST_F(ErrorCodes, OperationsWithoutResponsesAndOddPaths) {
  // Only the put can lead to an action: /ref is a reference, /ok answers all six codes and the
  // hook lies outside `paths`. The three actions are that operation, the schemas and the
  // responses.
  const std::string doc = R"(openapi: 3.1.0
info: {title: t, version: "1"}
paths:
  '/q"uo\te':
    put:
      operationId: odd
  /ref:
    $ref: '#/paths/~1ok'
  /ok:
    get:
      operationId: ok
      responses:
        "400": {description: a}
        "401": {description: a}
        "403": {description: a}
        "404": {description: a}
        "422": {description: a}
        "429": {description: a}
webhooks:
  hook:
    post:
      responses:
        "200": {description: ok}
)";
  const ov::Overlay o = Build(doc);
  ASSERT_EQ(o.Actions.size(), 3u);
  // The path is /q"uo\te, as a backslash is literal in single-quoted YAML. The selector escapes
  // both the quote and the backslash.
  EXPECT_EQ(o.Actions[0].Target, R"($["paths"]["/q\"uo\\te"]["put"])");
  // With no `responses` to merge into, the target is the operation and the update carries the
  // `responses` key itself.
  EXPECT_THAT(Keys(*o.Actions[0].Update), ElementsAre("responses"));
  const std::string applied = Applied(doc, o);
  EXPECT_NE(applied.find(R"(      operationId: odd
      responses:
        '400':
          $ref: "#/components/responses/BadRequest")"), std::string::npos) << applied;
  EXPECT_NE(applied.find("webhooks:\n  hook:\n    post:\n      responses:\n        \"200\": {description: ok}\n"),
            std::string::npos)
      << "webhooks are not walked: " << applied;
}

TEST_F(ErrorCodes, NothingMissingGivesNoActions) {
  const ov::Overlay o = Build(R"(openapi: 3.0.3
info: {title: t, version: "1"}
paths:
  /a:
    get:
      responses:
        4xx: {description: all}
)");
  // The lower-case 4xx key covers all six codes, so neither operation actions nor components
  // appear. The version is still set, and a document without `paths` gives the same result.
  EXPECT_TRUE(o.Actions.empty());
  EXPECT_EQ(o.Version, "1.0.0");
  const ov::Overlay none = Build("openapi: 3.0.3\ninfo: {title: t, version: \"1\"}\n");
  EXPECT_TRUE(none.Actions.empty());
}

TEST_F(ErrorCodes, LoadFailuresAreReturned) {
  auto missing = ec::BuildErrorCodesOverlay({}, dir_ + "/absent.yaml");
  ASSERT_FALSE(missing);
  // The message must name the file, so a user can tell which location failed.
  EXPECT_THAT(missing.error().Message(), ::testing::HasSubstr("absent.yaml"));
  auto broken = ec::BuildErrorCodesOverlay({}, Write("openapi: [unclosed\n"));
  EXPECT_FALSE(broken);
}

}  // namespace
