/*
 * Feeds YAML fragments to the schema, enum and error-status readers and compares values, messages
 * and line numbers. SchemaOf builds a whole schema for the readers that take one, while MapOf
 * supplies the bare extension map for the others. The error cases look at the finding inside the
 * error, whose message names the extension and whose cause holds the detail. Merging and matching
 * of status codes are tested on records built by hand, without YAML.
 */
#include "generator/internal/extensions/schemas.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/internal/extensions/test_util.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
using testutil::ErrorText;
using testutil::Finding;
using testutil::MapOf;

std::shared_ptr<JSONSchema> SchemaOf(const std::string& yaml) {
  return oa::testing::Load<JSONSchema>("type: string\n" + yaml).object;
}

TEST(SchemaReaders, EmptyAnswersWithoutExtensions) {
  Extensions ext;
  auto plain = SchemaOf("");
  // Both casts give the braced list one element type. A null schema and one without extensions
  // must get the same answers.
  for (const JSONSchema* s : {static_cast<const JSONSchema*>(nullptr), static_cast<const JSONSchema*>(plain.get())}) {
    EXPECT_EQ(ext.Base64InputMode(s).value(), "");
    EXPECT_EQ(ext.GetEnumFormat(s).value(), "");
    EXPECT_FALSE(ext.IsOpenEnum(s).value());
    EXPECT_TRUE(ext.GetEnumNames(s).value().Empty());
    EXPECT_FALSE(ext.GetDiscriminatorNameOverrides(s).value().has_value());
  }
  // Here the extension map is not empty but lacks the key, so the "disallow" fallback decides.
  EXPECT_FALSE(ext.IsOpenEnum(SchemaOf("x-a: 1\n").get()).value());
}

TEST(SchemaReaders, CheckedTexts) {
  Extensions ext;
  EXPECT_EQ(ext.Base64InputMode(SchemaOf("x-vantorel-base64-input-mode: file\n").get()).value(), "file");
  auto stream = ext.Base64InputMode(SchemaOf("x-vantorel-base64-input-mode: stream\n").get());
  ASSERT_FALSE(stream.has_value());
  EXPECT_EQ(Finding(stream.error())->Message, "invalid value for x-vantorel-base64-input-mode");
  // The validator's text arrives as the cause, while the message above stays generic and names
  // only the extension.
  EXPECT_EQ(Finding(stream.error())->Cause.Message(), "stream: value is not allowed (supported: file)");

  // An absent `want` marks a value that must be refused.
  struct Open {
    const char* value;
    std::optional<bool> want;
  };
  // `''` is YAML for an empty text, which is accepted and leaves the enum closed.
  for (const Open& o : {Open{"allow", true}, Open{"disallow", false}, Open{"''", false}, Open{"open", std::nullopt}}) {
    auto got = ext.IsOpenEnum(SchemaOf(std::string("x-vantorel-unknown-values: ") + o.value + "\n").get());
    if (o.want) {
      EXPECT_EQ(got.value(), *o.want) << o.value;
    } else {
      ASSERT_FALSE(got.has_value());
      // The expected text is fixed to "open", the one refused row; a second such row would need
      // its own message.
      EXPECT_EQ(Finding(got.error())->Cause.Message(), "open: value is not allowed");
    }
  }
  // The reader has no list of permitted formats, so this checks only that the text comes through.
  EXPECT_EQ(ext.GetEnumFormat(SchemaOf("x-vantorel-enum-format: union\n").get()).value(), "union");
}

TEST(SchemaReaders, ClassNameAndDiscriminator) {
  Extensions ext;
  auto name = ext.HandleClassNameExtension(MapOf("x-vantorel-name-override: Pet\n").get());
  ASSERT_TRUE(name.has_value() && name->has_value());
  EXPECT_EQ((*name)->Name, "Pet");
  // An empty scalar and a mapping reach the same error, because a node that is no scalar yields an
  // empty name.
  for (const char* v : {"''", "{a: b}"}) {
    auto bad = ext.HandleClassNameExtension(MapOf(std::string("x-vantorel-name-override: ") + v + "\n").get());
    ASSERT_FALSE(bad.has_value()) << v;
    EXPECT_EQ(Finding(bad.error())->Message, "Value is required for x-vantorel-name-override");
  }
  auto disc = ext.GetDiscriminatorNameOverrides(SchemaOf("x-vantorel-discriminator: {cat: Feline, 1: One}\n").get());
  ASSERT_TRUE(disc.has_value() && disc->has_value()) << ErrorText(disc);
  EXPECT_EQ((*disc)->at("cat"), "Feline");
  // These keys are plain strings, so the YAML integer 1 is found under "1". The enum map below
  // keeps its type instead.
  EXPECT_EQ((*disc)->at("1"), "One");
  EXPECT_FALSE(ext.GetDiscriminatorNameOverrides(SchemaOf("x-vantorel-discriminator: [a]\n").get()).has_value());
}

TEST(SchemaReaders, EnumListAndMapForms) {
  Extensions ext;
  auto list = ext.GetEnumNames(SchemaOf("x-vantorel-enums: [A, B]\n").get());
  ASSERT_TRUE(list.has_value()) << ErrorText(list);
  EXPECT_EQ(list->List, (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(list->Map.has_value());

  // One mapping covers three key types: 1 and 2 become integers, `true` a boolean and `x` text.
  auto map = ext.GetEnumNames(SchemaOf("x-vantorel-enums: {1: One, 2: Two, x: Ex, true: T}\n").get());
  ASSERT_TRUE(map.has_value()) << ErrorText(map);
  ASSERT_TRUE(map->Map.has_value());
  EXPECT_EQ(map->Map->at(EnumKey(std::int64_t{1})), "One");
  EXPECT_EQ(map->Map->at(EnumKey(std::int64_t{2})), "Two");
  EXPECT_EQ(map->Map->at(EnumKey(std::string("x"))), "Ex");
  EXPECT_EQ(map->Map->at(EnumKey(true)), "T");
  // The integer key is not reachable by its text; a lookup must use the type the YAML scalar
  // resolved to.
  EXPECT_EQ(map->Map->count(EnumKey(std::string("1"))), 0u);

  // "scalar" is neither list nor map, while `{a: [1]}` is a map whose value is no text. Both fail
  // in the second attempt and share one message.
  for (const char* v : {"scalar", "{a: [1]}"}) {
    auto bad = ext.GetEnumDescriptions(SchemaOf(std::string("x-vantorel-enum-descriptions: ") + v + "\n").get());
    ASSERT_FALSE(bad.has_value()) << v;
    EXPECT_EQ(Finding(bad.error())->Message, "failed to unmarshal x-vantorel-enum-descriptions");
    EXPECT_EQ(Finding(bad.error())->GetLineNumber(), 2);
  }
}

TEST(ErrorStatusReaders, ReadMergeAndMatch) {
  Extensions ext;
  // The unquoted 404 is a YAML integer but is stored as the text "404", ready to be compared with
  // response codes.
  auto errs = ext.HandleErrors(MapOf("x-vantorel-errors: {statusCodes: [404, '5XX']}\n").get());
  ASSERT_TRUE(errs.has_value() && errs->has_value()) << ErrorText(errs);
  EXPECT_EQ((*errs)->StatusCodes, (std::vector<std::string>{"404", "5XX"}));
  // The override flag alone is not enough: a level that gives no codes is refused.
  auto missing = ext.HandleErrors(MapOf("x-vantorel-errors: {override: true}\n").get());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(Finding(missing.error())->Message, "x-vantorel-errors.statusCodes is required");
  auto scalar = ext.HandleErrors(MapOf("x-vantorel-errors: 404\n").get());
  ASSERT_FALSE(scalar.has_value());
  EXPECT_EQ(Finding(scalar.error())->Message, "failed to unmarshal x-vantorel-errors");
  EXPECT_FALSE(ext.HandleErrors(MapOf("x-a: 1\n").get()).value().has_value());

  const Errors outer{.StatusCodes = {"4XX"}, .Override = false};
  const Errors inner{.StatusCodes = {"404"}, .Override = false};
  // Inner codes come first, and "404" stays beside "4XX" although the class already covers it.
  EXPECT_EQ(MergeErrors(outer, inner)->StatusCodes, (std::vector<std::string>{"404", "4XX"}));
  // With the override set, the outer "4XX" is gone from the result.
  EXPECT_EQ(MergeErrors(outer, Errors{.StatusCodes = {"404"}, .Override = true})->StatusCodes,
            std::vector<std::string>{"404"});
  EXPECT_EQ(MergeErrors(outer, std::nullopt)->StatusCodes, std::vector<std::string>{"4XX"});
  EXPECT_EQ(MergeErrors(std::nullopt, inner)->StatusCodes, std::vector<std::string>{"404"});
  EXPECT_FALSE(MergeErrors(std::nullopt, std::nullopt).has_value());

  struct Match {
    std::vector<std::string> codes;
    const char* code;
    bool want;
  };
  // The odd rows follow from the prefix rule. "4XX" leaves the prefix "4", which the bare code "4"
  // starts with too. "XX" leaves an empty prefix and matches even an empty code. "4xx" is no class
  // because the capitals count, and "X" is too short to be one, so both match only an equal code.
  const Match matches[] = {
      {{"4XX"}, "404", true},     {{"4XX"}, "500", false}, {{"4XX"}, "4XX", true}, {{"4XX"}, "4", true},
      {{"XX"}, "200", true},      {{"XX"}, "", true},      {{"4xx"}, "404", false}, {{"4xx"}, "4xx", true},
      {{"default"}, "default", true}, {{"default"}, "500", false}, {{"X"}, "X", true}, {{"X"}, "XY", false},
  };
  for (const auto& m : matches) {
    const Errors e{.StatusCodes = m.codes, .Override = false};
    // The failure text reads the first entry, so each row needs at least one code.
    EXPECT_EQ(e.IsErrorStatusCode(m.code), m.want)
        << m.codes[0] << " vs " << m.code;
  }
}

TEST(SchemaReaders, SentinelErrorMessageAndExampleUnset) {
  Extensions ext;
  // The quotes are needed: a bare [DONE] would be a YAML sequence, not a text.
  EXPECT_EQ(ext.HandleSSESentinelExtension(MapOf("x-vantorel-sse-sentinel: '[DONE]'\n").get()).value()->DataValue,
            "[DONE]");
  // Another extension in the map is enough to get a record, with empty data; only an empty map, as
  // checked below, gives none.
  auto other = ext.HandleSSESentinelExtension(MapOf("x-a: 1\n").get());
  ASSERT_TRUE(other.has_value() && other->has_value());
  EXPECT_EQ((*other)->DataValue, "");
  EXPECT_FALSE(ext.HandleSSESentinelExtension(MapOf("").get()).value().has_value());
  // The sequence cannot be read as text, and this variant answers "" instead of passing the error
  // on.
  EXPECT_EQ(ext.HandleSSESentinelExtensionString(MapOf("x-vantorel-sse-sentinel: [a]\n").get()), "");

  EXPECT_TRUE(ext.IsErrorMessage(MapOf("x-vantorel-error-message: true\n").get()).value());
  EXPECT_FALSE(ext.IsErrorMessage(MapOf("x-a: 1\n").get()).value());

  // Comparing the optional with true also fails when it is empty, so presence and value are
  // checked together.
  EXPECT_EQ(ext.HandleExampleUnsetExtension(MapOf("x-vantorel-example-unset: T\n").get()).value(), true);
  EXPECT_EQ(ext.HandleExampleUnsetExtension(MapOf("x-vantorel-example-unset: 'false'\n").get()).value(), false);
  EXPECT_FALSE(ext.HandleExampleUnsetExtension(MapOf("x-a: 1\n").get()).value().has_value());
  // `yes` is refused although YAML users often write it as a boolean, while the short form T above
  // is accepted.
  auto yes = ext.HandleExampleUnsetExtension(MapOf("x-vantorel-example-unset: yes\n").get());
  ASSERT_FALSE(yes.has_value());
  // Only the two wrapping layers are compared, so the innermost wording may change without
  // breaking this test.
  EXPECT_TRUE(yes.error().Message().starts_with("failed to parse extension value: failed to parse boolean value: "))
      << yes.error().Message();
  auto seq = ext.HandleExampleUnsetExtension(MapOf("x-vantorel-example-unset: [a]\n").get());
  ASSERT_FALSE(seq.has_value());
  // The message contains the numeric value of the node kind, so renumbering that enum would change
  // the expected text.
  EXPECT_EQ(seq.error().Message(), "failed to parse extension value: unsupported YAML node kind: 2");
}

}  // namespace
}  // namespace generator::extensions
