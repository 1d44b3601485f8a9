#include "openapi/walk/locations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace openapi::walk {
namespace {

using Loc = Locations<int>;
using Ctx = LocationContext<int>;

Ctx Field(std::string_view f) { return Ctx{0, f, std::nullopt, std::nullopt}; }
Ctx Key(std::string_view f, std::string_view k) { return Ctx{0, f, k, std::nullopt}; }
Ctx Index(std::string_view f, int i) { return Ctx{0, f, std::nullopt, i}; }

TEST(LocationsTest, Queries) {
  struct Case {
    std::vector<Ctx> steps;
    std::string pointer;
    std::string parentKey;
    bool underPaths;
  };
  const std::vector<Case> cases = {
      {{}, "/", "", false},
      {{Key("paths", "/users"), Key("", "get")}, "/paths/~1users/get", "get", true},
      {{Key("paths", "/users")}, "/paths/~1users", "/users", false},
      {{Field("paths")}, "/paths", "", true},
      {{Index("tags", 0), Field("externalDocs")}, "/tags/0/externalDocs", "", false},
      {{Index("tags", 1), Field("")}, "/tags/1", "", false},
      {{Field("")}, "/", "", false},
      {{Key("", "a~b/c")}, "/a~0b~1c", "a~b/c", false},
      {{Index("", 2)}, "/2", "", false},
      {{Index("paths", 3), Index("", 4)}, "/paths/3/4", "", true},
      // An empty key is a token of its own, first or not, so distinct locations never share
      // a pointer.
      {{Key("", ""), Key("", "get")}, "//get", "get", false},
      {{Key("", "get")}, "/get", "get", false},
      {{Key("paths", ""), Key("", "get")}, "/paths//get", "get", true},
  };
  for (const Case& c : cases) {
    const Loc loc = Loc::Of(c.steps);
    SCOPED_TRACE(c.pointer);
    EXPECT_EQ(loc.size(), c.steps.size());
    EXPECT_EQ(loc.ToJSONPointer(), c.pointer);
    EXPECT_EQ(loc.ParentKey(), c.parentKey);
    EXPECT_EQ(loc.IsParent("paths"), c.underPaths);
  }
}

TEST(LocationsTest, AppendSharesThePrefixAndLeavesTheOriginal) {
  std::string key = "/pets";
  const Loc base = Loc::Of({Field("paths")});
  const Loc child = base.Append(Key("", key));
  const Loc other = base.Append(Key("", "/users"));
  key = "changed";  // texts are copied
  EXPECT_EQ(base.ToJSONPointer(), "/paths");
  EXPECT_EQ(child.ToJSONPointer(), "/paths/~1pets");
  EXPECT_EQ(other.ToJSONPointer(), "/paths/~1users");
  EXPECT_EQ(child.Parent().Tail(), base.Tail());
  EXPECT_EQ(child[0].ParentField, "paths");
  ASSERT_EQ(child.Contexts().size(), 2u);
  EXPECT_EQ(*child.Contexts()[1].ParentKey, "/pets");

  // A long chain made one step at a time stays cheap to extend and to turn into a pointer.
  Loc deep = base;
  for (int i = 0; i < 20000; ++i) deep = deep.Append(Index("allOf", i % 7));
  EXPECT_EQ(deep.size(), 20001u);
  EXPECT_EQ(deep.ToJSONPointer().substr(0, 20), "/paths/allOf/0/allOf");
}

TEST(LocationsTest, ArenaOutlivesTheFirstHolder) {
  Loc kept;
  {
    auto arena = std::make_shared<Arena>();
    const auto* root = arena->New<LocationNode<int>>(Field("components"), nullptr, 1u);
    const auto* leaf = arena->New<LocationNode<int>>(Key("schemas", arena->Copy("Pet")), root, 2u);
    // Many nodes, so that the arena grows past its first chunk.
    for (int i = 0; i < 10000; ++i) arena->New<LocationNode<int>>(Index("x", i), leaf, 3u);
    kept = Loc(arena, leaf);
  }
  EXPECT_EQ(kept.ToJSONPointer(), "/components/schemas/Pet");
}

// A rewind gives back what was made after the mark, chunks and all, and keeps what came before.
TEST(LocationsTest, RewindReusesWhatFollowsTheMark) {
  auto arena = std::make_shared<Arena>();
  const auto* root = arena->New<LocationNode<int>>(Key("paths", arena->Copy("/pets")), nullptr, 1u);
  const Arena::Mark mark = arena->Here();
  std::vector<const void*> first;
  for (int round = 0; round < 2; ++round) {
    std::vector<const void*> made;
    // Far past the first chunk, so that the second round runs on the chunks the first one left.
    for (int i = 0; i < 20000; ++i) made.push_back(arena->New<LocationNode<int>>(Index("x", i), root, 2u));
    if (round == 0) first = made;
    else EXPECT_EQ(made, first) << "the second round reuses the first round's memory";
    arena->Rewind(mark);
  }
  EXPECT_EQ(Loc(arena, root).ToJSONPointer(), "/paths/~1pets");
}

}  // namespace
}  // namespace openapi::walk
