// JSON by field annotations: one walker over the record descriptions.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <cmath>
#include <cstdio>

#include "platform-client/pkg/types/date.h"
#include "platform-client/pkg/types/numbers.h"
#include "platform-client/pkg/types/stream.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/datetime/datetime.h"
#include "support/json/json.h"
#include "support/reflect/codec.h"

namespace platform_client::utils {
namespace {

using Json = nlohmann::ordered_json;

// A null annotation pointer reads as having no tags, so values without a field can go through the
// same code. LookupOf keeps an absent tag apart from an empty one, which the default handling
// depends on.
std::string_view TagOf(const rf::Annotations* a, std::string_view key) { return a ? a->Get(key) : std::string_view(); }
std::optional<std::string_view> LookupOf(const rf::Annotations* a, std::string_view key) {
  return a ? a->Lookup(key) : std::nullopt;
}

struct MemberName {
  std::string name;
  bool omitEmpty = false;
};

// Splits the json tag at its commas: omitempty sets the flag and any other item replaces the name,
// so "id,omitempty" gives the name id with omitEmpty true. Without a tag the field's own name
// stays.
MemberName NameOf(const rf::FieldInfo& f) {
  MemberName m{f.Name(), false};
  std::string_view tag = f.Tags().Get("json");
  std::size_t pos = 0;
  while (!tag.empty() && pos <= tag.size()) {
    std::size_t comma = tag.find(',', pos);
    std::string_view item = tag.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (item == "omitempty") m.omitEmpty = true;
    else m.name = std::string(item);
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return m;
}

// These tests compare descriptor addresses, so they hold as long as TypeOf hands out one object
// per type. Optionals have to be peeled off first, with Followed or Follow, or an optional date
// would not match.
bool IsDateTime(const rf::TypeInfo& t) { return &t == &rf::TypeOf<support::datetime::DateTime>(); }
bool IsDate(const rf::TypeInfo& t) { return &t == &rf::TypeOf<types::Date>(); }
bool IsBigInt(const rf::TypeInfo& t) { return &t == &rf::TypeOf<types::BigInt>(); }
bool IsDecimal(const rf::TypeInfo& t) { return &t == &rf::TypeOf<types::Decimal>(); }
// Works on the type alone, so it finds the inner type even when the optional holds nothing. Nested
// optionals are peeled down to the first type that is not one.
const rf::TypeInfo& Followed(const rf::TypeInfo& t) {
  const rf::TypeInfo* p = &t;
  while (p->Kind() == rf::Kind::Optional && p->Elem()) p = p->Elem();
  return *p;
}

support::Result<std::string> marshalValue(rf::AnyRef value, const rf::Annotations* tags);

// The values must already be JSON text, as they are copied in unchanged. The map hands over its
// keys sorted, so members come out in name order, not in the order the fields were declared.
std::string ObjectOf(const std::map<std::string, std::string>& members) {
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : members) {
    if (!first) out += ',';
    first = false;
    out += support::json::Quote(k, true);
    out += ':';
    out += v;
  }
  return out + "}";
}

support::Error unmarshalValue(std::string_view data, rf::AnyRef target, const rf::Annotations* tags,
                              bool disallowUnknown);

bool IsNullText(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s == "null";
}

support::Result<Json> ParseJson(std::string_view data) {
  // The last argument turns exceptions off; bad text then yields a discarded value, which has to
  // be tested before use.
  Json j = Json::parse(data.begin(), data.end(), nullptr, false);
  if (j.is_discarded()) return std::unexpected(support::Errorf("invalid JSON: %q", std::string(data.substr(0, 64))));
  return j;
}

// Raw members and items: the texts of the values exactly as written (numbers keep their
// digits), after the whole text was checked to be JSON.
std::size_t SkipSpace(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

// The end of the value starting at i (valid JSON assumed).
std::size_t ValueEnd(std::string_view s, std::size_t i) {
  if (i >= s.size()) return i;
  if (s[i] == '"') {
    // Starts past the opening quote and steps over the character after each backslash, so the
    // escaped quote in "a\"b" does not end the string.
    for (++i; i < s.size(); ++i) {
      if (s[i] == '\\') ++i;
      else if (s[i] == '"') return i + 1;
    }
    return i;
  }
  if (s[i] == '{' || s[i] == '[') {
    // One counter serves both bracket kinds, which is enough because valid JSON closes them in
    // matching order.
    int depth = 0;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        // A string is jumped as a whole so that brackets inside it leave depth alone. The minus
        // one makes the loop's ++i land just past the closing quote.
        i = ValueEnd(s, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return i;
  }
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\t' && s[i] != '\n' &&
         s[i] != '\r') {
    ++i;
  }
  return i;
}

// For an object: (key, raw value) in order; for an array: ("", raw item). Null when the text
// is not JSON or not of that kind.
std::optional<std::vector<std::pair<std::string, std::string_view>>> RawParts(std::string_view s, bool object) {
  // The scan below relies on this check, as ValueEnd assumes valid JSON. Keys are copies, but
  // values are views into s, so the text must outlive the result. For example, {"a": 10, "b":
  // [1,2]} gives a with 10 and b with [1,2]. Repeated keys stay separate entries, and callers
  // decide which one counts.
  if (!Json::accept(s.begin(), s.end())) return std::nullopt;
  std::vector<std::pair<std::string, std::string_view>> out;
  std::size_t i = SkipSpace(s, 0);
  if (i >= s.size() || s[i] != (object ? '{' : '[')) return std::nullopt;
  i = SkipSpace(s, i + 1);
  // An empty container has no value to scan, so it returns here with an empty list, which callers
  // can tell from nullopt.
  if (i < s.size() && s[i] == (object ? '}' : ']')) return out;
  while (i < s.size()) {
    std::string key;
    if (object) {
      std::size_t end = ValueEnd(s, i);
      // Parsing the key decodes its escapes, so a member written as "a\/b" is looked up as a/b.
      key = Json::parse(s.substr(i, end - i)).get<std::string>();
      i = SkipSpace(s, end);
      i = SkipSpace(s, i + 1);  // the colon
    }
    std::size_t end = ValueEnd(s, i);
    out.emplace_back(std::move(key), s.substr(i, end - i));
    i = SkipSpace(s, end);
    if (i < s.size() && s[i] == ',') {
      i = SkipSpace(s, i + 1);
      continue;
    }
    break;
  }
  return out;
}

// Stores through optionals, creating them when absent.
rf::AnyRef Materialise(rf::AnyRef target) {
  while (target.Valid() && target.Kind() == rf::Kind::Optional) target = target.EnsureElem();
  return target;
}

support::Result<std::string> marshalValue(rf::AnyRef value, const rf::Annotations* tags) {
  // A non-empty const replaces whatever the value holds, so this comes before the nil test. A
  // default stands in just for nil values, and it is looked up instead of fetched so that an empty
  // default still counts.
  if (auto c = LookupOf(tags, "const"); c && !c->empty()) return handleDefaultConstValue(*c, value, tags);
  if (isNil(value)) {
    if (auto d = LookupOf(tags, "default")) return handleDefaultConstValue(*d, value, tags);
    return std::string("null");
  }
  rf::AnyRef v = Follow(value);
  const rf::TypeInfo& t = v.Type();
  const rf::Kind k = t.Kind();
  if (v.As<types::Stream>()) return std::unexpected(support::New(std::string(types::kStreamJSONError)));
  // With these tags a number travels as a string: 42 is written as "42". The same tags must reach
  // unmarshalValue, which then expects the quotes.
  if (k == rf::Kind::Int64 && TagOf(tags, "integer") == "string") return "\"" + std::to_string(v.Int()) + "\"";
  if (k == rf::Kind::Float64 && TagOf(tags, "number") == "string") return "\"" + valToString(v) + "\"";
  if (k == rf::Kind::List || k == rf::Kind::Array) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.Len(); ++i) {
      if (i > 0) out += ',';
      // Nil items become null here, before the recursion, because the field's tags are passed on
      // and a default meant for the whole field would otherwise fill each empty item.
      auto item = isNil(v.Index(i)) ? support::Result<std::string>("null") : marshalValue(v.Index(i), tags);
      if (!item) return item;
      out += *item;
    }
    return out + "]";
  }
  if (k == rf::Kind::Map) {
    // Collecting into a map sorts the members by key text. Should two keys turn into the same
    // text, the later one replaces the earlier.
    std::map<std::string, std::string> members;
    for (auto& [key, val] : v.Entries()) {
      auto item = isNil(val) ? support::Result<std::string>("null") : marshalValue(val, tags);
      if (!item) return item;
      members[valToString(key)] = *item;
    }
    return ObjectOf(members);
  }
  if (IsDateTime(t)) return "\"" + valToString(v) + "\"";
  if (auto* big = v.As<types::BigInt>()) {
    return TagOf(tags, "bigint") == "string" ? "\"" + big->String() + "\"" : big->String();
  }
  if (auto* dec = v.As<types::Decimal>(); dec && TagOf(tags, "decimal") == "number") {
    // When the conversion to double reports itself exact, the decimal's own text is used.
    // Otherwise the double is printed with six decimals, so 0.1 becomes 0.100000. Infinity and NaN
    // have no JSON form and return an error.
    bool exact = false;
    double d = dec->Float64(&exact);
    if (exact) return dec->String();
    if (!std::isfinite(d)) return std::unexpected(support::Errorf("json: unsupported value: %s", dec->String()));
    // The largest finite double needs 309 digits before the point; with sign, point, six decimals
    // and the terminator that is 318 bytes, so 400 is enough.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.6f", d);
    return std::string(buf);
  }
  // Whatever no branch above claimed ends here, such as strings, dates and decimals without the
  // number tag.
  return StandardJSON(value);
}

support::Error unmarshalValue(std::string_view data, rf::AnyRef target, const rf::Annotations* tags,
                              bool disallowUnknown) {
  // A null is handed over before any branch can call Materialise, so this function does not itself
  // create a value inside an optional for it.
  if (IsNullText(data)) return StandardUnmarshal(data, target, disallowUnknown);
  const rf::TypeInfo& t = Followed(target.Type());
  const rf::Kind k = t.Kind();
  if (&t == &rf::TypeOf<types::Stream>()) return support::New(std::string(types::kStreamJSONError));
  // Shared by the branches whose value travels as a string. It refuses any other JSON kind, so a
  // bare 42 fails where "42" is expected.
  auto stringValue = [&](std::string& out) -> support::Error {
    auto j = ParseJson(data);
    if (!j) return j.error();
    if (!j->is_string()) return support::Errorf("expected a JSON string, got %s", std::string(data));
    out = j->get<std::string>();
    return {};
  };
  if (k == rf::Kind::Int64 && TagOf(tags, "integer") == "string") {
    std::string s;
    support::Error err = stringValue(s);
    std::int64_t n = 0;
    if (!err) {
      // The end pointer must reach the end of the text, or "12x" would pass as 12. An empty
      // string, a leading plus and a number beyond 64 bits fail as well, all with the same
      // message.
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      if (ec != std::errc() || end != s.data() + s.size()) err = support::Errorf("strconv.ParseInt: parsing %q: invalid syntax", s);
    }
    if (err) return support::Errorf("failed to parse string as int64: %w", err);
    return Materialise(target).SetInt(n);
  }
  if (k == rf::Kind::Float64 && TagOf(tags, "number") == "string") {
    std::string s;
    support::Error err = stringValue(s);
    double d = 0;
    if (!err) {
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
      if (ec != std::errc() || end != s.data() + s.size()) err = support::Errorf("strconv.ParseFloat: parsing %q: invalid syntax", s);
    }
    if (err) return support::Errorf("failed to parse string as float64: %w", err);
    return Materialise(target).SetFloat(d);
  }
  // The items are cut out as raw text and decoded one by one with the field's tags, so
  // integer:"string" applies to each item of the list. An error stops at that item, with the list
  // already resized and the earlier items stored.
  if (k == rf::Kind::List) {
    auto items = RawParts(data, false);
    if (!items) return support::Errorf("cannot unmarshal %s into %s", std::string(data.substr(0, 32)), t.Name());
    rf::AnyRef list = Materialise(target);
    if (support::Error err = list.Resize(items->size())) return err;
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (support::Error err = unmarshalValue((*items)[i].second, list.Index(i), tags, disallowUnknown)) return err;
    }
    return {};
  }
  // Maps whose values are not plain fall through to StandardUnmarshal at the end. Here each member
  // name is converted to the key type with SetText, and the value is decoded straight into its
  // slot with the field's tags.
  if (k == rf::Kind::Map && t.Elem() && IsPlainValue(Followed(*t.Elem()))) {
    auto members = RawParts(data, true);
    if (!members) return support::Errorf("cannot unmarshal %s into %s", std::string(data.substr(0, 32)), t.Name());
    rf::AnyRef map = Materialise(target);
    map.Reset();
    for (const auto& [name, raw] : *members) {
      rf::AnyValue key = rf::AnyValue::Zero(*t.Key());
      if (support::Error err = key.Ref().SetText(name)) return err;
      rf::AnyRef slot = map.MapGetOrInsert(key.Ref());
      if (support::Error err = unmarshalValue(raw, slot, tags, disallowUnknown)) return err;
    }
    return {};
  }
  if (IsBigInt(t) && TagOf(tags, "bigint") != "string") {
    // Decoding into a local first means that a failure leaves the target as it was and creates no
    // optional. The big number, decimal and time branches below work the same way.
    types::BigInt big;
    if (support::Error err = big.UnmarshalJSON(data)) return err;
    *Materialise(target).As<types::BigInt>() = big;
    return {};
  }
  if (IsDecimal(t) && TagOf(tags, "decimal") != "number") {
    types::Decimal dec;
    if (support::Error err = dec.UnmarshalJSON(data)) return err;
    *Materialise(target).As<types::Decimal>() = dec;
    return {};
  }
  if (IsDateTime(t)) {
    std::string s;
    support::Error err = stringValue(s);
    support::datetime::DateTime parsed;
    if (!err) {
      auto p = support::datetime::ParseRFC3339(s);
      if (p) parsed = *p;
      else err = p.error();
    }
    if (err) return support::Errorf("failed to parse string as time.Time: %w", err);
    *Materialise(target).As<support::datetime::DateTime>() = parsed;
    return {};
  }
  if (IsBigInt(t) && TagOf(tags, "bigint") == "string") {
    std::string s;
    support::Error err = stringValue(s);
    support::Result<types::BigInt> big = err ? support::Result<types::BigInt>(std::unexpected(err)) : types::BigInt::Parse(s);
    // Empty text and a leading plus are refused here whatever Parse makes of them, so "+5" is an
    // error.
    if (!big || s.empty() || s[0] == '+') return support::Errorf("failed to parse string as %s", t.Name());
    *Materialise(target).As<types::BigInt>() = *big;
    return {};
  }
  if (IsDecimal(t) && TagOf(tags, "decimal") == "number") {
    // Parses the raw number text instead of going through a double, so 0.1 arrives with the digits
    // that were written.
    auto dec = types::Decimal::Parse(data);
    if (!dec) return support::Errorf("failed to parse number as %s", t.Name());
    *Materialise(target).As<types::Decimal>() = *dec;
    return {};
  }
  if (IsDate(t)) {
    std::string s;
    support::Error err = stringValue(s);
    types::Date d;
    if (!err) err = d.UnmarshalJSON(s);
    if (err) return support::Errorf("failed to parse string as types.Date: %w", err);
    *Materialise(target).As<types::Date>() = d;
    return {};
  }
  return StandardUnmarshal(data, target, disallowUnknown);
}

}  // namespace

// The general encoder, used for whatever the tag rules in marshalValue leave over and for records
// passed to MarshalJSON with topLevel set.
support::Result<std::string> StandardJSON(rf::AnyRef value) {
  return rf::EncodeJSON(value, support::json::Options{.EscapeHTML = true},
                        rf::EncodeOptions{.OmitEmptyKeepsRecords = true, .DeclaredNames = true});
}

support::Error StandardUnmarshal(std::string_view data, rf::AnyRef target, bool disallowUnknown) {
  return rf::DecodeJSON(data, target, rf::DecodeOptions{.Strict = disallowUnknown, .DeclaredNames = true});
}

// Turns the text of a const or default tag into JSON in the form the field has on the wire. For an
// Int64 field the text 5 gives 5, or "5" with integer:"string". UnmarshalJSON decodes the result
// again for defaults, so the quoting here has to agree with what unmarshalValue expects for the
// same tags.
std::string handleDefaultConstValue(std::string_view text, rf::AnyRef value, const rf::Annotations* tags) {
  // Comes before the type is looked at, so the tag text null means a JSON null even for a string
  // field.
  if (text == "null") return "null";
  const rf::TypeInfo& t = Followed(value.Type());
  const std::string quoted = "\"" + std::string(text) + "\"";
  if (IsDateTime(t) || IsDate(t)) return quoted;
  if (IsBigInt(t)) return TagOf(tags, "bigint") == "string" ? quoted : std::string(text);
  if (IsDecimal(t)) return TagOf(tags, "decimal") == "number" ? std::string(text) : quoted;
  switch (t.Kind()) {
    case rf::Kind::Int64: return TagOf(tags, "integer") == "string" ? quoted : std::string(text);
    case rf::Kind::Float64: return TagOf(tags, "number") == "string" ? quoted : std::string(text);
    case rf::Kind::String: return support::json::Quote(text);
    // Other kinds take the text as it stands, so the tag must itself hold valid JSON, such as true
    // for a boolean.
    default: return std::string(text);
  }
}

support::Result<std::string> MarshalJSON(rf::AnyRef value, const rf::Annotations* tags, bool topLevel) {
  rf::AnyRef v = Follow(value);
  // The type is taken from value, not from v, so an empty optional record is still recognised as a
  // record and is written as null further down.
  const rf::TypeInfo& t = Followed(value.Type());
  if (!IsModelRecord(t)) return marshalValue(value, tags);
  if (topLevel) return StandardJSON(value);
  if (!v.Valid()) return std::string("null");
  std::map<std::string, std::string> members;
  for (const rf::FieldInfo& f : t.Fields()) {
    MemberName m = NameOf(f);
    rf::AnyRef field = v.Field(f.Index());
    auto constTag = f.Tag("const");
    bool hasConst = constTag && !constTag->empty();
    // omitempty drops a field on isNil alone, and a const keeps it, since its text does not depend
    // on the value.
    if (isNil(field) && !hasConst && m.omitEmpty) continue;
    // A field that is not exported is written just when it carries a const, in which case
    // marshalValue returns the tag's text without using the value.
    if (!f.Exported() && !hasConst) continue;
    auto additional = f.Tag("additionalProperties");
    if (m.name == "-" && !(additional && !additional->empty())) continue;
    // The entries of this map are placed beside the record's own members, with no object around
    // them. An entry whose key equals a field's wire name shares its slot in members, and
    // whichever is handled later wins.
    if (additional && *additional == "true") {
      if (isNil(field)) continue;
      rf::AnyRef map = Follow(field);
      if (map.Kind() != rf::Kind::Map) return std::unexpected(support::New("additionalProperties must be a map"));
      for (auto& [key, val] : map.Entries()) {
        auto item = marshalValue(val, &f.Tags());
        if (!item) return item;
        members[valToString(key)] = *item;
      }
      continue;
    }
    auto item = marshalValue(field, &f.Tags());
    if (!item) return item;
    members[m.name] = *item;
  }
  return ObjectOf(members);
}

namespace {

// What reading a record needs of its type, worked out once per type: its fields in declared
// order with their wire names, the field of additional properties, and the fields by wire
// name (the first field of a name wins, as it takes the member).
struct RecordPlan {
  // The plan points at the descriptors of the type's fields and does not copy them, so they must
  // live as long as the plan, which is kept until the program ends.
  struct Field {
    const rf::FieldInfo* info;
    MemberName name;
  };
  std::vector<Field> fields;
  std::unordered_map<std::string, std::size_t> byWire;
  const rf::FieldInfo* extra = nullptr;
};

// Looks under a shared lock first and builds the plan with no lock held. Two threads may build the
// same plan; try_emplace keeps the first and both get that one. References stay valid because
// entries are never removed and each plan sits behind its own pointer, which a rehash does not
// move.
const RecordPlan& PlanOf(const rf::TypeInfo& t) {
  static std::shared_mutex mu;
  static auto* plans = new std::unordered_map<const rf::TypeInfo*, std::unique_ptr<RecordPlan>>();
  {
    std::shared_lock lock(mu);
    if (auto it = plans->find(&t); it != plans->end()) return *it->second;
  }
  auto plan = std::make_unique<RecordPlan>();
  for (const rf::FieldInfo& f : t.Fields()) {
    // A field marked this way stays out of fields and byWire, so a member bearing its name counts
    // as an additional property.
    if (f.Tags().Get("additionalProperties") == "true") {
      if (!plan->extra) plan->extra = &f;
      continue;
    }
    plan->fields.push_back({&f, NameOf(f)});
    plan->byWire.try_emplace(plan->fields.back().name.name, plan->fields.size() - 1);
  }
  std::unique_lock lock(mu);
  return *plans->try_emplace(&t, std::move(plan)).first->second;
}

// Looks at the first character after whitespace and no further; RawParts still has to check the
// rest.
bool StartsObject(std::string_view data) {
  std::size_t i = SkipSpace(data, 0);
  return i < data.size() && data[i] == '{';
}

}  // namespace

support::Error UnmarshalJSON(std::string_view data, rf::AnyRef target, const rf::Annotations* tags, bool topLevel,
                             bool disallowUnknown) {
  // The target must be a handle to storage, which every valid AnyRef is.
  if (!target.Valid()) return support::New("v must be a pointer");
  const rf::TypeInfo& t = Followed(target.Type());
  if (!IsModelRecord(t)) return unmarshalValue(data, target, tags, disallowUnknown);
  // Records passed with topLevel set, and null, go to the general decoder. The const, default and
  // leftover handling below runs for the other calls.
  if (topLevel || IsNullText(data)) return StandardUnmarshal(data, target, disallowUnknown);
  // The members are read in one pass over the text (which is checked to be JSON as a whole),
  // each looked up by its wire name: linear in the input, however many members an object has.
  auto members = StartsObject(data) ? RawParts(data, true) : std::nullopt;
  if (!members) {
    // Separates the two reasons for having no members: {"a": is invalid JSON, while [1] is valid
    // but of the wrong kind.
    if (!Json::accept(data.begin(), data.end())) return support::Errorf("invalid JSON: %q", std::string(data.substr(0, 64)));
    return support::Errorf("json: cannot unmarshal %s into Go value of type %s", std::string(data.substr(0, 32)), t.Name());
  }
  const RecordPlan& plan = PlanOf(t);
  // The member of each field (the last one of a name, as a JSON reader keeps it), and the
  // members no field takes.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Holds the index of the member for each planned field. With {"id":1,"id":2} the slot for id is
  // first 0 and then 1, so the value 2 is read.
  std::vector<std::size_t> memberOf(plan.fields.size(), kNone);
  // The keys are views of the names inside members, so members must not be changed while this map
  // is in use.
  std::unordered_map<std::string_view, std::size_t> others;
  for (std::size_t i = 0; i < members->size(); ++i) {
    const std::string& name = (*members)[i].first;
    if (auto it = plan.byWire.find(name); it != plan.byWire.end()) memberOf[it->second] = i;
    else others[name] = i;
  }
  // Created after the text has been split, so malformed input does not bring an empty record into
  // being. Fields are then stored one at a time, and a later error leaves the earlier ones set.
  rf::AnyRef record = Materialise(target);
  for (std::size_t fi = 0; fi < plan.fields.size(); ++fi) {
    const rf::FieldInfo& f = *plan.fields[fi].info;
    const MemberName& m = plan.fields[fi].name;
    auto constTag = f.Tag("const");
    bool hasConst = constTag && !constTag->empty();
    const std::size_t member = memberOf[fi];
    // A const member is compared and not stored. A JSON string is unquoted first, so "v1" matches
    // the tag v1; other values are compared as written, so 1.0 does not match 1. An absent const
    // member is accepted.
    if (hasConst && member != kNone) {
      std::string text((*members)[member].second);
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        auto j = ParseJson(text);
        if (!j || !j->is_string()) {
          return support::Errorf("failed to unquote const field `%s` value `%s`: %w", m.name, text,
                                 j ? support::New("invalid syntax") : j.error());
        }
        text = j->get<std::string>();
      }
      if (text != *constTag) {
        return support::Errorf("const field `%s` does not match expected value `%s` got `%s`", m.name,
                               std::string(*constTag), text);
      }
      continue;
    }
    if (hasConst) continue;  // a const field is never set from the input
    if (!f.Exported()) {
      // Not read, and so not taken: it counts among the members no field takes.
      if (member != kNone) others[(*members)[member].first] = member;
      continue;
    }
    rf::AnyRef field = record.Field(f.Index());
    // A member that is present but null counts as given, so the default is used just when the name
    // is missing. Without a default the field keeps what it had.
    if (member != kNone) {
      if (support::Error err = unmarshalValue((*members)[member].second, field, &f.Tags(), disallowUnknown)) return err;
    } else if (auto d = f.Tag("default")) {
      // The default is turned into wire JSON and read back through the same path as input, so tags
      // and type checks apply to it too.
      if (support::Error err = unmarshalValue(handleDefaultConstValue(*d, field, &f.Tags()), field, &f.Tags(),
                                              disallowUnknown)) {
        return err;
      }
    }
  }
  // With nothing left over, the field for additional properties is not touched, and earlier
  // content in it stays.
  if (others.empty()) return {};
  // In name order, as messages and maps show them.
  std::vector<std::pair<std::string_view, std::string_view>> rest;
  rest.reserve(others.size());
  for (const auto& [name, i] : others) rest.emplace_back(name, (*members)[i].second);
  std::sort(rest.begin(), rest.end());
  const rf::FieldInfo* extra = plan.extra;
  // Strict reading fails here only if the record has no place for additional properties. Leftover
  // b and a give "unknown fields: [a b]". Without strict reading and without such a field, they
  // are dropped.
  if (disallowUnknown && extra == nullptr) {
    std::string names;
    for (const auto& [k, v] : rest) names += (names.empty() ? "" : " ") + std::string(k);
    return support::Errorf("unknown fields: [%s]", names);
  }
  if (extra != nullptr) {
    rf::AnyRef field = record.Field(extra->Index());
    const rf::TypeInfo& ft = Followed(field.Type());
    // A field of kind Any has no map type of its own, so the leftovers are gathered in a
    // string-keyed map, which is set once all of them have decoded.
    if (ft.Kind() == rf::Kind::Any) {
      std::map<std::string, rf::AnyValue> m;
      for (const auto& [k, v] : rest) {
        if (support::Error err = unmarshalValue(v, rf::AnyRef::Of(m[std::string(k)]), &extra->Tags(), disallowUnknown))
          return err;
      }
      return Materialise(field).Set(rf::AnyValue(std::move(m)));
    }
    if (ft.Kind() != rf::Kind::Map) return support::New("additionalProperties must be a map");
    rf::AnyRef map = Materialise(field);
    map.Reset();
    for (const auto& [k, v] : rest) {
      // The member name has to become a value of the map's key type before it can be inserted, and
      // a name that does not convert ends the read with an error.
      rf::AnyValue key = rf::AnyValue::Zero(*ft.Key());
      if (support::Error err = key.Ref().SetText(std::string(k))) return err;
      if (support::Error err = unmarshalValue(v, map.MapGetOrInsert(key.Ref()), &extra->Tags(), disallowUnknown)) {
        return err;
      }
    }
  }
  return {};
}

}  // namespace platform_client::utils
