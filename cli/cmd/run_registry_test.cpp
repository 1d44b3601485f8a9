// `vantorel run` against a real OCI registry (the harness of testdata/registry_harness.h);
// skopeo reads what was pushed. Runs with a target go through the fixture CLI (the CLI with
// the generator's fast fixture target and, when the build registers no document comparison, a
// stand-in comparison), so they stay quick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cmd/testdata/registry_harness.h"

namespace run_registry_test {

using cli::testing::registry::ReadFile;
using cli::testing::registry::RegistryHarness;
using cli::testing::registry::YAMLValue;

class RunRegistry : public RegistryHarness {};

TEST_F(RunRegistry, APushRecordsTheRevisionAndAnotherProjectReadsItBack) {
  const nlohmann::json lock = PushA();
  EXPECT_EQ(lock["sourceNamespace"], "pet-store");
  const std::string digest = lock["sourceRevisionDigest"];
  ASSERT_EQ(digest.rfind("sha256:", 0), 0u) << ReadFile(A(".vantorel/workflow.lock"));
  ASSERT_EQ(lock["sourceBlobDigest"].get<std::string>().rfind("sha256:", 0), 0u);
  const std::string lockText = ReadFile(A(".vantorel/workflow.lock"));
  EXPECT_NE(lockText.find("tags:"), std::string::npos) << lockText;
  EXPECT_NE(lockText.find("- 1.0.0"), std::string::npos) << lockText;
  const std::string workflow = ReadFile(A(".vantorel/workflow.yaml"));
  EXPECT_EQ(YAMLValue(workflow, "sources.petStore.registry.location"), "registry.vantorel.dev/acme/payments/pet-store")
      << workflow;

  // What an outside client reads: one zip layer of the bundle type, the annotations, the tags.
  for (const char* tag : {"latest", "1.0.0"}) {
    nlohmann::json manifest = Inspect(std::string("acme/payments/pet-store:") + tag);
    ASSERT_TRUE(manifest.is_object()) << tag;
    ASSERT_EQ(manifest["layers"].size(), 1u);
    EXPECT_EQ(manifest["layers"][0]["mediaType"], "application/vnd.vantorelapi.openapi.bundle.v0+zip");
    EXPECT_EQ(manifest["layers"][0]["digest"], lock["sourceBlobDigest"]);
    EXPECT_EQ(manifest["annotations"]["dev.vantorelapi.bundle.root"], "openapi/bundle/openapi.yaml");
    EXPECT_EQ(manifest["annotations"]["org.opencontainers.image.title"], "Pets");
    EXPECT_EQ(manifest["annotations"]["org.opencontainers.image.version"], "1.0.0");
  }

  // A second project whose input is that revision, by tag and by digest.
  const std::string pushed = ReadFile(A("api.yaml"));
  for (const std::string& ref : {std::string(":latest"), "@" + digest}) {
    SCOPED_TRACE(ref);
    WriteB(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources:\n  copy:\n    inputs:\n"
                                      "      - location: registry.vantorel.dev/acme/payments/pet-store" + ref +
                                          "\n    output: copy.yaml\ntargets: {}\n");
    const std::size_t before = RegistryRequests().size();
    auto out = Run("b", {"--source", "copy"});
    ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
    const std::string copy = ReadFile(B("copy.yaml"));
    EXPECT_NE(copy.find("operationId: getPet"), std::string::npos) << copy;
    EXPECT_NE(copy.find("title: Pets"), std::string::npos);
    EXPECT_EQ(copy.find("./petstore.yaml"), std::string::npos) << "the reference points into the bundle";
    EXPECT_NE(pushed.find("operationId: getPet"), std::string::npos);
    // The registry input is recorded, not pushed again.
    const std::string lockB = ReadFile(B(".vantorel/workflow.lock"));
    EXPECT_EQ(YAMLValue(lockB, "sources.copy.sourceRevisionDigest"), digest) << lockB;
    EXPECT_EQ(YAMLValue(lockB, "sources.copy.sourceNamespace"), "pet-store");
    const std::vector<std::string> seen = RegistryRequests();
    for (std::size_t i = before; i < seen.size(); ++i) EXPECT_EQ(seen[i].rfind("PUT ", 0), std::string::npos) << seen[i];
    EXPECT_EQ(ReadFile(B(".vantorel/workflow.yaml")).find("registry:\n"), std::string::npos);
  }

  // A digest fetched within seven days comes from the cache: no registry request at all.
  const std::size_t before = RegistryRequests().size();
  auto again = Run("b", {"--source", "copy"});
  ASSERT_EQ(again.ExitCode, 0) << again.Stdout << again.Stderr;
  EXPECT_EQ(RegistryRequests().size(), before);
  EXPECT_NE((again.Stdout + again.Stderr).find("Loading bundle from cache"), std::string::npos) << again.Stderr;
}

TEST_F(RunRegistry, AFrozenRunFetchesTheLockedRevision) {
  const std::string first = PushA()["sourceRevisionDigest"];
  ASSERT_FALSE(first.empty());
  WriteB(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources:\n  copy:\n    inputs:\n"
                                    "      - location: registry.vantorel.dev/acme/payments/pet-store:latest\n"
                                    "    output: copy.yaml\ntargets: {}\n");
  auto locked = Run("b", {"--source", "copy"});
  ASSERT_EQ(locked.ExitCode, 0) << locked.Stdout << locked.Stderr;
  ASSERT_EQ(YAMLValue(ReadFile(B(".vantorel/workflow.lock")), "sources.copy.sourceRevisionDigest"), first);

  // "latest" moves on; the frozen run still reads the revision the lock file names.
  WriteA("api.yaml", Document("2.0.0", "  /stores:\n    get:\n      operationId: listStores\n      tags: [pets]\n"
                                       "      summary: stores\n      responses:\n        '200':\n          description: ok\n"));
  const std::string second = PushA()["sourceRevisionDigest"];
  ASSERT_NE(second, first);
  const std::size_t before = RegistryRequests().size();
  auto frozen = Run("b", {"--source", "copy", "--frozen-workflow-lockfile"});
  ASSERT_EQ(frozen.ExitCode, 0) << frozen.Stdout << frozen.Stderr;
  bool fetchedFirst = false;
  const std::vector<std::string> seen = RegistryRequests();
  for (std::size_t i = before; i < seen.size(); ++i) {
    const std::string& r = seen[i];
    EXPECT_EQ(r.rfind("PUT ", 0), std::string::npos) << r;
    EXPECT_EQ(r.find("/manifests/latest"), std::string::npos) << r;
    fetchedFirst = fetchedFirst || r.find("/manifests/" + first) != std::string::npos;
  }
  EXPECT_TRUE(fetchedFirst) << frozen.Stdout << frozen.Stderr;
  EXPECT_EQ(YAMLValue(ReadFile(B(".vantorel/workflow.lock")), "sources.copy.sourceRevisionDigest"), first);
}

TEST_F(RunRegistry, AChangedDocumentGivesAChangeReport) {
  WriteA(".vantorel/workflow.yaml",
         "workflowVersion: 1.0.0\nsources:\n  petStore:\n    inputs:\n      - location: api.yaml\n"
         "targets:\n  sdk:\n    target: fixture\n    source: petStore\n    output: sdk\n");
  auto first = Run("a", {"--target", "sdk"}, {}, true);
  ASSERT_EQ(first.ExitCode, 0) << first.Stdout << first.Stderr;
  const std::string lock = ReadFile(A(".vantorel/workflow.lock"));
  ASSERT_FALSE(YAMLValue(lock, "targets.sdk.sourceRevisionDigest").empty()) << lock;

  WriteA("api.yaml", Document("1.1.0", "  /stores:\n    get:\n      operationId: listStores\n      tags: [pets]\n"
                                       "      summary: stores\n      responses:\n        '200':\n          description: ok\n"));
  const std::string summary = dir_ + "/summary.md";
  Write(summary, "");
  auto second = Run("a", {"--target", "sdk"}, {"GITHUB_ACTIONS=true", "GITHUB_STEP_SUMMARY=" + summary}, true);
  ASSERT_EQ(second.ExitCode, 0) << second.Stdout << second.Stderr;
  const std::string all = second.Stdout + second.Stderr;
  // The prior revision came back from the registry for the comparison.
  EXPECT_NE(all.find("Downloading bundle registry.vantorel.dev/acme/payments/pet-store@"), std::string::npos) << all;
  EXPECT_NE(all.find("API Change report written to: " + dir_ + "/home/.vantorel/temp/api-change-report-"),
            std::string::npos)
      << all;
  const std::string text = ReadFile(summary);
  std::size_t n = 0;
  for (std::size_t at = text.find("# API Changes Summary"); at != std::string::npos;
       at = text.find("# API Changes Summary", at + 1)) {
    ++n;
  }
  EXPECT_EQ(n, 1u) << text;
}

}  // namespace run_registry_test
