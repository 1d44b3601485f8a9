// The TypeScript target's model scripts over real ASTs: the files they write, put into a package
// with the SDK's runtime, must pass the pinned TypeScript compiler in strict mode, and a node
// script decodes and re-encodes sample JSON through them (a bad value throws SDKValidationError
// with its path). Skipped when node or the compiler is missing.
#include <gtest/gtest.h>

#include <stdlib.h>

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

std::string ReadAll(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const stdfs::path& p, std::string_view text) {
  stdfs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A fresh folder below the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (stdfs::temp_directory_path() / "vantorel-tsmodels-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) stdfs::remove_all(path_, ec);
  }
  const stdfs::path& path() const { return path_; }

 private:
  stdfs::path path_;
};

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
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty() || dir[0] != '/') continue;
    const stdfs::path candidate = stdfs::path(dir) / "node";
    if (access(candidate.c_str(), X_OK) == 0) {
      t.node = candidate.string();
      break;
    }
  }
  if (!t.node.empty()) t.tsc = tsc.string();
  return t;
}

struct Rendered {
  support::Error err;
  std::map<std::string, std::string> files;
};

// The model files of the document's AST, rendered by the model scripts through a template run
// whose main script is the test's own (it lists only the model jobs).
Rendered RenderModels(const std::string& documentText, const std::string& name) {
  Rendered out;
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), documentText);
  if (!loaded || !loaded->first) {
    out.err = support::New("the document does not load");
    return out;
  }
  document::DocumentInfo info{.Doc = loaded->first, .Schema = documentText, .SchemaPath = name + ".yaml",
                              .IsRemote = false, .Validator = nullptr};
  auto built = testing::BuildValidationOnly(document::WithEmbedded(support::Context()), info);
  if (built.Err || !built.Tree) {
    out.err = built.Err ? built.Err : support::New("no AST");
    return out;
  }
  subsystem::Subsystem& run = *built.Gen->subsystem;
  buckettypes::Bucketer bucketer({.Config = run.Config.get(), .Target = run.Target.Target});

  // The template tree as the run reads it: the target's folder and the shared one from the
  // source tree, and the test's main script as a target of its own that searches them.
  TempDir tree;
  const stdfs::path templates = tree.path() / "templates";
  stdfs::create_directories(templates);
  stdfs::copy(support::testing::SourcePath("generator/templates/typescriptv2"), templates / "typescriptv2",
              stdfs::copy_options::recursive);
  stdfs::copy(support::testing::SourcePath("generator/templates/common"), templates / "common",
              stdfs::copy_options::recursive);
  stdfs::copy(support::testing::SourcePath("generator/pkg/generate/testdata/typescript_models/templates/modelstest"),
              templates / "modelstest", stdfs::copy_options::recursive);

  std::mutex mu;
  jst::RunConfig cfg;
  cfg.Engine.TemplateDir = "templates/modelstest";
  cfg.Engine.AdditionalSearchLocations = {"templates/typescriptv2"};
  cfg.Engine.WatchTemplatesLocation = tree.path().string();
  cfg.Engine.Subsystem = &run;
  cfg.Engine.Bucketer = &bucketer;
  cfg.Engine.WriteFileFunc = [&](const support::Context&, const std::string& path, std::string_view content,
                                 std::uint32_t, bool) -> support::Error {
    std::lock_guard lock(mu);
    out.files[path] = std::string(content);
    return {};
  };
  cfg.Engine.ReadFileFunc = [](const std::string& path) -> support::Result<std::string> {
    return std::unexpected(support::fs::MakePathError("open", path, support::fs::ErrNotExist));
  };
  cfg.TemplateConfig = js::HostValue(js::Map{});
  cfg.AST = js::HostValue(js::HostObject::Shared(support::reflect::AnyRef::Of(*built.Tree), built.Tree));
  jst::Template t(cfg, types::Target{"typescript", "typescriptv2", ""});
  out.err = t.Execute(support::Background());
  return out;
}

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
  WriteAll(root / "package.json", R"({"name": "models-check", "version": "0.0.0", "type": "module", "private": true})");
  WriteAll(root / "tsconfig.json", R"({
  "compilerOptions": {
    "target": "ES2020", "module": "NodeNext", "moduleResolution": "NodeNext", "strict": true,
    "noUncheckedIndexedAccess": true, "declaration": true, "rootDir": "src", "outDir": "dist",
    "lib": ["ES2020", "DOM", "DOM.Iterable"], "skipLibCheck": true, "types": []
  },
  "include": ["src"]
})");
  const stdfs::path lib = support::testing::SourcePath("generator/templates/typescriptv2/auxiliary/src/lib");
  stdfs::create_directories(root / "src" / "lib");
  for (const auto& e : stdfs::directory_iterator(lib)) {
    if (e.is_regular_file()) stdfs::copy_file(e.path(), root / "src" / "lib" / e.path().filename(),
                                              stdfs::copy_options::overwrite_existing);
  }
  if (!stdfs::exists(root / "src/lib/errors.ts")) {
    // The runtime's errors module is not in this tree yet: its stand-in.
    stdfs::copy_file(support::testing::SourcePath("generator/pkg/generate/testdata/typescript_models/errors.ts"),
                     root / "src/lib/errors.ts");
  }
  for (const auto& [path, content] : files) WriteAll(root / path, content);
  WriteAll(root / "src/check.ts", check);

  support::process::Command tsc{.Program = tools.node, .Args = {tools.tsc, "-p", root.string()}, .Dir = root.string()};
  tsc.Timeout = std::chrono::minutes(3);
  auto compiled = support::process::Run(tsc);
  out.ran = true;
  if (!compiled) {
    const auto* o = support::As<support::process::Output>(compiled.error());
    out.output = "tsc: " + compiled.error().Message() + "\n" + (o != nullptr ? o->Stdout + o->Stderr : "");
    return out;
  }
  support::process::Command node{.Program = tools.node, .Args = {(root / "dist/check.js").string()},
                                 .Dir = root.string()};
  node.Timeout = std::chrono::minutes(1);
  auto ran = support::process::Run(node);
  if (!ran) {
    const auto* o = support::As<support::process::Output>(ran.error());
    out.output = "node: " + ran.error().Message() + "\n" + (o != nullptr ? o->Stdout + o->Stderr : "");
    return out;
  }
  out.output = ran->Stdout + ran->Stderr;
  out.ok = true;
  return out;
}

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
const err = errors.NotFound.fromResponse(new Response(body, { status: 404 }), body);
check(err instanceof SDKError && err instanceof errors.NotFound, "the typed error extends SDKError");
check(err.statusCode === 404 && err.data$.code === 44, "the typed error carries status and data");
check(err.message.includes("no zoo here"), "the error message comes from the message field: " + err.message);
try {
  errors.NotFound.fromResponse(new Response("oops", { status: 404 }), "oops");
  check(false, "a body that is not JSON is accepted");
} catch (e) {
  check(e instanceof SDKValidationError, "a body that is not JSON is a validation error");
}
)TS";

TEST(TypeScriptModels, ZooTypeChecksAndRoundTrips) {
  const Tools tools = FindTools();
  if (tools.node.empty()) GTEST_SKIP() << "node or the pinned TypeScript compiler is missing";
  auto r = RenderModels(ReadAll(support::testing::SourcePath("generator/pkg/generate/testdata/typescript_models/zoo.yaml")),
                        "zoo");
  ASSERT_FALSE(r.err) << r.err.Message();
  for (const char* f : {"src/models/index.ts", "src/models/errors/index.ts", "src/models/errors/notfound.ts"}) {
    EXPECT_TRUE(r.files.contains(f)) << f << " is missing from\n" << FileList(r.files);
  }
  const auto checked = CompileAndRun(tools, r.files, std::string(kCheckPrelude) + std::string(kZooCheck) + std::string(kCheckEnd));
  EXPECT_TRUE(checked.ok) << checked.output;
  EXPECT_NE(checked.output.find("ok"), std::string::npos) << checked.output;
}

}  // namespace
}  // namespace generator::generate::typescript_models_tests
