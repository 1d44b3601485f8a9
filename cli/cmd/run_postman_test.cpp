// `vantorel run` over a workflow naming the Postman target, with the product's own template
// tree, against a fake platform service on 127.0.0.1: the collection and its environment are
// written into the target's output folder, with gen.yaml and gen.lock; a collection needs no tool
// chain, so nothing is compiled.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/cmd/testdata/run_target_fixture.h"

namespace run_postman_test {

namespace stdfs = std::filesystem;

constexpr const char* kWorkflow =
    "workflowVersion: 1.0.0\n"
    "sources:\n"
    "  pets:\n    inputs:\n      - location: api.yaml\n"
    "targets:\n"
    "  collection:\n    target: postman\n    source: pets\n    output: postman\n";

class RunPostman : public cli::testing::RunTargetFixture {
 protected:
  RunPostman() : RunTargetFixture("run-postman-*", kWorkflow) {}
};

TEST_F(RunPostman, TheWorkflowWritesTheCollectionAndItsEnvironment) {
  auto out = RunVantorel({"--target", "collection"}, {});
  const std::string all = out.Stdout + out.Stderr;
  ASSERT_EQ(out.ExitCode, 0) << all;
  EXPECT_NE(all.find("generated successfully"), std::string::npos) << all;
  for (const char* f : {"openapi.postman_collection.json", "openapi.postman_environment.json", ".vantorel/gen.lock",
                        ".vantorel/gen.yaml"}) {
    EXPECT_TRUE(stdfs::exists(Project(std::string("postman/") + f))) << f << "\n" << all;
  }
  const std::string text = cli::testing::ReadWholeFile(Project("postman/openapi.postman_collection.json"));
  auto collection = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(collection.is_object()) << text.substr(0, 300);
  EXPECT_EQ(collection["info"]["name"], "Swagger Petstore");
  EXPECT_EQ(collection["variable"][0]["key"], "baseUrl");
  EXPECT_EQ(collection["variable"][0]["value"], "http://petstore.swagger.io/api");
  ASSERT_EQ(collection["item"].size(), 4u) << collection["item"].dump(1).substr(0, 2000);
  EXPECT_EQ(collection["item"][0]["request"]["url"]["raw"], "{{baseUrl}}/pets");
  EXPECT_EQ(collection["item"][2]["request"]["url"]["raw"], "{{baseUrl}}/pets/:id");
  const std::string lock = cli::testing::ReadWholeFile(Project("postman/.vantorel/gen.lock"));
  EXPECT_NE(lock.find("core: 1.0.0"), std::string::npos) << lock;
  // A second run writes the same bytes.
  auto again = RunVantorel({"--target", "collection"}, {});
  ASSERT_EQ(again.ExitCode, 0) << again.Stdout << again.Stderr;
  EXPECT_EQ(cli::testing::ReadWholeFile(Project("postman/openapi.postman_collection.json")), text);
}

// A packageName that is no single file name stops the run with the setting's message, and no
// file is written outside the output folder.
TEST_F(RunPostman, APackageNameThatLeavesTheFolderStopsTheRun) {
  Write("postman/.vantorel/gen.yaml", "configVersion: 2.0.0\npostman:\n  version: 0.0.1\n  packageName: ../../escape\n");
  auto out = RunVantorel({"--target", "collection"}, {});
  const std::string all = out.Stdout + out.Stderr;
  EXPECT_NE(out.ExitCode, 0) << all;
  EXPECT_NE(all.find("Package name must be a file name"), std::string::npos) << all;
  EXPECT_FALSE(stdfs::exists(Project("../escape.postman_collection.json")));
  EXPECT_FALSE(stdfs::exists(Project("escape.postman_collection.json")));
}

}  // namespace run_postman_test
