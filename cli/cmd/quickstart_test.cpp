// `vantorel quickstart` without a terminal, through the built executable against the fake
// platform service, and the command's helpers in process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/cmd/quickstart.h"
#include "cli/cmd/testdata/local_platform_env.h"
#include "cli/internal/log/log.h"
#include "cli/internal/prompts/quickstart.h"
#include "config/workflow/load.h"
#include "core/auth/fakes_for_test.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace quickstart_cmd_test {
namespace {

namespace stdfs = std::filesystem;
namespace pfake = core::auth::testfakes;
namespace wf = config::workflow;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, the same
// as an empty file, so a check that some text is absent also passes when the file is missing.
std::string Read(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every path below `root`, relative to it.
std::set<std::string> Tree(const stdfs::path& root) {
  // Directories are listed as well as files, so even a new empty folder makes two trees differ.
  // Contents are not compared, and a missing `root` throws.
  std::set<std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(root)) out.insert(stdfs::relative(e.path(), root).string());
  return out;
}

// A document the generator cannot use at all: its one operation has a response without a
// description and a reference to nothing.
constexpr const char* kBroken =
    "openapi: 3.0.3\n"
    "info:\n  title: Broken\n  version: 1.0.0\n"
    "paths:\n"
    "  /things:\n"
    "    get:\n"
    "      operationId: listThings\n"
    "      responses:\n"
    "        '200':\n"
    "          content:\n"
    "            application/json:\n"
    "              schema:\n"
    "                $ref: '#/components/schemas/Missing'\n";

// googletest builds a new fixture for each test, so each starts with its own temporary folder and
// its own fake service. The service listens on a fixed port: two of these tests running at once on
// one machine compete for it, and the one that cannot start its service is skipped.
class Quickstart : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the machine may lack (the executable, the examples, the port) leads to a skip and not a
    // failure. These checks come before the temporary folder is made, so a skipped test leaves
    // nothing on disk.
    if (!stdfs::exists(support::testing::Binary())) GTEST_SKIP() << "vantorel is not built";
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    if (!platform_.Started()) GTEST_SKIP() << "port " << cli::testing::kLocalPlatformPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = support::fs::OS().MkdirTemp("", "quickstart-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    // `MkdirAll` returns an error that converts to true when it is set, so ASSERT_FALSE here means
    // "it worked". `home` and `work` are siblings, which keeps the tool's own settings out of the
    // trees the tests compare.
    for (const char* sub : {"/home/.vantorel", "/work"}) ASSERT_FALSE(support::fs::OS().MkdirAll(dir_ + sub));
  }
  void TearDown() override {
    // googletest calls TearDown even when SetUp skipped or failed. `dir_` is then still empty and
    // there is nothing to remove.
    if (!dir_.empty()) (void)support::fs::OS().RemoveAll(dir_);
  }
  // `rel` must be relative, since joining an absolute path would replace everything before it.
  // With the empty default the result ends in a slash ("…/work/"), while Work("sdk") does not;
  // that matters where the string is compared with a path the command printed or stored.
  stdfs::path Work(const std::string& rel = "") const { return stdfs::path(dir_) / "work" / rel; }
  void Write(const std::string& rel, const std::string& text) {
    // Parents are made first because an ofstream does not create folders and would fail silently.
    stdfs::create_directories(Work(rel).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a later line starts the command. An existing file is replaced.
    std::ofstream(Work(rel), std::ios::binary) << text;
  }
  // `vantorel quickstart ARGS` in `dir` (the working folder unless given), input /dev/null.
  support::process::Output Run(std::vector<std::string> args, const stdfs::path& dir = {}) {
    // Calls to `Run` within one test share this home folder, so whatever one run stores there is
    // seen by the next.
    return RunWithHome(std::move(args), dir_ + "/home", dir);
  }
  // The same with its own home folder (made here, empty) and further environment.
  support::process::Output RunWithHome(std::vector<std::string> args, const std::string& home, const stdfs::path& dir,
                                       std::vector<std::string> extraEnv = {}) {
    // `create_directories` accepts a folder that exists already, which is the case for the home
    // made in SetUp.
    stdfs::create_directories(stdfs::path(home) / ".vantorel");
    // The command's name goes in front here, so callers pass nothing but its flags.
    args.insert(args.begin(), "quickstart");
    // An empty `dir` stands for the working folder. The five minutes bound a run that hangs, for
    // instance on a question nobody can answer.
    return support::testing::RunBinary(std::move(args), cli::testing::LocalPlatformEnv(home, std::move(extraEnv)),
                                       (dir.empty() ? Work() : dir).string(), std::chrono::seconds(300));
  }
  // Quickstart of `target` from flags, into Work("sdk-<target>"), on a fresh home.
  support::process::Output QuickstartTarget(const std::string& target, std::vector<std::string> extraArgs = {},
                                            std::vector<std::string> extraEnv = {}) {
    // The schema is relative to the working folder, so the test has to write petstore.yaml there
    // first. Naming the output after the target lets several targets run in one test without
    // meeting the project of the one before, which quickstart would refuse.
    std::vector<std::string> args = {"--skip-interactive", "--schema", "petstore.yaml", "--target", target,
                                     "--name",            "PetSDK",   "--out-dir",     "sdk-" + target};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // The home carries the target's name too: "python" runs with home-python and writes to
    // sdk-python, so no state passes from one target to the next.
    return RunWithHome(std::move(args), dir_ + "/home-" + target, {}, std::move(extraEnv));
  }

  // Members are constructed before SetUp and destroyed after TearDown, so the service is already
  // up or has failed when SetUp asks `Started()`, and it outlives each run of the command.
  pfake::FakePlatform platform_{cli::testing::kLocalPlatformPort};
  pfake::StubBrowser browser_{false};
  stdfs::path examples_;
  // Root of all the test writes, without a trailing slash; the helpers append "/home" and the like
  // to it directly. It stays empty until the folder exists, which is what TearDown goes by.
  std::string dir_;
};

TEST_F(Quickstart, FromFlagsWritesTheProjectAndGeneratesTheSDK) {
  Write("petstore.yaml", Read(examples_ / "3.0/yaml/petstore.yaml"));
  auto out = Run({"--skip-interactive", "--schema", "petstore.yaml", "--target", "typescript", "--name", "PetSDK",
                  "--out-dir", "sdk", "--skip-compile"});
  // The streams are joined where a check does not care which of them carries a message; the tests
  // of error texts look at `Stderr` alone.
  const std::string all = out.Stdout + out.Stderr;
  // ASSERT and not EXPECT: the rest reads files that a failed run may not have written, and would
  // bury the cause under further failures.
  ASSERT_EQ(out.ExitCode, 0) << all;

  auto loaded = wf::Load(Work("sdk").string());
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(loaded->Path, Work("sdk/.vantorel/workflow.yaml").string());
  // `Validate` returns an error, so false means the written workflow is valid, with its target
  // among the templates the generator supports.
  EXPECT_FALSE(loaded->Workflow.Validate(generator::templates::AllSupportedTemplateNames())) << all;
  // The size is asserted before `begin()` is dereferenced, since that would be undefined on an
  // empty map.
  ASSERT_EQ(loaded->Workflow.Sources.size(), 1u);
  const wf::Source& source = loaded->Workflow.Sources.begin()->second;
  ASSERT_EQ(source.Inputs.size(), 1u);
  // The document is named from the output directory.
  EXPECT_EQ(source.Inputs[0].Location.str(), "../petstore.yaml");
  ASSERT_EQ(loaded->Workflow.Targets.size(), 1u);
  // The target's key is the class name in kebab case, with a run of capitals kept as one word:
  // "PetSDK" becomes "pet-sdk" and not "pet-s-d-k".
  EXPECT_EQ(loaded->Workflow.Targets.begin()->first, "pet-sdk");
  EXPECT_EQ(loaded->Workflow.Targets.begin()->second.Target, "typescript");

  const std::string gen = Read(Work("sdk/.vantorel/gen.yaml"));
  EXPECT_NE(gen.find("sdkClassName: PetSDK"), std::string::npos) << gen;
  EXPECT_NE(gen.find("typescript:"), std::string::npos) << gen;
  for (const char* f : {"package.json", "src/index.ts", "src/sdk/sdk.ts", ".vantorel/gen.lock", ".vantorel/workflow.lock"}) {
    EXPECT_TRUE(stdfs::exists(Work("sdk") / f)) << f << "\n" << all;
  }
  // The document's operations are in the SDK.
  std::string sources;
  // The sources are searched as one text, so the test does not depend on which file the generator
  // puts an operation in.
  for (const auto& e : stdfs::recursive_directory_iterator(Work("sdk/src"))) {
    if (e.is_regular_file()) sources += Read(e.path());
  }
  EXPECT_NE(sources.find("findPetsByStatus"), std::string::npos);
  // Nothing of the project lands in the working folder itself, and no browser opens.
  EXPECT_FALSE(stdfs::exists(Work(".vantorel")));
  EXPECT_TRUE(browser_.Opened().empty());
  // A process cannot change the directory of the shell that started it, so the user is still in
  // the working folder and has to be told to enter the output folder.
  EXPECT_NE(all.find("cd sdk"), std::string::npos) << all;
}

// Every SDK target of quickstart generates from flags: the project, the SDK's files, the usage
// snippets of its code samples (rendered by the target's standalone script), and only settings
// the target supports.
TEST_F(Quickstart, EveryTargetGeneratesFromFlags) {
  Write("petstore.yaml", Read(examples_ / "3.0/yaml/petstore.yaml"));
  struct Case {
    std::string target;
    std::vector<std::string> files;  // below the SDK's folder
    bool devContainers;              // whether gen.yaml turns them on
  };
  // The checks in this loop are EXPECTs, so one failing target does not hide the results of the
  // ones after it; SCOPED_TRACE names the target in each failure.
  for (const Case& c : std::vector<Case>{
           {"typescript", {"package.json", "src/sdk/sdk.ts", "tsconfig.json"}, false},
           {"python", {"pyproject.toml", "README.md", "USAGE.md", ".devcontainer/devcontainer.json"}, true},
           {"go", {"go.mod", "README.md", "USAGE.md"}, false},
           {"ruby", {"Gemfile", "README.md", "USAGE.md"}, false},
           {"php", {"composer.json", "README.md", "USAGE.md", "src/Utils/Request.php"}, false},
       }) {
    SCOPED_TRACE(c.target);
    auto out = QuickstartTarget(c.target, {"--skip-compile"});
    const std::string all = out.Stdout + out.Stderr;
    EXPECT_EQ(out.ExitCode, 0) << all;
    // The name of the snippet script in the output is taken as a sign that rendering the usage
    // snippets went wrong, even though the exit code may be 0.
    EXPECT_EQ(all.find("standalone.ts"), std::string::npos) << all;
    EXPECT_EQ(all.find("is not supported in"), std::string::npos) << "a setting the target does not support\n" << all;
    EXPECT_NE(all.find("SDK for " + c.target + " generated successfully"), std::string::npos) << all;
    const stdfs::path sdk = Work("sdk-" + c.target);
    for (const std::string& f : c.files) EXPECT_TRUE(stdfs::exists(sdk / f)) << f << "\n" << all;
    const std::string gen = Read(sdk / ".vantorel/gen.yaml");
    // Checked in both directions: the setting has to be in Python's gen.yaml and has to be absent
    // from the others.
    EXPECT_EQ(gen.find("devContainers") != std::string::npos, c.devContainers) << gen;
    EXPECT_TRUE(stdfs::exists(sdk / ".vantorel/gen.lock")) << all;
  }
}

// Operations the target cannot generate as the document has them: a GET whose form body is
// empty keeps its operation without the body (a warning says so), a form body's deepObject and
// delimited fields are written in their styles, and a GET with a body it needs is left out, which
// the run's closing warning counts and names.
TEST_F(Quickstart, OperationsLeftOutAreCountedAtTheEnd) {
  // One operation for each outcome. listCharges is a GET whose body is not required and has no
  // properties, createCharge is a POST with two encoded form fields, and searchCharges is a GET
  // with a required JSON body. The first two are generated and the third is not, hence "2 of 3"
  // below.
  Write("api.yaml",
        "openapi: 3.0.3\n"
        "info: {title: Shop, version: 1.0.0}\n"
        "servers: [{url: 'https://shop.example.com'}]\n"
        "paths:\n"
        "  /charges:\n"
        "    get:\n"
        "      operationId: listCharges\n"
        "      requestBody:\n"
        "        content:\n"
        "          application/x-www-form-urlencoded:\n"
        "            schema: {type: object, properties: {}, additionalProperties: false}\n"
        "      responses:\n"
        "        '200': {description: ok, content: {application/json: {schema: {type: array, items: {type: string}}}}}\n"
        "    post:\n"
        "      operationId: createCharge\n"
        "      requestBody:\n"
        "        required: true\n"
        "        content:\n"
        "          application/x-www-form-urlencoded:\n"
        "            schema:\n"
        "              type: object\n"
        "              properties:\n"
        "                amount: {type: integer}\n"
        "                metadata: {type: object, additionalProperties: {type: string}}\n"
        "                expand: {type: array, items: {type: string}}\n"
        "            encoding:\n"
        "              metadata: {style: deepObject, explode: true}\n"
        "              expand: {style: spaceDelimited, explode: false}\n"
        "      responses:\n"
        "        '200': {description: ok}\n"
        "  /search:\n"
        "    get:\n"
        "      operationId: searchCharges\n"
        "      requestBody:\n"
        "        required: true\n"
        "        content:\n"
        "          application/json:\n"
        "            schema: {type: object, required: [query], properties: {query: {type: string}}}\n"
        "      responses:\n"
        "        '200': {description: ok}\n");
  auto out = RunWithHome({"--skip-interactive", "--schema", "api.yaml", "--target", "typescript", "--name", "Shop",
                          "--out-dir", "sdk", "--skip-compile"},
                         dir_ + "/home-shop", {});
  const std::string all = out.Stdout + out.Stderr;
  ASSERT_EQ(out.ExitCode, 0) << all;
  // Dropping a body the operation can do without costs a warning but not the operation, so
  // listCharges still counts as generated.
  EXPECT_NE(all.find("the request body of GET operation listCharges is optional or empty and is left out"), std::string::npos)
      << all;
  EXPECT_NE(all.find("operation left out: searchCharges: "), std::string::npos) << all;
  EXPECT_NE(all.find("request bodies are not supported for GET operations in typescript clients"), std::string::npos) << all;
  const auto closing = all.find("2 of 3 operations generated; 1 left out — see the warnings above");
  ASSERT_NE(closing, std::string::npos) << all;
  // Compares positions in the joined text. Were the success message missing, `find` would give
  // npos, the largest value, and this would fail as well.
  EXPECT_GT(closing, all.find("generated successfully")) << "the count closes the run\n" << all;
  std::string sources;
  for (const auto& e : stdfs::recursive_directory_iterator(Work("sdk/src/sdk"))) {
    if (e.is_regular_file()) sources += Read(e.path());
  }
  // The opening parenthesis makes this match a method or a call and not a bare mention of the name
  // in, say, a comment.
  EXPECT_NE(sources.find("listCharges("), std::string::npos) << sources;
  EXPECT_EQ(sources.find("searchCharges("), std::string::npos);
  // Each field carries its own style from the document's `encoding` map, so two fields of one form
  // can be written differently.
  EXPECT_NE(sources.find("\"metadata\": { style: \"deepObject\", explode: true }"), std::string::npos) << sources;
  EXPECT_NE(sources.find("\"expand\": { style: \"spaceDelimited\", explode: false }"), std::string::npos) << sources;
}

// A `$ref` where an Operation Object belongs is reported once, at its line, for what it is, and
// not as the operation's missing `responses`.
TEST_F(Quickstart, AReferenceInPlaceOfAnOperationIsNamed) {
  // The expected messages hold positions in this text: the first `$ref` is on its sixth line
  // behind six spaces, so "6:7", and the second on the eighth, "8:7". Adding or removing a line
  // above them shifts those numbers. operations.yaml is not written by the test, as the reference
  // is refused for its place and not for its target.
  Write("api.yaml",
        "openapi: 3.0.3\n"
        "info: {title: Split, version: 1.0.0}\n"
        "paths:\n"
        "  /pets:\n"
        "    get:\n"
        "      $ref: 'operations.yaml#/listPets'\n"
        "    post:\n"
        "      $ref: 'operations.yaml#/createPet'\n");
  auto out = RunWithHome({"--skip-interactive", "--schema", "api.yaml", "--target", "typescript", "--name", "Split",
                          "--out-dir", "sdk", "--skip-compile"},
                         dir_ + "/home-split", {});
  const std::string all = out.Stdout + out.Stderr;
  EXPECT_NE(out.ExitCode, 0) << all;
  for (const char* want : {"[line 6:7] validation-invalid-reference - `$ref` is not allowed in place of an Operation Object "
                           "(get /pets refers to \"operations.yaml#/listPets\")",
                           "[line 8:7] validation-invalid-reference - `$ref` is not allowed in place of an Operation Object "
                           "(post /pets refers to \"operations.yaml#/createPet\")",
                           "bundle the document first"}) {
    EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
  }
  // An operation that is only a `$ref` also has no `responses`; reporting that too would send the
  // user after the wrong problem.
  EXPECT_EQ(all.find("`operation.responses` is required"), std::string::npos) << all;
}

// Descriptions written in HTML reach USAGE.md as Markdown: links and code in their Markdown
// forms, other tags dropped whole, no stray "<" or ">".
TEST_F(Quickstart, HTMLDescriptionsBecomeMarkdownInUsage) {
  Write("api.yaml",
        "openapi: 3.0.3\n"
        "info: {title: Coupons, version: 1.0.0}\n"
        "servers: [{url: 'https://coupons.example.com'}]\n"
        "paths:\n"
        "  /coupons/{id}:\n"
        "    delete:\n"
        "      operationId: deleteCoupon\n"
        "      description: '<p>You can delete coupons via the <a href=\"https://docs.example.com/coupons\">coupon "
        "management</a> page, or with <code>DELETE</code>.</p><p>It is <span>final</span> &amp; quick.</p>'\n"
        "      parameters:\n"
        "        - {name: id, in: path, required: true, schema: {type: string}}\n"
        "      responses:\n"
        "        '204': {description: Deleted.}\n");
  auto out = RunWithHome({"--skip-interactive", "--schema", "api.yaml", "--target", "typescript", "--name", "Coupons",
                          "--out-dir", "sdk", "--skip-compile"},
                         dir_ + "/home-coupons", {});
  ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  const std::string usage = Read(Work("sdk/USAGE.md"));
  // Traced from the description: the anchor becomes a Markdown link, `<code>` becomes backticks,
  // the border between the two paragraphs becomes one space, `<span>` goes but its word stays, and
  // `&amp;` is decoded to "&".
  EXPECT_NE(usage.find("You can delete coupons via the [coupon management](https://docs.example.com/coupons) page, or "
                       "with `DELETE`. It is final & quick."),
            std::string::npos)
      << usage;
  // Removing just the angle brackets would turn "<p>You" into "pYou" and leave "a href" from the
  // link; these two checks catch a tag that was only half removed.
  EXPECT_EQ(usage.find("pYou"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("a href"), std::string::npos) << usage;
}

// A Python generation whose python3 has no mypy: the lint step is skipped with a warning that
// names the tool and how to install it, and the generation succeeds; compiling still runs.
TEST_F(Quickstart, PythonWithoutMypyWarnsAndGenerates) {
  if (!stdfs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  Write("petstore.yaml", Read(examples_ / "3.0/yaml/petstore.yaml"));
  // A python3 that has every module but mypy.
  const stdfs::path bin = stdfs::path(dir_) / "bin";
  stdfs::create_directories(bin);
  std::ofstream(bin / "python3") << "#!/bin/sh\n"
                                    "if [ \"$1\" = -m ] && [ \"$2\" = mypy ]; then echo 'No module named mypy' >&2; exit 1; fi\n"
                                    "exec /usr/bin/python3 \"$@\"\n";
  stdfs::permissions(bin / "python3", stdfs::perms::owner_all);
  const char* path = std::getenv("PATH");
  auto out = QuickstartTarget("python", {}, {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")});
  const std::string all = out.Stdout + out.Stderr;
  EXPECT_EQ(out.ExitCode, 0) << all;
  EXPECT_NE(all.find("python3 -m pip install mypy"), std::string::npos) << all;
  EXPECT_NE(all.find("skipping lint"), std::string::npos) << all;
  EXPECT_NE(all.find("SDK for python generated successfully"), std::string::npos) << all;
}

// The slow half, with the SDK tool chains (`make sdk-check`): every target's quickstart SDK
// compiles — tsc of the pinned compiler, go build and vet offline, byte-compiling and mypy.
TEST_F(Quickstart, SdkCheckEveryTargetCompiles) {
  // Only the variable's presence counts: setting it to "0" or to nothing also turns the test on.
  if (std::getenv("VANTOREL_SDK_CHECK") == nullptr) GTEST_SKIP() << "set VANTOREL_SDK_CHECK=1 (make sdk-check)";
  const stdfs::path tsc = support::testing::SourcePath("support/js/npm/node_modules/typescript/bin/tsc");
  for (const char* tool : {"/usr/bin/node", "/usr/bin/go", "/usr/bin/python3"}) {
    // A missing tool fails the test instead of skipping it: whoever asked for this check should
    // not get a pass that checked nothing.
    ASSERT_TRUE(stdfs::exists(tool)) << tool << " is not installed";
  }
  ASSERT_TRUE(stdfs::exists(tsc)) << "the pinned TypeScript compiler is missing: run scripts/install-deps";
  Write("petstore.yaml", Read(examples_ / "3.0/yaml/petstore.yaml"));
  // Folds success and failure into one string, so comparing the result with "" demands both that
  // the program succeeded and that it printed nothing on standard output.
  auto run = [](const std::string& program, std::vector<std::string> args, const stdfs::path& dir,
                std::vector<std::string> env = {}) {
    support::process::Command cmd{.Program = program, .Args = std::move(args), .Dir = dir.string()};
    cmd.Env = std::move(env);
    cmd.Timeout = std::chrono::minutes(5);
    // What a failing command printed; for a command that succeeds, its standard output.
    auto ran = support::process::Run(cmd);
    if (ran) return ran->Stdout;
    // The error holds the program's output when there is any to show; otherwise its own message is
    // used, so the text after "failed: " still says something.
    const auto* o = support::As<support::process::Output>(ran.error());
    return "failed: " + (o ? o->Stdout + o->Stderr : ran.error().Message());
  };
  for (const char* target : {"typescript", "python", "go"}) {
    SCOPED_TRACE(target);
    // The command's own compile step is skipped, so the compilers are called here directly with
    // the options the test chooses.
    auto out = QuickstartTarget(target, {"--skip-compile"});
    ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
    const stdfs::path sdk = Work(std::string("sdk-") + target);
    // `target` is a `const char*`, and a plain `==` would compare addresses; the string_view makes
    // it compare text.
    if (std::string_view(target) == "typescript") {
      EXPECT_EQ(run("/usr/bin/node", {tsc.string(), "--noEmit", "-p", "."}, sdk), "");
    } else if (std::string_view(target) == "python") {
      // With `-q`, compileall prints errors only, so silence can be required of it.
      EXPECT_EQ(run("/usr/bin/python3", {"-m", "compileall", "-q", "src"}, sdk), "");
      const std::string typed = run("/usr/bin/python3", {"-m", "mypy", "--strict", "src"}, sdk);
      // mypy prints a summary line when it succeeds too, so the test looks for the failure prefix
      // and does not ask for empty output.
      EXPECT_FALSE(typed.starts_with("failed:")) << typed;
    } else {
      // Keeps go offline and out of the user's own folders: no module proxy, no download of
      // another toolchain, no surrounding go.work, and caches below the test's folder. An SDK that
      // needed a module from the network would fail to build here.
      const std::vector<std::string> env = {"GOPROXY=off", "GOFLAGS=-mod=mod", "GOCACHE=" + dir_ + "/gocache",
                                            "GOPATH=" + dir_ + "/gopath", "GOTOOLCHAIN=local", "GOWORK=off", "CGO_ENABLED=0"};
      EXPECT_EQ(run("/usr/bin/go", {"build", "./..."}, sdk, env), "");
      EXPECT_EQ(run("/usr/bin/go", {"vet", "./..."}, sdk, env), "");
      // `gofmt -l` lists the files whose layout it would change and still exits with 0, so here
      // the empty output is the actual check.
      EXPECT_EQ(run("/usr/bin/gofmt", {"-l", "."}, sdk), "");
    }
  }
}

TEST_F(Quickstart, WithoutADocumentTheSampleIsWrittenAndGenerated) {
  // An empty working folder is the project folder itself.
  auto out = Run({"--target", "typescript", "--skip-compile"});
  const std::string all = out.Stdout + out.Stderr;
  ASSERT_EQ(out.ExitCode, 0) << all;
  // The sample has to arrive byte for byte as the program holds it.
  EXPECT_EQ(Read(Work("openapi.yaml")), std::string(cli::prompts::SampleOpenAPISpec()));
  EXPECT_NE(all.find("A sample OpenAPI document will be used"), std::string::npos) << all;
  auto loaded = wf::Load(Work().string());
  ASSERT_TRUE(loaded) << loaded.error().Message();
  ASSERT_EQ(loaded->Workflow.Sources.count("petstore-oas"), 1u);
  // Document and project share a folder here, so the location has no "../", unlike the run with
  // `--out-dir sdk`.
  EXPECT_EQ(loaded->Workflow.Sources.at("petstore-oas").Inputs.at(0).Location.str(), "openapi.yaml");
  ASSERT_EQ(loaded->Workflow.Targets.count("petstore"), 1u) << all;
  EXPECT_TRUE(stdfs::exists(Work("src/sdk/sdk.ts"))) << all;
  EXPECT_TRUE(browser_.Opened().empty());
}

TEST_F(Quickstart, ABrokenDocumentReportsTheSampleAndKeepsTheFiles) {
  Write("broken.yaml", kBroken);
  auto out = Run({"--skip-interactive", "--schema", "broken.yaml", "--target", "typescript", "--name", "PetSDK",
                  "--out-dir", "sdk", "--skip-compile"});
  const std::string all = out.Stdout + out.Stderr;
  ASSERT_EQ(out.ExitCode, 1) << all;
  // Signal 0 means the process ended by itself: a crash while handling the broken document would
  // not pass as an ordinary failure.
  EXPECT_EQ(out.Signal, 0) << all;
  EXPECT_NE(out.Stderr.find("failed to run generation workflow: "), std::string::npos) << all;
  EXPECT_NE(out.Stderr.find("run quickstart again without --schema"), std::string::npos) << all;
  EXPECT_NE(out.Stderr.find("The files written before the failure stay in " + Work("sdk").string() +
                            ": .vantorel/workflow.yaml, .vantorel/gen.yaml"),
            std::string::npos)
      << all;
  EXPECT_TRUE(stdfs::exists(Work("sdk/.vantorel/workflow.yaml")));
  EXPECT_TRUE(stdfs::exists(Work("sdk/.vantorel/gen.yaml")));
  // The sample is suggested in the error text but not written, since without a terminal nobody can
  // agree to start over with it.
  EXPECT_FALSE(stdfs::exists(Work("sdk/openapi.yaml")));
}

TEST_F(Quickstart, AnExistingProjectIsRefusedAndLeftAlone) {
  // Matched as one piece, so the line breaks and the space before each of them are part of what
  // the test expects.
  const std::string refusal =
      "You cannot run quickstart when a vantorel workflow already exists. \n"
      "To create a brand _new_ SDK directory: `cd ..` and then `vantorel quickstart`. \n"
      "To add an additional SDK to this workflow: `vantorel configure`. \n"
      "To regenerate the current workflow: `vantorel run --watch`.";
  struct Case {
    const char* name;
    const char* file;     // written below the working folder
    const char* content;
    const char* runIn;    // where quickstart runs, below the working folder
    std::vector<std::string> extra;
  };
  // "workflowVersion: [" is not valid YAML and is still refused: that the file exists is enough,
  // whether or not it can be read. In the second case the project lies two folders above the one
  // the command runs in.
  const std::vector<Case> cases = {
      {"workflow", ".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources: {}\n", "", {}},
      {"workflow in a parent", ".vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources: {}\n", "sub/deeper", {}},
      {"unreadable workflow", ".vantorel/workflow.yaml", "workflowVersion: [\n", "", {}},
      {"gen.yaml", "gen.yaml", "configVersion: 2.0.0\n", "", {}},
      {"gen.yaml in .vantorel", ".vantorel/gen.yaml", "configVersion: 2.0.0\n", "", {}},
      // An output directory inside another project: its files would be written over.
      {"output inside a project", "other/.vantorel/workflow.yaml", "workflowVersion: 1.0.0\nsources: {}\n", "",
       {"--out-dir", "other/sdk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)support::fs::OS().RemoveAll(Work().string());
    // Each case starts from an emptied working folder, so the project file of one case cannot
    // cause the refusal in the next.
    stdfs::create_directories(Work(c.runIn));
    Write(c.file, c.content);
    // The document is in the working folder even when the command runs in sub/deeper, where the
    // relative name finds nothing. The refusal is expected there too, so the check for a project
    // has to come before the document is looked up.
    Write("petstore.yaml", Read(examples_ / "3.0/yaml/petstore.yaml"));
    // Taken after the inputs are written, so any difference later is the command's doing.
    const std::set<std::string> before = Tree(Work());
    std::vector<std::string> args = {"--skip-interactive", "--schema", "petstore.yaml", "--target", "typescript",
                                     "--name", "PetSDK", "--skip-compile"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto out = Run(args, Work(c.runIn));
    EXPECT_EQ(out.ExitCode, 1) << out.Stdout << out.Stderr;
    EXPECT_NE(out.Stderr.find(refusal), std::string::npos) << out.Stderr;
    EXPECT_EQ(Tree(Work()), before);
    // `Tree` compares names only; this adds that the project's file was not rewritten in place.
    EXPECT_EQ(Read(Work(c.file)), c.content);
  }
}

TEST_F(Quickstart, WithoutPromptsAMissingValueNamesItsFlag) {
  Write("petstore.yaml", Read(examples_ / "3.0/yaml/petstore.yaml"));
  const std::set<std::string> before = Tree(Work());
  // `--skip-interactive` is left out on purpose of the case: input is not a terminal, and that
  // alone has to turn the missing target into an error instead of a question.
  auto out = Run({"--schema", "petstore.yaml", "--name", "PetSDK"});
  EXPECT_EQ(out.ExitCode, 1) << out.Stdout << out.Stderr;
  // The expected text stops at the bracket, so adding a target to the list does not break the
  // test.
  EXPECT_NE(out.Stderr.find("pass --target when prompts are skipped (available options: ["), std::string::npos) << out.Stderr;
  EXPECT_NE(out.Stderr.find("typescript"), std::string::npos);
  // The error comes before anything is written, so the user can repeat the command with the flag
  // added and is not refused for a project left half made.
  EXPECT_EQ(Tree(Work()), before);
}

TEST(QuickstartHelpers, DefaultOutputDirectory) {
  struct Case {
    std::string dir, className, kind, want;
  };
  // "AcmeApi" of kind "cli" in /w gives "acme-api" and then "/w/acme-api-cli". For terraform the
  // folder's name is matched by prefix, so "terraform-providers" gives "." as well. The last row
  // shows that the prefix matters for terraform alone: a go target in such a folder gets its own
  // subfolder.
  for (const Case& c : std::vector<Case>{
           {"/w", "AcmeApi", "cli", "/w/acme-api-cli"},
           {"/w", "Petstore", "typescript", "/w/petstore-typescript"},
           {"/w", "AcmeApi", "terraform", "/w/terraform-provider-acme-api"},
           {"/src/terraform-provider-acme", "AcmeApi", "terraform", "."},
           {"/src/terraform-providers", "AcmeApi", "terraform", "."},
           {"/src/terraform-provider-acme", "AcmeApi", "go", "/src/terraform-provider-acme/acme-api-go"},
       }) {
    EXPECT_EQ(cli::cmd::setDefaultOutDir(c.dir, c.className, c.kind), c.want) << c.dir << " " << c.kind;
  }
}

TEST(QuickstartHelpers, OperationsLeftOutAreToldAndRecorded) {
  auto made = support::fs::OS().MkdirTemp("", "quickstart-mvs-*");
  ASSERT_TRUE(made.has_value());
  const std::string dir = *made;
  ASSERT_FALSE(support::fs::OS().MkdirAll(dir + "/.vantorel"));
  std::string printed;
  // The writer appends to `printed` by reference, so the string is declared before the context and
  // has to outlive it.
  const support::Context ctx =
      cli::log::WithLogger(support::Context(), cli::log::New().WithWriter([&](std::string_view t) { printed += t; }));

  wf::Workflow w;
  w.Version = "1.0.0";
  wf::Source s;
  s.Inputs.push_back(wf::Document{});
  s.Inputs[0].Location = "api.yaml";
  w.Sources["api"] = s;
  // No exclusion: nothing told, nothing saved.
  cli::cmd::handleMVSChanges(ctx, w, dir);
  EXPECT_EQ(printed, "");
  EXPECT_FALSE(stdfs::exists(dir + "/.vantorel/workflow.yaml"));

  wf::Transformation t;
  t.FilterOperations = wf::FilterOperationsOptions{.Operations = "a,b,c,d", .Include = std::nullopt, .Exclude = true};
  w.Sources["api"].Transformations.push_back(t);
  // `push_back` copied `t`, so changing it now leaves the first filter at "a,b,c,d" and gives the
  // source a second one with "e".
  t.FilterOperations->Operations = "e";
  w.Sources["api"].Transformations.push_back(t);
  cli::cmd::handleMVSChanges(ctx, w, dir);
  // The count comes from splitting "a,b,c,d" at its commas, and the names are joined again with ",
  // ". Each filter is reported separately, so there is a message for 4 and one for 1 and none for
  // 5.
  EXPECT_NE(printed.find("4 invalid operation(s)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Removed OperationIDs: a, b, c, d"), std::string::npos) << printed;
  EXPECT_NE(printed.find("1 invalid operation(s)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Removed OperationIDs: e"), std::string::npos) << printed;
  // The closing warning names every operation and where the filter is.
  EXPECT_NE(printed.find("4 operation(s) left out of the SDK by the filter in " + dir + "/.vantorel/workflow.yaml: a, b, c, d"),
            std::string::npos)
      << printed;
  // Loading the file back proves that it was saved and that it can be read, with both filters in
  // it.
  auto saved = wf::Load(dir);
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_EQ(saved->Workflow.Sources.at("api").Transformations.size(), 2u);

  // Several sources: left alone.
  printed.clear();
  // "api" still has its two filters, so the silence expected next comes from the second source and
  // not from a lack of exclusions.
  w.Sources["other"] = s;
  cli::cmd::handleMVSChanges(ctx, w, dir);
  EXPECT_EQ(printed, "");
  (void)support::fs::OS().RemoveAll(dir);
}

}  // namespace
}  // namespace quickstart_cmd_test
