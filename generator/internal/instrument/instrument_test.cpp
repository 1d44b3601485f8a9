/*
 * Checks span export from the choice of an exporter down to the lines written, using temporary
 * files, environment variables and loopback sockets instead of a real collector. The file test
 * drives the whole path: setup, nested spans, shutdown, then reading the JSON back. The table
 * tests pair inputs with expected results, and the collector test measures elapsed time to tell a
 * wait from a drop. The environment and the installed provider belong to the whole process, so
 * these tests cannot run side by side within one.
 */
#include "generator/internal/instrument/instrument.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "generator/internal/instrument/otlp.h"
#include "support/fs/fs.h"
#include "support/testing/env.h"

namespace generator::instrument {
namespace {

namespace fs = support::fs;
using nlohmann::json;

// A line that is not JSON makes json::parse throw, which fails the test; a missing file gives no
// lines.
std::vector<json> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<json> out;
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

TEST(Exporters, TheNamedExportersAndTheirErrors) {
  struct Case {
    std::string uri;
    const char* error;  // null: made
  };
  const Case cases[] = {
      {"", nullptr},
      {"stdout", nullptr},
      {"stderr", nullptr},
      {"file://   ", "file://   : empty file path"},
      {"file:///nonexistent-dir/x/trace.jsonl", "failed to open file: "},
      {"https://collector.example.com", "https://collector.example.com: unsupported exporter id or uri"},
      {"grpc", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    auto made = exporterFromURI(support::Context(), c.uri);
    // The exporters are made but get no span, so "grpc" has to succeed without a collector.
    if (!c.error) {
      EXPECT_TRUE(made) << made.error().Message();
    } else {
      ASSERT_FALSE(made);
      // Compared as a part, since the system's own text follows "failed to open file: ".
      EXPECT_NE(made.error().Message().find(c.error), std::string::npos) << made.error().Message();
    }
  }
  auto setup = SetupOTelSDK(support::Context(), "nope");
  ASSERT_FALSE(setup);
  EXPECT_EQ(setup.error().Message(), "failed to create trace exporter: nope: unsupported exporter id or uri");
}

TEST(Exporters, AFileTraceIsOneJSONObjectPerSpanWithParentsAndStatus) {
  auto dir = fs::OS().MkdirTemp("", "trace-*");
  ASSERT_TRUE(dir);
  const std::string path = *dir + "/trace.jsonl";
  support::testing::ScopedEnv attrs("OTEL_RESOURCE_ATTRIBUTES", "deployment.environment=test, team = sdk");
  auto shutdown = SetupOTelSDK(support::Context(), " file://" + path);
  ASSERT_FALSE(shutdown) << "the URI is taken as given";
  shutdown = SetupOTelSDK(support::Context(), "file://" + path);
  ASSERT_TRUE(shutdown) << shutdown.error().Message();
  auto tracer = NewTracer("generator");
  {
    // inner is destroyed first, so it is queued first and becomes the first line of the file,
    // ahead of its parent.
    ScopedSpan outer(tracer.get(), "Generator.Generate");
    {
      ScopedSpan inner(tracer.get(), "Generator.testTarget");
      inner.RecordError(support::New("tests failed"));
    }
  }
  ScopedSpan none(nullptr, "no tracer, no span");
  (*shutdown)(support::Context());
  {
    // The closure has withdrawn the provider, so this span has nowhere to go and the file stays at
    // two lines.
    ScopedSpan after(tracer.get(), "after shutdown: dropped");
  }
  // Read after shutdown on purpose: two spans are far below the batch size of 512, so before it
  // they may still sit in the queue.
  auto lines = Lines(path);
  ASSERT_EQ(lines.size(), 2u);
  const json& inner = lines[0];
  const json& outer = lines[1];
  EXPECT_EQ(inner["Name"], "Generator.testTarget");
  EXPECT_EQ(outer["Name"], "Generator.Generate");
  EXPECT_EQ(inner["SpanContext"]["TraceID"], outer["SpanContext"]["TraceID"]);
  EXPECT_EQ(inner["Parent"]["SpanID"], outer["SpanContext"]["SpanID"]);
  EXPECT_EQ(outer["Parent"]["SpanID"], "");
  EXPECT_EQ(inner["Status"]["Code"], "Error");
  EXPECT_EQ(inner["Status"]["Description"], "tests failed");
  EXPECT_EQ(outer["Status"]["Code"], "Unset");
  EXPECT_EQ(outer["SpanContext"]["TraceID"].get<std::string>().size(), 32u);
  EXPECT_EQ(outer["SpanContext"]["SpanID"].get<std::string>().size(), 16u);
  // The timestamps are UTC text of fixed width, so comparing them as strings compares the times.
  EXPECT_LE(inner["StartTime"].get<std::string>(), inner["EndTime"].get<std::string>());
  EXPECT_EQ(outer["InstrumentationScope"]["Name"], "generator");
  std::map<std::string, std::string> resource;
  for (const auto& kv : outer["Resource"]) resource[kv["Key"]] = kv["Value"];
  EXPECT_EQ(resource["service.name"], "vantorel-generator");
  EXPECT_EQ(resource["deployment.environment"], "test");
  EXPECT_EQ(resource["team"], "sdk");
  EXPECT_EQ(resource["process.pid"], std::to_string(::getpid()));
  EXPECT_FALSE(resource["host.name"].empty());
  (void)fs::OS().RemoveAll(*dir);
}

TEST(Exporters, AFileExporterDoesNotFollowALink) {
  auto dir = fs::OS().MkdirTemp("", "trace-*");
  ASSERT_TRUE(dir);
  ASSERT_FALSE(fs::OS().WriteFile(*dir + "/target", "keep"));
  // The link's target exists and has content, so an open that followed the link would succeed and
  // empty it.
  ASSERT_EQ(::symlink((*dir + "/target").c_str(), (*dir + "/trace.jsonl").c_str()), 0);
  auto made = exporterFromURI(support::Context(), "file://" + *dir + "/trace.jsonl");
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().Message().find("failed to open file"), std::string::npos) << made.error().Message();
  EXPECT_EQ(*fs::OS().ReadFile(*dir + "/target"), "keep");
  (void)fs::OS().RemoveAll(*dir);
}

TEST(OTLPSettings, TheStandardVariablesTracesFirst) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    std::string endpoint;
    bool secure;
    std::vector<std::pair<std::string, std::string>> headers;
    long long timeoutMs;
    std::vector<std::string> warnings;  // parts of the warnings, in order
  };
  // The traces variable wins over the general one, but a blank traces endpoint counts as unset.
  // Trace headers replace the general headers and are not merged with them: a=1 and b=2 leave just
  // b. An unusable endpoint or time-out gives a warning and the default, localhost:4317 or 10000
  // ms.
  const Case cases[] = {
      {{}, "localhost:4317", false, {}, 10000, {}},
      {{{"OTEL_EXPORTER_OTLP_ENDPOINT", "http://127.0.0.1:4318/v1/traces"}}, "127.0.0.1:4318", false, {}, 10000, {}},
      {{{"OTEL_EXPORTER_OTLP_ENDPOINT", "collector:4317"}, {"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "https://traces.example.com:443"}},
       "traces.example.com:443", true, {}, 10000, {}},
      {{{"OTEL_EXPORTER_OTLP_ENDPOINT", "collector:4317"}, {"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", " "}},
       "collector:4317", false, {}, 10000, {}},
      {{{"OTEL_EXPORTER_OTLP_ENDPOINT", "ftp://collector:21"}}, "localhost:4317", false, {}, 10000,
       {"OTEL_EXPORTER_OTLP_ENDPOINT=\"ftp://collector:21\" is not a host and port"}},
      {{{"OTEL_EXPORTER_OTLP_ENDPOINT", "http://"}}, "localhost:4317", false, {}, 10000, {"is not a host and port"}},
      // Values are percent-decoded, keys lower-cased; what gRPC cannot send is left out, naming only the key.
      {{{"OTEL_EXPORTER_OTLP_HEADERS", "X-Team=sdk%20gen, authorization = Bearer%20s3cret,,nokey,bad key=1,x-ctl=a%0Ab,grpc-timeout=1"}},
       "localhost:4317", false, {{"x-team", "sdk gen"}, {"authorization", "Bearer s3cret"}}, 10000,
       {"(no '=')", "\"bad key\"", "\"x-ctl\"", "\"grpc-timeout\""}},
      {{{"OTEL_EXPORTER_OTLP_HEADERS", "a=1"}, {"OTEL_EXPORTER_OTLP_TRACES_HEADERS", "b=2"}}, "localhost:4317", false,
       {{"b", "2"}}, 10000, {}},
      {{{"OTEL_EXPORTER_OTLP_TIMEOUT", "2500"}}, "localhost:4317", false, {}, 2500, {}},
      {{{"OTEL_EXPORTER_OTLP_TIMEOUT", "2500"}, {"OTEL_EXPORTER_OTLP_TRACES_TIMEOUT", "700"}}, "localhost:4317", false, {}, 700, {}},
      {{{"OTEL_EXPORTER_OTLP_TIMEOUT", "10s"}}, "localhost:4317", false, {}, 10000,
       {"OTEL_EXPORTER_OTLP_TIMEOUT=\"10s\" is not a positive number of milliseconds"}},
      {{{"OTEL_EXPORTER_OTLP_TRACES_TIMEOUT", "0"}}, "localhost:4317", false, {}, 10000, {"TRACES_TIMEOUT=\"0\""}},
  };
  const char* names[] = {"OTEL_EXPORTER_OTLP_ENDPOINT", "OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "OTEL_EXPORTER_OTLP_HEADERS",
                         "OTEL_EXPORTER_OTLP_TRACES_HEADERS", "OTEL_EXPORTER_OTLP_TIMEOUT", "OTEL_EXPORTER_OTLP_TRACES_TIMEOUT"};
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<support::testing::ScopedEnv>> env;
    // Clears the six variables first, so that a setting from the outer environment cannot change a
    // result; the case's own values go on top.
    for (const char* n : names) env.push_back(std::make_unique<support::testing::ScopedEnv>(n, nullptr));
    for (const auto& [k, v] : c.env) env.push_back(std::make_unique<support::testing::ScopedEnv>(k, v));
    std::vector<std::string> warnings;
    OTLPSettings got = OTLPSettingsFromEnvironment([&](const std::string& w) { warnings.push_back(w); });
    SCOPED_TRACE(c.endpoint + " " + std::to_string(c.timeoutMs));
    EXPECT_EQ(got.Endpoint, c.endpoint);
    EXPECT_EQ(got.Secure, c.secure);
    EXPECT_EQ(got.Headers, c.headers);
    EXPECT_EQ(got.Timeout.count(), c.timeoutMs);
    // Has to stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(warnings.size(), c.warnings.size()) << ::testing::PrintToString(warnings);
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos) << warnings[i];
      EXPECT_EQ(warnings[i].find("s3cret"), std::string::npos) << "a header value is never shown";
    }
  }
}

TEST(OTLPSettings, OTELTracesExporterPicksTheExporter) {
  // Null stands for an unset variable. Like an empty one or a name the code does not know, such as
  // "zipkin", it gives the fallback "stdout".
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "stdout"}, {"", "stdout"}, {"otlp", "grpc"}, {" OTLP ", "grpc"},
      {"console", "stdout"}, {"none", ""}, {"zipkin", "stdout"},
  };
  for (const auto& [value, want] : cases) {
    support::testing::ScopedEnv env("OTEL_TRACES_EXPORTER", value);
    EXPECT_EQ(ExporterFromEnvironment("stdout"), want) << (value ? value : "(unset)");
  }
}

// A TCP listener on 127.0.0.1 that takes connections (the kernel completes them) and never
// answers; closed, its port is one where nothing listens.
class SilentListener {
 public:
  // The port is left at 0, so the kernel picks a free one, and getsockname reads it back. listen
  // is enough for a client to connect; nothing calls accept.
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
  ~SilentListener() { Close(); }
  // Setting fd_ to -1 lets the destructor run after an explicit Close without closing the number
  // twice. port_ keeps its value, so a test can still aim at the closed port.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The ids have the lengths SpanData describes, 32 and 16 hex digits. Start and end are equal, a
// span of no length.
std::vector<SpanData> OneSpan() {
  SpanData s;
  s.Name = "Generator.Generate";
  s.Scope = "vantorel/generator";
  s.TraceID = std::string(32, 'a');
  s.SpanID = std::string(16, 'b');
  s.Start = s.End = std::chrono::system_clock::now();
  return {s};
}

TEST(OTLPExporter, ACollectorThatIsDownOrSilentCostsOneTimeOutThenSpansAreDropped) {
  using clock = std::chrono::steady_clock;
  SilentListener silent;
  SilentListener closed;
  // Closed before its port is used, so a connection there is refused instead of left waiting.
  closed.Close();
  struct Case {
    const char* name;
    int port;
    bool waits;  // the first call lasts the time-out
    const char* error;
  };
  const Case cases[] = {
      {"silent", silent.Port(), true, "no answer in time"},
      {"down", closed.Port(), false, "unavailable"},
  };
  const auto timeout = std::chrono::milliseconds(800);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OTLPSettings settings;
    settings.Endpoint = "127.0.0.1:" + std::to_string(c.port);
    settings.Timeout = timeout;
    // A new exporter for each case, because giving up on a collector is remembered by the
    // exporter, as the later calls below show.
    auto exporter = NewOTLPExporter(settings, {{"service.name", "test"}});
    auto batch = OneSpan();
    auto start = clock::now();
    support::Error first = exporter->ExportSpans(batch);
    auto took = clock::now() - start;
    ASSERT_TRUE(first);
    EXPECT_NE(first.Message().find(c.error), std::string::npos) << first.Message();
    EXPECT_NE(first.Message().find("later spans are dropped"), std::string::npos) << first.Message();
    EXPECT_NE(first.Message().find(settings.Endpoint), std::string::npos) << first.Message();
    if (c.waits) {
      // The 50 ms of slack put the lower limit at 750 ms; the upper one below is 2800 ms for both
      // cases. The refused connection has no lower limit.
      EXPECT_GE(took, timeout - std::chrono::milliseconds(50));
    }
    EXPECT_LT(took, timeout + std::chrono::seconds(2));
    // Later batches: dropped at once, with no second warning.
    start = clock::now();
    // No error comes back although nothing was delivered: the exporter gave its one warning in the
    // first call. Three calls together must take under 100 ms, which rules out another 800 ms
    // wait.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(exporter->ExportSpans(batch));
    EXPECT_LT(clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_FALSE(exporter->Shutdown());
    // After Shutdown an export is an error again, which sets a shut-down exporter apart from one
    // that is dropping spans.
    EXPECT_TRUE(exporter->ExportSpans(batch)) << "shut down";
  }
}

}  // namespace
}  // namespace generator::instrument

namespace generator::instrument {
namespace {

// Spans go to a collector elsewhere: credentials on the command line do not go with them.
TEST(InstrumentResource, CredentialsOnTheCommandLineAreMasked) {
  using Args = std::vector<std::string>;
  // The pairs cover a value in the next word, a value after '=', a name that merely contains a
  // listed word, as in "--github-access-token", and ordinary options left alone. In the last pair
  // "key-store" contains "key" but has no leading dash, and the final "--token" has nothing after
  // it to mask.
  const struct {
    Args in, out;
  } cases[] = {
      {{"vantorel", "lint", "openapi", "--token", "s3cr3t", "-s", "a.yaml"},
       {"vantorel", "lint", "openapi", "--token", "***", "-s", "a.yaml"}},
      {{"vantorel", "ci", "--github-access-token=ghp_x", "--api-key", "k", "--verbose"},
       {"vantorel", "ci", "--github-access-token=***", "--api-key", "***", "--verbose"}},
      {{"vantorel", "generate", "sdk", "--header", "Authorization: Bearer x", "--out", "o"},
       {"vantorel", "generate", "sdk", "--header", "***", "--out", "o"}},
      {{"vantorel", "run", "--target", "key-store", "--token"}, {"vantorel", "run", "--target", "key-store", "--token"}},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedArguments(c.in), c.out);
}

}  // namespace
}  // namespace generator::instrument
