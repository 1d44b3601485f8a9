/*
 * Checks the overlay change mark in both directions: a stored record is emitted as YAML and read
 * back, and parsed YAML snippets are placed on an action to see which of them the reader accepts.
 */
#include "core/suggestions/modification.h"

#include <gtest/gtest.h>

#include "support/yaml/yaml.h"

namespace {

namespace sg = core::suggestions;

TEST(ModificationExtension, StoredAndReadBack) {
  openapi::overlay::Action a;
  sg::AddModificationExtension(a, {.Type = "remove-invalid", .Before = "<invalid_operation>", .After = "<removed>"});
  // Fatal and placed first, because the index operator on the next line would insert an empty
  // entry if the key were missing.
  ASSERT_TRUE(a.Extensions.contains("x-vantorel-metadata"));
  auto text = support::yaml::Emit(*a.Extensions["x-vantorel-metadata"]);
  ASSERT_TRUE(text);
  // Zero times and a clear flag are not written.
  EXPECT_EQ(*text, "type: remove-invalid\nbefore: <invalid_operation>\nafter: <removed>\n");
  auto back = sg::GetModificationExtension(a);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Type, "remove-invalid");
  EXPECT_EQ(back->After, "<removed>");

  // Stores over the first mark, this time with the optional fields set, so the reads below also
  // show that the old mark is replaced.
  sg::AddModificationExtension(a, {.Type = "t", .Before = "b", .After = "a", .ReviewedAt = 5, .CreatedAt = 7, .Disabled = true});
  back = sg::GetModificationExtension(a);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ReviewedAt, 5);
  EXPECT_EQ(back->CreatedAt, 7);
  EXPECT_TRUE(back->Disabled);
}

TEST(ModificationExtension, AnythingElseReadsAsNone) {
  openapi::overlay::Action a;
  EXPECT_FALSE(sg::GetModificationExtension(a));
  // The first two values are not mappings, the next two hold a known key of the wrong type, and
  // the last lacks the three required keys.
  for (const char* value : {"just text", "[1, 2]", "{type: [x]}", "{created_at: soon}", "{unknown: 1}"}) {
    auto node = support::yaml::Parse(value);
    ASSERT_TRUE(node);
    // The value is the first child of the node `Parse` returns, so that child is stored, not the
    // root.
    a.Extensions["x-vantorel-metadata"] = (*node)->Content[0];
    EXPECT_FALSE(sg::GetModificationExtension(a)) << value;
  }
  auto ok = support::yaml::Parse("{type: t, before: b, after: a, created_at: 3}");
  ASSERT_TRUE(ok);
  a.Extensions["x-vantorel-metadata"] = (*ok)->Content[0];
  auto read = sg::GetModificationExtension(a);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->CreatedAt, 3);
}

}  // namespace

namespace {

TEST(ModificationExtension, FormsReadFromFiles) {
  struct Case {
    const char* yaml;
    bool readable;
  };
  // The second row also carries a key the mark does not define, which must not make it unreadable.
  const Case cases[] = {
      {"{type: t, before: b, after: a}", true},
      {"{type: t, before: b, after: a, reviewed_at: 9, disabled: true, note: extra}", true},
      {"{type: t, before: b}", false},                    // "after" missing
      {"{type: t, before: b, after: 5}", false},          // "after" not a text
      {"{type: t, before: b, after: a, created_at: soon}", false},
      {"{type: t, before: b, after: a, disabled: yes}", false},  // a text in YAML 1.2
      {"{unknown: 1}", false},
  };
  for (const Case& c : cases) {
    openapi::overlay::Action a;
    auto node = support::yaml::Parse(c.yaml);
    ASSERT_TRUE(node);
    a.Extensions["x-vantorel-metadata"] = (*node)->Content[0];
    auto got = core::suggestions::GetModificationExtension(a);
    EXPECT_EQ(got.has_value(), c.readable) << c.yaml;
    // Only the row with "reviewed_at" has optional values to compare; the other readable row keeps
    // the defaults.
    if (got && c.readable && std::string(c.yaml).find("reviewed_at") != std::string::npos) {
      EXPECT_EQ(got->ReviewedAt, 9);
      EXPECT_TRUE(got->Disabled);
    }
  }
}

}  // namespace
