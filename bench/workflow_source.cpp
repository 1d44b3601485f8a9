// The source stage of a workflow run against the same work done step by step.
//
//   bench_workflow_source [paths]
//
// The shared benchmark document (bench/document.h, 300 paths) split by path into three inputs
// makes one source with one overlay, one `filterOperations` transform and lint. One side is
// `RunSource` of a fresh runner (merge, overlay, Swagger check, transform, write to the output,
// lint, diagnosis); the other calls the same merge, overlay, transform and lint directly on the
// same files. Best of five wall times each:
//   ratio source-stage/steps: X
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/document.h"
#include "bench/summary.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/workflow.h"
#include "cli/internal/validation/validation.h"
#include "cli/pkg/merge/merge.h"
#include "cli/pkg/overlay/overlay.h"
#include "cli/pkg/transform/transform.h"
#include "core/events/keys.h"

namespace {

namespace stdfs = std::filesystem;

void Write(const std::string& path, const std::string& text) {
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  // The number of paths of the document (300 unless given; sanitizer builds use fewer).
  const int paths = argc > 1 ? std::atoi(argv[1]) : 300;
  char tmpl[] = "/tmp/bench-workflow-source-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  setenv("HOME", (dir + "/home").c_str(), 1);

  // Three inputs, one overlay, a filter that keeps every second operation.
  const bench::Tree doc = bench::Document(paths);
  std::vector<bench::Tree> parts(3, doc);
  for (int p = 0; p < 3; ++p) {
    parts[p]["info"]["title"] = "part" + std::to_string(p);
    parts[p]["paths"] = bench::Tree::object();
  }
  int i = 0;
  std::string keep;
  for (const auto& [path, item] : doc["paths"].items()) {
    parts[i % 3]["paths"][path] = item;
    for (const auto& [method, op] : item.items()) {
      if (i % 2 == 0) keep += (keep.empty() ? "" : ",") + op["operationId"].get<std::string>();
    }
    ++i;
  }
  for (int p = 0; p < 3; ++p) Write(dir + "/part" + std::to_string(p) + ".json", parts[p].dump(2));
  Write(dir + "/title.overlay.yaml",
        "overlay: 1.0.0\ninfo:\n  title: retitle\n  version: 0.0.1\nactions:\n"
        "  - target: $.info\n    update:\n      title: Merged API\n");
  Write(dir + "/.vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: part0.json\n"
        "      - location: part1.json\n      - location: part2.json\n    overlays:\n"
        "      - location: title.overlay.yaml\n    transformations:\n      - filterOperations:\n"
        "          operations: " + keep + "\n          include: true\n    output: out/api.yaml\n"
        "targets: {}\n");
  stdfs::current_path(dir);

  const support::Context ctx = support::WithValue(cli::log::WithLogger(support::Context(), cli::log::NewNoop()),
                                                  core::events::VersionContextKey, std::string("0.0.1"));
  bool ok = true;
  const double stage = bench::BestWallSeconds(
      [&] {
        auto w = cli::run::NewWorkflow(ctx, {cli::run::WithSkipSnapshot(true), cli::run::WithSkipGenerateLintReport()});
        if (!w) {
          ok = false;
          return;
        }
        auto out = (*w)->RunSource(ctx, (*w)->RootStep, "api", "", "");
        if (out.Err) {
          std::fprintf(stderr, "source stage failed: %s\n", out.Err.Message().c_str());
          ok = false;
        }
        (*w)->Cleanup();
      },
      5);

  const std::string tmp = dir + "/direct";
  stdfs::create_directories(tmp);
  const std::vector<std::string> ops = [&] {
    std::vector<std::string> v;
    std::stringstream s(keep);
    for (std::string id; std::getline(s, id, ',');) v.push_back(id);
    return v;
  }();
  const double steps = bench::BestWallSeconds(
      [&] {
        if (cli::merge::MergeOpenAPIDocuments(ctx, {dir + "/part0.json", dir + "/part1.json", dir + "/part2.json"},
                                              tmp + "/merged.yaml")) {
          ok = false;
          return;
        }
        std::ostringstream overlaid;
        if (cli::overlay::Apply(tmp + "/merged.yaml", dir + "/title.overlay.yaml", true, overlaid, false).second) {
          ok = false;
          return;
        }
        Write(tmp + "/overlaid.yaml", overlaid.str());
        std::istringstream in(overlaid.str());
        std::ostringstream filtered;
        if (cli::transform::FilterOperationsFromReader(ctx, in, tmp + "/overlaid.yaml", ops, true, filtered, true)) {
          ok = false;
          return;
        }
        Write(tmp + "/filtered.yaml", filtered.str());
        const std::string bytes = Read(tmp + "/filtered.yaml");
        auto lint = cli::validation::Validate(
            ctx, {.Schema = bytes, .SchemaPath = tmp + "/filtered.yaml", .Ruleset = "vantorel-generation",
                  .WorkingDir = dir, .SkipReport = true, .Target = ""},
            cli::log::NewNoop());
        if (!lint) ok = false;
      },
      5);
  stdfs::current_path("/");
  stdfs::remove_all(dir);
  if (!ok) {
    std::printf("ratio source-stage/steps: not measured (a side failed)\n");
    return 1;
  }
  std::printf("source stage: %.3f s, steps: %.3f s\n", stage, steps);
  std::printf("ratio source-stage/steps: %.2f\n", stage / steps);
  return 0;
}
