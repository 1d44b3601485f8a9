/*
 * Tests how request records become bodies, first by comparing the serialized bytes and then by
 * sending bodies to a local HTTP server and checking what it received. The records at the top
 * carry the tags that steer the serializer, and Serialize wraps them for the call. TrickleReader
 * stands in for a slow source and shows whether anything was read too early. Recorder keeps each
 * request its server gets, so a test sends a body and then looks at the last request. Streams are
 * used up by a send, so each case builds its own.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdlib>
#include <mutex>

#include "platform-client/pkg/types/stream.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/reflect/codec.h"

namespace body_test {

namespace u = platform_client::utils;
namespace rf = support::reflect;
namespace http = support::http;

// Runs during static initialization, before any test, so that a proxy set in the environment
// cannot take requests meant for the local server.
const bool kNoProxy = [] {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  return true;
}();

// Only RequestBody has a request tag; the path parameter must not show up in the serialized body.
struct Events {
  std::optional<std::vector<std::string>> RequestBody;
  std::optional<std::string> WorkspaceID;
};
VANTOREL_RECORD(Events, "operations.Events", VANTOREL_FIELD(RequestBody, "request:\"mediaType=application/json\""),
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

// Has no request tag, so it serves both as a whole JSON body and as a JSON value inside forms.
struct Report {
  std::string Type;
  std::string Html;
};
VANTOREL_RECORD(Report, "shared.Report", VANTOREL_FIELD(Type, "json:\"type\""), VANTOREL_FIELD(Html, "json:\"html\""));

// The in-memory file shape: one field tagged as the content and one whose value becomes the file
// name.
struct File {
  std::string Content;
  std::string FileName;
};
VANTOREL_RECORD(File, "operations.File", VANTOREL_FIELD(Content, "multipartForm:\"content\""),
                VANTOREL_FIELD(FileName, "multipartForm:\"name=fileName\""));

// Each field takes a different path through the multipart encoder: JSON, file, list and plain
// text.
struct Upload {
  Report Data;
  File Upload;
  std::optional<std::vector<std::string>> Tags;
  std::optional<std::string> Note;
};
VANTOREL_RECORD(Upload, "operations.UploadReportRequestBody", VANTOREL_FIELD(Data, "multipartForm:\"name=data,json\""),
                VANTOREL_FIELD(Upload, "multipartForm:\"file,name=file\""),
                VANTOREL_FIELD(Tags, "multipartForm:\"name=tags\""), VANTOREL_FIELD(Note, "multipartForm:\"name=note\""));

// The optional wrapper makes the serializer follow the field to the record inside before it writes
// parts.
struct UploadRequest {
  std::optional<Upload> RequestBody;
};
VANTOREL_RECORD(UploadRequest, "operations.UploadRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=multipart/form-data\""));

// The fields are declared in another order than the expected text, which lists the keys by name.
struct FormBody {
  std::optional<std::vector<std::string>> List;
  std::optional<std::string> Name;
  std::optional<Report> Doc;
};
VANTOREL_RECORD(FormBody, "operations.FormBody", VANTOREL_FIELD(List, "form:\"name=list,explode=false\""),
                VANTOREL_FIELD(Name, "form:\"name=name\""), VANTOREL_FIELD(Doc, "form:\"name=doc,json\""));

// Streams in request records.
struct BlobRequest {
  // The media type differs from the one the "raw" method implies, which shows that the tag
  // decides.
  platform_client::types::Stream RequestBody;
};
VANTOREL_RECORD(BlobRequest, "operations.BlobRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=application/x-tar\""));

// Like File, but the content comes from a source that is read during the send.
struct StreamFile {
  platform_client::types::Stream Content;
  std::string FileName;
};
VANTOREL_RECORD(StreamFile, "operations.StreamFile", VANTOREL_FIELD(Content, "multipartForm:\"content\""),
                VANTOREL_FIELD(FileName, "multipartForm:\"name=fileName\""));

// Note comes after the file so that text has to follow the stream in the body.
struct StreamUpload {
  Report Data;
  StreamFile File;
  std::optional<std::string> Note;
};
VANTOREL_RECORD(StreamUpload, "operations.StreamUpload", VANTOREL_FIELD(Data, "multipartForm:\"name=data,json\""),
                VANTOREL_FIELD(File, "multipartForm:\"file,name=file\""), VANTOREL_FIELD(Note, "multipartForm:\"name=note\""));

struct StreamUploadRequest {
  std::optional<StreamUpload> RequestBody;
};
VANTOREL_RECORD(StreamUploadRequest, "operations.StreamUploadRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=multipart/form-data\""));

// Places a stream among JSON fields, where both encoding and decoding must fail.
struct WithStream {
  std::string Name;
  platform_client::types::Stream Data;
};
VANTOREL_RECORD(WithStream, "operations.WithStream", VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Data, "json:\"data\""));

// A source that gives its bytes a few at a time and counts how much was asked of it.
class TrickleReader final : public http::BodyReader {
 public:
  explicit TrickleReader(std::string bytes, std::size_t step = 7) : bytes_(std::move(bytes)), step_(step) {}
  support::Result<std::size_t> Read(char* out, std::size_t size) override {
    // Gives the smallest of the room offered, the step and what is left, so it returns zero once
    // all bytes are out.
    std::size_t n = std::min({size, step_, bytes_.size() - at_});
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  // Lets a test prove that serializing alone has not touched the source.
  std::size_t Taken() const { return at_; }

 private:
  std::string bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

// Repeats the alphabet, so that bytes lost or out of place usually show up in a comparison:
// Pattern(30) ends in "abcd".
std::string Pattern(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

// A recording server on 127.0.0.1.
struct Recorder {
  // Guards `got`, which the server's handler fills while the test reads it.
  std::mutex mu;
  std::vector<http::ServerRequest> got;
  // Declared last so that it is destroyed first, while the list and mutex used by its handler
  // still exist.
  std::unique_ptr<http::Server> server;
  // The handler captures `this`, so a Recorder must stay where it was built.
  Recorder() {
    auto s = http::Server::Start([this](const http::ServerRequest& req, http::ServerResponse&) {
      std::lock_guard lock(mu);
      got.push_back(req);
    });
    // A fatal assertion cannot be used in a constructor, so the failure is recorded here and each
    // test asserts on `server` before going on.
    EXPECT_TRUE(s) << (s ? "" : s.error().Message());
    if (s) server = std::move(*s);
  }
  // Returns a copy made under the lock, or an empty request if none has arrived.
  http::ServerRequest Last() {
    std::lock_guard lock(mu);
    return got.empty() ? http::ServerRequest{} : got.back();
  }
  // Needs a present body: without a stream, Bytes is read unconditionally. A stream body can be
  // sent only once.
  support::Result<http::Response> Send(const u::SerializedBody& body) {
    http::Request out{.Method = "POST", .URL = server->URL() + "/v1/upload"};
    out.Header.Set("Content-Type", body.ContentType);
    if (body.Stream) {
      out.BodyStream = body.Stream;
      out.BodyLength = body.Length;
    } else {
      out.Body = *body.Bytes;
    }
    return http::Client({.Timeout = std::chrono::seconds(10)}).Do(out);
  }
};

// Passes `nullable` as false throughout. The request is taken by reference because AnyRef points
// at it rather than holding it.
support::Result<u::SerializedBody> Serialize(auto& req, std::string_view field, std::string_view method,
                                             bool optional = false, std::string_view tag = "") {
  return u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(req), false, optional, field, method, tag);
}

TEST(PlatformBody, JSONBodies) {
  Events e;
  // The list is unset but the body is required, so JSON null is sent instead of an error.
  auto null = Serialize(e, "RequestBody", "json");
  ASSERT_TRUE(null) << null.error().Message();
  EXPECT_EQ(*null->Bytes, "null");
  EXPECT_EQ(null->ContentType, "application/json");
  e.RequestBody = std::vector<std::string>{};
  // An empty list is a value, so it must not turn into null as the unset one did.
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
  // Report has no field called "Report", so the lookup fails and the content type comes from the
  // method.
  auto whole = Serialize(r, "Report", "json");
  EXPECT_EQ(*whole->Bytes, R"({"type":"changes","html":""})");
  std::optional<Report> missing;
  // Here the request itself is nil, not one of its fields, and the outcome is the same null body.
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
  // The same text is accepted as raw bytes; only the content type depends on the method.
  auto vnd = u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(text), false, false, "Body", "raw", "");
  EXPECT_EQ(*vnd->Bytes, "plain words");
  std::int64_t number = 3;
  // A number is not text, bytes or a stream, and the raw type offers no encoding for it.
  auto wrong = u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(number), false, false, "Body", "raw", "");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Message(),
            "error serializing request body: invalid request body type int64 for mediaType application/octet-stream");
  struct Vnd {};
  std::vector<std::string> list{"x"};
  // Repeats the expression from JsonPattern to check a suffixed type; the two have to be changed
  // together.
  EXPECT_TRUE(RE2::PartialMatch("application/vnd.x+json", R"((application|text)\/.*?\+*json.*)"));
  FormBody form;
  form.List = std::vector<std::string>{"a", "b"};
  form.Name = "n m";
  form.Doc = Report{"t", ""};
  auto encoded = Serialize(form, "Form", "form");
  ASSERT_TRUE(encoded) << encoded.error().Message();
  EXPECT_EQ(encoded->ContentType, "application/x-www-form-urlencoded");
  // Shows three rules at once: the JSON document is percent-encoded, the list with explode=false
  // is joined by a comma (%2C), and the space becomes a plus sign.
  EXPECT_EQ(*encoded->Bytes, "doc=%7B%22type%22%3A%22t%22%2C%22html%22%3A%22%22%7D&list=a%2Cb&name=n+m");
  Events required;
  auto absent = u::SerializeRequestBody(support::Context(), rf::AnyRef(), false, false, "RequestBody", "json", "");
  ASSERT_TRUE(absent);  // an absent required JSON body is sent as null
  EXPECT_EQ(*absent->Bytes, "null");
  // Optional and not nullable, so no body is present, not even an empty one.
  auto nothing = u::SerializeRequestBody(support::Context(), rf::AnyRef(), false, true, "RequestBody", "raw", "");
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->Present());
  // An unknown method has no media type, so the nil value becomes a present body of zero bytes
  // rather than null.
  auto missing = u::SerializeRequestBody(support::Context(), rf::AnyRef(), true, false, "RequestBody", "unknown", "");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing->Bytes, "");
}

TEST(PlatformBody, MultipartReadBackByTheServersOwnParser) {
  std::mutex mu;
  http::ServerRequest got;
  // The handler refers to locals of this test, which are declared before the server and so outlive
  // it.
  auto server = http::Server::Start([&](const http::ServerRequest& req, http::ServerResponse&) {
    std::lock_guard lock(mu);
    got = req;
  });
  ASSERT_TRUE(server) << server.error().Message();
  UploadRequest req;
  // The content holds a zero byte and a line break followed by two dashes, which looks like the
  // start of a delimiter. The explicit length of 12 keeps the zero byte from ending the string.
  req.RequestBody = Upload{{"changes", "<b>"}, {std::string("bin\0ary\r\n--x", 12), "re\"port.bin"},
                           std::vector<std::string>{"one", "two"}, "a note"};
  auto body = Serialize(req, "RequestBody", "multipart");
  ASSERT_TRUE(body) << body.error().Message();
  std::string boundary;
  // The 30 random bytes appear as 60 hex digits.
  ASSERT_TRUE(RE2::FullMatch(body->ContentType, "multipart/form-data; boundary=([0-9a-f]{60})", &boundary)) << body->ContentType;
  // The first delimiter opens the body with no line break before it, while the closing one below
  // needs its break.
  EXPECT_EQ(body->Bytes->rfind("--" + boundary + "\r\n", 0), 0u);
  EXPECT_TRUE(body->Bytes->ends_with("\r\n--" + boundary + "--\r\n"));

  http::Client client({.Timeout = std::chrono::seconds(5)});
  http::Request out{.Method = "POST", .URL = (*server)->URL() + "/v1/reports", .Body = *body->Bytes};
  out.Header.Set("Content-Type", body->ContentType);
  auto res = client.Do(out);
  ASSERT_TRUE(res) << res.error().Message();
  std::lock_guard lock(mu);
  // One JSON part, one file, two tags and one note make five.
  ASSERT_EQ(got.Parts.size(), 5u);
  EXPECT_EQ(got.Parts[0].Name, "data");
  EXPECT_EQ(got.Parts[0].Content, R"({"type":"changes","html":"\u003cb\u003e"})");
  // Parts other than files carry only a Content-Disposition header.
  EXPECT_EQ(got.Parts[0].ContentType, "");
  EXPECT_EQ(got.Parts[0].FileName, "");
  EXPECT_EQ(got.Parts[1].Name, "file");
  EXPECT_EQ(got.Parts[1].ContentType, "application/octet-stream");
  // This server's parser keeps the backslash, so the name comes back in its escaped form.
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
  // The content is there but the file name is empty, and a file part needs both.
  req.RequestBody = Upload{{"t", ""}, {"bytes", ""}, std::nullopt, std::nullopt};
  auto noName = Serialize(req, "RequestBody", "multipart");
  ASSERT_FALSE(noName);
  EXPECT_EQ(noName.error().Message(), "error serializing request body: invalid multipart/form-data file");
  // Two draws must differ, since a fixed boundary could turn up in a part's content.
  EXPECT_NE(*u::RandomBoundary(), *u::RandomBoundary());
}

TEST(PlatformBody, TheStreamHolderAsReflectionDescribesIt) {
  namespace types = platform_client::types;
  // An empty field list is what keeps generic walkers from looking into the shared source.
  const rf::TypeInfo& t = rf::TypeOf<types::Stream>();
  EXPECT_EQ(t.Name(), "io.Reader");
  EXPECT_EQ(t.Kind(), rf::Kind::Record);
  EXPECT_EQ(t.NumFields(), 0u);
  EXPECT_TRUE(t.Offers<rf::JSONEncoder>());
  const rf::FieldInfo* field = rf::TypeOf<StreamFile>().FieldByName("Content");
  ASSERT_NE(field, nullptr);
  // Compares addresses: the description is built once, so the field and the type itself must lead
  // to the same object.
  EXPECT_EQ(&field->Type(), &t);

  // Copies, through the description too, share the one source.
  StreamFile file{types::StreamOf("abc"), "a.txt"};
  // Copying through reflection uses the stream's own copy constructor, so the pointer is compared,
  // not the data.
  rf::AnyValue copy = rf::AnyRef::Of(file).Copy();
  const auto* copied = copy.Ref().As<StreamFile>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Content.Reader, file.Content.Reader);
  EXPECT_EQ(copied->Content.Length, 3);
  EXPECT_EQ(copied->Content, file.Content);

  // No JSON form, in either JSON walker, either way.
  WithStream w{"n", types::StreamOf("x")};
  // The record codec and the annotated encoder are separate walkers, so each one is tried on the
  // same record.
  auto codec = rf::EncodeJSON(w);
  ASSERT_FALSE(codec);
  EXPECT_EQ(codec.error().Message(), types::kStreamJSONError);
  auto annotated = u::MarshalJSON(rf::AnyRef::Of(w), nullptr, true);
  ASSERT_FALSE(annotated);
  EXPECT_EQ(annotated.error().Message(), types::kStreamJSONError);
  WithStream into;
  // Decoding must give the same message even though the JSON string could pass for stream content.
  EXPECT_EQ(rf::DecodeJSON(R"({"name":"n","data":"x"})", into).Message(), types::kStreamJSONError);
  EXPECT_EQ(u::UnmarshalJSON(R"({"name":"n","data":"x"})", rf::AnyRef::Of(into), nullptr, true, false).Message(),
            types::kStreamJSONError);
  // A stream without a source counts as absent.
  EXPECT_TRUE(u::isNil(rf::AnyRef::Of(into.Data)));
  EXPECT_FALSE(u::isNil(rf::AnyRef::Of(w.Data)));
}

TEST(PlatformBody, AStreamBodyArrivesWhole) {
  namespace types = platform_client::types;
  Recorder rec;
  ASSERT_TRUE(rec.server);
  // With steps of 4096 bytes the source needs at least 49 reads, 48 full ones and one of 3392, so
  // the body cannot arrive in one piece.
  const std::string bytes = Pattern(200000);
  struct Case {
    std::string name;
    std::int64_t declared;
  };
  // Covers both ways to frame the transfer: a Content-Length when the size is known and chunked
  // encoding when it is not.
  for (const Case& c : {Case{"declared length", 200000}, Case{"unknown length", -1}}) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<TrickleReader>(bytes, 4096);
    BlobRequest req{types::Stream(source, c.declared)};
    auto body = Serialize(req, "RequestBody", "raw");
    ASSERT_TRUE(body) << body.error().Message();
    // A stream body leaves Bytes unset, which tells a sender that there is no buffer to send
    // again.
    EXPECT_FALSE(body->Bytes);
    ASSERT_TRUE(body->Stream);
    EXPECT_EQ(body->Length, c.declared);
    EXPECT_EQ(body->ContentType, "application/x-tar");
    EXPECT_EQ(source->Taken(), 0u);  // nothing is read before the send
    auto res = rec.Send(*body);
    ASSERT_TRUE(res) << res.error().Message();
    http::ServerRequest got = rec.Last();
    EXPECT_EQ(got.Body, bytes);
    EXPECT_EQ(got.Header.Get("Content-Type"), "application/x-tar");
    if (c.declared >= 0) {
      EXPECT_EQ(got.Header.Get("Content-Length"), "200000");
    } else {
      EXPECT_EQ(got.Header.Get("Transfer-Encoding"), "chunked");
    }
  }
  // A stream given as the request itself is the body, with the method's content type.
  types::Stream bare = types::StreamOf("raw bytes");
  auto direct = u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(bare), false, false, "Body", "raw", "");
  ASSERT_TRUE(direct) << direct.error().Message();
  EXPECT_EQ(direct->ContentType, "application/octet-stream");
  // "raw bytes" is nine bytes long, the length that StreamOf declared.
  EXPECT_EQ(direct->Length, 9);
  EXPECT_EQ(*http::ReadAll(*direct->Stream, 100), "raw bytes");

  // A source that breaks its declared length fails the send instead of sending other bytes.
  for (auto [given, declared, message] : {std::tuple<std::size_t, std::int64_t, std::string>{
                                              10, 20, "request body stream ended after 10 of its declared 20 bytes"},
                                          {30, 20, "request body stream holds more than its declared 20 bytes"}}) {
    BlobRequest req{types::Stream(std::make_shared<TrickleReader>(Pattern(given)), declared)};
    auto body = Serialize(req, "RequestBody", "raw");
    // Serializing succeeds because nothing has been read yet; the mismatch shows only during the
    // send.
    ASSERT_TRUE(body);
    auto res = rec.Send(*body);
    ASSERT_FALSE(res);
    // Searches within the message, since the client may add its own words around the cause.
    EXPECT_NE(res.error().Message().find(message), std::string::npos) << res.error().Message();
  }
  // A JSON body cannot be a stream.
  types::Stream asJSON = types::StreamOf("{}");
  // The JSON branch is tried before the stream branch, so the encoder's refusal comes back under
  // the usual prefix.
  auto json = u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(asJSON), false, false, "Body", "json", "");
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().Message(), "error serializing request body: json: unsupported type: io.Reader");
}

TEST(PlatformBody, MultipartFileFromAStreamReadBackByTheServersOwnParser) {
  namespace types = platform_client::types;
  Recorder rec;
  ASSERT_TRUE(rec.server);
  // Eleven awkward bytes, with a zero byte and the start of a delimiter, come before 100000 plain
  // ones, for a total of 100011.
  const std::string content = std::string("bin\0ary\r\n--", 11) + Pattern(100000);
  for (bool known : {true, false}) {
    SCOPED_TRACE(known ? "declared length" : "unknown length");
    auto source = std::make_shared<TrickleReader>(content, 1000);
    StreamUploadRequest req;
    req.RequestBody = StreamUpload{{"changes", ""},
                                   {types::Stream(source, known ? static_cast<std::int64_t>(content.size()) : -1), "r.bin"},
                                   "after"};
    auto body = Serialize(req, "RequestBody", "multipart");
    ASSERT_TRUE(body) << body.error().Message();
    ASSERT_TRUE(body->Stream);  // the file is not copied into memory
    EXPECT_FALSE(body->Bytes);
    EXPECT_EQ(source->Taken(), 0u);
    EXPECT_TRUE(RE2::FullMatch(body->ContentType, "multipart/form-data; boundary=[0-9a-f]{60}")) << body->ContentType;
    if (known) {
      // The total also counts the other parts and the framing, so it must exceed the file's own
      // size.
      EXPECT_GT(body->Length, static_cast<std::int64_t>(content.size()));
    } else {
      // One stream of unknown length makes the whole body's length unknown, even though the text
      // around it could be counted.
      EXPECT_EQ(body->Length, -1);
    }
    auto res = rec.Send(*body);
    ASSERT_TRUE(res) << res.error().Message();
    http::ServerRequest got = rec.Last();
    if (known) {
      // The length computed before the send must equal the one the server was told, or the
      // transfer would be cut short or left waiting.
      EXPECT_EQ(got.Header.Get("Content-Length"), std::to_string(body->Length));
    }
    ASSERT_EQ(got.Parts.size(), 3u);
    EXPECT_EQ(got.Parts[0].Name, "data");
    EXPECT_EQ(got.Parts[0].Content, R"({"type":"changes","html":""})");
    EXPECT_EQ(got.Parts[1].Name, "file");
    EXPECT_EQ(got.Parts[1].FileName, "r.bin");
    EXPECT_EQ(got.Parts[1].ContentType, "application/octet-stream");
    EXPECT_EQ(got.Parts[1].Content, content);
    // Finding this part intact shows that the text after the stream went out once the stream had
    // ended.
    EXPECT_EQ(got.Parts[2].Name, "note");
    EXPECT_EQ(got.Parts[2].Content, "after");
  }
  // A file record whose stream has no source has no content.
  StreamUploadRequest empty;
  // The file name is given, so the missing source alone causes the error.
  empty.RequestBody = StreamUpload{{"t", ""}, {types::Stream(), "r.bin"}, std::nullopt};
  auto none = Serialize(empty, "RequestBody", "multipart");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "error serializing request body: invalid multipart/form-data file");
}

}  // namespace body_test
