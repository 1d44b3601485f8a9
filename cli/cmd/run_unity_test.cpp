// `vantorel run` over a workflow naming the Unity target, with the product's own template tree,
// against a fake platform service on 127.0.0.1: the run writes the Unity package (manifest,
// runtime assembly definition, sources, .meta files) and a second run leaves every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "cli/cmd/testdata/run_target_fixture.h"
#include "support/testing/testdata.h"

namespace run_unity_test {

namespace stdfs = std::filesystem;

constexpr const char* kWorkflow =
    "workflowVersion: 1.0.0\n"
    "sources:\n"
    "  pets:\n    inputs:\n      - location: api.yaml\n"
    "targets:\n"
    "  game:\n    target: unity\n    source: pets\n    output: sdk\n";

class RunUnity : public cli::testing::RunTargetFixture {
 protected:
  RunUnity() : RunTargetFixture("run-unity-*", kWorkflow) {}

  // Every file of the package below `dir` (the run's .vantorel folder aside) with its bytes.
  std::map<std::string, std::string> PackageFiles(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(Project(dir))) {
      if (!e.is_regular_file()) continue;
      const std::string rel = stdfs::relative(e.path(), Project(dir)).generic_string();
      if (!rel.starts_with(".vantorel/")) out[rel] = cli::testing::ReadWholeFile(e.path().string());
    }
    return out;
  }
};

TEST_F(RunUnity, TheWorkflowWritesAUnityPackage) {
  auto out = RunVantorel({"--target", "game"}, {});
  const std::string all = out.Stdout + out.Stderr;
  ASSERT_EQ(out.ExitCode, 0) << all;
  for (const char* f : {"package.json", "package.json.meta", "README.md", "README.md.meta", "Runtime.meta",
                        "Runtime/Openapi.asmdef", "Runtime/Openapi.asmdef.meta", "Runtime/Models/Components/Pet.cs",
                        "Runtime/Models/Components/Pet.cs.meta", "Runtime/Utils/WebRequestClient.cs",
                        "Runtime/Models/Errors/SDKException.cs", ".vantorel/gen.lock", ".vantorel/gen.yaml"}) {
    EXPECT_TRUE(stdfs::exists(Project(std::string("sdk/") + f))) << f << "\n" << all;
  }
  const std::string manifest = cli::testing::ReadWholeFile(Project("sdk/package.json"));
  EXPECT_NE(manifest.find("\"name\": \"com.openapi.sdk\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\"com.unity.nuget.newtonsoft-json\""), std::string::npos) << manifest;
  const std::string lock = cli::testing::ReadWholeFile(Project("sdk/.vantorel/gen.lock"));
  EXPECT_NE(lock.find("core: 1.0.0"), std::string::npos) << lock;
  EXPECT_NE(all.find("generated successfully"), std::string::npos) << all;

  // Running again changes nothing but the package's version, which the run bumps: the GUIDs of
  // the .meta files are the package's own.
  const auto first = PackageFiles("sdk");
  auto again = RunVantorel({"--target", "game"}, {});
  ASSERT_EQ(again.ExitCode, 0) << again.Stdout << again.Stderr;
  const auto second = PackageFiles("sdk");
  EXPECT_EQ(second.size(), first.size());
  for (const auto& [path, bytes] : first) {
    const auto other = second.find(path);
    if (other == second.end()) ADD_FAILURE() << path << " is gone after the second run";
    else if (path == "package.json") EXPECT_NE(other->second.find("\"name\": \"com.openapi.sdk\""), std::string::npos);
    else EXPECT_TRUE(other->second == bytes) << path << " changed";
  }
}

}  // namespace run_unity_test
