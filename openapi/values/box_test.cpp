#include "openapi/values/box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/hashing/hashing.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/node_ref.h"
#include "openapi/marshaller/writer.h"
#include "support/reflect/reflect.h"

namespace box_tests {

namespace m = openapi::marshaller;
namespace rf = support::reflect;
using openapi::values::Box;

// A core model with a text, an integer and a list of texts, and two high-level models over it:
// one holding the values in boxes, one in std::optional. Both must read, write and hash alike.
namespace core {
struct Limits : m::CoreModel {
  m::Node<std::string> Name;
  m::NodeRef<m::Node<std::shared_ptr<std::string>>> Title;
  m::NodeRef<m::Node<std::shared_ptr<std::int64_t>>> Max;
  m::NodeRef<m::Node<std::shared_ptr<double>>> Step;
  m::NodeRef<m::Node<std::vector<m::Node<std::string>>>> Tags;
};
VANTOREL_DECLARE(Limits);
VANTOREL_RECORD(Limits, "box_tests.core.Limits", VANTOREL_BASE(m::CoreModel, "model:limits"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(Title, R"(key:"title")"),
                VANTOREL_FIELD(Max, R"(key:"max")"), VANTOREL_FIELD(Step, R"(key:"step")"),
                VANTOREL_FIELD(Tags, R"(key:"tags")"));
}  // namespace core

struct Boxed : m::Model<core::Limits> {
  std::string Name;
  Box<std::string> Title;
  Box<std::int64_t> Max;
  Box<double> Step;
  Box<std::vector<std::string>> Tags;
};
VANTOREL_DECLARE(Boxed);
VANTOREL_RECORD(Boxed, "box_tests.Boxed", VANTOREL_BASE(m::Model<core::Limits>, ""), VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(Title, R"(key:"title")"), VANTOREL_FIELD(Max, R"(key:"max")"),
                VANTOREL_FIELD(Step, R"(key:"step")"), VANTOREL_FIELD(Tags, R"(key:"tags")"));

struct Plain : m::Model<core::Limits> {
  std::string Name;
  std::optional<std::string> Title;
  std::optional<std::int64_t> Max;
  std::optional<double> Step;
  std::optional<std::vector<std::string>> Tags;
};
VANTOREL_DECLARE(Plain);
VANTOREL_RECORD(Plain, "box_tests.Plain", VANTOREL_BASE(m::Model<core::Limits>, ""), VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(Title, R"(key:"title")"), VANTOREL_FIELD(Max, R"(key:"max")"),
                VANTOREL_FIELD(Step, R"(key:"step")"), VANTOREL_FIELD(Tags, R"(key:"tags")"));

static_assert(sizeof(Box<std::string>) == sizeof(void*));
static_assert(sizeof(Box<std::vector<std::string>>) == sizeof(void*));

TEST(BoxTest, CopiesAreDeepAndIndependent) {
  Box<std::string> a = std::string("pet");
  Box<std::string> b = a;
  ASSERT_TRUE(b.has_value());
  EXPECT_NE(a.get(), b.get());
  *b += "s";
  EXPECT_EQ(*a, "pet");
  EXPECT_EQ(*b, "pets");

  // Copy-assignment into a present box assigns the value in place, into an absent one makes it,
  // and from an absent one empties.
  std::string* kept = b.get();
  b = a;
  EXPECT_EQ(b.get(), kept);
  EXPECT_EQ(*b, "pet");
  Box<std::string> none;
  none = a;
  EXPECT_EQ(*none, "pet");
  EXPECT_NE(none.get(), a.get());
  none = Box<std::string>();
  EXPECT_FALSE(none);
  a = a;  // self-assignment keeps the value
  EXPECT_EQ(*a, "pet");

  // Lists copy their elements too.
  Box<std::vector<std::string>> list = std::vector<std::string>{"a", "b"};
  auto other = list;
  other->push_back("c");
  EXPECT_EQ(list->size(), 2u);
  EXPECT_EQ(other->size(), 3u);
}

TEST(BoxTest, MovesTheValueAndEmptiesTheSource) {
  Box<std::string> a = std::string(100, 'x');
  std::string* at = a.get();
  Box<std::string> b = std::move(a);
  EXPECT_FALSE(a.has_value());  // NOLINT(bugprone-use-after-move): moving leaves the source empty
  EXPECT_EQ(b.get(), at);
  Box<std::string> c = std::string("old");
  c = std::move(b);
  EXPECT_EQ(c.get(), at);
  EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move)
  swap(b, c);
  EXPECT_EQ(b.get(), at);
  EXPECT_FALSE(c);
}

TEST(BoxTest, TheOptionalOperations) {
  Box<std::int64_t> n;
  EXPECT_FALSE(n.has_value());
  EXPECT_FALSE(static_cast<bool>(n));
  EXPECT_EQ(n.get(), nullptr);
  EXPECT_EQ(n.value_or(7), 7);
  EXPECT_THROW((void)n.value(), std::bad_optional_access);
  n = 3;
  EXPECT_EQ(n.value(), 3);
  EXPECT_EQ(n.value_or(7), 3);
  n.emplace(4);
  EXPECT_EQ(*n, 4);
  n = std::nullopt;
  EXPECT_FALSE(n);
  n.emplace();
  EXPECT_EQ(*n, 0);
  n.reset();
  EXPECT_FALSE(n);
  n.reset();  // twice is harmless

  Box<std::string> s;
  s = "text";  // a value of another type that converts
  EXPECT_EQ(s->size(), 4u);
  EXPECT_EQ(std::move(s).value_or("none"), "text");
  Box<std::string> empty;
  EXPECT_EQ(empty.value_or("none"), "none");

  // From and to std::optional.
  Box<std::string> fromOpt = std::optional<std::string>("x");
  EXPECT_EQ(*fromOpt, "x");
  fromOpt = std::optional<std::string>();
  EXPECT_FALSE(fromOpt);
  fromOpt = std::optional<std::string>("y");
  EXPECT_EQ(fromOpt.to_optional(), std::optional<std::string>("y"));
  EXPECT_EQ(Box<std::string>().to_optional(), std::nullopt);
  Box<bool> flag = std::optional<bool>(false);  // the optional's value, not its presence
  ASSERT_TRUE(flag);
  EXPECT_FALSE(*flag);
}

TEST(BoxTest, ComparesAsOptionalsDo) {
  const Box<std::string> none, a = std::string("a"), a2 = std::string("a"), b = std::string("b");
  struct Case {
    const Box<std::string>& x;
    const Box<std::string>& y;
    bool equal;
  };
  for (const Case& c : {Case{none, none, true}, Case{none, a, false}, Case{a, none, false}, Case{a, a2, true},
                        Case{a, b, false}}) {
    EXPECT_EQ(c.x == c.y, c.equal);
    EXPECT_EQ(c.x != c.y, !c.equal);
    EXPECT_EQ(c.x == c.y.to_optional(), c.equal);
    EXPECT_EQ(c.x.to_optional() == c.y.to_optional(), c.equal);  // the reference behaviour
  }
  EXPECT_TRUE(none == std::nullopt);
  EXPECT_TRUE(std::nullopt == none);
  EXPECT_FALSE(a == std::nullopt);
  EXPECT_TRUE(a != std::nullopt);
  EXPECT_TRUE(a == "a");
  EXPECT_TRUE("a" == a);
  EXPECT_TRUE(a != "b");
  EXPECT_FALSE(none == "");
  EXPECT_TRUE(none != "");

  // A NaN equals nothing, itself included, as in std::optional<double>.
  const Box<double> nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan == Box<double>(nan));
}

TEST(BoxTest, CarvedAndHeapValuesMixFreely) {
  Box<std::string> carved, copy;
  {
    const rf::CarveScope scope;
    carved = std::string(64, 'c');
    Box<std::int64_t> dropped = 5;  // released inside the scope
  }
  copy = carved;  // a heap copy of a carved value
  EXPECT_EQ(*copy, *carved);
  carved.reset();
  EXPECT_EQ(*copy, std::string(64, 'c'));
  {
    const rf::CarveScope scope;
    Box<std::string> inner = copy;  // a carved copy of a heap value, outliving nothing
    copy = inner;
  }
  EXPECT_EQ(*copy, std::string(64, 'c'));
}

// The reflection layer sees a box exactly as the std::optional of the same value.
TEST(BoxTest, ReflectsAsAnOptional) {
  const rf::TypeInfo& boxed = rf::TypeOf<Box<std::string>>();
  const rf::TypeInfo& plain = rf::TypeOf<std::optional<std::string>>();
  EXPECT_EQ(boxed.Kind(), rf::Kind::Optional);
  EXPECT_EQ(boxed.Name(), plain.Name());
  EXPECT_EQ(boxed.Elem(), plain.Elem());
  EXPECT_EQ(boxed.Size(), sizeof(void*));
  EXPECT_TRUE(boxed.Comparable());
  ASSERT_NE(boxed.optional_ops(), nullptr);
  EXPECT_TRUE(boxed.optional_ops()->owning);
  EXPECT_EQ(boxed.optional_ops()->adopt, nullptr);

  Box<std::string> b;
  const rf::AnyRef ref = rf::AnyRef::Of(b);
  EXPECT_TRUE(ref.IsNil());
  EXPECT_FALSE(ref.Elem().Valid());
  const rf::AnyRef made = ref.Emplace();
  ASSERT_TRUE(made.Valid());
  EXPECT_FALSE(made.SetText("hello"));
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*b, "hello");
  EXPECT_FALSE(ref.IsNil());
  EXPECT_EQ(ref.Elem().Text(), "hello");
  EXPECT_EQ(ref.Elem().Address(), b.get());

  // Copies through the description are deep; equality and hashing see the value.
  rf::AnyValue copy = rf::AnyValue::Zero(boxed);
  boxed.AssignValue(copy.Ref().Address(), &b);
  Box<std::string>& c = *copy.Ref().As<Box<std::string>>();
  EXPECT_NE(c.get(), b.get());
  EXPECT_TRUE(rf::DeepEqual(rf::AnyRef::Of(b), copy.Ref()));
  *c = "other";
  EXPECT_EQ(*b, "hello");
  EXPECT_FALSE(boxed.Equal(&b, &c));
  EXPECT_FALSE(rf::DeepEqual(rf::AnyRef::Of(b), copy.Ref()));

  const std::optional<std::string> same = "hello";
  EXPECT_EQ(openapi::hashing::Hash(b), openapi::hashing::Hash(same));
  EXPECT_EQ(openapi::hashing::Hash(Box<std::string>()), openapi::hashing::Hash(std::optional<std::string>()));

  ref.Reset();
  EXPECT_FALSE(b.has_value());
  EXPECT_TRUE(ref.IsNil());
}

// Reading, writing back and hashing a model whose optional fields are boxes gives what the same
// model with std::optional fields gives.
TEST(BoxTest, ModelsReadWriteAndHashAsWithOptionals) {
  const std::string yaml = "name: n\ntitle: Limits\nmax: 10\nstep: 0.5\ntags:\n  - a\n  - b\n";
  Boxed boxed;
  Plain plain;
  ASSERT_TRUE(m::UnmarshalBytes(support::Context(), yaml, rf::AnyRef::Of(boxed)).has_value());
  ASSERT_TRUE(m::UnmarshalBytes(support::Context(), yaml, rf::AnyRef::Of(plain)).has_value());
  EXPECT_EQ(boxed.Name, "n");
  EXPECT_EQ(boxed.Title, plain.Title);
  EXPECT_EQ(boxed.Max, plain.Max);
  EXPECT_EQ(boxed.Max, 10);
  EXPECT_EQ(boxed.Step, 0.5);
  ASSERT_TRUE(boxed.Tags);
  EXPECT_EQ(*boxed.Tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(openapi::hashing::Hash(boxed.Title), openapi::hashing::Hash(plain.Title));
  EXPECT_EQ(openapi::hashing::Hash(boxed.Tags), openapi::hashing::Hash(plain.Tags));

  // An absent keyword leaves the box empty.
  Boxed sparse;
  ASSERT_TRUE(m::UnmarshalBytes(support::Context(), "name: only\n", rf::AnyRef::Of(sparse)).has_value());
  EXPECT_FALSE(sparse.Title);
  EXPECT_FALSE(sparse.Max);
  EXPECT_FALSE(sparse.Tags);

  // Edits are written back alike: a changed value, a removed one, an added one.
  boxed.Title = "Edited";
  boxed.Max.reset();
  boxed.Tags->push_back("c");
  plain.Title = "Edited";
  plain.Max.reset();
  plain.Tags->push_back("c");
  std::ostringstream a, b;
  ASSERT_FALSE(m::Marshal(support::Context(), rf::AnyRef::Of(boxed), a));
  ASSERT_FALSE(m::Marshal(support::Context(), rf::AnyRef::Of(plain), b));
  EXPECT_EQ(a.str(), b.str());
  EXPECT_EQ(a.str(), "name: n\ntitle: Edited\nstep: 0.5\ntags:\n  - a\n  - b\n  - c\n");

  sparse.Max = 3;
  std::ostringstream added;
  ASSERT_FALSE(m::Marshal(support::Context(), rf::AnyRef::Of(sparse), added));
  EXPECT_EQ(added.str(), "name: only\nmax: 3\n");

  // A copy of a loaded model is independent of it.
  Boxed copy = boxed;
  *copy.Title = "Copy";
  EXPECT_EQ(*boxed.Title, "Edited");
}

}  // namespace box_tests
