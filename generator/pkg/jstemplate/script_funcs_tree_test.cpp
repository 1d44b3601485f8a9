/*
 * Runs the tree functions as scripts against a fixture tree, with a writer that records into a map
 * instead of touching the disk. The table checks results and error beginnings; the assertions
 * after it inspect what the successful copies handed to the writer. The functions and the engine
 * are given the same configuration.
 */
#include "generator/pkg/jstemplate/script_funcs_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/pkg/jstemplate/engine.h"
#include "generator/pkg/templates/testdata/fixture.h"
#include "support/js/js.h"

namespace generator::jstemplate {
namespace {

namespace js = support::js;

// The flag starts as true so that a recorded false can only have come from the writer's argument.
struct TreeWritten {
  std::string content;
  std::uint32_t mode = 0;
  bool flag = true;
};

TEST(TemplateTreeScriptFuncs, Table) {
  // Declared before the configuration and the engine because the writer captures it by reference
  // and must find it alive during every run.
  std::map<std::string, TreeWritten> written;
  Config cfg;
  cfg.TemplateDir = "templates/javav2";
  cfg.WriteFileFunc = [&](const support::Context&, const std::string& path, std::string_view content,
                          std::uint32_t mode, bool flag) -> support::Error {
    // Keyed by destination, so a second write to one path would replace the first record.
    written[path] = TreeWritten{std::string(content), mode, flag};
    return {};
  };
  std::map<std::string, templating::JSFunc> funcs;
  AddTemplateTreeScriptFuncs(funcs, support::Background(), cfg,
                             templates::TemplateFileSystem(templates::fixture::Tree()));
  auto engine = New(support::Background(), "java", "javav2", "", cfg, funcs);
  ASSERT_TRUE(engine.has_value()) << engine.error().Message();
  ASSERT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{})));

  struct Case {
    const char* script;
    const char* want;  // String() of the result, or the start of the error
    bool fails = false;
  };
  // The listings show that an empty path means the template directory, that './auxiliary/' equals
  // 'auxiliary', and that files appear with paths relative to the template directory. 'config.ts'
  // is a file, hence no directory.
  const std::vector<Case> cases = {
      {"getDirectoryFiles('').join('|')",
       "HIDDEN|auxiliary/build.gradle.stmpl|auxiliary/gradlew|auxiliary/gradlew.bat|config.ts"},
      {"getDirectoryFiles('auxiliary').join('|')",
       "auxiliary/build.gradle.stmpl|auxiliary/gradlew|auxiliary/gradlew.bat"},
      {"getDirectoryFiles('./auxiliary/').join('|')",
       "auxiliary/build.gradle.stmpl|auxiliary/gradlew|auxiliary/gradlew.bat"},
      {"getDirectoryFiles('nope')", "Error: ", true},
      {"getDirectoryFiles('../go')", "Error: path \"../go\" leaves the template directory", true},
      {"directoryExists('auxiliary')", "true"},
      {"directoryExists('')", "true"},
      {"directoryExists('config.ts')", "false"},
      {"directoryExists('nope')", "false"},
      {"directoryExists('../go')", "false"},
      {"copy('auxiliary/gradlew', 'gradlew') === null", "true"},
      {"copy('config.ts', 'out/config.ts') === null", "true"},
      {"copy('missing.txt', 'x')", "Error: ", true},
      {"copy('../go/main.ts', 'main.ts')", "Error: path ", true},
      {"copy('config.ts', '../../etc/x')", "Error: path ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto got = (*engine)->Runtime()->Run(support::Background(), "", c.script);
    if (c.fails) {
      ASSERT_FALSE(got.has_value()) << got->ToString();
      // Comparing the beginning lets a case pin the whole message or just "Error: " when the rest
      // comes from the file system.
      EXPECT_TRUE(got.error().Message().starts_with(c.want)) << got.error().Message();
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got->ToString(), c.want);
  }
  ASSERT_TRUE(written.contains("gradlew"));
  // The executable bits must survive the copy, so the script keeps 0755 while the plain file below
  // has 0644.
  EXPECT_EQ(written["gradlew"].mode, 0755u);
  EXPECT_FALSE(written["gradlew"].flag);
  auto tree = templates::fixture::Tree();
  ASSERT_TRUE(tree);
  EXPECT_EQ(written["gradlew"].content, *tree->ReadFile("templates/javav2/auxiliary/gradlew"));
  EXPECT_EQ(written["out/config.ts"].mode, 0644u);
  // Two entries for five copy calls: the three failing ones must not have reached the writer.
  EXPECT_EQ(written.size(), 2u);
}

}  // namespace
}  // namespace generator::jstemplate
