/*
 * Drives the suggestion calls with a scripted fake service in place of the platform, a small
 * document in a temporary folder and a log captured as text. The fixture passes the service's URL
 * and the key through environment variables; tests that need the platform script its answer first,
 * make the call, then compare what reached the service, the writer and the log. The renderer, the
 * environment and the modified-targets source are process-wide, which is why the fixture resets
 * them after the test.
 */
#include "cli/internal/suggest/suggest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/internal/log/log.h"
#include "core/suggestions/modification.h"
#include "platform-client/fake_service_for_test.h"
#include "support/fs/fs.h"
#include "support/term/term.h"

namespace {

namespace sg = cli::suggest;
namespace ov = openapi::overlay;
using ::testing::HasSubstr;
using json = nlohmann::json;

// The tests count on three details here: the operations come in the order list_pets, createPet,
// deletePet; createPet alone has no tags, which yields the missing_tag diagnostic; and 200 is the
// sole response, so a 404 in the changed document can only come from the overlay.
constexpr const char* kDoc = R"(openapi: 3.0.3
info: {title: Pets, description: A pet store, version: "1"}
paths:
  /pets:
    get:
      operationId: list_pets
      tags: [pets]
      responses:
        "200": {description: ok}
    post:
      operationId: createPet
      responses:
        "200": {description: ok}
  /pets/{id}:
    delete:
      operationId: deletePet
      tags: [pets]
      responses:
        "200": {description: ok}
)";

constexpr const char* kRenames = R"Y(overlay: 1.0.0
info: {title: Suggested names, version: 0.0.1}
actions:
  - target: $["paths"]["/pets"]["get"]
    update: {x-vantorel-name-override: list}
    x-vantorel-metadata: {type: method-name, before: "sdk.pets.list_pets()", after: "sdk.pets.list()"}
  - target: $["paths"]["/pets/{id}"]["delete"]
    update: {x-vantorel-name-override: delete}
    x-vantorel-metadata: {type: method-name, before: "sdk.pets.deletePet()", after: "sdk.pets.delete()"}
)Y";

class Suggest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test's body but not TearDown, so TearDown must cope with a
  // half-built fixture, such as an empty dir_.
  void SetUp() override {
    saved_ = support::term::DefaultRenderer();
    support::term::SetDefaultRenderer({});  // plain text: the table's layout alone
    auto dir = support::fs::OS().MkdirTemp("", "suggest-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    doc_ = dir_ + "/openapi.yaml";
    ASSERT_FALSE(support::fs::OS().WriteFile(doc_, kDoc));
    setenv("VANTOREL_API_KEY", "test-key", 1);
    setenv("VANTOREL_SERVER_URL", service_.URL().c_str(), 1);
    ctx_ = cli::log::WithLogger({}, cli::log::New().WithWriter([this](std::string_view t) { printed_ += t; }));
  }
  void TearDown() override {
    unsetenv("VANTOREL_API_KEY");
    unsetenv("VANTOREL_SERVER_URL");
    // A source set by a test may capture the fixture, so it must be gone before the fixture is
    // destroyed.
    sg::SetModifiedTargetsSource({});
    support::term::SetDefaultRenderer(saved_);
    if (!dir_.empty()) (void)support::fs::OS().RemoveAll(dir_);
  }
  platform_client::testing::FakeService service_;
  std::string dir_, doc_, printed_;
  support::Context ctx_;
  support::term::Renderer saved_;
};

TEST_F(Suggest, OperationIDsAskThePlatform) {
  service_.Script({{.Status = 200, .ContentType = "application/json", .Body = kRenames}});
  std::ostringstream out;
  support::Error err = sg::SuggestAndWrite(ctx_, sg::kMethodName, doc_, true, true, out);
  ASSERT_FALSE(err) << err.Message();

  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Path, "/v1/suggest/openapi_from_summary");
  EXPECT_EQ(requests[0].Header.Get("x-api-key"), "test-key");
  const json body = json::parse(requests[0].Body);
  // The request says method-names, while the suggestion type given by the caller is method-name;
  // as a caller's type the plural is rejected, which ErrorTypesWrittenAsOverlayOrApplied checks.
  EXPECT_EQ(body["suggestion_type"], "method-names");
  EXPECT_EQ(body["oas_summary"]["info"]["title"], "Pets");
  ASSERT_EQ(body["oas_summary"]["operations"].size(), 3u);
  // Index 1 is createPet because the summary keeps the document's order: get and post of /pets,
  // then delete of /pets/{id}.
  EXPECT_EQ(body["oas_summary"]["operations"][1]["operation_id"], "createPet");
  bool missingTag = false;
  for (const auto& d : body["diagnostics"]) missingTag |= d["type"] == "missing_tag";
  EXPECT_TRUE(missingTag) << body["diagnostics"].dump();

  // The overlay as the service gave it, and the table of its two suggestions.
  auto written = ov::ParseText(out.str());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->Actions.size(), 2u);
  // Both originals are 20 characters wide, so the second column starts at 24: that width plus the
  // 4 characters of the arrow and its spaces. The header has blanks in the arrow's place.
  EXPECT_EQ(printed_,
            "Original                Suggested\n"
            "sdk.pets.list_pets() -> sdk.pets.list()\n"
            "sdk.pets.deletePet() -> sdk.pets.delete()\n");
}

TEST_F(Suggest, ModifiedOperationsAreLeftOut) {
  sg::SetModifiedTargetsSource([this](std::string_view dir, std::string_view type) -> support::Result<std::vector<std::string>> {
    EXPECT_EQ(dir, dir_);
    EXPECT_EQ(type, "method-name");
    // The source answers with overlay targets, not operation names; the selector built for post on
    // /pets has to match the one computed for createPet.
    return std::vector<std::string>{ov::NewTargetSelector("/pets", "post")};
  });
  service_.Script({{.Body = kRenames}});
  auto overlay = sg::SuggestOperationIDs(ctx_, kDoc, doc_);
  ASSERT_TRUE(overlay) << overlay.error().Message();
  const json body = json::parse(service_.Requests().at(0).Body);
  ASSERT_EQ(body["oas_summary"]["operations"].size(), 2u);
  for (const auto& op : body["oas_summary"]["operations"]) EXPECT_NE(op["operation_id"], "createPet");
  // Dropping the operation is not enough: diagnostics that name it must go as well, and createPet
  // is the one with the missing tag.
  for (const auto& d : body["diagnostics"]) EXPECT_EQ(d["message"].get<std::string>().find("createPet"), std::string::npos);

  // A failing source is ignored: every operation is sent.
  sg::SetModifiedTargetsSource([](std::string_view, std::string_view) -> support::Result<std::vector<std::string>> {
    return std::unexpected(support::New("no modifications overlay"));
  });
  // There is no second Script call, so this relies on the fake service still giving a valid
  // overlay. Its request is the second one recorded, hence at(1) below.
  ASSERT_TRUE(sg::SuggestOperationIDs(ctx_, kDoc, doc_));
  EXPECT_EQ(json::parse(service_.Requests().at(1).Body)["oas_summary"]["operations"].size(), 3u);
}

TEST_F(Suggest, BadAnswersFail) {
  struct Case {
    std::string name;
    platform_client::testing::FakeService::Answer answer;
    std::string want;
  };
  // The wanted texts tell the stages apart. An unclosed list fails to parse, an overlay without
  // actions parses but fails validation, and 4096 blanks plus the overlay exceed the 4096-byte
  // limit set below, so that failure belongs to reading.
  const std::vector<Case> cases = {
      {"server error", {.Status = 500, .Body = R"({"message":"boom","status_code":500})"}, "500"},
      {"not an overlay", {.Body = "[1, 2"}, "error unmarshalling response body into overlay: "},
      {"no actions", {.Body = R"({"overlay": "1.0.0", "info": {"title": "x", "version": "1"}})"},
       "error unmarshalling response body into overlay: "},
      {"too large", {.Body = std::string(4096, ' ') + kRenames}, "error reading response body: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.Script({c.answer});
    std::ostringstream out;
    support::Error err = sg::SuggestAndWrite(ctx_, sg::kMethodName, doc_, true, true, out, {.MaxResponseBytes = 4096});
    ASSERT_TRUE(err);
    EXPECT_THAT(err.Message(), HasSubstr(c.want));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(printed_, "");
  }
  // The key never travels in the clear to another machine: refused before anything is sent.
  const std::size_t asked = service_.Requests().size();
  setenv("VANTOREL_SERVER_URL", "http://192.0.2.1:9", 1);
  std::ostringstream plain;
  EXPECT_THAT(sg::SuggestAndWrite(ctx_, sg::kMethodName, doc_, true, true, plain).Message(),
              HasSubstr("refusing to send the API key to http://192.0.2.1:9"));
  EXPECT_EQ(service_.Requests().size(), asked);

  // The server URL is still the refused one, so the expected message shows that a missing key is
  // reported ahead of the refused address.
  unsetenv("VANTOREL_API_KEY");
  std::ostringstream out;
  support::Error noKey = sg::SuggestAndWrite(ctx_, sg::kMethodName, doc_, true, true, out);
  EXPECT_THAT(noKey.Message(), HasSubstr("no api key available"));
}

TEST_F(Suggest, ErrorTypesWrittenAsOverlayOrApplied) {
  std::ostringstream overlay;
  ASSERT_FALSE(sg::SuggestAndWrite(ctx_, sg::kErrorNames, doc_, true, true, overlay));
  EXPECT_TRUE(service_.Requests().empty()) << "computed locally";
  EXPECT_THAT(overlay.str(), HasSubstr("title: Response Codes Overlay"));
  EXPECT_EQ(printed_.find("Applying overlay"), std::string::npos);
  // A cell may have several lines; the arrow stands on the first alone. The left column is 23 wide
  // here, the length of the catch line.
  EXPECT_THAT(printed_, HasSubstr("\nlist_pets:              -> list_pets:\n"
                                  "catch(SDKError) { ... }    catch(Unauthorized) { ... }\n"));

  printed_.clear();
  std::ostringstream applied;
  ASSERT_FALSE(sg::SuggestAndWrite(ctx_, sg::kErrorNames, doc_, false, false, applied));
  EXPECT_THAT(printed_, HasSubstr("\nApplying overlay..."));
  const json doc = json::parse(applied.str());
  EXPECT_EQ(doc["paths"]["/pets"]["get"]["responses"]["404"]["$ref"], "#/components/responses/NotFound");
  EXPECT_EQ(doc["components"]["schemas"]["NotFound"]["additionalProperties"], true);
  EXPECT_EQ(doc["components"]["schemas"]["NotFound"]["x-vantorel-suggested-error"], true);
  EXPECT_FALSE(applied.str().ends_with("\n"));

  std::ostringstream none;
  EXPECT_THAT(sg::SuggestAndWrite(ctx_, "method-names", doc_, true, true, none).Message(),
              HasSubstr("unknown suggestion type"));
  EXPECT_THAT(sg::SuggestAndWrite(ctx_, sg::kErrorNames, dir_ + "/absent.yaml", true, true, none).Message(),
              HasSubstr("absent.yaml"));
  EXPECT_EQ(none.str(), "");
}

TEST_F(Suggest, TableLayout) {
  ov::Overlay o;
  auto add = [&](std::string before, std::string after) {
    ov::Action a;
    a.Target = "$";
    core::suggestions::AddModificationExtension(a, {.Type = "t", .Before = std::move(before), .After = std::move(after)});
    o.Actions.push_back(std::move(a));
  };
  add("  short  ", "one\ntwo\nthree");
  add("a much longer name\nsecond", "x");
  ov::Action unmarked;
  unmarked.Target = "$.unmarked";
  o.Actions.push_back(unmarked);
  add("same", "same");
  sg::printSuggestions(ctx_, o);
  // The widest original line, 18 characters, sets the column, so Suggested starts at 22. Outer
  // blanks of a cell are trimmed, the shorter side is filled up with blanks (hence those after
  // "second"), the unmarked action leaves no gap, and equal texts still get a row.
  EXPECT_EQ(printed_,
            "Original              Suggested\n"
            "short              -> one\n"
            "                      two\n"
            "                      three\n"
            "a much longer name -> x\n"
            "second                \n"
            "same               -> same\n");
  printed_.clear();
  sg::printSuggestions(ctx_, ov::Overlay{});
  // Without rows the header sets the width: 8 characters and 4 blanks.
  EXPECT_EQ(printed_, "Original    Suggested\n");
}

TEST_F(Suggest, StylesOnAColourTerminal) {
  support::term::SetDefaultRenderer({.ColorProfile = support::term::Profile::TrueColor, .DarkBackground = true});
  ov::Overlay o;
  ov::Action a;
  // Target stays unset: the metadata is enough for a row.
  core::suggestions::AddModificationExtension(a, {.Type = "t", .Before = "old", .After = "new"});
  o.Actions.push_back(a);
  sg::printSuggestions(ctx_, o);
  support::term::SetDefaultRenderer({});
  EXPECT_THAT(printed_, HasSubstr("\x1b[9m"));  // the struck-through original
  EXPECT_THAT(printed_, HasSubstr("\x1b[4m"));  // the underlined headers
  EXPECT_THAT(printed_, HasSubstr("->"));
}

TEST_F(Suggest, DiagnoseReadsTheDocument) {
  auto diagnosis = sg::Diagnose(ctx_, doc_);
  ASSERT_TRUE(diagnosis) << diagnosis.error().Message();
  EXPECT_EQ(diagnosis->count(core::suggestions::MissingTag), 1u);
  // An absent document comes back as an error, not as an empty diagnosis.
  EXPECT_FALSE(sg::Diagnose(ctx_, dir_ + "/absent.yaml"));
}

}  // namespace
