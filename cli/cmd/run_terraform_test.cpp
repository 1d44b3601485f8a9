// `vantorel run` of a local workflow whose target is a Terraform provider, through the built
// executable against a fake platform service on 127.0.0.1: the pet store with the Terraform
// fixtures' entity overlay becomes a provider with its resources, examples, docs and SDK, and a
// second run leaves the provider's files as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace run_terraform_test {

namespace fs = support::fs;
namespace stdfs = std::filesystem;
namespace pfake = core::auth::testfakes;

constexpr int kRunTestPort = 35291;

std::string ReadFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The provider's files (its SDK and the run's own state aside) with their bytes.
std::map<std::string, std::string> ProviderFiles(const stdfs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = stdfs::relative(e.path(), dir).generic_string();
    if (rel.starts_with(".vantorel/") || rel.starts_with("internal/sdk/")) continue;
    out[rel] = ReadFile(e.path());
  }
  return out;
}

class RunTerraform : public ::testing::Test {
 protected:
  void SetUp() override {
    if (support::testing::Binary().empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
    if (!platform_.Started()) GTEST_SKIP() << "port " << kRunTestPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = fs::OS().MkdirTemp("", "run-terraform-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/project/.vantorel"));
    stdfs::copy_file(examples_ / "3.0/yaml/petstore.yaml", Project("petstore.yaml"));
    stdfs::copy_file(support::testing::SourcePath("generator/pkg/generate/testdata/terraform/petstore.overlay.yaml"),
                     Project("entities.overlay.yaml"));
    Write(".vantorel/workflow.yaml",
          "workflowVersion: 1.0.0\n"
          "sources:\n"
          "  pets:\n    inputs:\n      - location: petstore.yaml\n    overlays:\n      - location: entities.overlay.yaml\n"
          "targets:\n"
          "  provider:\n    target: terraform\n    source: pets\n    output: provider\n");
    Write("provider/.vantorel/gen.yaml",
          "configVersion: 2.0.0\ngeneration: {}\nterraform:\n  version: 0.1.0\n"
          "  packageName: github.com/acme/terraform-provider-petstore\n");
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  std::string Project(const std::string& rel) const { return dir_ + "/project/" + rel; }
  void Write(const std::string& rel, const std::string& text) {
    stdfs::create_directories(stdfs::path(Project(rel)).parent_path());
    std::ofstream(Project(rel)) << text;
  }
  support::process::Output Run() {
    std::vector<std::string> env = {"HOME=" + dir_ + "/home", "VANTOREL_API_KEY=key",
                                    "VANTOREL_SERVER_URL=http://localhost:35291", "GITHUB_ACTIONS=", "CI=",
                                    "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=1", "http_proxy=", "https_proxy=",
                                    "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY=", "no_proxy=127.0.0.1,localhost",
                                    "VANTOREL_VERSION_REPORT_LOCATION=", "GITHUB_STEP_SUMMARY="};
    return support::testing::RunBinary({"run", "--target", "provider", "--pinned"}, std::move(env), dir_ + "/project");
  }
  pfake::FakePlatform platform_{kRunTestPort};
  stdfs::path examples_;
  std::string dir_;
};

TEST_F(RunTerraform, TheWorkflowGeneratesTheProviderAndASecondRunKeepsItsFiles) {
  auto first = Run();
  ASSERT_EQ(first.ExitCode, 0) << first.Stdout << first.Stderr;
  const stdfs::path out = Project("provider");
  EXPECT_TRUE(ReadFile(out / "go.mod").starts_with("module github.com/acme/terraform-provider-petstore\n"))
      << ReadFile(out / "go.mod");
  // The provider registers each resource of the model; each has its file and its example.
  const std::string provider = ReadFile(out / "internal/provider/provider.go");
  for (const char* registered : {"NewOrderResource,", "NewPetEphemeralResource,", "NewPetFormAction,"}) {
    EXPECT_NE(provider.find(registered), std::string::npos) << registered << "\n" << provider;
  }
  for (const char* file :
       {"main.go", "internal/provider/petstore_order_resource.go", "internal/provider/petstore_pet_ephemeral_resource.go",
        "internal/provider/petstore_pet_form_action.go", "internal/planmodifier/planmodifier.go",
        "examples/provider/provider.tf", "examples/resources/petstore_order/resource.tf",
        "examples/resources/petstore_order/import.sh", "examples/actions/petstore_pet_form/action.tf",
        "docs/resources/order.md", "terraform-registry-manifest.json", "README.md", "internal/sdk/go.mod"}) {
    EXPECT_TRUE(stdfs::exists(out / file)) << file;
  }
  const std::string resource = ReadFile(out / "internal/provider/petstore_order_resource.go");
  EXPECT_TRUE(resource.starts_with("// Code generated by Vantorel. DO NOT EDIT.\n")) << resource.substr(0, 200);
  EXPECT_NE(resource.find("resp.TypeName = \"petstore_order\""), std::string::npos);
  EXPECT_NE(resource.find("tfplanmodifier.RequiresReplace()"), std::string::npos);
  // The order is imported by its id, an integer.
  EXPECT_NE(resource.find("{Name: \"order_id\", Kind: \"int\"}"), std::string::npos);
  EXPECT_EQ(ReadFile(out / "examples/resources/petstore_order/import.sh").find("terraform import 'petstore_order.my_order' '1'"),
            std::string("#!/bin/sh\n# The identifier of an existing petstore_order to import.\n").size());
  EXPECT_TRUE(ReadFile(out / "internal/sdk/go.mod").starts_with("module github.com/acme/terraform-provider-petstore/internal/sdk\n"));
  const std::string lock = ReadFile(out / ".vantorel/gen.lock");
  EXPECT_NE(lock.find("core: 1.0.0"), std::string::npos) << lock;

  const auto before = ProviderFiles(out);
  auto second = Run();
  ASSERT_EQ(second.ExitCode, 0) << second.Stdout << second.Stderr;
  const auto after = ProviderFiles(out);
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [path, bytes] : before) {
    // The README and the provider example carry the release version, which every run raises.
    if (path == "README.md" || path == "examples/provider/provider.tf" || path == "docs/index.md") continue;
    auto other = after.find(path);
    ASSERT_NE(other, after.end()) << path;
    EXPECT_EQ(bytes, other->second) << path;
  }
}

}  // namespace run_terraform_test
