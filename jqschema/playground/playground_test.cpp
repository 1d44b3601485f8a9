/*
 * These tests run whole documents through the transform and check the text that comes out. Small
 * inline documents fix the exact result and the error messages. The last test marks schemas in a
 * set of example documents, transforms them, and then compares two routes: random values go
 * through the real jq program, and its outputs must validate against the rewritten schema. Results
 * are mostly compared as JSON values, so layout and quoting do not matter.
 */
#include "jqschema/playground/playground.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "jqschema/test_helpers.h"
#include "openapi/json/json.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/utils.h"
#include "openapi/validation/validation.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace jqschema::playground {
namespace {

using namespace jqschema::testing;  // NOLINT: the package's test helpers
namespace oa = openapi::openapi;

// The spaces around the program are deliberate input: they must not disturb parsing, yet must
// still be there in the extension afterwards. The tags property is not selected by the program, so
// it has to vanish from the result.
const char* const kDoc = R"(openapi: 3.1.0
info: {title: t, version: '1'}
paths: {}
components:
  schemas:
    Pet:
      type: object
      required: [id, name]
      properties:
        id: {type: integer}
        name: {type: string}
        tags: {type: array, items: {type: string}}
      x-other: kept
      x-vantorel-transform-from-api: {jq: '  {id, label: .name}  '}
    Plain:
      type: string
)";

// The text ends with a newline right after a schema indented by four spaces, so a test can append
// a sibling schema directly.
std::string WithExtension(const std::string& schemaName, const std::string& extensionYAML) {
  return std::string("openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  schemas:\n    ") +
         schemaName + ":\n      type: object\n      properties: {a: {type: string}}\n      x-vantorel-transform-from-api: " +
         extensionYAML + "\n";
}

// Reads YAML or JSON text into a JSON value. A parse failure is recorded with EXPECT and gives
// null, because the ASSERT macros cannot be used in a function that returns a value.
json ToJSON(const std::string& text) {
  auto node = support::yaml::Parse(text);
  EXPECT_TRUE(node) << (node ? "" : node.error().Message());
  if (!node) return nullptr;
  std::ostringstream out;
  EXPECT_FALSE(openapi::json::YAMLToJSON(*node, 0, out));
  return json::parse(out.str());
}

TEST(JqSchemaPlayground, TransformsMarkedSchemas) {
  auto out = SymbolicExecuteJQ(kDoc);
  ASSERT_TRUE(out) << out.error().Message();
  auto j = ToJSON(*out);
  auto pet = j["components"]["schemas"]["Pet"];
  EXPECT_EQ(pet["type"], "object");
  // label takes over the schema of name, which shows that the renamed field is followed back to
  // its source.
  EXPECT_EQ(pet["properties"], json::parse(R"({"id":{"type":"integer"},"label":{"type":"string"}})"));
  EXPECT_EQ(pet["required"], json::parse(R"(["id","label"])"));
  // Every extension stays, the transform's included, after what the result had.
  EXPECT_EQ(pet["x-other"], "kept");
  // The original node is carried over, not the trimmed and reprinted program.
  EXPECT_EQ(pet["x-vantorel-transform-from-api"]["jq"], "  {id, label: .name}  ");
  EXPECT_EQ(j["components"]["schemas"]["Plain"], json::parse(R"({"type":"string"})"));
  EXPECT_NE(out->find("openapi: 3.1.0"), std::string::npos) << "YAML stays YAML";
  // A document without the extension comes back as it was.
  const std::string none = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n";
  auto same = SymbolicExecuteJQ(none);
  ASSERT_TRUE(same);
  EXPECT_EQ(ToJSON(*same), ToJSON(none));
}

TEST(JqSchemaPlayground, ParseTransformExtension) {
  auto parse = [](const char* yaml) {
    auto n = support::yaml::Parse(yaml);
    EXPECT_TRUE(n);
    auto node = *n;
    // The parser may put a document node around the content, and ParseTransformExtension accepts
    // only the mapping itself.
    if (node && node->Kind == support::yaml::Kind::Document && !node->Content.empty()) node = node->Content[0];
    auto r = ParseTransformExtension(node);
    return r ? "ok: " + r->Type + " " + r->Config : r.error().Message();
  };
  EXPECT_EQ(parse("{jq: '  .a  '}"), "ok: jq .a");
  EXPECT_EQ(parse("{jq: '   '}"), "x-vantorel-transform-from-api: 'jq' requires a jq expression");
  EXPECT_EQ(parse("plain"), "x-vantorel-transform-from-api must be an object");
  EXPECT_EQ(parse("{jq: [a]}"), "x-vantorel-transform-from-api: 'jq' value must be a string");
  EXPECT_EQ(parse("{other: 1}"), "x-vantorel-transform-from-api requires 'jq' key");
  // rfind with position 0 tests for a prefix, so only our own part of the message is fixed and the
  // parser's wording stays open.
  EXPECT_EQ(parse("{jq: '.a |'}").rfind("x-vantorel-transform-from-api: '.a |' is an invalid jq expression: ", 0), 0u);
  auto imp = parse("{jq: 'import \"a\" as a; .'}");
  EXPECT_EQ(imp.rfind("x-vantorel-transform-from-api: 'import \"a\" as a; .' is an invalid jq expression: ", 0), 0u)
      << imp;
  // The expected tail is taken from the parser itself, which checks that its message is passed on
  // inside ours.
  auto q = support::jq::Parse("import \"a\" as a; .");
  ASSERT_FALSE(q);
  EXPECT_NE(imp.find(q.error().Message()), std::string::npos) << "the parser's message";
}

TEST(JqSchemaPlayground, Failures) {
  auto err = [](const std::string& doc) {
    auto r = SymbolicExecuteJQ(doc);
    return r ? std::string("ok") : r.error().Message();
  };
  EXPECT_EQ(err(WithExtension("A", "plain")),
            "Schema transformation errors:\n  /components/schemas/A: x-vantorel-transform-from-api must be an object\n");
  // Two failing schemas: one error, the schema met later first.
  std::string two = WithExtension("A", "plain") + "    B:\n      type: object\n      x-vantorel-transform-from-api: {other: 1}\n";
  // Both failures appear in one message, B before A, because the collected schemas are handled
  // from the last one back.
  EXPECT_EQ(err(two), "Schema transformation errors:\n"
                      "  /components/schemas/B: x-vantorel-transform-from-api requires 'jq' key\n"
                      "  /components/schemas/A: x-vantorel-transform-from-api must be an object\n");
  // B carries a well-formed extension beside its $ref, so parsing succeeds and the failure comes
  // from the reference check.
  std::string ref = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\ncomponents:\n  schemas:\n"
                    "    A: {type: string}\n    B:\n      $ref: '#/components/schemas/A'\n"
                    "      x-vantorel-transform-from-api: {jq: .}\n";
  EXPECT_EQ(err(ref), "Schema transformation errors:\n"
                      "  /components/schemas/B: schema is a reference or boolean, cannot transform\n");
  // The missing version is reported against info on the second line of the document, hence the
  // prefix "[2:".
  auto invalid = err("openapi: 3.1.0\ninfo: {title: t}\npaths: {}\n");
  EXPECT_EQ(invalid.rfind("OpenAPI validation failed: [2:", 0), 0u) << invalid;
  // Text that cannot be read at all fails earlier, while loading, and so has a different prefix
  // from a validation finding.
  EXPECT_EQ(err("{").rfind("failed to parse OpenAPI document: ", 0), 0u);
}

// Schemas whose random instances the test helpers can make: one type, no combinators.
bool Simple(const SchemaPtr& s, int depth = 0) {
  // Depth 0 to 3 is accepted, which also ends the recursion for a schema that contains itself.
  if (!s || depth > 3 || s->AllOf || s->AnyOf || s->OneOf || s->Not || s->IsReference()) return false;
  std::string t = getType(s);
  // Each of these keywords limits values in a way that rules the schema out here. An enumeration
  // is not in the list, so such schemas stay eligible.
  if (t.empty() || s->Pattern || s->Format || s->MinLength || s->MaxLength || s->Minimum || s->Maximum ||
      s->MultipleOf || s->ExclusiveMinimum || s->ExclusiveMaximum || s->MinItems || s->MaxItems || s->UniqueItems ||
      s->MinProperties || s->MaxProperties || s->PatternProperties || s->Nullable)
    return false;
  if (t == "array") return Simple(derefJSONSchema(s->Items).schema, depth + 1);
  if (t == "object") {
    bool ok = !s->AdditionalProperties;
    if (s->Properties)
      s->Properties->All()([&](const std::string&, const JSONSchemaRef& w) {
        // Once one property fails, ok stays false and returning it stops the iteration.
        ok = ok && Simple(derefJSONSchema(w).schema, depth + 1);
        return ok;
      });
    return ok;
  }
  return true;
}

// original points into the document loaded by the test. SymbolicExecuteJQ builds its own document
// from text, so this schema still describes the input after the transform.
struct Marked {
  std::string name, program;
  SchemaPtr original;
};

// Each document without findings is marked, written out, transformed and loaded again. Four things
// are then checked: no error finding, the same format, nothing changed outside the marked schemas,
// and agreement with jq on random values. Without the example documents the test is skipped, but
// with them a missing jq is a failure.
TEST(JqSchemaPlayground, ExampleDocuments) {
  auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "the shared example documents (oas-examples) are absent";
  ASSERT_TRUE(support::process::LookPath("jq")) << "jq is missing: install the jq package";
  // The fixed seed gives the same random sequence on every run.
  std::mt19937 rng(105);
  int documents = 0, transformed = 0, sampled = 0, withFindings = 0;
  for (const char* version : {"3.0", "3.1"}) {
    for (auto& entry : std::filesystem::recursive_directory_iterator(root / version)) {
      auto ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".json" && ext != ".yaml" && ext != ".yml")) continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path());
      std::stringstream buf;
      buf << in.rdbuf();
      auto loaded = oa::UnmarshalBytes(support::Background(), buf.str());
      ASSERT_TRUE(loaded) << loaded.error().Message();
      auto& [doc, findings] = *loaded;
      if (!findings.empty()) {
        // The transform refuses a document with any finding, naming the first one.
        auto refused = SymbolicExecuteJQ(buf.str());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().Message().rfind("OpenAPI validation failed: [", 0), 0u) << refused.error().Message();
        ++withFindings;
        continue;
      }
      ++documents;
      // Mark each component schema: a projection of its first property, or the elements of an array.
      std::vector<Marked> marked;
      if (doc->Components && doc->Components->Schemas) {
        doc->Components->Schemas->All()([&](const std::string& name, const JSONSchemaRef& w) {
          auto s = w ? w->Left : nullptr;
          // References stay unmarked, since the transform refuses them and the whole document
          // would then fail.
          if (!s || s->IsReference()) return true;
          std::string program;
          if (s->Properties && s->Properties->Len() > 0) {
            std::string first;
            s->Properties->All()([&](const std::string& k, const JSONSchemaRef&) {
              first = k;
              // Returning false stops after the first key.
              return false;
            });
            // The name is written as a JSON string, so one that is not a plain jq identifier still
            // parses: "pet-id" gives {id: ."pet-id"}.
            program = "{id: ." + json(first).dump() + "}";
          } else if (getType(s) == "array") {
            // This yields each element as a separate output, so the rewritten schema has to
            // describe one element and not the array.
            program = ".[]?";
          } else {
            return true;
          }
          // The program is quoted a second time, now as a YAML value: its own quotes and braces
          // would otherwise be read as part of the flow mapping.
          auto node = support::yaml::Parse("{jq: " + json(program).dump() + "}");
          auto mapping = (*node)->Kind == support::yaml::Kind::Document ? (*node)->Content[0] : *node;
          // A schema without extensions has no map yet, and Set needs one that exists and has been
          // initialised.
          if (!s->Extensions) {
            s->Extensions = std::make_shared<openapi::extensions::Extensions>();
            s->Extensions->Init();
          }
          s->Extensions->Set(std::string(kTransformExtension), mapping);
          marked.push_back({name, program, s});
          return true;
        });
      }
      std::ostringstream text;
      // The transform takes text, so the marked document is written out first. This text, not the
      // file, is also the baseline for the comparison below.
      ASSERT_FALSE(openapi::marshaller::Marshal(support::Background(), support::reflect::AnyRef::Of(*doc), text));
      auto out = SymbolicExecuteJQ(text.str());
      ASSERT_TRUE(out) << out.error().Message();
      ++transformed;
      // The result reloads without an error finding and keeps its format.
      auto again = oa::UnmarshalBytes(support::Background(), *out);
      ASSERT_TRUE(again) << again.error().Message();
      for (auto& f : again->second) {
        if (auto v = support::As<openapi::validation::Error>(f)) {
          // Findings of lower severity are tolerated in the result; only errors count.
          EXPECT_NE(v->Severity, openapi::validation::SeverityError) << v->Message();
        }
      }
      bool wasJSON = ext == ".json";
      auto first = out->find_first_not_of(" \n");
      // The first character that is neither a space nor a newline decides the format: a brace
      // means JSON, and that must agree with the file's extension.
      EXPECT_EQ(first != std::string::npos && (*out)[first] == '{', wasJSON) << out->substr(0, 80);
      // Everything outside the rewritten schemas has the same JSON value.
      json before = ToJSON(text.str()), after = ToJSON(*out);
      for (auto& m : marked) {
        // Marked schemas are meant to differ, so they are removed from both sides. Unmarked ones
        // stay in and must be equal.
        before["components"]["schemas"].erase(m.name);
        after["components"]["schemas"].erase(m.name);
      }
      EXPECT_EQ(before, after);
      // Random instances of the original schemas, through jq, validate against the rewritten ones.
      auto rewritten = ToJSON(*out)["components"]["schemas"];
      for (auto& m : marked) {
        if (!Simple(m.original)) continue;
        // The schema comes from the reloaded output, so what is validated is the text as written,
        // including any loss in marshalling.
        auto [w, found] = again->first->Components->Schemas->Get(m.name);
        ASSERT_TRUE(found && w && w->Left);
        std::string stream;
        // Ten values are written one per line, which jq reads as a stream and runs the program on
        // each. The number of outputs may differ from ten, as .[]? gives one for each element.
        for (int i = 0; i < 10; ++i) stream += Generate(m.original, rng).dump() + "\n";
        bool ok = false;
        auto outputs = RunJq(m.program, stream, &ok);
        ASSERT_TRUE(ok) << m.program << "\n" << stream;
        // An empty string means that every output was valid; otherwise the text returned shows up
        // in the failure.
        EXPECT_EQ(ValidateAll(w->Left, outputs), "") << m.name << " " << m.program << "\n" << stream;
        ++sampled;
      }
    }
  }
  // Without a lower bound, a wrong directory or a loader that finds fault with every document
  // would let the loops pass with nothing checked.
  EXPECT_GT(documents, 10);
  std::printf("document transform: %d documents, %d transformed, %d schemas sampled through jq, %d refused for "
              "their findings\n",
              documents, transformed, sampled, withFindings);
}

}  // namespace
}  // namespace jqschema::playground
