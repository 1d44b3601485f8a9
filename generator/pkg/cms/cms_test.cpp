/*
 * Exercises the comment tracker through its public calls: registering under a source, parent and
 * key, then reading back by id. Each test builds its own tracker, so nothing carries over between
 * them. The single-threaded tests cover ids, source preference, replacement and tags; the last one
 * runs registrations and lookups on the same keys from several threads.
 */
#include "generator/pkg/cms/cms.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "generator/internal/ast/examples.h"

namespace cms = generator::cms;
namespace ast = generator::ast;

namespace {

// Builds a comment with only its own texts; a test that needs extended comments adds them itself.
ast::Comment Texts(std::string summary, std::string description) {
  ast::Comment c;
  c.Summary = std::move(summary);
  c.Description = std::move(description);
  return c;
}

}  // namespace

TEST(CommentTracker, IdsAndEmptyKeys) {
  cms::CommentTracker t;
  auto c = Texts("s", "d");
  EXPECT_EQ(t.RegisterComment("", "Pet", "", &c), "");
  EXPECT_EQ(t.RegisterComment("", "", "name", &c), "__GLOBAL__|name");
  EXPECT_EQ(t.GetComment("__GLOBAL__|name"), cms::Comment("s", "d"));
  // Nothing was filed under an empty key.
  EXPECT_EQ(t.GetComment("Pet|"), cms::Comment());
  // Both texts empty: the id comes back, nothing changes.
  auto empty = Texts("", "");
  // The stored "s" and "d" must survive both this call and the null one below, since a
  // registration without text returns before it reaches a slot.
  EXPECT_EQ(t.RegisterComment("", "", "name", &empty), "__GLOBAL__|name");
  EXPECT_EQ(t.RegisterComment("", "", "name", nullptr), "__GLOBAL__|name");
  EXPECT_EQ(t.GetComment("__GLOBAL__|name"), cms::Comment("s", "d"));
}

TEST(CommentTracker, SourcePreferenceWhateverTheOrder) {
  struct Reg {
    const char* source;
    const char* summary;
  };
  // The registrations of a case run in the listed order, and pairs appear in both orders to show
  // that order does not decide the winner.
  struct Case {
    std::vector<Reg> regs;
    const char* want;
  } cases[] = {
      {{{"openapi", "from doc"}, {"suggest", "suggested"}}, "suggested"},
      {{{"suggest", "suggested"}, {"openapi", "from doc"}}, "suggested"},
      {{{"builtin", "built in"}, {"openapi", "from doc"}}, "from doc"},
      {{{"openapi", "from doc"}, {"builtin", "built in"}}, "from doc"},
      {{{"suggest", "suggested"}, {"", "own"}, {"builtin", "built in"}}, "own"},
      {{{"builtin", "built in"}}, "built in"},
  };
  for (const auto& c : cases) {
    // A fresh tracker per case, because all cases use the same parent and key and an earlier text
    // would otherwise win.
    cms::CommentTracker t;
    std::string id;
    for (const auto& r : c.regs) {
      auto comment = Texts(r.summary, "");
      // The source is not part of the id, so the id of the last registration serves for all of
      // them.
      id = t.RegisterComment(r.source, "Pet", "name", &comment);
    }
    EXPECT_EQ(t.GetComment(id).Summary, c.want);
  }
}

TEST(CommentTracker, ReRegisteringReplacesBothTexts) {
  cms::CommentTracker t;
  auto full = Texts("sum", "desc");
  auto onlySummary = Texts("sum2", "");
  t.RegisterComment("builtin", "P", "k", &full);
  // One non-empty text is enough to write the slot, and then both are written: "desc" gives way to
  // the empty description.
  t.RegisterComment("builtin", "P", "k", &onlySummary);
  EXPECT_EQ(t.GetComment("P|k"), cms::Comment("sum2", ""));
}

TEST(CommentTracker, TagsChooseTheExtendedComment) {
  cms::CommentTracker t;
  // The comment has no entry for "cli", so the search passes on to "sdk", the second tag.
  t.SetTags({"cli", "sdk"});
  auto c = Texts("own summary", "own description");
  c.ExtendedComments.emplace();
  auto sdk = std::make_shared<ast::ExtendedComment>();
  sdk->Description = "sdk description";
  (*c.ExtendedComments)["sdk"] = sdk;
  auto id = t.RegisterComment("", "P", "k", &c);
  // Both texts of the tag's entry, even the empty summary.
  EXPECT_EQ(t.GetComment(id), cms::Comment("", "sdk description"));

  // No tag matches: the comment's own texts.
  t.SetTags({"other"});
  // A new key, so that the texts stored under "k" cannot influence the result.
  t.RegisterComment("", "P", "k2", &c);
  EXPECT_EQ(t.GetComment("P|k2"), cms::Comment("own summary", "own description"));
}

TEST(CommentTracker, UnknownSourceAndOddIds) {
  cms::CommentTracker t;
  auto c = Texts("s", "d");
  EXPECT_EQ(t.RegisterComment("elsewhere", "P", "k", &c), "");
  EXPECT_EQ(t.GetComment("P|k"), cms::Comment());
  EXPECT_EQ(t.GetComment("no bar at all"), cms::Comment());
  // The key is everything after the first "|".
  EXPECT_EQ(t.RegisterComment("", "P", "a|b", &c), "P|a|b");
  EXPECT_EQ(t.GetComment("P|a|b"), cms::Comment("s", "d"));
}

// Eight threads take the four sources by i % 4, so two threads write each slot of each of the 200
// shared keys.
TEST(CommentTracker, ConcurrentRegistrationsAreNotLost) {
  cms::CommentTracker t;
  constexpr int kThreads = 8;
  constexpr int kKeys = 200;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&t, i] {
      const char* sources[] = {"", "suggest", "openapi", "builtin"};
      for (int k = 0; k < kKeys; ++k) {
        auto c = Texts(std::string(sources[i % 4]) + "-s", std::string(sources[i % 4]) + "-d");
        t.RegisterComment(sources[i % 4], "Shared", "key" + std::to_string(k), &c);
        // The thread has just stored text under this key, so the result is not empty and cutting
        // two characters cannot underflow. The rest is the source name: "suggest-s" and
        // "suggest-d" both leave "suggest".
        auto got = t.GetComment("Shared|key" + std::to_string(k));
        // Never one text of an update without the other.
        ASSERT_EQ(got.Summary.substr(0, got.Summary.size() - 2), got.Description.substr(0, got.Description.size() - 2));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int k = 0; k < kKeys; ++k) {
    // Once all threads have joined, every source has text for each key, so the own comment wins;
    // its source name is empty, which leaves "-s" and "-d".
    EXPECT_EQ(t.GetComment("Shared|key" + std::to_string(k)), cms::Comment("-s", "-d"));
  }
}
