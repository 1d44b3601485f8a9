/*
 * Finds the CI system by testing a fixed vendor list against environment variables. The JSON table
 * is decoded once, on the first call of `Vendors`; `GetCIEnvironment` then walks it in order and
 * lets `checkEnv` judge each rule through the given lookup. Table order therefore decides between
 * vendors whose rules hold together: with both `GITEA_ACTIONS` and `GITHUB_ACTIONS` set, the
 * result is `GITEA_ACTIONS`.
 */
#include "core/utils/ci.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace core::utils {
namespace {

// The vendors in detection order: the first whose rule holds wins.
constexpr const char* kVendorTable = R"json(
[
  {"name": "Generic CI", "constant": "GENERIC_CI", "env": "CI_ENABLED"},
  {"name": "Agola CI", "constant": "AGOLA", "env": "AGOLA_GIT_REF"},
  {"name": "Appcircle", "constant": "APPCIRCLE", "env": "AC_APPCIRCLE"},
  {"name": "AppVeyor", "constant": "APPVEYOR", "env": "APPVEYOR"},
  {"name": "AWS CodeBuild", "constant": "CODEBUILD", "env": "CODEBUILD_BUILD_ARN"},
  {"name": "Azure Pipelines", "constant": "AZURE_PIPELINES", "env": "TF_BUILD"},
  {"name": "Bamboo", "constant": "BAMBOO", "env": "bamboo_planKey"},
  {"name": "Bitbucket Pipelines", "constant": "BITBUCKET", "env": "BITBUCKET_COMMIT"},
  {"name": "Bitrise", "constant": "BITRISE", "env": "BITRISE_IO"},
  {"name": "Buddy", "constant": "BUDDY", "env": "BUDDY_WORKSPACE_ID"},
  {"name": "Buildkite", "constant": "BUILDKITE", "env": "BUILDKITE"},
  {"name": "CircleCI", "constant": "CIRCLE", "env": "CIRCLECI"},
  {"name": "Cirrus CI", "constant": "CIRRUS", "env": "CIRRUS_CI"},
  {"name": "Codefresh", "constant": "CODEFRESH", "env": "CF_BUILD_ID"},
  {"name": "Codemagic", "constant": "CODEMAGIC", "env": "CM_BUILD_ID"},
  {"name": "Codeship", "constant": "CODESHIP", "env": {"CI_NAME": "codeship"}},
  {"name": "Drone", "constant": "DRONE", "env": "DRONE"},
  {"name": "dsari", "constant": "DSARI", "env": "DSARI"},
  {"name": "Earthly", "constant": "EARTHLY", "env": "EARTHLY_CI"},
  {"name": "Expo Application Services", "constant": "EAS", "env": "EAS_BUILD"},
  {"name": "Gerrit", "constant": "GERRIT", "env": "GERRIT_PROJECT"},
  {"name": "Gitea Actions", "constant": "GITEA_ACTIONS", "env": "GITEA_ACTIONS"},
  {"name": "GitHub Actions", "constant": "GITHUB_ACTIONS", "env": "GITHUB_ACTIONS"},
  {"name": "GitLab CI", "constant": "GITLAB", "env": "GITLAB_CI"},
  {"name": "GoCD", "constant": "GOCD", "env": "GO_PIPELINE_LABEL"},
  {"name": "Google Cloud Build", "constant": "GOOGLE_CLOUD_BUILD", "env": "BUILDER_OUTPUT"},
  {"name": "Harness CI", "constant": "HARNESS", "env": "HARNESS_BUILD_ID"},
  {"name": "Heroku", "constant": "HEROKU", "env": {"env": "NODE", "includes": "/app/.heroku/node/bin/node"}},
  {"name": "Hudson", "constant": "HUDSON", "env": "HUDSON_URL"},
  {"name": "Jenkins", "constant": "JENKINS", "env": ["JENKINS_URL", "BUILD_ID"]},
  {"name": "LayerCI", "constant": "LAYERCI", "env": "LAYERCI"},
  {"name": "Magnum CI", "constant": "MAGNUM", "env": "MAGNUM"},
  {"name": "Netlify CI", "constant": "NETLIFY", "env": "NETLIFY"},
  {"name": "Nevercode", "constant": "NEVERCODE", "env": "NEVERCODE"},
  {"name": "Prow", "constant": "PROW", "env": "PROW_JOB_ID"},
  {"name": "ReleaseHub", "constant": "RELEASEHUB", "env": "RELEASE_BUILD_ID"},
  {"name": "Render", "constant": "RENDER", "env": "RENDER"},
  {"name": "Sail CI", "constant": "SAIL", "env": "SAILCI"},
  {"name": "Screwdriver", "constant": "SCREWDRIVER", "env": "SCREWDRIVER"},
  {"name": "Semaphore", "constant": "SEMAPHORE", "env": "SEMAPHORE"},
  {"name": "Sourcehut", "constant": "SOURCEHUT", "env": {"CI_NAME": "sourcehut"}},
  {"name": "Strider CD", "constant": "STRIDER", "env": "STRIDER"},
  {"name": "TaskCluster", "constant": "TASKCLUSTER", "env": ["TASK_ID", "RUN_ID"]},
  {"name": "TeamCity", "constant": "TEAMCITY", "env": "TEAMCITY_VERSION"},
  {"name": "Travis CI", "constant": "TRAVIS", "env": "TRAVIS"},
  {"name": "Vela", "constant": "VELA", "env": "VELA"},
  {"name": "Vercel", "constant": "VERCEL", "env": ["NOW_BUILDER", "VERCEL"]},
  {"name": "Visual Studio App Center", "constant": "APPCENTER", "env": "APPCENTER_BUILD_ID"},
  {"name": "Woodpecker", "constant": "WOODPECKER", "env": {"CI": "woodpecker"}},
  {"name": "Xcode Cloud", "constant": "XCODE_CLOUD", "env": "CI_XCODE_PROJECT"},
  {"name": "Xcode Server", "constant": "XCODE_SERVER", "env": "XCS"}
]
)json";

// Builds the list entry by entry, keeping table order. Parse errors, a missing name or constant,
// and values of the wrong type all surface as nlohmann exceptions and end the process with status
// 1, so callers never see a partial list.
std::vector<Vendor> DecodeVendors() {
  std::vector<Vendor> vendors;
  try {
    const nlohmann::json table = nlohmann::json::parse(kVendorTable);
    for (const nlohmann::json& entry : table) {
      Vendor v;
      v.Name = entry.at("name").get<std::string>();
      v.Constant = entry.at("constant").get<std::string>();
      // An entry without `env` gets a JSON null, which `checkEnv` never accepts, so such a vendor
      // would be listed but not detected.
      v.Env = std::make_shared<const nlohmann::json>(entry.value("env", nlohmann::json()));
      // No entry in the table has a `pr` key at present, so each vendor holds a non-null pointer
      // to a JSON null.
      v.PR = std::make_shared<const nlohmann::json>(entry.value("pr", nlohmann::json()));
      vendors.push_back(std::move(v));
    }
  } catch (const nlohmann::json::exception& e) {
    std::fprintf(stderr, "decode the CI vendor table: %s\n", e.what());
    std::exit(1);
  }
  return vendors;
}

}  // namespace

// `getenv` returns null for an unset variable, and a `std::string` must not be built from null.
// Unset and empty both come back as "", so rules cannot tell them apart.
std::string ProcessEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

const std::vector<Vendor>& Vendors() {
  // A function-local static is initialised once even when several threads arrive together, and the
  // returned reference stays valid until the program's static objects are destroyed.
  static const std::vector<Vendor> vendors = DecodeVendors();
  return vendors;
}

// Tries the rule forms in a fixed order and recurses for lists, so elements may themselves be
// lists or objects. For `["TASK_ID", "RUN_ID"]` with only `RUN_ID` set, the first element fails,
// the second holds, and the result is true.
bool checkEnv(const nlohmann::json& rule, const EnvLookup& env) {
  if (rule.is_string()) return !env(rule.get<std::string>()).empty();
  if (rule.is_array()) {
    for (const nlohmann::json& element : rule)
      if (checkEnv(element, env)) return true;
    // An empty list ends here as well, so it never holds.
    return false;
  }
  if (!rule.is_object()) return false;
  const auto name = rule.find("env");
  const auto includes = rule.find("includes");
  // This form needs both keys, each with a string value. An object with `env` alone falls through
  // to the equality loop, where `env` is taken as the name of a variable.
  if (name != rule.end() && includes != rule.end() && name->is_string() && includes->is_string())
    return env(name->get<std::string>()).find(includes->get<std::string>()) != std::string::npos;
  // Settles the result by itself: when `any` is a list, other keys of the object are not looked
  // at. An `any` that is not a list is left to the loop below.
  if (const auto any = rule.find("any"); any != rule.end() && any->is_array()) return checkEnv(*any, env);
  // One equal pair is enough; the pairs are alternatives, not joint conditions. Values that are
  // not strings are skipped. An expected "" also matches an unset variable, since the lookup gives
  // "" for it.
  for (const auto& [variable, expected] : rule.items())
    if (expected.is_string() && env(variable) == expected.get<std::string>()) return true;
  return false;
}

// Stops at the first match, so adding or moving a table entry can change the answer for
// environments that satisfy several rules.
std::string GetCIEnvironment(const EnvLookup& env) {
  for (const Vendor& v : Vendors())
    if (checkEnv(*v.Env, env)) return v.Constant;
  return "";
}

// Relies on no vendor having an empty constant; a match on one would read as no CI at all.
bool IsRunningInCI(const EnvLookup& env) { return !GetCIEnvironment(env).empty(); }

}  // namespace core::utils
