#include "cli/internal/validation/config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "generator/internal/executor/executor.h"
#include "generator/internal/types/templates.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"
#include "support/reflect/codec.h"

namespace cli::validation {
namespace {

using Section = std::map<std::string, ::config::AnyValue>;

// A gen.yaml language section as the configuration loader decodes it.
Section Decode(const std::string& yaml) {
  auto tree = support::yaml::Parse(yaml);
  EXPECT_TRUE(tree.has_value());
  Section out;
  auto decoded = support::reflect::DecodeNode(*(*tree)->Content[0], support::reflect::AnyRef::Of(out));
  EXPECT_FALSE(decoded) << decoded.Message();
  return out;
}

std::vector<std::string> Messages(const std::vector<support::Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) out.push_back(e.Message());
  std::sort(out.begin(), out.end());
  return out;
}

class GenYamlChecks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    generator::types::SetTemplateTree(generator::types::DiskTemplateTree(
        support::testing::SourcePath("cli/internal/validation/testdata").string()));
    generator::executor::ClearTranspileCache();
  }
  static void TearDownTestSuite() {
    generator::types::SetTemplateTree(nullptr);
    generator::executor::ClearTranspileCache();
  }
};

TEST_F(GenYamlChecks, FieldMessages) {
  const std::string required = "packageName\tfield is required. Field description: the package's name";
  const std::string publishing =
      "field 'author' is required for publishing (publishing configuration was detected in your workflow file)";
  const struct {
    const char* name;
    std::string yaml;
    bool published;
    std::vector<std::string> want;
  } cases[] = {
      {"all present", "packageName: p\nauthor: me\nhomepage: https://x\n", true, {}},
      {"required missing, published", "homepage: https://x\n", true, {publishing, required}},
      {"publishing-only field when nothing is published", "packageName: p\n", false, {}},
      {"pattern with an escaped slash", "packageName: p\nhomepage: http://x\n", false,
       {"field 'homepage' does not match required format: must be an https address"}},
      {"validator wins over the pattern", "packageName: p\nadditionalDependencies:\n  dependencies:\n    requests: \"2.31\"\n",
       false,
       {"field 'additionalDependencies' is invalid: dependency requests must start with one of: ==, >=, >, ~=, <, <=, "
        "!=, ==="}},
      {"valid dependencies still fail the pattern", "packageName: p\nadditionalDependencies:\n  dependencies:\n    a: \"~=2.31\"\n    b: \">1\"\n",
       false, {"field 'additionalDependencies' does not match required format"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Messages(ValidateTarget("python", Decode(c.yaml), c.published)), c.want) << c.name;
  }
}

TEST_F(GenYamlChecks, PythonDependencySpecifiers) {
  const struct {
    const char* yaml;
    const char* want;  // empty: valid
  } cases[] = {
      {"dependencies:\n  requests: \"~=2.31\"\n  six: \">1\"\n", ""},
      {"dependencies:\n  requests: \"\"\n", "dependency requests must have a version"},
      {"dependencies:\n  requests: \"2.31\"\n", "dependency requests must start with one of: ==, >=, >, ~=, <, <=, !=, ==="},
      {"extraDependencies:\n  dev:\n    pytest: \"\"\n", "extra dependency dev is invalid: dependency pytest must have a version"},
      {"extraDependencies:\n  dev:\n    pytest: \"==8\"\n", ""},
  };
  for (const auto& c : cases) {
    Section s = Decode(std::string("v:\n") + [&] {
      std::string indented;
      std::string line;
      for (char ch : std::string(c.yaml)) {
        line += ch;
        if (ch == '\n') {
          indented += "  " + line;
          line.clear();
        }
      }
      return indented;
    }());
    support::Error err = pythonAdditionalDependenciesValidation(s.at("v"), "python");
    EXPECT_EQ(err ? err.Message() : std::string(), c.want) << c.yaml;
  }
  Section list = Decode("v:\n  - a\n");
  EXPECT_TRUE(pythonAdditionalDependenciesValidation(list.at("v"), "python"));
}

TEST_F(GenYamlChecks, MissingConfigurationAndSections) {
  ::config::Config empty;
  auto none = ValidateConfig("python", empty, false);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(support::Is(none[0], ErrNoConfigFound));
  EXPECT_TRUE(support::Is(ValidateConfigAndPrintErrors(support::Context(), "python", empty, false, "t"), ErrNoConfigFound));

  ::config::Config other;
  other.Config.Languages["go"] = ::config::LanguageConfig{.Version = "1.0.0", .Cfg = {}};
  auto missing = ValidateConfig("python", other, false);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].Message(), "target python not found in configuration");

  ::config::Config bad;
  bad.Config.Languages["python"] = ::config::LanguageConfig{.Version = "1.0.0", .Cfg = {}};
  support::Error err = ValidateConfigAndPrintErrors(support::Context(), "python", bad, false, "t");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "gen.yaml config is invalid for target python. See workflow logs for details");
}

TEST_F(GenYamlChecks, EveryTargetOfTheWorkflowIsChecked) {
  char tmpl[] = "/tmp/genyaml-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const auto old = std::filesystem::current_path();
  auto write = [&](const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + rel).parent_path());
    std::ofstream(dir + "/" + rel) << text;
  };
  write("api.yaml", "openapi: 3.0.3\ninfo:\n  title: A\n  version: 1.0.0\npaths: {}\n");
  write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  s:\n    inputs:\n      - location: api.yaml\n"
        "targets:\n  first:\n    target: python\n    source: s\n    output: one\n"
        "  second:\n    target: python\n    source: s\n    output: two\n");
  write("one/.vantorel/gen.yaml", "configVersion: 2.0.0\npython:\n  version: 1.0.0\n");
  write("two/.vantorel/gen.yaml", "configVersion: 2.0.0\npython:\n  version: 1.0.0\n  packageName: p\n");
  std::filesystem::current_path(dir);
  auto bad = GetAndValidateConfigs(support::Context());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "gen.yaml config is invalid. See logs above for details");
  write("one/.vantorel/gen.yaml", "configVersion: 2.0.0\npython:\n  version: 1.0.0\n  packageName: q\n");
  auto good = GetAndValidateConfigs(support::Context());
  ASSERT_TRUE(good.has_value()) << good.error().Message();
  EXPECT_TRUE(good->contains("python"));
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cli::validation
