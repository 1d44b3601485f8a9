// Options of a `Validate` call: context objects found by their type.
//
// Every `Validate` of the document model takes a list of `Option`s last, applies them in order
// to a fresh `Options` record and passes the list on to the objects it contains, adding its own
// (the document root adds itself, a media-type owner the media type, ...). A child asks for
// what it needs by type:
//
//   std::vector<validation::Option> opts = {validation::WithContextObject(&doc)};
//   validation::Options o = validation::MakeOptions(opts);
//   const OpenAPI* root = validation::GetContextObject<OpenAPI>(o);   // null when not given
//
// A context object is stored by reference: `WithContextObject(const T*)` does not own it (the
// caller keeps it alive for the call, the usual case for objects on the caller's stack or the
// document itself), `WithContextObject(std::shared_ptr<const T>)` shares ownership. A later
// object of the same type replaces an earlier one.
//
// Thread-safety: an `Options` record belongs to one call; context objects are read-only.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <typeindex>
#include <unordered_map>

namespace openapi::validation {

struct Options {
  // Absent (empty) until the first object is stored.
  std::unordered_map<std::type_index, std::shared_ptr<const void>> ContextObjects;
};

using Option = std::function<void(Options&)>;

// A fresh record with `opts` applied in order.
Options MakeOptions(std::span<const Option> opts);

template <class T>
Option WithContextObject(std::shared_ptr<const T> object) {
  return [object = std::move(object)](Options& o) {
    o.ContextObjects.insert_or_assign(std::type_index(typeid(T)), std::shared_ptr<const void>(object));
  };
}

template <class T>
Option WithContextObject(const T* object) {
  // Aliasing constructor with no owner: a non-owning handle.
  return WithContextObject(std::shared_ptr<const T>(std::shared_ptr<const T>(), object));
}

template <class T>
const T* GetContextObject(const Options& o) {
  auto it = o.ContextObjects.find(std::type_index(typeid(T)));
  return it == o.ContextObjects.end() ? nullptr : static_cast<const T*>(it->second.get());
}

}  // namespace openapi::validation
