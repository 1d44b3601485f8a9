#include <gtest/gtest.h>

#include "platform-client/pkg/types/date.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/datetime/datetime.h"

namespace tags_test {

namespace u = platform_client::utils;
namespace rf = support::reflect;

struct Tagged {
  std::string NamespaceName;
  std::string Flags;
  std::string Doubled;
  std::string Secret;
  std::string Broken;
};
VANTOREL_RECORD(Tagged, "test.Tagged", VANTOREL_FIELD(NamespaceName, "pathParam:\"style=simple,explode=false\""),
                VANTOREL_FIELD(Flags, "queryParam:\"explode,name=a\" multipartForm:\"file,name=f\" form:\"name=x,explode=yes\""),
                VANTOREL_FIELD(Doubled, "header:\"name=a=b,style=simple\" queryParam:\"explode=yes\""),
                VANTOREL_FIELD(Secret, "security:\"scheme,type=apiKey,subtype=header,name=x-api-key\""),
                VANTOREL_FIELD(Broken, "security:\"scheme,name\" queryParam:\"\""));

const rf::FieldInfo& F(std::string_view name) { return *rf::TypeOf<Tagged>().FieldByName(name); }

TEST(PlatformTags, ItemsDefaultsAndOddForms) {
  auto path = u::parseParamTag("pathParam", F("NamespaceName"), "simple", false);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->ParamName, "namespacename");
  EXPECT_EQ(path->Style, "simple");
  EXPECT_FALSE(path->Explode);

  auto bare = u::parseParamTag("queryParam", F("Flags"), "form", false);
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->Explode);  // an item without a value is "true"
  EXPECT_EQ(bare->ParamName, "a");
  auto yes = u::parseParamTag("queryParam", F("Doubled"), "form", true);
  ASSERT_TRUE(yes);
  EXPECT_FALSE(yes->Explode);  // "yes" is not "true"

  auto header = u::parseParamTag("header", F("Doubled"), "simple", false);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->ParamName, "doubled");  // name=a=b is ignored

  EXPECT_FALSE(u::parseParamTag("queryParam", F("Broken"), "form", true));  // empty annotation
  EXPECT_FALSE(u::parseParamTag("header", F("Flags"), "simple", false));    // missing annotation
  EXPECT_FALSE(u::getRequestTag(F("Flags")));

  auto mp = u::parseMultipartFormTag(F("Flags"));
  EXPECT_TRUE(mp.File);
  EXPECT_EQ(mp.Name, "f");
  auto none = u::parseMultipartFormTag(F("Secret"));
  EXPECT_FALSE(none.File || none.JSON || none.Content);
  auto form = u::parseFormTag(F("Flags"));
  EXPECT_EQ(form.Name, "x");
  EXPECT_FALSE(form.Explode);
  EXPECT_EQ(u::parseFormTag(F("Secret")).Style, "form");

  auto sec = u::parseSecurityTag(F("Secret"));
  ASSERT_TRUE(sec && *sec);
  EXPECT_TRUE((*sec)->Scheme);
  EXPECT_EQ((*sec)->Type, "apiKey");
  EXPECT_EQ((*sec)->SubType, "header");
  EXPECT_EQ((*sec)->Name, "x-api-key");
  EXPECT_FALSE(u::parseSecurityTag(F("Broken")));  // "name" without a value
  auto missing = u::parseSecurityTag(F("Flags"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  // The cached form is the one with the kind's defaults.
  EXPECT_EQ(&u::QueryParamOf(F("Flags")), &u::QueryParamOf(F("Flags")));
  EXPECT_EQ(u::QueryParamOf(F("Flags"))->ParamName, "a");
}

struct Pair {
  std::string Method;
  std::string Path;
};
VANTOREL_RECORD(Pair, "test.Pair", VANTOREL_FIELD(Method, ""), VANTOREL_FIELD(Path, ""));

TEST(PlatformTags, ValueTextAndPresence) {
  namespace dt = support::datetime;
  auto text = [](auto v) { return u::valToString(rf::AnyRef::Of(v)); };
  EXPECT_EQ(text(dt::DateTime::FromCivilUTC(2024, 5, 1, 10, 20, 30, 500000000)), "2024-05-01T10:20:30.5Z");
  EXPECT_EQ(text(dt::DateTime::FromCivilUTC(2024, 5, 1, 8, 20, 30).In(7200)), "2024-05-01T10:20:30+02:00");
  EXPECT_EQ(text(1e6), "1e+06");
  EXPECT_EQ(text(123456.0), "123456");
  EXPECT_EQ(text(1234567.0), "1.234567e+06");
  EXPECT_EQ(text(0.0001), "0.0001");
  EXPECT_EQ(text(0.00001), "1e-05");
  EXPECT_EQ(text(-2.5), "-2.5");
  EXPECT_EQ(text(0.1), "0.1");
  EXPECT_EQ(text(std::int64_t{-42}), "-42");
  EXPECT_EQ(text(true), "true");
  EXPECT_EQ(text(Pair{"GET", "/pets"}), "{GET /pets}");
  EXPECT_EQ(text(std::vector<std::string>{"a", "b"}), "[a b]");
  EXPECT_EQ(text(std::optional<std::string>("x")), "x");
  EXPECT_EQ(text(*platform_client::types::Date::Parse("2024-05-01")), "2024-05-01");

  std::string empty;
  std::optional<std::string> absent;
  std::optional<std::string> present = "";
  std::vector<int> list;
  EXPECT_FALSE(u::isNil(rf::AnyRef::Of(empty)));
  EXPECT_TRUE(u::isNil(rf::AnyRef::Of(absent)));
  EXPECT_FALSE(u::isNil(rf::AnyRef::Of(present)));
  EXPECT_FALSE(u::isNil(rf::AnyRef::Of(list)));
  EXPECT_TRUE(u::isNil(rf::AnyRef()));
  std::shared_ptr<std::optional<std::string>> chain = std::make_shared<std::optional<std::string>>("deep");
  EXPECT_EQ(u::Follow(rf::AnyRef::Of(chain)).Text(), "deep");
}

}  // namespace tags_test
