// The operation methods of the TypeScript target, generated through the whole pipeline from
// testdata/typescript/operations.yaml, compiled with the pinned TypeScript compiler and driven by
// a node script (testdata/typescript/operations_test.mjs) against a scripted fake server on
// 127.0.0.1: typed errors of every declared error response, pages followed by next-page URLs,
// and global parameters set once on the SDK options.
//
// The suite generates and compiles once; each case runs one group of the script, which prints
// "ok"/"not ok" per check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/typescript_test_util.h"
#include "generator/pkg/logging/logging.h"
#include "support/errors.h"
#include "support/process/process.h"
#include "support/testing/scripted_server.h"
#include "support/testing/testdata.h"

namespace generator::generate {
namespace {

namespace sfs = std::filesystem;

using typescript_testing::RunCommand;

// Uses of the SDK that must type-check: the globals are typed options of the SDK, and a call
// takes its own value of each.
constexpr const char* kUsage = R"(import { SDK } from "./index.js";

export const sdk = new SDK({ serverURL: "http://127.0.0.1:1", tenant: "acme", xApiVersion: "2" });
export const page = sdk.parcels.listParcels({ tenant: "other" });
// @ts-expect-error a global takes the type of its parameter
export const wrong = new SDK({ tenant: 5 });
export async function pages(): Promise<number> {
  let n = 0;
  for await (const p of sdk.parcels.listParcelsPages({ status: "open" })) n += p.data?.length ?? 0;
  return n;
}
)";

class TypeScriptOperations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skip_ = typescript_testing::MissingNodeOrCompiler();
    if (!skip_.empty()) return;
    const sfs::path tsc = typescript_testing::PinnedTSC();
    dir_ = sfs::temp_directory_path() / ("vantorel-ts-operations-" + std::to_string(::getpid()));
    sfs::remove_all(dir_);
    sfs::create_directories(dir_);

    const std::string doc =
        typescript_testing::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/typescript/operations.yaml"));
    problem_ = typescript_testing::GenerateTypeScript(doc, dir_, [](std::string_view) {}, logging::Level::Error);
    if (!problem_.empty()) return;
    std::ofstream(dir_ / "src" / "usage_check.ts") << kUsage;
    sfs::copy_file(support::testing::SourcePath("generator/pkg/generate/testdata/typescript/operations_test.mjs"),
                   dir_ / "operations_test.mjs");
    support::process::Command cmd{.Program = "node", .Args = {tsc.string(), "-p", "."}, .Dir = dir_.string()};
    cmd.Timeout = std::chrono::minutes(3);
    auto [ok, output] = RunCommand(std::move(cmd));
    if (!ok) {
      problem_ = "the SDK does not compile:\n" + output;
      return;
    }
    auto server = support::testing::ScriptedServer::Start();
    if (!server) {
      problem_ = "fake server: " + server.error().Message();
      return;
    }
    server_ = std::move(*server);
  }

  static void TearDownTestSuite() {
    if (server_) server_->Stop();
    server_.reset();
    if (!dir_.empty() && problem_.empty() && std::getenv("VANTOREL_KEEP_TS_OUTPUT") == nullptr) sfs::remove_all(dir_);
  }

  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_EQ(problem_, "") << dir_;
  }

  // Runs one group of the node script and checks that every check of it passed.
  void RunGroup(const std::string& group) {
    support::process::Command cmd{.Program = "node", .Args = {"operations_test.mjs", group}, .Dir = dir_.string()};
    cmd.Env = {"FAKE_URL=" + server_->URL()};
    cmd.Timeout = std::chrono::minutes(2);
    auto [ok, output] = RunCommand(std::move(cmd));
    EXPECT_TRUE(ok) << output;
    EXPECT_NE(output.find("ok "), std::string::npos) << "no check ran:\n" << output;
    EXPECT_EQ(output.find("not ok"), std::string::npos) << output;
  }

  static inline std::string skip_;
  static inline std::string problem_;
  static inline sfs::path dir_;
  static inline std::unique_ptr<support::testing::ScriptedServer> server_;
};

// A problem+json error offered beside problem+xml, a JSON error of its own type, and error
// statuses or content types the document does not type (a plain SDKError).
TEST_F(TypeScriptOperations, DeclaredErrorResponsesRaiseTheirTypedErrors) { RunGroup("errors"); }

// Relative and absolute next links, the last page, a fresh start per iteration, the call's
// options on every page, and an error page.
TEST_F(TypeScriptOperations, URLPagingFollowsTheNextLinks) { RunGroup("paging"); }

// Globals of the SDK options on every operation that takes them (query and header), a call's own
// value over them, and nothing sent without them; the options type-check as typed (kUsage).
TEST_F(TypeScriptOperations, GlobalParametersComeFromTheSDKOptions) { RunGroup("globals"); }

}  // namespace
}  // namespace generator::generate
