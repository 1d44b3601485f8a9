// The operations of the `Artifacts`, `Reports`, `SchemaStore` and `Subscriptions` groups against
// a fake platform service on 127.0.0.1: the request each sends and the record it decodes, the
// answers that fail, and the multipart form of a report upload.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>

#include <nlohmann/json.hpp>

#include "platform-client/fake_service_for_test.h"
#include "platform-client/pkg/models/sdkerrors/sdkerrors.h"
#include "platform-client/vantorel.h"

namespace registry_ops_test {

namespace pc = platform_client;
namespace op = platform_client::operations;
namespace sh = platform_client::shared;
using platform_client::testing::FakeService;
using Answer = FakeService::Answer;
using Summary = support::Result<std::string>;
using Call = std::function<Summary(pc::Vantorel&)>;

// Puts a result into one line that a table can compare: the status, a space, the content type, "
// no-raw" when RawResponse is null, then " | " and whatever detail adds. A 204 without a content
// type gives "204  | ", with two spaces because the empty type sits between them. A failed result
// passes its error on and detail is not called.
template <class R, class F>
Summary Sum(const support::Result<R>& res, F detail) {
  if (!res) return std::unexpected(res.error());
  return std::to_string(res->StatusCode) + " " + res->ContentType + (res->RawResponse ? "" : " no-raw") + " | " +
         detail(*res);
}
// For answers whose record has nothing further to compare: the text ends right after the bar, as
// in "200 text/html | ".
template <class R>
Summary Sum(const support::Result<R>& res) {
  return Sum(res, [](const R&) { return std::string(); });
}

// The context is a function-local static, so the reference returned stays valid for the calls that
// keep it.
const support::Context& Bg() {
  static const support::Context ctx = support::Background();
  return ctx;
}

// Turns an error into text that shows its kind. The prefix "SDKError" or "Error" lets a table tell
// the generic error from the record decoded out of a JSON answer; an error of neither kind, such
// as a decoding failure, gives its plain message.
std::string ErrorText(const support::Error& err) {
  if (const auto* e = support::As<pc::sdkerrors::SDKError>(err)) {
    return "SDKError " + e->Message + " " + std::to_string(e->StatusCode) + " body=" + e->Body;
  }
  if (const auto* e = support::As<pc::sdkerrors::Error>(err)) {
    return "Error " + e->Message + " " + std::to_string(e->StatusCode);
  }
  return err.Message();
}

// Reads a stream up to a limit of 1 << 20 = 1048576 bytes and closes it before returning. A read
// that fails comes back as its message in angle brackets, so the comparison in the test fails with
// the reason in view.
std::string Drain(support::http::BodyReader& r) {
  auto all = support::http::ReadAll(r, 1 << 20);
  r.Close();
  return all ? *all : "<" + all.error().Message() + ">";
}

// Gives each test its own service, clock and client. The retry environment is global to the client
// library and its lambdas hold this fixture's address, so SetUp installs them and TearDown must
// take them out before the fixture is destroyed.
class RegistryOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    // Replaces time for the retry code: Now reads now_ and Sleep moves it forward instead of
    // waiting. A back-off therefore takes no real time, yet the retry code still sees it pass.
    pc::utils::SetRetryEnvironmentForTest(
        {.Clock = {.Now = [this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now_.load())); },
                   .Sleep = [this](const support::Context&, std::chrono::nanoseconds d) -> support::Error {
                     // d is in nanoseconds, the unit in which Now reads now_ back.
                     now_ += d.count();
                     return {};
                   }}});
    // The slash added to the base URL checks the joining of base and path: the targets expected
    // below start with a single "/v1". The key may go to this plain http address because it is a
    // loopback one.
    client_ = pc::New({pc::WithServerURL(service_.URL() + "/"), pc::WithSecurity({.APIKey = "k-123"})});
  }
  // An empty environment replaces the lambdas that captured this.
  void TearDown() override { pc::utils::SetRetryEnvironmentForTest({}); }

  FakeService service_;
  // The fake time, in nanoseconds since the steady clock's epoch. It is atomic so that it can be
  // read and advanced from different threads.
  std::atomic<std::int64_t> now_{0};
  pc::Vantorel client_;
};

// The key "x" is unknown to the record and must not make decoding fail. The optional members are
// left out, so the first case can check that they decode as absent.
constexpr const char* kNamespaceJSON =
    R"({"id":"n1","name":"pets","created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-02T10:00:00Z","x":1})";
// The type OPENAPI_BUNDLE is one of the values the decoder accepts; AnswersThatFail sends
// OPENAPI_OTHER to show the refusal.
constexpr const char* kRevisionJSON =
    R"({"id":"r1","digest":"sha256:abc","namespace_name":"pets","tags":["main","v1"],"created_at":"2024-05-01T10:00:00Z",)"
    R"("updated_at":"2024-05-01T10:00:00Z","contents_metadata":{"type":"OPENAPI_BUNDLE","num_overlay_actions":2,)"
    R"("created_at":"2024-05-01T10:00:00Z"}})";
// The time has nine fractional digits, which the decoder has to accept. The format "yaml" is a
// known value, in contrast to the "xml" sent in AnswersThatFail.
constexpr const char* kItemJSON =
    R"({"created_at":"2024-05-01T10:00:00.123456789Z","format":"yaml","id":"i1","packageName":"pets",)"
    R"("sdkClassname":"Pets","spec":"openapi: 3.1.0"})";

// Runs a table in which one call meets one scripted answer. The loop at the end compares the
// summary of the decoded record first, and then the single request the service received: method,
// target, headers and body.
TEST_F(RegistryOperations, EachOperationSendsItsRequestAndDecodesItsAnswer) {
  struct Case {
    std::string name;
    // Makes the call and reduces its typed response to a string, which lets operations with
    // different response types share one table.
    Call call;
    // The target is what the service received, so the path is still escaped and the query is
    // included.
    std::string method, target;
    nlohmann::json body;  // null: no body and no Content-Type
    Answer answer;
    // The text Sum is expected to build from the answer.
    std::string want;
    // Comes last so that a row may leave it out; the manifest and blob rows set their own type.
    std::string accept = "application/json";
  };
  // These records are declared outside the table because the lambdas capture them by reference;
  // they have to live until the loop has run.
  sh::AddTags tags;
  tags.RevisionDigest = "sha256:abc";
  tags.Tags = std::vector<std::string>{"latest", "stable"};
  // Overlays stays empty here. The expected body has no "overlays" key, while the later row with
  // absent Inputs expects "inputs" to be written as null.
  sh::RemoteSource remote;
  remote.Inputs = std::vector<sh::RemoteDocument>{{.RegistryURL = "registry.test/a/b/in"}};
  remote.Output.RegistryURL = "registry.test/a/b/out";
  sh::PreflightRequest preflight;
  preflight.NamespaceName = "pets";
  // Left at its defaults on purpose: the expected body still has all four keys, each with an empty
  // string.
  op::CreateSchemaStoreItemRequestBody item;
  op::GetSchemaStoreItemRequestBody byID;
  byID.ID = "i1";
  // A record without an ID is sent as {}, which differs from passing nullptr, where no body is
  // sent at all. Both have a row below.
  op::GetSchemaStoreItemRequestBody noID;
  const std::vector<Case> cases = {
      {"namespaces",
       [](pc::Vantorel& c) {
         // Each has_value prints as 0 or 1, so "archived=0" in the expected text means that the
         // key missing from the JSON decoded as absent and not as a default value.
         return Sum(c.Artifacts->GetNamespaces(Bg()), [](const op::GetNamespacesResponse& r) {
           const auto& ns = r.GetNamespacesResponse->Items->at(0);
           return ns.Name + " archived=" + std::to_string(ns.ArchivedAt.has_value()) +
                  " public=" + std::to_string(ns.Public.has_value()) +
                  " composite=" + std::to_string(ns.CompositeSpecMetadata.has_value()) +
                  " latest=" + std::to_string(ns.LatestRevisionMetadata.has_value());
         });
       },
       "GET", "/v1/artifacts/namespaces", nullptr, {.Body = std::string(R"({"items":[)") + kNamespaceJSON + "]}"},
       "200 application/json | pets archived=0 public=0 composite=0 latest=0"},
      {"revisions, first page",
       [](pc::Vantorel& c) {
         // A space in a path parameter is sent as %20. With no page token given, the target has no
         // query string at all.
         return Sum(c.Artifacts->GetRevisions(Bg(), "pets api"), [](const op::GetRevisionsResponse& r) {
           const auto& rev = r.GetRevisionsResponse->Items->at(0);
           return rev.Digest + " " + rev.Tags->at(0) + " " + std::to_string(rev.ContentsMetadata->NumOverlayActions) +
                  " next=" + r.GetRevisionsResponse->NextPageToken;
         });
       },
       "GET", "/v1/artifacts/namespaces/pets%20api/revisions", nullptr,
       {.Body = std::string(R"({"items":[)") + kRevisionJSON + R"(],"next_page_token":"p2"})"},
       "200 application/json | sha256:abc main 2 next=p2"},
      {"revisions, a later page",
       [](pc::Vantorel& c) {
         // In the query a space becomes "+" and "&" becomes %26, so "a b&c" arrives as a+b%26c.
         // The answer {} leaves Items absent, which prints as 0.
         return Sum(c.Artifacts->GetRevisions(Bg(), "pets", "a b&c"), [](const op::GetRevisionsResponse& r) {
           return std::to_string(r.GetRevisionsResponse->Items.has_value());
         });
       },
       "GET", "/v1/artifacts/namespaces/pets/revisions?next_page_token=a+b%26c", nullptr, {.Body = "{}"},
       "200 application/json | 0"},
      {"tags",
       [](pc::Vantorel& c) {
         // The slash inside the name must be sent as %2F; unescaped, "a/b" would read as two path
         // segments.
         return Sum(c.Artifacts->GetTags(Bg(), "a/b"), [](const op::GetTagsResponse& r) {
           return r.GetTagsResponse->Items->at(0).Name + "@" + r.GetTagsResponse->Items->at(0).RevisionDigest;
         });
       },
       "GET", "/v1/artifacts/namespaces/a%2Fb/tags", nullptr,
       {.Body = R"({"items":[{"id":"t","name":"main","namespace_name":"a/b","revision_digest":"sha256:1"}]})"},
       "200 application/json | main@sha256:1"},
      {"post tags, 201 without a body",
       [&](pc::Vantorel& c) { return Sum(c.Artifacts->PostTags(Bg(), tags, "pets")); }, "POST",
       "/v1/artifacts/namespaces/pets/tags", {{"revision_digest", "sha256:abc"}, {"tags", {"latest", "stable"}}},
       {.Status = 201, .ContentType = ""}, "201  | "},
      {"post tags without a record",
       [](pc::Vantorel& c) { return Sum(c.Artifacts->PostTags(Bg(), std::nullopt, "pets")); }, "POST",
       "/v1/artifacts/namespaces/pets/tags", nullptr, {.Status = 204, .ContentType = ""}, "204  | "},
      {"manifest: unknown keys and the config are dropped",
       [](pc::Vantorel& c) {
         // The colon in the reference stays as it is in the path. The answer also has a config
         // object and an annotation the record does not know, and decoding must pass over both.
         return Sum(c.Artifacts->GetManifest(Bg(), {.NamespaceName = "pets",
                                                    .OrganizationSlug = "acme",
                                                    .RevisionReference = "sha256:abc",
                                                    .WorkspaceSlug = "ws"}),
                    [](const op::GetManifestResponse& r) {
                      return r.Manifest->ArtifactType.value_or("-") + " " + r.Manifest->Layers->at(0).Digest.value_or("-") +
                             " " + r.Manifest->Annotations->OrgOpencontainersImageTitle.value_or("-");
                    });
       },
       "GET", "/v1/oci/v2/acme/ws/pets/manifests/sha256:abc", nullptr,
       {.ContentType = "application/vnd.oci.image.manifest.v1+json",
        .Body = R"({"schemaVersion":2,"artifactType":"a","config":{"digest":"sha256:c"},"layers":[{"digest":"sha256:l"}],)"
                R"("annotations":{"org.opencontainers.image.title":"Pets","dev.vantorelapi.bundle.root":"x"}})"},
       "200 application/vnd.oci.image.manifest.v1+json | a sha256:l Pets", "application/vnd.oci.image.manifest.v1+json"},
      {"manifest {}",
       [](pc::Vantorel& c) {
         // Empty parameters leave empty path segments: the three missing names between "v2" and
         // "manifests" give four slashes in a row. The answer {} decodes with both members absent,
         // hence "00".
         return Sum(c.Artifacts->GetManifest(Bg(), {}), [](const op::GetManifestResponse& r) {
           return std::to_string(r.Manifest->SchemaVersion.has_value()) + std::to_string(r.Manifest->Layers.has_value());
         });
       },
       "GET", "/v1/oci/v2////manifests/", nullptr,
       {.ContentType = "application/vnd.oci.image.manifest.v1+json", .Body = "{}"},
       "200 application/vnd.oci.image.manifest.v1+json | 00", "application/vnd.oci.image.manifest.v1+json"},
      {"blob without a content type",
       [](pc::Vantorel& c) {
         // A blob answer is accepted without a content type, whereas the revisions operation
         // refuses one in AnswersThatFail. The brackets make the empty content visible.
         return Sum(c.Artifacts->GetBlob(Bg(), {.Digest = "sha256:e"}),
                    [](const op::GetBlobResponse& r) { return "[" + Drain(*r.Blob) + "]"; });
       },
       "GET", "/v1/oci/v2////blobs/sha256:e", nullptr, {.ContentType = ""}, "200  | []", "application/octet-stream"},
      {"blob handed over unread",
       [](pc::Vantorel& c) {
         // The body has a zero byte in the middle, so both strings are built with the length 6;
         // without it they would end after the fourth byte. Drain then shows that the bytes come
         // through unchanged.
         return Sum(c.Artifacts->GetBlob(Bg(), {.Digest = "sha256:d", .NamespaceName = "n", .OrganizationSlug = "o",
                                                .WorkspaceSlug = "w"}),
                    [](const op::GetBlobResponse& r) { return Drain(*r.Blob); });
       },
       "GET", "/v1/oci/v2/o/w/n/blobs/sha256:d", nullptr,
       {.ContentType = "application/octet-stream", .Body = std::string("PK\x03\x04\x00z", 6)},
       "200 application/octet-stream | " + std::string("PK\x03\x04\x00z", 6), "application/octet-stream"},
      {"preflight",
       [&](pc::Vantorel& c) {
         // The record is passed by pointer here, because the operation also accepts a null pointer
         // for "no body", as the next row does.
         return Sum(c.Artifacts->Preflight(Bg(), &preflight), [](const op::PreflightResponse& r) {
           return r.PreflightToken->AuthToken.value_or("absent");
         });
       },
       "POST", "/v1/artifacts/preflight", {{"namespace_name", "pets"}}, {.Body = R"({"auth_token":"t"})"},
       "200 application/json | t"},
      {"preflight without a record, {} answered",
       [](pc::Vantorel& c) {
         // A null record sends neither a body nor a Content-Type. The {} in the answer leaves
         // AuthToken absent, which must not turn into an empty string.
         return Sum(c.Artifacts->Preflight(Bg(), nullptr), [](const op::PreflightResponse& r) {
           return r.PreflightToken->AuthToken.value_or("absent");
         });
       },
       "POST", "/v1/artifacts/preflight", nullptr, {.Body = "{}"}, "200 application/json | absent"},
      {"remote source create: no overlays key for an empty list, HTML answer",
       [&](pc::Vantorel& c) { return Sum(c.Artifacts->CreateRemoteSource(Bg(), &remote)); }, "POST",
       "/v1/artifacts/remote_sources",
       {{"inputs", {{{"registry_url", "registry.test/a/b/in"}}}}, {"output", {{"registry_url", "registry.test/a/b/out"}}}},
       {.ContentType = "text/html", .Body = "<p>ok</p>"}, "200 text/html | "},
      {"remote source create: absent inputs are null",
       [](pc::Vantorel& c) {
         // With nothing set, "inputs" is written as null and the output is still written with an
         // empty registry_url.
         sh::RemoteSource empty;
         return Sum(c.Artifacts->CreateRemoteSource(Bg(), &empty));
       },
       "POST", "/v1/artifacts/remote_sources", {{"inputs", nullptr}, {"output", {{"registry_url", ""}}}},
       {.Status = 201, .ContentType = ""}, "201  | "},
      {"remote source create without a record",
       [](pc::Vantorel& c) { return Sum(c.Artifacts->CreateRemoteSource(Bg(), nullptr)); }, "POST",
       "/v1/artifacts/remote_sources", nullptr, {.Status = 201, .ContentType = ""}, "201  | "},
      {"remote sources of a namespace",
       [](pc::Vantorel& c) {
         // Here the namespace travels in the query and not in the path, so the space becomes "+".
         // The text "00[]" stands for absent inputs, no overlays and an empty output URL.
         return Sum(c.Artifacts->ListRemoteSources(Bg(), "a b&c"), [](const op::ListRemoteSourcesResponse& r) {
           return std::to_string(r.RemoteSource->Inputs.has_value()) + std::to_string(!r.RemoteSource->Overlays.empty()) +
                  "[" + r.RemoteSource->Output.RegistryURL + "]";
         });
       },
       "GET", "/v1/artifacts/remote_sources?namespace_name=a+b%26c", nullptr, {.Body = "{}"},
       "200 application/json | 00[]"},
      {"archive: an absent flag is sent as true",
       [](pc::Vantorel& c) { return Sum(c.Artifacts->SetArchived(Bg(), op::ArchiveNamespaceRequestBody{}, "a/b")); },
       "POST", "/v1/artifacts/namespaces/a%2Fb/archive", {{"archived", true}}, {.Status = 204, .ContentType = ""},
       "204  | "},
      {"archive false",
       [](pc::Vantorel& c) {
         // A false given by the caller must survive; the row before shows that an absent flag is
         // sent as true.
         return Sum(c.Artifacts->SetArchived(Bg(), op::ArchiveNamespaceRequestBody{.Archived = false}, "n"));
       },
       "POST", "/v1/artifacts/namespaces/n/archive", {{"archived", false}}, {.ContentType = "text/html", .Body = "<p>"},
       "200 text/html | "},
      {"visibility false is written",
       [](pc::Vantorel& c) { return Sum(c.Artifacts->SetVisibility(Bg(), op::SetVisibilityRequestBody{}, "n")); },
       "POST", "/v1/artifacts/namespaces/n/visibility", {{"public", false}}, {.Status = 204, .ContentType = ""},
       "204  | "},
      {"visibility without a record",
       [](pc::Vantorel& c) { return Sum(c.Artifacts->SetVisibility(Bg(), std::nullopt, "n")); }, "POST",
       "/v1/artifacts/namespaces/n/visibility", nullptr, {.Status = 204, .ContentType = ""}, "204  | "},
      {"changes report URL, escaped checksum",
       [](pc::Vantorel& c) {
         // The checksum is a path parameter, so its slash is escaped too, and the unknown key "x"
         // in the answer is passed over.
         return Sum(c.Reports->GetChangesReportSignedURL(Bg(), "a/b"), [](const op::GetChangesReportSignedURLResponse& r) {
           return r.SignedAccess->URL;
         });
       },
       "GET", "/v1/reports/changes/a%2Fb", nullptr, {.Body = R"({"url":"https://r.test/1","x":2})"},
       "200 application/json | https://r.test/1"},
      {"linting report URL",
       [](pc::Vantorel& c) {
         // The missing "url" decodes to an empty string, not to an error; the brackets show it.
         return Sum(c.Reports->GetLintingReportSignedURL(Bg(), "abc"), [](const op::GetLintingReportSignedURLResponse& r) {
           return "[" + r.SignedAccess->URL + "]";
         });
       },
       "GET", "/v1/reports/linting/abc", nullptr, {.Body = "{}"}, "200 application/json | []"},
      {"schema store create sends every member",
       [&](pc::Vantorel& c) {
         // Format is an enumerated value, so str() is needed to print it.
         return Sum(c.SchemaStore->CreateSchemaStoreItem(Bg(), item), [](const op::CreateSchemaStoreItemResponse& r) {
           return r.SchemaStoreItem->ID + " " + r.SchemaStoreItem->Format.str();
         });
       },
       "POST", "/v1/schema_store", {{"format", ""}, {"packageName", ""}, {"sdkClassname", ""}, {"spec", ""}},
       {.Body = kItemJSON}, "200 application/json | i1 yaml"},
      {"schema store item by id (a GET with a body)",
       [&](pc::Vantorel& c) {
         // The id goes in the body of a GET, which the loop below can check by its length only.
         return Sum(c.SchemaStore->GetSchemaStoreItem(Bg(), &byID), [](const op::GetSchemaStoreItemResponse& r) {
           return r.SchemaStoreItem->SDKClassname;
         });
       },
       "GET", "/v1/schema_store", {{"id", "i1"}}, {.Body = kItemJSON}, "200 application/json | Pets"},
      {"schema store item without an id",
       [&](pc::Vantorel& c) { return Sum(c.SchemaStore->GetSchemaStoreItem(Bg(), &noID)); }, "GET", "/v1/schema_store",
       nlohmann::json::object(), {.Body = kItemJSON}, "200 application/json | "},
      {"schema store item without a record",
       [](pc::Vantorel& c) { return Sum(c.SchemaStore->GetSchemaStoreItem(Bg(), nullptr)); }, "GET", "/v1/schema_store",
       nullptr, {.Body = kItemJSON}, "200 application/json | "},
      {"activate",
       [](pc::Vantorel& c) { return Sum(c.Subscriptions->ActivateSubscriptionNamespace(Bg(), "pets", "s/1")); }, "POST",
       "/v1/subscriptions/s%2F1/pets/activate", nullptr, {.Status = 204, .ContentType = ""}, "204  | "},
      {"ignore, HTML answer",
       [](pc::Vantorel& c) { return Sum(c.Subscriptions->IgnoreSubscriptionNamespace(Bg(), "pets", "s1")); }, "POST",
       "/v1/subscriptions/s1/pets/ignore", nullptr, {.ContentType = "text/html", .Body = "<p>"}, "200 text/html | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer must be scripted before the call, since the call sends its request at once.
    service_.Script({c.answer});
    // The service keeps the requests of earlier rows, so the count is taken first and one more is
    // expected afterwards.
    std::size_t before = service_.Requests().size();
    Summary got = c.call(client_);
    // An ASSERT ends the whole test, so the rows after a failing one are not run. Here it also
    // keeps *got from being read when there is no value.
    ASSERT_TRUE(got) << ErrorText(got.error());
    EXPECT_EQ(*got, c.want);
    auto requests = service_.Requests();
    // Exactly one more request: a repeated attempt or an extra call would show up here.
    ASSERT_EQ(requests.size(), before + 1);
    const auto& req = requests.back();
    EXPECT_EQ(req.Method, c.method);
    EXPECT_EQ(req.Target, c.target);
    EXPECT_EQ(req.Header.Get("Accept"), c.accept);
    EXPECT_EQ(req.Header.Get("x-api-key"), "k-123");
    // A null body in the row means none was sent. The row with an empty JSON object is not null
    // and goes to the other branch, where {} has to be sent with its content type.
    if (c.body.is_null()) {
      EXPECT_EQ(req.Body, "");
      EXPECT_EQ(req.Header.Get("Content-Type"), "");
    } else {
      EXPECT_EQ(req.Header.Get("Content-Type"), "application/json");
      // For {"id":"i1"} the length is 11, and for {} it is 2. The check holds only while the
      // client writes JSON as compactly as dump() does.
      if (req.Method == "GET") {
        // The test server does not read the body of a GET; its length tells what was sent.
        EXPECT_EQ(req.Header.Get("Content-Length"), std::to_string(c.body.dump().size()));
      } else {
        // With false as the third argument a malformed body gives a discarded value instead of an
        // exception, and so fails the comparison. Comparing parsed values leaves the order of keys
        // out of it.
        EXPECT_EQ(nlohmann::json::parse(req.Body, nullptr, false), c.body) << req.Body;
      }
    }
  }
}

// Checks which kind of error an answer leads to. The rows cover typed error records, undeclared
// content types, error statuses declared without content, and JSON that does not fit the record.
TEST_F(RegistryOperations, AnswersThatFail) {
  struct Case {
    std::string name;
    Call call;
    Answer answer;
    // Only the start is compared, so a row can stop before details such as a JSON parser's
    // message.
    std::string want;  // the start of the error's text
  };
  // The calls are shared by several rows and send as little as they can, since here only the
  // answer matters.
  auto revisions = [](pc::Vantorel& c) { return Sum(c.Artifacts->GetRevisions(Bg(), "pets")); };
  auto manifest = [](pc::Vantorel& c) { return Sum(c.Artifacts->GetManifest(Bg(), {})); };
  auto blob = [](pc::Vantorel& c) { return Sum(c.Artifacts->GetBlob(Bg(), {})); };
  auto tags = [](pc::Vantorel& c) { return Sum(c.Artifacts->PostTags(Bg(), std::nullopt, "n")); };
  auto remote = [](pc::Vantorel& c) { return Sum(c.Artifacts->ListRemoteSources(Bg(), "n")); };
  auto archive = [](pc::Vantorel& c) { return Sum(c.Artifacts->SetArchived(Bg(), std::nullopt, "n")); };
  // The file needs a name: with an empty one the call fails before anything is sent, and the
  // scripted answer would never be reached.
  auto upload = [](pc::Vantorel& c) {
    op::UploadReportRequestBody body;
    body.File.FileName = "x.html";
    body.File.Content = support::reflect::AnyValue(std::string("abc"));
    return Sum(c.Reports->UploadReport(Bg(), body));
  };
  auto item = [](pc::Vantorel& c) { return Sum(c.SchemaStore->GetSchemaStoreItem(Bg(), nullptr)); };
  auto activate = [](pc::Vantorel& c) { return Sum(c.Subscriptions->ActivateSubscriptionNamespace(Bg(), "n", "s")); };
  // This body fits the typed error record, so it decodes to "Error not found 404" wherever the
  // operation declares that record. The upload row sends the same body and gets an SDKError that
  // quotes it raw.
  const std::string notFound = R"({"message":"not found","status_code":404})";
  const std::vector<Case> cases = {
      {"revisions 404 JSON", revisions, {.Status = 404, .Body = notFound}, "Error not found 404"},
      {"revisions: a metadata type outside its values", revisions,
       {.Body = R"({"items":[{"contents_metadata":{"type":"OPENAPI_OTHER"}}]})"},
       "error unmarshalling json response body"},
      {"revisions: 200 without a content type", revisions, {.ContentType = ""},
       "SDKError unknown content-type received:  200 body="},
      {"manifest as application/json", manifest, {.Body = "{}"},
       "SDKError unknown content-type received: application/json 200 body={}"},
      {"manifest 404 JSON", manifest, {.Status = 404, .Body = notFound}, "Error not found 404"},
      {"blob as application/json", blob, {.Body = "{}"},
       "SDKError unknown content-type received: application/json 200 body={}"},
      {"post tags 400 JSON", tags, {.Status = 400, .Body = R"({"message":"bad","status_code":400})"}, "Error bad 400"},
      {"post tags 500", tags, {.Status = 500, .Body = "x"}, "SDKError API error occurred 500 body=x"},
      {"remote sources: an array", remote, {.Body = "[]"}, "error unmarshalling json response body"},
      {"archive 403 JSON", archive, {.Status = 403, .Body = R"({"message":"no","status_code":403})"}, "Error no 403"},
      {"archive 409 text", archive, {.Status = 409, .ContentType = "text/plain", .Body = "busy"},
       "SDKError unknown content-type received: text/plain 409 body=busy"},
      {"upload 404 JSON is no typed error", upload, {.Status = 404, .Body = notFound},
       "SDKError API error occurred 404 body=" + notFound},
      {"schema store: an unknown format", item, {.Body = R"({"format":"xml"})"},
       "error unmarshalling json response body: invalid value for Format: xml"},
      {"schema store 404 JSON", item, {.Status = 404, .Body = notFound}, "Error not found 404"},
      {"activate 404 JSON", activate, {.Status = 404, .Body = notFound}, "Error not found 404"},
      {"activate 404 HTML", activate, {.Status = 404, .ContentType = "text/html", .Body = "<p>"},
       "SDKError unknown content-type received: text/html 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.Script({c.answer});
    Summary got = c.call(client_);
    // When a call succeeds against expectation, its summary is printed to show what was decoded.
    ASSERT_FALSE(got) << *got;
    // The text is cut to the length of want before comparing. If it is shorter than want, substr
    // returns all of it and the comparison fails.
    EXPECT_EQ(ErrorText(got.error()).substr(0, c.want.size()), c.want) << ErrorText(got.error());
  }
}

// Uploads a report twice over, through a 503 and its retry, and inspects the multipart form of the
// second attempt. It then sends a form without a kind, and last one that is refused before
// sending.
TEST_F(RegistryOperations, ReportUploadForm) {
  op::UploadReportRequestBody body;
  body.Data.Type = sh::Type("linting");
  body.File.FileName = "x.html";
  body.File.Content = support::reflect::AnyValue(std::string("abc"));
  // The waits between attempts run on the fixture's fake clock, so these intervals do not slow the
  // test.
  pc::retry::Config retries{.Strategy = "backoff",
                            .Backoff = pc::retry::BackoffStrategy{
                                .InitialInterval = 10, .MaxInterval = 100, .Exponent = 1.5, .MaxElapsedTime = 1000}};
  std::vector<op::Option> options{op::WithRetries(retries)};
  // Two answers are queued: the 503 makes the first attempt fail, and the second attempt gets the
  // URL.
  service_.Script({{.Status = 503, .Body = "{}"}, {.Body = R"({"url":"https://r.test/x"})"}});
  auto res = client_.Reports->UploadReport(Bg(), body, options);
  ASSERT_TRUE(res) << ErrorText(res.error());
  EXPECT_EQ(res->UploadedReport->URL, "https://r.test/x");
  auto reqs = service_.Requests();
  // This must stop the test on a mismatch, because both elements are indexed below.
  ASSERT_EQ(reqs.size(), 2u);
  // Every attempt sends the same form, boundary included.
  EXPECT_EQ(reqs[0].Header.Get("Content-Type"), reqs[1].Header.Get("Content-Type"));
  const std::string type = reqs[1].Header.Get("Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  // The boundary is cut off by the length of this prefix, so the prefix has to be confirmed first.
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  const std::string boundary = type.substr(prefix.size());
  // The boundary is random-looking text of fixed form, so its length and its alphabet of
  // lower-case hex digits are checked, not its value.
  EXPECT_EQ(boundary.size(), 60u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos);
  const auto& parts = reqs[1].Parts;
  ASSERT_EQ(parts.size(), 2u);
  // The order of the parts counts: the JSON part comes first and the file second.
  EXPECT_EQ(parts[0].Name, "data");
  EXPECT_EQ(parts[0].Content, R"({"type":"linting"})");
  EXPECT_EQ(parts[1].Name, "file");
  EXPECT_EQ(parts[1].FileName, "x.html");
  // The type does not follow the file name: "x.html" is still sent as application/octet-stream.
  EXPECT_EQ(parts[1].ContentType, "application/octet-stream");
  EXPECT_EQ(parts[1].Content, "abc");

  // With no kind the data part is {}; an empty file name fails before anything is sent.
  op::UploadReportRequestBody bare;
  bare.File.FileName = "r.html";
  bare.File.Content = support::reflect::AnyValue(std::string("<p>"));
  service_.Script({{.Body = "{}"}});
  auto plain = client_.Reports->UploadReport(Bg(), bare);
  ASSERT_TRUE(plain) << ErrorText(plain.error());
  EXPECT_EQ(plain->UploadedReport->URL, "");
  // back() is the newest request; the two from the retried upload are still in the list.
  EXPECT_EQ(service_.Requests().back().Parts.at(0).Content, "{}");
  // The same record is used again with only the name cleared, so the name alone accounts for the
  // refusal.
  bare.File.FileName = "";
  std::size_t before = service_.Requests().size();
  auto refused = client_.Reports->UploadReport(Bg(), bare);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Message().starts_with("error serializing request body: invalid multipart/form-data file"))
      << refused.error().Message();
  // An unchanged count shows that the error came from building the body and not from the service.
  EXPECT_EQ(service_.Requests().size(), before);
}

}  // namespace registry_ops_test
