#include "generator/internal/instrument/instrument.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fs/fs.h"
#include "support/testing/env.h"

namespace generator::instrument {
namespace {

namespace fs = support::fs;
using nlohmann::json;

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
      {"grpc", "grpc: exporter not available in this build"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    auto made = exporterFromURI(support::Context(), c.uri);
    if (!c.error) {
      EXPECT_TRUE(made) << made.error().Message();
    } else {
      ASSERT_FALSE(made);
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
    ScopedSpan outer(tracer.get(), "Generator.Generate");
    {
      ScopedSpan inner(tracer.get(), "Generator.testTarget");
      inner.RecordError(support::New("tests failed"));
    }
  }
  ScopedSpan none(nullptr, "no tracer, no span");
  (*shutdown)(support::Context());
  {
    ScopedSpan after(tracer.get(), "after shutdown: dropped");
  }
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
  ASSERT_EQ(::symlink((*dir + "/target").c_str(), (*dir + "/trace.jsonl").c_str()), 0);
  auto made = exporterFromURI(support::Context(), "file://" + *dir + "/trace.jsonl");
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().Message().find("failed to open file"), std::string::npos) << made.error().Message();
  EXPECT_EQ(*fs::OS().ReadFile(*dir + "/target"), "keep");
  (void)fs::OS().RemoveAll(*dir);
}

}  // namespace
}  // namespace generator::instrument
