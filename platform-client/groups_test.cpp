// The operations of the `Workspaces`, `Organizations`, `Github`, `PublishingTokens`,
// `Suggest`, `CodeSamples` and `ShortURLs` groups against a fake platform service on
// 127.0.0.1: one table of calls with the request each must send and the record it decodes,
// one table of answers that must fail (or must not).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform-client/fake_service_for_test.h"
#include "platform-client/pkg/models/sdkerrors/sdkerrors.h"
#include "platform-client/vantorel.h"

namespace groups_test {

namespace pc = platform_client;
namespace op = platform_client::operations;
namespace sh = platform_client::shared;
using platform_client::testing::FakeService;
using Answer = FakeService::Answer;
using Summary = support::Result<std::string>;
using Call = std::function<Summary(pc::Vantorel&)>;

// The common part of a response record, then what `detail` says of its payload.
template <class R, class F>
Summary Sum(const support::Result<R>& res, F detail) {
  // A failed call passes its error on unchanged, not as text, so ErrorText can still ask which
  // kind of error it is.
  if (!res) return std::unexpected(res.error());
  // Status, content type, then the payload after the bar. A 204 without a content type gives "204
  // | ", with two spaces because the type between them is empty. The " no-raw" mark appears when
  // RawResponse is null; no expected text contains it, so each successful row also checks that the
  // raw response was kept.
  return std::to_string(res->StatusCode) + " " + res->ContentType + (res->RawResponse ? "" : " no-raw") + " | " +
         detail(*res);
}
// For calls whose payload is not examined. The text then ends right after the bar, so an expected
// "200 application/json | " says nothing about what was decoded.
template <class R>
Summary Sum(const support::Result<R>& res) {
  return Sum(res, [](const R&) { return std::string(); });
}

// The context is built on the first call and lives until the process ends, so the returned
// reference stays valid wherever a test keeps it.
const support::Context& Bg() {
  static const support::Context ctx = support::Background();
  return ctx;
}

// Turns an error into one line that shows its kind as well as its words. The two typed errors are
// looked for first and get their own prefix; anything else, such as a decoding or sending failure,
// is given by its plain message. Expected texts rely on that prefix to tell a decoded service
// error ("Error no such 404") from a general one ("SDKError API error occurred 502 body=bad
// gateway").
std::string ErrorText(const support::Error& err) {
  if (const auto* e = support::As<pc::sdkerrors::SDKError>(err)) {
    // The " body=" part is written even for an empty body, so an expected text ending in "body="
    // matches any body, while one that stops at the status says nothing about it.
    return "SDKError " + e->Message + " " + std::to_string(e->StatusCode) + " body=" + e->Body;
  }
  if (const auto* e = support::As<pc::sdkerrors::Error>(err)) {
    return "Error " + e->Message + " " + std::to_string(e->StatusCode);
  }
  return err.Message();
}

// GoogleTest builds a new object of this class for each test, so the service's request log and the
// fake clock start afresh every time. That is why tests may compare the number of requests with
// fixed figures such as 2 or 5.
class GroupOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy named in the environment could otherwise take the requests meant for the service on
    // 127.0.0.1. The variables are removed for the whole process.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    // Retry waits run on a fake clock: Now reads now_, and Sleep adds the wait to it and returns
    // at once without an error. Both functions hold a pointer to this fixture, so they must be
    // taken out again before it is destroyed.
    pc::utils::SetRetryEnvironmentForTest(
        {.Clock = {.Now = [this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now_.load())); },
                   .Sleep = [this](const support::Context&, std::chrono::nanoseconds d) -> support::Error {
                     // The unit is the nanosecond: a wait of 10 ms adds 10000000.
                     now_ += d.count();
                     return {};
                   }}});
    // The server URL is given a trailing slash on purpose of the check: the expected targets begin
    // with a single "/v1", so the slash must not be doubled when the path is joined on. The id
    // "ws-1" is what the workspace operations put in the path when a request leaves its own id
    // unset.
    client_ = pc::New({pc::WithServerURL(service_.URL() + "/"), pc::WithSecurity({.APIKey = "k-123"}),
                       pc::WithWorkspaceID("ws-1")});
  }
  // Puts an empty environment in place of the one from SetUp, whose functions point into the
  // fixture that is about to go away.
  void TearDown() override { pc::utils::SetRetryEnvironmentForTest({}); }

  // Declared before client_, so it is destroyed after it: the client never outlives the service it
  // talks to.
  FakeService service_;
  // The fake time in nanoseconds. It moves only when Sleep is called, so the real duration of a
  // request counts as zero on this clock. Being atomic, it can be read and advanced from different
  // threads.
  std::atomic<std::int64_t> now_{0};
  // Default-constructed here and replaced in SetUp, once the service's URL can be asked for.
  pc::Vantorel client_;
};

// How a time field that was never set appears in a request body. Such fields are written, not left
// out, so this text turns up in the expected body of every record with a plain time member.
constexpr const char* kZero = "0001-01-01T00:00:00Z";
// The values differ from the defaults where it matters: verified is true, and inactive is present
// and false. A field that was not decoded therefore shows up as a difference in the summary.
const char* const kWorkspaceJSON =
    R"({"id":"w1","name":"Docs","slug":"docs","organization_id":"o1","verified":true,)"
    R"("created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-02T10:00:00Z","inactive":false})";

// All rows go through the same client and service, one request per row. A new operation is covered
// by adding a row; the loop at the end does the checks they have in common, which are the method,
// the target, the Accept header, the key and the body.
TEST_F(GroupOperations, EachOperationSendsItsRequestAndDecodesItsAnswer) {
  struct Case {
    std::string name;
    // Returns a Summary instead of the operation's own record, which lets operations with
    // unrelated response types share one table.
    Call call;
    std::string method, target;
    // Written as nested braces, which the JSON library reads by shape: a list made up of pairs
    // that start with a string becomes an object, any other list an array. So {{"org", "acme"}} is
    // an object, while {"a", "b"} is an array of two strings.
    nlohmann::json body;  // null: no body and no Content-Type
    Answer answer;
    // Compared as a whole with the text built by Sum, unlike in the table of failures, where only
    // the start has to match.
    std::string want;
  };
  // These records set just a name, or a name and a key, so the expected bodies also show what the
  // untouched fields turn into. The rows that use them capture them by reference, hence they are
  // declared before the table and live as long as it does.
  sh::Organization org;
  org.Name = "Acme";
  sh::Workspace onlyName;
  onlyName.Name = "Docs";
  sh::WorkspaceToken token;
  token.Name = "ci";
  token.Key = "secret-key";
  sh::WorkspaceSettings settings;
  settings.WebhookURL = "https://hooks.example/x";
  // The body of a workspace with only its name set, shared by the create row and both update rows.
  // Plain members are written even when empty or false, so "verified" is there; the optional flags
  // are unset and so have no key, which is why "inactive" is not in the list.
  const nlohmann::json zeroWorkspace = {{"created_at", kZero}, {"id", ""},         {"name", "Docs"},
                                        {"organization_id", ""}, {"slug", ""},     {"updated_at", kZero},
                                        {"verified", false}};
  const std::vector<Case> cases = {
      {"organization create",
       [&](pc::Vantorel& c) {
         // The record is tested before it is read. An answer that was accepted but not decoded
         // gives "none" and a readable mismatch, where reading through an absent record would be
         // undefined. The other rows that look into their payload follow the same pattern.
         return Sum(c.Organizations->Create(Bg(), org), [](const op::CreateOrganizationResponse& r) {
           return r.Organization ? r.Organization->ID + "/" + r.Organization->Slug : "none";
         });
       },
       "POST", "/v1/organization",
       {{"created_at", kZero}, {"id", ""}, {"name", "Acme"}, {"slug", ""}, {"sso_activated", false},
        {"telemetry_disabled", false}, {"updated_at", kZero}},
       {.Status = 201, .Body = R"({"id":"o1","name":"Acme","slug":"acme"})"},
       "201 application/json | o1/acme"},
      {"organization get, reserved characters stay in one segment",
       [](pc::Vantorel& c) {
         // Each reserved character of the id has to be escaped: "/" to %2F, "?" to %3F, "#" to %23
         // and the space to %20. Left as they are, the slash would start another path segment, the
         // question mark a query, and the rest from the hash sign on would be a fragment.
         return Sum(c.Organizations->Get(Bg(), {.OrganizationID = "a/b?c#d e"}),
                    [](const op::GetOrganizationResponse& r) {
                      // The answer's content type carries a charset parameter. It must still count
                      // as JSON, and ContentType must keep the parameter, as the expected text
                      // shows.
                      return r.Organization ? r.Organization->Name + " sso=" +
                                                  std::to_string(r.Organization->SsoActivated)
                                            : "none";
                    });
       },
       "GET", "/v1/organization/a%2Fb%3Fc%23d%20e", nullptr,
       {.ContentType = "application/json; charset=utf-8", .Body = R"({"id":"o1","name":"Acme","sso_activated":true})"},
       "200 application/json; charset=utf-8 | Acme sso=1"},
      {"organization get with an empty id",
       [](pc::Vantorel& c) { return Sum(c.Organizations->Get(Bg(), {})); }, "GET", "/v1/organization/", nullptr,
       {.Body = "{}"}, "200 application/json | "},
      {"organizations",
       [](pc::Vantorel& c) {
         return Sum(c.Organizations->GetAll(Bg()), [](const op::GetOrganizationsResponse& r) {
           return r.Organizations ? std::to_string(r.Organizations->size()) : "none";
         });
       },
       "GET", "/v1/organizations", nullptr, {.Body = R"([{"id":"o1"},{"id":"o2"}])"}, "200 application/json | 2"},
      {"workspace create sends every key but the absent flags",
       [&](pc::Vantorel& c) {
         return Sum(c.Workspaces->Create(Bg(), onlyName), [](const op::CreateWorkspaceResponse& r) {
           return r.Workspace ? r.Workspace->ID + " verified=" + std::to_string(r.Workspace->Verified) : "none";
         });
       },
       "POST", "/v1/workspace", zeroWorkspace, {.Body = kWorkspaceJSON}, "200 application/json | w1 verified=1"},
      {"workspace by context",
       [](pc::Vantorel& c) {
         // One answer holds two records. Taking the slug from both shows that neither was decoded
         // into the other's place: "acme" from the organization, then "docs" from the workspace.
         return Sum(c.Workspaces->Get(Bg()), [](const op::GetWorkspaceByContextResponse& r) {
           return r.WorkspaceAndOrganization
                      ? r.WorkspaceAndOrganization->Organization.Slug + "/" + r.WorkspaceAndOrganization->Workspace.Slug
                      : "none";
         });
       },
       "GET", "/v1/workspace", nullptr,
       {.Body = R"({"organization":{"id":"o1","slug":"acme"},"workspace":{"id":"w1","slug":"docs"}})"},
       "200 application/json | acme/docs"},
      {"workspaces, empty list",
       [](pc::Vantorel& c) {
         // An empty list and no list are different results: "[]" must decode to a present list of
         // size 0, giving "0" and not "none".
         return Sum(c.Workspaces->GetAll(Bg()), [](const op::GetWorkspacesResponse& r) {
           return r.Workspaces ? std::to_string(r.Workspaces->size()) : "none";
         });
       },
       "GET", "/v1/workspaces", nullptr, {.Body = "[]"}, "200 application/json | 0"},
      {"workspace by id falls back to the global id",
       [](pc::Vantorel& c) {
         // The empty request leaves WorkspaceID unset, so the target ends in the client's "ws-1".
         // The rows after this one show the other two states: an id that is set wins, and one that
         // is set to an empty string is still used, giving a path that ends in a slash.
         return Sum(c.Workspaces->GetByID(Bg(), {}), [](const op::GetWorkspaceResponse& r) {
           // The fallback for Inactive is true while the answer says false, so "inactive=0" can
           // only come from a value that was really decoded.
           return r.Workspace ? r.Workspace->Name + " " + r.Workspace->OrganizationID + " " +
                                    support::datetime::FormatRFC3339(r.Workspace->CreatedAt) + " inactive=" +
                                    std::to_string(r.Workspace->Inactive.value_or(true))
                              : "none";
         });
       },
       "GET", "/v1/workspace/ws-1", nullptr, {.Body = kWorkspaceJSON},
       "200 application/json | Docs o1 2024-05-01T10:00:00Z inactive=0"},
      {"workspace by id: the request's id wins, escaped",
       [](pc::Vantorel& c) { return Sum(c.Workspaces->GetByID(Bg(), {.WorkspaceID = "w/1?#"})); }, "GET",
       "/v1/workspace/w%2F1%3F%23", nullptr, {.Body = "{}"}, "200 application/json | "},
      {"workspace by id: an empty id is kept",
       [](pc::Vantorel& c) { return Sum(c.Workspaces->GetByID(Bg(), {.WorkspaceID = ""})); }, "GET", "/v1/workspace/",
       nullptr, {.Body = "{}"}, "200 application/json | "},
      {"workspace update, 204 without a content type",
       [&](pc::Vantorel& c) { return Sum(c.Workspaces->Update(Bg(), {.Workspace = onlyName})); }, "POST",
       "/v1/workspace/ws-1/details", zeroWorkspace, {.Status = 204, .ContentType = ""}, "204  | "},
      {"workspace update with an empty id, answered with HTML",
       [&](pc::Vantorel& c) {
         // A set but empty id is not replaced by "ws-1", so the two slashes in the target stand
         // together. The HTML answer is accepted because the operation needs nothing from the
         // body; GetByID, which decodes its answer, would fail on another type.
         return Sum(c.Workspaces->Update(Bg(), {.Workspace = onlyName, .WorkspaceID = ""}));
       },
       "POST", "/v1/workspace//details", zeroWorkspace, {.ContentType = "text/html", .Body = "<p>ok</p>"},
       "200 text/html | "},
      {"token create, 201 with HTML",
       [&](pc::Vantorel& c) { return Sum(c.Workspaces->CreateToken(Bg(), {.WorkspaceToken = token})); }, "POST",
       "/v1/workspace/ws-1/tokens",
       {{"alg", ""}, {"created_at", kZero}, {"id", ""}, {"key", "secret-key"}, {"name", "ci"}, {"workspace_id", ""}},
       {.Status = 201, .ContentType = "text/html", .Body = "<p>made</p>"}, "201 text/html | "},
      {"tokens",
       [](pc::Vantorel& c) {
         return Sum(c.Workspaces->GetTokens(Bg(), {.WorkspaceID = "w2"}), [](const op::GetWorkspaceTokensResponse& r) {
           // The list is checked for being present and not empty before its first element is read.
           return r.Classes && !r.Classes->empty() ? (*r.Classes)[0].ID + " " + (*r.Classes)[0].Key : "none";
         });
       },
       "GET", "/v1/workspace/w2/tokens", nullptr, {.Body = R"([{"id":"t1","key":"k","name":"ci"}])"},
       "200 application/json | t1 k"},
      {"token delete, escaped id",
       [](pc::Vantorel& c) { return Sum(c.Workspaces->DeleteToken(Bg(), {.TokenID = "t 1/2"})); }, "DELETE",
       "/v1/workspace/ws-1/tokens/t%201%2F2", nullptr, {.Status = 204, .ContentType = ""}, "204  | "},
      {"settings",
       [](pc::Vantorel& c) {
         return Sum(c.Workspaces->GetSettings(Bg(), {}), [](const op::GetWorkspaceSettingsResponse& r) {
           return r.WorkspaceSettings ? r.WorkspaceSettings->WebhookURL : "none";
         });
       },
       "GET", "/v1/workspace/ws-1/settings", nullptr, {.Body = R"({"webhook_url":"https://h/1","workspace_id":"ws-1"})"},
       "200 application/json | https://h/1"},
      {"settings update",
       [&](pc::Vantorel& c) { return Sum(c.Workspaces->UpdateSettings(Bg(), {.WorkspaceSettings = settings})); },
       "PUT", "/v1/workspace/ws-1/settings",
       {{"created_at", kZero}, {"updated_at", kZero}, {"webhook_url", "https://hooks.example/x"}, {"workspace_id", ""}},
       {.Body = "{}"}, "200 application/json | "},
      {"team",
       [](pc::Vantorel& c) {
         return Sum(c.Workspaces->GetTeam(Bg(), {}), [](const op::GetWorkspaceTeamResponse& r) {
           // The text is made a std::string explicitly because this lambda has two return
           // statements, and its deduced return type must be the same in both. The one-line rows
           // with a conditional expression don't need this.
           if (!r.WorkspaceTeamResponse) return std::string("none");
           const auto& t = *r.WorkspaceTeamResponse;
           // An absent user list counts as 0 users. The && turns the metadata check and the flag
           // into one bool, which is printed as 1 or 0, so absent metadata also gives "sso=0".
           return std::to_string(t.Users ? t.Users->size() : 0) + " users sso=" +
                  std::to_string(t.SsoMetadata && t.SsoMetadata->SsoActivated);
         });
       },
       "GET", "/v1/workspace/ws-1/team", nullptr,
       {.Body = R"({"users":[{"id":"u1","email":"a@x.io"}],"sso_metadata":{"sso_activated":true,"sso_domains":["x.io"]}})"},
       "200 application/json | 1 users sso=1"},
      {"grant access keeps + and @ of the address",
       [](pc::Vantorel& c) {
         // Path escaping differs from query escaping here: "+" and "@" have no special meaning
         // inside a path segment and stay as they are. In a query the plus stands for a space, as
         // in "org=acme+co" of the GitHub access row below.
         return Sum(c.Workspaces->GrantAccess(Bg(), {.Email = "a+b@x.io"}),
                    [](const op::GrantUserAccessToWorkspaceResponse& r) {
                      if (!r.WorkspaceInviteResponse) return std::string("none");
                      // The answer has no invite link, so "no-link" is expected. The explicit
                      // std::string makes the first operand of the + a string; two bare literals
                      // can't be joined that way.
                      return std::string(r.WorkspaceInviteResponse->InviteLink ? "link " : "no-link ") +
                             r.WorkspaceInviteResponse->Relationship.UserID + "@" +
                             r.WorkspaceInviteResponse->Relationship.WorkspaceID;
                    });
       },
       "PUT", "/v1/workspace/ws-1/team/email/a+b@x.io", nullptr,
       {.Body = R"({"relationship":{"user_id":"u9","workspace_id":"ws-1"}})"}, "200 application/json | no-link u9@ws-1"},
      {"revoke access with an empty user id",
       [](pc::Vantorel& c) { return Sum(c.Workspaces->RevokeAccess(Bg(), {})); }, "DELETE", "/v1/workspace/ws-1/team/",
       nullptr, {.Status = 204, .ContentType = ""}, "204  | "},
      {"github access, 200 with HTML left unread",
       [](pc::Vantorel& c) { return Sum(c.Github->CheckAccess(Bg(), {.Org = "acme co", .Repo = "sdk&x"})); }, "GET",
       "/v1/github/check_access?org=acme+co&repo=sdk%26x", nullptr, {.ContentType = "text/html", .Body = "<p>"},
       "200 text/html | "},
      {"github access, 204",
       [](pc::Vantorel& c) { return Sum(c.Github->CheckAccess(Bg(), {.Repo = "r"})); }, "GET",
       "/v1/github/check_access?org=&repo=r", nullptr, {.Status = 204, .ContentType = ""}, "204  | "},
      {"github link with nothing set",
       [](pc::Vantorel& c) { return Sum(c.Github->LinkGithub(Bg(), {})); }, "POST", "/v1/github/link", nullptr,
       {.Body = "{}"}, "200 application/json | "},
      {"github link with a token",
       [](pc::Vantorel& c) {
         // LinkGithub leaves unset parameters out altogether: the row before this one, with
         // nothing set, has no query at all. Compare GetSetup below, which sends empty values.
         return Sum(c.Github->LinkGithub(Bg(), {.GithubOidcToken = "tok.en", .GithubOrg = "acme"}));
       },
       "POST", "/v1/github/link?github_oidc_token=tok.en&github_org=acme", nullptr, {.Body = "{}"},
       "200 application/json | "},
      {"github configure target",
       [](pc::Vantorel& c) { return Sum(c.Github->ConfigureTarget(Bg(), {.Org = "acme", .RepoName = "sdk"})); },
       "POST", "/v1/github/configure_target", {{"org", "acme"}, {"repo_name", "sdk"}}, {.Body = "{}"},
       "200 application/json | "},
      {"github setup sends every parameter",
       [](pc::Vantorel& c) {
         // Only the organization is set, yet all three parameters appear, two of them empty, in
         // alphabetical order. The target is compared as text, so that order is part of what is
         // checked.
         return Sum(c.Github->GetSetup(Bg(), {.Org = "acme"}), [](const op::GetGithubSetupStateResponse& r) {
           if (!r.GithubSetupStateResponse) return std::string("none");
           const auto& s = *r.GithubSetupStateResponse;
           // One digit per flag in the order written here. The answer has app true, generation
           // true, publishing false, API key true and publishing secrets false, which gives
           // "11010".
           return std::to_string(s.AppInstalled) + std::to_string(s.Actions.GenerationActionConfigured) +
                  std::to_string(s.Actions.PublishActionConfigured) + std::to_string(s.Secrets.APIKeyConfigured) +
                  std::to_string(s.Secrets.PublishingSecretsConfigured);
         });
       },
       "GET", "/v1/github/setup?generate_gen_lock_id=&org=acme&repo=", nullptr,
       {.Body = R"({"app_installed":true,"actions":{"generation_action_configured":true,)"
                R"("publish_action_configured":false},"secrets":{"api_key_configured":true,)"
                R"("publishing_secrets_configured":false}})"},
       "200 application/json | 11010"},
      {"github action without a target name",
       [](pc::Vantorel& c) {
         // The target name is optional and left out of the query when unset, while the
         // organization and the repository are sent even if empty, as "org=" in the next row
         // shows. An answer of "{}" still gives a record, with both its fields absent, hence "-
         // -".
         return Sum(c.Github->GetAction(Bg(), {.Org = "acme", .Repo = "sdk"}), [](const op::GetGitHubActionResponse& r) {
           if (!r.GithubGetActionResponse) return std::string("none");
           return r.GithubGetActionResponse->RunStatus.value_or("-") + " " +
                  r.GithubGetActionResponse->RunURL.value_or("-");
         });
       },
       "GET", "/v1/github/action?org=acme&repo=sdk", nullptr, {.Body = "{}"}, "200 application/json | - -"},
      {"github action for a target",
       [](pc::Vantorel& c) {
         return Sum(c.Github->GetAction(Bg(), {.Repo = "sdk", .TargetName = "ts"}),
                    [](const op::GetGitHubActionResponse& r) {
                      return r.GithubGetActionResponse ? r.GithubGetActionResponse->RunStatus.value_or("-") : "none";
                    });
       },
       "GET", "/v1/github/action?org=&repo=sdk&targetName=ts", nullptr,
       {.Body = R"({"run_status":"queued","run_url":"https://gh/run/1"})"}, "200 application/json | queued"},
      {"github trigger, the absent fields left out",
       [](pc::Vantorel& c) {
         // The optional fields are unset and have no key in the body. The 202 has neither content
         // type nor body and is still a success.
         return Sum(c.Github->TriggerAction(Bg(), {.GenLockID = "g1", .Org = "acme", .RepoName = "sdk"}));
       },
       "POST", "/v1/github/trigger_action", {{"gen_lock_id", "g1"}, {"org", "acme"}, {"repo_name", "sdk"}},
       {.Status = 202, .ContentType = ""}, "202  | "},
      {"github trigger, force false is written",
       [](pc::Vantorel& c) {
         // Force is set, though to false, and must be sent: for an optional flag, false and unset
         // are two different requests. The row before it sends no "force" key.
         return Sum(c.Github->TriggerAction(
             Bg(), {.Force = false, .GenLockID = "g1", .Org = "o", .RepoName = "r", .SetVersion = "1.2.0",
                    .TargetName = "ts"}));
       },
       "POST", "/v1/github/trigger_action",
       {{"force", false}, {"gen_lock_id", "g1"}, {"org", "o"}, {"repo_name", "r"}, {"set_version", "1.2.0"},
        {"target_name", "ts"}},
       {.Body = "{}"}, "200 application/json | "},
      {"publishing token create",
       [](pc::Vantorel& c) {
         // The body is a local of the lambda passed by address, so it lives until the call has
         // returned. Its expiry is not set and goes out as the zero time. The next row passes a
         // null pointer, which stands for a request without a body and without a Content-Type.
         op::CreatePublishingTokenRequestBody body{.TargetID = "doc-1", .TargetResource = "document", .TokenName = "ci"};
         return Sum(c.PublishingTokens->Create(Bg(), &body), [](const op::CreatePublishingTokenResponse& r) {
           return r.PublishingToken ? r.PublishingToken->ID + " " + r.PublishingToken->Token : "none";
         });
       },
       "POST", "/v1/publishing-tokens",
       {{"target_id", "doc-1"}, {"target_resource", "document"}, {"token_name", "ci"}, {"valid_until", kZero}},
       {.Body = R"({"id":"pt1","token":"s3cret","target_resource":"document"})"}, "200 application/json | pt1 s3cret"},
      {"publishing token create without a body",
       [](pc::Vantorel& c) { return Sum(c.PublishingTokens->Create(Bg(), nullptr)); }, "POST", "/v1/publishing-tokens",
       nullptr, {.Body = R"({"id":"pt1"})"}, "200 application/json | "},
      {"publishing tokens, empty list",
       [](pc::Vantorel& c) {
         return Sum(c.PublishingTokens->List(Bg()), [](const op::GetPublishingTokenResponse& r) {
           return r.Classes ? std::to_string(r.Classes->size()) : "none";
         });
       },
       "GET", "/v1/publishing-tokens", nullptr, {.Body = "[]"}, "200 application/json | 0"},
      {"publishing token by id",
       [](pc::Vantorel& c) {
         // A token id is escaped like the other path values: "p/1" becomes "p%2F1" and stays one
         // segment.
         return Sum(c.PublishingTokens->Get(Bg(), {.TokenID = "p/1"}), [](const op::GetPublishingTokenByIDResponse& r) {
           return r.PublishingToken ? r.PublishingToken->TokenName : "none";
         });
       },
       "GET", "/v1/publishing-tokens/p%2F1", nullptr,
       {.Body = R"({"id":"p/1","token_name":"ci","target_resource":"document"})"}, "200 application/json | ci"},
      {"publishing token metadata",
       [](pc::Vantorel& c) {
         return Sum(c.PublishingTokens->ResolveMetadata(Bg(), {.TokenID = "p1"}),
                    [](const op::GetPublishingTokenPublicMetadataResponse& r) {
                      // Both fields are optional. The answer has just the workspace, so the
                      // missing target id prints as "-".
                      return r.Object ? r.Object->WorkspaceID.value_or("-") + " " + r.Object->TargetID.value_or("-")
                                      : "none";
                    });
       },
       "GET", "/v1/publishing-tokens/p1/metadata", nullptr, {.Body = R"({"workspace_id":"ws-9"})"},
       "200 application/json | ws-9 -"},
      {"publishing token update without a body",
       [](pc::Vantorel& c) { return Sum(c.PublishingTokens->Update(Bg(), {.TokenID = "p1"})); }, "PUT",
       "/v1/publishing-tokens/p1", nullptr, {.ContentType = "text/html", .Body = "<p>"}, "200 text/html | "},
      {"publishing token update, the name left out",
       [](pc::Vantorel& c) {
         // A request body that is present but untouched differs from an absent one: here
         // "valid_until" is written as the zero time and only the name is left out, while the row
         // before this one sends no body.
         return Sum(c.PublishingTokens->Update(
             Bg(), {.RequestBody = op::UpdatePublishingTokenExpirationRequestBody{}, .TokenID = "p1"}));
       },
       "PUT", "/v1/publishing-tokens/p1", {{"valid_until", kZero}}, {.Body = "{}"}, "200 application/json | "},
      {"publishing token delete",
       [](pc::Vantorel& c) { return Sum(c.PublishingTokens->Delete(Bg(), {.TokenID = "p1"})); }, "DELETE",
       "/v1/publishing-tokens/p1", nullptr, {.Body = "{}"}, "200 application/json | "},
      {"suggest items",
       [](pc::Vantorel& c) {
         return Sum(c.Suggest->SuggestItems(Bg(), {.Items = std::vector<std::string>{"a", "b"}, .Prompt = "p"}),
                    [](const op::SuggestItemsResponse& r) {
                      return r.Strings ? std::to_string(r.Strings->size()) : "none";
                    });
       },
       "POST", "/v1/suggest/items", {{"items", {"a", "b"}}, {"prompt", "p"}}, {.Body = "[]"},
       "200 application/json | 0"},
      {"github publishing PRs, every parameter always sent",
       [](pc::Vantorel& c) {
         // As with GetSetup, the unset organization is sent as "org=". The "{}" answer decodes to
         // a record whose three optional fields are absent, printed as "- - -".
         return Sum(c.Github->CheckPublishingPRs(Bg(), {.GenerateGenLockID = "g1", .Repo = "sdk"}),
                    [](const op::GithubCheckPublishingPRsResponse& r) {
                      if (!r.GithubPublishingPRResponse) return std::string("none");
                      const auto& pr = *r.GithubPublishingPRResponse;
                      return pr.PendingVersion.value_or("-") + " " + pr.PullRequest.value_or("-") + " " +
                             (pr.PullRequestMetadata ? "meta" : "-");
                    });
       },
       "GET", "/v1/github/publishing_prs?generate_gen_lock_id=g1&org=&repo=sdk", nullptr, {.Body = "{}"},
       "200 application/json | - - -"},
      {"github missing publishing secrets",
       [](pc::Vantorel& c) {
         return Sum(c.Github->CheckPublishingSecrets(Bg(), {.GenerateGenLockID = "g1"}),
                    [](const op::GithubCheckPublishingSecretsResponse& r) {
                      if (!r.GithubMissingPublishingSecretsResponse) return std::string("none");
                      const auto& m = r.GithubMissingPublishingSecretsResponse->MissingSecrets;
                      // The list itself may be absent, which is counted as 0 here.
                      return std::to_string(m ? m->size() : 0);
                    });
       },
       "GET", "/v1/github/publishing_secrets?generate_gen_lock_id=g1", nullptr,
       {.Body = R"({"missing_secrets":["NPM_TOKEN"]})"}, "200 application/json | 1"},
      {"github store publishing secrets, 204 without a type",
       [](pc::Vantorel& c) {
         // The map is filled with "Z" before "A" while the expected body names "A" first. Neither
         // order matters, since the loop compares parsed JSON objects, not their text.
         return Sum(c.Github->StorePublishingSecrets(
             Bg(), {.GenerateGenLockID = "g1", .Secrets = std::map<std::string, std::string>{{"Z", "2"}, {"A", "1"}}}));
       },
       "POST", "/v1/github/publishing_secrets", {{"generate_gen_lock_id", "g1"}, {"secrets", {{"A", "1"}, {"Z", "2"}}}},
       {.Status = 204, .ContentType = ""}, "204  | "},
      {"github store publishing secrets without secrets, text answer",
       [](pc::Vantorel& c) { return Sum(c.Github->StorePublishingSecrets(Bg(), {.GenerateGenLockID = "g1"})); },
       "POST", "/v1/github/publishing_secrets", {{"generate_gen_lock_id", "g1"}},
       {.ContentType = "text/plain", .Body = "ok"}, "200 text/plain | "},
      {"github configure code samples",
       [](pc::Vantorel& c) {
         // This operation writes "targetName" in its body, while TriggerAction writes
         // "target_name"; the expected bodies pin down both spellings.
         return Sum(c.Github->ConfigureCodeSamples(Bg(), {.Org = "o", .Repo = "r", .TargetName = "ts"}),
                    [](const op::GithubConfigureCodeSamplesResponse& r) {
                      return r.GithubConfigureCodeSamplesResponse
                                 ? r.GithubConfigureCodeSamplesResponse->CodeSampleOverlayRegistryURL + " " +
                                       r.GithubConfigureCodeSamplesResponse->Source.Location
                                 : "none";
                    });
       },
       "POST", "/v1/github/configure_code_samples", {{"org", "o"}, {"repo", "r"}, {"targetName", "ts"}},
       {.Body = R"({"codeSampleOverlayRegistryURL":"reg/x","source":{"location":"api.yaml"}})"},
       "200 application/json | reg/x api.yaml"},
      {"github configure mintlify, overlays null and no subdirectory",
       [](pc::Vantorel& c) {
         // The unset overlays go out as an explicit null, whereas the unset subdirectory has no
         // key at all. Both are part of the expected body.
         return Sum(c.Github->ConfigureMintlifyRepo(Bg(), {.Input = "api.yaml", .Org = "o", .Repo = "docs"}));
       },
       "POST", "/v1/github/configure_mintlify_repo",
       {{"input", "api.yaml"}, {"org", "o"}, {"overlays", nullptr}, {"repo", "docs"}},
       {.ContentType = "text/plain", .Body = "ok"}, "200 text/plain | "},
      {"code samples of a registry document",
       [](pc::Vantorel& c) {
         // A list becomes one "languages" parameter per value. The method and path pair is written
         // as "{get /pets}" and then escaped: the braces to %7B and %7D, the space to a plus and
         // the slash to %2F. The next row sends an empty request, where the unset lists vanish but
         // the plain registry URL is still sent, empty.
         op::GetCodeSamplesRequest req;
         req.Languages = std::vector<std::string>{"go", "typescript"};
         req.MethodPaths = std::vector<op::MethodPaths>{{sh::HTTPMethod("get"), "/pets"}};
         req.RegistryURL = "reg/ns/doc";
         return Sum(c.CodeSamples->Get(Bg(), req), [](const op::GetCodeSamplesResponse& r) {
           return r.UsageSnippets && r.UsageSnippets->Snippets ? std::to_string(r.UsageSnippets->Snippets->size())
                                                               : "none";
         });
       },
       "GET", "/v1/code_sample?languages=go&languages=typescript&method_paths=%7Bget+%2Fpets%7D&registry_url=reg%2Fns%2Fdoc",
       nullptr, {.Body = R"({"snippets":[{"code":"x","language":"go","method":"get","operationId":"l","path":"/p"}]})"},
       "200 application/json | 1"},
      {"code samples with nothing but an empty registry URL",
       [](pc::Vantorel& c) { return Sum(c.CodeSamples->Get(Bg(), {})); }, "GET", "/v1/code_sample?registry_url=",
       nullptr, {.Body = R"({"snippets":[]})"}, "200 application/json | "},
      {"short link",
       [](pc::Vantorel& c) {
         // The address travels in a JSON body, so its space, "?" and "&" are not escaped. The
         // answer carries a key, "x", that is not expected of the record; it must not make the
         // decoding fail.
         return Sum(c.ShortURLs->Create(Bg(), {.URL = "https://app.test/org/a b?x=1&y=2"}),
                    [](const op::CreateResponse& r) {
                      return r.ShortURL ? r.ShortURL->FullURL + " -> " + r.ShortURL->ShortURL : "none";
                    });
       },
       "POST", "/v1/short_urls", {{"url", "https://app.test/org/a b?x=1&y=2"}},
       {.Status = 201, .Body = R"({"full_url":"https://app.test/org/a b?x=1&y=2","short_url":"https://s.test/1","x":1})"},
       "201 application/json | https://app.test/org/a b?x=1&y=2 -> https://s.test/1"},
      {"short link of an empty URL",
       [](pc::Vantorel& c) { return Sum(c.ShortURLs->Create(Bg(), {})); }, "POST", "/v1/short_urls", {{"url", ""}},
       {.Body = R"({"full_url":"","short_url":""})"}, "200 application/json | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.Script({c.answer});
    // The service's log keeps growing over the rows, so the count is taken before each call and
    // compared with the one after it.
    std::size_t before = service_.Requests().size();
    Summary got = c.call(client_);
    // Must come before the result is read, since a failed call holds no text. It ends the whole
    // test at the first row whose call fails; the EXPECT checks below let the later rows run.
    ASSERT_TRUE(got) << ErrorText(got.error());
    EXPECT_EQ(*got, c.want);
    auto requests = service_.Requests();
    // Exactly one new request: the call neither stayed local nor was sent twice. It also
    // guarantees that the last entry in the log belongs to this row.
    ASSERT_EQ(requests.size(), before + 1);
    const auto& req = requests.back();
    EXPECT_EQ(req.Method, c.method);
    EXPECT_EQ(req.Target, c.target);
    EXPECT_EQ(req.Header.Get("Accept"), "application/json");
    EXPECT_EQ(req.Header.Get("x-api-key"), "k-123");
    if (c.body.is_null()) {
      EXPECT_EQ(req.Body, "");
      EXPECT_EQ(req.Header.Get("Content-Type"), "");
    } else {
      EXPECT_EQ(req.Header.Get("Content-Type"), "application/json");
      // Parsing is told not to throw. A body that is not JSON gives a discarded value, which does
      // not equal the expected one, so the row fails and prints the raw text. Comparing values
      // rather than text makes the order of the keys irrelevant.
      EXPECT_EQ(nlohmann::json::parse(req.Body, nullptr, false), c.body) << req.Body;
    }
  }
}

// The counterpart of the table above: every answer here must come back as an error, and the
// error's kind and words are checked. Many rows differ from an accepted one only in the status or
// the content type, so together the two tables mark out what each operation accepts.
TEST_F(GroupOperations, AnswersThatFail) {
  struct Case {
    std::string name;
    Call call;
    Answer answer;
    std::string want;  // the start of the error's text
  };
  // The calls that are used by name in the table, most of them because more than one row needs
  // them. They give no detail function, as no payload is expected.
  auto getByID = [](pc::Vantorel& c) { return Sum(c.Workspaces->GetByID(Bg(), {})); };
  // Granting access takes 200 and nothing else: 201 and 204, which other operations accept, are
  // unknown statuses here.
  auto grant = [](pc::Vantorel& c) { return Sum(c.Workspaces->GrantAccess(Bg(), {.Email = "a@x.io"})); };
  auto tokens = [](pc::Vantorel& c) { return Sum(c.Workspaces->GetTokens(Bg(), {})); };
  auto orgs = [](pc::Vantorel& c) { return Sum(c.Organizations->GetAll(Bg())); };
  auto org = [](pc::Vantorel& c) { return Sum(c.Organizations->Get(Bg(), {.OrganizationID = "o"})); };
  auto del = [](pc::Vantorel& c) { return Sum(c.Workspaces->DeleteToken(Bg(), {.TokenID = "t"})); };
  auto configure = [](pc::Vantorel& c) { return Sum(c.Github->ConfigureTarget(Bg(), {.Org = "o", .RepoName = "r"})); };
  auto access = [](pc::Vantorel& c) { return Sum(c.Github->CheckAccess(Bg(), {.Org = "o", .Repo = "r"})); };
  auto action = [](pc::Vantorel& c) { return Sum(c.Github->GetAction(Bg(), {.Org = "o", .Repo = "r"})); };
  // The one operation here that wants text on success, so a 200 with JSON is refused, yet its 4XX
  // answers are still read as JSON.
  auto target = [](pc::Vantorel& c) { return Sum(c.PublishingTokens->ResolveTarget(Bg(), {.TokenID = "p"})); };
  // Since only the start of the text is compared, a row decides how much it checks. "error
  // unmarshalling json response body" leaves out the parser's own details, and a text without
  // "body=" says nothing about the body. In the row without a content type the two spaces before
  // 200 are right: the empty type stands between them.
  const std::vector<Case> cases = {
      {"4XX JSON is the service's error", getByID, {.Status = 404, .Body = R"({"message":"no such","status_code":404})"},
       "Error no such 404"},
      {"4XX of another type", org, {.Status = 403, .ContentType = "text/plain", .Body = "nope"},
       "SDKError unknown content-type received: text/plain 403 body=nope"},
      {"5XX", org, {.Status = 502, .ContentType = "text/plain", .Body = "bad gateway"},
       "SDKError API error occurred 502 body=bad gateway"},
      {"other status", getByID, {.Status = 304, .ContentType = ""}, "SDKError unknown status code returned 304"},
      {"2XX of another type", getByID, {.ContentType = "application/problem+json", .Body = "{}"},
       "SDKError unknown content-type received: application/problem+json 200"},
      {"2XX without a content type", org, {.ContentType = ""}, "SDKError unknown content-type received:  200"},
      {"undecodable JSON", getByID, {.Body = "{"}, "error unmarshalling json response body"},
      {"an object where a list belongs", tokens, {.Body = "{}"}, "error unmarshalling json response body"},
      {"an object where organisations belong", orgs, {.Body = R"({"id":"o"})"},
       "error unmarshalling json response body"},
      {"4XX JSON that is not the error record", org, {.Status = 404, .Body = "[1]"},
       "error unmarshalling json response body"},
      {"grant: 201 is not success", grant, {.Status = 201, .Body = "{}"},
       "SDKError unknown status code returned 201 body={}"},
      {"grant: 204 is not success", grant, {.Status = 204, .ContentType = ""},
       "SDKError unknown status code returned 204"},
      {"grant: 200 of another type", grant, {.ContentType = "text/html", .Body = "<p>"},
       "SDKError unknown content-type received: text/html 200"},
      {"delete: 4XX JSON", del, {.Status = 409, .Body = R"({"message":"in use","status_code":409})"},
       "Error in use 409"},
      {"delete: 5XX", del, {.Status = 500, .Body = "{}"}, "SDKError API error occurred 500"},
      {"github configure: 4XX JSON", configure, {.Status = 404, .Body = R"({"message":"no repo","status_code":404})"},
       "Error no repo 404"},
      {"github access: 5XX", access, {.Status = 503, .ContentType = "text/plain", .Body = "busy"},
       "SDKError API error occurred 503 body=busy"},
      {"github access: other status", access, {.Status = 302, .ContentType = ""},
       "SDKError unknown status code returned 302"},
      {"github action: text", action, {.ContentType = "text/plain", .Body = "hi"},
       "SDKError unknown content-type received: text/plain 200 body=hi"},
      {"publishing token create: 201 is not success", [](pc::Vantorel& c) {
         // Creating a token accepts 200 but not 201, unlike the organization and short link
         // operations, whose rows in the first table succeed with 201.
         op::CreatePublishingTokenRequestBody body;
         return Sum(c.PublishingTokens->Create(Bg(), &body));
       }, {.Status = 201, .Body = R"({"id":"p"})"}, R"(SDKError unknown status code returned 201 body={"id":"p"})"},
      {"publishing token delete: 204 is not success", [](pc::Vantorel& c) {
         // The reverse of deleting a workspace token, where 204 is the successful answer. Here 200
         // is, as the first table shows.
         return Sum(c.PublishingTokens->Delete(Bg(), {.TokenID = "p"}));
       }, {.Status = 204, .ContentType = ""}, "SDKError unknown status code returned 204 body="},
      {"publishing token: an unknown target resource", [](pc::Vantorel& c) {
         // The target resource is a closed set of values. "document" decodes in the first table;
         // "bucket" is refused, and one unknown value makes the whole answer an error.
         return Sum(c.PublishingTokens->Get(Bg(), {.TokenID = "p"}));
       }, {.Body = R"({"id":"p","target_resource":"bucket"})"}, "error unmarshalling json response body"},
      {"publishing token target: JSON is no text", target, {.Body = R"({"t":1})"},
       "SDKError unknown content-type received: application/json 200"},
      {"publishing token target: 4XX JSON", target, {.Status = 404, .Body = R"({"message":"none","status_code":404})"},
       "Error none 404"},
      {"suggest items: 4XX JSON is no typed error", [](pc::Vantorel& c) {
         // The body looks like a service error, but this operation does not decode it: the result
         // is an SDKError carrying the raw JSON. GetByID turns the same shape of answer into the
         // typed Error.
         return Sum(c.Suggest->SuggestItems(Bg(), {}));
       }, {.Status = 400, .Body = R"({"message":"bad","status_code":400})"},
       R"(SDKError API error occurred 400 body={"message":"bad","status_code":400})"},
      {"github publishing PRs: text", [](pc::Vantorel& c) {
         return Sum(c.Github->CheckPublishingPRs(Bg(), {}));
       }, {.ContentType = "text/plain", .Body = "x"}, "SDKError unknown content-type received: text/plain 200 body=x"},
      {"github store secrets: 4XX JSON", [](pc::Vantorel& c) {
         // Unlike the suggest and short link operations, this one does decode a 4XX JSON body into
         // the typed Error.
         return Sum(c.Github->StorePublishingSecrets(Bg(), {}));
       }, {.Status = 422, .Body = R"({"message":"bad name","status_code":422})"}, "Error bad name 422"},
      {"short link: 4XX JSON is no typed error", [](pc::Vantorel& c) {
         return Sum(c.ShortURLs->Create(Bg(), {.URL = "https://a.test"}));
       }, {.Status = 404, .Body = R"({"message":"gone","status_code":404})"},
       R"(SDKError API error occurred 404 body={"message":"gone","status_code":404})"},
      {"short link: text", [](pc::Vantorel& c) {
         return Sum(c.ShortURLs->Create(Bg(), {.URL = "https://a.test"}));
       }, {.ContentType = "text/plain", .Body = "s"}, "SDKError unknown content-type received: text/plain 200 body=s"},
      {"short link: 5XX", [](pc::Vantorel& c) {
         // The status is judged before the content type: an empty type on a 500 gives "API error
         // occurred", not a complaint about the type.
         return Sum(c.ShortURLs->Create(Bg(), {.URL = "https://a.test"}));
       }, {.Status = 500, .ContentType = "", .Body = ""}, "SDKError API error occurred 500"},
      {"suggest items: text", [](pc::Vantorel& c) {
         return Sum(c.Suggest->SuggestItems(Bg(), {}));
       }, {.ContentType = "text/plain", .Body = "x"}, "SDKError unknown content-type received: text/plain 200 body=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.Script({c.answer});
    Summary got = c.call(client_);
    // The streamed text is evaluated only if the assertion fails, which is when the call
    // succeeded, so reading the value there is valid.
    ASSERT_FALSE(got) << *got;
    // A text shorter than the expected one is taken whole by substr and simply compares unequal;
    // starting at 0 it cannot throw.
    EXPECT_EQ(ErrorText(got.error()).substr(0, c.want.size()), c.want) << ErrorText(got.error());
  }
}

// With no id in the request and none on the client, the path template is not filled in:
// "{workspace_id}" itself is sent, its braces escaped as %7B and %7D. No local error is raised;
// the outcome is whatever the service answers, a 404 in the first call and a 204 in the second.
TEST_F(GroupOperations, WithoutAGlobalIdThePlaceholderTravelsEscaped) {
  // The fixture's client has "ws-1" as its global id, so this test needs one built without it.
  auto client = pc::New({pc::WithServerURL(service_.URL()), pc::WithSecurity({.APIKey = "k-123"})});
  service_.Script({{.Status = 404, .Body = R"({"message":"unknown workspace","status_code":404})"}});
  auto res = client.Workspaces->GetByID(Bg(), {});
  ASSERT_FALSE(res);
  EXPECT_EQ(ErrorText(res.error()), "Error unknown workspace 404");
  service_.Script({{.Status = 204, .ContentType = ""}});
  auto updated = client.Workspaces->Update(Bg(), {});
  ASSERT_TRUE(updated) << ErrorText(updated.error());
  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Target, "/v1/workspace/%7Bworkspace_id%7D");
  EXPECT_EQ(requests[1].Target, "/v1/workspace/%7Bworkspace_id%7D/details");
}

TEST_F(GroupOperations, RetriesOnlyUnderASettingAndOnlyTheRetryableStatuses) {
  // The waits between attempts go through the fixture's Sleep, so they take no real time and only
  // move the fake clock.
  pc::retry::Config retries{.Strategy = "backoff",
                            .Backoff = pc::retry::BackoffStrategy{
                                .InitialInterval = 10, .MaxInterval = 100, .Exponent = 1.5, .MaxElapsedTime = 1000}};
  // The setting is given per call. client_ itself was built without one, which the last part of
  // this test depends on.
  std::vector<op::Option> options{op::WithRetries(retries)};
  sh::Workspace w;
  w.Name = "n";

  // 503 twice, then success: the body goes out whole on every attempt.
  service_.Script({{.Status = 503, .Body = "{}"}, {.Status = 503, .Body = "{}"}, {.Body = kWorkspaceJSON}});
  auto created = client_.Workspaces->Create(Bg(), w, options);
  ASSERT_TRUE(created) << ErrorText(created.error());
  auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Equal bodies alone would also hold if both were empty, so the next check looks for the name
  // inside.
  EXPECT_EQ(requests[0].Body, requests[2].Body);
  EXPECT_EQ(nlohmann::json::parse(requests[2].Body)["name"], "n");

  // 404 is not retried.
  service_.Script({{.Status = 404, .Body = R"({"message":"gone","status_code":404})"}});
  auto got = client_.Workspaces->GetByID(Bg(), {}, options);
  ASSERT_FALSE(got);
  // Three requests from the first part and a single one for the 404.
  EXPECT_EQ(service_.Requests().size(), 4u);

  // Without a setting, 503 is sent once.
  service_.Script({{.Status = 503, .Body = "{}"}, {.Body = "{}"}});
  // A success is scripted behind the 503. Had the call been retried, it would have returned a
  // record, so the error shows that it stopped after one attempt.
  got = client_.Workspaces->GetByID(Bg(), {});
  ASSERT_FALSE(got);
  EXPECT_EQ(ErrorText(got.error()), "SDKError API error occurred 503 body={}");
  EXPECT_EQ(service_.Requests().size(), 5u);
}

// Headers given for one call win over both the Accept value the operation sets and the key that
// comes from the client's security setting.
TEST_F(GroupOperations, SetHeadersReplaceAcceptAndTheKey) {
  std::map<std::string, std::string> headers{{"Accept", "application/x-test"}, {"x-api-key", "other"}};
  std::vector<op::Option> options{op::WithSetHeaders(headers)};
  service_.Script({{.Body = "[]"}});
  auto res = client_.Organizations->GetAll(Bg(), options);
  ASSERT_TRUE(res) << ErrorText(res.error());
  auto req = service_.Requests().back();
  EXPECT_EQ(req.Header.Get("Accept"), "application/x-test");
  EXPECT_EQ(req.Header.Get("x-api-key"), "other");
}

TEST_F(GroupOperations, ResolveTargetAsksForTextAndKeepsItExactly) {
  struct Case {
    Answer answer;
    // Optional, so that an empty text and no text stay apart: a text/plain answer without a body
    // must give a present, empty string.
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{.ContentType = "text/plain; charset=utf-8", .Body = "document/doc-1\n"}, "document/doc-1\n"},
      {{.ContentType = "text/plain"}, ""},
  };
  for (const Case& c : cases) {
    service_.Script({c.answer});
    auto res = client_.PublishingTokens->ResolveTarget(Bg(), {.TokenID = "p 1"});
    ASSERT_TRUE(res) << ErrorText(res.error());
    // The text is kept to the last byte: the newline at the end of "document/doc-1\n" is not
    // trimmed.
    EXPECT_EQ(res->Res, c.want);
    auto req = service_.Requests().back();
    EXPECT_EQ(req.Target, "/v1/publishing-tokens/p%201/target");
    // The calls in the first table send "application/json" here. This one asks for the type it is
    // able to return.
    EXPECT_EQ(req.Header.Get("Accept"), "text/plain");
  }
}

// Reads a stream to its end.
std::string Drain(support::http::BodyReader& r) {
  // The limit is 1048576 bytes, well above the largest stream read here, which is 65536 bytes. A
  // failed read is returned as text, so the caller's comparison fails and shows the reason.
  auto all = support::http::ReadAll(r, 1 << 20);
  return all ? *all : "read failed: " + all.error().Message();
}

// On success these operations do not decode the answer; the record's Schema is a stream that the
// caller reads. One scripted answer serves both passes of the loop and the registry and upload
// calls after it, so each of them must get a stream of its own that gives the full overlay.
TEST_F(GroupOperations, SuggestionsHandTheAnswerOverAsAStream) {
  const std::string overlay = R"({"overlay":"1.0.0","actions":[]})";
  sh::SuggestRequestBody body;
  body.SuggestionType = sh::SuggestRequestBodySuggestionType("method-names");
  sh::OASOperation operation;
  operation.OperationID = "listPets";
  operation.Method = "get";
  operation.Path = "/pets";
  // One operation without any override is enough: the checks on the sent body look at element 0
  // for keys that must not be there.
  body.OasSummary.Operations = std::vector{operation};

  // The session header only when set; diagnostics null when absent; no overrides written.
  service_.Script({{.Body = overlay}});
  for (const char* session : {"", "abc"}) {
    auto res = client_.Suggest->SuggestSummary(Bg(), {.SuggestRequestBody = body, .XSessionID = session});
    ASSERT_TRUE(res) << ErrorText(res.error());
    ASSERT_TRUE(res->Schema);
    // Reading uses the stream up, so it is drained once per answer.
    EXPECT_EQ(Drain(*res->Schema), overlay);
    auto req = service_.Requests().back();
    EXPECT_EQ(req.Target, "/v1/suggest/openapi_from_summary");
    EXPECT_EQ(req.Header.Get("x-session-id"), session);
    // Get gives an empty string for a header that is missing, so it can't tell missing from empty;
    // Has can. The right-hand side is false for "" and true for "abc", as it tests whether the
    // first character is the terminator.
    EXPECT_EQ(req.Header.Has("x-session-id"), *session != 0);
    auto sent = nlohmann::json::parse(req.Body);
    EXPECT_TRUE(sent["diagnostics"].is_null()) << req.Body;
    EXPECT_EQ(sent["suggestion_type"], "method-names");
    EXPECT_FALSE(sent["oas_summary"]["operations"][0].contains("group_override")) << req.Body;
    EXPECT_FALSE(sent["oas_summary"]["operations"][0].contains("method_name_override")) << req.Body;
  }

  // The registry form without a body: no body, no Content-Type, the names in the path.
  auto registry = client_.Suggest->SuggestOpenAPIRegistry(Bg(), {.NamespaceName = "pets api", .RevisionReference = "latest"});
  ASSERT_TRUE(registry) << ErrorText(registry.error());
  EXPECT_EQ(Drain(*registry->Schema), overlay);
  auto req = service_.Requests().back();
  EXPECT_EQ(req.Target, "/v1/suggest/openapi/pets%20api/latest");
  EXPECT_EQ(req.Body, "");
  EXPECT_EQ(req.Header.Get("Content-Type"), "");

  // The document as a file part, after the options.
  op::SuggestOpenAPIRequest upload;
  // The first option is left absent and must not be written: the part's content is compared as
  // exact text and holds the suggestion type only.
  upload.RequestBody.Opts = sh::SuggestOptsOld{std::nullopt, sh::SuggestionType("method-names")};
  upload.RequestBody.Schema.Content = support::reflect::AnyValue(std::string("openapi: 3.1.0\n"));
  upload.RequestBody.Schema.FileName = "api.yaml";
  auto uploaded = client_.Suggest->SuggestOpenAPI(Bg(), upload);
  ASSERT_TRUE(uploaded) << ErrorText(uploaded.error());
  req = service_.Requests().back();
  EXPECT_EQ(req.Target, "/v1/suggest/openapi");
  // Guards the index accesses below. The order of the parts is checked too, with the options first
  // and the document second.
  ASSERT_EQ(req.Parts.size(), 2u);
  EXPECT_EQ(req.Parts[0].Name, "opts");
  EXPECT_EQ(req.Parts[0].Content, R"({"suggestion_type":"method-names"})");
  EXPECT_EQ(req.Parts[1].Name, "schema");
  EXPECT_EQ(req.Parts[1].FileName, "api.yaml");
  EXPECT_EQ(req.Parts[1].Content, "openapi: 3.1.0\n");

  // A file part without a name fails before anything is sent.
  std::size_t sent = service_.Requests().size();
  // Only the file name changes, so the failure can be put down to it alone. The request count
  // around the call shows that the error arose while the body was being built.
  upload.RequestBody.Schema.FileName = "";
  auto unnamed = client_.Suggest->SuggestOpenAPI(Bg(), upload);
  ASSERT_FALSE(unnamed);
  EXPECT_NE(unnamed.error().Message().find("error serializing request body: "), std::string::npos)
      << unnamed.error().Message();
  EXPECT_EQ(service_.Requests().size(), sent);

  // Errors are untyped; a body of another type is read into the error.
  struct Case {
    Answer answer;
    std::string want;
  };
  const Case failures[] = {
      {{.Status = 400, .Body = R"({"message":"m","status_code":400})"},
       R"(SDKError API error occurred 400 body={"message":"m","status_code":400})"},
      {{.ContentType = "text/plain", .Body = "t"}, "SDKError unknown content-type received: text/plain 200 body=t"},
      {{.Status = 502, .ContentType = "text/plain", .Body = "down"}, "SDKError API error occurred 502 body=down"},
  };
  // Once an answer counts as a failure no stream is handed over: its body is read and put into the
  // error's text, which is compared in full here.
  for (const Case& c : failures) {
    service_.Script({c.answer});
    auto res = client_.Suggest->SuggestSummary(Bg(), {.SuggestRequestBody = body});
    ASSERT_FALSE(res);
    EXPECT_EQ(ErrorText(res.error()), c.want);
  }
}

// The time-out covers the call up to the returned record, not the reading of the stream
// afterwards. Otherwise a caller who processes a long answer slowly would lose the rest of it.
TEST_F(GroupOperations, ACallTimeOutDoesNotCutOffAStreamTheCallerHolds) {
  const std::string overlay(64 * 1024, 'x');
  service_.Script({{.Body = overlay}});
  std::vector<op::Option> options{op::WithTimeout(std::chrono::milliseconds(150))};
  sh::SuggestRequestBody body;
  body.SuggestionType = sh::SuggestRequestBodySuggestionType("method-names");
  auto res = client_.Suggest->SuggestSummary(Bg(), {.SuggestRequestBody = body}, options);
  ASSERT_TRUE(res) << ErrorText(res.error());
  // Waits 250 ms beyond the 150 ms time-out before the first byte is read, so a limit that still
  // applied to the stream would have struck by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Drain(*res->Schema), overlay);

  // Cancelling the caller's context still ends the call; a stream dropped unread releases it.
  auto [ctx, cancel] = support::WithCancel(Bg());
  // Cancelled before the call starts, which makes the outcome independent of timing. The error may
  // be wrapped, so it is tested with Is rather than by its text.
  cancel();
  auto cancelled = client_.Suggest->SuggestSummary(ctx, {.SuggestRequestBody = body});
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(support::Is(cancelled.error(), support::ErrCanceled)) << cancelled.error().Message();
  {
    // Nothing is read here; the end of the block destroys the record together with its unread
    // stream.
    auto dropped = client_.Suggest->SuggestSummary(Bg(), {.SuggestRequestBody = body});
    ASSERT_TRUE(dropped) << ErrorText(dropped.error());
  }
}

// A server that takes the request and says nothing: the call's time-out, or the caller's own
// deadline, ends the wait at once with the deadline as the cause.
TEST_F(GroupOperations, ASilentServerHoldsACallNoLongerThanItsTimeOut) {
  using namespace std::chrono_literals;
  // The silence of 20 s is far longer than the 150 ms limits and the 3 s allowed below, so a call
  // that returns in time was ended by its limit and not by an answer.
  service_.Script({{.Body = kWorkspaceJSON, .Silence = 20s}});
  const std::vector<op::Option> options{op::WithTimeout(150ms)};
  const std::vector<std::function<support::Result<op::GetWorkspaceResponse>()>> calls = {
      [&] { return client_.Workspaces->GetByID(Bg(), {.WorkspaceID = "w1"}, options); },
      [&] {
        // The deadline sits in the caller's context and no time-out option is given. The context
        // is cancelled only after the result is in hand; doing it earlier would end the call as
        // cancelled instead of timed out.
        auto [deadline, cancel] = support::WithTimeout(Bg(), 150ms);
        auto res = client_.Workspaces->GetByID(deadline, {.WorkspaceID = "w1"});
        cancel();
        return res;
      },
  };
  for (const auto& call : calls) {
    const auto started = std::chrono::steady_clock::now();
    auto res = call();
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(res);
    EXPECT_TRUE(support::Is(res.error(), support::ErrDeadlineExceeded)) << res.error().Message();
    // With a start position of 0, rfind looks only at the beginning of the text, so this tests for
    // the prefix.
    EXPECT_EQ(res.error().Message().rfind("error sending request: ", 0), 0u) << res.error().Message();
    // The lower bound shows that the call did wait for its limit, with 10 ms of room for coarse
    // timers. Real time is measured here, not the fixture's fake clock.
    EXPECT_GE(took, 140ms);
    EXPECT_LT(took, 3s);
  }
  // One request per call: running into the limit does not cause a second attempt.
  EXPECT_EQ(service_.Requests().size(), 2u);
}

// An answer whose body the operation leaves unread keeps its connection only as long as the
// response record (or a copy of its `RawResponse`) lives: a record dropped at once, or never
// looked at, releases it.
TEST_F(GroupOperations, AnUnreadBodyIsReleasedWithItsRecord) {
  using namespace std::chrono_literals;
  // The service may notice a dropped connection a little later than the client lets go of it, so
  // the count is polled every 10 ms for up to 5 s. The count covers the whole test, hence 1 is
  // wanted after the first call and 2 after the second.
  auto releasedWithin = [this](int want) {
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
      if (service_.ReleasedBodies() >= want) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  service_.Script({{.Body = R"({"id":"t"})", .KeepOpen = true}});
  {
    auto res = client_.Workspaces->DeleteToken(Bg(), {.TokenID = "t"});
    ASSERT_TRUE(res) << ErrorText(res.error());
    ASSERT_NE(res->RawResponse, nullptr);
    // Gives a release that came too early time to show up; checking at once could miss it.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(service_.ReleasedBodies(), 0) << "the record still holds its body";
    char first = 0;
    // Reading one byte proves that the connection is still usable and that nothing was consumed
    // before: the first character of the JSON answer is still there.
    auto n = res->RawResponse->Body->Read(&first, 1);
    ASSERT_TRUE(n) << n.error().Message();
    EXPECT_EQ(first, '{') << "the body is the answer's, unread";
  }
  EXPECT_TRUE(releasedWithin(1));
  (void)client_.Github->CheckAccess(Bg(), {.Org = "o", .Repo = "r"});
  // The result of the call before this was discarded on the spot, so its record died at the end of
  // that statement.
  EXPECT_TRUE(releasedWithin(2));
  EXPECT_EQ(service_.Requests().size(), 2u);
}

TEST_F(GroupOperations, CodeSamplePreviewsAndTheirJobs) {
  sh::CodeSampleSchemaInput input;
  input.OperationIds = std::vector<std::string>{"a", "b"};
  input.SchemaFile.Content = support::reflect::AnyValue(std::string("openapi: 3.1.0\n"));
  input.SchemaFile.FileName = "api.yaml";
  const char* snippets = R"({"snippets":[{"code":"c","language":"go","method":"get","operationId":"a","path":"/p"}]})";

  // The form: language (empty, still written), the ids as "operation_ids[]", the file; no
  // package name.
  service_.Script({{.Body = snippets}});
  auto preview = client_.CodeSamples->GenerateCodeSamplePreview(Bg(), input);
  ASSERT_TRUE(preview) << ErrorText(preview.error());
  ASSERT_TRUE(preview->UsageSnippets && preview->UsageSnippets->Snippets);
  EXPECT_EQ((*preview->UsageSnippets->Snippets)[0].Code, "c");
  auto req = service_.Requests().back();
  EXPECT_EQ(req.Target, "/v1/code_sample/preview");
  std::string parts;
  // Flattens the form into one text so that names, values and order are compared together. A file
  // part shows its file name instead of its content, as in "schema_file=file:api.yaml;".
  for (const auto& p : req.Parts) parts += p.Name + "=" + (p.FileName.empty() ? p.Content : "file:" + p.FileName) + ";";
  EXPECT_EQ(parts, "language=;operation_ids[]=a;operation_ids[]=b;schema_file=file:api.yaml;");

  struct Case {
    std::string name;
    std::function<Summary()> call;
    Answer answer;
    std::string want;  // "error: …" for an expected failure
  };
  // This lambda and generate use the input by reference, so they send whatever it holds when they
  // are called.
  auto start = [&] {
    return Sum(client_.CodeSamples->GenerateCodeSamplePreviewAsync(Bg(), input),
               [](const op::GenerateCodeSamplePreviewAsyncResponse& r) {
                 return r.Object ? r.Object->JobID + " " + std::string(r.Object->Status.str()) : "none";
               });
  };
  // The poll has two kinds of success: 202 with a job status and 200 with the finished snippets.
  // The text names both fields, so a row also checks that the other one stayed empty.
  auto poll = [&] {
    return Sum(client_.CodeSamples->GetCodeSamplePreviewAsync(Bg(), {.JobID = "j/1"}),
               [](const op::GetCodeSamplePreviewAsyncResponse& r) {
                 return std::string(r.Object ? "object " + std::string(r.Object->Status.str()) : "no-object") + " " +
                        (r.UsageSnippets ? "snippets" : "no-snippets");
               });
  };
  auto generate = [&] { return Sum(client_.CodeSamples->GenerateCodeSamplePreview(Bg(), input)); };
  // The preview treats 5XX answers differently from most operations above: JSON is decoded into
  // the typed Error, and another type is reported as an unknown content type, where
  // Organizations->Get says "API error occurred". Job statuses are a closed set, so "finished"
  // fails to decode.
  const Case cases[] = {
      {"start: 202", start, {.Status = 202, .Body = R"({"job_id":"j1","status":"pending"})"},
       "202 application/json | j1 pending"},
      {"start: 200 is not success", start, {.Body = R"({"job_id":"j1","status":"pending"})"},
       "error: SDKError unknown status code returned 200"},
      {"poll: at work", poll, {.Status = 202, .Body = R"({"status":"running"})"},
       "202 application/json | object running no-snippets"},
      {"poll: done", poll, {.Body = snippets}, "200 application/json | no-object snippets"},
      {"poll: an unknown job status", poll, {.Status = 202, .Body = R"({"status":"finished"})"},
       "error: error unmarshalling json response body"},
      {"generate: 5XX JSON is the service's error", generate,
       {.Status = 500, .Body = R"({"message":"broke","status_code":500})"}, "error: Error broke 500"},
      {"generate: 5XX HTML", generate, {.Status = 500, .ContentType = "text/html", .Body = "<p>"},
       "error: SDKError unknown content-type received: text/html 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.Script({c.answer});
    Summary got = c.call();
    // Success and failure are brought into one text, with "error: " in front of a failure, so a
    // single comparison covers both kinds of row.
    std::string text = got ? *got : "error: " + ErrorText(got.error());
    EXPECT_EQ(text.substr(0, c.want.size()), c.want) << text;
  }
  EXPECT_EQ(service_.Requests().back().Target, "/v1/code_sample/preview");
  // Counted from the end: the last two rows are generate calls, so the third from last is the
  // final poll. Rows added or moved at the end of the table shift this position.
  EXPECT_EQ(service_.Requests()[service_.Requests().size() - 3].Target, "/v1/code_sample/preview/async/j%2F1");

  // A file part without a name fails before anything is sent.
  std::size_t sent = service_.Requests().size();
  // Done last because the lambdas above share this input, and every call after this point would
  // fail.
  input.SchemaFile.FileName = "";
  auto unnamed = client_.CodeSamples->GenerateCodeSamplePreview(Bg(), input);
  ASSERT_FALSE(unnamed);
  EXPECT_NE(unnamed.error().Message().find("invalid multipart/form-data file"), std::string::npos)
      << unnamed.error().Message();
  EXPECT_EQ(service_.Requests().size(), sent);
}

// An HTTP client that answers 200 "{}" to everything and counts what it was given.
class CountingClient final : public pc::HTTPClient {
 public:
  support::Result<pc::utils::ResponsePtr> Do(const pc::utils::Request& req) override {
    // The URL is noted as soon as the client is reached. An empty list therefore means that the
    // call was refused before anything was handed over for sending.
    urls.push_back(req.URL);
    auto r = std::make_shared<pc::utils::Response>();
    r->StatusCode = 200;
    r->Header.Set("Content-Type", "application/json");
    // Each response gets its own reader, since reading one uses it up. No network is involved, so
    // the host names in the test below are never looked up.
    r->Body = support::http::StringReader("{}");
    return r;
  }
  std::vector<std::string> urls;
};

// A credential of any of the three kinds is only sent to an https server or to a loopback host;
// otherwise the call fails before the HTTP client is asked. Without a credential there is nothing
// to protect and plain http is fine.
TEST_F(GroupOperations, CredentialsGoOnlyToHTTPSOrALoopbackAddress) {
  struct Case {
    std::string name;
    pc::shared::Security security;
    std::string server;
    bool sent;
  };
  const Case cases[] = {
      {"api key, plain http elsewhere", {.APIKey = "k"}, "http://app.example", false},
      {"bearer, plain http elsewhere", {.Bearer = "b"}, "http://app.example/", false},
      {"workspace identifier, plain http elsewhere", {.WorkspaceIdentifier = "w"}, "http://10.0.0.1:80", false},
      {"api key, a look-alike of loopback", {.APIKey = "k"}, "http://127.0.0.1.evil.example", false},
      {"api key, https", {.APIKey = "k"}, "https://app.example", true},
      {"api key, another scheme", {.APIKey = "k"}, "ftp://app.example", false},
      {"api key, loopback", {.APIKey = "k"}, "http://127.0.0.1:9", true},
      {"api key, loopback by name", {.APIKey = "k"}, "http://localhost:35291", true},
      {"no credential, plain http", {}, "http://app.example", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new counting client for each row, so its list starts empty.
    auto http = std::make_shared<CountingClient>();
    auto client = pc::New({pc::WithServerURL(c.server), pc::WithSecurity(c.security), pc::WithClient(http)});
    // Operations of several groups, with and without path parameters.
    std::vector<Summary> results{Sum(client.Workspaces->GetByID(Bg(), {.WorkspaceID = "w"})),
                                 Sum(client.Organizations->Get(Bg(), {.OrganizationID = "o"})),
                                 Sum(client.Github->CheckAccess(Bg(), {.Org = "o", .Repo = "r"})),
                                 Sum(client.Auth->ValidateAPIKey(Bg())),
                                 Sum(client.ShortURLs->Create(Bg(), {.URL = "https://app.example/x"}))};
    for (const Summary& r : results) {
      if (c.sent) {
        EXPECT_TRUE(r) << ErrorText(r.error());
      } else {
        ASSERT_FALSE(r);
        // The server appears in the message exactly as it was configured, including the trailing
        // slash in the bearer row.
        EXPECT_EQ(r.error().Message(), "refusing to send the API key to " + c.server +
                                           ": only an https address or a loopback address may receive it");
      }
    }
    // Five requests if the row may send, none at all if it may not.
    EXPECT_EQ(http->urls.size(), c.sent ? results.size() : 0u);
  }
  // An operation without security still goes anywhere.
  auto http = std::make_shared<CountingClient>();
  // The same key and the same kind of server as in the first row, which was refused.
  // GetAccessToken still goes through, so the refusal belongs to the operations that use the
  // client's security, not to the client as a whole.
  auto client = pc::New({pc::WithServerURL("http://app.example"), pc::WithSecurity({.APIKey = "k"}),
                         pc::WithClient(http)});
  EXPECT_TRUE(client.Auth->GetAccessToken(Bg(), {.WorkspaceID = "w"}));
  EXPECT_EQ(http->urls.size(), 1u);
}

TEST_F(GroupOperations, SecretsNeverReachTheDebugLog) {
  std::vector<std::string> lines;
  std::mutex mu;
  // The default HTTP client hands its debug lines to this function. The lines are collected under
  // a lock, as they may come from another thread. The function refers to the list and the mutex,
  // which are declared first and so outlive the client.
  auto http = pc::utils::NewDefaultHTTPClient(std::chrono::seconds(10), [&](std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  });
  auto client = pc::New({pc::WithServerURL(service_.URL()), pc::WithSecurity({.APIKey = "api-key-secret"}),
                         pc::WithWorkspaceID("ws-1"), pc::WithClient(http)});
  sh::WorkspaceToken token;
  token.Key = "workspace-key-secret";
  // One answer serves all five calls, so it holds both token fields at once; each operation picks
  // out what it knows.
  service_.Script({{.Body = R"({"id":"p","token":"publishing-token-secret","access_token":"access-token-secret"})"}});
  ASSERT_TRUE(client.Github->StorePublishingSecrets(
      Bg(), {.GenerateGenLockID = "g", .Secrets = std::map<std::string, std::string>{{"NPM", "npm-secret"}}}));
  ASSERT_TRUE(client.Github->LinkGithub(Bg(), {.GithubOidcToken = "oidc-secret"}));
  ASSERT_TRUE(client.Workspaces->CreateToken(Bg(), {.WorkspaceToken = token}));
  ASSERT_TRUE(client.PublishingTokens->Create(Bg(), nullptr));
  ASSERT_TRUE(client.Auth->GetAccessToken(Bg(), {.WorkspaceID = "ws-1"}));
  // The secrets did travel, so their absence from the log means something.
  auto requests = service_.Requests();
  // Five calls, five requests, in the order made above; the checks below pick them by position.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_NE(requests[0].Body.find("npm-secret"), std::string::npos);
  EXPECT_EQ(requests[1].Param("github_oidc_token"), "oidc-secret");
  EXPECT_NE(requests[2].Body.find("workspace-key-secret"), std::string::npos);
  // Held until the end of the test, because the lines are read from here on.
  std::lock_guard lock(mu);
  // With no lines the loop below would pass without having looked at anything.
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    // Together these values cover the ways a secret can travel: a header (the API key), a query
    // parameter (the OIDC token), request bodies (the NPM secret and the workspace key) and
    // response bodies (the last two).
    for (const char* secret : {"api-key-secret", "npm-secret", "oidc-secret", "workspace-key-secret",
                               "publishing-token-secret", "access-token-secret"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

}  // namespace groups_test
