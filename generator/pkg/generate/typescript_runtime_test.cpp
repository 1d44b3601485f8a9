// The runtime library of generated TypeScript SDKs (templates/common/typescript/runtime):
// copied into a package with the generated SDKs' compiler settings, compiled with the pinned
// TypeScript compiler (strict, noUncheckedIndexedAccess, ES2020, platform libraries only) and
// driven by a node script against a scripted fake server on 127.0.0.1.
//
// The suite compiles once; each case runs one group of the script
// (testdata/typescript_runtime/runtime_test.mjs), which prints "ok"/"not ok" per check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "generator/pkg/generate/typescript_test_util.h"
#include "support/errors.h"
#include "support/http/http.h"
#include "support/process/process.h"
#include "support/testing/scripted_server.h"
#include "support/testing/testdata.h"

namespace {

namespace sfs = std::filesystem;

// The compiler settings of every generated TypeScript SDK.
constexpr const char* kTsconfig = R"({
  "compilerOptions": {
    "target": "ES2020",
    "module": "NodeNext",
    "moduleResolution": "NodeNext",
    "strict": true,
    "noUncheckedIndexedAccess": true,
    "declaration": true,
    "rootDir": "src",
    "outDir": "dist",
    "lib": ["ES2020", "DOM", "DOM.Iterable"],
    "types": [],
    "skipLibCheck": true
  },
  "include": ["src"]
}
)";

using generator::generate::typescript_testing::RunCommand;

class TypeScriptRuntime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skip_ = generator::generate::typescript_testing::MissingNodeOrCompiler();
    if (!skip_.empty()) return;
    const sfs::path tsc = generator::generate::typescript_testing::PinnedTSC();
    dir_ = sfs::temp_directory_path() / ("vantorel-ts-runtime-" + std::to_string(::getpid()));
    sfs::remove_all(dir_);
    sfs::create_directories(dir_ / "src");
    sfs::copy(support::testing::SourcePath("generator/templates/common/typescript/runtime"), dir_ / "src" / "lib",
              sfs::copy_options::recursive);
    std::ofstream(dir_ / "tsconfig.json") << kTsconfig;
    std::ofstream(dir_ / "package.json") << R"({"name": "runtime-test", "private": true, "type": "module"})" << "\n";
    sfs::copy_file(support::testing::SourcePath("generator/pkg/generate/testdata/typescript_runtime/runtime_test.mjs"),
                   dir_ / "runtime_test.mjs");
    support::process::Command cmd{.Program = "node", .Args = {tsc.string(), "-p", "."}, .Dir = dir_.string()};
    cmd.Timeout = std::chrono::minutes(3);
    auto [ok, output] = RunCommand(std::move(cmd));
    compiled_ = ok;
    compile_output_ = output;

    auto server = support::testing::ScriptedServer::Start();
    if (!server) {
      compile_output_ += "\nfake server: " + server.error().Message();
      compiled_ = false;
      return;
    }
    server_ = std::move(*server);
    // A port that was just free and is closed again: connecting to it is refused.
    auto probe = support::http::Server::Start([](const support::http::ServerRequest&, support::http::ServerResponse&) {});
    if (probe) {
      dead_url_ = (*probe)->URL();
      (*probe)->Stop();
    }
  }

  static void TearDownTestSuite() {
    if (server_) server_->Stop();
    server_.reset();
    if (!dir_.empty() && compiled_) sfs::remove_all(dir_);
  }

  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_TRUE(compiled_) << "the runtime does not compile:\n" << compile_output_;
  }

  // Runs one group of the node script and checks that every check of it passed.
  void RunGroup(const std::string& group) {
    support::process::Command cmd{.Program = "node", .Args = {"runtime_test.mjs", group}, .Dir = dir_.string()};
    cmd.Env = {"FAKE_URL=" + server_->URL(), "DEAD_URL=" + dead_url_};
    cmd.Timeout = std::chrono::minutes(2);
    auto [ok, output] = RunCommand(std::move(cmd));
    EXPECT_TRUE(ok) << output;
    EXPECT_NE(output.find("ok "), std::string::npos) << "no check ran:\n" << output;
    EXPECT_EQ(output.find("not ok"), std::string::npos) << output;
  }

  static inline std::string skip_;
  static inline sfs::path dir_;
  static inline bool compiled_ = false;
  static inline std::string compile_output_;
  static inline std::string dead_url_ = "http://127.0.0.1:9";
  static inline std::unique_ptr<support::testing::ScriptedServer> server_;
};

// Path (simple, label, matrix), query (form, spaceDelimited, pipeDelimited, deepObject), header
// and cookie styles of primitives, arrays and objects with and without explode; percent
// encoding and allowReserved; form and multipart bodies and the request as the server saw it;
// servers with variables, indexes and overrides.
TEST_F(TypeScriptRuntime, EncodesParametersBodiesAndServers) { RunGroup("encodings"); }

// A 503 then 200, status classes, Retry-After capped at maxInterval, giving up after
// maxElapsedTime and maxRetries, connection errors retried or raised, timeouts and aborts.
TEST_F(TypeScriptRuntime, RetriesAndTimeouts) { RunGroup("retries"); }

// API keys in header, query and cookie, HTTP basic and bearer, alternatives, the client's
// security value or function, OAuth2 client credentials fetched once, cached, refreshed before
// expiry and after a 401, token endpoint failures.
TEST_F(TypeScriptRuntime, AppliesEachSecurityScheme) { RunGroup("security"); }

// Offset/limit, cursor and next-URL pages as async iterators; SDKError with status, headers and
// body; status-code and content-type matching; base64 and RFC 3339 helpers.
TEST_F(TypeScriptRuntime, PaginatesAndRaisesErrors) {
  RunGroup("pagination");
  RunGroup("errors");
}

}  // namespace
