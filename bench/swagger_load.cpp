// Loading and validating Swagger 2.0 documents (the petstore examples of the shared test data),
// against the YAML tree parse of the same bytes, both measured in the same run.
//
// Printed, per document: `ratio swagger-load/parse: X` (target at most 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "openapi/swagger/swagger.h"
#include "support/context.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

struct Document {
  std::string name;
  std::string text;
};

std::vector<Document> Documents() {
  std::vector<Document> out;
  const auto root = support::testing::SharedTestdata() / "oas-examples" / "2.0";
  for (const char* dir : {"yaml", "json"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root / dir, ec)) {
      if (entry.path().filename().string().rfind("petstore", 0) != 0) continue;
      std::ifstream in(entry.path());
      std::stringstream s;
      s << in.rdbuf();
      out.push_back({std::string(dir) + "/" + entry.path().filename().string(), s.str()});
    }
  }
  std::sort(out.begin(), out.end(), [](const Document& a, const Document& b) { return a.name < b.name; });
  return out;
}

void Load(const std::string& text) {
  std::istringstream in(text);
  auto loaded = openapi::swagger::Unmarshal(support::Context(), in);
  if (!loaded || !loaded->second.empty()) std::abort();
  benchmark::DoNotOptimize(loaded);
}

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  openapi::swagger::RegisterTypes();
  const std::vector<Document> docs = Documents();
  if (docs.empty()) {
    std::printf("no Swagger documents found under the shared test data\n");
    return 1;
  }
  for (const auto& d : docs) {
    benchmark::RegisterBenchmark(("Parse/" + d.name).c_str(), [text = d.text](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(support::yaml::Parse(text));
    });
    benchmark::RegisterBenchmark(("Load/" + d.name).c_str(), [text = d.text](benchmark::State& state) {
      for (auto _ : state) Load(text);
    });
  }
  std::vector<bench::Ratio> ratios;
  for (const auto& d : docs) ratios.push_back({"Load/" + d.name, "Parse/" + d.name});
  const int rc = bench::RunWithSummary(argc, argv, ratios);
  // Timed in alternation, by CPU time, so that a machine whose speed drifts slows both alike.
  for (const auto& d : docs) {
    double parse = 1e9, load = 1e9;
    for (int i = 0; i < 5; ++i) {
      parse = std::min(parse, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(support::yaml::Parse(d.text)); }, 20));
      load = std::min(load, bench::BestCpuSeconds([&] { Load(d.text); }, 20));
    }
    std::printf("%s: ratio swagger-load/parse: %.2f (target at most 3)\n", d.name.c_str(), load / parse);
  }
  return rc;
}
