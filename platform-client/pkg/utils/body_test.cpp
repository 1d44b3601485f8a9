#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdlib>
#include <mutex>

#include "platform-client/pkg/utils/utils.h"

namespace body_test {

namespace u = platform_client::utils;
namespace rf = support::reflect;
namespace http = support::http;

const bool kNoProxy = [] {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  return true;
}();

struct Events {
  std::optional<std::vector<std::string>> RequestBody;
  std::optional<std::string> WorkspaceID;
};
VANTOREL_RECORD(Events, "operations.Events", VANTOREL_FIELD(RequestBody, "request:\"mediaType=application/json\""),
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

struct Report {
  std::string Type;
  std::string Html;
};
VANTOREL_RECORD(Report, "shared.Report", VANTOREL_FIELD(Type, "json:\"type\""), VANTOREL_FIELD(Html, "json:\"html\""));

struct File {
  std::string Content;
  std::string FileName;
};
VANTOREL_RECORD(File, "operations.File", VANTOREL_FIELD(Content, "multipartForm:\"content\""),
                VANTOREL_FIELD(FileName, "multipartForm:\"name=fileName\""));

struct Upload {
  Report Data;
  File Upload;
  std::optional<std::vector<std::string>> Tags;
  std::optional<std::string> Note;
};
VANTOREL_RECORD(Upload, "operations.UploadReportRequestBody", VANTOREL_FIELD(Data, "multipartForm:\"name=data,json\""),
                VANTOREL_FIELD(Upload, "multipartForm:\"file,name=file\""),
                VANTOREL_FIELD(Tags, "multipartForm:\"name=tags\""), VANTOREL_FIELD(Note, "multipartForm:\"name=note\""));

struct UploadRequest {
  std::optional<Upload> RequestBody;
};
VANTOREL_RECORD(UploadRequest, "operations.UploadRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=multipart/form-data\""));

struct FormBody {
  std::optional<std::vector<std::string>> List;
  std::optional<std::string> Name;
  std::optional<Report> Doc;
};
VANTOREL_RECORD(FormBody, "operations.FormBody", VANTOREL_FIELD(List, "form:\"name=list,explode=false\""),
                VANTOREL_FIELD(Name, "form:\"name=name\""), VANTOREL_FIELD(Doc, "form:\"name=doc,json\""));

support::Result<u::SerializedBody> Serialize(auto& req, std::string_view field, std::string_view method,
                                             bool optional = false, std::string_view tag = "") {
  return u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(req), false, optional, field, method, tag);
}

TEST(PlatformBody, JSONBodies) {
  Events e;
  auto null = Serialize(e, "RequestBody", "json");
  ASSERT_TRUE(null) << null.error().Message();
  EXPECT_EQ(*null->Bytes, "null");
  EXPECT_EQ(null->ContentType, "application/json");
  e.RequestBody = std::vector<std::string>{};
  EXPECT_EQ(*Serialize(e, "RequestBody", "json")->Bytes, "[]");
  e.RequestBody = std::vector<std::string>{"<a>"};
  EXPECT_EQ(*Serialize(e, "RequestBody", "json")->Bytes, R"(["\u003ca\u003e"])");
  // An optional body that is absent sends nothing.
  Events optional;
  auto none = Serialize(optional, "RequestBody", "json", true);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->Present());
  // The record itself is the body when it has no such field.
  Report r{"changes", ""};
  auto whole = Serialize(r, "Report", "json");
  EXPECT_EQ(*whole->Bytes, R"({"type":"changes","html":""})");
  std::optional<Report> missing;
  auto required = u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(missing), false, false, "Report", "json", "");
  ASSERT_TRUE(required);
  EXPECT_EQ(*required->Bytes, "null");
}

TEST(PlatformBody, OtherMediaTypes) {
  std::string text = "plain words";
  auto plain = u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(text), false, false, "Body", "string", "");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain->Bytes, "plain words");
  EXPECT_EQ(plain->ContentType, "text/plain");
  auto vnd = u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(text), false, false, "Body", "raw", "");
  EXPECT_EQ(*vnd->Bytes, "plain words");
  std::int64_t number = 3;
  auto wrong = u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(number), false, false, "Body", "raw", "");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Message(),
            "error serializing request body: invalid request body type int64 for mediaType application/octet-stream");
  struct Vnd {};
  std::vector<std::string> list{"x"};
  EXPECT_TRUE(RE2::PartialMatch("application/vnd.x+json", R"((application|text)\/.*?\+*json.*)"));
  FormBody form;
  form.List = std::vector<std::string>{"a", "b"};
  form.Name = "n m";
  form.Doc = Report{"t", ""};
  auto encoded = Serialize(form, "Form", "form");
  ASSERT_TRUE(encoded) << encoded.error().Message();
  EXPECT_EQ(encoded->ContentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(*encoded->Bytes, "doc=%7B%22type%22%3A%22t%22%2C%22html%22%3A%22%22%7D&list=a%2Cb&name=n+m");
  Events required;
  auto absent = u::SerializeRequestBody(support::Context(), rf::AnyRef(), false, false, "RequestBody", "json", "");
  ASSERT_TRUE(absent);  // an absent required JSON body is sent as null
  EXPECT_EQ(*absent->Bytes, "null");
  auto nothing = u::SerializeRequestBody(support::Context(), rf::AnyRef(), false, true, "RequestBody", "raw", "");
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->Present());
  auto missing = u::SerializeRequestBody(support::Context(), rf::AnyRef(), true, false, "RequestBody", "unknown", "");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing->Bytes, "");
}

TEST(PlatformBody, MultipartReadBackByTheServersOwnParser) {
  std::mutex mu;
  http::ServerRequest got;
  auto server = http::Server::Start([&](const http::ServerRequest& req, http::ServerResponse&) {
    std::lock_guard lock(mu);
    got = req;
  });
  ASSERT_TRUE(server) << server.error().Message();
  UploadRequest req;
  req.RequestBody = Upload{{"changes", "<b>"}, {std::string("bin\0ary\r\n--x", 12), "re\"port.bin"},
                           std::vector<std::string>{"one", "two"}, "a note"};
  auto body = Serialize(req, "RequestBody", "multipart");
  ASSERT_TRUE(body) << body.error().Message();
  std::string boundary;
  ASSERT_TRUE(RE2::FullMatch(body->ContentType, "multipart/form-data; boundary=([0-9a-f]{60})", &boundary)) << body->ContentType;
  EXPECT_EQ(body->Bytes->rfind("--" + boundary + "\r\n", 0), 0u);
  EXPECT_TRUE(body->Bytes->ends_with("\r\n--" + boundary + "--\r\n"));

  http::Client client({.Timeout = std::chrono::seconds(5)});
  http::Request out{.Method = "POST", .URL = (*server)->URL() + "/v1/reports", .Body = *body->Bytes};
  out.Header.Set("Content-Type", body->ContentType);
  auto res = client.Do(out);
  ASSERT_TRUE(res) << res.error().Message();
  std::lock_guard lock(mu);
  ASSERT_EQ(got.Parts.size(), 5u);
  EXPECT_EQ(got.Parts[0].Name, "data");
  EXPECT_EQ(got.Parts[0].Content, R"({"type":"changes","html":"\u003cb\u003e"})");
  EXPECT_EQ(got.Parts[0].ContentType, "");
  EXPECT_EQ(got.Parts[0].FileName, "");
  EXPECT_EQ(got.Parts[1].Name, "file");
  EXPECT_EQ(got.Parts[1].ContentType, "application/octet-stream");
  EXPECT_EQ(got.Parts[1].FileName, "re\\\"port.bin");
  EXPECT_EQ(got.Parts[1].Content, std::string("bin\0ary\r\n--x", 12));
  EXPECT_EQ(got.Parts[2].Name, "tags[]");
  EXPECT_EQ(got.Parts[2].Content, "one");
  EXPECT_EQ(got.Parts[3].Name, "tags[]");
  EXPECT_EQ(got.Parts[3].Content, "two");
  EXPECT_EQ(got.Parts[4].Name, "note");
  EXPECT_EQ(got.Parts[4].Content, "a note");
  // The file name's quote is escaped on the wire.
  EXPECT_NE(body->Bytes->find(R"(filename="re\"port.bin")"), std::string::npos);
}

TEST(PlatformBody, MultipartFileErrors) {
  UploadRequest req;
  req.RequestBody = Upload{{"t", ""}, {"bytes", ""}, std::nullopt, std::nullopt};
  auto noName = Serialize(req, "RequestBody", "multipart");
  ASSERT_FALSE(noName);
  EXPECT_EQ(noName.error().Message(), "error serializing request body: invalid multipart/form-data file");
  EXPECT_NE(*u::RandomBoundary(), *u::RandomBoundary());
}

}  // namespace body_test
