/*
 * Converts bytes to hexadecimal text and back. Both encoders go through one template, and decoding
 * checks the whole text before it builds any output.
 */
#include "support/hash/hex.h"

namespace support::hash {

const support::Error ErrInvalidHex = support::New("invalid hexadecimal text");

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Gives 0 to 15 for a digit of either case and -1 for everything else, which DecodeHex relies on
// to find bad characters.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Byte>
std::string Encode(std::span<const Byte> bytes) {
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, 0xff would be -1 and the shift below would give a negative index; as
    // an unsigned byte it gives 15 twice, "ff".
    auto b = static_cast<std::uint8_t>(bytes[i]);
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 0xF];
  }
  return out;
}

}  // namespace

std::string EncodeHex(std::span<const std::uint8_t> bytes) { return Encode(bytes); }
std::string EncodeHex(std::string_view bytes) { return Encode(std::span<const char>(bytes.data(), bytes.size())); }

support::Result<std::vector<std::uint8_t>> DecodeHex(std::string_view hex) {
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (DigitValue(hex[i]) < 0) {
      return std::unexpected(support::Errorf("%w: bad digit %q at offset %d", ErrInvalidHex, hex.substr(i, 1), i));
    }
  }
  if (hex.size() % 2 != 0) {
    return std::unexpected(support::Errorf("%w: odd length %d", ErrInvalidHex, hex.size()));
  }
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Both digits are known to be valid here, so no -1 can enter the shift: "9F" gives 9 << 4 |
    // 15, which is 0x9f.
    out[i] = static_cast<std::uint8_t>(DigitValue(hex[2 * i]) << 4 | DigitValue(hex[2 * i + 1]));
  }
  return out;
}

}  // namespace support::hash
