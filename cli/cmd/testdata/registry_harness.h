// Test harness: a real OCI registry (Debian's docker-registry on 127.0.0.1, a free port, a
// configuration and storage folder of the test's own, stopped by its PID) behind the fake
// platform, which answers the registry preflight and forwards "/v1/oci/v2/..." to the
// registry. Project folders "a" and "b" and a HOME live in a temporary folder; `Run` runs
// `vantorel run` (or the fixture CLI) there and `PushA` pushes project A's source "petStore"
// (namespace "pet-store" of the workspace acme/payments) through the CLI's own push path.
//
//   class Pull : public cli::testing::registry::RegistryHarness {};
//   TEST_F(Pull, ...) { nlohmann::json lock = PushA(); ... }
//
// Tests skip when vantorel, the fixture CLI, docker-registry or skopeo is missing.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/http/http.h"
#include "support/process/process.h"
#include "support/testing/free_port.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace cli::testing::registry {


namespace fs = support::fs;
namespace stdfs = std::filesystem;
namespace http = support::http;
namespace pfake = core::auth::testfakes;
using namespace std::chrono_literals;

inline constexpr int kLocalPort = 35291;
inline constexpr const char* kRegistryToken = "registry-token";

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline stdfs::path MainBinary() {
  const char* binary = std::getenv("VANTOREL_BINARY");
  return binary ? stdfs::path(binary) : stdfs::path();
}

inline stdfs::path FixtureBinary() {
  const char* build = std::getenv("VANTOREL_BUILD_DIR");
  return build ? stdfs::path(build) / "vantorel_fixture" : stdfs::path();
}

// The value under `key` of the mapping at `path` (keys joined by "."), or "".
inline std::string YAMLValue(const std::string& text, const std::string& path) {
  auto tree = support::yaml::Parse(text);
  if (!tree || !*tree || (*tree)->Content.empty()) return {};
  const support::yaml::Node* n = (*tree)->Content[0].get();
  std::stringstream keys(path);
  for (std::string key; std::getline(keys, key, '.');) {
    const support::yaml::Node* next = nullptr;
    for (std::size_t i = 0; n && i + 1 < n->Content.size(); i += 2) {
      if (n->Content[i]->Value == key) next = n->Content[i + 1].get();
    }
    n = next;
  }
  return n ? n->Value : "";
}

class RegistryHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!stdfs::exists(FixtureBinary()) || !stdfs::exists(MainBinary())) GTEST_SKIP() << "vantorel or vantorel_fixture is not built";
    if (!support::process::LookPath("docker-registry") || !support::process::LookPath("skopeo")) {
      GTEST_SKIP() << "docker-registry or skopeo not installed (scripts/install-deps installs both)";
    }
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
    if (!platform_.Started()) GTEST_SKIP() << "port " << kLocalPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = fs::OS().MkdirTemp("", "run-registry-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    for (const char* d : {"/home/.vantorel", "/a/.vantorel", "/b/.vantorel", "/registry"}) {
      ASSERT_FALSE(fs::OS().MkdirAll(dir_ + d));
    }
    registryPort_ = support::testing::FreePort();
    ASSERT_GT(registryPort_, 0);
    std::ofstream(dir_ + "/registry/config.yml")
        << "version: 0.1\nlog:\n  level: error\nstorage:\n  filesystem:\n    rootdirectory: " << dir_
        << "/registry/data\nhttp:\n  addr: 127.0.0.1:" << registryPort_ << "\n  relativeurls: true\n";
    auto started = support::process::Start(
        {.Program = "docker-registry", .Args = {"serve", dir_ + "/registry/config.yml"}, .InheritEnv = true});
    ASSERT_TRUE(started) << started.error().Message();
    registry_ = std::move(*started);
    upstream_ = "http://127.0.0.1:" + std::to_string(registryPort_);
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i) {
      auto res = http::Client{}.Get(upstream_ + "/v2/");
      up = res && res->StatusCode == 200;
      if (!up) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(up) << "docker-registry did not come up on " << upstream_;
    platform_.Other = [this](const http::ServerRequest& req, http::ServerResponse& res) { return Serve(req, res); };

    stdfs::copy_file(examples_ / "3.0/yaml/petstore.yaml", A("petstore.yaml"));
    WriteA("api.yaml", Document("1.0.0", ""));
  }
  void TearDown() override {
    platform_.Other = nullptr;
    if (registry_) registry_->Kill();  // by its PID; nothing else is touched
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }

  // A document whose response schema lives in the example petstore.yaml beside it.
  static std::string Document(const std::string& version, const std::string& extraPath) {
    return "openapi: 3.0.3\ninfo:\n  title: Pets\n  version: " + version +
           "\nservers:\n  - url: https://api.example.com\ntags:\n  - name: pets\n    description: pets\npaths:\n"
           "  /pets/{id}:\n    get:\n      operationId: getPet\n      summary: a pet\n      tags: [pets]\n"
           "      parameters:\n        - name: id\n          in: path\n          required: true\n"
           "          schema:\n            type: string\n      responses:\n        '200':\n          description: ok\n"
           "          content:\n            application/json:\n              schema:\n"
           "                $ref: './petstore.yaml#/components/schemas/Pet'\n" +
           extraPath;
  }

  // The platform's registry side: the preflight (checking the key) names the namespace's
  // repository; "/v1/oci/v2/..." goes to docker-registry with the registry token demanded.
  bool Serve(const http::ServerRequest& req, http::ServerResponse& res) {
    if (req.Path == "/v1/artifacts/preflight" && req.Method == "POST") {
      if (req.Header.Get("x-api-key") != "key") {
        res.Status = 401;
        return true;
      }
      auto body = nlohmann::json::parse(req.Body, nullptr, false);
      const std::string name = body.is_object() ? body.value("namespace_name", "") : "";
      res.Header.Set("Content-Type", "application/json");
      res.Body = nlohmann::json{{"auth_token", kRegistryToken}, {"namespace_id", "acme/payments/" + name}}.dump();
      return true;
    }
    if (!req.Path.starts_with("/v1/oci/v2/")) return false;
    {
      std::lock_guard lock(mu_);
      registryRequests_.push_back(req.Method + " " + req.Path);
    }
    if (req.Header.Get("Authorization") != std::string("Bearer ") + kRegistryToken) {
      res.Status = 401;
      res.Header.Set("WWW-Authenticate", "Bearer realm=\"http://localhost:35291/token\",service=\"platform\"");
      return true;
    }
    std::string target = req.Target.substr(std::string("/v1/oci").size());
    if (std::size_t q = target.find('?'); target.substr(0, q).ends_with("/blobs/uploads")) {
      target.insert(q == std::string::npos ? target.size() : q, "/");
    }
    http::Request up{.Method = req.Method == "HEAD" ? "GET" : req.Method, .URL = upstream_ + target, .Body = req.Body};
    for (const char* h : {"Accept", "Content-Type"}) {
      if (req.Header.Has(h)) up.Header.Set(h, req.Header.Get(h));
    }
    auto answer = http::Client{}.Do(up);
    if (!answer) {
      res.Status = 502;
      res.Body = answer.error().Message();
      return true;
    }
    res.Status = answer->StatusCode;
    for (const char* h : {"Content-Type", "Docker-Content-Digest", "Location", "Range"}) {
      if (answer->Header.Has(h)) res.Header.Set(h, answer->Header.Get(h));
    }
    if (!res.Header.Has("Content-Type")) res.Header.Set("Content-Type", answer->Body.empty() ? "" : "application/octet-stream");
    res.Body = answer->Body;
    return true;
  }
  std::vector<std::string> RegistryRequests() {
    std::lock_guard lock(mu_);
    return registryRequests_;
  }

  std::string A(const std::string& rel) const { return dir_ + "/a/" + rel; }
  std::string B(const std::string& rel) const { return dir_ + "/b/" + rel; }
  void WriteA(const std::string& rel, const std::string& text) { Write(A(rel), text); }
  void WriteB(const std::string& rel, const std::string& text) { Write(B(rel), text); }
  static void Write(const std::string& path, const std::string& text) {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::trunc) << text;
  }
  // The environment of every CLI run: the key, the fake platform, no proxy, no CI.
  std::vector<std::string> Env() const {
    return {"HOME=" + dir_ + "/home", "VANTOREL_API_KEY=key", "VANTOREL_SERVER_URL=http://localhost:35291",
            "GITHUB_ACTIONS=", "CI=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=1", "http_proxy=",
            "https_proxy=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY=", "no_proxy=127.0.0.1,localhost",
            "VANTOREL_VERSION_REPORT_LOCATION=", "GITHUB_STEP_SUMMARY=", "VANTOREL_PARALLEL_CHILD=",
            "VANTOREL_ACTIVE_BRANCH=", "GITHUB_REF=", "GITHUB_HEAD_REF="};
  }
  // `vantorel ARGS` (or the fixture CLI) in the folder `project` of the test's folder.
  support::process::Output Cli(const std::string& project, std::vector<std::string> args,
                               std::vector<std::string> extraEnv = {}, bool fixture = false) {
    support::process::Command c{.Program = (fixture ? FixtureBinary() : MainBinary()).string(), .Args = std::move(args), .Dir = dir_ + "/" + project};
    c.Env = Env();
    c.Env.insert(c.Env.end(), extraEnv.begin(), extraEnv.end());
    c.Timeout = 120s;
    auto out = support::process::Run(c);
    if (out) return *out;
    const auto* failed = support::As<support::process::Output>(out.error());
    EXPECT_NE(failed, nullptr) << out.error().Message();
    return failed ? *failed : support::process::Output{};
  }
  // `run ARGS --pinned` through the CLI, or with `fixture` through the fixture CLI (for runs
  // with a target).
  support::process::Output Run(const std::string& project, std::vector<std::string> args,
                               std::vector<std::string> extraEnv = {}, bool fixture = false) {
    args.insert(args.begin(), "run");
    args.push_back("--pinned");
    return Cli(project, std::move(args), std::move(extraEnv), fixture);
  }
  nlohmann::json Inspect(const std::string& image) {
    auto out = support::process::Run({.Program = "skopeo",
                                      .Args = {"inspect", "--raw", "--tls-verify=false",
                                               "docker://127.0.0.1:" + std::to_string(registryPort_) + "/" + image},
                                      .Timeout = 60s});
    EXPECT_TRUE(out) << out.error().Message();
    return nlohmann::json::parse(out ? out->Stdout : "", nullptr, false);
  }
  // Pushes project A's source "petStore" once; its lock entry.
  nlohmann::json PushA() {
    WriteA(".vantorel/workflow.yaml",
           "workflowVersion: 1.0.0\nsources:\n  petStore:\n    inputs:\n      - location: api.yaml\ntargets: {}\n");
    auto out = Run("a", {"--source", "petStore"});
    EXPECT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
    EXPECT_EQ((out.Stdout + out.Stderr).find("registry tracking failed"), std::string::npos) << out.Stdout << out.Stderr;
    nlohmann::json entry;
    const std::string text = ReadFile(A(".vantorel/workflow.lock"));
    for (const char* key : {"sourceNamespace", "sourceRevisionDigest", "sourceBlobDigest"}) {
      entry[key] = YAMLValue(text, std::string("sources.petStore.") + key);
    }
    return entry;
  }

  pfake::FakePlatform platform_{kLocalPort};
  stdfs::path examples_;
  std::string dir_, upstream_;
  int registryPort_ = 0;
  std::unique_ptr<support::process::Process> registry_;
  std::mutex mu_;
  std::vector<std::string> registryRequests_;
};

}  // namespace cli::testing::registry
