/*
 * Checks both either-value layers: core ones read from YAML text, high-level ones set by hand or
 * populated from a core, and a small two-key model that is loaded, edited and written back. `Read`
 * serves the tests that need a single reading, while `ReadBothWays` reads one text directly and
 * through an alias and holds the two outcomes against each other. The last tests go through
 * `Bounds`, whose core half keeps the nodes and whose high-level half keeps the values that are
 * edited. Messages are mostly compared word for word, so a change of wording in the model layer
 * shows up here.
 */
#include "openapi/values/either_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/marshaller/writer.h"
#include "openapi/validation/validation.h"
#include "support/yaml/yaml.h"

namespace either_tests {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace v = openapi::values;
namespace vc = openapi::values::core;
namespace val = openapi::validation;
namespace rf = support::reflect;
namespace y = support::yaml;
using y::NodePtr;

// A high-level instance over texts for the `type` keyword, for these tests (the document model's
// own one holds schema type names).
using Types = v::EitherValue<std::vector<std::string>, vc::TypeList, std::string, std::string>;

// A core model without its model name: reading a mapping into it is a hard error.
struct Unnamed : m::CoreModel {
  m::Node<std::string> Name;
};
// The empty tag on the base is where the model name is left out; `core::Bounds` below carries
// `model:bounds` in the same place.
VANTOREL_RECORD(Unnamed, "either_tests.Unnamed", VANTOREL_BASE(m::CoreModel, ""), VANTOREL_FIELD(Name, "key:name"));

namespace core {
// The core half of the test model. Each key holds its either-value by shared reference inside a
// property node, so a test can reach both the property's `ValueNode` and the either-value's own
// `RootNode`.
struct Bounds : m::CoreModel {
  m::Node<std::shared_ptr<vc::BoolOrNumber>> Minimum;
  m::Node<std::shared_ptr<vc::TypesOrType>> Type;
  std::shared_ptr<openapi::extensions::CoreMap> Extensions;
};
VANTOREL_RECORD(Bounds, "core.Bounds", VANTOREL_BASE(m::CoreModel, "model:bounds"), VANTOREL_FIELD(Minimum, "key:minimum"),
                VANTOREL_FIELD(Type, "key:type"), VANTOREL_FIELD(Extensions, "key:extensions"));
}  // namespace core

// The high-level half, which the tests edit. Its fields carry the same names as those of
// `core::Bounds`, and the YAML keys are declared on the core record alone.
struct Bounds : m::Model<core::Bounds> {
  std::shared_ptr<v::BoolOrNumber> Minimum;
  std::shared_ptr<Types> Type;
  std::shared_ptr<openapi::extensions::Extensions> Extensions;
};
VANTOREL_RECORD(Bounds, "either_tests.Bounds", VANTOREL_BASE(m::Model<core::Bounds>, ""), VANTOREL_FIELD(Minimum, ""),
                VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(Extensions, ""));

// Returns the top value rather than the document node around it, hence `Content[0]`. A text that
// does not parse records a test failure and gives null, and the calling test runs on.
NodePtr Parse(std::string_view text) {
  auto doc = y::Parse(text);
  EXPECT_TRUE(doc.has_value());
  return doc ? (*doc)->Content[0] : nullptr;
}

// `parent` matters beyond the messages: the right side is tried only for a mismatch that carries
// this very name. The default suits the boolean-or-number tests; the others pass their own.
template <class E>
m::ReadResult Read(E& e, std::string_view text, std::string_view parent = "exclusiveMinimum") {
  return m::UnmarshalCore(support::Context(), parent, Parse(text), e);
}

TEST(EitherValue, ReadsTheSideThatFits) {
  vc::BoolOrNumber flag, number;
  auto f = Read(flag, "true");
  ASSERT_TRUE(f && f->empty());
  EXPECT_TRUE(flag.IsLeft);
  EXPECT_FALSE(flag.IsRight);
  EXPECT_TRUE(flag.Left.Value);
  // 3.5 is no boolean, so the left attempt reports a mismatch of `exclusiveMinimum` itself and the
  // number side is tried. The left mismatch must then be dropped, which is why the findings are
  // expected to be empty.
  auto n = Read(number, "3.5");
  ASSERT_TRUE(n && n->empty()) << (n ? "" : n.error().Message());
  EXPECT_TRUE(number.IsRight);
  EXPECT_EQ(number.Right.Value, 3.5);
  EXPECT_EQ(number.RootNode->Value, "3.5");

  vc::TypesOrType list, single;
  // The quotes keep 'null' a text; a bare null would be the YAML null value instead of a type
  // name.
  ASSERT_TRUE(Read(list, "[string, 'null']", "type").has_value());
  EXPECT_TRUE(list.IsLeft);
  ASSERT_EQ(list.Left.Value.size(), 2u);
  EXPECT_EQ(list.Left.Value[1].Value, "null");
  ASSERT_TRUE(Read(single, "string", "type").has_value());
  EXPECT_TRUE(single.IsRight);
  EXPECT_EQ(single.Right.Value, "string");

  // Navigation goes on into the side that was read.
  auto r = m::UnmarshalCore(support::Context(), "type", Parse("[a, b]"), list);
  ASSERT_TRUE(r.has_value());
  // `list` already held `string` and `null` from the read above, so finding `b` at index 1 also
  // shows that a second read into the same value replaces the earlier names.
  auto target = openapi::jsonpointer::GetTarget(rf::AnyRef::Of(list), openapi::jsonpointer::JSONPointer("/1"));
  ASSERT_TRUE(target.has_value()) << target.error().Message();
  EXPECT_EQ(target->As<m::Node<std::string>>()->Value, "b");
}

// The findings of a read as texts, without their positions: the either-value's own finding
// points at the node it was given, which differs between a node and an alias of it.
std::vector<std::string> Texts(const m::ReadResult& r) {
  std::vector<std::string> out;
  // A hard error becomes a single marked text, so comparing two results also tells a hard error
  // from a list of findings.
  if (!r) return std::vector<std::string>{"hard error: " + r.error().Message()};
  for (const auto& f : *r) {
    const std::string text = f.Message();
    // Cuts a leading position: `[1:1] error validation-type-mismatch ...` becomes `error
    // validation-type-mismatch ...`. A text that does not start with a bracket is kept whole.
    out.push_back(text.starts_with("[") ? text.substr(text.find("] ") + 2) : text);
  }
  return out;
}

// An either-value `E` read twice from `text` (as `a: &x <text>` / `b: *x`): `fast` from the
// node itself, which the document reader settles where it can, and `full` through the alias,
// which the either-value's own reader reads. What every reading shares is checked here: the
// same findings and the same side, and the node recorded as the value's and the side's.
template <class E>
struct BothWays {
  // The anchored node itself, kept so that callers can compare recorded nodes with it.
  NodePtr plain;
  E fast, full;
};
// Gives null, with a failure recorded, when the text does not parse, so callers test the pointer
// before using it. Findings and flags are compared here; values are left to the caller, as they
// depend on `E`.
template <class E>
std::unique_ptr<BothWays<E>> ReadBothWays(const std::string& text, std::string_view parent) {
  auto doc = y::Parse("a: &x " + text + "\nb: *x\n");
  if (!doc) {
    ADD_FAILURE() << text << ": " << doc.error().Message();
    return nullptr;
  }
  // A mapping's `Content` alternates keys and values: 0 is `a`, 1 the anchored value, 2 is `b` and
  // 3 the alias.
  const NodePtr top = (*doc)->Content[0];
  const NodePtr alias = top->Content[3];
  EXPECT_EQ(alias->Kind, y::Kind::Alias) << text;
  auto both = std::make_unique<BothWays<E>>();
  both->plain = top->Content[1];
  const auto a = m::UnmarshalCore(support::Context(), parent, both->plain, both->fast);
  const auto b = m::UnmarshalCore(support::Context(), parent, alias, both->full);
  EXPECT_EQ(Texts(a), Texts(b)) << text;
  const E& fast = both->fast;
  EXPECT_EQ(fast.IsLeft, both->full.IsLeft) << text;
  EXPECT_EQ(fast.IsRight, both->full.IsRight) << text;
  // Expected without a condition, so the root node must be recorded even when neither side fits,
  // as for `text` read as a boolean or a number. The side's own `ValueNode` is checked only for
  // the side that was read.
  EXPECT_EQ(fast.RootNode, both->plain) << text;
  if (fast.IsLeft) {
    EXPECT_EQ(fast.Left.ValueNode, both->plain) << text;
  }
  if (fast.IsRight) {
    EXPECT_EQ(fast.Right.ValueNode, both->plain) << text;
  }
  return both;
}

// A plain scalar is read at once when a scalar side fits it; reached through an alias the same
// scalar takes the full read. Both give the same side, value, presence and findings.
TEST(EitherValue, ScalarsReadAtOnceAsByTheFullRead) {
  // Mixes plain, quoted, tagged, overflowing and empty spellings, several of which fit neither
  // side of a boolean or number. The test does not say what each one reads as, only that both ways
  // agree. The empty entry yields `a: &x`, an anchored node without content.
  const std::vector<std::string> scalars = {"true",  "False", "3.5",  "7",     "+7",    "-0",   "1e400", "0x1F",
                                            "yes",   "~",     "null", "\"4\"", "'true'", "!!str 5", "!!float 2",
                                            "text",  ".inf",  "",     "1_000", "!!bool maybe"};
  for (const std::string& scalar : scalars) {
    if (const auto e = ReadBothWays<vc::BoolOrNumber>(scalar, "minimum")) {
      EXPECT_EQ(e->fast.Left.Value, e->full.Left.Value) << scalar;
      EXPECT_EQ(e->fast.Left.Present, e->full.Left.Present) << scalar;
      EXPECT_EQ(e->fast.Right.Present, e->full.Right.Present) << scalar;
      // NaN is unequal to itself, so comparing two NaN readings would fail although they agree.
      // Only `full` is tested, so a NaN that turns up in `fast` alone still fails the comparison.
      if (!std::isnan(e->full.Right.Value)) {
        EXPECT_EQ(e->fast.Right.Value, e->full.Right.Value) << scalar;
      }
    }
    // The same spellings against a list or a text: a scalar is no list, so it is the text side
    // that has a value to compare.
    if (const auto e = ReadBothWays<vc::TypesOrType>(scalar, "type")) {
      EXPECT_EQ(e->fast.Right.Value, e->full.Right.Value) << scalar;
      EXPECT_EQ(e->fast.Right.Present, e->full.Right.Present) << scalar;
    }
  }
}

// The document reader settles the usual readings of an either-value itself; through an alias
// the value is read by the either-value's own reader. Mappings and sequences, fitting the left
// side, ruled out for it, or giving findings inside it or of its own, read the same both ways.
TEST(EitherValue, CollectionsReadByTheDocumentReaderAsByTheOwnReader) {
  // In order: a mapping that fits, a title of the wrong shape, no title, a version of the wrong
  // shape beside an extension key, a sequence in place of a mapping, a custom tag, and a repeated
  // key.
  const std::vector<std::string> infos = {"{title: T, version: '1'}", "{title: [1, 2], version: '1'}",
                                          "{version: '1'}",           "{title: T, version: {a: 1}, x-y: 1}",
                                          "[1, 2]",                   "!custom {title: T, version: '1'}",
                                          "{title: T, title: U, version: '1'}"};
  for (const std::string& text : infos) {
    const auto e = ReadBothWays<vc::EitherValue<tm::core::Info, bool>>(text, "schema");
    if (!e) continue;
    // The left records are compared whichever side was read, so what a failed left attempt leaves
    // behind, as for `[1, 2]`, has to agree as well.
    const tm::core::Info &fast = e->fast.Left.Value, &full = e->full.Left.Value;
    EXPECT_EQ(e->fast.Left.Present, e->full.Left.Present) << text;
    EXPECT_EQ(fast.Title.Value, full.Title.Value) << text;
    EXPECT_EQ(fast.GetValid(), full.GetValid()) << text;
    EXPECT_EQ(fast.GetValidYaml(), full.GetValidYaml()) << text;
    if (e->fast.IsLeft) {
      EXPECT_EQ(fast.GetRootNode(), e->plain) << text;
    }
  }
  // Covers an empty list, a list with one element that is no text, a mapping that is neither list
  // nor text, and an explicitly tagged list.
  const std::vector<std::string> types = {"[string, 'null']", "[]", "[string, {a: 1}]", "{a: 1}", "!!seq [a]"};
  for (const std::string& text : types) {
    const auto e = ReadBothWays<vc::TypesOrType>(text, "type");
    if (!e) continue;
    const vc::TypeList &fast = e->fast.Left.Value, &full = e->full.Left.Value;
    // Must stop the test on a difference, because the loop below indexes both lists by the length
    // of `fast`.
    ASSERT_EQ(fast.size(), full.size()) << text;
    for (std::size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].Value, full[i].Value) << text;
      EXPECT_EQ(fast[i].Present, full[i].Present) << text;
    }
  }
}

TEST(EitherValue, BothSidesMismatchedMergeIntoOneFinding) {
  vc::BoolOrNumber e;
  // Parsed apart from the `Read` helper because the node is needed again below, where the finding
  // must point at this very node.
  NodePtr seq = Parse("[1, 2]");
  auto found = m::UnmarshalCore(support::Context(), "exclusiveMinimum", seq, e);
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 1u);
  const auto* finding = support::As<val::Error>((*found)[0]);
  ASSERT_NE(finding, nullptr);
  // Each side contributes its type name and, in brackets, the bare cause of its mismatch without
  // position, severity or rule. The names are those of `typeToName`, so a `double` appears as
  // `float64`.
  EXPECT_EQ(finding->UnderlyingError.Message(),
            "exclusiveMinimum failed to validate either bool [exclusiveMinimum expected `bool`, got `sequence`] or "
            "float64 [exclusiveMinimum expected `float64`, got `sequence`]");
  EXPECT_EQ(finding->Severity, val::SeverityError);
  EXPECT_EQ(finding->Rule, val::RuleValidationTypeMismatch);
  EXPECT_EQ(finding->Node, seq);
  // The merged finding must still be, or wrap, a type mismatch, since that is what
  // `hasTypeMismatchErrors` looks for.
  EXPECT_NE(support::As<val::TypeMismatchError>((*found)[0]), nullptr);
  EXPECT_FALSE(e.IsLeft || e.IsRight) << "a failed read sets neither side";
}

TEST(EitherValue, MismatchesInsideTheLeftSideStayWithIt) {
  vc::EitherValue<tm::core::Info, bool> e;
  // The mapping itself fits the left side; only `title` inside it has the wrong shape. The read
  // therefore counts as left and keeps the one finding, and the boolean side adds none.
  auto found = Read(e, "{title: [1, 2], version: '1'}", "schema");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(e.IsLeft);
  ASSERT_EQ(found->size(), 1u);
  const auto* tm_error = support::As<val::TypeMismatchError>((*found)[0]);
  ASSERT_NE(tm_error, nullptr);
  // The fallback rests on this difference: a mismatch that named `schema` as its parent would send
  // the read on to the boolean side.
  EXPECT_NE(tm_error->ParentName, "schema");

  vc::EitherValue<tm::core::Info, bool> flag;
  auto right = Read(flag, "true", "schema");
  ASSERT_TRUE(right.has_value());
  EXPECT_TRUE(right->empty()) << "only the matching side's findings are returned";
  EXPECT_TRUE(flag.IsRight && flag.Right.Value);
}

TEST(EitherValue, AHardErrorOnOneSideIsReportedWithTheOtherSidesFindings) {
  vc::EitherValue<Unnamed, bool> e;
  // The left attempt fails hard and the mapping is no boolean either, so the whole result is an
  // error instead of a list of findings, and its text has to carry both causes.
  auto found = Read(e, "{name: x}", "p");
  ASSERT_FALSE(found.has_value());
  const std::string text = found.error().Message();
  // The left type shows as `Unnamed`, its declared name `either_tests.Unnamed` without the
  // package.
  EXPECT_TRUE(text.starts_with("unable to marshal into either Unnamed or bool: ")) << text;
  EXPECT_NE(text.find("\nright type validation failed: [[1:1] error validation-type-mismatch p expected `bool`, got `object`]"),
            std::string::npos)
      << text;
  EXPECT_FALSE(e.IsLeft || e.IsRight);
}

TEST(EitherValue, Helpers) {
  // The least severe finding comes first, so picking the worst by position alone would give
  // `rule-w` and fail below.
  const support::Error direct = val::NewNodeError(val::SeverityWarning, "rule-w", val::NewTypeMismatchError("p", "w"), nullptr);
  const support::Error worse = val::NewNodeError(val::SeverityError, "rule-e", support::New("e"), nullptr);
  const support::Error second = val::NewNodeError(val::SeverityError, "rule-e2", support::New("e2"), nullptr);
  const support::Error child = val::NewNodeError(val::SeverityError, "rule-c", val::NewTypeMismatchError("q", "c"), nullptr);
  const std::vector<support::Error> all{direct, worse, second, child};
  // `worse` and `second` wrap no type mismatch and count as direct along with the mismatch of `p`;
  // only the mismatch of `q` is a child. That makes three and one.
  auto split = vc::filterChildErrors("p", all);
  ASSERT_EQ(split.direct.size(), 3u);
  ASSERT_EQ(split.child.size(), 1u);
  EXPECT_TRUE(vc::hasTypeMismatchErrors("p", all));
  EXPECT_FALSE(vc::hasTypeMismatchErrors("r", all));
  auto worst = vc::getWorstSeverityAndRule(split.direct);
  EXPECT_EQ(worst.severity, "error");
  EXPECT_EQ(worst.rule, "rule-e") << "the first of the most severe";
  // A plain error is no finding and has no severity or rule to offer, so the default rule is
  // returned.
  EXPECT_EQ(vc::getWorstSeverityAndRule(std::vector<support::Error>{support::New("plain")}).rule,
            "validation-type-mismatch");
  // The first error wraps a cause, so the cause's text `p w` is used without severity and rule;
  // the second wraps nothing and gives its own text.
  EXPECT_EQ(vc::getUnwrappedErrors(std::vector<support::Error>{direct, support::New("plain")}), "p w, plain");
  EXPECT_EQ(vc::typeToName(rf::TypeOf<bool>()), "bool");
  EXPECT_EQ(vc::typeToName(rf::TypeOf<double>()), "float64");
  EXPECT_EQ(vc::typeToName(rf::TypeOf<std::string>()), "string");
  EXPECT_EQ(vc::typeToName(rf::TypeOf<vc::TypeList>()), "sequence");
  EXPECT_EQ(vc::typeToName(rf::TypeOf<tm::core::Schema>()), "Schema");
  EXPECT_EQ(vc::typeToName(rf::TypeOf<std::shared_ptr<tm::core::Schema>>()), "");
}

TEST(EitherValue, HighLevelSidesEqualityAndNavigation) {
  v::BoolOrNumber three, three_point_zero, no_left, zero;
  three.Right = std::make_shared<double>(3);
  three_point_zero.Right = std::make_shared<double>(3.0);
  no_left.Left = std::make_shared<bool>(false);
  zero.Right = std::make_shared<double>(0);
  EXPECT_TRUE(three.IsEqual(&three_point_zero));
  // `IsEqual` compares the sides before the values, so false and 0 are never weighed against each
  // other.
  EXPECT_FALSE(no_left.IsEqual(&zero)) << "different sides";
  EXPECT_FALSE(v::LeftValue(&three));
  EXPECT_EQ(v::RightValue(&three), 3);
  // The template argument is spelled out because a bare `nullptr` gives the compiler nothing to
  // deduce it from.
  EXPECT_FALSE(v::IsLeft<v::BoolOrNumber>(nullptr));
  EXPECT_TRUE(v::IsEqual<v::BoolOrNumber>(nullptr, nullptr));
  EXPECT_FALSE(v::IsEqual<v::BoolOrNumber>(&three, nullptr));

  Types absent, empty;
  absent.Left = nullptr;
  empty.Left = std::make_shared<std::vector<std::string>>();
  // Neither has a right side, so both count as left. A list of texts has no `IsEqual` of its own,
  // so the emptiness test decides, and it takes a null reference and a reference to an empty list
  // alike.
  EXPECT_TRUE(absent.IsEqual(&empty)) << "an absent list equals an empty one";

  v::BoolOrNumber neither;
  EXPECT_TRUE(neither.IsLeft() && neither.IsRight());
  auto nav = neither.GetNavigableNode();
  ASSERT_FALSE(nav.has_value());
  EXPECT_EQ(nav.error().Message(), "EitherValue has no value set");
  vc::BoolOrNumber core;
  // With neither side set there is nothing to write, so syncing must return an error instead of a
  // node.
  auto synced = core.SyncChanges(support::Context(), rf::AnyRef::Of(neither), nullptr);
  ASSERT_FALSE(synced.has_value());
  EXPECT_EQ(synced.error().Message(), "EitherValue has neither Left nor Right set");
  int not_a_record = 0;
  EXPECT_EQ(core.SyncChanges(support::Context(), rf::AnyRef::Of(not_a_record), nullptr).error().Message(),
            "expected `struct`, got `int`");
  // An `int` is neither an optional nor a wrapped value, so nothing is unwrapped, the cast to the
  // core type gives null, and the error names the type that was expected.
  EXPECT_EQ(neither.PopulateWithContext(rf::AnyRef::Of(not_a_record), nullptr).Message(),
            "source is not an *core.EitherValue[bool, float64]");
}

// Scalar sides (a boolean, a number, a text, a named text read from a text) are copied into
// storage of the high-level value's own, whether the core comes shared or as a plain record, and
// populating one side empties the other; the high-level copy is independent of the core.
TEST(EitherValue, PopulatesScalarSidesIntoStorageOfItsOwn) {
  using Named = v::EitherValue<std::vector<tm::ParameterIn>, vc::TypeList, tm::ParameterIn, std::string>;
  // `shared` picks the way into `PopulateWithContext`: a shared pointer is recognised by its type
  // at once, while a plain record goes through the general cast.
  struct Case {
    std::string_view text;
    bool shared;
  };
  for (const Case& c : {Case{"true", true}, Case{"true", false}, Case{"2.5", true}, Case{"2.5", false}}) {
    SCOPED_TRACE(std::string(c.text) + (c.shared ? " shared" : " plain"));
    auto core = std::make_shared<vc::BoolOrNumber>();
    ASSERT_TRUE(Read(*core, c.text).has_value());
    v::BoolOrNumber e;
    // Both sides are filled beforehand, so the test can see that populating replaces one and
    // empties the other.
    e.Left = std::make_shared<bool>(false);
    e.Right = std::make_shared<double>(9);
    const rf::AnyRef source = c.shared ? rf::AnyRef::Of(core) : rf::AnyRef::Of(*core);
    ASSERT_FALSE(e.PopulateWithContext(source, nullptr));
    if (core->IsLeft) {
      ASSERT_TRUE(e.Left);
      EXPECT_FALSE(e.Right);
      EXPECT_TRUE(*e.Left);
      *e.Left = false;
      // The line above wrote false through the high-level reference; had the two shared storage,
      // the core would now read false too.
      EXPECT_TRUE(core->Left.Value) << "the core keeps its value";
    } else {
      ASSERT_TRUE(e.Right);
      EXPECT_FALSE(e.Left);
      EXPECT_EQ(*e.Right, 2.5);
      *e.Right = 1;
      EXPECT_EQ(core->Right.Value, 2.5);
    }
    const v::BoolOrNumber& read = e;  // the const form reads the core without copying it
    if (c.shared) EXPECT_EQ(read.GetCore(), core.get()) << "a shared core is shared";
    else EXPECT_NE(read.GetCore(), core.get()) << "a plain record is copied";
  }
  for (const bool shared : {true, false}) {
    auto core = std::make_shared<vc::TypesOrType>();
    ASSERT_TRUE(Read(*core, "query", "type").has_value());
    const rf::AnyRef source = shared ? rf::AnyRef::Of(core) : rf::AnyRef::Of(*core);
    // Starts with a list on the left, which has to be gone once the core's text has been populated
    // on the right.
    Types texts;
    texts.Left = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"x"});
    ASSERT_FALSE(texts.PopulateWithContext(source, nullptr));
    EXPECT_FALSE(texts.Left);
    ASSERT_TRUE(texts.Right);
    EXPECT_EQ(*texts.Right, "query");
    Named named;
    // The same core text populates a named text here: the types differ, so the side is built from
    // the text instead of assigned.
    ASSERT_FALSE(named.PopulateWithContext(source, nullptr));
    ASSERT_TRUE(named.Right);
    EXPECT_EQ(named.Right->str(), "query");
    *texts.Right = "path";
    EXPECT_EQ(core->Right.Value, "query");
  }
  // An empty shared core is no core either-value.
  std::shared_ptr<vc::BoolOrNumber> none;
  // The source has the usual shared type but points at nothing. Unwrapping stops at the null
  // reference, no core either-value is found, and the error is the one for a wrong type.
  v::BoolOrNumber e;
  EXPECT_EQ(e.PopulateWithContext(rf::AnyRef::Of(none), nullptr).Message(),
            "source is not an *core.EitherValue[bool, float64]");
}

// The `# low` comment is part of the test: it sits beside the value whose node is first kept and
// later replaced.
constexpr std::string_view kDocument = "minimum: 3 # low\ntype: [a, b]\n";

// Load, edit one side, sync and write: the node is kept for the same side and rebuilt for the
// other.
TEST(EitherValue, RoundTripThroughTheModelLayer) {
  Bounds b;
  auto found = m::UnmarshalBytes(support::Context(), kDocument, rf::AnyRef::Of(b));
  ASSERT_TRUE(found.has_value() && found->empty()) << (found ? "" : found.error().Message());
  ASSERT_TRUE(b.Minimum && b.Minimum->Right);
  EXPECT_EQ(*b.Minimum->Right, 3);
  EXPECT_FALSE(b.Minimum->Left);
  ASSERT_TRUE(b.Type && b.Type->Left);
  EXPECT_EQ(*b.Type->Left, (std::vector<std::string>{"a", "b"}));

  auto target = openapi::jsonpointer::GetTarget(rf::AnyRef::Of(b), openapi::jsonpointer::JSONPointer("/type/1"));
  ASSERT_TRUE(target.has_value()) << target.error().Message();
  // On the high-level side the pointer ends at a plain text, where the core navigation test above
  // ends at a property node.
  EXPECT_EQ(*target->As<std::string>(), "b");

  const NodePtr before = b.GetCore()->Minimum.ValueNode;
  *b.Minimum->Right = 4;
  // The edit changed only the high-level value; syncing carries it into the core and its node,
  // which the checks below look at.
  ASSERT_TRUE(m::Sync(support::Context(), rf::AnyRef::Of(b)).has_value());
  const NodePtr same = b.GetCore()->Minimum.Value->RootNode;
  EXPECT_EQ(same, before) << "the same side keeps its node";
  EXPECT_EQ(same->Value, "4");
  EXPECT_TRUE(b.GetCore()->Minimum.Value->IsRight);

  // Changing sides takes two steps, emptying the old reference and setting the new one, so that
  // exactly one side is set when the value is written.
  b.Minimum->Right.reset();
  b.Minimum->Left = std::make_shared<bool>(true);
  b.Type->Left.reset();
  b.Type->Right = std::make_shared<std::string>("string");
  std::ostringstream out;
  // No `Sync` comes before this, so `Marshal` itself has to bring the core up to date with the
  // edits.
  ASSERT_FALSE(m::Marshal(support::Context(), rf::AnyRef::Of(b), out));
  const NodePtr rebuilt = b.GetCore()->Minimum.Value->RootNode;
  EXPECT_NE(rebuilt, before) << "the other side gets a new node";
  EXPECT_TRUE(b.GetCore()->Minimum.Value->IsLeft);
  EXPECT_FALSE(b.GetCore()->Minimum.Value->IsRight);
  // `# low` is no longer written: the new node for `minimum` does not carry it over.
  EXPECT_EQ(out.str(), "minimum: true\ntype: string\n");
}

// A value that read as neither side is written back as it stands until a side is set in code,
// which then replaces its node.
TEST(EitherValue, ReadAsNeitherKeepsItsNodeUntilEdited) {
  // A sequence is neither boolean nor number, and a mapping is neither a list nor a text, so each
  // key gives one merged finding, two in all. These are findings, not a hard error, and the model
  // is still filled.
  constexpr std::string_view text = "minimum: [1, 2]\ntype: {a: 1}\n";
  const auto load = [&](Bounds& b) {
    auto found = m::UnmarshalBytes(support::Context(), text, rf::AnyRef::Of(b));
    ASSERT_TRUE(found.has_value()) << found.error().Message();
    EXPECT_EQ(found->size(), 2u);
  };
  // Uses `EXPECT` because the lambda returns a value, and the `ASSERT` macros work only where the
  // function returns nothing.
  const auto written = [](Bounds& b) {
    std::ostringstream out;
    EXPECT_FALSE(m::Marshal(support::Context(), rf::AnyRef::Of(b), out));
    return out.str();
  };
  Bounds b;
  load(b);
  // Compared with the source exactly, so the flow style of both values must survive as well.
  EXPECT_EQ(written(b), text);
  EXPECT_EQ(written(b), text) << "a second write too";

  Bounds right;
  load(right);
  *right.Minimum->Right = 5.5;
  // A core with neither flag set still populates the right side, which is why `Minimum->Right`
  // exists and the line above can write through it. Here the reference itself is replaced instead.
  right.Type->Right = std::make_shared<std::string>("string");
  EXPECT_EQ(written(right), "minimum: 5.5\ntype: string\n");

  Bounds left;
  load(left);
  // That same populated right side has to be emptied before the left one is set, or both would be
  // set at once.
  left.Minimum->Right.reset();
  left.Minimum->Left = std::make_shared<bool>(false);
  left.Type->Right.reset();
  left.Type->Left = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"x"});
  // The list comes out in block style because its node is built anew and takes nothing from the
  // flow mapping it replaces.
  EXPECT_EQ(written(left), "minimum: false\ntype:\n  - x\n");
}

}  // namespace either_tests
