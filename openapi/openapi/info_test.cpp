/*
 * Runs tables of YAML snippets through loading and validation and compares the findings as text,
 * written as position, rule and message. Info cases load an info object by itself, whereas the tag
 * cases are put behind a document head, because a parent is looked up among the document's tags.
 * The remaining tests cover getters on absent objects, a very large tag list and the registry of
 * tag kinds.
 */
#include "openapi/openapi/info.h"

#include <gtest/gtest.h>

#include "openapi/openapi/openapi.h"
#include "openapi/openapi/tag.h"
#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

using testing::Findings;

using testing::Case;

TEST(Info, ValidateFindings) {
  const Case cases[] = {
      {"complete", "title: T\nversion: '1'\ntermsOfService: ./terms\ncontact:\n  name: n\nlicense:\n  name: MIT\n", {}},
      // A required text given empty is given: only a missing key is a finding (the loader's).
      {"empty title", "title: ''\nversion: '1'\n", {}},
      {"missing title: the loader's alone", "version: '1'\n", {}},
      {"empty version", "title: t\nversion: ''\n", {}},
      {"bad terms", "title: t\nversion: v\ntermsOfService: 'http://x/%zz'\n",
       {"3:17 validation-invalid-format `info.termsOfService` is not a valid uri: parse \"http://x/%zz\": invalid URL "
        "escape \"%zz\""}},
      {"contact url escape", "title: t\nversion: v\ncontact:\n  url: 'a%zz'\n",
       {"4:8 validation-invalid-format contact.url is not a valid uri: parse \"a%zz\": invalid URL escape \"%zz\""}},
      {"contact relative url", "title: t\nversion: v\ncontact:\n  url: ../team\n", {}},
      {"contact display name", "title: t\nversion: v\ncontact:\n  email: Jane Doe <jane@example.com>\n", {}},
      {"contact no at sign", "title: t\nversion: v\ncontact:\n  email: jane.example.com\n",
       {"4:10 validation-invalid-format contact.email is not a valid email address: mail: missing @ in addr-spec"}},
      {"contact two addresses", "title: t\nversion: v\ncontact:\n  email: a@x.test, b@y.test\n",
       {"4:10 validation-invalid-format contact.email is not a valid email address: mail: expected single address"}},
      {"license identifier and url", "title: t\nversion: v\nlicense:\n  name: MIT\n  identifier: MIT\n  url: https://x/\n",
       {}},
      {"license empty name and bad url", "title: t\nversion: v\nlicense:\n  name: ''\n  url: '%zz'\n",
       {"5:8 validation-invalid-format license.url is not a valid uri: parse \"%zz\": invalid URL escape \"%zz\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares whole lists, so an extra finding or a changed order fails too. EXPECT lets the
    // remaining cases run after a failure.
    EXPECT_EQ(Findings<Info>(c.yaml), c.want);
  }
}

TEST(Info, AccessorsOnAbsentObjects) {
  EXPECT_EQ(AbsentOr<Contact>(nullptr).GetEmail(), "");
  EXPECT_EQ(AbsentOr<License>(nullptr).GetIdentifier(), "");
  EXPECT_EQ(AbsentOr<Info>(nullptr).GetContact(), nullptr);
  // Asking for the extensions of an empty info gives a usable object but must leave the field
  // null, so that reading does not alter the model.
  Info info;
  EXPECT_NE(info.GetExtensions(), nullptr);
  EXPECT_EQ(info.Extensions, nullptr);
}

const std::string kTagsHead = testing::DocumentHead("3.2.0") + "tags:\n";

// A tag is reported when its chain of parents runs into a cycle, even if it is not part of it, as
// with C above A and B. With duplicate names, `x` means the first one, which has no parent, so the
// chain y to x ends there.
TEST(Tag, ParentAndCycleFindings) {
  const Case cases[] = {
      {"parent found", "  - name: a\n  - name: b\n    parent: a\n", {}},
      {"parent missing", "  - name: a\n    parent: nobody\n",
       {"7:13 validation-tag-not-found parent tag `nobody` does not exist"}},
      {"mutual parents and a tag leading into them",
       "  - name: A\n    parent: B\n  - name: B\n    parent: A\n  - name: C\n    parent: A\n",
       {"7:13 validation-circular-reference circular parent reference detected for tag `A`",
        "9:13 validation-circular-reference circular parent reference detected for tag `B`",
        "11:13 validation-circular-reference circular parent reference detected for tag `C`"}},
      {"own parent", "  - name: self\n    parent: self\n",
       {"7:13 validation-circular-reference circular parent reference detected for tag `self`"}},
      {"only the first of a name is followed",
       "  - name: x\n  - name: x\n    parent: y\n  - name: y\n    parent: x\n", {}},
      {"any kind", "  - name: a\n    kind: whatever\n", {}},
      {"empty name", "  - name: ''\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing::DocumentFindings(kTagsHead + c.yaml), c.want);
  }
}

TEST(Tag, WithoutDocumentNoParentChecks) {
  // The same tag inside a document would be its own parent and give a circular reference finding.
  EXPECT_EQ(Findings<Tag>("name: a\nparent: a\n"), std::vector<std::string>{});
}

// A long chain of parents ending in a cycle: every tag is reported, and the index keeps the
// check linear (thousands of tags, no deep recursion).
TEST(Tag, LongChainsStayLinear) {
  constexpr int n = 20000;
  std::string yaml = kTagsHead;
  // The modulo closes the ring: the last tag, t19999, gets t0 as its parent. All tags therefore
  // lie on one cycle, and exactly `n` findings are expected.
  for (int i = 0; i < n; ++i)
    yaml += "  - name: t" + std::to_string(i) + "\n    parent: t" + std::to_string((i + 1) % n) + "\n";
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, yaml);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->second.size(), static_cast<std::size_t>(n));
}

TEST(TagKind, Registry) {
  EXPECT_TRUE(TagKind("nav").IsRegistered());
  EXPECT_TRUE(TagKind("audience").IsRegistered());
  // The lookup is case-sensitive.
  EXPECT_FALSE(TagKind("Nav").IsRegistered());
  EXPECT_EQ(TagKindRegistry().size(), 3u);
  // Reading index 1 fixes the order of the registry as well as the text.
  EXPECT_EQ(TagKindRegistry()[1].Description, "Badge - Used for visible badges or labels in documentation");
}

}  // namespace
}  // namespace openapi::openapi
