#include "config/lint/lint.h"

#include <re2/re2.h>

#include <cstdlib>

#include "config/internal/yamlfile/yamlfile.h"
#include "config/workspace/workspace.h"
#include "support/reflect/codec.h"
#include "support/text/duration.h"
#include "support/yaml/decode.h"
#include "support/yaml/yaml.h"

namespace config::lint {

namespace y = support::yaml;

const support::Error ErrInvalidPattern = support::New("error parsing regexp");

VANTOREL_RECORD(Rule, "lint.Rule", VANTOREL_FIELD(ID, "yaml:id,omitempty json:id,omitempty"),
                VANTOREL_FIELD(Severity, "yaml:severity,omitempty json:severity,omitempty"),
                VANTOREL_FIELD(Disabled, "yaml:disabled,omitempty json:disabled,omitempty"),
                VANTOREL_FIELD(Match, "yaml:match,omitempty json:match,omitempty"));
VANTOREL_RECORD(Ruleset, "lint.Ruleset", VANTOREL_FIELD(Rulesets, "yaml:rulesets,omitempty"), VANTOREL_FIELD(Rules, "yaml:rules"));
VANTOREL_RECORD(CustomRulesConfig, "lint.CustomRulesConfig", VANTOREL_FIELD(Paths, "yaml:paths,omitempty json:paths,omitempty"),
                VANTOREL_FIELD(Timeout, "yaml:timeout,omitempty json:timeout,omitempty"));
VANTOREL_RECORD(Lint, "lint.Lint", VANTOREL_FIELD(Version, "yaml:lintVersion"), VANTOREL_FIELD(DefaultRuleset, "yaml:defaultRuleset"),
                VANTOREL_FIELD(Rulesets, "yaml:rulesets"), VANTOREL_FIELD(CustomRules, "yaml:customRules,omitempty"));

namespace {

struct Header {
  std::string Version;
};
VANTOREL_RECORD(Header, "lint.header", VANTOREL_FIELD(Version, "yaml:lintVersion"));

support::Error ScalarText(const y::Node& node, std::string& out) {
  if (auto err = y::Decode(node, out)) return err;
  return {};
}

}  // namespace

support::Error Regexp::UnmarshalYAML(const y::Node& node) {
  std::string pattern;
  if (auto err = ScalarText(node, pattern)) return err;
  RE2 re(pattern, RE2::Quiet);
  if (!re.ok()) return support::Errorf("%w: %s: `%s`", ErrInvalidPattern, re.error(), pattern);
  text() = std::move(pattern);
  return {};
}

std::shared_ptr<const re2::RE2> Regexp::Compile() const { return std::make_shared<const RE2>(str(), RE2::Quiet); }

support::Error Duration::UnmarshalYAML(const y::Node& node) {
  std::string t;
  if (auto err = ScalarText(node, t)) return err;
  if (auto d = support::text::ParseDuration(t); !d) return d.error();
  text() = std::move(t);
  return {};
}

std::chrono::nanoseconds Duration::Value() const {
  auto d = support::text::ParseDuration(str());
  return d ? *d : std::chrono::nanoseconds(0);
}

support::Error Ruleset::UnmarshalYAML(const y::Node& node) {
  if (node.Kind != y::Kind::Mapping) return support::Errorf("unexpected kind %v for Ruleset", static_cast<int>(node.Kind));
  const y::Node* rules = nullptr;
  const y::Node* extends = nullptr;
  for (std::size_t i = 0; i + 1 < node.Content.size(); i += 2) {
    const y::Node* key = y::ResolveAlias(node.Content[i].get());
    if (!key) continue;
    if (key->Value == "rules") rules = y::ResolveAlias(node.Content[i + 1].get());
    if (key->Value == "rulesets") extends = y::ResolveAlias(node.Content[i + 1].get());
  }
  Rulesets.clear();
  Rules.clear();
  if (extends) {
    if (auto err = y::Decode(*extends, Rulesets)) return err;
  }
  if (!rules) return {};
  if (rules->Kind == y::Kind::Sequence) return y::Decode(*rules, Rules);
  if (rules->Kind != y::Kind::Mapping) return support::Errorf("unexpected kind %v for Ruleset", static_cast<int>(rules->Kind));
  // Document order; an entry's key is its id unless the rule names its own.
  for (std::size_t i = 0; i + 1 < rules->Content.size(); i += 2) {
    std::string id;
    if (auto err = y::Decode(*rules->Content[i], id)) return err;
    Rule rule;
    if (auto err = y::Decode(*rules->Content[i + 1], rule)) return err;
    if (rule.ID.empty()) rule.ID = id;
    Rules.push_back(std::move(rule));
  }
  return {};
}

support::Result<Loaded> Load(const std::vector<std::string>& dirs, support::fs::FS* fs, std::optional<std::string> home) {
  std::vector<std::pair<std::string, bool>> places;  // (directory, walk up)
  auto add = [&](const std::string& dir, bool recursive) {
    for (auto& p : places)
      if (p.first == dir) {
        p.second = recursive;
        return;
      }
    places.emplace_back(dir, recursive);
  };
  for (const auto& d : dirs) add(d, true);
  if (!home) {
    if (const char* h = std::getenv("HOME"); h && *h) home = h;
  }
  if (home && !home->empty()) add(*home, false);

  std::optional<workspace::FindWorkspaceResult> found;
  for (const auto& [dir, recursive] : places) {
    auto r = workspace::FindWorkspace(dir, {.FindFile = "lint.yaml", .Recursive = recursive, .FS = fs});
    if (r) {
      found = std::move(*r);
      break;
    }
    if (!support::Is(r.error(), support::fs::ErrNotExist)) return std::unexpected(r.error());
  }
  if (!found) return std::unexpected(support::fs::ErrNotExist);

  Header header;
  if (auto err = yamlfile::Decode(found->Path, found->Data, header)) {
    return std::unexpected(support::Errorf("failed to unmarshal lint.yaml: %w", err));
  }
  if (header.Version != "1.0.0" && header.Version != "2.0.0") {
    return std::unexpected(support::Errorf("unsupported lint version: %s", header.Version));
  }
  Loaded out;
  if (auto err = yamlfile::Decode(found->Path, found->Data, out.Lint)) {
    return std::unexpected(support::Errorf("failed to unmarshal lint.yaml: %w", err));
  }
  out.Path = found->Path;
  return out;
}

}  // namespace config::lint
