// The record codec: YAML nodes and JSON text to and from described values.
#include "support/reflect/codec.h"

#include "support/json/nlohmann.h"
#include "support/text/base64.h"
#include "support/yaml/decode.h"
#include "support/yaml/yaml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <unordered_map>

namespace support::reflect {

namespace y = support::yaml;

namespace {

// ---------------------------------------------------------------------------------------
// Key tables: per record type and format, built once.

enum class Format { Yaml, Json, JsonDeclared };

using detail::KeyField;
using detail::KeyTable;

// What one field's tags say about its place in a key table. SpecOf fills it and BuildTable reads
// it; when skip is set, the other members keep their defaults and aren't looked at.
struct KeySpec {
  std::string name;
  bool skip = false;
  bool omitempty = false;
  bool inline_ = false;
};

// For the two JSON formats the json tag is read first and the yaml tag only when no json tag is
// present, so a json tag hides the whole yaml tag, flags included. A tag of "port,omitempty" gives
// the name "port" with omitempty set; a name of "-" drops the field.
KeySpec SpecOf(const FieldInfo& f, Format format) {
  KeySpec s;
  std::optional<std::string_view> tag;
  if (format != Format::Yaml) tag = f.Tag("json");
  if (!tag) tag = f.Tag("yaml");
  std::string_view text = tag.value_or(std::string_view());
  std::string_view name = text.substr(0, text.find(','));
  if (name == "-") {
    s.skip = true;
    return s;
  }
  // Each pass takes the text between one comma and the next. For ",inline" the name is empty, pos
  // starts at 0, no further comma is found, and the flag is the rest, "inline". Unknown flags are
  // passed over.
  for (std::size_t pos = text.find(','); pos != std::string_view::npos;) {
    std::size_t next = text.find(',', pos + 1);
    std::string_view flag = text.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
    if (flag == "omitempty") s.omitempty = true;
    if (flag == "inline") s.inline_ = true;
    pos = next;
  }
  // Name order: the tag's own name, then a non-empty `key` tag, then the field's name. Only the
  // last case makes an embedded field inline by itself, so naming an embedded field in a tag turns
  // it into an ordinary nested key.
  if (!name.empty()) {
    s.name = std::string(name);
  } else if (auto key = f.Tag("key"); key && !key->empty()) {
    s.name = std::string(*key);
  } else {
    if (f.Embedded()) s.inline_ = true;
    s.name = f.Name();
    // Only names taken from the field itself are lowered, so MaxSize becomes "maxsize" while a
    // name given in a tag keeps its case. JsonDeclared keeps "MaxSize".
    if (format != Format::JsonDeclared) {
      // The lambda takes unsigned char because tolower is undefined for negative values other than
      // EOF, which a plain char can hold.
      std::transform(s.name.begin(), s.name.end(), s.name.begin(), [](unsigned char c) { return std::tolower(c); });
    }
  }
  return s;
}

// Walks the fields depth first and flattens inline records into one table. prefix holds the field
// indexes from the outer record down to the current field: field 0 of an inline record at index 2
// gets the path {2, 0}. The `continue` lines come before the push, so each push is matched by the
// pop at the end of the loop body.
void BuildTable(const TypeInfo& t, Format format, std::vector<std::uint32_t>& prefix, KeyTable& table, int depth) {
  if (depth > 32) return;  // inline records that contain themselves
  for (const FieldInfo& f : t.Fields()) {
    // An unexported embedded field goes on, since the record inside it may have exported fields to
    // flatten. The Exported() test further down keeps the embedded field itself from becoming a
    // key.
    if (!f.Exported() && !f.Embedded()) continue;
    KeySpec spec = SpecOf(f, format);
    if (spec.skip) continue;
    prefix.push_back(static_cast<std::uint32_t>(f.Index()));
    const TypeInfo& ft = f.Type().Deref();
    // A record with its own NodeDecoder isn't flattened even when marked inline: its hook takes a
    // whole node, so it needs a key of its own. Deref lets an optional record be inlined too; Walk
    // later steps through the optional.
    if (spec.inline_ && ft.Kind() == Kind::Record && !ft.Offers<NodeDecoder>() && !ft.OffersByReference<NodeDecoder>()) {
      BuildTable(ft, format, prefix, table, depth + 1);
    } else if (spec.inline_ && ft.Kind() == Kind::Map && ft.Key()->Kind() == Kind::String) {
      // The first inline map with string keys receives the unknown keys. A later one gets neither
      // a key nor the catch-all role.
      if (table.catch_all.empty()) table.catch_all = prefix;
    } else if (f.Exported()) {
      // The first field to claim a key keeps it, in declared order with inline records expanded
      // where they stand. An outer field declared after an inline record therefore loses a clash
      // with one of that record's fields.
      if (!table.by_key.contains(spec.name)) {
        // by_key stores the position in fields, so the size has to be taken before the push_back
        // below.
        table.by_key.emplace(spec.name, table.fields.size());
        table.fields.push_back({spec.name, prefix, spec.omitempty});
      }
    }
    prefix.pop_back();
  }
}

// Returns the cached table, building it on first use. The reference stays good after the lock is
// released: each table sits behind a unique_ptr, so a rehash doesn't move it, and entries aren't
// erased here.
const KeyTable& TableOf(const TypeInfo& t, Format format) {
  static std::shared_mutex mu;
  // One map per Format value, indexed by the enumerator, so a new format needs a larger array. The
  // maps are allocated and not freed, which keeps them usable while other static objects are being
  // destroyed.
  static auto* tables = new std::unordered_map<const TypeInfo*, std::unique_ptr<KeyTable>>[3];
  auto& map = tables[static_cast<int>(format)];
  {
    std::shared_lock lock(mu);
    auto it = map.find(&t);
    if (it != map.end()) return *it->second;
  }
  // Built without holding the lock. Two threads may build the same table at once; emplace then
  // keeps the one that arrived first, and both callers return that one.
  auto table = std::make_unique<KeyTable>();
  std::vector<std::uint32_t> prefix;
  BuildTable(t, format, prefix, *table, 0);
  std::unique_lock lock(mu);
  auto [it, inserted] = map.emplace(&t, std::move(table));
  return *it->second;
}

// Follows a field path; optionals on the way are filled (create) or looked through.
AnyRef Walk(AnyRef ref, const std::vector<std::uint32_t>& path, bool create) {
  // The optional is opened before each step, not after the last, so a path that ends at an
  // optional field returns the optional itself. With create false, an empty optional on the way
  // gives an invalid ref, which callers must test.
  for (std::size_t i = 0; i < path.size() && ref.Valid(); ++i) {
    if (ref.Kind() == Kind::Optional) ref = create ? ref.EnsureElem() : ref.Elem();
    if (!ref.Valid()) return {};
    ref = ref.Field(path[i]);
  }
  return ref;
}

// ---------------------------------------------------------------------------------------
// Scalars.

bool IsQuoted(const y::Node& n) {
  // Block scalars, literal and folded, count as quoted too, so their text isn't resolved to a
  // number, bool or null by its look.
  return y::HasStyle(n.Style, y::Style::DoubleQuoted) || y::HasStyle(n.Style, y::Style::SingleQuoted) ||
         y::HasStyle(n.Style, y::Style::Literal) || y::HasStyle(n.Style, y::Style::Folded);
}

// Reads an optional sign, then 0x, 0o or decimal digits; the whole text must be used up. "-0x10"
// gives negative with out_unsigned 16 and out_signed -16, and "010" is decimal 10. When it returns
// false the outputs may be partly written, so use them only on true.
bool ParseInteger(std::string_view s, std::int64_t& out_signed, std::uint64_t& out_unsigned, bool& negative) {
  negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // The size test asks for at least one digit after the prefix. A bare "0x" stays in base 10,
  // stops at the x and is refused.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, s.remove_prefix(2);
  else if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'O')) base = 8, s.remove_prefix(2);
  if (s.empty()) return false;
  std::uint64_t v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  out_unsigned = v;
  if (negative) {
    // A negative magnitude may go one past the largest int64: 9223372036854775808 is accepted and
    // becomes the minimum. That value gets its own branch because it can't be cast to int64 and
    // then negated without overflow.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) return false;
    out_signed = v == static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                     ? std::numeric_limits<std::int64_t>::min()
                     : -static_cast<std::int64_t>(v);
  } else {
    out_signed = static_cast<std::int64_t>(v);  // callers check the range through out_unsigned
  }
  return true;
}

bool ParseFloat(std::string_view s, double& out) {
  std::string_view t = s;
  bool neg = false;
  // The sign is taken off by hand because from_chars doesn't accept a leading '+'.
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t == ".inf" || t == ".Inf" || t == ".INF") {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  // Compared with the unstripped text, so ".nan" matches only without a sign, while the infinities
  // above take one.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  auto res = std::from_chars(t.data(), t.data() + t.size(), out);
  // Trailing characters fail, as in "1.5x", and so does a value outside the range of double, such
  // as "1e999".
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  if (neg) out = -out;
  return true;
}

// Gives a node's tag in its short form: "tag:yaml.org,2002:int" becomes "!!int". Mappings and
// sequences get their plain kind tag whatever Tag says; documents and aliases give an empty
// string, so follow them first.
std::string TagOf(const y::Node& n) {
  switch (n.Kind) {
    case y::Kind::Mapping: return "!!map";
    case y::Kind::Sequence: return "!!seq";
    case y::Kind::Scalar: break;
    default: return "";
  }
  if (!n.Tag.empty()) {
    constexpr std::string_view long_prefix = "tag:yaml.org,2002:";
    if (n.Tag.starts_with(long_prefix)) return "!!" + n.Tag.substr(long_prefix.size());
    return n.Tag;
  }
  // Must come before ResolvePlain: a quoted "5" is a string, while a plain 5 resolves by its text.
  if (IsQuoted(n)) return "!!str";
  return std::string(y::ResolvePlain(n.Value));  // nodes made in code carry no tag
}

// Returns nullopt when the text isn't one of the listed words, even under a !!bool tag, so the
// caller has to choose a fallback. Only the listed spellings match: "yes" does, "yEs" doesn't.
std::optional<bool> BoolOf(const y::Node& n, std::string_view tag) {
  const std::string& v = n.Value;
  // The YAML 1.1 words count when written plain and untagged (the tree keeps them as texts).
  const bool plain = !IsQuoted(n) && !y::HasStyle(n.Style, y::Style::Tagged) && (tag == "!!str" || n.Tag.empty());
  if (tag == "!!bool" || plain) {
    static constexpr std::string_view kTrue[] = {"true", "True", "TRUE", "y", "Y", "yes", "Yes", "YES", "on", "On", "ON"};
    static constexpr std::string_view kFalse[] = {"false", "False", "FALSE", "n", "N", "no", "No", "NO", "off", "Off", "OFF"};
    for (auto w : kTrue)
      if (v == w) return true;
    for (auto w : kFalse)
      if (v == w) return false;
  }
  return std::nullopt;
}

std::string TargetName(const TypeInfo& t) { return t.Deref().Name(); }

// ---------------------------------------------------------------------------------------
// YAML decoding, on the YAML library's decoder state: its alias budget and cycle guard, its
// depth limit, its scalar rules and its collected type errors. A hook's nested decoding
// (support/yaml/decode.h) shares all of it.

// The options of the record decoding running on this thread, inherited by records that a
// hook's nested decoding reaches (yaml::Codec of described types).
thread_local const DecodeOptions* current_options = nullptr;

// One Decoder serves one DecodeNode call. The constructor publishes its options for this thread
// and the destructor puts the earlier pointer back, so nested decodings on the same thread unwind
// in stack order. It isn't copyable, since a copy would restore that pointer a second time.
class Decoder {
 public:
  Decoder(const y::Node& root, const DecodeOptions& options)
      : d_(root), options_(options), outer_options_(current_options) {
    current_options = &options_;
  }
  ~Decoder() { current_options = outer_options_; }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // holder is the shared pointer that owns raw, or null at the root. It lets a NodePtr target
  // share the existing node instead of getting a copy.
  void Value(const y::Node& raw, const y::NodePtr* holder, AnyRef out);
  Error Result() { return d_.Result(); }

 private:
  // Takes a node whose aliases have already been followed; Value is the entry that follows them.
  void Resolved(const y::Node& n, const y::NodePtr* holder, AnyRef out);
  void Mismatch(const y::Node& n, const TypeInfo& target) { d_.Mismatch(n, TargetName(target)); }
  void Record(const y::Node& n, AnyRef out);
  void Natural(const y::Node& n, AnyRef out);
  void Scalar(const y::Node& n, AnyRef out);
  // The text of a mapping key (aliases followed); false when there is none.
  bool KeyText(const y::Node& key, std::string& text, const y::Node*& at);

  y::decode_detail::Decoder d_;
  // Held by reference, and current_options points at the same object, so the options must outlive
  // the decoder.
  const DecodeOptions& options_;
  const DecodeOptions* outer_options_;
};

// What an explicit null does to a target. A key missing from the document doesn't come here, so it
// leaves the target as it was.
void ClearValue(AnyRef out) {
  switch (out.Kind()) {
    case Kind::Optional: out.Reset(); break;
    case Kind::List: (void)out.Resize(0); break;
    case Kind::Map: out.Type().map_ops()->clear(out.Address()); break;
    case Kind::Any: *out.HeldAny() = AnyValue(); break;
    default: break;  // scalars and records keep what they hold
  }
}

void Decoder::Value(const y::Node& raw, const y::NodePtr* holder, AnyRef out) {
  // An invalid target is passed over without an error. Walk and similar calls can give one, so
  // callers needn't test first.
  if (d_.Failed() || !out.Valid()) return;
  // Node holders keep the node as it stands, an alias included.
  if (auto* node = out.As<y::Node>()) {
    *node = raw;
    return;
  }
  if (auto* ptr = out.As<y::NodePtr>()) {
    *ptr = holder ? *holder : std::make_shared<y::Node>(raw);
    return;
  }
  // Enter follows aliases. If it lands on another node, holder still points at the alias, so it's
  // dropped and a NodePtr target gets a copy of the resolved node. Leave runs even when Enter
  // returns null; keep the two paired.
  if (const y::Node* n = d_.Enter(&raw)) Resolved(*n, n == &raw ? holder : nullptr, out);
  d_.Leave();
}

// The order matters: the decoding hook comes first, then null, then the target's kind. An optional
// skips the hook test and comes back here with its element, so null empties the optional and the
// hook sees only a real element.
void Decoder::Resolved(const y::Node& n, const y::NodePtr* holder, AnyRef out) {
  const TypeInfo& t = out.Type();
  const Kind k = t.Kind();
  if (k != Kind::Optional) {
    if (auto* hook = t.Ops<NodeDecoder>(true)) {
      if (y::decode_detail::Decoder::IsNull(n)) return;  // as the YAML library: null leaves it
      if (Error err = hook->UnmarshalYAML(out.Address(), n)) d_.HookError(std::move(err));
      return;
    }
  }
  if (y::decode_detail::Decoder::IsNull(n)) {
    ClearValue(out);
    return;
  }
  switch (k) {
    case Kind::Optional: {
      // With Overlay, a filled optional keeps its element, so record fields the document doesn't
      // mention keep their values. Otherwise, or when the optional is empty, Emplace supplies the
      // element.
      AnyRef elem = options_.Overlay && !out.IsNil() ? out.Elem() : out.Emplace();
      if (!elem.Valid()) return Mismatch(n, t);
      // This path calls Resolved directly and so misses the node-holder tests in Value; they are
      // repeated here. By now aliases have been followed, so the element gets the target node
      // rather than the alias.
      if (auto* node = elem.As<y::Node>()) {
        *node = n;
        return;
      }
      if (auto* ptr = elem.As<y::NodePtr>()) {
        *ptr = holder ? *holder : std::make_shared<y::Node>(n);
        return;
      }
      return Resolved(n, holder, elem);
    }
    case Kind::Any: return Natural(n, out);
    case Kind::Record:
      if (n.Kind != y::Kind::Mapping) return Mismatch(n, t);
      return Record(n, out);
    case Kind::List:
    case Kind::Array: {
      if (n.Kind != y::Kind::Sequence) return Mismatch(n, t);
      std::size_t count = n.Content.size();
      // A list takes the document's length. An array keeps its own: five items into an array of
      // three store the first three, and two items leave the third element untouched.
      if (k == Kind::List) (void)out.Resize(count);
      else count = std::min(count, out.Len());
      for (std::size_t i = 0; i < count && !d_.Failed(); ++i) {
        if (n.Content[i]) Value(*n.Content[i], &n.Content[i], out.Index(i));
      }
      return;
    }
    case Kind::Map: {
      if (n.Kind != y::Kind::Mapping) return Mismatch(n, t);
      const TypeInfo& key_type = *t.Key();
      // Content alternates keys and values. The i + 1 test keeps a trailing key without a value
      // from being read past the end.
      for (std::size_t i = 0; i + 1 < n.Content.size() && !d_.Failed(); i += 2) {
        if (!n.Content[i] || !n.Content[i + 1]) continue;
        AnyValue key = AnyValue::Zero(key_type);
        // Value returns nothing, so a rise in the error count is how a bad key is noticed. The
        // error itself stays in the result.
        const std::size_t before = d_.ErrorCount();
        Value(*n.Content[i], &n.Content[i], key.Ref());
        if (d_.ErrorCount() != before) continue;  // a key that does not fit loses its entry
        AnyRef slot = out.MapGetOrInsert(key.Ref());
        slot.Reset();  // a repeated key keeps only the last value
        Value(*n.Content[i + 1], &n.Content[i + 1], slot);
      }
      return;
    }
    default: return Scalar(n, out);
  }
}

// The Set calls return an Error that is empty on success, hence the `!`. ok ends up true only when
// the library could read the node and the target took the value; a kind with no branch here, such
// as a complex number, is reported as a mismatch.
void Decoder::Scalar(const y::Node& n, AnyRef out) {
  const TypeInfo& t = out.Type();
  const Kind k = t.Kind();
  bool ok = false;
  if (k == Kind::String) {
    std::string text;
    ok = d_.String(n, text) && !out.SetText(text);
  } else if (k == Kind::Bool) {
    bool b = false;
    ok = d_.Bool(n, b) && !out.SetBool(b);
  } else if (IsSignedInt(k)) {
    const int bits = static_cast<int>(t.Size()) * 8;
    // The range comes from the target's size: 8 bits give (1 << 7) - 1 = 127, and -max - 1 gives
    // -128. The 64-bit case is apart because the same shift and subtraction would overflow there.
    const std::int64_t max = bits >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
    std::int64_t v = 0;
    ok = d_.Int(n, v, -max - 1, max) && !out.SetInt(v);
  } else if (IsUnsignedInt(k)) {
    const int bits = static_cast<int>(t.Size()) * 8;
    // 8 bits give 255. Shifting a 64-bit value by 64 is undefined, so the full width takes the
    // limit directly.
    const std::uint64_t max = bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    std::uint64_t v = 0;
    ok = d_.Uint(n, v, max) && !out.SetUint(v);
  } else if (IsFloat(k)) {
    double v = 0;
    ok = d_.Float(n, v) && !out.SetFloat(v);
  }
  if (!ok) Mismatch(n, t);
}

// at is set to the node the text came from, after aliases, so that reports can use its line. The
// text is the raw scalar value, so a plain 1 and a quoted "1" are the same key. A key that is a
// mapping or sequence is reported, and the caller skips the entry.
bool Decoder::KeyText(const y::Node& key, std::string& text, const y::Node*& at) {
  const y::Node* k = d_.Enter(&key);
  const bool ok = k != nullptr && k->Kind == y::Kind::Scalar;
  if (ok) {
    text = k->Value;
    at = k;
  } else if (k != nullptr) {
    d_.Mismatch(*k, "string");
  }
  d_.Leave();
  return ok;
}

// Each key is tried as a field first, then goes to the catch-all map, and only then counts as
// unknown. A record with a catch-all therefore reports no unknown fields, even when Strict is set.
void Decoder::Record(const y::Node& n, AnyRef out) {
  const KeyTable& table = TableOf(out.Type(), Format::Yaml);
  std::unordered_map<std::string, int> seen;
  for (std::size_t i = 0; i + 1 < n.Content.size() && !d_.Failed(); i += 2) {
    if (!n.Content[i] || !n.Content[i + 1]) continue;
    std::string text;
    const y::Node* key = nullptr;
    if (!KeyText(*n.Content[i], text, key)) continue;
    if (options_.Strict) {
      auto [it, fresh] = seen.emplace(text, key->Line);
      if (!fresh) {
        d_.Report(*key, Sprintf("mapping key %q already defined at line %d", text, it->second));
        continue;
      }
    }
    const y::Node& value = *n.Content[i + 1];
    if (auto it = table.by_key.find(text); it != table.by_key.end()) {
      // Walk with create fills an optional inline record only once one of its keys turns up, so it
      // stays empty when the document has none of them.
      Value(value, &n.Content[i + 1], Walk(out, table.fields[it->second].path, true));
    } else if (!table.catch_all.empty()) {
      AnyRef map = Walk(out, table.catch_all, true);
      AnyValue k = AnyValue::Zero(*map.Type().Key());
      (void)k.Ref().SetText(text);
      AnyRef slot = map.MapGetOrInsert(k.Ref());
      slot.Reset();
      Value(value, &n.Content[i + 1], slot);
    } else if (options_.Strict) {
      d_.Report(*key, Sprintf("field %s not found in type %s", text, out.Type().Name()));
    }
  }
}

// Decodes into an Any by the document's own shape: string-keyed maps, lists and scalars. Children
// go back through Value, so aliases, limits and errors are handled as for described targets.
void Decoder::Natural(const y::Node& n, AnyRef out) {
  AnyValue& held = *out.HeldAny();
  if (n.Kind == y::Kind::Mapping) {
    std::map<std::string, AnyValue> m;
    for (std::size_t i = 0; i + 1 < n.Content.size() && !d_.Failed(); i += 2) {
      if (!n.Content[i] || !n.Content[i + 1]) continue;
      std::string text;
      const y::Node* key = nullptr;
      if (!KeyText(*n.Content[i], text, key)) continue;
      // A repeated key finds the same slot, which is emptied first so nothing of the earlier value
      // remains.
      AnyValue& slot = m[text];
      slot = AnyValue();
      Value(*n.Content[i + 1], &n.Content[i + 1], AnyRef::Of(slot));
    }
    held = AnyValue(std::move(m));
    return;
  }
  if (n.Kind == y::Kind::Sequence) {
    std::vector<AnyValue> list(n.Content.size());
    for (std::size_t i = 0; i < list.size() && !d_.Failed(); ++i) {
      if (n.Content[i]) Value(*n.Content[i], &n.Content[i], AnyRef::Of(list[i]));
    }
    held = AnyValue(std::move(list));
    return;
  }
  const std::string tag = y::ShortTag(n);
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  std::string text;
  // From narrow to wide: 42 is held as int64; 18446744073709551615 doesn't fit there and is tried
  // as uint64; a larger integer falls to the float attempt. Text no reader accepts is kept as it
  // stands, so a scalar headed for an Any isn't reported from here.
  if (tag == "!!bool" && d_.Bool(n, b)) held = AnyValue(b);
  else if (tag == "!!int" && d_.Int(n, i, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()))
    held = AnyValue(i);
  else if (tag == "!!int" && d_.Uint(n, u, std::numeric_limits<std::uint64_t>::max())) held = AnyValue(u);
  else if ((tag == "!!float" || tag == "!!int") && d_.Float(n, d)) held = AnyValue(d);
  else if (d_.String(n, text)) held = AnyValue(std::move(text));
  else held = AnyValue(n.Value);
}

// ---------------------------------------------------------------------------------------
// YAML encoding.

bool IsZero(AnyRef r, int depth = 0) {
  // The test behind omitempty. An invalid ref counts as empty, and so does anything more than 64
  // levels down, which bounds the recursion through arrays and records.
  if (!r.Valid() || depth > 64) return true;
  const Kind k = r.Kind();
  if (k == Kind::Bool) return !r.Bool();
  if (IsSignedInt(k)) return r.Int() == 0;
  if (IsUnsignedInt(k)) return r.Uint() == 0;
  if (IsFloat(k)) return r.Float() == 0;
  if (IsComplex(k)) return r.Complex() == std::complex<double>();
  if (k == Kind::String) return r.Text().empty();
  // Only an empty optional is zero. One that holds 0 or "" isn't, so a field can be set to a zero
  // value on purpose and still be written under omitempty.
  if (k == Kind::Optional || k == Kind::Any) return r.IsNil();
  if (k == Kind::List || k == Kind::Map) return r.Len() == 0;
  if (k == Kind::Array) {
    for (std::size_t i = 0; i < r.Len(); ++i)
      if (!IsZero(r.Index(i), depth + 1)) return false;
    return true;
  }
  if (k == Kind::Record) {
    // A Node is described as a record, but it counts as empty by its Kind, not field by field.
    if (r.As<y::Node>()) return r.As<y::Node>()->Kind == y::Kind::None;
    // Unexported fields aren't looked at, so a record with only private state set still counts as
    // zero.
    for (std::size_t i = 0; i < r.NumFields(); ++i)
      if (r.Type().Field(i).Exported() && !IsZero(r.Field(i), depth + 1)) return false;
    return true;
  }
  return true;
}

y::NodePtr Scalar(std::string tag, std::string value) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = std::move(tag);
  n->Value = std::move(value);
  return n;
}

// Every kind other than Mapping gets the "!!seq" tag, so pass only Mapping or Sequence.
y::NodePtr Collection(y::Kind kind) {
  auto n = std::make_shared<y::Node>();
  n->Kind = kind;
  n->Tag = kind == y::Kind::Mapping ? "!!map" : "!!seq";
  return n;
}

// to_chars without a format gives the shortest text that reads back to the same value. single
// matters for that: 0.1 stored as a float and widened would print as 0.10000000149011612, but
// printed as a float it is 0.1.
std::string YamlFloatText(double d, bool single) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
  char buf[64];
  auto res = single ? std::to_chars(buf, buf + sizeof(buf), static_cast<float>(d)) : std::to_chars(buf, buf + sizeof(buf), d);
  return std::string(buf, res.ptr);
}

// A floating-point value as a scalar node's tag and text. A whole number is written by its
// digits alone with the integer tag (`10`, not `!!float 10`); read back into a floating-point
// field it gives the same value.
std::pair<const char*, std::string> YamlFloatScalar(double d, bool single) {
  std::string text = YamlFloatText(d, single);
  // The search starts after a minus sign and looks for the first non-digit. 10.0 prints as "10"
  // and is whole; 100000.0 prints as "1e+05", the shorter form, and so keeps the float tag, as do
  // ".inf" and ".nan".
  const std::size_t digits = text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0);
  const bool whole = digits == std::string::npos && text.size() > (text[0] == '-' ? 1u : 0u);
  return {whole ? "!!int" : "!!float", std::move(text)};
}

// Map entries sorted by their keys' texts (numbers by value).
std::vector<std::pair<AnyRef, AnyRef>> SortedEntries(AnyRef map) {
  // Sorting makes the output independent of the map's own order. Integer keys 2 and 10 come out in
  // that order, where sorting by text would put "10" first. Keys that are neither strings nor
  // integers are ordered by their String() text.
  auto entries = map.Entries();
  if (map.Type().Key()->Kind() == Kind::String) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first.Text() < b.first.Text(); });
  } else if (IsSignedInt(map.Type().Key()->Kind())) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first.Int() < b.first.Int(); });
  } else if (IsUnsignedInt(map.Type().Key()->Kind())) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first.Uint() < b.first.Uint(); });
  } else {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first.String() < b.first.String(); });
  }
  return entries;
}

// Builds the node tree for a value. Node holders are tested before hooks, hooks before kinds, and
// a record is what remains at the end. The first error ends the encoding and is passed up
// unchanged.
Result<y::NodePtr> Encode(AnyRef v, int depth) {
  if (depth > 1000) return std::unexpected(New("reflect: value nested too deeply to encode (a reference cycle?)"));
  if (!v.Valid()) return Scalar("!!null", "null");
  if (auto* node = v.As<y::Node>()) return std::make_shared<y::Node>(*node);
  // The pointer itself is returned, so the tree shares this node with the value, and a change to
  // one shows in the other.
  if (auto* ptr = v.As<y::NodePtr>()) return *ptr ? *ptr : Scalar("!!null", "null");
  const TypeInfo& t = v.Type();
  // An optional doesn't use the hook at its own level: an empty one becomes null below, and a
  // filled one reaches the hook through its element.
  if (auto* hook = t.Ops<NodeEncoder>(true); hook && t.Kind() != Kind::Optional) {
    auto node = hook->MarshalYAML(v.Address());
    if (node && !*node) return Scalar("!!null", "null");  // as the YAML library writes a null hook result
    return node;
  }
  const Kind k = t.Kind();
  if (k == Kind::Bool) return Scalar("!!bool", v.Bool() ? "true" : "false");
  if (IsSignedInt(k)) return Scalar("!!int", std::to_string(v.Int()));
  if (IsUnsignedInt(k)) return Scalar("!!int", std::to_string(v.Uint()));
  if (IsFloat(k)) {
    auto [tag, text] = YamlFloatScalar(v.Float(), k == Kind::Float32);
    return Scalar(tag, std::move(text));
  }
  if (k == Kind::String) return Scalar("!!str", std::string(v.Text()));
  if (IsComplex(k)) return std::unexpected(Errorf("reflect: cannot encode a value of type %s", t.Name()));
  if (k == Kind::Optional || k == Kind::Any) {
    if (v.IsNil()) return Scalar("!!null", "null");
    // Following a reference counts as a level, so a value that refers back to itself ends at the
    // depth limit.
    return Encode(v.Elem(), depth + 1);
  }
  if (k == Kind::List || k == Kind::Array) {
    auto seq = Collection(y::Kind::Sequence);
    for (std::size_t i = 0; i < v.Len(); ++i) {
      auto item = Encode(v.Index(i), depth + 1);
      if (!item) return item;
      seq->Content.push_back(std::move(*item));
    }
    return seq;
  }
  if (k == Kind::Map) {
    auto map = Collection(y::Kind::Mapping);
    for (auto& [key, value] : SortedEntries(v)) {
      // Keys are encoded like values, so an integer key keeps its !!int tag instead of turning
      // into a string.
      auto kn = Encode(key, depth + 1);
      if (!kn) return kn;
      auto vn = Encode(value, depth + 1);
      if (!vn) return vn;
      map->Content.push_back(std::move(*kn));
      map->Content.push_back(std::move(*vn));
    }
    return map;
  }
  // A record: its keyed fields in declared order, then the catch-all entries.
  const KeyTable& table = TableOf(t, Format::Yaml);
  auto map = Collection(y::Kind::Mapping);
  for (const KeyField& f : table.fields) {
    // create is false so that encoding doesn't fill the value's empty optionals.
    AnyRef field = Walk(v, f.path, false);
    if (!field.Valid()) continue;  // under an empty inline reference
    if (f.omitempty && IsZero(field)) continue;
    auto vn = Encode(field, depth + 1);
    if (!vn) return vn;
    map->Content.push_back(Scalar("!!str", f.key));
    map->Content.push_back(std::move(*vn));
  }
  if (!table.catch_all.empty()) {
    AnyRef extra = Walk(v, table.catch_all, false);
    if (extra.Valid()) {
      for (auto& [key, value] : SortedEntries(extra)) {
        // The table is asked, not the map built so far. An extra entry is thus dropped even when
        // the field owning its key was left out by omitempty.
        if (table.by_key.contains(std::string(key.Text()))) continue;  // a field owns that key
        auto vn = Encode(value, depth + 1);
        if (!vn) return vn;
        map->Content.push_back(Scalar("!!str", std::string(key.Text())));
        map->Content.push_back(std::move(*vn));
      }
    }
  }
  return map;
}

// ---------------------------------------------------------------------------------------
// JSON.

using Json = nlohmann::ordered_json;

// The word for a JSON value in mismatch messages. The library's three number types share one word,
// since the document's author sees no difference.
std::string JsonKind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "value";
  }
}

// Used when a JSON value is decoded into a YAML node. Members keep their document order, because
// Json is the ordered variant. The result is a plain node with no error channel, so a value below
// 4000 levels becomes null.
y::NodePtr JsonToNode(const Json& j, int depth) {
  if (depth > 4000) return Scalar("!!null", "null");
  switch (j.type()) {
    case Json::value_t::object: {
      auto m = Collection(y::Kind::Mapping);
      for (auto it = j.begin(); it != j.end(); ++it) {
        m->Content.push_back(Scalar("!!str", it.key()));
        m->Content.push_back(JsonToNode(it.value(), depth + 1));
      }
      return m;
    }
    case Json::value_t::array: {
      auto s = Collection(y::Kind::Sequence);
      for (const auto& e : j) s->Content.push_back(JsonToNode(e, depth + 1));
      return s;
    }
    case Json::value_t::string: return Scalar("!!str", j.get<std::string>());
    case Json::value_t::boolean: return Scalar("!!bool", j.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer: return Scalar("!!int", std::to_string(j.get<std::int64_t>()));
    case Json::value_t::number_unsigned: return Scalar("!!int", std::to_string(j.get<std::uint64_t>()));
    case Json::value_t::number_float: {
      // The same rule as in YAML encoding applies: a JSON 2.0 becomes the integer scalar "2".
      auto [tag, text] = YamlFloatScalar(j.get<double>(), false);
      return Scalar(tag, std::move(text));
    }
    default: return Scalar("!!null", "null");
  }
}

// Decodes an already parsed document. Mismatches are collected in errors_ so that one run reports
// many of them, while hard_ stops the work. path is the dotted place in the document, such as
// "server.ports.0", and is used only in messages.
class JsonDecoder {
 public:
  explicit JsonDecoder(const DecodeOptions& options) : options_(options) {}
  void Value(const Json& j, AnyRef out, const std::string& path, int depth);
  // A hard error hides the collected ones. errors_ is moved out, so call this once, at the end.
  Error Result() {
    if (hard_) return hard_;
    if (errors_.empty()) return {};
    return Typed(y::TypeError{std::move(errors_), "json"});
  }

 private:
  // At the root the path is empty and the prefix is left out. The item's line is 0, as the parsed
  // values used here carry none.
  void Mismatch(const Json& j, const TypeInfo& t, const std::string& path) {
    std::string msg = path.empty() ? std::string() : path + ": ";
    msg += "cannot unmarshal " + JsonKind(j) + " into " + TargetName(t);
    errors_.push_back({std::move(msg), 0});
  }
  const DecodeOptions& options_;
  std::vector<y::TypeErrorItem> errors_;
  Error hard_;
};

// The root path is empty, so "server" stands alone and "server" with "port" gives "server.port",
// without a leading dot.
std::string JoinPath(const std::string& path, std::string_view key) {
  if (path.empty()) return std::string(key);
  return path + "." + std::string(key);
}

// Only A to Z are folded and other bytes must be equal, so the result doesn't depend on the locale
// and the letters of UTF-8 text outside ASCII stay case-sensitive.
bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
    if (x != y) return false;
  }
  return true;
}

// The first field whose key equals `key` without regard to ASCII letter case.
const KeyField* FoldedKey(const KeyTable& table, std::string_view key) {
  // A scan in table order. The decoder comes here only after the exact lookup misses, so an exact
  // key wins over one differing in case.
  for (const KeyField& f : table.fields)
    if (EqualFoldASCII(f.key, key)) return &f;
  return nullptr;
}

void JsonDecoder::Value(const Json& j, AnyRef out, const std::string& path, int depth) {
  // Once hard_ is set each further call returns here, which is why some loops below don't test it
  // themselves.
  if (hard_ || !out.Valid()) return;
  if (depth > 4000) {
    hard_ = New("json: document nested too deeply");
    return;
  }
  if (auto* node = out.As<y::Node>()) {
    *node = *JsonToNode(j, depth);
    return;
  }
  if (auto* ptr = out.As<y::NodePtr>()) {
    *ptr = JsonToNode(j, depth);
    return;
  }
  // Bytes travel as base64 text: "aGk=" decodes to "hi", and ToJson writes it back the same way. A
  // null leaves the bytes as they are, unlike the targets that reach ClearValue below.
  if (auto* bytes = out.As<ByteString>()) {
    if (j.is_null()) return;
    if (!j.is_string()) return Mismatch(j, out.Type(), path);
    auto raw = text::DecodeBase64(j.get_ref<const std::string&>());
    if (!raw) {
      errors_.push_back({(path.empty() ? std::string() : path + ": ") + raw.error().Message(), 0});
      return;
    }
    *bytes = ByteString(std::move(*raw));
    return;
  }
  const TypeInfo& t = out.Type();
  if (t.Kind() != Kind::Optional) {
    // The hook gets the value written out again by dump(), not the document's original spacing. It
    // runs before the null test, so it's also given "null", unlike the YAML hook. Its error is
    // hard and ends the decoding.
    if (auto* ops = t.Ops<JSONDecoder>(true)) {
      if (Error err = ops->UnmarshalJSON(out.Address(), j.dump())) hard_ = err;
      return;
    }
  }
  if (j.is_null()) {
    ClearValue(out);
    return;
  }
  const Kind k = t.Kind();
  if (k == Kind::Optional) {
    AnyRef elem = out.Emplace();
    if (!elem.Valid()) return Mismatch(j, t, path);
    Value(j, elem, path, depth + 1);
    return;
  }
  if (k == Kind::Any) {
    AnyValue& held = *out.HeldAny();
    if (j.is_object()) {
      std::map<std::string, AnyValue> m;
      // Each child is decoded straight into its slot in a local map, which then replaces the held
      // value as a whole.
      for (auto it = j.begin(); it != j.end(); ++it) Value(it.value(), AnyRef::Of(m[it.key()]), JoinPath(path, it.key()), depth + 1);
      held = AnyValue(std::move(m));
    } else if (j.is_array()) {
      std::vector<AnyValue> list(j.size());
      for (std::size_t i = 0; i < list.size(); ++i) Value(j[i], AnyRef::Of(list[i]), JoinPath(path, std::to_string(i)), depth + 1);
      held = AnyValue(std::move(list));
    } else if (j.is_boolean()) held = AnyValue(j.get<bool>());
    else if (j.is_number_integer() && !j.is_number_unsigned()) held = AnyValue(j.get<std::int64_t>());
    else if (j.is_number_unsigned()) {
      // The parser stores non-negative integers as unsigned. Those that fit are held as int64, so
      // 5 and -5 have the same type; 9223372036854775808 stays uint64. Decoder::Natural tries its
      // types in the same order.
      auto u = j.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) held = AnyValue(static_cast<std::int64_t>(u));
      else held = AnyValue(u);
    } else if (j.is_number_float()) held = AnyValue(j.get<double>());
    else held = AnyValue(j.get<std::string>());
    return;
  }
  if (k == Kind::Record) {
    if (!j.is_object()) return Mismatch(j, t, path);
    const KeyTable& table = TableOf(t, options_.DeclaredNames ? Format::JsonDeclared : Format::Json);
    for (auto it = j.begin(); it != j.end() && !hard_; ++it) {
      const std::string& key = it.key();
      // Lookup order: the exact key, then one differing only in ASCII case if the options allow
      // it, then the catch-all, then the strict error. A key that matches by folded case therefore
      // doesn't reach the catch-all.
      const KeyField* field = nullptr;
      if (auto f = table.by_key.find(key); f != table.by_key.end()) field = &table.fields[f->second];
      else if (options_.CaseInsensitiveKeys) field = FoldedKey(table, key);
      if (field) {
        Value(it.value(), Walk(out, field->path, true), JoinPath(path, key), depth + 1);
      } else if (!table.catch_all.empty()) {
        AnyRef map = Walk(out, table.catch_all, true);
        AnyValue kv = AnyValue::Zero(*map.Type().Key());
        (void)kv.Ref().SetText(key);
        AnyRef slot = map.MapGetOrInsert(kv.Ref());
        slot.Reset();
        Value(it.value(), slot, JoinPath(path, key), depth + 1);
      } else if (options_.Strict) {
        errors_.push_back({Sprintf("field %s not found in type %s", key, t.Name()), 0});
      }
    }
    return;
  }
  if (k == Kind::List || k == Kind::Array) {
    if (!j.is_array()) return Mismatch(j, t, path);
    std::size_t count = j.size();
    // As in YAML: a list takes the document's length, while an array ignores extra items and keeps
    // its tail when there are too few.
    if (k == Kind::List) (void)out.Resize(count);
    else count = std::min(count, out.Len());
    for (std::size_t i = 0; i < count; ++i) Value(j[i], out.Index(i), JoinPath(path, std::to_string(i)), depth + 1);
    return;
  }
  if (k == Kind::Map) {
    if (!j.is_object()) return Mismatch(j, t, path);
    const TypeInfo& key_type = *t.Key();
    for (auto it = j.begin(); it != j.end(); ++it) {
      // JSON keys are always text, so integer keys are parsed from it: "42" gives 42 and "0x1F"
      // gives 31. An unsigned key type refuses a minus sign. Key types that are neither strings
      // nor integers are refused, and the entry is skipped with an error.
      AnyValue key = AnyValue::Zero(key_type);
      bool ok = false;
      if (key_type.Kind() == Kind::String) ok = !key.Ref().SetText(it.key());
      else if (IsSignedInt(key_type.Kind()) || IsUnsignedInt(key_type.Kind())) {
        std::int64_t i;
        std::uint64_t u;
        bool neg;
        if (ParseInteger(it.key(), i, u, neg))
          ok = IsSignedInt(key_type.Kind()) ? !key.Ref().SetInt(i) : (!neg && !key.Ref().SetUint(u));
      }
      if (!ok) {
        errors_.push_back({JoinPath(path, it.key()) + ": cannot unmarshal key into " + key_type.Name(), 0});
        continue;
      }
      AnyRef slot = out.MapGetOrInsert(key.Ref());
      slot.Reset();
      Value(it.value(), slot, JoinPath(path, it.key()), depth + 1);
    }
    return;
  }
  if (k == Kind::String) {
    // There is no conversion between JSON types here: the string "5" doesn't fit a number, nor the
    // number 5 a string.
    if (!j.is_string()) return Mismatch(j, t, path);
    (void)out.SetText(j.get_ref<const std::string&>());
    return;
  }
  if (k == Kind::Bool) {
    if (!j.is_boolean()) return Mismatch(j, t, path);
    (void)out.SetBool(j.get<bool>());
    return;
  }
  if (IsSignedInt(k) || IsUnsignedInt(k)) {
    bool ok = false;
    // The unsigned test must come first, since is_number_integer is true for unsigned values as
    // well. The int64 limit is checked before the cast so that a large value can't turn negative.
    // A number written as 3.0 is a float to the parser and is a mismatch for an integer target.
    if (j.is_number_unsigned()) {
      auto u = j.get<std::uint64_t>();
      ok = IsSignedInt(k) ? (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
                             !out.SetInt(static_cast<std::int64_t>(u)))
                          : !out.SetUint(u);
    } else if (j.is_number_integer()) {
      auto i = j.get<std::int64_t>();
      ok = IsSignedInt(k) ? !out.SetInt(i) : (i >= 0 && !out.SetUint(static_cast<std::uint64_t>(i)));
    }
    if (!ok) Mismatch(j, t, path);
    return;
  }
  if (IsFloat(k)) {
    if (!j.is_number()) return Mismatch(j, t, path);
    (void)out.SetFloat(j.get<double>());
    return;
  }
  Mismatch(j, t, path);
}

Result<Json> ToJson(AnyRef v, int depth, const EncodeOptions& layout);

// Converts a YAML tree by its tags. Aliases are expanded where they stand, so a shared node is
// written once per use, and a cycle of value aliases ends at the depth limit. A document node
// stands for its first child.
Result<Json> NodeToJson(const y::Node* n, int depth) {
  if (depth > 4000) return std::unexpected(New("json: node tree nested too deeply (an alias cycle?)"));
  if (!n) return Json(nullptr);
  switch (n->Kind) {
    case y::Kind::Document: return n->Content.empty() ? Json(nullptr) : NodeToJson(n->Content[0].get(), depth + 1);
    case y::Kind::Alias: return NodeToJson(n->Alias().get(), depth + 1);
    case y::Kind::Mapping: {
      Json o = Json::object();
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
        auto value = NodeToJson(n->Content[i + 1].get(), depth + 1);
        if (!value) return value;
        // Key aliases are followed and a missing key becomes "". Assigning through o[...] means
        // that a repeated key keeps its last value.
        const y::Node* key = n->Content[i].get();
        while (key && key->Kind == y::Kind::Alias) key = key->Alias().get();
        o[key ? key->Value : std::string()] = std::move(*value);
      }
      return o;
    }
    case y::Kind::Sequence: {
      Json a = Json::array();
      for (const auto& c : n->Content) {
        auto value = NodeToJson(c.get(), depth + 1);
        if (!value) return value;
        a.push_back(std::move(*value));
      }
      return a;
    }
    case y::Kind::Scalar: {
      const std::string tag = TagOf(*n);
      if (tag == "!!null") return Json(nullptr);
      if (tag == "!!bool") {
        // If the text isn't a known word, no value is returned here and the scalar ends up as a
        // JSON string at the bottom.
        if (auto b = BoolOf(*n, tag)) return Json(*b);
      }
      std::int64_t i;
      std::uint64_t u;
      bool neg;
      // Non-negative values go out through the unsigned result, which keeps the upper half of the
      // uint64 range. An integer too large for that fails to parse and is written as text.
      if (tag == "!!int" && ParseInteger(n->Value, i, u, neg)) return neg ? Json(i) : Json(u);
      double d;
      // JSON has no infinity or NaN, so ".inf" and ".nan" are written as strings.
      if (tag == "!!float" && ParseFloat(n->Value, d) && std::isfinite(d)) return Json(d);
      return Json(n->Value);
    }
    default: return Json(nullptr);
  }
}

// The JSON counterpart of Encode, with the same order of tests and the same depth limit. layout
// picks the key names and what is left out; spacing and the like are settled later, by EncodeJSON.
Result<Json> ToJson(AnyRef v, int depth, const EncodeOptions& layout) {
  if (depth > 1000) return std::unexpected(New("reflect: value nested too deeply to encode (a reference cycle?)"));
  if (!v.Valid()) return Json(nullptr);
  if (auto* node = v.As<y::Node>()) return NodeToJson(node, depth);
  if (auto* ptr = v.As<y::NodePtr>()) return NodeToJson(ptr->get(), depth);
  if (auto* bytes = v.As<ByteString>()) return Json(text::EncodeBase64(bytes->str()));
  const TypeInfo& t = v.Type();
  if (auto* ops = t.Ops<JSONEncoder>(true); ops && t.Kind() != Kind::Optional) {
    auto text = ops->MarshalJSON(v.Address());
    if (!text) return std::unexpected(text.error());
    // The last argument turns off exceptions: bad text gives a discarded value, which becomes an
    // Error below. Parsing the hook's text makes it part of the tree, so it's printed with the
    // same options as the rest.
    Json parsed = Json::parse(text->begin(), text->end(), nullptr, false);
    if (parsed.is_discarded()) return std::unexpected(Errorf("json: error calling MarshalJSON for type %s: invalid JSON", t.Name()));
    return parsed;
  }
  const Kind k = t.Kind();
  if (k == Kind::Bool) return Json(v.Bool());
  if (IsSignedInt(k)) return Json(v.Int());
  if (IsUnsignedInt(k)) return Json(v.Uint());
  if (IsFloat(k)) {
    double d = v.Float();
    // A described value that isn't finite is an error, whereas NodeToJson keeps the text of such a
    // scalar.
    if (!std::isfinite(d)) return std::unexpected(Errorf("json: unsupported value: %v", d));
    return Json(d);
  }
  if (k == Kind::String) return Json(std::string(v.Text()));
  if (IsComplex(k)) return std::unexpected(Errorf("json: unsupported type: %s", t.Name()));
  if (k == Kind::Optional || k == Kind::Any) {
    if (v.IsNil()) return Json(nullptr);
    return ToJson(v.Elem(), depth + 1, layout);
  }
  if (k == Kind::List || k == Kind::Array) {
    Json a = Json::array();
    for (std::size_t i = 0; i < v.Len(); ++i) {
      auto item = ToJson(v.Index(i), depth + 1, layout);
      if (!item) return item;
      a.push_back(std::move(*item));
    }
    return a;
  }
  if (k == Kind::Map) {
    Json o = Json::object();
    for (auto& [key, value] : SortedEntries(v)) {
      auto item = ToJson(value, depth + 1, layout);
      if (!item) return item;
      // Other key types are written by their String() text. The ordered object keeps insertion
      // order, so the sorting done by SortedEntries carries through to the output.
      o[key.Kind() == Kind::String ? std::string(key.Text()) : key.String()] = std::move(*item);
    }
    return o;
  }
  const KeyTable& table = TableOf(t, layout.DeclaredNames ? Format::JsonDeclared : Format::Json);
  Json o = Json::object();
  for (const KeyField& f : table.fields) {
    AnyRef field = Walk(v, f.path, false);
    if (!field.Valid()) continue;
    // With OmitEmptyKeepsRecords, a record field is written even when it's empty. The test is on
    // the field's own kind, so an empty optional record is still left out.
    if (f.omitempty && !(layout.OmitEmptyKeepsRecords && field.Kind() == Kind::Record) && IsZero(field)) continue;
    auto item = ToJson(field, depth + 1, layout);
    if (!item) return item;
    o[f.key] = std::move(*item);
  }
  if (!table.catch_all.empty()) {
    AnyRef extra = Walk(v, table.catch_all, false);
    if (extra.Valid()) {
      for (auto& [key, value] : SortedEntries(extra)) {
        std::string name(key.Text());
        // As in Encode, a declared field owns its key even when it was omitted above.
        if (table.by_key.contains(name)) continue;
        auto item = ToJson(value, depth + 1, layout);
        if (!item) return item;
        o[name] = std::move(*item);
      }
    }
  }
  return o;
}

}  // namespace

// Decodes node into out and returns the collected errors. What did fit has already been stored by
// then, so out may be partly filled when an error comes back. The root has no holder, so a NodePtr
// target gets a copy of it.
Error DecodeNode(const yaml::Node& node, AnyRef out, const DecodeOptions& options) {
  if (!out.Valid()) return New("reflect: decode into an invalid value");
  Decoder d(node, options);
  d.Value(node, nullptr, out);
  return d.Result();
}

namespace detail {
// Picks up the options of the decoding now running on this thread, or the defaults when there is
// none, so a nested record follows the same Strict and Overlay settings as the one around it.
Error DecodeInherited(const yaml::Node& node, AnyRef out) {
  return DecodeNode(node, out, current_options ? *current_options : DecodeOptions{});
}
}  // namespace detail

namespace detail {
// The table is cached for good, so callers may keep the reference. The paths in it are what
// FieldAt below expects.
const KeyTable& YamlKeysOf(const TypeInfo& record) { return TableOf(record, Format::Yaml); }
AnyRef FieldAt(AnyRef record, const std::vector<std::uint32_t>& path, bool create) { return Walk(record, path, create); }
bool IsZeroValue(AnyRef value) { return IsZero(value); }
}  // namespace detail

Result<yaml::NodePtr> EncodeNode(AnyRef value) { return Encode(value, 0); }

// The library reports syntax errors by throwing; they're turned into an Error here, before out has
// been touched. Later mismatches are collected instead, so out may then be partly filled.
Error DecodeJSON(std::string_view text, AnyRef out, const DecodeOptions& options) {
  if (!out.Valid()) return New("reflect: decode into an invalid value");
  Json j;
  try {
    j = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Errorf("json: %s", e.what());
  }
  JsonDecoder d(options);
  d.Value(j, out, "", 0);
  return d.Result();
}

// Works in two steps: ToJson applies layout to build the tree, then json::Marshal turns it into
// text under options. A value that can't be encoded fails in the first step, before any text is
// made.
Result<std::string> EncodeJSON(AnyRef value, const json::Options& options, const EncodeOptions& layout) {
  auto j = ToJson(value, 0, layout);
  if (!j) return std::unexpected(j.error());
  return json::Marshal(*j, options);
}

}  // namespace support::reflect
