// The builtin registry and the builtins of the type, collection, conversion, entry, string,
// math, grouping, search, comparison, arithmetic, path, trimming and slicing families (see
// builtins.h). The regular-expression builtins live in regex.cpp, the path operations on schemas
// in paths.cpp.
#include "jqschema/builtins.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "jqschema/builtin_support.h"
#include "support/format.h"

namespace jqschema {

namespace yaml = support::yaml;
using namespace bsupport;  // NOLINT: the shared helpers of the builtins

namespace {

// Every element an array schema can hold (positional ones included); Top when nothing is said.
SchemaPtr elementOf(const SchemaPtr& a, const SchemaExecOptions& o) {
  // An input that is not surely an array says nothing about its elements, so the answer widens to
  // Top instead of failing. Callers that must turn other kinds away test MightBeArray first.
  if (getType(a) != "array") return Top();
  return orTop(getArrayElement(a, std::nullopt, o));
}
// The array can be empty.
bool mayBeEmpty(const SchemaPtr& a) { return !(a && a->MinItems && *a->MinItems >= 1); }

// Accepts the text only when the number uses it up completely: "5" and "+5" give 5, while "5x"
// stops early at the x and fails. std::from_chars takes no leading plus sign, hence the skip. A
// number outside the range of double fails too, so the caller falls back to another reading of the
// text.
bool parseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  const char* b = text.data();
  const char* e = b + text.size();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

// The whole number x as a 64-bit integer, when it is finite and fits.
std::optional<std::int64_t> toInt64(double x) {
  // The bounds are -2^63, which fits, and 2^63, which does not, so the lower test is strict and
  // the upper one is not. Casting a double outside this range is undefined behaviour in C++. The
  // cast drops a fraction; callers that may hold one truncate it first.
  if (!std::isfinite(x) || x < -9.2233720368547758e18 || x >= 9.2233720368547758e18) return std::nullopt;
  return static_cast<std::int64_t>(x);
}
// A whole result becomes an integer constant if it fits 64 bits. A larger one, such as the floor
// of 1e300, keeps its kind but loses its value.
SchemaPtr constWhole(double x) {
  if (auto i = toInt64(x)) return ConstInteger(*i);
  return NumberType();
}
// Folded arithmetic passes its result through here, so NaN and infinity never end up as number
// constants. An infinite result, for example exp(1000), widens to the plain number type.
SchemaPtr constNumber(double x) {
  if (std::isnan(x)) return ConstNull();  // jq prints NaN as null
  if (!std::isfinite(x)) return NumberType();
  return ConstNumber(x);
}

}  // namespace

// ---- constants

std::optional<ConstValue> extractConstValue(const SchemaPtr& s) {
  // A nullable schema has null as a second possible value, so it is no constant even with a single
  // listed entry. Lists and maps are turned away as well, since ConstValue holds scalars only.
  if (!s || isNullable(s)) return std::nullopt;
  const auto& e = enumEntries(s);
  if (e.size() != 1 || !e[0] || e[0]->Kind != yaml::Kind::Scalar) return std::nullopt;
  const auto& node = *e[0];
  auto names = typeNames(s.get());
  // Only the first declared type counts. It takes precedence over the tag of the node: an entry 5
  // under type string stays the text "5" and is not read as a number.
  std::string declared = names.empty() ? "" : names[0];
  ConstValue v;
  // Fills v only when the whole text parses. On failure v is left alone, and the checks further
  // down can still classify the node in another way.
  auto asNumber = [&]() -> bool {
    double d;
    if (!parseDouble(node.Value, d)) return false;
    v.kind = ConstValue::Number;
    v.n = d;
    return true;
  };
  if ((declared == "number" || declared == "integer") && asNumber()) return v;
  if (declared == "string") {
    v.kind = ConstValue::String;
    v.s = node.Value;
    return v;
  }
  if (declared == "boolean") {
    v.kind = ConstValue::Bool;
    v.b = node.Value == "true";
    return v;
  }
  // With no declared type the tag decides, and without a tag the look of the text does. Null,
  // number and boolean are tried in turn before the text reading at the end.
  if (declared == "null" || node.Tag == "!!null" || (declared.empty() && node.Tag.empty() && nodeMatchesType(e[0], "null"))) {
    v.kind = ConstValue::Null;
    return v;
  }
  bool numeric = node.Tag == "!!int" || node.Tag == "!!float" ||
                 (node.Tag.empty() && (nodeMatchesType(e[0], "number") || nodeMatchesType(e[0], "integer")));
  if (numeric && asNumber()) return v;
  if (node.Tag == "!!bool" || (node.Tag.empty() && nodeMatchesType(e[0], "boolean"))) {
    v.kind = ConstValue::Bool;
    v.b = node.Value == "true";
    return v;
  }
  // Whatever matched nothing above is kept as text, so a scalar that got this far still yields a
  // constant.
  v.kind = ConstValue::String;
  v.s = node.Value;
  return v;
}

std::optional<std::string> extractConstString(const SchemaPtr& s) {
  // Constants of other kinds give nothing rather than their printed form: the number 5 is not the
  // string "5" here.
  auto v = extractConstValue(s);
  if (!v || v->kind != ConstValue::String) return std::nullopt;
  return v->s;
}

int compareValues(const ConstValue& a, const ConstValue& b) {
  // Values of unlike kinds are ordered by the position of their kind in the enumeration, so
  // reordering ConstValue's kinds would change the folded results of the comparison operators.
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  switch (a.kind) {
    case ConstValue::Null: return 0;
    case ConstValue::Bool: return a.b == b.b ? 0 : (a.b ? 1 : -1);
    case ConstValue::Number: return a.n < b.n ? -1 : (a.n > b.n ? 1 : 0);
    case ConstValue::String: {
      // std::string compares bytes as unsigned values, which for UTF-8 text is the same order as
      // by code point. The result is reduced to -1, 0 or 1 like in the other branches.
      int c = a.s.compare(b.s);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  }
  return 0;
}

SchemaPtr buildArrayOfConstStrings(const std::vector<std::string>& texts) {
  // The empty list is told by MaxItems 0, because there are no positions to list. builtinDelpaths
  // looks for the same mark to recognise a path list that is surely empty.
  if (texts.empty()) {
    auto s = ArrayType(StringType());
    s->MaxItems = std::int64_t{0};
    return s;
  }
  std::vector<SchemaPtr> consts;
  for (auto& t : texts) consts.push_back(ConstString(t));
  auto s = BuildArray(StringType(), consts);
  // The array holds exactly these strings.
  s->MinItems = static_cast<std::int64_t>(texts.size());
  // Positions alone do not fix a length: a shorter or longer array could still match them. Both
  // bounds together do, and builtinJoin and sliceArray require exactly this before they treat the
  // array as a known tuple.
  s->MaxItems = static_cast<std::int64_t>(texts.size());
  return s;
}

std::optional<std::vector<std::string>> extractConstStringsFromTuple(const SchemaPtr& s) {
  // Gives the constant texts of the positions, or nothing as soon as one position has a schema
  // that is not a constant string. Positions without an object form are skipped, so the result can
  // be shorter than the tuple; a caller that needs every position has to compare the sizes, as
  // builtinJoin does.
  if (!s || !s->PrefixItems) return std::nullopt;
  std::vector<std::string> out;
  for (auto& m : *s->PrefixItems) {
    auto f = objectForm(m);
    if (!f) continue;
    auto t = extractConstString(f);
    if (!t) return std::nullopt;
    out.push_back(*t);
  }
  return out;
}

std::pair<SchemaPtr, SchemaPtr> pickBinaryOperands(const SchemaPtr& input, const SchemaPtr& first,
                                                   const SchemaPtr& second) {
  // Objects are paired up first, with the first argument on the left. Otherwise the non-object
  // candidates are gathered in the order first, second, input and the last two of them are taken.
  // With fewer than two candidates the two arguments are returned as they are, null pointers
  // included.
  auto obj = [](const SchemaPtr& s) { return s && getType(s) == "object"; };
  if (obj(input) && obj(first) && obj(second)) return {first, input};
  if (obj(first) && obj(input)) return {first, input};
  if (obj(first) && obj(second)) return {first, second};
  std::vector<SchemaPtr> c;
  for (auto* s : {&first, &second, &input})
    if (*s && !obj(*s)) c.push_back(*s);
  if (c.size() < 2) return {first, second};
  return {c[c.size() - 2], c[c.size() - 1]};
}

SchemaExecOptions pickOpts(const SchemaEnv* env) {
  // The caller gets its own copy, so changing it does not touch the environment. Without an
  // environment a fixed set of options applies.
  if (env) return env->opts;
  SchemaExecOptions o{};
  o = SchemaExecOptions{64, 32, 0, false, false, false, 1, "", 0, 0, 0, false};
  return o;
}

namespace {

// ---- type, collection and conversion builtins

Results builtinType(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv&) {
  // Returns one constant string per possible type, so a schema that may be a string or null
  // produces two results, "string" and "null".
  if (!in) return one(ConstString("null"));
  auto names = typeNames(in.get());
  static const char* const kAll[] = {"null", "boolean", "number", "string", "array", "object"};
  std::vector<std::string> out;
  // Integer and number fold into one name, and the search over the results so far keeps that name
  // from appearing twice. The order of first appearance is kept.
  auto add = [&](std::string n) {
    if (n == "integer") n = "number";  // jq has one number type
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(std::move(n));
  };
  // No declared type means that nothing is excluded, so all six jq type names are possible.
  if (names.empty()) {
    for (auto* n : kAll) add(n);
  } else {
    for (auto& n : names) add(n);
    if (isNullable(in)) add("null");
  }
  std::vector<SchemaPtr> r;
  for (auto& n : out) r.push_back(ConstString(n));
  return r;
}

Results builtinLength(const SchemaPtr&, const std::vector<SchemaPtr>&, SchemaEnv&) {
  // In jq the length of a number is its absolute value, as in 1.5 for -1.5, so the result is a
  // number and not an integer. It is never below zero for any kind of input.
  auto s = NumberType();
  s->Minimum = 0.0;
  return one(s);
}

Results builtinKeys(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  if (!MightBeObject(in.get())) return notApplicable();
  std::vector<std::string> names;
  if (in->Properties)
    in->Properties->All()([&](const std::string& k, const JSONSchemaRef&) {
      names.push_back(k);
      return true;
    });
  SchemaPtr key;
  // Listing the names is right only if no other key can turn up: the input must surely be an
  // object and must be closed to further keys. An empty list or one beyond EnumLimit falls back to
  // plain strings.
  bool enumerate = !names.empty() && static_cast<std::int64_t>(names.size()) <= env.opts.EnumLimit &&
                   getType(in) == "object" && closedObject(in);
  key = enumerate ? stringEnum(names) : StringType();
  // An array's keys are its indexes.
  if (MightBeArray(in.get())) key = unionOf({key, IntegerType()}, env.opts);
  return one(ArrayType(key));
}

Results builtinValues(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv&) {
  // jq: def values: select(. != null)
  if (in && isNullSchema(in.get())) return std::vector<SchemaPtr>{};
  return one(in);
}

Results builtinHas(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv&) {
  // The answer is a constant only for a constant text key and an input that is surely a non-null
  // object. All other cases give a plain boolean.
  auto key = extractConstString(arg(args, 0));
  if (!key || !in) return one(BoolType());
  if (getType(in) != "object" || isNullable(in)) return one(BoolType());
  if (in->Properties) {
    auto [w, found] = in->Properties->Get(*key);
    if (found) {
      // A property whose schema is the boolean false admits no value, so an object that matches
      // the schema cannot have that key. This is tested before the required list is looked at.
      if (auto b = boolHolder(w); b && !*b) return one(ConstBool(false));
      return one(requiresKey(in, *key) ? ConstBool(true) : BoolType());
    }
  }
  // A key can be required without being listed among the properties. Failing that, only a closed
  // object rules the key out: with just the property "a" in a closed object, has("b") is false,
  // while in an open one it stays undecided.
  if (requiresKey(in, *key)) return one(ConstBool(true));
  return one(closedObject(in) ? ConstBool(false) : BoolType());
}

Results builtinToNumber(const SchemaPtr&, const std::vector<SchemaPtr>&, SchemaEnv&) { return one(NumberType()); }
Results builtinToString(const SchemaPtr&, const std::vector<SchemaPtr>&, SchemaEnv&) { return one(StringType()); }

Results builtinToArray(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  // jq wraps a value in an array unless it is one already. A sure array is handed back as it is, a
  // sure non-array is wrapped, and for an input that can be either the result is the union of both
  // outcomes.
  if (getType(in) == "array" && !isNullable(in)) return one(in);
  if (!MightBeArray(in.get())) return one(ArrayType(in));
  return one(unionOf({in, ArrayType(in)}, env.opts));
}

Results builtinAdd(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  if (!MightBeArray(in.get())) return notApplicable();
  // Without a sure array elem stays null, and the result then starts out as Top in the branch
  // below.
  SchemaPtr elem = getType(in) == "array" ? getArrayElement(in, std::nullopt, env.opts) : nullptr;
  std::string t = getType(elem);
  SchemaPtr r;
  if (!elem || isTopSchema(elem.get())) r = Top();
  else if (t == "number" || t == "integer") r = NumberType();
  else if (t == "string") r = StringType();
  else if (t == "array") r = ArrayType(elementOf(elem, env.opts));
  else if (t == "object") {
    // A merge of several objects: each property comes from one of them, but the merge is no
    // listed value and may hold more properties than one.
    r = changedCopy(elem);
    r->MaxProperties = std::nullopt;
  }
  else if (t == "null") r = ConstNull();
  else r = Top();
  // jq's add gives null for an empty array, so null is left out only when the input is surely an
  // array and MinItems promises at least one element.
  if (mayBeEmpty(in) || getType(in) != "array") r = withNull(r, env.opts);
  return one(r);
}

// A reordered (or shortened) array: positions and a lower length bound may not survive.
SchemaPtr reordered(const SchemaPtr& in, bool shortens, const SchemaExecOptions& o) {
  // Top is handed back unchanged, as it covers every result. Any other input that merely may be an
  // array gives an array with elements of any kind.
  if (getType(in) != "array") return isTopSchema(in.get()) ? in : ArrayType(Top());
  // The schema may be reused only if nothing in it depends on order. Positional elements do, and
  // so do arrays listed as enum or const values. A lower bound is harmless to a sort but not to
  // unique, which can turn [1,1] with MinItems 2 into [1].
  bool keeps = !in->PrefixItems && !isNullable(in) && !in->Enum && !in->Const && (!shortens || !in->MinItems);
  if (keeps) return in;
  auto s = ArrayType(elementOf(in, o));
  // Neither sorting nor dropping duplicates adds elements, so the upper bound still holds. The
  // lower one is left off in the rebuilt schema.
  if (in->MaxItems) s->MaxItems = *in->MaxItems;
  return s;
}

Results builtinReorder(const SchemaPtr& in, bool shortens, SchemaEnv& env) {
  // Sorting, reversing and removing duplicates share this path and differ only in the flag that
  // says whether elements can get lost.
  if (!MightBeArray(in.get())) return notApplicable();
  return one(reordered(in, shortens, env.opts));
}

Results builtinMinMax(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  if (!MightBeArray(in.get())) return notApplicable();
  // The minimum or maximum is one of the elements, so the element schema is the answer, with null
  // added for an array that may be empty. Top needs no such addition because it includes null.
  auto e = elementOf(in, env.opts);
  return one(mayBeEmpty(in) && !isTopSchema(e.get()) ? withNull(e, env.opts) : e);
}

// ---- entry and string builtins

Results builtinToEntries(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  if (!MightBeObject(in.get())) return notApplicable();
  // All property values are merged into one schema, because an entry does not tell which key it
  // came from. The objects built below require both "key" and "value".
  SchemaPtr v = getType(in) == "object" ? unionAllObjectValues(in, env.opts) : Top();
  SchemaPtr key = StringType();
  // jq builds the entries from the keys of its input, and for an array those are its indexes.
  if (MightBeArray(in.get())) key = unionOf({key, IntegerType()}, env.opts);
  return one(ArrayType(BuildObject({{"key", key}, {"value", v}}, {"key", "value"})));
}

Results builtinFromEntries(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv&) {
  if (!MightBeArray(in.get())) return notApplicable();
  // A tuple may have different entries at its positions that Items does not describe, so only a
  // plain list of entries is examined. Everything else gives an object about which nothing more is
  // said.
  SchemaPtr e = getType(in) == "array" && !in->PrefixItems ? objectForm(in->Items) : nullptr;
  if (!e) return one(ObjectType());
  // jq reads the value from "value", else from "v": only a required "value" decides it.
  SchemaPtr v;
  if (getType(e) == "object" && requiresKey(e, "value") && e->Properties) {
    auto [w, found] = e->Properties->Get("value");
    if (found) v = objectForm(w);
  }
  auto out = ObjectType();
  // The keys are not worked out; only the values are described, through AdditionalProperties.
  // Entries with a required "value" of type number give an object whose properties are all
  // numbers, and entries without one give Top.
  out->AdditionalProperties = Wrap(orTop(v));
  return one(out);
}

Results builtinWithEntries(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv&) {
  if (!MightBeObject(in.get()) && !MightBeArray(in.get())) return notApplicable();
  auto out = ObjectType();
  // The filter passed as argument is not looked at here, and it can change keys and values alike,
  // so the property values are left open.
  out->AdditionalProperties = Wrap(Top());
  return one(out);
}

// The positions of `sep` in `text`, left to right without overlap (Knuth–Morris–Pratt: linear).
std::vector<std::size_t> occurrences(const std::string& text, const std::string& sep, std::size_t limit) {
  std::vector<std::size_t> out;
  // The separator must not be empty: with m at 0 the test k == m would report a match at every
  // byte. builtinSplit deals with the empty separator before calling.
  const std::size_t m = sep.size();
  // fail[i] is the length of the longest proper prefix of sep that is also a suffix of sep[0..i].
  // For "aab" the table is 0, 1, 0. After a mismatch the search resumes from there and never steps
  // back in the text.
  std::vector<std::size_t> fail(m, 0);
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k && sep[i] != sep[k]) k = fail[k - 1];
    if (sep[i] == sep[k]) ++k;
    fail[i] = k;
  }
  for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
    while (k && text[i] != sep[k]) k = fail[k - 1];
    if (text[i] == sep[k]) ++k;
    if (k == m) {
      out.push_back(i + 1 - m);
      // Stops once there is one position more than the limit. The caller needs no exact count
      // then, as it gives up on listing the parts anyway.
      if (out.size() > limit) return out;
      // Starting afresh makes "aa" match in "aaaa" at 0 and 2 but not at 1. It also keeps k below
      // m, so sep[k] stays within the separator on the next round.
      k = 0;  // no overlap
    }
  }
  return out;
}

std::size_t utf8Length(const std::string& s, std::size_t i) {
  // The lead byte announces the length: 0xC3 starts a two-byte sequence, for example. The cast
  // matters because char may be signed, and a negative value would fall into the wrong class.
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence that is cut off or has a wrong continuation byte counts as a single byte. The
  // result is thus at least 1, which the loop in codePoints relies on to move forward.
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

std::vector<std::string> codePoints(const std::string& s) {
  // The pieces cover the text without gaps, so joining them gives back the same bytes, malformed
  // ones included. Trimming and slicing depend on that.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8Length(s, i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

Results builtinSplit(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  if (!MightBeString(in.get())) return notApplicable();
  auto s = extractConstString(in);
  auto d = extractConstString(arg(args, 0));
  if (s && d) {
    // A negative limit is treated as 0, since converting it to an unsigned size would turn it into
    // a huge one.
    const auto limit = env.opts.EnumLimit < 0 ? 0 : static_cast<std::size_t>(env.opts.EnumLimit);
    std::vector<std::string> parts;
    if (s->empty()) {
      // jq splits the empty text into no parts.
    } else if (d->empty()) {
      parts = codePoints(*s);
    } else {
      auto at = occurrences(*s, *d, limit);
      // n separators make n + 1 parts, so the count is checked before any part is copied.
      if (at.size() + 1 <= limit) {
        std::size_t from = 0;
        for (auto p : at) {
          parts.push_back(s->substr(from, p - from));
          from = p + d->size();
        }
        // The rest after the last separator is a part even when it is empty: "a,b," split at ","
        // gives "a", "b" and "". Here from equals the size of the text, which substr accepts.
        parts.push_back(s->substr(from));
      } else {
        return one(ArrayType(StringType()));
      }
    }
    if (parts.size() <= limit) return one(buildArrayOfConstStrings(parts));
  }
  return one(ArrayType(StringType()));
}

Results builtinJoin(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv&) {
  if (!MightBeArray(in.get())) return notApplicable();
  auto d = extractConstString(arg(args, 0));
  if (d && getType(in) == "array" && in->PrefixItems && !isNullable(in)) {
    auto n = static_cast<std::int64_t>(in->PrefixItems->size());
    // PrefixItems describes positions that may be absent. Only when both length bounds equal the
    // number of positions is it certain that all of them are there and nothing follows.
    bool fixed = in->MinItems && in->MaxItems && *in->MinItems == n && *in->MaxItems == n;
    // The sizes are compared because positions can be skipped in the extraction; joining what is
    // left would give a wrong constant. If all is known, ["a","b"] joined with "," folds to "a,b".
    if (auto texts = extractConstStringsFromTuple(in); texts && fixed && texts->size() == in->PrefixItems->size()) {
      std::string out;
      for (std::size_t i = 0; i < texts->size(); ++i) out += (i ? *d : "") + (*texts)[i];
      return one(ConstString(out));
    }
  }
  return one(StringType());
}

Results builtinAffix(const SchemaPtr& in, const std::vector<SchemaPtr>& args, bool start) {
  if (!MightBeString(in.get())) return notApplicable();
  auto s = extractConstString(in);
  auto a = extractConstString(arg(args, 0));
  if (s && a) {
    // Both texts are constants here, so the answer is too. An empty affix matches every text and
    // gives true.
    bool r = start ? s->starts_with(*a) : s->ends_with(*a);
    return one(ConstBool(r));
  }
  return one(BoolType());
}

Results builtinTrimAffix(const SchemaPtr& in, const std::vector<SchemaPtr>& args, bool start, SchemaEnv& env) {
  if (!MightBeString(in.get())) return notApplicable();
  if (args.empty()) return one(in);
  auto s = extractConstString(in);
  auto a = extractConstString(arg(args, 0));
  // The affix is removed once at most: trimming "a" from the start of "aab" leaves "ab". A text
  // without the affix passes through unchanged.
  if (s && a) {
    std::string t = *s;
    if (start && t.starts_with(*a)) t.erase(0, a->size());
    if (!start && t.ends_with(*a)) t.erase(t.size() - a->size());
    return one(ConstString(t));
  }
  // jq gives a value that is not a string back unchanged.
  if (getType(in) != "string" || isNullable(in)) return one(unionOf({in, StringType()}, env.opts));
  return one(StringType());
}

std::string asciiCase(std::string s, bool upper) {
  // Works byte by byte and changes only ASCII letters. The bytes of multi-byte UTF-8 characters
  // lie above that range, so they are left intact, and an accented letter keeps its case.
  for (auto& c : s) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

Results builtinCase(const SchemaPtr& in, bool upper, SchemaEnv& env) {
  if (!MightBeString(in.get())) return one(StringType());
  if (auto s = extractConstString(in)) return one(ConstString(asciiCase(*s, upper)));
  const auto& e = enumEntries(in);
  if (!e.empty() && static_cast<std::int64_t>(e.size()) <= env.opts.EnumLimit && getType(in) == "string" &&
      !isNullable(in)) {
    auto out = StringType();
    std::vector<NodePtr> mapped;
    // Entries that are null pointers or not scalars stay in the list as they are; scalars are
    // replaced by new string nodes, so the nodes of the input schema are not modified.
    for (auto& n : e) mapped.push_back(n && n->Kind == yaml::Kind::Scalar ? strNode(asciiCase(n->Value, upper)) : n);
    out->Enum = std::move(mapped);
    return one(out);
  }
  return one(StringType());
}

// ---- math, grouping, flatten and search builtins

using MathFn = double (*)(double);

Results builtinRounding(const SchemaPtr& in, MathFn f) {
  if (!MightBeNumber(in.get())) return notApplicable();
  // A constant folds to a whole constant, so floor turns 2.7 into 2. For other numbers all that is
  // known is that the result is whole.
  if (auto v = extractConstValue(in); v && v->kind == ConstValue::Number) return one(constWhole(f(v->n)));
  return one(IntegerType());
}

// std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double roundAway(double x) { return std::round(x); }

Results builtinSqrt(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  if (!MightBeNumber(in.get())) return notApplicable();
  if (auto v = extractConstValue(in); v && v->kind == ConstValue::Number)
    return one(v->n < 0 ? ConstNull() : constNumber(std::sqrt(v->n)));
  // A lower bound of zero or more rules out the NaN case, which jq prints as null, so null can be
  // left out of the result.
  if (in->Minimum && *in->Minimum >= 0) return one(NumberType());
  return one(unionOf({NumberType(), ConstNull()}, env.opts));
}

Results builtinLog(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  if (!MightBeNumber(in.get())) return notApplicable();
  if (auto v = extractConstValue(in); v && v->kind == ConstValue::Number) {
    // jq: log(0) is -infinity (printed as the lowest number), log of a negative number NaN (null).
    if (v->n == 0) return one(NumberType());
    return one(v->n < 0 ? ConstNull() : constNumber(std::log(v->n)));
  }
  if (in->Minimum && *in->Minimum > 0) return one(NumberType());
  return one(unionOf({NumberType(), ConstNull()}, env.opts));
}

Results builtinExp(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv&) {
  if (!MightBeNumber(in.get())) return notApplicable();
  if (auto v = extractConstValue(in); v && v->kind == ConstValue::Number) return one(constNumber(std::exp(v->n)));
  return one(NumberType());
}

Results builtinPow(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  if (!MightBeNumber(in.get())) return notApplicable();
  auto b = extractConstValue(in);
  auto e = extractConstValue(arg(args, 0));
  if (b && e && b->kind == ConstValue::Number && e->kind == ConstValue::Number)
    return one(constNumber(std::pow(b->n, e->n)));
  // A negative base with a fractional exponent has no real power (null).
  return one(unionOf({NumberType(), ConstNull()}, env.opts));
}

Results builtinGroupBy(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  if (!MightBeArray(in.get())) return notApplicable();
  // Each group is an array holding elements of the input unchanged. Their number and sizes are not
  // tracked, and neither is the key they were grouped by.
  return one(ArrayType(ArrayType(elementOf(in, env.opts))));
}

SchemaPtr flattenSchemaRecursive(const SchemaPtr& s, std::int64_t depth, const SchemaExecOptions& o) {
  // A positive depth counts the levels left to remove. A negative one only moves further from 0
  // with each step, so it never stops the descent, and the nesting of the schema ends it.
  if (depth == 0 || getType(s) != "array") return s;
  std::vector<SchemaPtr> elems;
  for (auto& m : members(s->PrefixItems))
    if (auto f = objectForm(m)) elems.push_back(f);
  // The elements after the positional ones come from Items. If Items has no object form, or the
  // array says nothing about its elements at all, they may be anything. A tuple without Items adds
  // nothing to its positions.
  if (auto f = objectForm(s->Items)) elems.push_back(f);
  else if (s->Items || !s->PrefixItems) elems.push_back(Top());  // elements of any kind
  std::vector<SchemaPtr> out;
  for (auto& e : elems) {
    if (getType(e) == "array") {
      // With depth 1 the recursive call returns the inner array untouched, and taking its elements
      // below removes exactly one level: an array of arrays of strings becomes an array of
      // strings.
      auto f = flattenSchemaRecursive(e, depth - 1, o);
      if (getType(f) == "array") {
        out.push_back(elementOf(f, o));
      } else {
        out.push_back(f);
      }
    } else if (MightBeArray(e.get()) && !isTopSchema(e.get())) {
      out.push_back(Top());  // it may be an array, whose elements take its place
    } else {
      out.push_back(e);
    }
  }
  if (out.empty()) {
    auto a = ArrayType(nullptr);
    a->Items = nullptr;
    return a;
  }
  return ArrayType(unionOf(out, o));
}

Results builtinFlatten(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  if (!MightBeArray(in.get())) return notApplicable();
  std::int64_t depth = -1;
  if (auto d = extractConstValue(arg(args, 0)); d && d->kind == ConstValue::Number) {
    if (d->n < 0) return std::vector<SchemaPtr>{};  // jq fails on a negative depth
    // A fractional depth is cut down to its whole part. A depth too large for 64 bits becomes -1,
    // which removes all levels and so amounts to the same for real data.
    depth = toInt64(std::trunc(d->n)).value_or(-1);
  } else if (!args.empty()) {
    depth = -1;
  }
  if (getType(in) != "array") return one(isTopSchema(in.get()) ? in : ArrayType(Top()));
  if (depth == 0) return one(in);
  return one(flattenSchemaRecursive(in, depth, env.opts));
}

Results builtinIndices(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  if (!MightBeArray(in.get()) && !MightBeString(in.get())) return notApplicable();
  // The positions are whole numbers and the list can be empty. A null input gives null in jq,
  // hence the addition for inputs that may be null.
  auto r = ArrayType(IntegerType());
  return one(mightBeNull(in) ? withNull(r, env.opts) : r);
}

Results builtinIndexOf(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
  if (!MightBeArray(in.get()) && !MightBeString(in.get())) return notApplicable();
  // Null stands for a value that does not occur. Even constant inputs are not searched, so both
  // outcomes stay open.
  return one(unionOf({IntegerType(), ConstNull()}, env.opts));
}

Results builtinBool(const SchemaPtr&, const std::vector<SchemaPtr>&, SchemaEnv&) { return one(BoolType()); }

// ---- comparison and arithmetic

template <class Pred>
Results compareSchemas(const SchemaPtr& l, const SchemaPtr& r, Pred p) {
  auto a = extractConstValue(l);
  auto b = extractConstValue(r);
  // The predicate sees only the sign from compareValues. For _less on 1 and 2 that is -1, and c <
  // 0 folds to true. One operand that is not constant leaves a plain boolean.
  if (a && b) return one(ConstBool(p(compareValues(*a, *b))));
  return one(BoolType());
}

// Turns a predicate on the sign into a builtin, with the input as left operand and the single
// argument as right one. The predicate is captured by value because the returned function lives on
// in the registry after this call has ended.
template <class Pred>
BuiltinFunc comparison(Pred p) {
  return [p](const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv&) -> Results {
    if (args.size() != 1) return one(BoolType());
    return compareSchemas(in, args[0], p);
  };
}

bool bothMight(const SchemaPtr& l, const SchemaPtr& r, bool (*f)(const Schema*)) { return f(l.get()) && f(r.get()); }

// Addition is not among these: builtinPlus handles it on its own, because null is its neutral
// element and it also joins strings, arrays and objects.
enum class Arith { Minus, Multiply, Divide, Modulo };

Results arithmeticOp(const SchemaPtr& l, const SchemaPtr& r, Arith op, SchemaEnv& env) {
  auto a = extractConstValue(l);
  auto b = extractConstValue(r);
  if (a && b && a->kind == ConstValue::Number && b->kind == ConstValue::Number) {
    switch (op) {
      case Arith::Minus: return one(constNumber(a->n - b->n));
      case Arith::Multiply: return one(constNumber(a->n * b->n));
      case Arith::Divide:
        // The empty list means that the operation produces no value at all, which is not the same
        // as producing null.
        if (b->n == 0) return std::vector<SchemaPtr>{};  // jq fails on a zero divisor
        return one(constNumber(a->n / b->n));
      case Arith::Modulo: {
        // jq's modulo works on whole numbers, so both operands lose their fraction first: 5.9 % 3
        // is taken as 5 % 3 and gives 2.
        auto x = toInt64(std::trunc(a->n));
        auto y = toInt64(std::trunc(b->n));
        if (!x || !y || *y == 0) {
          env.addWarning("modulo of constants not folded (zero or out-of-range divisor or dividend); widening to number");
          return one(NumberType());
        }
        // The remainder for -1 is 0 for every dividend. It is answered without dividing because
        // the lowest 64-bit integer % -1 overflows, which is undefined in C++.
        if (*y == -1) return one(ConstInteger(0));
        // The remainder takes the sign of the dividend, as in jq: -5 % 3 is -2.
        return one(ConstInteger(*x % *y));
      }
    }
  }
  // Operands that are not both constant numbers may allow several meanings of the operator. Each
  // kind that both sides may have adds its result, and the union is returned.
  std::vector<SchemaPtr> kinds;
  if (bothMight(l, r, MightBeNumber)) kinds.push_back(NumberType());
  // Array subtraction only removes elements of the left side, so its element schema still holds.
  // Its lower length bound may not, and no bounds are carried over.
  if (op == Arith::Minus && bothMight(l, r, MightBeArray)) kinds.push_back(ArrayType(elementOf(l, env.opts)));
  if (op == Arith::Multiply) {
    // A string can be repeated by a number given on either side, so both orders are tested. Two
    // objects are merged recursively by jq, which the plain object type below covers.
    if ((MightBeString(l.get()) && MightBeNumber(r.get())) || (MightBeNumber(l.get()) && MightBeString(r.get())))
      kinds.push_back(unionOf({StringType(), ConstNull()}, env.opts));
    if (bothMight(l, r, MightBeObject)) kinds.push_back(ObjectType());
  }
  // Dividing one string by another splits it, so the result is an array of strings.
  if (op == Arith::Divide && bothMight(l, r, MightBeString)) kinds.push_back(ArrayType(StringType()));
  if (kinds.empty()) return one(NumberType());
  return one(unionOf(kinds, env.opts));
}

BuiltinFunc arithmetic(Arith op) {
  return [op](const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) -> Results {
    if (args.size() != 1) return one(NumberType());
    return arithmeticOp(in, args[0], op, env);
  };
}

Results builtinNegate(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv&) {
  if (auto v = extractConstValue(in); v && v->kind == ConstValue::Number) return one(ConstNumber(-v->n));
  return one(NumberType());
}

SchemaPtr addNumericSchemas(const SchemaPtr& l, const SchemaPtr& r) {
  auto a = extractConstValue(l);
  auto b = extractConstValue(r);
  // The result is called an integer only if both operands are declared so. Two constants of type
  // number, such as 1 and 2, fold to 3 as a number constant.
  bool ints = getType(l) == "integer" && getType(r) == "integer";
  if (a && b && a->kind == ConstValue::Number && b->kind == ConstValue::Number) {
    double s = a->n + b->n;
    // A sum beyond 64 bits drops through to constNumber, which keeps it as a number constant if it
    // is finite.
    if (ints && s == std::trunc(s))
      if (auto i = toInt64(s)) return ConstInteger(*i);
    return constNumber(s);
  }
  return ints ? IntegerType() : NumberType();
}

SchemaPtr concatArraySchemas(const SchemaPtr& l, const SchemaPtr& r, const SchemaExecOptions& o) {
  // Elements of the right side move by the length of the left one, so positions are given up. The
  // result is an array whose elements match the union of all element schemas of both sides,
  // without length bounds.
  std::vector<SchemaPtr> c;
  for (auto* s : {&l, &r}) {
    // A side that is not surely an array can still be one at run time, with elements of any kind.
    if (getType(*s) != "array") {
      c.push_back(Top());
      continue;
    }
    for (auto& m : members((*s)->PrefixItems))
      if (auto f = objectForm(m)) c.push_back(f);
    if (auto f = objectForm((*s)->Items)) c.push_back(f);
    else if ((*s)->Items || !(*s)->PrefixItems) c.push_back(Top());
  }
  return ArrayType(c.empty() ? Top() : unionOf(c, o));
}

SchemaPtr concatStringSchemas(const SchemaPtr& l, const SchemaPtr& r) {
  auto a = extractConstString(l);
  auto b = extractConstString(r);
  // Text is known only if both sides are: "ab" and "c" give "abc". One open side makes the whole
  // an open string.
  if (a && b) return ConstString(*a + *b);
  return StringType();
}

Results builtinPlus(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  if (args.empty()) return one(NumberType());
  SchemaPtr l = in, r = args[0];
  if (args.size() == 2) std::tie(l, r) = pickBinaryOperands(in, args[0], args[1]);
  // Null is neutral in jq's addition, so the other operand is returned whole, with its constants
  // and bounds. Going through the kinds below would lose them.
  if (isNullSchema(l.get()) && !isNullable(l)) return one(r);
  if (isNullSchema(r.get()) && !isNullable(r)) return one(l);
  if (!l || !r) return one(NumberType());
  std::string tl = getType(l), tr = getType(r);
  auto numeric = [](const std::string& t) { return t == "number" || t == "integer"; };
  // Each side has a definite, non-null type here, so at most one meaning of + applies and the
  // precise helper for it can be used. A mix such as number and string widens to Top.
  if (!isNullable(l) && !isNullable(r) && !tl.empty() && !tr.empty()) {
    if (numeric(tl) && numeric(tr)) return one(addNumericSchemas(l, r));
    if (tl == "array" && tr == "array") return one(concatArraySchemas(l, r, env.opts));
    if (tl == "string" && tr == "string") return one(concatStringSchemas(l, r));
    if (tl == "object" && tr == "object") return one(MergeObjects(l, r, env.opts));
    return one(Top());
  }
  // Operands of several possible kinds: every kind both may share, and null + x = x.
  std::vector<SchemaPtr> kinds;
  // From here on at least one side is nullable or has no single type. The results are gathered per
  // kind and joined, so the order of these lines does not decide which one applies.
  if (mightBeNull(l)) kinds.push_back(r);
  if (mightBeNull(r)) kinds.push_back(l);
  if (bothMight(l, r, MightBeNumber)) kinds.push_back(NumberType());
  if (bothMight(l, r, MightBeString)) kinds.push_back(StringType());
  if (bothMight(l, r, MightBeArray)) kinds.push_back(concatArraySchemas(l, r, env.opts));
  if (bothMight(l, r, MightBeObject)) kinds.push_back(ObjectType());
  if (kinds.empty()) return one(Top());
  return one(unionOf(kinds, env.opts));
}

// ---- path builtins and the index operator

Results builtinIndexOp(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  if (args.empty() || !in) return one(Top());
  const auto& key = args[0];
  const auto& o = env.opts;
  // An object as index is jq's slice form, {"start": 1, "end": 3}. Its bounds are not evaluated
  // here: an array gives an array of its elements, a string gives a string, and null is added to
  // both.
  if (MightBeObject(key.get()) && getType(key) == "object") {
    if (MightBeArray(in.get())) return one(withNull(ArrayType(elementOf(in, o)), o));
    if (MightBeString(in.get())) return one(withNull(StringType(), o));
    return one(ConstNull());
  }
  std::string t = getType(in);
  auto k = extractConstValue(key);
  if (t == "array") {
    if (k && k->kind == ConstValue::Number) {
      auto i = toInt64(std::trunc(k->n));
      const auto& prefix = members(in->PrefixItems);
      // The index picks a schema only if it is not negative and lies within the listed positions.
      // A negative index counts from the end, which depends on the actual length, so it falls
      // through to the union of all elements.
      if (i && *i >= 0 && static_cast<std::size_t>(*i) < prefix.size() && objectForm(prefix[static_cast<std::size_t>(*i)])) {
        auto e = objectForm(prefix[static_cast<std::size_t>(*i)]);
        // A position the array surely holds gives its element; a shorter array gives null.
        bool inRange = in->MinItems && *in->MinItems > *i && !isNullable(in);
        return one(inRange ? e : withNull(e, o));
      }
      // Valid indexes end at MaxItems - 1: with MaxItems 2, index 2 is surely past the end and
      // reads null.
      if (i && in->MaxItems && *i >= *in->MaxItems) return one(ConstNull());
    }
    // The index is unknown or not tied to one position, so any element may come out, or null if it
    // is out of range.
    return one(withNull(elementOf(in, o), o));
  }
  if (t == "object") {
    if (k && k->kind == ConstValue::String) {
      auto p = orTop(GetProperty(in, k->s, o));
      return one(isNullable(in) ? withNull(p, o) : p);
    }
    // Without a constant text key any property may be meant, or one that does not exist, which
    // reads null.
    return one(withNull(unionAllObjectValues(in, o), o));
  }
  if (t == "string") {
    auto s = extractConstString(in);
    if (s && k && k->kind == ConstValue::Number) {
      auto i = toInt64(std::trunc(k->n));
      if (!i || *i < 0 || *i >= static_cast<std::int64_t>(s->size())) return one(ConstNull());
      auto byte = static_cast<unsigned char>((*s)[static_cast<std::size_t>(*i)]);
      std::string ch;
      if (byte < 0x80) {
        ch = std::string(1, static_cast<char>(byte));
      } else {
        ch += static_cast<char>(0xC0 | (byte >> 6));
        ch += static_cast<char>(0x80 | (byte & 0x3F));
      }
      return one(ConstString(ch));
    }
    return one(withNull(StringType(), o));
  }
  // Indexing null gives null in jq. All other types, and inputs without a single type, end in the
  // broad result below.
  if (t == "null" && !isNullable(in)) return one(ConstNull());
  return one(withNull(Top(), o));
}

// Yields no result, so nothing of this call flows on into the schema that is being computed.
Results builtinBreak(const SchemaPtr&, const std::vector<SchemaPtr>&, SchemaEnv&) { return std::vector<SchemaPtr>{}; }
Results builtinAllocator(const SchemaPtr&, const std::vector<SchemaPtr>&, SchemaEnv&) { return one(ObjectType()); }

Results builtinGetpath(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  if (args.empty()) return notApplicable();
  // The paths are read from the constant parts of the argument. If none can be read, the builtin
  // reports that it does not apply and does not guess a result.
  auto paths = extractPathsFromSchema(args[0]);
  if (paths.empty()) return notApplicable();
  std::vector<SchemaPtr> out;
  bool stepped = false;
  for (auto& p : paths) {
    // The argument may stand for several paths, and each contributes what it finds. An empty path
    // reads the input itself; if all paths are empty, stepped stays false and no null is added.
    out.push_back(orTop(navigatePathInSchema(in, p, env.opts)));
    stepped = stepped || !p.empty();
  }
  auto r = out.size() == 1 ? out[0] : unionOf(out, env.opts);
  // A step past the end of an array, to a missing key or through a null reads null.
  return one(stepped ? withNull(r, env.opts) : r);
}

// The schema at each step is an object that lists the next (text) key: `setpath` and `delpaths`
// follow such paths exactly.
bool followsExactly(const SchemaPtr& s, const SchemaPath& p, bool lastMayIndex) {
  SchemaPtr cur = s;
  for (std::size_t i = 0; i < p.size(); ++i) {
    bool last = i + 1 == p.size();
    // Each step must land on a known schema that excludes null, because the kind of container
    // decides what an update does there.
    if (!cur || isNullable(cur)) return false;
    const auto& seg = p[i];
    if (auto k = std::get_if<std::string>(&seg.Key); k && !seg.IsSymbolic) {
      if (getType(cur) != "object") return false;
      // The last key need not be listed, as setting or deleting it is well defined either way. For
      // the path ["a","b"] the input must list "a" with an object schema, but "b" may be absent.
      if (last) return true;
      if (!cur->Properties) return false;
      auto [w, found] = cur->Properties->Get(*k);
      if (!found || !objectForm(w)) return false;
      cur = objectForm(w);
      continue;
    }
    // Indexes and symbolic segments are accepted only as the last step, only on an array, and only
    // if the caller allows it: builtinDelpaths does, builtinSetpath does not.
    if (!lastMayIndex || !last || getType(cur) != "array") return false;
  }
  return true;
}

Results builtinSetpath(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  if (args.size() < 2) return one(in);
  auto paths = extractPathsFromSchema(args[0]);
  if (paths.empty()) return one(Top());  // a path the schema does not spell out
  SchemaPtr doc = in;
  for (auto& p : paths) {
    // Setting the empty path replaces the whole document, so what earlier paths changed is gone.
    // Later paths work on the new value.
    if (p.empty()) {
      doc = args[1];
      continue;
    }
    // Tested against doc and not the input, because an earlier path may have changed the objects
    // this one goes through. One path that cannot be followed makes the whole result unknown.
    if (!followsExactly(doc, p, false)) return one(Top());
    doc = setPathInSchema(doc, p, args[1], env.opts);
  }
  return one(doc);
}

Results builtinDelpaths(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  // The messages trace the call and have no influence on the result. They are built only when
  // warnings are enabled, which also spares the formatting.
  const bool warn = env.opts.EnableWarnings;
  if (warn)
    env.addWarning(support::Sprintf("delpaths called: input type=%s, args count=%d", getType(in),
                                    static_cast<std::int64_t>(args.size())));
  if (args.empty()) {
    if (warn) env.addWarning("delpaths: no args, returning input unchanged");
    return one(in);
  }
  const auto& pa = args[0];
  if (warn) {
    env.addWarning(support::Sprintf("delpaths: pathsArg type=%s", getType(pa)));
    if (pa && pa->PrefixItems)
      env.addWarning(support::Sprintf("delpaths: pathsArg has %d prefixItems",
                                      static_cast<std::int64_t>(pa->PrefixItems->size())));
    if (auto it = pa ? objectForm(pa->Items) : nullptr) {
      env.addWarning(support::Sprintf("delpaths: pathsArg.Items type=%s", getType(it)));
      if (it->PrefixItems)
        env.addWarning(support::Sprintf("delpaths: pathsArg.Items has %d prefixItems",
                                        static_cast<std::int64_t>(it->PrefixItems->size())));
    }
  }
  auto paths = extractPathsFromSchema(pa);
  if (warn) {
    env.addWarning(support::Sprintf("delpaths: extracted %d paths", static_cast<std::int64_t>(paths.size())));
    for (std::size_t j = 0; j < paths.size(); ++j)
      env.addWarning(support::Sprintf("delpaths: path[%d] has %d segments", static_cast<std::int64_t>(j),
                                      static_cast<std::int64_t>(paths[j].size())));
  }
  if (paths.empty()) {
    // Only a list that is surely empty deletes nothing; other paths are not spelled out.
    bool none = pa && getType(pa) == "array" && pa->MaxItems && *pa->MaxItems == 0;
    if (warn)
      env.addWarning(none ? "delpaths: no paths extracted, returning input unchanged"
                          : "delpaths: no paths extracted, widening to Top");
    return one(none ? in : Top());
  }
  SchemaPtr doc = in;
  bool exact = true;
  for (auto& p : paths) {
    if (p.empty()) return one(ConstNull());  // deleting the whole value gives null
    // The loop goes on after an inexact path, because an empty path further on still settles the
    // result as null. Otherwise one inexact path is enough to widen the result to Top after the
    // loop.
    if (!followsExactly(doc, p, true)) exact = false;
    doc = deletePathFromSchema(doc, p, env.opts);
  }
  if (!exact) doc = Top();
  if (warn) env.addWarning(support::Sprintf("delpaths: result type=%s", getType(doc)));
  return one(doc);
}

// ---- trimming, slicing and byte length

bool isUnicodeSpace(const std::string& cp) {
  // The entries are whole code points in UTF-8, so the argument has to be one piece from
  // codePoints; a single byte of a longer sequence matches nothing. The set is built once, on
  // first use.
  static const std::set<std::string> kSpaces = {
      "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  return kSpaces.count(cp) > 0;
}

std::string trimText(const std::string& s, bool left, bool right) {
  auto cps = codePoints(s);
  // The kept part is the half-open range from a to b. The second loop stops at a, so a text made
  // up of spaces becomes empty and the ends never cross.
  std::size_t a = 0, b = cps.size();
  if (left)
    while (a < b && isUnicodeSpace(cps[a])) ++a;
  if (right)
    while (b > a && isUnicodeSpace(cps[b - 1])) --b;
  std::string out;
  for (std::size_t i = a; i < b; ++i) out += cps[i];
  return out;
}

// A limit of 0 means no limit for the trimming builtins. builtinCase and builtinSplit compare with
// EnumLimit directly, where 0 admits no entries.
bool withinEnumLimit(std::size_t n, const SchemaExecOptions& o) { return o.EnumLimit == 0 || static_cast<std::int64_t>(n) <= o.EnumLimit; }

// Maps every scalar entry of a string enumeration; duplicates dropped, first seen first.
template <class F>
SchemaPtr mapStringEnum(const SchemaPtr& in, F f) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (auto& n : enumEntries(in)) {
    if (!n || n->Kind != yaml::Kind::Scalar) continue;
    auto t = f(n->Value);
    // insert stores its own copy of t, so t can be moved into the result afterwards. Trimming
    // makes entries coincide: "a " and " a" both become "a", which is listed once.
    if (seen.insert(t).second) out.push_back(std::move(t));
  }
  return stringEnum(std::move(out));
}

bool stringEnumInput(const SchemaPtr& in) { return getType(in) == "string" && !isNullable(in) && !enumEntries(in).empty(); }

Results builtinTrimFamily(const SchemaPtr& in, bool left, bool right, SchemaEnv& env) {
  if (!MightBeString(in.get())) return notApplicable();
  // A single known text is folded first. A longer enumeration is mapped entry by entry while it is
  // within the limit, and everything else becomes an open string.
  if (auto s = extractConstString(in)) return one(ConstString(trimText(*s, left, right)));
  if (stringEnumInput(in) && withinEnumLimit(enumEntries(in).size(), env.opts))
    return one(mapStringEnum(in, [&](const std::string& t) { return trimText(t, left, right); }));
  return one(StringType());
}

std::string trimstrText(std::string s, const std::string& t) {
  // The suffix is tested on what the first step left over. With "aa" removed from "aaa", the
  // prefix goes first and the remaining "a" no longer ends in "aa", so overlapping matches are not
  // cut twice.
  if (s.starts_with(t)) s.erase(0, t.size());
  if (s.ends_with(t)) s.erase(s.size() - t.size());
  return s;
}

Results builtinTrimstr(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  if (!MightBeString(in.get())) return notApplicable();
  // The affix must be one constant string. Without it no entry can be mapped, not even for a
  // constant input.
  auto t = args.size() == 1 ? extractConstString(args[0]) : std::nullopt;
  if (!t) return one(StringType());
  if (auto s = extractConstString(in)) return one(ConstString(trimstrText(*s, *t)));
  if (stringEnumInput(in) && withinEnumLimit(enumEntries(in).size(), env.opts))
    return one(mapStringEnum(in, [&](const std::string& x) { return trimstrText(x, *t); }));
  return one(StringType());
}

Results builtinUtf8ByteLength(const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv&) {
  if (!MightBeString(in.get())) return notApplicable();
  // Counts bytes and not characters: "é" takes two bytes in UTF-8 and gives 2.
  if (auto s = extractConstString(in)) return one(ConstInteger(static_cast<std::int64_t>(s->size())));
  auto r = NumberType();
  r->Minimum = 0.0;
  return one(r);
}

// A slice bound: a constant number, an open bound (null) or unknown.
struct Bound {
  // Stays false for a bound that is not constant. The value says nothing then, and slices fall
  // back to their general form.
  bool known = false;
  std::optional<double> value;  // absent: open
};
Bound boundOf(const SchemaPtr& s) {
  // A missing schema and a sure null both mean an open end, as in .[2:]. A nullable bound is
  // different: it may also be a number, so it is unknown unless it proves constant below.
  if (!s || (isNullSchema(s.get()) && !isNullable(s))) return {true, std::nullopt};
  auto v = extractConstValue(s);
  if (v && v->kind == ConstValue::Number && std::isfinite(v->n)) return {true, v->n};
  return {};
}
// A number beyond 64 bits is replaced by one that is far outside any real length yet leaves room
// to add a length without overflow. NaN does not occur, as boundOf lets only finite numbers
// through.
std::int64_t clampIndex(double x) { return toInt64(x).value_or(x < 0 ? std::numeric_limits<std::int64_t>::min() / 2 : std::numeric_limits<std::int64_t>::max() / 2); }
// Fractions widen the slice at both ends: the start is rounded down and the end up, so .[1.2:3.5]
// covers the same elements as .[1:4].
std::int64_t sliceStart(double x) { return clampIndex(std::floor(x)); }
std::int64_t sliceEnd(double x) { return clampIndex(std::ceil(x)); }

void resolveBounds(const Bound& from, const Bound& to, std::int64_t n, std::int64_t& s, std::int64_t& e) {
  s = from.value ? sliceStart(*from.value) : 0;
  e = to.value ? sliceEnd(*to.value) : n;
  // Negative bounds count from the end. With n = 5 the slice .[-2:] gives s = 3 and e = 5.
  // Whatever is still out of range is clamped.
  if (s < 0) s += n;
  s = std::clamp<std::int64_t>(s, 0, n);
  if (e < 0) e += n;
  // The lower limit is s, so an end before the start gives an empty range: .[3:1] becomes 3 to 3.
  // It requires s to be within 0 and n already, as std::clamp needs ordered limits.
  e = std::clamp<std::int64_t>(e, s, n);
}

SchemaPtr sliceArray(const SchemaPtr& v, const Bound& from, const Bound& to, const SchemaExecOptions& o) {
  const auto& prefix = members(v->PrefixItems);
  auto n = static_cast<std::int64_t>(prefix.size());
  // With a fixed length the slice is exact. A tuple of three with both bounds at 3, sliced by
  // .[1:], keeps positions 1 and 2 and gets 2 as its new minimum and maximum.
  bool fixedLength = v->MinItems && v->MaxItems && *v->MinItems == n && *v->MaxItems == n;
  // If the length is not fixed, a bound that depends on the real end cannot be resolved. That
  // concerns negative bounds and an open end; bounds counted from the start remain usable.
  bool nonNegative = (!from.value || *from.value >= 0) && (!to.value || *to.value >= 0) && !(!to.value && !fixedLength);
  if (n > 0 && from.known && to.known && (fixedLength || nonNegative)) {
    std::int64_t s, e;
    resolveBounds(from, to, n, s, e);
    std::vector<SchemaPtr> kept;
    for (auto i = s; i < e; ++i)
      if (auto f = objectForm(prefix[static_cast<std::size_t>(i)])) kept.push_back(f);
    SchemaPtr items = fixedLength ? nullptr : (objectForm(v->Items) ? objectForm(v->Items) : (v->Items ? Top() : Top()));
    auto out = BuildArray(items, kept);
    if (fixedLength) {
      out->MinItems = static_cast<std::int64_t>(kept.size());
      out->MaxItems = static_cast<std::int64_t>(kept.size());
      if (kept.empty()) out->Items = nullptr;
    }
    return out;
  }
  // The general case: some run of the elements, possibly empty, so neither positions nor length
  // bounds are kept.
  return ArrayType(elementOf(v, o));
}

SchemaPtr sliceStringSchema(const SchemaPtr& v, const Bound& from, const Bound& to) {
  auto s = extractConstString(v);
  if (s && from.known && to.known) {
    // jq slices strings by code point, so the bounds apply to pieces and not to bytes: "héllo"
    // sliced by 1 and 3 gives "él", and no character is cut in half.
    auto cps = codePoints(*s);
    std::int64_t a, b;
    resolveBounds(from, to, static_cast<std::int64_t>(cps.size()), a, b);
    std::string out;
    for (auto i = a; i < b; ++i) out += cps[static_cast<std::size_t>(i)];
    return ConstString(out);
  }
  return StringType();
}

Results builtinSlice(const SchemaPtr& in, const std::vector<SchemaPtr>& args, SchemaEnv& env) {
  if (args.size() != 2) {
    if (MightBeArray(in.get())) {
      // These are the same values that pickOpts returns without an environment, so the
      // environment's options do not affect this branch.
      SchemaExecOptions fixed{64, 32, 0, false, false, false, 1, "", 0, 0, 0, false};
      return one(ArrayType(elementOf(in, fixed)));
    }
    if (MightBeString(in.get())) return one(StringType());
    return notApplicable();
  }
  Bound from = boundOf(args[0]), to = boundOf(args[1]);
  std::string t = getType(in);
  // Holds the possible outcomes. A sure array or string adds a precise slice, an input without a
  // single type adds a broad one for each kind it may be, and null is added on top where the input
  // allows it.
  std::vector<SchemaPtr> kinds;
  if (t == "array") kinds.push_back(sliceArray(in, from, to, env.opts));
  else if (t == "string") kinds.push_back(sliceStringSchema(in, from, to));
  else if (t.empty()) {
    if (MightBeArray(in.get())) kinds.push_back(ArrayType(Top()));
    if (MightBeString(in.get())) kinds.push_back(StringType());
  } else if (t != "null") {
    kinds.push_back(StringType());  // jq fails on other kinds
  }
  if (mightBeNull(in)) kinds.push_back(ConstNull());  // a slice of null is null
  if (kinds.empty()) return one(StringType());
  return one(unionOf(kinds, env.opts));
}

// ---- the registry

using Entry = std::pair<const char*, BuiltinFunc>;

std::vector<Entry> coreGroup() {
  // Makes a builtin from builtinReorder with the flag fixed. The flag is captured by value, since
  // the function is stored in the registry and called long after this one has returned.
  auto reorder = [](bool shortens) {
    return [shortens](const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv& env) {
      return builtinReorder(in, shortens, env);
    };
  };
  auto rounding = [](MathFn f) {
    return [f](const SchemaPtr& in, const std::vector<SchemaPtr>&, SchemaEnv&) { return builtinRounding(in, f); };
  };
  // Builtins registered under several names are converted to BuiltinFunc once here and copied into
  // each entry, so "_plus" and "_add", or "setpath" and "_setpath", behave alike.
  BuiltinFunc keys = builtinKeys, minmax = builtinMinMax, plus = builtinPlus, minus = arithmetic(Arith::Minus),
              setpath = builtinSetpath, delpaths = builtinDelpaths;
  // The entries for select and map hold no function. Their names are found in the registry, but a
  // caller has to test the function before calling it.
  return {
      {"select", nullptr},
      {"map", nullptr},
      {"type", builtinType},
      {"length", builtinLength},
      {"keys", keys},
      {"keys_unsorted", keys},
      {"values", builtinValues},
      {"has", builtinHas},
      {"tonumber", builtinToNumber},
      {"tostring", builtinToString},
      {"toarray", builtinToArray},
      {"add", builtinAdd},
      {"reverse", reorder(false)},
      {"sort", reorder(false)},
      {"unique", reorder(true)},
      {"min", minmax},
      {"max", minmax},
      {"to_entries", builtinToEntries},
      {"from_entries", builtinFromEntries},
      {"with_entries", builtinWithEntries},
      {"_equal", comparison([](int c) { return c == 0; })},
      {"_notequal", comparison([](int c) { return c != 0; })},
      {"_less", comparison([](int c) { return c < 0; })},
      {"_greater", comparison([](int c) { return c > 0; })},
      {"_lesseq", comparison([](int c) { return c <= 0; })},
      {"_greatereq", comparison([](int c) { return c >= 0; })},
      {"_plus", plus},
      {"_minus", minus},
      {"_multiply", arithmetic(Arith::Multiply)},
      {"_divide", arithmetic(Arith::Divide)},
      {"_modulo", arithmetic(Arith::Modulo)},
      {"_negate", builtinNegate},
      {"_add", plus},
      {"_subtract", minus},
      {"delpaths", delpaths},
      {"getpath", builtinGetpath},
      {"setpath", setpath},
      {"split", builtinSplit},
      {"join", builtinJoin},
      {"startswith", [](const SchemaPtr& i, const std::vector<SchemaPtr>& a, SchemaEnv&) { return builtinAffix(i, a, true); }},
      {"endswith", [](const SchemaPtr& i, const std::vector<SchemaPtr>& a, SchemaEnv&) { return builtinAffix(i, a, false); }},
      {"ltrimstr", [](const SchemaPtr& i, const std::vector<SchemaPtr>& a, SchemaEnv& e) { return builtinTrimAffix(i, a, true, e); }},
      {"rtrimstr", [](const SchemaPtr& i, const std::vector<SchemaPtr>& a, SchemaEnv& e) { return builtinTrimAffix(i, a, false, e); }},
      {"ascii_downcase", [](const SchemaPtr& i, const std::vector<SchemaPtr>&, SchemaEnv& e) { return builtinCase(i, false, e); }},
      {"ascii_upcase", [](const SchemaPtr& i, const std::vector<SchemaPtr>&, SchemaEnv& e) { return builtinCase(i, true, e); }},
      {"floor", rounding(static_cast<MathFn>(std::floor))},
      {"ceil", rounding(static_cast<MathFn>(std::ceil))},
      {"round", rounding(roundAway)},
      {"sqrt", builtinSqrt},
      {"pow", builtinPow},
      {"log", builtinLog},
      {"exp", builtinExp},
      {"_group_by", builtinGroupBy},
      {"_sort_by", reorder(false)},
      {"_unique_by", reorder(true)},
      {"_min_by", minmax},
      {"_max_by", minmax},
      {"flatten", builtinFlatten},
      {"indices", builtinIndices},
      {"index", builtinIndexOf},
      {"rindex", builtinIndexOf},
      {"contains", builtinBool},
      {"inside", builtinBool},
      {"test", builtinTest},
      {"sub", builtinSub},
      {"_index", builtinIndexOp},
      {"_break", builtinBreak},
      {"_allocator", builtinAllocator},
      {"_setpath", setpath},
      {"_delpaths", delpaths},
  };
}

std::vector<Entry> stringExtrasGroup() {
  return {
      {"gsub", builtinGsub},
      {"test", builtinTest},
      {"trim", [](const SchemaPtr& i, const std::vector<SchemaPtr>&, SchemaEnv& e) { return builtinTrimFamily(i, true, true, e); }},
      {"ltrim", [](const SchemaPtr& i, const std::vector<SchemaPtr>&, SchemaEnv& e) { return builtinTrimFamily(i, true, false, e); }},
      {"rtrim", [](const SchemaPtr& i, const std::vector<SchemaPtr>&, SchemaEnv& e) { return builtinTrimFamily(i, false, true, e); }},
      {"trimstr", builtinTrimstr},
      {"utf8bytelength", builtinUtf8ByteLength},
      {"_slice", builtinSlice},
      {"_capture", builtinCapture},
      {"_match", builtinMatchArray},
  };
}

}  // namespace

const std::unordered_map<std::string, BuiltinFunc>& builtinRegistry() {
  // Built on the first call; C++ guarantees that this happens once even with several threads. The
  // map is constant afterwards, and callers can hold the returned reference for as long as the
  // program runs.
  static const std::unordered_map<std::string, BuiltinFunc> kRegistry = [] {
    std::unordered_map<std::string, BuiltinFunc> m;
    // The groups are entered in order and a later entry replaces an earlier one of the same name.
    // "test" is in both groups with the same function, so the order makes no difference for it.
    for (auto& group : {coreGroup(), stringExtrasGroup()})
      for (auto& [name, fn] : group) m[name] = fn;
    return m;
  }();
  return kRegistry;
}

}  // namespace jqschema
