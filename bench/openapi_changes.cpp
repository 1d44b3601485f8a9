// The change analysis (`GetChanges`: reading both files, the three document parses it makes,
// the comparison and the summary) of the shared benchmark document (bench/document.h) against
// an edited copy, against loading both documents without validation, both measured in this run.
//
// Printed: `ratio changes/load: X` (target at most 3), then for each edit a line
// `changes: edit=NAME total=N breaking=B` with the summary's counts. With VANTOREL_BENCH_OUT set
// to a folder, the removed-operation pair's summary and HTML report are written there as
// changes.md and changes.html.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/document.h"
#include "bench/summary.h"
#include "core/changes/changes.h"
#include "core/changes/html-report/html_report.h"
#include "core/changes/summary.h"
#include "core/openapi/openapi.h"
#include "support/context.h"

namespace {

namespace ch = core::changes;
namespace stdfs = std::filesystem;

// The base and the edited copies are built with this same count, so they differ only by the edit
// made.
constexpr int kPaths = 1500;

// The indent of 2 matches the dump in Edits; a different one there would make the texts differ in
// more than the edit.
std::string BaseText() { return bench::Document(kPaths).dump(2); }

// `name` goes into the printed line and also selects the pair whose reports are written; `text` is
// the whole edited document, not a patch.
struct Edit {
  std::string name;
  std::string text;
};

// The order matters at the front: main takes element 0 as the pair it times, so the removed
// operation has to stay first.
std::vector<Edit> Edits() {
  const std::string key = "/pets/7/{id}";
  // Builds a new document for each call, so edits never add up, and hands the callback a reference
  // to the path item, whose changes then show in the dump.
  auto edited = [&](auto change) {
    bench::Tree doc = bench::Document(kPaths);
    change(doc["paths"][key]);
    return doc.dump(2);
  };
  // The two parameter edits share this shape and differ only in the `required` flag, so any
  // difference in their breaking counts comes from that flag.
  auto param = [](bool required) {
    return bench::Tree{{"name", "extra"}, {"in", "query"}, {"required", required}, {"schema", {{"type", "string"}}}};
  };
  return {
      {"removed-operation", edited([](bench::Tree& item) { item.erase("delete"); })},
      {"added-required-parameter", edited([&](bench::Tree& item) { item["get"]["parameters"].push_back(param(true)); })},
      {"changed-type", edited([](bench::Tree& item) {
         item["get"]["responses"]["200"]["content"]["application/json"]["schema"]["properties"]["field_0"]["type"] =
             "boolean";
       })},
      {"added-optional-parameter",
       edited([&](bench::Tree& item) { item["get"]["parameters"].push_back(param(false)); })},
      {"description", edited([](bench::Tree& item) { item["get"]["responses"]["404"]["description"] = "Gone"; })},
      {"unchanged", BaseText()},
  };
}

// The stream is a temporary that is destroyed at the end of its statement, so the file is flushed
// and closed before the path is returned. An existing file is truncated, which lets main reuse one
// name.
std::string Write(const stdfs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  benchmark::Initialize(&argc, argv);
  // The process id keeps runs going on at the same time out of each other's folder.
  const stdfs::path dir = stdfs::temp_directory_path() / ("bench-changes-" + std::to_string(::getpid()));
  stdfs::create_directories(dir);
  const std::string baseText = BaseText();
  const std::string base = Write(dir / "base.json", baseText);
  const std::vector<Edit> edits = Edits();

  // The ratio on the removed-operation pair, timed in alternation by CPU time.
  const std::string modified = Write(dir / "modified.json", edits[0].text);
  // Start values far above any real time in seconds, so the first round replaces them.
  double changes = 1e9, load = 1e9;
  for (int i = 0; i < 3; ++i) {
    load = std::min(load, bench::BestCpuSeconds(
                              [&] {
                                // Parses the texts already in memory, so the load figure holds no
                                // file reading, while GetChanges is given paths.
                                auto a = core::openapi::Load({}, baseText);
                                auto b = core::openapi::Load({}, edits[0].text);
                                if (!a || !b) std::abort();
                                benchmark::DoNotOptimize(a);
                                benchmark::DoNotOptimize(b);
                              },
                              1));
    changes = std::min(changes, bench::BestCpuSeconds(
                                    [&] {
                                      // The summary belongs to the timed work; an error aborts,
                                      // since the time of a failed comparison would mean nothing.
                                      auto got = ch::GetChanges({}, base, modified, {});
                                      if (!got.second.empty()) std::abort();
                                      auto details = ch::GetSummaryDetails(got.first);
                                      benchmark::DoNotOptimize(details);
                                    },
                                    1));
  }
  std::printf("document: %.1f MB; load both %.1f ms, changes %.1f ms\n", static_cast<double>(baseText.size()) / 1e6,
              load * 1e3, changes * 1e3);
  // Both are best times in seconds: a load of 0.200 and changes of 0.500 print 2.50.
  std::printf("ratio changes/load: %.2f (target at most 3)\n", changes / load);

  for (const Edit& e : edits) {
    // Overwrites the file the timing used, which is finished by now.
    const std::string path = Write(dir / "modified.json", e.text);
    auto [commits, errs] = ch::GetChanges({}, base, path, {});
    // Here a failing edit is reported and the others still run, unlike in the timed part.
    if (!errs.empty()) {
      std::printf("changes: edit=%s failed: %s\n", e.name.c_str(), errs.front().Message().c_str());
      continue;
    }
    auto details = ch::GetSummaryDetails(commits);
    long total = 0, breaking = 0;
    // Without details both counts stay 0 and the line is still printed.
    if (details) {
      for (const auto& row : details->Rows) {
        // Cells are text, with the total in column 1 and breaking in column 2. Rows holding 5 and
        // 2, then 3 and 0, give total=8 breaking=2. A missing or non-numeric cell throws.
        total += std::stol(row.at(1));
        breaking += std::stol(row.at(2));
      }
    }
    std::printf("changes: edit=%s total=%ld breaking=%ld\n", e.name.c_str(), total, breaking);
    const char* out = std::getenv("VANTOREL_BENCH_OUT");
    // An empty variable counts as unset. The name must match the one in Edits, or no report is
    // written.
    if (out != nullptr && *out != '\0' && e.name == "removed-operation" && details) {
      stdfs::create_directories(out);
      Write(stdfs::path(out) / "changes.md", details->Text);
      auto report = ch::html_report::NewHTMLReport(false, std::chrono::system_clock::now(), commits);
      Write(stdfs::path(out) / "changes.html", report->GenerateReport(false));
    }
  }
  // With an error code passed, a failed removal does not throw, so cleaning up cannot change the
  // exit status.
  std::error_code ec;
  stdfs::remove_all(dir, ec);
  benchmark::Shutdown();
  return 0;
}
