/*
 * Makes, prints and parses UUIDs, held as 16 raw bytes in the order of their text. Versions 4 and
 * 7 share one random fill that stamps version and variant, and version 7 then overwrites the
 * leading bytes with the time; version 5 takes its bytes from a SHA-1 digest and stamps the same
 * fields. The lenient parser only normalises the spelling and leaves the digits to the strict one.
 * Failures of the random source, the hasher or the input come back as the error of the Result.
 */
#include "support/text/uuid.h"

#include <chrono>
#include <span>

#include <openssl/err.h>
#include <openssl/rand.h>

#include "support/hash/digests.h"

namespace support::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Byte offsets in the text form where a hyphen stands.
constexpr bool IsHyphenAt(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string UUID::String() const {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < Bytes.size(); ++i) {
    // These are byte indexes, not text offsets: hyphens fall after 8, 12, 16 and 20 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[Bytes[i] >> 4];
    out += kHex[Bytes[i] & 0xF];
  }
  return out;
}

bool UUID::IsNil() const noexcept {
  for (std::uint8_t b : Bytes) {
    if (b != 0) return false;
  }
  return true;
}

namespace {

// 16 random bytes with the version nibble and the RFC 9562 variant set.
support::Result<UUID> RandomWithVersion(int version) {
  UUID id;
  if (RAND_bytes(id.Bytes.data(), static_cast<int>(id.Bytes.size())) != 1) {
    char reason[256] = "no reason given";
    // A zero code means OpenSSL queued no error, and the default text stays.
    if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
    return std::unexpected(support::Errorf("new UUID: random source failed: %s", reason));
  }
  // Only the high nibble changes: a random 0xAB becomes 0x4B for version 4. In byte 8 the top two
  // bits change, so 0xFF becomes 0xBF and the digit printed there is 8, 9, a or b.
  id.Bytes[6] = static_cast<std::uint8_t>((id.Bytes[6] & 0x0F) | (version << 4));
  id.Bytes[8] = static_cast<std::uint8_t>((id.Bytes[8] & 0x3F) | 0x80);
  return id;
}

}  // namespace

support::Result<UUID> NewUUIDv4() { return RandomWithVersion(4); }

support::Result<UUID> NewUUIDv7At(std::uint64_t unixMillis) {
  auto id = RandomWithVersion(7);
  if (!id) return id;
  // The shifts run from 40 down to 0, so bits of `unixMillis` above the low 48 are dropped. Byte 6
  // is left alone, which preserves the version.
  for (int i = 0; i < 6; ++i) id->Bytes[i] = static_cast<std::uint8_t>(unixMillis >> (8 * (5 - i)));
  return id;
}

support::Result<UUID> NewUUIDv7() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return NewUUIDv7At(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

support::Result<UUID> NewUUIDv5(const UUID& nameSpace, std::string_view name) {
  auto hasher = support::hash::Sha1::New();
  if (!hasher) return std::unexpected(support::Errorf("new UUID: %w", hasher.error()));
  hasher->Write(std::span<const std::uint8_t>(nameSpace.Bytes));
  hasher->Write(name);
  auto digest = hasher->Sum();
  if (!digest) return std::unexpected(support::Errorf("new UUID: %w", digest.error()));
  UUID id;
  // A SHA-1 digest has 20 bytes; the last four are not used.
  for (std::size_t i = 0; i < id.Bytes.size(); ++i) id.Bytes[i] = (*digest)[i];
  id.Bytes[6] = static_cast<std::uint8_t>((id.Bytes[6] & 0x0F) | (5 << 4));
  id.Bytes[8] = static_cast<std::uint8_t>((id.Bytes[8] & 0x3F) | 0x80);
  return id;
}

support::Result<UUID> ParseUUID(std::string_view text) {
  if (text.size() != 36) {
    return std::unexpected(support::Errorf("invalid UUID %q: want 36 characters, got %d", text, text.size()));
  }
  UUID id;
  std::size_t b = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (IsHyphenAt(i)) {
      if (text[i] != '-') return std::unexpected(support::Errorf("invalid UUID %q: want '-' at offset %d", text, i));
      ++i;
      continue;
    }
    int hi = HexValue(text[i]);
    // The length check above and the even size of each digit group keep i + 1 in range: the last
    // pair starts at offset 34, and no pair straddles a hyphen position.
    int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) {
      return std::unexpected(support::Errorf("invalid UUID %q: bad hexadecimal digit at offset %d", text, hi < 0 ? i : i + 1));
    }
    id.Bytes[b++] = static_cast<std::uint8_t>(hi << 4 | lo);
    i += 2;
  }
  return id;
}

support::Result<UUID> ParseUUIDLenient(std::string_view text) {
  std::string_view inner = text;
  if (inner.size() == 38 && inner.front() == '{' && inner.back() == '}') {
    inner = inner.substr(1, 36);
  } else if (inner.size() == 45) {
    // 45 characters are the 9 of this prefix plus the 36 of the canonical form.
    constexpr std::string_view kURN = "urn:uuid:";
    for (std::size_t i = 0; i < kURN.size(); ++i) {
      char c = inner[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kURN[i]) return std::unexpected(support::Errorf("invalid UUID %q: unknown prefix", text));
    }
    inner = inner.substr(kURN.size());
  } else if (inner.size() == 32) {
    std::string canonical;
    for (std::size_t i = 0; i < 32; ++i) {
      if (i == 8 || i == 12 || i == 16 || i == 20) canonical += '-';
      canonical += inner[i];
    }
    auto id = ParseUUID(canonical);
    // The strict parser's message would quote the hyphenated copy and its offsets, so a new one
    // quotes the caller's text.
    if (!id) return std::unexpected(support::Errorf("invalid UUID %q: bad hexadecimal digit", text));
    return id;
  }
  auto id = ParseUUID(inner);
  if (!id && inner.size() != text.size()) return std::unexpected(support::Errorf("invalid UUID %q", text));
  return id;
}

}  // namespace support::text
