/*
 * Holds the parts of the ordered map that need no template parameters, so one copy serves every
 * key and value type: error texts, type names, key sorting, node comparison and the writing of
 * untyped values as JSON. The templates hand in key texts and get back positions or a comparison
 * result. WriteAnyJSON calls itself for nested values and puts both output and failures into one
 * writer, whose error state ends the list and ordered-map walks early.
 */
#include "openapi/sequencedmap/sequencedmap.h"

#include <algorithm>
#include <string>
#include <vector>

#include "openapi/sequencedmap/map_impl.h"
#include "support/format.h"
#include "support/json/json.h"
#include "support/reflect/codec.h"

namespace openapi::sequencedmap {

namespace rf = support::reflect;

support::Error ErrNilMap() { return support::New("sequencedmap.Map is nil"); }

std::string MapTypeName(const rf::TypeInfo& key, const rf::TypeInfo& value) {
  return rf::GenericName("sequencedmap.Map", {&key, &value});
}

namespace detail {

int CompareBytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char> compares as unsigned bytes
  // compare may answer with any negative or positive number, while compareKeys promises exactly
  // -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Sorts positions instead of texts, so the caller can index its own snapshot with the answer. For
// the texts b, c, a it gives 2, 0, 1 ascending and 1, 0, 2 descending. The views must stay valid
// during the call.
std::vector<std::size_t> SortedPositions(const std::vector<std::string_view>& texts, bool descending) {
  std::vector<std::size_t> order(texts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = CompareBytes(texts[a], texts[b]);
    // Both directions use a strict comparison, as std::sort requires; accepting equality would
    // break it. Equal texts come out in no promised order.
    return descending ? c > 0 : c < 0;
  });
  return order;
}

support::Error NotAMapping(const support::yaml::Node& node) {
  return support::Errorf("cannot unmarshal %s into sequencedmap.Map", support::yaml::ShortTag(node));
}
support::Error KeyDecodeFailed(const support::Error& cause) { return support::Errorf("failed to decode key: %w", cause); }
support::Error ValueDecodeFailed(const std::string& key, const support::Error& cause) {
  return support::Errorf("failed to decode value for key %s: %w", key, cause);
}

// Argument names string and int with the result name error give func(string, int) error. The
// pointers are followed unchecked, so none may be null.
std::string FuncTypeName(std::initializer_list<const rf::TypeInfo*> args, const rf::TypeInfo* result) {
  std::string out = "func(";
  bool first = true;
  for (const rf::TypeInfo* a : args) {
    if (!first) out += ", ";
    out += a->Name();
    first = false;
  }
  out += ") ";
  out += result->Name();
  return out;
}

support::Error Mismatch(std::string_view what, const std::string& expected, const rf::AnyValue& given) {
  // Type is followed only for a value that holds something; an empty one gets a fixed name
  // instead.
  const std::string given_type = given.Empty() ? "<nil>" : given.Type()->Name();
  return support::New(support::Sprintf("expected %s to be of type %s, got %s (value: %s)", what, expected, given_type,
                                       given.String()));
}

support::Error NotFound(const std::string& key_text) {
  return support::New("key " + key_text + " not found in sequencedmap.Map");
}

support::Error ErrKeyNotString() { return support::New("sequencedmap.Map key type must be string"); }

bool NodeEqual(const support::yaml::Node& a, const support::yaml::Node& b, EqualState& s) {
  if (&a == &b) return true;
  return a.Kind == b.Kind && a.Style == b.Style && a.Tag == b.Tag && a.Value == b.Value && a.Anchor() == b.Anchor() &&
         a.HeadComment() == b.HeadComment() && a.LineComment() == b.LineComment() && a.FootComment() == b.FootComment() &&
         a.Line == b.Line && a.Column == b.Column && DeepEqual(a.Alias(), b.Alias(), s) && DeepEqual(a.Content, b.Content, s);
}

void FailUnsupported(support::json::Writer& w, const std::string& type_name) {
  w.Fail(support::New("json: unsupported type: " + type_name));
}

// The first member tells whether the value is raw JSON, held directly or by shared pointer; the
// second is null when that raw text is unset or the reference is null. The pointer leads into what
// value holds, so it must not outlive it.
RawView HeldRaw(const rf::AnyValue& value) {
  if (const auto* raw = value.As<support::json::RawJSON>()) return {true, raw->IsSet() ? raw : nullptr};
  if (const auto* ref = value.As<std::shared_ptr<support::json::RawJSON>>())
    return {true, *ref && (*ref)->IsSet() ? ref->get() : nullptr};
  return {};
}

// Writes v as the writer's next value. Failures are recorded in w and not returned, so the caller
// has to look at w.Err afterwards.
void WriteAnyJSON(support::json::Writer& w, rf::AnyRef v) {
  if (!v.Valid()) {
    w.Null();
    return;
  }
  if (const auto* raw = v.As<support::json::RawJSON>()) {
    // Checked and laid out like the writer's own values (no round trip through a parse).
    if (raw->IsSet()) w.Raw(raw->Text());
    else w.Null();
    return;
  }
  // The order of the branches matters: a Map describes itself as Kind::Record, so the ordered-map
  // test has to come before the Record branch or it would not be reached.
  const rf::Kind k = v.Kind();
  if (k == rf::Kind::Bool) {
    w.Bool(v.Bool());
  } else if (rf::IsSignedInt(k)) {
    w.Int(v.Int());
  } else if (rf::IsUnsignedInt(k)) {
    w.Uint(v.Uint());
  } else if (rf::IsFloat(k)) {
    w.Double(v.Float());
  } else if (k == rf::Kind::String) {
    w.String(v.Text());
  } else if (k == rf::Kind::Optional) {
    if (v.IsNil()) w.Null();
    else WriteAnyJSON(w, v.Elem());
  } else if (k == rf::Kind::Any) {
    const rf::AnyValue* held = v.HeldAny();
    if (!held || held->Empty()) w.Null();
    else WriteAnyJSON(w, held->Ref());
  } else if (k == rf::Kind::List || k == rf::Kind::Array) {
    w.BeginArray();
    // The error test in the condition stops at the first element that fails.
    for (std::size_t i = 0; i < v.Len() && !w.Err(); ++i) WriteAnyJSON(w, v.Index(i));
    w.EndArray();
  } else if (k == rf::Kind::Map) {
    // Hash maps have no order of their own: keys ascending.
    std::vector<std::pair<std::string, rf::AnyRef>> entries;
    v.ForEachEntry([&](rf::AnyRef key, rf::AnyRef value) {
      // Only the key becomes text of its own; the value stays a reference, so the map must not
      // change until the entries are written.
      entries.emplace_back(utils::AnyToString(key), value);
      return true;
    });
    // Keys compare as text, so 10 is written before 9.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    w.BeginObject();
    for (const auto& [key, value] : entries) {
      w.Key(key);
      WriteAnyJSON(w, value);
    }
    w.EndObject();
  } else if (const auto* ops = v.Ops<interfaces::SequencedMapInterface>()) {
    // An ordered map held untyped keeps its order.
    w.BeginObject();
    // The first call makes the iterator and the second runs it with this consumer, which ends the
    // walk by answering false once the writer has failed.
    ops->AllUntyped(v.Address())([&](const rf::AnyValue& key, const rf::AnyValue& value) {
      w.Key(utils::AnyToString(key.Ref()));
      if (value.Empty()) w.Null();
      else WriteAnyJSON(w, value.Ref());
      return !w.Err();
    });
    w.EndObject();
  } else if (k == rf::Kind::Record) {
    // A record is encoded to a complete text first, so on failure only the error reaches the
    // writer and no partial record.
    auto text = rf::EncodeJSON(v);
    if (!text) w.Fail(text.error());
    else w.Raw(*text);
  } else {
    // Kinds without a branch above, such as functions, fail the writer with their type name.
    FailUnsupported(w, v.Type().Name());
  }
}

}  // namespace detail
}  // namespace openapi::sequencedmap
