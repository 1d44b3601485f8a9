// The Unity target of the built-in template tree, generated through the whole pipeline (the real
// AST builder and template engine): a Unity package with its manifest, its runtime assembly
// definition and a .meta file with a GUID of its own beside every file and folder Unity imports,
// GUIDs that stay the same from run to run and follow the package name, the package name and
// namespace of gen.yaml checked, and a hostile document that injects nothing. The sources are
// compiled with Debian's mcs (C# 7.2, warnings as errors) against the sdk-check's UnityEngine
// stand-in when mcs is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "generator/pkg/generate/go_test_util.h"
#include "support/testing/testdata.h"
#include "support/testing/working_dir.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kUnityNewtonsoft = "/usr/lib/cli/Newtonsoft.Json-5.0/Newtonsoft.Json.dll";

// Why the tests that compile a package cannot run here; empty when they can.
std::string MissingUnityCompiler() {
  if (!support::process::LookPath("mcs")) return "mcs is not installed (mono-mcs)";
  if (!stdfs::exists(kUnityNewtonsoft)) return std::string(kUnityNewtonsoft) + " is missing (libnewtonsoft-json-cil-dev)";
  if (!stdfs::exists("/usr/lib/mono/4.5/System.Net.Http.dll")) return "System.Net.Http is missing (libmono-system-net-http4.0-cil)";
  return {};
}

std::string RunMcs(std::vector<std::string> args, const stdfs::path& dir) {
  support::process::Command c{.Program = "mcs", .Args = std::move(args), .Dir = dir.string()};
  c.Timeout = std::chrono::seconds(240);
  auto ran = support::process::Run(c);
  if (ran) return {};
  if (const auto* o = support::As<support::process::Output>(ran.error())) return o->Stdout + o->Stderr;
  return ran.error().Message();
}

// Compiles the UnityEngine stand-in, then every source below `dir`/Runtime (and the further
// sources of `more`) against it: mcs's output, empty on success.
std::string CompileUnityPackage(const stdfs::path& dir, const std::vector<std::string>& more = {}) {
  const stdfs::path engine = dir / "UnityEngine.dll~";
  if (std::string out = RunMcs({"-langversion:7.2", "-nologo", "-target:library", "-r:System.Net.Http",
                                "-out:" + engine.string(),
                                support::testing::SourcePath("bench/sdk_check/unity/stub/UnityEngine.cs").string()},
                               dir);
      !out.empty())
    return "the stand-in: " + out;
  std::vector<std::string> args = {"-langversion:7.2", "-warnaserror", "-nologo", "-target:library", "-r:System.Net.Http",
                                    "-r:System.Numerics", "-r:System.Runtime.Serialization", std::string("-r:") + kUnityNewtonsoft,
                                    "-r:" + engine.string(), "-out:" + (dir / "library.dll~").string(), "-recurse:Runtime/*.cs"};
  args.insert(args.end(), more.begin(), more.end());
  return RunMcs(std::move(args), dir);
}

class UnityTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = support::testing::SharedSuite("oas-examples");
    out_ = stdfs::path(::testing::TempDir()) /
           ("unity_target_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override {
    if (std::getenv("VANTOREL_KEEP_UNITY_OUTPUT") == nullptr) stdfs::remove_all(out_);
    else std::fprintf(stderr, "%s\n%s\n", out_.c_str(), log_.c_str());
  }

  // Generates the `unity` target of the document text into `dir`: the run's errors, one per
  // line (validation hints and warnings left out), empty when it succeeded.
  std::string GenerateText(const std::string& text, const stdfs::path& dir, std::vector<GeneratorOptions> extra = {},
                           const std::string& target = "unity") {
    std::vector<GeneratorOptions> options = {
        WithLogger(logging::NewWriterLogger(logging::Level::Info, [this](std::string_view l) { log_ += l; }, {})),
        WithGenVersion("1.0.0"), WithCLIVersion("1.0.0-test")};
    options.insert(options.end(), extra.begin(), extra.end());
    auto g = New(options);
    if (!g) return "no generator: " + g.error().Message();
    std::string out;
    for (const auto& e : (*g)->Generate(support::Context(), text, "openapi.yaml", false, target, dir.string(), false)) {
      const std::string m = e.Message();
      if (m.starts_with("validation hint:") || m.starts_with("validation warn:")) continue;
      out += m + "\n";
    }
    return out;
  }
  std::string Generate(const std::string& doc, const stdfs::path& dir, std::vector<GeneratorOptions> extra = {}) {
    const std::string text = go_testing::ReadText(root_ / doc);
    EXPECT_FALSE(text.empty()) << doc;
    return GenerateText(text, dir, std::move(extra));
  }

  stdfs::path root_;
  stdfs::path out_;
  std::string log_;
};

// The GUID of every .meta file below `dir`, by the asset's path; a failure for every entry Unity
// imports (not hidden, not ending in "~") that has none, and for every GUID used twice.
std::map<std::string, std::string> UnityMetaGuids(const stdfs::path& dir) {
  std::map<std::string, std::string> guids;
  std::set<std::string> seen;
  static const std::regex guidLine(R"((^|\n)guid: ([0-9a-f]{32})\n)");
  for (auto it = stdfs::recursive_directory_iterator(dir); it != stdfs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".") || name.ends_with("~")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    const std::string rel = stdfs::relative(it->path(), dir).generic_string();
    if (it->path().extension() != ".meta") {
      EXPECT_TRUE(stdfs::exists(it->path().string() + ".meta")) << "no .meta for " << rel;
      continue;
    }
    const std::string asset = rel.substr(0, rel.size() - 5);
    EXPECT_TRUE(stdfs::exists(dir / asset)) << "a .meta without its asset: " << rel;
    const std::string text = go_testing::ReadText(it->path());
    EXPECT_TRUE(text.starts_with("fileFormatVersion: 2\n")) << rel;
    std::smatch m;
    if (!std::regex_search(text, m, guidLine)) {
      ADD_FAILURE() << "no GUID in " << rel << ": " << text;
      continue;
    }
    EXPECT_TRUE(seen.insert(m[2].str()).second) << "the GUID of " << rel << " is used twice";
    if (it->is_directory() || stdfs::is_directory(dir / asset)) {
      EXPECT_NE(text.find("\nfolderAsset: yes\n"), std::string::npos) << rel;
    }
    guids[asset] = m[2].str();
  }
  return guids;
}

// A package: the manifest names it from gen.yaml with Unity's version and the Newtonsoft.Json
// package, the assembly definition and sources are under Runtime, every C# file carries the
// generated-file header, and every file and folder has its .meta. A second run into another
// folder writes the same bytes (GUIDs included); another package name gives other GUIDs.
TEST_F(UnityTarget, APackageWithStableMetaFiles) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/polymorphism.yaml", out_ / "a"), "") << log_;
  ASSERT_EQ(Generate("3.0/yaml/polymorphism.yaml", out_ / "b"), "") << log_;
  const auto a = go_testing::Files(out_ / "a");
  const auto b = go_testing::Files(out_ / "b");
  ASSERT_GT(a.size(), 20u);
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [path, bytes] : a) {
    auto other = b.find(path);
    ASSERT_NE(other, b.end()) << path;
    EXPECT_EQ(bytes, other->second) << path;
  }

  const auto manifest = nlohmann::json::parse(a.at("package.json"), nullptr, false);
  ASSERT_TRUE(manifest.is_object()) << a.at("package.json");
  EXPECT_EQ(manifest.value("name", ""), "com.openapi.sdk");
  EXPECT_EQ(manifest.value("unity", ""), "2021.3");
  EXPECT_TRUE(manifest["dependencies"].contains("com.unity.nuget.newtonsoft-json")) << manifest.dump();
  const auto asmdef = nlohmann::json::parse(a.at("Runtime/Openapi.asmdef"), nullptr, false);
  ASSERT_TRUE(asmdef.is_object());
  EXPECT_EQ(asmdef.value("name", ""), "Openapi");
  int sources = 0;
  for (const auto& [path, text] : a) {
    if (!path.ends_with(".cs")) continue;
    ++sources;
    EXPECT_TRUE(path.starts_with("Runtime/")) << path;
    EXPECT_TRUE(text.starts_with("// <auto-generated>\n// Code generated by Vantorel. DO NOT EDIT.\n")) << path;
    EXPECT_EQ(text.find("System.Net.Http.HttpClient"), std::string::npos) << path << ": requests go through UnityWebRequest";
  }
  EXPECT_GT(sources, 8);
  EXPECT_TRUE(a.contains("Runtime/Utils/WebRequestClient.cs"));

  const auto guids = UnityMetaGuids(out_ / "a");
  EXPECT_TRUE(guids.contains("Runtime"));
  EXPECT_TRUE(guids.contains("package.json"));
  EXPECT_TRUE(guids.contains("README.md"));

  const std::string yaml = go_testing::ReadText(out_ / "a/.vantorel/gen.yaml");
  const auto at = yaml.find("packageName: com.openapi.sdk");
  ASSERT_NE(at, std::string::npos) << yaml;
  std::string edited = yaml;
  edited.replace(at, std::string("packageName: com.openapi.sdk").size(), "packageName: com.acme.pets");
  go_testing::WriteText(out_ / "c/.vantorel/gen.yaml", edited);
  ASSERT_EQ(Generate("3.0/yaml/polymorphism.yaml", out_ / "c"), "") << log_;
  const auto renamed = UnityMetaGuids(out_ / "c");
  ASSERT_TRUE(renamed.contains("Runtime"));
  EXPECT_NE(renamed.at("Runtime"), guids.at("Runtime"));
  EXPECT_TRUE(stdfs::exists(out_ / "c/Runtime/Acme.Pets.asmdef"));
  if (const std::string missing = MissingUnityCompiler(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(CompileUnityPackage(out_ / "a"), "");
}

// Asked for tests (the internal --output-tests), the package gets a test assembly under
// Tests/Runtime for Unity's test runner: one coroutine test per operation that makes an SDK
// object on the mock server's address, calls the operation with its usage example's values and
// steps until the call has ended; every file and folder of it has its .meta, and the tests
// compile against the package (stand-ins of UnityEngine and the test framework here). Without
// the option no test is written.
TEST_F(UnityTarget, TestsCallEveryOperationOnTheMockServer) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_ / "plain"), "") << log_;
  for (const auto& [path, text] : go_testing::Files(out_ / "plain")) EXPECT_FALSE(path.starts_with("Tests")) << path;

  const stdfs::path dir = out_ / "tests";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", dir, {WithOutputTests()}), "") << log_;
  const auto files = go_testing::Files(dir);
  ASSERT_TRUE(files.contains("Tests/Runtime/Openapi.Tests.asmdef"));
  const auto asmdef = nlohmann::json::parse(files.at("Tests/Runtime/Openapi.Tests.asmdef"), nullptr, false);
  ASSERT_TRUE(asmdef.is_object()) << files.at("Tests/Runtime/Openapi.Tests.asmdef");
  EXPECT_EQ(asmdef.value("name", ""), "Openapi.Tests");
  EXPECT_EQ(asmdef["references"][0], "Openapi") << asmdef.dump();
  EXPECT_EQ(asmdef["defineConstraints"][0], "UNITY_INCLUDE_TESTS") << asmdef.dump();
  const auto guids = UnityMetaGuids(dir);
  for (const char* asset : {"Tests", "Tests/Runtime", "Tests/Runtime/Openapi.Tests.asmdef", "Tests/Runtime/TestServer.cs"}) {
    EXPECT_TRUE(guids.contains(asset)) << asset;
  }
  std::string tests;
  int marked = 0;
  for (const auto& [path, text] : files) {
    if (!path.starts_with("Tests/Runtime/") || !path.ends_with("Tests.cs")) continue;
    EXPECT_TRUE(text.starts_with("// <auto-generated>\n")) << path;
    tests += text;
    for (auto at = text.find("[global::UnityEngine.TestTools.UnityTest]"); at != std::string::npos;
         at = text.find("[global::UnityEngine.TestTools.UnityTest]", at + 1)) {
      ++marked;
    }
  }
  EXPECT_EQ(marked, 4) << tests;
  for (const char* method : {"FindPetsAsync", "AddPetAsync", "FindPetByIdAsync", "DeletePetAsync"}) {
    EXPECT_NE(tests.find(std::string("public global::System.Collections.IEnumerator ") + method + "()"), std::string::npos)
        << method << "\n" << tests;
  }
  EXPECT_NE(tests.find("while (!call.IsCompleted)\n                yield return null;"), std::string::npos) << tests;
  if (const std::string missing = MissingUnityCompiler(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(CompileUnityPackage(dir, {"-recurse:Tests/*.cs",
                                      support::testing::SourcePath("generator/pkg/generate/testdata/csharp/test_framework_stub.cs").string()}),
            "");
}

// A test group's usage is a Unity project (testusages/unity/<group>, below the working
// directory) whose manifest adds the package by its path from there, with every operation's
// example among its assets and a component that runs them; the examples compile against the
// package. The run works in the package's folder here: the generator writes nothing outside the
// output folder.
TEST_F(UnityTarget, UsageExamplesCompileInTheirUnityProject) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string doc = go_testing::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml");
  const stdfs::path sdk = out_ / "sdk";
  stdfs::create_directories(sdk);
  const support::testing::WorkingDirectory inFolder(sdk);
  ASSERT_EQ(GenerateText(doc, sdk, {[](Generator& g) { g.testGroup = "smoke"; }}), "") << log_;

  const stdfs::path usage = sdk / "testusages/unity/smoke";
  const auto manifest = nlohmann::json::parse(go_testing::ReadText(usage / "Packages/manifest.json"), nullptr, false);
  ASSERT_TRUE(manifest.is_object()) << go_testing::ReadText(usage / "Packages/manifest.json");
  EXPECT_EQ(manifest["dependencies"].value("com.openapi.sdk", ""), "file:../../../..") << manifest.dump();
  EXPECT_EQ(manifest["testables"][0], "com.openapi.sdk") << manifest.dump();
  EXPECT_TRUE(stdfs::exists(usage / "ProjectSettings/ProjectVersion.txt"));
  const std::string every = go_testing::ReadText(usage / "Assets/Examples.cs");
  for (const char* method : {"AddPetAsync", "FindPetsAsync", "FindPetByIdAsync", "DeletePetAsync"}) {
    EXPECT_NE(every.find(std::string("await sdk.") + method + "("), std::string::npos) << method << "\n" << every;
  }
  EXPECT_EQ(every.find(" Main()"), std::string::npos) << "a Unity project has no console program";
  if (const std::string missing = MissingUnityCompiler(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(CompileUnityPackage(sdk, {(usage / "Assets/Examples.cs").string(), (usage / "Assets/ExampleRunner.cs").string()}), "");
}

// The package name must be one Unity takes; the namespace comes from it unless gen.yaml gives
// one, which must be a C# namespace.
TEST_F(UnityTarget, ThePackageNameAndNamespaceAreChecked) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  const std::string yaml = go_testing::ReadText(out_ / ".vantorel/gen.yaml");
  const std::string setting = "packageName: com.openapi.sdk";
  const auto at = yaml.find(setting);
  ASSERT_NE(at, std::string::npos) << yaml;
  struct Case {
    const char* lines;
    const char* error;      // "" when it generates
    const char* namespace_;  // the namespace it generates
  } cases[] = {
      {"packageName: com.acme.petstore", "", "Acme.Petstore"},
      {"packageName: com.acme.petstore.sdk", "", "Acme.Petstore"},
      {"packageName: com.acme.petstore\n  namespace: Acme.Store", "", "Acme.Store"},
      {"packageName: Com.Acme", "Package name must be a Unity package name", ""},
      {"packageName: \"com.acme.\\\"x\"", "Package name must be a Unity package name", ""},
      {"packageName: acme", "Package name must be a Unity package name", ""},
      {"packageName: com.acme.petstore\n  namespace: Acme.class", "Namespace must be a C# namespace", ""},
      {"packageName: com.acme.petstore\n  namespace: UnityEngine.Pets", "Namespace must be a C# namespace", ""},
  };
  for (const Case& c : cases) {
    std::string edited = yaml;
    edited.replace(at, setting.size(), c.lines);
    go_testing::WriteText(out_ / ".vantorel/gen.yaml", edited);
    const std::string errors = Generate("3.0/yaml/petstore-expanded.yaml", out_);
    if (c.error[0] != '\0') {
      EXPECT_NE(errors.find(c.error), std::string::npos) << c.lines << ": " << errors;
      continue;
    }
    ASSERT_EQ(errors, "") << c.lines << "\n" << log_;
    const std::string ns = c.namespace_;
    EXPECT_TRUE(stdfs::exists(out_ / "Runtime" / (ns + ".asmdef"))) << c.lines;
    EXPECT_NE(go_testing::ReadText(out_ / "Runtime/Models/Components/Pet.cs").find("namespace " + ns + ".Models.Components\n"),
              std::string::npos)
        << c.lines;
  }
}

// The C# target's hostile document (names, descriptions, enum values, defaults and server URLs
// with quotes, backslashes, comment ends, "</summary>", line separators, keywords and colliding
// names): nothing of it became code, the manifest and .meta files are still valid, and the
// package compiles.
TEST_F(UnityTarget, AHostileDocumentInjectsNothing) {
  const std::string doc = go_testing::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/csharp/hostile.yaml"));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  const auto files = go_testing::Files(out_);
  int sources = 0;
  for (const auto& [path, text] : files) {
    if (path.ends_with(".json") || path.ends_with(".asmdef")) {
      EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << path;
    }
    if (!path.ends_with(".cs")) continue;
    ++sources;
    for (const char* raw : {"\xe2\x80\xa8", "\xe2\x80\xa9"}) EXPECT_EQ(text.find(raw), std::string::npos) << path;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const auto first = line.find_first_not_of(" \t");
      const std::string trimmed = first == std::string::npos ? std::string() : line.substr(first);
      if (trimmed.starts_with("///")) {
        EXPECT_EQ(trimmed.find("</summary> "), std::string::npos) << path << ": " << line;
        continue;
      }
      if (trimmed.starts_with("//")) continue;
      EXPECT_FALSE(trimmed.starts_with("#error")) << path << ": " << line;
      for (const char* injected : {"Pwned", "System.Environment.Exit"}) {
        if (trimmed.find(injected) == std::string::npos) continue;
        EXPECT_TRUE(trimmed.find('"') != std::string::npos && trimmed.find('"') < trimmed.find(injected)) << path << ": " << line;
      }
    }
  }
  EXPECT_GT(sources, 8);
  UnityMetaGuids(out_);
  if (const std::string missing = MissingUnityCompiler(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(CompileUnityPackage(out_), "");
}

// An operation whose response is a stream takes an optional file to download it to (before the
// CancellationToken, so calls without it read as before) and tells its call which content type
// and statuses are the download; its response names the file. Operations without a stream, and
// the C# target on the same shared scripts, stay as they were. The runtime downloads through
// DownloadHandlerFile, and the package compiles for WebGL too, where downloads stay in memory.
// (The sdk-check's downloads plan runs these calls against a fake server and checks the files.)
TEST_F(UnityTarget, StreamedResponsesDownloadToAFile) {
  const std::string doc = go_testing::ReadText(support::testing::SourcePath("bench/sdk_check/documents/downloads/openapi.yaml"));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(GenerateText(doc, out_ / "unity"), "") << log_;
  const auto files = go_testing::Files(out_ / "unity");
  ASSERT_TRUE(files.contains("Runtime/SDK.cs"));
  const std::string sdk = files.at("Runtime/SDK.cs");
  const std::string tail = ", string downloadPath = null, global::System.Threading.CancellationToken cancellationToken = ";
  struct Case {
    const char* method;
    const char* response;
    const char* download;  // the call.Download line
    const char* absent;    // a content type of the operation that is not downloaded ("" for none)
  } cases[] = {
      {"DownloadFileAsync(global::Openapi.Models.Operations.DownloadFileRequest request", "DownloadFileResponse",
       R"(call.Download(downloadPath, "application/octet-stream", "200");)", ""},
      {"GetReportAsync(global::Openapi.Models.Operations.GetReportRequest request", "GetReportResponse",
       R"(call.Download(downloadPath, "application/pdf", "200");)", "application/json"},
  };
  for (const Case& c : cases) {
    const auto at = sdk.find(std::string(c.method) + tail);
    ASSERT_NE(at, std::string::npos) << c.method << "\n" << sdk;
    const std::string body = sdk.substr(at, sdk.find("\n        }\n", at) - at);
    EXPECT_NE(body.find(c.download), std::string::npos) << c.method << "\n" << body;
    if (c.absent[0] != '\0') {
      EXPECT_EQ(body.find(std::string("call.Download(downloadPath, \"") + c.absent), std::string::npos) << body;
    }
    EXPECT_NE(body.find("if (response.DownloadPath != null) result.DownloadPath = response.DownloadPath;"), std::string::npos) << body;
    const auto cls = sdk.find(std::string("public class ") + c.response + " : global::Openapi.Utils.OperationResponse");
    ASSERT_NE(cls, std::string::npos) << c.response;
    EXPECT_NE(sdk.substr(cls, sdk.find("\n    }\n", cls) - cls).find("public string DownloadPath { get; set; }"), std::string::npos)
        << c.response;
  }
  EXPECT_NE(sdk.find("ListFilesAsync(global::System.Threading.CancellationToken cancellationToken"), std::string::npos) << sdk;
  const auto listClass = sdk.find("public class ListFilesResponse");
  ASSERT_NE(listClass, std::string::npos);
  EXPECT_EQ(sdk.substr(listClass, sdk.find("\n    }\n", listClass) - listClass).find("DownloadPath"), std::string::npos);

  EXPECT_NE(files.at("Runtime/Utils/WebRequestClient.cs").find("new DownloadHandlerFile("), std::string::npos);
  EXPECT_NE(files.at("Runtime/Utils/Client.cs")
                .find("streamedResponse ? HttpCompletionOption.ResponseHeadersRead : HttpCompletionOption.ResponseContentRead"),
            std::string::npos);
  EXPECT_TRUE(UnityMetaGuids(out_ / "unity").contains("Runtime/Utils/DownloadedContent.cs"));

  ASSERT_EQ(GenerateText(doc, out_ / "csharp", {}, "csharp"), "") << log_;
  for (const auto& [path, text] : go_testing::Files(out_ / "csharp")) {
    if (path.ends_with(".cs")) {
      EXPECT_EQ(text.find("ownloadPath"), std::string::npos) << path;
    }
  }

  if (const std::string missing = MissingUnityCompiler(); !missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(CompileUnityPackage(out_ / "unity"), "");
  EXPECT_EQ(CompileUnityPackage(out_ / "unity", {"-define:UNITY_WEBGL"}), "") << "the WebGL build";
}

// Every feature the target lists, at its version, has its entry in the target's changelog, and
// a generation records the features it used with those versions in gen.lock.
TEST_F(UnityTarget, EveryFeatureVersionHasAChangelogEntry) {
  const std::string features = go_testing::ReadText(support::testing::SourcePath("generator/templates/unity/features.ts"));
  ASSERT_FALSE(features.empty());
  const std::regex entry(R"re(\n  ([A-Za-z0-9]+): "([0-9]+\.[0-9]+\.[0-9]+)",)re");
  int found = 0;
  for (auto it = std::sregex_iterator(features.begin(), features.end(), entry); it != std::sregex_iterator(); ++it) {
    ++found;
    const std::string file = (*it)[1].str() + "-" + (*it)[2].str() + ".md";
    const std::string text =
        go_testing::ReadText(support::testing::SourcePath("generator/changelogs/tree/changelogs/unity/" + file));
    EXPECT_TRUE(text.starts_with("## " + (*it)[1].str() + ": " + (*it)[2].str() + " - ")) << file << ": " << text;
  }
  EXPECT_EQ(found, 25);
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  const std::string lock = go_testing::ReadText(out_ / ".vantorel/gen.lock");
  EXPECT_NE(lock.find("core: 1.0.0"), std::string::npos) << lock;
}

}  // namespace
}  // namespace generator::generate
