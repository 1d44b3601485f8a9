// The linter configuration: which rules run and how their findings are weighted.
//
// A `Config` names rulesets to start from (`extends`), entries for single rules (`rules`: switch
// a rule on or off, change its severity, or act only on findings whose message matches a
// pattern), switches per rule category (`categories`), a report form (`output_format`, copied
// into the lint result unchanged) and where custom rules are found (`custom_rules`). It knows no
// document format: the engine (linter.h) reads it for any document type.
//
// It is read from YAML or JSON with `UnmarshalYAML` (usually through `support::yaml::Decode`),
// or built in code from `NewConfig()`:
//
//   openapi::linter::Config cfg = openapi::linter::NewConfig();
//   if (auto err = support::yaml::Decode(*node, cfg)) return err;   // type errors, bad severities
//   if (auto err = cfg.Validate()) return err;                      // "rule entry missing id"
//
// Severities are always one of "error", "warning" and "hint"; `parseSeverity` also accepts
// "info" (for "hint") and "warn" (for "warning") in any casing, with blanks around. A `match`
// pattern is compiled while it is read, in RE2 syntax, with a bounded amount of compiler memory
// and at most `kMaxMatchPatternBytes` bytes of pattern; it matches anywhere in a message.
//
// Thread-safety: a configuration is a plain value; once built it may be read by any number of
// threads (compiled patterns are safe for concurrent matching).
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/references/resolution.h"
#include "openapi/validation/validation.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace re2 {
class RE2;
}  // namespace re2

namespace openapi::linter {

using validation::Severity;

// The name of a report form; the engine gives it no meaning of its own.
using OutputFormat = std::string;

// The longest `match` pattern a configuration may hold.
inline constexpr std::size_t kMaxMatchPatternBytes = 4096;

// A `match` pattern: compiled once, unanchored.
struct MatchPattern {
  std::string Pattern{};                 // as written
  std::shared_ptr<const re2::RE2> Re{};  // never null in a pattern made by `CompileMatch`
  // True when the pattern matches somewhere in `text`.
  bool Matches(std::string_view text) const;
};

// Compiles `pattern`; errors: "error parsing regexp: <the compiler's error>: `<pattern>`", and
// "match pattern of %d bytes is longer than the limit of %d bytes".
support::Result<MatchPattern> CompileMatch(std::string_view pattern);

// One entry of `rules`. An absent optional is a state of its own: an entry giving only
// `severity` leaves the rule's on/off state to the rest of the configuration.
struct RuleEntry {
  std::string ID{};
  std::optional<validation::Severity> Severity{};
  std::optional<bool> Disabled{};
  // When present the entry acts only on findings of the rule whose message matches, and does
  // not switch the rule on or off.
  std::optional<MatchPattern> Match{};

  support::Error UnmarshalYAML(const support::yaml::Node& node);
};

// The value of one `categories` entry (the key is the category name).
struct CategoryConfig {
  std::optional<bool> Enabled{};
  std::optional<validation::Severity> Severity{};

  support::Error UnmarshalYAML(const support::yaml::Node& node);
};

// Where custom rules are found and how long one may run on one document.
struct CustomRulesConfig {
  std::vector<std::string> Paths{};  // file paths or glob patterns
  // Zero means the default (30 seconds). Written as a duration text ("30s", "1m30s", "500ms");
  // a bare number is refused as a type error.
  std::chrono::nanoseconds Timeout{0};

  support::Error UnmarshalYAML(const support::yaml::Node& node);
};

struct Config {
  std::vector<std::string> Extends{};
  std::vector<RuleEntry> Rules{};
  std::map<std::string, CategoryConfig> Categories{};
  linter::OutputFormat OutputFormat{};
  std::optional<CustomRulesConfig> CustomRules{};

  // Reads a mapping with the keys `extends` (a text or a list of texts; null empties it),
  // `rules`, `categories`, `output_format` and `custom_rules`; other keys are ignored. An
  // absent `extends` keeps the list as it was; the other keys, when absent, store empty values.
  // Values of the wrong type are reported together as one `support::yaml::TypeError`; a bad
  // severity or pattern stops the read (the record is then partly filled).
  support::Error UnmarshalYAML(const support::yaml::Node& node);

  // "rule entry missing id" for the first rule entry whose id is blank. Names of rules,
  // rulesets and categories are not checked: the engine passes over unknown ones.
  support::Error Validate() const;
};

// An empty configuration: no rulesets, entries, categories, format or custom rules.
Config NewConfig();

// The configuration one rule receives for one run; built by the engine.
struct RuleConfig {
  // Set only when a rule entry gave `disabled`: its negation.
  std::optional<bool> Enabled{};
  // The category's severity, replaced by the rule entry's when that gives one.
  std::optional<validation::Severity> Severity{};
  // For rules that resolve references themselves; never serialised.
  std::optional<references::ResolveOptions> ResolveOptions{};

  // The configured severity, else `def`.
  validation::Severity GetSeverity(validation::Severity def) const { return Severity ? *Severity : def; }
};

// `config->GetSeverity(def)`, or `def` for a missing configuration.
inline validation::Severity GetSeverity(const RuleConfig* config, validation::Severity def) {
  return config ? config->GetSeverity(def) : def;
}

// "hint"/"info" → "hint", "warn"/"warning" → "warning", "error" → "error", after trimming
// blanks and lower-casing; anything else fails with "unknown severity %q" naming the text as
// written.
support::Result<validation::Severity> parseSeverity(std::string_view text);

}  // namespace openapi::linter
