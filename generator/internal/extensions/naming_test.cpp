/*
 * Checks the extension readers by loading small YAML snippets and comparing the typed result, the
 * absent case and the error text. Snippets become either a bare extension map through MapOf or a
 * full operation, document or schema through the Load helper. Table-driven cases cover the value
 * forms, and failing cases look at the located finding and its cause as well as the outer error.
 * The tests share no state; each builds its own Extensions.
 */
#include "generator/internal/extensions/naming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/extensions/test_util.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
using testutil::ErrorText;
using testutil::Finding;
using testutil::MapOf;

// Puts `responses: {}` in front so a test has to write only the lines it is about. This adds one
// line, which matters if a test checks line numbers of an operation.
std::shared_ptr<oa::Operation> OperationOf(const std::string& yaml) {
  return oa::testing::Load<oa::Operation>("responses: {}\n" + yaml).object;
}

// Sets the target name alone, the one part of the target that the ignore list is compared with.
Extensions ForTarget(const std::string& target) { return Extensions(types::Target{.Target = target, .Template = "", .Maturity = ""}); }

TEST(NamingGroups, SingleListNullAndMapping) {
  Extensions ext;
  // The operation handle is a temporary that ends with this statement, so the result has to hold
  // on to the node that is read further down.
  auto single = ext.GetGroupsWithNode(OperationOf("x-vantorel-group: users\n").get());
  ASSERT_TRUE(single.has_value()) << ErrorText(single);
  EXPECT_EQ(single->first, std::vector<std::string>{"users"});
  ASSERT_NE(single->second, nullptr);
  EXPECT_EQ(single->second->Value, "users");

  auto list = ext.GetGroups(OperationOf("x-vantorel-group: [a, b]\n").get());
  ASSERT_TRUE(list.has_value()) << ErrorText(list);
  EXPECT_EQ(*list, (std::vector<std::string>{"a", "b"}));

  // Null is a success without names, and it drops the node too. A caller can therefore use the
  // node as a sign that a group was given.
  auto null = ext.GetGroupsWithNode(OperationOf("x-vantorel-group: null\n").get());
  ASSERT_TRUE(null.has_value());
  EXPECT_TRUE(null->first.empty());
  EXPECT_EQ(null->second, nullptr);

  // A mapping fails as a string and then as a list; the error seen here is the one from the list
  // attempt.
  auto mapping = ext.GetGroups(OperationOf("x-vantorel-group: {a: b}\n").get());
  ASSERT_FALSE(mapping.has_value());
  EXPECT_EQ(Finding(mapping.error())->Message, "failed to unmarshal x-vantorel-group");
  EXPECT_TRUE(support::Is(mapping.error(), errors::ErrExtensionUnmarshal));

  EXPECT_TRUE(ext.GetGroups(OperationOf("").get()).value().empty());
  EXPECT_TRUE(ext.GetGroups(nullptr).value().empty());
}

// Runs one value against different targets, since the same text can mean true for one and false
// for another.
TEST(NamingIgnore, TargetListsTruthWordsAndKinds) {
  struct Case {
    const char* value;
    const char* target;
    std::optional<bool> want;  // absent: no value
    const char* error = nullptr;
  };
  const Case cases[] = {
      {"python, typescript", "python", true},
      {"python, typescript", "typescript", true},
      {"python, typescript", "go", false},
      {"True", "go", true},
      {"0", "go", false},
      {"yes", "yes", true},  // not a truth word here: a target name
      {"yes", "go", false},
      {"null", "go", std::nullopt},
      {"''", "go", false},
      {"[python]", "python", std::nullopt, "failed to parse extension value: unsupported YAML node kind: 2"},
      {"{a: b}", "python", std::nullopt, "failed to parse extension value: unsupported YAML node kind: 4"},
  };
  for (const auto& c : cases) {
    auto ext = ForTarget(c.target);
    auto m = MapOf(std::string("x-vantorel-ignore: ") + c.value + "\n");
    auto got = ext.HandleIgnoreExtension(m.get());
    // Error rows leave `want` empty, as the null row does, so they must be handled before the
    // value comparison. The full text is compared to pin the prefix that HandleIgnoreExtension
    // adds.
    if (c.error) {
      ASSERT_FALSE(got.has_value()) << c.value;
      EXPECT_EQ(got.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.value << ": " << ErrorText(got);
    // Compares optionals, so an empty result and an explicit false are different here. The next
    // check shows Ignore folding both into false.
    EXPECT_EQ(*got, c.want) << c.value << " for " << c.target;
    EXPECT_EQ(ext.Ignore(m.get()).value(), c.want.value_or(false));
  }
  // A map without the extension gives an empty optional, the same as an explicit null.
  EXPECT_FALSE(ForTarget("go").HandleIgnoreExtension(MapOf("").get()).value().has_value());
}

TEST(NamingMatch, Forms) {
  Extensions ext;
  // The mapping decodes without trouble but has neither a path nor a true flag, so the failure
  // comes from the check after decoding.
  auto bad = ext.HandleMatchExtension(MapOf("x-vantorel-match: {usePriorState: false}\n").get());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(),
            "failed to parse extension value: x-vantorel-match object must specify either 'path' or 'usePriorState: "
            "true'");
  auto scalar = ext.HandleMatchExtension(MapOf("x-vantorel-match: id\n").get());
  ASSERT_TRUE(scalar.has_value());
  ASSERT_TRUE(scalar->has_value());
  EXPECT_EQ((*scalar)->Path, "id");
  EXPECT_FALSE((*scalar)->UsePriorState);
  auto prior = ext.HandleMatchExtension(MapOf("x-vantorel-match: {usePriorState: true}\n").get());
  ASSERT_TRUE(prior.has_value() && prior->has_value());
  EXPECT_TRUE((*prior)->UsePriorState);
  EXPECT_FALSE((*prior)->Path.has_value());
  auto seq = ext.HandleMatchExtension(MapOf("x-vantorel-match: [a]\n").get());
  ASSERT_FALSE(seq.has_value());
  EXPECT_EQ(seq.error().Message(), "failed to parse extension value: unsupported YAML node kind: 2");
  // Only the start of the message is compared, because what follows is the YAML decoder's own
  // wording.
  auto wrongType = ext.HandleMatchExtension(MapOf("x-vantorel-match: {path: [a]}\n").get());
  ASSERT_FALSE(wrongType.has_value());
  EXPECT_TRUE(wrongType.error().Message().starts_with("failed to parse extension value: failed to decode match config"));
  // `~` is YAML's short form of null and gives no config, not a path of "~".
  EXPECT_FALSE(ext.HandleMatchExtension(MapOf("x-vantorel-match: ~\n").get()).value().has_value());
}

TEST(NamingModelNamespaceAndTypeOverride, Checks) {
  Extensions ext;
  struct Case {
    const char* value;
    const char* want;   // the namespace when valid
    const char* cause;  // the validator's error otherwise
  };
  // Rows set either `want` or `cause`. `1abc` and `a/b` fail at different steps: the first has
  // allowed characters but a leading digit, the second is stopped by the slash.
  const Case cases[] = {
      {"models.v1", "models.v1", nullptr},
      {"null", "", nullptr},
      {"1abc", nullptr, "x-vantorel-model-namespace cannot start with a number"},
      {"a/b", nullptr, ErrModelNamespaceInvalid.Text().data()},
      {"''", nullptr, "x-vantorel-model-namespace cannot be empty"},
  };
  for (const auto& c : cases) {
    auto got = ext.GetModelNamespace(MapOf(std::string("x-vantorel-model-namespace: ") + c.value + "\n").get());
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.value << ": " << ErrorText(got);
      EXPECT_EQ(*got, c.want);
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.value;
    // The outer message names the extension and the validator's own error sits beneath it as the
    // cause, so both layers are checked.
    EXPECT_EQ(Finding(got.error())->Message, "invalid value for x-vantorel-model-namespace");
    EXPECT_EQ(Finding(got.error())->Cause.Message(), c.cause);
  }
  EXPECT_EQ(ext.GetModelNamespace(nullptr).value(), "");

  EXPECT_EQ(ext.TypeOverride(MapOf("x-vantorel-type-override: any\n").get()).value(), "any");
  EXPECT_EQ(ext.TypeOverride(MapOf("x-a: 1\n").get()).value(), "");
  // The empty string is the result for a missing key, yet it is an error when written out. The
  // pair of checks keeps the validator from being skipped for empty values.
  for (const char* v : {"object", "''"}) {
    auto got = ext.TypeOverride(MapOf(std::string("x-vantorel-type-override: ") + v + "\n").get());
    ASSERT_FALSE(got.has_value()) << v;
    EXPECT_TRUE(support::Is(got.error(), ErrTypeOverrideOnlyAny));
  }
}

TEST(NamingSimpleReaders, DefaultsAndValues) {
  Extensions ext;
  auto none = MapOf("");
  // An empty map and a map with unrelated entries take different paths in GetDeprecationMessage
  // and must end in the same text.
  EXPECT_EQ(ext.GetDeprecationMessage(none.get()).value(), DefaultDeprecationMessage);
  EXPECT_EQ(ext.GetDeprecationMessage(MapOf("x-a: 1\n").get()).value(), DefaultDeprecationMessage);
  EXPECT_EQ(ext.GetDeprecationMessage(MapOf("x-vantorel-deprecation-message: gone\n").get()).value(), "gone");
  EXPECT_TRUE(ext.GetCustomDocs(none.get()).value().empty());

  // A null entry still counts: `b` stays in the map with empty texts, which is why the size is 2.
  auto docs = ext.GetCustomDocs(MapOf("x-vantorel-docs:\n  a: {summary: s, description: d}\n  b: null\n").get());
  ASSERT_TRUE(docs.has_value()) << ErrorText(docs);
  ASSERT_EQ(docs->size(), 2u);
  EXPECT_EQ(docs->at("a").Summary, "s");
  EXPECT_EQ(docs->at("a").Description, "d");
  EXPECT_EQ(docs->at("b").Summary, "");

  EXPECT_EQ(ext.GetMaxMethodParams(MapOf("x-vantorel-max-method-params: 4\n").get()).value(), 4);
  EXPECT_FALSE(ext.GetMaxMethodParams(MapOf("x-vantorel-max-method-params: null\n").get()).value().has_value());
  // A fraction is a decode error; it is neither rounded to 4 nor treated as missing.
  EXPECT_FALSE(ext.GetMaxMethodParams(MapOf("x-vantorel-max-method-params: 4.5\n").get()).has_value());
  // The value is an optional compared with false, so this passes only for an explicit false and
  // would fail for an empty optional.
  EXPECT_EQ(ext.GetFlattenRequest(MapOf("x-vantorel-flatten-request: false\n").get()).value(), false);
  // `on` decodes to true when the reader asks for a bool. The usage example below differs: it goes
  // by the node's tag, so the word `no` still counts as true.
  EXPECT_TRUE(ext.GetSSEOverload(MapOf("x-vantorel-sse-overload: on\n").get()).value());

  struct Usage {
    const char* value;
    bool want;
  };
  // Only `false` and `null` switch the example off; a number, a word or a mapping leaves it on.
  for (const Usage& u : {Usage{"true", true}, Usage{"false", false}, Usage{"null", false}, Usage{"no", true},
                         Usage{"{title: t}", true}, Usage{"3", true}}) {
    EXPECT_EQ(ext.IsUsageExample(MapOf(std::string("x-vantorel-usage-example: ") + u.value + "\n").get()).value(),
              u.want)
        << u.value;
  }
  // The bare `true` must give a default record, not a failure to decode a mapping.
  auto empty = ext.GetUsageConfig(MapOf("x-vantorel-usage-example: true\n").get());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->Title, "");
  auto config =
      ext.GetUsageConfig(MapOf("x-vantorel-usage-example: {title: T, position: 2, tags: [a]}\n").get());
  ASSERT_TRUE(config.has_value()) << ErrorText(config);
  EXPECT_EQ(config->Title, "T");
  EXPECT_EQ(config->Position, 2);
  EXPECT_EQ(config->Tags, std::vector<std::string>{"a"});
  // A sequence is neither a true flag nor a mapping, so it reaches the record decode and fails
  // there.
  auto badConfig = ext.GetUsageConfig(MapOf("x-vantorel-usage-example: [1]\n").get());
  ASSERT_FALSE(badConfig.has_value());
  EXPECT_EQ(Finding(badConfig.error())->Message, "failed to unmarshal x-vantorel-usage-example");

  // `sometimes` is quoted at the start of the cause, followed by the supported words. Their order
  // here must match the arguments in the validator's message.
  auto opt = ext.GetGoOptionalMethodArguments(MapOf("x-vantorel-go-optional-method-arguments: sometimes\n").get());
  ASSERT_FALSE(opt.has_value());
  EXPECT_EQ(Finding(opt.error())->Cause.Message(),
            "sometimes: value is not allowed (supported: pointers, shared-options, method-options)");
  EXPECT_EQ(ext.GetGoOptionalMethodArguments(MapOf("x-vantorel-go-optional-method-arguments: pointers\n").get())
                .value(),
            "pointers");
  EXPECT_FALSE(ext.GetGoOptionalMethodArguments(nullptr).value().has_value());
}

// Covers both forms of the same key: a list of entries on the document, and plain text on an
// operation.
TEST(NamingNameOverrides, DocumentAndOperationForms) {
  Extensions ext;
  const std::string head = oa::testing::DocumentHead("3.1.0");
  auto doc = oa::testing::Load<oa::OpenAPI>(head + R"(x-vantorel-name-override:
  - {operationId: getUser, methodNameOverride: fetch}
  - {parameterName: q, parameterNameOverride: query}
)").object;
  auto list = ext.HandleGlobalNameOverrideExtensions(doc.get());
  ASSERT_TRUE(list.has_value()) << ErrorText(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].OperationId, "getUser");
  EXPECT_EQ((*list)[0].GlobalMethodNameOverride, "fetch");
  EXPECT_EQ((*list)[1].GlobalParameterNameOverride, "query");
  ASSERT_NE((*list)[1].Node, nullptr);
  EXPECT_EQ((*list)[1].Node->Line, 6);

  struct Bad {
    const char* entry;
    const char* message;
  };
  // The rows fail at different points: no new name, nothing to apply it to, and a value of the
  // wrong type, which is caught by the decoder before the entry checks run.
  const Bad bad[] = {
      {"{operationId: a}",
       "Either x-vantorel-name-override.parameterNameOverride or x-vantorel-name-override.methodNameOverride is "
       "required"},
      {"{methodNameOverride: m}",
       "Either x-vantorel-name-override.parameterName or x-vantorel-name-override.operationId is required"},
      {"{operationId: [a]}", "failed to unmarshal x-vantorel-name-override"},
  };
  for (const auto& b : bad) {
    auto d = oa::testing::Load<oa::OpenAPI>(head + "x-vantorel-name-override:\n  - " + b.entry + "\n").object;
    auto got = ext.HandleGlobalNameOverrideExtensions(d.get());
    ASSERT_FALSE(got.has_value()) << b.entry;
    ASSERT_NE(Finding(got.error()), nullptr);
    EXPECT_EQ(Finding(got.error())->Message, b.message);
    // The position comes from the extension's value node, so the line is the same for check errors
    // and decode errors.
    EXPECT_EQ(Finding(got.error())->GetLineNumber(), 6);
  }
  EXPECT_TRUE(ext.HandleGlobalNameOverrideExtensions(nullptr).value().empty());

  auto op = OperationOf("operationId: listUsers\nx-vantorel-name-override: list\n");
  auto method = ext.HandleOperationMethodNameExtension(op.get());
  ASSERT_TRUE(method.has_value() && method->has_value()) << ErrorText(method);
  EXPECT_EQ((*method)->OperationId, "listUsers");
  EXPECT_EQ((*method)->Name, "list");
  // The scalar form puts the new name in Name. GlobalMethodNameOverride belongs to the list form
  // and must stay empty.
  EXPECT_EQ((*method)->GlobalMethodNameOverride, "");
  EXPECT_FALSE(ext.HandleOperationMethodNameExtension(OperationOf("").get()).value().has_value());
  // A mapping on an operation is not decoded as a list entry; it leaves the name empty and fails
  // the scalar form's check.
  auto mapping = ext.HandleOperationMethodNameExtension(OperationOf("x-vantorel-name-override: {a: b}\n").get());
  ASSERT_FALSE(mapping.has_value());
  EXPECT_EQ(Finding(mapping.error())->Message, "Value is required for x-vantorel-name-override");
}

TEST(NamingSchemaNames, SchemaAndPropertyNames) {
  Extensions ext;
  auto component = oa::testing::Load<JSONSchema>("type: object\nx-vantorel-name-override: Renamed\n").object;
  // The override stands beside `$ref` on the reference itself, separate from the one on the
  // component it points to. This gives the property test two competing names.
  auto refWithSibling =
      oa::testing::Load<JSONSchema>("$ref: '#/components/schemas/C'\nx-vantorel-name-override: sibling\n").object;
  auto plainRef = oa::testing::Load<JSONSchema>("$ref: '#/components/schemas/C'\n").object;
  ASSERT_TRUE(plainRef->IsReference());

  EXPECT_EQ(ext.GetResolvedSchemaName(component->GetSchema()->Extensions.get(), "C").value(), "Renamed");
  EXPECT_EQ(ext.GetResolvedSchemaName(nullptr, "C").value(), "C");
  // An empty override is returned as it is; falling back to "C" is kept for a missing override.
  EXPECT_EQ(ext.GetResolvedSchemaName(MapOf("x-vantorel-name-override: ''\n").get(), "C").value(), "");

  // The four calls cover the order of choice: the reference's own override wins, then the flag
  // decides whether a plain reference keeps "prop" or takes the component's "Renamed". The last
  // call passes a schema that is not a reference, where the flag has no effect.
  EXPECT_EQ(ext.GetPropertyName(refWithSibling.get(), component.get(), "prop", true).value(), "sibling");
  EXPECT_EQ(ext.GetPropertyName(plainRef.get(), component.get(), "prop", true).value(), "prop");
  EXPECT_EQ(ext.GetPropertyName(plainRef.get(), component.get(), "prop", false).value(), "Renamed");
  EXPECT_EQ(ext.GetPropertyName(component.get(), component.get(), "prop", true).value(), "Renamed");

  auto included = oa::testing::Load<JSONSchema>("type: object\nx-vantorel-include: true\n").object;
  EXPECT_TRUE(ext.IncludeSchema(included.get()).value());
  // A null schema has no extension map and is reported as not included, without an error.
  EXPECT_FALSE(ext.IncludeSchema(nullptr).value());
}

}  // namespace
}  // namespace generator::extensions
