/*
 * Encodes one record with default and with changed layout options, then decodes a text holding
 * both "Title" and "title" to see which key the field answers to.
 */
#include <gtest/gtest.h>

#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"

namespace {

namespace rf = support::reflect;

struct Inner {
  int N = 0;
};
struct Outer {
  std::string Title;
  Inner Nested;
  std::optional<Inner> Maybe;
  std::string Html;
};
VANTOREL_RECORD(Inner, "test.Inner", VANTOREL_FIELD(N, "json:\"n,omitempty\""));
VANTOREL_RECORD(Outer, "test.Outer", VANTOREL_FIELD(Title, ""), VANTOREL_FIELD(Nested, "json:\"nested,omitempty\""),
                VANTOREL_FIELD(Maybe, "json:\"maybe,omitempty\""), VANTOREL_FIELD(Html, "json:\"html\""));

TEST(ReflectCodecOptions, DeclaredNamesKeptRecordsAndHTMLEscaping) {
  Outer o{"t", {}, std::nullopt, "<a&b>"};
  EXPECT_EQ(*rf::EncodeJSON(o), R"({"title":"t","html":"<a&b>"})");
  // Nested is all zero, so it is written as {} once records are kept, its own n still being left
  // out. The absent Maybe is omitted in both runs. Title has no name of its own and so changes
  // spelling, while the annotated "nested" and "html" do not.
  auto go = rf::EncodeJSON(o, support::json::Options{.EscapeHTML = true},
                           rf::EncodeOptions{.OmitEmptyKeepsRecords = true, .DeclaredNames = true});
  ASSERT_TRUE(go);
  EXPECT_EQ(*go, R"({"Title":"t","nested":{},"html":"\u003ca\u0026b\u003e"})");
  Outer back;
  ASSERT_FALSE(rf::DecodeJSON(R"({"Title":"x","title":"y"})", back, rf::DecodeOptions{.DeclaredNames = true}));
  EXPECT_EQ(back.Title, "x");
  Outer lower;
  ASSERT_FALSE(rf::DecodeJSON(R"({"Title":"x","title":"y"})", lower));
  EXPECT_EQ(lower.Title, "y");
}

}  // namespace
