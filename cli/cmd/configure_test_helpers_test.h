// A project directory of its own with a home of its own, the built executable run in it
// against the fake platform (127.0.0.1:35291) with a valid key, and the platform's answers to
// the GitHub app checks.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"

namespace configure_github_fixture {

namespace pfake = core::auth::testfakes;

// SetUp registers one key, workspace and organization with a fake platform on this port, installs
// the handler for the GitHub routes, and lets Reset create the directories. Env then points the
// executable at the fake and at the test's own home. A test chooses the GitHub statuses with
// Answer, prepares files or a repository, calls Run, and inspects the outcome through Read and
// Requests.
constexpr int kLocalPort = 35291;

class Project : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns before Reset, so dir_ and home_ stay empty; a derived SetUp has to check
    // IsSkipped before it writes files.
    if (!platform_.Started()) GTEST_SKIP() << "port " << kLocalPort << " is taken on 127.0.0.1";
    // "key" is the same value Env passes as VANTOREL_API_KEY; "ws-1" and "org-1" link the three
    // records.
    platform_.AddKey("key", "ws-1", "acme", "payments");
    platform_.AddWorkspace("ws-1", "Payments", "payments", "org-1");
    platform_.AddOrganization("org-1", "Acme", "acme", false);
    // Statuses are loaded when a request arrives, so Answer can change them between runs. The
    // handler returns true only for the two paths it fills in.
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
    for (const std::string& d : dirs_) (void)support::fs::OS().RemoveAll(d);
  }
  // A fresh, empty project directory and home.
  void Reset() {
    // Calling this again leaves the older directories in place until TearDown, and keeps the
    // statuses and request counts.
    auto dir = support::fs::OS().MkdirTemp("", "configure-*");
    ASSERT_TRUE(dir.has_value());
    dirs_.push_back(*dir);
    // The home lies beside the temporary directory, not inside it, so it needs its own entry in
    // dirs_ to be removed.
    home_ = *dir + "-home";
    dirs_.push_back(home_);
    dir_ = *dir + "/project";
    std::filesystem::create_directories(dir_);
    std::filesystem::create_directories(home_ + "/.vantorel");
  }
  void Answer(int access, int configure) {
    access_ = access;
    configure_ = configure;
  }
  void Write(const std::string& rel, const std::string& text) {
    std::filesystem::path p = std::filesystem::path(dir_) / rel;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the text is written before a
    // following Run.
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string Read(const std::string& rel) const {
    // A missing file reads as an empty string, the same as an empty file.
    std::ifstream in(std::filesystem::path(dir_) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A repository in the project directory whose "origin" is `remote`.
  void InitGit(const std::string& remote) {
    for (std::vector<std::string> args : {std::vector<std::string>{"init", "-q", "-b", "main"},
                                          std::vector<std::string>{"remote", "add", "origin", remote}}) {
      support::process::Command c{.Program = "git", .Args = args, .Dir = dir_};
      c.Env = Env();
      c.Timeout = std::chrono::seconds(30);
      auto out = support::process::Run(c);
      ASSERT_TRUE(out.has_value() && out->ExitCode == 0) << (out ? out->Stderr : out.error().Message());
    }
  }
  std::vector<std::string> Env() const {
    // The port is spelled out here and must match kLocalPort. Blank entries keep CI and proxy
    // settings of the machine from steering the run.
    return {"HOME=" + home_, "VANTOREL_API_KEY=key", "VANTOREL_SERVER_URL=http://localhost:35291", "GITHUB_ACTIONS=", "CI=",
            "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=1", "http_proxy=", "https_proxy=", "HTTPS_PROXY=",
            "all_proxy=", "ALL_PROXY=", "GIT_CONFIG_NOSYSTEM=1", "XDG_CONFIG_HOME=" + home_ + "/.config"};
  }
  support::process::Output Run(std::vector<std::string> args, std::chrono::seconds timeout = std::chrono::seconds(120)) {
    return support::testing::RunBinary(std::move(args), Env(), dir_, timeout);
  }
  // The requests to `path` since the last call for it.
  std::vector<support::http::ServerRequest> Requests(const std::string& path) {
    auto all = platform_.Requests(path);
    std::size_t& seen = seen_[path];
    // With 2 requests seen and 5 recorded, the last 3 are returned and the count becomes 5;
    // std::min keeps the start within the list.
    std::vector<support::http::ServerRequest> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return fresh;
  }

  pfake::FakePlatform platform_{kLocalPort};
  std::string dir_, home_;
  std::vector<std::string> dirs_;
  std::atomic<int> access_{404}, configure_{404};
  std::map<std::string, std::size_t> seen_;
};

}  // namespace configure_github_fixture
