/*
 * Tests schema validation from YAML text to findings. `Read` builds a schema value, `ValidateIn`
 * validates it as part of a document of a given OpenAPI version, and `Rule` takes the rule name
 * out of a finding. The table tests check only whether the list of findings is empty, while others
 * look at order, position and message text. The corpus test takes schema nodes gathered by
 * `CollectSchemas` from whole example documents through the same validation, and compares the
 * findings per file with a fixed table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/load.h"
#include "openapi/validation/validation.h"
#include "openapi/yml/nodes.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace openapi::jsonschema::oas3 {
namespace {

namespace v = openapi::validation;

JSONSchemaRef Read(std::string_view yaml) {
  auto value = std::make_shared<JSONSchema<Referenceable>>();
  auto r = marshaller::UnmarshalBytes(support::Context(), yaml, support::reflect::AnyRef::Of(*value));
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // After a failed read the test is marked as failed but still goes on with the value.
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return value;
}

std::vector<support::Error> ValidateIn(const JSONSchemaRef& s, std::optional<std::string> version) {
  // The option below is given the address of `pv`, so `pv` has to outlive the `Validate` call.
  ParentDocumentVersion pv{std::move(version), std::nullopt};
  std::vector<v::Option> opts;
  // Without a version no option is passed at all, which leaves the choice of dialect to the
  // validator.
  if (pv.OpenAPI) opts.push_back(v::WithContextObject(&pv));
  return s->Validate(support::Context(), opts);
}

std::string Rule(const support::Error& e) {
  const auto* f = support::As<v::Error>(e);
  // An error of another type gives an empty string, so a comparison with a rule name fails instead
  // of reading through null.
  return f ? std::string(f->Rule) : "";
}

TEST(SchemaValidateTest, EveryDialectCompiles) {
  for (std::string version : {"3.0.3", "3.1.1", "3.2.0"}) {
    SCOPED_TRACE(version);
    EXPECT_TRUE(ValidateIn(Read("type: string"), version).empty());
  }
}

TEST(SchemaValidateTest, DialectChoice) {
  struct Case {
    std::string yaml;
    std::optional<std::string> version;
    bool valid;
  };
  // A `$schema` of 3.0 makes the type list fail in a 3.1.0 document, but a `$schema` of 3.2 does
  // not make it pass in a 3.0.0 one. The version text "3" and no version at all both accept the
  // list, as 3.1 does.
  const std::string key30 = std::string(kDialect30), key32 = std::string(kDialect32);
  const Case cases[] = {
      // A type list is 3.1 and later only.
      {"type: [string, 'null']", "3.0.3", false},
      {"type: [string, 'null']", "3.1.1", true},
      {"type: [string, 'null']", "3.2.0", true},
      {"type: [string, 'null']", std::nullopt, true},
      {"type: [string, 'null']", "3", true},
      {"$schema: " + key30 + "\ntype: [string, 'null']", "3.1.0", false},
      {"$schema: " + key32 + "\ntype: [string, 'null']", "3.0.0", false},
      // The boolean form of exclusiveMinimum is 3.0 only.
      {"exclusiveMinimum: true", "3.0.1", true},
      {"exclusiveMinimum: true", "3.1.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml + " in " + c.version.value_or("none"));
    EXPECT_EQ(ValidateIn(Read(c.yaml), c.version).empty(), c.valid);
  }
}

TEST(SchemaValidateTest, FindingsPointAtTheOffendingNodes) {
  auto s = Read("type: string\nminLength: two\n");
  auto findings = ValidateIn(s, "3.1.0");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(Rule(findings[0]), v::RuleValidationTypeMismatch);
  const auto* f = support::As<v::Error>(findings[0]);
  ASSERT_TRUE(f);
  // The position is that of the value, not the key, counted from 1: `minLength: ` takes 11
  // characters of the second line, so `two` starts at column 12.
  EXPECT_EQ(f->GetLineNumber(), 2);
  EXPECT_EQ(f->GetColumnNumber(), 12);
  EXPECT_TRUE(support::As<v::TypeMismatchError>(findings[0])->Message().starts_with("schema.minLength expected "));
  // Validation also records its outcome in the schema itself; the clean schema further down ends
  // with `Valid` true.
  EXPECT_FALSE(s->GetSchema()->Valid);

  // A reference finding comes first, then the meta-schema's.
  auto both = ValidateIn(Read("$ref: '#/components/schemas/a b'\nminLength: x\n"), "3.1.0");
  // At least two, not exactly two: the order of the first two matters here, and the meta-schema
  // may add more.
  ASSERT_GE(both.size(), 2u);
  EXPECT_EQ(Rule(both[0]), v::RuleValidationInvalidReference);
  EXPECT_EQ(Rule(both[1]), v::RuleValidationTypeMismatch);

  // A failure at the root has the path text "schema.".
  auto root = ValidateIn(Read("discriminator: {mapping: {}}"), "3.0.0");
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(Rule(root[0]), v::RuleValidationRequiredField);
  // The closing backtick is part of the search: the missing `propertyName` is reported against the
  // discriminator that lacks it, not against a longer path.
  EXPECT_NE(root[0].Message().find("`schema.discriminator`"), std::string::npos) << root[0].Message();

  // A value brought in by a merge key is found where the model reads it: in the merged
  // mapping, also when reached through an alias or nested merges.
  for (const char* yaml : {"<<: {minLength: two}\ntype: string\n", "type: string\n<<: [{a: 1}, {minLength: two}]\n",
                           "properties:\n  p:\n    <<: {<<: {minLength: two}}\n    type: string\n"}) {
    SCOPED_TRACE(yaml);
    auto merged = ValidateIn(Read(yaml), "3.1.0");
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(Rule(merged[0]), v::RuleValidationTypeMismatch) << merged[0].Message();
    const auto* mismatch = support::As<v::TypeMismatchError>(merged[0]);
    ASSERT_TRUE(mismatch);
    // The search starts at the keyword because the path before it differs: the third text has its
    // schema under `properties`.
    EXPECT_NE(mismatch->Message().find("minLength expected `integer`, got `string`"), std::string::npos) << mismatch->Message();
    const auto* at = support::As<v::Error>(merged[0]);
    ASSERT_TRUE(at);
    // Lines count from 1, so a nonzero line shows that a position was found for the merged value;
    // the exact line differs between the texts.
    EXPECT_NE(at->GetLineNumber(), 0);
  }

  auto valid = Read("type: object");
  EXPECT_TRUE(ValidateIn(valid, "3.1.0").empty());
  EXPECT_TRUE(valid->GetSchema()->Valid);
  EXPECT_TRUE(Read("true")->Validate(support::Context()).empty());
}

// Values the JSON writer renders in its own way (aliases, merge keys, rewritten numbers) are
// validated as written out.
TEST(SchemaValidateTest, YAMLFormsAsJSON) {
  struct Case {
    std::string yaml;
    bool valid;
  };
  // Integers are judged by value: 2.0 and 2e0 pass as lengths, 2.5e0 does not.
  // 18446744073709551616 is one more than 64 unsigned bits hold and still passes, whereas
  // -9223372036854775809 fails, as -1 does, for being negative. 1e400 is too large for a double
  // and fails like `.inf`, but the tiny 1e-400 passes.
  const Case cases[] = {
      {"minimum: 0x1F", true},
      {"minimum: 1e3", true},
      {"minimum: -2.5", true},
      {"minimum: .inf", false},
      {"minLength: -1", false},
      {"minLength: -0", true},
      {"minLength: 18446744073709551615", true},
      {"minLength: 18446744073709551616", true},
      {"minLength: -9223372036854775809", false},
      {"maxLength: 3.5", false},
      {"minimum: 1E+2", true},
      {"minimum: -1.5e-3", true},
      {"minimum: 01", false},  // a leading zero keeps it a string
      {"minimum: 1e-400", true},
      {"minimum: 1e400", false},
      {"minLength: 2.0", true},
      {"minLength: 2.5e0", false},
      {"minLength: 2e0", true},
      {"readOnly: TRUE", true},
      {"readOnly: False", true},
      {"minLength: '3'", false},
      {"properties: {a: &s {type: string}, b: *s}", true},
      {"properties: {a: &s {minLength: x}, b: *s}", false},
      {"<<: {type: string}\nminLength: 1", true},
      {"<<: {minLength: x}", false},
      {"enum: [null, true, 1, a]", true},
      {"title: !custom x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(ValidateIn(Read(c.yaml), "3.1.0").empty(), c.valid);
  }
}

TEST(SchemaValidateTest, SmallObjects) {
  auto s = Read(R"(
discriminator: {propertyName: '', defaultMapping: ''}
xml: {namespace: 'example.com/ns'}
externalDocs: {url: ''}
)");
  Schema* schema = s->GetSchema().get();
  // The small objects are validated directly, so the counts cover their own checks without the
  // meta-schema's findings.
  auto d = schema->Discriminator->Validate(support::Context());
  // A required text given empty is given; an empty default mapping names nothing.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(Rule(d[0]), v::RuleValidationEmptyValue);
  auto x = schema->XML->Validate(support::Context());
  ASSERT_EQ(x.size(), 1u);
  // `example.com/ns` has no scheme and so is not absolute; `urn:x` below has one and passes.
  EXPECT_NE(x[0].Message().find("xml.namespace must be an absolute uri: example.com/ns"), std::string::npos);
  EXPECT_TRUE(schema->ExternalDocs->Validate(support::Context()).empty());

  // A discriminator with a `defaultMapping` and no `propertyName` passes its own check, and the
  // documentation url may be relative.
  auto ok = Read("discriminator: {defaultMapping: a}\nxml: {namespace: 'urn:x'}\nexternalDocs: {url: docs/a.md}\n");
  EXPECT_TRUE(ok->GetSchema()->Discriminator->Validate(support::Context()).empty());
  EXPECT_TRUE(ok->GetSchema()->XML->Validate(support::Context()).empty());
  EXPECT_TRUE(ok->GetSchema()->ExternalDocs->Validate(support::Context()).empty());
}

// Every schema position of a document: component schemas and every `schema` key's value.
void CollectSchemas(const support::yaml::NodePtr& node, const std::string& path, bool under_schemas,
                    std::vector<std::pair<std::string, support::yaml::NodePtr>>& out) {
  const support::yaml::NodePtr n = yml::ResolveAlias(node);
  if (!n) return;
  if (n->Kind == support::yaml::Kind::Mapping) {
    // `Content` holds keys and values in turn, so the loop steps by two, and a last key without a
    // value is left out.
    for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
      const std::string& key = n->Content[i]->Value;
      const std::string child = path + "/" + key;
      // A schema found here is not searched further, since validating it covers the schemas nested
      // in it.
      if (under_schemas || key == "schema") {
        out.emplace_back(child, n->Content[i + 1]);
      } else if (key != "example" && key != "examples") {
        // The flag is true only for the mapping at `/components/schemas`, whose keys are free
        // names: `Pet` there gives `/components/schemas/Pet`. Examples are skipped because a
        // `schema` key inside them is plain data.
        CollectSchemas(n->Content[i + 1], child, path == "/components" && key == "schemas", out);
      }
    }
  } else if (n->Kind == support::yaml::Kind::Sequence) {
    // An item adds its index to the path, as in `/parameters/0/schema`.
    for (std::size_t i = 0; i < n->Content.size(); ++i)
      CollectSchemas(n->Content[i], path + "/" + std::to_string(i), false, out);
  }
}

TEST(SchemaValidateTest, ExampleCorpus) {
  const auto dir = support::testing::SharedSuite("oas-examples");
  if (dir.empty()) GTEST_SKIP() << "oas-examples not found";
  std::map<std::string, std::vector<std::string>> found;
  int schemas = 0;
  for (const char* version_dir : {"3.0", "3.1"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / version_dir)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".json" && ext != ".yaml" && ext != ".yml")) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      auto doc = support::yaml::Parse(text.str());
      if (!doc || !*doc) continue;
      support::yaml::NodePtr top = yml::ResolveAlias(*doc);
      // The parser may hand back a document node, whose first child is the real top mapping.
      if (top && top->Kind == support::yaml::Kind::Document && !top->Content.empty()) top = top->Content[0];
      const auto version = yml::GetMapElementNodes(support::Context(), top, "openapi");
      if (!version.Found) continue;
      std::vector<std::pair<std::string, support::yaml::NodePtr>> positions;
      CollectSchemas(top, "", false, positions);
      // Relative to the suite's directory, so that the names match the keys of `expected` on every
      // machine.
      const std::string file = std::filesystem::relative(entry.path(), dir).string();
      for (const auto& [path, node] : positions) {
        auto value = std::make_shared<JSONSchema<Referenceable>>();
        auto read = marshaller::UnmarshalNode(support::Context(), "", node, support::reflect::AnyRef::Of(*value));
        ASSERT_TRUE(read.has_value()) << file << path;
        ++schemas;
        for (const support::Error& f : ValidateIn(value, version.ValueNode->Value))
          found[file].push_back(path + ": " + Rule(f) + ": " + f.Message());
      }
    }
  }
  // Guards against a search that quietly finds too few schemas to mean anything.
  EXPECT_GT(schemas, 3000);
  // The only schemas that are really wrong: 3.1 documents that give `exclusiveMinimum` and
  // `exclusiveMaximum` in the boolean form of 3.0.
  const std::map<std::string, std::size_t> expected = {
      {"3.1/json/schema-validation-local.json", 10},
      {"3.1/json/schema-validation-top-level.json", 2},
      {"3.1/yaml/schema-validation-local.yaml", 10},
      {"3.1/yaml/schema-validation-top-level.yaml", 2},
  };
  std::map<std::string, std::size_t> counts;
  for (const auto& [file, list] : found) {
    // Only files with findings have an entry, so a file that gains its first finding or loses its
    // last one breaks the comparison below too.
    counts[file] = list.size();
    for (const std::string& line : list) {
      // Checks the content of each finding, as equal counts alone could hide findings of another
      // sort.
      EXPECT_NE(line.find(": validation-type-mismatch: "), std::string::npos) << file << " " << line;
      EXPECT_NE(line.find("expected `number`, got `boolean`"), std::string::npos) << file << " " << line;
    }
  }
  EXPECT_EQ(counts, expected);
}

}  // namespace
}  // namespace openapi::jsonschema::oas3
