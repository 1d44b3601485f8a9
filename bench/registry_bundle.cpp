// Packing a bundle: the shared benchmark document (bench/api_yaml.h, 2000 paths) is staged in a
// fresh in-memory tree with `Localize`, then each iteration packs a copy of that tree as a bundle
// image tagged "latest" (`BuildOCIImage`: the zip layer, the manifest, the image layout written
// back under "/oci"), against deflating and hashing (SHA-256) the same staged bytes.
//
// Printed after the table:
//   ratio bundle-build/deflate: X      (target: at most 2)
//   bundle: layer=sha256:... manifest=sha256:...
// With VANTOREL_BENCH_OCI_OUT set to a folder, the layout's files (oci-layout, index.json,
// blobs/) are written there for outside tools.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/api_yaml.h"
#include "bench/summary.h"
#include "core/bundler/adapters.h"
#include "core/bundler/oci.h"
#include "core/bundler/pipeline.h"
#include "core/fsextras/memfs.h"
#include "core/log/log.h"
#include "support/hash/sha256.h"
#include "support/oci/content.h"

namespace {

namespace bu = core::bundler;
namespace fx = core::fsextras;

struct StagedFile {
  std::string path;  // empty content and a trailing "/" for a directory
  std::string content;
  fx::FileMode mode;
};

// The staged tree, listed once.
std::vector<StagedFile>& Staged() {
  static std::vector<StagedFile> files;
  return files;
}

void List(const fx::MemFS& fs, const std::string& dir, std::vector<StagedFile>& out) {
  auto entries = fs.ReadDir(dir);
  if (!entries) return;
  for (const auto& e : *entries) {
    std::string path = dir == "." ? e.Name : dir + "/" + e.Name;
    if (e.IsDir()) {
      out.push_back({path + "/", "", 0});
      List(fs, path, out);
    } else {
      out.push_back({path, *fs.ReadFile(path), e.Mode & fx::kModePerm});
    }
  }
}

bool Stage() {
  char tmpl[] = "/tmp/vantorel-bench-bundle-XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  std::string doc = std::string(tmpl) + "/openapi.yaml";
  std::ofstream(doc) << bench::ApiYaml(2000);
  auto mem = fx::NewMemFS();
  bu::Pipeline p(core::log::DiscardLogger());
  auto root = p.Localize({}, *mem, doc, "");
  std::filesystem::remove_all(tmpl);
  if (!root) {
    std::fprintf(stderr, "localize: %s\n", root.error().Message().c_str());
    return false;
  }
  List(*mem, ".", Staged());
  return true;
}

std::shared_ptr<fx::MemFS> Copy() {
  auto mem = fx::NewMemFS();
  for (const StagedFile& f : Staged()) {
    if (f.path.ends_with('/')) {
      (void)mem->MkdirAll(f.path);
    } else {
      (void)mem->WriteBytes(f.path, f.content, f.mode);
    }
  }
  return mem;
}

bu::OCIBuildOptions Options() {
  bu::OCIBuildOptions o{.Tags = {"latest"}, .MediaType = std::string(bu::kOpenAPIBundleMediaType)};
  o.Annotations.BundleRoot = "openapi/bundle/openapi.yaml";
  return o;
}

void BundleBuild(benchmark::State& state) {
  bu::Pipeline p(core::log::DiscardLogger());
  for (auto _ : state) {
    state.PauseTiming();
    auto mem = Copy();
    bu::ReadWriteFS rw(mem, mem);
    state.ResumeTiming();
    if (auto err = p.BuildOCIImage({}, rw, Options())) {
      state.SkipWithError(err.Message().c_str());
      return;
    }
  }
}

void DeflateSha256(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t total = 0;
    for (const StagedFile& f : Staged()) {
      if (f.content.empty()) continue;
      z_stream zs{};
      deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      std::string out(deflateBound(&zs, static_cast<uLong>(f.content.size())), '\0');
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(f.content.data()));
      zs.avail_in = static_cast<uInt>(f.content.size());
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = static_cast<uInt>(out.size());
      deflate(&zs, Z_FINISH);
      out.resize(zs.total_out);
      deflateEnd(&zs);
      auto digest = support::hash::Sha256Hex(out);
      benchmark::DoNotOptimize(digest);
      total += out.size();
    }
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BundleBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(DeflateSha256)->Unit(benchmark::kMillisecond);

// Builds once more, prints the digests and writes the layout out when asked.
int Report() {
  auto mem = Copy();
  bu::ReadWriteFS rw(mem, mem);
  bu::Pipeline p(core::log::DiscardLogger());
  if (auto err = p.BuildOCIImage({}, rw, Options())) {
    std::fprintf(stderr, "build: %s\n", err.Message().c_str());
    return 1;
  }
  auto index = support::oci::DecodeIndex(*mem->ReadFile("/oci/index.json"));
  if (!index || index->Manifests.empty()) return 1;
  const auto& desc = index->Manifests[0];
  auto manifest = support::oci::DecodeManifest(*mem->ReadFile("/oci/blobs/sha256/" + desc.Digest.substr(7)));
  if (!manifest || manifest->Layers.empty()) return 1;
  std::printf("bundle: layer=%s manifest=%s\n", manifest->Layers[0].Digest.c_str(), desc.Digest.c_str());
  if (const char* out = std::getenv("VANTOREL_BENCH_OCI_OUT"); out && *out) {
    std::vector<StagedFile> layout;
    List(*mem, "oci", layout);
    for (const StagedFile& f : layout) {
      std::filesystem::path target = std::filesystem::path(out) / f.path.substr(4);
      if (f.path.ends_with('/')) {
        std::filesystem::create_directories(target);
      } else {
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << f.content;
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  if (!Stage()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double build = reporter.Time("BundleBuild"), base = reporter.Time("DeflateSha256");
  if (build > 0 && base > 0) {
    std::printf("ratio bundle-build/deflate: %.3g\n", build / base);
  } else {
    std::printf("ratio bundle-build/deflate: not measured\n");
  }
  return Report();
}
