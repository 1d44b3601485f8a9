/*
 * Checks the JSON Schemas generated for gen.yaml and workflow.yaml from several sides: against the
 * draft's meta-schema, node by node, on files that must pass or fail, and with a separate Python
 * validator. A bool named `workflow` picks the file throughout, true for workflow.yaml. Schema
 * generates the text, Compiled turns it into a validator, and FromYAML brings YAML text into the
 * JSON form that validator takes. Tests share no state, and Fixtures searches the source tree, so
 * a configuration file added there is validated without a change here.
 */
#include "config/schema/schema.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "config/workflow/workflow.h"
#include "openapi/json/json.h"
#include "support/jsonschema/jsonschema.h"
#include "support/reflect/codec.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace config::schema {
namespace {

namespace js = support::jsonschema;
namespace fs = std::filesystem;

// A failed generation is recorded as a non-fatal failure, so the caller goes on. The message after
// `<<` is evaluated only when the expectation fails, so error() is not asked of a good result.
std::string Schema(bool workflow) {
  auto text = workflow ? WorkflowYAMLSchema() : GenYAMLSchema();
  EXPECT_TRUE(text) << text.error().Message();
  return text ? *text : "";
}

// A YAML text as the JSON value a language server validates.
nlohmann::json FromYAML(std::string_view yaml) {
  auto doc = support::yaml::Parse(yaml);
  EXPECT_TRUE(doc) << doc.error().Message();
  if (!doc) return nullptr;
  std::ostringstream out;
  support::Error err = openapi::json::YAMLToJSON(*doc, 0, out);
  // An Error converts to true when it holds a failure, the reverse of a Result, which is true on
  // success; hence EXPECT_FALSE here and EXPECT_TRUE on `doc`.
  EXPECT_FALSE(err) << err.Message();
  return nlohmann::json::parse(out.str());
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

js::Schema Compiled(bool workflow) {
  js::Compiler compiler;
  // The address is the name the schema text is registered under, and Compile must be given the
  // same one to find it.
  EXPECT_FALSE(compiler.AddResource("https://schemas.vantorel.test/file.json", Schema(workflow)));
  auto compiled = compiler.Compile("https://schemas.vantorel.test/file.json");
  EXPECT_TRUE(compiled) << compiled.error().Message();
  return std::move(*compiled);
}

// Every node of an error tree as "pointer kind-number".
void Collect(const js::ValidationError& e, std::vector<std::pair<std::string, js::Kind>>& out) {
  // The parent goes in before its causes, so the whole tree ends up in one flat list that can be
  // searched for a single node.
  out.emplace_back(e.InstancePointer(), e.ErrorKind.Kind);
  for (const auto& c : e.Causes) Collect(c, out);
}

// The repository's own configuration files.
std::vector<fs::path> Fixtures(std::string_view name) {
  std::vector<fs::path> out;
  const fs::path top = support::testing::SourceDir();
  for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path leaf = it->path().filename();
    if (it->is_directory() && (leaf == "build" || leaf == ".git" || leaf == "node_modules")) {
      // Without this the next `++it` would descend into the directory; `continue` alone leaves out
      // just the entry itself. Copies of configuration files under build output or installed
      // packages thus stay out of the result.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && it->path().filename() == name) out.push_back(it->path());
  }
  return out;
}

TEST(ConfigSchema, SchemasAreValidDraft2020_12) {
  js::Compiler compiler;
  auto meta = compiler.Compile(js::kDraft2020_12);
  ASSERT_TRUE(meta) << meta.error().Message();
  for (bool workflow : {false, true}) {
    SCOPED_TRACE(workflow ? "workflow.yaml" : "gen.yaml");
    auto doc = js::ParseJSON(Schema(workflow));
    ASSERT_TRUE(doc) << doc.error().Message();
    // The second Validate runs only on failure, to supply the text.
    EXPECT_FALSE(meta->Validate(*doc)) << meta->Validate(*doc).Message();
    EXPECT_EQ(doc->Json()["$schema"], "https://json-schema.org/draft/2020-12/schema");
    Compiled(workflow);  // every reference resolves
  }
}

TEST(ConfigSchema, NodesCarryTheRecordsAnnotations) {
  const auto wf = nlohmann::json::parse(Schema(true));
  const auto gen = nlohmann::json::parse(Schema(false));
  struct Case {
    const nlohmann::json* doc;
    std::string pointer;
    nlohmann::json want;
  };
  using J = nlohmann::json;
  // Values are compared whole, so a keyword too many in a node fails as a missing one does. Object
  // key order does not count, since nlohmann::json sorts keys, but array order does: Target's
  // `required` must list target before source. Numbers in a pointer are zero-based, so `oneOf/1`
  // is the second choice, "pinned".
  const Case cases[] = {
      {&wf, "/$ref", "#/$defs/Workflow"},
      {&wf, "/$defs/Workflow/title", "Vantorel Workflow Schema"},
      {&wf, "/$defs/Workflow/additionalProperties", false},
      {&wf, "/$defs/Workflow/required", J::array({"workflowVersion"})},
      {&wf, "/$defs/Workflow/properties/workflowVersion", J{{"type", "string"}, {"description", "The version of the workflow schema"}, {"const", "1.0.0"}}},
      {&wf, "/$defs/Workflow/properties/sources/additionalProperties", J{{"$ref", "#/$defs/Source"}}},
      {&wf, "/$defs/Workflow/properties/vantorelVersion/oneOf/1", J{{"const", "pinned"}, {"description", "The installed version of the vantorel CLI"}}},
      {&wf, "/$defs/Workflow/properties/vantorelVersion/oneOf/2/pattern", "^\\d+\\.\\d+\\.\\d+$"},
      {&wf, "/$defs/Source/required", J::array({"inputs"})},
      {&wf, "/$defs/Source/properties/inputs/minItems", 1},
      {&wf, "/$defs/Source/properties/inputs/items", J{{"$ref", "#/$defs/WorkflowDocument"}}},
      {&wf, "/$defs/WorkflowDocument/required", J::array({"location"})},
      {&wf, "/$defs/WorkflowDocument/properties/location/minLength", 1},
      {&wf, "/$defs/WorkflowDocument/properties/authSecret", J{{"type", "string"}, {"description", "A HTTP Header Value"}, {"pattern", "^\\$"}}},
      {&wf, "/$defs/Overlay/oneOf/0", J{{"$ref", "#/$defs/WorkflowDocument"}}},
      {&wf, "/$defs/Overlay/oneOf/1/required", J::array({"fallbackCodeSamplesLanguage"})},
      {&wf, "/$defs/Transformation/minProperties", 1},
      {&wf, "/$defs/Transformation/maxProperties", 1},
      {&wf, "/$defs/Target/properties/target/enum/12", "postman"},
      {&wf, "/$defs/Target/required", J::array({"target", "source"})},
      {&wf, "/$defs/Java/required", J::array({"ossrhUsername", "ossrhPassword", "gpgSecretKey", "gpgPassPhrase"})},
      {&wf, "/$defs/NPM/properties/token/pattern", "^\\$"},
      {&wf, "/$defs/MCPRegistry/properties/auth/enum", J::array({"github-oidc", "github", "dns"})},
      {&gen, "/$ref", "#/$defs/Configuration"},
      {&gen, "/$defs/Configuration/title", "Gen YAML Configuration Schema"},
      {&gen, "/$defs/Configuration/required", J::array({"configVersion", "generation"})},
      {&gen, "/$defs/Configuration/additionalProperties", J{{"$ref", "#/$defs/LanguageConfig"}}},
      {&gen, "/$defs/Auth/additionalProperties", false},
      {&gen, "/$defs/Schemas/properties/allOfMergeStrategy/enum", J::array({"deepMerge", "shallowMerge"})},
      {&gen, "/$defs/UsageSnippets/properties/serverToShowInSnippets/type", J::array({"string", "integer"})},
      {&gen, "/$defs/Fixes/properties/nameResolutionFeb2025/type", "boolean"},
      {&gen, "/$defs/Generation/description", "Generation configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    const nlohmann::json::json_pointer p(c.pointer);
    // at() throws on a path that does not exist; stopping here gives a plain failure with the
    // pointer from the trace.
    ASSERT_TRUE(c.doc->contains(p));
    EXPECT_EQ(c.doc->at(p), c.want);
  }
  // What the types' own adjustments replaced is gone: no inline `Auth` property, no node of
  // the overlay's own fields, no definition that nothing refers to.
  EXPECT_FALSE(wf.contains(nlohmann::json::json_pointer("/$defs/WorkflowDocument/properties/Auth")));
  EXPECT_FALSE(wf.contains(nlohmann::json::json_pointer("/$defs/Overlay/properties")));
  EXPECT_FALSE(wf.contains(nlohmann::json::json_pointer("/$defs/Overlay/type")));
  EXPECT_FALSE(wf["$defs"].contains("FallbackCodeSamples"));
  // The record goes by WorkflowDocument in `$defs`. The overlay's adjustment writes that name by
  // hand in its `$ref`, so a change of name has to be made there too.
  EXPECT_FALSE(wf["$defs"].contains("Document"));
  EXPECT_FALSE(wf["$defs"].contains("Auth")) << "the document's inline keys stand in its own node";
}

TEST(ConfigSchema, RepositoryFilesValidate) {
  for (auto [name, workflow] : {std::pair<const char*, bool>{"gen.yaml", false}, {"workflow.yaml", true}}) {
    const std::vector<fs::path> files = Fixtures(name);
    // An empty search would let the loop below pass without checking anything.
    ASSERT_FALSE(files.empty()) << "no " << name << " in the repository";
    js::Schema schema = Compiled(workflow);
    for (const fs::path& f : files) {
      SCOPED_TRACE(f.string());
      support::Error err = schema.Validate(FromYAML(ReadFile(f)));
      EXPECT_FALSE(err) << err.Message();
    }
  }
  // What the tool writes passes too: a Java target without the legacy flag (not written when
  // false) and a code-sample fallback overlay.
  config::workflow::Workflow w;
  w.Version = "1.0.0";
  config::workflow::Source& src = w.Sources["s"];
  src.Inputs.emplace_back().Location = "a.yaml";
  // Only the fallback is set, so the entry has to match the second choice of the overlay's `oneOf`
  // and not the first: exactly one must match.
  src.Overlays.emplace_back().FallbackCodeSamples = config::workflow::FallbackCodeSamples{"go"};
  config::workflow::Target& t = w.Targets["t"];
  t.Target = "java";
  t.Source = "s";
  t.Publishing.emplace().Java = config::workflow::Java{"$U", "$P", "$K", "$PP", false};
  // The value goes through the record encoder and then the same YAML-to-JSON step as the files, so
  // the schema is held against the keys the encoder really writes and leaves out.
  auto node = support::reflect::EncodeNode(support::reflect::AnyRef::Of(w));
  ASSERT_TRUE(node) << node.error().Message();
  std::ostringstream out;
  ASSERT_FALSE(openapi::json::YAMLToJSON(*node, 0, out));
  support::Error err = Compiled(true).Validate(nlohmann::json::parse(out.str()));
  EXPECT_FALSE(err) << err.Message() << "\n" << out.str();
}

TEST(ConfigSchema, WrongFilesFailWhereTheyAreWrong) {
  // The text ends inside target `t`, so the indentation of what is appended decides where it
  // lands: `extra: 1` at column zero becomes a root key, while `colour: red` after four spaces
  // becomes a key of `t`.
  const std::string wf = "workflowVersion: 1.0.0\nsources:\n  s:\n    inputs:\n      - location: a.yaml\ntargets:\n  t:\n    target: go\n    source: s\n";
  struct Case {
    const char* name;
    bool workflow;
    std::string yaml;
    // Pointer to the value at fault. A missing key is reported at the mapping that lacks it, so
    // absent inputs are expected at `/sources/s`, but an empty list at `/sources/s/inputs`.
    std::string at;
    js::Kind kind;
  };
  // An unquoted 1.0.0 has two dots and so reads as text in YAML, not as a number. `maybe` is text
  // too, not a flag, which is why that case expects a Type error.
  const Case cases[] = {
      {"unknown root key", true, wf + "extra: 1\n", "", js::Kind::AdditionalProperties},
      {"unknown target key", true, wf + "    colour: red\n", "/targets/t", js::Kind::AdditionalProperties},
      {"missing inputs", true, "workflowVersion: 1.0.0\nsources:\n  s: {output: x.yaml}\ntargets: {}\n", "/sources/s", js::Kind::Required},
      {"no inputs", true, "workflowVersion: 1.0.0\nsources:\n  s: {inputs: []}\ntargets: {}\n", "/sources/s/inputs", js::Kind::MinItems},
      {"missing version", true, "sources: {}\ntargets: {}\n", "", js::Kind::Required},
      {"other version", true, "workflowVersion: 2.0.0\nsources: {}\ntargets: {}\n", "/workflowVersion", js::Kind::Const},
      {"wrong target kind", true, "workflowVersion: 1.0.0\nsources: {}\ntargets:\n  t: {target: cobol, source: s}\n", "/targets/t/target", js::Kind::Enum},
      {"literal auth secret", true,
       "workflowVersion: 1.0.0\nsources:\n  s:\n    inputs:\n      - {location: a.yaml, authHeader: X-Key, authSecret: hunter2}\ntargets: {}\n",
       "/sources/s/inputs/0/authSecret", js::Kind::Pattern},
      {"literal publishing token", true, wf + "    publish:\n      npm: {token: npm_abc}\n", "/targets/t/publish/npm/token", js::Kind::Pattern},
      {"unknown document key", true,
       "workflowVersion: 1.0.0\nsources:\n  s:\n    inputs:\n      - {location: a.yaml, auth: x}\ntargets: {}\n", "/sources/s/inputs/0",
       js::Kind::AdditionalProperties},
      {"two transformations in one", true,
       "workflowVersion: 1.0.0\nsources:\n  s:\n    inputs: [{location: a.yaml}]\n    transformations: [{cleanup: true, format: true}]\ntargets: {}\n",
       "/sources/s/transformations/0", js::Kind::MaxProperties},
      {"overlay of neither form", true,
       "workflowVersion: 1.0.0\nsources:\n  s:\n    inputs: [{location: a.yaml}]\n    overlays: [{path: o.yaml}]\ntargets: {}\n",
       "/sources/s/overlays/0", js::Kind::OneOf},
      {"CLI version of no form", true, "workflowVersion: 1.0.0\nvantorelVersion: newest\nsources: {}\ntargets: {}\n", "/vantorelVersion",
       js::Kind::OneOf},
      {"dependent without location", true, "workflowVersion: 1.0.0\nsources: {}\ntargets: {}\ndependents:\n  d: {cloneCommand: git clone x}\n",
       "/dependents/d", js::Kind::Required},
      {"gen: missing version", false, "generation: {}\n", "", js::Kind::Required},
      {"gen: empty version", false, "configVersion: ''\ngeneration: {}\n", "/configVersion", js::Kind::MinLength},
      {"gen: unknown auth key", false, "configVersion: 2.0.0\ngeneration:\n  auth: {hoist: true}\n", "/generation/auth", js::Kind::AdditionalProperties},
      {"gen: wrong merge strategy", false, "configVersion: 2.0.0\ngeneration:\n  schemas: {allOfMergeStrategy: merge}\n",
       "/generation/schemas/allOfMergeStrategy", js::Kind::Enum},
      {"gen: language section not a mapping", false, "configVersion: 2.0.0\ngeneration: {}\ngo: 1\n", "/go", js::Kind::Type},
      {"gen: fix flag not a flag", false, "configVersion: 2.0.0\ngeneration:\n  fixes: {securityFeb2025: maybe}\n",
       "/generation/fixes/securityFeb2025", js::Kind::Type},
  };
  // Indexed by the `workflow` flag, false being 0 and true 1, so the gen.yaml schema must come
  // first.
  js::Schema schemas[] = {Compiled(false), Compiled(true)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::Error err = schemas[c.workflow].Validate(FromYAML(c.yaml));
    ASSERT_TRUE(err);
    // Recovers the validator's structured error from the general one, so that place and kind can
    // be compared without relying on the wording of messages.
    const auto* tree = support::As<js::ValidationError>(err);
    ASSERT_NE(tree, nullptr);
    std::vector<std::pair<std::string, js::Kind>> nodes;
    Collect(*tree, nodes);
    // One matching node anywhere in the tree is enough, since the tree also holds the parents of
    // the expected error and may hold further causes.
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), std::pair(c.at, c.kind)), nodes.end()) << err.Message();
  }
  // The good base passes, with an integer server index and a secret reference.
  EXPECT_FALSE(schemas[1].Validate(FromYAML(wf + "    publish:\n      npm: {token: $NPM_TOKEN}\n")));
  EXPECT_FALSE(schemas[0].Validate(FromYAML("configVersion: 2.0.0\ngeneration:\n  usageSnippets: {serverToShowInSnippets: 1}\n")));
}

// The second opinion: Debian's python3-jsonschema checks each schema against the 2020-12
// meta-schema and validates the repository's files (and rejects a wrong one) with it.
TEST(ConfigSchema, Python3JsonschemaAgrees) {
  // The status is non-zero both when python3 is absent and when the import fails, so either one
  // skips the test.
  if (std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-jsonschema is not installed: the second check is skipped";
  // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a pointer
  // to a literal.
  char dirTemplate[] = "/tmp/config-schema-XXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const fs::path dir(dirTemplate);
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // Python reads it. The script takes the schema's path, then arguments such as `good:/path` or
  // `bad:/path`, split at the first colon. It prints `ok` only if the good files give no errors
  // and the bad ones give at least one.
  std::ofstream(dir / "check.py") << R"(import json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
for arg in sys.argv[2:]:
    want, path = arg.split(":", 1)
    errors = list(validator.iter_errors(json.load(open(path))))
    if (want == "good") != (not errors):
        print(path, want, [e.message for e in errors])
        sys.exit(1)
print("ok")
)";
  for (auto [name, workflow] : {std::pair<const char*, bool>{"gen.yaml", false}, {"workflow.yaml", true}}) {
    SCOPED_TRACE(name);
    std::ofstream(dir / "schema.json") << Schema(workflow);
    std::string args;
    int i = 0;
    for (const fs::path& f : Fixtures(name)) {
      // Fixtures share one file name, so a counter keeps their copies apart: good0.json,
      // good1.json and so on.
      const fs::path out = dir / ("good" + std::to_string(i++) + ".json");
      std::ofstream(out) << FromYAML(ReadFile(f)).dump();
      args += " 'good:" + out.string() + "'";
    }
    // The bad instance has an unknown root key for workflow.yaml and lacks `configVersion` for
    // gen.yaml. Without it, a schema that accepts everything would pass.
    std::ofstream(dir / "bad.json") << (workflow ? R"({"workflowVersion": "1.0.0", "sources": {}, "targets": {}, "extra": 1})"
                                                 : R"({"generation": {}})");
    args += " 'bad:" + (dir / "bad.json").string() + "'";
    // 2>&1 joins error output to the pipe, so a Python traceback shows up in the failure message.
    const std::string cmd = "python3 '" + (dir / "check.py").string() + "' '" + (dir / "schema.json").string() + "'" + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) output.append(buf, n);
    // pclose waits for the child and returns its wait status, which is 0 when the script exited
    // normally with 0.
    const int status = ::pclose(p);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "ok\n");
  }
  fs::remove_all(dir);
}

// Annotations that cannot be read are errors, not silently dropped nodes.
struct BadCount {
  std::vector<std::string> Items;
};
// `many` is not a number, so reading the annotation has to fail. The record belongs to neither
// real schema, so its tag affects only the Generate call below.
VANTOREL_RECORD(BadCount, "schematest.BadCount", VANTOREL_FIELD(Items, "yaml:items minItems:many"));

TEST(ConfigSchema, GeneratorErrors) {
  auto bad = Generate(support::reflect::TypeOf<BadCount>());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "schema: annotation minItems is not a count: \"many\"");
  auto notRecord = Generate(support::reflect::TypeOf<std::string>());
  ASSERT_FALSE(notRecord);
  EXPECT_EQ(notRecord.error().Message(), "schema: string is not a record");
}

}  // namespace
}  // namespace config::schema
