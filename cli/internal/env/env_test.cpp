/*
 * Checks IsCI against made-up environments, passed in as a lookup function, so the variables of
 * the machine running the tests have no influence.
 */
#include "cli/internal/env/env.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The returned function owns its map and answers an unset name with empty text, so the two look
// alike to the caller.
core::utils::EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

TEST(IsCI, SwitchesAndVendors) {
  struct Case {
    std::map<std::string, std::string> vars;
    bool want;
  } cases[] = {
      {{}, false},
      {{{"CI", "true"}}, true},
      {{{"CI", "1"}}, false},  // only "true" switches it on, unless a vendor matches
      {{{"CI", "TRUE"}}, false},
      {{{"GITHUB_ACTIONS", "true"}}, true},
      {{{"GITHUB_ACTIONS", "1"}}, true},  // still the GitHub Actions vendor: the variable is set
      {{{"CI", "1"}, {"GITLAB_CI", "true"}}, true},
      {{{"TEAMCITY_VERSION", "2024.1"}}, true},
      {{{"CI", "woodpecker"}}, true},
  };
  for (const Case& c : cases) {
    std::string vars;
    // Lists the variables so that a failure names its case.
    for (const auto& [k, v] : c.vars) vars += k + "=" + v + " ";
    EXPECT_EQ(cli::env::IsCI(Env(c.vars)), c.want) << vars;
  }
}

}  // namespace
