/*
 * Turns the raw bytes of a terminal into named keys. DecodeKey picks a path by the first byte:
 * escape sequences, control bytes, plain ASCII or UTF-8, and reports the key together with the
 * number of bytes it took. A result without a key means that the bytes may still grow into a
 * longer sequence; KeyDecoder then leaves its buffer alone until more is fed or the caller passes
 * atEnd.
 */
#include "support/term/keys.h"

#include <array>

#include "support/text/utf8.h"

namespace support::term {
namespace {

Key Named(std::string name) { return Key{std::move(name), false}; }

// Keys named by the final byte of "ESC [ ..." or "ESC O ...".
std::optional<std::string> FinalKey(char c) {
  switch (c) {
    case 'A': return "up";
    case 'B': return "down";
    case 'C': return "right";
    case 'D': return "left";
    case 'H': return "home";
    case 'F': return "end";
    case 'Z': return "shift+tab";
    case 'P': return "f1";
    case 'Q': return "f2";
    case 'R': return "f3";
    case 'S': return "f4";
    default: return std::nullopt;
  }
}

// Keys named by the number of "ESC [ n ~".
std::optional<std::string> TildeKey(int n) {
  // Numbers outside the table, such as 16 or 22, give none, and the caller then reports "unknown".
  switch (n) {
    case 1: case 7: return "home";
    case 2: return "insert";
    case 3: return "delete";
    case 4: case 8: return "end";
    case 5: return "pgup";
    case 6: return "pgdown";
    case 11: return "f1";
    case 12: return "f2";
    case 13: return "f3";
    case 14: return "f4";
    case 15: return "f5";
    case 17: return "f6";
    case 18: return "f7";
    case 19: return "f8";
    case 20: return "f9";
    case 21: return "f10";
    case 23: return "f11";
    case 24: return "f12";
    default: return std::nullopt;
  }
}

// The modifier prefix of xterm's "1;m" parameter.
std::string Modifiers(int m) {
  // The parameter is one more than a bit mask: 5 gives bits 4, "ctrl+", and 6 gives bits 5,
  // "ctrl+shift+". An absent parameter arrives as 0 and adds nothing. The fixed order of the parts
  // gives each combination a single name.
  if (m < 2) return "";
  const int bits = m - 1;
  std::string out;
  if (bits & 4) out += "ctrl+";
  if (bits & 2) out += "alt+";
  if (bits & 1) out += "shift+";
  return out;
}

// A control byte (or DEL) on its own.
Key ControlKey(unsigned char c) {
  switch (c) {
    case 0: return Named("ctrl+@");
    case '\t': return Named("tab");
    case '\r': case '\n': return Named("enter");
    case 0x7f: case 0x08: return Named("backspace");
    case 0x1b: return Named("esc");
    case 0x1c: return Named("ctrl+\\");
    case 0x1d: return Named("ctrl+]");
    case 0x1e: return Named("ctrl+^");
    case 0x1f: return Named("ctrl+_");
    // Only 1 to 26 get here, since callers pass bytes below 0x20 or DEL and the cases above take
    // the rest: 1 is "ctrl+a", 26 is "ctrl+z".
    default: return Named(std::string("ctrl+") + static_cast<char>('a' + c - 1));
  }
}

// A CSI sequence "ESC [ params final" starting at buf[0].
DecodedKey DecodeCSI(std::string_view buf, bool atEnd) {
  std::size_t i = 2;
  while (i < buf.size() && static_cast<unsigned char>(buf[i]) >= 0x20 && static_cast<unsigned char>(buf[i]) <= 0x3f) ++i;
  if (i >= buf.size()) {
    // Waits for the final byte only while fewer than 32 parameter bytes have come, so an endless
    // run of them cannot hold back the input for good.
    if (!atEnd && i - 2 < 32) return {};
    return {Named("alt+["), 2};  // an unfinished sequence: the two keys it began with
  }
  const unsigned char fin = static_cast<unsigned char>(buf[i]);
  const std::size_t size = i + 1;
  // A byte that cannot end a sequence, such as a new escape, is not swallowed: just the first two
  // bytes are taken and the others are decoded afresh.
  if (fin < 0x40 || fin > 0x7e) return {Named("alt+["), 2};
  std::string_view params = buf.substr(2, i - 2);
  int nums[4] = {0, 0, 0, 0};
  int count = 0;
  bool other = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      // Digits are dropped once the number reaches 10000, so it stays below 100000 and cannot
      // overflow.
      if (nums[count - 1] < 10000) nums[count - 1] = nums[count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      if (count == 0) count = 1;
      // Stops at four to keep the index within nums. An empty parameter still counts: ";5" gives 0
      // and 5.
      if (count < 4) ++count;
    } else {
      other = true;
    }
  }
  if (!other) {
    if (fin == '~') {
      // "ESC [ 3 ; 5 ~" gives the numbers 3 and 5, hence "ctrl+delete".
      if (auto k = TildeKey(nums[0])) return {Named(Modifiers(count > 1 ? nums[1] : 0) + *k), size};
    } else if (auto k = FinalKey(static_cast<char>(fin))) {
      // The name already contains the shift; adding the modifiers could double it.
      if (fin == 'Z') return {Named(*k), size};
      return {Named(Modifiers(count > 1 ? nums[1] : 0) + *k), size};
    }
  }
  // A sequence we do not know (focus reports, device answers): read as nothing of note.
  return {Named("unknown"), size};
}

}  // namespace

DecodedKey DecodeKey(std::string_view buf, bool atEnd) {
  if (buf.empty()) return {};
  const unsigned char c = static_cast<unsigned char>(buf[0]);
  if (c == 0x1b) {
    if (buf.size() == 1) {
      if (!atEnd) return {};
      return {Named("esc"), 1};
    }
    const unsigned char n = static_cast<unsigned char>(buf[1]);
    if (n == '[') return DecodeCSI(buf, atEnd);
    if (n == 'O') {
      if (buf.size() == 2) {
        if (!atEnd) return {};
        return {Named("alt+O"), 2};
      }
      // With an unknown third byte only two are taken, and the third is decoded as a key of its
      // own.
      if (auto k = FinalKey(buf[2])) return {Named(*k), 3};
      return {Named("alt+O"), 2};
    }
    // Only the first escape is taken, because the second may start a sequence: "ESC ESC [ A" reads
    // as "esc", then "up".
    if (n == 0x1b) return {Named("esc"), 1};
    // Escape, then a key: that key with alt held.
    DecodedKey inner = DecodeKey(buf.substr(1), atEnd);
    if (inner.NeedMore()) return {};
    inner.Key_->Name = "alt+" + inner.Key_->Name;
    // With alt held the key is a command, not text to insert, even if the inner key was a plain
    // letter.
    inner.Key_->Printable = false;
    inner.Size += 1;
    return inner;
  }
  if (c < 0x20 || c == 0x7f) return {ControlKey(c), 1};
  if (c < 0x80) return {Key{std::string(1, static_cast<char>(c)), true}, 1};
  // A UTF-8 sequence: wait for its remaining bytes, unless it cannot become valid.
  std::size_t want = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
  if (buf.size() < want && !atEnd) {
    // Waiting makes sense only if the bytes after the lead are continuation bytes. 0xe2 0x82 waits
    // for a third byte, while 0xe2 followed by "a" is decoded at once.
    bool prefixOk = true;
    for (std::size_t i = 1; i < buf.size(); ++i) prefixOk = prefixOk && (static_cast<unsigned char>(buf[i]) & 0xc0) == 0x80;
    if (prefixOk && want > 1) return {};
  }
  auto d = text::DecodeRune(buf, 0);
  // Takes a single byte so that valid text right after a broken one survives: 0xc3 then "a" gives
  // the replacement character, then "a".
  if (!d.Valid) return {Key{"\xef\xbf\xbd", true}, 1};
  return {Key{std::string(buf.substr(0, d.Size)), true}, d.Size};
}

std::optional<Key> KeyDecoder::Next(bool atEnd) {
  if (buf_.empty()) return std::nullopt;
  DecodedKey d = DecodeKey(buf_, atEnd);
  if (d.NeedMore()) return std::nullopt;
  // Removes just the bytes of this key; those behind it wait for the next call.
  buf_.erase(0, d.Size);
  return d.Key_;
}

}  // namespace support::term
