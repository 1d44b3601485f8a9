// The document transforms against a peer bundler, and `Clean`'s growth along a chain.
//
// Inline and localize: the shared benchmark document's referencing variant is split into one
// file per component on disk (the root keeps its paths and `$ref`s the component files), and
// each side runs as a child process on the same root, alternating sides, best of three:
//   - our inline: load, `Inline` with removal of unused components, write JSON;
//   - our localize: load, `Localize` into a fresh folder, write the document there;
//   - the peer, `redocly bundle --dereferenced` and `redocly bundle`, from bench/peers (its
//     locked install); without it the two peer ratios print as not measured.
// Printed: `ratio inline/redocly: X` and `ratio localize/redocly: X` (targets at most 0.25).
//
// Clean: a document whose one operation reaches component 0 of a chain of component schemas,
// each referring to the next, beside as many unused ones, at n and 4n links. Printed:
// `ratio clean-chain-4x/1x: X`, the cost per component at 4n over that at n (target at most
// 1.5).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/document.h"
#include "bench/files.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/clean.h"
#include "openapi/openapi/inline.h"
#include "openapi/openapi/localize.h"
#include "openapi/openapi/openapi.h"
#include "support/testing/testdata.h"

namespace {

namespace oa = openapi::openapi;
namespace fs = std::filesystem;

using bench::ReadFile;
using bench::WriteFile;

std::shared_ptr<oa::OpenAPI> LoadOrDie(const std::string& text) {
  const oa::UnmarshalOption skip[] = {oa::WithSkipValidation()};
  auto loaded = oa::UnmarshalBytes({}, text, skip);
  if (!loaded || !loaded->first) {
    std::fprintf(stderr, "load failed\n");
    std::exit(1);
  }
  return loaded->first;
}

// The referencing document split into `dir`: every component in a file of its own, each
// `$ref` of the root and of the components pointing at its file. Gives the root's path.
fs::path Split(const bench::Tree& doc, const fs::path& dir) {
  bench::Tree root = doc;
  const bench::Tree components = root["components"];
  root.erase("components");
  auto fileOf = [](const std::string& kind, const std::string& name) { return kind + "/" + name + ".json"; };
  // "#/components/<kind>/<name>" written in a file one folder down, or in the root.
  std::function<void(bench::Tree&, bool)> rewrite = [&](bench::Tree& t, bool nested) {
    if (t.is_object()) {
      for (auto& [key, value] : t.items()) {
        if (key == "$ref" && value.is_string()) {
          const std::string ref = value.get<std::string>();
          const std::string prefix = "#/components/";
          if (ref.rfind(prefix, 0) == 0) {
            const std::string rest = ref.substr(prefix.size());
            const auto slash = rest.find('/');
            const std::string tail = rest.substr(slash + 1);
            const auto inside = tail.find('/');
            const std::string fragment = inside == std::string::npos ? "" : "#" + tail.substr(inside);
            value = (nested ? "../" : "") + fileOf(rest.substr(0, slash), tail.substr(0, inside)) + fragment;
          }
        } else {
          rewrite(value, nested);
        }
      }
    } else if (t.is_array()) {
      for (auto& value : t) rewrite(value, nested);
    }
  };
  rewrite(root, false);
  WriteFile(dir / "openapi.json", root.dump());
  for (auto& [kind, entries] : components.items()) {
    for (auto& [name, value] : entries.items()) {
      bench::Tree copy = value;
      rewrite(copy, true);
      WriteFile(dir / fileOf(kind, name), copy.dump());
    }
  }
  return dir / "openapi.json";
}

// The child processes: our side of each comparison, run as its own process like the peer.
int InlineChild(const std::string& root, const std::string& out) {
  auto doc = LoadOrDie(ReadFile(root));
  oa::InlineOptions o;
  o.ResolveOptions.TargetLocation = root;
  o.RemoveUnusedComponents = true;
  if (support::Error err = oa::Inline({}, doc.get(), o)) {
    std::fprintf(stderr, "inline: %s\n", err.Message().c_str());
    return 1;
  }
  std::ostringstream text;
  if (openapi::marshaller::Marshal({}, support::reflect::AnyRef::Of(*doc), text)) return 1;
  WriteFile(out, text.str());
  return 0;
}

int LocalizeChild(const std::string& root, const std::string& out) {
  auto doc = LoadOrDie(ReadFile(root));
  oa::LocalizeOptions o;
  o.DocumentLocation = root;
  o.TargetDirectory = out;
  if (support::Error err = oa::Localize({}, doc.get(), o)) {
    std::fprintf(stderr, "localize: %s\n", err.Message().c_str());
    return 1;
  }
  std::ostringstream text;
  if (openapi::marshaller::Marshal({}, support::reflect::AnyRef::Of(*doc), text)) return 1;
  WriteFile(fs::path(out) / "openapi.json", text.str());
  return 0;
}

// Wall seconds of one run of `argv`, or a negative value when it fails.
double RunSeconds(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The peer without telemetry, update notices or analytics (our side ignores these).
    for (const char* kv : {"REDOCLY_TELEMETRY=off", "REDOCLY_SUPPRESS_UPDATE_NOTICE=true", "SCARF_ANALYTICS=false",
                           "NO_UPDATE_NOTIFIER=1"})
      putenv(const_cast<char*>(kv));
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

// Best of three, the two sides alternating; the ratio ours/peer, or a note when a side failed.
void Compare(const char* what, const std::vector<std::string>& ours, const std::vector<std::string>& peer) {
  double best_ours = 1e9, best_peer = 1e9;
  for (int i = 0; i < 3; ++i) {
    const double a = RunSeconds(ours);
    const double b = peer.empty() ? -1 : RunSeconds(peer);
    if (a < 0) {
      std::printf("ratio %s/redocly: not measured (our side failed)\n", what);
      return;
    }
    best_ours = std::min(best_ours, a);
    if (b >= 0) best_peer = std::min(best_peer, b);
  }
  std::printf("%s: ours %.1f ms\n", what, best_ours * 1e3);
  if (best_peer >= 1e9) {
    std::printf("ratio %s/redocly: not measured (no peer in bench/peers)\n", what);
    return;
  }
  std::printf("%s: redocly %.1f ms\n", what, best_peer * 1e3);
  std::printf("ratio %s/redocly: %.3f (target at most 0.25)\n", what, best_ours / best_peer);
}

std::string ChainDocument(int n) {
  std::string text = "{\"openapi\":\"3.1.0\",\"info\":{\"title\":\"c\",\"version\":\"1\"},\"paths\":{\"/a\":{\"get\":{"
                     "\"parameters\":[{\"name\":\"q\",\"in\":\"query\",\"schema\":{\"$ref\":\"#/components/schemas/C0\"}}],"
                     "\"responses\":{\"200\":{\"description\":\"ok\"}}}}},\"components\":{\"schemas\":{";
  for (int i = 0; i < n; ++i) {
    const std::string next = i + 1 < n ? "{\"items\":{\"$ref\":\"#/components/schemas/C" + std::to_string(i + 1) + "\"}}"
                                       : std::string("{\"type\":\"string\"}");
    text += "\"C" + std::to_string(i) + "\":" + next + ",\"U" + std::to_string(i) + "\":{\"type\":\"string\"},";
  }
  text.back() = '}';
  return text + "}}";
}

double CleanSeconds(const std::string& text) {
  double best = 1e9;
  for (int r = 0; r < 3; ++r) {
    auto doc = LoadOrDie(text);
    best = std::min(best, bench::BestCpuSeconds([&] {
                      if (oa::Clean({}, doc.get())) std::abort();
                    },
                                                1));
  }
  return best;
}

void CleanChain(benchmark::State& state) {
  const std::string text = ChainDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = LoadOrDie(text);
    state.ResumeTiming();
    if (oa::Clean({}, doc.get())) std::abort();
  }
}
BENCHMARK(CleanChain)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  oa::RegisterTypes();
  if (argc == 4 && std::string(argv[1]) == "--inline-child") return InlineChild(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--localize-child") return LocalizeChild(argv[2], argv[3]);
  bench::KeepFreedMemory();
  const int rc = bench::RunWithSummary(argc, argv, {});

  const double c1 = CleanSeconds(ChainDocument(500)), c4 = CleanSeconds(ChainDocument(2000));
  std::printf("clean chain: 500 links %.2f ms, 2000 links %.2f ms\n", c1 * 1e3, c4 * 1e3);
  std::printf("ratio clean-chain-4x/1x: %.2f (target at most 1.5)\n", (c4 / 2000) / (c1 / 500));

  const fs::path work = fs::temp_directory_path() / ("transforms-" + std::to_string(getpid()));
  const fs::path peer = support::testing::SourceDir() / "bench" / "peers" / "node_modules" / ".bin" / "redocly";
  const bool havePeer = fs::exists(peer);
  std::vector<std::pair<std::string, std::string>> documents = {
      {"referencing", bench::ReferencingDocument(300).dump()}};
  for (const auto& d : bench::LargestOpenAPIDocuments()) {
    if (documents.size() == 4) break;
    documents.emplace_back(d.name, d.text);
  }
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const auto& [name, text] = documents[i];
    bench::Tree tree = bench::Tree::parse(text, nullptr, false);
    if (tree.is_discarded() || !tree.contains("components")) {
      std::printf("%s: not split (not JSON or no components)\n", name.c_str());
      continue;
    }
    const fs::path dir = work / std::to_string(i);
    const fs::path root = Split(tree, dir / "src");
    std::printf("== %s\n", name.c_str());
    std::vector<std::string> peerInline, peerBundle;
    if (havePeer) {
      peerInline = {peer.string(), "bundle", "--dereferenced", root.string(), "-o", (dir / "peer-inline.json").string()};
      peerBundle = {peer.string(), "bundle", root.string(), "-o", (dir / "peer-bundle.json").string()};
    }
    Compare("inline", {SelfPath(), "--inline-child", root.string(), (dir / "inline.json").string()}, peerInline);
    Compare("localize", {SelfPath(), "--localize-child", root.string(), (dir / "localized").string()}, peerBundle);
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return rc;
}
