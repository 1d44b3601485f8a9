/*
 * Resolves a JSON pointer against a reflected value or a YAML node tree. The text is split into
 * parts, which a Navigator follows one by one: Navigate takes the next part, Dispatch picks the
 * step for the value's kind, and that step hands what it found back to Navigate until no part is
 * left. Records have several routes, and a skip error moves on to the next. YAML nodes go through
 * Yaml, Mapping and Sequence instead. The Navigator borrows options and parts, so both must
 * outlive it; a MappingIndex lent through the options speeds up repeated key lookups.
 */
#include "openapi/jsonpointer/jsonpointer.h"

#include <re2/re2.h>

#include <charconv>
#include <cstdint>
#include <forward_list>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "openapi/internal/interfaces/interfaces.h"
#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/jsonpointer/index_navigable.h"
#include "openapi/jsonpointer/key_navigable.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/type_table.h"
#include "openapi/yml/nodes.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/node.h"

namespace openapi::jsonpointer {

namespace rf = support::reflect;
namespace y = support::yaml;
using rf::AnyRef;
using rf::AnyValue;
using rf::Kind;
using rf::TypeInfo;
using support::Error;
using support::Errorf;
using support::Result;

namespace {

// The token pattern: anything but "/" and "~" up to U+FFFF, or "~0" / "~1". Its source holds
// the characters U+0000, U+007F and U+FFFF themselves, and is shown in messages as it stands.
constexpr char kTokenSource[] = "^(?:[\0-.0-}\x7F-\xEF\xBF\xBF]|~[01])+$";
// The length is passed explicitly because the pattern contains a NUL byte, where a view made from
// the bare pointer would end; the one subtracted is the terminator.
constexpr std::string_view kToken(kTokenSource, sizeof(kTokenSource) - 1);

// A function-local static is built on the first call, so the pattern is ready even if another
// global's initializer needs it before this file's own globals are set up.
const re2::RE2& TokenPattern() {
  static const re2::RE2 re(re2::StringPiece(kToken.data(), kToken.size()));
  return re;
}
// Compiled at start-up, before any task resolves a pointer.
[[maybe_unused]] const bool kCompiled = (TokenPattern(), true);

// One reference token of a pointer. The view refers to the text given to Parse, which must outlive
// the part. `index` marks a token that can serve as a position, though a record still tries it as
// a key first.
struct Part {
  bool index = false;
  std::string_view token;  // as written, still escaped
  std::string_view TypeName() const { return index ? "index" : "key"; }
};

// Whether `token` matches the token pattern. An ASCII token (the common case) is checked
// here: every byte but "/" and "~" is allowed, and "~" only as "~0" or "~1"; any other token
// goes to the pattern itself.
bool ValidToken(std::string_view token) {
  for (std::size_t i = 0; i < token.size(); ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    // The whole token is matched again from its start, since the pattern is anchored and works on
    // decoded characters; one above U+FFFF is refused there.
    if (c >= 0x80) return re2::RE2::FullMatch(re2::StringPiece(token.data(), token.size()), TokenPattern());
    if (c == '/') return false;
    if (c == '~') {
      // The length is tested first, so a "~" at the end is refused without reading past the view:
      // "a~1b" passes, "a~2b" and "a~" do not.
      if (i + 1 >= token.size() || (token[i + 1] != '0' && token[i + 1] != '1')) return false;
      ++i;
    }
  }
  return true;
}

// Whether `token` is one or more decimal digits (the index pattern).
bool AllDigits(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token)
    if (c < '0' || c > '9') return false;
  return true;
}

// Splits the text at each "/" after the leading one. "/a/0/" gives the key "a", the index "0" and
// an empty key, while "/" alone gives no parts and so names the whole source. The first bad token
// fails the entire pointer.
Result<std::vector<Part>> Parse(std::string_view pointer) {
  if (pointer.empty()) return std::unexpected(support::New("jsonpointer must not be empty"));
  if (pointer == "/") return std::vector<Part>{};
  if (pointer.front() != '/') return std::unexpected(Errorf("jsonpointer must start with /: %s", pointer));
  std::vector<Part> parts;
  std::string_view rest = pointer.substr(1);
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view token = rest.substr(0, slash);
    if (!token.empty() && !ValidToken(token))
      return std::unexpected(Errorf("jsonpointer part must be a valid token [%s]: %s", kToken, pointer));
    const bool digits = AllDigits(token);
    // Digits with a leading zero stay a key: "0" and "10" are indexes, "01" is not.
    parts.push_back({digits && (token.size() == 1 || token.front() != '0'), token});
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  return parts;
}

// A decimal token as an integer; absent when it does not fit.
std::optional<std::int64_t> ReadIndex(std::string_view token) {
  std::int64_t v = 0;
  // from_chars reports overflow through `ec`, and the end check refuses a token read only in part.
  // 9223372036854775807 still fits; one more gives no value, and each caller decides what that
  // means.
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return v;
}

// Types are told apart by the address of their description, which relies on TypeOf giving one
// description per type.
bool IsNodePtr(const TypeInfo& t) { return &t == &rf::TypeOf<y::NodePtr>(); }
bool IsNodeRecord(const TypeInfo& t) { return &t == &rf::TypeOf<y::Node>(); }

// Whether a map value counts as absent: the zero value of its type.
bool IsZero(AnyRef v) {
  switch (v.Kind()) {
    case Kind::Invalid: return true;
    case Kind::Optional:
    // Only an empty holder counts as zero here: an Any that holds 0 is present, while a plain
    // integer 0 is absent.
    case Kind::Any: return v.IsNil();
    case Kind::List:
    case Kind::Map: return v.Len() == 0;
    case Kind::Bool: return !v.Bool();
    case Kind::String: return v.Text().empty();
    default:
      if (rf::IsSignedInt(v.Kind())) return v.Int() == 0;
      if (rf::IsUnsignedInt(v.Kind())) return v.Uint() == 0;
      if (rf::IsFloat(v.Kind())) return v.Float() == 0;
      // Kinds without a cheap test, such as records, are compared in full with a fresh zero value
      // of their type.
      return rf::DeepEqual(v, AnyValue::Zero(v.Type()).Ref());
  }
}

// The first exported field of the record type `core` whose "key" annotation is `key`, or null.
// Each type's table of keys is made on first use and kept: type descriptions never change once
// registered, and documents are navigated by the same few keys over and over.
const rf::FieldInfo* CoreFieldByKey(const TypeInfo& core, const std::string& key) {
  using Table = std::unordered_map<std::string, const rf::FieldInfo*>;
  static openapi::marshaller::detail::TypeTable<Table> tables;
  const Table* table = &tables.Get(core, [](const TypeInfo& type) {
    auto made = std::make_unique<Table>();
    for (const rf::FieldInfo& f : type.Fields()) {
      if (!f.Exported()) continue;
      // try_emplace leaves an existing entry alone, so of two fields with the same key the one
      // declared first wins.
      if (std::optional<std::string_view> tag = f.Tag("key")) made->try_emplace(std::string(*tag), &f);
    }
    return made;
  });
  auto it = table->find(key);
  return it == table->end() ? nullptr : it->second;
}

// The position of the first of `node`'s own keys that is the scalar `key` (an alias key read as
// its target), when a value follows it.
std::optional<std::size_t> FirstKey(const y::Node& node, std::string_view key) {
  const auto& c = node.Content;
  // The bound keeps i + 1 valid, which callers use unchecked to fetch the value. With 5 entries
  // only positions 0 and 2 are examined.
  for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
    // Keys are read in place; only an alias key is followed to its target (and held).
    const y::Node* k = c[i].get();
    y::NodePtr target;
    if (k && k->Kind == y::Kind::Alias) k = (target = yml::ResolveAlias(c[i])).get();
    if (k && k->Kind == y::Kind::Scalar && k->Value == key) return i;
  }
  return std::nullopt;
}

// Navigation nests once per step (and per hop through a navigation operation); pointers into
// values that hand themselves back, or built-in-code graphs, stop here instead of exhausting
// the stack.
constexpr int kMaxDepth = 4096;

// Carries the state of one resolution. In its methods `next` is the number of parts already taken,
// and `pos` is the path so far, used only in messages. A step that consumes a part receives it as
// `p` with `next` already moved past it.
class Navigator {
 public:
  Navigator(const Options& options, const std::vector<Part>& parts) : options_(options), parts_(parts) {}

  // Navigation of `v` with the parts from `next` on, at position `pos`.
  Result<AnyValue> Navigate(AnyRef v, std::size_t next, const std::string& pos) {
    // Nothing is left to take, so the value itself is the result. Nodes still pass through Yaml,
    // with a null part, so that aliases and documents give way to the node they stand for.
    if (next == parts_.size()) {
      while (v.Kind() == Kind::Any && !v.IsNil()) v = v.Elem();  // the held value is the target
      if (v.Valid() && IsNodePtr(v.Type())) return Yaml(*v.As<y::NodePtr>(), nullptr, next, pos);
      // The YAML steps take a shared pointer, so a node held by value is first copied into one of
      // its own.
      if (v.Valid() && IsNodeRecord(v.Type())) return Yaml(std::make_shared<y::Node>(*v.As<y::Node>()), nullptr, next, pos);
      return v.Valid() ? v.Copy() : AnyValue();
    }
    const Part& p = parts_[next];
    std::string at = pos;
    // The starting position is "/" and already ends in a slash: the first token "a" gives "/a"
    // rather than "//a", the next one "/a/b".
    if (at.empty() || at.back() != '/') at += '/';
    at += p.token;
    return Dispatch(v, p, next + 1, at);
  }

 private:
  // Counts one level while the enclosing call runs. The destructor lowers the count on every
  // return path, so early error returns cannot leave it too high.
  struct Nest {
    explicit Nest(int& d) : depth(d) { ++depth; }
    ~Nest() { --depth; }
    int& depth;
  };

  Result<AnyValue> Dispatch(AnyRef v, const Part& p, std::size_t next, const std::string& pos) {
    // The number of parts does not bound the recursion, because a record that offers another node
    // passes the same part to Dispatch again. The depth count does.
    const Nest nest(depth_);
    if (depth_ > kMaxDepth)
      return std::unexpected(ErrInvalidPath.Wrap(Errorf("pointer nests more than %d steps at %s", kMaxDepth, pos)));
    while (v.Kind() == Kind::Any && !v.IsNil()) v = v.Elem();
    if (v.Valid() && IsNodePtr(v.Type())) return Yaml(*v.As<y::NodePtr>(), &p, next, pos);
    if (v.Valid() && IsNodeRecord(v.Type())) return Yaml(std::make_shared<y::Node>(*v.As<y::Node>()), &p, next, pos);
    // Deref looks through an optional, so an optional list takes the same step as a plain one;
    // each step then handles the nil case itself.
    const Kind kind = v.Valid() ? v.Type().Deref().Kind() : Kind::Invalid;
    switch (kind) {
      case Kind::List:
      case Kind::Array: return List(v, p, next, pos);
      case Kind::Map: return Map(v, p, next, pos);
      case Kind::Record: return Record(v, p, next, pos);
      default:
        return std::unexpected(ErrInvalidPath.Wrap(
            Errorf("expected map, slice, struct, or yaml.Node, got %s at %s", rf::KindName(kind), pos)));
    }
  }

  Result<AnyValue> List(AnyRef v, const Part& p, std::size_t next, const std::string& pos) {
    if (!p.index)
      return std::unexpected(ErrInvalidPath.Wrap(Errorf("expected index, got %s at %s", p.TypeName(), pos)));
    if (v.Kind() == Kind::Optional) {
      if (v.IsNil()) return std::unexpected(ErrNotFound.Wrap(Errorf("slice is nil at %s", pos)));
      v = v.Elem();
    }
    // A token too large for 64 bits becomes the largest integer, fails the range check below and
    // is reported as not found. Negative positions cannot occur, since an index token has only
    // digits.
    const std::int64_t index = ReadIndex(p.token).value_or(std::numeric_limits<std::int64_t>::max());
    const auto len = static_cast<std::int64_t>(v.Len());
    if (index >= len) {
      return std::unexpected(ErrNotFound.Wrap(
          Errorf("index %d out of range for slice/array of length %d at %s", index, len, pos)));
    }
    return Navigate(v.Index(static_cast<std::size_t>(index)), next, pos);
  }

  Result<AnyValue> Map(AnyRef v, const Part& p, std::size_t next, const std::string& pos) {
    if (v.Kind() == Kind::Optional) {
      if (v.IsNil()) return std::unexpected(ErrNotFound.Wrap(Errorf("map is nil at %s", pos)));
      v = v.Elem();
    }
    const std::string key = detail::Unescape(p.token);
    const TypeInfo& kt = *v.Type().Key();
    // The lookup needs a key of the map's own key type, so a zero value of that type is made and
    // then filled from the token.
    AnyValue k = AnyValue::Zero(kt);
    const auto unconvertible = [&] {
      return std::unexpected(
          ErrNotFound.Wrap(Errorf("key %s cannot be converted to %s at %s", key, rf::KindName(kt.Kind()), pos)));
    };
    if (rf::IsSignedInt(kt.Kind())) {
      std::string_view digits = key;
      // from_chars refuses a plus sign, so one is taken off first: "+5" finds the key 5, and a
      // lone "+" leaves no digits and cannot be converted.
      if (digits.starts_with('+')) digits.remove_prefix(1);
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || k.Ref().SetInt(n))
        return unconvertible();
    } else if (rf::IsUnsignedInt(kt.Kind())) {
      std::string_view digits = key;
      if (digits.starts_with('+')) digits.remove_prefix(1);
      std::uint64_t n = 0;
      // For an unsigned type from_chars takes no minus sign, so "-1" ends as a key that cannot be
      // converted.
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || k.Ref().SetUint(n))
        return unconvertible();
    } else if (kt.Kind() == Kind::String) {
      (void)k.Ref().SetText(key);
    } else {
      return std::unexpected(
          ErrInvalidPath.Wrap(Errorf("unsupported map key type %s at %s", rf::KindName(kt.Kind()), pos)));
    }
    AnyRef value = v.MapGet(k.Ref());
    // A stored zero value is reported like a missing key: in a map of plain integers, an entry "n"
    // with the value 0 is not found.
    if (!value.Valid() || IsZero(value))
      return std::unexpected(ErrNotFound.Wrap(Errorf("key %s not found in map at %s", key, pos)));
    return Navigate(value, next, pos);
  }

  // Whether a sub-navigation declined (so the next way of navigating is tried).
  static bool Declined(const Result<AnyValue>& r) { return !r && support::Is(r.error(), ErrSkipInterface); }

  // Tries the routes in a fixed order: the node the value offers, its core model, a key, and last
  // a position if the token is an index. The first two give way only on a skip error; any other
  // failure is final. So a field or key named "0" is found before position 0.
  Result<AnyValue> Record(AnyRef v, const Part& p, std::size_t next, const std::string& pos) {
    if (v.Kind() == Kind::Optional) {
      if (v.IsNil()) return std::unexpected(ErrNotFound.Wrap(Errorf("struct is nil at %s", pos)));
      v = v.Elem();
    }
    const TypeInfo& t = v.Type();
    if (const auto* noder = t.Ops<interfaces::NavigableNoder>(true)) {
      Result<AnyRef> inner = noder->GetNavigableNode(v.Address());
      // The offered node gets the same part and the same `next`, as nothing of the pointer has
      // been used up. An error in place of a node takes the same path, so a skip error there also
      // leads to the next route.
      Result<AnyValue> r = inner ? Dispatch(*inner, p, next, pos) : Result<AnyValue>(std::unexpected(inner.error()));
      if (!Declined(r)) return r;
    }
    if (const auto* model = t.Ops<interfaces::ModelAccessor>(true)) {
      Result<AnyValue> r = Model(v, *model, p, next, pos);
      if (!Declined(r)) return r;
    }
    if (!p.index) return Key(v, p, next, pos);
    Result<AnyValue> r = Key(v, p, next, pos);
    if (r || !support::Is(r.error(), ErrNotFound)) return r;
    return Index(v, p, next, pos);
  }

  // The document key of a field: the first non-empty annotation named in StructTags, else
  // the field's name.
  std::string_view FieldKey(const rf::FieldInfo& f) const {
    for (const std::string& tag : options_.StructTags) {
      if (std::optional<std::string_view> value = f.Tag(tag); value && !value->empty()) return *value;
    }
    return f.Name();
  }

  // YAML navigation from the root node of `v`, when it has one; absent when that fails.
  std::optional<Result<AnyValue>> FromRootNode(AnyRef v, const Part& p, std::size_t next, const std::string& pos) {
    const auto* root = v.Type().Ops<marshaller::RootNodeAccessor>(true);
    if (!root) return std::nullopt;
    y::NodePtr node = root->GetRootNode(v.Address());
    if (!node) return std::nullopt;
    Result<AnyValue> r = Yaml(node, &p, next, pos);
    // The error is dropped on purpose of the return type: an absent result lets the caller report
    // its own not-found message, which names the type or the model.
    if (!r) return std::nullopt;
    return r;
  }

  // Navigate works on references, so a value returned by an operation has to be stored before it
  // is followed. The reference comes from the stored value, as the parameter has been moved from.
  // Adding to the front of the list leaves references held by outer steps valid.
  Result<AnyValue> Continue(AnyValue value, std::size_t next, const std::string& pos) {
    kept_.push_front(std::move(value));
    return Navigate(kept_.front().Ref(), next, pos);
  }

  // Asks the value's own key navigation first, then its exported fields, then its root node. An
  // error from the first ends the search unless it is a skip error, which is looked for after
  // wrapping, so the wrapper must keep its cause reachable.
  Result<AnyValue> Key(AnyRef v, const Part& p, std::size_t next, const std::string& pos) {
    const std::string key = detail::Unescape(p.token);
    if (const auto* nav = v.Type().Ops<KeyNavigable>(true)) {
      Result<AnyValue> found = nav->NavigateWithKey(v.Address(), key);
      if (found) return Continue(std::move(*found), next, pos);
      Error wrapped = ErrNotFound.Wrap(found.error());
      if (!support::Is(wrapped, ErrSkipInterface)) return std::unexpected(wrapped);
    }
    for (const rf::FieldInfo& f : v.Type().Fields()) {
      if (!f.Exported()) continue;
      if (FieldKey(f) == key) return Navigate(v.Field(f.Index()), next, pos);
    }
    if (auto r = FromRootNode(v, p, next, pos)) return std::move(*r);
    return std::unexpected(ErrNotFound.Wrap(Errorf("key %s not found in %v at %s", key, v.Type().Name(), pos)));
  }

  Result<AnyValue> Index(AnyRef v, const Part& p, std::size_t next, const std::string& pos) {
    const auto* nav = v.Type().Ops<IndexNavigable>(true);
    if (!nav) {
      return std::unexpected(
          ErrNotFound.Wrap(Errorf("expected IndexNavigable, got %s at %s", rf::KindName(v.Kind()), pos)));
    }
    const std::int64_t index = ReadIndex(p.token).value_or(std::numeric_limits<std::int64_t>::max());
    Result<AnyValue> found = nav->NavigateWithIndex(v.Address(), index);
    if (found) return Continue(std::move(*found), next, pos);
    Error wrapped = ErrNotFound.Wrap(found.error());
    // The skip error is not passed on: an outer Record that navigates through this value would
    // take it as a refusal of its own route and try the next one.
    if (support::Is(wrapped, ErrSkipInterface))
      return std::unexpected(Errorf("can't navigate by index on %s at %s", v.Type().Name(), pos));
    return std::unexpected(wrapped);
  }

  // Finds the part by the document keys of the core model but returns the field of the same name
  // from the high-level value `v`. Entries of embedded maps come before properties, so an entry
  // hides a property with the same key.
  Result<AnyValue> Model(AnyRef v, const interfaces::ModelAccessor::Ops& model, const Part& p, std::size_t next,
                         const std::string& pos) {
    AnyRef core = model.GetCoreAny(v.Address());
    // A missing core ends the resolution. This is no skip error, so Record returns it without
    // trying a key or a position.
    if (!core.Valid()) return std::unexpected(Errorf("core model is nil at %s", pos));
    if (core.Kind() == Kind::Optional) {
      if (core.IsNil()) return std::unexpected(Errorf("core model pointer is nil at %s", pos));
      core = core.Elem();
    }
    if (core.Kind() != Kind::Record)
      return std::unexpected(Errorf("expected core model to be struct, got %s at %s", rf::KindName(core.Kind()), pos));
    const std::string key = detail::Unescape(p.token);
    // Entries of embedded ordered maps first.
    for (const rf::FieldInfo& f : v.Type().Fields()) {
      if (!f.Embedded()) continue;
      AnyRef field = v.Field(f.Index());
      const KeyNavigable::Ops* nav = nullptr;
      // An embedded optional is asked through the value it holds, and a nil one has no entries. A
      // field held directly is asked only if its type offers the sequenced-map interface by
      // reference; other embedded fields are passed over.
      if (field.Kind() == Kind::Optional) {
        if (field.IsNil()) continue;
        field = field.Elem();
        nav = field.Type().Ops<KeyNavigable>(true);
      } else if (field.Type().OffersByReference<interfaces::SequencedMapInterface>()) {
        nav = field.Type().Ops<KeyNavigable>(true);
      }
      if (!nav) continue;
      // An error is dropped whatever its kind, since the key may still belong to another embedded
      // map or to a property.
      if (Result<AnyValue> found = nav->NavigateWithKey(field.Address(), key)) return Continue(std::move(*found), next, pos);
    }
    // Then the properties of the core twin, by document key.
    if (const rf::FieldInfo* cf = CoreFieldByKey(core.Type(), key)) {
      // The two models are tied by field name alone, so a field renamed on one side only makes its
      // key report not found.
      const rf::FieldInfo* hf = v.Type().FieldByName(cf->Name());
      if (!hf) {
        return std::unexpected(
            ErrNotFound.Wrap(Errorf("field %s not found in high-level model at %s", cf->Name(), pos)));
      }
      AnyRef value = v.Field(hf->Index());
      if (!value.Valid()) return std::unexpected(ErrNotFound.Wrap(Errorf("field %s is not valid at %s", cf->Name(), pos)));
      // As the last step the field is copied as it stands, whereas Navigate would first look
      // through an Any and resolve YAML aliases.
      if (next < parts_.size()) return Navigate(value, next, pos);
      return value.Copy();
    }
    if (auto r = FromRootNode(v, p, next, pos)) return std::move(*r);
    return std::unexpected(
        ErrNotFound.Wrap(Errorf("key %s not found in core model or YAML node at %s", p.token, pos)));
  }

  // YAML navigation with part `p` (null for the empty part after the last token).
  Result<AnyValue> Yaml(y::NodePtr node, const Part* p, std::size_t next, const std::string& pos) {
    if (!node) return std::unexpected(ErrNotFound.Wrap(Errorf("yaml node is nil at %s", pos)));
    // Aliases (bounded: a chain that loops has no target) and documents.
    for (int hops = 0; node->Kind == y::Kind::Alias || node->Kind == y::Kind::Document; ++hops) {
      if (node->Kind == y::Kind::Alias) {
        y::NodePtr target = yml::ResolveAlias(node);
        if (!target) return std::unexpected(ErrNotFound.Wrap(Errorf("yaml alias node has nil alias at %s", pos)));
        node = std::move(target);
        continue;
      }
      // A document that leads back to itself would go round forever; the hop count ends that with
      // the same error as an empty document.
      if (node->Content.empty() || hops > kMaxDepth)
        return std::unexpected(ErrNotFound.Wrap(Errorf("document node has no content at %s", pos)));
      node = node->Content.front();
      if (!node) return std::unexpected(ErrNotFound.Wrap(Errorf("yaml node is nil at %s", pos)));
    }
    // An empty last token stands for the node reached so far, so "/a/" gives the value of "a"
    // rather than looking up an empty key in it. A null part comes only when no parts are left, so
    // the steps below may dereference `p`.
    if (next == parts_.size() && (!p || p->token.empty())) return AnyValue(node);
    switch (node->Kind) {
      case y::Kind::Sequence: return Sequence(*node, *p, next, pos);
      case y::Kind::Mapping: {
        // One list serves the whole lookup of this key, including the nested calls for merged
        // mappings.
        std::vector<const y::Node*> searched;
        return Mapping(node, *p, next, pos, searched);
      }
      case y::Kind::Scalar:
        return std::unexpected(ErrInvalidPath.Wrap(Errorf("cannot navigate through scalar yaml node at %s", pos)));
      default:
        return std::unexpected(ErrInvalidPath.Wrap(
            Errorf("unsupported yaml node kind %v at %s", static_cast<int>(node->Kind), pos)));
    }
  }

  // With no parts left the node is returned untouched, so a value written as an alias comes back
  // as the alias node, not as its target.
  Result<AnyValue> Found(const y::NodePtr& value, std::size_t next, const std::string& pos) {
    if (next < parts_.size()) return Navigate(AnyRef::Of(value), next, pos);
    return AnyValue(value);
  }

  // Direct keys first, then the mappings that merge keys bring in, in order (a merge value may
  // be one mapping or a sequence of them); `searched` keeps cyclic merges from looping.
  Result<AnyValue> Mapping(const y::NodePtr& mapping, const Part& p, std::size_t next, const std::string& pos,
                           std::vector<const y::Node*>& searched) {
    const Nest nest(depth_);
    const y::Node& node = *mapping;
    const std::string key = detail::Unescape(p.token);
    const auto& c = node.Content;
    // Either lookup gives the position of the key, and the value sits one further on. An index,
    // when given, replaces the scan for direct keys only; merges are followed below in both cases.
    if (options_.Index) {
      if (std::optional<std::size_t> i = options_.Index->Find(mapping, key)) return Found(c[*i + 1], next, pos);
    } else if (std::optional<std::size_t> i = FirstKey(node, key)) {
      return Found(c[*i + 1], next, pos);
    }
    // The direct keys have failed by now. The entry stays in the list after this call returns, so
    // another merge leading to the same mapping skips it, and a mapping that merges itself ends.
    searched.push_back(&node);
    const auto search = [&](const y::NodePtr& merged) -> std::optional<Result<AnyValue>> {
      y::NodePtr m = yml::ResolveAlias(merged);
      if (!m || m->Kind != y::Kind::Mapping || depth_ > kMaxDepth) return std::nullopt;
      for (const y::Node* s : searched)
        if (s == m.get()) return std::nullopt;
      // Any failure inside a merged mapping, even from a later part of the pointer, counts as a
      // miss, so the next source gets its turn.
      Result<AnyValue> r = Mapping(m, p, next, pos, searched);
      if (!r) return std::nullopt;
      return r;
    };
    // The search stops at the first hit: with "<<: [*a, *b]" and the key in both mappings, the
    // value from the first one is returned.
    for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
      if (!c[i] || c[i]->Kind != y::Kind::Scalar || c[i]->Value != "<<") continue;
      y::NodePtr merged = yml::ResolveAlias(c[i + 1]);
      if (!merged) continue;
      if (merged->Kind == y::Kind::Sequence) {
        for (const y::NodePtr& each : merged->Content)
          if (auto r = search(each)) return std::move(*r);
      } else if (auto r = search(merged)) {
        return std::move(*r);
      }
    }
    return std::unexpected(ErrNotFound.Wrap(Errorf("key %s not found in yaml mapping at %s", key, pos)));
  }

  Result<AnyValue> Sequence(const y::Node& node, const Part& p, std::size_t next, const std::string& pos) {
    if (!p.index)
      return std::unexpected(ErrInvalidPath.Wrap(Errorf("expected index, got %s at %s", p.TypeName(), pos)));
    // Unlike in List, an index that does not fit 64 bits is an invalid path here, not a position
    // out of range.
    std::optional<std::int64_t> index = ReadIndex(p.token);
    if (!index) return std::unexpected(ErrInvalidPath.Wrap(Errorf("invalid index %s at %s", p.token, pos)));
    const auto len = static_cast<std::int64_t>(node.Content.size());
    if (*index >= len) {
      return std::unexpected(ErrNotFound.Wrap(
          Errorf("index %d out of range for yaml sequence of length %d at %s", *index, len, pos)));
    }
    return Found(node.Content[static_cast<std::size_t>(*index)], next, pos);
  }

  const Options& options_;
  const std::vector<Part>& parts_;
  // Values navigation operations handed out, alive until the end (a list: their addresses stay
  // put, and most navigations keep none, which costs nothing).
  std::forward_list<AnyValue> kept_;
  int depth_ = 0;
};

}  // namespace

std::string_view TokenPatternSource() { return kToken; }

namespace detail {

namespace {
// `text` with every `from` replaced by `to`, scanning left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Near the end substr yields a shorter piece, which cannot equal `from`, so no bounds check is
    // needed. `from` must not be empty, or the step below would cancel the loop's own and never
    // advance.
    if (text.substr(i, from.size()) == from) {
      out += to;
      i += from.size() - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}
}  // namespace

// "~" has to be replaced first: "a/b" becomes "a~1b", but in the other order the new "~" would be
// escaped again, giving "a~01b".
std::string Escape(std::string_view token) { return ReplaceAll(ReplaceAll(token, "~", "~0"), "/", "~1"); }

std::string Unescape(std::string_view token) {
  if (token.find('~') == std::string_view::npos) return std::string(token);
  // Undoes Escape in reverse order. "~01" stands for "~1": the first pass finds no "~1" in it and
  // the second gives "~1", while the other order would end in "/".
  return ReplaceAll(ReplaceAll(token, "~1", "/"), "~0", "~");
}

}  // namespace detail

Error JSONPointer::Validate() const {
  // Runs the same parser as GetTarget and discards the parts, so both accept the same pointers.
  if (auto parts = Parse(str()); !parts) return ErrValidation.Wrap(parts.error());
  return {};
}

// Keeps one table of key positions per mapping, found by the node's address. Each table remembers
// the buffer and size of the content it was built from, which Find compares before using it.
struct MappingIndex::Impl {
  struct Hash {
    using is_transparent = void;
    // With the transparent marker and equal_to<>, a string_view can be looked up without making a
    // string for it.
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  struct Indexed {
    y::NodePtr node;  // held: its address names it while the index lives
    const y::NodePtr* data = nullptr;
    std::size_t size = 0;
    // Each key text at its first position.
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> keys;
  };
  std::unordered_map<const y::Node*, Indexed> mappings;
};

MappingIndex::MappingIndex() : impl_(std::make_unique<Impl>()) {}
MappingIndex::~MappingIndex() = default;

std::optional<std::size_t> MappingIndex::Find(const y::NodePtr& mapping, std::string_view key) {
  if (!mapping) return std::nullopt;
  const auto& c = mapping->Content;
  // Small mappings are scanned directly and get no table; the threshold counts pairs, hence the
  // halving.
  if (c.size() / 2 < kIndexedFrom) return FirstKey(*mapping, key);
  auto [it, made] = impl_->mappings.try_emplace(mapping.get());
  Impl::Indexed& ix = it->second;
  // The table is reused while the content's buffer address and size are the same, which assumes
  // that keys are not altered in place while the index is in use.
  if (made || ix.data != c.data() || ix.size != c.size()) {
    ix.node = mapping;
    ix.data = c.data();
    ix.size = c.size();
    ix.keys.clear();
    ix.keys.reserve(c.size() / 2);
    // Follows the rules of FirstKey: alias keys count by their target, keys that are not scalars
    // are left out and the first of duplicates stays. The answer therefore does not depend on
    // whether a mapping is large enough for a table.
    for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
      const y::Node* k = c[i].get();
      y::NodePtr target;
      if (k && k->Kind == y::Kind::Alias) k = (target = yml::ResolveAlias(c[i])).get();
      if (k && k->Kind == y::Kind::Scalar) ix.keys.try_emplace(k->Value, i);
    }
  }
  auto found = ix.keys.find(key);
  if (found == ix.keys.end()) return std::nullopt;
  return found->second;
}

// Only the pointer is kept, so the index must outlive every navigation that uses the option. Null
// means a plain scan of the keys.
Option WithMappingIndex(MappingIndex* index) {
  return [index](Options& o) { o.Index = index; };
}

Option WithStructTags(std::vector<std::string> tags) {
  // The list is copied at each application rather than moved, so one option can be applied many
  // times. It replaces tags set by an earlier option.
  return [tags = std::move(tags)](Options& o) { o.StructTags = tags; };
}

Result<AnyValue> GetTarget(AnyRef source, const JSONPointer& pointer, std::span<const Option> options) {
  // Most callers give no options: they share one default set rather than make their own.
  static const Options defaults;
  // Stays empty until the first usable option appears. Options are applied in the order given, so
  // a later one can overwrite what an earlier one set.
  std::optional<Options> own;
  for (const Option& apply : options) {
    if (!apply) continue;
    if (!own) own.emplace();
    apply(*own);
  }
  return GetTarget(source, pointer, own ? *own : defaults);
}

Result<AnyValue> GetTarget(AnyRef source, const JSONPointer& pointer, const Options& options) {
  Result<std::vector<Part>> parts = Parse(pointer.str());
  // A malformed pointer is reported as a validation error before the source is looked at.
  if (!parts) return std::unexpected(ErrValidation.Wrap(parts.error()));
  Navigator nav(options, *parts);
  return nav.Navigate(source, 0, "/");
}

// Joins unescaped parts: "paths", "/pets" and "get" give "/paths/~1pets/get". No parts give an
// empty string, which Parse refuses, and not the "/" that names the whole source.
std::string PartsToJSONPointer(std::span<const std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    out += '/';
    out += detail::Escape(p);
  }
  return out;
}

}  // namespace openapi::jsonpointer
