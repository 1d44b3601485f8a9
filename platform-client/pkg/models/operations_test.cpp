// Operation records sent through the runtime's call sequence to a fake service on 127.0.0.1,
// and response bodies decoded into them.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform-client/pkg/models/operations/integrations.h"
#include "platform-client/pkg/models/operations/registry.h"
#include "platform-client/vantorel.h"
#include "support/http/http.h"

namespace operations_test {

namespace pc = platform_client;
namespace operations = platform_client::operations;
namespace shared = platform_client::shared;
namespace rf = support::reflect;
namespace http = support::http;

// Records every request and answers each with `answer`.
class Service {
 public:
  // The answer is stored before the server starts, since the handler can run as soon as there is a
  // server. The handler captures this, so the object must stay where it was built.
  explicit Service(http::ServerResponse answer) : answer_(std::move(answer)) {
    auto s = http::Server::Start([this](const http::ServerRequest& req, http::ServerResponse& res) {
      // The handler can run on a different thread from the test, so the recording and the answer
      // share one lock with Seen().
      std::lock_guard lock(mu_);
      seen_.push_back(req);
      // Copied and not moved, because the same answer has to serve the next request too.
      res = answer_;
    });
    EXPECT_TRUE(s) << (s ? "" : s.error().Message());
    // On failure server_ stays null and URL() falls back to a fixed address, so a test reports
    // errors instead of dereferencing null.
    if (s) server_ = std::move(*s);
  }
  // Returns a copy made under the lock, so callers can inspect it while the server keeps running.
  std::vector<http::ServerRequest> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::string URL() const { return server_ ? server_->URL() : "http://127.0.0.1:1"; }

 private:
  std::mutex mu_;
  http::ServerResponse answer_;
  std::vector<http::ServerRequest> seen_;
  // Declared last and therefore destroyed first: the server goes away before the mutex, answer and
  // list that its handler uses.
  std::unique_ptr<http::Server> server_;
};

http::ServerResponse JSONAnswer(std::string body) {
  http::ServerResponse r;
  r.Header.Set("Content-Type", "application/json");
  r.Body = std::move(body);
  return r;
}

// A GET with query parameters; `decode`: its 200 JSON body is decoded.
pc::OperationDescriptor Get(std::string path, bool decode) {
  // Designated initialisers must follow the declaration order of the descriptor's members.
  pc::OperationDescriptor op{.Method = "GET", .PathTemplate = std::move(path), .OperationID = "op", .HasQuery = true};
  // The 200 entry has to stay first, because the next line adds the JSON decoding to Responses[0].
  op.Responses = {{"200", {}}, {"4XX", {}}, {"5XX", {}}};
  if (decode) op.Responses[0].Contents = {{"application/json", pc::Decoding::JSONModel}};
  return op;
}

TEST(PlatformOperationRecords, QueriesAndPathsReachTheService) {
  // The undeclared key "extra" is there on purpose: decoding has to ignore it.
  Service svc(JSONAnswer(R"([{"id":"e1","interaction_type":"CLI_EXEC","success":false,"extra":1}])"));
  pc::Vantorel client = pc::New({pc::WithServerURL(svc.URL()), pc::WithWorkspaceID("ws")});
  // A reference into the client, so the client must outlive the calls below.
  const pc::sdkConfiguration& config = client.Events->Configuration();

  operations::SearchWorkspaceEventsRequest search;
  // An explicit false in an optional has to reach the query as success=false; it must not be
  // dropped as if unset.
  search.Success = false;
  search.Limit = 2;
  search.ExecutionID = "x y";
  // The search itself names no workspace, so {workspace_id} is filled from here and becomes ws.
  operations::SearchWorkspaceEventsGlobals globals{config.Globals.WorkspaceID};
  operations::SearchWorkspaceEventsResponse res;
  // The callback returns the place a decoded body is written to, here the payload member of the
  // response record.
  auto r = pc::RunOperation(config, {}, Get("/v1/workspace/{workspace_id}/events", true), rf::AnyRef::Of(search),
                            rf::AnyRef::Of(globals), [&](std::size_t) { return rf::AnyRef::Of(res.CliEventBatch); }, {});
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_TRUE(res.GetCliEventBatch().has_value());
  ASSERT_EQ(res.GetCliEventBatch()->size(), 1u);
  EXPECT_EQ((*res.CliEventBatch)[0].InteractionType.str(), "CLI_EXEC");

  operations::GetCodeSamplesRequest samples;
  samples.RegistryURL = "registry/ns";
  // A list is sent by repeating the key for each element, not as one joined value.
  samples.OperationIds = std::vector<std::string>{"listPets", "getPet"};
  // This path has no placeholder and the body is not decoded, so empty references serve for the
  // globals and the target.
  auto r2 = pc::RunOperation(config, {}, Get("/v1/code_sample", false), rf::AnyRef::Of(samples), rf::AnyRef(),
                             [&](std::size_t) { return rf::AnyRef(); }, {});
  ASSERT_TRUE(r2) << r2.error().Message();

  // The calls ran one after the other, so seen[0] is the search and seen[1] the code samples.
  auto seen = svc.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Path, "/v1/workspace/ws/events");
  // Keys are expected in alphabetical order although success was set first, and the space in "x y"
  // becomes a plus sign.
  EXPECT_EQ(seen[0].Target, "/v1/workspace/ws/events?execution_id=x+y&limit=2&success=false");
  EXPECT_EQ(seen[1].Target, "/v1/code_sample?operation_ids=listPets&operation_ids=getPet&registry_url=registry%2Fns");
}

TEST(PlatformOperationRecords, AReportUploadIsTwoMultipartParts) {
  Service svc(JSONAnswer(R"({"url":"https://reports.test/r1"})"));
  pc::Vantorel client = pc::New({pc::WithServerURL(svc.URL())});
  const pc::sdkConfiguration& config = client.Reports->Configuration();

  operations::UploadReportRequestBody upload;
  upload.Data.Type = shared::Type("linting");
  upload.File.FileName = "report.json";
  upload.File.Content = rf::AnyValue(std::string(R"({"findings":[]})"));
  // The record passed with this descriptor is the body itself rather than a wrapper holding a body
  // field. The 2XX entry covers the service's 200 answer.
  pc::OperationDescriptor op{.Method = "POST",
                             .PathTemplate = "/v1/reports",
                             .OperationID = "uploadReport",
                             .HasBody = true,
                             .BodyField = "Request",
                             .BodyMethod = "multipart",
                             .BodyTag = "request:\"mediaType=multipart/form-data\"",
                             .Responses = {{"2XX", {{"application/json", pc::Decoding::JSONModel}}}, {"4XX", {}}, {"5XX", {}}}};
  operations::UploadReportResponse res;
  auto r = pc::RunOperation(config, {}, op, rf::AnyRef::Of(upload), rf::AnyRef(),
                            [&](std::size_t) { return rf::AnyRef::Of(res.UploadedReport); }, {});
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_TRUE(res.GetUploadedReport());
  EXPECT_EQ(res.UploadedReport->URL, "https://reports.test/r1");

  auto seen = svc.Seen();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].Parts.size(), 2u);
  // Order matters to these checks: the record part comes first as JSON text, then the file with
  // its name and its content unchanged.
  EXPECT_EQ(seen[0].Parts[0].Name, "data");
  EXPECT_EQ(seen[0].Parts[0].Content, R"({"type":"linting"})");
  EXPECT_EQ(seen[0].Parts[1].Name, "file");
  EXPECT_EQ(seen[0].Parts[1].FileName, "report.json");
  EXPECT_EQ(seen[0].Parts[1].Content, R"({"findings":[]})");
}

TEST(PlatformOperationRecords, RegistryBodiesAndDefaults) {
  // Returns the error text in place of the JSON, so that a failed comparison shows the reason.
  auto write = [](rf::AnyRef v) {
    auto j = platform_client::utils::MarshalJSON(v, nullptr, true);
    return j ? *j : "error: " + j.error().Message();
  };
  operations::ArchiveNamespaceRequestBody archive;
  // A body nobody touched is written with its default of true, while the explicit false below must
  // survive.
  EXPECT_EQ(write(rf::AnyRef::Of(archive)), R"({"archived":true})");
  archive.Archived = false;
  EXPECT_EQ(write(rf::AnyRef::Of(archive)), R"({"archived":false})");
  operations::ArchiveNamespaceRequestBody read;
  // A false Error means success. Reading {} has to apply the same default as writing does.
  ASSERT_FALSE(platform_client::utils::UnmarshalJSON("{}", rf::AnyRef::Of(read), nullptr, true, false));
  EXPECT_EQ(read.Archived, std::optional<bool>(true));
  // With no record at all there is no default either: the getter gives nullopt, not true.
  EXPECT_FALSE(operations::ArchiveNamespaceRequestBody::GetArchived(nullptr).has_value());
  operations::SetVisibilityRequestBody visibility;
  EXPECT_EQ(write(rf::AnyRef::Of(visibility)), R"({"public":false})");

  // Absent optional bodies send nothing, so the default only applies to a present body.
  operations::ArchiveNamespaceRequest noBody;
  auto none = platform_client::utils::SerializeRequestBody({}, rf::AnyRef::Of(noBody), false, true, "RequestBody", "json", "");
  ASSERT_TRUE(none);
  // Success and "there is a body" are separate results: the call succeeds, yet nothing is to be
  // sent.
  EXPECT_FALSE(none->Present());
  operations::PostTagsRequest noTags;
  auto none2 = platform_client::utils::SerializeRequestBody({}, rf::AnyRef::Of(noTags), false, true, "AddTags", "json", "");
  ASSERT_TRUE(none2);
  EXPECT_FALSE(none2->Present());

  platform_client::utils::Request req;
  req.URL = "https://api.test/v1/ns/revisions";
  operations::GetRevisionsRequest first{"ns", std::nullopt};
  ASSERT_FALSE(platform_client::utils::PopulateQueryParams({}, req, rf::AnyRef::Of(first), rf::AnyRef()));
  // An unset optional leaves the URL exactly as it was, without a trailing question mark, and the
  // namespace name does not end up in the query.
  EXPECT_EQ(req.URL, "https://api.test/v1/ns/revisions");

  operations::CreateSchemaStoreItemRequestBody item;
  // Enumeration values are compared by exact text, so an upper-case YAML is refused, and the error
  // names both the type and the value.
  support::Error err = platform_client::utils::UnmarshalJSON(R"({"format":"YAML"})", rf::AnyRef::Of(item), nullptr, true, false);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("invalid value for Format: YAML"), std::string::npos) << err.Message();
}

}  // namespace operations_test
