// Typed command-line flags and the sets that hold and parse them.
//
// A `FlagSet` owns named flags of four kinds (boolean, signed 64-bit integer, text, list of
// texts), each with a long name, an optional one-letter shorthand, a usage text and a default.
// Parsing understands the usual forms:
//
//   --name value   --name=value   -n value   -n=value   -nvalue
//   -abc           (a group of one-letter flags; the last may take a value)
//   --             (everything after it is positional)
//
// A flag with a no-value default (`NoOptDefVal`, "true" for booleans) takes that value when
// given alone, and then only takes a value attached with "=": a following word stays
// positional. Flags and positional arguments may be interleaved.
//
// Marks: hidden (left out of help and completion), deprecated (still works, left out of
// help, and using it prints "Flag --NAME has been deprecated, MESSAGE"), and annotations
// (named lists of texts that other layers read, such as the required mark of `Command` or
// the file extensions offered by shell completion). `Changed` tells a flag given on the
// command line (or set through `Set`) from one left at its default.
//
//   support::cli::FlagSet flags("status");
//   flags.String("output", "o", "summary", "output format");
//   flags.Bool("verbose", "", false, "verbose output");
//   if (support::Error err = flags.Parse(args)) ...
//   std::string out = *flags.GetString("output");
//
// Ownership: a set owns its flags through shared pointers so that a command can parse a set
// merged from its own flags and those its ancestors let it inherit; a value set through one
// set is seen through every set that shares the flag. Definition faults of the declaring code
// (a name or shorthand defined twice, a shorthand that is not one ASCII character) do not
// abort: the flag is not added and `DefinitionError` reports the first fault.
//
// Thread-safety: none; a set is built and parsed on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::cli {

// The typed value behind a flag.
class Value {
 public:
  virtual ~Value() = default;
  // Parses `text` into the value. A list value appends after its first `Set`.
  virtual Error Set(std::string_view text) = 0;
  // The text form of the current value, as help shows defaults and `VisitAll` reports.
  virtual std::string String() const = 0;
  // The type's name in help: "bool", "int", "string", "strings".
  virtual std::string Type() const = 0;
};

// A value holding a list of texts, which a caller can replace as a whole (`Set` appends to a
// list given before).
class SliceValue : public Value {
 public:
  virtual Error Replace(std::span<const std::string> items) = 0;
};

struct Flag {
  std::string Name;
  std::string Shorthand;  // empty or one ASCII character
  std::string Usage;
  std::shared_ptr<Value> Val;
  std::string DefValue;     // text form of the default
  std::string NoOptDefVal;  // value taken when the flag is given without one; empty: none
  bool Changed = false;
  bool Hidden = false;
  std::string Deprecated;  // non-empty: deprecated, with this message
  std::map<std::string, std::vector<std::string>> Annotations;
};

// Text forms shared with layers that decode flag texts themselves.
Result<bool> ParseBool(std::string_view text);
Result<std::int64_t> ParseInt64(std::string_view text);
// One record of comma-separated values, RFC 4180 quoting, read strictly: a field opening
// with a double quote runs to its closing quote (a doubled quote inside stands for one);
// a double quote anywhere else is an error; leading blanks are kept. Only the first line
// (outside quotes) is read.
Result<std::vector<std::string>> ReadCSVRecord(std::string_view text);
// The inverse: fields joined by ",", a field holding a comma, a double quote or a line
// break enclosed in double quotes with its quotes doubled.
std::string WriteCSVRecord(std::span<const std::string> fields);

class FlagSet {
 public:
  explicit FlagSet(std::string name = {});

  // Definitions; each returns the new flag, or null after a definition fault.
  Flag* Bool(std::string name, std::string shorthand, bool def, std::string usage);
  Flag* Int64(std::string name, std::string shorthand, std::int64_t def, std::string usage);
  Flag* String(std::string name, std::string shorthand, std::string def, std::string usage);
  Flag* StringSlice(std::string name, std::string shorthand, std::vector<std::string> def, std::string usage);
  // Adds a flag with a value of the caller's own; `DefValue` is taken from the value.
  Flag* Add(Flag flag);
  // Shares a flag of another set (used to merge inherited flags); a name already present
  // here wins and the shared one is skipped.
  void AddShared(const std::shared_ptr<Flag>& flag);

  Flag* Lookup(std::string_view name) const;
  Flag* ShorthandLookup(char shorthand) const;
  const std::string& Name() const { return name_; }
  bool Empty() const { return flags_.empty(); }
  // True when some flag is neither hidden nor deprecated.
  bool HasAvailableFlags() const;
  Error DefinitionError() const { return definition_error_; }

  // Sets a flag by name as the command line would, marking it changed.
  Error Set(std::string_view name, std::string_view value);
  Error MarkHidden(std::string_view name);
  // A deprecated flag needs a message: it continues "Flag --NAME has been deprecated, ".
  Error MarkDeprecated(std::string_view name, std::string message);
  Error SetAnnotation(std::string_view name, std::string key, std::vector<std::string> values);

  // Typed reads; an error when the flag is not defined or is of another type.
  Result<bool> GetBool(std::string_view name) const;
  Result<std::int64_t> GetInt64(std::string_view name) const;
  Result<std::string> GetString(std::string_view name) const;
  Result<std::vector<std::string>> GetStringSlice(std::string_view name) const;

  // Every flag, in name order (in definition order once sorting is off); `Visit` only the
  // changed ones.
  void VisitAll(const std::function<void(const Flag&)>& fn) const;
  void Visit(const std::function<void(const Flag&)>& fn) const;
  // Sorting by name (on by default) orders `VisitAll`, `Visit` and `FlagUsages`; off, they
  // follow the definition order.
  void SetSortFlags(bool sort) { sort_ = sort; }
  bool SortFlags() const { return sort_; }
  // Flags in definition order.
  const std::vector<std::shared_ptr<Flag>>& All() const { return flags_; }

  struct ParseOptions {
    // Skip flags this set does not define instead of failing.
    bool AllowUnknown = false;
    // Where deprecation notices go; null: nowhere.
    std::ostream* Notices = nullptr;
  };
  // Parses `args`; the positional arguments are then `Args()`.
  Error Parse(std::span<const std::string> args, const ParseOptions& options);
  Error Parse(std::span<const std::string> args) { return Parse(args, ParseOptions{}); }
  const std::vector<std::string>& Args() const { return args_; }
  // Number of positional arguments before "--", or -1 when there was none.
  int ArgsLenAtDash() const { return args_len_at_dash_; }

  // The help listing of the visible flags, one per line, aligned, in name order (see
  // `SetSortFlags`).
  std::string FlagUsages() const;

 private:
  Flag* Define(Flag flag);
  Error SetFromCommandLine(Flag& flag, std::string_view value, std::ostream* notices);
  Error ParseLong(std::string_view arg, std::span<const std::string>& rest, const ParseOptions& options);
  Error ParseShortGroup(std::string_view arg, std::span<const std::string>& rest, const ParseOptions& options);

  // The flags in visiting order.
  std::vector<Flag*> Ordered() const;

  std::string name_;
  bool sort_ = true;
  std::vector<std::shared_ptr<Flag>> flags_;
  std::map<std::string, Flag*, std::less<>> by_name_;
  std::map<char, Flag*> by_shorthand_;
  Error definition_error_;
  std::vector<std::string> args_;
  int args_len_at_dash_ = -1;
};

}  // namespace support::cli
