// `vantorel default-code-samples` through the built executable and the real `node`.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/fs/fs.h"
#include "support/testing/binary.h"

namespace default_code_samples_test {
namespace {

namespace fs = support::fs;

const char* kPetstore = R"(openapi: 3.0.3
info: {title: Pets, version: 1.0.0}
servers: [{url: "https://petstore.example.com/v1"}]
components:
  schemas:
    Pet: {type: object, properties: {name: {type: string}}}
  securitySchemes:
    api-key: {type: apiKey, in: header, name: X-API-Key}
security: [{api-key: []}]
paths:
  /pets/{petId}:
    get:
      parameters:
        - {name: petId, in: path, required: true, example: "42", schema: {type: string}}
      responses: {"200": {description: ok}}
    put:
      parameters:
        - {name: petId, in: path, required: true, schema: {type: string}}
      requestBody:
        content:
          application/json:
            examples:
              a: {value: {name: a}}
              b: {value: {name: b}}
      responses: {"200": {description: ok}}
  /pets:
    post:
      requestBody:
        content:
          application/json:
            schema: {$ref: "#/components/schemas/Pet"}
            example: {name: Rex}
      responses: {"201": {description: created}}
)";

class DefaultCodeSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = fs::OS().MkdirTemp("", "dcs-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/tmp"));
    ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/petstore.yaml", kPetstore));
    auto probe = Run({"-s", "petstore.yaml", "-l", "shell", "-o", "probe.json"});
    if (probe.Stderr.find("built without the default code-samples script") != std::string::npos) {
      GTEST_SKIP() << "this build has no default code-samples script (its npm packages are not installed)";
    }
    if (probe.Stderr.find("node is required") != std::string::npos) GTEST_SKIP() << "no node on the search path";
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  support::process::Output Run(std::vector<std::string> args, std::string path = "") {
    args.insert(args.begin(), "default-code-samples");
    std::vector<std::string> env = {"HOME=" + dir_ + "/home", "TMPDIR=" + dir_ + "/tmp", "VANTOREL_API_KEY=",
                                    "NO_COLOR=1", "CI=true"};
    if (!path.empty()) env.push_back("PATH=" + path);
    return support::testing::RunBinary(std::move(args), env, dir_);
  }
  std::string dir_;
};

TEST_F(DefaultCodeSamples, OverlayValidatesAndApplies) {
  auto out = Run({"-s", "petstore.yaml", "-l", "shell", "-o", "out.json"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_NE(out.Stderr.find("Successfully generated default code samples for petstore.yaml output to out.json"), std::string::npos)
      << out.Stderr;
  EXPECT_NE(out.Stderr.find("Error generating code sample for $[\"paths\"][\"/pets/{petId}\"][\"put\"]: "
                            "Multiple requestBodyExamples[0].examples are not supported"),
            std::string::npos)
      << out.Stderr;
  auto overlay = nlohmann::json::parse(fs::OS().ReadFile(dir_ + "/out.json").value_or("{}"));
  EXPECT_EQ(overlay["overlay"], "1.0.0");
  EXPECT_EQ(overlay["info"], nlohmann::json({{"title", "Code Samples"}, {"version", "0.0.0"}}));
  ASSERT_EQ(overlay["actions"].size(), 2u);
  EXPECT_EQ(overlay["actions"][0]["target"], "$[\"paths\"][\"/pets/{petId}\"][\"get\"]");
  const auto& sample = overlay["actions"][0]["update"]["x-codeSamples"][0];
  EXPECT_EQ(sample["lang"], "shell");
  EXPECT_NE(sample["source"].get<std::string>().find("https://petstore.example.com/v1/pets/42"), std::string::npos);
  EXPECT_NE(sample["source"].get<std::string>().find("X-API-Key: MY_API_KEY"), std::string::npos);

  auto validate = support::testing::RunBinary({"overlay", "validate", "--overlay", "out.json"},
                                              {"HOME=" + dir_ + "/home", "NO_COLOR=1", "CI=true"}, dir_);
  EXPECT_EQ(validate.ExitCode, 0) << validate.Stderr;
  auto apply = support::testing::RunBinary(
      {"overlay", "apply", "--schema", "petstore.yaml", "--overlay", "out.json", "--out", "applied.yaml"},
      {"HOME=" + dir_ + "/home", "NO_COLOR=1", "CI=true"}, dir_);
  ASSERT_EQ(apply.ExitCode, 0) << apply.Stderr;
  EXPECT_NE(fs::OS().ReadFile(dir_ + "/applied.yaml").value_or("").find("x-codeSamples"), std::string::npos);
  // Nothing is left in the temporary folder.
  auto left = fs::OS().ReadDir(dir_ + "/tmp");
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty());
}

TEST_F(DefaultCodeSamples, EveryLanguage) {
  struct Case {
    const char* key;
    const char* lang;
  } cases[] = {{"c", "text/x-csrc"},   {"clojure", "clojure"},     {"cplusplus", "text/x-c++src"}, {"csharp", "text/x-csharp"},
               {"http", "http"},       {"go", "go"},               {"java", "java"},               {"javascript", "javascript"},
               {"json", "json"},       {"kotlin", "java"},         {"node", "javascript"},         {"objectivec", "objectivec"},
               {"ocaml", "ocaml"},     {"php", "php"},             {"powershell", "powershell"},   {"python", "python"},
               {"r", "r"},             {"ruby", "ruby"},           {"shell", "shell"},             {"swift", "swift"}};
  for (const Case& c : cases) {
    auto out = Run({"-s", "petstore.yaml", "-l", c.key, "-o", std::string(c.key) + ".json"});
    ASSERT_EQ(out.ExitCode, 0) << c.key << ": " << out.Stderr;
    auto overlay = nlohmann::json::parse(fs::OS().ReadFile(dir_ + "/" + c.key + ".json").value_or("{}"));
    ASSERT_EQ(overlay["actions"].size(), 2u) << c.key;
    EXPECT_EQ(overlay["actions"][1]["update"]["x-codeSamples"][0]["lang"], c.lang);
    EXPECT_FALSE(overlay["actions"][1]["update"]["x-codeSamples"][0]["source"].get<std::string>().empty());
  }
}

TEST_F(DefaultCodeSamples, FailuresLeaveTheOutputAlone) {
  ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/keep.json", "previous\n"));
  auto unknown = Run({"-s", "petstore.yaml", "-l", "cobol", "-o", "keep.json"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_NE(unknown.Stderr.find("Language not supported: cobol. Supported languages: c, clojure, cplusplus"), std::string::npos)
      << unknown.Stderr;
  EXPECT_NE(unknown.Stderr.find("failed to generate default code samples: failed to run command: "), std::string::npos)
      << unknown.Stderr;
  auto missing = Run({"-s", "absent.yaml", "-l", "shell", "-o", "keep.json"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Stderr.find("File does not exist: absent.yaml"), std::string::npos) << missing.Stderr;
  // No node on the search path.
  ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/empty-bin"));
  auto nonode = Run({"-s", "petstore.yaml", "-l", "shell", "-o", "keep.json"}, dir_ + "/empty-bin");
  EXPECT_EQ(nonode.ExitCode, 1);
  EXPECT_NE(nonode.Stderr.find("failed to generate default code samples: node is required to run this command. Please "
                               "install node and try again"),
            std::string::npos)
      << nonode.Stderr;
  EXPECT_EQ(fs::OS().ReadFile(dir_ + "/keep.json").value_or(""), "previous\n");
  auto left = fs::OS().ReadDir(dir_ + "/tmp");
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty());
}

}  // namespace
}  // namespace default_code_samples_test
