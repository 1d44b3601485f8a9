/*
 * Decodes small JSON texts into one described record and checks which keys reach which field, then
 * takes byte strings through Base64 in both directions. Each case starts from a fresh record where
 * leftovers would hide a miss, because absent keys leave a field as it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"
#include "support/yaml/decode.h"

namespace {

namespace rf = support::reflect;

struct Folded {
  std::optional<std::string> ID;
  std::optional<std::string> UserID;
  std::optional<bool> Fault;
  rf::ByteString Data;
  std::vector<rf::ByteString> Chunks;
};
VANTOREL_RECORD(Folded, "test.Folded", VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(UserID, "json:\"user_id\""),
                VANTOREL_FIELD(Fault, "json:\"fault\""), VANTOREL_FIELD(Data, "json:\"data,omitempty\""),
                VANTOREL_FIELD(Chunks, "json:\"chunks,omitempty\""));

const rf::DecodeOptions kFold{.CaseInsensitiveKeys = true};

TEST(ReflectCodecCaseFold, ExactKeysFirstThenASCIIFolding) {
  struct Case {
    const char* json;
    std::optional<std::string> id;
    std::optional<std::string> user;
  };
  // Both spellings of a key land in the same field, so with "id" and "Id" in one text the later
  // value stands. The underscore counts too: "userid" does not match "user_id".
  const Case cases[] = {
      {R"({"id":"a"})", "a", std::nullopt},
      {R"({"ID":"a","User_Id":"u"})", "a", "u"},
      // The exact key wins wherever it stands; a folded one only fills what no exact key did.
      {R"({"id":"exact","Id":"folded"})", "folded", std::nullopt},
      {R"({"Id":"folded","id":"exact"})", "exact", std::nullopt},
      // Only ASCII letters fold: a dotted capital I or a dotless i is another key.
      {"{\"\\u0130d\":\"x\"}", std::nullopt, std::nullopt},
      {"{\"\\u0131d\":\"x\"}", std::nullopt, std::nullopt},
      {R"({"userid":"x"})", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Folded f;
    ASSERT_FALSE(rf::DecodeJSON(c.json, f, kFold)) << c.json;
    EXPECT_EQ(f.ID, c.id) << c.json;
    EXPECT_EQ(f.UserID, c.user) << c.json;
  }
  Folded exact;
  ASSERT_FALSE(rf::DecodeJSON(R"({"ID":"a"})", exact));
  EXPECT_FALSE(exact.ID) << "without the option keys match exactly";
}

TEST(ReflectCodecCaseFold, NullReadsAsAbsentAndWrongTypesFail) {
  Folded f;
  ASSERT_FALSE(rf::DecodeJSON(R"({"FAULT":null,"id":null})", f, kFold));
  EXPECT_FALSE(f.Fault);
  EXPECT_FALSE(f.ID);
  auto err = rf::DecodeJSON(R"({"Fault":"yes"})", f, kFold);
  ASSERT_TRUE(err);
  EXPECT_NE(support::As<support::yaml::TypeError>(err), nullptr);
  // The path carries the key as the text spells it, "Fault" and not the annotated "fault", and the
  // optional is named by its element type, bool.
  EXPECT_NE(err.Message().find("Fault: cannot unmarshal string into bool"), std::string::npos) << err.Message();
}

TEST(ReflectCodecByteString, Base64TextBothWays) {
  Folded f;
  ASSERT_FALSE(rf::DecodeJSON(R"({"data":"Zm9vYg==","chunks":["","Zg==",null]})", f));
  EXPECT_EQ(f.Data.str(), "foob");
  ASSERT_EQ(f.Chunks.size(), 3u);
  EXPECT_EQ(f.Chunks[1].str(), "f");
  EXPECT_EQ(f.Chunks[2].str(), "");
  // The explicit length 3 keeps the zero byte, where a plain literal would end. The bytes ff 00 01
  // split into the 6-bit groups 63, 48, 0, 1, which gives "/wAB".
  f.Data = rf::ByteString(std::string("\xff\x00\x01", 3));
  auto out = rf::EncodeJSON(f);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, R"({"id":null,"user_id":null,"fault":null,"data":"/wAB","chunks":["","Zg==",""]})");
  // These fail for missing padding, a space inside the text, and a number in place of a text.
  for (const char* bad : {R"({"data":"Zm9vYg"})", R"({"data":"Zm9v Yg=="})", R"({"data":7})"}) {
    Folded g;
    EXPECT_TRUE(rf::DecodeJSON(bad, g)) << bad;
  }
}

}  // namespace
