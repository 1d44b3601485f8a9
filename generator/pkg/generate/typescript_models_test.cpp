// The TypeScript target's model scripts over real ASTs: the files they write, put into a package
// with the SDK's runtime, must pass the pinned TypeScript compiler in strict mode, and a node
// script decodes and re-encodes sample JSON through them (a bad value throws SDKValidationError
// with its path). Skipped when node or the compiler is missing.
//
// For work on the scripts: TSMODELS_DUMP=1 prints the rendered files; TSMODELS_ALL=1 checks every
// OpenAPI 3.x example document (minutes) instead of the chosen few.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/buckettypes/bucketer.h"
#include "generator/internal/document/document.h"
#include "generator/internal/types/target.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/jstemplate/template.h"
#include "openapi/openapi/openapi.h"
#include "support/fs/fs.h"
#include "support/js/js.h"
#include "support/process/process.h"
#include "support/reflect/reflect.h"
#include "support/testing/testdata.h"

namespace generator::generate::typescript_models_tests {
namespace {

namespace stdfs = std::filesystem;
namespace js = support::js;
namespace jst = generator::jstemplate;

// A file that cannot be opened gives an empty string instead of an error, so a mistyped fixture
// name shows up only in what the caller does with empty text. Binary mode keeps the bytes exactly
// as stored.
std::string ReadAll(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the missing parent folders first, so callers can write nested paths in any order, and
// replaces a file that already exists.
void WriteAll(const stdfs::path& p, std::string_view text) {
  stdfs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A fresh folder below the system's temporary folder, removed with the object.
class TempDir {
 public:
  // mkdtemp fills in the six X characters in place, which is why it needs a writable buffer and
  // not a constant. If it fails, path_ stays empty, and the destructor tests for that before
  // removing anything.
  TempDir() {
    std::string pattern = (stdfs::temp_directory_path() / "vantorel-tsmodels-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code does not report a failed removal by throwing, which matters
    // in a destructor: an exception escaping from here would end the test program.
    if (!path_.empty()) stdfs::remove_all(path_, ec);
  }
  // The reference is good only while the TempDir lives. RenderModels and CompileAndRun therefore
  // hold the object as a local until their last use of the folder.
  const stdfs::path& path() const { return path_; }

 private:
  stdfs::path path_;
};

// Either both paths are set or both are empty: FindTools returns early without the compiler and
// fills tsc only after finding node. That is why the tests decide whether to skip by looking at
// node alone.
struct Tools {
  std::string node;
  std::string tsc;  // the compiler's JavaScript entry
};

// node from PATH and the compiler that support/js/npm pins; empty when either is missing.
Tools FindTools() {
  Tools t;
  const stdfs::path tsc = support::testing::SourcePath("support/js/npm/node_modules/typescript/bin/tsc");
  if (!stdfs::exists(tsc)) return t;
  const char* path = getenv("PATH");
  // getenv returns null when PATH is unset, and building a stream from a null pointer is
  // undefined, hence the empty string in its place. The loop then finds no folder and both tools
  // stay empty.
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty or relative PATH entry depends on the current folder. The commands run later with
    // the temporary package as their working folder, so only absolute entries give a node path
    // that still means the same there.
    if (dir.empty() || dir[0] != '/') continue;
    const stdfs::path candidate = stdfs::path(dir) / "node";
    // The first executable match in PATH order wins, as in a shell's lookup.
    if (access(candidate.c_str(), X_OK) == 0) {
      t.node = candidate.string();
      break;
    }
  }
  if (!t.node.empty()) t.tsc = tsc.string();
  return t;
}

// The keys are the paths the scripts hand to the write hook, such as "src/models/index.ts"; being
// ordered, they give stable dumps and lists. When err is set, files may still hold what was
// written before the failure.
struct Rendered {
  support::Error err;
  std::map<std::string, std::string> files;
};

// The model files of the document's AST, rendered by the model scripts through a template run
// whose main script is the test's own (it lists only the model jobs).
Rendered RenderModels(const std::string& documentText, const std::string& name, config::Configuration file = {}) {
  Rendered out;
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), documentText);
  // Covers both a load error and a result that holds no document. Either way the caller gets the
  // same fixed message, without the loader's own error text.
  if (!loaded || !loaded->first) {
    out.err = support::New("the document does not load");
    return out;
  }
  document::DocumentInfo info{.Doc = loaded->first, .Schema = documentText, .SchemaPath = name + ".yaml",
                              .IsRemote = false, .Validator = nullptr};
  // A whole build, names resolved and types bucketed as a generation does.
  testing::BuildOutcome built;
  // Takes over the caller's configuration. The default argument is an empty one, so a test that
  // needs options fills in its own before the call.
  built.Gen = testing::NewBuildGenerator("typescript", std::move(file), &built.Features);
  if (!built.Gen) {
    out.err = support::New("the generator could not be set up");
    return out;
  }
  built.Gen->validationOnly = false;
  const support::Context ctx = document::WithEmbedded(support::Context());
  // The lambda can return only an error, so the finished tree leaves it through built.Tree.
  support::Error caught = support::task::RunProtected([&]() -> support::Error {
    auto tree = testing::BuildWith(ctx, info, *built.Gen);
    if (!tree) return tree.error();
    built.Tree = *tree;
    return {};
  });
  // An error from the build is passed on as it is; a build that ends without an error but also
  // without a tree becomes "no AST". The code below dereferences the tree and relies on this
  // check.
  if (caught || !built.Tree) {
    out.err = caught ? caught : support::New("no AST");
    return out;
  }
  // The subsystem belongs to the generator in built, and the engine receives plain pointers to it
  // and to the bucketer below. All of these locals must therefore stay alive until Execute has
  // returned.
  subsystem::Subsystem& run = *built.Gen->subsystem;
  buckettypes::Bucketer bucketer({.Config = run.Config.get(), .Target = run.Target.Target});

  // The template tree as the run reads it: the target's folder and the shared one from the
  // source tree, and the test's main script as a target of its own that searches them.
  TempDir tree;
  // The folder names made here must match the ones given to the engine further down:
  // "templates/modelstest" and "templates/typescriptv2" are relative to tree.path(), which is set
  // as the engine's template location.
  const stdfs::path templates = tree.path() / "templates";
  stdfs::create_directories(templates);
  stdfs::copy(support::testing::SourcePath("generator/templates/typescriptv2"), templates / "typescriptv2",
              stdfs::copy_options::recursive);
  stdfs::copy(support::testing::SourcePath("generator/templates/common"), templates / "common",
              stdfs::copy_options::recursive);
  stdfs::copy(support::testing::SourcePath("generator/pkg/generate/testdata/typescript_models/templates/modelstest"),
              templates / "modelstest", stdfs::copy_options::recursive);

  // Guards out.files inside the write hook. The dump and the caller read the map without the lock,
  // so they count on no write being in flight once Execute has returned.
  std::mutex mu;
  jst::RunConfig cfg;
  cfg.Engine.TemplateDir = "templates/modelstest";
  cfg.Engine.AdditionalSearchLocations = {"templates/typescriptv2"};
  cfg.Engine.WatchTemplatesLocation = tree.path().string();
  cfg.Engine.Subsystem = &run;
  cfg.Engine.Bucketer = &bucketer;
  // Keeps the output in memory instead of writing it to disk. A path written twice holds the last
  // content, and the empty error returned tells the engine that the write succeeded.
  cfg.Engine.WriteFileFunc = [&](const support::Context&, const std::string& path, std::string_view content,
                                 std::uint32_t, bool) -> support::Error {
    std::lock_guard lock(mu);
    out.files[path] = std::string(content);
    return {};
  };
  // Answers each read with "not found", whatever the path, so files left on disk cannot enter the
  // output through this hook.
  cfg.Engine.ReadFileFunc = [](const std::string& path) -> support::Result<std::string> {
    return std::unexpected(support::fs::MakePathError("open", path, support::fs::ErrNotExist));
  };
  cfg.TemplateConfig = js::HostValue(js::Map{});
  cfg.AST = js::HostValue(js::HostObject::Shared(support::reflect::AnyRef::Of(*built.Tree), built.Tree));
  jst::Template t(cfg, types::Target{"typescript", "typescriptv2", ""});
  out.err = t.Execute(support::Background());
  // Runs even after a failed Execute, so the dump shows the files written up to the error. Only
  // the variable's presence counts: TSMODELS_DUMP=0 prints them too.
  if (getenv("TSMODELS_DUMP") != nullptr) {
    for (const auto& [p, c] : out.files) fprintf(stderr, "=== %s\n%s", p.c_str(), c.c_str());
  }
  return out;
}

// ok becomes true only after both the compiler and node have succeeded. On failure the output
// starts with "tsc: " or "node: " to tell which step broke; on success it holds the check script's
// output alone. ran says that the compiler step was reached, not that it passed.
struct Checked {
  bool ran = false;
  std::string output;  // the compiler's and the check script's output
  bool ok = false;
};

// Writes the files into a package with the runtime and `check` as src/check.ts, compiles it
// with the pinned compiler (strict) and runs dist/check.js with node.
Checked CompileAndRun(const Tools& tools, const std::map<std::string, std::string>& files, const std::string& check) {
  Checked out;
  TempDir pkg;
  const stdfs::path& root = pkg.path();
  // With "type" set to "module", node loads the compiled .js files as ES modules. Relative imports
  // must then name the file with its extension, so the TypeScript sources import
  // "./models/index.js" although the file on disk is index.ts.
  WriteAll(root / "package.json", R"({"name": "models-check", "version": "0.0.0", "type": "module", "private": true})");
  // rootDir and outDir turn src/check.ts into dist/check.js, the path run below.
  // noUncheckedIndexedAccess adds undefined to the type of each indexed read, so check scripts
  // need forms like animals[1] followed by a test for undefined. The empty "types" list keeps
  // ambient type packages out; Response and console come from the DOM library.
  WriteAll(root / "tsconfig.json", R"({
  "compilerOptions": {
    "target": "ES2020", "module": "NodeNext", "moduleResolution": "NodeNext", "strict": true,
    "noUncheckedIndexedAccess": true, "declaration": true, "rootDir": "src", "outDir": "dist",
    "lib": ["ES2020", "DOM", "DOM.Iterable"], "skipLibCheck": true, "types": []
  },
  "include": ["src"]
})");
  const stdfs::path lib = support::testing::SourcePath("generator/templates/common/typescript/runtime");
  stdfs::create_directories(root / "src" / "lib");
  // Copies only the regular files directly in the runtime folder. A runtime file placed in a
  // subfolder would not reach the package, and imports of it would fail to compile.
  for (const auto& e : stdfs::directory_iterator(lib)) {
    if (e.is_regular_file()) stdfs::copy_file(e.path(), root / "src" / "lib" / e.path().filename(),
                                              stdfs::copy_options::overwrite_existing);
  }
  // The rendered files are written after the runtime, so one with the same path would replace the
  // runtime's file. The keys must be relative: joining an absolute path to root would drop root
  // and write outside the package.
  for (const auto& [path, content] : files) WriteAll(root / path, content);
  WriteAll(root / "src/check.ts", check);

  // The compiler's entry is a JavaScript file, so node is the program and the entry its first
  // argument. "-p" with the folder makes it read the tsconfig.json written above.
  support::process::Command tsc{.Program = tools.node, .Args = {tools.tsc, "-p", root.string()}, .Dir = root.string()};
  tsc.Timeout = std::chrono::minutes(3);
  auto compiled = support::process::Run(tsc);
  out.ran = true;
  if (!compiled) {
    // The captured output travels inside the error when there is any, otherwise the pointer is
    // null. Both streams are appended because tsc prints its diagnostics to standard output, not
    // to standard error.
    const auto* o = support::As<support::process::Output>(compiled.error());
    out.output = "tsc: " + compiled.error().Message() + "\n" + (o != nullptr ? o->Stdout + o->Stderr : "");
    return out;
  }
  support::process::Command node{.Program = tools.node, .Args = {(root / "dist/check.js").string()},
                                 .Dir = root.string()};
  node.Timeout = std::chrono::minutes(1);
  auto ran = support::process::Run(node);
  // Failed checks arrive here as well: the end of each check script throws when it has counted
  // failures, the uncaught error makes node exit with a non-zero status, and the FAIL lines are in
  // the captured output.
  if (!ran) {
    const auto* o = support::As<support::process::Output>(ran.error());
    out.output = "node: " + ran.error().Message() + "\n" + (o != nullptr ? o->Stdout + o->Stderr : "");
    return out;
  }
  out.output = ran->Stdout + ran->Stderr;
  out.ok = true;
  return out;
}

// A document of this test's fixtures.
std::string Fixture(std::string_view name) {
  return ReadAll(support::testing::SourcePath("generator/pkg/generate/testdata/typescript_models") / name);
}

// One path per line, for failure messages that show what was rendered instead of the expected
// file.
std::string FileList(const std::map<std::string, std::string>& files) {
  std::string s;
  for (const auto& [path, _] : files) s += path + "\n";
  return s;
}

// The helpers every check script starts with.
constexpr std::string_view kCheckPrelude = R"TS(
import { SDKValidationError } from "./lib/errors.js";

let failures = 0;
function check(ok: boolean, what: string): void {
  if (!ok) {
    failures++;
    console.log("FAIL " + what);
  }
}
function canonical(v: unknown): string {
  return JSON.stringify(v, (_k, x: unknown) =>
    x !== null && typeof x === "object" && !Array.isArray(x)
      ? Object.fromEntries(Object.entries(x as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : x);
}
function roundTrip(what: string, json: string, decode: (v: unknown) => unknown, encode: (v: never) => unknown): unknown {
  const parsed: unknown = JSON.parse(json);
  const value = decode(parsed);
  const again = encode(value as never);
  check(canonical(again) === canonical(parsed), what + ": " + canonical(again) + " != " + canonical(parsed));
  return value;
}
function rejects(what: string, json: string, decode: (v: unknown) => unknown, path: string): void {
  try {
    decode(JSON.parse(json));
    check(false, what + ": accepted");
  } catch (e) {
    check(e instanceof SDKValidationError, what + ": not a validation error: " + String(e));
    if (e instanceof SDKValidationError) check(e.path === path, what + ": path " + e.path + " != " + path);
  }
}
)TS";

// Goes last in each script, after the prelude that declares the failures counter; the parts are
// joined into one module, so they share it. The throw gives node a failing exit status, and "ok"
// is printed only when the script has run to its end without a failure.
constexpr std::string_view kCheckEnd = R"TS(
if (failures > 0) {
  console.log(failures + " failures");
  throw new Error("checks failed");
}
console.log("ok");
)TS";

}  // namespace
}  // namespace generator::generate::typescript_models_tests

namespace generator::generate::typescript_models_tests {
namespace {

// The checks of the zoo document: objects with required, optional and nullable fields, a
// discriminated union, an untagged union, closed and open enums, maps with additional
// properties, date-times, dates, defaults, deprecations and a typed error.
constexpr std::string_view kZooCheck = R"TS(
import { SDKError } from "./lib/errors.js";
import * as models from "./models/index.js";
import * as errors from "./models/errors/index.js";

const sample = {
  name: "Z", opened: "2024-05-06T07:08:09.000Z", founded: "1999-12-31", rating: null, status: "open",
  mood: "ecstatic", visitors: 3, tag: 5,
  animals: [{ kind: "cat", name: "Tom", lives: 9 }, { kind: "dog", name: "Rex", born: "2020-01-02T03:04:05.000Z" }],
  keepers: { a: { name: "Ann", since: "2021-01-01T00:00:00.000Z", shift: "night" } },
};
const zoo = roundTrip("zoo", JSON.stringify(sample), models.zooFromJSON, models.zooToJSON) as models.Zoo;
check(zoo.opened instanceof Date && zoo.opened.getUTCFullYear() === 2024, "a date-time decodes to a Date");
check(zoo.founded === "1999-12-31", "a date stays text");
check(zoo.rating === null, "a nullable field keeps null");
const dog = zoo.animals[1];
check(dog !== undefined && dog.kind === "dog" && "born" in dog && dog.born instanceof Date, "the dog is a Dog");
check(zoo.keepers?.["a"]?.additionalProperties?.["shift"] === "night", "additional properties are kept");
check(zoo.mood === "ecstatic", "an open enum keeps an unknown value");
check(models.Status.UnderConstruction === "under-construction", "enum members");
check(models.Mood.Joyful === "happy" && models.Mood.Cross === "grumpy", "enum members named by the document");

const bare = models.zooFromJSON({ name: "Y", animals: [], opened: "2024-01-01T00:00:00Z" });
check(bare.visitors === 10, "a missing field takes its default");
check(bare.founded === undefined && !("founded" in (models.zooToJSON(bare) as object)), "absent fields stay absent");

roundTrip("a union's text member", JSON.stringify({ ...sample, tag: "seven" }), models.zooFromJSON, models.zooToJSON);
const keeperTag = roundTrip("a union's object member", JSON.stringify({ ...sample, tag: { name: "Kim", since: "2020-02-29T12:00:00.000Z" } }),
  models.zooFromJSON, models.zooToJSON) as models.Zoo;
check(typeof keeperTag.tag === "object" && (keeperTag.tag as models.Keeper).since instanceof Date, "the union decoded the keeper");

rejects("a wrong field", JSON.stringify({ ...sample, animals: [sample.animals[0], { kind: "dog", name: 5 }] }),
  models.zooFromJSON, "$.animals[1].name");
rejects("a missing field", JSON.stringify({ name: "Z", animals: [] }), models.zooFromJSON, "$.opened");
rejects("a closed enum", JSON.stringify({ ...sample, status: "gone" }), models.zooFromJSON, "$.status");
rejects("an open enum of another kind", JSON.stringify({ ...sample, mood: 3 }), models.zooFromJSON, "$.mood");
rejects("a bad date-time", JSON.stringify({ ...sample, opened: "2024-13-01T00:00:00Z" }), models.zooFromJSON, "$.opened");
rejects("a bad date", JSON.stringify({ ...sample, founded: "1999-02-30" }), models.zooFromJSON, "$.founded");
rejects("an unknown discriminator", JSON.stringify({ ...sample, animals: [{ kind: "cow", name: "M" }] }),
  models.zooFromJSON, "$.animals[0].kind");
rejects("no union member", JSON.stringify({ ...sample, tag: true }), models.zooFromJSON, "$.tag");
rejects("a map value", JSON.stringify({ ...sample, keepers: { "b c": { name: 1 } } }), models.zooFromJSON, "$.keepers[\"b c\"].name");
rejects("not an object", "[]", models.zooFromJSON, "$");

const body = JSON.stringify({ message: "no zoo here", code: 44 });
const err = errors.NotFound.fromBody(new Response(body, { status: 404 }), body);
check(err instanceof SDKError && err instanceof errors.NotFound, "the typed error extends SDKError");
check(err.statusCode === 404 && err.data$.code === 44, "the typed error carries status and data");
check(err.message.includes("no zoo here"), "the error message comes from the message field: " + err.message);
try {
  errors.NotFound.fromBody(new Response("oops", { status: 404 }), "oops");
  check(false, "a body that is not JSON is accepted");
} catch (e) {
  check(e instanceof SDKValidationError, "a body that is not JSON is a validation error");
}
)TS";

// Checks the rendered text first and the behaviour of the compiled models second. The samples that
// go through roundTrip write their date-times with milliseconds and Z, the form JavaScript's
// toISOString gives, because the comparison is one of text: "07:08:09Z" and "07:08:09.000Z" would
// count as different. The order of keys does not matter, since canonical sorts them.
TEST(TypeScriptModels, ZooTypeChecksAndRoundTrips) {
  const Tools tools = FindTools();
  if (tools.node.empty()) GTEST_SKIP() << "node or the pinned TypeScript compiler is missing";
  auto r = RenderModels(Fixture("zoo.yaml"), "zoo");
  ASSERT_FALSE(r.err) << r.err.Message();
  // EXPECT rather than ASSERT, so that one run names each missing file.
  for (const char* f : {"src/models/index.ts", "src/models/errors/index.ts", "src/models/errors/notfound.ts"}) {
    EXPECT_TRUE(r.files.contains(f)) << f << " is missing from\n" << FileList(r.files);
  }
  // Documentation: descriptions (their comment end broken), enum value descriptions, deprecations.
  const std::string& zoo = r.files["src/models/components/zoo.ts"];
  // In the rendered file the text reads star, backslash, slash. The backslash keeps the
  // description from closing the doc comment early, which would turn the words after it into code.
  EXPECT_NE(zoo.find("A zoo. Comments end here *\\/ but not the doc."), std::string::npos) << zoo;
  EXPECT_NE(zoo.find("@deprecated"), std::string::npos) << zoo;
  // Indexing the map adds an empty entry when the file was not rendered, so the search then fails
  // on empty text. The zoo reference above stays valid, because inserting into a std::map does not
  // move its other elements.
  EXPECT_NE(r.files["src/models/components/status.ts"].find("Visitors welcome."), std::string::npos);
  const auto checked =
      CompileAndRun(tools, r.files, std::string(kCheckPrelude) + std::string(kZooCheck) + std::string(kCheckEnd));
  EXPECT_TRUE(checked.ok) << checked.output;
  // A zero exit status alone would also fit a script that stopped early; the "ok" line shows that
  // it reached its end.
  EXPECT_NE(checked.output.find("ok"), std::string::npos) << checked.output;
}

// The shared example documents of unions, discriminators, enums and schema types: every model
// file type-checks and the modules load.
TEST(TypeScriptModels, SharedExamplesTypeCheck) {
  const Tools tools = FindTools();
  if (tools.node.empty()) GTEST_SKIP() << "node or the pinned TypeScript compiler is missing";
  const stdfs::path root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  std::vector<std::string> docs = {"3.0/yaml/polymorphism.yaml",  "3.0/yaml/discriminators.yaml",
                                   "3.0/yaml/file-uploads.yaml",  "3.0/yaml/schema-enums.yaml",
                                   "3.0/yaml/schema-types.yaml",  "3.1/yaml/schema-types.yaml"};
  // Any value of the variable, even an empty one, replaces the chosen list with the entries of
  // both version folders, in whatever order the file system gives them.
  if (getenv("TSMODELS_ALL") != nullptr) {
    docs.clear();
    for (const char* v : {"3.0/yaml", "3.1/yaml"}) {
      for (const auto& e : stdfs::directory_iterator(root / v)) {
        // Keeps the form of the fixed list, relative to root, so that the loop below treats both
        // alike.
        docs.push_back(std::string(v) + "/" + e.path().filename().string());
      }
    }
  }
  for (const std::string& doc : docs) {
    SCOPED_TRACE(doc);
    // Passes the bare name: "3.0/yaml/polymorphism.yaml" becomes "polymorphism", and RenderModels
    // adds ".yaml" again.
    auto r = RenderModels(ReadAll(root / doc), stdfs::path(doc).stem().string());
    if (r.err && getenv("TSMODELS_ALL") != nullptr) continue;  // a document the generator rejects
    // For the chosen documents a render error is a failure, and it ends the test at the first such
    // document.
    ASSERT_FALSE(r.err) << r.err.Message();
    // At least four files must come out, since a nearly empty result could pass the compiler while
    // showing little.
    EXPECT_GT(r.files.size(), 3u) << FileList(r.files);
    // Nothing is decoded here; the compiler does most of the checking, and node proves that the
    // modules load. Types vanish in compiled JavaScript, so the key count sees only exported
    // values such as functions and enum constants. The errors index may be empty, so it only has
    // to load.
    const auto checked = CompileAndRun(tools, r.files, std::string(kCheckPrelude) + R"TS(
import * as models from "./models/index.js";
import * as errors from "./models/errors/index.js";
check(Object.keys(models).length > 0, "the models index exports something");
check(typeof errors === "object", "the errors index loads");
)TS" + std::string(kCheckEnd));
    EXPECT_TRUE(checked.ok) << checked.output;
  }
}

// Names, descriptions and enum values with quotes, backticks, comment ends, template
// placeholders and line separators: the models type-check, nothing of the document runs, and
// every text comes back exactly.
TEST(TypeScriptModels, HostileNamesStayData) {
  const Tools tools = FindTools();
  if (tools.node.empty()) GTEST_SKIP() << "node or the pinned TypeScript compiler is missing";
  auto r = RenderModels(Fixture("hostile.yaml"), "hostile");
  ASSERT_FALSE(r.err) << r.err.Message();
  std::string evil, mode;
  for (const auto& [path, content] : r.files) {
    for (char c : path) {
      // The cast is needed because isalnum is undefined for negative values, which bytes of
      // non-ASCII text have where char is signed.
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-') << path;
    }
    // Finds the two modules by what they export, so the test does not depend on the file names the
    // scripts derive from the document's names.
    if (content.find("export type Evil") != std::string::npos) evil = path;
    if (content.find("export const Mode") != std::string::npos) mode = path;
  }
  // These must stop the test when a path is empty: the substr in module would throw on an empty
  // string.
  ASSERT_FALSE(evil.empty()) << FileList(r.files);
  ASSERT_FALSE(mode.empty()) << FileList(r.files);
  // Drops the leading "src/" (4 characters) and the trailing ".ts" (3), hence the 7. For example
  // "src/models/components/evil.ts" has 29 characters, so 22 are kept and the result is
  // "./models/components/evil.js".
  auto module = [](std::string p) { return "./" + p.substr(4, p.size() - 7) + ".js"; };
  const std::string check = std::string(kCheckPrelude) + "import * as evil from \"" + module(evil) + "\";\n" +
                            "import * as mode from \"" + module(mode) + "\";\n" +
                            "import * as models from \"./models/index.js\";\n" + R"TS(
const injected = () => (globalThis as Record<string, unknown>)["injected"];
check(models !== undefined && injected() === undefined, "loading the models runs nothing of the document");
const values = [
  "\"; globalThis.injected = 4; \"", "`${globalThis.injected = 5}`", "*/", "line\u2028break", "a\\b",
  "tab\tand\u0007bell", "\u{1F600} smile",
];
const modeModule = mode as unknown as Record<string, unknown>;
const modeConst = Object.values(modeModule).find((v) => typeof v === "object" && v !== null) as Record<string, string>;
check(JSON.stringify(Object.values(modeConst)) === JSON.stringify(values), "enum values kept: " + JSON.stringify(modeConst));
const evilModule = evil as unknown as Record<string, (v: unknown) => unknown>;
const from = Object.entries(evilModule).find(([k]) => k.endsWith("FromJSON"))?.[1];
const to = Object.entries(evilModule).find(([k]) => k.endsWith("ToJSON"))?.[1];
check(from !== undefined && to !== undefined, "the functions exist");
if (from !== undefined && to !== undefined) {
  const sample: Record<string, unknown> = {
    "a\"quote": "q", "tick`": "t", "close*/": "c", "${globalThis.injected = 3}": "d", "line\u2028break": "l",
    "constructor": 3, mode: values[1], nested: { "__proto__x": "p", "`": "b" },
  };
  Object.defineProperty(sample, "__proto__", { value: "proto", enumerable: true, writable: true, configurable: true });
  const text = JSON.stringify(sample);
  check(text.includes("__proto__"), "the sample holds the key __proto__");
  roundTrip("hostile keys", text, from, to);
  for (const v of values) roundTrip("enum value " + JSON.stringify(v), JSON.stringify({ ...JSON.parse(text), mode: v }), from, to);
  rejects("an unknown enum value", JSON.stringify({ ...JSON.parse(text), mode: "*/ nope" }), from, "$.mode");
  rejects("a wrong quoted field", JSON.stringify({ ...JSON.parse(text), "a\"quote": 1 }), from, "$[\"a\\\"quote\"]");
}
check(injected() === undefined, "nothing of the document ran");
)TS" + std::string(kCheckEnd);
  const auto checked = CompileAndRun(tools, r.files, check);
  EXPECT_TRUE(checked.ok) << checked.output;
  EXPECT_NE(checked.output.find("ok"), std::string::npos) << checked.output;
}

// Constants, integer enums and a union told apart by constants, with forward-compatible enums
// and unions switched on: unknown values and variants are kept and written back unchanged.
TEST(TypeScriptModels, ConstantsAndOpenValuesRoundTrip) {
  const Tools tools = FindTools();
  if (tools.node.empty()) GTEST_SKIP() << "node or the pinned TypeScript compiler is missing";
  config::Configuration file;
  // Both options must be set before file is moved into RenderModels. Indexing creates the
  // "typescript" entry when it is not there yet.
  file.Languages["typescript"].Cfg["forwardCompatibleEnumsByDefault"] = support::reflect::AnyValue(true);
  file.Languages["typescript"].Cfg["forwardCompatibleUnionsByDefault"] = support::reflect::AnyValue(true);
  auto r = RenderModels(Fixture("shapes.yaml"), "shapes", std::move(file));
  ASSERT_FALSE(r.err) << r.err.Message();
  // Open means an unknown value of the right kind: size 1000 survives the round trip, while "ten"
  // is rejected at $.size. Likewise the triangle is held under "$unknown" and must still encode to
  // exactly its input, but a circle with a text radius is an error at $.shapes[0].radius and does
  // not fall back to the unknown variant. The constant version stays closed, so "v2" is rejected.
  const auto checked = CompileAndRun(tools, r.files, std::string(kCheckPrelude) + R"TS(
import * as models from "./models/index.js";

const sample = {
  version: "v1", size: 10, note: null, counts: { a: 1, b: null }, data: "aGVsbG8=", big: 12,
  shapes: [{ type: "circle", radius: 1.5 }, { type: "square", side: 2 }, { type: "triangle", corners: 3 }],
};
const d = roundTrip("drawing", JSON.stringify(sample), models.drawingFromJSON, models.drawingToJSON) as models.Drawing;
check(d.version === "v1", "the constant");
check(d.note === null && d.counts?.["b"] === null, "nullable values");
const third = d.shapes[2] as unknown as Record<string, unknown>;
check(third !== undefined && "$unknown" in third, "an unknown variant is kept whole: " + JSON.stringify(third));
check((d.shapes[0] as models.Circle).radius === 1.5, "a known variant is decoded");
roundTrip("an unknown size", JSON.stringify({ ...sample, size: 1000 }), models.drawingFromJSON, models.drawingToJSON);
check(models.Size.Ten === 10 || Object.values(models.Size).includes(10), "integer enum members are numbers");
rejects("another constant", JSON.stringify({ ...sample, version: "v2" }), models.drawingFromJSON, "$.version");
rejects("a size of another kind", JSON.stringify({ ...sample, size: "ten" }), models.drawingFromJSON, "$.size");
rejects("a known variant that does not fit", JSON.stringify({ ...sample, shapes: [{ type: "circle", radius: "big" }] }),
  models.drawingFromJSON, "$.shapes[0].radius");
)TS" + std::string(kCheckEnd));
  EXPECT_TRUE(checked.ok) << checked.output;
  EXPECT_NE(checked.output.find("ok"), std::string::npos) << checked.output;
}

}  // namespace
}  // namespace generator::generate::typescript_models_tests
