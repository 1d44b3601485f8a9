/*
 * Tests the gen.yaml comparison at two levels. The Check_ tests write real files into a temporary
 * directory and run Check on it, covering file lookup, error texts, target selection and files
 * saved by the configuration layer. The CheckSections and CheckValues tests parse short YAML texts
 * and call the section, equality, printing and flattening functions directly.
 */
#include "generator/pkg/checkupgrade/checkupgrade.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "config/io.h"
#include "generator/pkg/templates/testdata/fixture.h"
#include "support/fs/fs.h"

namespace generator::checkupgrade {
namespace {

namespace fs = support::fs;

class Check_ : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart. Tests within one process share the path,
    // so it is cleared before and after each of them.
    dir_ = ::testing::TempDir() + "checkupgrade_" + std::to_string(::getpid());
    (void)fs::OS().RemoveAll(dir_);
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/.vantorel"));
  }
  void TearDown() override { (void)fs::OS().RemoveAll(dir_); }
  // WriteFile returns an error that is false on success, hence the inverted assertion.
  void Write(const std::string& rel, const std::string& text) { ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/" + rel, text)); }
  std::string dir_;
  templates::fixture::Scope scope_;
};

std::vector<std::string> Keys(const std::vector<ConfigDifference>& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d.Key);
  return out;
}

TEST_F(Check_, FindsTheFileUnderDotVantorelFirst) {
  auto none = Check(dir_, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(),
            "could not find gen.yaml in " + dir_ + " (looked in: .vantorel/gen.yaml, gen.yaml)");
  Write("gen.yaml", "configVersion: 2.0.0\n");
  EXPECT_EQ(FindGenYaml(dir_), dir_ + "/gen.yaml");
  // Now both files exist, so the result shows which of them takes precedence.
  Write(".vantorel/gen.yaml", "configVersion: 2.0.0\n");
  auto r = Check(dir_, false);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->GenYamlPath, dir_ + "/.vantorel/gen.yaml");
  EXPECT_EQ(r->Generation, nullptr);
  // A list where a mapping is expected is treated like a missing section.
  Write(".vantorel/gen.yaml", "generation: [1, 2]\n");
  EXPECT_EQ(Check(dir_, false)->Generation, nullptr);
  Write(".vantorel/gen.yaml", "generation: {a: [1\n");
  auto bad = Check(dir_, false);
  ASSERT_FALSE(bad);
  // Only the prefix is compared, because the parser's own message follows it.
  EXPECT_EQ(bad.error().Message().rfind("parsing gen.yaml: ", 0), 0u);
}

TEST(CheckSections, DifferencesMatchesAndSkippedKeys) {
  std::vector<config::SDKGenConfigField> fields;
  // Without desc the field keeps no description, which must come out as an empty text and not as a
  // failure.
  auto field = [&](const char* name, Value def, const char* desc = nullptr) {
    config::SDKGenConfigField f;
    f.Name = name;
    f.DefaultValue = std::move(def);
    if (desc) f.Description = desc;
    fields.push_back(std::move(f));
  };
  field("maintainOpenAPIOrder", Value(true), "keep the order");
  field("retries", Value(std::string("1")));
  field("sdkClassName", Value(std::string("SDK")));
  field("version", Value(std::string("0.0.1")));
  // The file nests this key under auth, so it is found only through the flattened section.
  field("auth.oAuth2ClientCredentialsEnabled", Value(true));
  field("unsetKey", Value(std::string("x")));
  field("differs", Value(std::int64_t{3}));
  auto section = ParseGenYaml(
      "maintainOpenAPIOrder: false\nretries: 1\nsdkClassName: Other\nversion: 9.9.9\n"
      "auth:\n  oAuth2ClientCredentialsEnabled: true\ndiffers: 3.5\n");
  ASSERT_TRUE(section);
  auto r = checkGenerationSection(*section, fields, false);
  EXPECT_EQ(r.Name, "generation");
  // sdkClassName and version also deviate from their defaults but are skipped. retries is the
  // integer 1 in the file and the text "1" as default, which counts as equal.
  EXPECT_EQ(Keys(r.Differences), (std::vector<std::string>{"differs", "maintainOpenAPIOrder"}));
  EXPECT_EQ(r.Differences[1].Description, "keep the order");
  EXPECT_TRUE(r.Matches.empty());
  auto all = checkGenerationSection(*section, fields, true);
  EXPECT_EQ(Keys(all.Matches), (std::vector<std::string>{"auth.oAuth2ClientCredentialsEnabled", "retries", "unsetKey"}));
  // unsetKey does not occur in the file, so it is listed as a match without a current value.
  EXPECT_TRUE(all.Matches[2].CurrentValue.IsNil());
}

TEST(CheckValues, EqualityAndPrinting) {
  // m and n hold the same members in different order, and the quoted 'true' is a text. The last
  // key is the word null, stored under its text, with an absent value.
  auto doc = ParseGenYaml("m: {b: 2, a: [1, x]}\nn: {a: [1, x], b: 2}\nt: true\ns: 'true'\nf: 1.0\ni: 1\nl: [1, 2]\nnull: ~\n");
  ASSERT_TRUE(doc);
  const Mapping& d = *doc;
  EXPECT_EQ(FormatValue(d.at("m")), "{a:[1, x], b:2}");
  EXPECT_TRUE(valuesEqual(d.at("m"), d.at("n")));
  EXPECT_TRUE(valuesEqual(d.at("t"), d.at("s")));
  EXPECT_TRUE(valuesEqual(d.at("f"), d.at("i")));
  EXPECT_TRUE(valuesEqual(d.at("i"), Value(std::string("1"))));
  // Two elements against one: lists of different length are unequal whatever they contain.
  EXPECT_FALSE(valuesEqual(d.at("l"), Value(std::vector<Value>{Value(std::int64_t{1})})));
  EXPECT_TRUE(valuesEqual(Value(), d.at("null")));
  // An absent value equals only another absent one, checked from both sides.
  EXPECT_FALSE(valuesEqual(d.at("i"), Value()));
  EXPECT_FALSE(valuesEqual(Value(), d.at("i")));
  EXPECT_EQ(FormatValue(Value()), "<nil>");
  auto flat = flattenMap(*ParseGenYaml("a:\n  b:\n    c: 1\n"), "");
  // The entries are a, a.b and a.b.c, as intermediate mappings are kept.
  EXPECT_EQ(flat.size(), 3u);
  EXPECT_EQ(FormatValue(flat.at("a.b.c")), "1");
  EXPECT_EQ(FormatValue(flat.at("a.b")), "{c:1}");
}

TEST_F(Check_, KnownTargetsOnly) {
  // Both targets set a packageName and go also sets a version, so the loop below would catch
  // either key if it were reported.
  Write(".vantorel/gen.yaml", "configVersion: 2.0.0\nunknownTool:\n  x: 1\ngo:\n  packageName: other\n  version: 1.0.0\n"
                              "csharp:\n  packageName: x\n");
  auto r = Check(dir_, true);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_FALSE(r->Languages.contains("unknownTool"));
  ASSERT_TRUE(r->Languages.contains("go"));
  ASSERT_TRUE(r->Languages.contains("csharp"));
  for (const auto& [name, section] : r->Languages) {
    EXPECT_EQ(section->Name, name);
    for (const auto& d : section->Differences) EXPECT_FALSE(d.Key.ends_with("Name") || d.Key == "version") << d.Key;
  }
  // The empty mappings suffice because targets are chosen by key; the result is sorted and nope is
  // dropped.
  EXPECT_EQ(FindTargets(*ParseGenYaml("unity: {}\ngo: {}\nnope: {}\n")), (std::vector<std::string>{"go", "unity"}));
}

}  // namespace
}  // namespace generator::checkupgrade

namespace generator::checkupgrade {
namespace {

// gen.yaml as the configuration layer writes it: today's defaults match, a changed one differs.
TEST_F(Check_, FilesWrittenByTheConfigurationLayer) {
  auto cfg = config::GetDefaultConfig(true, nullptr, {});
  ASSERT_TRUE(cfg) << cfg.error().Message();
  ASSERT_FALSE(config::SaveConfig(dir_, *cfg));
  auto same = Check(dir_, true);
  ASSERT_TRUE(same) << same.error().Message();
  ASSERT_NE(same->Generation, nullptr);
  // The streamed key is evaluated only when the expectation fails, so front is not called on an
  // empty list.
  EXPECT_TRUE(same->Generation->Differences.empty()) << same->Generation->Differences.front().Key;
  // Rules out that the list of differences is empty merely because nothing was compared.
  EXPECT_FALSE(same->Generation->Matches.empty());

  // A setting whose default is false, turned on (a false one would be left out of the file).
  cfg->Generation.DeduplicateErrors = true;
  ASSERT_FALSE(config::SaveConfig(dir_, *cfg));
  auto changed = Check(dir_, false);
  ASSERT_TRUE(changed);
  // Asserted and not just expected, since the first element is read next.
  ASSERT_EQ(Keys(changed->Generation->Differences), std::vector<std::string>{"deduplicateErrors"});
  const auto& d = changed->Generation->Differences[0];
  EXPECT_EQ(FormatValue(d.CurrentValue), "true");
  EXPECT_EQ(FormatValue(d.NewSDKValue), "false");
  EXPECT_EQ(d.Description, "Deduplicates errors that have the same schema");
  EXPECT_TRUE(changed->Generation->Matches.empty());
}

}  // namespace
}  // namespace generator::checkupgrade
