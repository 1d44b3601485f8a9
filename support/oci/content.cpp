/*
 * Computes and checks SHA-256 digests, converts descriptors, manifests and indexes to and from
 * JSON, and verifies blob streams while they are read. The encoders share WriteDescriptor and
 * WriteMap; the decoders go through Parse and ReadDescriptor, so a bad descriptor is refused alike
 * wherever it stands. Decoding keeps just the keys the structs have, so encoding a decoded
 * document can give other bytes and another digest.
 */
#include "support/oci/content.h"

#include <expected>
#include <utility>

#include <nlohmann/json.hpp>

#include "support/hash/sha256.h"
#include "support/json/json.h"
#include "support/text/base64.h"

namespace support::oci {

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be private to its source file. Mismatch errors wrap the first
// one with %w.
const Error ErrDigestMismatch = New("content does not match its descriptor");
const Error ErrNotFound = New("not found");

// Gives an empty string when hashing fails, which ValidDigest refuses.
std::string Digest(std::string_view bytes) {
  auto hex = hash::Sha256Hex(bytes);
  return hex ? "sha256:" + *hex : std::string();
}

bool ValidDigest(std::string_view digest) {
  // The length is 7 for "sha256:" plus 64 digits, 71 in all. Upper-case digits are refused because
  // digests are compared as plain text.
  if (!digest.starts_with("sha256:") || digest.size() != 7 + 64) return false;
  for (char c : digest.substr(7)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Descriptor DescriptorFor(std::string_view mediaType, std::string_view bytes) {
  return Descriptor{.MediaType = std::string(mediaType), .Digest = Digest(bytes), .Size = static_cast<std::int64_t>(bytes.size())};
}

Descriptor EmptyConfig() {
  Descriptor d = DescriptorFor(kMediaTypeEmptyJSON, "{}");
  // Data holds the raw bytes; WriteDescriptor turns them into base64, here "e30=".
  d.Data = "{}";
  return d;
}

Error Verify(const Descriptor& desc, std::string_view bytes) {
  // The cheap size comparison comes first, so content of the wrong length is never hashed.
  if (static_cast<std::int64_t>(bytes.size()) != desc.Size) {
    return Errorf("%w: %s: %d bytes, expected %d", ErrDigestMismatch, desc.Digest, bytes.size(), desc.Size);
  }
  if (Digest(bytes) != desc.Digest) return Errorf("%w: %s: digest differs", ErrDigestMismatch, desc.Digest);
  return {};
}

// The comparison is exact: a type with parameters or in other letter case does not match.
bool IsManifestType(std::string_view mediaType) {
  return mediaType == kMediaTypeImageManifest || mediaType == kMediaTypeImageIndex ||
         mediaType == kMediaTypeDockerManifest || mediaType == kMediaTypeDockerManifestList;
}

namespace {

void WriteMap(json::Writer& w, const std::map<std::string, std::string>& m) {
  w.BeginObject();
  for (const auto& [k, v] : m) w.Key(k).String(v);
  w.EndObject();
}

// The order of these calls is the order of the keys in the output, so moving one changes the
// digest of every document that has the key. Empty annotations and an empty artifact type are left
// out, but data is written whenever it is set, even to an empty string.
void WriteDescriptor(json::Writer& w, const Descriptor& d) {
  w.BeginObject();
  w.Key("mediaType").String(d.MediaType);
  w.Key("digest").String(d.Digest);
  w.Key("size").Int(d.Size);
  if (!d.Annotations.empty()) {
    w.Key("annotations");
    WriteMap(w, d.Annotations);
  }
  if (d.Data) w.Key("data").String(text::EncodeBase64(*d.Data));
  if (!d.ArtifactType.empty()) w.Key("artifactType").String(d.ArtifactType);
  w.EndObject();
}

std::string Finish(json::Writer& w) {
  auto text = w.Finish();
  return text ? *text : std::string();
}

using Json = nlohmann::json;

Error Bad(std::string_view what) { return Errorf("invalid %s", std::string(what)); }

// A missing or null key reads as an empty string, and just a value of another type is an error.
// Callers that need the value check it themselves, as ReadDescriptor does for the digest.
Result<std::string> Text(const Json& j, const char* key, std::string_view what) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::unexpected(Errorf("%s: %s is not a string", std::string(what), key));
  return it->get<std::string>();
}

Result<std::map<std::string, std::string>> Annotations(const Json& j, std::string_view what) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : j.items()) {
    if (!v.is_string()) return std::unexpected(Errorf("%s: annotation %s is not a string", std::string(what), k));
    out[k] = v.get<std::string>();
  }
  return out;
}

Result<Descriptor> ReadDescriptor(const Json& j) {
  if (!j.is_object()) return std::unexpected(Bad("descriptor"));
  Descriptor d;
  auto mt = Text(j, "mediaType", "descriptor");
  auto dg = Text(j, "digest", "descriptor");
  auto at = Text(j, "artifactType", "descriptor");
  if (!mt) return std::unexpected(mt.error());
  if (!dg) return std::unexpected(dg.error());
  if (!at) return std::unexpected(at.error());
  d.MediaType = *mt;
  d.Digest = *dg;
  d.ArtifactType = *at;
  if (!ValidDigest(d.Digest)) return std::unexpected(Errorf("invalid descriptor: digest %q", d.Digest));
  auto size = j.find("size");
  // Fractions such as 3.0 are not integers to the JSON library and are refused. An unsigned number
  // above the int64 range turns negative in the conversion, so the test for less than 0 catches it
  // too.
  if (size == j.end() || !size->is_number_integer() || size->get<std::int64_t>() < 0) {
    return std::unexpected(Errorf("invalid descriptor: size of %s", d.Digest));
  }
  d.Size = size->get<std::int64_t>();
  if (auto a = j.find("annotations"); a != j.end() && !a->is_null()) {
    if (!a->is_object()) return std::unexpected(Bad("descriptor annotations"));
    auto m = Annotations(*a, "descriptor");
    if (!m) return std::unexpected(m.error());
    d.Annotations = std::move(*m);
  }
  if (auto data = j.find("data"); data != j.end() && data->is_string()) {
    auto raw = text::DecodeBase64(data->get<std::string>());
    if (!raw) return std::unexpected(Bad("descriptor data"));
    d.Data = std::move(*raw);
  }
  return d;
}

Result<Json> Parse(std::string_view text, std::string_view what) {
  // With false as the last argument the library reports malformed text as a discarded value
  // instead of throwing.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::unexpected(Errorf("invalid %s: not JSON", std::string(what)));
  if (!j.is_object()) return std::unexpected(Errorf("invalid %s: not an object", std::string(what)));
  // Refusing a schemaVersion that is not an integer here lets the decoders call
  // value("schemaVersion", 0), which would throw on a value of another type.
  if (auto sv = j.find("schemaVersion"); sv != j.end() && !sv->is_number_integer()) {
    return std::unexpected(Errorf("invalid %s: schemaVersion", std::string(what)));
  }
  return j;
}

}  // namespace

std::string EncodeDescriptor(const Descriptor& d) {
  json::Writer w;
  WriteDescriptor(w, d);
  return Finish(w);
}

std::string EncodeManifest(const Manifest& m) {
  json::Writer w;
  w.BeginObject();
  w.Key("schemaVersion").Int(m.SchemaVersion);
  w.Key("mediaType").String(m.MediaType);
  if (!m.ArtifactType.empty()) w.Key("artifactType").String(m.ArtifactType);
  // A manifest read without a config is written back without one.
  if (!m.Config.Digest.empty()) {
    w.Key("config");
    WriteDescriptor(w, m.Config);
  }
  w.Key("layers").BeginArray();
  for (const Descriptor& l : m.Layers) WriteDescriptor(w, l);
  w.EndArray();
  // Unlike a descriptor's annotations, these are optional: a set but empty map is written as {},
  // an unset one not at all, so both forms survive decoding and encoding.
  if (m.Annotations) {
    w.Key("annotations");
    WriteMap(w, *m.Annotations);
  }
  w.EndObject();
  return Finish(w);
}

std::string EncodeIndex(const Index& i) {
  json::Writer w;
  w.BeginObject();
  w.Key("schemaVersion").Int(i.SchemaVersion);
  w.Key("mediaType").String(i.MediaType);
  w.Key("manifests").BeginArray();
  for (const Descriptor& d : i.Manifests) WriteDescriptor(w, d);
  w.EndArray();
  w.EndObject();
  return Finish(w);
}

Result<Manifest> DecodeManifest(std::string_view text) {
  auto j = Parse(text, "manifest");
  if (!j) return std::unexpected(j.error());
  Manifest m;
  // A missing schemaVersion becomes 0 and a missing mediaType an empty string; the struct's
  // defaults apply to manifests built in code, not to decoded ones.
  m.SchemaVersion = j->value("schemaVersion", 0);
  auto mt = Text(*j, "mediaType", "manifest");
  auto at = Text(*j, "artifactType", "manifest");
  if (!mt) return std::unexpected(mt.error());
  if (!at) return std::unexpected(at.error());
  m.MediaType = *mt;
  m.ArtifactType = *at;
  // Without a config the descriptor keeps its empty digest, which is the mark EncodeManifest goes
  // by to leave the key out.
  if (auto c = j->find("config"); c != j->end() && !c->is_null()) {
    auto d = ReadDescriptor(*c);
    if (!d) return std::unexpected(Errorf("manifest config: %w", d.error()));
    m.Config = std::move(*d);
  }
  if (auto ls = j->find("layers"); ls != j->end() && !ls->is_null()) {
    if (!ls->is_array()) return std::unexpected(Bad("manifest: layers"));
    for (const Json& l : *ls) {
      auto d = ReadDescriptor(l);
      if (!d) return std::unexpected(Errorf("manifest layer: %w", d.error()));
      m.Layers.push_back(std::move(*d));
    }
  }
  if (auto a = j->find("annotations"); a != j->end() && !a->is_null()) {
    if (!a->is_object()) return std::unexpected(Bad("manifest: annotations"));
    auto map = Annotations(*a, "manifest");
    if (!map) return std::unexpected(map.error());
    m.Annotations = std::move(*map);
  }
  return m;
}

Result<Index> DecodeIndex(std::string_view text) {
  auto j = Parse(text, "index");
  if (!j) return std::unexpected(j.error());
  Index idx;
  idx.SchemaVersion = j->value("schemaVersion", 0);
  auto mt = Text(*j, "mediaType", "index");
  if (!mt) return std::unexpected(mt.error());
  idx.MediaType = *mt;
  if (auto ms = j->find("manifests"); ms != j->end() && !ms->is_null()) {
    if (!ms->is_array()) return std::unexpected(Bad("index: manifests"));
    for (const Json& d : *ms) {
      auto desc = ReadDescriptor(d);
      if (!desc) return std::unexpected(Errorf("index: %w", desc.error()));
      idx.Manifests.push_back(std::move(*desc));
    }
  }
  return idx;
}

// Progress of one stream: the hash and byte count so far, whether the end was reached, and the
// first error, which later reads repeat.
struct VerifyingReader::State {
  hash::Sha256 hasher;
  std::int64_t seen = 0;
  bool done = false;
  Error failed{};
};

VerifyingReader::VerifyingReader(std::shared_ptr<http::BodyReader> inner, Descriptor desc)
    : inner_(std::move(inner)), desc_(std::move(desc)) {
  // If no hasher can be made, state_ stays null and every Read fails, so no unchecked bytes are
  // delivered.
  if (auto h = hash::Sha256::New()) state_ = std::make_unique<State>(State{.hasher = std::move(*h)});
}

// Defined here because the unique_ptr needs the complete State to delete it, and the header just
// declares that type.
VerifyingReader::~VerifyingReader() = default;

Result<std::size_t> VerifyingReader::Read(char* out, std::size_t size) {
  if (!state_) return std::unexpected(New("cannot hash blob"));
  // Must come before the test of done: Step sets done on a mismatch as well, and the next read
  // would otherwise look like a normal end of the stream.
  if (state_->failed) return std::unexpected(state_->failed);
  if (state_->done) return 0;
  auto n = Step(out, size);
  if (!n) state_->failed = n.error();
  return n;
}

// Counts and hashes each chunk, and compares the digest when the inner reader returns 0. With a
// size of 5, chunks of 3 and 2 pass and the digest is checked on the third call; chunks of 3 and 3
// fail at once, as 6 exceeds 5. Earlier chunks are already with the caller by then, so it must
// read to the end before relying on them.
Result<std::size_t> VerifyingReader::Step(char* out, std::size_t size) {
  auto n = inner_->Read(out, size);
  if (!n) return n;
  if (*n == 0) {
    state_->done = true;
    if (state_->seen != desc_.Size) {
      return std::unexpected(Errorf("%w: %s: %d bytes, expected %d", ErrDigestMismatch, desc_.Digest, state_->seen, desc_.Size));
    }
    auto sum = state_->hasher.Sum();
    if (!sum) return std::unexpected(sum.error());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string got = "sha256:";
    for (std::uint8_t b : *sum) {
      // High half first, in lower case to match the form of the descriptor's digest: 0xAF gives
      // "af".
      got.push_back(kHex[b >> 4]);
      got.push_back(kHex[b & 15]);
    }
    if (got != desc_.Digest) return std::unexpected(Errorf("%w: %s: digest differs", ErrDigestMismatch, desc_.Digest));
    return 0;
  }
  state_->seen += static_cast<std::int64_t>(*n);
  // Checked on each chunk, so an overlong stream is cut off and closed without being read to its
  // end.
  if (state_->seen > desc_.Size) {
    state_->done = true;
    inner_->Close();
    return std::unexpected(Errorf("%w: %s: more than %d bytes", ErrDigestMismatch, desc_.Digest, desc_.Size));
  }
  state_->hasher.Write(std::string_view(out, *n));
  return n;
}

void VerifyingReader::Close() { inner_->Close(); }

}  // namespace support::oci
