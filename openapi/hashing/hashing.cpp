/*
 * Turns a value known only through its run-time type description into canonical text, then folds
 * that text into a 64-bit number printed as hex. `Top` chooses between bare scalar text and framed
 * text; `Value` dispatches on the kind, and the structure writers call it again for their parts.
 * The writers append to one shared string and cut it back when a part turns out empty, while map
 * keys are written to strings of their own so that entries can be sorted first. Addresses on the
 * current walk end cycles, and field plans are kept per type.
 */
#include "openapi/hashing/hashing.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "openapi/internal/interfaces/interfaces.h"
#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/marshaller/type_table.h"
#include "openapi/values/left_right.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/node.h"

namespace openapi::hashing {

namespace rf = support::reflect;
namespace y = support::yaml;
using rf::AnyRef;
using rf::AnyValue;
using rf::Kind;
using rf::TypeInfo;
using SeqMap = interfaces::SequencedMapInterface;

namespace {

// Works by exclusion: a kind not listed here counts as a scalar and reaches the last branch of
// `AppendScalar`, so a new structured kind has to be added to this list.
bool IsScalarKind(Kind k) { return k != Kind::Record && k != Kind::Optional && k != Kind::Map && k != Kind::List && k != Kind::Array && k != Kind::Any && k != Kind::Invalid; }

void AppendFloat(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
  } else if (std::isinf(d)) {
    out += d > 0 ? "+Inf" : "-Inf";
  } else {
    // Fixed notation needs room for the extremes: the largest double has 309 digits before the
    // point, and the smallest ones have over 300 zeros after it.
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (ec == std::errc()) out.append(buf, end);
  }
}

// A scalar's own text.
void AppendScalar(std::string& out, AnyRef v) {
  const Kind k = v.Kind();
  if (k == Kind::String) {
    out += v.Text();
  } else if (k == Kind::Bool) {
    out += v.Bool() ? "true" : "false";
  } else if (rf::IsSignedInt(k)) {
    out += std::to_string(v.Int());
  } else if (rf::IsUnsignedInt(k)) {
    out += std::to_string(v.Uint());
  } else if (k == Kind::Float64) {
    AppendFloat(out, v.Float());
  } else if (k == Kind::Float32) {
    char buf[64];
    // Narrowing to float first gives the shortest digits that identify the float: 0.1f reads 0.1,
    // not 0.10000000149011612. With no format given, an exponent may appear, as in 1e+21.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v.Float()));
    if (ec == std::errc()) out.append(buf, end);
  } else {
    out += v.String();
  }
}

// A text inside a structure: quoted, its quotes and backslashes escaped; nothing when empty.
void AppendQuoted(std::string& out, std::string_view text) {
  if (text.empty()) return;
  out += '"';
  for (;;) {
    const std::size_t special = text.find_first_of("\"\\");
    // With no special character left, `special` is npos and this appends the whole rest. For a"b
    // the first round writes a and \", the second writes b and stops.
    out.append(text.substr(0, special));
    if (special == std::string_view::npos) break;
    out += '\\';
    out += text[special];
    text.remove_prefix(special + 1);
  }
  out += '"';
}

// What the walk needs of a record type, found once per type: whether it is a YAML node or a
// plain ordered map, and its fields that count, with their places and types.
struct RecordPlan {
  enum class Mode { Named, EmbeddedMap, EmbeddedEither };
  struct Field {
    std::ptrdiff_t offset;
    const TypeInfo* type;
    std::string name;
    Mode mode;
  };
  bool node = false;
  // A model that embeds a map is left out here and goes through `Fields`, so that its other fields
  // count beside the map's entries.
  bool ordered_map = false;
  std::vector<Field> fields;
};

std::unique_ptr<RecordPlan> BuildPlan(const TypeInfo& t) {
  auto p = std::make_unique<RecordPlan>();
  p->node = &t == &rf::TypeOf<y::Node>();
  p->ordered_map = t.OffersByReference<SeqMap>() && !t.OffersByReference<interfaces::ModelAccessor>();
  for (const rf::FieldInfo& f : t.Fields()) {
    const TypeInfo& ft = f.Type();
    if (f.Embedded()) {
      // Looking through a reference lets a base held by pointer be recognised like one held by
      // value; `Fields` then takes the element before walking it.
      const TypeInfo& inner = ft.Deref();
      if (inner.OffersByReference<SeqMap>()) p->fields.push_back({f.Offset(), &ft, f.Name(), RecordPlan::Mode::EmbeddedMap});
      else if (inner.OffersByReference<values::LeftRightTester>())
        p->fields.push_back({f.Offset(), &ft, f.Name(), RecordPlan::Mode::EmbeddedEither});
      continue;
    }
    if (!f.Exported() || f.Name() == "Extensions") continue;
    p->fields.push_back({f.Offset(), &ft, f.Name(), RecordPlan::Mode::Named});
  }
  return p;
}

const RecordPlan& PlanOf(const TypeInfo& t) {
  // Never freed, so plans remain usable until the process ends. `Fields` keeps a reference to its
  // plan while nested records may add new ones, so adding a plan must not move those already
  // stored.
  static auto* plans = new marshaller::detail::TypeTable<RecordPlan>();
  return plans->GetCached(t, BuildPlan);
}

class Canon {
 public:
  explicit Canon(std::string& out) : out_(out) {}

  // The text of a value standing alone: a scalar (through references) is its bare text.
  void Top(AnyRef v) {
    AnyRef inner = v;
    while (inner.Valid() && (inner.Kind() == Kind::Optional || inner.Kind() == Kind::Any) && !inner.IsNil())
      inner = inner.Elem();
    if (inner.Valid() && IsScalarKind(inner.Kind())) AppendScalar(out_, inner);
    else Value(v);
  }

  // The framed text of a value inside a structure.
  void Value(AnyRef v) {
    if (!v.Valid()) return;
    switch (v.Kind()) {
      case Kind::Invalid: return;
      case Kind::Any:
        if (!v.IsNil()) Value(v.Elem());
        return;
      case Kind::Optional: return Reference(v);
      case Kind::List:
      case Kind::Array: return List(v);
      case Kind::Map: return PlainMap(v);
      case Kind::Record: return Record(v);
      case Kind::String: return AppendQuoted(out_, v.Text());
      default: {
        // Numbers and booleans get the same quotes as texts, so the type leaves no mark: a list
        // holding the number 5 and one holding the text 5 both read ["5"].
        std::string text;
        AppendScalar(text, v);
        return AppendQuoted(out_, text);
      }
    }
  }

 private:
  // Runs `body` unless `address` is already on the walk, which then leaves a marker.
  template <class F>
  void Guarded(const void* address, F&& body) {
    // Only ancestors are looked up, as the path is unwound after each body. A value shared by two
    // siblings is therefore written in full both times, and just a way back up becomes a marker.
    if (std::find(path_.begin(), path_.end(), address) != path_.end()) {
      out_ += '@';
      return;
    }
    path_.push_back(address);
    body();
    path_.pop_back();
  }

  void Reference(AnyRef v) {
    if (v.IsNil()) return;
    AnyRef elem = v.Elem();
    if (!elem.Valid()) return;
    Guarded(elem.Address(), [&] { Value(elem); });
  }

  void List(AnyRef v) {
    const std::size_t mark = out_.size();
    out_ += '[';
    // No separator is needed, since each part brings its own frame: ab and c give ["ab""c"]. Empty
    // texts vanish, so an empty text followed by a gives ["a"].
    for (std::size_t i = 0, n = v.Len(); i < n; ++i) Value(v.Index(i));
    Close(mark, ']');
  }

  // Closes a structure opened at `mark`; one that received nothing leaves no trace.
  void Close(std::size_t mark, char closing) {
    // A size of `mark + 1` means only the opening character was written. With `mark` 4, an empty
    // list grows the text to 5 and is cut back to 4, so the caller sees no growth either.
    if (out_.size() == mark + 1) out_.resize(mark);
    else out_ += closing;
  }

  std::string KeyText(AnyRef key) {
    std::string text;
    Canon(text).Value(key);
    return text;
  }

  struct Entry {
    std::string key;
    // Refers to the map's value without owning it, so the map or the copy behind it must live
    // until `Entries` has written it.
    AnyRef value;
  };
  void Entries(std::vector<Entry>& entries) {
    if (entries.empty()) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    out_ += '{';
    // An entry with an empty value still writes its key, as in {"a"=;}, unlike a record field,
    // whose name is dropped.
    for (const Entry& e : entries) {
      out_ += e.key;
      out_ += '=';
      Value(e.value);
      out_ += ';';
    }
    out_ += '}';
  }

  void PlainMap(AnyRef v) {
    std::vector<Entry> entries;
    v.ForEachEntry([&](AnyRef k, AnyRef value) {
      entries.push_back({KeyText(k), value});
      return true;
    });
    Entries(entries);
  }

  void OrderedMap(AnyRef v) {
    const auto* ops = v.Type().Ops<SeqMap>(true);
    if (!ops) return;
    std::vector<Entry> entries;
    bool walked = ops->WalkRefs && ops->WalkRefs(v.Address(), [&](AnyRef k, AnyRef value) {
      entries.push_back({KeyText(k), value});
      return true;
    });
    std::vector<std::pair<AnyValue, AnyValue>> copies;  // entries of maps without in-place walks
    if (!walked) {
      // A walk that answered false may already have delivered some entries; keeping them would
      // write those twice.
      entries.clear();
      ops->AllUntyped(v.Address())([&](const AnyValue& k, const AnyValue& value) {
        copies.emplace_back(k, value);
        return true;
      });
      // Runs only after `copies` is complete, because growing that vector could move the values
      // these references point to. `copies` is declared outside the branch so that it outlives the
      // call to `Entries`.
      for (const auto& [k, value] : copies) entries.push_back({KeyText(k.Ref()), value.Ref()});
    }
    Entries(entries);
  }

  void Record(AnyRef v) {
    const RecordPlan& plan = PlanOf(v.Type());
    if (plan.node) return NodeText(*static_cast<const y::Node*>(v.Address()));
    if (plan.ordered_map) return OrderedMap(v);
    Fields(v, plan);
  }

  void Fields(AnyRef v, const RecordPlan& plan) {
    const std::size_t mark = out_.size();
    out_ += '{';
    char* base = static_cast<char*>(v.Address());
    for (const RecordPlan::Field& f : plan.fields) {
      AnyRef field(base + f.offset, *f.type);
      // Must come before the switch: the embedded modes take `Elem()` without a null check of
      // their own.
      if (f.type->Kind() == Kind::Optional && !f.type->optional_ops()->has(field.Address())) continue;
      switch (f.mode) {
        case RecordPlan::Mode::EmbeddedMap:
          OrderedMap(field.Kind() == Kind::Optional ? field.Elem() : field);
          break;
        case RecordPlan::Mode::EmbeddedEither: {
          AnyRef inner = field.Kind() == Kind::Optional ? field.Elem() : field;
          // Calls `Fields` directly, so the embedded value gets its own braces but no name. If
          // neither side writes anything, the inner braces disappear and the field leaves no
          // trace.
          Fields(inner, PlanOf(inner.Type()));
          break;
        }
        case RecordPlan::Mode::Named: {
          const std::size_t before = out_.size();
          out_ += f.name;
          const std::size_t named = out_.size();
          Value(field);
          // The name goes out before it is known whether the value has any text. A `Note` holding
          // an empty text adds nothing after the name, so the name is removed again.
          if (out_.size() == named) out_.resize(before);
          break;
        }
      }
    }
    Close(mark, '}');
  }

  void NodeText(const y::Node& n) {
    // The kind is written unconditionally, so a node that exists is never empty text and needs no
    // `Close`.
    out_ += "<Kind";
    out_ += std::to_string(static_cast<std::uint32_t>(n.Kind));
    if (!n.Tag.empty()) {
      out_ += "Tag";
      AppendQuoted(out_, n.Tag.str());
    }
    if (!n.Value.empty()) {
      out_ += "Value";
      AppendQuoted(out_, n.Value);
    }
    // Children keep their stored order; unlike map entries they are not sorted.
    for (const y::NodePtr& c : n.Content) {
      if (c) Guarded(c.get(), [&] { NodeText(*c); });
    }
    out_ += '>';
  }

  std::string& out_;
  std::vector<const void*> path_;  // the referenced values on the current walk
};

}  // namespace

std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ULL;
  // Reading bytes as unsigned matters: a negative `char` would sign-extend and flip the upper bits
  // of `h`. The multiplication wraps modulo 2^64, as FNV expects.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string CanonicalText(AnyRef value) {
  std::string out;
  out.reserve(256);  // most values hashed on their own are small records
  Canon(out).Top(value);
  return out;
}

std::string Hash(AnyRef value) {
  // Sixteen digits and the terminating zero. The format pads small hashes with leading zeros, so
  // the length is fixed.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Fnv1a64(CanonicalText(value))));
  return std::string(buf, 16);
}

}  // namespace openapi::hashing
