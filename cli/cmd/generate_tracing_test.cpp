// A verbose generation through the executable, traced to an OTLP collector over gRPC: a collector
// of the test's own on 127.0.0.1 (from the project's trace protocol files) receives the spans, and
// one that never answers costs the generation one time-out, with one warning.
//
// This file is compiled as a unit of its own (CMakeLists.txt): the gRPC server headers reach no
// other test unit.
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

#include "cli/cmd/testdata/local_platform_env.h"
#include "core/auth/fakes_for_test.h"
#include "otlp/trace_service.grpc.pb.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"
#include "support/text/strings.h"

namespace generate_tracing_test {
namespace {

namespace fs = support::fs;
namespace sfs = std::filesystem;
namespace collector = opentelemetry::proto::collector::trace::v1;
namespace pb = vantorel::otlp::v1;
using ::testing::HasSubstr;
using ::testing::Not;

// A trace collector: takes every batch, keeps it with the call's metadata.
class FakeCollector final : public collector::TraceService::Service {
 public:
  struct Call {
    collector::ExportTraceServiceRequest Request;
    std::multimap<std::string, std::string> Metadata;
  };

  FakeCollector() {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(this);
    server_ = builder.BuildAndStart();
  }
  ~FakeCollector() override {
    if (server_) {
      server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
      server_->Wait();
    }
  }
  int Port() const { return server_ ? port_ : 0; }
  std::vector<Call> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

  grpc::Status Export(grpc::ServerContext* context, const collector::ExportTraceServiceRequest* request,
                      collector::ExportTraceServiceResponse*) override {
    Call call{.Request = *request, .Metadata = {}};
    for (const auto& [k, v] : context->client_metadata()) {
      call.Metadata.emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
    }
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
    return grpc::Status::OK;
  }

 private:
  int port_ = 0;
  std::unique_ptr<grpc::Server> server_;
  std::mutex mu_;
  std::vector<Call> calls_;
};

// A listener on 127.0.0.1 whose connections the kernel completes and nothing ever answers.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::map<std::string, const pb::AnyValue*> Attributes(const google::protobuf::RepeatedPtrField<pb::KeyValue>& list) {
  std::map<std::string, const pb::AnyValue*> out;
  for (const pb::KeyValue& kv : list) out[kv.key()] = &kv.value();
  return out;
}

class GenerateTracing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sfs::exists(support::testing::Binary())) GTEST_SKIP() << "vantorel is not built";
    const sfs::path examples = support::testing::SharedSuite("oas-examples");
    if (examples.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    if (!platform_.Started()) GTEST_SKIP() << "port " << cli::testing::kLocalPlatformPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = fs::OS().MkdirTemp("", "generate-tracing-*");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/work"));
    sfs::copy_file(examples / "3.0/yaml/petstore.yaml", dir_ + "/work/api.yaml");
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }

  // A verbose one-off generation of the TypeScript SDK, traced as `otel` says.
  support::process::Output Generate(const std::string& out, std::vector<std::string> otel) {
    std::vector<std::string> env = {"OTEL_EXPORTER_OTLP_ENDPOINT=", "OTEL_EXPORTER_OTLP_TRACES_ENDPOINT=",
                                    "OTEL_EXPORTER_OTLP_HEADERS=", "OTEL_EXPORTER_OTLP_TRACES_HEADERS=",
                                    "OTEL_EXPORTER_OTLP_TIMEOUT=", "OTEL_EXPORTER_OTLP_TRACES_TIMEOUT=",
                                    "OTEL_SERVICE_NAME=", "OTEL_RESOURCE_ATTRIBUTES=", "grpc_proxy="};
    env.insert(env.end(), otel.begin(), otel.end());
    return support::testing::RunBinary(
        {"generate", "sdk", "--lang", "typescript", "--schema", "api.yaml", "--out", out, "--verbose"},
        cli::testing::LocalPlatformEnv(dir_ + "/home", std::move(env)), dir_ + "/work", std::chrono::seconds(240));
  }

  // First: the port's turn is taken on this thread, and the collectors the tests start after it
  // listen where the CLI it starts connects.
  core::auth::testfakes::FakePlatform platform_{cli::testing::kLocalPlatformPort};
  std::string dir_;
};

TEST_F(GenerateTracing, TheCollectorReceivesTheRunsSpansWithParentsAttributesAndHeaders) {
  FakeCollector collector;
  ASSERT_NE(collector.Port(), 0);
  auto out = Generate("sdk", {"OTEL_TRACES_EXPORTER=otlp",
                              "OTEL_EXPORTER_OTLP_ENDPOINT=http://127.0.0.1:" + std::to_string(collector.Port()),
                              "OTEL_EXPORTER_OTLP_HEADERS=X-Team=sdk%20gen,authorization=Bearer%20t0ken",
                              "OTEL_RESOURCE_ATTRIBUTES=deployment.environment=test"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  EXPECT_TRUE(sfs::exists(dir_ + "/work/sdk/package.json"));
  EXPECT_THAT(out.Stderr + out.Stdout, Not(HasSubstr("tracing: ")));
  EXPECT_THAT(out.Stdout, Not(HasSubstr("\"SpanContext\""))) << "the spans went to the collector, not to standard output";

  const auto calls = collector.Calls();
  ASSERT_FALSE(calls.empty());
  struct Seen {
    const pb::Span* span;
    std::string scope;
  };
  std::map<std::string, Seen> byID;
  std::vector<const pb::Span*> generate, ast, templates;
  for (const auto& call : calls) {
    // Every call carries the headers, decoded, and the resource.
    auto header = [&](const std::string& key) {
      auto it = call.Metadata.find(key);
      return it == call.Metadata.end() ? std::string("(none)") : it->second;
    };
    EXPECT_EQ(header("x-team"), "sdk gen");
    EXPECT_EQ(header("authorization"), "Bearer t0ken");
    ASSERT_EQ(call.Request.resource_spans_size(), 1);
    const auto& rs = call.Request.resource_spans(0);
    auto resource = Attributes(rs.resource().attributes());
    ASSERT_TRUE(resource.count("service.name"));
    EXPECT_EQ(resource["service.name"]->string_value(), "vantorel-generator");
    ASSERT_TRUE(resource.count("deployment.environment"));
    EXPECT_EQ(resource["deployment.environment"]->string_value(), "test");
    ASSERT_TRUE(resource.count("process.pid"));
    EXPECT_GT(resource["process.pid"]->int_value(), 0);
    ASSERT_TRUE(resource.count("process.command_args"));
    std::vector<std::string> args;
    for (const auto& a : resource["process.command_args"]->array_value().values()) args.push_back(a.string_value());
    EXPECT_THAT(args, ::testing::IsSupersetOf({"generate", "sdk", "--verbose"}));
    for (const auto& scope : rs.scope_spans()) {
      for (const pb::Span& span : scope.spans()) {
        EXPECT_EQ(span.trace_id().size(), 16u) << span.name();
        EXPECT_EQ(span.span_id().size(), 8u) << span.name();
        EXPECT_EQ(span.kind(), pb::Span::SPAN_KIND_INTERNAL) << span.name();
        EXPECT_LE(span.start_time_unix_nano(), span.end_time_unix_nano()) << span.name();
        EXPECT_TRUE(byID.emplace(span.span_id(), Seen{&span, scope.scope().name()}).second) << "sent once: " << span.name();
        if (span.name() == "Generator.Generate") generate.push_back(&span);
        if (span.name() == "Generator.generateAST") ast.push_back(&span);
        if (span.name() == "templateFile" || span.name() == "js:templateFile") templates.push_back(&span);
      }
    }
  }

  // One run under one root span; its steps are its children, in its trace and inside its time.
  ASSERT_EQ(generate.size(), 1u);
  const pb::Span& root = *generate[0];
  EXPECT_EQ(byID[root.span_id()].scope, "vantorel/generator");
  EXPECT_EQ(root.parent_span_id(), "");
  EXPECT_EQ(root.status().code(), pb::Status::STATUS_CODE_UNSET);
  ASSERT_EQ(ast.size(), 1u);
  EXPECT_EQ(ast[0]->parent_span_id(), root.span_id());
  EXPECT_EQ(ast[0]->trace_id(), root.trace_id());
  EXPECT_GE(ast[0]->start_time_unix_nano(), root.start_time_unix_nano());
  EXPECT_LE(ast[0]->end_time_unix_nano(), root.end_time_unix_nano());
  // Nothing was lost at shutdown: every parent named was sent too, in the same trace.
  for (const auto& [id, seen] : byID) {
    if (seen.span->parent_span_id().empty()) continue;
    auto parent = byID.find(seen.span->parent_span_id());
    ASSERT_NE(parent, byID.end()) << seen.span->name();
    EXPECT_EQ(parent->second.span->trace_id(), seen.span->trace_id()) << seen.span->name();
  }
  // The template engine's spans name the template and the file it rendered.
  ASSERT_FALSE(templates.empty());
  for (const pb::Span* span : templates) {
    EXPECT_EQ(byID[span->span_id()].scope, "templating");
    auto attrs = Attributes(span->attributes());
    ASSERT_TRUE(attrs.count("templateFile")) << span->name();
    EXPECT_FALSE(attrs["templateFile"]->string_value().empty());
    ASSERT_TRUE(attrs.count("outFile")) << span->name();
  }
  bool wroteIndex = false;
  for (const pb::Span* span : templates) {
    auto attrs = Attributes(span->attributes());
    if (attrs.count("outFile") && attrs["outFile"]->string_value().ends_with("index.ts")) wroteIndex = true;
  }
  EXPECT_TRUE(wroteIndex);
}

TEST_F(GenerateTracing, ACollectorThatNeverAnswersCostsTheGenerationOneTimeOut) {
  using clock = std::chrono::steady_clock;
  // The same generation untraced, for its time.
  auto start = clock::now();
  auto baseline = Generate("untraced", {"OTEL_TRACES_EXPORTER=none"});
  const auto untraced = clock::now() - start;
  ASSERT_EQ(baseline.ExitCode, 0) << baseline.Stdout << baseline.Stderr;

  SilentListener silent;
  const auto timeout = std::chrono::seconds(7);
  start = clock::now();
  auto out = Generate("sdk", {"OTEL_TRACES_EXPORTER=otlp", "OTEL_EXPORTER_OTLP_ENDPOINT=127.0.0.1:" + std::to_string(silent.Port()),
                              "OTEL_EXPORTER_OTLP_TIMEOUT=7000"});
  const auto traced = clock::now() - start;
  ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  EXPECT_TRUE(sfs::exists(dir_ + "/work/sdk/package.json"));
  // One warning, however many batches there were.
  EXPECT_EQ(Count(out.Stderr + out.Stdout, "tracing: "), 1u) << out.Stderr;
  EXPECT_THAT(out.Stderr, HasSubstr("no answer in time"));
  EXPECT_THAT(out.Stderr, HasSubstr("later spans are dropped"));
  // At most the one time-out more than the untraced run (with room for the machine's noise, less
  // than a second time-out).
  EXPECT_LT(traced, untraced + timeout + std::chrono::seconds(6))
      << std::chrono::duration_cast<std::chrono::milliseconds>(traced).count() << " ms traced, "
      << std::chrono::duration_cast<std::chrono::milliseconds>(untraced).count() << " ms untraced";
}

TEST_F(GenerateTracing, AnHTTPSEndpointIsNeverSentToInTheClear) {
  // A collector without TLS behind an "https://" endpoint: the handshake fails, so it never sees
  // the call or its header.
  FakeCollector collector;
  ASSERT_NE(collector.Port(), 0);
  auto out = Generate("sdk", {"OTEL_TRACES_EXPORTER=otlp",
                              "OTEL_EXPORTER_OTLP_TRACES_ENDPOINT=https://127.0.0.1:" + std::to_string(collector.Port()),
                              "OTEL_EXPORTER_OTLP_TRACES_HEADERS=authorization=Bearer%20t0ken"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  EXPECT_TRUE(collector.Calls().empty());
  EXPECT_EQ(Count(out.Stderr + out.Stdout, "tracing: "), 1u) << out.Stderr;
  EXPECT_THAT(out.Stderr + out.Stdout, Not(HasSubstr("t0ken")));
  EXPECT_THAT(out.Stderr, HasSubstr("Ssl handshake failed"));
  EXPECT_THAT(out.Stderr, Not(HasSubstr(".cc:"))) << "the failure is told once, by the exporter, not by gRPC's log too";
}

}  // namespace
}  // namespace generate_tracing_test
