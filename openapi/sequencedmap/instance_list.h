// A list of types and its I-th member, for the units that instantiate a slice of a package's
// X-macro list of map value types (openapi/openapi/instantiations*.cpp): the list is written once,
// where its maps are declared extern, and each unit names the positions it instantiates.
#pragma once

#include <cstddef>

namespace openapi::sequencedmap {

template <class... T>
struct InstanceList {
  static constexpr std::size_t size = sizeof...(T);
};

template <class L, std::size_t I>
struct InstanceAtT;
template <class H, class... T>
struct InstanceAtT<InstanceList<H, T...>, 0> {
  using type = H;
};
template <class H, class... T, std::size_t I>
struct InstanceAtT<InstanceList<H, T...>, I> : InstanceAtT<InstanceList<T...>, I - 1> {};

template <class L, std::size_t I>
using InstanceAt = typename InstanceAtT<L, I>::type;

}  // namespace openapi::sequencedmap
