/*
 * Exercises findings, the rule catalogue, type mismatch errors, the locating constructors, sorting
 * and the validation options. Small helpers make nodes and findings at chosen positions, and
 * TestCore and TestProperty play the model objects that the constructors query for a node. Most
 * expectations compare the full message text, which shows position, severity, rule, cause and
 * location at once; SameAs is used where the identity of an error matters. The options tests look
 * objects up by type and compare addresses to tell which of several registered objects won.
 */
#include "openapi/validation/validation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openapi/validation/options.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace validation = openapi::validation;
namespace yaml = support::yaml;

// Makes a detached node that carries a position and a kind but no text, which is enough for
// findings, since they read only the line and column.
yaml::NodePtr At(int line, int column) {
  auto n = std::make_shared<yaml::Node>();
  n->Kind = yaml::Kind::Scalar;
  n->Line = line;
  n->Column = column;
  return n;
}

// The cause is a plain error made from the text. A non-empty location goes through
// WithDocumentLocation, so such a finding is the relabelled copy and not the one first built.
support::Error Finding(validation::Severity sev, std::string_view rule, std::string cause, yaml::NodePtr node,
                       std::string location = {}) {
  support::Error e = validation::NewNodeError(std::move(sev), rule, support::New(std::move(cause)), std::move(node));
  return location.empty() ? e : validation::WithDocumentLocation(e, std::move(location));
}

// Returns -100 when there is no finding, which keeps that case apart from the -1 of a finding
// without a node.
int LineOf(const support::Error& e) {
  const auto* f = support::As<validation::Error>(e);
  return f ? f->GetLineNumber() : -100;
}

TEST(Severity, RankComparesTheWholeTextExactly) {
  // The last four texts differ from the known ones by case, by being empty or by a trailing space,
  // and all rank 2 like "error".
  struct Case {
    const char* text;
    int rank;
  } cases[] = {{"error", 2}, {"warning", 1}, {"hint", 0}, {"Error", 2}, {"", 2}, {"Hint", 2}, {"warning ", 2}};
  // c.text is a pointer and not an array, so this picks the run-time constructor that stores the
  // text in the process-wide set.
  for (const Case& c : cases) EXPECT_EQ(validation::Severity(c.text).Rank(), c.rank) << '"' << c.text << '"';
  EXPECT_EQ(validation::SeverityWarning.String(), "warning");
  // A severity made from a text at run time outlives that text and equals the constant.
  std::optional<validation::Severity> read;
  {
    // This string is destroyed at the end of the block while the severity is read after it, so the
    // checks below hold only if the severity views its own stored copy.
    std::string fromConfig = "warn";
    fromConfig += "ing";
    read.emplace(fromConfig);
  }
  // One side views the stored text and the other a literal; equality compares characters, not
  // addresses.
  EXPECT_EQ(*read, validation::SeverityWarning);
  EXPECT_EQ(read->String(), "warning");
}

TEST(Finding, TextNamesPlaceSeverityRuleAndCause) {
  support::Error cause = support::New("`parameter.name` is required");
  support::Error e = validation::NewNodeError(validation::SeverityError, validation::RuleValidationRequiredField,
                                              cause, At(3, 3));
  EXPECT_EQ(e.Message(), "[3:3] error validation-required-field `parameter.name` is required");
  // The cause stays reachable through the chain, and the finding through As.
  EXPECT_TRUE(support::Is(e, cause));
  const auto* f = support::As<validation::Error>(e);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetLineNumber(), 3);
  EXPECT_EQ(f->GetColumnNumber(), 3);
  EXPECT_EQ(f->GetSeverity(), validation::SeverityError);
  // Checks identity and not just equal text: wrapping must keep the very cause that was passed in.
  EXPECT_TRUE(f->Unwrap().SameAs(cause));
  EXPECT_FALSE(f->Fix);

  // A null node is a legal input; both coordinates then read -1.
  support::Error nowhere = Finding(validation::SeverityHint, "x-rule", "why", nullptr);
  EXPECT_EQ(nowhere.Message(), "[-1:-1] hint x-rule why");
  EXPECT_EQ(support::As<validation::Error>(nowhere)->GetLineNumber(), -1);
  EXPECT_EQ(support::As<validation::Error>(nowhere)->GetColumnNumber(), -1);

  support::Error external = Finding(validation::SeverityWarning, "r", "c", At(1, 2), "schemas/pet.yaml");
  EXPECT_EQ(external.Message(), "[1:2] warning r c (document: schemas/pet.yaml)");
  EXPECT_EQ(support::As<validation::Error>(external)->GetDocumentLocation(), "schemas/pet.yaml");

  // A finding built by hand without a cause prints an empty message instead of failing.
  validation::Error bare;
  // The node and the cause stay unset, so the expected text ends in a space: the format's
  // separator is printed before the empty cause.
  bare.Severity = validation::SeverityError;
  bare.Rule = "r";
  EXPECT_EQ(validation::MakeError(bare).Message(), "[-1:-1] error r ");
}

TEST(Finding, DocumentLocationMakesACopy) {
  support::Error original = Finding(validation::SeverityError, "r", "c", At(1, 1));
  // The finding sits one level down here, so relabelling has to search the chain to reach it.
  support::Error wrapped = support::Errorf("external: %w", original);
  support::Error located = validation::WithDocumentLocation(wrapped, "other.yaml");
  // "external: " is missing from the expected text because the result is rebuilt from the finding
  // alone.
  EXPECT_EQ(located.Message(), "[1:1] error r c (document: other.yaml)");
  // The original has no location suffix, which shows that the relabelling did not write through to
  // it.
  EXPECT_EQ(original.Message(), "[1:1] error r c");
  // An error holding no finding is handed back unchanged.
  support::Error plain = support::New("plain");
  EXPECT_TRUE(validation::WithDocumentLocation(plain, "x").SameAs(plain));
}

TEST(RuleCatalogue, HoldsTheBuiltInRules) {
  // The expected texts, one rule a line (testdata/rule_catalogue.txt).
  struct Entry {
    std::string id, summary, description, howToFix;
  };
  std::vector<Entry> entries;
  std::ifstream in(support::testing::SourcePath("openapi/validation/testdata/rule_catalogue.txt"));
  ASSERT_TRUE(in) << "openapi/validation/testdata/rule_catalogue.txt not found";
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with '#' hold no rule.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    // Splits on " | ". In "a | b | c | d" the separators are found at 1, 5 and 9, so the fields
    // start at 0, 4, 8 and 12; the last field runs to the end of the line, where no further
    // separator is found.
    for (std::size_t from = 0;;) {
      const std::size_t bar = line.find(" | ", from);
      fields.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 3;
    }
    // A missing or extra separator stops the test here, before the four fields are indexed.
    ASSERT_EQ(fields.size(), 4u) << line;
    entries.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  // Listed in the same order as the lines of the data file, since the loop below pairs the two by
  // index.
  const std::string_view ids[] = {
      validation::RuleValidationRequiredField,      validation::RuleValidationTypeMismatch,
      validation::RuleValidationDuplicateKey,       validation::RuleValidationInvalidFormat,
      validation::RuleValidationEmptyValue,         validation::RuleValidationInvalidReference,
      validation::RuleValidationInvalidSyntax,      validation::RuleValidationInvalidSchema,
      validation::RuleValidationInvalidTarget,      validation::RuleValidationAllowedValues,
      validation::RuleValidationMutuallyExclusiveFields, validation::RuleValidationOperationNotFound,
      validation::RuleValidationOperationIdUnique,  validation::RuleValidationOperationParameters,
      validation::RuleValidationSchemeNotFound,     validation::RuleValidationTagNotFound,
      validation::RuleValidationSupportedVersion,   validation::RuleValidationCircularReference};
  // Has to pass before the loop, which indexes ids with the number of entries read from the file.
  ASSERT_EQ(std::size(ids), std::size(entries));
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const Entry& e = entries[i];
    EXPECT_EQ(ids[i], e.id);
    const validation::RuleInfo* info = validation::GetRuleInfo(e.id);
    ASSERT_NE(info, nullptr) << e.id;
    EXPECT_EQ(info->Summary, e.summary) << e.id;
    EXPECT_EQ(info->Description, e.description) << e.id;
    EXPECT_EQ(info->HowToFix, e.howToFix) << e.id;
  }
  // Near misses: an empty id, a mere prefix of a real id, one with different case and one with
  // another prefix. The lookup must match none of them.
  for (std::string_view other : {"", "validation-required", "Validation-required-field", "style-operation-id"}) {
    EXPECT_EQ(validation::GetRuleInfo(other), nullptr) << other;
  }
}

TEST(TypeMismatch, FormatsOnlyWithArguments) {
  // With no arguments the "%s" is kept as it is, and the empty parent name adds no leading space.
  support::Error verbatim = validation::NewTypeMismatchError("", "expected %s here");
  EXPECT_EQ(verbatim.Message(), "expected %s here");
  support::Error formatted = validation::NewTypeMismatchError("info.contact", "expected `%s`, got `%s`", "object", "scalar");
  EXPECT_EQ(formatted.Message(), "info.contact expected `object`, got `scalar`");
  // The message is formatted when the error is made, so Msg holds the finished text, and the
  // parent name is kept apart from it.
  const auto* tm = support::As<validation::TypeMismatchError>(formatted);
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->ParentName, "info.contact");
  EXPECT_EQ(tm->Msg, "expected `object`, got `scalar`");
  // %w puts the text of the inner error into the message.
  support::Error wrapped = validation::NewTypeMismatchError("p", "bad: %w", support::New("inner"));
  EXPECT_EQ(wrapped.Message(), "p bad: inner");
}

// A core model and a property standing in for the model layer's: the root node, and a property
// whose node getters fall back the way the model layer's do.
struct TestCore {
  // Null stands for an object that was not read from YAML.
  yaml::NodePtr root;
  yaml::NodePtr GetRootNode() const { return root; }
};

struct TestProperty {
  yaml::NodePtr value;  // absent: the property is not present
  // Counts getter calls, so that a test can prove a getter was not consulted. It is mutable
  // because the getters are const.
  mutable int asked = 0;

  yaml::NodePtr GetValueNodeOrRoot(const yaml::NodePtr& root) const {
    ++asked;
    return value ? value : root;
  }
  yaml::NodePtr GetSliceValueNodeOrRoot(int index, const yaml::NodePtr& root) const {
    ++asked;
    if (!value) return root;
    // The sign is checked before the cast, as a negative index would turn into a huge unsigned
    // one. With two elements, index 1 gives the second, while 7 falls back to the sequence node.
    if (index >= 0 && static_cast<std::size_t>(index) < value->Content.size()) return value->Content[index];
    return value;
  }
  // Shared by the key and value getters: an offset of 0 returns the key node and 1 the value node
  // of the matching pair. An unknown key gives the mapping node itself.
  yaml::NodePtr Pair(std::string_view key, const yaml::NodePtr& root, std::size_t offset) const {
    ++asked;
    if (!value) return root;
    // A mapping's Content alternates keys and values. Requiring i + 1 to be in range keeps the
    // read at i + offset inside the list for both offsets.
    for (std::size_t i = 0; i + 1 < value->Content.size(); i += 2) {
      if (value->Content[i]->Value == key) return value->Content[i + offset];
    }
    return value;
  }
  yaml::NodePtr GetMapKeyNodeOrRoot(std::string_view key, const yaml::NodePtr& root) const { return Pair(key, root, 0); }
  yaml::NodePtr GetMapValueNodeOrRoot(std::string_view key, const yaml::NodePtr& root) const {
    return Pair(key, root, 1);
  }
};

TEST(Constructors, LocateTheFindingThroughTheProperty) {
  auto doc = yaml::Parse("name: pet\nitems:\n  - a\n  - b\nheaders:\n  X-Rate: 1\n");
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  // Content[0] of the parsed document is its top mapping, whose children alternate keys and
  // values; the odd indexes 1, 3 and 5 used below are therefore the values of name, items and
  // headers.
  yaml::NodePtr root = (*doc)->Content[0];
  TestCore core{root};
  TestProperty name{root->Content[1]};
  TestProperty items{root->Content[3]};
  TestProperty headers{root->Content[5]};
  TestProperty missing{};
  const auto sev = validation::SeverityError;
  const auto rule = validation::RuleValidationInvalidFormat;
  auto cause = [] { return support::New("bad"); };

  // Positions count from 1: "pet" starts at 1:7, the second item "b" at 4:5 and the value of
  // X-Rate at 6:11. The lookup of "x-rate" misses and falls back to the headers mapping, which
  // starts at its first key, so it reports the same 6:3 as the successful key lookup.
  struct Case {
    const char* what;
    support::Error err;
    int line, column;
  } cases[] = {
      {"value", validation::NewValueError(sev, rule, cause(), core, name), 1, 7},
      {"value absent", validation::NewValueError(sev, rule, cause(), core, missing), 1, 1},
      {"slice element", validation::NewSliceError(sev, rule, cause(), core, items, 1), 4, 5},
      {"slice out of range", validation::NewSliceError(sev, rule, cause(), core, items, 7), 3, 3},
      {"map key", validation::NewMapKeyError(sev, rule, cause(), core, headers, "X-Rate"), 6, 3},
      {"map value", validation::NewMapValueError(sev, rule, cause(), core, headers, "X-Rate"), 6, 11},
      {"map key missing", validation::NewMapKeyError(sev, rule, cause(), core, headers, "x-rate"), 6, 3},
      {"map absent", validation::NewMapValueError(sev, rule, cause(), core, missing, "a"), 1, 1},
  };
  for (const Case& c : cases) {
    const auto* f = support::As<validation::Error>(c.err);
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(f->GetLineNumber(), c.line) << c.what;
    EXPECT_EQ(f->GetColumnNumber(), c.column) << c.what;
    EXPECT_EQ(f->Rule, rule) << c.what;
  }
}

TEST(Constructors, NoRootMeansNoNodeAndTheGetterIsNotAsked) {
  TestCore core{nullptr};
  // The property does have a node at 5:5, yet the finding must not use it when the core has no
  // root.
  TestProperty p{At(5, 5)};
  support::Error e = validation::NewMapKeyError(validation::SeverityWarning, "r", support::New("c"), core, p, "k");
  EXPECT_EQ(e.Message(), "[-1:-1] warning r c");
  // Zero calls proves that the getter was skipped, not that its answer was thrown away.
  EXPECT_EQ(p.asked, 0);
}

TEST(Sort, OrdersByPlaceThenSeverityTextRuleAndMessage) {
  // Groups of entries share a position and differ in one later field, so each step of the ordering
  // decides at least one pair: severity at 2:1 and 1:5, and rule, message and location at 1:1.
  std::vector<support::Error> errs = {
      Finding("warning", "r", "m", At(2, 1)),
      Finding("error", "r", "m", At(2, 1)),
      Finding("hint", "b", "m", At(1, 5)),
      Finding("warning", "b", "m", At(1, 5)),
      Finding("error", "b", "z", At(1, 1)),
      Finding("error", "a", "z", At(1, 1)),
      Finding("error", "a", "y", At(1, 1)),
      Finding("error", "a", "y", At(1, 1), "b.yaml"),
      Finding("error", "a", "y", At(1, 1), "a.yaml"),
      Finding("hint", "r", "m", nullptr),
  };
  validation::SortValidationErrors(errs);
  std::vector<std::string> got;
  for (const auto& e : errs) got.push_back(e.Message());
  // The finding without a node leads, as its line is -1. Among equal texts the one with no
  // document location comes first, because an empty string sorts before "a.yaml".
  const std::vector<std::string> want = {
      "[-1:-1] hint r m",
      "[1:1] error a y",
      "[1:1] error a y (document: a.yaml)",
      "[1:1] error a y (document: b.yaml)",
      "[1:1] error a z",
      "[1:1] error b z",
      "[1:5] hint b m",  // "hint" sorts before "warning" as text
      "[1:5] warning b m",
      "[2:1] error r m",  // "error" before "warning"
      "[2:1] warning r m",
  };
  EXPECT_EQ(got, want);
}

TEST(Sort, FindingsFirstWrappersDroppedOthersKeptInOrder) {
  support::Error p = support::New("plain P");
  support::Error q = support::New("plain Q");
  support::Error at9 = Finding("error", "r", "nine", At(9, 1));
  support::Error at2 = Finding("error", "r", "two", At(2, 1));
  support::Error w = support::Errorf("wrapper: %w", at2);
  std::vector<support::Error> errs = {p, at9, w, q};
  validation::SortValidationErrors(errs);
  ASSERT_EQ(errs.size(), 4u);
  // The slot holds the inner finding itself and not the wrapper or a rebuilt copy.
  EXPECT_TRUE(errs[0].SameAs(at2));
  EXPECT_TRUE(errs[1].SameAs(at9));
  // The plain errors keep their input order, P before Q, although a finding and a wrapper stood
  // between them.
  EXPECT_TRUE(errs[2].SameAs(p));
  EXPECT_TRUE(errs[3].SameAs(q));

  // Equal findings keep their relative order.
  support::Error first = Finding("error", "r", "same", At(4, 4));
  support::Error second = Finding("error", "r", "same", At(4, 4));
  std::vector<support::Error> ties = {first, second};
  validation::SortValidationErrors(ties);
  EXPECT_TRUE(ties[0].SameAs(first));
  EXPECT_TRUE(ties[1].SameAs(second));

  std::vector<support::Error> none;
  validation::SortValidationErrors(none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(LineOf(at9), 9);
}

struct DocumentVersion {
  int Major = 0;
};
struct Root {
  std::string Name;
};

TEST(Options, ContextObjectsAreFoundByType) {
  validation::Options empty = validation::MakeOptions({});
  EXPECT_EQ(validation::GetContextObject<Root>(empty), nullptr);
  EXPECT_TRUE(empty.ContextObjects.empty());

  // Both are of type Root and are registered by address, so the pointer checks below are about
  // which of the two is kept.
  Root a{"a"}, b{"b"};
  // Registered through a shared pointer, the other form WithContextObject accepts besides a plain
  // address.
  auto owned = std::make_shared<const DocumentVersion>(DocumentVersion{3});
  std::vector<validation::Option> opts = {validation::WithContextObject(&a), validation::WithContextObject(owned),
                                          validation::WithContextObject(&b)};
  validation::Options o = validation::MakeOptions(opts);
  ASSERT_NE(validation::GetContextObject<Root>(o), nullptr);
  EXPECT_EQ(validation::GetContextObject<Root>(o)->Name, "b");  // the later one wins
  EXPECT_EQ(validation::GetContextObject<DocumentVersion>(o)->Major, 3);
  EXPECT_EQ(validation::GetContextObject<int>(o), nullptr);
  // Three options but two types: b took the place of a rather than being added.
  EXPECT_EQ(o.ContextObjects.size(), 2u);
}

// The first few objects are held in place and the rest elsewhere: lookups and replacement must
// work alike on both sides of that line, whatever the order the types arrive in.
template <int N>
struct ContextKind {
  // Each N gives a distinct type, and so a distinct lookup key. The value defaults to N, and the
  // replacements below are given other values.
  int value = N;
};
TEST(Options, ManyContextObjectsAreFoundAndReplacedByType) {
  ContextKind<0> k0;
  ContextKind<1> k1;
  ContextKind<2> k2;
  ContextKind<3> k3;
  ContextKind<4> k4;
  ContextKind<5> k5;
  ContextKind<6> k6;
  ContextKind<1> k1b{11};
  ContextKind<5> k5b{55};
  ContextKind<0> k0b{100};
  // Ten options over seven types. k5b follows k5 directly, while k1b and k0b arrive after all the
  // other types, so replacement is tried both early and late in the sequence.
  std::vector<validation::Option> opts = {
      validation::WithContextObject(&k0), validation::WithContextObject(&k1), validation::WithContextObject(&k2),
      validation::WithContextObject(&k3), validation::WithContextObject(&k4), validation::WithContextObject(&k5),
      validation::WithContextObject(&k5b), validation::WithContextObject(&k6), validation::WithContextObject(&k1b),
      validation::WithContextObject(&k0b)};
  validation::Options o = validation::MakeOptions(opts);
  EXPECT_EQ(o.ContextObjects.size(), 7u);
  // Addresses are compared, so a copy of the right object would fail as well as the wrong object.
  EXPECT_EQ(validation::GetContextObject<ContextKind<0>>(o), &k0b);
  EXPECT_EQ(validation::GetContextObject<ContextKind<1>>(o), &k1b);
  EXPECT_EQ(validation::GetContextObject<ContextKind<2>>(o), &k2);
  EXPECT_EQ(validation::GetContextObject<ContextKind<3>>(o), &k3);
  EXPECT_EQ(validation::GetContextObject<ContextKind<4>>(o), &k4);
  EXPECT_EQ(validation::GetContextObject<ContextKind<5>>(o), &k5b);
  EXPECT_EQ(validation::GetContextObject<ContextKind<6>>(o), &k6);
  EXPECT_EQ(validation::GetContextObject<ContextKind<7>>(o), nullptr);

  // An owned object stays alive while the record holds it, and a replacement lets it go.
  auto owned = std::make_shared<const ContextKind<6>>(ContextKind<6>{66});
  std::weak_ptr<const ContextKind<6>> watch = owned;
  // The local pointer is moved into the option, and the option is a temporary that is gone after
  // this statement. From here on only the record can keep the object alive, which is what the weak
  // pointer watches.
  validation::WithContextObject(std::move(owned))(o);
  EXPECT_EQ(o.ContextObjects.size(), 7u);
  EXPECT_EQ(validation::GetContextObject<ContextKind<6>>(o)->value, 66);
  EXPECT_FALSE(watch.expired());
  // k6 is registered by plain address, so replacing the owned object must release its last
  // reference.
  validation::WithContextObject(&k6)(o);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(validation::GetContextObject<ContextKind<6>>(o), &k6);
}

// The caller's options, then the added ones, in that order, whether they fit in place or not:
// an added object of a type the caller also gave replaces the caller's.
TEST(Options, OptionsWithKeepsTheCallersFirstAndItsOwnAfter) {
  ContextKind<0> mine{7};
  ContextKind<1> extra;
  // Sized once and never grown, so the addresses handed to the options stay valid throughout the
  // loop.
  std::vector<ContextKind<0>> callers(9);
  // Runs from no caller objects up to nine, so the combined list grows from 2 to 11 options.
  for (std::size_t n = 0; n <= callers.size(); ++n) {
    // Adds n to any failure message, since the same checks run for each length.
    SCOPED_TRACE(n);
    std::vector<validation::Option> given;
    for (std::size_t i = 0; i < n; ++i) given.push_back(validation::WithContextObject(&callers[i]));
    given.push_back(validation::WithContextObject(&extra));
    const validation::OptionsWith with(given, {validation::WithContextObject(&mine)});
    const std::span<const validation::Option> list = with;
    // The n caller objects, then extra, then the added option for mine.
    ASSERT_EQ(list.size(), n + 2);
    validation::Options o = validation::MakeOptions(list);
    // mine has the same type as the caller objects and comes last, so it wins for each n.
    EXPECT_EQ(validation::GetContextObject<ContextKind<0>>(o), &mine);
    EXPECT_EQ(validation::GetContextObject<ContextKind<1>>(o), &extra);
    // Without the added option the caller's last one of that type is found: the order is kept.
    validation::Options first = validation::MakeOptions(list.first(n + 1));
    // Dropping the last option leaves the caller's part. With n = 9 the winner is callers[8], the
    // last one given; with n = 0 no object of that type was registered, so the lookup gives null.
    EXPECT_EQ(validation::GetContextObject<ContextKind<0>>(first), n ? &callers[n - 1] : nullptr);
  }
}

}  // namespace
