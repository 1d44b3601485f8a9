// Where a project's gen.yaml differs from what a newly created SDK would get today: for the
// `generation` section and for every target section, each key whose value differs from the
// new-SDK default, and on request the keys that match or are not set. It only reads.
//
// gen.yaml is compared as a plain YAML tree, so unknown keys and values of any shape take part;
// nested mappings are reachable as a whole and by dotted paths ("auth.oAuth2ClientCredentialsEnabled").
// Keys ending "Name" and "version" are never reported. Values compare by their text forms
// (the number 1, 1.0 and the text "1" are equal).
//
//   auto r = checkupgrade::Check("sdks/go", false);
//   for (const auto& d : r->Generation->Differences) ... checkupgrade::FormatValue(d.CurrentValue) ...
//
// Thread-safety: pure functions of the directory's gen.yaml and the built-in defaults.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace generator::checkupgrade {

using Value = support::reflect::AnyValue;  // empty: absent
using Mapping = std::map<std::string, Value>;

struct ConfigDifference {
  std::string Key;
  Value CurrentValue;
  Value NewSDKValue;
  std::string Description;
};

struct SectionResult {
  std::string Name;
  std::vector<ConfigDifference> Differences;
  std::vector<ConfigDifference> Matches;
};

struct Result {
  std::string GenYamlPath;
  std::shared_ptr<SectionResult> Generation;  // absent without a `generation` mapping
  std::map<std::string, std::shared_ptr<SectionResult>> Languages;
};

support::Result<Result> Check(std::string_view dir, bool includeMatches);
std::string FindGenYaml(std::string_view dir);
std::vector<std::string> FindTargets(const Mapping& genYaml);
SectionResult checkGenerationSection(const Mapping& section, const std::vector<config::SDKGenConfigField>& fields,
                                     bool includeMatches);
SectionResult checkLanguageSection(std::string_view target, const Mapping& section, const config::LanguageConfig& defaults,
                                   const std::vector<config::SDKGenConfigField>& fields, bool includeMatches);
Mapping flattenMap(const Mapping& m, std::string_view prefix);
bool valuesEqual(const Value& a, const Value& b);
std::string FormatValue(const Value& v);
// gen.yaml text as a generic tree: mappings, lists, integers, floats, booleans, texts, absent.
support::Result<Mapping> ParseGenYaml(std::string_view text);

}  // namespace generator::checkupgrade
