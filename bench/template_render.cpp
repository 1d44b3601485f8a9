// The template engine's text templates and start-up:
// - executing 1,000 fixture templates (no inline blocks) over host records, against the same
//   templates over the same data (as JSON) in a program over the Go distribution's text/template
//   run in this bench (both sides' process CPU time for the executions alone, parsing excluded):
//   "ratio template-exec/go";
// - the first target template engine of the process (Underscore, faker, jsonpointer, the
//   engine fixture tree's main.ts with its included script, read from the packed tree whose
//   scripts the build transpiled) against a later one: "ratio cold-init/warm-init", with the
//   number of compiler runs the engines caused ("transpiler compiles", 0 when every script
//   came from the build's table). Each is measured in a fresh process (this executable with
//   --engine-start), five times, keeping the least time of each. The script engine's own
//   start-up, once per process and before any runtime (its parent runtime parses the engine's
//   built-in code; the runtime that compiles scripts for all others starts), is measured apart
//   by starting one bare runtime and compiling one expression first; the ratio that includes
//   it is printed too.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bench/summary.h"
#include "generator/pkg/jstemplate/engine.h"
#include "generator/pkg/jstemplate/tree_fs.h"
#include "generator/pkg/templates/filesystem.h"
#include "generator/pkg/templates/tree.h"
#include "support/fs/fs.h"
#include "support/js/transpiler.h"
#include "support/reflect/reflect.h"
#include "templating/engine.h"
#include "templating/internal/texttemplate/oracle.h"
#include "templating/internal/texttemplate/texttemplate.h"
#include "templating/internal/vm/vm.h"

// generator/pkg/jstemplate/testdata/tree, packed and transpiled for this bench (bench/CMakeLists.txt).
extern "C" {
extern const char vantorel_bench_fixture_tgz[];
extern const char vantorel_bench_fixture_tgz_end[];
extern const char vantorel_bench_transpiled[];
extern const char vantorel_bench_transpiled_end[];
}

namespace benchrec {
struct Param;
VANTOREL_DECLARE(Param);
struct Param {
  std::string Name, Type;
  bool Required = false;
};
struct Operation;
VANTOREL_DECLARE(Operation);
struct Operation {
  std::string OperationID, Method, Path, Summary;
  bool Deprecated = false;
  std::vector<Param> Params;
  std::vector<std::string> Tags;
};
struct SdkInfo;
VANTOREL_DECLARE(SdkInfo);
struct SdkInfo {
  std::string Title, Version;
};
struct Sdk;
VANTOREL_DECLARE(Sdk);
struct Sdk {
  SdkInfo Info;
  std::vector<Operation> Operations;
};
VANTOREL_RECORD(Param, "bench.Param", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(Required, ""));
VANTOREL_RECORD(Operation, "bench.Operation", VANTOREL_FIELD(OperationID, ""), VANTOREL_FIELD(Method, ""),
                VANTOREL_FIELD(Path, ""), VANTOREL_FIELD(Summary, ""), VANTOREL_FIELD(Deprecated, ""),
                VANTOREL_FIELD(Params, ""), VANTOREL_FIELD(Tags, ""));
VANTOREL_RECORD(SdkInfo, "bench.Info", VANTOREL_FIELD(Title, ""), VANTOREL_FIELD(Version, ""));
VANTOREL_RECORD(Sdk, "bench.Sdk", VANTOREL_FIELD(Info, ""), VANTOREL_FIELD(Operations, ""));
}  // namespace benchrec

namespace {
namespace tt = templating::texttemplate;

std::shared_ptr<benchrec::Sdk> MakeSdk() {
  auto sdk = std::make_shared<benchrec::Sdk>();
  sdk->Info = {"Pet Store <API>", "1.2.3"};
  const char* methods[] = {"GET", "POST", "PUT", "DELETE"};
  for (int i = 0; i < 40; ++i) {
    benchrec::Operation op;
    op.OperationID = "operation" + std::to_string(i);
    op.Method = methods[i % 4];
    op.Path = "/pets/{id}/items/" + std::to_string(i);
    op.Summary = "Does thing " + std::to_string(i) + " & more";
    op.Deprecated = i % 7 == 0;
    for (int p = 0; p < 4; ++p) op.Params.push_back({"param" + std::to_string(p), p % 2 ? "string" : "int64", p == 0});
    op.Tags = {"pets", "tag" + std::to_string(i % 5)};
    sdk->Operations.push_back(std::move(op));
  }
  return sdk;
}

nlohmann::json ToJSON(const benchrec::Sdk& sdk) {
  nlohmann::json ops = nlohmann::json::array();
  for (const auto& op : sdk.Operations) {
    nlohmann::json params = nlohmann::json::array();
    for (const auto& p : op.Params) params.push_back({{"Name", p.Name}, {"Type", p.Type}, {"Required", p.Required}});
    ops.push_back({{"OperationID", op.OperationID}, {"Method", op.Method}, {"Path", op.Path}, {"Summary", op.Summary},
                   {"Deprecated", op.Deprecated}, {"Params", params}, {"Tags", op.Tags}});
  }
  return {{"Info", {{"Title", sdk.Info.Title}, {"Version", sdk.Info.Version}}}, {"Operations", ops}};
}

const char* const kBodies[] = {
    "{{range .Operations}}func {{.OperationID}}({{range $i, $p := .Params}}{{if $i}}, {{end}}{{$p.Name}} {{$p.Type}}{{end}}) // {{.Method}} {{.Path}}\n{{end}}",
    "{{range $op := .Operations}}{{if eq $op.Method \"GET\"}}get {{$op.OperationID}}{{else if eq $op.Method \"POST\"}}create {{$op.OperationID}}{{else}}other {{$op.OperationID}}{{end}}\n{{end}}",
    "{{with .Info}}{{.Title}} v{{.Version}}{{end}}\n{{range .Operations}}{{range .Params}}{{if .Required}}{{.Name}}!{{else}}{{.Name}}?{{end}} {{end}}\n{{end}}",
    "{{define \"param\"}}{{.Name}}: {{.Type}}{{end}}{{range .Operations}}{{range .Params}}{{template \"param\" .}};{{end}}\n{{end}}",
    "{{range .Operations}}{{printf \"%-20s %s\" .OperationID .Path}}\n{{end}}",
    "{{range .Operations}}{{len .Params}}:{{index .Tags 1}} {{end}}",
    "{{$n := len .Operations}}{{range $i, $o := .Operations}}{{$i}}/{{$n}} {{$o.Summary | html}}\n{{end}}",
    "{{range .Operations}}{{if and .Deprecated (not (eq .Method \"DELETE\"))}}// Deprecated: {{.OperationID}}\n{{end}}{{end}}",
    "{{- range .Operations -}}\n  {{- .OperationID }} {{ range .Tags }}[{{ . }}]{{ end }}\n{{ end -}}",
    "{{range .Operations}}{{if gt (len .Params) 3}}{{(index .Params 3).Name}}{{end}}{{break}}{{end}}{{.Info.Title | js}}",
};

std::vector<std::string> Templates() {
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) out.push_back("// file " + std::to_string(i) + "\n" + kBodies[i % std::size(kBodies)]);
  return out;
}

// The fixture tree as the engines' embedded tree, with its transpiled scripts registered.
void InstallFixtureTree() {
  std::string_view tgz(vantorel_bench_fixture_tgz,
                       static_cast<std::size_t>(vantorel_bench_fixture_tgz_end - vantorel_bench_fixture_tgz));
  auto tree = generator::templates::PackedTree::FromArchive(tgz);
  std::string_view table(vantorel_bench_transpiled,
                         static_cast<std::size_t>(vantorel_bench_transpiled_end - vantorel_bench_transpiled));
  if (!tree || templating::vm::RegisterTranspiledScripts(table)) {
    std::fprintf(stderr, "fixture tree unusable\n");
    std::exit(1);
  }
  generator::jstemplate::SetEmbeddedTemplateFS(
      generator::jstemplate::NewTemplateTreeFS(generator::templates::TemplateFileSystem(*tree)));
}

double InitOnce() {
  const double start = bench::ProcessCpuSeconds();
  generator::jstemplate::Config cfg;
  cfg.TemplateDir = "templates/fixture";
  auto e = generator::jstemplate::New(support::Background(), "fixture", "fixture", "", cfg);
  if (!e || (*e)->Init(support::Background(), support::js::HostValue()) ||
      (*e)->RunScript(support::Background(), "main.ts")) {
    std::fprintf(stderr, "engine start failed\n");
    std::exit(1);
  }
  return bench::ProcessCpuSeconds() - start;
}

struct StartTimes {
  double platform, cold, warm;
  std::size_t compiles;
};

// The script engine's start, then the first target template engine and the best of five later
// ones, in this process.
StartTimes MeasureStart() {
  InstallFixtureTree();
  const auto before = support::js::Transpiler::Default().GetStats().compiles;
  const double platformStart = bench::ProcessCpuSeconds();
  {
    // A first runtime starts the engine's parent runtime; a first compiled script its compiling
    // runtime. Both are made once per process, whatever uses the engine.
    support::js::Runtime bare;
    (void)bare.Run(support::Background(), "", "0");
    (void)support::js::CompiledScript::Compile("", "0");
  }
  StartTimes t{};
  t.platform = bench::ProcessCpuSeconds() - platformStart;
  t.cold = InitOnce();
  t.warm = 1e9;
  for (int i = 0; i < 5; ++i) t.warm = std::min(t.warm, InitOnce());
  t.compiles = support::js::Transpiler::Default().GetStats().compiles - before;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--engine-start") {
    StartTimes t = MeasureStart();
    std::printf("%.6f %.6f %.6f %zu\n", t.platform, t.cold, t.warm, t.compiles);
    return 0;
  }
  auto sdk = MakeSdk();
  auto texts = Templates();
  std::vector<std::shared_ptr<tt::Template>> parsed;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto t = tt::Template::Make("t" + std::to_string(i));
    if (auto err = t->Parse(texts[i])) {
      std::fprintf(stderr, "%s\n", err.Message().c_str());
      return 1;
    }
    parsed.push_back(t);
  }
  const tt::Value data = tt::Value::Shared(sdk);
  const int rounds = 5;
  std::string out;
  auto ours = [&] {
    for (int r = 0; r < rounds; ++r)
      for (const auto& t : parsed) {
        out.clear();
        if (auto err = t->Execute(out, data)) {
          std::fprintf(stderr, "%s\n", err.Message().c_str());
          std::exit(1);
        }
      }
  };
  const double our_seconds = bench::BestCpuSeconds(ours, 3);

  auto oracle = tt::testing::BuildOracle();
  if (!oracle) {
    std::printf("ratio template-exec/go: not measured (%s)\n", oracle.error().Message().c_str());
  } else {
    nlohmann::json input = nlohmann::json::array();
    nlohmann::json json = ToJSON(*sdk);
    for (std::size_t i = 0; i < texts.size(); ++i) input.push_back({{"name", "t" + std::to_string(i)}, {"text", texts[i]}, {"data", json}});
    double go_seconds = 1e9;
    for (int i = 0; i < 3; ++i) {
      auto r = tt::testing::RunOracle(*oracle, input.dump(), {"-bench", std::to_string(rounds)});
      if (!r) {
        std::fprintf(stderr, "%s\n", r.error().Message().c_str());
        return 1;
      }
      go_seconds = std::min(go_seconds, std::stod(*r) * 1e-9);
    }
    std::printf("1,000 templates x %d: ours %.1f ms, go %.1f ms\n", rounds, our_seconds * 1e3, go_seconds * 1e3);
    std::printf("ratio template-exec/go: %.2f (target at most 3)\n", our_seconds / go_seconds);
  }

  // Each measurement in a process of its own (the first engine of a process is the point),
  // five times; the least of each time, as the execution ratio takes its best run.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  StartTimes best{1e9, 1e9, 1e9, 0};
  for (int i = 0; i < 5; ++i) {
    std::FILE* p = ::popen(("'" + self + "' --engine-start").c_str(), "r");
    StartTimes t{};
    if (!p || std::fscanf(p, "%lf %lf %lf %zu", &t.platform, &t.cold, &t.warm, &t.compiles) != 4 || ::pclose(p) != 0) {
      std::fprintf(stderr, "engine start measurement failed\n");
      return 1;
    }
    best.platform = std::min(best.platform, t.platform);
    best.cold = std::min(best.cold, t.cold);
    best.warm = std::min(best.warm, t.warm);
    best.compiles = std::max(best.compiles, t.compiles);
  }
  std::printf("script engine start (once per process): %.1f ms\n", best.platform * 1e3);
  std::printf("engine start: first %.1f ms, later %.1f ms\n", best.cold * 1e3, best.warm * 1e3);
  std::printf("ratio cold-init/warm-init: %.2f (target at most 3)\n", best.cold / best.warm);
  std::printf("ratio cold-init/warm-init with the script engine's start: %.2f\n", (best.platform + best.cold) / best.warm);
  std::printf("transpiler compiles: %zu\n", best.compiles);
  return 0;
}
