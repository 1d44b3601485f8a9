// Value handles: AnyRef, AnyValue, deep equality, printing and the registry.
#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "support/reflect/reflect.h"

namespace support::reflect {

namespace {

// The type's size picks the width, and the conversion on return extends the sign, so a single byte
// 0xFF reads as -1. Copying the bytes avoids naming the exact C++ integer type behind p. Sizes
// other than 1, 2 and 4 are read as 8 bytes.
std::int64_t ReadSigned(const void* p, std::size_t size) {
  switch (size) {
    case 1: { std::int8_t v; std::memcpy(&v, p, 1); return v; }
    case 2: { std::int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { std::int32_t v; std::memcpy(&v, p, 4); return v; }
    default: { std::int64_t v; std::memcpy(&v, p, 8); return v; }
  }
}
// Same scheme as ReadSigned, but widening fills with zeros: a single byte 0xFF reads as 255.
std::uint64_t ReadUnsigned(const void* p, std::size_t size) {
  switch (size) {
    case 1: { std::uint8_t v; std::memcpy(&v, p, 1); return v; }
    case 2: { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: { std::uint64_t v; std::memcpy(&v, p, 8); return v; }
  }
}
void WriteBytes(void* p, const void* v, std::size_t size) { std::memcpy(p, v, size); }

// Validity is tested first because an invalid handle has no type whose name could go into the
// message.
Error KindError(const char* op, const AnyRef& r) {
  if (!r.Valid()) return Errorf("reflect: %s on an invalid value", op);
  return Errorf("reflect: %s on a value of type %s (kind %s)", op, r.Type().Name(), KindName(r.Kind()));
}

// to_chars without a precision gives the shortest text that reads back to the same value, so the
// narrowing matters: a float 0.1 prints as 0.1, while its widened double would print as
// 0.10000000149011612. The end comes from res.ptr because to_chars writes no terminator.
std::string FloatText(double v, bool single) {
  char buf[64];
  auto res = single ? std::to_chars(buf, buf + sizeof(buf), static_cast<float>(v)) : std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, res.ptr);
}

}  // namespace

bool AnyRef::Bool() const {
  if (Kind() != reflect::Kind::Bool) return false;
  return *static_cast<const bool*>(p_);
}

// A result of 0 is also the answer for a kind that is not a signed integer, unsigned ones
// included. Callers that must tell the two apart check Kind() first.
std::int64_t AnyRef::Int() const {
  if (IsSignedInt(Kind())) return ReadSigned(p_, t_->Size());
  return 0;
}

std::uint64_t AnyRef::Uint() const {
  if (IsUnsignedInt(Kind())) return ReadUnsigned(p_, t_->Size());
  return 0;
}

double AnyRef::Float() const {
  switch (Kind()) {
    case reflect::Kind::Float32: return *static_cast<const float*>(p_);
    case reflect::Kind::Float64: return *static_cast<const double*>(p_);
    default: return 0;
  }
}

std::complex<double> AnyRef::Complex() const {
  switch (Kind()) {
    case reflect::Kind::Complex64: return std::complex<double>(*static_cast<const std::complex<float>*>(p_));
    case reflect::Kind::Complex128: return *static_cast<const std::complex<double>*>(p_);
    default: return {};
  }
}

// An empty view means either an empty string or a value that is not a string.
std::string_view AnyRef::Text() const {
  if (Kind() != reflect::Kind::String) return {};
  return t_->text_ops()->get(p_);
}

// The const on the setters covers the handle, not the value: the write goes through p_ into the
// storage the handle refers to. A wrong kind gives an error and leaves that storage untouched.
Error AnyRef::SetBool(bool v) const {
  if (Kind() != reflect::Kind::Bool) return KindError("SetBool", *this);
  *static_cast<bool*>(p_) = v;
  return {};
}

Error AnyRef::SetInt(std::int64_t v) const {
  if (!IsSignedInt(Kind())) return KindError("SetInt", *this);
  const std::size_t size = t_->Size();
  if (size < 8) {
    // For size 1 this is (1 << 7) - 1 = 127, so -128 to 127 is accepted. Eight-byte types skip the
    // test because each int64 fits. The test comes before the write, so an overflow leaves the old
    // value in place.
    const std::int64_t max = (std::int64_t{1} << (size * 8 - 1)) - 1;
    if (v > max || v < -max - 1) return Errorf("reflect: %d overflows %s", v, t_->Name());
  }
  switch (size) {
    case 1: { auto x = static_cast<std::int8_t>(v); WriteBytes(p_, &x, 1); break; }
    case 2: { auto x = static_cast<std::int16_t>(v); WriteBytes(p_, &x, 2); break; }
    case 4: { auto x = static_cast<std::int32_t>(v); WriteBytes(p_, &x, 4); break; }
    default: WriteBytes(p_, &v, 8);
  }
  return {};
}

Error AnyRef::SetUint(std::uint64_t v) const {
  if (!IsUnsignedInt(Kind())) return KindError("SetUint", *this);
  const std::size_t size = t_->Size();
  // For size 2 the limit is (1 << 16) - 1 = 65535. The size test must come first: with 8 bytes the
  // shift would be by 64 bits, which is undefined.
  if (size < 8 && v > (std::uint64_t{1} << (size * 8)) - 1) return Errorf("reflect: %d overflows %s", v, t_->Name());
  switch (size) {
    case 1: { auto x = static_cast<std::uint8_t>(v); WriteBytes(p_, &x, 1); break; }
    case 2: { auto x = static_cast<std::uint16_t>(v); WriteBytes(p_, &x, 2); break; }
    case 4: { auto x = static_cast<std::uint32_t>(v); WriteBytes(p_, &x, 4); break; }
    default: WriteBytes(p_, &v, 8);
  }
  return {};
}

Error AnyRef::SetFloat(double v) const {
  switch (Kind()) {
    // Rounding to float is not reported as an error, unlike overflow in the integer setters: 0.1
    // is stored as the nearest float.
    case reflect::Kind::Float32: *static_cast<float*>(p_) = static_cast<float>(v); return {};
    case reflect::Kind::Float64: *static_cast<double*>(p_) = v; return {};
    default: return KindError("SetFloat", *this);
  }
}

Error AnyRef::SetComplex(std::complex<double> v) const {
  switch (Kind()) {
    case reflect::Kind::Complex64: *static_cast<std::complex<float>*>(p_) = std::complex<float>(v); return {};
    case reflect::Kind::Complex128: *static_cast<std::complex<double>*>(p_) = v; return {};
    default: return KindError("SetComplex", *this);
  }
}

Error AnyRef::SetText(std::string_view v) const {
  if (Kind() != reflect::Kind::String) return KindError("SetText", *this);
  t_->text_ops()->set(p_, v);
  return {};
}

std::size_t AnyRef::NumFields() const { return Kind() == reflect::Kind::Record ? t_->NumFields() : 0; }

// The result points into the record's own storage, at its base plus the field's offset, so writing
// through it changes the record and it must not outlive the record. A wrong kind or an index past
// the end gives an invalid handle.
AnyRef AnyRef::Field(std::size_t i) const {
  if (Kind() != reflect::Kind::Record || i >= t_->NumFields()) return {};
  const FieldInfo& f = t_->Field(i);
  return AnyRef(static_cast<char*>(p_) + f.Offset(), f.Type());
}

AnyRef AnyRef::FieldByName(std::string_view name) const {
  if (Kind() != reflect::Kind::Record) return {};
  const FieldInfo* f = t_->FieldByName(name);
  if (!f) return {};
  return AnyRef(static_cast<char*>(p_) + f->Offset(), f->Type());
}

// An Any is nil only when it holds nothing. One that holds an empty optional is not nil here,
// whereas AnyValue::IsNil looks at the held value and says true for it.
bool AnyRef::IsNil() const {
  if (!Valid()) return true;
  if (Kind() == reflect::Kind::Optional) return !t_->optional_ops()->has(p_);
  if (Kind() == reflect::Kind::Any) return static_cast<const AnyValue*>(p_)->Empty();
  return false;
}

// Goes down exactly one link and never creates anything: an empty optional gives an invalid
// handle. Use EnsureElem when a missing element should be made.
AnyRef AnyRef::Elem() const {
  if (Kind() == reflect::Kind::Optional) {
    void* e = t_->optional_ops()->get(p_);
    return e ? AnyRef(e, *t_->Elem()) : AnyRef();
  }
  if (Kind() == reflect::Kind::Any) return static_cast<AnyValue*>(p_)->Ref();
  return {};
}

AnyRef AnyRef::Emplace() const {
  if (Kind() != reflect::Kind::Optional) return {};
  void* e = t_->optional_ops()->emplace(p_);
  return e ? AnyRef(e, *t_->Elem()) : AnyRef();
}

// Keeps an element that is already there, whereas Emplace runs the emplace operation regardless.
// Use this one to fill in part of an existing value.
AnyRef AnyRef::EnsureElem() const {
  if (Kind() != reflect::Kind::Optional) return {};
  if (t_->optional_ops()->has(p_)) return Elem();
  return Emplace();
}

void AnyRef::Reset() const {
  if (!Valid()) return;
  if (Kind() == reflect::Kind::Optional) t_->optional_ops()->reset(p_);
  else t_->ResetValue(p_);
}

Error AnyRef::SetElem(AnyValue&& elem) const {
  if (Kind() != reflect::Kind::Optional) return KindError("SetElem", *this);
  // A value of the optional type itself is assigned whole, so elem may be either the optional or
  // its element.
  if (elem.Type() == t_) return Set(elem);
  // An empty elem has no type and so fails this test too, which is why the message has to allow
  // for <nil>.
  if (elem.Type() != t_->Elem())
    return Errorf("reflect: cannot store a %s in a %s", elem.Empty() ? std::string("<nil>") : elem.Type()->Name(), t_->Name());
  const detail::OptionalOps& ops = *t_->optional_ops();
  if (!ops.owning) return Errorf("reflect: cannot store a new value in borrowed %s", t_->Name());
  // With adopt, the optional is given the very object that elem releases, and nothing is copied.
  // Otherwise an element is made in place and assigned from elem, which still owns its object and
  // destroys it later.
  if (ops.adopt) {
    ops.adopt(p_, elem.Release());
  } else {
    t_->Elem()->AssignValue(ops.emplace(p_), elem.Ref().Address());
  }
  return {};
}

std::size_t AnyRef::Len() const {
  switch (Kind()) {
    case reflect::Kind::List:
    case reflect::Kind::Array: return t_->list_ops()->len(p_);
    case reflect::Kind::Map: return t_->map_ops()->len(p_);
    case reflect::Kind::String: return Text().size();
    default: return 0;
  }
}

// The handle refers to the element inside the list. Resize and Append may move the elements, so
// fetch handles again after either.
AnyRef AnyRef::Index(std::size_t i) const {
  if (Kind() != reflect::Kind::List && Kind() != reflect::Kind::Array) return {};
  if (i >= t_->list_ops()->len(p_)) return {};
  return AnyRef(t_->list_ops()->at(p_, i), *t_->Elem());
}

Error AnyRef::Resize(std::size_t n) const {
  if (Kind() != reflect::Kind::List) return KindError("Resize", *this);
  t_->list_ops()->resize(p_, n);
  return {};
}

AnyRef AnyRef::Append() const {
  if (Kind() != reflect::Kind::List) return {};
  // The old length is the index of the new element: with 3 elements the list grows to 4 and the
  // handle refers to index 3.
  const std::size_t n = t_->list_ops()->len(p_);
  t_->list_ops()->resize(p_, n + 1);
  return AnyRef(t_->list_ops()->at(p_, n), *t_->Elem());
}

// The key must have the very TypeInfo of the map's key type, compared by address, because find
// receives a bare pointer and relies on what lies behind it. Keys are not converted; a key of
// another type gives an invalid handle, just as a missing key does.
AnyRef AnyRef::MapGet(AnyRef key) const {
  if (Kind() != reflect::Kind::Map || !key.Valid() || &key.Type() != t_->Key()) return {};
  void* v = t_->map_ops()->find(p_, key.Address());
  return v ? AnyRef(v, *t_->Elem()) : AnyRef();
}

AnyRef AnyRef::MapGetOrInsert(AnyRef key) const {
  if (Kind() != reflect::Kind::Map || !key.Valid() || &key.Type() != t_->Key()) return {};
  return AnyRef(t_->map_ops()->get_or_insert(p_, key.Address()), *t_->Elem());
}

Error AnyRef::MapSet(AnyRef key, AnyRef value) const {
  if (Kind() != reflect::Kind::Map) return KindError("MapSet", *this);
  if (!key.Valid() || &key.Type() != t_->Key())
    return Errorf("reflect: map key of type %s given to %s", key.Valid() ? key.Type().Name() : std::string("<nil>"), t_->Name());
  // The slot is the entry inside the map, so Set applies its usual rules to it; a map whose values
  // are of kind Any takes values of other types this way.
  AnyRef slot = MapGetOrInsert(key);
  return slot.Set(value);
}

bool AnyRef::MapDelete(AnyRef key) const {
  if (Kind() != reflect::Kind::Map || !key.Valid() || &key.Type() != t_->Key()) return false;
  return t_->map_ops()->erase(p_, key.Address());
}

// The pairs are handles into the map, not copies, and come in the order of the map's own walk.
// They are of use only while the entries stay where they are.
std::vector<std::pair<AnyRef, AnyRef>> AnyRef::Entries() const {
  std::vector<std::pair<AnyRef, AnyRef>> out;
  ForEachEntry([&](AnyRef k, AnyRef v) {
    out.emplace_back(k, v);
    return true;
  });
  return out;
}

AnyValue* AnyRef::HeldAny() const { return Kind() == reflect::Kind::Any ? static_cast<AnyValue*>(p_) : nullptr; }

// Tries the cases from the most exact to the loosest: same type, target of kind Any, source of
// kind Any, then an element put into its optional. Numbers are not converted, so an int32 source
// for an int64 target ends in the error at the bottom.
Error AnyRef::Set(AnyRef from) const {
  if (!Valid()) return KindError("Set", *this);
  if (!from.Valid()) {
    if (Kind() == reflect::Kind::Any) {
      *HeldAny() = AnyValue();
      return {};
    }
    return Errorf("reflect: cannot set %s from an invalid value", t_->Name());
  }
  // This must come before the Any cases: an Any set from an Any then takes over its content
  // instead of wrapping one Any in another.
  if (&from.Type() == t_) {
    t_->AssignValue(p_, from.Address());
    return {};
  }
  // The copy is complete before the old content is destroyed, so from may refer to a part of what
  // this Any holds now.
  if (Kind() == reflect::Kind::Any) {
    *HeldAny() = from.Copy();
    return {};
  }
  // Unwraps the source and starts again with the held value. An empty Any arrives as an invalid
  // source and is refused, since the target is not an Any at this point.
  if (from.Kind() == reflect::Kind::Any) return Set(from.Elem());
  if (Kind() == reflect::Kind::Optional && &from.Type() == t_->Elem()) return SetElem(from.Copy());
  return Errorf("reflect: cannot set %s from %s", t_->Name(), from.Type().Name());
}

Error AnyRef::Set(const AnyValue& from) const {
  if (Kind() == reflect::Kind::Any) {
    *HeldAny() = from;
    return {};
  }
  return Set(from.Ref());
}

// The clone belongs to the returned AnyValue, whose destructor destroys it, so the result does not
// depend on the lifetime of the storage behind this handle.
AnyValue AnyRef::Copy() const {
  if (!Valid()) return {};
  return AnyValue(*t_, t_->CloneValue(p_));
}

namespace {

// The printed form of a value. Values made in code may link back to themselves (parent links)
// or share parts many times over, so the walk never re-enters a value on its own path and stops
// after a fixed number of values: either way the rest is "...".
class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}

  void Append(AnyRef r) {
    if (!r.Valid()) {
      out_ += "<nil>";
      return;
    }
    // The root is met at depth 0, so 65 nested levels are printed and the next one becomes "...".
    // Links through optionals and Any values take a level each, as fields do.
    if (budget_ == 0 || depth_ > 64) {
      out_ += "...";
      return;
    }
    --budget_;
    ++depth_;
    // A destructor restores the depth on each way out, also when growing the output throws.
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    const Kind k = r.Kind();
    if (k == Kind::Bool) out_ += r.Bool() ? "true" : "false";
    else if (IsSignedInt(k)) out_ += std::to_string(r.Int());
    else if (IsUnsignedInt(k)) out_ += std::to_string(r.Uint());
    else if (IsFloat(k)) out_ += FloatText(r.Float(), k == Kind::Float32);
    else if (IsComplex(k)) {
      // A negative imaginary part brings its own sign, so only the other case needs a plus: (1+2i)
      // and (1-2i).
      auto c = r.Complex();
      out_ += "(" + FloatText(c.real(), k == Kind::Complex64) + (c.imag() >= 0 ? "+" : "") +
              FloatText(c.imag(), k == Kind::Complex64) + "i)";
    } else if (k == Kind::String) out_ += r.Text();
    else if (k == Kind::Record) {
      out_ += '{';
      for (std::size_t i = 0; i < r.NumFields(); ++i) {
        if (i) out_ += ' ';
        Append(r.Field(i));
      }
      out_ += '}';
    } else if (k == Kind::Optional) {
      if (r.IsNil()) out_ += "<nil>";
      else {
        // An optional record with fields 1 and 2 prints as &{1 2}; other elements print without a
        // mark. Links go through Enter, which checks for cycles, while fields and list items go
        // straight to Append.
        if (r.Type().Elem()->Kind() == Kind::Record) out_ += '&';
        Enter(r.Elem());
      }
    } else if (k == Kind::List || k == Kind::Array) {
      out_ += '[';
      for (std::size_t i = 0; i < r.Len(); ++i) {
        if (i) out_ += ' ';
        Append(r.Index(i));
      }
      out_ += ']';
    } else if (k == Kind::Map) {
      // Entries sorted by their printed keys, so the text does not depend on hash order.
      std::vector<std::pair<std::string, std::string>> entries;
      r.ForEachEntry([&](AnyRef key, AnyRef value) {
        std::string ks, vs;
        // Key and value need strings of their own for the sorting below. Their printers inherit
        // path, budget and depth, so a cycle that runs through a map is still noticed.
        Printer keys(ks, *this), values(vs, *this);
        keys.Append(key);
        values.Append(value);
        // Both printers start from the same budget_, so each difference is what that one used:
        // from 100, with 99 and 95 left, 1 + 5 = 6 are spent and 94 remain. Together they can use
        // more than there was, and the unsigned subtraction would wrap without the test below.
        const std::size_t spent = (budget_ - keys.budget_) + (budget_ - values.budget_);
        budget_ = spent < budget_ ? budget_ - spent : 0;
        entries.emplace_back(std::move(ks), std::move(vs));
        return budget_ > 0;
      });
      // Keys compare as text, so 10 comes before 2. Entries whose keys print alike keep the order
      // of the walk.
      std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out_ += "map[";
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out_ += ' ';
        out_ += entries[i].first + ":" + entries[i].second;
      }
      out_ += ']';
    } else if (k == Kind::Any) {
      Enter(r.Elem());
    }
  }

  // The root, or a value reached through a link: printed unless it is already on the path.
  void Enter(AnyRef r) {
    // The type is part of the identity because a record and a first field at offset 0 share an
    // address without being the same value.
    const std::pair<const void*, const TypeInfo*> at{r.Valid() ? r.Address() : nullptr,
                                                    r.Valid() ? &r.Type() : nullptr};
    if (at.first != nullptr && std::find(path_.begin(), path_.end(), at) != path_.end()) {
      out_ += "...";
      return;
    }
    path_.push_back(at);
    Append(r);
    path_.pop_back();
  }

 private:
  Printer(std::string& out, const Printer& outer)
      : out_(out), path_(outer.path_), budget_(outer.budget_), depth_(outer.depth_) {}

  std::string& out_;
  std::vector<std::pair<const void*, const TypeInfo*>> path_;
  std::size_t budget_ = 100000;  // values printed at most
  int depth_ = 0;
};

}  // namespace

std::string AnyRef::String() const {
  std::string out;
  // Going in through Enter puts the root on the path. A record holding 1 and an optional link back
  // to itself therefore prints as {1 &...}.
  Printer(out).Enter(*this);
  return out;
}

// ---------------------------------------------------------------------------------------
// Value operations through the description.

void* TypeInfo::CloneValue(const void* p) const {
  // Without a clone operation the copy starts as a freshly made value and is filled by
  // AssignValue, which copies part by part.
  if (ops_.clone) return ops_.clone(p);
  void* out = ops_.make();
  AssignValue(out, p);
  return out;
}

void TypeInfo::AssignValue(void* to, const void* from) const {
  // Needed for more than speed: the map case clears its target before reading the source, so
  // assigning a map to itself would empty it.
  if (to == from) return;
  if (ops_.assign) {
    ops_.assign(to, from);
    return;
  }
  // The walks below only read `from`; the element accessors take non-const storage.
  void* src = const_cast<void*>(from);
  switch (kind_) {
    case reflect::Kind::Record:
      for (const FieldInfo& f : fields_) {
        f.Type().AssignValue(static_cast<char*>(to) + f.Offset(), static_cast<const char*>(from) + f.Offset());
      }
      return;
    case reflect::Kind::Optional:
      if (!optional_->has(from)) {
        optional_->reset(to);
      } else {
        // An element already present is overwritten in place, so handles to it keep referring to
        // the current value; a new one is made only when the target is empty.
        void* dst = optional_->has(to) ? optional_->get(to) : optional_->emplace(to);
        Elem()->AssignValue(dst, optional_->get(src));
      }
      return;
    case reflect::Kind::List:
    case reflect::Kind::Array: {
      const std::size_t n = list_->len(from);
      // The length is matched first so that each index below exists in the target; assigning 2
      // elements over 5 leaves 2.
      list_->resize(to, n);
      const TypeInfo& elem = *Elem();
      for (std::size_t i = 0; i < n; ++i) elem.AssignValue(list_->at(to, i), list_->at(src, i));
      return;
    }
    case reflect::Kind::Map: {
      // Clearing first removes keys that the source does not have. The callback then gets its
      // state through ctx, as it captures nothing.
      map_->clear(to);
      struct Copy {
        const detail::MapOps* ops;
        const TypeInfo* value;
        void* to;
      } copy{map_, Elem(), to};
      map_->each(src, &copy, [](void* ctx, const void* key, void* value) {
        auto* c = static_cast<Copy*>(ctx);
        c->value->AssignValue(c->ops->get_or_insert(c->to, key), value);
        return true;
      });
      return;
    }
    default:
      return;  // every other kind has its own copy
  }
}

// An optional becomes empty; another kind is overwritten from the type's zero_ value by the same
// walk as any assignment, so zero_ itself must never be changed.
void TypeInfo::ResetValue(void* p) const {
  if (kind_ == reflect::Kind::Optional) optional_->reset(p);
  else AssignValue(p, zero_);
}

// ---------------------------------------------------------------------------------------

AnyValue::AnyValue(const AnyValue& other) : t_(other.t_), p_(other.t_ ? other.t_->CloneValue(other.p_) : nullptr) {}

AnyValue& AnyValue::operator=(const AnyValue& other) {
  if (this == &other) return *this;
  // The full copy is made before the old value is touched. If cloning throws, this object is
  // unchanged, and other may even live inside the value being replaced.
  AnyValue copy(other);
  *this = std::move(copy);
  return *this;
}

AnyValue& AnyValue::operator=(AnyValue&& other) noexcept {
  if (this == &other) return *this;
  if (t_) t_->DestroyValue(p_);
  t_ = other.t_;
  p_ = other.p_;
  // Ownership has moved here, so the source must be emptied or its destructor would destroy the
  // same object a second time.
  other.t_ = nullptr;
  other.p_ = nullptr;
  return *this;
}

AnyValue::~AnyValue() {
  if (t_) t_->DestroyValue(p_);
}

AnyValue AnyValue::Zero(const TypeInfo& type) { return AnyValue(type, type.MakeValue()); }

AnyValue TypeInfo::New() const { return AnyValue::Zero(*this); }

bool AnyValue::IsNil() const { return Empty() || Ref().IsNil(); }

namespace {

// The pairs of referenced targets being compared on the way down from the top. A pair met again
// on that path counts as equal: the comparison of the pair in progress decides, so values that
// refer to themselves (trees with back links built in code) end the walk instead of the stack.
struct EqualPath {
  // Pairs are ordered, target on the left side first, and hold only the links between the top and
  // the current position, since each is removed on the way back up.
  std::vector<std::pair<const void*, const void*>> pairs;
  bool Holds(const void* a, const void* b) const {
    for (const auto& p : pairs)
      if (p.first == a && p.second == b) return true;
    return false;
  }
};

bool DeepEqualOn(AnyRef a, AnyRef b, EqualPath& path) {
  if (!a.Valid() || !b.Valid()) return a.Valid() == b.Valid();
  // Types are the same only if their descriptions are the same object, so an int32 5 and an int64
  // 5 are unequal.
  if (&a.Type() != &b.Type()) return false;
  const TypeInfo& t = a.Type();
  // The type's own equality first, also for a value compared with itself: NaN equals nothing,
  // and types with rules of their own (functions: equal only when both are null) keep them.
  if (t.Comparable()) return t.Equal(a.Address(), b.Address());
  if (a.Address() == b.Address()) return true;
  switch (t.Kind()) {
    case Kind::Record:
      for (std::size_t i = 0; i < t.NumFields(); ++i)
        if (!DeepEqualOn(a.Field(i), b.Field(i), path)) return false;
      return true;
    case Kind::Optional: {
      if (a.IsNil() || b.IsNil()) return a.IsNil() == b.IsNil();
      const AnyRef ea = a.Elem(), eb = b.Elem();
      if (path.Holds(ea.Address(), eb.Address())) return true;
      // The pair goes on before the descent, or a cycle would not be seen. It comes off
      // afterwards, so a target shared by two sibling branches is compared again in each.
      path.pairs.emplace_back(ea.Address(), eb.Address());
      const bool equal = DeepEqualOn(ea, eb, path);
      path.pairs.pop_back();
      return equal;
    }
    case Kind::List:
    case Kind::Array:
      if (a.Len() != b.Len()) return false;
      for (std::size_t i = 0; i < a.Len(); ++i)
        if (!DeepEqualOn(a.Index(i), b.Index(i), path)) return false;
      return true;
    case Kind::Map: {
      // With equal lengths it is enough to look up each key of a in b; an extra key in b would
      // mean that one of a's is missing there.
      if (a.Len() != b.Len()) return false;
      bool equal = true;
      a.ForEachEntry([&](AnyRef k, AnyRef v) {
        // A key missing from b gives an invalid handle, which is unequal to the valid v. Returning
        // equal ends the walk at the first difference.
        equal = DeepEqualOn(v, b.MapGet(k), path);
        return equal;
      });
      return equal;
    }
    case Kind::Any:
      return DeepEqualOn(a.Elem(), b.Elem(), path);
    default:
      return false;
  }
}

}  // namespace

bool DeepEqual(AnyRef a, AnyRef b) {
  EqualPath path;
  return DeepEqualOn(a, b, path);
}

bool operator==(const AnyValue& a, const AnyValue& b) {
  if (a.Empty() || b.Empty()) return a.Empty() == b.Empty();
  return DeepEqual(a.Ref(), b.Ref());
}

// Turns a value into an argument for the formatter. Any values are unwrapped first, so the
// argument carries the held value's type name; an empty one becomes Nil.
FormatArg VantorelFormatArg(const AnyRef& r) {
  FormatArg a;
  if (!r.Valid()) {
    a.kind = FormatArg::Kind::Nil;
    a.type_name = "<nil>";
    return a;
  }
  if (r.Kind() == Kind::Any) {
    if (r.IsNil()) {
      a.kind = FormatArg::Kind::Nil;
      a.type_name = "<nil>";
      return a;
    }
    return VantorelFormatArg(r.Elem());
  }
  a.type_name = r.Type().Name();
  const Kind k = r.Kind();
  if (k == Kind::Bool) {
    a.kind = FormatArg::Kind::Bool;
    a.i = r.Bool();
  } else if (IsSignedInt(k)) {
    a.kind = FormatArg::Kind::Int;
    a.i = r.Int();
  } else if (IsUnsignedInt(k)) {
    a.kind = FormatArg::Kind::Uint;
    a.u = r.Uint();
  } else if (IsFloat(k)) {
    a.kind = FormatArg::Kind::Float;
    a.f = r.Float();
  } else if (k == Kind::Optional && r.IsNil()) {
    // Unlike an empty Any, an empty optional keeps its own type name, which was set above.
    a.kind = FormatArg::Kind::Nil;
  } else if (k == Kind::List || k == Kind::Array) {
    a.kind = FormatArg::Kind::List;
    for (std::size_t i = 0; i < r.Len(); ++i) a.items.push_back(VantorelFormatArg(r.Index(i)));
  } else {
    // What is left, such as strings, records, maps, complex numbers and optionals with an element,
    // is passed as its printed text.
    a.kind = FormatArg::Kind::String;
    a.s = r.String();
  }
  return a;
}

FormatArg VantorelFormatArg(const AnyValue& v) { return VantorelFormatArg(v.Ref()); }

// The pointer only selects this overload by its type and is never read, so it may be null.
std::string VantorelTypeName(const AnyValue*) { return "interface {}"; }

// ---------------------------------------------------------------------------------------
// The registry.

namespace {
// mu guards all three containers: lookups take it shared and Register takes it exclusively. order
// lists each type once, by first registration.
struct Registry {
  std::shared_mutex mu;
  std::unordered_map<const TypeInfo*, Factory> factories;
  std::unordered_map<std::string, const TypeInfo*> by_name;
  std::vector<const TypeInfo*> order;
};
// Built on first use, so static initializers in other source files can register types whatever
// order they run in. It is never deleted, so code running at exit can still look types up.
Registry& TheRegistry() {
  static auto* r = new Registry();
  return *r;
}
}  // namespace

void Register(const TypeInfo& type, Factory factory) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mu);
  // Registering a type again replaces its factory but adds nothing to order. In by_name, the type
  // registered last under a name wins.
  auto [it, inserted] = r.factories.insert_or_assign(&type, factory);
  if (inserted) r.order.push_back(&type);
  r.by_name[type.Name()] = &type;
}

// Null can also mean a type registered with a null factory; IsRegistered tells the two apart.
Factory FactoryOf(const TypeInfo& type) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mu);
  auto it = r.factories.find(&type);
  return it == r.factories.end() ? nullptr : it->second;
}

bool IsRegistered(const TypeInfo& type) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mu);
  return r.factories.contains(&type);
}

const TypeInfo* FindType(std::string_view name) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mu);
  auto it = r.by_name.find(std::string(name));
  return it == r.by_name.end() ? nullptr : it->second;
}

// Returns a copy made under the lock, so the caller can walk it while other threads register
// types.
std::vector<const TypeInfo*> RegisteredTypes() {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mu);
  return r.order;
}

AnyValue NewInstance(const TypeInfo& type) {
  const TypeInfo& lookup = type.Deref();
  // FactoryOf has given up the lock by the time f runs, so a factory may itself use the registry,
  // for instance through NewInstance for a part of its value.
  if (Factory f = FactoryOf(lookup)) {
    AnyValue v = f();
    if (v.Type() == &lookup) return v;
    // A constructor that made something else is a registration fault; the zero value keeps
    // callers working with the type they asked for.
  }
  return AnyValue::Zero(lookup);
}

}  // namespace support::reflect
