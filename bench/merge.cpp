// Merging documents, each side as a process, and how the merge grows with its inputs.
//
//   bench_merge          (run from the source tree, after `make demo` built build/release/vantorel)
//
// 1. The three largest OpenAPI 3.x documents of the corpus (bench/openapi_documents.h; `make
//    corpus` installs it), each split by path into four documents that keep everything else
//    (so their components meet again in the merge) and takes the title "partN". Each run is one
//    process: ours is `vantorel merge -s P1 .. -s P4 -o OUT.yaml`, the peer `redocly join P1 ..
//    P4 --prefix-components-with-info-prop title --prefix-tags-with-info-prop title -o OUT.yaml`
//    from bench/peers (`npm ci --ignore-scripts` there; without the prefixes it refuses the
//    shared tags and components). Sides alternate, best of three wall times:
//      ratio merge/redocly-join: X
// 2. Copies of one document merged in process with disjoint namespaces, 8 copies against 2
//    (best of three by CPU time), time per input:
//      ratio merge-8x/2x: Y
//    On the largest corpus document, or on the largest example document of the shared test
//    data when the corpus is absent.
// Without the corpus, the peer or our executable the comparison prints why and no ratio.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "cli/pkg/merge/merge.h"
#include "support/context.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace fs = std::filesystem;
namespace y = support::yaml;

// Wall seconds of `argv` run with its output discarded; absent when it did not exit with 0.
std::optional<double> Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0) _exit(127);
    dup2(null, 1);
    dup2(null, 2);
    putenv(const_cast<char*>("REDOCLY_TELEMETRY=off"));
    putenv(const_cast<char*>("REDOCLY_SUPPRESS_UPDATE_NOTICE=true"));
    putenv(const_cast<char*>("NODE_OPTIONS=--max-old-space-size=8192"));
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The document split into four by path (path i goes to part i % 4), written as YAML into
// `dir`; the paths of the parts.
std::vector<std::string> Split(const std::string& text, const std::string& dir) {
  auto tree = y::Parse(text);
  if (!tree || (*tree)->Content.empty()) return {};
  const y::NodePtr root = (*tree)->Content[0];
  std::vector<std::string> parts;
  for (int part = 0; part < 4; ++part) {
    y::Node copy = *root;
    for (std::size_t i = 0; i + 1 < copy.Content.size(); i += 2) {
      if (copy.Content[i]->Value == "info") {
        // Each part its own title, which the peer's prefixes are made of.
        auto info = std::make_shared<y::Node>(*copy.Content[i + 1]);
        for (std::size_t k = 0; k + 1 < info->Content.size(); k += 2)
          if (info->Content[k]->Value == "title") {
            auto title = std::make_shared<y::Node>(*info->Content[k + 1]);
            title->Value = "part" + std::to_string(part);
            info->Content[k + 1] = title;
          }
        copy.Content[i + 1] = info;
      }
      if (copy.Content[i]->Value != "paths") continue;
      auto paths = std::make_shared<y::Node>(*copy.Content[i + 1]);
      std::vector<y::NodePtr> kept;
      for (std::size_t k = 0; k + 1 < paths->Content.size(); k += 2)
        if (static_cast<int>((k / 2) % 4) == part) kept.insert(kept.end(), {paths->Content[k], paths->Content[k + 1]});
      paths->Content = std::move(kept);
      copy.Content[i + 1] = paths;
    }
    auto emitted = y::Emit(copy);
    if (!emitted) return {};
    const std::string path = dir + "/part" + std::to_string(part) + ".yaml";
    if (support::fs::OS().WriteFile(path, *emitted)) return {};
    parts.push_back(path);
  }
  return parts;
}

void Ratio(const char* what, std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) std::printf("ratio %s: not measured\n", what);
  else std::printf("ratio %s: %.4f\n", what, *a / *b);
}

// CPU seconds per input of merging `copies` copies of the document at `path` with namespaces.
std::optional<double> PerInput(const std::string& path, int copies, const std::string& out) {
  std::vector<cli::merge::MergeInput> inputs;
  for (int i = 0; i < copies; ++i) inputs.push_back({path, "ns" + std::to_string(i)});
  bool failed = false;
  const double best = bench::BestCpuSeconds(
      [&] {
        if (support::Error err = cli::merge::MergeOpenAPIDocumentsWithNamespaces(support::Context(), inputs, out, true)) {
          std::fprintf(stderr, "merge: %s\n", err.Message().c_str());
          failed = true;
        }
      },
      3);
  if (failed) return std::nullopt;
  return best / copies;
}

}  // namespace

int main() {
  const fs::path source = support::testing::SourceDir();
  auto dir = support::fs::OS().MkdirTemp("", "bench-merge-*");
  if (!dir) return 1;
  auto documents = bench::LargestOpenAPIDocuments();
  if (documents.size() > 3) documents.resize(3);

  const std::string ours = (source / "build" / "release" / "vantorel").string();
  const std::string redocly = (source / "bench" / "peers" / "node_modules" / ".bin" / "redocly").string();
  if (documents.empty()) {
    std::printf("merge: the corpus is not installed (run `make corpus`); ratio merge/redocly-join: not measured\n");
  } else if (!fs::exists(ours) || !fs::exists(redocly)) {
    std::printf("merge: %s or %s is missing (run `make demo`, and `npm ci --ignore-scripts` in bench/peers); "
                "ratio merge/redocly-join: not measured\n", ours.c_str(), redocly.c_str());
  } else {
    std::optional<double> total_ours = 0.0, total_peer = 0.0;
    for (const auto& doc : documents) {
      std::vector<std::string> parts = Split(doc.text, *dir);
      if (parts.empty()) {
        std::printf("%s: cannot split\n", doc.name.c_str());
        continue;
      }
      std::vector<std::string> a = {ours, "merge"}, b = {redocly, "join"};
      for (const auto& p : parts) a.insert(a.end(), {"-s", p});
      b.insert(b.end(), parts.begin(), parts.end());
      a.insert(a.end(), {"-o", *dir + "/ours.yaml"});
      // The peer refuses tags and components that several inputs share unless it prefixes them.
      b.insert(b.end(), {"--prefix-components-with-info-prop", "title", "--prefix-tags-with-info-prop", "title", "-o",
                         *dir + "/theirs.yaml"});
      std::optional<double> best_a, best_b;
      for (int run = 0; run < 3; ++run) {
        if (auto t = Spawn(a)) best_a = best_a ? std::min(*best_a, *t) : *t;
        if (auto t = Spawn(b)) best_b = best_b ? std::min(*best_b, *t) : *t;
      }
      std::printf("%s: merge %s s, redocly join %s s\n", doc.name.c_str(),
                  best_a ? std::to_string(*best_a).c_str() : "failed", best_b ? std::to_string(*best_b).c_str() : "failed");
      if (total_ours && best_a) *total_ours += *best_a;
      else total_ours.reset();
      if (total_peer && best_b) *total_peer += *best_b;
      else total_peer.reset();
    }
    Ratio("merge/redocly-join", total_ours, total_peer);
  }

  std::string sample = *dir + "/sample.yaml";
  if (!documents.empty()) {
    if (support::fs::OS().WriteFile(sample, documents.front().text)) return 1;
  } else {
    const fs::path examples = support::testing::SharedSuite("oas-examples");
    sample = examples.empty() ? std::string() : (examples / "3.0" / "yaml" / "star-trek.yaml").string();
    std::printf("merge-8x/2x on %s (the corpus is absent)\n", sample.c_str());
  }
  if (sample.empty()) {
    std::printf("ratio merge-8x/2x: not measured\n");
  } else {
    const auto two = PerInput(sample, 2, *dir + "/two.yaml");
    const auto eight = PerInput(sample, 8, *dir + "/eight.yaml");
    if (two && eight) std::printf("merge 2x: %.4f s per input, 8x: %.4f s per input\n", *two, *eight);
    Ratio("merge-8x/2x", eight, two);
  }
  (void)support::fs::OS().RemoveAll(*dir);
  return 0;
}
