/*
 * Runs the validator on shared example documents and on files written to a temporary directory,
 * checking both the returned error and the captured log text. Each example is validated as it
 * stands and again with one top-level key removed, which turns a valid document into one with
 * findings. The second test covers input that fails before findings can exist, and the effect of
 * the log level.
 */
#include "cli/pkg/arazzo/arazzo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cli/internal/log/log.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace fs = support::fs;
using ::testing::HasSubstr;

struct Result {
  support::Error err;
  std::string log;
};

// The writer lambda shares ownership of the string, so the captured text lives as long as a copy
// of the logger might still write to it.
Result Validate(const std::string& path, cli::log::Level level = "info") {
  auto text = std::make_shared<std::string>();
  const auto logger = cli::log::New().WithLevel(level).WithWriter([text](std::string_view t) { *text += t; });
  support::Error err = cli::arazzo::Validate(cli::log::WithLogger(support::Context(), logger), path);
  return {err, *text};
}

// Drops the first top-level key of a YAML document.
std::string WithoutTopKey(const std::string& text, std::string_view key) {
  auto doc = support::yaml::Parse(text);
  EXPECT_TRUE(doc);
  auto& map = (*doc)->Content[0]->Content;
  // A mapping node's Content alternates key and value, hence the step of two. With the keys
  // "arazzo" and "info", the second key is found at i = 2 and entries 2 and 3 are erased together.
  for (std::size_t i = 0; i + 1 < map.size(); i += 2) {
    if (map[i]->Value == key) {
      map.erase(map.begin() + static_cast<std::ptrdiff_t>(i), map.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  }
  auto out = support::yaml::Emit(**doc);
  EXPECT_TRUE(out);
  return out ? *out : std::string();
}

TEST(ArazzoValidate, ExamplesAreValidAndBreakWithoutARequiredField) {
  const auto examples = support::testing::SharedSuite("arazzo/examples");
  if (examples.empty()) GTEST_SKIP() << "Arazzo examples not found beside the tree";
  auto dir = fs::OS().MkdirTemp("", "arazzo-validate-*");
  ASSERT_TRUE(dir);
  int checked = 0;
  for (const auto& e : std::filesystem::directory_iterator(examples)) {
    const std::string name = e.path().filename().string();
    if (name.find("arazzo") == std::string::npos || e.path().extension() != ".yaml") continue;
    SCOPED_TRACE(name);
    Result ok = Validate(e.path().string());
    EXPECT_FALSE(ok.err) << ok.err.Message() << "\n" << ok.log;
    EXPECT_THAT(ok.log, HasSubstr("Validating Arazzo document..."));
    EXPECT_THAT(ok.log, HasSubstr("Arazzo document valid ✓"));
    EXPECT_THAT(ok.log, HasSubstr("0 errors"));

    const std::string broken = *dir + "/" + name;
    // WriteFile returns an error, so ASSERT_FALSE here means the broken copy was written.
    ASSERT_FALSE(fs::OS().WriteFile(broken, WithoutTopKey(*fs::OS().ReadFile(e.path().string()), "info")));
    Result bad = Validate(broken);
    ASSERT_TRUE(bad.err);
    EXPECT_EQ(bad.err.Message(), "Arazzo document invalid ✖");
    EXPECT_THAT(bad.log, HasSubstr("Validation Errors"));
    EXPECT_THAT(bad.log, HasSubstr("- "));
    EXPECT_THAT(bad.log, ::testing::Not(HasSubstr("0 errors")));
    ++checked;
  }
  // Without this floor the test would pass even if the name filter matched no file.
  EXPECT_GE(checked, 5);
  (void)fs::OS().RemoveAll(*dir);
}

TEST(ArazzoValidate, FilesThatCannotBeRead) {
  auto dir = fs::OS().MkdirTemp("", "arazzo-validate-*");
  ASSERT_TRUE(dir);
  Result missing = Validate(*dir + "/missing.yaml");
  ASSERT_TRUE(missing.err);
  EXPECT_THAT(missing.err.Message(), HasSubstr("failed to open file: "));
  // Only the first line was printed.
  EXPECT_THAT(missing.log, HasSubstr("Validating Arazzo document..."));
  // This is the tail of the success text; the invalid verdict ends in "✖", so it could not match
  // by accident.
  EXPECT_THAT(missing.log, ::testing::Not(HasSubstr("valid ✓")));
  EXPECT_THAT(missing.log, ::testing::Not(HasSubstr("Validation Errors")));

  const std::string garbage = *dir + "/garbage.yaml";
  // The flow sequence is never closed, so YAML parsing itself fails and the unmarshal error is
  // returned instead of a list of findings.
  ASSERT_FALSE(fs::OS().WriteFile(garbage, "arazzo: [unclosed\n"));
  Result bad = Validate(garbage);
  ASSERT_TRUE(bad.err);
  EXPECT_THAT(bad.err.Message(), HasSubstr("failed to unmarshal file: "));

  // Above the info level the first line goes, the box stays.
  const auto examples = support::testing::SharedSuite("arazzo/examples");
  // The checks above need no examples, so their absence skips this part alone and not the whole
  // test.
  if (!examples.empty()) {
    Result quiet = Validate((examples / "pet-coupons.arazzo.yaml").string(), "warn");
    EXPECT_THAT(quiet.log, ::testing::Not(HasSubstr("Validating Arazzo document")));
    EXPECT_THAT(quiet.log, HasSubstr("Arazzo document valid ✓"));
  }
  (void)fs::OS().RemoveAll(*dir);
}

}  // namespace
