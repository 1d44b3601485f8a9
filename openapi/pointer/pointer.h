// `From`: a reference to a copy of a value, for filling optional fields of models in code.
//
//   info.Summary = openapi::pointer::From(std::string("Pets"));
//
// Thread-safety: a pure function.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace openapi::pointer {

template <class T>
std::shared_ptr<std::decay_t<T>> From(T&& value) {
  return std::make_shared<std::decay_t<T>>(std::forward<T>(value));
}

}  // namespace openapi::pointer
