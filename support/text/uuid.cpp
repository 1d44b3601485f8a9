#include "support/text/uuid.h"

#include <openssl/err.h>
#include <openssl/rand.h>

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

support::Result<UUID> NewUUIDv4() {
  UUID id;
  if (RAND_bytes(id.Bytes.data(), static_cast<int>(id.Bytes.size())) != 1) {
    char reason[256] = "no reason given";
    if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
    return std::unexpected(support::Errorf("new UUID: random source failed: %s", reason));
  }
  id.Bytes[6] = static_cast<std::uint8_t>((id.Bytes[6] & 0x0F) | 0x40);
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
    int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) {
      return std::unexpected(support::Errorf("invalid UUID %q: bad hexadecimal digit at offset %d", text, hi < 0 ? i : i + 1));
    }
    id.Bytes[b++] = static_cast<std::uint8_t>(hi << 4 | lo);
    i += 2;
  }
  return id;
}

}  // namespace support::text
