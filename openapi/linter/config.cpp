/*
 * Turns a parsed YAML tree into linter configuration records and checks what plain typed decoding
 * cannot: severities, patterns and durations. Each `UnmarshalYAML` wraps its node in a
 * `FieldReader`, decodes keys into local variables, asks the reader for its errors, and only then
 * moves the locals into the record. Type mismatches are gathered, also from nested records, so one
 * read reports them together; a bad severity or pattern in a nested record is a hard error that
 * ends the chain of reads. `Config::Validate` is a separate step that reading does not run.
 */
#include "openapi/linter/config.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <typeinfo>
#include <utility>

#include "support/text/duration.h"
#include "support/yaml/decode.h"
#include "support/yaml/yaml.h"

namespace openapi::linter {

namespace y = support::yaml;

namespace {

// The compiler memory one `match` pattern may take; real patterns need a few kilobytes.
constexpr int64_t kMatchMaxMem = 8 << 20;

// The compiler's complaint in the words users of RE2-syntax tools know.
std::string_view RegexpErrorText(RE2::ErrorCode code) {
  switch (code) {
    case RE2::ErrorBadEscape: return "invalid escape sequence";
    case RE2::ErrorBadCharClass: return "invalid character class";
    case RE2::ErrorBadCharRange: return "invalid character class range";
    case RE2::ErrorMissingBracket: return "missing closing ]";
    case RE2::ErrorMissingParen: return "missing closing )";
    case RE2::ErrorTrailingBackslash: return "trailing backslash at end of expression";
    case RE2::ErrorRepeatArgument: return "missing argument to repetition operator";
    case RE2::ErrorRepeatSize: return "invalid repeat count";
    case RE2::ErrorRepeatOp: return "invalid nested repetition operator";
    case RE2::ErrorBadPerlOp: return "invalid or unsupported Perl syntax";
    case RE2::ErrorBadUTF8: return "invalid UTF-8";
    case RE2::ErrorBadNamedCapture: return "invalid named capture";
    case RE2::ErrorPatternTooLarge: return "expression too large";
    // The empty text tells `CompileMatch` to fall back on RE2's own message and to quote the whole
    // pattern.
    default: return "";
  }
}

// The node that holds the value: documents and aliases looked through; null for an empty
// document or a broken alias.
const y::Node* ValueNode(const y::Node& node) {
  const y::Node* n = &node;
  if (n->Kind == y::Kind::Document) n = n->Content.empty() ? nullptr : n->Content[0].get();
  return y::ResolveAlias(n);
}

bool IsNull(const y::Node& n) { return n.Kind == y::Kind::Scalar && y::ShortTag(n) == "!!null"; }

// The reader of one mapping's keys into typed fields. Values that do not fit are collected and
// reported together at the end, as the typed decoding does; any other error stops the read.
class FieldReader {
 public:
  // Fails (with a type error at the end) when `node` is neither a mapping nor null.
  FieldReader(const y::Node& node, std::string_view type_name) {
    const y::Node* n = ValueNode(node);
    // With `map_` left null every key counts as absent, so a null node reads as a record of empty
    // values without an error.
    if (n == nullptr || IsNull(*n)) return;
    if (n->Kind != y::Kind::Mapping) {
      // The mismatch is only noted here; `map_` stays null, so later reads find nothing and
      // `Result` hands the error out.
      items_.push_back({"cannot unmarshal " + y::ShortTag(*n) + " into " + std::string(type_name), n->Line, n->Column});
      return;
    }
    map_ = n;
  }

  // The value node under `key` (the last one when the key is repeated); null when absent.
  const y::NodePtr* Find(std::string_view key) const {
    if (map_ == nullptr) return nullptr;
    const y::NodePtr* found = nullptr;
    // Keys sit at even indexes and their values right after them. The scan does not stop at a hit,
    // which is what makes the last of repeated keys win.
    for (std::size_t i = 0; i + 1 < map_->Content.size(); i += 2) {
      const y::Node* k = y::ResolveAlias(map_->Content[i].get());
      if (k != nullptr && k->Kind == y::Kind::Scalar && k->Value == key) found = &map_->Content[i + 1];
    }
    return found;
  }

  // Decodes the value under `key` into `out` when the key is present; false once the read has
  // failed for good.
  template <class T>
  bool Read(std::string_view key, T& out) {
    if (hard_) return false;
    const y::NodePtr* value = Find(key);
    // An absent key is a success that leaves `out` alone, so the caller's initial value is the
    // default.
    if (value == nullptr) return true;
    Take(y::Decode(*value, out));
    // Still true after a type mismatch: a chain of `Read` calls joined with `&&` goes on
    // collecting mismatches and is cut short only by a hard error.
    return !hard_;
  }

  void Take(support::Error err) {
    if (!err) return;
    // A type error, perhaps from a nested record, is unpacked and its items are appended to this
    // reader's list, so nesting leaves one flat report. Any other error becomes the hard one, and
    // the first of those is kept.
    if (const void* p = err.impl()->Payload(typeid(y::TypeError))) {
      const auto& te = *static_cast<const y::TypeError*>(p);
      items_.insert(items_.end(), te.Errors.begin(), te.Errors.end());
      return;
    }
    if (!hard_) hard_ = std::move(err);
  }
  void Mismatch(const y::Node& n, std::string_view type_name) {
    std::string value;
    // More than 10 bytes are cut to the first 7: `recommended` (11) shows as `recomme...`, while a
    // 10-byte value appears whole.
    if (n.Kind == y::Kind::Scalar) value = n.Value.size() > 10 ? " `" + n.Value.substr(0, 7) + "...`" : " `" + n.Value + "`";
    items_.push_back({"cannot unmarshal " + y::ShortTag(n) + value + " into " + std::string(type_name), n.Line, n.Column});
  }

  // The hard error, else the collected type errors, else nothing.
  support::Error Result() {
    // A hard error hides the type errors gathered before it.
    if (hard_) return hard_;
    if (items_.empty()) return {};
    // Moves the items out, so `Failed` has to be asked before this call, and a second call would
    // no longer report them.
    return support::Typed(y::TypeError{std::move(items_)});
  }
  bool Failed() const { return hard_ || !items_.empty(); }

 private:
  // Borrowed from the caller's tree, which must outlive the reader and the pointers `Find`
  // returns.
  const y::Node* map_ = nullptr;
  std::vector<y::TypeErrorItem> items_;
  support::Error hard_;
};

// Reads an optional severity text through `parseSeverity`.
support::Error ReadSeverity(const std::optional<std::string>& text, std::optional<validation::Severity>& out) {
  // No text leaves `out` as it was; it is not reset.
  if (!text) return {};
  auto severity = parseSeverity(*text);
  if (!severity) return severity.error();
  out = *severity;
  return {};
}

}  // namespace

bool MatchPattern::Matches(std::string_view text) const {
  // A default-built pattern has no compiled expression and matches nothing.
  return Re != nullptr && RE2::PartialMatch(text, *Re);
}

support::Result<MatchPattern> CompileMatch(std::string_view pattern) {
  // Tested before compiling, so an overlong text never reaches RE2; exactly 4096 bytes still pass.
  if (pattern.size() > kMaxMatchPatternBytes) {
    return std::unexpected(support::Errorf("match pattern of %d bytes is longer than the limit of %d bytes",
                                           pattern.size(), kMaxMatchPatternBytes));
  }
  RE2::Options options;
  // RE2 would otherwise log each bad pattern itself; here the error goes back to the caller.
  options.set_log_errors(false);
  options.set_max_mem(kMatchMaxMem);
  // An RE2 object cannot be copied, so copies of a `MatchPattern` share this one. Its constructor
  // does not throw; a bad pattern shows only through `ok()`.
  auto re = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re->ok()) {
    std::string_view text = RegexpErrorText(re->error_code());
    if (text.empty()) return std::unexpected(support::Errorf("error parsing regexp: %s: `%s`", re->error(), pattern));
    // Quotes just the offending piece: `a(?=b)` is reported with `(?=`.
    return std::unexpected(support::Errorf("error parsing regexp: %s: `%s`", text, re->error_arg()));
  }
  return MatchPattern{std::string(pattern), std::move(re)};
}

support::Result<validation::Severity> parseSeverity(std::string_view text) {
  // Trimming works on a second view because the error below must quote `text` with its blanks.
  std::string_view t = text;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  std::string lower(t);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "hint" || lower == "info") return validation::SeverityHint;
  if (lower == "warn" || lower == "warning") return validation::SeverityWarning;
  if (lower == "error") return validation::SeverityError;
  return std::unexpected(support::Errorf("unknown severity %q", text));
}

support::Error RuleEntry::UnmarshalYAML(const y::Node& node) {
  FieldReader r(node, "linter.RuleEntry");
  std::string id;
  std::optional<std::string> severity;
  std::optional<bool> disabled;
  std::optional<std::string> match;
  // The results are not looked at here; `Failed` covers both kinds of error.
  r.Read("id", id) && r.Read("severity", severity) && r.Read("disabled", disabled) && r.Read("match", match);
  if (r.Failed()) return r.Result();
  ID = std::move(id);
  Disabled = disabled;
  // Runs after `ID` and `Disabled` are stored, so a bad severity or pattern leaves the entry
  // partly filled.
  if (support::Error err = ReadSeverity(severity, Severity)) return err;
  if (match) {
    auto compiled = CompileMatch(*match);
    if (!compiled) return compiled.error();
    Match = std::move(*compiled);
  }
  return {};
}

support::Error CategoryConfig::UnmarshalYAML(const y::Node& node) {
  FieldReader r(node, "linter.CategoryConfig");
  std::optional<bool> enabled;
  std::optional<std::string> severity;
  r.Read("enabled", enabled) && r.Read("severity", severity);
  if (r.Failed()) return r.Result();
  Enabled = enabled;
  return ReadSeverity(severity, Severity);
}

support::Error CustomRulesConfig::UnmarshalYAML(const y::Node& node) {
  FieldReader r(node, "linter.CustomRulesConfig");
  std::vector<std::string> paths;
  r.Read("paths", paths);
  std::chrono::nanoseconds timeout{0};
  if (const y::NodePtr* t = r.Find("timeout")) {
    // A duration is a text; a number is refused rather than guessed to be in some unit.
    const y::Node* n = ValueNode(**t);
    if (n != nullptr && !IsNull(*n)) {
      std::optional<std::chrono::nanoseconds> parsed;
      // The tag decides: `10` is an `!!int` and is refused, `10s` is a `!!str` and goes to the
      // parser. A text that does not parse ends in the same mismatch.
      if (n->Kind == y::Kind::Scalar && y::ShortTag(*n) == "!!str") {
        if (auto d = support::text::ParseDuration(n->Value)) parsed = *d;
      }
      if (parsed) timeout = *parsed;
      else r.Mismatch(*n, "time.Duration");
    }
  }
  if (r.Failed()) return r.Result();
  Paths = std::move(paths);
  Timeout = timeout;
  return {};
}

support::Error Config::UnmarshalYAML(const y::Node& node) {
  FieldReader r(node, "linter.Config");
  std::vector<RuleEntry> rules;
  std::map<std::string, CategoryConfig> categories;
  std::string output_format;
  std::optional<CustomRulesConfig> custom_rules;
  r.Read("rules", rules) && r.Read("categories", categories) && r.Read("output_format", output_format) &&
      r.Read("custom_rules", custom_rules);
  // Must come before `extends` is handled: from here on errors are returned directly, not through
  // the reader.
  if (support::Error err = r.Result()) return err;

  // Handled apart from the typed reads because it may be a text or a list. `Extends` is assigned
  // only where nothing later can fail, so a failed read leaves the whole configuration unchanged.
  if (const y::NodePtr* e = r.Find("extends")) {
    const y::Node* n = ValueNode(**e);
    if (n == nullptr) {
      Extends.clear();
    } else if (n->Kind == y::Kind::Sequence) {
      std::vector<std::string> names;
      // Decoded into a local first, so a bad element does not disturb the present list.
      if (support::Error err = y::Decode(*n, names)) return err;
      Extends = std::move(names);
    } else if (n->Kind == y::Kind::Scalar && (n->Tag.empty() || n->Tag == "!!str")) {
      Extends = {n->Value};
    } else if (n->Kind == y::Kind::Scalar && n->Tag == "!!null") {
      Extends.clear();
    } else {
      return support::New("extends must be a string or list of strings");
    }
  }
  Rules = std::move(rules);
  Categories = std::move(categories);
  OutputFormat = std::move(output_format);
  CustomRules = std::move(custom_rules);
  return {};
}

support::Error Config::Validate() const {
  for (const RuleEntry& e : Rules) {
    // `all_of` is true for an empty range, so a missing id counts as blank just like one made of
    // spaces.
    const bool blank = std::all_of(e.ID.begin(), e.ID.end(), [](unsigned char c) { return std::isspace(c); });
    if (blank) return support::New("rule entry missing id");
  }
  return {};
}

Config NewConfig() { return Config{}; }

}  // namespace openapi::linter
