// The client root and the call sequence, proven with operation descriptors declared here
// against fake servers on 127.0.0.1.
#include "platform-client/vantorel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform-client/pkg/models/sdkerrors/sdkerrors.h"
#include "platform-client/fake_service_for_test.h"
#include "platform-client/pkg/types/stream.h"
#include "support/testing/patience.h"

namespace vantorel_test {

using platform_client::testing::FakeService;

namespace pc = platform_client;
namespace u = platform_client::utils;
namespace rf = support::reflect;
namespace http = support::http;
using namespace std::chrono_literals;

const bool kNoProxy = [] {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  return true;
}();

// Records of the operations declared below.
struct APIKeyDetails {
  std::string WorkspaceID;
  std::string OrgSlug;
};
// Decoding goes by the tag names. A body with an unlisted key such as "extra" still decodes, and a
// missing "org_slug" just leaves OrgSlug empty.
VANTOREL_RECORD(APIKeyDetails, "shared.ApiKeyDetails", VANTOREL_FIELD(WorkspaceID, "json:\"workspace_id\""),
                VANTOREL_FIELD(OrgSlug, "json:\"org_slug\""));

// Both fields may be unset: an unset RequestBody goes out as JSON null, and an unset WorkspaceID
// leaves the path parameter to the client's globals.
struct PostEventsRequest {
  std::optional<std::vector<std::string>> RequestBody;
  std::optional<std::string> WorkspaceID;
};
// The name in the pathParam tag has to match the {workspace_id} placeholder of the path template
// in PostEventsOp.
VANTOREL_RECORD(PostEventsRequest, "operations.PostWorkspaceEventsRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=application/json\""),
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

// Carries the same pathParam tag as the request record, so that the client's workspace can stand
// in when the request names none.
struct PostEventsGlobals {
  std::optional<std::string> WorkspaceID;
};
VANTOREL_RECORD(PostEventsGlobals, "operations.PostWorkspaceEventsGlobals",
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

// Shared by the descriptors below: a JSON body with a 5XX status is decoded into sdkerrors::Error
// and fails the call.
const pc::DeclaredResponse kError5XX{"5XX", {{"application/json", pc::Decoding::ErrorModel}}};

// Has no retry settings of its own, so tests that want retries pass them per call. The order of
// Responses matters: a later test replaces entry 1, the 4XX row, by index.
pc::OperationDescriptor ValidateAPIKeyOp() {
  return {.Method = "GET",
          .PathTemplate = "/v1/auth/validate",
          .OperationID = "validateApiKey",
          .Responses = {{"2XX", {{"application/json", pc::Decoding::JSONModel}}},
                        {"4XX", {{"application/json", pc::Decoding::ErrorModel}}},
                        kError5XX}};
}

// Retries without being asked, but only on the listed codes; 504 is left out, and a test relies on
// that. The 2XX and 4XX rows declare no content, so a 202 without a body succeeds and a 400
// becomes a plain API error that quotes its body.
pc::OperationDescriptor PostEventsOp() {
  return {.Method = "POST",
          .PathTemplate = "/v1/workspace/{workspace_id}/events",
          .OperationID = "postWorkspaceEvents",
          .RetryCodes = {"408", "500", "502", "503"},
          .BuiltInRetry = pc::retry::Config{"backoff", pc::retry::BackoffStrategy{100, 2000, 1.5, 60000}, true},
          .HasBody = true,
          .BodyField = "RequestBody",
          .BodyTag = "request:\"mediaType=application/json\"",
          .Responses = {{"2XX", {}}, {"4XX", {}}, kError5XX}};
}

// Declares the exact code 200 instead of a range, so a 201 counts as an unknown status even though
// it is a success code.
pc::OperationDescriptor GetTargetsOp() {
  return {.Method = "GET",
          .PathTemplate = "/v1/workspace/targets",
          .OperationID = "getWorkspaceTargets",
          .Responses = {{"200", {{"application/json", pc::Decoding::JSONModel}}}, {"4XX", {}}, kError5XX}};
}

// Sets Accept itself because the answer isn't JSON. With Decoding::Stream the body is handed to
// the caller unread through CallResult's Stream.
pc::OperationDescriptor GetBlobOp() {
  return {.Method = "GET",
          .PathTemplate = "/v1/blob",
          .OperationID = "getBlob",
          .Accept = "application/octet-stream",
          .Responses = {{"2XX", {{"application/octet-stream", pc::Decoding::Stream}}}, {"4XX", {}}, kError5XX}};
}

struct UploadBlobRequest {
  pc::types::Stream RequestBody;
};
VANTOREL_RECORD(UploadBlobRequest, "operations.UploadBlobRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=application/octet-stream\""));

// The raw body method sends the stream's bytes as they are. The retry on 503 is there so that the
// tests can show what happens when an already read stream would have to be sent again.
pc::OperationDescriptor UploadBlobOp() {
  return {.Method = "PUT",
          .PathTemplate = "/v1/blob",
          .OperationID = "uploadBlob",
          .RetryCodes = {"503"},
          .BuiltInRetry = pc::retry::Config{"backoff", pc::retry::BackoffStrategy{100, 2000, 1.5, 60000}, true},
          .HasBody = true,
          .BodyField = "RequestBody",
          .BodyMethod = "raw",
          .BodyTag = "request:\"mediaType=application/octet-stream\"",
          .Responses = {{"2XX", {}}, {"4XX", {}}, kError5XX}};
}

// The one-line operations of the tests.
support::Result<APIKeyDetails> ValidateAPIKey(const pc::sdkConfiguration& c, std::span<const pc::operations::Option> opts = {},
                                              const support::Context& ctx = {}) {
  // The lambda hands RunOperation a reference to this local, which is filled before the call
  // returns. On failure the error is returned and a partly filled record is dropped.
  APIKeyDetails out;
  auto r = pc::RunOperation(c, ctx, ValidateAPIKeyOp(), rf::AnyRef(), rf::AnyRef(),
                            [&](std::size_t) { return rf::AnyRef::Of(out); }, opts);
  if (!r) return std::unexpected(r.error());
  return out;
}

// The request is taken by value, so the record that RunOperation refers to lives in this frame
// until the call is over.
support::Result<pc::CallResult> PostEvents(const pc::sdkConfiguration& c, PostEventsRequest req,
                                           std::span<const pc::operations::Option> opts = {}) {
  // Copies the client-wide workspace into the globals record; without it a request with no
  // WorkspaceID would have nothing to put into the path.
  PostEventsGlobals g{c.Globals.WorkspaceID};
  return pc::RunOperation(c, {}, PostEventsOp(), rf::AnyRef::Of(req), rf::AnyRef::Of(g),
                          [](std::size_t) { return rf::AnyRef(); }, opts);
}

// No real waiting in the retry tests.
struct NoWaits {
  // The requested delays in order, so that a test can check both how many there were and how long.
  std::vector<std::chrono::nanoseconds> waits;
  std::chrono::steady_clock::time_point now{};
  NoWaits() {
    // Both callbacks capture this object, so it has to stay alive, and at the same address, for as
    // long as they are installed.
    u::SetRetryEnvironmentForTest(
        {.Clock = {.Now = [this] { return now; },
                   .Sleep = [this](const support::Context&, std::chrono::nanoseconds d) -> support::Error {
                     waits.push_back(d);
                     // Moving the fake clock forward is what uses up the retry budget. If it stood
                     // still, a server that keeps answering 503 would never exhaust the elapsed
                     // time.
                     now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
                     return {};
                   }}});
  }
  // Puts the default environment back; otherwise later tests would call into a destroyed object.
  ~NoWaits() { u::SetRetryEnvironmentForTest({}); }
};

// For operations without built-in retries. Tests that send requests with it also create a NoWaits,
// so the delays cost no real time.
pc::retry::Config SessionRetries() { return {"backoff", pc::retry::BackoffStrategy{1000, 60000, 1.5, 120000}, true}; }

TEST(PlatformClient, ConstructionDefaultsAndOptions) {
  pc::Vantorel plain = pc::New();
  EXPECT_EQ(plain.sdkConfiguration.Server, "prod");
  EXPECT_EQ(plain.sdkConfiguration.GetServerDetails().first, pc::kProductionServerURL);
  EXPECT_TRUE(plain.sdkConfiguration.Client);
  EXPECT_FALSE(plain.sdkConfiguration.Security);
  EXPECT_FALSE(plain.sdkConfiguration.Globals.WorkspaceID);
  EXPECT_FALSE(plain.sdkConfiguration.RetryConfig);
  EXPECT_FALSE(plain.sdkConfiguration.Timeout);
  EXPECT_EQ(plain.sdkConfiguration.UserAgent,
            "vantorel-sdk/" + pc::kLanguage + " 3.26.7 2.597.9 0.4.0 " + pc::kModulePath);
  // Each service group holds its own configuration, but the Hooks pointer is the same one. That is
  // why a hook registered on the client root also runs for calls made through a group.
  for (const auto* group : {&plain.Auth->Configuration(), &plain.Events->Configuration(), &plain.Artifacts->Configuration()}) {
    EXPECT_EQ(group->Server, "prod");
    EXPECT_EQ(group->Hooks, plain.sdkConfiguration.Hooks);
  }

  std::string id = "ws-1";
  // Options apply in order, so the second WithServerURL wins, and it also empties the Server name.
  // The trailing slash is gone from the URL that GetServerDetails returns.
  pc::Vantorel custom = pc::New({pc::WithServerURL("http://127.0.0.1:1/"), pc::WithWorkspaceID(id),
                                 pc::WithServerURL("http://127.0.0.1:2/")});
  // Changing the string after construction shows that the client kept its own copy of the
  // workspace.
  id = "changed";
  EXPECT_EQ(custom.sdkConfiguration.Server, "");
  EXPECT_EQ(custom.sdkConfiguration.GetServerDetails().first, "http://127.0.0.1:2/");
  EXPECT_EQ(custom.Workspaces->Configuration().Globals.WorkspaceID, "ws-1");
  // The groups took their copies when the client was built, so a later change to the root's
  // ServerURL doesn't reach them.
  custom.sdkConfiguration.ServerURL = "http://later";
  EXPECT_EQ(custom.Workspaces->Configuration().ServerURL, "http://127.0.0.1:2/");
  pc::sdkConfiguration unknown;
  // An unknown server name yields an empty URL, not an error.
  unknown.Server = "staging";
  EXPECT_EQ(unknown.GetServerDetails().first, "");

  auto unsupported = pc::operations::WithRetries(SessionRetries());
  pc::operations::Options o;
  // An option is told which option names the operation supports. Retries aren't in this list, so
  // applying the option returns an error.
  std::string_view onlyTimeout[] = {"timeout"};
  EXPECT_EQ(unsupported(o, onlyTimeout).Message(), "unsupported option");
}

TEST(PlatformClient, ValidateWithRetriesSecurityAndDecoding) {
  NoWaits noWaits;
  FakeService svc;
  pc::Vantorel client = pc::New({pc::WithServerURL(svc.URL() + "/"), pc::WithSecurity({.APIKey = "secret-key"})});
  // The fake server gives these answers in turn: the 429 triggers a retry and the 200 ends it.
  svc.Script({{.Status = 429, .Body = "slow down"}, {.Status = 200, .Body = R"({"workspace_id":"w","org_slug":"o","extra":1})"}});
  pc::operations::Option retries[] = {pc::operations::WithRetries(SessionRetries())};
  auto ok = ValidateAPIKey(client.Auth->Configuration(), retries);
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok->WorkspaceID, "w");
  EXPECT_EQ(ok->OrgSlug, "o");
  auto seen = svc.Requests();
  // Entry 1 is the second attempt, so the checks below also prove that a retry carries the key and
  // the other headers.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Target, "/v1/auth/validate");  // one "/" at the seam
  EXPECT_EQ(seen[1].Header.Get("X-Api-Key"), "secret-key");
  EXPECT_EQ(seen[1].Header.Get("Accept"), "application/json");
  EXPECT_EQ(seen[1].Header.Get("User-Agent"), client.sdkConfiguration.UserAgent);

  svc.Script({{.Status = 404, .Body = R"({"message":"no such key","status_code":404})"}});
  auto missing = ValidateAPIKey(client.Auth->Configuration(), retries);
  ASSERT_FALSE(missing);
  // As looks for the typed error, so the test doesn't depend on how it is wrapped. The message is
  // the record as JSON.
  const auto* record = support::As<pc::sdkerrors::Error>(missing.error());
  ASSERT_NE(record, nullptr) << missing.error().Message();
  EXPECT_EQ(record->StatusCode, 404);
  EXPECT_EQ(missing.error().Message(), R"({"message":"no such key","status_code":404})");
  // Recorded requests add up over the whole test: two from the first call and one for the 404.
  EXPECT_EQ(svc.Requests().size(), 3u);  // not retried
}

TEST(PlatformClient, PostEventsUsesItsOwnRetriesAndTheClientWorkspace) {
  NoWaits noWaits;
  FakeService svc;
  pc::Vantorel client = pc::New({pc::WithServerURL(svc.URL()), pc::WithWorkspaceID("ws-9")});
  // The Retry-After header decides the delay, so the one recorded wait is exactly 3s and not a
  // backoff interval. The 202 has no content type, which is fine because the operation declares
  // none for 2XX.
  svc.Script({{.Status = 503, .Headers = {{"Retry-After", "3"}}}, {.Status = 202, .ContentType = ""}});
  // WorkspaceID stays unset, so the "ws-9" in the recorded path can only come from the client.
  PostEventsRequest req;
  req.RequestBody = std::vector<std::string>{"e1"};
  auto posted = PostEvents(client.Events->Configuration(), req);
  ASSERT_TRUE(posted) << posted.error().Message();
  EXPECT_EQ(posted->StatusCode, 202);
  auto seen = svc.Requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& r : seen) {
    EXPECT_EQ(r.Target, "/v1/workspace/ws-9/events");
    EXPECT_EQ(r.Body, R"(["e1"])");  // the whole body on every attempt
    EXPECT_EQ(r.Header.Get("Content-Type"), "application/json");
  }
  EXPECT_EQ(noWaits.waits, (std::vector<std::chrono::nanoseconds>{3s}));

  svc.Script({{.Status = 504, .Body = R"({"message":"gateway","status_code":504})"}});
  auto failed = PostEvents(client.Events->Configuration(), req);
  ASSERT_FALSE(failed);
  EXPECT_NE(support::As<pc::sdkerrors::Error>(failed.error()), nullptr);
  EXPECT_EQ(svc.Requests().size(), 3u);  // 504 is not among its retry codes

  // The budget spent on 503s: the last 503 is decoded into the 5XX error.
  svc.Script({{.Status = 503, .Body = R"({"message":"busy","status_code":503})"}});
  // The lone scripted 503 is served again for each attempt. Every wait moves the fake clock, so
  // the elapsed budget runs out without real waiting, and the last response is then decoded like
  // any other 5XX.
  auto busy = PostEvents(client.Events->Configuration(), req);
  ASSERT_FALSE(busy);
  const auto* e = support::As<pc::sdkerrors::Error>(busy.error());
  ASSERT_NE(e, nullptr) << busy.error().Message();
  EXPECT_EQ(e->Message, "busy");

  PostEventsRequest absent;  // a null list of events is sent as null
  svc.Script({{.Status = 200}});
  ASSERT_TRUE(PostEvents(client.Events->Configuration(), absent));
  // Looks at the last request because the number of attempts in the exhausted run above isn't
  // fixed here.
  EXPECT_EQ(svc.Requests().back().Body, "null");
}

TEST(PlatformClient, AStreamedBodyIsSentOnceAndNeverResentHalfRead) {
  NoWaits noWaits;
  FakeService svc;
  pc::Vantorel client = pc::New({pc::WithServerURL(svc.URL())});
  // Builds a new stream for each call, since a stream that has been sent can't be read a second
  // time.
  auto upload = [&](std::string bytes, std::span<const pc::operations::Option> opts = {}) {
    UploadBlobRequest req{pc::types::StreamOf(std::move(bytes))};
    return pc::RunOperation(client.Events->Configuration(), {}, UploadBlobOp(), rf::AnyRef::Of(req), rf::AnyRef(),
                            [](std::size_t) { return rf::AnyRef(); }, opts);
  };
  svc.Script({{.Status = 200, .ContentType = ""}});
  auto sent = upload("blob bytes");
  ASSERT_TRUE(sent) << sent.error().Message();
  auto seen = svc.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Body, "blob bytes");
  // "blob bytes" is 10 bytes long, so the length is known and announced before the stream is sent.
  EXPECT_EQ(seen[0].Header.Get("Content-Length"), "10");
  EXPECT_EQ(seen[0].Header.Get("Content-Type"), "application/octet-stream");

  // A 503 asks for another try, but the stream is spent: the call fails and says why.
  svc.Script({{.Status = 503, .Body = R"({"message":"busy","status_code":503})"}, {.Status = 200, .ContentType = ""}});
  auto retried = upload("blob bytes");
  ASSERT_FALSE(retried);
  EXPECT_EQ(retried.error().Message(),
            "error sending request: cannot retry after status 503: the request body is a stream the earlier attempt "
            "has already read");
  EXPECT_EQ(svc.Requests().size(), 2u);  // one more attempt only
  EXPECT_EQ(noWaits.waits.size(), 1u);  // the wait before the attempt that was refused

  // A stream no attempt has read yet (the connection failed before the body went) is sent on
  // the next attempt.
  class FlakyClient final : public u::HTTPClient {
   public:
    support::Result<u::ResponsePtr> Do(const u::Request& req) override {
      if (++calls == 1) {
        // Fails without touching req.BodyStream, so the body is still whole when the next attempt
        // starts.
        return std::unexpected(support::Typed(
            http::TransportError{.Method = "PUT", .URL = req.URL, .Reason = "connection reset", .Temporary = true}));
      }
      auto bytes = http::ReadAll(*req.BodyStream, 1 << 20);
      if (!bytes) return std::unexpected(bytes.error());
      body = *bytes;
      length = req.ContentLength;
      auto res = std::make_shared<u::Response>();
      res->StatusCode = 200;
      res->Status = "200 OK";
      // An empty reader stands in for a response without content, so that code reading the body
      // has something to read.
      res->Body = http::StringReader("");
      return res;
    }
    int calls = 0;
    std::string body;
    std::int64_t length = 0;
  };
  // The test keeps its own shared pointer to read the counters after the call. This client answers
  // by itself, so the server URL given below is never contacted.
  auto flaky = std::make_shared<FlakyClient>();
  pc::Vantorel viaFlaky = pc::New({pc::WithServerURL(svc.URL()), pc::WithClient(flaky)});
  UploadBlobRequest req{pc::types::StreamOf("second try")};
  auto again = pc::RunOperation(viaFlaky.Events->Configuration(), {}, UploadBlobOp(), rf::AnyRef::Of(req), rf::AnyRef(),
                                [](std::size_t) { return rf::AnyRef(); }, {});
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(flaky->calls, 2);
  EXPECT_EQ(flaky->body, "second try");
  // The second attempt still announces the full length, 10 bytes for "second try".
  EXPECT_EQ(flaky->length, 10);
}

TEST(PlatformClient, ResponsesOutsideTheDeclaredOnesBecomeSDKErrors) {
  FakeService svc;
  pc::Vantorel client = pc::New({pc::WithServerURL(svc.URL())});
  const auto& cfg = client.Auth->Configuration();
  // The expected message is a prefix, then ": Status " and the code, then a newline and the body.
  // With an empty body the newline is left out too.
  struct Case {
    FakeService::Answer answer;
    std::string message;
  };
  const Case cases[] = {
      {{.Status = 200, .ContentType = "text/html", .Body = "<html>"}, "unknown content-type received: text/html: Status 200\n<html>"},
      // (the test server can leave the header out only for an empty body)
      {{.Status = 200, .ContentType = "", .Body = ""}, "unknown content-type received: : Status 200"},
      {{.Status = 304, .ContentType = ""}, "unknown status code returned: Status 304"},
  };
  for (const Case& c : cases) {
    svc.Script({c.answer});
    auto r = ValidateAPIKey(cfg);
    ASSERT_FALSE(r);
    // Such errors are SDKError and not the decoded Error model, and they keep status, body and raw
    // response for the caller.
    const auto* sdk = support::As<pc::sdkerrors::SDKError>(r.error());
    ASSERT_NE(sdk, nullptr) << r.error().Message();
    EXPECT_EQ(r.error().Message(), c.message);
    EXPECT_EQ(sdk->StatusCode, c.answer.Status);
    EXPECT_EQ(sdk->Body, c.answer.Body);
    ASSERT_TRUE(sdk->RawResponse);
    EXPECT_EQ(*http::ReadAll(*sdk->RawResponse->Body, 1024), c.answer.Body);  // still readable
  }
  // An exact success code: 201 is outside what the operation declares.
  svc.Script({{.Status = 201, .Body = "[]"}});
  std::vector<std::string> targets;
  auto created = pc::RunOperation(cfg, {}, GetTargetsOp(), rf::AnyRef(), rf::AnyRef(),
                                  [&](std::size_t) { return rf::AnyRef::Of(targets); }, {});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().Message(), "unknown status code returned: Status 201\n[]");
  // PostEventsOp declares 4XX without any content type, so the plain text isn't rejected as an
  // unknown type but quoted in the error.
  svc.Script({{.Status = 400, .ContentType = "text/plain", .Body = "bad"}});
  auto bad = PostEvents(client.Events->Configuration(), {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "API error occurred: Status 400\nbad");
  pc::OperationDescriptor custom = ValidateAPIKeyOp();
  // Replaces the 4XX row. With SDKErrorMessage the body isn't decoded; the given text becomes the
  // start of the message in place of the usual wording.
  custom.Responses[1] = {"4XX", {{"application/json", pc::Decoding::SDKErrorMessage, "quota exceeded"}}};
  svc.Script({{.Status = 403, .Body = "{}"}});
  auto quota = pc::RunOperation(cfg, {}, custom, rf::AnyRef(), rf::AnyRef(), [](std::size_t) { return rf::AnyRef(); }, {});
  ASSERT_FALSE(quota);
  EXPECT_EQ(quota.error().Message(), "quota exceeded: Status 403\n{}");
  svc.Script({{.Status = 200, .Body = "{not json"}});
  auto garbled = ValidateAPIKey(cfg);
  ASSERT_FALSE(garbled);
  // rfind with position 0 tests for a prefix only, because the rest of the message is the JSON
  // parser's own wording.
  EXPECT_EQ(garbled.error().Message().rfind("error unmarshalling json response body: ", 0), 0u) << garbled.error().Message();
}

TEST(PlatformClient, StreamsDeadlinesAndURLFailures) {
  FakeService svc;
  pc::Vantorel client = pc::New({pc::WithServerURL(svc.URL())});
  svc.Script({{.Status = 200, .ContentType = "application/octet-stream", .Body = std::string(100000, 'b')}});
  auto blob = pc::RunOperation(client.Artifacts->Configuration(), {}, GetBlobOp(), rf::AnyRef(), rf::AnyRef(),
                               [](std::size_t) { return rf::AnyRef(); }, {});
  ASSERT_TRUE(blob) << blob.error().Message();
  ASSERT_TRUE(blob->Stream);
  EXPECT_EQ(blob->Decoded, pc::Decoding::Stream);
  // The read limit of 1 << 20 bytes is well above the 100000 sent, so the size shows that the
  // whole body arrived.
  EXPECT_EQ(http::ReadAll(*blob->Stream, 1 << 20)->size(), 100000u);
  EXPECT_EQ(svc.Requests().back().Header.Get("Accept"), "application/octet-stream");

  // A client-wide deadline ends a call to a silent server.
  std::atomic<bool> release{false};
  auto silent = http::Server::Start([&](const http::ServerRequest&, http::ServerResponse&) {
    // Holds the answer back for up to 500 times 10ms, about 5s, unless released earlier. The cap
    // keeps the handler from hanging forever.
    for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(10ms);
  });
  ASSERT_TRUE(silent);
  // A copy, so the new URL and timeout leave the client's own configuration alone.
  pc::sdkConfiguration cfg = client.Auth->Configuration();
  cfg.ServerURL = (*silent)->URL();
  cfg.Timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  auto late = ValidateAPIKey(cfg);
  // Set before the assertions, because a failed ASSERT leaves the test at once and the handler
  // would otherwise sleep on to its cap.
  release = true;
  ASSERT_FALSE(late);
  EXPECT_TRUE(support::Is(late.error(), support::ErrDeadlineExceeded)) << late.error().Message();
  EXPECT_EQ(late.error().Message().rfind("error sending request: ", 0), 0u);
  // The unscaled bound of 3s lies between the 300ms deadline and the handler's 5s, so a call that
  // waited for the server would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(3s));

  // The bracket of the host is never closed, so the call fails while building the URL and before
  // anything is sent.
  cfg.ServerURL = "http://[bad";
  cfg.Timeout.reset();
  auto badURL = ValidateAPIKey(cfg);
  ASSERT_FALSE(badURL);
  EXPECT_EQ(badURL.error().Message().rfind("error generating URL: ", 0), 0u) << badURL.error().Message();
}

TEST(PlatformClient, CredentialsStayOffRedirectsToOtherOrigins) {
  FakeService elsewhere;
  elsewhere.Script({{.Status = 200, .Body = R"({"workspace_id":"w"})"}});
  std::string target = elsewhere.URL() + "/landing";
  // The second server listens on another port of the same address, which makes it a different
  // origin although the host is equal.
  auto origin = http::Server::Start([&](const http::ServerRequest&, http::ServerResponse& res) {
    res.Status = 302;
    res.Header.Set("Location", target);
  });
  ASSERT_TRUE(origin);
  // Sets every credential this test knows how to set, so that each has a chance to show up in the
  // redirected request.
  pc::Vantorel client = pc::New({pc::WithServerURL((*origin)->URL()),
                                 pc::WithSecurity({.APIKey = "k", .Bearer = "t", .WorkspaceIdentifier = "w"})});
  auto ok = ValidateAPIKey(client.Auth->Configuration());
  ASSERT_TRUE(ok) << ok.error().Message();
  auto seen = elsewhere.Requests();
  ASSERT_EQ(seen.size(), 1u);
  for (const char* name : {"X-Api-Key", "Authorization", "X-Workspace-Identifier", "Cookie"}) {
    EXPECT_FALSE(seen[0].Header.Has(name)) << name;
  }
  // Ordinary headers do follow the redirect, which shows that the credentials were removed
  // selectively.
  EXPECT_EQ(seen[0].Header.Get("Accept"), "application/json");
}

TEST(PlatformClient, OneClientServesSeveralThreads) {
  FakeService svc;
  // One scripted answer serves all 20 calls, since the last answer repeats.
  svc.Script({{.Status = 200, .Body = R"({"workspace_id":"w"})"}});
  pc::Vantorel client = pc::New({pc::WithServerURL(svc.URL()), pc::WithSecurity({.APIKey = "k"})});
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        // A failed call simply isn't counted, so the worker threads make no assertions and the
        // total is checked after the join.
        if (auto r = ValidateAPIKey(client.Auth->Configuration()); r && r->WorkspaceID == "w") ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  // Four threads with five calls each give 20.
  EXPECT_EQ(ok, 20);
  EXPECT_EQ(svc.Requests().size(), 20u);
}

// ---- hooks ----

struct Recorder : pc::hooks::beforeRequestHook, pc::hooks::afterSuccessHook, pc::hooks::afterErrorHook {
  // Borrowed, not owned: the vector has to outlive the recorder. Several recorders can share one
  // log, which then shows the order they ran in.
  std::vector<std::string>* log;
  std::string name;
  // Only BeforeRequest looks at this; when it is set the request is logged and then refused.
  support::Error fail{};
  bool failEarly = false;
  // Handed out as is with no error, which turns a failed call into one with this response. Its
  // body is read by the call, so one replacement serves one call.
  pc::utils::ResponsePtr replacement{};
  bool dropEverything = false;
  Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  support::Result<u::Request> BeforeRequest(pc::hooks::BeforeRequestContext ctx, u::Request req) override {
    log->push_back(name + " before " + ctx.OperationID + " " + ctx.BaseURL);
    if (fail) return std::unexpected(fail);
    return req;
  }
  support::Result<u::ResponsePtr> AfterSuccess(pc::hooks::AfterSuccessContext, u::ResponsePtr res) override {
    log->push_back(name + " success " + std::to_string(res->StatusCode));
    return res;
  }
  std::pair<u::ResponsePtr, support::Error> AfterError(pc::hooks::AfterErrorContext, u::ResponsePtr res,
                                                       support::Error err) override {
    log->push_back(name + " error " + (res ? std::to_string(res->StatusCode) : std::string("none")));
    // The switches are tried in this order, so dropEverything wins over failEarly, and failEarly
    // over a replacement. With none set, response and error pass through unchanged.
    if (dropEverything) return {nullptr, support::Error()};
    if (failEarly) return {nullptr, support::Typed(pc::hooks::FailEarly{support::New("stop here")})};
    if (replacement) return {replacement, support::Error()};
    return {res, err};
  }
};

TEST(PlatformHooks, RunnersPassThroughAndStopWhereTheySay) {
  pc::hooks::Hooks none;
  auto res = std::make_shared<u::Response>();
  // With nothing registered the runner returns exactly what it was given, whether that is a
  // response or an error.
  auto [r1, e1] = none.AfterError({}, res, support::Error());
  EXPECT_EQ(r1, res);
  EXPECT_FALSE(e1);
  support::Error sent = support::New("sent");
  auto [r2, e2] = none.AfterError({}, nullptr, sent);
  EXPECT_FALSE(r2);
  EXPECT_TRUE(e2.SameAs(sent));

  std::vector<std::string> log;
  pc::hooks::Hooks h;
  auto first = std::make_shared<Recorder>(&log, "1");
  auto second = std::make_shared<Recorder>(&log, "2");
  auto third = std::make_shared<Recorder>(&log, "3");
  first->failEarly = true;
  second->fail = support::New("second says no");
  // Hooks run in the order of registration, so the logs below tell where each chain stopped.
  for (auto& rec : {first, second, third}) {
    h.registerBeforeRequestHook(rec);
    h.registerAfterErrorHook(rec);
  }
  // FailEarly ends the chain at the first hook, and the caller gets the error carried inside it.
  // The other two hooks never see the failure.
  auto [r3, e3] = h.AfterError({}, nullptr, sent);
  EXPECT_EQ(e3.Message(), "stop here");
  EXPECT_EQ(log, (std::vector<std::string>{"1 error none"}));
  log.clear();
  // The first hook lets the request through, the second refuses it and the third isn't reached.
  // The log entries end in a space because no base URL was given.
  auto [req, e4] = h.BeforeRequest({.OperationID = "op"}, u::Request{});
  EXPECT_EQ(e4.Message(), "second says no");
  EXPECT_EQ(log, (std::vector<std::string>{"1 before op ", "2 before op "}));
}

TEST(PlatformHooks, HooksAroundTheCallSequence) {
  NoWaits noWaits;
  FakeService svc;
  pc::Vantorel client = pc::New({pc::WithServerURL(svc.URL())});
  std::vector<std::string> log;
  auto rec = std::make_shared<Recorder>(&log, "h");
  // Registered on the root after construction, yet seen by the Auth calls below, because the
  // groups share the Hooks pointer.
  client.sdkConfiguration.Hooks->registerBeforeRequestHook(rec);
  client.sdkConfiguration.Hooks->registerAfterSuccessHook(rec);
  client.sdkConfiguration.Hooks->registerAfterErrorHook(rec);
  const auto& cfg = client.Auth->Configuration();

  // Without retries a 500 goes to the after-error hooks; with retries, to the after-success ones.
  svc.Script({{.Status = 500, .Body = R"({"message":"m","status_code":500})"}});
  EXPECT_FALSE(ValidateAPIKey(cfg));
  EXPECT_EQ(log, (std::vector<std::string>{"h before validateApiKey " + svc.URL(), "h error 500"}));
  log.clear();
  pc::retry::Config quick{"backoff", pc::retry::BackoffStrategy{1, 1, 1, 1}, false};
  pc::operations::Option retries[] = {pc::operations::WithRetries(quick)};
  EXPECT_FALSE(ValidateAPIKey(cfg, retries));
  // Only the last entry is checked, as the number of attempts before it isn't fixed by this test.
  EXPECT_EQ(log.back(), "h success 500");
  log.clear();

  // An after-error hook's response for a 5XX answer is decoded instead.
  auto good = std::make_shared<u::Response>();
  good->StatusCode = 200;
  good->Header.Set("Content-Type", "application/json");
  good->Body = http::StringReader(R"({"workspace_id":"from-hook"})");
  rec->replacement = good;
  // The server still answers 500, so a decoded "from-hook" can only come from the hook's response.
  auto replaced = ValidateAPIKey(cfg);
  ASSERT_TRUE(replaced) << replaced.error().Message();
  EXPECT_EQ(replaced->WorkspaceID, "from-hook");
  rec->replacement = nullptr;

  // An after-error hook that returns nothing for a 5XX answer leaves the received response;
  // for a failed send, returning neither a response nor an error still fails the call.
  rec->dropEverything = true;
  auto kept = ValidateAPIKey(cfg);
  ASSERT_FALSE(kept);
  EXPECT_NE(support::As<pc::sdkerrors::Error>(kept.error()), nullptr) << kept.error().Message();
  // Copying the configuration copies the Hooks pointer, so the recorder also runs for the server
  // that can't be reached.
  pc::sdkConfiguration unreachable = cfg;
  unreachable.ServerURL = "http://127.0.0.1:1";
  auto dropped = ValidateAPIKey(unreachable);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().Message().rfind("error sending request: ", 0), 0u) << dropped.error().Message();
  auto droppedWithRetries = ValidateAPIKey(unreachable, retries);
  ASSERT_FALSE(droppedWithRetries);
  rec->dropEverything = false;

  // A failing before-request hook stops the retry loop at once, with its own error.
  rec->fail = support::New("not today");
  // The earlier calls with retries left an unknown total, so the count is taken now. An unchanged
  // count proves that nothing was sent.
  std::size_t before = svc.Requests().size();
  auto stopped = ValidateAPIKey(cfg, retries);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Message(), "not today");
  EXPECT_EQ(svc.Requests().size(), before);
  rec->fail = support::Error();

  // A per-call server URL is the hook context's base URL.
  log.clear();
  svc.Script({{.Status = 200, .Body = "{}"}});
  // An option is any callable with this signature, and this one ignores the supported names. The
  // slash is kept in the hook's base URL, so the log shows that the per-call URL was used and not
  // the client's.
  pc::operations::Option perCall[] = {[&](pc::operations::Options& o, std::span<const std::string_view>) -> support::Error {
    o.ServerURL = svc.URL() + "/";
    return {};
  }};
  ASSERT_TRUE(ValidateAPIKey(cfg, perCall));
  EXPECT_EQ(log.front(), "h before validateApiKey " + svc.URL() + "/");
  pc::operations::Option broken[] = {[](pc::operations::Options&, std::span<const std::string_view>) -> support::Error {
    return support::New("no such option");
  }};
  // An option that returns an error ends the call, and its text is kept behind a fixed prefix.
  EXPECT_EQ(ValidateAPIKey(cfg, broken).error().Message(), "error applying option: no such option");
}

}  // namespace vantorel_test
