/*
 * Checks the vendor table, the rule evaluator and the first-match order. The rules run against
 * made-up variable sets passed as an `EnvLookup`, so results do not depend on the machine running
 * the tests.
 */
#include "core/utils/ci.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace {

using core::utils::EnvLookup;

// The map is moved into the closure, so the lookup owns its variables and may outlive the
// argument. Missing names give "", as `ProcessEnv` does.
EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

TEST(CIVendors, TableDecodesInOrderWithConstants) {
  const auto& vendors = core::utils::Vendors();
  // Asserted, not just expected, because the fixed index 22 below needs the full list. Adding a
  // vendor means updating this count, and the index too if it goes in before GitHub Actions.
  ASSERT_EQ(vendors.size(), 51u);
  EXPECT_EQ(vendors.front().Constant, "GENERIC_CI");
  EXPECT_EQ(vendors[22].Name, "GitHub Actions");
  EXPECT_EQ(vendors.back().Constant, "XCODE_SERVER");
  std::set<std::string> constants;
  for (const auto& v : vendors) {
    EXPECT_FALSE(v.Constant.empty()) << v.Name;
    // `insert` reports false in `second` for a value already present, which exposes a repeated
    // constant.
    EXPECT_TRUE(constants.insert(v.Constant).second) << "repeated " << v.Constant;
    ASSERT_TRUE(v.Env && v.PR);
  }
}

TEST(CIVendors, CheckEnvRules) {
  const EnvLookup env = Env({{"SET", "1"}, {"EMPTY", ""}, {"NODE", "/app/.heroku/node/bin/node"},
                             {"CI_NAME", "codeship"}});
  struct Case {
    const char* rule;
    bool want;
  } cases[] = {
      {R"("SET")", true},
      {R"("EMPTY")", false},  // set but empty does not count
      {R"("UNSET")", false},
      {R"(["UNSET", "SET"])", true},
      {R"(["UNSET", "EMPTY"])", false},
      {R"({"env": "NODE", "includes": "/.heroku/"})", true},
      {R"({"env": "NODE", "includes": "/usr/bin"})", false},
      {R"({"any": ["UNSET", {"CI_NAME": "codeship"}]})", true},
      {R"({"any": []})", false},
      {R"({"CI_NAME": "codeship"})", true},
      {R"({"CI_NAME": "Codeship"})", false},  // exact equality
      {R"({"UNSET": "x", "CI_NAME": "codeship"})", true},
      {R"(42)", false},
      {R"(true)", false},
      {R"(null)", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(core::utils::checkEnv(nlohmann::json::parse(c.rule), env), c.want) << c.rule;
}

// With `GITHUB_ACTIONS` and `CI_ENABLED` both set, the generic entry wins because it comes first
// in the table.
TEST(CIVendors, FirstMatchingVendorWins) {
  struct Case {
    std::map<std::string, std::string> vars;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{{"CI", "true"}}, ""},  // the generic CI switch is not a vendor
      {{{"GITHUB_ACTIONS", "true"}}, "GITHUB_ACTIONS"},
      {{{"GITHUB_ACTIONS", "true"}, {"CI_ENABLED", "1"}}, "GENERIC_CI"},
      {{{"BUILD_ID", "7"}}, "JENKINS"},
      {{{"CI", "woodpecker"}}, "WOODPECKER"},
      {{{"CI_NAME", "sourcehut"}}, "SOURCEHUT"},
      {{{"NOW_BUILDER", "1"}}, "VERCEL"},
      {{{"bamboo_planKey", "K"}}, "BAMBOO"},
      {{{"BAMBOO_PLANKEY", "K"}}, ""},  // variable names are case-sensitive
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::utils::GetCIEnvironment(Env(c.vars)), c.want);
    // An expected "" starts with the terminator, so the comparison gives false exactly where no
    // vendor is expected.
    EXPECT_EQ(core::utils::IsRunningInCI(Env(c.vars)), *c.want != '\0');
  }
}

}  // namespace
