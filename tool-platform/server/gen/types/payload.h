// The untyped value that endpoints take and give: one copyable value of any type, or nothing.
//
// It plays the part a `std::any` would, but its converting constructor refuses the
// `std::expected` and `std::unexpected` family outright. A `support::Result<Payload>` is then an
// ordinary expected: asking whether `Payload` converts from a result never asks the result's
// own constructors again (with `std::any` that question recurses in some compilers, and a
// result would silently become the success value of another).
//
//   types::Payload p = keys::ValidateKeyPayload{.ApikeyToken = key};
//   if (const auto* v = p.As<keys::ValidateKeyPayload>()) ...   // null for another type
//
// Copying copies the value; moving leaves the source empty. Not thread-safe for writes; a value
// that is only read may be shared between threads.
#pragma once

#include <concepts>
#include <expected>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace tool_platform::server::gen::types {

namespace payload_detail {

template <class T>
inline constexpr bool kIsExpectedFamily = false;
template <class T, class E>
inline constexpr bool kIsExpectedFamily<std::expected<T, E>> = true;
template <class E>
inline constexpr bool kIsExpectedFamily<std::unexpected<E>> = true;

}  // namespace payload_detail

class Payload;

// The types a payload is made from: copyable values that are neither payloads nor results.
// The result test comes first so that the copy test never looks into a result's constructors.
template <class T>
concept PayloadValue = !std::same_as<T, Payload> && !payload_detail::kIsExpectedFamily<T> &&
                       !std::same_as<T, std::in_place_t> && std::copy_constructible<T>;

class Payload {
 public:
  Payload() noexcept = default;

  template <class T>
    requires PayloadValue<std::decay_t<T>>
  Payload(T&& value)  // NOLINT(google-explicit-constructor): a payload is made from its value as a std::any is
      : held_(std::make_unique<Held<std::decay_t<T>>>(std::forward<T>(value))) {}

  Payload(const Payload& other) : held_(other.held_ ? other.held_->Clone() : nullptr) {}
  Payload(Payload&& other) noexcept = default;
  Payload& operator=(const Payload& other) {
    if (this != &other) held_ = other.held_ ? other.held_->Clone() : nullptr;
    return *this;
  }
  Payload& operator=(Payload&& other) noexcept = default;
  ~Payload() = default;

  bool has_value() const noexcept { return held_ != nullptr; }
  // The held value's type; `typeid(void)` when empty.
  const std::type_info& type() const noexcept { return held_ ? held_->Type() : typeid(void); }

  // The held value when it is a `T`, else null.
  template <class T>
  T* As() noexcept {
    return held_ && held_->Type() == typeid(T) ? &static_cast<Held<T>*>(held_.get())->value : nullptr;
  }
  template <class T>
  const T* As() const noexcept {
    return held_ && held_->Type() == typeid(T) ? &static_cast<const Held<T>*>(held_.get())->value : nullptr;
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual std::unique_ptr<Base> Clone() const = 0;
    virtual const std::type_info& Type() const noexcept = 0;
  };
  template <class T>
  struct Held final : Base {
    template <class U>
    explicit Held(U&& v) : value(std::forward<U>(v)) {}
    std::unique_ptr<Base> Clone() const override { return std::make_unique<Held>(value); }
    const std::type_info& Type() const noexcept override { return typeid(T); }
    T value;
  };

  std::unique_ptr<Base> held_;
};

}  // namespace tool_platform::server::gen::types
