// The Terraform target's check of `make sdk-check TARGET=terraform`: generates the provider of
// each document of bench/sdk_check/terraform/documents.txt (with its entity overlay) into
// build/release/sdk-check/terraform/<name>/ and checks, offline, what can be checked without
// the plugin framework's modules:
//   - every .go file parses (gofmt -e) and gofmt would change none;
//   - internal/sdk, copied into a scratch folder as the module it is (it requires nothing),
//     builds and vets with the installed Go;
//   - every resource of the provider model (built here from the same document) has its file,
//     its registration in provider.go and its example;
//   - every HCL file parses with the project's HCL reader and is a fixed point of its formatter,
//     and parses with the reference HCL library (hcl/v2 in GOPATH mode, hclpeer/) with its
//     formatter leaving it alone, and `terraform fmt -check` (offline) where Terraform is
//     installed;
//   - the imports of the provider's files name only the standard library, the framework's
//     modules and the provider's own module;
//   - the provider's conversion helpers (convert.go) pass their tests (helpers/convert_test.go)
//     against stand-ins of the plugin packages (helpers/src/).
// Not checked: compiling the provider against the framework, running Terraform. Last line:
//   sdk-check terraform: documents=N generated=G parsed=P sdk_built=B resources=R examples=E examples_ok=X refused=F
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sdk_check.h"
#include "cli/pkg/overlay/overlay.h"
#include "generator/internal/ast/terraform_provider.h"
#include "generator/internal/document/document.h"
#include "generator/internal/format/format.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"
#include "support/hcl/hcl.h"
#include "support/process/process.h"

namespace {

using namespace sdk_check;

// The provider type name and module of a document's provider.
std::string TypeName(const std::string& doc) {
  std::string out;
  for (char c : doc) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out.empty() || !(out[0] >= 'a' && out[0] <= 'z') ? "provider" + out : out;
}

std::string Module(const std::string& doc) { return "github.com/vantorel-check/terraform-provider-" + TypeName(doc); }

// Settings of the terraform section that a document's provider is generated with besides the
// module and the type name: settings/<name>.yaml beside this file, "key: value" a line.
std::vector<std::pair<std::string, std::string>> ExtraSettings(const sfs::path& check, const std::string& doc) {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(check / "settings" / (doc + ".yaml"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    out.emplace_back(line.substr(0, colon), value);
  }
  return out;
}

std::string GenYaml(const sfs::path& check, const std::string& doc) {
  std::string out = "configVersion: 2.0.0\ngeneration: {}\nterraform:\n  version: 0.1.0\n  packageName: " + Module(doc) +
                    "\n  providerTypeNameOverride: " + TypeName(doc) + "\n";
  for (const auto& [key, value] : ExtraSettings(check, doc)) out += "  " + key + ": " + value + "\n";
  return out;
}

std::vector<std::string> GoEnv(const Paths& paths) {
  return {"GOPROXY=off", "GOFLAGS=-mod=mod", "GOCACHE=" + (paths.Out / ".gocache").string(),
          "GOPATH=" + (paths.Out / ".gopath").string(), "GOTOOLCHAIN=local", "GOWORK=off", "CGO_ENABLED=0"};
}

// The entity overlay of a document: the fixtures' own, else the check's.
sfs::path OverlayOf(const Document& doc, const Paths& paths) {
  const sfs::path fixture = paths.Root / "generator/pkg/generate/testdata/terraform" / (doc.Name + ".overlay.yaml");
  if (sfs::exists(fixture)) return fixture;
  return paths.Check / "overlays" / (doc.Name + ".yaml");
}

// The model's resources of a document: their Terraform type names and what kind each is.
struct ModelResource {
  std::string TypeName;
  std::string Kind;  // resource, datasource, ephemeral, action
};

std::vector<ModelResource> ModelOf(const std::string& text, const std::string& docName, const sfs::path& check,
                                   std::string& problem) {
  std::vector<ModelResource> out;
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), text);
  if (!loaded || !loaded->first) {
    problem = "the document does not load";
    return out;
  }
  generator::document::DocumentInfo info{.Doc = loaded->first, .Schema = text, .SchemaPath = "openapi.yaml",
                                         .IsRemote = false, .Validator = nullptr};
  config::Configuration file;
  file.Generation.Fixes = config::Fixes{};
  config::LanguageConfig tf;
  tf.Cfg["packageName"] = support::reflect::AnyValue(Module(docName));
  tf.Cfg["providerTypeNameOverride"] = support::reflect::AnyValue(TypeName(docName));
  for (const auto& [key, value] : ExtraSettings(check, docName)) {
    if (value == "true" || value == "false") tf.Cfg[key] = support::reflect::AnyValue(value == "true");
    else tf.Cfg[key] = support::reflect::AnyValue(value);
  }
  file.Languages["terraform"] = tf;
  auto built = generator::generate::testing::BuildValidationOnly(
      generator::document::WithEmbedded(support::Context()), info, "terraform", file);
  if (built.Err || !built.Tree) {
    problem = built.Err ? built.Err.Message() : "no AST";
    return out;
  }
  const auto* p = built.Tree->TerraformProvider.As<std::shared_ptr<generator::ast::TerraformProvider>>();
  if (!p || !*p) return out;
  for (const auto& r : (*p)->ManagedResources) out.push_back({r->TerraformTypeName, "resource"});
  for (const auto& r : (*p)->DataResources) out.push_back({r->TerraformTypeName, "datasource"});
  for (const auto& r : (*p)->EphemeralResources) out.push_back({r->TerraformTypeName, "ephemeral"});
  for (const auto& r : (*p)->Actions) out.push_back({r->TerraformTypeName, "action"});
  return out;
}

std::string ExamplePath(const ModelResource& r) {
  if (r.Kind == "resource") return "examples/resources/" + r.TypeName + "/resource.tf";
  if (r.Kind == "datasource") return "examples/data-sources/" + r.TypeName + "/data-source.tf";
  if (r.Kind == "ephemeral") return "examples/ephemeral-resources/" + r.TypeName + "/ephemeral-resource.tf";
  return "examples/actions/" + r.TypeName + "/action.tf";
}

std::vector<sfs::path> FilesUnder(const sfs::path& dir, const std::set<std::string>& suffixes) {
  std::vector<sfs::path> out;
  std::error_code ec;
  if (!sfs::exists(dir)) return out;
  for (auto it = sfs::recursive_directory_iterator(dir, ec); it != sfs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file()) continue;
    const std::string name = it->path().filename().string();
    for (const auto& s : suffixes) {
      if (name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
        out.push_back(it->path());
        break;
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The import paths of a Go file.
std::vector<std::string> ImportsOf(const std::string& src) {
  std::vector<std::string> out;
  static const std::regex single(R"re(^import\s+(?:[A-Za-z_][A-Za-z0-9_]*\s+)?"([^"]+)")re");
  static const std::regex block(R"re(^\s*(?:[A-Za-z_.][A-Za-z0-9_]*\s+)?"([^"]+)")re");
  std::istringstream in(src);
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (inBlock) {
      if (line.starts_with(")")) {
        inBlock = false;
      } else if (std::regex_search(line, m, block)) {
        out.push_back(m[1].str());
      }
    } else if (line.starts_with("import (")) {
      inBlock = true;
    } else if (std::regex_search(line, m, single)) {
      out.push_back(m[1].str());
    }
  }
  return out;
}

bool AllowedImport(const std::string& path, const std::string& module) {
  const std::string first = path.substr(0, path.find('/'));
  if (first.find('.') == std::string::npos) return true;  // the standard library
  for (const char* m : {"github.com/hashicorp/terraform-plugin-framework", "github.com/hashicorp/terraform-plugin-go",
                        "github.com/hashicorp/terraform-plugin-log"}) {
    if (path == m || path.starts_with(std::string(m) + "/")) return true;
  }
  return path == module || path.starts_with(module + "/");
}

struct Outcome {
  bool Refused = false;
  bool Generated = false;
  bool Parsed = false;
  bool SDKBuilt = false;
  int Resources = 0;
  int Examples = 0;
  int ExamplesOK = 0;
  bool Clean = false;  // every check passed
};

Outcome CheckDocument(const Document& doc, const Paths& paths, const sfs::path& peer) {
  Outcome o;
  const sfs::path out = paths.Out / doc.Name;
  const sfs::path prepared = paths.Out / (doc.Name + ".openapi.yaml");
  std::error_code ec;
  sfs::remove_all(out, ec);
  sfs::create_directories(out / ".vantorel");
  std::string text = ReadAll(doc.Source);
  if (const sfs::path overlay = OverlayOf(doc, paths); sfs::exists(overlay)) {
    std::ostringstream applied;
    auto [summary, err] = cli::overlay::Apply(doc.Source.string(), overlay.string(), true, applied, true);
    if (err) {
      std::printf("%s: overlay %s: %s\n", doc.Name.c_str(), overlay.string().c_str(), err.Message().c_str());
      return o;
    }
    text = applied.str();
  }
  std::ofstream(prepared) << text;
  std::ofstream(out / ".vantorel" / "gen.yaml") << GenYaml(paths.Check, doc.Name);
  const auto started = std::chrono::steady_clock::now();
  auto [genOK, genOut] = Run(sfs::read_symlink("/proc/self/exe").string(),
                             {"--generate", prepared.string(), out.string(), "terraform"}, out, {}, std::chrono::minutes(10));
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  if (!doc.Refused.empty()) {
    o.Refused = RefusedAsListed(doc, genOK, genOut, ms);
    return o;
  }
  if (!genOK || !sfs::exists(out / "go.mod")) {
    std::printf("%s: not generated (%lld ms)\n%s", doc.Name.c_str(), ms, Excerpt(genOut, 8).c_str());
    return o;
  }
  o.Generated = true;
  std::vector<std::string> problems;
  // Go sources: they parse, and gofmt leaves them alone.
  auto [parsed, parseOut] = Run("gofmt", {"-e", "-l", "."}, out);
  o.Parsed = parsed && parseOut.empty();
  if (!o.Parsed) problems.push_back("gofmt -e -l:\n" + Excerpt(parseOut, 8));
  // The SDK as a module of its own.
  const sfs::path scratch = paths.Out / (doc.Name + ".sdk");
  sfs::remove_all(scratch, ec);
  sfs::copy(out / "internal" / "sdk", scratch, sfs::copy_options::recursive, ec);
  if (ec || !sfs::exists(scratch / "go.mod")) {
    problems.push_back("internal/sdk has no go.mod");
  } else {
    auto [built, buildOut] = RunBuild("go", {"build", "./..."}, scratch, GoEnv(paths));
    auto [vetted, vetOut] = built ? Run("go", {"vet", "./..."}, scratch, GoEnv(paths)) : std::pair{false, std::string()};
    o.SDKBuilt = built && vetted;
    if (!built) problems.push_back("internal/sdk does not build:\n" + Excerpt(buildOut, 8));
    else if (!vetted) problems.push_back("internal/sdk does not vet:\n" + Excerpt(vetOut, 8));
  }
  // The provider's conversion helpers, tested against stand-ins of the plugin packages.
  if (const sfs::path convert = out / "internal/provider/convert.go"; sfs::exists(convert)) {
    const sfs::path pkg = paths.Out / (doc.Name + ".helpers") / "src" / "provider";
    sfs::remove_all(pkg.parent_path().parent_path(), ec);
    sfs::create_directories(pkg);
    sfs::copy_file(convert, pkg / "convert.go", ec);
    sfs::copy_file(paths.Check / "helpers" / "convert_test.go", pkg / "convert_test.go", ec);
    auto [tested, testOut] =
        Run("go", {"test", "."}, pkg,
            {"GO111MODULE=off", "GOPATH=" + (paths.Check / "helpers").string() + ":" + pkg.parent_path().parent_path().string(),
             "GOFLAGS=", "GOPROXY=off", "GOCACHE=" + (paths.Out / ".gocache").string(), "GOTOOLCHAIN=local", "CGO_ENABLED=0"});
    if (!tested) problems.push_back("the conversion helpers' tests:\n" + Excerpt(testOut, 12));
  } else {
    problems.push_back("no internal/provider/convert.go");
  }
  // The model's resources: file, registration, example.
  std::string modelProblem;
  const std::vector<ModelResource> model = ModelOf(text, doc.Name, paths.Check, modelProblem);
  if (!modelProblem.empty()) problems.push_back("model: " + modelProblem);
  o.Resources = static_cast<int>(model.size());
  std::string providerGo = ReadAll(out / "internal/provider/provider.go");
  std::string allProvider;
  for (const auto& f : FilesUnder(out / "internal" / "provider", {".go"})) allProvider += ReadAll(f);
  for (const auto& r : model) {
    const std::string typeLine = "resp.TypeName = \"" + r.TypeName + "\"";
    std::smatch m;
    const std::regex resourceType(R"(func \(r \*([A-Za-z0-9_]+)\) Metadata[^\n]*\n\s*)" +
                                  std::regex_replace(typeLine, std::regex(R"([.*+?^${}()|\[\]\\])"), R"(\$&)"));
    if (!std::regex_search(allProvider, m, resourceType)) {
      problems.push_back(r.TypeName + ": no resource file");
      continue;
    }
    if (providerGo.find("New" + m[1].str() + ",") == std::string::npos) problems.push_back(r.TypeName + ": not registered");
    ++o.Examples;
    if (sfs::exists(out / ExamplePath(r))) ++o.ExamplesOK;
    else problems.push_back(r.TypeName + ": no example " + ExamplePath(r));
  }
  // HCL files: the project's reader and formatter, and the reference library.
  std::vector<std::string> hclFiles;
  for (const auto& f : FilesUnder(out, {".tf", ".tfvars", ".hcl"})) {
    const std::string src = ReadAll(f);
    const std::string rel = sfs::relative(f, out).string();
    hclFiles.push_back(f.string());
    auto parsedHCL = support::hcl::Parse(src, rel);
    if (parsedHCL.Diags.HasErrors()) problems.push_back(rel + ": the HCL reader refuses it");
    auto formatted = generator::format::Format(support::Context(), "terraform", rel, src);
    if (!formatted || *formatted != src) problems.push_back(rel + ": not a fixed point of the HCL formatter");
  }
  if (!hclFiles.empty()) {
    std::vector<std::string> args = {"run", (peer / "main.go").string()};
    args.insert(args.end(), hclFiles.begin(), hclFiles.end());
    auto [ran, peerOut] = Run("go", args, peer,
                              {"GO111MODULE=off", "GOPATH=/usr/share/gocode", "GOFLAGS=", "GOPROXY=off",
                               "GOCACHE=" + (paths.Out / ".gocache").string(), "GOTOOLCHAIN=local", "CGO_ENABLED=0"});
    const std::string want = "hcl files=" + std::to_string(hclFiles.size()) + " ok=" + std::to_string(hclFiles.size());
    if (!ran || peerOut.find(want) == std::string::npos) problems.push_back("reference HCL library:\n" + Excerpt(peerOut, 8));
  }
  // Terraform's own formatter, where it is installed: offline (no update check), with a CLI
  // configuration that can install nothing but the provider's local build.
  if (!hclFiles.empty() && support::process::LookPath("terraform")) {
    const sfs::path rc = paths.Out / (doc.Name + ".terraformrc");
    std::ofstream(rc) << "provider_installation {\n  dev_overrides {\n    \"registry.terraform.io/vantorel-check/"
                      << TypeName(doc.Name) << "\" = \"" << out.string() << "\"\n  }\n}\n";
    auto [formatted, fmtOut] = Run("terraform", {"fmt", "-check", "-recursive", "-diff", "examples"}, out,
                                   {"CHECKPOINT_DISABLE=1", "TF_IN_AUTOMATION=1", "TF_CLI_CONFIG_FILE=" + rc.string()});
    if (!formatted) problems.push_back("terraform fmt -check:\n" + Excerpt(fmtOut, 8));
  }
  // Imports of the provider's own sources.
  const std::string module = Module(doc.Name);
  for (const auto& f : FilesUnder(out, {".go"})) {
    const std::string rel = sfs::relative(f, out).string();
    if (rel.starts_with("internal/sdk/")) continue;
    for (const auto& path : ImportsOf(ReadAll(f))) {
      if (!AllowedImport(path, module)) problems.push_back(rel + ": imports " + path);
    }
  }
  o.Clean = problems.empty();
  if (problems.empty()) {
    std::printf("%s: generated (%lld ms), %d resources, all checks pass\n", doc.Name.c_str(), ms, o.Resources);
  } else {
    std::printf("%s: generated (%lld ms), %d resources, %zu problems:\n", doc.Name.c_str(), ms, o.Resources, problems.size());
    for (std::size_t i = 0; i < problems.size() && i < 20; ++i) std::printf("    %s\n", problems[i].c_str());
  }
  return o;
}

// `sdk_check <source tree> --target terraform [<name>...]`.
int CheckTerraform(Paths paths, const std::set<std::string>& only) {
  paths.Check = paths.Root / "bench" / "sdk_check" / "terraform";
  paths.Out = paths.Root / "build" / "release" / "sdk-check" / "terraform";
  for (const char* tool : {"go", "gofmt"}) {
    if (!support::process::LookPath(tool)) {
      std::fprintf(stderr, "sdk-check: %s is not installed\n", tool);
      return 1;
    }
  }
  if (!sfs::exists("/usr/share/gocode/src/github.com/hashicorp/hcl/v2")) {
    std::fprintf(stderr, "sdk-check: golang-github-hashicorp-hcl-v2-dev is not installed\n");
    return 1;
  }
  // Every example must parse and every resource must have one; every generated file must be
  // as gofmt and the HCL formatter leave it ("unclean" counts the documents where one is not).
  const Summary summary{.Fields = {"generated", "parsed", "sdk_built", "resources", "examples", "examples_ok"},
                        .Stages = {"generated", "parsed", "sdk_built"},
                        .Balanced = {{"examples_ok", "examples"}, {"examples", "resources"}},
                        .Operations = false,
                        .After = {},
                        .Holds = [](const Counts& c) { return !c.contains("unclean") || c.at("unclean") == 0; }};
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer&) {
    const Outcome o = CheckDocument(doc, paths, paths.Check / "hclpeer");
    return DocumentResult{.GenOut = {},
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"parsed", o.Parsed},
                                     {"sdk_built", o.SDKBuilt},
                                     {"resources", o.Resources},
                                     {"examples", o.Examples},
                                     {"examples_ok", o.ExamplesOK},
                                     {"unclean", doc.Refused.empty() && !o.Clean}}};
  });
}

const bool registered = RegisterTarget("terraform", CheckTerraform);

}  // namespace
