// Keys read from a terminal in raw mode, decoded from the bytes it sends.
//
// A key is known by its name: "enter", "tab", "shift+tab", "esc", "backspace", "delete",
// "up", "down", "left", "right", "home", "end", "pgup", "pgdown", "insert", "f1".."f12",
// "ctrl+a".."ctrl+z" (except those that are "tab", "enter" and "backspace"), "ctrl+@",
// "alt+" in front of a key sent after an escape byte, and a printable character as itself
// (" " for the space bar, "é" for é). Bytes that form no key decode one by one as the
// replacement character "�", so no input stalls the decoder.
//
// An escape byte alone is the "esc" key only when nothing follows it soon: the decoder says
// it needs more bytes (`NeedMore`), and the reader decodes again with `atEnd` set once a short
// wait has passed without more input.
//
//   support::term::KeyDecoder d;
//   d.Feed(bytes);
//   while (auto k = d.Next(/*atEnd=*/false)) handle(k->Name);
//
// Thread-safety: `DecodeKey` is pure; a `KeyDecoder` belongs to one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace support::term {

struct Key {
  std::string Name;
  // True for a printable character (the name is the character itself).
  bool Printable = false;
};

struct DecodedKey {
  std::optional<Key> Key_;  // none: the bytes so far begin a sequence that may go on
  std::size_t Size = 0;     // bytes taken (0 with no key)
  bool NeedMore() const { return !Key_.has_value(); }
};

// Decodes the first key of `buf` (which must not be empty). With `atEnd` false a prefix of a
// longer sequence gives `NeedMore`; with `atEnd` true it decodes as what it is so far (a lone
// escape byte is "esc").
DecodedKey DecodeKey(std::string_view buf, bool atEnd);

// Keeps unread bytes between reads.
class KeyDecoder {
 public:
  void Feed(std::string_view bytes) { buf_ += bytes; }
  // The next complete key, or none when the bytes left need more input (or there are none).
  std::optional<Key> Next(bool atEnd);
  bool Pending() const { return !buf_.empty(); }

 private:
  std::string buf_;
};

}  // namespace support::term
