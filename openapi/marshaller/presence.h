// How a reference type (an optional value, a plain, shared or owning pointer) shows whether it
// holds a value, found once per type by trying a value of it, so that the populating and
// syncing passes over wide records can read presence from a record's bytes instead of calling
// the type's presence test through its description (internal to the model layer).
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "support/reflect/reflect.h"

namespace openapi::marshaller::detail {

// Whether the reference type `t` is present exactly when its first word, the address of its
// element, is not null: a borrowed pointer is; an owning one is when a value of the type,
// empty and then filled, says so (a shared or plain owning pointer does; an in-place optional,
// whose first bytes are its element's, does not).
inline bool PointerLike(const support::reflect::TypeInfo& t) {
  const support::reflect::detail::OptionalOps* ops = t.optional_ops();
  if (t.Kind() != support::reflect::Kind::Optional || !ops || t.Size() < sizeof(void*)) return false;
  if (!ops->owning) return t.Size() == sizeof(void*);
  if (!ops->emplace) return false;
  support::reflect::AnyValue probe = support::reflect::AnyValue::Zero(t);
  void* at = probe.Ref().Address();
  const auto first_word = [&] {
    void* word = nullptr;
    std::memcpy(&word, at, sizeof word);
    return word;
  };
  if (!at || ops->has(at) || first_word() != nullptr) return false;
  if (!ops->emplace(at)) return false;
  return ops->has(at) && first_word() != nullptr && first_word() == ops->get(at);
}

// For a reference type that holds its element in place with a flag beside it (an in-place
// optional), the offset of that flag byte: past the element's bytes, zero while empty and one
// once filled, and zero again after a reset, as the type's own presence test says. -1 when the
// type is no such reference.
inline std::ptrdiff_t PresenceByte(const support::reflect::TypeInfo& t) {
  const support::reflect::detail::OptionalOps* ops = t.optional_ops();
  if (t.Kind() != support::reflect::Kind::Optional || !ops || !ops->emplace || !ops->reset || !t.Elem()) return -1;
  const std::size_t elem_size = t.Elem()->Size();
  if (elem_size >= t.Size()) return -1;
  support::reflect::AnyValue probe = support::reflect::AnyValue::Zero(t);
  auto* at = static_cast<unsigned char*>(probe.Ref().Address());
  if (!at || ops->has(at)) return -1;
  std::vector<unsigned char> empty(at, at + t.Size());
  if (ops->emplace(at) != at || !ops->has(at)) return -1;
  std::ptrdiff_t flag = -1;
  for (std::size_t b = elem_size; b < t.Size() && flag < 0; ++b)
    if (empty[b] == 0 && at[b] == 1) flag = static_cast<std::ptrdiff_t>(b);
  if (flag < 0) return -1;
  ops->reset(at);
  if (ops->has(at) || at[flag] != 0) return -1;
  return flag;
}

}  // namespace openapi::marshaller::detail
