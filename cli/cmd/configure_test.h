// The project fixture of the `configure` tests: a home and a project folder of the test's own,
// the fake platform service (127.0.0.1:35291) signing the runs in and answering the GitHub app
// checks as the test says, and the built executable run in the project.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "cli/cmd/testdata/local_platform_env.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/binary.h"

namespace configure_test {

namespace fs = support::fs;

constexpr int kPlatformPort = cli::testing::kLocalPlatformPort;

class Project : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform_.Started()) GTEST_SKIP() << "port " << kPlatformPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    platform_.AddWorkspace("ws-1", "Payments", "payments", "org-1");
    platform_.AddOrganization("org-1", "Acme", "acme", false);
    platform_.Other = [this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      if (req.Path == "/v1/github/check_access") {
        res.Status = access_.load();
        res.Body = "{}";
        return true;
      }
      if (req.Path == "/v1/github/configure_target") {
        res.Status = configure_.load();
        res.Body = "{}";
        return true;
      }
      return false;
    };
    Reset();
  }
  void TearDown() override {
    for (const std::string& d : dirs_) (void)fs::OS().RemoveAll(d);
  }
  // A fresh, empty project folder and home.
  void Reset() {
    auto dir = fs::OS().MkdirTemp("", "configure-*");
    ASSERT_TRUE(dir.has_value());
    dirs_.push_back(*dir);
    root_ = *dir;
    project_ = root_ + "/project";
    home_ = root_ + "/home";
    ASSERT_FALSE(fs::OS().MkdirAll(home_ + "/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(project_));
  }
  // The statuses the platform answers the GitHub app access and target set-up checks with.
  void Answer(int access, int configure) {
    access_ = access;
    configure_ = configure;
  }
  // A repository in the project folder whose "origin" is `remote`.
  void InitGit(const std::string& remote) {
    for (std::vector<std::string> args : {std::vector<std::string>{"init", "-q", "-b", "main"},
                                          std::vector<std::string>{"remote", "add", "origin", remote}}) {
      support::process::Command c{.Program = "git", .Args = args, .Dir = project_};
      c.Env = Env();
      c.Timeout = std::chrono::seconds(30);
      auto out = support::process::Run(c);
      ASSERT_TRUE(out.has_value() && out->ExitCode == 0) << (out ? out->Stderr : out.error().Message());
    }
  }
  // The platform's requests to `path` since the last call for it.
  std::vector<support::http::ServerRequest> Requests(const std::string& path) {
    auto all = platform_.Requests(path);
    std::size_t& seen = seen_[path];
    std::vector<support::http::ServerRequest> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return fresh;
  }

  // Runs `vantorel <args>` in the project (or `dir` below it), without a terminal and with
  // standard input closed.
  support::process::Output Run(std::vector<std::string> args, const std::string& dir = {}) {
    return support::testing::RunBinary(std::move(args), Env(), dir.empty() ? project_ : project_ + "/" + dir,
                                       std::chrono::seconds(120));
  }
  // The same in the project, with a time limit of its own.
  support::process::Output Run(std::vector<std::string> args, std::chrono::seconds timeout) {
    return support::testing::RunBinary(std::move(args), Env(), project_, timeout);
  }

  std::vector<std::string> Env(std::vector<std::string> extra = {}) const {
    extra.insert(extra.begin(), {"GIT_CONFIG_NOSYSTEM=1", "XDG_CONFIG_HOME=" + home_ + "/.config"});
    return cli::testing::LocalPlatformEnv(home_, std::move(extra));
  }

  void Write(const std::string& rel, const std::string& text) {
    const std::string path = project_ + "/" + rel;
    ASSERT_FALSE(fs::OS().MkdirAll(path.substr(0, path.rfind('/'))));
    ASSERT_FALSE(fs::OS().WriteFile(path, text));
  }
  // The file's text; "<missing>" when it cannot be read.
  std::string Read(const std::string& rel) { return fs::OS().ReadFile(project_ + "/" + rel).value_or("<missing>"); }
  bool Exists(const std::string& rel) { return fs::OS().Exists(project_ + "/" + rel); }

  // Runs `vantorel configure <command> <args>` and expects a refusal: exit 1 and one line on
  // standard error that holds `message`.
  void ExpectRefused(const std::string& command, const std::vector<std::string>& args, const std::string& message) {
    std::vector<std::string> all{"configure", command};
    all.insert(all.end(), args.begin(), args.end());
    auto out = Run(all);
    EXPECT_EQ(out.ExitCode, 1) << out.Stderr;
    auto lines = Lines(out.Stderr);
    ASSERT_EQ(lines.size(), 1u) << out.Stderr;
    EXPECT_NE(lines[0].find(message), std::string::npos) << lines[0];
  }

  // The lines of `text` that hold more than white space.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t nl = text.find('\n', start);
      std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (line.find_first_not_of(" \t\r") != std::string::npos) out.push_back(line);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    return out;
  }

  core::auth::testfakes::FakePlatform platform_{kPlatformPort};
  std::string root_, project_, home_;
  std::vector<std::string> dirs_;
  std::atomic<int> access_{404}, configure_{404};
  std::map<std::string, std::size_t> seen_;
};

// A small OpenAPI document.
inline constexpr const char* kPetDocument = R"(openapi: 3.1.0
info:
  title: Pets
  version: 1.0.0
paths: {}
)";

}  // namespace configure_test
