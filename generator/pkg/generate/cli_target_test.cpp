// The command-line client target of the built-in template tree, generated through the whole
// pipeline: deterministic output, its own configuration fields, a changelog entry per feature
// version, the Go SDK runtime it carries equal to the Go target's, and a hostile document whose
// program builds, vets and prints its help with nothing injected (built offline in GOPATH mode
// against the system's cobra, /usr/share/gocode; skipped when that or go is missing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "generator/pkg/generate/go_test_util.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/http/http.h"
#include "support/testing/scripted_server.h"
#include "support/testing/testdata.h"
#include "support/testing/working_dir.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kSystemGoPath = "/usr/share/gocode";

class CliTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = support::testing::SharedSuite("oas-examples");
    out_ = stdfs::path(::testing::TempDir()) /
           ("cli_target_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override {
    if (std::getenv("VANTOREL_KEEP_GO_OUTPUT") == nullptr) stdfs::remove_all(out_);
    else std::fprintf(stderr, "%s\n%s\n", out_.c_str(), log_.c_str());
  }

  // The run's errors, one per line (validation hints and warnings left out); empty on success.
  std::string Generate(const std::string& text, const stdfs::path& dir) {
    auto g = New({WithLogger(logging::NewWriterLogger(logging::Level::Info, [this](std::string_view l) { log_ += l; }, {})),
                  WithGenVersion("1.0.0"), WithCLIVersion("1.0.0-test")});
    if (!g) return "no generator: " + g.error().Message();
    std::string out;
    for (const auto& e : (*g)->Generate(support::Context(), text, "openapi.yaml", false, "cli", dir.string(), false)) {
      const std::string m = e.Message();
      if (m.starts_with("validation hint:") || m.starts_with("validation warn:")) continue;
      out += m + "\n";
    }
    return out;
  }

  // Why the program cannot be built here; empty when it can.
  static std::string MissingToolchain() {
    if (std::string missing = go_testing::MissingGo(); !missing.empty()) return missing;
    if (!stdfs::exists(stdfs::path(kSystemGoPath) / "src/github.com/spf13/cobra")) {
      return std::string("cobra is not in ") + kSystemGoPath + " (golang-github-spf13-cobra-dev)";
    }
    return {};
  }

  // A command in GOPATH mode over the program in `dir` (linked as <gopath>/src/openapi): its
  // output, and whether it succeeded.
  std::pair<bool, std::string> Go(const stdfs::path& dir, std::vector<std::string> args) {
    const stdfs::path gopath = out_ / "gopath";
    const stdfs::path linked = gopath / "src" / "openapi";
    if (!stdfs::exists(linked)) {
      stdfs::create_directories(linked.parent_path());
      stdfs::create_directory_symlink(dir, linked);
    }
    support::process::Command c{.Program = "go", .Args = std::move(args), .Dir = linked.string()};
    c.Env = {"GO111MODULE=off", "GOFLAGS=", "GOPROXY=off", "GOPATH=" + gopath.string() + ":" + kSystemGoPath,
             "GOCACHE=" + (out_ / "gocache").string(), "GOTOOLCHAIN=local", "CGO_ENABLED=0", "PWD=" + linked.string()};
    c.Timeout = std::chrono::seconds(240);
    return Output(c);
  }

  static std::pair<bool, std::string> Output(const support::process::Command& c) {
    auto ran = support::process::Run(c);
    if (ran) return {true, ran->Stdout + ran->Stderr};
    if (const auto* o = support::As<support::process::Output>(ran.error())) {
      return {false, o->Stdout + o->Stderr + " (exit " + std::to_string(o->ExitCode) + ")"};
    }
    return {false, ran.error().Message()};
  }

  // The built program run with `args`: exit code and what it printed.
  std::pair<int, std::string> Program(const stdfs::path& binary, std::vector<std::string> args) {
    support::process::Command c{.Program = binary.string(), .Args = std::move(args), .Dir = out_.string()};
    c.Timeout = std::chrono::seconds(30);
    auto ran = support::process::Run(c);
    if (ran) return {0, ran->Stdout + ran->Stderr};
    if (const auto* o = support::As<support::process::Output>(ran.error())) return {o->ExitCode, o->Stdout + o->Stderr};
    return {-1, ran.error().Message()};
  }

  stdfs::path root_;
  stdfs::path out_;
  std::string log_;
};

// Descriptions with quotes, backticks, comment ends and % verbs, names that are keywords, start
// with digits, collide after kebab casing or with the built-in flags and commands: the program
// builds and vets, its help shows the texts as written, colliding names are renamed, and none
// of the document's text became code.
TEST_F(CliTarget, AHostileDocumentInjectsNothing) {
  const std::string doc = go_testing::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/cli/hostile.yaml"));
  ASSERT_FALSE(doc.empty());
  const stdfs::path program = out_ / "program";
  ASSERT_EQ(Generate(doc, program), "") << log_;
  const auto files = go_testing::Files(program);
  ASSERT_TRUE(files.contains("cmd/openapi/main.go"));
  for (const auto& [path, text] : files) {
    if (!path.ends_with(".go")) continue;
    EXPECT_TRUE(text.starts_with("// Code generated by Vantorel. DO NOT EDIT.\n")) << path;
    for (const char* raw : {"\xe2\x80\xa8", "\xe2\x80\xa9"}) EXPECT_EQ(text.find(raw), std::string::npos) << path;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const auto first = line.find_first_not_of(" \t");
      const std::string trimmed = first == std::string::npos ? std::string() : line.substr(first);
      if (trimmed.starts_with("//")) {
        EXPECT_FALSE(trimmed.starts_with("//go:") || trimmed.starts_with("//line ")) << path << ": " << line;
        continue;
      }
      for (const char* injected : {"panic(\"pwned\")", "func init()", "rm -rf"}) {
        if (trimmed.find(injected) == std::string::npos) continue;
        EXPECT_TRUE(trimmed.find('"') != std::string::npos && trimmed.find('"') < trimmed.find(injected))
            << path << ": " << line;
      }
    }
  }
  if (const std::string missing = MissingToolchain(); !missing.empty()) GTEST_SKIP() << missing;
  for (const char* step : {"build", "vet"}) {
    auto [ok, out] = Go(program, {step, "./..."});
    EXPECT_TRUE(ok) << step << ": " << out;
  }
  EXPECT_EQ(go_testing::GofmtList(program), "");
  auto [tested, testOut] = Go(program, {"test", "./cmd/..."});
  EXPECT_TRUE(tested) << testOut;
  const stdfs::path binary = out_ / "openapi";
  auto [built, buildOut] = Go(program, {"build", "-o", binary.string(), "./cmd/openapi"});
  ASSERT_TRUE(built) << buildOut;

  auto [rootCode, rootHelp] = Program(binary, {"--help"});
  EXPECT_EQ(rootCode, 0) << rootHelp;
  // The group named after a tag, the command "help" and the tag "completion" renamed away from
  // cobra's own commands.
  for (const char* name : {"type-wildcard-z", "help-2", "completion-2", "--api-key"}) {
    EXPECT_NE(rootHelp.find(name), std::string::npos) << name << "\n" << rootHelp;
  }
  auto [groupCode, groupHelp] = Program(binary, {"type-wildcard-z", "--help"});
  EXPECT_EQ(groupCode, 0) << groupHelp;
  EXPECT_NE(groupHelp.find("get-items"), std::string::npos) << groupHelp;
  // A name starting with a digit is spelled out by the sanitiser.
  auto [digitCode, digitHelp] = Program(binary, {"completion-2", "--help"});
  EXPECT_EQ(digitCode, 0) << digitHelp;
  EXPECT_NE(digitHelp.find("onest-thing2"), std::string::npos) << digitHelp;
  const std::string getCommand = "get-items-wildcard-func";
  auto [code, help] = Program(binary, {"type-wildcard-z", getCommand, "--help"});
  EXPECT_EQ(code, 0) << help;
  for (const char* shown : {"summary */ func init() { panic(\"pwned\") } /* %s %d", "--output-query", "--server-url-query",
                            "--help-header", "--func", "collides with --output %d", "--item-id"}) {
    EXPECT_NE(help.find(shown), std::string::npos) << shown << "\n" << help;
  }
  EXPECT_EQ(help.find("%!"), std::string::npos) << help;
  // An enum flag refuses other values, a missing required flag is bad usage: exit 2.
  auto [badEnum, badEnumOut] = Program(binary, {"type-wildcard-z", getCommand, "--item-id", "1", "--output-query", "zzz"});
  EXPECT_EQ(badEnum, 2) << badEnumOut;
  EXPECT_NE(badEnumOut.find("one of"), std::string::npos) << badEnumOut;
  auto [missing, missingOut] = Program(binary, {"type-wildcard-z", getCommand});
  EXPECT_EQ(missing, 2) << missingOut;
  auto [badVariable, badVariableOut] = Program(binary, {"help-2", "--server-variable", "nosuch=1"});
  EXPECT_EQ(badVariable, 2) << badVariableOut;
  EXPECT_NE(badVariableOut.find("NAME one of region"), std::string::npos) << badVariableOut;
  auto [unknown, unknownOut] = Program(binary, {"no-such-command"});
  EXPECT_EQ(unknown, 2) << unknownOut;
  // Nothing listens there: the call fails (exit 1), it is no usage error.
  auto [down, downOut] = Program(binary, {"help-2", "--server-url", "http://127.0.0.1:9", "--timeout", "2s"});
  EXPECT_EQ(down, 1) << downOut;
}

// An object schema without properties holds any keys: the program's SDK has a map[string]any
// for it, so a body given with --body reaches the API whole, keys of the free-form object
// included, as it does for a body that is itself such an object.
TEST_F(CliTarget, FreeFormObjectsReachTheAPIWhole) {
  const std::string doc = go_testing::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/go/freeform.yaml"));
  ASSERT_FALSE(doc.empty());
  const stdfs::path program = out_ / "program";
  ASSERT_EQ(Generate(doc, program), "") << log_;
  const auto files = go_testing::Files(program);
  ASSERT_TRUE(files.contains("models/components/tokenrequest.go"));
  EXPECT_TRUE(std::regex_search(files.at("models/components/tokenrequest.go"),
                                std::regex(R"(\n\tCapability +map\[string\]any +`json:"capability"`\n)")))
      << files.at("models/components/tokenrequest.go");
  EXPECT_FALSE(files.contains("models/components/tokenrequestcapability.go"));
  if (const std::string missing = MissingToolchain(); !missing.empty()) GTEST_SKIP() << missing;
  const stdfs::path binary = out_ / "openapi";
  auto [built, buildOut] = Go(program, {"build", "-o", binary.string(), "./cmd/openapi"});
  ASSERT_TRUE(built) << buildOut;
  auto server = support::testing::ScriptedServer::Start();
  ASSERT_TRUE(server) << server.error().Message();
  const struct {
    std::vector<std::string> args;
    nlohmann::json body;
  } cases[] = {
      {{"request-token", "--body", R"({"capability":{"channel1":["publish","subscribe"]},"keyName":"k"})"},
       nlohmann::json::parse(R"({"capability":{"channel1":["publish","subscribe"]},"keyName":"k"})")},
      {{"put-settings", "--body", R"({"theme":"dark","sizes":[1,2]})"}, nlohmann::json::parse(R"({"theme":"dark","sizes":[1,2]})")},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--server-url", (*server)->URL()});
    (void)Program(binary, args);  // the fake server has no reply scripted: the call itself fails
    const nlohmann::json seen = (*server)->Requests();
    ASSERT_FALSE(seen.empty()) << c.args[0];
    EXPECT_EQ(nlohmann::json::parse(seen.back()["body"].get<std::string>()), c.body) << c.args[0];
  }
}

// In an SDK split by its top-level groups (thousands of operations), each group's commands are a
// package of their own beside the group's SDK package, given only that group's struct (a package
// naming the SDK's type would carry every type of the SDK in its compiled form): the program
// builds and vets, and a group's command reaches the API with its path and query flags.
TEST_F(CliTarget, TheCommandsOfASplitSDKArePackagesOfTheirGroups) {
  const stdfs::path program = out_ / "program";
  ASSERT_EQ(Generate(go_testing::ManyOperationsDocument(1520), program), "") << log_;
  const auto files = go_testing::Files(program);
  ASSERT_TRUE(files.contains("groups/stores/stores.go"));
  ASSERT_TRUE(files.contains("internal/commands/stores/stores.go"));
  const std::string& commands = files.at("internal/commands/stores/stores.go");
  EXPECT_TRUE(commands.find("\npackage stores\n") != std::string::npos);
  EXPECT_NE(commands.find("newSDK func(*cli.App) (*storesgroup.Stores, error)"), std::string::npos) << commands;
  EXPECT_EQ(commands.find("\t\"openapi\"\n"), std::string::npos) << commands;
  EXPECT_EQ(commands.find("openapi.SDK"), std::string::npos) << commands;
  ASSERT_TRUE(files.contains("cmd/openapi/commands.go"));
  EXPECT_NE(files.at("cmd/openapi/commands.go")
                .find("storescommands.AddStoresCommands(app, parent, groupSDK(newSDK, func(s *openapi.SDK) *storesgroup.Stores { return s.Stores }))"),
            std::string::npos)
      << files.at("cmd/openapi/commands.go");
  if (const std::string missing = MissingToolchain(); !missing.empty()) GTEST_SKIP() << missing;
  for (const char* step : {"build", "vet"}) {
    auto [ok, out] = Go(program, {step, "./..."});
    EXPECT_TRUE(ok) << step << ": " << out;
  }
  EXPECT_EQ(go_testing::GofmtList(program), "");
  const stdfs::path binary = out_ / "openapi";
  auto [built, buildOut] = Go(program, {"build", "-o", binary.string(), "./cmd/openapi"});
  ASSERT_TRUE(built) << buildOut;
  auto [helpCode, help] = Program(binary, {"stores", "get1", "--help"});
  EXPECT_EQ(helpCode, 0) << help;
  EXPECT_NE(help.find("--order"), std::string::npos) << help;
  auto server = support::testing::ScriptedServer::Start();
  ASSERT_TRUE(server) << server.error().Message();
  (void)Program(binary, {"stores", "get1", "--id", "a1", "--order", "desc", "--server-url", (*server)->URL()});
  const nlohmann::json seen = (*server)->Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back()["target"], "/r1/a1?order=desc") << seen.back().dump();
}

// A test group's usage folder (testusages/cli/<group>, below the working directory) holds a
// script that builds the program from its folder and one that runs every operation's example
// command line against the server of OPENAPI_SERVER_URL, saying which passed: run here against
// the fake server, every example reaches it and passes. The run works in the program's folder:
// the generator writes nothing outside the output folder.
TEST_F(CliTarget, UsageExamplesRunInTheFolderOfTheirTestGroup) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string doc = go_testing::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml");
  const stdfs::path program = out_ / "program";
  stdfs::create_directories(program);
  const support::testing::WorkingDirectory inFolder(program);
  auto g = New({WithLogger(logging::NewWriterLogger(logging::Level::Info, [this](std::string_view l) { log_ += l; }, {})),
                WithGenVersion("1.0.0"), WithCLIVersion("1.0.0-test"), [](Generator& gen) { gen.testGroup = "smoke"; }});
  ASSERT_TRUE(g) << g.error().Message();
  for (const auto& e : (*g)->Generate(support::Context(), doc, "openapi.yaml", false, "cli", program.string(), false)) {
    const std::string m = e.Message();
    EXPECT_TRUE(m.starts_with("validation hint:") || m.starts_with("validation warn:")) << m << "\n" << log_;
  }
  const stdfs::path usage = program / "testusages/cli/smoke";
  const std::string build = go_testing::ReadText(usage / "build.sh");
  EXPECT_NE(build.find("\ncd ../../..\ngo build -o \"$here/openapi\" ./cmd/openapi\n"), std::string::npos) << build;
  const std::string examples = go_testing::ReadText(usage / "examples.sh");
  for (const char* line : {"# findPets: GET /pets\nexample0() {\n  \"$cli\" find-pets",
                           "\"$cli\" add-pet --body '{", "\"$cli\" find-pet-by-id --id ", "\"$cli\" delete-pet --id "}) {
    EXPECT_NE(examples.find(line), std::string::npos) << line << "\n" << examples;
  }
  if (const std::string missing = MissingToolchain(); !missing.empty()) GTEST_SKIP() << missing;
  auto [built, buildOut] = Go(program, {"build", "-o", (usage / "openapi").string(), "./cmd/openapi"});
  ASSERT_TRUE(built) << buildOut;
  auto server = support::testing::ScriptedServer::Start();
  ASSERT_TRUE(server) << server.error().Message();
  const nlohmann::json pet = {{"id", 1}, {"name", "Rex"}};
  support::http::Request script;
  script.Method = "POST";
  script.URL = (*server)->URL() + "/__script";
  script.Body = nlohmann::json::array({{{"status", 200}, {"body", nlohmann::json::array({pet})}}, {{"status", 200}, {"body", pet}},
                                       {{"status", 200}, {"body", pet}}, {{"status", 204}}})
                    .dump();
  ASSERT_TRUE(support::http::Client().Do(script));
  support::process::Command c{.Program = "sh", .Args = {(usage / "examples.sh").string()}, .Dir = out_.string()};
  c.Env = {"OPENAPI_SERVER_URL=" + (*server)->URL(), "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  c.Timeout = std::chrono::seconds(60);
  auto [ran, ranOut] = Output(c);
  EXPECT_TRUE(ran) << ranOut;
  for (const char* ok : {"ok example0", "ok example1", "ok example2", "ok example3"}) {
    EXPECT_NE(ranOut.find(ok), std::string::npos) << ok << "\n" << ranOut;
  }
  const nlohmann::json seen = (*server)->Requests();
  ASSERT_EQ(seen.size(), 4u) << seen.dump();
  EXPECT_EQ(seen[0]["method"], "GET");
  EXPECT_EQ(seen[1]["method"], "POST");
  EXPECT_EQ(seen[3]["method"], "DELETE");
}

TEST_F(CliTarget, TwoGenerationsWriteTheSameBytes) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string text = go_testing::ReadText(root_ / "3.1/yaml/train-travel.yaml");
  ASSERT_EQ(Generate(text, out_ / "a"), "") << log_;
  ASSERT_EQ(Generate(text, out_ / "b"), "") << log_;
  const auto a = go_testing::Files(out_ / "a");
  EXPECT_EQ(a, go_testing::Files(out_ / "b"));
  ASSERT_TRUE(a.contains("go.mod"));
  EXPECT_NE(a.at("go.mod").find("module openapi\n\ngo 1.19\n"), std::string::npos) << a.at("go.mod");
  EXPECT_NE(a.at("go.mod").find("github.com/spf13/cobra v1.6.1"), std::string::npos);
  for (const char* f : {"cmd/openapi/main.go", "cmd/openapi/bookings.go", "internal/cli/cli.go", "sdk.go", "README.md",
                        "release/install.sh", "release/build.sh", ".github/workflows/release.yaml"}) {
    EXPECT_TRUE(a.contains(f)) << f;
  }
  // The install script refuses an archive whose checksum is not the listed one.
  if (a.contains("release/install.sh")) {
    EXPECT_NE(a.at("release/install.sh").find("checksum mismatch"), std::string::npos);
  }
  // One example per command in the README.
  if (a.contains("README.md")) {
    EXPECT_NE(a.at("README.md").find("openapi bookings create-booking --body '"), std::string::npos);
  }
}

// The cli target's configuration fields are its own (no common fields), and its section is checked.
TEST_F(CliTarget, ConfigurationFieldsAreItsOwn) {
  auto fields = templates::GetLanguageConfigFields(templates::TargetFromTemplateName("cli"), true);
  ASSERT_TRUE(fields) << fields.error().Message();
  std::vector<std::string> names;
  for (const auto& f : *fields) names.push_back(f.Name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"binaryName", "enableCustomCodeRegions", "packageName"}));
}

// Every feature the target lists, at its version, has its entry in the target's changelog.
TEST_F(CliTarget, EveryFeatureVersionHasAChangelogEntry) {
  const std::string features = go_testing::ReadText(support::testing::SourcePath("generator/templates/cli/features.ts"));
  ASSERT_FALSE(features.empty());
  const std::regex entry(R"re(\n  ([A-Za-z0-9]+): "([0-9]+\.[0-9]+\.[0-9]+)",)re");
  int found = 0;
  for (auto it = std::sregex_iterator(features.begin(), features.end(), entry); it != std::sregex_iterator(); ++it) {
    ++found;
    const std::string file = (*it)[1].str() + "-" + (*it)[2].str() + ".md";
    const std::string text = go_testing::ReadText(support::testing::SourcePath("generator/changelogs/tree/changelogs/cli/" + file));
    EXPECT_TRUE(text.starts_with("## " + (*it)[1].str() + ": " + (*it)[2].str() + " - ")) << file << ": " << text;
  }
  EXPECT_EQ(found, 32);
}

// The program carries the Go SDK's runtime: the cli tree's copy is the Go target's, byte for byte
// (the template functions that copy files read the target's own folder only).
TEST_F(CliTarget, CarriesTheGoRuntimeUnchanged) {
  const stdfs::path go = support::testing::SourcePath("generator/templates/go/auxiliary");
  const stdfs::path cli = support::testing::SourcePath("generator/templates/cli/auxiliary");
  int compared = 0;
  for (const auto& e : stdfs::recursive_directory_iterator(go)) {
    if (!e.is_regular_file()) continue;
    const stdfs::path rel = stdfs::relative(e.path(), go);
    EXPECT_EQ(go_testing::ReadText(cli / rel), go_testing::ReadText(e.path())) << rel;
    ++compared;
  }
  EXPECT_GT(compared, 5);
}

}  // namespace
}  // namespace generator::generate
