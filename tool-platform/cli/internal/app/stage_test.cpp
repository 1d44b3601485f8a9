/*
 * Stages functions into a configuration in a temporary directory and checks the resulting file,
 * both as exact text and decoded again. The tests cover three situations: no file yet, a file with
 * sources to merge into, and arguments or a file that the staging refuses. Dir gives each test an
 * empty directory and the path of a configuration that does not exist at first.
 */
#include "tool-platform/cli/internal/app/stage.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tool-platform/cli/internal/deploy/deploy.h"

namespace {

namespace app = tool_platform::cli::app;
namespace deploy = tool_platform::cli::deploy;
namespace fs = std::filesystem;

struct Dir {
  fs::path dir = fs::temp_directory_path() / ("stage-test-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string config = (dir / "mirl.deploy.json").string();
  Dir() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Dir() { fs::remove_all(dir); }
  std::string Read() const {
    std::ifstream in(config);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Truncates what was there; the temporary stream closes at the end of the statement, so the text
  // can be read at once.
  void Write(const std::string& t) const { std::ofstream(config) << t; }
};

TEST(Stage, FirstStagingCreatesTheFileInItsWrittenForm) {
  Dir d;
  ASSERT_FALSE(app::DoStageFunction(d.config, "weather", "@acme/weather<x>", "dist/mirl.zip", ""));
  // Compared byte for byte, so indentation, the escaped angle brackets, the default runtime and
  // the final newline all count.
  EXPECT_EQ(d.Read(), R"({
  "schema_version": "1.0.0",
  "type": "deployment",
  "sources": [
    {
      "type": "function",
      "location": "dist/mirl.zip",
      "name": "@acme/weather\u003cx\u003e",
      "slug": "weather",
      "runtime": "nodejs:22"
    }
  ]
}
)");
  auto cfg = deploy::ParseConfig(d.Read(), d.config);
  ASSERT_TRUE(cfg) << cfg.error().Message() << " (a staged file passes the push's checks)";
  EXPECT_EQ(std::distance(fs::directory_iterator(d.dir), fs::directory_iterator()), 1) << "no temporary file stays";
}

TEST(Stage, RestagingReplacesInPlaceAndKeepsTheOrder) {
  Dir d;
  // Holds what a rewrite must cope with: an unknown field, a doubled slug b and text after the
  // JSON value.
  d.Write(R"({"schema_version":"2.0","type":"deployment","extra":true,"sources":[
    {"type":"openapiv3","location":"a.yaml","name":"a","slug":"a"},
    {"type":"openapiv3","location":"w.yaml","name":"w","slug":"weather"},
    {"type":"openapiv3","location":"b.yaml","name":"b","slug":"b"},
    {"type":"openapiv3","location":"b2.yaml","name":"b2","slug":"b"}]} trailing text)");
  ASSERT_FALSE(app::DoStageFunction(d.config, "weather", "", "dist/mirl.zip", "nodejs:22"));
  ASSERT_FALSE(app::DoStageFunction(d.config, "other", "x", "o.zip", ""));
  auto cfg = deploy::DecodeFirstJSONValue(d.Read());
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->SchemaVersion, "2.0") << "written back as read";
  std::vector<std::string> slugs, locations;
  for (const auto& s : cfg->Sources) {
    slugs.push_back(s.Slug);
    locations.push_back(s.Location);
  }
  EXPECT_EQ(slugs, (std::vector<std::string>{"a", "weather", "b", "other"}));
  // b2.yaml stands in the place of b.yaml because the last source of a slug wins, even for a slug
  // that was not staged.
  EXPECT_EQ(locations, (std::vector<std::string>{"a.yaml", "dist/mirl.zip", "b2.yaml", "o.zip"}));
  EXPECT_EQ(cfg->Sources[1].Type, "function");
  EXPECT_EQ(cfg->Sources[1].Name, "weather") << "the name defaults to the slug";
  // The decoded configuration does not carry the unknown field, so rewriting loses it.
  EXPECT_EQ(d.Read().find("extra"), std::string::npos);
}

TEST(Stage, ChecksAndTheirTexts) {
  Dir d;
  // One character over the limit of 128.
  std::string long129(129, 'a');
  struct Case {
    std::string slug, location, runtime, text;
  };
  const Case cases[] = {
      {"", "x", "", "slug is required"},
      {"Weather", "x", "", "invalid slug: Weather: must be lowercase, alphanumeric and can contain dashes (-) and underscores (_)"},
      {"my.server", "x", "", "invalid slug: my.server: must be lowercase, alphanumeric and can contain dashes (-) and underscores (_)"},
      {long129, "x", "", "invalid slug: " + long129 + ": must be lowercase, alphanumeric and can contain dashes (-) and underscores (_)"},
      {"weather_mcp-2", "", "", "location is required"},
      {"weather_mcp-2", "x", "python:3.12", "unsupported runtime: python:3.12"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::DoStageFunction(d.config, c.slug, "", c.location, c.runtime).Message(), c.text);
  // Arguments are checked before the file is created, so none of the refused cases leaves one
  // behind.
  EXPECT_FALSE(fs::exists(d.config));
  // YAML text, which fails because the staging decodes JSON only.
  d.Write("schema_version: 1.0.0\ntype: deployment\n");
  EXPECT_EQ(app::DoStageFunction(d.config, "w", "", "x", "").Message().rfind("failed to decode config file: ", 0), 0u);
  d.Write(R"({"schema_version":"1.0.0","type":"other","sources":[]})");
  EXPECT_EQ(app::DoStageFunction(d.config, "w", "", "x", "").Message(), "invalid config type: other");
  EXPECT_EQ(d.Read(), R"({"schema_version":"1.0.0","type":"other","sources":[]})") << "a refused staging changes nothing";
}

}  // namespace
