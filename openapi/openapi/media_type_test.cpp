/*
 * Loads small YAML snippets as media types and encodings and compares the findings, as text with
 * line and column, with hand-written lists. The media type cases may pass a key as a context
 * object, because the rules for the encoding fields depend on it; the encoding cases pass none.
 * The other tests pin the getters: what they return for keys that were read, for an object that is
 * absent, and for a content type that has to be worked out from a property's schema. Absent
 * objects are modelled by a null pointer passed through `AbsentOr`.
 */
#include "openapi/openapi/media_type.h"

#include <gtest/gtest.h>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/encoding.h"
#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

using testing::Findings;

// Puts the key in the context object that media type validation looks for and returns it as a
// one-element option list. An empty key still makes a context object, which is a different input
// from passing no option at all.
std::vector<validation::Option> Under(std::string key) {
  return {validation::WithContextObject(std::make_shared<const MediaTypeContext>(MediaTypeContext{std::move(key)}))};
}

TEST(MediaType, ValidateFindingsUnderTheirKey) {
  struct Case {
    const char* name;
    const char* key;  // null: no context
    const char* yaml;
    std::vector<std::string> want;
  };
  // Without its position, because two cases below end with this finding and put `1:11 ` in front
  // of it.
  constexpr const char* kEncodingOnly =
      "validation-allowed-values mediaType.encoding is only valid when the media type is multipart or "
      "application/x-www-form-urlencoded";
  // Wanted findings stand in the order validation returns them, which is not document order: a
  // 1:11 finding follows a 2:15 one, and the findings of nested encodings come before the
  // exclusion at 2:3. Columns point at the value, so `encoding: ` with its ten characters gives
  // column 11 and `itemEncoding: ` with fourteen gives 15. The form type with a charset parameter
  // is refused, while multipart is matched whatever its letter case.
  const Case cases[] = {
      {"multipart in capitals", "MULTIPART/FORM-DATA", "encoding: {a: {}}\n", {}},
      {"form", "application/x-www-form-urlencoded", "encoding: {a: {}}\n", {}},
      {"form with a charset", "application/x-www-form-urlencoded; charset=utf-8", "encoding: {a: {}}\n",
       {std::string("1:11 ") + kEncodingOnly}},
      {"three findings in order", "application/json", "encoding: {a: {}}\nitemEncoding: {}\n",
       {"1:11 validation-mutually-exclusive-fields mediaType.encoding is mutually exclusive with "
        "mediaType.prefixEncoding and mediaType.itemEncoding",
        "2:15 validation-allowed-values mediaType.itemEncoding is only valid when the media type is multipart",
        std::string("1:11 ") + kEncodingOnly}},
      {"prefixEncoding outside multipart", "application/json", "prefixEncoding: [{}]\n",
       {"1:17 validation-allowed-values mediaType.prefixEncoding is only valid when the media type is multipart"}},
      {"no context: only the exclusion", nullptr, "encoding: {a: {}}\nprefixEncoding: []\n",
       {"1:11 validation-mutually-exclusive-fields mediaType.encoding is mutually exclusive with "
        "mediaType.prefixEncoding and mediaType.itemEncoding"}},
      {"empty key", "", "itemEncoding: {}\n", {}},

      {"nested encodings are validated", "multipart/mixed",
       "encoding:\n  a: {style: simple}\nprefixEncoding:\n  - {contentType: 'a/b; c'}\nitemEncoding: {style: matrix}\n",
       {"2:14 validation-allowed-values encoding.style must be one of [`form, spaceDelimited, pipeDelimited, "
        "deepObject`]",
        "4:19 validation-invalid-format encoding.contentType a/b; c is not a valid media type: mime: invalid media "
        "parameter",
        "5:23 validation-allowed-values encoding.style must be one of [`form, spaceDelimited, pipeDelimited, "
        "deepObject`]",
        "2:3 validation-mutually-exclusive-fields mediaType.encoding is mutually exclusive with "
        "mediaType.prefixEncoding and mediaType.itemEncoding"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null key gives an empty list and `""` gives a context object with an empty key. In both
    // cases the rules that depend on the key stay silent, and just the exclusion between the
    // fields can still be reported.
    auto opts = c.key ? Under(c.key) : std::vector<validation::Option>{};
    EXPECT_EQ(Findings<MediaType>(c.yaml, opts), c.want);
  }
}

TEST(MediaType, ReadsTheKeysOfEveryVersion) {
  auto loaded = testing::Load<MediaType>("itemSchema: {type: object}\nitemEncoding: {contentType: text/plain}\n"
                                         "prefixEncoding: [{}, {style: simple}]\nexample: {a: 1}\n");
  // The message is built when the check fails, so index 0 is read on a list that has at least one
  // entry. `style: simple` in the snippet gives no finding here, since loading reports reading
  // problems and not the encoding rules.
  EXPECT_TRUE(loaded.findings.empty()) << testing::Describe(loaded.findings)[0];
  const MediaType& m = *loaded.object;
  ASSERT_NE(m.GetItemSchema(), nullptr);
  EXPECT_EQ(m.GetItemEncoding()->GetContentTypeValue(), "text/plain");
  ASSERT_EQ(m.GetPrefixEncoding().size(), 2u);
  EXPECT_NE(m.GetExample(), nullptr);
  // An entry that is absent (here dropped in memory) is skipped.
  loaded.object->PrefixEncoding[1].reset();
  support::Context ctx;
  // The entry dropped above was the one with `style: simple`, which would give an `encoding.style`
  // finding if it were still reached. The multipart key is needed too, as both encoding fields
  // present here are refused under other types.
  EXPECT_TRUE(loaded.object->Validate(ctx, Under("multipart/mixed")).empty());
  const MediaType* none = nullptr;
  // Getters on an absent media type give an empty list or a null pointer, so callers can chain
  // them without testing the object first.
  EXPECT_TRUE(AbsentOr(none).GetPrefixEncoding().empty());
  EXPECT_EQ(AbsentOr(none).GetEncoding(), nullptr);
}

TEST(Encoding, ValidateFindings) {
  struct Case {
    const char* yaml;
    std::vector<std::string> want;
  };
  // Common start of the content type messages; the offending part is put after it. For `a/b,,c/d`
  // that part is the empty text between the commas, which is why the wanted message has two spaces
  // in a row. The value is therefore checked piece by piece, and a bare `text` passes.
  const std::string bad = "validation-invalid-format encoding.contentType ";
  const Case cases[] = {
      {"contentType: application/json, text/plain\n", {}},
      {"contentType: text\n", {}},
      {"contentType: 'a/b,,c/d'\n", {"1:14 " + bad + " is not a valid media type: mime: no media type"}},
      {"contentType: 'text/plain; a=1; a=2'\n",
       {"1:14 " + bad + "text/plain; a=1; a=2 is not a valid media type: mime: duplicate parameter name"}},
      {"contentType: ''\n", {"1:14 " + bad + " is not a valid media type: mime: no media type"}},
      {"style: simple\n",
       {"1:8 validation-allowed-values encoding.style must be one of [`form, spaceDelimited, pipeDelimited, "
        "deepObject`]"}},
      {"style: deepObject\nheaders:\n  X-A: {style: form}\n",
       {"3:16 validation-allowed-values header.style must be one of [`simple`]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(Findings<Encoding>(c.yaml), c.want);
  }
}

// Explode depends on the style when it is not given: true for form, which is also the default
// style, and false for deepObject. An absent encoding has the same defaults as an empty one.
TEST(Encoding, StyleAndExplodeDefaults) {
  EXPECT_FALSE(testing::Load<Encoding>("style: deepObject\n").object->GetExplode());
  EXPECT_TRUE(testing::Load<Encoding>("allowReserved: true\n").object->GetExplode());
  EXPECT_EQ(std::string_view(testing::Load<Encoding>("{}\n").object->GetStyle()), "form");
  const Encoding* none = nullptr;
  EXPECT_TRUE(AbsentOr(none).GetExplode());
  EXPECT_FALSE(AbsentOr(none).GetAllowReserved());
}

// The default content type comes from the schema's type. An object gives JSON, and an array is
// followed through its items, so `nested` goes array, array, object and ends at JSON. A type list
// holding object and null does not count as an object, and an array without items, an unresolved
// reference or a boolean schema falls back to `application/octet-stream`.
TEST(Encoding, ContentTypeFromTheSchema) {
  auto loaded = testing::Load<MediaType>(R"(schema:
  type: object
  properties:
    obj: {type: object}
    nullable: {type: [object, "null"]}
    str: {type: string}
    objects: {type: array, items: {type: object}}
    nested: {type: array, items: {type: array, items: {type: object}}}
    bare: {type: array}
    strings: {type: array, items: {type: string}}
    unresolved: {type: array, items: {$ref: '#/components/schemas/X'}}
    yes: true
encoding:
  listed: {contentType: 'image/png, image/jpeg'}
  empty: {contentType: ''}
)");
  auto props = loaded.object->Schema->GetSchema()->Properties;
  ASSERT_NE(props, nullptr);
  const Encoding* none = nullptr;
  const std::pair<const char*, const char*> cases[] = {
      {"obj", "application/json"},          {"nullable", "application/octet-stream"},
      {"str", "application/octet-stream"},  {"objects", "application/json"},
      {"nested", "application/json"},       {"bare", "application/octet-stream"},
      {"strings", "application/octet-stream"}, {"unresolved", "application/octet-stream"},
      {"yes", "application/octet-stream"},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    // Asking an absent encoding means no explicit content type can get in the way, so the schema
    // alone decides.
    EXPECT_EQ(AbsentOr(none).GetContentType(props->GetOrZero(name).get()), want);
  }
  // A null schema is valid input and gives the same fallback.
  EXPECT_EQ(AbsentOr(none).GetContentType(nullptr), "application/octet-stream");
  // A content type that is set wins over every schema, as written.
  auto listed = loaded.object->Encoding->GetOrZero("listed");
  EXPECT_EQ(listed->GetContentType(props->GetOrZero("obj").get()), "image/png, image/jpeg");
  // A content type that is present but empty counts as set: the result is `""` and not the JSON
  // that the `obj` schema would give.
  EXPECT_EQ(loaded.object->Encoding->GetOrZero("empty")->GetContentType(props->GetOrZero("obj").get()), "");
}

TEST(Encoding, SelfReferringArrayItemsEnd) {
  // items that lead back to the array itself: resolved by hand, the walk still ends.
  auto loaded = testing::Load<MediaType>("schema: {type: array, items: {type: array}}\n");
  auto& outer = loaded.object->Schema;
  // The array now holds a pointer to itself, so a walk that follows items until it meets a
  // non-array would never finish.
  outer->GetSchema()->Items = outer;
  const Encoding* none = nullptr;
  EXPECT_EQ(AbsentOr(none).GetContentType(outer.get()), "application/octet-stream");
  // Breaks the ownership cycle; otherwise the schema would keep itself alive after the test and
  // leak.
  outer->GetSchema()->Items.reset();
}

}  // namespace
}  // namespace openapi::openapi
