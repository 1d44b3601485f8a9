/*
 * Registers declared options on a framework command and turns their text values back into typed
 * ones. `Init` of a kind registers the option first and marks it afterwards, because the marks
 * refer to an option by name; the first error ends the call. `ParseValue` takes the text the
 * framework holds for an option and builds the alternative of `Value` that fits the kind. `Flag`
 * forwards both calls to the kind its variant holds. Nothing is remembered here: registration
 * changes only the command passed in.
 */
#include "cli/internal/model/flag/flag.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/cli/command.h"

namespace cli::model::flag {
namespace fw = support::cli;
using support::Error;

namespace {

// The option exists once registered; a refusal of the framework (a name or shorthand defined
// twice) comes back as the error of the declaration.
Error Registered(fw::Command& cmd, const fw::Flag* registered) {
  // An empty `Error` stands for success. The fallback text below keeps a null registration from
  // passing as success when the flag set has no definition error to offer.
  if (registered) return {};
  Error err = cmd.Flags().DefinitionError();
  return err ? err : support::New("flag could not be registered");
}

// The option must already be registered on `cmd`. A failing required mark ends the call before the
// hidden mark is tried, and the option stays registered.
Error setRequiredAndHidden(fw::Command& cmd, const std::string& name, bool required, bool hidden) {
  if (required) {
    if (Error err = cmd.MarkFlagRequired(name)) return err;
  }
  if (hidden) {
    if (Error err = cmd.Flags().MarkHidden(name)) return err;
  }
  return {};
}

// The framework refuses an empty message, so a deprecation without a text becomes an error of the
// declaration.
Error setDeprecated(fw::Command& cmd, const std::string& name, const std::string& message) {
  return cmd.Flags().MarkDeprecated(name, message);
}

// The steps every kind takes after registering its option.
template <class K>
Error Marks(fw::Command& cmd, const K& k) {
  // Any record with these field names fits `K`; the kinds share no base class.
  if (Error err = setRequiredAndHidden(cmd, k.Name, k.Required, k.Hidden)) return err;
  // The message counts only when `Deprecated` is set; a message alone changes nothing.
  if (k.Deprecated) {
    if (Error err = setDeprecated(cmd, k.Name, k.DeprecationMessage)) return err;
  }
  return {};
}

// An empty list leaves the option without the annotation instead of attaching an empty one.
Error FileCompletion(fw::Command& cmd, const std::string& name, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return {};
  return cmd.Flags().SetAnnotation(name, std::string(fw::kFileExtensionsAnnotation), extensions);
}

// Strips blanks at both ends without copying. The result is a view into the caller's text and must
// not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' || s.front() == '\v' || s.front() == '\f')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' || s.back() == '\v' || s.back() == '\f')) s.remove_suffix(1);
  return s;
}

// Appends `s` as a quoted JSON string. Bytes from 0x80 up pass through unchanged, so UTF-8
// sequences stay whole.
void AppendJSONString(std::string& out, std::string_view s) {
  out.push_back('"');
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative, fall under
  // the 0x20 test and be escaped as a control character.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += support::Sprintf("\\u%04x", static_cast<int>(c));
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

// Accepts one JSON object whose values are texts or null. Numbers, booleans and nested values are
// refused instead of converted, so {"a":1} is an error, while a null value becomes an empty text.
support::Result<MapValue> ParseJSONMap(std::string_view text) {
  // With exceptions off, a syntax error gives a discarded value, which has to be tested before
  // `doc` is used. Text after the object is a syntax error too.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::unexpected(support::Errorf("invalid JSON object for a map flag: %q", text));
  if (!doc.is_object()) return std::unexpected(support::Errorf("cannot decode JSON %s into a map of texts", doc.type_name()));
  MapValue out;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it->is_null()) {
      out[it.key()] = "";
    } else if (it->is_string()) {
      out[it.key()] = it->get<std::string>();
    } else {
      return std::unexpected(support::Errorf("cannot decode JSON %s into the text value of key %q", it->type_name(), it.key()));
    }
  }
  return out;
}

}  // namespace

// Worked example: the text ` "a:1" ,,b:2,` has the pieces ` "a:1" `, two empty ones around `b:2`,
// and `b:2` itself; the result is a=1 and b=2.
support::Result<MapValue> parseSimpleMap(std::string_view text) {
  MapValue out;
  std::size_t start = 0;
  // `start` may equal the size: after a trailing comma the last piece is empty and is skipped.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Blanks go before quotes, and blanks inside the quotes stay: `" a:1 "` gives the key " a" and
    // the value "1 ".
    piece = Trim(piece);
    while (!piece.empty() && piece.front() == '"') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == '"') piece.remove_suffix(1);
    if (!piece.empty()) {
      std::size_t colon = piece.find(':');
      // One bad piece refuses the whole text. A value with a colon of its own, such as a URL,
      // needs the JSON form; a lone ":" gives an empty key with an empty value.
      if (colon == std::string_view::npos || piece.find(':', colon + 1) != std::string_view::npos) {
        return std::unexpected(support::New("invalid map format"));
      }
      out[std::string(piece.substr(0, colon))] = std::string(piece.substr(colon + 1));
    }
    // Without this exit, npos + 1 would wrap to 0 and the scan would start over.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// An absent map and an empty one differ only in this text, "null" against "{}";
// `MapFlag::ParseValue` reads both as an empty map.
std::string MapDefaultText(const std::optional<MapValue>& value) {
  if (!value) return "null";
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : *value) {  // std::map keeps keys in ascending byte order
    if (!first) out.push_back(',');
    first = false;
    AppendJSONString(out, k);
    out.push_back(':');
    AppendJSONString(out, v);
  }
  return out + "}";
}

Error BooleanFlag::Init(fw::Command& cmd) const {
  if (Error err = Registered(cmd, cmd.Flags().Bool(Name, Shorthand, DefaultValue, Description))) return err;
  return Marks(cmd, *this);
}

support::Result<Value> BooleanFlag::ParseValue(std::string_view text) const {
  auto b = fw::ParseBool(text);
  if (!b) return std::unexpected(b.error());
  return Value(*b);
}

Error IntFlag::Init(fw::Command& cmd) const {
  if (Error err = Registered(cmd, cmd.Flags().Int64(Name, Shorthand, DefaultValue, Description))) return err;
  return Marks(cmd, *this);
}

// The full 64-bit signed range is accepted; a number beyond it is an error, not clamped.
support::Result<Value> IntFlag::ParseValue(std::string_view text) const {
  auto n = fw::ParseInt64(text);
  if (!n) return std::unexpected(n.error());
  return Value(*n);
}

Error StringFlag::Init(fw::Command& cmd) const {
  if (Error err = Registered(cmd, cmd.Flags().String(Name, Shorthand, DefaultValue, Description))) return err;
  if (Error err = Marks(cmd, *this)) return err;
  return FileCompletion(cmd, Name, AutocompleteFileExtensions);
}

support::Result<Value> StringFlag::ParseValue(std::string_view text) const { return Value(std::string(text)); }

Error StringFlagWithOptionalValue::Init(fw::Command& cmd) const {
  fw::Flag* f = cmd.Flags().String(Name, Shorthand, DefaultValue, Description);
  if (Error err = Registered(cmd, f)) return err;
  // `f` is null after a refused registration, so the check above has to come before this write.
  f->NoOptDefVal = DefaultValue;  // an empty one means none: the option then takes a value
  if (Error err = Marks(cmd, *this)) return err;
  return FileCompletion(cmd, Name, AutocompleteFileExtensions);
}

support::Result<Value> StringFlagWithOptionalValue::ParseValue(std::string_view text) const {
  return Value(std::string(text));
}

// The declaration is checked before `cmd` is touched, so a refused one leaves no option behind.
Error EnumFlag::Init(fw::Command& cmd) const {
  if (AllowedValues.empty()) return support::New("allowed values must not be empty");
  // A required flag may have any default, even an empty one, since the user has to give a value.
  if (!Required) {
    if (std::find(AllowedValues.begin(), AllowedValues.end(), DefaultValue) == AllowedValues.end()) {
      return support::Errorf("default value %s is not in the list of allowed values", DefaultValue);
    }
    // Reached only when the list itself contains an empty text; otherwise an empty default already
    // failed the membership check.
    if (DefaultValue.empty()) return support::New("default value must not be empty if the flag is not required");
  }
  if (Error err = Registered(cmd, cmd.Flags().String(Name, Shorthand, DefaultValue, Description))) return err;
  return Marks(cmd, *this);
}

support::Result<Value> EnumFlag::ParseValue(std::string_view text) const { return Value(std::string(text)); }

Error MapFlag::Init(fw::Command& cmd) const {
  if (Error err = Registered(cmd, cmd.Flags().String(Name, Shorthand, MapDefaultText(DefaultValue), Description))) return err;
  return Marks(cmd, *this);
}

// g++ 12 at -O2 reports the list alternative of the returned variant as maybe uninitialized
// when a map is moved into it (a known false positive of its variant move analysis).
#pragma GCC diagnostic push
#if !defined(__clang__)  // clang has no such warning
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
support::Result<Value> MapFlag::ParseValue(std::string_view text) const {
  // Handling the empty text here also keeps `text.front()` below valid.
  if (text.empty() || text == "null") return Value(MapValue{});
  // The very first byte picks the form. A blank before the brace sends the text to the pair
  // parser, which does not read it as JSON.
  auto parsed = text.front() == '{' ? ParseJSONMap(text) : parseSimpleMap(text);
  if (!parsed) return std::unexpected(parsed.error());
  return Value(std::move(*parsed));
}
#pragma GCC diagnostic pop

Error StringSliceFlag::Init(fw::Command& cmd) const {
  if (Error err = Registered(cmd, cmd.Flags().StringSlice(Name, Shorthand, DefaultValue, Description + " (comma-separated list)"))) {
    return err;
  }
  return Marks(cmd, *this);
}

support::Result<Value> StringSliceFlag::ParseValue(std::string_view text) const {
  // The framework writes lists as "[...]"; anything shorter is no list text at all.
  if (text.size() < 2) return std::unexpected(support::Errorf("invalid list value %q", text));
  // "[a,b]" leaves "a,b", read as one CSV record so that a quoted field can hold a comma:
  // ["a,b",c] gives two items.
  std::string_view inner = text.substr(1, text.size() - 2);
  if (inner.empty()) return Value(std::vector<std::string>{});
  auto fields = fw::ReadCSVRecord(inner);
  if (!fields) return std::unexpected(fields.error());
  return Value(std::move(*fields));
}

const std::string& Flag::GetName() const {
  // The return type is spelled out because a plain lambda would return a copy of the name, and the
  // reference handed to the caller would dangle.
  return std::visit([](const auto& k) -> const std::string& { return k.GetName(); }, kind_);
}

Error Flag::Init(fw::Command& cmd) const {
  // `std::visit` needs the same return type from all kinds, so a kind added to the variant must
  // offer `GetName`, `Init` and `ParseValue` with matching results.
  return std::visit([&](const auto& k) { return k.Init(cmd); }, kind_);
}

support::Result<Value> Flag::ParseValue(std::string_view text) const {
  return std::visit([&](const auto& k) { return k.ParseValue(text); }, kind_);
}

}  // namespace cli::model::flag
