/*
 * Drives the CLI's API clients for deployments, assets, keys and toolsets, mostly against a local
 * HTTP server, and checks both the request that arrives and what the client makes of the reply. A
 * test sets the server's reply, calls a client method, then reads the recorded request; a reply
 * stays in force until the next one is set. Where empty header values matter, the request is read
 * from a Tap in front of the network instead. Failures are checked by kind: errors made by the
 * client pipeline carry a name such as "invalid_response", while errors sent by the service are a
 * type of their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/format.h"
#include "tool-platform/cli/internal/api/assets.h"
#include "tool-platform/cli/internal/api/deployments.h"
#include "tool-platform/cli/internal/api/keys.h"
#include "tool-platform/cli/internal/api/toolsets.h"
#include "tool-platform/server/gen/http/testing.h"

namespace {

namespace api = tool_platform::cli::api;
namespace shttp = support::http;
using namespace tool_platform::server::gen::http::testing;  // NOLINT: the tests' helpers and short names

// A reply that passes validation as it stands. GetAnswersAndFailures makes its invalid bodies by
// cutting exact pieces out of this text, so the spelling of "packages":[], and
// "openapiv3_assets":[] must stay as it is, with no spaces added.
const std::string kDeployment = R"({"id":"d1","created_at":"2024-05-01T10:00:00Z","organization_id":"o",
  "project_id":"p","user_id":"u","openapiv3_assets":[],"status":"pending","packages":[],
  "openapiv3_tool_count":0,"functions_tool_count":1})";
const std::string kAsset = R"({"asset":{"id":"a1","kind":"functions","sha256":"00","content_type":"application/zip",
  "content_length":5,"created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-01T00:00:00Z"}})";
const std::string kErrorBody =
    R"({"name":"not_found","id":"x","message":"no such deployment","temporary":false,"timeout":false,"fault":false})";

// Sends through a fresh client per call (no pool, so test servers stop at once) and keeps the
// last request as sent: the test server's library drops header fields with empty values.
struct Tap {
  // Shared with the function that Doer returns, so a client built from a temporary Tap().Doer()
  // still has a place to write to after the Tap is gone.
  std::shared_ptr<shttp::Request> last = std::make_shared<shttp::Request>();
  api::runtime::Doer Doer() const {
    return [last = last](const shttp::Request& r) {
      *last = r;
      return shttp::Client({.Timeout = std::chrono::seconds(10)}).Do(r);
    };
  }
};

// Looks through the error's chain for a pipeline error; null means that the failure came from
// somewhere else, such as the service's own error reply.
const er::ToolPlatformClientError* ClientErr(const support::Error& err) {
  return support::As<er::ToolPlatformClientError>(err);
}

// The transport turns a Content-Length header into the request's BodyLength and removes the
// header. This applies only to a stream whose length is still unknown (-1) and only to a positive
// whole number.
TEST(APIPipeline, ContentLengthHeaderBecomesTheDeclaredLengthOfAStream) {
  struct Case {
    const char* header;
    std::int64_t declared;
    bool stream;
    std::int64_t sent;
  };
  // "5" on a stream of unknown length gives 5. "0", "-3" and "12x" leave it at -1, a length
  // already declared as 7 wins over the header's 5, and a request without a stream keeps its -1.
  const Case cases[] = {{"5", -1, true, 5},   {"0", -1, true, -1},  {"-3", -1, true, -1}, {"12x", -1, true, -1},
                        {"5", 7, true, 7},    {"", -1, true, -1},   {"5", -1, false, -1}};
  for (const Case& c : cases) {
    shttp::Request seen;
    api::contentLengthPreservingTransport t([&](const shttp::Request& r) -> support::Result<shttp::Response> {
      seen = r;
      return shttp::Response{.StatusCode = 200};
    });
    shttp::Request r{.Method = "POST", .URL = "http://127.0.0.1/"};
    if (c.stream) r.BodyStream = shttp::StringReader("hello");
    r.BodyLength = c.declared;
    // An empty string in the table stands for no header at all, not for a header with an empty
    // value.
    if (*c.header) r.Header.Set("Content-Length", c.header);
    ASSERT_TRUE(t.RoundTrip(r));
    EXPECT_EQ(seen.BodyLength, c.sent) << c.header << " declared " << c.declared;
    EXPECT_FALSE(seen.Header.Has("Content-Length")) << "the header never reaches the wire apart from the length";
  }
}

TEST(APIPipeline, KeysTravelOnlyOverHTTPSOrToLoopback) {
  int sent = 0;
  api::runtime::Doer doer = [&](const shttp::Request&) -> support::Result<shttp::Response> {
    ++sent;
    return std::unexpected(support::New("offline"));
  };
  struct Case {
    const char* scheme;
    const char* host;
    bool refused;
  };
  for (const Case& c : {Case{"http", "api.example.com", true}, Case{"http", "10.0.0.1:80", true},
                        Case{"https", "api.example.com", false}, Case{"http", "127.0.0.1:9", false},
                        Case{"http", "localhost:9", false}}) {
    sent = 0;
    auto dc = api::NewDeploymentsClientWithDoer({c.scheme, c.host}, doer);
    auto got = dc.GetDeployment(support::Background(), api::Secret("k"), "p", "d1");
    ASSERT_FALSE(got);
    // Exactly one call for an accepted address also shows that a failed send is not repeated.
    EXPECT_EQ(sent, c.refused ? 0 : 1) << c.scheme << "://" << c.host;
    if (c.refused) {
      EXPECT_NE(got.error().Message().find("only over https or to a loopback"), std::string::npos);
    }
  }
}

TEST(APIPipeline, SecretsPrintRedacted) {
  api::Secret key("sk-live-123");
  // With %q the quotes go around the replacement text, so no verb lets the key through; Reveal is
  // the way to get the real value.
  EXPECT_EQ(support::Sprintf("%v|%s|%q", key, key, key), "[REDACTED]|[REDACTED]|\"[REDACTED]\"");
  EXPECT_EQ(key.Reveal(), "sk-live-123");
}

TEST(APIDeployments, CreateSendsItsKeyAndIdempotencyKey) {
  RecordingServer server;
  ASSERT_TRUE(server.Running());
  Tap tap;
  auto dc = api::NewDeploymentsClientWithDoer({"http", server.Host()}, tap.Doer());
  server.Reply(200, R"({"deployment":)" + kDeployment + "}");
  std::vector<std::string> keys;
  for (int i = 0; i < 2; ++i) {
    // The request sets no idempotency key, so the client has to make one, and the empty key and
    // project must still be sent as headers.
    auto out = dc.CreateDeployment(support::Background(), {.APIKey = api::Secret(""), .ProjectSlug = ""});
    ASSERT_TRUE(out) << out.error().Message();
    ASSERT_TRUE(out->Deployment);
    EXPECT_EQ(out->Deployment->Status, "pending");
    auto req = server.Last();
    keys.push_back(req.Header.Get("Idempotency-Key"));
    // These two are read from the tap because the server would not show header fields with empty
    // values.
    EXPECT_TRUE(tap.last->Header.Has("Mirl-Key") && tap.last->Header.Has("Mirl-Project")) << "present even when empty";
    EXPECT_FALSE(req.Header.Has("Mirl-Session"));
    EXPECT_EQ(req.Header.Get("Content-Type"), "application/json");
    EXPECT_EQ(req.Body, R"({"non_blocking":false})");
  }
  EXPECT_EQ(keys[0].size(), 36u);
  EXPECT_NE(keys[0], keys[1]) << "a fresh key per call";

  api::CreateDeploymentRequest req{.APIKey = api::Secret("k1"), .NonBlocking = true, .ProjectSlug = "web",
                                   .IdempotencyKey = "weather@1.0.0"};
  // A key given by the caller goes out unchanged, which lets a caller repeat a request under the
  // same key.
  req.Functions.push_back({.AssetID = "a1", .Name = "@acme/weather", .Slug = "weather", .Runtime = "nodejs:22"});
  ASSERT_TRUE(dc.CreateDeployment(support::Background(), req));
  auto last = server.Last();
  EXPECT_EQ(last.Path, "/rpc/deployments.create");
  EXPECT_EQ(last.Header.Get("Idempotency-Key"), "weather@1.0.0");
  EXPECT_EQ(last.Header.Get("Mirl-Key"), "k1");
  // The body is compared as text, so the order of the fields counts, and the asset list that was
  // not set must be absent rather than an empty array.
  EXPECT_EQ(last.Body,
            R"({"non_blocking":true,"functions":[{"asset_id":"a1","name":"@acme/weather","slug":"weather","runtime":"nodejs:22"}]})");
}

TEST(APIDeployments, EvolveSendsOnlyWhatItSets) {
  RecordingServer server;
  auto dc = api::NewDeploymentsClientWithDoer({"http", server.Host()}, Tap().Doer());
  server.Reply(200, "{}");
  auto out = dc.Evolve(support::Background(), {.APIKey = api::Secret("k"), .ProjectSlug = "web"});
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_FALSE(out->Deployment) << "an answer without a deployment is a success without one";
  // non_blocking is written even when false, while the deployment ID and the asset lists are left
  // out when empty.
  EXPECT_EQ(server.Last().Body, R"({"non_blocking":false})");
  api::EvolveRequest with{.APIKey = api::Secret("k"), .DeploymentID = "d0", .ProjectSlug = "web"};
  with.OpenAPIv3Assets.push_back({.AssetID = "a", .Name = "api", .Slug = "api"});
  ASSERT_TRUE(dc.Evolve(support::Background(), with));
  // OpenAPIv3Assets travels under another name here, upsert_openapiv3_assets.
  EXPECT_EQ(server.Last().Body,
            R"({"deployment_id":"d0","non_blocking":false,"upsert_openapiv3_assets":[{"asset_id":"a","name":"api","slug":"api"}]})");
}

TEST(APIDeployments, GetAnswersAndFailures) {
  RecordingServer server;
  auto dc = api::NewDeploymentsClientWithDoer({"http", server.Host()}, Tap().Doer());
  server.Reply(200, kDeployment);
  // The space in the ID has to survive escaping in the query and decoding on the server. The ID in
  // the result comes from the reply body, so it is "d1" and not "d 1".
  auto got = dc.GetDeployment(support::Background(), api::Secret("k"), "web", "d 1");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->ID, "d1");
  EXPECT_EQ(server.Last().Query.find("id")->second, "d 1");

  struct Case {
    int status;
    std::string body;
    shttp::Headers headers;
    // An empty text means that the message is not compared, only the kind of error.
    std::string text;       // the error's full text
    const char* clientKind;  // the pipeline error's name, or null for a service error
  };
  std::string noPackages = kDeployment;
  // 14 is the length of the piece removed, its trailing comma included, so the body stays valid
  // JSON and only the required field is missing.
  noPackages.replace(noPackages.find(R"("packages":[],)"), 14, "");
  std::string longSlug = kDeployment;
  // Replaces the 21 characters of the empty list with one asset that is complete but for its slug
  // of 41 letters, which validation refuses.
  longSlug.replace(longSlug.find(R"("openapiv3_assets":[])"), 21,
                   R"("openapiv3_assets":[{"id":"i","asset_id":"a","name":"n","slug":")" + std::string(41, 'a') + "\"}]");
  // For status 500 the goa-error header decides, and its case counts: "unexpected" has the body
  // read as a service error, "Unexpected" makes it an invalid response that quotes the body. A 201
  // is refused even with a good deployment in it. The body of a 502 is decoded, so an HTML page
  // ends as a decoding error.
  const Case cases[] = {
      {404, kErrorBody, {}, "api error: no such deployment", nullptr},
      {500, kErrorBody, {{"goa-error", "unexpected"}}, "api error: no such deployment", nullptr},
      {500, "boom", {{"goa-error", "Unexpected"}}, "api error: [deployments getDeployment]: invalid response code 500, body: boom",
       "invalid_response"},
      {201, kDeployment, {}, "", "invalid_response"},
      {200, noPackages, {}, "api error: [deployments getDeployment]: invalid response: \"packages\" is missing from body",
       "validation_error"},
      {200, longSlug, {}, "", "validation_error"},
      {502, "<html>bad gateway</html>", {{"Content-Type", "text/html"}}, "", "decoding_error"},
  };
  for (const Case& c : cases) {
    server.Reply(c.status, c.body, c.headers);
    auto r = dc.GetDeployment(support::Background(), api::Secret("k"), "web", "d1");
    ASSERT_FALSE(r) << c.status << " " << c.body;
    if (!c.text.empty()) {
      EXPECT_EQ(r.error().Message(), c.text);
    }
    const auto* ce = ClientErr(r.error());
    if (c.clientKind) {
      ASSERT_NE(ce, nullptr) << r.error().Message();
      EXPECT_EQ(ce->name, c.clientKind);
    } else {
      EXPECT_EQ(ce, nullptr);
      EXPECT_NE(support::As<er::ToolPlatformError>(r.error()), nullptr) << "the service error stays reachable";
    }
  }
}

TEST(APIDeployments, CancellationAbortsTheExchangeAsARequestError) {
  // Declared before the server so that it outlives it: the handler reads this flag by reference
  // from a server thread.
  std::atomic<bool> release{false};
  auto s = shttp::Server::Start([&](const shttp::ServerRequest&, shttp::ServerResponse& res) {
    // Holds the reply for up to 100 waits of 20 ms, about two seconds. A call that ignored the
    // cancellation would end with a success after that time, well past the one second allowed
    // below.
    for (int i = 0; i < 100 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    res.Body = "{}";
  });
  ASSERT_TRUE(s);
  // Built without a Doer of the test's own, so the cancellation passes through the client's
  // default transport.
  auto dc = api::NewDeploymentsClient({"http", "127.0.0.1:" + std::to_string((*s)->Port())});
  auto [ctx, cancel] = support::WithCancel(support::Background());
  std::thread canceller([&cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = dc.Evolve(ctx, {.APIKey = api::Secret("k"), .ProjectSlug = "p"});
  // Joined before the first assertion: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the process. Setting release next lets the handler finish
  // early.
  canceller.join();
  release = true;
  ASSERT_FALSE(r);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  const auto* ce = ClientErr(r.error());
  ASSERT_NE(ce, nullptr) << r.error().Message();
  EXPECT_EQ(ce->name, "request_error");
  EXPECT_EQ(ce->method, "evolve");
  // The cancellation stays reachable inside the request error, so callers can tell it from a
  // network failure.
  EXPECT_TRUE(support::Is(r.error(), support::ErrCanceled));
}

TEST(APIAssets, UploadsStreamWithTheirDeclaredLength) {
  RecordingServer server;
  Tap tap;
  auto ac = api::NewAssetsClientWithDoer({"http", server.Host()}, tap.Doer());
  server.Reply(200, kAsset);
  struct Case {
    std::int64_t length;
    bool chunked;
  };
  // A ContentLength of 0 is taken as unknown, not as an empty body: the same five bytes then go
  // out chunked instead of with a Content-Length.
  for (const Case& c : {Case{5, false}, Case{0, true}}) {
    // Made anew for each case, since the reader is a stream that the upload uses up.
    api::UploadAssetForm form{.APIKey = api::Secret(""), .ProjectSlug = "web", .Reader = shttp::StringReader("PK\x03\x04!"),
                              .ContentType = "application/zip", .ContentLength = c.length};
    auto asset = ac.UploadFunctions(support::Background(), form);
    ASSERT_TRUE(asset) << asset.error().Message();
    EXPECT_EQ(asset->ID, "a1");
    auto req = server.Last();
    EXPECT_EQ(req.Path, "/rpc/assets.uploadFunctions");
    EXPECT_EQ(req.Body, std::string("PK\x03\x04!"));
    EXPECT_EQ(req.Header.Get("Content-Type"), "application/zip");
    EXPECT_TRUE(tap.last->Header.Has("Mirl-Key"));
    EXPECT_FALSE(tap.last->Header.Has("Mirl-Session"));
    EXPECT_EQ(req.Header.Get("Mirl-Project"), "web");
    if (c.chunked) {
      EXPECT_EQ(req.Header.Get("Transfer-Encoding"), "chunked");
    } else {
      EXPECT_EQ(req.Header.Get("Content-Length"), "5");
    }
  }
  server.Reply(200, R"({"asset":{"id":"a"}})");
  auto bad = ac.UploadOpenAPIv3(support::Background(), {.Reader = shttp::StringReader("openapi: 3.1.0"),
                                                        .ContentType = "application/yaml", .ContentLength = 14});
  ASSERT_FALSE(bad);
  // rfind with position 0 tests for a prefix; the rest of the message, which says what is wrong
  // with the asset, is left open.
  EXPECT_EQ(bad.error().Message().rfind("failed to upload OpenAPI source: [assets uploadOpenAPIv3]: invalid response: ", 0), 0u)
      << bad.error().Message();
  server.Reply(204, "");
  auto empty = ac.UploadFunctions(support::Background(), {.Reader = shttp::StringReader("x"), .ContentLength = 1});
  ASSERT_FALSE(empty);
  // With an empty body the message ends at the status code, without the ", body: ..." part seen in
  // the deployments test.
  EXPECT_EQ(empty.error().Message(), "failed to upload Functions source: [assets uploadFunctions]: invalid response code 204");
}

TEST(APIAssets, ServingHandsTheBodyOnUnreadAndClosesItOnFailure) {
  RecordingServer server;
  auto ac = api::NewAssetsClientWithDoer({"http", server.Host()}, Tap().Doer());
  server.Reply(200, "the image bytes",
               {{"Content-Type", "image/png"}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}});
  // An empty ID is still sent, as "id=" with nothing after it, which the target below shows.
  auto out = ac.Service().ServeImageEndpoint(support::Background(), api::assets::ServeImageForm{.ID = ""});
  ASSERT_TRUE(out) << out.error().Message();
  // The endpoint's result has its type erased; As gives null for a type it does not hold, so this
  // is checked before the pointer is used.
  ASSERT_NE(out->As<api::assets::ServeImageResponseData>(), nullptr);
  auto data = *out->As<api::assets::ServeImageResponseData>();
  // "the image bytes" is 15 bytes long. The length is known before the body is read, since the
  // result hands over the open body for the caller to read and close.
  EXPECT_EQ(data.Result.ContentLength, 15);
  EXPECT_FALSE(data.Result.AccessControlAllowOrigin);
  EXPECT_EQ(server.Last().Target, "/rpc/assets.serveImage?id=");
  ASSERT_TRUE(data.Body);
  auto bytes = shttp::ReadAll(*data.Body, 1024);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "the image bytes");
  data.Body->Close();

  // This reply has no Last-Modified header, which the client requires.
  server.Reply(200, "x", {{"Content-Type", "image/png"}});
  auto missing = ac.Service().ServeImageEndpoint(support::Background(), api::assets::ServeImageForm{.ID = "i"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "[assets serveImage]: invalid response: \"last_modified\" is missing from header");
  // The payload's type is erased as well, so an image form given to the function endpoint compiles
  // and is refused only when the call runs.
  auto wrong = ac.Service().ServeFunctionEndpoint(support::Background(), api::assets::ServeImageForm{.ID = "i"});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(ClientErr(wrong.error())->name, "invalid_type");
}

TEST(APIKeys, VerifyWrapsEveryFailure) {
  RecordingServer server;
  Tap tap;
  auto kc = api::NewKeysClientWithDoer({"http", server.Host()}, tap.Doer());
  server.Reply(200, R"({"organization":{"id":"o","name":"Acme","slug":"acme"},"projects":[],"scopes":["consumer"]})");
  auto ok = kc.Verify(support::Background(), "");
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok->Organization.Slug, "acme");
  EXPECT_TRUE(ok->Projects.empty());
  EXPECT_TRUE(tap.last->Header.Has("Mirl-Key")) << "an empty key is still sent";
  EXPECT_FALSE(server.Last().Header.Has("Mirl-Project"));
  // A list that is absent and one that is null are both reported as missing, while the empty list
  // in the reply above is accepted.
  for (const char* body : {R"({"organization":{"id":"o","name":"Acme","slug":"acme"},"scopes":[]})",
                           R"({"organization":{"id":"o","name":"Acme","slug":"acme"},"projects":null,"scopes":[]})"}) {
    server.Reply(200, body);
    auto bad = kc.Verify(support::Background(), "k");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().Message(),
              "failed to verify API key: [keys verifyKey]: invalid response: \"projects\" is missing from body");
  }
  server.Reply(401, R"({"name":"unauthorized","id":"x","message":"key revoked","temporary":false,"timeout":false,"fault":false})");
  auto denied = kc.Verify(support::Background(), "k");
  ASSERT_FALSE(denied);
  // The service's message follows the wrapper's text directly, without the "api error: " that the
  // deployments client puts in front.
  EXPECT_EQ(denied.error().Message(), "failed to verify API key: key revoked");
}

TEST(APIToolsets, AllTenEndpointsAreWired) {
  RecordingServer server;
  auto tc = api::ToolsetsClient(api::NewToolsetsService({"http", server.Host()}, Tap().Doer()));
  const auto& s = tc.Service();
  // An endpoint that was never assigned converts to false. Two of the ten are then called below;
  // for the others this is the whole check.
  for (const auto* e : {&s.CreateToolsetEndpoint, &s.ListToolsetsEndpoint, &s.UpdateToolsetEndpoint,
                        &s.DeleteToolsetEndpoint, &s.GetToolsetEndpoint, &s.CheckMCPSlugAvailabilityEndpoint,
                        &s.CloneToolsetEndpoint, &s.AddExternalOAuthServerEndpoint, &s.RemoveOAuthServerEndpoint,
                        &s.AddOAuthProxyServerEndpoint})
    EXPECT_TRUE(static_cast<bool>(*e));
  server.Reply(200, "true");
  api::toolsets::CheckMCPSlugAvailabilityPayload p;
  p.Slug = api::gentypes::Slug("acme-weather");
  auto free = s.CheckMCPSlugAvailabilityEndpoint(support::Background(), p);
  ASSERT_TRUE(free) << free.error().Message();
  // The pointer is checked first and its value afterwards, because a non-null pointer to false
  // would also count as true.
  ASSERT_NE(free->As<bool>(), nullptr);
  EXPECT_TRUE(*free->As<bool>());
  // For a delete, 204 with no body is the success answer, though the same status fails an upload.
  server.Reply(204, "");
  api::toolsets::DeleteToolsetPayload d;
  d.ApikeyToken = "k";
  EXPECT_TRUE(s.DeleteToolsetEndpoint(support::Background(), d));
  EXPECT_EQ(server.Last().Method, "DELETE");
  EXPECT_EQ(server.Last().Header.Get("Mirl-Key"), "k");
}

}  // namespace
