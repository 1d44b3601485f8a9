/*
 * Exercises the record codec end to end: node trees, built by hand or parsed from text, are
 * decoded into fixture records, checked, and encoded back to nodes, YAML text or JSON. The
 * fixtures cover plain annotated records, types with member hooks, an enum with its own Codec
 * specialisation, and hooks that call back into the YAML library. The S, M, L and At helpers build
 * trees with chosen line numbers, so that type errors can be checked for position as well as text.
 * Keys and Get read the encoded mappings back.
 */
#include "support/reflect/codec.h"

#include <gtest/gtest.h>

#include <tuple>

#include "support/yaml/decode.h"
#include "support/yaml/encode.h"
#include "support/yaml/yaml.h"

namespace codecfixture {

namespace sr = support::reflect;
namespace y = support::yaml;

struct Management {
  std::string DocChecksum;
  std::string DocVersion;
  bool Published = false;
  // The catch-all holds shared nodes and not decoded values, which is why style and comments of
  // unknown entries survive a round trip.
  std::map<std::string, y::NodePtr> AdditionalProperties;
};
VANTOREL_DECLARE(Management);

struct Auth {
  std::string Header;
  std::string Secret;
};
VANTOREL_DECLARE(Auth);

// One field for each decoding rule under test. The order of the fields in the record description
// below is also the order in which keys are written, so moving one changes the expected outputs.
struct Lock {
  std::string LockVersion;
  std::string ID;
  // The type is qualified because the member has the same name and would otherwise change what
  // that name means inside the class.
  codecfixture::Management Management;
  std::vector<std::string> Features;
  std::optional<std::string> Note;
  std::int64_t Count = 0;
  std::uint8_t Small = 0;
  bool Enabled = false;
  double Ratio = 0;
  // Inline and held by pointer: it stays null until authHeader or authSecret turns up, and while
  // null it adds no keys to the output.
  std::shared_ptr<codecfixture::Auth> Auth;
  std::map<std::string, std::int64_t> Limits;
  sr::AnyValue Anything;
  std::string Ignored;
  // Left out of the output although it is annotated with a key and has no omitempty. The expected
  // key lists rely on this, since an empty text without omitempty would otherwise be written.
  std::string internal;
  std::map<std::string, y::NodePtr> AdditionalProperties;
};
VANTOREL_DECLARE(Lock);

VANTOREL_RECORD(Management, "lockfile.Management", VANTOREL_FIELD(DocChecksum, "yaml:docChecksum"),
                VANTOREL_FIELD(DocVersion, "yaml:docVersion"), VANTOREL_FIELD(Published, "yaml:published,omitempty"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_RECORD(Auth, "workflow.Auth", VANTOREL_FIELD(Header, "yaml:authHeader"), VANTOREL_FIELD(Secret, "yaml:authSecret"));
// ID is named by its key annotation, Enabled has an empty annotation and falls back to "enabled",
// and LockVersion has different YAML and JSON names. Auth and AdditionalProperties are both marked
// inline, but the record's keys are merged into the outer mapping while the map collects what no
// field claims.
VANTOREL_RECORD(Lock, "lockfile.LockFile", VANTOREL_FIELD(LockVersion, "yaml:lockVersion json:lock_version"),
                VANTOREL_FIELD(ID, "key:id"), VANTOREL_FIELD(Management, "yaml:management"),
                VANTOREL_FIELD(Features, "yaml:features,omitempty"), VANTOREL_FIELD(Note, "yaml:note,omitempty"),
                VANTOREL_FIELD(Count, "yaml:count"), VANTOREL_FIELD(Small, "yaml:small,omitempty"),
                VANTOREL_FIELD(Enabled, ""), VANTOREL_FIELD(Ratio, "yaml:ratio,omitempty"),
                VANTOREL_FIELD(Auth, "yaml:,inline"), VANTOREL_FIELD(Limits, "yaml:limits,omitempty"),
                VANTOREL_FIELD(Anything, "yaml:anything,omitempty"), VANTOREL_FIELD(Ignored, "yaml:- json:-"),
                VANTOREL_FIELD(internal, "yaml:internal"), VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));

// A type that reads and writes its own form: "a|b" texts as two fields.
// Its hooks are found without being listed.
struct Pair {
  std::string A, B;
  // Returns a plain error and not a TypeError for a node that is no scalar, so the whole decoding
  // stops there instead of collecting a message.
  support::Error UnmarshalYAML(const y::Node& n) {
    if (n.Kind != y::Kind::Scalar) return support::New("pair: want a scalar");
    // The split is at the first bar: "a|b|c" gives A "a" and B "b|c". Without a bar, substr(0,
    // npos) puts the whole text into A and B is cleared, so a reused value keeps nothing old.
    auto bar = n.Value.find('|');
    A = n.Value.substr(0, bar);
    B = bar == std::string::npos ? "" : n.Value.substr(bar + 1);
    return {};
  }
  support::Result<y::NodePtr> MarshalYAML() const {
    auto n = std::make_shared<y::Node>();
    n->Kind = y::Kind::Scalar;
    n->Tag = "!!str";
    n->Value = A + "|" + B;
    return n;
  }
};
VANTOREL_DECLARE(Pair);
VANTOREL_RECORD(Pair, "fixture.Pair", VANTOREL_FIELD(A, ""), VANTOREL_FIELD(B, ""));

struct WithPairs {
  std::vector<Pair> Pairs;
};
VANTOREL_RECORD(WithPairs, "fixture.WithPairs", VANTOREL_FIELD(Pairs, "yaml:pairs"));

// A type read and written by a Codec specialisation of the YAML library, not by members.
enum class Level : std::uint8_t { Low, High };
}  // namespace codecfixture

// The specialisation has to stand before the first use of the codec for Level, and outside
// codecfixture because it belongs to the YAML library's namespace. That is why the fixture
// namespace is closed and opened again around it.
template <>
struct support::yaml::Codec<codecfixture::Level> {
  static support::Error Decode(const Node& n, codecfixture::Level& out) {
    // The check comes before the assignment, so a rejected text leaves `out` as it was. The error
    // is a plain one and ends the decoding of the record around it.
    if (n.Value != "low" && n.Value != "high") return support::New("level: want low or high");
    out = n.Value == "low" ? codecfixture::Level::Low : codecfixture::Level::High;
    return {};
  }
  static support::Result<NodePtr> Encode(const codecfixture::Level& v) {
    return support::yaml::Encode(std::string(v == codecfixture::Level::Low ? "low" : "high"));
  }
};

namespace codecfixture {
// A hook that reads its parts with the YAML library's typed decoding.
struct Limits {
  std::map<std::string, int> Values;
  // Hands the whole node to the library's typed decoding. A value that is not an int comes back as
  // a type error, which the outer decoding merges with its own messages while the remaining
  // entries are still read.
  support::Error UnmarshalYAML(const y::Node& n) { return y::Decode(n, Values); }
};
VANTOREL_RECORD(Limits, "fixture.Limits", VANTOREL_FIELD(Values, ""));

// Mixes the ways a part can be read in one record: Codec specialisation, member hook, list of
// described records and plain text. Name comes last to show that reading goes on after a misfit in
// Quota.
struct Service {
  Level Priority = Level::Low;
  Limits Quota;
  std::vector<Auth> Auths;
  std::string Name;
};
VANTOREL_RECORD(Service, "fixture.Service", VANTOREL_FIELD(Priority, "yaml:priority"), VANTOREL_FIELD(Quota, "yaml:quota"),
                VANTOREL_FIELD(Auths, "yaml:auths"), VANTOREL_FIELD(Name, "yaml:name"));

// Reads its list with the YAML library, which reaches the described records through the codec.
struct Team {
  std::vector<Auth> Members;
  support::Error UnmarshalYAML(const y::Node& n) { return y::Decode(n, Members); }
};
VANTOREL_RECORD(Team, "fixture.Team", VANTOREL_FIELD(Members, ""));
}  // namespace codecfixture

namespace {

namespace sr = support::reflect;
namespace y = support::yaml;
using codecfixture::Lock;

// Node trees made in code, with lines, as a parser would give them.
int line = 0;
// With an empty tag the type follows from text and style: a plain 1.5 counts as !!float, a
// double-quoted one as !!str. The line comes from the shared `line`, which stays 0 here, so a test
// that checks positions sets them with At.
y::NodePtr S(std::string value, y::Style style = y::Style::Default, std::string tag = "") {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Value = std::move(value);
  n->Style = style;
  n->Tag = std::move(tag);
  n->Line = line;
  return n;
}
// Takes a vector of pairs and not a map, so that tests can fix the key order and repeat a key.
y::NodePtr M(std::vector<std::pair<std::string, y::NodePtr>> pairs) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Mapping;
  n->Line = line;
  for (auto& [k, v] : pairs) {
    auto key = S(k);
    // Strict mode reports the line of the key, so the key copies the line of its value. That
    // happens when M runs: apply At to the value first, since At on the finished mapping moves
    // neither keys nor values.
    key->Line = v->Line;
    n->Content.push_back(key);
    n->Content.push_back(v);
  }
  return n;
}
y::NodePtr L(std::vector<y::NodePtr> items) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Sequence;
  n->Line = line;
  n->Content = std::move(items);
  return n;
}
// Changes the node in place and returns the same pointer, so it can wrap S, M or L inside an
// expression. Children keep their own lines.
y::NodePtr At(int l, y::NodePtr n) {
  n->Line = l;
  return n;
}

// The keys of a mapping node, in order.
std::vector<std::string> Keys(const y::Node& m) {
  std::vector<std::string> out;
  // Content alternates key and value, so keys sit at the even positions.
  for (std::size_t i = 0; i < m.Content.size(); i += 2) out.push_back(m.Content[i]->Value);
  return out;
}
const y::Node* Get(const y::Node& m, std::string_view key) {
  // Returns the first match, or null when the key is absent. The pointer belongs to the tree of
  // `m` and must not be used after that tree is released or replaced.
  for (std::size_t i = 0; i + 1 < m.Content.size(); i += 2)
    if (m.Content[i]->Value == key) return m.Content[i + 1].get();
  return nullptr;
}

// Builds a new tree on each call. The unknown keys zeta and alpha stand first and last, out of
// sorted order, so that the round trip shows them being moved and sorted. 0x10 must read as 16,
// and the whole float 2.0 must fit an int64.
y::NodePtr LockDocument() {
  return M({{"zeta", M({{"kept", S("1")}})},
            {"lockVersion", S("2.0.0")},
            {"id", S("abc")},
            {"management", M({{"docChecksum", S("c1")}, {"unknownInner", S("x", y::Style::DoubleQuoted)}, {"docVersion", S("1.0")}})},
            {"features", L({S("go"), S("python")})},
            {"count", S("0x10")},
            {"enabled", S("yes")},
            {"authHeader", S("Authorization")},
            {"limits", M({{"a", S("1")}, {"b", S("2.0")}})},
            {"anything", M({{"n", S("1")}, {"l", L({S("true"), S("x"), S("~")})}})},
            {"alpha", L({S("a")})}});
}

TEST(ReflectCodec, DecodeByKeysWithCatchAllMaps) {
  Lock lock;
  lock.Note.emplace("stale");
  ASSERT_FALSE(sr::DecodeNode(*LockDocument(), lock));
  EXPECT_EQ(lock.LockVersion, "2.0.0");
  EXPECT_EQ(lock.ID, "abc") << "the key annotation names the field when yaml does not";
  EXPECT_EQ(lock.Management.DocChecksum, "c1");
  EXPECT_EQ(lock.Management.DocVersion, "1.0") << "a plain number read as text";
  EXPECT_EQ(lock.Features, (std::vector<std::string>{"go", "python"}));
  EXPECT_EQ(lock.Note, "stale") << "absent keys leave fields alone";
  EXPECT_EQ(lock.Count, 16);
  EXPECT_TRUE(lock.Enabled) << "the lower-cased field name is the key; 'yes' is a bool";
  ASSERT_NE(lock.Auth, nullptr) << "an inline reference is made when one of its keys appears";
  EXPECT_EQ(lock.Auth->Header, "Authorization");
  EXPECT_EQ(lock.Limits, (std::map<std::string, std::int64_t>{{"a", 1}, {"b", 2}}));
  // An any-value takes the type the scalar resolves to: 1 becomes int64, true a bool, x a text,
  // and ~ leaves an empty value that still occupies its place, so the list has three elements.
  auto* any = lock.Anything.As<std::map<std::string, sr::AnyValue>>();
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(*any->at("n").As<std::int64_t>(), 1);
  auto* list = any->at("l").As<std::vector<sr::AnyValue>>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ(*(*list)[0].As<bool>(), true);
  EXPECT_EQ(*(*list)[1].As<std::string>(), "x");
  EXPECT_TRUE((*list)[2].Empty());
  // Unknown keys land in the catch-all maps of their own level, as nodes.
  ASSERT_EQ(lock.AdditionalProperties.size(), 2u);
  EXPECT_EQ(lock.AdditionalProperties.at("zeta")->Kind, y::Kind::Mapping);
  EXPECT_EQ(lock.AdditionalProperties.at("alpha")->Content.size(), 1u);
  ASSERT_EQ(lock.Management.AdditionalProperties.size(), 1u);
  EXPECT_EQ(lock.Management.AdditionalProperties.at("unknownInner")->Value, "x");
}

TEST(ReflectCodec, RoundTripKeepsFieldOrderAndUnknownKeys) {
  Lock lock;
  ASSERT_FALSE(sr::DecodeNode(*LockDocument(), lock));
  auto node = sr::EncodeNode(lock);
  ASSERT_TRUE(node.has_value()) << node.error().Message();
  // Fields in declared order (omitempty ones only when set), then unknown keys sorted.
  EXPECT_EQ(Keys(**node), (std::vector<std::string>{"lockVersion", "id", "management", "features", "count", "enabled",
                                                     "authHeader", "authSecret", "limits", "anything", "alpha",
                                                     "zeta"}));
  const y::Node* mgmt = Get(**node, "management");
  ASSERT_NE(mgmt, nullptr);
  EXPECT_EQ(Keys(*mgmt), (std::vector<std::string>{"docChecksum", "docVersion", "unknownInner"}));
  // The double quotes survive because the catch-all shares the original node and the encoder puts
  // it back, while values that went through typed fields are written afresh, such as 0x10 as 16.
  EXPECT_EQ(Get(*mgmt, "unknownInner")->Style, y::Style::DoubleQuoted) << "unknown values are kept as read";
  EXPECT_EQ(Get(**node, "count")->Value, "16");
  EXPECT_EQ(Get(**node, "count")->Tag, "!!int");
  EXPECT_EQ(Get(**node, "enabled")->Value, "true");
  EXPECT_EQ(Get(**node, "lockVersion")->Tag, "!!str");
  EXPECT_EQ(Get(*Get(**node, "zeta"), "kept")->Value, "1");

  // Decoding what was encoded gives the same record.
  Lock again;
  ASSERT_FALSE(sr::DecodeNode(**node, again));
  EXPECT_TRUE(sr::DeepEqual(sr::AnyRef::Of(again.Management.DocChecksum), sr::AnyRef::Of(lock.Management.DocChecksum)));
  EXPECT_EQ(again.Limits, lock.Limits);
  EXPECT_EQ(again.Anything, lock.Anything);
  EXPECT_EQ(again.AdditionalProperties.size(), 2u);
  EXPECT_EQ(again.Count, lock.Count);
}

TEST(ReflectCodec, OmitEmptyAndNulls) {
  Lock lock;
  auto node = sr::EncodeNode(lock);
  ASSERT_TRUE(node.has_value());
  // Management is written even though it is all zero, because its field has no omitempty. The same
  // holds for count and enabled.
  EXPECT_EQ(Keys(**node), (std::vector<std::string>{"lockVersion", "id", "management", "count", "enabled"}))
      << "an empty inline reference writes nothing; omitempty zero values are left out";
  // For an optional, omitempty looks at presence and not at the content, so a present "" is kept
  // where an absent one is dropped.
  lock.Note = "";
  lock.Ratio = 0.5;
  node = sr::EncodeNode(lock);
  EXPECT_EQ(Get(**node, "note")->Value, "") << "a present empty text is written";
  EXPECT_EQ(Get(**node, "ratio")->Value, "0.5");
  EXPECT_EQ(Get(**node, "ratio")->Tag, "!!float");

  // A whole floating-point value is written by its digits with the integer tag (so the emitter
  // writes `10`, not `!!float 10`) and reads back as the same value.
  for (const auto& [value, text, tag] : {std::tuple{10.0, "10", "!!int"}, std::tuple{-3.0, "-3", "!!int"},
                                          std::tuple{1e21, "1e+21", "!!float"}, std::tuple{-0.25, "-0.25", "!!float"}}) {
    // 1e21 is a whole number too, but its text has an exponent, so it keeps the !!float tag. The
    // decode at the end of each round proves that an !!int node such as 10 still reads into a
    // double.
    lock.Ratio = value;
    node = sr::EncodeNode(lock);
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(Get(**node, "ratio")->Value, text);
    EXPECT_EQ(Get(**node, "ratio")->Tag, tag);
    Lock back;
    ASSERT_FALSE(sr::DecodeNode(**node, back));
    EXPECT_EQ(back.Ratio, value);
  }

  // Null empties optionals, lists and maps and leaves scalars alone.
  Lock filled;
  filled.Note = "n";
  filled.Features = {"x"};
  filled.Count = 3;
  filled.Limits = {{"a", 1}};
  // Three spellings of null are used: the word, the tilde and an empty plain scalar. The empty one
  // goes to count, which must stay 3 rather than turn into 0 or report a misfit.
  ASSERT_FALSE(sr::DecodeNode(*M({{"note", S("null")}, {"features", S("~")}, {"count", S("")}, {"limits", S("null")}}), filled));
  EXPECT_FALSE(filled.Note.has_value());
  EXPECT_TRUE(filled.Features.empty());
  EXPECT_TRUE(filled.Limits.empty());
  EXPECT_EQ(filled.Count, 3);
}

TEST(ReflectCodec, TypeErrorsAreCollectedPerValue) {
  Lock lock;
  // Each misfit sits on a line of its own and breaks a different rule: 300 exceeds the 255 of a
  // uint8, and the quoted 1.5 is a text and so no float. The id entry in between fits, which shows
  // that reading goes on.
  auto doc = M({{"lockVersion", At(1, L({}))},
                {"count", At(2, S("abc"))},
                {"small", At(3, S("300"))},
                {"enabled", At(4, S("maybe"))},
                {"features", At(5, L({S("ok"), At(6, M({}))}))},
                {"ratio", At(7, S("1.5", y::Style::DoubleQuoted))},
                {"id", At(8, S("kept"))},
                {"limits", At(9, M({{"a", At(9, S("a very long text"))}}))},
                {"management", At(10, S("1.5"))}});
  support::Error err = sr::DecodeNode(*doc, lock);
  ASSERT_TRUE(err);
  const y::TypeError* te = support::As<y::TypeError>(err);
  ASSERT_NE(te, nullptr);
  // Messages come in document order. The 16-byte text is over the limit of 10 and is cut to its
  // first 7 bytes, "a very " with the trailing space, followed by the dots.
  EXPECT_EQ(te->Messages(), (std::vector<std::string>{
                                "cannot unmarshal !!seq into string",
                                "cannot unmarshal !!str `abc` into int64",
                                "cannot unmarshal !!int `300` into uint8",
                                "cannot unmarshal !!str `maybe` into bool",
                                "cannot unmarshal !!map into string",
                                "cannot unmarshal !!str `1.5` into float64",
                                "cannot unmarshal !!str `a very ...` into int64",
                                "cannot unmarshal !!float `1.5` into lockfile.Management",
                            }));
  EXPECT_EQ(te->Errors[1].Line, 2);
  EXPECT_EQ(err.Message().substr(0, 47), "yaml: unmarshal errors:\n  line 1: cannot unmars");
  EXPECT_EQ(lock.ID, "kept") << "values after a mismatch are still read";
  // The element that did not fit keeps its place as an empty text, so list positions still match
  // the sequence.
  EXPECT_EQ(lock.Features, (std::vector<std::string>{"ok", ""}));
}

TEST(ReflectCodec, StrictModeReportsUnknownAndRepeatedKeys) {
  codecfixture::Auth auth;
  auto doc = M({{"authHeader", At(1, S("a"))}, {"bogus", At(2, S("b"))}, {"authHeader", At(3, S("c"))}});
  EXPECT_FALSE(sr::DecodeNode(*doc, auth)) << "non-strict: unknown keys dropped, the last value wins";
  EXPECT_EQ(auth.Header, "c");
  support::Error err = sr::DecodeNode(*doc, auth, {.Strict = true});
  const y::TypeError* te = support::As<y::TypeError>(err);
  ASSERT_NE(te, nullptr);
  EXPECT_EQ(te->Messages(), (std::vector<std::string>{"field bogus not found in type workflow.Auth",
                                                      "mapping key \"authHeader\" already defined at line 1"}));
  // A catch-all map takes unknown keys even in strict mode.
  Lock lock;
  EXPECT_FALSE(sr::DecodeNode(*M({{"other", S("1")}}), lock, {.Strict = true}));
  EXPECT_EQ(lock.AdditionalProperties.count("other"), 1u);
}

TEST(ReflectCodec, HooksAliasesAndDocuments) {
  codecfixture::WithPairs w;
  auto anchor = S("x|y");
  anchor->SetAnchor("p");
  auto alias = std::make_shared<y::Node>();
  alias->Kind = y::Kind::Alias;
  // The alias refers to the same node object that carries the anchor. It has to be followed before
  // the hook runs, because Pair's hook accepts scalars and would reject a node of kind Alias.
  alias->SetAlias(anchor);
  auto doc = std::make_shared<y::Node>();
  doc->Kind = y::Kind::Document;
  doc->Content.push_back(M({{"pairs", L({anchor, alias})}}));
  ASSERT_FALSE(sr::DecodeNode(*doc, w));
  ASSERT_EQ(w.Pairs.size(), 2u);
  EXPECT_EQ(w.Pairs[1].A, "x");
  EXPECT_EQ(w.Pairs[1].B, "y");
  auto node = sr::EncodeNode(w);
  ASSERT_TRUE(node.has_value());
  // The element is the single scalar of MarshalYAML and not a mapping of A and B, although both
  // fields are described.
  EXPECT_EQ(Get(**node, "pairs")->Content[0]->Value, "x|y");
  // A hook's error ends the decoding unchanged.
  support::Error err = sr::DecodeNode(*M({{"pairs", L({M({})})}}), w);
  EXPECT_EQ(err.Message(), "pair: want a scalar");
  EXPECT_EQ(support::As<y::TypeError>(err), nullptr);

  // Alias explosions stop on the budget instead of running away.
  auto level = L({S("a")});
  // Every round wraps four aliases to the level below, so 40 rounds stand for 4^40, about 10^24,
  // copies of "a" in a tree of a few hundred nodes. Full expansion would not end in practice, so
  // the test finishes only if the budget stops it.
  for (int i = 0; i < 40; ++i) {
    auto ref = std::make_shared<y::Node>();
    ref->Kind = y::Kind::Alias;
    ref->SetAlias(level);
    level = L({ref, ref, ref, ref});
  }
  // An any-value accepts every shape, so no type mismatch can end the decoding before the budget
  // does.
  sr::AnyValue sink;
  support::Error boom = sr::DecodeNode(*level, sr::AnyRef::Of(sink));
  EXPECT_EQ(boom.Message(), "yaml: document contains excessive aliasing");
}

TEST(ReflectCodec, TypesWithTheirOwnHooksInsideRecords) {
  auto doc = M({{"priority", At(1, S("high"))},
                {"quota", At(2, M({{"cpu", At(2, S("2"))}, {"mem", At(3, S("lots"))}, {"io", At(4, S("1"))}}))},
                {"auths", At(5, L({M({{"authHeader", At(5, S("h"))}})}))},
                {"name", At(6, L({}))}});
  codecfixture::Service svc;
  support::Error err = sr::DecodeNode(*doc, svc);
  // A value that does not fit inside a hook's part is one finding among the rest: the hook's
  // other parts and the record's later fields are still read.
  const y::TypeError* te = support::As<y::TypeError>(err);
  ASSERT_NE(te, nullptr) << err.Message();
  EXPECT_EQ(te->Messages(), (std::vector<std::string>{"cannot unmarshal !!str `lots` into int",
                                                      "cannot unmarshal !!seq into string"}));
  EXPECT_EQ(te->Errors[0].Line, 3);
  EXPECT_EQ(svc.Priority, codecfixture::Level::High) << "read by the Codec specialisation";
  // operator[] inserts 0 for a missing key, so a lost entry shows up as a failed comparison.
  EXPECT_EQ(svc.Quota.Values["cpu"], 2);
  EXPECT_EQ(svc.Quota.Values["io"], 1) << "read after the value that did not fit";
  ASSERT_EQ(svc.Auths.size(), 1u);
  EXPECT_EQ(svc.Auths[0].Header, "h");
  EXPECT_TRUE(sr::TypeOf<codecfixture::Level>().Offers<sr::NodeEncoder>());
  EXPECT_TRUE(sr::TypeOf<codecfixture::Limits>().OffersByReference<sr::NodeDecoder>());
  // The Codec that described types receive calls back into this codec. If it counted as a hook of
  // the type, decoding an Auth would go round between the two without end.
  EXPECT_FALSE(sr::TypeOf<codecfixture::Auth>().OffersByReference<sr::NodeDecoder>())
      << "the codec the record codec gives described types is not a hook of their own";

  auto node = sr::EncodeNode(svc);
  ASSERT_TRUE(node.has_value()) << node.error().Message();
  EXPECT_EQ(Get(**node, "priority")->Value, "high");

  // A hook's own failure still ends the decoding.
  err = sr::DecodeNode(*M({{"priority", S("medium")}, {"name", S("n")}}), svc);
  EXPECT_EQ(err.Message(), "level: want low or high");
}

TEST(ReflectCodec, YamlLibraryReachesDescribedRecords) {
  // The YAML library's typed decoding of a list of records, from a hook and directly.
  auto doc = M({{"members", L({M({{"authHeader", At(1, S("a"))}}), At(2, S("scalar")),
                               M({{"authHeader", At(3, S("c"))}, {"authSecret", At(3, L({}))}})})}});
  codecfixture::Team team;
  // The sequence itself is decoded as a Team, because the hook passes its whole node on to the
  // list and expects no mapping around it.
  support::Error err = sr::DecodeNode(*Get(*doc, "members"), team);
  const y::TypeError* te = support::As<y::TypeError>(err);
  ASSERT_NE(te, nullptr) << err.Message();
  EXPECT_EQ(te->Messages(), (std::vector<std::string>{"cannot unmarshal !!str `scalar` into workflow.Auth",
                                                      "cannot unmarshal !!seq into string"}));
  // The scalar in the middle still takes up an element, left empty, so "c" is found at index 2.
  // That record keeps its Header although its Secret did not fit.
  ASSERT_EQ(team.Members.size(), 3u);
  EXPECT_EQ(team.Members[0].Header, "a");
  EXPECT_EQ(team.Members[2].Header, "c");

  std::vector<codecfixture::Auth> direct;
  // No record decoding surrounds this call, so the elements are read with default options, and
  // misfits still come back as a TypeError with all three elements in place.
  EXPECT_NE(support::As<y::TypeError>(y::Decode(*Get(*doc, "members"), direct)), nullptr);
  EXPECT_EQ(direct.size(), 3u);
  auto encoded = y::Encode(direct);
  ASSERT_TRUE(encoded.has_value());
  ASSERT_EQ((*encoded)->Content.size(), 3u);
  EXPECT_EQ(Keys(*(*encoded)->Content[0]), (std::vector<std::string>{"authHeader", "authSecret"}));

  // Strict mode reaches records read through a hook's nested decoding.
  err = sr::DecodeNode(*M({{"bogus", S("1")}}), team.Members[0], {.Strict = true});
  ASSERT_NE(support::As<y::TypeError>(err), nullptr);
  // Team's hook has no parameter for options. The strict setting reaches the Auth records because
  // the nested decoding takes over the options of the decoding running on the same thread.
  err = sr::DecodeNode(*L({M({{"bogus", At(7, S("1"))}})}), team, {.Strict = true});
  te = support::As<y::TypeError>(err);
  ASSERT_NE(te, nullptr);
  EXPECT_EQ(te->Messages(), (std::vector<std::string>{"field bogus not found in type workflow.Auth"}));
}

TEST(ReflectCodec, JsonCounterpart) {
  Lock lock;
  support::Error err = sr::DecodeJSON(
      R"({"lock_version":"3","id":"i","management":{"docChecksum":"c","extra":[1,2]},"count":5,"enabled":true,)"
      R"("authHeader":"h","limits":{"x":1},"anything":{"k":[true,1.5,"s",null]},"zz":{"a":1},"aa":null})",
      lock);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(lock.LockVersion, "3") << "the json annotation names the key";
  EXPECT_EQ(lock.Count, 5);
  EXPECT_TRUE(lock.Enabled);
  ASSERT_NE(lock.Auth, nullptr);
  EXPECT_EQ(lock.Auth->Header, "h");
  // Unknown JSON members are turned into YAML nodes as well, so the array becomes a sequence node
  // with two children and one catch-all type serves both formats.
  EXPECT_EQ(lock.Management.AdditionalProperties.at("extra")->Content.size(), 2u);
  auto text = sr::EncodeJSON(lock);
  ASSERT_TRUE(text.has_value()) << text.error().Message();
  // The unknown keys arrive as zz, aa and leave sorted, and the null under aa is kept as an entry.
  // docVersion and authSecret were not in the input but have no omitempty, so they are written as
  // empty texts.
  EXPECT_EQ(*text,
            R"({"lock_version":"3","id":"i","management":{"docChecksum":"c","docVersion":"","extra":[1,2]},)"
            R"("count":5,"enabled":true,"authHeader":"h","authSecret":"","limits":{"x":1},)"
            R"("anything":{"k":[true,1.5,"s",null]},"aa":null,"zz":{"a":1}})");

  Lock bad;
  err = sr::DecodeJSON(R"({"count":"five","features":[1],"management":{"published":"no"}})", bad);
  const y::TypeError* te = support::As<y::TypeError>(err);
  ASSERT_NE(te, nullptr);
  // JSON messages give the path in place of a line, with list positions counted from 0, and name
  // the kind of the value without quoting it.
  EXPECT_EQ(te->Messages(), (std::vector<std::string>{"count: cannot unmarshal string into int64",
                                                      "features.0: cannot unmarshal number into string",
                                                      "management.published: cannot unmarshal string into bool"}));
  EXPECT_EQ(err.Message(),
            "json: unmarshal errors:\n  count: cannot unmarshal string into int64\n"
            "  features.0: cannot unmarshal number into string\n"
            "  management.published: cannot unmarshal string into bool");
  // Broken syntax yields a plain error and not a TypeError, so a caller can tell malformed input
  // from values that do not fit.
  EXPECT_TRUE(sr::DecodeJSON("{oops", bad).Message().starts_with("json: "));
  EXPECT_EQ(support::As<y::TypeError>(sr::DecodeJSON("{oops", bad)), nullptr);

  // The writer's conventions apply: bad UTF-8 replaced, indentation on request.
  std::string broken = "a\xff<";
  EXPECT_EQ(*sr::EncodeJSON(broken), "\"a\\ufffd<\"");
  std::vector<int> list{1, 2};
  EXPECT_EQ(*sr::EncodeJSON(list, {.Indent = "  "}), "[\n  1,\n  2\n]");
  // JSON has no form for infinity, so encoding fails instead of writing a text that could not be
  // read back.
  EXPECT_TRUE(sr::EncodeJSON(std::numeric_limits<double>::infinity()).error().Message().starts_with("json: "));
}

}  // namespace

namespace {

// Goes through real text, so parser, codec and emitter have to agree. The unknown zeta moves from
// the front to the end and keeps its comment, since its node is carried over as parsed.
TEST(ReflectCodec, ParsedFileRoundTrip) {
  constexpr std::string_view kText =
      "zeta:\n"
      "  kept: 1 # a comment the lock file keeps\n"
      "lockVersion: 2.0.0\n"
      "id: abc\n"
      "management:\n"
      "  docChecksum: c1\n"
      "  unknownInner: \"x\"\n"
      "  docVersion: \"1.0\"\n"
      "features:\n"
      "  - go\n"
      "count: 16\n"
      "enabled: yes\n";
  auto doc = y::Parse(kText);
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  Lock lock;
  ASSERT_FALSE(sr::DecodeNode(**doc, lock));
  EXPECT_TRUE(lock.Enabled);
  EXPECT_EQ(lock.Management.DocVersion, "1.0");
  auto node = sr::EncodeNode(lock);
  ASSERT_TRUE(node.has_value());
  auto text = y::Emit(**node);
  ASSERT_TRUE(text.has_value()) << text.error().Message();
  // docVersion was decoded into a text and lost its original quotes. They are written again
  // because a plain 1.0 would read as a number, whereas 2.0.0 is no number and stays plain. "yes"
  // became a bool and is written as true.
  EXPECT_EQ(*text,
            "lockVersion: 2.0.0\n"
            "id: abc\n"
            "management:\n"
            "  docChecksum: c1\n"
            "  docVersion: \"1.0\"\n"
            "  unknownInner: \"x\"\n"
            "features:\n"
            "  - go\n"
            "count: 16\n"
            "enabled: true\n"
            "zeta:\n"
            "  kept: 1 # a comment the lock file keeps\n");

  // Type errors carry the lines the parser counted.
  auto bad = y::Parse("id: abc\ncount: [1]\nenabled: maybe\n");
  ASSERT_TRUE(bad.has_value());
  support::Error err = sr::DecodeNode(**bad, lock);
  EXPECT_EQ(err.Message(),
            "yaml: unmarshal errors:\n"
            "  line 2: cannot unmarshal !!seq into int64\n"
            "  line 3: cannot unmarshal !!str `maybe` into bool");
}

}  // namespace
