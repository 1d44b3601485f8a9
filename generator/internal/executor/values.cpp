/*
 * Converts between described records, script values, generic values and JSON text by switching on
 * a value's kind and recursing into its parts. On the way in, `ToHostAt` and `AddFields` call each
 * other to turn nested records into plain objects. On the way out, `ToAny` builds generic values
 * directly, while `ToJSON` has `WriteJSON` fill a JSON tree and then prints it. The two directions
 * treat awkward input differently: `ToHost` and `ToAny` fall back to null or text, whereas
 * `ToJSON` can return an error.
 */
#include "generator/internal/executor/values.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

namespace generator::executor {

namespace js = support::js;
namespace rf = support::reflect;

namespace {

js::HostValue ToHostAt(rf::AnyRef r, int depth);

// The exported fields of a record; those of an embedded record as if they were its own.
void AddFields(rf::AnyRef r, js::Map& out, int depth) {
  const rf::TypeInfo& type = r.Type();
  for (std::size_t i = 0; i < type.Fields().size(); ++i) {
    const rf::FieldInfo& f = type.Fields()[i];
    // Tested before `Exported`, so the exported fields of an embedded record are lifted even when
    // the embedding field itself is not exported. An embedded field of another kind is treated as
    // an ordinary one.
    if (f.Embedded() && f.Type().Kind() == rf::Kind::Record) {
      AddFields(r.Field(i), out, depth + 1);
      continue;
    }
    if (!f.Exported()) continue;
    out.emplace_back(std::string(f.Name()), ToHostAt(r.Field(i), depth + 1));
  }
}

js::HostValue ToHostAt(rf::AnyRef r, int depth) {
  // The limit ends the recursion for a value that contains itself: the part below level 200
  // becomes null, without an error.
  if (!r.Valid() || depth > 200) return js::HostValue(js::Null{});
  using K = rf::Kind;
  switch (r.Kind()) {
    case K::Invalid: return js::HostValue(js::Null{});
    case K::Bool: return js::HostValue(r.Bool());
    case K::Int:
    case K::Int8:
    case K::Int16:
    case K::Int64: return js::HostValue(static_cast<long long>(r.Int()));
    case K::Uint:
    case K::Uint8:
    case K::Uint16:
    case K::Uint64: {
      std::uint64_t u = r.Uint();
      // Beyond the signed range the value goes over as a double and is rounded:
      // 18446744073709551615 becomes 18446744073709551616.
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return js::HostValue(static_cast<double>(u));
      return js::HostValue(static_cast<long long>(u));
    }
    case K::Float32:
    case K::Float64: return js::HostValue(r.Float());
    case K::Complex64:
    case K::Complex128: return js::HostValue(r.String());
    case K::String: return js::HostValue(std::string(r.Text()));
    case K::Optional:
      if (r.IsNil()) return js::HostValue(js::Null{});
      return ToHostAt(r.Elem(), depth + 1);
    case K::Any: {
      rf::AnyValue* held = r.HeldAny();
      if (!held || held->Empty()) return js::HostValue(js::Null{});
      return ToHostAt(held->Ref(), depth + 1);
    }
    case K::List:
    case K::Array: {
      js::List out;
      out.reserve(r.Len());
      for (std::size_t i = 0; i < r.Len(); ++i) out.push_back(ToHostAt(r.Index(i), depth + 1));
      return js::HostValue(std::move(out));
    }
    case K::Map: {
      js::Map out;
      r.ForEachEntry([&](rf::AnyRef k, rf::AnyRef v) {
        // Object keys are texts, so a key of another kind is replaced by its text form.
        std::string key = k.Kind() == K::String ? std::string(k.Text()) : k.String();
        out.emplace_back(std::move(key), ToHostAt(v, depth + 1));
        return true;
      });
      return js::HostValue(std::move(out));
    }
    case K::Record: {
      js::Map out;
      AddFields(r, out, depth);
      return js::HostValue(std::move(out));
    }
  }
  // Every case above returns; this covers a kind outside the enumeration.
  return js::HostValue(js::Null{});
}

void WriteJSON(const js::HostValue& v, nlohmann::json& out, support::Error& err, int depth) {
  // `err` is shared by the whole recursion: after the first failure the remaining elements return
  // at once, and `ToJSON` drops the partial tree.
  if (err) return;
  if (depth > 200) {
    err = support::New("value nested too deeply");
    return;
  }
  using K = js::HostValue::Kind;
  switch (v.kind()) {
    case K::Undefined:
    case K::Null: out = nullptr; return;
    case K::Bool: out = v.AsBool(); return;
    case K::Int64: out = v.AsInt(); return;
    case K::Float64: {
      double d = v.AsNumber();
      // JSON has no NaN or infinity, so these become null, as in JSON.stringify.
      if (std::isfinite(d)) out = d;
      else out = nullptr;
      return;
    }
    // Written as a JSON string, so no digit is lost to a reader that parses numbers as doubles.
    case K::BigInt: out = v.AsBigInt()->decimal; return;
    case K::String: out = v.AsString(); return;
    case K::List: {
      // Assigned before the loop so that an empty list is written as [] and not null; the map case
      // does the same for {}.
      out = nlohmann::json::array();
      for (const js::HostValue& e : *v.AsList()) {
        nlohmann::json item;
        WriteJSON(e, item, err, depth + 1);
        out.push_back(std::move(item));
      }
      return;
    }
    case K::Map: {
      out = nlohmann::json::object();
      for (const auto& [k, e] : *v.AsMap()) {
        nlohmann::json item;
        WriteJSON(e, item, err, depth + 1);
        // Assigning by key means that the last of several equal keys wins.
        out[k] = std::move(item);
      }
      return;
    }
    case K::Function:
    case K::Native:
    case K::Object: err = support::Errorf("a %s value has no JSON form", v.TypeName()); return;
  }
}

}  // namespace

js::HostValue ToHost(rf::AnyRef value) { return ToHostAt(value, 0); }

rf::AnyValue ToAny(const js::HostValue& v) {
  using K = js::HostValue::Kind;
  switch (v.kind()) {
    case K::Undefined:
    case K::Null: return rf::AnyValue();
    case K::Bool: return rf::AnyValue(v.AsBool());
    case K::Int64: return rf::AnyValue(static_cast<std::int64_t>(v.AsInt()));
    case K::Float64: return rf::AnyValue(v.AsNumber());
    case K::BigInt: return rf::AnyValue(v.AsBigInt()->decimal);
    case K::String: return rf::AnyValue(v.AsString());
    case K::List: {
      std::vector<rf::AnyValue> out;
      out.reserve(v.AsList()->size());
      for (const js::HostValue& e : *v.AsList()) out.push_back(ToAny(e));
      return rf::AnyValue(std::move(out));
    }
    case K::Map: {
      std::map<std::string, rf::AnyValue> out;
      for (const auto& [k, e] : *v.AsMap()) out[k] = ToAny(e);
      return rf::AnyValue(std::move(out));
    }
    // Unlike `ToJSON`, this does not fail: the caller gets the value's text form.
    case K::Function:
    case K::Native:
    case K::Object: return rf::AnyValue(v.ToString());
  }
  return rf::AnyValue();
}

support::Result<std::string> ToJSON(const js::HostValue& value) {
  nlohmann::json out;
  support::Error err;
  WriteJSON(value, out, err, 0);
  if (err) return std::unexpected(err);
  // Without an indent argument the text is compact, with no blanks between tokens.
  return out.dump();
}

}  // namespace generator::executor
