// Run-time descriptions of function values, so that maps of functions (the name-sanitising
// tables) answer `GetValueType` and cross the untyped view like any other map.
//
// A `std::function<R(A...)>` is described with the kind `Invalid` (the reflection runtime has
// no function kind: generic code reads, prints, hashes and encodes nothing of it) and the name
// "func(A...) R" in the names %T prints. Values are copyable; as in the typed maps, a function
// equals another only when both are null (deep equality of untyped values goes by this).
#pragma once

#include <functional>
#include <string>

#include "support/reflect/reflect.h"

namespace openapi::sequencedmap::detail {
std::string FuncTypeName(std::initializer_list<const support::reflect::TypeInfo*> args,
                         const support::reflect::TypeInfo* result);

template <class T>
const support::reflect::TypeInfo& ArgType() {
  return support::reflect::TypeOf<std::remove_cvref_t<T>>();
}

template <class F>
bool BothNull(const void* a, const void* b) {
  return !*static_cast<const F*>(a) && !*static_cast<const F*>(b);
}
template <class F>
constexpr support::reflect::detail::ValueOps FunctionOps() {
  support::reflect::detail::ValueOps ops = support::reflect::detail::OpsFor<F>();
  ops.equal = &BothNull<F>;
  return ops;
}
}  // namespace openapi::sequencedmap::detail

template <class R, class... A>
struct support::reflect::detail::Describer<std::function<R(A...)>> {
  static const TypeInfo& Get() {
    using F = std::function<R(A...)>;
    static const TypeInfo& t =
        TypeBuilder(openapi::sequencedmap::detail::FuncTypeName({&openapi::sequencedmap::detail::ArgType<A>()...},
                                                                &openapi::sequencedmap::detail::ArgType<R>()),
                    Kind::Invalid, typeid(F), sizeof(F), openapi::sequencedmap::detail::FunctionOps<F>())
            .Build();
    return t;
  }
};
