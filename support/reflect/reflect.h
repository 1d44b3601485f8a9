// Run-time type descriptions, value handles and the type registry.
//
// The document models are hundreds of record types, and the code that reads, fills, syncs,
// hashes, compares and navigates them is written once, as generic code that walks a run-time
// description of each type. This package is that description:
//
//   - `TypeInfo`: one immutable object per C++ type, so `&TypeOf<T>()` is the type's identity
//     (usable as a map key). It knows the type's printable name (what %T prints), its `Kind`,
//     its element, key and value types, for a record its fields in declared order (name,
//     exported, embedded, type, annotations by key), how to make a zero value, and the
//     capabilities (named operation sets) the type offers by value or through a reference.
//   - `AnyRef`: a non-owning typed reference to a value: read and set scalars, fields by
//     position (O(1)) or declared name (one lookup in a per-type table), list elements, map
//     entries, optional values and held any-values.
//   - `AnyValue`: an owned value with its type (value semantics: copies are deep). An empty
//     `AnyValue` has no type at all; one holding a null `std::shared_ptr<T>` is a held null
//     reference, a different thing.
//   - The registry: a process-wide table of registered types with optional constructors,
//     filled at start-up and read concurrently afterwards.
//
// Kinds of C++ types: bool; int, int8_t, int16_t, long (int64), long long (64 bits, named
// "int": the documents' word-size integer), unsigned,
// uint8_t, uint16_t, unsigned long (uint64); float, double; std::complex<float|double>;
// std::string and named text types (`VANTOREL_TEXT`); enums (by their underlying integer);
// records (`VANTOREL_RECORD`); optional values: std::optional<E> (owned), std::shared_ptr<E>
// (shared reference, the usual model pointer) and E* (borrowed); maps: std::map and
// std::unordered_map; lists: std::vector; fixed arrays: std::array; any-value: `AnyValue`.
// Described types must be default-constructible and copyable.
//
// Declaring a record: one macro in a .cpp file names each field once with its annotations
// (Go-style tag text, `key:"title" required:"true"`, or the short form `key:title`). The header
// only declares the record's description with `VANTOREL_DECLARE`:
//
//   // info.h
//   struct Info : marshaller::Model<core::Info> {        // embedded base first
//     std::optional<std::string> Description;
//     std::vector<Server> Servers;
//     std::map<std::string, std::string> Labels;
//     std::shared_ptr<extensions::Extensions> Extensions;  // extensions last
//   };
//   VANTOREL_DECLARE(Info);
//
//   // info.cpp
//   VANTOREL_RECORD(Info, "openapi.Info",
//       VANTOREL_BASE(marshaller::Model<core::Info>, ""),
//       VANTOREL_FIELD(Description, "key:description"),
//       VANTOREL_FIELD(Servers, "key:servers"),
//       VANTOREL_FIELD(Labels, "key:labels yaml:labels,omitempty"),
//       VANTOREL_FIELD(Extensions, "key:extensions"));
//
//   Info info;
//   support::reflect::AnyRef ref = support::reflect::AnyRef::Of(info);
//   ref.FieldByName("Description").Emplace().SetText("Pets");
//   support::Sprintf("%T", info);   // "openapi.Info"
//
// A field is exported when its declared name begins with an upper-case letter. An embedded
// field is a base class (`VANTOREL_BASE`, named after the base's type: the operations of an
// embedded record are those of the base, which C++ inheritance gives for free) or a member
// marked with `VANTOREL_EMBED`. Records may be declared in any order and may refer to each
// other (a schema holding schemas): field types are resolved on first use.
//
// What declaring a record costs. The declaration is a constant table (name, offset, size,
// the field type's description function, annotation text); the only code made per record is
// its constructor and destructor (for zero values and AnyValue). Copying, assigning and
// resetting a record through its description walks the field table and uses each field
// type's own operations, which all records holding that type share; so does everything in
// this package that works on values. Hence the one rule of declaration: name every member
// that holds state (unexported ones too). A declaration that leaves bytes of the record
// unexplained (a member forgotten) stops the program with a message naming the record the
// first time it is described, which any test touching the record shows. A member that holds
// no data for generic code and cannot be described field by field (an atomic handle to a cache)
// is named too, with a type declared `VANTOREL_OPAQUE`: it is copied whole and never looked into.
//
// Capabilities. A capability is a struct naming an operation set:
//
//   struct Resetter {
//     static constexpr std::string_view Name = "Resetter";
//     struct Ops { void (*Reset)(void* self); };
//     template <class T> static constexpr bool OfferedBy = requires(T& t) { t.Reset(); };
//     template <class T> static constexpr bool OfferedByValue = false;   // optional member
//     template <class T> static constexpr Ops Make() { return {[](void* s) { static_cast<T*>(s)->Reset(); }}; }
//   };
//
// `OfferedBy<T>` tells whether a reference to a T offers the set; `OfferedByValue<T>` (when
// the capability declares it) whether a T held by value does too. A type names the
// capabilities it takes part in with a member alias `using VantorelCapabilities =
// support::reflect::Capabilities<A, B, ...>;` (a record offers what each of its declared bases
// lists as well as its own list, each checked against the record) or an ADL function `Capabilities<...> VantorelCapabilities(const T*)`;
// when the type is described each listed capability is checked with its concept and kept when
// it holds. `TypeInfo::Offers<C>()` answers for a value, `OffersByReference<C>()` for a
// reference; an optional type offers everything its element offers either way. `NodeDecoder`
// and `NodeEncoder` (the YAML library's hooks: members `UnmarshalYAML` / `MarshalYAML` or a
// `yaml::Codec<T>` specialisation, which must be visible where the type is described) are
// detected for every described type without being listed.
//
// Thread-safety: descriptions are built on first use (thread-safe) and immutable afterwards;
// handles are plain values with the thread-safety of what they point to; the registry takes
// registrations at start-up and any number of concurrent readers at any time.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "support/format.h"

namespace support::yaml {
struct Node;
template <class T>
struct Codec;
}  // namespace support::yaml

namespace support::reflect {

class TypeInfo;
class AnyRef;
class AnyValue;

// The documents' word-size integer: 64 bits, described as "int" (std::int64_t is "int64").
using Int = long long;

// A record type: declared with VANTOREL_DECLARE or VANTOREL_RECORD (named text types are
// described too, but are texts).
template <class T>
concept IsRecord = requires(const T* p) { VantorelTypeOf(p); } && !requires { typename T::VantorelNamedText; };

enum class Kind : std::uint8_t {
  Invalid,
  Bool,
  Int,    // C++ int
  Int8,
  Int16,
  Int64,  // long, long long
  Uint,   // unsigned
  Uint8,
  Uint16,
  Uint64,  // unsigned long, unsigned long long
  Float32,
  Float64,
  Complex64,
  Complex128,
  String,
  Record,
  Optional,
  Map,
  List,
  Array,
  Any,
};

// The kind's short name as the system's messages print it ("bool", "int64", "string",
// "struct", "ptr", "map", "slice", "array", "interface").
std::string_view KindName(Kind kind);
bool IsSignedInt(Kind kind);
bool IsUnsignedInt(Kind kind);
bool IsFloat(Kind kind);
bool IsComplex(Kind kind);

// A field's annotations, parsed once from its tag text.
class Annotations {
 public:
  Annotations() = default;
  explicit Annotations(std::string_view text);
  // The value under `key`; absent when the key is not annotated (an empty value is present).
  std::optional<std::string_view> Lookup(std::string_view key) const;
  // The value under `key`, or empty.
  std::string_view Get(std::string_view key) const;
  const std::string& Text() const { return text_; }
  std::span<const std::pair<std::string, std::string>> All() const { return entries_; }

 private:
  std::string text_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

class FieldInfo {
 public:
  const std::string& Name() const { return name_; }
  std::size_t Index() const { return index_; }
  bool Exported() const { return exported_; }
  bool Embedded() const { return embedded_; }
  const TypeInfo& Type() const { return type_(); }
  const Annotations& Tags() const { return tags_; }
  std::optional<std::string_view> Tag(std::string_view key) const { return tags_.Lookup(key); }
  std::ptrdiff_t Offset() const { return offset_; }

 private:
  friend class TypeBuilder;
  std::string name_;
  std::size_t index_ = 0;
  bool exported_ = false;
  bool embedded_ = false;
  const TypeInfo& (*type_)() = nullptr;
  Annotations tags_;
  std::ptrdiff_t offset_ = 0;
};

// The identity of a capability struct C: `&CapabilityOf<C>()`.
struct CapabilityInfo {
  std::string_view name;
};
template <class C>
inline const CapabilityInfo kCapability{C::Name};
template <class C>
const CapabilityInfo& CapabilityOf() {
  return kCapability<C>;
}

template <class... C>
struct Capabilities {};

// Capabilities of types that read or write their own YAML form through the YAML library's hooks
// (support/yaml/decode.h): a member `Error UnmarshalYAML(const yaml::Node&)` / `Result<yaml::NodePtr>
// MarshalYAML() const`, or a `yaml::Codec<T>` specialisation. Detected for every described
// type; the record codec (codec.h) calls them in place of its own reading and writing.
namespace yaml_hooks {
template <class T>
concept MemberDecode = requires(T& t, const yaml::Node& n) {
  { t.UnmarshalYAML(n) } -> std::same_as<Error>;
};
template <class T>
concept MemberEncode = requires(const T& t) {
  { t.MarshalYAML() } -> std::same_as<Result<std::shared_ptr<yaml::Node>>>;
};
// The codec that support/reflect itself gives described types is not a hook of their own.
template <class T>
concept OwnCodec = !requires { yaml::Codec<T>::kFromDescription; };
template <class T>
concept CodecDecode = OwnCodec<T> && requires(T& t, const yaml::Node& n) {
  { yaml::Codec<T>::Decode(n, t) } -> std::same_as<Error>;
};
template <class T>
concept CodecEncode = OwnCodec<T> && requires(const T& t) {
  { yaml::Codec<T>::Encode(t) } -> std::same_as<Result<std::shared_ptr<yaml::Node>>>;
};
}  // namespace yaml_hooks

struct NodeDecoder {
  static constexpr std::string_view Name = "NodeDecoder";
  struct Ops {
    Error (*UnmarshalYAML)(void* self, const yaml::Node& node);
  };
  template <class T>
  static constexpr bool OfferedBy = yaml_hooks::MemberDecode<T> || yaml_hooks::CodecDecode<T>;
  template <class T>
  static constexpr Ops Make() {
    if constexpr (yaml_hooks::MemberDecode<T>) {
      return {[](void* self, const yaml::Node& n) { return static_cast<T*>(self)->UnmarshalYAML(n); }};
    } else {
      return {[](void* self, const yaml::Node& n) { return yaml::Codec<T>::Decode(n, *static_cast<T*>(self)); }};
    }
  }
};
struct NodeEncoder {
  static constexpr std::string_view Name = "NodeEncoder";
  struct Ops {
    Result<std::shared_ptr<yaml::Node>> (*MarshalYAML)(const void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = yaml_hooks::MemberEncode<T> || yaml_hooks::CodecEncode<T>;
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    if constexpr (yaml_hooks::MemberEncode<T>) {
      return {[](const void* self) { return static_cast<const T*>(self)->MarshalYAML(); }};
    } else {
      return {[](const void* self) { return yaml::Codec<T>::Encode(*static_cast<const T*>(self)); }};
    }
  }
};

// Operations of the value kinds, as tables of plain functions made once per C++ type.
namespace detail {
// Made per described C++ type. Only `make` and `destroy` always call the type's own code;
// `clone`, `assign` and `equal` do so only where that code is shared (scalars, texts, any-values,
// references, containers of those). Records, and containers holding records, leave clone and
// assign null and are copied by walking their description (TypeInfo::CloneValue), so declaring
// a record expands its constructor and destructor once and nothing else.
struct ValueOps {
  void* (*make)();                          // new zero value
  void (*destroy)(void*);                   // delete
  void* (*clone)(const void*);              // new copy; null: copied through the description
  void (*assign)(void*, const void*);       // copy-assign; null: through the description
  bool (*equal)(const void*, const void*);  // operator== (or the type's own rule), null when none
};
struct OptionalOps {
  bool (*has)(const void*);
  void* (*get)(void*);
  void (*reset)(void*);
  void* (*emplace)(void*);            // a new zero element, null for a borrowed pointer
  // Takes ownership of `elem` (made by the element type's make or clone); null for types
  // that hold their element in place, which are filled by emplace and assign instead.
  void (*adopt)(void*, void* elem);
  bool owning;
  // The holder's first word is the address of its element, and the count its release changes
  // lies in the 16 bytes before the element when the two were made together (a std::shared_ptr
  // made in place, a counted reference): code that releases many values may ask for those
  // counts early.
  bool counted_before_element = false;
};
struct ListOps {
  std::size_t (*len)(const void*);
  void* (*at)(void*, std::size_t);
  void (*resize)(void*, std::size_t);
};
struct MapOps {
  std::size_t (*len)(const void*);
  void* (*find)(void*, const void* key);
  void* (*get_or_insert)(void*, const void* key);
  bool (*erase)(void*, const void* key);
  void (*clear)(void*);
  // Calls fn for every entry until it answers false; std::map entries come in key order.
  void (*each)(void*, void* ctx, bool (*fn)(void* ctx, const void* key, void* value));
};
struct TextOps {
  std::string_view (*get)(const void*);
  void (*set)(void*, std::string_view);
};
struct CapabilityEntry {
  const CapabilityInfo* capability;
  const void* ops;
  bool by_value;
};
}  // namespace detail

class TypeInfo {
 public:
  TypeInfo(const TypeInfo&) = delete;
  TypeInfo& operator=(const TypeInfo&) = delete;

  const std::string& Name() const { return name_; }
  reflect::Kind Kind() const { return kind_; }
  const std::type_info& CppType() const { return *cpp_; }
  std::size_t Size() const { return size_; }

  // Element type of an optional, a list, an array or a map (its value type); null otherwise.
  const TypeInfo* Elem() const { return elem_ ? &elem_() : nullptr; }
  // Key type of a map; null otherwise.
  const TypeInfo* Key() const { return key_ ? &key_() : nullptr; }
  // Length of a fixed array.
  std::size_t ArrayLen() const { return array_len_; }
  // The element type with one optional level removed (the type itself when not optional).
  const TypeInfo& Deref() const { return kind_ == reflect::Kind::Optional ? *Elem() : *this; }

  // Fields of a record in declared order; empty for other kinds.
  std::span<const FieldInfo> Fields() const { return fields_; }
  std::size_t NumFields() const { return fields_.size(); }
  const FieldInfo& Field(std::size_t i) const { return fields_[i]; }
  // A field by declared name: one lookup in a table built with the description; null when
  // the record has no such field.
  const FieldInfo* FieldByName(std::string_view name) const;

  // A new zero value (a registered constructor is not consulted: see NewInstance).
  AnyValue New() const;

  // Whether a value of the type offers capability C, and the operations when it does.
  template <class C>
  bool Offers() const {
    return FindCapability(CapabilityOf<C>(), false) != nullptr;
  }
  // Whether a reference to a value of the type offers capability C.
  template <class C>
  bool OffersByReference() const {
    return FindCapability(CapabilityOf<C>(), true) != nullptr;
  }
  template <class C>
  const typename C::Ops* Ops(bool by_reference = true) const {
    return static_cast<const typename C::Ops*>(FindCapability(CapabilityOf<C>(), by_reference));
  }
  const void* FindCapability(const CapabilityInfo& capability, bool by_reference) const;
  // Names of the capabilities offered through a reference, in the order they were listed.
  std::vector<std::string_view> CapabilityNames() const;

  // Whether two values of this type compare equal (false when the type has no operator==).
  bool Equal(const void* a, const void* b) const { return ops_.equal != nullptr && ops_.equal(a, b); }
  bool Comparable() const { return ops_.equal != nullptr; }

  // Value operations on raw storage of this type (what the handles are built on). A copy
  // assigns declared fields one by one for records and element by element for containers of
  // records; everything else uses the type's own copy.
  void* MakeValue() const { return ops_.make(); }
  void DestroyValue(void* p) const { ops_.destroy(p); }
  void* CloneValue(const void* p) const;
  void AssignValue(void* to, const void* from) const;
  // Assigns the zero value (a record's as its default constructor makes it).
  void ResetValue(void* p) const;

  // Internals used by the handles.
  const detail::ValueOps& value_ops() const { return ops_; }
  const detail::OptionalOps* optional_ops() const { return optional_; }
  const detail::ListOps* list_ops() const { return list_; }
  const detail::MapOps* map_ops() const { return map_; }
  const detail::TextOps* text_ops() const { return text_; }

 private:
  friend class TypeBuilder;
  TypeInfo() = default;

  std::string name_;
  reflect::Kind kind_ = reflect::Kind::Invalid;
  const std::type_info* cpp_ = nullptr;
  std::size_t size_ = 0;
  std::size_t array_len_ = 0;
  const TypeInfo& (*elem_)() = nullptr;
  const TypeInfo& (*key_)() = nullptr;
  detail::ValueOps ops_{};
  const void* zero_ = nullptr;  // a zero value kept for ResetValue, made with the description
  const detail::OptionalOps* optional_ = nullptr;
  const detail::ListOps* list_ = nullptr;
  const detail::MapOps* map_ = nullptr;
  const detail::TextOps* text_ = nullptr;
  std::vector<FieldInfo> fields_;
  std::vector<std::pair<std::string_view, std::uint32_t>> by_name_;  // sorted by name
  std::vector<detail::CapabilityEntry> capabilities_;
};

template <class T>
const TypeInfo& TypeOf();

// The name of a generic type's instance as %T prints it: "sequencedmap.Map[string, int]".
std::string GenericName(std::string_view base, std::initializer_list<const TypeInfo*> args);

// ---------------------------------------------------------------------------------------
// Value handles.

// A typed, non-owning reference to a value. Cheap to copy; valid while the value lives.
// Operations that do not fit the kind are harmless: getters give zero values and invalid
// handles, setters return an error and change nothing.
class AnyRef {
 public:
  AnyRef() = default;
  AnyRef(void* address, const TypeInfo& type) : p_(address), t_(&type) {}
  template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, AnyRef>)
  static AnyRef Of(T& value) {
    return AnyRef(const_cast<std::remove_cv_t<T>*>(&value), TypeOf<std::remove_cv_t<T>>());
  }

  bool Valid() const { return p_ != nullptr && t_ != nullptr; }
  const TypeInfo& Type() const { return *t_; }
  reflect::Kind Kind() const { return t_ ? t_->Kind() : reflect::Kind::Invalid; }
  void* Address() const { return p_; }
  // The value as a T when the type is exactly T; null otherwise.
  template <class T>
  T* As() const {
    return Valid() && t_ == &TypeOf<T>() ? static_cast<T*>(p_) : nullptr;
  }

  // Scalars. Int covers every signed kind (and enums), Uint every unsigned kind.
  bool Bool() const;
  std::int64_t Int() const;
  std::uint64_t Uint() const;
  double Float() const;
  std::complex<double> Complex() const;
  std::string_view Text() const;
  Error SetBool(bool v) const;
  Error SetInt(std::int64_t v) const;   // fails when v does not fit the kind
  Error SetUint(std::uint64_t v) const;
  Error SetFloat(double v) const;
  Error SetComplex(std::complex<double> v) const;
  Error SetText(std::string_view v) const;

  // Records.
  std::size_t NumFields() const;
  AnyRef Field(std::size_t i) const;
  AnyRef FieldByName(std::string_view name) const;

  // Optionals: IsNil is true for an empty optional (and an invalid handle).
  bool IsNil() const;
  AnyRef Elem() const;     // the held element; invalid when empty
  AnyRef Emplace() const;  // replaces the content by a new zero element and returns it
  AnyRef EnsureElem() const;  // the held element, made first when empty
  void Reset() const;      // empties an optional; any other value becomes its zero value
  // Stores an element (moved out of `elem`, which must hold the element type exactly).
  Error SetElem(AnyValue&& elem) const;

  // Lists and arrays.
  std::size_t Len() const;  // also the number of map entries
  AnyRef Index(std::size_t i) const;
  Error Resize(std::size_t n) const;
  AnyRef Append() const;  // a new zero element at the end

  // Maps. Keys are passed as handles to a value of exactly the key type.
  AnyRef MapGet(AnyRef key) const;          // invalid when absent
  AnyRef MapGetOrInsert(AnyRef key) const;  // a zero value is inserted when absent
  Error MapSet(AnyRef key, AnyRef value) const;
  bool MapDelete(AnyRef key) const;
  // Calls fn(key, value) per entry until it returns false.
  template <class F>
  void ForEachEntry(F&& fn) const {
    if (Kind() != reflect::Kind::Map) return;
    struct Walk {
      std::remove_reference_t<F>* fn;
      const TypeInfo* key;
      const TypeInfo* value;
    } walk{&fn, t_->Key(), t_->Elem()};
    t_->map_ops()->each(p_, &walk, [](void* ctx, const void* k, void* v) -> bool {
      auto* w = static_cast<Walk*>(ctx);
      return (*w->fn)(AnyRef(const_cast<void*>(k), *w->key), AnyRef(v, *w->value));
    });
  }
  std::vector<std::pair<AnyRef, AnyRef>> Entries() const;

  // Any-values: the held value (looked through once); invalid when empty.
  AnyValue* HeldAny() const;

  // Whole values. Set copies from a value of exactly this type; into an any-value it stores a
  // copy of whatever it is given; into an optional it stores a copy of an element.
  Error Set(AnyRef from) const;
  Error Set(const AnyValue& from) const;
  AnyValue Copy() const;

  // Capability C offered through this reference (an optional is looked through when set).
  template <class C>
  const typename C::Ops* Ops() const {
    return Valid() ? t_->Ops<C>(true) : nullptr;
  }

  // The value in its default printed form (%v).
  std::string String() const;

 private:
  void* p_ = nullptr;
  const TypeInfo* t_ = nullptr;
};

// An owned value together with its type. Copies are deep copies; moves are cheap.
class AnyValue {
 public:
  AnyValue() = default;
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, AnyValue> && !std::is_same_v<std::decay_t<T>, AnyRef> &&
             !std::is_same_v<std::decay_t<T>, const char*> && !std::is_array_v<std::remove_reference_t<T>>)
  explicit AnyValue(T&& value)
      : t_(&TypeOf<std::decay_t<T>>()), p_(new std::decay_t<T>(std::forward<T>(value))) {}
  explicit AnyValue(const char* text) : AnyValue(std::string(text)) {}
  // Takes ownership of `address`, a value of `type` made by its own `make` or `clone`.
  AnyValue(const TypeInfo& type, void* address) : t_(&type), p_(address) {}
  AnyValue(const AnyValue& other);
  AnyValue(AnyValue&& other) noexcept : t_(other.t_), p_(other.p_) {
    other.t_ = nullptr;
    other.p_ = nullptr;
  }
  AnyValue& operator=(const AnyValue& other);
  AnyValue& operator=(AnyValue&& other) noexcept;
  ~AnyValue();

  // A zero value of `type`.
  static AnyValue Zero(const TypeInfo& type);

  // True when the value holds nothing (no type).
  bool Empty() const { return t_ == nullptr; }
  // True when empty, or holding an optional that is empty (a held null reference).
  bool IsNil() const;
  const TypeInfo* Type() const { return t_; }
  AnyRef Ref() const { return t_ ? AnyRef(p_, *t_) : AnyRef(); }
  template <class T>
  T* As() const {
    return t_ == &TypeOf<T>() ? static_cast<T*>(p_) : nullptr;
  }
  // Gives up ownership of the value, leaving this empty.
  void* Release() {
    void* p = p_;
    p_ = nullptr;
    t_ = nullptr;
    return p;
  }
  std::string String() const { return Ref().Valid() ? Ref().String() : "<nil>"; }

  // Deep equality: same type and equal values (by the type's operator== or field by field).
  friend bool operator==(const AnyValue& a, const AnyValue& b);

 private:
  const TypeInfo* t_ = nullptr;
  void* p_ = nullptr;
};

// Deep equality of two referenced values of the same type: the type's own equality where it
// has one (operator==, so NaN equals nothing, not even itself), else kind by kind and field by
// field. Values of different types are never equal. References are followed; a pair of
// targets met again on the way down (a value that refers to itself) counts as equal.
bool DeepEqual(AnyRef a, AnyRef b);

// %v and %T of handles print the referenced value and its type.
FormatArg VantorelFormatArg(const AnyRef& ref);
FormatArg VantorelFormatArg(const AnyValue& value);
std::string VantorelTypeName(const AnyValue*);

// ---------------------------------------------------------------------------------------
// The registry.

// Makes a new value of the type it was registered for.
using Factory = AnyValue (*)();

// Registers `type` (replacing an earlier registration) with an optional constructor; the type
// is then found by name. Called at start-up, before concurrent use.
void Register(const TypeInfo& type, Factory factory = nullptr);
template <class T>
void Register(Factory factory = nullptr) {
  Register(TypeOf<T>(), factory);
}
// The registered constructor of `type`, or null.
Factory FactoryOf(const TypeInfo& type);
bool IsRegistered(const TypeInfo& type);
// A registered type by its name, or null.
const TypeInfo* FindType(std::string_view name);
std::vector<const TypeInfo*> RegisteredTypes();
// A new value of `type`: an optional type is first reduced to its element type; the
// registered constructor is used when there is one, else the zero value is made from the
// description.
AnyValue NewInstance(const TypeInfo& type);

// While a scope is alive on a thread (scopes nest), the shared values that descriptions make
// there (`Emplace` of a `std::shared_ptr`) are carved from 2 MiB blocks of that thread's
// instead of taking a heap block each, so that making and releasing the hundreds of thousands
// of small records of a large document costs no allocator call per record. The next scope
// carves on from the block of a scope that carved little. A block goes back when the last
// value carved from it is released, from whichever thread, and the thread no longer carves
// from it: one value kept keeps its block (at most 2 MiB). Values made outside a scope, and
// values larger than 16 KiB, are ordinary heap values.
class CarveScope {
 public:
  CarveScope() noexcept;
  ~CarveScope();
  CarveScope(const CarveScope&) = delete;
  CarveScope& operator=(const CarveScope&) = delete;
};

// ---------------------------------------------------------------------------------------
// Building descriptions. The templates below run once per described C++ type.

class TypeBuilder {
 public:
  TypeBuilder(std::string name, Kind kind, const std::type_info& cpp, std::size_t size, detail::ValueOps ops);
  TypeBuilder& Elem(const TypeInfo& (*elem)()) {
    t_->elem_ = elem;
    return *this;
  }
  TypeBuilder& Key(const TypeInfo& (*key)()) {
    t_->key_ = key;
    return *this;
  }
  TypeBuilder& ArrayLen(std::size_t n) {
    t_->array_len_ = n;
    return *this;
  }
  TypeBuilder& Optional(const detail::OptionalOps* ops) {
    t_->optional_ = ops;
    return *this;
  }
  TypeBuilder& List(const detail::ListOps* ops) {
    t_->list_ = ops;
    return *this;
  }
  TypeBuilder& Map(const detail::MapOps* ops) {
    t_->map_ = ops;
    return *this;
  }
  TypeBuilder& Text(const detail::TextOps* ops) {
    t_->text_ = ops;
    return *this;
  }
  TypeBuilder& Capability(const CapabilityInfo& cap, const void* ops, bool by_value);
  TypeBuilder& Field(std::string name, const TypeInfo& (*type)(), std::string_view tags, bool embedded,
                     std::ptrdiff_t offset);
  // The zero value ResetValue assigns (owned by the description); made by Build when unset.
  TypeBuilder& Zero(const void* zero);
  // The description being built.
  const TypeInfo& Peek() const { return *t_; }
  // Finishes the description; it lives until the process ends.
  const TypeInfo& Build();

 private:
  std::unique_ptr<TypeInfo> t_;
};

namespace detail {

// The record's constructor and destructor are expanded once, in these functions, and
// everything else calls them.
template <class T>
[[gnu::noinline]] void* Make() {
  return new T();
}
template <class T>
[[gnu::noinline]] void Destroy(void* p) {
  delete static_cast<T*>(p);
}
template <class T>
void* Clone(const void* p) {
  return new T(*static_cast<const T*>(p));
}
template <class T>
void Assign(void* to, const void* from) {
  *static_cast<T*>(to) = *static_cast<const T*>(from);
}
template <class T>
bool EqualValues(const void* a, const void* b) {
  return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}
template <class T>
concept EqualityComparable = requires(const T& a, const T& b) {
  { a == b } -> std::convertible_to<bool>;
};
// Containers claim operator== even when their elements have none; look inside.
template <class T>
struct Comparable : std::bool_constant<EqualityComparable<T>> {};
template <class E, class A>
struct Comparable<std::vector<E, A>> : Comparable<E> {};
template <class E>
struct Comparable<std::optional<E>> : Comparable<E> {};
// References compare by address; deep equality looks through them instead.
template <class E>
struct Comparable<std::shared_ptr<E>> : std::false_type {};
// An any-value's operator== is deep equality itself; a walk that meets one looks inside, so
// that its guard against values that refer to themselves carries on below.
template <>
struct Comparable<AnyValue> : std::false_type {};
template <class E>
struct Comparable<E*> : std::false_type {};
template <class E, std::size_t N>
struct Comparable<std::array<E, N>> : Comparable<E> {};
template <class K, class V, class C, class A>
struct Comparable<std::map<K, V, C, A>> : std::bool_constant<Comparable<K>::value && Comparable<V>::value> {};
template <class K, class V, class H, class E, class A>
struct Comparable<std::unordered_map<K, V, H, E, A>>
    : std::bool_constant<Comparable<K>::value && Comparable<V>::value> {};

// Types whose own copy is used: everything but records (declared with VANTOREL_DECLARE or
// VANTOREL_RECORD) and containers that hold records by value. References copy the pointer.
// A record whose C++ copy is complete (one described by hand with no fields, such as the ordered
// map, whose entries live in members its description does not show) says so with a member
// `using VantorelNativeCopy = void;`; a record deriving from it inherits the mark, and its own
// copy constructor copies the base too.
// An opaque value (VANTOREL_OPAQUE) copies itself too.
template <class T>
struct NativeCopy : std::bool_constant<!IsRecord<T> || requires { typename T::VantorelNativeCopy; } ||
                                       requires(const T* p) { VantorelOpaque(p); }> {};
template <class E, class A>
struct NativeCopy<std::vector<E, A>> : NativeCopy<E> {};
template <class E>
struct NativeCopy<std::optional<E>> : NativeCopy<E> {};
template <class E>
struct NativeCopy<std::shared_ptr<E>> : std::true_type {};
template <class E>
struct NativeCopy<E*> : std::true_type {};
template <class E, std::size_t N>
struct NativeCopy<std::array<E, N>> : NativeCopy<E> {};
template <class K, class V, class C, class A>
struct NativeCopy<std::map<K, V, C, A>> : std::bool_constant<NativeCopy<K>::value && NativeCopy<V>::value> {};
template <class K, class V, class H, class E, class A>
struct NativeCopy<std::unordered_map<K, V, H, E, A>>
    : std::bool_constant<NativeCopy<K>::value && NativeCopy<V>::value> {};

template <class T>
constexpr ValueOps OpsFor() {
  static_assert(std::is_default_constructible_v<T> && std::is_copy_constructible_v<T>,
                "described types must be default-constructible and copyable");
  ValueOps ops{&Make<T>, &Destroy<T>, nullptr, nullptr, nullptr};
  if constexpr (NativeCopy<T>::value) {
    ops.clone = &Clone<T>;
    ops.assign = &Assign<T>;
  }
  if constexpr (Comparable<T>::value) ops.equal = &EqualValues<T>;
  return ops;
}

template <class T>
const TypeInfo& TypeFn() {
  return TypeOf<T>();
}

// Capability detection.
template <class C, class T>
constexpr bool OfferedByValue() {
  if constexpr (requires { C::template OfferedByValue<T>; }) return C::template OfferedByValue<T>;
  else return false;
}
template <class C, class T>
const typename C::Ops* OpsTable() {
  static constexpr typename C::Ops ops = C::template Make<T>();
  return &ops;
}
template <class T, class... C>
void DetectEach(TypeBuilder& b, Capabilities<C...>) {
  (
      [&] {
        if constexpr (C::template OfferedBy<T>) b.Capability(CapabilityOf<C>(), OpsTable<C, T>(), OfferedByValue<C, T>());
      }(),
      ...);
}
template <class T>
void DetectCapabilities(TypeBuilder& b) {
  // Reading and writing its own YAML form needs no listing: a type with the YAML library's
  // hooks offers it wherever it is described.
  DetectEach<T>(b, Capabilities<NodeDecoder, NodeEncoder>{});
  if constexpr (requires { typename T::VantorelCapabilities; }) DetectEach<T>(b, typename T::VantorelCapabilities{});
  if constexpr (requires(const T* p) { VantorelCapabilities(p); })
    DetectEach<T>(b, decltype(VantorelCapabilities(static_cast<const T*>(nullptr))){});
}

template <class T, class... C>
constexpr bool AnyOffered(Capabilities<C...>) {
  return (C::template OfferedBy<T> || ...);
}
// Whether DetectCapabilities<T> finds anything (most records offer nothing: no code for them).
template <class T>
constexpr bool OffersAny() {
  bool any = AnyOffered<T>(Capabilities<NodeDecoder, NodeEncoder>{});
  if constexpr (requires { typename T::VantorelCapabilities; }) any = any || AnyOffered<T>(typename T::VantorelCapabilities{});
  if constexpr (requires(const T* p) { VantorelCapabilities(p); })
    any = any || AnyOffered<T>(decltype(VantorelCapabilities(static_cast<const T*>(nullptr))){});
  return any;
}

// One field of a record declaration, made by VANTOREL_FIELD / VANTOREL_EMBED / VANTOREL_BASE.
// A declaration is a constant table of these: declaring a record makes no code per field.
struct FieldDecl {
  const char* name;  // for a base, its type as spelled ("marshaller::Model<core::Info>")
  const char* tags;
  bool embedded;
  bool base;
  const TypeInfo& (*type)();
  std::ptrdiff_t offset;
  std::uint32_t size;  // of the member, to check that the declaration covers the record
  std::uint32_t align;
  std::ptrdiff_t (*base_offset)(const void* object);  // bases: measured on a live object
  // Bases: the capabilities the base lists, each checked against the record and made for it.
  void (*detect)(TypeBuilder&) = nullptr;
};

template <class S, class B>
std::ptrdiff_t BaseOffset(const void* o) {
  const S* obj = static_cast<const S*>(o);
  return reinterpret_cast<const char*>(static_cast<const B*>(obj)) - reinterpret_cast<const char*>(obj);
}
// The capabilities a base B lists (its own member list or its ADL list), offered by the record S
// where S itself satisfies them: so a record with two listing bases, or with a list of its own
// beside a listing base, offers the union, each with operations made for S.
template <class S, class B>
void DetectFromBase(TypeBuilder& b) {
  if constexpr (requires { typename B::VantorelCapabilities; }) DetectEach<S>(b, typename B::VantorelCapabilities{});
  if constexpr (requires(const B* p) { VantorelCapabilities(p); })
    DetectEach<S>(b, decltype(VantorelCapabilities(static_cast<const B*>(nullptr))){});
}
template <class S, class B>
constexpr void (*BaseDetector())(TypeBuilder&) {
  if constexpr (requires { typename B::VantorelCapabilities; } || requires(const B* p) { VantorelCapabilities(p); })
    return &DetectFromBase<S, B>;
  else
    return nullptr;
}
template <class S, class B>
constexpr FieldDecl BaseField(const char* spelled, const char* tags) {
  static_assert(std::is_base_of_v<B, S>, "VANTOREL_BASE names a base class of the record");
  return FieldDecl{spelled, tags, true, true, &TypeFn<B>, 0, sizeof(B), alignof(B), &BaseOffset<S, B>, BaseDetector<S, B>()};
}

// What describing a record needs of the C++ type; the rest is done once, in type_info.cpp.
struct RecordShape {
  const std::type_info* cpp;
  std::size_t size;
  std::size_t align;
  bool polymorphic;  // the vtable pointer comes first
  bool empty;
  ValueOps ops;
  void (*detect)(TypeBuilder&);  // the capabilities; null when there are none
};
const TypeInfo& BuildRecord(std::string_view name, const RecordShape& shape, std::span<const FieldDecl> fields);
// The name of a described type (kept out of line: a string copy is sizeable code).
std::string NameOf(const TypeInfo& type);

template <class T>
const TypeInfo& DescribeRecord(std::string_view name, std::span<const FieldDecl> fields) {
  static constexpr RecordShape shape{&typeid(T),           sizeof(T),           alignof(T), std::is_polymorphic_v<T>,
                                     std::is_empty_v<T>, OpsFor<T>(), OffersAny<T>() ? &DetectCapabilities<T> : nullptr};
  return BuildRecord(name, shape, fields);
}

// Description of a named text type (VANTOREL_TEXT).
template <class T>
const TypeInfo& DescribeText(const char* name) {
  static const detail::TextOps text{[](const void* p) -> std::string_view { return static_cast<const T*>(p)->str(); },
                                    [](void* p, std::string_view v) { *static_cast<T*>(p) = T(v); }};
  TypeBuilder b(name, Kind::String, typeid(T), sizeof(T), OpsFor<T>());
  b.Text(&text);
  DetectCapabilities<T>(b);
  return b.Build();
}

// Description of an opaque value (VANTOREL_OPAQUE): a record without fields that copies,
// assigns and compares itself.
template <class T>
const TypeInfo& DescribeOpaque(const char* name) {
  ValueOps ops = OpsFor<T>();
  ops.clone = &Clone<T>;
  ops.assign = &Assign<T>;
  TypeBuilder b(name, Kind::Record, typeid(T), sizeof(T), ops);
  DetectCapabilities<T>(b);
  return b.Build();
}

// Descriptions of the built-in and standard types.
template <class T>
struct Describer {
  static_assert(sizeof(T) == 0, "no description: declare the type with VANTOREL_DECLARE and VANTOREL_RECORD, or VANTOREL_TEXT");
  static const TypeInfo& Get();
};

#define VANTOREL_REFLECT_SCALAR_(T) \
  template <>                       \
  struct Describer<T> {             \
    static const TypeInfo& Get();   \
  }
VANTOREL_REFLECT_SCALAR_(bool);
VANTOREL_REFLECT_SCALAR_(int);
VANTOREL_REFLECT_SCALAR_(std::int8_t);
VANTOREL_REFLECT_SCALAR_(std::int16_t);
VANTOREL_REFLECT_SCALAR_(long);
VANTOREL_REFLECT_SCALAR_(long long);
VANTOREL_REFLECT_SCALAR_(unsigned);
VANTOREL_REFLECT_SCALAR_(std::uint8_t);
VANTOREL_REFLECT_SCALAR_(std::uint16_t);
VANTOREL_REFLECT_SCALAR_(unsigned long);
VANTOREL_REFLECT_SCALAR_(unsigned long long);
VANTOREL_REFLECT_SCALAR_(float);
VANTOREL_REFLECT_SCALAR_(double);
VANTOREL_REFLECT_SCALAR_(std::complex<float>);
VANTOREL_REFLECT_SCALAR_(std::complex<double>);
VANTOREL_REFLECT_SCALAR_(std::string);
VANTOREL_REFLECT_SCALAR_(AnyValue);
#undef VANTOREL_REFLECT_SCALAR_

Kind IntegerKind(std::size_t size, bool is_signed);

// Optionals, lists, arrays and maps are described from a constant table; the name ("*E",
// "[]E", "[N]E", "map[K]V") and the rest are made once, in type_info.cpp.
struct ContainerDecl {
  Kind kind;
  const std::type_info* cpp;
  std::size_t size;
  ValueOps ops;
  const TypeInfo& (*elem)();
  const TypeInfo& (*key)();
  std::size_t array_len;
  const OptionalOps* optional;
  const ListOps* list;
  const MapOps* map;
};
const TypeInfo& BuildContainer(const ContainerDecl& decl);

template <class T>
  requires std::is_enum_v<T>
struct Describer<T> {
  static const TypeInfo& Get() {
    static const TypeInfo& t = []() -> const TypeInfo& {
      using U = std::underlying_type_t<T>;
      TypeBuilder b(TypeNameOf<T>::Get(), IntegerKind(sizeof(U), std::is_signed_v<U>), typeid(T), sizeof(T), OpsFor<T>());
      DetectCapabilities<T>(b);
      return b.Build();
    }();
    return t;
  }
};

// The description of a holder `O` of an optional `E` that owns its value and fills it in place
// (`has_value`, `emplace()`, `reset()`, as std::optional does); `Value` gives the address of the
// value held, null when there is none.
template <class O, class E, void* (*Value)(void*)>
struct OwningOptionalDescriber {
  static const TypeInfo& Get() {
    static constexpr OptionalOps ops{[](const void* p) { return static_cast<const O*>(p)->has_value(); },
                                     Value,
                                     [](void* p) { static_cast<O*>(p)->reset(); },
                                     [](void* p) -> void* { return &static_cast<O*>(p)->emplace(); },
                                     nullptr,
                                     true};
    static constexpr ContainerDecl decl{Kind::Optional, &typeid(O), sizeof(O), OpsFor<O>(), &TypeFn<E>, nullptr, 0, &ops,
                                        nullptr, nullptr};
    static const TypeInfo& t = BuildContainer(decl);
    return t;
  }
};

template <class E>
void* OptionalValue(void* p) {
  auto* o = static_cast<std::optional<E>*>(p);
  return o->has_value() ? &**o : nullptr;
}
template <class E>
struct Describer<std::optional<E>> : OwningOptionalDescriber<std::optional<E>, E, &OptionalValue<E>> {};

// Carving (`CarveScope`): the shared values a thread makes through the descriptions are cut
// from that thread's 2 MiB blocks instead of taking one heap block each.
extern thread_local int carving_depth;
void* CarveBytes(std::size_t bytes);  // 16-byte aligned, from the thread's current block
void ReleaseCarved(void* p) noexcept;  // one value of its block released (from any thread)
constexpr std::size_t kCarveLargest = 16 * 1024;  // larger values take their own heap block
// A 16-byte aligned block of `bytes` for a value a holder makes itself: carved while a scope is
// open on the thread and the block is small enough, else from the heap. `carved` tells which;
// the holder keeps it and hands it back to `FreeValueBlock`.
inline void* NewValueBlock(std::size_t bytes, bool& carved) {
  carved = carving_depth > 0 && bytes <= kCarveLargest;
  return carved ? CarveBytes(bytes) : ::operator new(bytes);
}
inline void FreeValueBlock(void* block, bool carved) noexcept {
  if (carved) ReleaseCarved(block);
  else ::operator delete(block);
}
// Ends a value made by `MakeShared` when its last reference goes. A type may let go of some of
// what it holds before its members are destroyed, through a function
// `VantorelReleaseFirst(T&) noexcept` found by argument-dependent lookup (a hidden friend of
// the type or of a base): a high-level model gives back its core twin first, so that the
// core's own children are released while the model's twins of them, which share them, are
// released right after, instead of the whole core tree staying alive for a second walk at
// the end; a core twin asks early for the counts its members' release will count down. What
// the function returns is kept until the destructor has run, and released last.
template <class T>
void DestroyMade(T* p) noexcept {
  if constexpr (requires(T& t) { VantorelReleaseFirst(t); }) {
    if constexpr (std::is_void_v<decltype(VantorelReleaseFirst(*p))>) {
      VantorelReleaseFirst(*p);
      p->~T();
    } else {
      auto last = VantorelReleaseFirst(*p);
      p->~T();
    }
  } else {
    p->~T();
  }
}
// The allocator of values made by `MakeShared`: carved from the thread's current block
// (`Carved`), or from the heap; either way a value's release runs `DestroyMade`.
template <class T, bool Carved>
struct MadeAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = MadeAllocator<U, Carved>;
  };
  MadeAllocator() = default;
  template <class U>
  MadeAllocator(const MadeAllocator<U, Carved>&) {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    if constexpr (Carved) return static_cast<T*>(CarveBytes(n * sizeof(T)));
    else return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if constexpr (Carved) ReleaseCarved(p);
    else std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  void destroy(U* p) noexcept {
    DestroyMade(p);
  }
  template <class U>
  bool operator==(const MadeAllocator<U, Carved>&) const {
    return true;
  }
};

// A new shared E made from `args`, with its count in one block: carved while a scope is open
// on the thread and E is small enough, else from the heap.
template <class E, class... A>
std::shared_ptr<E> MakeShared(A&&... args) {
  if (carving_depth > 0 && sizeof(E) <= kCarveLargest && alignof(E) <= 16)
    return std::allocate_shared<E>(MadeAllocator<E, true>(), std::forward<A>(args)...);
  return std::allocate_shared<E>(MadeAllocator<E, false>(), std::forward<A>(args)...);
}

// Shared references. Every std::shared_ptr<E> counts references the same way, so the counting
// is done once, out of line (type_info.cpp), on std::shared_ptr<void> values: per element type
// there are only three moves between a shared_ptr<E> and a shared_ptr<void> made in a slot
// (a moved-from shared_ptr holds nothing; its storage is reused without its destructor).
using SharedVoid = std::shared_ptr<void>;
struct SharedShape {
  void (*move_out)(void* sp, void* slot);        // makes *slot from std::move(sp)
  void (*copy_out)(const void* sp, void* slot);  // makes *slot from sp: one more reference
  void (*move_in)(void* sp, void* slot);         // remakes sp (holding nothing) from std::move(*slot)
};
void SharedReset(const SharedShape& shape, void* sp);
void SharedAssign(const SharedShape& shape, void* to, const void* from);
void SharedAdopt(const SharedShape& shape, void* sp, void* elem, void (*destroy)(void*));
void SharedFree(const SharedShape& shape, void* sp);

template <class E>
struct SharedOps {
  using P = std::shared_ptr<E>;
  static void MoveOut(void* sp, void* slot) { ::new (slot) SharedVoid(std::move(*static_cast<P*>(sp))); }
  static void CopyOut(const void* sp, void* slot) { ::new (slot) SharedVoid(*static_cast<const P*>(sp)); }
  static void MoveIn(void* sp, void* slot) {
    SharedVoid& v = *static_cast<SharedVoid*>(slot);
    E* e = static_cast<E*>(v.get());
    ::new (sp) P(std::move(v), e);
  }
  static constexpr SharedShape kShape{&MoveOut, &CopyOut, &MoveIn};
  static void Reset(void* p) { SharedReset(kShape, p); }
  static void Assign(void* to, const void* from) { SharedAssign(kShape, to, from); }
  static void Adopt(void* p, void* e) { SharedAdopt(kShape, p, e, &Destroy<E>); }
  // One allocation for the element and its reference count (adopting a separately made
  // element would take a second block per value).
  static void* Emplace(void* p) {
    P made = MakeShared<E>();
    E* e = made.get();
    *static_cast<P*>(p) = std::move(made);
    return e;
  }
  static void Free(void* p) { SharedFree(kShape, p); }
};

template <class E>
struct Describer<std::shared_ptr<E>> {
  static const TypeInfo& Get() {
    using P = std::shared_ptr<E>;
    using S = SharedOps<E>;
    static constexpr OptionalOps ops{
        [](const void* p) { return static_cast<const P*>(p)->get() != nullptr; },
        [](void* p) -> void* { return static_cast<P*>(p)->get(); },
        &S::Reset,
        &S::Emplace,
        &S::Adopt,
        true,
        true};
    static constexpr ContainerDecl decl{Kind::Optional, &typeid(P), sizeof(P),
                                        ValueOps{&Make<P>, &S::Free, nullptr, &S::Assign, nullptr},
                                        &TypeFn<E>, nullptr, 0, &ops, nullptr, nullptr};
    static const TypeInfo& t = BuildContainer(decl);
    return t;
  }
};

template <class E>
struct Describer<E*> {
  static const TypeInfo& Get() {
    using P = E*;
    static constexpr OptionalOps ops{
        [](const void* p) { return *static_cast<const P*>(p) != nullptr; },
        [](void* p) -> void* { return const_cast<std::remove_cv_t<E>*>(*static_cast<P*>(p)); },
        [](void* p) { *static_cast<P*>(p) = nullptr; },
        [](void*) -> void* { return nullptr; },  // a borrowed pointer cannot own a new element
        nullptr,
        false};
    static constexpr ContainerDecl decl{Kind::Optional, &typeid(P), sizeof(P), OpsFor<P>(), &TypeFn<std::remove_cv_t<E>>,
                                        nullptr, 0, &ops, nullptr, nullptr};
    static const TypeInfo& t = BuildContainer(decl);
    return t;
  }
};

template <class E, class A>
struct Describer<std::vector<E, A>> {
  static const TypeInfo& Get() {
    using L = std::vector<E, A>;
    static constexpr ListOps ops{
        [](const void* p) { return static_cast<const L*>(p)->size(); },
        [](void* p, std::size_t i) -> void* { return &(*static_cast<L*>(p))[i]; },
        [](void* p, std::size_t n) { static_cast<L*>(p)->resize(n); }};
    static constexpr ContainerDecl decl{Kind::List, &typeid(L), sizeof(L), OpsFor<L>(), &TypeFn<E>, nullptr, 0, nullptr, &ops, nullptr};
    static const TypeInfo& t = BuildContainer(decl);
    return t;
  }
};

template <class E, std::size_t N>
struct Describer<std::array<E, N>> {
  static const TypeInfo& Get() {
    using L = std::array<E, N>;
    static constexpr ListOps ops{[](const void*) { return N; },
                             [](void* p, std::size_t i) -> void* { return &(*static_cast<L*>(p))[i]; },
                             [](void*, std::size_t) {}};
    static constexpr ContainerDecl decl{Kind::Array, &typeid(L), sizeof(L), OpsFor<L>(), &TypeFn<E>, nullptr, N, nullptr, &ops, nullptr};
    static const TypeInfo& t = BuildContainer(decl);
    return t;
  }
};

template <class M>
struct MapOpsOf {
  using K = typename M::key_type;
  static constexpr MapOps ops{
      [](const void* p) { return static_cast<const M*>(p)->size(); },
      [](void* p, const void* k) -> void* {
        auto& m = *static_cast<M*>(p);
        auto it = m.find(*static_cast<const K*>(k));
        return it == m.end() ? nullptr : &it->second;
      },
      [](void* p, const void* k) -> void* { return &(*static_cast<M*>(p))[*static_cast<const K*>(k)]; },
      [](void* p, const void* k) { return static_cast<M*>(p)->erase(*static_cast<const K*>(k)) > 0; },
      [](void* p) { static_cast<M*>(p)->clear(); },
      [](void* p, void* ctx, bool (*fn)(void*, const void*, void*)) {
        for (auto& [k, v] : *static_cast<M*>(p))
          if (!fn(ctx, &k, &v)) return;
      }};
};
template <class M>
constexpr const MapOps* MapOpsFor() {
  return &MapOpsOf<M>::ops;
}

template <class K, class V, class C, class A>
struct Describer<std::map<K, V, C, A>> {
  static const TypeInfo& Get() {
    using M = std::map<K, V, C, A>;
    static constexpr ContainerDecl decl{Kind::Map, &typeid(M), sizeof(M), OpsFor<M>(), &TypeFn<V>, &TypeFn<K>, 0, nullptr, nullptr, MapOpsFor<M>()};
    static const TypeInfo& t = BuildContainer(decl);
    return t;
  }
};

template <class K, class V, class H, class E, class A>
struct Describer<std::unordered_map<K, V, H, E, A>> {
  static const TypeInfo& Get() {
    using M = std::unordered_map<K, V, H, E, A>;
    static constexpr ContainerDecl decl{Kind::Map, &typeid(M), sizeof(M), OpsFor<M>(), &TypeFn<V>, &TypeFn<K>, 0, nullptr, nullptr, MapOpsFor<M>()};
    static const TypeInfo& t = BuildContainer(decl);
    return t;
  }
};

std::string FormatRecordValue(AnyRef ref);
}  // namespace detail

template <class T>
const TypeInfo& TypeOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (requires(const U* p) { VantorelTypeOf(p); }) return VantorelTypeOf(static_cast<const U*>(nullptr));
  else return detail::Describer<U>::Get();
}

// Base of named text types: a distinct type holding one text.
template <class Derived>
class NamedText {
 public:
  using VantorelNamedText = Derived;
  NamedText() = default;
  NamedText(std::string v) : value_(std::move(v)) {}            // NOLINT: texts convert in
  NamedText(std::string_view v) : value_(v) {}                  // NOLINT
  NamedText(const char* v) : value_(v) {}                       // NOLINT
  const std::string& str() const { return value_; }
  std::string& text() { return value_; }
  operator std::string_view() const { return value_; }  // NOLINT: reads as text
  std::string String() const { return value_; }
  bool empty() const { return value_.empty(); }
  friend bool operator==(const NamedText& a, const NamedText& b) { return a.value_ == b.value_; }
  friend auto operator<=>(const NamedText& a, const NamedText& b) { return a.value_ <=> b.value_; }

 private:
  std::string value_;
};

}  // namespace support::reflect

template <class D>
  requires std::is_base_of_v<support::reflect::NamedText<D>, D>
struct std::hash<D> {
  std::size_t operator()(const D& v) const noexcept { return std::hash<std::string>()(v.str()); }
};

// Declares the description of a record T (in T's namespace, after T, usually in its header).
#define VANTOREL_DECLARE(T)                                     \
  const ::support::reflect::TypeInfo& VantorelTypeOf(const T*); \
  std::string VantorelTypeName(const T*);                       \
  ::support::FormatArg VantorelFormatArg(const T&)

// Defines the description of record T named NAME (in T's namespace, in one .cpp file; it
// declares T as well, so a record used in one file needs no VANTOREL_DECLARE). The remaining
// arguments are VANTOREL_BASE / VANTOREL_FIELD / VANTOREL_EMBED in declared order, bases
// first as C++ lays them out; every member that holds state must be named (values are copied
// field by field, and a member left out is reported when the record is first described).
//
// Field offsets are read with offsetof, which GCC and Clang evaluate at compile time for
// every record without virtual bases; the standard only guarantees it for standard-layout
// types (a record with a base and members of its own is not one), hence the local
// suppression of -Winvalid-offsetof around the table.
#define VANTOREL_RECORD(T, NAME, ...)                                                                                 \
  VANTOREL_DECLARE(T);                                                                                                \
  [[gnu::noinline]] const ::support::reflect::TypeInfo& VantorelTypeOf(const T*) {                                    \
    using VantorelSelf_ [[maybe_unused]] = T;                                                                         \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                           \
    static constexpr ::support::reflect::detail::FieldDecl kFields[] = {                                              \
        ::support::reflect::detail::FieldDecl{} __VA_OPT__(, ) __VA_ARGS__};                                          \
    _Pragma("GCC diagnostic pop")                                                                                     \
    static const ::support::reflect::TypeInfo& t = ::support::reflect::detail::DescribeRecord<T>(                     \
        NAME, std::span<const ::support::reflect::detail::FieldDecl>(kFields + 1, std::size(kFields) - 1));           \
    return t;                                                                                                         \
  }                                                                                                                   \
  [[maybe_unused]] std::string VantorelTypeName(const T* p) {                                                         \
    return ::support::reflect::detail::NameOf(VantorelTypeOf(p));                                                     \
  }                                                                                                                   \
  [[maybe_unused]] ::support::FormatArg VantorelFormatArg(const T& v) {                                               \
    return ::support::reflect::VantorelFormatArg(::support::reflect::AnyRef(const_cast<T*>(&v), VantorelTypeOf(&v))); \
  }                                                                                                                   \
  static_assert(true, "")

// Defines the descriptions of a class template's instances, in the header after the template
// (in its namespace). PARAMS is the template head and T the instance, both in parentheses;
// NAME is an expression giving the name, usually with GenericName:
//
//   template <class T>
//   struct Node {
//     std::string Key;
//     T Value;
//     bool Present = false;
//   };
//   VANTOREL_TEMPLATE_RECORD((template <class T>), (Node<T>),
//       support::reflect::GenericName("marshaller.Node", {&support::reflect::TypeOf<T>()}),
//       VANTOREL_FIELD(Key, ""), VANTOREL_FIELD(Value, ""), VANTOREL_FIELD(Present, ""));
//
//   support::Sprintf("%T", Node<std::string>{});   // "marshaller.Node[string]"
#define VANTOREL_TEMPLATE_RECORD(PARAMS, T, NAME, ...)                                                        \
  VANTOREL_UNPAREN_ PARAMS[[gnu::noinline]] const ::support::reflect::TypeInfo& VantorelTypeOf(               \
      const VANTOREL_UNPAREN_ T*) {                                                                           \
    using VantorelSelf_ [[maybe_unused]] = VANTOREL_UNPAREN_ T;                                               \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                   \
    static constexpr ::support::reflect::detail::FieldDecl kFields[] = {                                      \
        ::support::reflect::detail::FieldDecl{} __VA_OPT__(, ) __VA_ARGS__};                                  \
    _Pragma("GCC diagnostic pop")                                                                             \
    static const ::support::reflect::TypeInfo& t = ::support::reflect::detail::DescribeRecord<VantorelSelf_>( \
        NAME, std::span<const ::support::reflect::detail::FieldDecl>(kFields + 1, std::size(kFields) - 1));   \
    return t;                                                                                                 \
  }                                                                                                           \
  VANTOREL_UNPAREN_ PARAMS std::string VantorelTypeName(const VANTOREL_UNPAREN_ T* p) {                       \
    return ::support::reflect::detail::NameOf(VantorelTypeOf(p));                                             \
  }                                                                                                           \
  VANTOREL_UNPAREN_ PARAMS ::support::FormatArg VantorelFormatArg(const VANTOREL_UNPAREN_ T& v) {             \
    return ::support::reflect::VantorelFormatArg(                                                             \
        ::support::reflect::AnyRef(const_cast<VANTOREL_UNPAREN_ T*>(&v), VantorelTypeOf(&v)));                \
  }                                                                                                           \
  static_assert(true, "")
#define VANTOREL_UNPAREN_(...) __VA_ARGS__

// A field of the record: member name and annotation text.
#define VANTOREL_FIELD(M, TAGS) VANTOREL_FIELD_(M, TAGS, false)
// A member that embeds a record (a field named after its type, looked into by generic code).
#define VANTOREL_EMBED(M, TAGS) VANTOREL_FIELD_(M, TAGS, true)
// A base class as an embedded field (named after the base type).
#define VANTOREL_BASE(B, TAGS) ::support::reflect::detail::BaseField<VantorelSelf_, B>(#B, TAGS)

#define VANTOREL_FIELD_(M, TAGS, EMBEDDED)                                                         \
  ::support::reflect::detail::FieldDecl {                                                          \
    #M, TAGS, EMBEDDED, false, &::support::reflect::detail::TypeFn<decltype(VantorelSelf_::M)>,    \
        offsetof(VantorelSelf_, M), sizeof(VantorelSelf_::M), alignof(decltype(VantorelSelf_::M)), \
        nullptr                                                                                    \
  }

// Declares T (in T's namespace, after T) an opaque value: described as a record without
// fields, named NAME, that generic code carries along but never looks into. Copying,
// assigning, resetting and comparing it (where it has operator==) use T's own operations, so a
// record holding one, copied through its description, copies it as C++ does. For members whose
// state is no document data and cannot be described field by field: a shared handle to a
// cache, an atomic slot.
//
//   class CacheSlot {                  // default-constructible and copyable
//    public:
//     CacheSlot(const CacheSlot& other) : map_(other.map_.load()) {}  // copies share the map
//     ...
//    private:
//     std::atomic<std::shared_ptr<Map>> map_;
//   };
//   VANTOREL_OPAQUE(CacheSlot, "pkg.cacheSlot");
#define VANTOREL_OPAQUE(T, NAME)                                                                        \
  [[maybe_unused]] inline void VantorelOpaque(const T*) {}                                             \
  inline const ::support::reflect::TypeInfo& VantorelTypeOf(const T*) {                               \
    static const ::support::reflect::TypeInfo& t = ::support::reflect::detail::DescribeOpaque<T>(NAME); \
    return t;                                                                                          \
  }                                                                                                    \
  inline std::string VantorelTypeName(const T* p) { return VantorelTypeOf(p).Name(); }                 \
  static_assert(true, "")

// Defines a named text type: a distinct C++ type of kind string, named NAME for %T.
#define VANTOREL_TEXT(T, NAME)                                                                        \
  struct T : ::support::reflect::NamedText<T> {                                                       \
    using NamedText::NamedText;                                                                       \
  };                                                                                                  \
  inline const ::support::reflect::TypeInfo& VantorelTypeOf(const T*) {                               \
    static const ::support::reflect::TypeInfo& t = ::support::reflect::detail::DescribeText<T>(NAME); \
    return t;                                                                                         \
  }                                                                                                   \
  inline std::string VantorelTypeName(const T* p) { return VantorelTypeOf(p).Name(); }                \
  static_assert(true, "")
