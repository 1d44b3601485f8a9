// Request bodies: JSON, multipart form data, form-encoded text, raw bytes and text.
#include <openssl/rand.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "platform-client/pkg/types/stream.h"
#include "platform-client/pkg/utils/utils.h"

namespace platform_client::utils {
namespace {

// Partial matching lets parameters follow the type, and the loose middle also takes suffixed types
// such as "application/vnd.x+json".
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

// An unknown method gives an empty type. It matches none of the patterns, so serializeContentType
// then accepts only a stream, a string or a list of bytes.
std::string MethodContentType(std::string_view method) {
  if (method == "json") return "application/json";
  if (method == "form") return "application/x-www-form-urlencoded";
  if (method == "multipart") return "multipart/form-data";
  if (method == "raw") return "application/octet-stream";
  if (method == "string") return "text/plain";
  return {};
}

// Puts a backslash before each quote and backslash, so a name cannot end its quoted header
// parameter early: re"port.bin becomes re\"port.bin.
std::string EscapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// A body under construction: bytes in memory, with streams (multipart file contents) between
// them. Without streams it is one buffer, which every attempt can send again.
class BodyBuilder {
 public:
  // Gives the text that follows the latest stream. Adding a stream can move the segments, so fetch
  // this reference again afterwards.
  std::string& Bytes() { return segments_.back().bytes; }
  // Closes the current segment with the stream and opens an empty one, so there is one more
  // segment than there are streams and Bytes() has a place to write.
  void AddStream(const types::Stream& s) {
    segments_.back().stream = s;
    segments_.emplace_back();
    ++streams_;
  }
  bool HasStreams() const { return streams_ > 0; }
  // The bytes when there are no streams.
  std::string TakeBytes() { return std::move(segments_.front().bytes); }
  // The whole body as one stream, and its length (-1 when a stream's length is unknown).
  std::pair<std::shared_ptr<support::http::BodyReader>, std::int64_t> TakeStream();

 private:
  struct Segment {
    std::string bytes;
    std::optional<types::Stream> stream;  // read after `bytes`
  };
  // Starts with one empty segment, which Bytes() and TakeBytes() rely on when nothing has been
  // added.
  std::vector<Segment> segments_ = std::vector<Segment>(1);
  int streams_ = 0;
};

// A stream held to its declared length: one that ends early or holds more fails the read
// (and with it the transfer) rather than corrupting the body around it. The read that reaches
// the declared length also makes sure the source ends there, since a sender stops asking once
// it has the bytes it announced.
class LengthCheckedReader final : public support::http::BodyReader {
 public:
  // The stream must have a source, since Read and Close call it directly. The multipart code
  // checks Empty() first, and serializeContentType returns early on a nil value.
  explicit LengthCheckedReader(types::Stream s) : s_(std::move(s)) {}
  support::Result<std::size_t> Read(char* out, std::size_t size) override {
    // Without a declared length there is nothing to check, so reads pass straight through.
    if (s_.Length < 0) return s_.Reader->Read(out, size);
    auto left = static_cast<std::uint64_t>(s_.Length) - read_;
    // Reached at once for a declared length of zero, and again on reads after the end, when
    // CheckEnd has already run and this reports the end.
    if (left == 0) {
      if (support::Error err = CheckEnd()) return std::unexpected(err);
      return std::size_t{0};
    }
    // Never asks for more than is left, so surplus bytes stay out of the caller's buffer and are
    // found by CheckEnd instead.
    auto n = s_.Reader->Read(out, static_cast<std::size_t>(std::min<std::uint64_t>(size, left)));
    if (!n) return n;
    // The source has ended while bytes are still owed: a source of 10 bytes declared as 20 fails
    // here on its second successful call or later.
    if (*n == 0) {
      return std::unexpected(
          support::Errorf("request body stream ended after %d of its declared %d bytes", read_, s_.Length));
    }
    read_ += *n;
    // The check must come before these last bytes are returned. With 20 declared and 30 given, the
    // read that completes the 20 fails.
    if (read_ == static_cast<std::uint64_t>(s_.Length)) {
      if (support::Error err = CheckEnd()) return std::unexpected(err);
    }
    return n;
  }
  void Close() override { s_.Reader->Close(); }

 private:
  // Asks the source for one byte past the declared length. Any byte it gives is lost, which is
  // harmless because the read then fails. The flag keeps the probe to one attempt.
  support::Error CheckEnd() {
    if (checked_) return {};
    checked_ = true;
    char probe;
    auto extra = s_.Reader->Read(&probe, 1);
    if (!extra) return extra.error();
    if (*extra > 0) return support::Errorf("request body stream holds more than its declared %d bytes", s_.Length);
    return {};
  }

  types::Stream s_;
  std::uint64_t read_ = 0;
  bool checked_ = false;
};

// Bytes and streams one after the other.
class SequenceReader final : public support::http::BodyReader {
 public:
  // Holds either text or a stream: when `stream` is set, `bytes` is empty.
  struct Piece {
    std::string bytes;
    std::shared_ptr<support::http::BodyReader> stream;
  };
  explicit SequenceReader(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}
  // Serves one piece per call, so a count may be smaller than the room offered. Zero is returned
  // only after the last piece, because a sender would take an earlier zero as the end of the body.
  support::Result<std::size_t> Read(char* out, std::size_t size) override {
    while (at_ < pieces_.size()) {
      Piece& p = pieces_[at_];
      if (p.stream) {
        auto n = p.stream->Read(out, size);
        // Data and errors go back as they are; only a zero count moves on to the next piece.
        if (!n || *n > 0) return n;
        // Releases this reader's share of the source as soon as it is used up.
        p.stream.reset();
      } else if (offset_ < p.bytes.size()) {
        std::size_t n = std::min(size, p.bytes.size() - offset_);
        std::memcpy(out, p.bytes.data() + offset_, n);
        offset_ += n;
        return n;
      }
      ++at_;
      // The offset belongs to the current text piece and must restart for the next one.
      offset_ = 0;
    }
    return std::size_t{0};
  }
  void Close() override {
    for (Piece& p : pieces_) {
      if (p.stream) p.stream->Close();
    }
    // Moving past the last piece makes a later Read report the end rather than touch a closed
    // stream.
    at_ = pieces_.size();
  }

 private:
  std::vector<Piece> pieces_;
  std::size_t at_ = 0;
  std::size_t offset_ = 0;
};

// Turns each segment into a text piece and, if it has one, a checked stream piece. The segments'
// bytes are moved out, so the builder is spent afterwards.
std::pair<std::shared_ptr<support::http::BodyReader>, std::int64_t> BodyBuilder::TakeStream() {
  std::vector<SequenceReader::Piece> pieces;
  std::int64_t length = 0;
  for (Segment& seg : segments_) {
    if (length >= 0) length += static_cast<std::int64_t>(seg.bytes.size());
    pieces.push_back({std::move(seg.bytes), nullptr});
    if (seg.stream) {
      // One unknown length makes the total unknown for good. Otherwise text of 150 bytes, a stream
      // of 1000 and closing text of 70 add up to 1220.
      length = seg.stream->Length < 0 || length < 0 ? -1 : length + seg.stream->Length;
      pieces.push_back({std::string(), std::make_shared<LengthCheckedReader>(*seg.stream)});
    }
  }
  return {std::make_shared<SequenceReader>(std::move(pieces)), length};
}

// A multipart writer: parts framed by the boundary, headers in ascending name order. A part's
// content is text or a stream, which is read only when the body is sent.
class MultipartWriter {
 public:
  // Keeps a reference to the builder, which must outlive the writer.
  MultipartWriter(BodyBuilder& out, std::string boundary) : out_(out), boundary_(std::move(boundary)) {}
  void Part(std::vector<std::pair<std::string, std::string>> headers, std::string_view content) {
    Head(std::move(headers));
    out_.Bytes().append(content);
  }
  void StreamPart(std::vector<std::pair<std::string, std::string>> headers, const types::Stream& content) {
    Head(std::move(headers));
    out_.AddStream(content);
  }
  void Field(std::string_view name, std::string_view text) {
    Part({{"Content-Disposition", "form-data; name=\"" + EscapeQuotes(name) + "\""}}, text);
  }
  // The line break before the closing boundary ends the last part's content, which has none of its
  // own.
  void Close() { out_.Bytes() += "\r\n--" + boundary_ + "--\r\n"; }
  std::string ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

 private:
  // Writes the delimiter, the sorted headers and the blank line that separates them from the
  // content. The caller must add the content right after.
  void Head(std::vector<std::pair<std::string, std::string>> headers) {
    std::string& out = out_.Bytes();
    // The break belongs to the delimiter between parts, so the first part starts the body without
    // one.
    if (parts_++ > 0) out += "\r\n";
    out += "--" + boundary_ + "\r\n";
    std::sort(headers.begin(), headers.end());
    for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
    out += "\r\n";
  }

  BodyBuilder& out_;
  std::string boundary_;
  int parts_ = 0;
};

// Builds one file part from a record: the field tagged as content gives the data, and any other
// named field gives the file name, the last one winning. The part is written only after both are
// known to be there.
support::Error encodeMultipartFormDataFile(MultipartWriter& w, const std::string& fieldName, rf::AnyRef value) {
  rf::AnyRef v = Follow(value);
  if (!v.Valid() || v.Kind() != rf::Kind::Record) {
    return support::Errorf("invalid type %s for multipart/form-data file", v.Valid() ? v.Type().Name() : std::string("<nil>"));
  }
  std::string fileName;
  std::optional<std::string> content;
  std::optional<types::Stream> stream;
  for (const rf::FieldInfo& f : v.Type().Fields()) {
    multipartFormTag tag = MultipartFormTagOf(f);
    rf::AnyRef fv = Follow(v.Field(f.Index()));
    if (tag.Content) {
      if (!fv.Valid()) continue;
      if (auto* bytes = fv.As<std::string>()) {
        // Empty text still counts as content, because the optional is set; only a missing value is
        // refused below.
        content = *bytes;
      } else if (auto* s = fv.As<types::Stream>(); s && !s->Empty()) {
        // Copies the holder, not the data, so nothing is read from the source yet.
        stream = *s;
      } else if (fv.Kind() == rf::Kind::List && fv.Type().Elem()->Kind() == rf::Kind::Uint8) {
        std::string b;
        for (std::size_t i = 0; i < fv.Len(); ++i) b += static_cast<char>(fv.Index(i).Uint());
        content = std::move(b);
      }
    } else if (!tag.Name.empty()) {
      fileName = valToString(fv);
    }
  }
  if (fileName.empty() || (!content && !stream)) return support::New("invalid multipart/form-data file");
  std::vector<std::pair<std::string, std::string>> headers{
      {"Content-Disposition",
       "form-data; name=\"" + EscapeQuotes(fieldName) + "\"; filename=\"" + EscapeQuotes(fileName) + "\""},
      {"Content-Type", "application/octet-stream"}};
  // A stream takes precedence if the record supplied both kinds of content.
  if (stream) w.StreamPart(std::move(headers), *stream);
  else w.Part(std::move(headers), *content);
  return {};
}

// Writes the record's fields as parts in their declared order and returns the content type that
// names the boundary. A value that is not a record yields only the closing boundary.
support::Result<std::string> encodeMultipartFormData(BodyBuilder& out, rf::AnyRef value) {
  rf::AnyRef v = Follow(value);
  auto boundary = RandomBoundary();
  if (!boundary) return std::unexpected(boundary.error());
  MultipartWriter w(out, *boundary);
  if (v.Valid() && v.Kind() == rf::Kind::Record) {
    for (const rf::FieldInfo& f : v.Type().Fields()) {
      rf::AnyRef fv = v.Field(f.Index());
      // Absent fields get no part at all, rather than an empty one.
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
        // Each element becomes its own part under a bracketed name: tags of "one" and "two" give
        // two parts named "tags[]".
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

// Collects a record, map or list into form values and appends their encoding to `out`. A list
// repeats `fieldName` once per element, and other kinds of value add no pairs.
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
        // A JSON field replaces what its key held, while the form style below appends, so several
        // fields can add to one key.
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

// Chooses the encoding from the media type and leaves the result in either Bytes or Stream, never
// both. The order of the branches matters: a stream under a JSON type must reach MarshalJSON and
// fail there, not be sent raw.
support::Result<SerializedBody> serializeContentType(std::string_view fieldName, std::string mediaType,
                                                     rf::AnyRef value, const rf::Annotations* tags) {
  SerializedBody body;
  body.Bytes = std::string();
  std::string& buf = *body.Bytes;
  body.ContentType = mediaType;
  // A nil value still gives a present body: the text null for JSON types and zero bytes for the
  // others.
  if (isNil(value)) {
    if (RE2::PartialMatch(mediaType, JsonPattern())) buf = "null";
    return body;
  }
  if (RE2::PartialMatch(mediaType, JsonPattern())) {
    auto json = MarshalJSON(value, tags, true);
    if (!json) return std::unexpected(json.error());
    buf = std::move(*json);
  } else if (RE2::PartialMatch(mediaType, MultipartPattern())) {
    BodyBuilder builder;
    auto type = encodeMultipartFormData(builder, value);
    if (!type) return std::unexpected(type.error());
    // The receiver can split the parts only if it knows the boundary, so this replaces the plain
    // media type.
    body.ContentType = *type;
    if (builder.HasStreams()) {
      // Ends the life of the string that `buf` refers to, so `buf` must not be used from here on.
      body.Bytes.reset();
      std::tie(body.Stream, body.Length) = builder.TakeStream();
    } else {
      buf = builder.TakeBytes();
    }
  } else if (RE2::PartialMatch(mediaType, FormPattern())) {
    if (support::Error err = encodeFormData(fieldName, buf, value)) return std::unexpected(err);
  } else if (auto* stream = Follow(value).As<types::Stream>()) {
    // The stream itself is the body, read as it is sent.
    body.Bytes.reset();
    body.Stream = std::make_shared<LengthCheckedReader>(*stream);
    body.Length = stream->Length;
  } else {
    // What remains must be text or a list of bytes; an int64 under application/octet-stream, for
    // instance, is an error.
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

// Finds what to send: the field named `fieldName` if it carries a request tag, otherwise the whole
// request. The tag's media type wins over the one implied by `method`.
support::Result<SerializedBody> serializeRequestBody(rf::AnyRef request, bool nullable, bool optional,
                                                     std::string_view fieldName, std::string_view method,
                                                     const rf::Annotations& tags) {
  if (isNil(request)) {
    // Only an optional body that is not nullable is left out. A nullable one goes on, so that JSON
    // can state null explicitly.
    if (!nullable && optional) return SerializedBody{};
    return serializeContentType(fieldName, MethodContentType(method), request, &tags);
  }
  rf::AnyRef v = Follow(request);
  if (v.Kind() != rf::Kind::Record) return serializeContentType(fieldName, MethodContentType(method), v, &tags);
  if (const rf::FieldInfo* f = v.Type().FieldByName(fieldName)) {
    if (const auto& tag = RequestTagOf(*f)) {
      rf::AnyRef fv = v.Field(f->Index());
      // The same rule as for a nil request, applied to the tagged field.
      if (isNil(fv) && !nullable && optional) return SerializedBody{};
      return serializeContentType(fieldName, tag->MediaType, fv, &f->Tags());
    }
  }
  // Also reached by a bare stream, which reflection describes as a record without fields.
  return serializeContentType(fieldName, MethodContentType(method), request, &tags);
}

}  // namespace

// Turns 30 random bytes into 60 hex digits, within the 70 characters a multipart boundary may
// have. Contents are not searched for the boundary, so its uniqueness rests on this randomness.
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

// Wraps the cause of a failure in a common prefix. `tag` holds the annotations used when the
// request itself, rather than one of its fields, becomes the body.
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
