// Descriptions: annotations, the builder, records and the built-in scalar types.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <ext/atomicity.h>
#include <mutex>
#include <new>

#include "support/heap.h"
#include "support/reflect/reflect.h"

namespace support::reflect {

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::Invalid: return "invalid";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Int8: return "int8";
    case Kind::Int16: return "int16";
    case Kind::Int64: return "int64";
    case Kind::Uint: return "uint";
    case Kind::Uint8: return "uint8";
    case Kind::Uint16: return "uint16";
    case Kind::Uint64: return "uint64";
    case Kind::Float32: return "float32";
    case Kind::Float64: return "float64";
    case Kind::Complex64: return "complex64";
    case Kind::Complex128: return "complex128";
    case Kind::String: return "string";
    case Kind::Record: return "struct";
    case Kind::Optional: return "ptr";
    case Kind::Map: return "map";
    case Kind::List: return "slice";
    case Kind::Array: return "array";
    case Kind::Any: return "interface";
  }
  return "invalid";
}

bool IsSignedInt(Kind k) { return k == Kind::Int || k == Kind::Int8 || k == Kind::Int16 || k == Kind::Int64; }
bool IsUnsignedInt(Kind k) { return k == Kind::Uint || k == Kind::Uint8 || k == Kind::Uint16 || k == Kind::Uint64; }
bool IsFloat(Kind k) { return k == Kind::Float32 || k == Kind::Float64; }
bool IsComplex(Kind k) { return k == Kind::Complex64 || k == Kind::Complex128; }

// Tag text: space-separated `key:"value"` or `key:value` pairs; a quoted value may hold
// blanks and \" escapes. A malformed rest of the text is ignored, as a declaration typo should
// not make a record unusable.
Annotations::Annotations(std::string_view text) : text_(text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && text[i] == ' ') ++i;
    std::size_t k = i;
    while (i < n && text[i] != ':' && text[i] != ' ') ++i;
    if (i >= n || text[i] != ':' || i == k) break;
    std::string key(text.substr(k, i - k));
    ++i;
    std::string value;
    if (i < n && text[i] == '"') {
      ++i;
      while (i < n && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < n) ++i;
        value.push_back(text[i++]);
      }
      if (i < n) ++i;  // closing quote
    } else {
      std::size_t v = i;
      while (i < n && text[i] != ' ') ++i;
      value.assign(text.substr(v, i - v));
    }
    entries_.emplace_back(std::move(key), std::move(value));
  }
}

std::optional<std::string_view> Annotations::Lookup(std::string_view key) const {
  for (const auto& [k, v] : entries_)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

std::string_view Annotations::Get(std::string_view key) const { return Lookup(key).value_or(std::string_view()); }

const FieldInfo* TypeInfo::FieldByName(std::string_view name) const {
  auto it = std::lower_bound(by_name_.begin(), by_name_.end(), name,
                             [](const auto& e, std::string_view n) { return e.first < n; });
  if (it == by_name_.end() || it->first != name) return nullptr;
  return &fields_[it->second];
}

const void* TypeInfo::FindCapability(const CapabilityInfo& capability, bool by_reference) const {
  if (kind_ == reflect::Kind::Optional) {
    // A reference offers what its element offers through a reference.
    const TypeInfo* e = Elem();
    return e ? e->FindCapability(capability, true) : nullptr;
  }
  for (const auto& c : capabilities_)
    if (c.capability == &capability && (by_reference || c.by_value)) return c.ops;
  return nullptr;
}

std::vector<std::string_view> TypeInfo::CapabilityNames() const {
  if (kind_ == reflect::Kind::Optional) return Elem() ? Elem()->CapabilityNames() : std::vector<std::string_view>{};
  std::vector<std::string_view> out;
  for (const auto& c : capabilities_) out.push_back(c.capability->name);
  return out;
}

namespace {
// Every description ever built; they live until the process ends.
std::mutex& InternMutex() {
  static std::mutex m;
  return m;
}
std::deque<std::unique_ptr<TypeInfo>>& Interned() {
  static auto* all = new std::deque<std::unique_ptr<TypeInfo>>();
  return *all;
}
}  // namespace

TypeBuilder::TypeBuilder(std::string name, Kind kind, const std::type_info& cpp, std::size_t size, detail::ValueOps ops)
    : t_(new TypeInfo()) {
  t_->name_ = std::move(name);
  t_->kind_ = kind;
  t_->cpp_ = &cpp;
  t_->size_ = size;
  t_->ops_ = ops;
}

TypeBuilder& TypeBuilder::Capability(const CapabilityInfo& cap, const void* ops, bool by_value) {
  for (auto& c : t_->capabilities_) {
    if (c.capability == &cap) {  // listed twice (by a base and by the record): one entry
      c.by_value = c.by_value || by_value;
      return *this;
    }
  }
  t_->capabilities_.push_back({&cap, ops, by_value});
  return *this;
}

TypeBuilder& TypeBuilder::Field(std::string name, const TypeInfo& (*type)(), std::string_view tags, bool embedded,
                                std::ptrdiff_t offset) {
  FieldInfo f;
  f.exported_ = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
  f.name_ = std::move(name);
  f.index_ = t_->fields_.size();
  f.embedded_ = embedded;
  f.type_ = type;
  f.tags_ = Annotations(tags);
  f.offset_ = offset;
  t_->fields_.push_back(std::move(f));
  return *this;
}

TypeBuilder& TypeBuilder::Zero(const void* zero) {
  t_->zero_ = zero;
  return *this;
}

const TypeInfo& TypeBuilder::Build() {
  if (!t_->zero_) t_->zero_ = t_->ops_.make();
  auto& by_name = t_->by_name_;
  for (std::uint32_t i = 0; i < t_->fields_.size(); ++i) by_name.emplace_back(t_->fields_[i].Name(), i);
  // Stable: with a name declared twice, the first field wins.
  std::stable_sort(by_name.begin(), by_name.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const TypeInfo* out = t_.get();
  std::lock_guard<std::mutex> lock(InternMutex());
  Interned().push_back(std::move(t_));
  return *out;
}

std::string GenericName(std::string_view base, std::initializer_list<const TypeInfo*> args) {
  std::string out(base);
  out += '[';
  bool first = true;
  for (const TypeInfo* a : args) {
    if (!first) out += ", ";
    first = false;
    out += a ? a->Name() : std::string("<nil>");
  }
  out += ']';
  return out;
}

namespace detail {

// "marshaller::Model<core::Info>" names the field "Model".
std::string BaseName(std::string_view spelled) {
  std::string_view name = spelled.substr(0, spelled.find('<'));
  if (auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

namespace {
std::size_t AlignUp(std::size_t n, std::size_t align) { return align <= 1 ? n : (n + align - 1) / align * align; }

// Records are copied field by field, so a member left out of the declaration would silently
// not be copied. Members the declaration does not name leave bytes that no field and no
// padding explains; that fault is reported at once, the first time the record is described.
void CheckCoverage(std::string_view name, const RecordShape& shape, std::span<const FieldDecl> fields,
                   const std::vector<std::ptrdiff_t>& offsets) {
  std::vector<std::size_t> order(fields.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::size_t end = shape.polymorphic ? sizeof(void*) : 0;
  auto fail = [&](std::size_t from, std::size_t to) {
    std::fprintf(stderr,
                 "reflect: record %.*s leaves bytes %zu to %zu of %zu undeclared: every member must be named with "
                 "VANTOREL_FIELD, VANTOREL_EMBED or VANTOREL_BASE\n",
                 static_cast<int>(name.size()), name.data(), from, to, shape.size);
    std::abort();
  };
  for (std::size_t i : order) {
    const auto offset = static_cast<std::size_t>(offsets[i]);
    if (AlignUp(end, fields[i].align) < offset) fail(end, offset);
    end = std::max(end, offset + fields[i].size);
  }
  if (AlignUp(end, shape.align) < shape.size && !(shape.empty && fields.empty())) fail(end, shape.size);
}
}  // namespace

// The slot a shared_ptr<void> is made in while its reference is moved about.
struct Slot {
  alignas(SharedVoid) unsigned char bytes[sizeof(SharedVoid)];
  SharedVoid* get() { return std::launder(reinterpret_cast<SharedVoid*>(bytes)); }
};

void SharedReset(const SharedShape& shape, void* sp) {
  Slot old;
  shape.move_out(sp, old.bytes);  // sp holds nothing now
  std::destroy_at(old.get());
}

void SharedAssign(const SharedShape& shape, void* to, const void* from) {
  Slot old, copy;
  shape.copy_out(from, copy.bytes);  // first: `from` may live inside what `to` holds
  shape.move_out(to, old.bytes);
  shape.move_in(to, copy.bytes);
  std::destroy_at(copy.get());
  std::destroy_at(old.get());
}

// Carving blocks: a header (the count of values still carved from the block, plus one while
// the thread still carves from it) and the values, cut in order. Blocks are aligned to their
// size, so a value's block is found from its address. The count is changed the way the values'
// own reference counts are: atomically once the process has a second thread, plainly before,
// so that carving and releasing a value cost no locked instruction in a single-threaded run.
namespace {
constexpr std::size_t kCarveBlock = kLargeBlock;
struct CarveBlock {
  _Atomic_word live = 1;  // at most one value per 16 bytes of the block: fits
  std::size_t used = 0;
};
constexpr std::size_t kCarveHeader = (sizeof(CarveBlock) + 15) & ~std::size_t{15};
thread_local CarveBlock* carving_block = nullptr;
// Whether the thread's outermost scope has filled a block and moved on to the next.
thread_local bool filled_block = false;
// Carving blocks are the process's large blocks (support/heap.h). Those whose values are all
// released are first kept by the thread that released them for its next carving, so that a
// run of small loads takes and gives back no block through the process's shared list; the
// rest go to that list. The thread's own go there when it ends, with the block it was carving
// from; a block released after that (during the thread's own teardown) goes straight back.
struct SpareBlocks {
  static constexpr int kKept = 8;
  CarveBlock* blocks[kKept] = {};
  int count = 0;
  bool closed = false;
  ~SpareBlocks();
};
thread_local SpareBlocks spare_blocks;
void Drop(CarveBlock* b) noexcept {
  if (__gnu_cxx::__exchange_and_add_dispatch(&b->live, -1) == 1) {
    b->~CarveBlock();
    SpareBlocks& spare = spare_blocks;
    if (!spare.closed && spare.count < SpareBlocks::kKept) spare.blocks[spare.count++] = b;
    else GiveLargeBlock(b);
  }
}
SpareBlocks::~SpareBlocks() {
  closed = true;
  if (CarveBlock* b = carving_block) {
    carving_block = nullptr;
    Drop(b);
  }
  while (count > 0) GiveLargeBlock(blocks[--count]);
}
void* TakeBlock() {
  SpareBlocks& spare = spare_blocks;
  if (spare.count > 0) return spare.blocks[--spare.count];
  return TakeLargeBlock();
}
}  // namespace

thread_local int carving_depth = 0;

void* CarveBytes(std::size_t bytes) {
  bytes = (bytes + 15) & ~std::size_t{15};
  if (bytes > kCarveBlock - kCarveHeader) throw std::bad_alloc();  // callers carve small values only
  CarveBlock* b = carving_block;
  if (!b || b->used + bytes > kCarveBlock) {
    void* mem = TakeBlock();
    if (!mem) throw std::bad_alloc();
    auto* fresh = ::new (mem) CarveBlock();
    fresh->used = kCarveHeader;
    if (b) {
      Drop(b);
      filled_block = true;
    }
    carving_block = b = fresh;
  }
  void* p = reinterpret_cast<unsigned char*>(b) + b->used;
  b->used += bytes;
  __gnu_cxx::__atomic_add_dispatch(&b->live, 1);
  return p;
}

// The members of carved values (texts, lists, tables) go back to the heap in batches
// (support/heap.h), not all at once when a carving block is freed.
void ReleaseCarved(void* p) noexcept {
  Drop(reinterpret_cast<CarveBlock*>(reinterpret_cast<std::uintptr_t>(p) & ~(kCarveBlock - 1)));
  CountReleased();
}

void SharedAdopt(const SharedShape& shape, void* sp, void* elem, void (*destroy)(void*)) {
  Slot old, fresh;
  ::new (fresh.bytes) SharedVoid(elem, destroy);
  shape.move_out(sp, old.bytes);
  shape.move_in(sp, fresh.bytes);
  std::destroy_at(fresh.get());
  std::destroy_at(old.get());
}

void SharedFree(const SharedShape& shape, void* sp) {
  Slot old;
  shape.move_out(sp, old.bytes);
  ::operator delete(sp);  // made by `new std::shared_ptr<E>()`, holding nothing now
  std::destroy_at(old.get());
}

std::string NameOf(const TypeInfo& type) { return type.Name(); }

const TypeInfo& BuildRecord(std::string_view name, const RecordShape& shape, std::span<const FieldDecl> fields) {
  TypeBuilder builder(std::string(name), Kind::Record, *shape.cpp, shape.size, shape.ops);
  if (shape.detect) shape.detect(builder);
  for (const FieldDecl& f : fields)
    if (f.detect) f.detect(builder);
  // The record's zero value: kept for resetting, and the object bases are measured on.
  void* zero = shape.ops.make();
  std::vector<std::ptrdiff_t> offsets;
  offsets.reserve(fields.size());
  for (const FieldDecl& f : fields) {
    offsets.push_back(f.base_offset ? f.base_offset(zero) : f.offset);
    builder.Field(f.base ? BaseName(f.name) : std::string(f.name), f.type, f.tags ? f.tags : "", f.embedded,
                  offsets.back());
  }
  CheckCoverage(name, shape, fields, offsets);
  return builder.Zero(zero).Build();
}

const TypeInfo& BuildContainer(const ContainerDecl& d) {
  std::string name;
  switch (d.kind) {
    case Kind::Optional: name = "*" + d.elem().Name(); break;
    case Kind::List: name = "[]" + d.elem().Name(); break;
    case Kind::Array: name = "[" + std::to_string(d.array_len) + "]" + d.elem().Name(); break;
    case Kind::Map: name = "map[" + d.key().Name() + "]" + d.elem().Name(); break;
    default: break;
  }
  TypeBuilder b(std::move(name), d.kind, *d.cpp, d.size, d.ops);
  b.Elem(d.elem).ArrayLen(d.array_len);
  if (d.key) b.Key(d.key);
  if (d.optional) b.Optional(d.optional);
  if (d.list) b.List(d.list);
  if (d.map) b.Map(d.map);
  return b.Build();
}

Kind IntegerKind(std::size_t size, bool is_signed) {
  switch (size) {
    case 1: return is_signed ? Kind::Int8 : Kind::Uint8;
    case 2: return is_signed ? Kind::Int16 : Kind::Uint16;
    case 4: return is_signed ? Kind::Int : Kind::Uint;
    default: return is_signed ? Kind::Int64 : Kind::Uint64;
  }
}

namespace {
template <class T>
const TypeInfo& Scalar(Kind kind) {
  static const TypeInfo& t = TypeBuilder(TypeNameOf<T>::Get(), kind, typeid(T), sizeof(T), OpsFor<T>()).Build();
  return t;
}
}  // namespace

const TypeInfo& Describer<bool>::Get() { return Scalar<bool>(Kind::Bool); }
const TypeInfo& Describer<int>::Get() { return Scalar<int>(Kind::Int); }
const TypeInfo& Describer<std::int8_t>::Get() { return Scalar<std::int8_t>(Kind::Int8); }
const TypeInfo& Describer<std::int16_t>::Get() { return Scalar<std::int16_t>(Kind::Int16); }
const TypeInfo& Describer<long>::Get() { return Scalar<long>(Kind::Int64); }
// `long long` is the documents' word-size integer, named "int" as their messages name it;
// `long` (std::int64_t) is the explicit 64-bit integer, "int64".
const TypeInfo& Describer<long long>::Get() {
  static const TypeInfo& t =
      TypeBuilder("int", Kind::Int64, typeid(long long), sizeof(long long), OpsFor<long long>()).Build();
  return t;
}
const TypeInfo& Describer<unsigned>::Get() { return Scalar<unsigned>(Kind::Uint); }
const TypeInfo& Describer<std::uint8_t>::Get() { return Scalar<std::uint8_t>(Kind::Uint8); }
const TypeInfo& Describer<std::uint16_t>::Get() { return Scalar<std::uint16_t>(Kind::Uint16); }
const TypeInfo& Describer<unsigned long>::Get() { return Scalar<unsigned long>(Kind::Uint64); }
const TypeInfo& Describer<unsigned long long>::Get() { return Scalar<unsigned long long>(Kind::Uint64); }
const TypeInfo& Describer<float>::Get() { return Scalar<float>(Kind::Float32); }
const TypeInfo& Describer<double>::Get() { return Scalar<double>(Kind::Float64); }

const TypeInfo& Describer<std::complex<float>>::Get() {
  static const TypeInfo& t =
      TypeBuilder("complex64", Kind::Complex64, typeid(std::complex<float>), sizeof(std::complex<float>),
                  OpsFor<std::complex<float>>())
          .Build();
  return t;
}
const TypeInfo& Describer<std::complex<double>>::Get() {
  static const TypeInfo& t =
      TypeBuilder("complex128", Kind::Complex128, typeid(std::complex<double>), sizeof(std::complex<double>),
                  OpsFor<std::complex<double>>())
          .Build();
  return t;
}
const TypeInfo& Describer<std::string>::Get() {
  static const TextOps text{[](const void* p) -> std::string_view { return *static_cast<const std::string*>(p); },
                            [](void* p, std::string_view v) { static_cast<std::string*>(p)->assign(v); }};
  static const TypeInfo& t =
      TypeBuilder("string", Kind::String, typeid(std::string), sizeof(std::string), OpsFor<std::string>())
          .Text(&text)
          .Build();
  return t;
}
const TypeInfo& Describer<AnyValue>::Get() {
  static const TypeInfo& t =
      TypeBuilder("interface {}", Kind::Any, typeid(AnyValue), sizeof(AnyValue), OpsFor<AnyValue>()).Build();
  return t;
}

}  // namespace detail

// A scope that carved little leaves its block to the thread's next scope, so that many short
// scopes whose values live on (one per reference target a resolution reads, say) share blocks
// instead of each starting a fresh 2 MiB block and leaving most of it unused. A scope that
// filled blocks (the load of a document) lets its last block go, as it lets the full ones go,
// so that the next large carving starts a block of its own. A kept block whose values have all
// been released by the time a scope opens is carved again from its start.
CarveScope::CarveScope() noexcept {
  if (detail::carving_depth++ != 0) return;
  detail::filled_block = false;
  if (detail::CarveBlock* b = detail::carving_block; b && __atomic_load_n(&b->live, __ATOMIC_ACQUIRE) == 1)
    b->used = detail::kCarveHeader;  // only the thread's own hold is left
}

CarveScope::~CarveScope() {
  if (--detail::carving_depth == 0 && detail::filled_block && detail::carving_block) {
    detail::Drop(detail::carving_block);
    detail::carving_block = nullptr;
  }
}
}  // namespace support::reflect
