// The catalogue of built-in OpenAPI rules: one row per rule, in registration order, with what
// the rule reports about itself (category, default severity, versions, whether it offers fixes)
// and its places in the rulesets "recommended" and "security". `NewLinter` registers the rows'
// rules in this order and builds both rulesets from the rows, in the order of their places.
//
// A row's `Make` is null until its rule type is written; such a row is left out of
// registration and of the rulesets, so the rulesets always name registered rules.
//
//   for (const CatalogueEntry& row : Catalogue())
//     if (row.Make) registry.Register(row.Make());
//
// Thread-safety: the table is constant.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/openapi/linter/linter.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi::linter {

// The page that documents the built-in rules; a rule's `Link` is this, "#" and its id.
inline constexpr std::string_view kRuleDocumentationPage = "https://www.vantorel.dev/docs/linting/rules";
std::string RuleLink(std::string_view id);

using RuleFactory = std::shared_ptr<const RuleRunner> (*)();

template <class T>
std::shared_ptr<const RuleRunner> MakeRule() {
  return std::make_shared<const T>();
}

struct CatalogueEntry {
  std::string_view ID;
  std::string_view Type;  // the rule type's name
  std::string_view Category;
  validation::Severity DefaultSeverity;
  bool FixAvailable = false;
  std::span<const std::string_view> Versions;  // empty: every version
  // 1-based places in the rulesets; 0 for no member.
  std::uint8_t Recommended = 0;
  std::uint8_t Security = 0;
  RuleFactory Make = nullptr;
};

// Every row, in registration order.
std::span<const CatalogueEntry> Catalogue();

enum class BuiltinRuleset { Recommended, Security };
inline constexpr std::string_view kRecommended = "recommended";
inline constexpr std::string_view kSecurity = "security";

// The members of a built-in ruleset in its order: the rows with a rule, or with `all_rows`
// every row that names a member.
std::vector<std::string> RulesetIDs(BuiltinRuleset which, bool all_rows = false);

}  // namespace openapi::openapi::linter
