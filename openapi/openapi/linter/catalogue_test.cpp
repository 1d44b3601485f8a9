/*
 * Checks the built-in rule catalogue against lists written out by hand: the ids in registration
 * order, and the members of both rulesets in their own order. The first test compares each row
 * with the id at its position and then checks totals over the table, so a single changed category,
 * severity or fix flag shows up as well. The second covers versions, rulesets and links; the last
 * builds the rules that have a factory and compares their answers with their rows. A rule added to
 * the table needs these lists and totals updated too.
 */
#include "openapi/openapi/linter/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace openapi::openapi::linter {
namespace {

namespace validation = ::openapi::validation;

// The built-in rules in registration order, as the rule documentation lists them.
const std::vector<std::string> kIDs = {
    "semantic-path-params",
    "semantic-path-declarations",
    "semantic-path-query",
    "semantic-typed-enum",
    "semantic-duplicated-enum",
    "semantic-no-eval-in-markdown",
    "style-oas3-api-servers",
    "style-no-ref-siblings",
    "semantic-no-script-tags-in-markdown",
    "style-oas3-host-not-example",
    "semantic-operation-operation-id",
    "style-operation-success-response",
    "style-operation-error-response",
    "style-operation-tag-defined",
    "style-operation-singular-tag",
    "style-operation-description",
    "style-operation-tags",
    "style-info-description",
    "style-info-contact",
    "style-info-license",
    "style-license-url",
    "style-path-trailing-slash",
    "style-paths-kebab-case",
    "style-no-verbs-in-path",
    "style-tag-description",
    "style-tags-alphabetical",
    "style-contact-properties",
    "style-openapi-tags",
    "style-component-description",
    "semantic-unused-component",
    "semantic-operation-id-valid-in-url",
    "semantic-link-operation",
    "style-oas3-host-trailing-slash",
    "style-oas3-parameter-description",
    "semantic-no-ambiguous-paths",
    "style-description-duplication",
    "owasp-no-http-basic",
    "owasp-no-api-keys-in-url",
    "owasp-no-credentials-in-url",
    "owasp-auth-insecure-schemes",
    "owasp-define-error-responses-401",
    "owasp-define-error-responses-500",
    "owasp-define-error-responses-429",
    "owasp-security-hosts-https-oas3",
    "owasp-define-error-validation",
    "owasp-protection-global-unsafe",
    "owasp-protection-global-unsafe-strict",
    "owasp-protection-global-safe",
    "owasp-rate-limit",
    "owasp-rate-limit-retry-after",
    "owasp-no-numeric-ids",
    "owasp-jwt-best-practices",
    "owasp-array-limit",
    "owasp-string-limit",
    "owasp-string-restricted",
    "owasp-integer-format",
    "owasp-integer-limit",
    "owasp-no-additional-properties",
    "owasp-additional-properties-constrained",
    "oas3-no-nullable",
    "oas3-example-missing",
    "oas-schema-check",
};

// The order is the ruleset's own, not the registration order: style-no-ref-siblings is 16th here
// but 8th in kIDs. Inside this unnamed namespace the name hides the header's string constant
// kRecommended, so the tests below see this list.
const std::vector<std::string> kRecommended = {
    "semantic-path-params",           "semantic-path-declarations",      "semantic-path-query",
    "semantic-typed-enum",            "semantic-duplicated-enum",        "semantic-no-eval-in-markdown",
    "semantic-no-script-tags-in-markdown", "semantic-operation-operation-id", "semantic-no-ambiguous-paths",
    "semantic-operation-id-valid-in-url", "semantic-link-operation",     "semantic-unused-component",
    "style-info-description",         "style-operation-success-response", "style-path-trailing-slash",
    "style-no-ref-siblings",          "style-oas3-host-not-example",     "style-oas3-host-trailing-slash",
    "style-oas3-api-servers",         "style-description-duplication",   "owasp-no-http-basic",
    "owasp-no-api-keys-in-url",       "owasp-no-credentials-in-url",     "owasp-auth-insecure-schemes",
    "owasp-security-hosts-https-oas3",
};

// Holds the same 23 ids as the owasp- entries of kIDs, but owasp-security-hosts-https-oas3 is
// fifth here and eighth among them there. This name too hides a string constant of the header.
const std::vector<std::string> kSecurity = {
    "owasp-no-http-basic",
    "owasp-no-api-keys-in-url",
    "owasp-no-credentials-in-url",
    "owasp-auth-insecure-schemes",
    "owasp-security-hosts-https-oas3",
    "owasp-define-error-responses-401",
    "owasp-define-error-responses-500",
    "owasp-define-error-responses-429",
    "owasp-define-error-validation",
    "owasp-protection-global-unsafe",
    "owasp-protection-global-unsafe-strict",
    "owasp-protection-global-safe",
    "owasp-rate-limit",
    "owasp-rate-limit-retry-after",
    "owasp-no-numeric-ids",
    "owasp-jwt-best-practices",
    "owasp-array-limit",
    "owasp-string-limit",
    "owasp-string-restricted",
    "owasp-integer-format",
    "owasp-integer-limit",
    "owasp-no-additional-properties",
    "owasp-additional-properties-constrained",
};

TEST(RuleCatalogue, RowsIdsOrderAndCounts) {
  const auto rows = Catalogue();
  // Has to be an ASSERT: the loop reads kIDs[i] for each row and would run past its end if the
  // table were longer.
  ASSERT_EQ(rows.size(), kIDs.size());
  std::map<std::string, int> categories, severities;
  std::set<std::string> types;
  int fixes = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(kIDs[i]);
    EXPECT_EQ(rows[i].ID, kIDs[i]);
    EXPECT_TRUE(rows[i].Type.ends_with("Rule"));
    // Two rows with the same type name would leave the set smaller than the table, which the size
    // check after the loop reports.
    types.emplace(rows[i].Type);
    ++categories[std::string(rows[i].Category)];
    ++severities[std::string(rows[i].DefaultSeverity.String())];
    fixes += rows[i].FixAvailable ? 1 : 0;
    // The id begins with its family word; security rules are the OWASP family.
    EXPECT_EQ(rows[i].Category == "security", rows[i].ID.starts_with("owasp-"));
  }
  EXPECT_EQ(types.size(), rows.size());
  // Comparing whole maps also catches a misspelt or new category, which would appear as an extra
  // key. The counts add up to the 62 ids: 25 + 23 + 12 + 2.
  EXPECT_EQ(categories, (std::map<std::string, int>{{"style", 25}, {"security", 23}, {"semantic", 12}, {"schemas", 2}}));
  EXPECT_EQ(severities, (std::map<std::string, int>{{"error", 25}, {"warning", 29}, {"hint", 8}}));
  EXPECT_EQ(fixes, 33);
}

TEST(RuleCatalogue, VersionsRulesetsAndLinks) {
  for (const CatalogueEntry& row : Catalogue()) {
    std::vector<std::string> versions(row.Versions.begin(), row.Versions.end());
    if (row.ID == "style-no-ref-siblings") {
      EXPECT_EQ(versions, (std::vector<std::string>{"3.0.0", "3.0.1", "3.0.2", "3.0.3"}));
    } else if (row.ID == "oas3-no-nullable") {
      // The entry is the bare text 3.1 without a patch number, unlike the four 3.0 entries above,
      // and is compared as exact text.
      EXPECT_EQ(versions, std::vector<std::string>{"3.1"});
    } else {
      EXPECT_TRUE(versions.empty()) << row.ID;
    }
  }
  // With all_rows the full lists are expected even while some rows still have a null Make.
  EXPECT_EQ(RulesetIDs(BuiltinRuleset::Recommended, /*all_rows=*/true), kRecommended);
  EXPECT_EQ(RulesetIDs(BuiltinRuleset::Security, /*all_rows=*/true), kSecurity);

  // Only rows with a rule take part in registration.
  std::vector<std::string> made_recommended;
  // The ruleset list drives the outer loop so that the expected ids come out in ruleset order;
  // looping over the rows first would give registration order.
  for (const std::string& id : kRecommended) {
    for (const CatalogueEntry& row : Catalogue())
      if (row.ID == id && row.Make) made_recommended.push_back(id);
  }
  EXPECT_EQ(RulesetIDs(BuiltinRuleset::Recommended), made_recommended);

  const std::string link = RuleLink("semantic-path-params");
  // Without a # in the link, find gives npos, adding 1 wraps to 0 and the whole link is compared,
  // so the check fails.
  EXPECT_EQ(link.substr(link.find('#') + 1), "semantic-path-params");
  EXPECT_TRUE(link.starts_with(kRuleDocumentationPage));
}

// Every rule made from a row says of itself what its row says.
TEST(RuleCatalogue, MadeRulesMatchTheirRows) {
  int made = 0;
  for (const CatalogueEntry& row : Catalogue()) made += row.Make ? 1 : 0;
  // With no factory in the table the loop below would check nothing and still pass, so the test
  // reports itself as skipped.
  if (made == 0) GTEST_SKIP() << "no built-in rule type is written yet";
  for (const CatalogueEntry& row : Catalogue()) {
    if (!row.Make) continue;
    SCOPED_TRACE(row.ID);
    auto rule = row.Make();
    // Stops at a null rule, because the following lines dereference it.
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->ID(), row.ID);
    EXPECT_EQ(rule->Category(), row.Category);
    EXPECT_EQ(rule->DefaultSeverity(), row.DefaultSeverity);
    EXPECT_EQ(rule->Versions(), std::vector<std::string>(row.Versions.begin(), row.Versions.end()));
    EXPECT_EQ(rule->Link(), RuleLink(row.ID));
    EXPECT_NE(dynamic_cast<const HowToFixProvider*>(rule.get()), nullptr);
    const auto* fixes = dynamic_cast<const FixAvailableProvider*>(rule.get());
    // A rule that lacks the interface counts as offering no fix. A row with FixAvailable false
    // therefore accepts a missing interface or one that answers false, while a row with true needs
    // the interface and a true answer.
    EXPECT_EQ(fixes != nullptr && fixes->FixAvailable(), row.FixAvailable);
  }
}

}  // namespace
}  // namespace openapi::openapi::linter
