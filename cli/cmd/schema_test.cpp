/*
 * Runs the built executable and compares its output with the schema generators linked into the
 * test and with the files in the `schemas` directory beside the executable. Comparing the three as
 * exact text catches a build that left stale files as well as a command that alters the text. The
 * test is skipped when no executable is configured.
 */
#include "cli/cmd/schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/schema/schema.h"
#include "support/fs/fs.h"
#include "support/jsonschema/jsonschema.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace {

namespace fs = support::fs;

std::string ReadSchemaFile(const std::filesystem::path& p) {
  // A file that cannot be opened gives an empty string, so a missing schema shows up as a failed
  // comparison in the caller.
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The built executable prints each schema, and the build left the same text beside it.
TEST(SchemaCommand, PrintsTheSchemasTheBuildWroteBesideTheExecutable) {
  if (support::testing::Binary().empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
  auto home = fs::OS().MkdirTemp("", "schema-cmd-*");
  ASSERT_TRUE(home);
  const std::vector<std::string> env{"HOME=" + *home, "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "VANTOREL_API_KEY="};
  struct Case {
    const char* command;
    const char* file;
    support::Result<std::string> (*want)();
  };
  for (const Case& c : {Case{"gen", "gen.yaml.json", &::config::schema::GenYAMLSchema},
                        Case{"workflow", "workflow.yaml.json", &::config::schema::WorkflowYAMLSchema}}) {
    SCOPED_TRACE(c.command);
    auto out = support::testing::RunBinary({"schema", c.command}, env);
    EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
    auto want = c.want();
    ASSERT_TRUE(want) << want.error().Message();
    EXPECT_EQ(out.Stdout, *want);
    EXPECT_TRUE(support::jsonschema::ParseJSON(out.Stdout)) << "one JSON value";
    EXPECT_EQ(ReadSchemaFile(support::testing::Binary().parent_path() / "schemas" / c.file), *want);
  }
  // Hidden: not in the help listing; arguments are refused.
  auto help = support::testing::RunBinary({"--help"}, env);
  // The spaces around the name match a row of the command listing, so the word inside a sentence
  // of the help does not count.
  EXPECT_EQ(help.Stdout.find("  schema "), std::string::npos) << help.Stdout;
  auto extra = support::testing::RunBinary({"schema", "gen", "x"}, env);
  EXPECT_NE(extra.ExitCode, 0);
  (void)fs::OS().RemoveAll(*home);
}

}  // namespace
