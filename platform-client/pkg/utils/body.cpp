// Request bodies: JSON, multipart form data, form-encoded text, raw bytes and text.
#include <openssl/rand.h>
#include <re2/re2.h>

#include "platform-client/pkg/utils/utils.h"

namespace platform_client::utils {
namespace {

const RE2& JsonPattern() {
  static const RE2 re(R"((application|text)\/.*?\+*json.*)");
  return re;
}
const RE2& MultipartPattern() {
  static const RE2 re(R"(multipart\/.*)");
  return re;
}
const RE2& FormPattern() {
  static const RE2 re(R"(application\/x-www-form-urlencoded.*)");
  return re;
}

std::string MethodContentType(std::string_view method) {
  if (method == "json") return "application/json";
  if (method == "form") return "application/x-www-form-urlencoded";
  if (method == "multipart") return "multipart/form-data";
  if (method == "raw") return "application/octet-stream";
  if (method == "string") return "text/plain";
  return {};
}

std::string EscapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// A multipart writer: parts framed by the boundary, headers in ascending name order.
class MultipartWriter {
 public:
  MultipartWriter(std::string& out, std::string boundary) : out_(out), boundary_(std::move(boundary)) {}
  void Part(std::vector<std::pair<std::string, std::string>> headers, std::string_view content) {
    if (parts_++ > 0) out_ += "\r\n";
    out_ += "--" + boundary_ + "\r\n";
    std::sort(headers.begin(), headers.end());
    for (const auto& [k, v] : headers) out_ += k + ": " + v + "\r\n";
    out_ += "\r\n";
    out_.append(content);
  }
  void Field(std::string_view name, std::string_view text) {
    Part({{"Content-Disposition", "form-data; name=\"" + EscapeQuotes(name) + "\""}}, text);
  }
  void Close() { out_ += "\r\n--" + boundary_ + "--\r\n"; }
  std::string ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

 private:
  std::string& out_;
  std::string boundary_;
  int parts_ = 0;
};

support::Error encodeMultipartFormDataFile(MultipartWriter& w, const std::string& fieldName, rf::AnyRef value) {
  rf::AnyRef v = Follow(value);
  if (!v.Valid() || v.Kind() != rf::Kind::Record) {
    return support::Errorf("invalid type %s for multipart/form-data file", v.Valid() ? v.Type().Name() : std::string("<nil>"));
  }
  std::string fileName;
  std::optional<std::string> content;
  for (const rf::FieldInfo& f : v.Type().Fields()) {
    multipartFormTag tag = MultipartFormTagOf(f);
    rf::AnyRef fv = Follow(v.Field(f.Index()));
    if (tag.Content) {
      if (!fv.Valid()) continue;
      if (auto* bytes = fv.As<std::string>()) content = *bytes;
    } else if (!tag.Name.empty()) {
      fileName = valToString(fv);
    }
  }
  if (fileName.empty() || !content) return support::New("invalid multipart/form-data file");
  w.Part({{"Content-Disposition",
           "form-data; name=\"" + EscapeQuotes(fieldName) + "\"; filename=\"" + EscapeQuotes(fileName) + "\""},
          {"Content-Type", "application/octet-stream"}},
         *content);
  return {};
}

support::Result<std::string> encodeMultipartFormData(std::string& out, rf::AnyRef value) {
  rf::AnyRef v = Follow(value);
  auto boundary = RandomBoundary();
  if (!boundary) return std::unexpected(boundary.error());
  MultipartWriter w(out, *boundary);
  if (v.Valid() && v.Kind() == rf::Kind::Record) {
    for (const rf::FieldInfo& f : v.Type().Fields()) {
      rf::AnyRef fv = v.Field(f.Index());
      if (isNil(fv)) continue;
      multipartFormTag tag = MultipartFormTagOf(f);
      rf::AnyRef followed = Follow(fv);
      support::Error err;
      if (tag.File) {
        err = encodeMultipartFormDataFile(w, tag.Name, fv);
      } else if (tag.JSON) {
        auto json = MarshalJSON(fv, &f.Tags(), true);
        if (!json) err = json.error();
        else w.Field(tag.Name, *json);
      } else if (followed.Kind() == rf::Kind::List || followed.Kind() == rf::Kind::Array) {
        for (const auto& text : parseDelimitedArray(true, followed, ",")) w.Field(tag.Name + "[]", text);
      } else {
        w.Field(tag.Name, valToString(fv));
      }
      if (err) {
        w.Close();
        return std::unexpected(err);
      }
    }
  }
  w.Close();
  return w.ContentType();
}

support::Error encodeFormData(std::string_view fieldName, std::string& out, rf::AnyRef value) {
  rf::AnyRef v = Follow(value);
  Values form;
  if (v.Valid() && IsModelRecord(v.Type())) {
    for (const rf::FieldInfo& f : v.Type().Fields()) {
      rf::AnyRef fv = v.Field(f.Index());
      if (isNil(fv)) continue;
      formTag tag = FormTagOf(f);
      if (tag.JSON) {
        auto json = MarshalJSON(fv, &f.Tags(), true);
        if (!json) return json.error();
        form[tag.Name] = {*json};
      } else if (tag.Style == "form") {
        auto pairs = populateForm(tag.Name, tag.Explode, fv, ",", std::nullopt,
                                  [](const rf::FieldInfo& inner) { return FormTagOf(inner).Name; });
        for (auto& [k, vs] : pairs) form[k].insert(form[k].end(), vs.begin(), vs.end());
      }
    }
  } else if (v.Valid() && v.Kind() == rf::Kind::Map) {
    for (auto& [k, val] : v.Entries()) form[valToString(k)] = {valToString(val)};
  } else if (v.Valid() && (v.Kind() == rf::Kind::List || v.Kind() == rf::Kind::Array)) {
    for (std::size_t i = 0; i < v.Len(); ++i) form[std::string(fieldName)].push_back(valToString(v.Index(i)));
  }
  out += EncodeValues(form);
  return {};
}

support::Result<SerializedBody> serializeContentType(std::string_view fieldName, std::string mediaType,
                                                     rf::AnyRef value, const rf::Annotations* tags) {
  SerializedBody body;
  body.Bytes = std::string();
  std::string& buf = *body.Bytes;
  body.ContentType = mediaType;
  if (isNil(value)) {
    if (RE2::PartialMatch(mediaType, JsonPattern())) buf = "null";
    return body;
  }
  if (RE2::PartialMatch(mediaType, JsonPattern())) {
    auto json = MarshalJSON(value, tags, true);
    if (!json) return std::unexpected(json.error());
    buf = std::move(*json);
  } else if (RE2::PartialMatch(mediaType, MultipartPattern())) {
    auto type = encodeMultipartFormData(buf, value);
    if (!type) return std::unexpected(type.error());
    body.ContentType = *type;
  } else if (RE2::PartialMatch(mediaType, FormPattern())) {
    if (support::Error err = encodeFormData(fieldName, buf, value)) return std::unexpected(err);
  } else {
    rf::AnyRef v = Follow(value);
    if (v.Kind() == rf::Kind::String) {
      buf = valToString(v);
    } else if (v.Kind() == rf::Kind::List && v.Type().Elem()->Kind() == rf::Kind::Uint8) {
      for (std::size_t i = 0; i < v.Len(); ++i) buf += static_cast<char>(v.Index(i).Uint());
    } else {
      return std::unexpected(
          support::Errorf("invalid request body type %s for mediaType %s", v.Type().Name(), mediaType));
    }
  }
  return body;
}

support::Result<SerializedBody> serializeRequestBody(rf::AnyRef request, bool nullable, bool optional,
                                                     std::string_view fieldName, std::string_view method,
                                                     const rf::Annotations& tags) {
  if (isNil(request)) {
    if (!nullable && optional) return SerializedBody{};
    return serializeContentType(fieldName, MethodContentType(method), request, &tags);
  }
  rf::AnyRef v = Follow(request);
  if (v.Kind() != rf::Kind::Record) return serializeContentType(fieldName, MethodContentType(method), v, &tags);
  if (const rf::FieldInfo* f = v.Type().FieldByName(fieldName)) {
    if (const auto& tag = RequestTagOf(*f)) {
      rf::AnyRef fv = v.Field(f->Index());
      if (isNil(fv) && !nullable && optional) return SerializedBody{};
      return serializeContentType(fieldName, tag->MediaType, fv, &f->Tags());
    }
  }
  return serializeContentType(fieldName, MethodContentType(method), request, &tags);
}

}  // namespace

support::Result<std::string> RandomBoundary() {
  unsigned char bytes[30];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::unexpected(support::New("multipart: no random source for the boundary"));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

support::Result<SerializedBody> SerializeRequestBody(const support::Context&, rf::AnyRef request, bool nullable,
                                                     bool optional, std::string_view requestFieldName,
                                                     std::string_view serializationMethod, std::string_view tag) {
  rf::Annotations tags{tag};
  auto body = serializeRequestBody(request, nullable, optional, requestFieldName, serializationMethod, tags);
  if (!body) return std::unexpected(support::Errorf("error serializing request body: %w", body.error()));
  if (!body->Present() && !optional) return std::unexpected(support::New("request body is required"));
  return body;
}

}  // namespace platform_client::utils
