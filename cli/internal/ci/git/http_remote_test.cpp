// End to end over HTTPS: git's own git-http-backend behind a test server on 127.0.0.1 that
// demands Basic authentication, reached by the system git (through the credential helper) and by
// the git library (through its credential callback).
#include <gtest/gtest.h>

#include <atomic>

#include "cli/internal/ci/git/fixture_for_test.h"
#include "cli/internal/ci/git/git.h"
#include "support/text/base64.h"

namespace cli::ci::git {
namespace {

using namespace testfix;

constexpr const char* kHTTPToken = "ghs_HttpBackendToken0987654321";
constexpr const char* kBackend = "/usr/lib/git-core/git-http-backend";

// Each request the server receives lands in one of three counters, and the tests judge by them: no
// Authorization header, a header that differs from the expected one, or a match, which alone
// reaches Serve.
class HTTPRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and the test body is then not run, so a machine without the
    // backend reports a skip and not a failure.
    if (!fs::exists(kBackend)) GTEST_SKIP() << kBackend << " is not installed";
    sb.MakeRepos();
    auto pki = support::http::MakeTestPKI();
    ASSERT_TRUE(pki);
    caFile = sb.root / "ca.pem";
    WriteFile(caFile, pki->CACertPEM);
    // This option is global to the process and reaches only the git library. The system git is a
    // separate program and gets the same CA file through GIT_SSL_CAINFO in Opts.
    git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, caFile.c_str(), nullptr);
    const std::string expected =
        "Basic " + support::text::EncodeBase64(std::string("gen:") + kHTTPToken);
    // The handler runs long after SetUp has returned, so it holds its own copy of the expected
    // header and reaches the counters through the fixture.
    auto server = support::http::Server::Start(
        [this, expected](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
          std::string auth = req.Header.Get("Authorization");
          // Git clients usually try without credentials first and ask for them after a 401 with a
          // WWW-Authenticate challenge. That opening request is normal, so it is kept out of
          // refused, which must stay 0 for a good token.
          if (auth.empty()) {
            ++unauthenticated;
            res.Status = 401;
            res.Header.Set("WWW-Authenticate", "Basic realm=\"git\"");
            return;
          }
          if (auth != expected) {
            ++refused;
            res.Status = 401;
            res.Header.Set("WWW-Authenticate", "Basic realm=\"git\"");
            return;
          }
          ++accepted;
          Serve(req, res);
        },
        support::http::ServerOptions{.CertPEM = pki->ServerCertPEM, .KeyPEM = pki->ServerKeyPEM});
    ASSERT_TRUE(server) << server.error().Message();
    srv = std::move(*server);
    // By name: the git library's TLS layer matches host names, not addresses, to the certificate.
    base = "https://localhost:" + std::to_string(srv->Port());
    // The port is known only once the server is running, so origin is pointed at it here and not
    // when the repositories are made.
    sb.Git(sb.work, {"remote", "set-url", "origin", base + "/origin.git"});
    env.vars = {{"GITHUB_REPOSITORY_OWNER", "acme"},
                {"GITHUB_REPOSITORY", "acme/sdk"},
                {"GITHUB_REF", "refs/heads/main"},
                {"GITHUB_SERVER_URL", base}};
  }

  // Runs git-http-backend as a CGI program for one request.
  void Serve(const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    std::string query;
    // The target /origin.git/info/refs?service=git-upload-pack gives the query
    // service=git-upload-pack. Without a question mark the query stays empty.
    if (auto q = req.Target.find('?'); q != std::string::npos) query = req.Target.substr(q + 1);
    support::process::Command cmd{.Program = kBackend};
    cmd.Env = sb.ChildEnv();
    cmd.Env.push_back("GIT_PROJECT_ROOT=" + sb.root.string());
    // Without this the backend serves only repositories that contain a git-daemon-export-ok file.
    cmd.Env.push_back("GIT_HTTP_EXPORT_ALL=1");
    // The backend accepts pushes by default only when the web server names an authenticated user.
    // The handler has already checked the credentials by this point.
    cmd.Env.push_back("REMOTE_USER=gen");
    cmd.Env.push_back("REQUEST_METHOD=" + req.Method);
    cmd.Env.push_back("PATH_INFO=" + req.Path);
    cmd.Env.push_back("QUERY_STRING=" + query);
    cmd.Env.push_back("CONTENT_TYPE=" + req.Header.Get("Content-Type"));
    cmd.Env.push_back("CONTENT_LENGTH=" + std::to_string(req.Body.size()));
    // Passes on the protocol version the client asked for; without it the backend would answer in
    // the oldest one.
    if (std::string p = req.Header.Get("Git-Protocol"); !p.empty()) cmd.Env.push_back("GIT_PROTOCOL=" + p);
    // Git may gzip larger request bodies, and the backend inflates them only when told to. The
    // encoding is recognised from the two leading gzip bytes of the body itself.
    if (req.Body.size() >= 2 && req.Body[0] == '\x1f' && req.Body[1] == '\x8b') {
      cmd.Env.push_back("HTTP_CONTENT_ENCODING=gzip");
    }
    cmd.Stdin = req.Body;
    auto out = support::process::Run(cmd);
    if (!out) {
      res.Status = 500;
      return;
    }
    std::string& text = out->Stdout;
    // CGI output is headers, a blank line, then the body. The blank line may use CRLF or bare LF,
    // and skip is the length of whichever separator was found. With neither, all of the output is
    // read as headers and the body is empty.
    std::size_t end = text.find("\r\n\r\n");
    std::size_t skip = 4;
    if (end == std::string::npos) end = text.find("\n\n"), skip = 2;
    std::string head = text.substr(0, end);
    res.Body = end == std::string::npos ? std::string() : text.substr(end + skip);
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon), value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      // Status is a CGI convention, not a real header: from "404 Not Found" stoi reads 404 and
      // stops at the space. When the backend sends none, res.Status keeps the value it came in
      // with.
      if (name == "Status") {
        res.Status = std::stoi(value);
      } else {
        res.Header.Set(name, value);
      }
    }
  }

  // The callbacks keep a pointer to the fixture, so a Git built from these options must not
  // outlive the test.
  Options Opts() {
    Options o;
    o.Env = env.Lookup();
    // Variables set by the code under test land in the fixture's map and not in the environment of
    // the test process.
    o.SetEnv = [this](const std::string& n, const std::string& v) { env.vars[n] = v; };
    o.StartDir = sb.work.string();
    o.Exec = cli::git::Exec{sb.wrapper.string(), sb.ChildEnv()};
    o.Exec.Env.push_back("GIT_SSL_CAINFO=" + caFile.string());
    o.APIBaseURL = "http://127.0.0.1:9";  // no REST calls here
    o.Now = [] { return std::int64_t{1700000001}; };
    return o;
  }

  Sandbox sb;
  Env env;
  fs::path caFile;
  std::string base;
  std::unique_ptr<support::http::Server> srv;
  // Atomic because requests are handled while the test itself is blocked inside a git call.
  std::atomic<int> unauthenticated{0}, refused{0}, accepted{0};
};

TEST_F(HTTPRemote, SystemGitAndLibraryAuthenticateWithTheToken) {
  Git g = Git::New(kHTTPToken, Opts());
  ASSERT_FALSE(g.OpenRepo());
  ::testing::internal::CaptureStdout();
  auto branch = g.FindOrCreateBranch("", "run-workflow");
  WriteFile(sb.work / "sdk" / "http.txt", "over https\n");
  auto hash = g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr);  // system git, forced push
  // Read before DeleteBranch removes the branch from origin. The "x" stands in when no branch was
  // made, so the failure is reported by the assertion below and an empty result is never
  // dereferenced.
  std::string pushedTo = sb.Trimmed(sb.origin, {"rev-parse", branch ? *branch : "x"});
  // The git library fetches and deletes over the same server.
  sb.Git(sb.origin, {"branch", "from-origin", "main"});
  sb.Git(sb.work, {"checkout", "-q", "main"});
  auto fetched = g.FindAndCheckoutBranch("from-origin");
  support::Error deleted = g.DeleteBranch(branch ? *branch : "x");
  // The capture ends before the results are asserted, so a failing ASSERT does not leave stdout
  // captured and its message can include the output.
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(branch) << branch.error().Message() << out;
  ASSERT_TRUE(hash) << hash.error().Message() << out;
  EXPECT_EQ(pushedTo, *hash);
  ASSERT_TRUE(fetched) << fetched.error().Message() << out;
  ASSERT_FALSE(deleted) << deleted.Message() << out;
  // With --verify -q, rev-parse prints nothing for a missing ref, so empty output shows the branch
  // is gone from the server.
  EXPECT_EQ(sb.Git(sb.origin, {"rev-parse", "--verify", "-q", "refs/heads/" + *branch}, false), "");
  EXPECT_GT(accepted.load(), 0);
  EXPECT_EQ(refused.load(), 0);

  // The token must not appear in a command line, which other processes could read, nor in the
  // output, nor in a file under the sandbox, such as a remote URL in .git/config.
  for (const auto& args : sb.TakeCalls()) {
    for (const std::string& a : args) EXPECT_EQ(a.find(kHTTPToken), std::string::npos) << a;
  }
  EXPECT_EQ(out.find(kHTTPToken), std::string::npos);
  EXPECT_TRUE(FilesContaining(sb.root, kHTTPToken).empty());
}

TEST_F(HTTPRemote, AWrongTokenFailsOnceWithoutShowingIt) {
  const std::string wrong = "ghs_WrongToken_abcdef";
  Git g = Git::New(wrong, Opts());
  ASSERT_FALSE(g.OpenRepo());
  ::testing::internal::CaptureStdout();
  // The branch exists on origin, so the failed fetch below cannot be put down to a missing branch.
  sb.Git(sb.origin, {"branch", "other", "main"});
  auto fetched = g.FindAndCheckoutBranch("other");  // the library answers once, then gives up
  // This succeeds although the server accepts no request in this test, which lets the run get as
  // far as the push.
  ASSERT_TRUE(g.FindOrCreateBranch("", "run-workflow"));
  WriteFile(sb.work / "sdk" / "x.txt", "x\n");
  auto pushed = g.CommitAndPush("1", "2", "", "run-workflow", false, nullptr);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().Message().find(wrong), std::string::npos);
  ASSERT_FALSE(pushed);
  EXPECT_TRUE(pushed.error().Message().starts_with("error pushing changes: failed to run git push: ")) << pushed.error().Message();
  EXPECT_EQ(pushed.error().Message().find(wrong), std::string::npos);
  EXPECT_EQ(out.find(wrong), std::string::npos);
  EXPECT_GE(refused.load(), 1);
  EXPECT_LE(refused.load(), 4);  // no endless retries
  EXPECT_EQ(accepted.load(), 0);
}

// The local transport of the git library runs no hooks; over HTTP the server's receive-pack does.
TEST_F(HTTPRemote, ARefusedMergePushIsAnError) {
  sb.Git(sb.origin, {"branch", "vantorel-sdk-regen-7", "main"});
  Git g = Git::New(kHTTPToken, Opts());
  ASSERT_FALSE(g.OpenRepo());
  ::testing::internal::CaptureStdout();
  auto checkedOut = g.FindAndCheckoutBranch("vantorel-sdk-regen-7");
  WriteFile(sb.work / "sdk" / "r.txt", "r\n");
  sb.Commit(sb.work, "ci: r");
  // Installed after the checkout, so only the push from MergeBranch meets it. A pre-receive hook
  // that exits non-zero declines every ref of the push.
  WriteFile(sb.origin / "hooks" / "pre-receive", "#!/bin/sh\nexit 1\n");
  // Git ignores a hook that is not executable, and the push would then go through.
  fs::permissions(sb.origin / "hooks" / "pre-receive", fs::perms::owner_all);
  auto r = g.MergeBranch("vantorel-sdk-regen-7");
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(checkedOut) << checkedOut.error().Message() << out;
  ASSERT_FALSE(r) << out;
  // The exchange with the server itself succeeds here; the refusal comes back as a status for each
  // ref, which has to be turned into an error.
  EXPECT_EQ(r.error().Message(), "error pushing changes: failed to push some refs: refs/heads/main: pre-receive hook declined");
  // The log prints one subject per commit, so this also shows that main still has its single
  // commit.
  EXPECT_EQ(sb.Trimmed(sb.origin, {"log", "--format=%s", "main"}), "initial");
}

}  // namespace
}  // namespace cli::ci::git
