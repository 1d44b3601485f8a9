/*
 * Checks the deployments client in two ways. The validation tests decode JSON literals into
 * response bodies, run the validators, compare the findings in order and convert the bodies that
 * pass. The request tests encode payloads to JSON text, then send requests to a local recording
 * server and look at the method, target, headers and body that arrived. RoundTrip covers the whole
 * path from payload to typed result, including errors found before sending and after the reply.
 * The last test uses a host that cannot form a URL, so nothing is sent.
 */
#include "tool-platform/server/gen/http/deployments/client/client.h"

#include <gtest/gtest.h>

#include "support/reflect/codec.h"
#include "tool-platform/server/gen/http/testing.h"

namespace {

using ::tool_platform::server::gen::types::Payload;

namespace dc = tool_platform::server::gen::http::deployments::client;
namespace dp = tool_platform::server::gen::deployments;
using namespace tool_platform::server::gen::http::testing;  // NOLINT: the tests' helpers and short names

// The smallest deployment that passes: the ten required keys and nothing else. Several tests edit
// this text, so its closing brace must stay the last character and the date must keep its exact
// spelling.
const char* kDeployment = R"({"id":"d1","created_at":"2024-05-01T10:00:00Z","organization_id":"o","project_id":"p",
  "user_id":"u","openapiv3_assets":[],"status":"any text","packages":[],"openapiv3_tool_count":3,
  "functions_tool_count":0})";

// Ten findings and no more: the date check and the entry checks must add nothing for keys that are
// absent.
TEST(DeploymentsValidation, EmptyDeploymentGivesTenFindingsInOrder) {
  auto err = dc::ValidateGetDeploymentResponseBody(Decode<dc::GetDeploymentResponseBody>("{}"));
  std::vector<std::string> want;
  for (const char* k : {"id", "created_at", "organization_id", "project_id", "user_id", "openapiv3_assets", "status",
                        "packages", "openapiv3_tool_count", "functions_tool_count"})
    want.push_back(Missing(k));
  EXPECT_EQ(Findings(err), want);
}

// An operation may answer without a deployment, so neither the missing key nor null may turn into
// an error, and the converted result must show the absence.
TEST(DeploymentsValidation, WrappedBodiesWithoutDeploymentPass) {
  for (const char* json : {"{}", R"({"deployment":null})"}) {
    auto body = Decode<dc::CreateDeploymentResponseBody>(json);
    EXPECT_FALSE(dc::ValidateCreateDeploymentResponseBody(body)) << json;
    EXPECT_FALSE(dc::NewCreateDeploymentResultOK(body).Deployment) << json;
    EXPECT_FALSE(dc::ValidateEvolveResponseBody(Decode<dc::EvolveResponseBody>(json)));
  }
  auto bad = Decode<dc::RedeployResponseBody>(R"({"deployment":{"id":"x"}})");
  // Of the ten required keys just id is given, which leaves nine.
  EXPECT_EQ(Findings(dc::ValidateRedeployResponseBody(bad)).size(), 9u);
}

TEST(DeploymentsValidation, ListsNullEntriesAndOptionalLists) {
  std::string json = std::string(kDeployment);
  // The new keys go in just before the closing brace, so openapiv3_assets and packages now appear
  // twice. The assertions below hold because the later value replaces the earlier empty list.
  json.insert(json.size() - 1, R"(,"openapiv3_assets":[null,{"id":"a","asset_id":"b","name":"n","slug":"ok"}],
      "packages":[{"id":"p","name":"n"}])");
  auto body = Decode<dc::GetDeploymentResponseBody>(json);
  // One finding in all: the null asset is passed over, the complete asset passes, and the package
  // entry lacks its version.
  EXPECT_EQ(Findings(dc::ValidateGetDeploymentResponseBody(body)), std::vector<std::string>{Missing("version")});
  // Entries are shared pointers, so this repairs the decoded body in place and the same body can
  // be validated again.
  body.Packages->at(0)->Version = "1.0";
  ASSERT_FALSE(dc::ValidateGetDeploymentResponseBody(body));
  dp::GetDeploymentResult r = dc::NewGetDeploymentResultOK(body);
  ASSERT_EQ(r.Openapiv3Assets.size(), 2u);
  EXPECT_EQ(r.Openapiv3Assets[0], nullptr) << "a null entry stays absent at its index";
  EXPECT_EQ(r.Openapiv3Assets[1]->Slug.str(), "ok");
  EXPECT_EQ(r.Openapiv3ToolCount, 3);
  EXPECT_EQ(r.Status, "any text");
  EXPECT_FALSE(r.FunctionsAssets) << "an optional list stays absent";
  EXPECT_FALSE(r.GithubPr);

  auto with_empty = Decode<dc::GetLatestDeploymentResponseBody>(std::string(R"({"deployment":)") + kDeployment +
                                                                 "}");
  // Makes the list present but empty, which must survive the conversion. Request bodies behave
  // differently: there an empty list is dropped.
  with_empty.Deployment->FunctionsAssets.emplace();
  auto wrapped = dc::NewGetLatestDeploymentResultOK(with_empty);
  ASSERT_TRUE(wrapped.Deployment);
  ASSERT_TRUE(wrapped.Deployment->FunctionsAssets);
  EXPECT_TRUE(wrapped.Deployment->FunctionsAssets->empty());
  EXPECT_TRUE(wrapped.Deployment->Packages.empty());
}

TEST(DeploymentsValidation, SlugPatternThenCodePointLength) {
  // kinds holds the expected findings in order. A length of 0 means no length message is expected,
  // and that part of the check is skipped.
  struct Case {
    std::string slug;
    std::vector<std::string> kinds;
    std::size_t length = 0;
  };
  // 41 two-byte characters take 82 bytes. The expected length of 41 shows that code points are
  // counted and not bytes.
  std::string accented;
  for (int i = 0; i < 41; ++i) accented += "\xc3\xa9";  // é
  // The cases stand on both sides of each limit. 40 letters pass and 41 fail on length alone; 128
  // still fit the pattern. 39 letters and one stray byte count as 40, so just the pattern fails.
  // The empty slug fails the pattern, which asks for at least one character, and has no length
  // finding.
  const Case cases[] = {
      {std::string(40, 'a'), {}},
      {std::string(41, 'a'), {"invalid_length"}, 41},
      {std::string(128, 'a'), {"invalid_length"}, 128},
      {"Has.Dot", {"invalid_pattern"}},
      {"A" + std::string(40, 'a'), {"invalid_pattern", "invalid_length"}, 41},
      {accented, {"invalid_pattern", "invalid_length"}, 41},
      {std::string(39, 'a') + "\xff", {"invalid_pattern"}},  // a stray byte counts one
      {"", {"invalid_pattern"}},
  };
  for (const Case& c : cases) {
    // Filled by position as ID, AssetID, Name, Slug and Runtime. The other four are present, so a
    // finding can come from the slug alone.
    dc::DeploymentFunctionsResponseBody body{"i", "a", "n", c.slug, "node"};
    auto err = dc::ValidateDeploymentFunctionsResponseBody(body);
    std::vector<std::string> kinds;
    // A slug that passes gives no error to cast, so kinds stays empty and matches the empty
    // expectation.
    if (const auto* e = support::As<er::ToolPlatformError>(err))
      for (const auto& h : e->History()) kinds.push_back(h.name);
    EXPECT_EQ(kinds, c.kinds) << c.slug;
    if (c.length) {
      // Searched for anywhere in the message, because the pattern finding comes first when both
      // apply.
      EXPECT_NE(err.Message().find("length of body.slug must be lesser or equal than 40 but got value " +
                                   support::Quote(c.slug) + " (len=" + std::to_string(c.length) + ")"),
                std::string::npos)
          << err.Message();
    }
    if (!c.kinds.empty() && c.kinds[0] == "invalid_pattern") {
      // rfind with position 0 tests for a prefix. It shows that the pattern finding opens the
      // message, and leaves the quoted value after it open.
      EXPECT_EQ(err.Message().rfind(R"(body.slug must match the regexp "^[a-z0-9_-]{1,128}$" but got value )", 0), 0u);
    }
  }
}

TEST(DeploymentsValidation, DateTimesSummariesAndLogs) {
  std::string date_only = std::string(kDeployment);
  // 20 is the length of the full timestamp, so the whole value is replaced and a bare date
  // remains.
  date_only.replace(date_only.find("2024-05-01T10:00:00Z"), 20, "2024-05-01");
  auto findings = Findings(dc::ValidateGetDeploymentResponseBody(Decode<dc::GetDeploymentResponseBody>(date_only)));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].rfind(R"(body.created_at must be formatted as a date-time but got value "2024-05-01", )", 0), 0u);

  // Three items: the first has a bare date, the second lacks functions_asset_count, the third is
  // null. That makes two findings, in item order.
  auto list = Decode<dc::ListDeploymentsResponseBody>(
      R"({"items":[{"id":"1","user_id":"u","status":"s","created_at":"2024-05-01","openapiv3_asset_count":0,
      "openapiv3_tool_count":0,"functions_asset_count":0,"functions_tool_count":0},
      {"id":"2","user_id":"u","status":"s","created_at":"2024-05-01T00:00:00Z","openapiv3_asset_count":0,
      "openapiv3_tool_count":0,"functions_tool_count":0}, null]})");
  findings = Findings(dc::ValidateListDeploymentsResponseBody(list));
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[1], Missing("functions_asset_count"));

  // The empty message is there on purpose too: it counts as present and satisfies Required.
  auto logs = Decode<dc::GetDeploymentLogsResponseBody>(R"({"events":[{"id":"e","created_at":"2024-05-01","event":"x","message":""}],"status":"done"})");
  EXPECT_FALSE(dc::ValidateGetDeploymentLogsResponseBody(logs)) << "a log event's time is not format-tested";
  auto converted = dc::NewGetDeploymentLogsResultOK(logs);
  ASSERT_EQ(converted.Events.size(), 1u);
  EXPECT_FALSE(converted.Events[0]->AttachmentID);
  // Events comes before status because the check list has them so; the body type declares them the
  // other way round.
  EXPECT_EQ(Findings(dc::ValidateGetDeploymentLogsResponseBody(Decode<dc::GetDeploymentLogsResponseBody>("{}"))),
            (std::vector<std::string>{Missing("events"), Missing("status")}));
}

TEST(DeploymentsRequests, BodiesWriteKeysByTheirRules) {
  dp::CreateDeploymentPayload create;
  create.ApikeyToken = "secret";
  create.IdempotencyKey = "k";
  // Token and idempotency key are set, yet neither may leak into the JSON.
  EXPECT_EQ(*rf::EncodeJSON(dc::NewCreateDeploymentRequestBody(create)), "{}");
  // A present list without entries must not produce a "functions" key, while the false and the
  // empty text set next must both be written.
  create.Functions.emplace();
  create.NonBlocking = false;
  create.GithubRepo = "";
  EXPECT_EQ(*rf::EncodeJSON(dc::NewCreateDeploymentRequestBody(create)), R"({"non_blocking":false,"github_repo":""})");
  create.Openapiv3Assets.emplace();
  // The null entry has to reach the wire as null at index 0, ahead of the real asset.
  create.Openapiv3Assets->push_back(nullptr);
  create.Openapiv3Assets->push_back(std::make_shared<dp::AddOpenAPIv3DeploymentAssetForm>(
      dp::AddOpenAPIv3DeploymentAssetForm{"a1", "", "Not A Slug"}));
  create.Packages.emplace();
  create.Packages->push_back(std::make_shared<dp::AddDeploymentPackageForm>(dp::AddDeploymentPackageForm{"pkg", {}}));
  EXPECT_EQ(*rf::EncodeJSON(dc::NewCreateDeploymentRequestBody(create)),
            R"({"non_blocking":false,"github_repo":"","openapiv3_assets":[null,{"asset_id":"a1","name":"","slug":"Not A Slug"}],)"
            R"("packages":[{"name":"pkg"}]})");

  dp::EvolvePayload evolve;
  evolve.DeploymentID = "d";
  EXPECT_EQ(*rf::EncodeJSON(dc::NewEvolveRequestBody(evolve)), R"({"deployment_id":"d"})");
  evolve.ExcludeFunctions = std::vector<std::string>{"f1", "f2"};
  evolve.UpsertPackages.emplace();
  evolve.UpsertPackages->push_back(std::make_shared<dp::AddPackageForm>());
  evolve.UpsertPackages->back()->Name = "p";
  evolve.UpsertPackages->back()->Version = "2";
  // The exclusion was assigned first but is written last: key order comes from the body type and
  // not from the order of assignment.
  EXPECT_EQ(*rf::EncodeJSON(dc::NewEvolveRequestBody(evolve)),
            R"({"deployment_id":"d","upsert_packages":[{"name":"p","version":"2"}],"exclude_functions":["f1","f2"]})");
  EXPECT_EQ(*rf::EncodeJSON(dc::NewRedeployRequestBody(dp::RedeployPayload{"r", "k", "s", "p"})), R"({"deployment_id":"r"})");
}

TEST(DeploymentsRequests, BuildersAndEncodersOnTheWire) {
  // Records each request it receives and answers with the reply set last, so Reply has to be
  // called before the round trip that depends on it.
  tst::RecordingServer server;
  ASSERT_TRUE(server.Running());
  auto client = dc::NewClient("http", server.Host(), tst::TestDoer(), rt::JSONEncoderMaker(), rt::JSONDecoderMaker(), true);
  EXPECT_TRUE(client.RestoreResponseBody);

  // Every builder: method and path only, whatever the payload.
  struct Case {
    const rt::Operation* op;
    // The builders share one signature, taking a context and a type-erased payload, so a single
    // member pointer type serves the whole table.
    decltype(&dc::Client::BuildGetDeploymentRequest) build;
    Payload payload;
    const char* method;
    const char* path;
  };
  std::vector<Case> cases = {
      {&dc::kGetDeploymentOperation, &dc::Client::BuildGetDeploymentRequest, dp::GetDeploymentPayload{}, "GET", "/rpc/deployments.get"},
      {&dc::kGetLatestDeploymentOperation, &dc::Client::BuildGetLatestDeploymentRequest, dp::GetLatestDeploymentPayload{}, "GET", "/rpc/deployments.latest"},
      {&dc::kGetActiveDeploymentOperation, &dc::Client::BuildGetActiveDeploymentRequest, dp::GetActiveDeploymentPayload{}, "GET", "/rpc/deployments.active"},
      {&dc::kCreateDeploymentOperation, &dc::Client::BuildCreateDeploymentRequest, dp::CreateDeploymentPayload{}, "POST", "/rpc/deployments.create"},
      {&dc::kEvolveOperation, &dc::Client::BuildEvolveRequest, dp::EvolvePayload{}, "POST", "/rpc/deployments.evolve"},
      {&dc::kRedeployOperation, &dc::Client::BuildRedeployRequest, dp::RedeployPayload{}, "POST", "/rpc/deployments.redeploy"},
      {&dc::kListDeploymentsOperation, &dc::Client::BuildListDeploymentsRequest, dp::ListDeploymentsPayload{}, "GET", "/rpc/deployments.list"},
      {&dc::kGetDeploymentLogsOperation, &dc::Client::BuildGetDeploymentLogsRequest, dp::GetDeploymentLogsPayload{}, "GET", "/rpc/deployments.logs"},
  };
  // Fails when an operation is added to the list without a row in this table.
  ASSERT_EQ(cases.size(), std::size(dc::kOperations));
  // The timeout keeps a stalled connection from hanging the test.
  support::http::Client http({.Timeout = std::chrono::seconds(10)});
  for (const Case& c : cases) {
    // The payload is passed but leaves no trace in the built request; query, headers and body are
    // the encoder's work.
    auto req = (client.*c.build)(nullptr, c.payload);
    ASSERT_TRUE(req) << req.error().Message();
    EXPECT_EQ(req->URL, "http://" + server.Host() + c.path);
    ASSERT_TRUE(http.Do(*req));
    auto seen = server.Last();
    EXPECT_EQ(seen.Method, c.method);
    EXPECT_EQ(seen.Path, c.path);
    EXPECT_EQ(seen.Target, c.path) << "no query";
    EXPECT_TRUE(seen.Body.empty());
    EXPECT_FALSE(seen.Header.Has("Mirl-Key"));
  }

  // The encoder adds the access headers only when present, the query and the body.
  dp::GetDeploymentLogsPayload logs;
  // The three access values cover three states: the key is set, the project is present but empty,
  // and the session is left unset.
  logs.ApikeyToken = "key";
  logs.ProjectSlugInput = "";
  // The space and the slash need escaping in a query: "a b/c" must arrive as a+b%2Fc.
  logs.DeploymentID = "a b/c";
  logs.Cursor = "z";
  server.Reply(200, R"({"events":[],"status":"ok","next_cursor":"n"})");
  auto result = tst::RoundTrip(client, dc::kGetDeploymentLogsOperation, &dc::Client::BuildGetDeploymentLogsRequest, logs);
  ASSERT_TRUE(result) << result.error().Message();
  auto seen = server.Last();
  EXPECT_EQ(seen.Target, "/rpc/deployments.logs?cursor=z&deployment_id=a+b%2Fc");
  EXPECT_EQ(seen.Header.Get("Mirl-Key"), "key");
  EXPECT_FALSE(seen.Header.Has("Mirl-Session"));
  {
    // The test server's library drops header fields with empty values, so those are looked
    // at on the request as encoded.
    auto req = client.BuildGetDeploymentLogsRequest(nullptr, logs);
    ASSERT_TRUE(req);
    // EncodeRequest returns an error, so false means that it succeeded.
    ASSERT_FALSE(rt::EncodeRequest(dc::kGetDeploymentLogsOperation, *req, logs, client.Encoder()));
    EXPECT_TRUE(req->Header.Has("Mirl-Project")) << "an empty text is present";
    EXPECT_FALSE(req->Header.Has("Mirl-Session"));
    // Lists the access headers actually set. The empty project is among them and the unset session
    // is not.
    EXPECT_EQ(req->CredentialHeaders, (std::vector<std::string>{"Mirl-Key", "Mirl-Project"}));
  }
  EXPECT_FALSE(seen.Header.Has("Mirl-Session"));
  // The result is type-erased; As gives a null pointer unless the requested type is the one held.
  const auto* typed = result->As<dp::GetDeploymentLogsResult>();
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->Status, "ok");
  EXPECT_EQ(typed->NextCursor, "n");

  dp::GetDeploymentPayload get;
  server.Reply(200, kDeployment);
  ASSERT_TRUE(tst::RoundTrip(client, dc::kGetDeploymentOperation, &dc::Client::BuildGetDeploymentRequest, get));
  // The ID was never set, yet the key is sent with an empty value.
  EXPECT_EQ(server.Last().Target, "/rpc/deployments.get?id=");

  dp::CreateDeploymentPayload create;
  create.SessionToken = "s";
  create.ExternalID = "x";
  // A null deployment must get through decoding, validation and conversion as a success.
  server.Reply(200, R"({"deployment":null})");
  auto created = tst::RoundTrip(client, dc::kCreateDeploymentOperation, &dc::Client::BuildCreateDeploymentRequest, create);
  ASSERT_TRUE(created) << created.error().Message();
  seen = server.Last();
  {
    auto req = client.BuildCreateDeploymentRequest(nullptr, create);
    ASSERT_TRUE(req);
    ASSERT_FALSE(rt::EncodeRequest(dc::kCreateDeploymentOperation, *req, create, client.Encoder()));
    EXPECT_TRUE(req->Header.Has("Idempotency-Key")) << "sent even when empty";
  }
  EXPECT_EQ(seen.Header.Get("Mirl-Session"), "s");
  EXPECT_EQ(seen.Header.Get("Content-Type"), "application/json");
  // The session token went out as a header, so external_id is the one key in the body.
  EXPECT_EQ(seen.Body, R"({"external_id":"x"})");
  EXPECT_EQ(seen.Target, "/rpc/deployments.create");

  // A payload of another record.
  auto wrong = tst::RoundTrip(client, dc::kEvolveOperation, &dc::Client::BuildEvolveRequest, create);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Message().rfind(
                "[deployments evolve]: invalid value expected deployments.EvolvePayload, got ", 0),
            0u)
      << wrong.error().Message();

  // A success body that fails its checks.
  server.Reply(200, "{}");
  auto invalid = tst::RoundTrip(client, dc::kGetDeploymentOperation, &dc::Client::BuildGetDeploymentRequest, get);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().Message().rfind(R"([deployments getDeployment]: invalid response: "id" is missing from body; )", 0), 0u);
}

TEST(DeploymentsRequests, HostsThatMakeNoURLFailEveryBuilder) {
  // The space makes the host invalid. NewClient still returns a client, so the failure first shows
  // when a request is built.
  auto client = dc::NewClient("http", "bad host", tst::TestDoer(), rt::JSONEncoderMaker(), rt::JSONDecoderMaker(), true);
  auto req = client.BuildCreateDeploymentRequest(nullptr, dp::CreateDeploymentPayload{});
  ASSERT_FALSE(req);
  const auto* e = support::As<er::ToolPlatformClientError>(req.error());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "invalid_url");
  EXPECT_EQ(e->service, "deployments");
  EXPECT_EQ(e->method, "createDeployment");
  EXPECT_EQ(req.error().Message().rfind("[deployments createDeployment]: invalid URL http://bad host/rpc/deployments.create: ", 0), 0u)
      << req.error().Message();
  // The underlying URL error must stay attached to the client error.
  EXPECT_TRUE(e->cause);
  // Goes through the descriptors instead of the client's methods, which covers each operation in
  // the list. An empty payload is enough, since the URL already fails.
  for (const rt::Operation* op : dc::kOperations) {
    auto r = rt::BuildRequest("http", "bad host", *op, nullptr, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(support::As<er::ToolPlatformClientError>(r.error())->method, op->method);
  }
}

}  // namespace
