/*
 * Checks how `Extensions` turns enumerators into key names, how a document can rename those keys,
 * and how the values under them are read into typed results. The tests build extension maps from
 * YAML text with MapOf and pass them either to HandleRewriteExtension, which changes the names
 * held by that one `Extensions` object, or to a reader. Rewrites persist between calls on the same
 * object, so the order of calls inside a test matters. Failures are examined through Finding,
 * which exposes the message, the position and the cause.
 */
#include "generator/internal/extensions/extensions.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/extensions/test_util.h"
#include "support/yaml/yaml.h"

namespace generator::extensions {
namespace {

using testutil::ErrorText;
using testutil::MapOf;
using testutil::Finding;

TEST(ExtensionTable, NamesAreCanonicalUniqueAndPrefixed) {
  // The set holds views, not copies, so the text behind Name must outlive the call that returned
  // it.
  std::set<std::string_view> seen;
  // The cast relies on enumerators running from 0 to ExtensionCount - 1 without gaps. A value with
  // no name would yield "" and fail the prefix check.
  for (std::uint64_t v = 0; v < ExtensionCount; ++v) {
    const auto name = Name(static_cast<Extension>(v));
    EXPECT_TRUE(name.starts_with("x-vantorel-")) << v;
    EXPECT_TRUE(seen.insert(name).second) << name;
  }
  EXPECT_EQ(Name(Extension::UsageExample), "x-vantorel-usage-example");
  EXPECT_EQ(Name(Extension::EntityOperations), "x-vantorel-entity-operations");
  EXPECT_EQ(Name(Extension::MCP), "x-vantorel-mcp");
  EXPECT_EQ(Name(Extension::GoOptionalMethodArguments), "x-vantorel-go-optional-method-arguments");
  // Values outside the table give an empty name, tried at 64 and at the largest 64-bit value.
  EXPECT_EQ(Name(static_cast<Extension>(64)), "");
  EXPECT_EQ(Name(static_cast<Extension>(~0ull)), "");
}

TEST(ExtensionRewrites, ResolveReplaceAndKeep) {
  Extensions ext;
  EXPECT_EQ(ext.GetResolvedName(Extension::Group), "x-vantorel-group");

  auto root = MapOf("x-vantorel-extension-rewrite:\n  x-vantorel-group: x-acme-group\n");
  // A support::Error is true when it holds a failure, so ASSERT_FALSE means that the call
  // succeeded.
  ASSERT_FALSE(ext.HandleRewriteExtension({WithDocumentExtensions(root)}));
  EXPECT_EQ(ext.GetResolvedName(Extension::Group), "x-acme-group");
  // A key that the map does not mention keeps its canonical name.
  EXPECT_EQ(ext.GetResolvedName(Extension::Retries), "x-vantorel-retries");

  // Empty and absent maps keep what was there.
  for (const char* yaml : {"x-vantorel-extension-rewrite: {}\n", "x-vantorel-extension-rewrite: null\n",
                           "x-other: 1\n"}) {
    ASSERT_FALSE(ext.HandleRewriteExtension({WithDocumentExtensions(MapOf(yaml))})) << yaml;
    EXPECT_EQ(ext.GetResolvedName(Extension::Group), "x-acme-group") << yaml;
  }
  // With no options at all the call also succeeds and leaves the earlier rewrite in force.
  ASSERT_FALSE(ext.HandleRewriteExtension({}));
  EXPECT_EQ(ext.GetResolvedName(Extension::Group), "x-acme-group");

  // A second non-empty map replaces the first completely.
  ASSERT_FALSE(ext.HandleRewriteExtension(
      {WithDocumentExtensions(MapOf("x-vantorel-extension-rewrite: {x-vantorel-retries: x-r}\n"))}));
  // Group falls back to its canonical name because the new map does not list it; maps are not
  // merged.
  EXPECT_EQ(ext.GetResolvedName(Extension::Group), "x-vantorel-group");
  EXPECT_EQ(ext.GetResolvedName(Extension::Retries), "x-r");

  // The node form.
  auto doc = support::yaml::Parse("x-vantorel-ignore: x-skip\n");
  ASSERT_TRUE(doc.has_value());
  // This option hands over the rewrite mapping itself, with no "x-vantorel-extension-rewrite" key
  // around it. Content[0] of the parsed document is its root mapping. The lambda captures `doc` by
  // reference, so `doc` must stay alive until the call returns.
  HandleRewriteExtensionOption byNode = [&](HandleRewriteExtensionOptions& o) { o.Node = (*doc)->Content[0]; };
  ASSERT_FALSE(ext.HandleRewriteExtension({byNode}));
  EXPECT_EQ(ext.GetResolvedName(Extension::Ignore), "x-skip");
  // The node form replaces the previous map too, so the Retries rewrite is gone.
  EXPECT_EQ(ext.GetResolvedName(Extension::Retries), "x-vantorel-retries");
}

TEST(ExtensionRewrites, BadValuesFailAndChangeNothing) {
  Extensions ext;
  ASSERT_FALSE(ext.HandleRewriteExtension(
      {WithDocumentExtensions(MapOf("x-vantorel-extension-rewrite: {x-vantorel-group: g}\n"))}));
  // A valid rewrite is already in place, so the checks after the failure can tell "unchanged" from
  // "reset to canonical".
  auto bad = MapOf("x-vantorel-extension-rewrite:\n  - a\n");
  support::Error err = ext.HandleRewriteExtension({WithDocumentExtensions(bad)});
  ASSERT_TRUE(err);
  EXPECT_TRUE(support::Is(err, errors::ErrExtensionUnmarshal));
  const auto* f = Finding(err);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Message, "failed to unmarshal x-vantorel-extension-rewrite");
  EXPECT_EQ(f->GetLineNumber(), 3);
  EXPECT_EQ(ext.GetResolvedName(Extension::Group), "g");

  auto doc = support::yaml::Parse("[1, 2]\n");
  ASSERT_TRUE(doc.has_value());
  // A root that is a list fails in the node form as well, with the same message as the extension
  // form.
  HandleRewriteExtensionOption byNode = [&](HandleRewriteExtensionOptions& o) { o.Node = (*doc)->Content[0]; };
  err = ext.HandleRewriteExtension({byNode});
  ASSERT_TRUE(err);
  EXPECT_TRUE(support::Is(err, errors::ErrExtensionUnmarshal));
  EXPECT_EQ(Finding(err)->Message, "failed to unmarshal x-vantorel-extension-rewrite");
}

TEST(ExtensionClassification, ByCanonicalNameAndPrefix) {
  struct Case {
    const char* key;
    bool mergable, identifying;
  };
  // The two flags are independent: the name override identifies without being mergable, while
  // retries is both. Keys without the known prefix are neither.
  const Case cases[] = {
      {"x-vantorel-include", false, false},         {"x-vantorel-exports", false, false},
      {"x-vantorel-name-override", false, true},    {"x-vantorel-model-namespace", false, true},
      {"x-vantorel-retries", true, true},           {"x-vantorel-terraform-resource", true, true},
      {"x-acme-thing", false, false},               {"description", false, false},
  };
  Extensions ext;
  for (const auto& c : cases) {
    EXPECT_EQ(ext.IsExtensionMergable(c.key), c.mergable) << c.key;
    EXPECT_EQ(ext.IsExtensionIdentifying(c.key), c.identifying) << c.key;
  }
  // A rewritten include: the other key is judged as include.
  ASSERT_FALSE(ext.HandleRewriteExtension(
      {WithDocumentExtensions(MapOf("x-vantorel-extension-rewrite: {x-vantorel-include: x-acme-include}\n"))}));
  EXPECT_FALSE(ext.IsExtensionMergable("x-acme-include"));
  EXPECT_FALSE(ext.IsExtensionIdentifying("x-acme-include"));
  // The canonical key itself is still judged by its own name.
  EXPECT_FALSE(ext.IsExtensionMergable("x-vantorel-include"));
}

TEST(ExtensionTypedReader, AbsentDefaultNullAndTruthWords) {
  Extensions ext;
  // No extensions: the zero value, not the default.
  auto none = MapOf("");
  EXPECT_EQ(ext.getExtensionValue<std::string>("x-vantorel-a", none.get(), "def").value(), "");
  EXPECT_EQ(ext.getExtensionValue<bool>("x-vantorel-a", nullptr, true).value(), false);
  // Other extensions: the default.
  auto other = MapOf("x-other: 1\n");
  EXPECT_EQ(ext.getExtensionValue<std::string>("x-vantorel-a", other.get(), "def").value(), "def");

  auto nulls = MapOf("x-n: null\n");
  // An explicit null counts as present, so the default (true here) is not used and the zero value
  // comes back.
  EXPECT_EQ(ext.getExtensionValue<bool>("x-n", nulls.get(), true).value(), false);
  EXPECT_EQ(ext.getExtensionValue<std::string>("x-n", nulls.get(), "d").value(), "");
  EXPECT_TRUE(ext.getExtensionValue<std::vector<std::string>>("x-n", nulls.get(), {"d"}).value().empty());
  // For an optional the zero value is an empty optional, not the default 3.
  EXPECT_FALSE(ext.getExtensionValue<std::optional<std::int64_t>>("x-n", nulls.get(), 3).value().has_value());

  struct Truth {
    const char* text;
    std::optional<bool> want;  // none: fails
  };
  // Truth words are accepted in several letter cases, but only as plain scalars: yes reads as
  // true, while the quoted 'yes' is a string and fails. Mappings and lists fail too.
  const Truth truths[] = {{"true", true},  {"yes", true},   {"Y", true},      {"ON", true},    {"off", false},
                          {"No", false},   {"false", false}, {"maybe", std::nullopt}, {"{a: 1}", std::nullopt},
                          {"[1]", std::nullopt}, {"'yes'", std::nullopt}};
  for (const auto& t : truths) {
    auto m = MapOf(std::string("x-t: ") + t.text + "\n");
    auto got = ext.getExtensionValue<bool>("x-t", m.get(), false);
    if (t.want) {
      ASSERT_TRUE(got.has_value()) << t.text << ": " << ErrorText(got);
      EXPECT_EQ(*got, *t.want) << t.text;
    } else {
      // A value that is present but unreadable gives an error; the default does not stand in for
      // it.
      ASSERT_FALSE(got.has_value()) << t.text;
      EXPECT_TRUE(support::Is(got.error(), errors::ErrExtensionUnmarshal)) << t.text;
      EXPECT_EQ(Finding(got.error())->Message, "failed to unmarshal x-t") << t.text;
    }
  }
}

TEST(ExtensionTypedReader, FailureTextAndValidator) {
  Extensions ext;
  auto m = MapOf("x-other: 1\nx-vantorel-group:\n  a: b\n");
  // The value is a mapping where a list of strings is wanted, so decoding must fail.
  auto got = ext.getExtensionValue<std::vector<std::string>>("x-vantorel-group", m.get(), {});
  ASSERT_FALSE(got.has_value());
  const auto* f = Finding(got.error());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Severity, "error");
  // The mapping node begins at its first key, `a`, hence column 3, and the line after the
  // extension key.
  EXPECT_EQ(f->GetLineNumber(), 4);
  EXPECT_EQ(f->GetColumnNumber(), 3);
  const std::string text = got.error().Message();
  // The full text joins the position, the finding's message and the sentinel's text. What follows
  // "-- " is left unchecked.
  EXPECT_TRUE(text.starts_with("validation error: [line 4:3] failed to unmarshal x-vantorel-group: "
                               "failed to unmarshal extension -- "))
      << text;

  auto v = MapOf("x-v: hello\n");
  // The validator sees the decoded value, and the non-empty error it returns rejects it. The
  // outcome is worded differently from a decoding failure and must not match
  // ErrExtensionUnmarshal, so callers can tell the two apart.
  auto rejected = ext.getExtensionValueWithValidation<std::string>(
      "x-v", v.get(), "", [](const std::string& s) { return s == "hello" ? support::New("no hello") : support::Error(); });
  ASSERT_FALSE(rejected.has_value());
  EXPECT_EQ(Finding(rejected.error())->Message, "invalid value for x-v");
  EXPECT_EQ(Finding(rejected.error())->Cause.Message(), "no hello");
  EXPECT_FALSE(support::Is(rejected.error(), errors::ErrExtensionUnmarshal));
}

TEST(ExtensionLookup, FindExtensionUsesTheResolvedName) {
  Extensions ext;
  // Both names are in one map with different values, so the value that comes back shows which name
  // was looked up.
  auto m = MapOf("x-vantorel-group: a\nx-acme-group: b\n");
  auto [node, found] = ext.findExtension(m.get(), Extension::Group);
  ASSERT_TRUE(found);
  EXPECT_EQ(node->Value, "a");
  ASSERT_FALSE(ext.HandleRewriteExtension(
      {WithDocumentExtensions(MapOf("x-vantorel-extension-rewrite: {x-vantorel-group: x-acme-group}\n"))}));
  // The same lookup on the same map now follows the rewritten name, "x-acme-group".
  std::tie(node, found) = ext.findExtension(m.get(), Extension::Group);
  ASSERT_TRUE(found);
  EXPECT_EQ(node->Value, "b");
  EXPECT_FALSE(ext.findExtension(m.get(), Extension::Retries).second);
  // A null map is treated as one without the key.
  EXPECT_FALSE(ext.findExtension(nullptr, Extension::Group).second);
}

}  // namespace
}  // namespace generator::extensions
