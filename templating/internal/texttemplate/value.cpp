// Values of the template language: construction, navigation, truth, printing and escaping.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "support/format.h"
#include "templating/internal/texttemplate/texttemplate.h"

namespace templating::texttemplate {
namespace rf = support::reflect;

namespace {
// Fallbacks for the As... accessors: a value of another kind yields a reference to one of these,
// so callers can read the result without testing the kind first. An empty text or list therefore
// does not prove that the value was a text or list.
const std::string kEmpty;
const List kNoList;
const Entries kNoEntries;
const Func kNoFunc;
}  // namespace

// The type serves messages alone: TypeName and Field name it, while Truth and printing treat typed
// and untyped nil alike.
Value Value::Nil(const rf::TypeInfo* type) {
  Value v;
  v.kind_ = Kind::Nil;
  v.nil_type_ = type;
  return v;
}

// Copies of a Value share this object through obj_. The pointer is stored as const void, but
// shared_ptr remembers how to destroy the real type; kind_ is what tells the accessors which type
// to cast back to, so the two must be set together.
Value::Value(std::string s) : kind_(Kind::String), obj_(std::make_shared<const std::string>(std::move(s))) {}
Value::Value(List list) : kind_(Kind::List), obj_(std::make_shared<const List>(std::move(list))) {}
Value::Value(Func f) : kind_(Kind::Func), obj_(std::make_shared<const Func>(std::move(f))) {}

Value Value::MakeMap(Entries entries) {
  // The sort must be stable: equal keys keep their input order, which is what lets the last one
  // win below. Entries b:1, a:2, b:3 sort to a:2, b:1, b:3 and merge to a:2, b:3.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Later duplicates win.
  Entries unique;
  for (auto& e : entries) {
    if (!unique.empty() && unique.back().first == e.first) unique.back().second = std::move(e.second);
    else unique.push_back(std::move(e));
  }
  Value v;
  v.kind_ = Kind::Map;
  // Held non-const: SetEntry changes a map in place for every copy of the value.
  v.obj_ = std::make_shared<Entries>(std::move(unique));
  return v;
}

// Works through the shared entries although the method is const. An insertion can move the
// entries, so references obtained from AsMap earlier must not be used after it.
bool Value::SetEntry(std::string key, Value value) const {
  if (kind_ != Kind::Map) return false;
  // MakeMap made the entries as a non-const object.
  auto& entries = const_cast<Entries&>(AsMap());
  // Finds the first key not less than the new one, which is both the place of an equal key and the
  // spot where an insertion keeps the order that Field's binary search needs.
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const auto& e, const std::string& k) { return e.first < k; });
  if (it != entries.end() && it->first == key) it->second = std::move(value);
  else entries.emplace(it, std::move(key), std::move(value));
  return true;
}

// Scalars and texts are copied out, so later changes of the host object do not show in them and
// `keep` is dropped. Records, maps, lists and arrays stay references: the caller must pass an
// owner in `keep` or make sure the host data outlives the value.
Value Value::Of(rf::AnyRef ref, std::shared_ptr<const void> keep) {
  if (!ref.Valid()) return Value();
  switch (ref.Kind()) {
    case rf::Kind::Invalid: return Value();
    case rf::Kind::Bool: return Value(ref.Bool());
    case rf::Kind::Int: case rf::Kind::Int8: case rf::Kind::Int16: case rf::Kind::Int64:
      return Value(static_cast<long long>(ref.Int()));
    case rf::Kind::Uint: case rf::Kind::Uint8: case rf::Kind::Uint16: case rf::Kind::Uint64:
      return Value(static_cast<unsigned long long>(ref.Uint()));
    case rf::Kind::Float32: case rf::Kind::Float64: return Value(ref.Float());
    // The language has no complex numbers, so they enter as their text.
    case rf::Kind::Complex64: case rf::Kind::Complex128: return Value(ref.String());
    case rf::Kind::String: return Value(std::string(ref.Text()));
    case rf::Kind::Optional:
      // The nil carries the optional's own type, not the element's: for a null pointer to
      // ast.Param a failed field access can then report *ast.Param.
      if (ref.IsNil()) return Nil(&ref.Type());
      return Of(ref.Elem(), std::move(keep));
    case rf::Kind::Any: {
      rf::AnyValue* held = ref.HeldAny();
      if (!held || held->Empty()) return Nil(&ref.Type());
      // What is held may itself be an optional or another any-value, so it goes through the same
      // unwrapping again.
      return Of(held->Ref(), std::move(keep));
    }
    case rf::Kind::Record: case rf::Kind::Map: case rf::Kind::List: case rf::Kind::Array: break;
  }
  Value v;
  v.kind_ = Kind::Ref;
  v.ref_ = ref;
  v.keep_ = std::move(keep);
  return v;
}

const std::string& Value::AsString() const {
  return kind_ == Kind::String ? *static_cast<const std::string*>(obj_.get()) : kEmpty;
}
const List& Value::AsList() const { return kind_ == Kind::List ? *static_cast<const List*>(obj_.get()) : kNoList; }
const Entries& Value::AsMap() const {
  return kind_ == Kind::Map ? *static_cast<const Entries*>(obj_.get()) : kNoEntries;
}
const Func& Value::AsFunc() const { return kind_ == Kind::Func ? *static_cast<const Func*>(obj_.get()) : kNoFunc; }

// Plain values report the language's own types, not the host's: an int8 field was widened by Of
// and reads "int" here. References keep the described name of their host type.
std::string Value::TypeName() const {
  switch (kind_) {
    case Kind::Invalid: return "<invalid Value>";
    case Kind::Nil: return nil_type_ ? nil_type_->Name() : "<nil>";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Uint: return "uint";
    case Kind::Float: return "float64";
    case Kind::String: return "string";
    case Kind::List: return "[]interface {}";
    case Kind::Map: return "map[string]interface {}";
    case Kind::Ref: return ref_.Type().Name();
    case Kind::Func: return "func";
  }
  return "";
}

bool Value::Truth() const {
  switch (kind_) {
    case Kind::Invalid: case Kind::Nil: return false;
    case Kind::Bool: case Kind::Int: return i_ != 0;
    case Kind::Uint: return u_ != 0;
    case Kind::Float: return f_ != 0;
    case Kind::String: return !AsString().empty();
    case Kind::List: return !AsList().empty();
    case Kind::Map: return !AsMap().empty();
    // A record is true whatever its fields hold. It is tested first, so Len is asked of containers
    // alone.
    case Kind::Ref: return ref_.Kind() == rf::Kind::Record || ref_.Len() > 0;
    case Kind::Func: return true;
  }
  return false;
}

std::size_t Value::Len() const {
  switch (kind_) {
    case Kind::String: return AsString().size();
    case Kind::List: return AsList().size();
    case Kind::Map: return AsMap().size();
    case Kind::Ref: return ref_.Kind() == rf::Kind::Record ? 0 : ref_.Len();
    default: return 0;
  }
}

bool Value::IsListLike() const {
  return kind_ == Kind::List || (kind_ == Kind::Ref && (ref_.Kind() == rf::Kind::List || ref_.Kind() == rf::Kind::Array));
}
bool Value::IsMapLike() const { return kind_ == Kind::Map || (kind_ == Kind::Ref && ref_.Kind() == rf::Kind::Map); }

// An index past the end gives no value instead of an error; a caller that must report it has to
// compare with Len itself.
Value Value::Element(std::size_t i) const {
  if (kind_ == Kind::List) return i < AsList().size() ? AsList()[i] : Value();
  // The element points into the same host data, so it takes over the owner and stays valid after
  // the container's Value is gone.
  if (kind_ == Kind::Ref && i < ref_.Len()) return Of(ref_.Index(i), keep_);
  return Value();
}

namespace {
// Key order of maps as range and printing visit them: numbers by value, texts by bytes.
bool KeyLess(const Value& a, const Value& b) {
  auto num = [](const Value& v, double& d) {
    switch (v.kind()) {
      case Value::Kind::Int: d = static_cast<double>(v.AsInt()); return true;
      case Value::Kind::Uint: d = static_cast<double>(v.AsUint()); return true;
      case Value::Kind::Float: d = v.AsFloat(); return true;
      default: return false;
    }
  };
  double x = 0, y = 0;
  if (num(a, x) && num(b, y)) {
    // Two signed integers skip the conversion to double, which is exact only up to 2^53:
    // 9007199254740992 and 9007199254740993 become the same double and would count as equal keys.
    if (a.kind() == Value::Kind::Int && b.kind() == Value::Kind::Int) return a.AsInt() < b.AsInt();
    return x < y;
  }
  // Reached when at least one key is not a number; booleans, for example, sort as "false" before
  // "true".
  return PrintValue(a) < PrintValue(b);
}
}  // namespace

// Returns copies of the pairs, so setting entries of the map while walking the result does not
// disturb the walk.
std::vector<std::pair<Value, Value>> Value::MapEntries() const {
  std::vector<std::pair<Value, Value>> out;
  if (kind_ == Kind::Map) {
    // These entries are kept sorted by MakeMap and SetEntry, so no sort is needed here, unlike for
    // a host map.
    for (const auto& [k, v] : AsMap()) out.emplace_back(Value(k), v);
    return out;
  }
  if (kind_ == Kind::Ref && ref_.Kind() == rf::Kind::Map) {
    ref_.ForEachEntry([&](rf::AnyRef k, rf::AnyRef v) {
      out.emplace_back(Of(k, keep_), Of(v, keep_));
      return true;
    });
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return KeyLess(a.first, b.first); });
  }
  return out;
}

namespace {
// An exported field `name` of a record embedded in `rec` (through embedded records, by
// reference too), breadth first; invalid when there is none.
rf::AnyRef Promoted(rf::AnyRef rec, std::string_view name, int depth) {
  // Ends the search for records that embed their own type through a pointer, which could otherwise
  // be followed without end.
  if (depth > 8) return {};
  std::vector<rf::AnyRef> embedded;
  for (const auto& f : rec.Type().Fields()) {
    if (!f.Embedded()) continue;
    rf::AnyRef e = rec.Field(f.Index());
    // A null embedded pointer becomes an invalid reference and is skipped, so a name that exists
    // only behind it is reported as an unknown field, not as a nil pointer.
    if (e.Kind() == rf::Kind::Optional) e = e.IsNil() ? rf::AnyRef() : e.Elem();
    if (!e.Valid() || e.Kind() != rf::Kind::Record) continue;
    if (const rf::FieldInfo* found = e.Type().FieldByName(name); found && found->Exported()) return e.Field(found->Index());
    embedded.push_back(e);
  }
  // Entered once the loop above has tested all embedded records of this level; a match there
  // returns before any deeper record is looked at. Among deeper matches, the one below the earlier
  // embedded record wins.
  for (const auto& e : embedded)
    if (auto r = Promoted(e, name, depth + 1); r.Valid()) return r;
  return {};
}
}  // namespace

support::Result<Value> Value::Field(std::string_view name) const {
  switch (kind_) {
    // Looking further into the result of a missing key gives no value again, whereas a nil is an
    // error.
    case Kind::Invalid: return Value();
    case Kind::Nil:
      return std::unexpected(
          support::Errorf("nil pointer evaluating %s.%s", nil_type_ ? nil_type_->Name() : "interface {}", name));
    case Kind::Map: {
      const auto& m = AsMap();
      // The binary search relies on the entries being sorted by key.
      auto it = std::lower_bound(m.begin(), m.end(), name, [](const auto& e, std::string_view k) { return e.first < k; });
      if (it != m.end() && it->first == name) return it->second;
      return Value();
    }
    case Kind::Ref: {
      const rf::TypeInfo& t = ref_.Type();
      if (t.Kind() == rf::Kind::Record) {
        // The record's own fields come before promoted ones. An unexported field of its own also
        // ends the lookup with an error, even if an embedded record has an exported field of that
        // name.
        const rf::FieldInfo* f = t.FieldByName(name);
        if (!f) {
          // Fields of embedded records are promoted, the shallowest first.
          if (auto promoted = Promoted(ref_, name, 0); promoted.Valid()) return Of(promoted, keep_);
          return std::unexpected(support::Errorf("can't evaluate field %s in type %s", name, t.Name()));
        }
        if (!f->Exported())
          return std::unexpected(support::Errorf("%s is an unexported field of struct type %s", name, t.Name()));
        return Of(ref_.Field(f->Index()), keep_);
      }
      if (t.Kind() == rf::Kind::Map && t.Key() && t.Key()->Kind() == rf::Kind::String) {
        // The lookup key is built in the map's own key type, since that may be a different type of
        // text than std::string; name is then written into it.
        rf::AnyValue key = rf::AnyValue::Zero(*t.Key());
        if (auto err = key.Ref().SetText(name)) return std::unexpected(err);
        rf::AnyRef found = ref_.MapGet(key.Ref());
        // A missing key gives no value, printed as "<no value>", unlike the index function, which
        // gives the map's zero value.
        if (!found.Valid()) return Value();
        return Of(found, keep_);
      }
      return std::unexpected(support::Errorf("can't evaluate field %s in type %s", name, t.Name()));
    }
    default: return std::unexpected(support::Errorf("can't evaluate field %s in type %s", name, TypeName()));
  }
}

std::string FormatFloat(double f) { return support::Sprintf("%v", f); }

namespace {
// Appends to one buffer through all levels of nesting. A map with a: 1.5 and b: a list of 1 and
// "x" comes out as map[a:1.5 b:[1 x]].
void Print(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Invalid: out += "<no value>"; return;
    case Value::Kind::Nil: out += "<nil>"; return;
    case Value::Kind::Bool: out += v.AsBool() ? "true" : "false"; return;
    case Value::Kind::Int: out += std::to_string(v.AsInt()); return;
    case Value::Kind::Uint: out += std::to_string(v.AsUint()); return;
    case Value::Kind::Float: out += FormatFloat(v.AsFloat()); return;
    case Value::Kind::String: out += v.AsString(); return;
    case Value::Kind::Func: out += "<func>"; return;
    case Value::Kind::List:
    case Value::Kind::Map:
    case Value::Kind::Ref: break;
  }
  if (v.IsListLike()) {
    out += '[';
    for (std::size_t i = 0, n = v.Len(); i < n; ++i) {
      if (i > 0) out += ' ';
      Print(out, v.Element(i));
    }
    out += ']';
    return;
  }
  if (v.IsMapLike()) {
    out += "map[";
    bool first = true;
    for (const auto& [k, e] : v.MapEntries()) {
      if (!first) out += ' ';
      first = false;
      Print(out, k);
      out += ':';
      Print(out, e);
    }
    out += ']';
    return;
  }
  // Only records get this far, since references to lists, arrays and maps returned above; their
  // text is left to the reflection library.
  out += v.AsRef().String();
}
}  // namespace

std::string PrintValue(const Value& v) {
  std::string out;
  Print(out, v);
  return out;
}

namespace {
// Translates a value into the formatter's argument. type_name is set separately from the kind, so
// %T can still name the real type of a value that is passed on as text.
support::FormatArg ArgOf(const Value& v) {
  support::FormatArg a;
  a.type_name = v.TypeName();
  using K = support::FormatArg::Kind;
  switch (v.kind()) {
    case Value::Kind::Invalid:
    // A missing value is formatted like nil. The name of a typed nil is kept for %T; the other two
    // cases read "<nil>".
    case Value::Kind::Nil: a.kind = K::Nil; a.type_name = v.IsNil() && v.RefType() ? v.TypeName() : "<nil>"; break;
    case Value::Kind::Bool: a.kind = K::Bool; a.i = v.AsBool() ? 1 : 0; break;
    case Value::Kind::Int: a.kind = K::Int; a.i = v.AsInt(); break;
    case Value::Kind::Uint: a.kind = K::Uint; a.u = v.AsUint(); break;
    case Value::Kind::Float: a.kind = K::Float; a.f = v.AsFloat(); break;
    case Value::Kind::String: a.kind = K::String; a.s = v.AsString(); break;
    default:
      if (v.IsListLike()) {
        a.kind = K::List;
        // Elements are converted one by one, so the formatter can apply the verb to each of them.
        for (std::size_t i = 0, n = v.Len(); i < n; ++i) a.items.push_back(ArgOf(v.Element(i)));
      } else {
        a.kind = K::String;
        // Maps, records and functions are handed over as finished text, so a verb sees one string
        // and not their entries.
        a.s = PrintValue(v);
      }
  }
  return a;
}
}  // namespace

// Walks the format once before the real formatting, to pair directives with their operands and
// replace those that meet a nil. Its count of operands must match the formatter's, or the wrong
// directive would be rewritten.
std::string Printf(std::string_view format, std::span<const Value> args) {
  std::vector<support::FormatArg> list;
  list.reserve(args.size());
  for (const auto& a : args) list.push_back(ArgOf(a));
  // A nil operand prints "<nil>" for %v only; any other verb reports it as "%!s(<nil>)". The
  // directive is rewritten to print that text as it stands.
  std::string rewritten;
  // Index of the operand the next directive takes. A "*" for width or precision uses one up as
  // well, while "%%" uses none.
  std::size_t arg = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      rewritten += format[i];
      continue;
    }
    std::size_t start = i++;
    while (i < format.size() && std::string_view("+-# 0").find(format[i]) != std::string_view::npos) ++i;
    auto number = [&] {
      if (i < format.size() && format[i] == '*') {
        ++i;
        ++arg;
        return;
      }
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
    };
    number();
    if (i < format.size() && format[i] == '.') {
      ++i;
      number();
    }
    if (i >= format.size()) {
      // The format ends inside a directive, so there is no verb to check; the rest is copied for
      // the formatter to deal with.
      rewritten.append(format.substr(start));
      break;
    }
    char verb = format[i];
    if (verb == '%') {
      rewritten.append(format.substr(start, i - start + 1));
      continue;
    }
    // For "%5d" with nil, the operand becomes the text "%!d(<nil>)" and the directive plain "%s",
    // so the width is dropped. The text travels as an operand and not in the format, where its own
    // "%" would be read as another directive.
    if (arg < list.size() && list[arg].kind == support::FormatArg::Kind::Nil && verb != 'v' && verb != 'T') {
      list[arg].kind = support::FormatArg::Kind::String;
      list[arg].s = std::string("%!") + verb + "(<nil>)";
      rewritten += "%s";
    } else {
      rewritten.append(format.substr(start, i - start + 1));
    }
    ++arg;
  }
  return support::FormatArgs(rewritten, list);
}

// Works byte by byte, which is fine for UTF-8 because the bytes of multi-byte characters never
// equal an ASCII one. Text that is already escaped is escaped again: "&lt;" becomes "&amp;lt;".
std::string HTMLEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      // A NUL byte is replaced by the UTF-8 form of U+FFFD, the replacement character.
      case '\0': out += "\xEF\xBF\xBD"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string JSEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\'': out += "\\'"; continue;
      case '"': out += "\\\""; continue;
      case '<': out += "\\u003C"; continue;
      case '>': out += "\\u003E"; continue;
      case '&': out += "\\u0026"; continue;
      case '=': out += "\\u003D"; continue;
      default: break;
    }
    if (c < 0x20) {
      out += support::Sprintf("\\u%04X", static_cast<unsigned>(c));
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // A multi-byte character: kept when printable (decoded well), else escaped.
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A length of 1 here means a stray continuation byte, which is as malformed as a sequence cut
    // off by the end of the text.
    bool ok = len > 1 && i + len <= s.size();
    std::uint32_t r = 0;
    if (ok) {
      // Takes the payload bits of the lead byte; the loop adds six bits per continuation byte. For
      // é, bytes C3 A9: C3 & 1F is 3, and (3 << 6) | 29 hex gives E9, its code point.
      r = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (std::size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) ok = false;
        r = (r << 6) | (cc & 0x3F);
      }
    }
    if (!ok) {
      out += "\\uFFFD";
      continue;
    }
    // Excludes the C1 controls, zero-width and direction marks, the byte order mark, and U+2028
    // and U+2029, the line and paragraph separators that JavaScript counts as line ends.
    bool printable = !(r >= 0x80 && r < 0xA0) && r != 0x2028 && r != 0x2029 && r != 0xFEFF && !(r >= 0x200B && r <= 0x200F);
    if (printable) out.append(s.substr(i, len));
    else if (r < 0x10000) out += support::Sprintf("\\u%04X", r);
    else out += support::Sprintf("\\U%08X", r);
    // The loop's own ++i covers the last byte of the character.
    i += len - 1;
  }
  return out;
}

// Escapes for a query string, where "+" means a space; a literal plus therefore has to become %2B.
// In a URL path the "+" written for a space would stay a plus.
std::string URLQueryEscape(std::string_view s) {
  std::string out;
  static const char* kHex = "0123456789ABCDEF";
  for (char ch : s) {
    // As a signed char, a byte above 7F would be negative, and the shift below would index in
    // front of kHex.
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else {
      out += '%';
      // High half first, then the low one: byte C3 gives indexes 12 and 3, so é (C3 A9) becomes
      // %C3%A9.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace templating::texttemplate
