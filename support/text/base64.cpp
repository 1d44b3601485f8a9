/*
 * Converts bytes to base64 text and back, with the alphabet and the padding chosen separately by
 * the encoding value. Both directions work through a 24-bit group, three bytes against four
 * characters, and treat a shorter last group on its own. Decoding looks characters up in tables
 * built at compile time and is strict: line breaks, misplaced "=" and leftover bits that are not
 * zero are errors carrying a byte offset.
 */
#include "support/text/base64.h"

#include <array>
#include <cstdint>

namespace support::text {
namespace {

constexpr std::string_view kStdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kURLAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// 0xFF marks a character outside the alphabet.
constexpr std::array<std::uint8_t, 256> DecodeTable(std::string_view alphabet) {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = 0xFF;
  // Values run from 0 to 63, so none collides with the 0xFF mark. The cast keeps a character above
  // 127 from becoming a negative index where char is signed.
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr auto kStdTable = DecodeTable(kStdAlphabet);
constexpr auto kURLTable = DecodeTable(kURLAlphabet);

support::Error IllegalAt(std::size_t offset) {
  return support::Errorf("illegal base64 data at input byte %d", offset);
}

}  // namespace

std::string EncodeBase64(std::string_view bytes, Base64Encoding encoding) {
  std::string_view alphabet = encoding.URLSafe ? kURLAlphabet : kStdAlphabet;
  std::string out;
  // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters, exact with padding and an
  // upper bound without.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += alphabet[group >> 6 & 63];
    out += alphabet[group & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
  if (rest == 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  // One byte left makes two characters and two bytes make three, the missing low bits being zero:
  // "M" gives "TQ", padded to "TQ==".
  out += alphabet[group >> 18 & 63];
  out += alphabet[group >> 12 & 63];
  if (rest == 2) out += alphabet[group >> 6 & 63];
  if (encoding.Padded) out.append(rest == 1 ? 2 : 1, '=');
  return out;
}

support::Result<std::string> DecodeBase64(std::string_view text, Base64Encoding encoding) {
  const auto& table = encoding.URLSafe ? kURLTable : kStdTable;
  // The data characters end where padding begins (or at the end of the text).
  std::size_t dataEnd = text.size();
  // Without padding, dataEnd stays at the end of the text, so any "=" is met in the loop and
  // refused as illegal.
  if (encoding.Padded) {
    if (text.size() % 4 != 0) {
      // Report the first character that is not part of a complete group, or the first
      // illegal character before it.
      for (std::size_t k = 0; k < text.size(); ++k)
        if (table[static_cast<unsigned char>(text[k])] == 0xFF) return std::unexpected(IllegalAt(k));
      // Six legal characters give 6 / 4 * 4 = 4, the start of the incomplete group.
      return std::unexpected(IllegalAt(text.size() / 4 * 4));
    }
    // At most two "=" are taken as padding; a third stays among the data and fails the table
    // lookup.
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    dataEnd = text.size() - pad;
  }
  std::string out;
  out.reserve(dataEnd / 4 * 3 + 2);
  std::uint32_t group = 0;
  int count = 0;
  for (std::size_t k = 0; k < dataEnd; ++k) {
    std::uint8_t v = table[static_cast<unsigned char>(text[k])];
    if (v == 0xFF) return std::unexpected(IllegalAt(k));
    group = group << 6 | v;
    if (++count == 4) {
      out += static_cast<char>(group >> 16 & 0xFF);
      out += static_cast<char>(group >> 8 & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      count = 0;
    }
  }
  switch (count) {
    case 0:
      break;
    case 1:  // six bits cannot make a byte
      return std::unexpected(IllegalAt(dataEnd - 1));
    case 2:
      // Two characters carry 12 bits for one byte, so the low four must be zero: "TQ" is 0x4D0 and
      // gives "M", while "TR" is 0x4D1 and fails at its last character.
      if (group & 0xF) return std::unexpected(IllegalAt(dataEnd - 1));
      out += static_cast<char>(group >> 4 & 0xFF);
      break;
    case 3:
      // Three characters carry 18 bits for two bytes, which leaves two bits that must be zero.
      if (group & 0x3) return std::unexpected(IllegalAt(dataEnd - 1));
      out += static_cast<char>(group >> 10 & 0xFF);
      out += static_cast<char>(group >> 2 & 0xFF);
      break;
  }
  // With padding, the number of "=" must match the last group exactly.
  if (encoding.Padded) {
    std::size_t pad = text.size() - dataEnd;
    std::size_t want = count == 0 ? 0 : 4 - static_cast<std::size_t>(count);
    if (pad != want) return std::unexpected(IllegalAt(dataEnd));
  }
  return out;
}

}  // namespace support::text
