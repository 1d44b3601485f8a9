// The flag kinds of declarative commands.
//
// A command declares its options as a list of `Flag` values, each one of seven kinds:
// `BooleanFlag`, `IntFlag`, `StringFlag`, `StringFlagWithOptionalValue`, `EnumFlag`,
// `MapFlag` and `StringSliceFlag`. A kind is a plain record (name, one-letter shorthand,
// description, required/hidden marks, default, deprecation) with two jobs and no state:
//
//   - `Init` registers the option on a command of the framework (`support::cli::Command`)
//     with its marks and, for file-path options, the "autocomplete_extensions" annotation;
//   - `ParseValue` turns the framework's text form of the option's current value back into
//     a typed `Value` (the record field of the option then takes it).
//
//   cli::model::flag::Flag output = cli::model::flag::EnumFlag{
//       .Name = "output", .Shorthand = "o", .Description = "Output format",
//       .DefaultValue = "summary", .AllowedValues = {"summary", "console", "json"}};
//   if (support::Error err = output.Init(cmd)) ...
//
// Texts the framework produces for option values: booleans "true"/"false", integers in
// decimal, lists as "[a,b]" (one comma-separated record in brackets), maps (a text option) as
// a JSON object or comma-separated key:value pairs.
//
// Thread-safety: declarations are immutable after start-up; `ParseValue` is a pure function.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::model::flag {

using MapValue = std::map<std::string, std::string>;
// A decoded option value: boolean, integer, text, list of texts or map of texts.
using Value = std::variant<bool, std::int64_t, std::string, std::vector<std::string>, MapValue>;

struct BooleanFlag {
  std::string Name{};
  std::string Shorthand{};
  std::string Description{};
  bool Required = false;
  bool Hidden = false;
  bool DefaultValue = false;
  bool Deprecated = false;
  std::string DeprecationMessage{};

  const std::string& GetName() const { return Name; }
  support::Error Init(support::cli::Command& cmd) const;
  support::Result<Value> ParseValue(std::string_view text) const;
};

struct IntFlag {
  std::string Name{};
  std::string Shorthand{};
  std::string Description{};
  bool Required = false;
  bool Hidden = false;
  std::int64_t DefaultValue = 0;
  bool Deprecated = false;
  std::string DeprecationMessage{};

  const std::string& GetName() const { return Name; }
  support::Error Init(support::cli::Command& cmd) const;
  support::Result<Value> ParseValue(std::string_view text) const;
};

struct StringFlag {
  std::string Name{};
  std::string Shorthand{};
  std::string Description{};
  bool Required = false;
  bool Hidden = false;
  std::string DefaultValue{};
  std::vector<std::string> AutocompleteFileExtensions{};  // ".yaml", ...
  bool Deprecated = false;
  std::string DeprecationMessage{};

  const std::string& GetName() const { return Name; }
  support::Error Init(support::cli::Command& cmd) const;
  support::Result<Value> ParseValue(std::string_view text) const;
};

// A text option whose value may be left out: given alone it takes `DefaultValue`, a value
// must be attached with "=" (a following word stays positional). Its record field is filled
// only when the option is given. With an empty default it behaves as a `StringFlag`.
struct StringFlagWithOptionalValue {
  std::string Name{};
  std::string Shorthand{};
  std::string Description{};
  bool Required = false;
  bool Hidden = false;
  std::string DefaultValue{};
  std::vector<std::string> AutocompleteFileExtensions{};
  bool Deprecated = false;
  std::string DeprecationMessage{};

  const std::string& GetName() const { return Name; }
  support::Error Init(support::cli::Command& cmd) const;
  support::Result<Value> ParseValue(std::string_view text) const;
};

// A text option with a list of allowed values. `Init` checks the declaration (a non-empty
// list; for an optional flag a non-empty default among the values); values given on the
// command line are not checked here: the command's own code deals with them.
struct EnumFlag {
  std::string Name{};
  std::string Shorthand{};
  std::string Description{};
  bool Required = false;
  bool Hidden = false;
  std::string DefaultValue{};
  std::vector<std::string> AllowedValues{};
  bool Deprecated = false;
  std::string DeprecationMessage{};

  const std::string& GetName() const { return Name; }
  support::Error Init(support::cli::Command& cmd) const;
  support::Result<Value> ParseValue(std::string_view text) const;
};

// A map of texts, given as a JSON object or as key:value pairs separated by ",". The option
// is a text option whose default is the JSON text of `DefaultValue` ("null" when absent).
struct MapFlag {
  std::string Name{};
  std::string Shorthand{};
  std::string Description{};
  bool Required = false;
  bool Hidden = false;
  std::optional<MapValue> DefaultValue{};
  bool Deprecated = false;
  std::string DeprecationMessage{};

  const std::string& GetName() const { return Name; }
  support::Error Init(support::cli::Command& cmd) const;
  support::Result<Value> ParseValue(std::string_view text) const;
};

// A list of texts; help shows its description followed by " (comma-separated list)".
struct StringSliceFlag {
  std::string Name{};
  std::string Shorthand{};
  std::string Description{};
  bool Required = false;
  bool Hidden = false;
  std::vector<std::string> DefaultValue{};
  bool Deprecated = false;
  std::string DeprecationMessage{};

  const std::string& GetName() const { return Name; }
  support::Error Init(support::cli::Command& cmd) const;
  support::Result<Value> ParseValue(std::string_view text) const;
};

// One declared option of any kind, held by value (a command owns its flags).
class Flag {
 public:
  using Kind = std::variant<BooleanFlag, IntFlag, StringFlag, StringFlagWithOptionalValue, EnumFlag, MapFlag, StringSliceFlag>;

  template <class K>
    requires std::is_constructible_v<Kind, K>
  Flag(K kind) : kind_(std::move(kind)) {}  // NOLINT: every kind is a flag

  const std::string& GetName() const;
  support::Error Init(support::cli::Command& cmd) const;
  support::Result<Value> ParseValue(std::string_view text) const;
  // True for the kind whose record field stays absent unless the option is given.
  bool FillsOnlyWhenGiven() const { return std::holds_alternative<StringFlagWithOptionalValue>(kind_); }

  const Kind& kind() const { return kind_; }
  // The declaration of kind K, to complete it during start-up; null for another kind.
  template <class K>
  K* As() {
    return std::get_if<K>(&kind_);
  }
  template <class K>
  const K* As() const {
    return std::get_if<K>(&kind_);
  }

 private:
  Kind kind_;
};

// The key-value pair form of map options: pieces split at ",", trimmed of blanks and then of
// double quotes at both ends, empty pieces skipped, each split at ":" into exactly a key and a
// value ("invalid map format" otherwise); a later key replaces an earlier one.
support::Result<MapValue> parseSimpleMap(std::string_view text);

// The JSON text of a map default: compact, keys in ascending byte order, "null" when absent.
std::string MapDefaultText(const std::optional<MapValue>& value);

}  // namespace cli::model::flag
