/*
 * Checks UpdateNode by comparing whole YAML texts before and after an edit. The fixture records
 * tie C++ fields to YAML keys; Load parses a text and decodes a value from the same tree, a test
 * edits the value, and Save updates the tree and emits it. The cases cover an untouched value,
 * edits in place, removed and added keys, a catch-all map and an empty document.
 */
#include "support/reflect/codec_update.h"

#include <gtest/gtest.h>

#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace updatefixture {

namespace sr = support::reflect;
namespace y = support::yaml;

// The optionals separate "absent" from "false": an empty Blocking writes no key, while one holding
// false writes `blocking: false`.
struct Target {
  std::string Kind;
  std::string Source;
  std::optional<std::string> Output;
  std::optional<bool> Blocking;
};
VANTOREL_DECLARE(Target);

struct Settings {
  std::string Version;
  std::vector<std::string> Tags;
  std::map<std::string, Target> Targets;
  bool Enabled = false;
};
VANTOREL_DECLARE(Settings);

struct Open {  // keeps the keys it does not name
  std::string Name;
  std::map<std::string, sr::AnyValue> Extra;
};
VANTOREL_DECLARE(Open);

// The key comes from the tag, not the field name: Kind is written as `target`.
VANTOREL_RECORD(Target, "fixture.Target", VANTOREL_FIELD(Kind, "yaml:target"), VANTOREL_FIELD(Source, "yaml:source"),
                VANTOREL_FIELD(Output, "yaml:output,omitempty"), VANTOREL_FIELD(Blocking, "yaml:blocking,omitempty"));
VANTOREL_RECORD(Settings, "fixture.Settings", VANTOREL_FIELD(Version, "yaml:version"),
                VANTOREL_FIELD(Tags, "yaml:tags,omitempty"), VANTOREL_FIELD(Targets, "yaml:targets"),
                VANTOREL_FIELD(Enabled, "yaml:enabled,omitempty"));
// The inline field with no key of its own is the catch-all, which makes this record own every key.
VANTOREL_RECORD(Open, "fixture.Open", VANTOREL_FIELD(Name, "yaml:name"), VANTOREL_FIELD(Extra, "yaml:,inline"));

// Holds details that a plain encoding would lose: comments, single quotes, an unknown key, `yes`
// for a bool, and `tags` after `targets` although the record lists them the other way round.
constexpr std::string_view kFile =
    "# project settings\n"
    "version: '1.0' # quoted on purpose\n"
    "unknown: keep me\n"
    "targets:\n"
    "  # the main SDK\n"
    "  main:\n"
    "    target: go\n"
    "    source: api\n"
    "    output: ./sdk # here\n"
    "    blocking: yes\n"
    "tags: [a, b]\n";

template <class T>
struct Loaded {
  y::NodePtr doc;
  T value;
};

template <class T>
Loaded<T> Load(std::string_view text) {
  Loaded<T> l;
  l.doc = *y::Parse(text);
  EXPECT_FALSE(sr::DecodeNode(*l.doc, l.value));
  return l;
}

// Checks the returned flag as well as the text, so a needless rewrite that emits the same bytes
// still fails.
std::string Save(Loaded<Settings>& l, bool expect_change) {
  auto changed = sr::UpdateNode(*l.doc, l.value);
  EXPECT_TRUE(changed.has_value());
  EXPECT_EQ(*changed, expect_change);
  return *y::Emit(*l.doc);
}

// The fixture is in the emitter's own layout, so an unchanged tree writes it back byte for byte.
TEST(UpdateNode, UnchangedValueKeepsTheTreeAsWritten) {
  auto l = Load<Settings>(kFile);
  EXPECT_EQ(Save(l, false), std::string(kFile));
}

TEST(UpdateNode, EditsChangeOnlyTheirLines) {
  auto l = Load<Settings>(kFile);
  l.value.Version = "2.0";
  l.value.Targets["main"].Output.reset();      // omitempty: the key goes
  l.value.Targets["main"].Source = "api-v2";  // changes in place
  // Output is empty and leaves no line; Blocking holds false and is still written.
  l.value.Targets["extra"] = {"python", "api", std::nullopt, false};
  l.value.Tags.push_back("c");
  l.value.Enabled = true;  // a key the file lacks comes last
  EXPECT_EQ(Save(l, true),
            "# project settings\n"
            "version: '2.0' # quoted on purpose\n"
            "unknown: keep me\n"
            "targets:\n"
            "  # the main SDK\n"
            "  main:\n"
            "    target: go\n"
            "    source: api-v2\n"
            "    blocking: yes\n"
            "  extra:\n"
            "    target: python\n"
            "    source: api\n"
            "    blocking: false\n"
            "tags: [a, b, c]\n"
            "enabled: true\n");
}

TEST(UpdateNode, DroppedEntriesAndCatchAllKeys) {
  auto l = Load<Settings>(kFile);
  l.value.Targets.erase("main");
  // With omitempty an empty list loses its key, while `targets` has no omitempty and stays as
  // `{}`.
  l.value.Tags.clear();
  const std::string out = Save(l, true);
  EXPECT_EQ(out.find("main:"), std::string::npos) << out;
  EXPECT_NE(out.find("targets: {}"), std::string::npos) << out;
  EXPECT_EQ(out.find("tags"), std::string::npos) << out;
  EXPECT_NE(out.find("unknown: keep me"), std::string::npos) << out;  // not owned by the record

  // With a catch-all every key is owned: a removed extra key goes, the others stay in place.
  auto o = Load<Open>("name: x\nb: 1 # one\na: [1, 2]\n");
  // Key b still matches its entry and keeps its comment, a is owned but no longer written, and c
  // is appended.
  o.value.Extra.erase("a");
  o.value.Extra["c"] = sr::AnyValue(std::string("new"));
  ASSERT_TRUE(*sr::UpdateNode(*o.doc, o.value));
  EXPECT_EQ(*y::Emit(*o.doc), "name: x\nb: 1 # one\nc: new\n");
}

TEST(UpdateNode, EmptyDocumentTakesTheEncoding) {
  auto doc = *y::Parse("");
  Settings s;
  s.Version = "1";
  ASSERT_TRUE(*sr::UpdateNode(*doc, s));
  // The quotes keep the version a text, since a plain 1 would read as an integer; the empty tags
  // and the false Enabled are omitted.
  EXPECT_EQ(*y::Emit(*doc), "version: \"1\"\ntargets: {}\n");
}

}  // namespace updatefixture
