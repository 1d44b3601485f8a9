/*
 * Checks reading, writing, validation and version rules of overlays, without applying any. Most
 * cases decode a short YAML text through MustParse and compare the full message or output, so
 * wording, key order and the order of findings are all pinned. The file-based cases use paths
 * relative to the working directory, which must therefore hold `overlay/testdata`.
 */
#include "openapi/overlay/overlay.h"

#include <gtest/gtest.h>

#include "support/yaml/yaml.h"

namespace openapi::overlay {
namespace {

// Falls back to an empty overlay on failure, so the calling test goes on after the recorded
// failure instead of reading an absent value.
Overlay MustParse(std::string_view text) {
  auto o = ParseText(text);
  EXPECT_TRUE(o) << o.error().Message();
  return o ? *o : Overlay{};
}

TEST(Overlay, ReadsYamlAndJsonAlikeAndWritesYaml) {
  auto y = Parse("overlay/testdata/basic.overlay.yaml");
  auto j = Parse("overlay/testdata/basic.overlay.json");
  ASSERT_TRUE(y) << y.error().Message();
  ASSERT_TRUE(j) << j.error().Message();
  EXPECT_EQ(y->Version, "1.0.0");
  EXPECT_EQ(y->Info.Title, "Basic");
  ASSERT_EQ(y->Actions.size(), 2u);
  EXPECT_TRUE(y->Actions[1].Remove);
  EXPECT_EQ(y->Actions[0].Extensions.count("x-owner"), 1u);
  EXPECT_FALSE(y->Validate());

  auto text = j->ToString();
  ASSERT_TRUE(text) << text.error().Message();
  // Named fields are rebuilt as plain strings and lose their JSON quotes, whereas extension and
  // update values are the original nodes and keep theirs. Extensions come after the named keys in
  // key order, as with `a-note` before `zz-note`.
  EXPECT_EQ(*text,
            "overlay: 1.0.0\n"
            "info:\n"
            "  title: Basic\n"
            "  version: 1.2.3\n"
            "  a-note: \"kept too\"\n"  // extension values keep their style
            "  zz-note: \"kept\"\n"
            "extends: file:///tmp/api.yaml\n"
            "actions:\n"
            "  - target: $.info\n"
            "    description: retitle\n"
            "    update: {\"title\": \"New title\"}\n"
            "    x-owner: \"docs\"\n"
            "  - target: $.paths['/old']\n"
            "    remove: true\n"
            "plain-extra: [1, 2]\n"
            "x-b: 2\n");
  // The YAML file keeps its update's comment on the way out.
  auto ytext = y->ToString();
  ASSERT_TRUE(ytext);
  EXPECT_NE(ytext->find("title: New title # the new title"), std::string::npos) << *ytext;
  auto again = ParseText(*ytext);
  ASSERT_TRUE(again);
  // Writing, reading and writing again must give the same text, so nothing may get lost or
  // reordered on the way.
  EXPECT_EQ(again->ToString().value(), *ytext);
}

TEST(Overlay, EmptyFileAndValidationFindings) {
  auto o = Parse("overlay/testdata/empty.yaml");
  ASSERT_TRUE(o) << o.error().Message();
  auto err = o->Validate();
  ASSERT_TRUE(err);
  // Each finding is on its own line, in the order Validate checks: version, info version, info
  // title, actions.
  EXPECT_EQ(err.Message(),
            "overlay version is invalid\noverlay info version must be defined\noverlay info title must be defined\n"
            "overlay must define at least one action");
  // The typed list must survive the conversion to a general error, so callers can count the
  // findings instead of splitting the message.
  ASSERT_NE(support::As<ValidationErrors>(err), nullptr);
  EXPECT_EQ(support::As<ValidationErrors>(err)->Errors.size(), 4u);

  EXPECT_EQ(MustParse("overlay: 1.1.0\ninfo: {}\n").Validate().Message(),
            "overlay info version must be defined\noverlay info title must be defined\noverlay must define at least one action");
  // The number decodes to the string "3", so the complaint comes from validation and not from the
  // decoder.
  EXPECT_EQ(MustParse("overlay: 3\ninfo: {title: t, version: v}\nactions: [{target: $}]\n").Validate().Message(),
            "overlay version is invalid");
  // The first action has no target and gets only that finding, since an empty selector is not
  // compiled. The second has a valid target but sets both remove and update.
  EXPECT_EQ(MustParse("overlay: 1.0.0\ninfo: {title: t, version: v}\nactions: [{update: {}}, {target: $.a, remove: true, update: x}]\n")
                .Validate()
                .Message(),
            "overlay action at index 0 target must be defined\n"
            "overlay action at index 1 should not both set remove and define update");
  EXPECT_FALSE(MustParse("overlay: 1.0.0\ninfo: {title: t, version: v}\nactions: [{target: $.a, remove: true, copy: $.b}]\n").Validate());
  EXPECT_EQ(MustParse("overlay: 1.0.0\ninfo: {title: t, version: v}\nextends: ':nope'\nactions: [{target: $}]\n").Validate().Message(),
            "overlay extends must be a valid URL");

  auto missing = Parse("overlay/testdata/does-not-exist.yaml");
  ASSERT_FALSE(missing);
  // Stops at "open " because an absolute path follows, which differs between machines.
  EXPECT_EQ(missing.error().Message().rfind("failed to read overlay file at path \"overlay/testdata/does-not-exist.yaml\": open ", 0), 0u);
  // A sequence where a bool belongs already fails in decoding, before any validation.
  auto badRemove = ParseText("overlay: 1.0.0\nactions: [{target: $, remove: [1]}]\n");
  EXPECT_FALSE(badRemove);
}

TEST(Overlay, UpdatePresence) {
  // Both null spellings, `null` and `~`, must count as an update; only the action without the key
  // has none.
  auto o = MustParse("actions: [{target: $, update: {}}, {target: $}, {target: $, update: null}, {target: $, update: ~}]\n");
  ASSERT_EQ(o.Actions.size(), 4u);
  EXPECT_TRUE(o.Actions[0].HasUpdate());
  EXPECT_FALSE(o.Actions[1].HasUpdate());
  EXPECT_TRUE(o.Actions[2].HasUpdate());
  EXPECT_TRUE(o.Actions[3].HasUpdate());
  Overlay none;
  none.Version = "1.0.0";
  // An overlay with little set still writes its title, version and action list, with empty strings
  // and `[]`.
  EXPECT_EQ(none.ToString().value(), "overlay: 1.0.0\ninfo:\n  title: \"\"\n  version: \"\"\nactions: []\n");
}

TEST(Overlay, Versions) {
  // The three flags are independent: `1.2.0` is not a supported version, yet it is later than
  // 1.1.0 and so uses RFC 9535. With 1.1.0, "legacy" turns the engine back, while the unknown
  // "other" changes nothing.
  struct Case {
    std::string version, jsonpath;
    bool valid, v110, rfc;
  } cases[] = {
      {"1.0.0", "", true, false, false},   {"1.1.0", "", true, true, true},     {"1.00.0", "", true, false, false},
      {"01.1.0", "", true, true, true},    {"1.1", "", false, false, false},    {"1.1.0-beta", "", false, false, false},
      {"1.2.0", "", false, true, true},    {"2.0.0", "", false, true, true},    {"1.1.0", "legacy", true, true, false},
      {"1.0.0", "rfc9535", true, false, true}, {"junk", "", false, false, false}, {"1.1.0", "other", true, true, true},
  };
  for (const Case& c : cases) {
    Overlay o;
    o.Version = c.version;
    o.JSONPathVersion = c.jsonpath;
    EXPECT_EQ(o.ValidateVersion().empty(), c.valid) << c.version;
    EXPECT_EQ(o.IsV110OrLater(), c.v110) << c.version;
    EXPECT_EQ(o.UsesRFC9535(), c.rfc) << c.version << " " << c.jsonpath;
  }
  Overlay later;
  later.Version = "1.2.0";
  EXPECT_EQ(later.ValidateVersion()[0].Message(), "overlay version must be one of: `1.0.0, 1.1.0`");
}

TEST(Overlay, ExtensionKeyCollidingWithAFieldIsAnError) {
  Overlay o;
  o.Version = "1.0.0";
  // The null value and the empty action list do not matter: the key is compared before the value
  // is looked at, and `actions` is reserved in any case.
  o.Extensions["actions"] = nullptr;
  EXPECT_FALSE(o.ToString());
}

}  // namespace
}  // namespace openapi::overlay
