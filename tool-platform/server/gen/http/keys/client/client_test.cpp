/*
 * Tests the keys client in three steps: building request bodies, validating and converting
 * response bodies, and complete calls against a recording server. The first two work on decoded
 * values alone. The calls set a reply, send a request through the client's builder, then read back
 * what the server saw. The last test replaces the server with an unreachable address and a failing
 * doer to check how sending errors are reported.
 */
#include "tool-platform/server/gen/http/keys/client/client.h"

#include <gtest/gtest.h>

#include "support/reflect/codec.h"
#include "tool-platform/server/gen/http/testing.h"

namespace {

namespace kc = tool_platform::server::gen::http::keys::client;
namespace ks = tool_platform::server::gen::keys;
using namespace tool_platform::server::gen::http::testing;  // NOLINT: the tests' helpers and short names

// Passes validation as it stands, with `project_id` and `key` left out because they are optional.
// The two timestamps use different offset forms, so both are covered.
const char* kKey = R"({"id":"k","organization_id":"o","created_by_user_id":"u","name":"n","key_prefix":"mirl_",
  "scopes":[],"created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-02T00:00:00+02:00"})";

TEST(KeysRequests, CreateBodyAlwaysCarriesScopesAndNeverTheSession) {
  // The third member is the list of scopes; leaving it unset is the case that must still encode as
  // `[]`.
  ks::CreateKeyPayload p{"session-secret", "ci", std::nullopt};
  EXPECT_EQ(*rf::EncodeJSON(kc::NewCreateKeyRequestBody(p)), R"({"name":"ci","scopes":[]})");
  p.Scopes = std::vector<std::string>{"consumer", "producer"};
  EXPECT_EQ(*rf::EncodeJSON(kc::NewCreateKeyRequestBody(p)), R"({"name":"ci","scopes":["consumer","producer"]})");
}

TEST(KeysValidation, KeysListsAndVerification) {
  auto key = Decode<kc::CreateKeyResponseBody>(kKey);
  EXPECT_FALSE(kc::ValidateCreateKeyResponseBody(key));
  ks::Key made = kc::NewCreateKeyKeyOK(key);
  EXPECT_FALSE(made.ProjectID);
  EXPECT_FALSE(made.Key);
  EXPECT_TRUE(made.Scopes.empty());
  EXPECT_EQ(made.UpdatedAt, "2024-01-02T00:00:00+02:00");

  // Unlike the empty list that passed above, a list that is not there at all is a finding.
  key.Scopes.reset();
  EXPECT_EQ(Findings(kc::ValidateCreateKeyResponseBody(key)), std::vector<std::string>{R"("scopes" is missing from body)"});
  // Lacks `id` and `created_at` and has a malformed `updated_at`. Exactly three findings show that
  // the absent date is not also reported as badly formatted.
  auto broken = Decode<kc::CreateKeyResponseBody>(
      R"({"organization_id":"o","created_by_user_id":"u","name":"n","key_prefix":"p","scopes":["a"],"updated_at":"yesterday"})");
  auto findings = Findings(kc::ValidateCreateKeyResponseBody(broken));
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0], R"("id" is missing from body)");
  EXPECT_EQ(findings[1], R"("created_at" is missing from body)");
  // Only the start is compared, since the text after the comma gives the parser's reason.
  EXPECT_EQ(findings[2].rfind(R"(body.updated_at must be formatted as a date-time but got value "yesterday", )", 0), 0u);

  EXPECT_EQ(Findings(kc::ValidateListKeysResponseBody(Decode<kc::ListKeysResponseBody>("{}"))),
            std::vector<std::string>{R"("keys" is missing from body)"});
  // A valid key, a null and a key with nothing but an id give 0 + 0 + 7 findings.
  std::string list = std::string(R"({"keys":[)") + kKey + R"(,null,{"id":"x"}]})";
  auto lb = Decode<kc::ListKeysResponseBody>(list);
  findings = Findings(kc::ValidateListKeysResponseBody(lb));
  ASSERT_EQ(findings.size(), 7u);
  EXPECT_EQ(findings[0], R"("organization_id" is missing from body)");
  // Removing the incomplete key leaves the valid one and the null, which together must pass and
  // convert.
  lb.Keys->pop_back();
  ASSERT_FALSE(kc::ValidateListKeysResponseBody(lb));
  ks::ListKeysResult keys = kc::NewListKeysResultOK(lb);
  ASSERT_EQ(keys.Keys.size(), 2u);
  EXPECT_EQ(keys.Keys[0]->Name, "n");
  // The null keeps its position, so callers have to test list elements before using them.
  EXPECT_EQ(keys.Keys[1], nullptr);
  EXPECT_TRUE(kc::NewListKeysResultOK(Decode<kc::ListKeysResponseBody>(R"({"keys":[]})")).Keys.empty());

  // One finding for the organization and two for the first project, whose `id` is present; the
  // null project adds none.
  auto verify = Decode<kc::VerifyKeyResponseBody>(R"({"projects":[{"id":"p"},null],"scopes":["s"]})");
  EXPECT_EQ(Findings(kc::ValidateVerifyKeyResponseBody(verify)),
            (std::vector<std::string>{R"("organization" is missing from body)", R"("name" is missing from body)",
                                      R"("slug" is missing from body)"}));
  verify = Decode<kc::VerifyKeyResponseBody>(
      R"({"organization":{"id":"o","slug":""},"projects":[null,{"id":"p","name":"P","slug":"Not A Slug"}],"scopes":[]})");
  EXPECT_EQ(Findings(kc::ValidateVerifyKeyResponseBody(verify)), std::vector<std::string>{R"("name" is missing from body)"})
      << "the organisation's findings, and an empty slug passes";
  // Fills in the one missing member, so the same body now passes and can be converted.
  verify.Organization->Name = "Org";
  ASSERT_FALSE(kc::ValidateVerifyKeyResponseBody(verify));
  ks::ValidateKeyResult r = kc::NewVerifyKeyValidateKeyResultOK(verify);
  EXPECT_EQ(r.Organization.Name, "Org");
  ASSERT_EQ(r.Projects.size(), 2u);
  EXPECT_EQ(r.Projects[0], nullptr);
  // The slug comes through unchanged, as its form is not checked.
  EXPECT_EQ(r.Projects[1]->Slug, "Not A Slug");
}

TEST(KeysRequests, OnTheWire) {
  tst::RecordingServer server;
  ASSERT_TRUE(server.Running());
  auto client = kc::NewClient("http", server.Host(), tst::TestDoer(), rt::JSONEncoderMaker(), rt::JSONDecoderMaker(), true);

  // The reply has to be set before the round trip, and `Last()` gives the matching request only
  // after it.
  server.Reply(200, kKey);
  ks::CreateKeyPayload create{"sess", "ci", std::nullopt};
  auto created = tst::RoundTrip(client, kc::kCreateKeyOperation, &kc::Client::BuildCreateKeyRequest, create);
  ASSERT_TRUE(created) << created.error().Message();
  auto seen = server.Last();
  EXPECT_EQ(seen.Method, "POST");
  EXPECT_EQ(seen.Target, "/rpc/keys.create");
  EXPECT_EQ(seen.Header.Get("Mirl-Session"), "sess");
  EXPECT_EQ(seen.Body, R"({"name":"ci","scopes":[]})");
  ASSERT_NE(created->As<ks::Key>(), nullptr);
  EXPECT_EQ(created->As<ks::Key>()->KeyPrefix, "mirl_");

  // The reply is not JSON, so the call succeeds only if the body is left undecoded.
  server.Reply(200, "ignored");
  // The space in the id shows the query encoding, and the empty second member leaves the session
  // unset.
  auto revoked = tst::RoundTrip(client, kc::kRevokeKeyOperation, &kc::Client::BuildRevokeKeyRequest, ks::RevokeKeyPayload{"key 1", {}});
  ASSERT_TRUE(revoked) << revoked.error().Message();
  seen = server.Last();
  EXPECT_EQ(seen.Method, "DELETE");
  EXPECT_EQ(seen.Target, "/rpc/keys.revoke?id=key+1");
  // An unset session sends no header at all, rather than an empty one.
  EXPECT_FALSE(seen.Header.Has("Mirl-Session"));

  server.Reply(200, R"({"organization":{"id":"o","name":"O","slug":"o"},"projects":[],"scopes":["a"]})");
  auto verified = tst::RoundTrip(client, kc::kVerifyKeyOperation, &kc::Client::BuildVerifyKeyRequest,
                                 ks::VerifyKeyPayload{"mirl_secret"});
  ASSERT_TRUE(verified) << verified.error().Message();
  seen = server.Last();
  EXPECT_EQ(seen.Method, "GET");
  // The target has no query: the key appears only in the header.
  EXPECT_EQ(seen.Target, "/rpc/keys.verify");
  EXPECT_EQ(seen.Header.Get("Mirl-Key"), "mirl_secret");
  EXPECT_EQ(verified->As<ks::ValidateKeyResult>()->Scopes, std::vector<std::string>{"a"});

  // No name header is set, so the 401 status alone selects the error body.
  server.Reply(401, R"({"name":"unauthorized","id":"1","message":"bad key","temporary":false,"timeout":false,"fault":false})");
  auto denied = tst::RoundTrip(client, kc::kListKeysOperation, &kc::Client::BuildListKeysRequest, ks::ListKeysPayload{});
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().Message(), "bad key");
  // The request did reach its path, so the error above is the service's answer and not a failure
  // to send.
  EXPECT_EQ(server.Last().Target, "/rpc/keys.list");

  // Creating a client with an unusable host does not fail. The space in it is noticed when a
  // request is built, before anything is sent.
  auto bad = kc::NewClient("http", "bad host", tst::TestDoer(), rt::JSONEncoderMaker(), rt::JSONDecoderMaker(), true);
  auto req = bad.BuildCreateKeyRequest(nullptr, create);
  ASSERT_FALSE(req);
  EXPECT_EQ(req.error().Message().rfind("[keys createKey]: invalid URL http://bad host/rpc/keys.create: ", 0), 0u);
}

TEST(KeysRequests, SendingFailuresAreRequestErrors) {
  // Relies on nothing listening on port 1 of the local machine, so that the connection fails.
  auto client = kc::NewClient("http", "127.0.0.1:1", tst::TestDoer(), rt::JSONEncoderMaker(), rt::JSONDecoderMaker(), true);
  auto r = tst::RoundTrip(client, kc::kListKeysOperation, &kc::Client::BuildListKeysRequest, ks::ListKeysPayload{});
  ASSERT_FALSE(r);
  const auto* e = support::As<er::ToolPlatformClientError>(r.error());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "request_error");
  EXPECT_EQ(e->service, "keys");
  EXPECT_EQ(e->method, "listKeys");
  // A failed connection must not be taken for a timeout; the doer below covers the opposite case.
  EXPECT_FALSE(e->timeout);
  EXPECT_TRUE(e->cause);

  // The builder binds the caller's context to the request.
  auto [ctx, cancel] = support::WithCancel(support::Context());
  // Cancelled before the request is built, so a finished context on the request can only be the
  // caller's.
  cancel();
  auto bound = client.BuildListKeysRequest(&ctx, ks::ListKeysPayload{});
  ASSERT_TRUE(bound);
  EXPECT_TRUE(bound->Ctx.Done());
  // A null context is accepted and gives the request one that is not finished.
  EXPECT_FALSE(client.BuildListKeysRequest(nullptr, ks::ListKeysPayload{})->Ctx.Done());

  // Fails at once with a timed-out transport error, which tests the timeout path without waiting.
  rt::Doer slow = [](const support::http::Request&) -> support::Result<support::http::Response> {
    return std::unexpected(support::Typed(support::http::TransportError{"GET", "u", "timed out", true, false}));
  };
  auto sent = rt::Send(kc::kListKeysOperation, slow, support::http::Request{});
  ASSERT_FALSE(sent);
  // `Send` has to carry the timeout over from the transport error to the client error.
  EXPECT_TRUE(support::As<er::ToolPlatformClientError>(sent.error())->timeout);
}

}  // namespace
