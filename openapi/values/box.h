// An optional value kept out of line: how wide models hold the keywords that are mostly absent.
//
// `Box<T>` is one pointer: null when the value is absent, else the address of a block of its own
// holding the value. It behaves as `std::optional<T>` does — copying a box copies the value
// (the copy is independent of its source), assigning assigns it, comparing compares it — but an
// absent value costs 8 bytes in its record and releasing it is a test of that word, where
// `std::optional<std::string>` costs 40 bytes and a destructor's test either way. Moving a box
// moves the pointer (the source is left empty). While a carving scope is open on the thread
// (support::reflect::CarveScope) the blocks are carved like the other values a load makes, so
// that filling a large document's models costs no allocator call per present value.
//
//   values::Box<std::string> title;      // absent
//   title = "Pet";                       // present
//   values::Box<std::string> copy = title;
//   *copy += "s";                        // title is still "Pet"
//   title == std::nullopt;               // false
//   title.value_or("");                  // "Pet"
//
// The reflection layer sees a `Box<T>` exactly as it sees a `std::optional<T>`: an owning
// optional of T ("*T") that is made, emptied and filled in place, copied and compared as the
// value is. Its first word is the value's address (null when absent).
//
// Thread-safety: as for std::optional: none for the value; a box may be released on any thread.
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <optional>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "support/reflect/reflect.h"

namespace openapi::values {

template <class T>
class Box;

template <class T>
inline constexpr bool kIsBox = false;
template <class T>
inline constexpr bool kIsBox<Box<T>> = true;
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
// What converts into a box as a value: not a box, an optional or the absent marker.
template <class U>
concept BoxValue = !kIsBox<std::remove_cvref_t<U>> && !kIsOptional<std::remove_cvref_t<U>> &&
                   !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                   !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>;

template <class T>
class Box {
  static_assert(!std::is_reference_v<T> && !std::is_const_v<T>, "a box holds a plain value");
  static_assert(alignof(T) <= 16, "boxed values sit at the start of a 16-byte aligned block");

 public:
  using value_type = T;

  Box() noexcept = default;
  Box(std::nullopt_t) noexcept {}  // NOLINT: absent converts in
  Box(const Box& other) : p_(other.p_ ? Make(*other.p_) : nullptr) {}
  Box(Box&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U = T>
    requires(BoxValue<U> && std::is_constructible_v<T, U &&>)
  explicit(!std::is_convertible_v<U&&, T>) Box(U&& value) : p_(Make(std::forward<U>(value))) {}  // NOLINT
  template <class... A>
  explicit Box(std::in_place_t, A&&... args) : p_(Make(std::forward<A>(args)...)) {}
  Box(const std::optional<T>& value) : p_(value ? Make(*value) : nullptr) {}  // NOLINT: optionals convert in
  Box(std::optional<T>&& value) : p_(value ? Make(std::move(*value)) : nullptr) {}  // NOLINT
  ~Box() {
    if (p_) Free(p_);
  }

  Box& operator=(const Box& other) {
    if (this == &other) return *this;
    if (!other.p_) reset();
    else if (p_) *p_ = *other.p_;
    else p_ = Make(*other.p_);
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    if (this == &other) return *this;
    T* old = std::exchange(p_, std::exchange(other.p_, nullptr));  // `other` may live inside the old value
    if (old) Free(old);
    return *this;
  }
  Box& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  template <class U = T>
    requires(BoxValue<U> && std::is_constructible_v<T, U &&> && std::is_assignable_v<T&, U &&>)
  Box& operator=(U&& value) {
    if (p_) *p_ = std::forward<U>(value);
    else p_ = Make(std::forward<U>(value));
    return *this;
  }
  Box& operator=(const std::optional<T>& value) {
    if (!value) reset();
    else *this = *value;
    return *this;
  }
  Box& operator=(std::optional<T>&& value) {
    if (!value) reset();
    else *this = std::move(*value);
    return *this;
  }

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  T& operator*() & noexcept { return *p_; }
  const T& operator*() const& noexcept { return *p_; }
  T&& operator*() && noexcept { return std::move(*p_); }
  T* operator->() noexcept { return p_; }
  const T* operator->() const noexcept { return p_; }
  T& value() & { return p_ ? *p_ : Fail(); }
  const T& value() const& { return p_ ? *p_ : Fail(); }
  T&& value() && { return std::move(p_ ? *p_ : Fail()); }
  template <class U>
  T value_or(U&& fallback) const& {
    return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return p_ ? std::move(*p_) : static_cast<T>(std::forward<U>(fallback));
  }
  // The address of the value, null when absent.
  T* get() const noexcept { return p_; }

  template <class... A>
  T& emplace(A&&... args) {
    reset();
    p_ = Make(std::forward<A>(args)...);
    return *p_;
  }
  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) Free(p);
  }
  void swap(Box& other) noexcept { std::swap(p_, other.p_); }
  friend void swap(Box& a, Box& b) noexcept { a.swap(b); }

  // The value as a std::optional (a copy).
  std::optional<T> to_optional() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

  // Two absent boxes are equal, an absent and a present one are not, two present ones compare
  // their values.
  friend bool operator==(const Box& a, const Box& b)
    requires std::equality_comparable<T>
  {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }
  friend bool operator==(const Box& a, std::nullopt_t) noexcept { return !a.p_; }

 private:
  // The value sits at the start of its block; the word after it tells whether the block was
  // carved.
  static constexpr std::size_t kFlag = (sizeof(T) + 7) & ~std::size_t{7};
  static constexpr std::size_t kBlock = kFlag + 8;

  static bool& CarvedFlag(T* p) noexcept {
    return *std::launder(reinterpret_cast<bool*>(reinterpret_cast<unsigned char*>(p) + kFlag));
  }
  template <class... A>
  static T* Make(A&&... args) {
    bool carved;
    void* block = support::reflect::detail::NewValueBlock(kBlock, carved);
    T* made;
    try {
      made = ::new (block) T(std::forward<A>(args)...);
    } catch (...) {
      support::reflect::detail::FreeValueBlock(block, carved);
      throw;
    }
    ::new (reinterpret_cast<unsigned char*>(block) + kFlag) bool(carved);
    return made;
  }
  static void Free(T* p) noexcept {
    const bool carved = CarvedFlag(p);
    p->~T();
    support::reflect::detail::FreeValueBlock(p, carved);
  }
  [[noreturn]] static T& Fail() { throw std::bad_optional_access(); }

  T* p_ = nullptr;
};

// A box against a plain value: equal when the box holds an equal value.
template <class T, class U>
  requires(BoxValue<U> && requires(const T& t, const U& u) {
    { t == u } -> std::convertible_to<bool>;
  })
bool operator==(const Box<T>& a, const U& value) {
  return a.has_value() && *a == value;
}
// A box against a std::optional: as two optionals compare.
template <class T, class U>
  requires requires(const T& t, const U& u) {
    { t == u } -> std::convertible_to<bool>;
  }
bool operator==(const Box<T>& a, const std::optional<U>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace openapi::values

namespace support::reflect::detail {
// Compared and copied as the value is, exactly as std::optional<E>.
template <class E>
struct Comparable<openapi::values::Box<E>> : Comparable<E> {};
template <class E>
struct NativeCopy<openapi::values::Box<E>> : NativeCopy<E> {};

// An owning optional of E, filled in place (emplace, then assign), as std::optional<E> is.
template <class E>
void* BoxedValue(void* p) {
  return static_cast<openapi::values::Box<E>*>(p)->get();
}
template <class E>
struct Describer<openapi::values::Box<E>> : OwningOptionalDescriber<openapi::values::Box<E>, E, &BoxedValue<E>> {};
}  // namespace support::reflect::detail
