// A JSON value kept as the text that encodes it.
//
// `RawJSON` holds bytes that already are one encoded JSON value: a payload read from the wire,
// a fragment made by another writer. Writers that meet one insert its text instead of encoding
// a value: the record codec (support/reflect/codec.h) and the JSON writing of ordered maps
// check it and lay it out like the rest of their output, and an ordered map's `MarshalJSON`
// copies the text of its own raw values as it stands, blanks included (after checking that it
// is JSON). A raw value without text (never set, or set to "") stands for no value and writes
// "null", as a null reference to one does.
//
//   support::json::RawJSON raw(R"({"a": [1, 2]})");
//   raw.MarshalJSON();           // the text as given
//   support::json::RawJSON().MarshalJSON();   // "null"
//
// Thread-safety: a plain value.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace support::reflect {
struct JSONEncoder;
}

namespace support::json {

class RawJSON {
 public:
  using VantorelCapabilities = reflect::Capabilities<reflect::JSONEncoder>;

  RawJSON() = default;
  explicit RawJSON(std::string text) : text_(std::move(text)) {}

  // Whether the value has text; one without writes "null".
  bool IsSet() const { return !text_.empty(); }
  const std::string& Text() const { return text_; }
  // The text as it stands, or "null" for a value without text; the text is not checked here
  // (the writers that insert it check it).
  Result<std::string> MarshalJSON() const { return IsSet() ? text_ : std::string("null"); }

  friend bool operator==(const RawJSON&, const RawJSON&) = default;

 private:
  std::string text_;
};

// Described as an opaque value named "json.RawJSON" that writes its own JSON form.
[[maybe_unused]] inline void VantorelOpaque(const RawJSON*) {}
const reflect::TypeInfo& VantorelTypeOf(const RawJSON*);
inline std::string VantorelTypeName(const RawJSON* p) { return VantorelTypeOf(p).Name(); }

}  // namespace support::json
