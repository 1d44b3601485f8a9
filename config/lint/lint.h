// `lint.yaml`: the rulesets that document validation runs.
//
// Named rulesets extend each other and adjust single rules; `defaultRuleset` names the one
// used when the caller names none; `customRules` says where custom rules are. `Load` finds
// the file in the given directories (walking up from each) and then in the user's home
// directory (not walking up), and reports `support::fs::ErrNotExist` itself when there is none.
//
//   auto lint = config::lint::Load({projectDir});
//   if (!lint && support::Is(lint.error(), support::fs::ErrNotExist)) ... built-in rulesets ...
//
// Thread-safety: no state.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/fs/fs.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace re2 {
class RE2;
}

namespace config::lint {

// What a `match` pattern that does not compile fails with (inside "failed to unmarshal
// lint.yaml: ..."), so callers can tell a bad pattern from a file that cannot be read.
extern const support::Error ErrInvalidPattern;

// A regular expression, checked when the file is read and compiled again on use.
struct Regexp : support::reflect::NamedText<Regexp> {
  using NamedText::NamedText;
  support::Error UnmarshalYAML(const support::yaml::Node& node);
  std::shared_ptr<const re2::RE2> Compile() const;
};
// A duration written as text ("30s", "1m30s").
struct Duration : support::reflect::NamedText<Duration> {
  using NamedText::NamedText;
  support::Error UnmarshalYAML(const support::yaml::Node& node);
  std::chrono::nanoseconds Value() const;
};
inline const support::reflect::TypeInfo& VantorelTypeOf(const Regexp*) {
  static const auto& t = support::reflect::detail::DescribeText<Regexp>("regexp.Regexp");
  return t;
}
inline const support::reflect::TypeInfo& VantorelTypeOf(const Duration*) {
  static const auto& t = support::reflect::detail::DescribeText<Duration>("time.Duration");
  return t;
}

struct Rule {
  std::string ID;
  std::string Severity;
  bool Disabled = false;
  std::optional<Regexp> Match;
};
VANTOREL_DECLARE(Rule);

struct Ruleset {
  std::vector<std::string> Rulesets;  // the rulesets this one extends
  std::vector<Rule> Rules;
  // `rules` may be a list or a mapping from rule id to rule.
  support::Error UnmarshalYAML(const support::yaml::Node& node);
};
VANTOREL_DECLARE(Ruleset);

struct CustomRulesConfig {
  std::vector<std::string> Paths;
  Duration Timeout;
};
VANTOREL_DECLARE(CustomRulesConfig);

struct Lint {
  std::string Version;
  std::string DefaultRuleset;
  std::map<std::string, Ruleset> Rulesets;
  std::optional<CustomRulesConfig> CustomRules;
};
VANTOREL_DECLARE(Lint);

struct Loaded {
  lint::Lint Lint;
  std::string Path;
};

// `home`: the home directory to search last; $HOME when absent (left out when unset).
support::Result<Loaded> Load(const std::vector<std::string>& dirs, support::fs::FS* fs = nullptr,
                             std::optional<std::string> home = std::nullopt);

}  // namespace config::lint
