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

#include <array>
#include <cstddef>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <typeindex>
#include <vector>

namespace openapi::validation {

// Context objects by their type. A validation carries a handful at most, and a fresh record is
// made for every object validated, so the first few are held in place (no allocation) and only
// further ones go to the heap. The order of entries is not observable: lookups go by type.
class ContextObjectMap {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // Stores `object` under `type`, replacing what was stored under it.
  void insert_or_assign(std::type_index type, std::shared_ptr<const void> object) {
    if (Entry* e = Find(type)) {
      e->object = std::move(object);
      return;
    }
    if (size_ < kInPlace) {
      in_place_[size_] = Entry{type, std::move(object)};
    } else {
      more_.push_back(Entry{type, std::move(object)});
    }
    ++size_;
  }
  // The object stored under `type`, or null when there is none.
  const std::shared_ptr<const void>* find(std::type_index type) const {
    const Entry* e = const_cast<ContextObjectMap*>(this)->Find(type);
    return e ? &e->object : nullptr;
  }

 private:
  static constexpr std::size_t kInPlace = 4;
  struct Entry {
    std::type_index type = std::type_index(typeid(void));  // an unused entry's; never looked at
    std::shared_ptr<const void> object;
  };
  Entry* Find(std::type_index type) {
    const std::size_t here = size_ < kInPlace ? size_ : kInPlace;
    for (std::size_t i = 0; i < here; ++i)
      if (in_place_[i].type == type) return &in_place_[i];
    for (Entry& e : more_)
      if (e.type == type) return &e;
    return nullptr;
  }
  std::array<Entry, kInPlace> in_place_;
  std::vector<Entry> more_;
  std::size_t size_ = 0;
};

struct Options {
  // Empty until the first object is stored.
  ContextObjectMap ContextObjects;
};

using Option = std::function<void(Options&)>;

// The options a `Validate` received followed by some of its own, for the objects below it:
//
//   const validation::OptionsWith inner(opts, {validation::WithContextObject(this)});
//   child->Validate(ctx, inner);
//
// Made for every object that hands a context object down (an operation, a media type, a
// flow ...), so a short list stays in place and takes no heap block. It reads as the span of
// the options, which must not outlive it.
class OptionsWith {
 public:
  OptionsWith(std::span<const Option> opts, std::initializer_list<Option> more) {
    const std::size_t n = opts.size() + more.size();
    if (n <= kInPlace) {
      std::copy(opts.begin(), opts.end(), in_place_.begin());
      std::copy(more.begin(), more.end(), in_place_.begin() + static_cast<std::ptrdiff_t>(opts.size()));
      view_ = std::span<const Option>(in_place_.data(), n);
    } else {
      more_.reserve(n);
      more_.assign(opts.begin(), opts.end());
      more_.insert(more_.end(), more.begin(), more.end());
      view_ = more_;
    }
  }
  OptionsWith(const OptionsWith&) = delete;
  OptionsWith& operator=(const OptionsWith&) = delete;
  operator std::span<const Option>() const { return view_; }  // NOLINT: reads as the options

 private:
  static constexpr std::size_t kInPlace = 6;
  std::array<Option, kInPlace> in_place_;
  std::vector<Option> more_;
  std::span<const Option> view_;
};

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
  const std::shared_ptr<const void>* found = o.ContextObjects.find(std::type_index(typeid(T)));
  return found ? static_cast<const T*>(found->get()) : nullptr;
}

}  // namespace openapi::validation
