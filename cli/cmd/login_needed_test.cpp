// The commands that need the platform, through the executable, as a new user meets them: no
// key and no terminal (each fails at once and says how to log in), no key on a terminal (the
// browser login), a key while the platform is away or refuses it, a platform address that is
// not accepted, and a generation against the local stand-in of the platform that the README
// describes (scripts/demo-platform.py on localhost:35291).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cmd/testdata/local_platform_env.h"
#include "cli/internal/auth/auth.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/http/http.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/patience.h"
#include "support/testing/port_lock.h"
#include "support/testing/testdata.h"

namespace login_needed_test {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

std::string Read(const stdfs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch folder: a project with a workflow and a document, homes, and a browser on PATH
// that only records what it was asked to open (and, when told, fetches it as a browser would).
class Scratch {
 public:
  explicit Scratch(bool browserFetches = false) {
    auto dir = support::fs::OS().MkdirTemp("", "login-needed-*");
    EXPECT_TRUE(dir.has_value());
    root = dir.value_or("/nonexistent");
    for (const char* d : {"/work/.vantorel", "/bin"}) EXPECT_FALSE(support::fs::OS().MkdirAll(root + d));
    stdfs::copy_file(support::testing::SourcePath("examples/bookstore.yaml"), root + "/work/openapi.yaml");
    std::ofstream(root + "/work/.vantorel/workflow.yaml")
        << "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: openapi.yaml\n"
           "targets:\n  api-typescript:\n    target: typescript\n    source: api\n    output: sdk\n";
    std::ofstream(root + "/bin/xdg-open") << "#!/bin/sh\necho \"$1\" >> " << cli::testing::Quote(root + "/opened.txt")
                                          << "\n"
                                          << (browserFetches ? "exec curl -s -L -o /dev/null \"$1\"\n" : "");
    stdfs::permissions(root + "/bin/xdg-open", stdfs::perms::owner_all);
  }
  ~Scratch() { (void)support::fs::OS().RemoveAll(root); }

  // A home folder that no run has used yet.
  std::string FreshHome() {
    const std::string home = root + "/home-" + std::to_string(++homes_);
    EXPECT_FALSE(support::fs::OS().MkdirAll(home));
    return home;
  }
  std::string Path() const {
    const char* path = std::getenv("PATH");
    return "PATH=" + root + "/bin:" + (path ? path : "/usr/bin:/bin");
  }
  std::string Opened() const { return Read(root + "/opened.txt"); }

  std::string root;

 private:
  int homes_ = 0;
};

// The local platform address with nothing listening at it: a login that waited for the
// platform or a browser would show as a run that does not end.
class LoginNeeded : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!stdfs::exists(support::testing::Binary())) GTEST_SKIP() << "vantorel is not built";
  }
  std::vector<std::string> Env(const std::string& home, const std::string& key = "") const {
    return cli::testing::LocalPlatformEnv(home, {"VANTOREL_API_KEY=" + key, scratch_.Path()});
  }

  support::testing::PortLock port_{cli::testing::kLocalPlatformPort};
  Scratch scratch_;
};

// Every command that requires a login, given what it needs to get as far as the login, on a
// fresh home with no key and standard input not a terminal.
TEST_F(LoginNeeded, WithoutAKeyOrATerminalEveryLoginCommandFailsAtOnce) {
  const std::vector<std::vector<std::string>> commands = {
      {"status"},
      {"quickstart"},
      {"run"},
      {"test"},
      {"configure", "sources"},
      {"configure", "targets"},
      {"configure", "github"},
      {"configure", "publishing"},
      {"configure", "tests"},
      {"tag", "promote", "-t", "v1"},
      {"tag", "apply", "-n", "api", "-r", "sha256:0123", "-t", "v1"},
      {"repro", "acme_payments_0123"},
      {"diff", "registry", "--namespace", "api", "--old", "sha256:01", "--new", "sha256:02"},
      {"diff", "from-pr", "https://github.com/acme/sdk/pull/1"},
      {"suggest", "operation-ids", "-s", "openapi.yaml", "-o", "suggested.yaml"},
      {"suggest", "error-types", "-s", "openapi.yaml", "-o", "suggested.yaml"},
      {"generate", "sdk", "-l", "typescript", "-s", "openapi.yaml", "-o", "sdk"},
  };
  for (const auto& args : commands) {
    std::string name;
    for (const std::string& a : args) name += (name.empty() ? "" : " ") + a;
    SCOPED_TRACE(name);
    const auto started = std::chrono::steady_clock::now();
    auto out = support::testing::RunBinary(args, Env(scratch_.FreshHome()), scratch_.root + "/work",
                                           std::chrono::duration_cast<std::chrono::seconds>(support::testing::Scaled(20s)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, support::testing::Scaled(5s));
    EXPECT_EQ(out.ExitCode, 1);
    EXPECT_EQ(out.Stdout, "");
    EXPECT_EQ(out.Stderr, std::string(cli::auth::kLoginNeedsTerminal) + "\n");
  }
  EXPECT_EQ(scratch_.Opened(), "");
  EXPECT_FALSE(stdfs::exists(scratch_.root + "/work/sdk"));
}

// A key while the platform is away: the command says the login could not be checked, and why,
// on one line, within the key check's deadline.
TEST_F(LoginNeeded, OfflineWithAKeyTheCommandSaysTheLoginCouldNotBeChecked) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"status"},
                                               std::vector<std::string>{"generate", "sdk", "-l", "typescript", "-s",
                                                                        "openapi.yaml", "-o", "sdk"}}) {
    SCOPED_TRACE(args.front());
    const auto started = std::chrono::steady_clock::now();
    auto out = support::testing::RunBinary(args, Env(scratch_.FreshHome(), "abc"), scratch_.root + "/work");
    EXPECT_LT(std::chrono::steady_clock::now() - started, support::testing::Scaled(15s));
    EXPECT_EQ(out.ExitCode, 1);
    EXPECT_EQ(out.Stdout, "");
    EXPECT_THAT(out.Stderr, ::testing::StartsWith("the login could not be checked: the platform could not be reached: "));
    EXPECT_THAT(out.Stderr, HasSubstr("http://localhost:35291"));
    EXPECT_EQ(out.Stderr.find('\n'), out.Stderr.size() - 1) << out.Stderr;
  }
}

// A key that the platform refuses: its words, not its error body as it came.
TEST_F(LoginNeeded, ARefusedKeyIsToldInTheCommandsWords) {
  core::auth::testfakes::FakePlatform platform(cli::testing::kLocalPlatformPort);
  ASSERT_TRUE(platform.Started());
  auto out = support::testing::RunBinary({"status"}, Env(scratch_.FreshHome(), "not-a-key"), scratch_.root + "/work");
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_EQ(out.Stdout, "");
  EXPECT_EQ(out.Stderr,
            "login failed: the API key was rejected (status 401): API key is invalid; run 'vantorel auth login' to "
            "re-authenticate\n");
  auto status = support::testing::RunBinary({"auth", "status"}, Env(scratch_.FreshHome(), "not-a-key"));
  EXPECT_EQ(status.Stderr,
            "not authenticated: the API key was rejected (status 401): API key is invalid; run 'vantorel auth login' "
            "to re-authenticate\n");
}

// VANTOREL_SERVER_URL that is set to an address the session may not use: one warning naming
// the accepted addresses, then the command goes on with the production address (which this
// test never lets it reach: the key check fails first on an unresolvable proxy).
TEST_F(LoginNeeded, AnAddressThatIsNotAcceptedIsWarnedAboutOnce) {
  std::vector<std::string> env = Env(scratch_.FreshHome(), "abc");
  env.push_back("VANTOREL_SERVER_URL=http://localhost:35291/");
  // Any request leaves through a proxy that does not exist: nothing reaches the network.
  env.push_back("https_proxy=http://127.0.0.1:9");
  env.push_back("HTTPS_PROXY=http://127.0.0.1:9");
  env.push_back("no_proxy=");
  auto out = support::testing::RunBinary({"auth", "status"}, env);
  EXPECT_EQ(out.ExitCode, 1);
  const std::string warning =
      "VANTOREL_SERVER_URL \"http://localhost:35291/\" is not an accepted platform address (http://localhost:35291, ";
  EXPECT_THAT(out.Stderr, ::testing::StartsWith(warning)) << out.Stderr;
  const std::size_t first = out.Stderr.find(warning);
  EXPECT_EQ(out.Stderr.find(warning, first + 1), std::string::npos) << out.Stderr;
  // The exact local address is used without a word.
  auto local = support::testing::RunBinary({"auth", "status"}, Env(scratch_.FreshHome(), "abc"));
  EXPECT_THAT(local.Stderr, Not(HasSubstr("is not an accepted platform address")));
}

// On a terminal the browser login stays: the login page is opened, the web application's
// answer logs the CLI in, and the command goes on with the new key.
TEST_F(LoginNeeded, OnATerminalWithoutAKeyTheBrowserLoginRuns) {
  if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
  if (!support::process::LookPath("curl")) GTEST_SKIP() << "curl is not installed (scripts/install-deps installs it)";
  core::auth::testfakes::FakePlatform platform(cli::testing::kLocalPlatformPort);
  ASSERT_TRUE(platform.Started());
  platform.AddKey("key-from-login", "ws-login", "acme", "payments");
  Scratch browsing(/*browserFetches=*/true);
  const std::string home = browsing.FreshHome();
  cli::testing::Tmux t(cli::testing::LocalPlatformEnv(home, {"VANTOREL_API_KEY=", "TERM=xterm-256color", browsing.Path()}));
  t.Start("cd " + cli::testing::Quote(browsing.root + "/work") + " && " +
          cli::testing::Quote(support::testing::Binary().string()) + " tag apply -n api -r sha256:0123 -t v1");
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("[exit ") != std::string::npos; }, false, 60s))
      << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_THAT(screen, HasSubstr("Authentication needed"));
  EXPECT_THAT(browsing.Opened(), HasSubstr("http://localhost:35291?cli_callback_url="));
  EXPECT_THAT(Read(home + "/.vantorel/config.yaml"), HasSubstr("key-from-login"));
  EXPECT_THAT(screen, Not(HasSubstr("browser login needs a terminal")));
}

// The README's way to generate without the hosted platform: the stand-in of scripts/demo-platform.py
// on the local address, its key, and `generate sdk` on a fresh home.
TEST(LocalGeneration, GenerateSDKAgainstTheDemoPlatform) {
  if (!stdfs::exists(support::testing::Binary())) GTEST_SKIP() << "vantorel is not built";
  if (!support::process::LookPath("python3")) GTEST_SKIP() << "python3 is not installed";
  support::testing::PortLock port(cli::testing::kLocalPlatformPort);
  Scratch scratch;
  // Outside a private network another process may hold the port (and answer as a platform).
  if (!port.Private()) {
    auto probe = support::http::Server::Start([](const support::http::ServerRequest&, support::http::ServerResponse&) {},
                                              {.Port = cli::testing::kLocalPlatformPort});
    if (!probe) GTEST_SKIP() << "port 35291 of 127.0.0.1 is taken and no private network can be made";
    (*probe)->Stop();
  }
  auto platform = support::process::Start(
      {.Program = "python3", .Args = {support::testing::SourcePath("scripts/demo-platform.py").string(), "35291"}});
  ASSERT_TRUE(platform) << platform.error().Message();
  // Up once it answers: a key check without a key is refused.
  bool ready = false;
  for (int i = 0; i < 200 && !ready; ++i) {
    auto res = support::http::Client{}.Get("http://127.0.0.1:35291/v1/auth/validate");
    ready = res && res->StatusCode == 401;
    if (!ready) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(ready) << "scripts/demo-platform.py did not start";

  const std::string home = scratch.FreshHome();
  std::vector<std::string> env = cli::testing::LocalPlatformEnv(home, {"VANTOREL_API_KEY=demo", scratch.Path()});
  auto out = support::testing::RunBinary({"generate", "sdk", "-l", "typescript", "-s", "openapi.yaml", "-o", "sdk"}, env,
                                         scratch.root + "/work", std::chrono::seconds(240));
  ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  EXPECT_TRUE(stdfs::exists(scratch.root + "/work/sdk/package.json")) << out.Stderr;
  EXPECT_TRUE(stdfs::exists(scratch.root + "/work/sdk/src/sdk/sdk.ts")) << out.Stderr;
  EXPECT_EQ(out.Stdout, "");
  EXPECT_THAT(out.Stderr, Not(HasSubstr("status_code")));

  // `run` of the project's workflow, with the upload of the source left in: the stand-in has
  // no registry, and its refusal is told in words on the log, nothing of it on standard output.
  ASSERT_TRUE(support::testing::RunForOutput({.Program = "git", .Args = {"init", "-q", "."}, .Dir = scratch.root + "/work"})
                  .Success());
  auto run = support::testing::RunBinary({"run", "--target", "api-typescript", "--pinned", "--skip-compile"},
                                         cli::testing::LocalPlatformEnv(scratch.FreshHome(), {"VANTOREL_API_KEY=demo", scratch.Path()}),
                                         scratch.root + "/work", std::chrono::seconds(240));
  (*platform)->Kill();
  EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(run.Stdout, "");
  EXPECT_THAT(run.Stderr, HasSubstr("preflight error: unexpected status code: 404: not found"));
  EXPECT_THAT(run.Stderr, Not(HasSubstr("status_code")));
  EXPECT_EQ(scratch.Opened(), "");
}

// The document commands never contact the platform without a key: `lint openapi` writes its
// report to the home folder and sends nothing.
TEST_F(LoginNeeded, LintWithoutAKeySendsNothingAndKeepsTheReportLocally) {
  core::auth::testfakes::FakePlatform platform(cli::testing::kLocalPlatformPort);
  ASSERT_TRUE(platform.Started());
  const std::string home = scratch_.FreshHome();
  auto out = support::testing::RunBinary({"lint", "openapi", "--non-interactive", "-s", "openapi.yaml"}, Env(home),
                                         scratch_.root + "/work");
  EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("Lint report written to: " + home + "/.vantorel/temp/lint-report-"));
  EXPECT_THAT(out.Stderr, Not(HasSubstr("upload")));
  int reports = 0;
  for (const auto& e : stdfs::directory_iterator(home + "/.vantorel/temp")) reports += e.path().extension() == ".html";
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(platform.RequestCount(), 0u);
}

}  // namespace
}  // namespace login_needed_test
