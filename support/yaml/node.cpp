#include "support/yaml/node.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace support::yaml {
namespace {

// The tags the parser gives to nearly every node. Made once and never destroyed, so that nodes
// released at exit may still point at them.
const std::array<const std::string*, 10>& StandardTags() {
  static const auto* tags = new std::array<const std::string*, 10>{
      new std::string("!!str"),   new std::string("!!int"),  new std::string("!!map"),
      new std::string("!!seq"),   new std::string("!!bool"), new std::string("!!null"),
      new std::string("!!float"), new std::string("!!merge"), new std::string("!!binary"),
      new std::string("!!timestamp"),
  };
  return *tags;
}

// The first and the last sizeof(Word) bytes of two texts of one length agree.
template <class Word>
bool SameEnds(std::string_view a, std::string_view b) {
  Word x[2], y[2];
  std::memcpy(&x[0], a.data(), sizeof(Word));
  std::memcpy(&x[1], a.data() + a.size() - sizeof(Word), sizeof(Word));
  std::memcpy(&y[0], b.data(), sizeof(Word));
  std::memcpy(&y[1], b.data() + b.size() - sizeof(Word), sizeof(Word));
  return x[0] == y[0] && x[1] == y[1];
}

// Equal texts of 4 to 16 bytes, compared as two overlapping words each (a call to memcmp cost
// more than the rest of the lookup).
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.size() >= 8 ? SameEnds<std::uint64_t>(a, b) : SameEnds<std::uint32_t>(a, b);
}

// The standard tag spelled `text`, if it is one: chosen by length and first letter, then
// compared once.
const std::string* FindStandardTag(std::string_view text) {
  if (text.size() < 5 || text[0] != '!' || text[1] != '!') return nullptr;
  const auto& tags = StandardTags();
  const std::string* tag = nullptr;
  switch (text.size()) {
    case 5:
      tag = text[2] == 's' ? (text[3] == 't' ? tags[0] : tags[3]) : text[2] == 'i' ? tags[1] : tags[2];
      break;
    case 6: tag = text[2] == 'b' ? tags[4] : tags[5]; break;
    case 7: tag = text[2] == 'f' ? tags[6] : tags[7]; break;
    case 8: tag = tags[8]; break;
    case 11: tag = tags[9]; break;
    default: return nullptr;
  }
  return SameBytes(*tag, text) ? tag : nullptr;
}

}  // namespace

const std::string& CompactText::Empty() noexcept {
  static const std::string* empty = new std::string;
  return *empty;
}

void CompactText::Assign(std::string_view text) {
  if (text.empty()) return;
  if (const std::string* tag = FindStandardTag(text)) {
    p_ = reinterpret_cast<std::uintptr_t>(tag);
    return;
  }
  p_ = reinterpret_cast<std::uintptr_t>(new std::string(text)) | kOwned;
}

void CompactText::DeleteOwned() noexcept { delete Ptr(); }

std::string& CompactText::text() {
  if ((p_ & kOwned) == 0) {
    auto* own = new std::string(str());
    p_ = reinterpret_cast<std::uintptr_t>(own) | kOwned;
    return *own;
  }
  return *const_cast<std::string*>(Ptr());
}

}  // namespace support::yaml
