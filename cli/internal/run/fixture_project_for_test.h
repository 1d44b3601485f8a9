// A project folder whose targets generate with the generator's fixture template tree and toy
// services (target "toy"), installed for the whole test suite and taken away after it. The run's
// target extras are kept per test and given back after it.
//
//   class MySuite : public cli::run::testing::FixtureProject { ... };
//   // in a test: Write("api.yaml", kPetsDocument); ... run target "toy"
#pragma once

#include <cstdlib>

#include "cli/internal/run/run_testing.h"
#include "cli/internal/run/target.h"
#include "generator/pkg/generate/testdata/fixture.h"
#include "support/testing/testdata.h"

namespace cli::run::testing {

// One operation, enough for a toy generation.
inline constexpr const char* kPetsDocument =
    "openapi: 3.0.3\ninfo:\n  title: Pets\n  version: 1.0.0\npaths:\n"
    "  /pets:\n    get:\n      operationId: listPets\n      tags: [pets]\n      responses:\n"
    "        \"200\":\n          description: ok\n";

class FixtureProject : public Project {
 protected:
  static void SetUpTestSuite() {
    generator::types::SetTemplateTree(generator::types::DiskTemplateTree(
        generator::generate::fixture::TreeRoot(support::testing::SourcePath("").string())));
    generator::executor::ClearTranspileCache();
    saved_ = generator::generate::DefaultServices();
    generator::generate::SetDefaultServices(generator::generate::fixture::NewServices());
    setenv("TOY_TOOLS", "none", 1);
  }
  static void TearDownTestSuite() {
    generator::generate::SetDefaultServices(saved_);
    generator::types::SetTemplateTree(nullptr);
    generator::executor::ClearTranspileCache();
    unsetenv("TOY_TOOLS");
  }
  // A fresh project with its own HOME.
  void SetUp() override {
    Project::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    UseHome();
    extras_ = GetTargetExtras();
  }
  void TearDown() override {
    SetTargetExtras(extras_);
    unsetenv("INPUT_ENABLE_SDK_CHANGELOG");
    Project::TearDown();
  }

 private:
  static inline generator::generate::Services saved_;
  TargetExtras extras_;
};

}  // namespace cli::run::testing
