/*
 * Defines typed command-line flags, parses argument lists into them and prints their usage text. A
 * flag's value sits behind a common interface that reads and writes text, and the typed getters go
 * back through that text after checking the type name. A flag set owns its flags through shared
 * pointers and indexes them by name and shorthand, so one flag can belong to several sets.
 * Mistakes in definitions are remembered, and parsing returns the first of them before it looks at
 * an argument. While parsing, the helpers for long and short flags shorten the list of remaining
 * words as they take values from it.
 */
#include "support/cli/flag.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <ostream>

namespace support::cli {
namespace {

// A text that does not parse leaves the old value in place. Type() is more than a label: getters,
// usage text and completion compare it.
class BoolValue final : public Value {
 public:
  explicit BoolValue(bool v) : v_(v) {}
  Error Set(std::string_view text) override {
    auto b = ParseBool(text);
    if (!b) return b.error();
    v_ = *b;
    return {};
  }
  std::string String() const override { return v_ ? "true" : "false"; }
  std::string Type() const override { return "bool"; }

 private:
  bool v_;
};

class Int64Value final : public Value {
 public:
  explicit Int64Value(std::int64_t v) : v_(v) {}
  // Parses first and assigns after, so a failed Set keeps the previous number.
  Error Set(std::string_view text) override {
    auto n = ParseInt64(text);
    if (!n) return n.error();
    v_ = *n;
    return {};
  }
  std::string String() const override { return std::to_string(v_); }
  std::string Type() const override { return "int"; }

 private:
  std::int64_t v_;
};

class StringValue final : public Value {
 public:
  explicit StringValue(std::string v) : v_(std::move(v)) {}
  // Accepts every text, including an empty one, so "--out=" sets an empty string.
  Error Set(std::string_view text) override {
    v_ = std::string(text);
    return {};
  }
  std::string String() const override { return v_; }
  std::string Type() const override { return "string"; }

 private:
  std::string v_;
};

// A list flag given several times collects the items of every occurrence; the first one
// replaces the default.
class StringSliceValue final : public SliceValue {
 public:
  explicit StringSliceValue(std::vector<std::string> v) : v_(std::move(v)) {}
  // With the default [x], "--tags a,b --tags c" gives [a,b,c]: the first call drops x, the second
  // appends. An empty text adds no items, but as the first occurrence it still clears the default.
  // The text is parsed before the list is touched, so an error changes nothing.
  Error Set(std::string_view text) override {
    std::vector<std::string> items;
    if (!text.empty()) {
      auto read = ReadCSVRecord(text);
      if (!read) return read.error();
      items = std::move(*read);
    }
    if (!set_) {
      v_ = std::move(items);
      set_ = true;
    } else {
      v_.insert(v_.end(), items.begin(), items.end());
    }
    return {};
  }
  // Marks the list as set, so a later Set appends to these items and does not replace them as a
  // default.
  Error Replace(std::span<const std::string> items) override {
    v_.assign(items.begin(), items.end());
    set_ = true;
    return {};
  }
  // GetStringSlice takes this text apart again, so the brackets and the CSV form must change in
  // both places together.
  std::string String() const override { return "[" + WriteCSVRecord(v_) + "]"; }
  std::string Type() const override { return "strings"; }

 private:
  std::vector<std::string> v_;
  // Tells a default from given items; the contents alone could not, as a given list may equal the
  // default.
  bool set_ = false;
};

// Decides whether the usage text leaves out "(default ...)". It compares the text form, so the
// literals must match what String() prints for each type; a type not named here counts as zero
// when its text is empty.
bool IsZeroDefault(const Flag& f) {
  const std::string type = f.Val ? f.Val->Type() : "";
  if (type == "bool") return f.DefValue == "false";
  if (type == "int") return f.DefValue == "0";
  if (type == "strings") return f.DefValue == "[]";
  return f.DefValue.empty();
}

std::string FlagDisplayName(const Flag& f) {
  if (f.Shorthand.empty()) return "--" + f.Name;
  return "-" + f.Shorthand + ", --" + f.Name;
}

}  // namespace

// Takes exactly these spellings: "tRUE" and "yes" are errors, as is an empty text.
Result<bool> ParseBool(std::string_view text) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(kTrue), std::end(kTrue), text) != std::end(kTrue)) return true;
  if (std::find(std::begin(kFalse), std::end(kFalse), text) != std::end(kFalse)) return false;
  return std::unexpected(Errorf("parsing %q: invalid syntax", text));
}

Result<std::int64_t> ParseInt64(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // from_chars takes a minus sign but no plus sign; a sign alone or a doubled one is no number.
  if (digits.empty() || (text.front() == '+' && digits.front() == '-')) {
    return std::unexpected(Errorf("parsing %q: invalid syntax", text));
  }
  std::int64_t value = 0;
  // from_chars stops at the first character that is no digit and reports success, so the end
  // pointer is compared below; without that "12x" would pass as 12.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
  // Tested before the general failure, so 9223372036854775808, one above the maximum, is reported
  // as out of range and not as bad syntax.
  if (ec == std::errc::result_out_of_range) {
    return std::unexpected(Errorf("parsing %q: value out of range", text));
  }
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return std::unexpected(Errorf("parsing %q: invalid syntax", text));
  }
  return value;
}

// Splits the first line of the text into fields; what follows its newline is ignored. The text
// a,"b,c" gives "a" and "b,c", and "a," gives "a" and an empty field. An empty text gives one
// empty field, not none, so callers that want an empty list must test for it first.
Result<std::vector<std::string>> ReadCSVRecord(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  const std::size_t n = text.size();
  int line = 1;
  std::size_t line_start = 0;
  auto fail = [&](std::size_t at, std::string_view what) {
    // Columns count bytes from 1, starting at the current line, which moves on when a quoted field
    // spans lines.
    return std::unexpected(Errorf("parse error on line %d, column %d: %s", line, static_cast<int>(at - line_start + 1), what));
  };
  while (true) {
    std::string field;
    if (i < n && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char c = text[i];
        if (c == '"') {
          // A doubled quote inside a quoted field stands for one quote character; a single one
          // closes the field.
          if (i + 1 < n && text[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        if (c == '\n') {
          ++line;
          line_start = i + 1;
        }
        field.push_back(c);
        ++i;
      }
      if (!closed) return fail(i, "extraneous or missing \" in quoted-field");
      // After the closing quote a field must end: at a comma, a newline, the end of the text, or a
      // carriage return before either of the last two. So "a"b is rejected.
      if (i < n && text[i] != ',' && text[i] != '\n' && !(text[i] == '\r' && (i + 1 == n || text[i + 1] == '\n'))) {
        return fail(i, "extraneous or missing \" in quoted-field");
      }
    } else {
      while (i < n && text[i] != ',' && text[i] != '\n') {
        if (text[i] == '"') return fail(i, "bare \" in non-quoted-field");
        field.push_back(text[i]);
        ++i;
      }
      // A line ending "\r\n" ends the field without its carriage return.
      if (i < n && text[i] == '\n' && !field.empty() && field.back() == '\r') field.pop_back();
      if (i == n && !field.empty() && field.back() == '\r') field.pop_back();
    }
    fields.push_back(std::move(field));
    // Going round again even when the comma is the last character is what yields the empty field
    // after it.
    if (i < n && text[i] == ',') {
      ++i;
      continue;
    }
    break;  // end of text or of the first line
  }
  return fields;
}

// Quotes just the fields that hold a comma, a quote or a line break, and doubles the quotes
// inside, so that ReadCSVRecord does not split or reject them. The fields "a" and "b,c" become
// a,"b,c".
std::string WriteCSVRecord(std::span<const std::string> fields) {
  std::string out;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) out.push_back(',');
    const std::string& f = fields[k];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
      continue;
    }
    out.push_back('"');
    for (char c : f) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

namespace {
// Fills the parts common to all flag types. DefValue and NoOptDefVal stay empty for the caller to
// set.
Flag MakeFlag(std::string name, std::string shorthand, std::string usage, std::shared_ptr<Value> value) {
  Flag f;
  f.Name = std::move(name);
  f.Shorthand = std::move(shorthand);
  f.Usage = std::move(usage);
  f.Val = std::move(value);
  return f;
}
}  // namespace

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {}

// Checks and stores a flag. A faulty definition is not stored: the result is null and the first
// fault is kept for Parse to return, so a caller that uses the pointer must check it first.
Flag* FlagSet::Define(Flag flag) {
  auto fault = [&](Error err) -> Flag* {
    if (!definition_error_) definition_error_ = std::move(err);
    return nullptr;
  };
  if (flag.Name.empty()) return fault(New("flag without a name"));
  if (by_name_.contains(flag.Name)) return fault(Errorf("flag redefined: %s", flag.Name));
  // Parsing looks at one char at a time, so a shorthand has to be a single byte below 0x80.
  if (flag.Shorthand.size() > 1 || (flag.Shorthand.size() == 1 && static_cast<unsigned char>(flag.Shorthand[0]) >= 0x80)) {
    return fault(Errorf("shorthand %q of flag %q is more than one ASCII character", flag.Shorthand, flag.Name));
  }
  if (flag.Shorthand.size() == 1) {
    auto it = by_shorthand_.find(flag.Shorthand[0]);
    if (it != by_shorthand_.end()) {
      return fault(Errorf("shorthand %q of flag %q is already used by flag %q", flag.Shorthand, flag.Name, it->second->Name));
    }
  }
  // The flag lives on the heap, so the raw pointers in both indexes stay valid while flags_ grows.
  // flags_ holds the ownership; an entry must not outlive its flag there.
  auto ptr = std::make_shared<Flag>(std::move(flag));
  flags_.push_back(ptr);
  by_name_.emplace(ptr->Name, ptr.get());
  if (!ptr->Shorthand.empty()) by_shorthand_.emplace(ptr->Shorthand[0], ptr.get());
  return ptr.get();
}

Flag* FlagSet::Bool(std::string name, std::string shorthand, bool def, std::string usage) {
  Flag f = MakeFlag(std::move(name), std::move(shorthand), std::move(usage), std::make_shared<BoolValue>(def));
  f.DefValue = f.Val->String();
  // Lets the flag stand alone as "--strict". As a result the next word is not read as its value:
  // false has to be written "--strict=false".
  f.NoOptDefVal = "true";
  return Define(std::move(f));
}

Flag* FlagSet::Int64(std::string name, std::string shorthand, std::int64_t def, std::string usage) {
  Flag f = MakeFlag(std::move(name), std::move(shorthand), std::move(usage), std::make_shared<Int64Value>(def));
  // NoOptDefVal stays empty here, as for strings and lists, which makes a value mandatory on the
  // command line.
  f.DefValue = f.Val->String();
  return Define(std::move(f));
}

Flag* FlagSet::String(std::string name, std::string shorthand, std::string def, std::string usage) {
  Flag f = MakeFlag(std::move(name), std::move(shorthand), std::move(usage), std::make_shared<StringValue>(std::move(def)));
  f.DefValue = f.Val->String();
  return Define(std::move(f));
}

Flag* FlagSet::StringSlice(std::string name, std::string shorthand, std::vector<std::string> def, std::string usage) {
  Flag f = MakeFlag(std::move(name), std::move(shorthand), std::move(usage), std::make_shared<StringSliceValue>(std::move(def)));
  // The default is kept as text, so {"a", "b"} becomes "[a,b]" and an empty list "[]", the form
  // IsZeroDefault looks for.
  f.DefValue = f.Val->String();
  return Define(std::move(f));
}

// Takes a flag with a caller's own Value. DefValue is overwritten with the value's present text,
// so the value must hold its default when it is added.
Flag* FlagSet::Add(Flag flag) {
  if (!flag.Val) {
    if (!definition_error_) definition_error_ = Errorf("flag %q has no value", flag.Name);
    return nullptr;
  }
  flag.DefValue = flag.Val->String();
  return Define(std::move(flag));
}

// Shares the flag object itself, so setting it through one set shows in the other. A name already
// present wins without an error, so nearer flags have to be added before inherited ones.
void FlagSet::AddShared(const std::shared_ptr<Flag>& flag) {
  if (!flag || by_name_.contains(flag->Name)) return;
  flags_.push_back(flag);
  by_name_.emplace(flag->Name, flag.get());
  // A nearer flag keeps its shorthand; an inherited one loses a clashing shorthand here.
  if (!flag->Shorthand.empty()) by_shorthand_.emplace(flag->Shorthand[0], flag.get());
}

Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

Flag* FlagSet::ShorthandLookup(char shorthand) const {
  auto it = by_shorthand_.find(shorthand);
  return it == by_shorthand_.end() ? nullptr : it->second;
}

// Uses the same filter as FlagUsages, so it is false exactly when that text would be empty.
bool FlagSet::HasAvailableFlags() const {
  return std::any_of(flags_.begin(), flags_.end(), [](const auto& f) { return !f->Hidden && f->Deprecated.empty(); });
}

// Sets a flag from code. Unlike SetFromCommandLine it writes no deprecation notice. Changed is set
// after the value was accepted, so a rejected one does not count as given.
Error FlagSet::Set(std::string_view name, std::string_view value) {
  Flag* f = Lookup(name);
  if (!f) return Errorf("no such flag -%s", name);
  if (Error err = f->Val->Set(value)) {
    return Errorf("invalid argument %q for %q flag: %w", value, FlagDisplayName(*f), err);
  }
  f->Changed = true;
  return {};
}

Error FlagSet::MarkHidden(std::string_view name) {
  Flag* f = Lookup(name);
  if (!f) return Errorf("flag %q does not exist", name);
  // Affects listings and completion; the flag can still be looked up and parsed.
  f->Hidden = true;
  return {};
}

Error FlagSet::MarkDeprecated(std::string_view name, std::string message) {
  Flag* f = Lookup(name);
  if (!f) return Errorf("flag %q does not exist", name);
  // An empty Deprecated string means "not deprecated" wherever it is tested, so an empty message
  // would have no effect.
  if (message.empty()) return Errorf("deprecated message for flag %q must be set", name);
  f->Deprecated = std::move(message);
  return {};
}

Error FlagSet::SetAnnotation(std::string_view name, std::string key, std::vector<std::string> values) {
  Flag* f = Lookup(name);
  if (!f) return Errorf("no such flag -%s", name);
  // Replaces the values stored earlier under the same key.
  f->Annotations[std::move(key)] = std::move(values);
  return {};
}

namespace {
// Shared by the typed getters: finds the flag, compares the type name and then converts the text.
// Callers name T explicitly, because it cannot be deduced from a lambda that still has to become a
// function pointer.
template <class T>
Result<T> TypedGet(const FlagSet& set, std::string_view name, std::string_view type,
                   Result<T> (*convert)(const Flag&)) {
  Flag* f = set.Lookup(name);
  if (!f) return std::unexpected(Errorf("flag accessed but not defined: %s", name));
  if (f->Val->Type() != type) {
    return std::unexpected(Errorf("trying to get %s value of flag of type %s", type, f->Val->Type()));
  }
  return convert(*f);
}
}  // namespace

Result<bool> FlagSet::GetBool(std::string_view name) const {
  return TypedGet<bool>(*this, name, "bool", [](const Flag& f) { return ParseBool(f.Val->String()); });
}

Result<std::int64_t> FlagSet::GetInt64(std::string_view name) const {
  return TypedGet<std::int64_t>(*this, name, "int", [](const Flag& f) { return ParseInt64(f.Val->String()); });
}

Result<std::string> FlagSet::GetString(std::string_view name) const {
  return TypedGet<std::string>(*this, name, "string", [](const Flag& f) -> Result<std::string> { return f.Val->String(); });
}

Result<std::vector<std::string>> FlagSet::GetStringSlice(std::string_view name) const {
  return TypedGet<std::vector<std::string>>(*this, name, "strings", [](const Flag& f) -> Result<std::vector<std::string>> {
    std::string s = f.Val->String();
    // Cuts off the brackets: "[a,b]" has 5 characters, leaving the 3 of "a,b". This relies on a
    // value of type "strings" printing at least the two brackets.
    std::string_view inner = std::string_view(s).substr(1, s.size() - 2);
    // Needed because ReadCSVRecord would turn an empty text into one empty item.
    if (inner.empty()) return std::vector<std::string>{};
    return ReadCSVRecord(inner);
  });
}

// Gives the flags in the order of the name index when sorting is on, otherwise in the order they
// were added. The pointers remain owned by the set.
std::vector<Flag*> FlagSet::Ordered() const {
  std::vector<Flag*> out;
  out.reserve(flags_.size());
  if (sort_) {
    for (const auto& [name, flag] : by_name_) out.push_back(flag);
  } else {
    for (const auto& flag : flags_) out.push_back(flag.get());
  }
  return out;
}

void FlagSet::VisitAll(const std::function<void(const Flag&)>& fn) const {
  for (Flag* flag : Ordered()) fn(*flag);
}

void FlagSet::Visit(const std::function<void(const Flag&)>& fn) const {
  for (Flag* flag : Ordered()) {
    if (flag->Changed) fn(*flag);
  }
}

// Writes the deprecation notice after the value was accepted, so a rejected value yields just the
// error. A null "notices" silences it.
Error FlagSet::SetFromCommandLine(Flag& flag, std::string_view value, std::ostream* notices) {
  if (Error err = flag.Val->Set(value)) {
    return Errorf("invalid argument %q for %q flag: %w", value, FlagDisplayName(flag), err);
  }
  flag.Changed = true;
  if (!flag.Deprecated.empty() && notices) {
    *notices << "Flag --" << flag.Name << " has been deprecated, " << flag.Deprecated << "\n";
  }
  return {};
}

namespace {
// An unknown flag that may be followed by its value: the next word is taken as that value
// unless it looks like a flag, since nothing tells whether the flag takes one.
void SkipUnknownValue(std::span<const std::string>& rest) {
  // For an unknown "--foo bar" this drops "bar". A following "-x" stays and is parsed as a flag,
  // and a lone "-" stays as a positional word.
  if (!rest.empty() && !(rest.front().size() > 0 && rest.front()[0] == '-')) rest = rest.subspan(1);
}
}  // namespace

// Handles "--name=value", "--name" and "--name value". In the last form the value is removed from
// "rest", which is the caller's own view, so Parse goes on behind it.
Error FlagSet::ParseLong(std::string_view arg, std::span<const std::string>& rest, const ParseOptions& options) {
  std::string_view body = arg.substr(2);
  // Rejects forms such as "---x" and "--=v", which carry no usable name.
  if (body.empty() || body[0] == '-' || body[0] == '=') return Errorf("bad flag syntax: %s", arg);
  std::size_t eq = body.find('=');
  std::string_view name = body.substr(0, eq);
  Flag* flag = Lookup(name);
  if (!flag) {
    if (options.AllowUnknown) {
      // With "=" the unknown flag brought its value along, so the next word is left alone.
      if (eq == std::string_view::npos) SkipUnknownValue(rest);
      return {};
    }
    return Errorf("unknown flag: --%s", name);
  }
  if (eq != std::string_view::npos) return SetFromCommandLine(*flag, body.substr(eq + 1), options.Notices);
  // Has to precede the use of the next word: a flag that can stand alone must not swallow it.
  if (!flag->NoOptDefVal.empty()) return SetFromCommandLine(*flag, flag->NoOptDefVal, options.Notices);
  if (rest.empty()) return Errorf("flag needs an argument: --%s", name);
  // Taken whatever it looks like: "--out --strict" sets out to "--strict".
  std::string value = rest.front();
  rest = rest.subspan(1);
  return SetFromCommandLine(*flag, value, options.Notices);
}

// Reads a group of shorthands from left to right. Letters that can stand alone are set one by one;
// the first that needs a value ends the group. For "s" the forms "-sfile", "-s=file" and "-s file"
// give the same value.
Error FlagSet::ParseShortGroup(std::string_view arg, std::span<const std::string>& rest, const ParseOptions& options) {
  std::string_view letters = arg.substr(1);
  while (!letters.empty()) {
    char c = letters[0];
    if (c == '=') return Errorf("bad flag syntax: %s", arg);
    Flag* flag = ShorthandLookup(c);
    if (!flag) {
      if (!options.AllowUnknown) return Errorf("unknown shorthand flag: %q in -%s", c, letters);
      // The text after "=" belongs to the unknown letter, so the rest of the group is dropped.
      if (letters.size() > 1 && letters[1] == '=') return {};
      // The next word can be a value just for the last letter of a group.
      if (letters.size() == 1) SkipUnknownValue(rest);
      letters.remove_prefix(1);
      continue;
    }
    // Tested before NoOptDefVal, so a bool shorthand can be switched off with "=false".
    if (letters.size() > 1 && letters[1] == '=') {
      return SetFromCommandLine(*flag, letters.substr(2), options.Notices);
    }
    if (!flag->NoOptDefVal.empty()) {
      if (Error err = SetFromCommandLine(*flag, flag->NoOptDefVal, options.Notices)) return err;
      letters.remove_prefix(1);
      continue;
    }
    if (letters.size() > 1) return SetFromCommandLine(*flag, letters.substr(1), options.Notices);
    if (rest.empty()) return Errorf("flag needs an argument: %q in -%s", c, letters);
    std::string value = rest.front();
    rest = rest.subspan(1);
    return SetFromCommandLine(*flag, value, options.Notices);
  }
  return {};
}

// Sorts words into flags and positional arguments, which may be mixed. Positional words from an
// earlier call are cleared, but flag values and their Changed marks are not. An error stops the
// parse at once, with the flags before it already set.
Error FlagSet::Parse(std::span<const std::string> args, const ParseOptions& options) {
  if (definition_error_) return definition_error_;
  args_.clear();
  args_len_at_dash_ = -1;
  std::span<const std::string> rest = args;
  while (!rest.empty()) {
    // Copied because the helpers get views into it, which have to stay valid until the value is
    // stored.
    std::string arg = rest.front();
    rest = rest.subspan(1);
    if (arg.size() < 2 || arg[0] != '-') {
      args_.push_back(std::move(arg));  // a word, or "-" alone
      continue;
    }
    if (arg == "--") {
      // Records how many positional words came before "--"; -1 means there was none. For "a -- b
      // -c" the count is 1 and the arguments are a, b and -c.
      args_len_at_dash_ = static_cast<int>(args_.size());
      args_.insert(args_.end(), rest.begin(), rest.end());
      break;
    }
    Error err = arg[1] == '-' ? ParseLong(arg, rest, options) : ParseShortGroup(arg, rest, options);
    if (err) return err;
  }
  return {};
}

// Works in two passes: the first builds the left column and finds its greatest width, the second
// pads each line to it. Hidden and deprecated flags are left out before the width is measured, so
// they do not widen the column.
std::string FlagSet::FlagUsages() const {
  struct Line {
    std::string left;
    std::string usage;
  };
  std::vector<Line> lines;
  std::size_t width = 0;
  for (Flag* f : Ordered()) {
    if (f->Hidden || !f->Deprecated.empty()) continue;
    Line line;
    // The six blanks are as wide as "  -s, ", which lines up the long names with and without a
    // shorthand.
    line.left = f->Shorthand.empty() ? "      --" + f->Name : "  -" + f->Shorthand + ", --" + f->Name;
    const std::string type = f->Val->Type();
    if (type != "bool") line.left += " " + type;
    // Shows the value a bare flag takes. For a bool with "true" that goes without saying and is
    // left out.
    if (!f->NoOptDefVal.empty()) {
      if (type == "string") line.left += "[=\"" + f->NoOptDefVal + "\"]";
      else if (!(type == "bool" && f->NoOptDefVal == "true")) line.left += "[=" + f->NoOptDefVal + "]";
    }
    line.usage = f->Usage;
    if (!IsZeroDefault(*f)) {
      line.usage += type == "string" ? " (default " + Quote(f->DefValue) + ")" : " (default " + f->DefValue + ")";
    }
    width = std::max(width, line.left.size());
    lines.push_back(std::move(line));
  }
  std::string out;
  // Continuation lines of a usage text start under its first line, three blanks past the widest
  // left part.
  const std::string indent(width + 3, ' ');
  for (const Line& line : lines) {
    out += line.left;
    // With a width of 16, a left part of 10 characters gets 9 blanks, so the text starts at offset
    // 19.
    out.append(width - line.left.size() + 3, ' ');
    for (char c : line.usage) {
      out.push_back(c);
      if (c == '\n') out += indent;
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace support::cli
