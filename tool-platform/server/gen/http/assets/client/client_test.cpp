/*
 * Checks the assets client from the inside out: JSON records against their check lists, conversion
 * into results, whole exchanges with a recording server, reply headers alone, and the service
 * client's endpoints without HTTP. In the exchanges a builder makes the request, the server
 * records it and sends the configured reply, and the operation's descriptor decodes that reply.
 * Statement order matters there, because a reply stays in force until the next Reply call and Last
 * shows the latest request.
 */
#include "tool-platform/server/gen/http/assets/client/client.h"

#include <gtest/gtest.h>

#include "support/reflect/codec.h"
#include "tool-platform/server/gen/http/testing.h"

namespace {

using ::tool_platform::server::gen::types::Payload;

namespace ac = tool_platform::server::gen::http::assets::client;
namespace as = tool_platform::server::gen::assets;
using namespace tool_platform::server::gen::http::testing;  // NOLINT: the tests' helpers and short names

// A record that passes all asset rules and that the cases below vary one key at a time. Its zero
// length and fractional second also show that both are accepted.
const std::string kAsset = R"({"id":"a","kind":"functions","sha256":"00","content_type":"application/zip",
  "content_length":0,"created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-01T00:00:00.5Z"})";

// Swaps the value of one key in flat JSON text. The value goes in raw, so a string brings its own
// quotes and null can be given as is: content_length with "\"12\"" turns `"content_length":0` into
// `"content_length":"12"`. The key must be present, as replace throws on a failed search, and its
// old value must hold no comma or brace.
std::string WithKey(std::string json, const std::string& key, const std::string& value) {
  std::size_t at = json.find("\"" + key + "\":");
  // Stops before the comma or brace, so the separator after the old value is kept.
  std::size_t end = json.find_first_of(",}", at);
  return json.replace(at, end - at, "\"" + key + "\":" + value);
}

TEST(AssetsValidation, TheAssetRecord) {
  std::vector<std::string> all;
  for (const char* k : {"id", "kind", "sha256", "content_type", "content_length", "created_at", "updated_at"})
    all.push_back(Missing(k));
  // The match is exact: seven missing keys and no enumeration or date finding on top of them.
  EXPECT_EQ(Findings(ac::ValidateAssetResponseBody(Decode<ac::AssetResponseBody>("{}"))), all);
  EXPECT_FALSE(ac::ValidateAssetResponseBody(Decode<ac::AssetResponseBody>(kAsset))) << "content_length 0 is present";
  for (const char* kind : {"\"chat_attachment\"", "\"unknown\"", "\"openapiv3\""})
    EXPECT_FALSE(ac::ValidateAssetResponseBody(Decode<ac::AssetResponseBody>(WithKey(kAsset, "kind", kind)))) << kind;
  // Kinds are compared whole and by case, so "Image" and the prefix "openapi" both fail.
  for (const char* kind : {"\"Image\"", "\"openapi\""}) {
    auto f = Findings(ac::ValidateAssetResponseBody(Decode<ac::AssetResponseBody>(WithKey(kAsset, "kind", kind))));
    // The loop's value already contains its quotes, which is how the message shows it.
    EXPECT_EQ(f, std::vector<std::string>{std::string("value of body.kind must be one of \"openapiv3\", \"image\", "
                                                      "\"functions\", \"chat_attachment\", \"unknown\" but got value ") +
                                          kind});
  }
  // A null decodes to an empty optional, just like an absent key.
  auto no_kind = Findings(ac::ValidateAssetResponseBody(Decode<ac::AssetResponseBody>(WithKey(kAsset, "kind", "null"))));
  EXPECT_EQ(no_kind, std::vector<std::string>{Missing("kind")}) << "no enumeration finding for a missing kind";
  // A date without a time is not a date-time. Both fields are broken at once to pin the order of
  // the findings.
  auto dates = Findings(ac::ValidateAssetResponseBody(
      Decode<ac::AssetResponseBody>(WithKey(WithKey(kAsset, "created_at", "\"2024-01-01\""), "updated_at", "\"2024-01-02\""))));
  ASSERT_EQ(dates.size(), 2u);
  // A position of 0 from rfind with start 0 means "starts with"; the rest of the message is left
  // open.
  EXPECT_EQ(dates[0].rfind("body.created_at must be formatted as a date-time", 0), 0u);
  EXPECT_EQ(dates[1].rfind("body.updated_at must be formatted as a date-time", 0), 0u);
  ac::AssetResponseBody typed;
  // This fails one step earlier than the cases above: decoding itself returns an error, so there
  // is no record to validate.
  EXPECT_TRUE(rt::DecodeJSONBody(WithKey(kAsset, "content_length", "\"12\""), rf::AnyRef::Of(typed)))
      << "a text where a count belongs fails the body";
}

TEST(AssetsValidation, SuccessBodiesAndResults) {
  // One finding for the missing asset, none for the keys inside it.
  EXPECT_EQ(Findings(ac::ValidateUploadOpenAPIv3ResponseBody(Decode<ac::UploadOpenAPIv3ResponseBody>("{}"))),
            std::vector<std::string>{Missing("asset")});
  // kAsset closes its own object; the added brace closes the outer one.
  auto upload = Decode<ac::UploadFunctionsResponseBody>(R"({"asset":)" + kAsset + "}");
  ASSERT_FALSE(ac::ValidateUploadFunctionsResponseBody(upload));
  as::UploadFunctionsResult made = ac::NewUploadFunctionsResultOK(upload);
  EXPECT_EQ(made.Asset.Kind, "functions");
  EXPECT_EQ(made.Asset.UpdatedAt, "2024-01-01T00:00:00.5Z");

  EXPECT_EQ(Findings(ac::ValidateListAssetsResponseBody(Decode<ac::ListAssetsResponseBody>(R"({"assets":null})"))),
            std::vector<std::string>{Missing("assets")});
  // The null entry passes validation and survives conversion as a null pointer, so positions in
  // the list are kept.
  auto list = Decode<ac::ListAssetsResponseBody>(R"({"assets":[null,)" + kAsset + "]}");
  ASSERT_FALSE(ac::ValidateListAssetsResponseBody(list));
  as::ListAssetsResult assets = ac::NewListAssetsResultOK(list);
  ASSERT_EQ(assets.Assets.size(), 2u);
  EXPECT_EQ(assets.Assets[0], nullptr);
  EXPECT_EQ(assets.Assets[1]->ID, "a");
  EXPECT_TRUE(ac::NewListAssetsResultOK(Decode<ac::ListAssetsResponseBody>(R"({"assets":[]})")).Assets.empty());

  // The asset lacks updated_at and the body lacks url. The url comes first because the nested
  // asset rules run last.
  EXPECT_EQ(Findings(ac::ValidateUploadChatAttachmentResponseBody(
                Decode<ac::UploadChatAttachmentResponseBody>(R"({"asset":{"id":"a","kind":"image","sha256":"s",
                  "content_type":"t","content_length":1,"created_at":"2024-01-01T00:00:00Z"}})"))),
            (std::vector<std::string>{Missing("url"), Missing("updated_at")}));
  auto signed_url = Findings(ac::ValidateCreateSignedChatAttachmentURLResponseBody(
      Decode<ac::CreateSignedChatAttachmentURLResponseBody>(R"({"url":"u","expires_at":"soon"})")));
  ASSERT_EQ(signed_url.size(), 1u);
  EXPECT_EQ(signed_url[0].rfind(R"(body.expires_at must be formatted as a date-time but got value "soon", )", 0), 0u);
}

TEST(AssetsRequests, BodiesQueriesAndHeadersOnTheWire) {
  tst::RecordingServer server;
  ASSERT_TRUE(server.Running());
  // Client and RoundTrip share this server for the whole test, so each Last below refers to the
  // exchange just before it.
  auto client = ac::NewClient("http", server.Host(), tst::TestDoer(), rt::JSONEncoderMaker(), rt::JSONDecoderMaker(), false);

  as::CreateSignedChatAttachmentURLForm sign;
  sign.ID = "i";
  sign.ProjectID = "p";
  // Expected in the Mirl-Chat-Session header and absent from the encoded body.
  sign.ChatSessionsToken = "chat";
  EXPECT_EQ(*rf::EncodeJSON(ac::NewCreateSignedChatAttachmentURLRequestBody(sign)), R"({"id":"i","project_id":"p"})");
  sign.TTLSeconds = 600;
  EXPECT_EQ(*rf::EncodeJSON(ac::NewCreateSignedChatAttachmentURLRequestBody(sign)),
            R"({"id":"i","project_id":"p","ttl_seconds":600})");
  server.Reply(200, R"({"url":"https://x","expires_at":"2024-01-01T00:00:00Z"})");
  // The member pointer picks the builder for the request, while the descriptor says how to read
  // the reply.
  auto signed_url = tst::RoundTrip(client, ac::kCreateSignedChatAttachmentURLOperation,
                                   &ac::Client::BuildCreateSignedChatAttachmentURLRequest, sign);
  ASSERT_TRUE(signed_url) << signed_url.error().Message();
  auto seen = server.Last();
  EXPECT_EQ(seen.Header.Get("Mirl-Chat-Session"), "chat");
  EXPECT_EQ(seen.Body, R"({"id":"i","project_id":"p","ttl_seconds":600})");
  EXPECT_EQ(signed_url->As<as::CreateSignedChatAttachmentURLResult>()->ExpiresAt, "2024-01-01T00:00:00Z");

  // Serve operations: the query in sorted keys, form escaping; the result from the headers.
  server.Reply(200, "document bytes");
  as::ServeOpenAPIv3Form serve;
  serve.ID = "a b";
  serve.ProjectID = "p/q";
  serve.SessionToken = "s";
  auto served = tst::RoundTrip(client, ac::kServeOpenAPIv3Operation, &ac::Client::BuildServeOpenAPIv3Request, serve);
  seen = server.Last();
  // The space in "a b" becomes a plus sign and the slash in "p/q" becomes %2F.
  EXPECT_EQ(seen.Target, "/rpc/assets.serveOpenAPIv3?id=a+b&project_id=p%2Fq");
  EXPECT_EQ(seen.Header.Get("Mirl-Session"), "s");
  // An unset token sends no header at all, rather than an empty one.
  EXPECT_FALSE(seen.Header.Has("Mirl-Key"));
  // Status 200 is not enough: a required header that is absent makes the result an error. Only
  // last_modified is named, so the type and length did arrive.
  ASSERT_FALSE(served) << "the test server sends no Last-Modified";
  EXPECT_EQ(served.error().Message(), R"([assets serveOpenAPIv3]: invalid response: "last_modified" is missing from header)");

  server.Reply(200, "function archive", {{"Content-Type", "application/zip"}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}});
  as::ServeFunctionForm fn;
  fn.ID = "f";
  auto function = tst::RoundTrip(client, ac::kServeFunctionOperation, &ac::Client::BuildServeFunctionRequest, fn);
  ASSERT_TRUE(function) << function.error().Message();
  const auto* archive = function->As<as::ServeFunctionResponseData>();
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->Result.ContentType, "application/zip");
  // "function archive" is 16 bytes; the reply above sets no length itself, so the figure comes
  // from the server.
  EXPECT_EQ(archive->Result.ContentLength, 16);
  ASSERT_TRUE(archive->Body) << "the body is handed on unread";
  auto bytes = support::http::ReadAll(*archive->Body, 1024);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "function archive");
  // Since the body is passed on unread, whoever receives the result has to read and close it.
  archive->Body->Close();

  ASSERT_TRUE(client.BuildServeImageRequest(nullptr, as::ServeImageForm{}));
  (void)tst::RoundTrip(client, ac::kServeImageOperation, &ac::Client::BuildServeImageRequest, as::ServeImageForm{});
  // An empty ID is still sent, as `id=`. The result is dropped because only the target matters
  // here.
  EXPECT_EQ(server.Last().Target, "/rpc/assets.serveImage?id=");
  (void)tst::RoundTrip(client, ac::kServeChatAttachmentSignedOperation, &ac::Client::BuildServeChatAttachmentSignedRequest,
                       as::ServeChatAttachmentSignedForm{"t0k"});
  EXPECT_EQ(server.Last().Target, "/rpc/assets.serveChatAttachmentSigned?token=t0k");
  (void)tst::RoundTrip(client, ac::kListAssetsOperation, &ac::Client::BuildListAssetsRequest, as::ListAssetsPayload{});
  EXPECT_EQ(server.Last().Target, "/rpc/assets.list") << "listAssets is sent to its own path";

  // Uploads stream their body with the declared length and content type.
  as::UploadOpenAPIv3RequestData data;
  data.Payload.ContentType = "application/yaml";
  // Matches the 12 bytes of "openapi: 3.1"; the two must agree, as the length is declared apart
  // from the stream.
  data.Payload.ContentLength = 12;
  data.Payload.ApikeyToken = "k";
  data.Body = support::http::StringReader("openapi: 3.1");
  server.Reply(200, R"({"asset":)" + kAsset + "}");
  auto uploaded = tst::RoundTrip(client, ac::kUploadOpenAPIv3Operation, &ac::Client::BuildUploadOpenAPIv3Request, data);
  ASSERT_TRUE(uploaded) << uploaded.error().Message();
  seen = server.Last();
  EXPECT_EQ(seen.Method, "POST");
  EXPECT_EQ(seen.Target, "/rpc/assets.uploadOpenAPIv3");
  EXPECT_EQ(seen.Body, "openapi: 3.1");
  EXPECT_EQ(seen.Header.Get("Content-Type"), "application/yaml");
  EXPECT_EQ(seen.Header.Get("Content-Length"), "12");
  EXPECT_EQ(seen.Header.Get("Mirl-Key"), "k");
  // The payload names no project, so that header is left out too.
  EXPECT_FALSE(seen.Header.Has("Mirl-Project"));
  EXPECT_EQ(uploaded->As<as::UploadOpenAPIv3Result>()->Asset.ID, "a");

  // An upload without a body goes without one. (Its declared length is 0: a server waits for
  // the bytes a request announces and refuses it as incomplete when they never come.)
  as::UploadImageRequestData empty;
  empty.Payload.ContentType = "image/png";
  empty.Payload.ContentLength = 0;
  // No new reply is set: the asset body from the previous upload answers again and suits this
  // operation, whose reply has the same shape.
  auto none = tst::RoundTrip(client, ac::kUploadImageOperation, &ac::Client::BuildUploadImageRequest, empty);
  ASSERT_TRUE(none) << none.error().Message();
  EXPECT_TRUE(server.Last().Body.empty());
  EXPECT_EQ(server.Last().Header.Get("Content-Type"), "image/png");

  // An upload builder given another record.
  auto wrong = client.BuildUploadFunctionsRequest(nullptr, data);
  // The builder takes its record type-erased, so handing it the OpenAPI upload's data compiles and
  // is refused at run time, with the expected type named first.
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Message().rfind(
                "[assets uploadFunctions]: invalid value expected assets.UploadFunctionsRequestData, got ", 0),
            0u)
      << wrong.error().Message();
  // The space makes the host unusable in a URL. Creating the client succeeds all the same; the
  // error appears when a request is built.
  auto bad = ac::NewClient("http", "bad host", tst::TestDoer(), rt::JSONEncoderMaker(), rt::JSONDecoderMaker(), false);
  auto nourl = bad.BuildServeImageRequest(nullptr, as::ServeImageForm{});
  ASSERT_FALSE(nourl);
  EXPECT_EQ(nourl.error().Message().rfind("[assets serveImage]: invalid URL http://bad host/rpc/assets.serveImage: ", 0), 0u);
}

// Decodes hand-made responses without a server, so header sets can be tried that a server would
// complete by itself.
TEST(AssetsResponses, ServeHeaderChecks) {
  struct Case {
    support::http::Headers headers;
    std::string message;  // empty: success
  };
  // An absent length is reported alone, even though the other headers are missing as well. A
  // length that is present but malformed, such as "12a", is collected with the rest in the order
  // type, length, last-modified.
  const Case cases[] = {
      {{}, R"([assets serveImage]: invalid response: "content_length" is missing from header)"},
      {{{"Content-Length", "12a"}},
       R"([assets serveImage]: invalid response: "content_type" is missing from header; invalid value "12a" for )"
       R"("content_length", must be a integer; "last_modified" is missing from header)"},
      {{{"Content-Type", "image/png"}, {"Content-Length", "3"}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}}, ""},
      {{{"Content-Type", "image/png"},
        {"Content-Length", "3"},
        {"Last-Modified", "x"},
        {"Access-Control-Allow-Origin", "*"}},
       ""},
  };
  for (const Case& c : cases) {
    support::http::Response r;
    r.StatusCode = 200;
    r.Header = c.headers;
    auto result = rt::DecodeResponse(ac::kServeImageOperation, r, rt::JSONDecoderMaker());
    if (!c.message.empty()) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().Message(), c.message);
      continue;
    }
    ASSERT_TRUE(result) << result.error().Message();
    const auto* data = result->As<as::ServeImageResponseData>();
    ASSERT_TRUE(data);
    const auto* served = &data->Result;
    ASSERT_TRUE(served);
    EXPECT_EQ(served->ContentType, "image/png");
    EXPECT_EQ(served->ContentLength, 3);
    // The optional mirrors the presence of the header, so the third case leaves it empty and the
    // fourth fills it.
    EXPECT_EQ(served->AccessControlAllowOrigin.has_value(), c.headers.Has("Access-Control-Allow-Origin"));
  }
  auto made = ac::NewServeImageResultOK("t", 1, "lm", std::nullopt);
  EXPECT_FALSE(made.AccessControlAllowOrigin);
  EXPECT_EQ(ac::NewServeFunctionResultOK("t", 2, "lm").ContentLength, 2);
}

TEST(AssetsClient, UploadsRunTheirEndpoint) {
  as::Client service;
  // Stands in for the transport. It rejects a payload of another type or without a body, then
  // echoes the content type, so the check on the result proves that form and stream both reached
  // the endpoint.
  service.UploadOpenAPIv3Endpoint = [](const support::Context&, Payload payload) -> support::Result<Payload> {
    auto* data = payload.As<as::UploadOpenAPIv3RequestData>();
    if (!data || !data->Body) return std::unexpected(support::New("no request data"));
    as::UploadOpenAPIv3Result r;
    r.Asset.ContentType = data->Payload.ContentType;
    return Payload(r);
  };
  as::UploadOpenAPIv3Form form;
  form.ContentType = "application/json";
  auto r = service.UploadOpenAPIv3(support::Context(), form, support::http::StringReader("{}"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Asset.ContentType, "application/json");
  // No endpoint was assigned for this upload; the call returns an error instead of running an
  // empty function.
  auto unset = service.UploadFunctions(support::Context(), {}, nullptr);
  EXPECT_FALSE(unset);
}

}  // namespace
