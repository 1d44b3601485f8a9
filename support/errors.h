// Error values and results.
//
// No exception crosses a module boundary in vantorel: an operation that can fail returns
// `Result<T>` (`std::expected<T, Error>`), or `Error` alone when it has no value, where an
// empty `Error` means success. `Error` is an immutable, cheaply copied handle:
//
//   - `New("not found")` makes a sentinel whose identity is the value itself: `Is(err, ErrX)`
//     is true only for that value or errors wrapping it.
//   - `Errorf("load config %q: %w", path, err)` formats a message and wraps every %w argument
//     as a cause; `Is` and `As` walk through causes, joined errors keep all of theirs.
//   - `Join(a, b)` combines errors; absent ones are skipped, the message has one line each.
//   - `Typed(payload)` carries a value of any type whose `Message()` gives the text; `As<T>`
//     finds it anywhere in the chain. A payload may also define `bool Is(const Error&) const`
//     to match targets by its own rule.
//   - `ConstantError` is a library constant whose identity is its text; its wrapped form
//     prints "constant -- cause", and anything whose text begins "constant -- " counts as it.
//
//   support::Result<Config> Load(std::string_view path) {
//     auto bytes = ReadFile(path);
//     if (!bytes) return std::unexpected(support::Errorf("load config: %w", bytes.error()));
//     ...
//   }
//
// Thread-safety: Error values are immutable and may be shared freely between threads.
#pragma once

#include <expected>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "support/format.h"

namespace support {

class [[nodiscard]] Error {
 public:
  // The shape behind an error value. Implementations are immutable once built.
  struct Impl {
    virtual ~Impl() = default;
    virtual std::string Message() const = 0;
    // Direct causes: one for a wrapping error, several for a joined one.
    virtual std::span<const Error> Causes() const { return {}; }
    // A rule of the error's own by which it counts as `target` (beyond identity).
    virtual bool Matches(const Error& /*target*/) const { return false; }
    // The typed payload when it is of the asked type, else null.
    virtual const void* Payload(const std::type_info& /*type*/) const { return nullptr; }
  };

  Error() = default;  // no error
  explicit Error(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

  explicit operator bool() const { return impl_ != nullptr; }
  // The error's text; "<nil>" for no error.
  std::string Message() const;
  std::span<const Error> Causes() const;
  // The single wrapped cause (the first when there are several); empty when none.
  Error Unwrap() const;
  // True when both are the very same error value (sentinel identity).
  bool SameAs(const Error& other) const { return impl_ == other.impl_; }
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const Impl> impl_;
};

template <class T>
using Result = std::expected<T, Error>;

// An error with exactly this text and no identity beyond itself.
Error New(std::string message);

// Formats `format` with Go-style verbs (see format.h); each argument formatted by %w must be
// an Error and becomes a cause of the result.
Error ErrorfArgs(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
Error Errorf(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return ErrorfArgs(format, {});
  } else {
    const FormatArg list[] = {MakeFormatArg(args)...};
    return ErrorfArgs(format, list);
  }
}

// Joins errors: absent ones are skipped, an empty result when all are absent, the one error
// itself when only one is present; otherwise the messages on separate lines.
Error Join(std::span<const Error> errors);
inline Error Join(std::initializer_list<Error> errors) {
  return Join(std::span<const Error>(errors.begin(), errors.size()));
}

// True when `err` or any error in its chain is `target`: the same value, or one that matches
// it by its own rule. With an empty target, true only for an empty `err`.
bool Is(const Error& err, const Error& target);

namespace errors_detail {
template <class T>
concept HasMessage = requires(const T& v) {
  { v.Message() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasIs = requires(const T& v, const Error& e) {
  { v.Is(e) } -> std::convertible_to<bool>;
};

template <class T>
struct TypedImpl final : Error::Impl {
  T value;
  Error cause;
  std::string message;  // used when T has no Message()
  TypedImpl(T v, Error c, std::string m) : value(std::move(v)), cause(std::move(c)), message(std::move(m)) {}
  std::string Message() const override {
    if constexpr (HasMessage<T>) return value.Message();
    else return message;
  }
  std::span<const Error> Causes() const override {
    return cause ? std::span<const Error>(&cause, 1) : std::span<const Error>();
  }
  bool Matches(const Error& target) const override {
    if constexpr (HasIs<T>) return value.Is(target);
    else return false;
  }
  const void* Payload(const std::type_info& type) const override {
    return type == typeid(T) ? static_cast<const void*>(&value) : nullptr;
  }
};
}  // namespace errors_detail

// An error carrying `payload`; its text is `payload.Message()`.
template <class T>
  requires errors_detail::HasMessage<T>
Error Typed(T payload, Error cause = {}) {
  return Error(std::make_shared<errors_detail::TypedImpl<T>>(std::move(payload), std::move(cause), std::string()));
}

// An error carrying `payload` with a fixed text.
template <class T>
Error Typed(T payload, std::string message, Error cause = {}) {
  return Error(std::make_shared<errors_detail::TypedImpl<T>>(std::move(payload), std::move(cause), std::move(message)));
}

// The first payload of type T in the chain of `err` (depth first, causes in order), or null.
template <class T>
const T* As(const Error& err) {
  if (!err) return nullptr;
  if (const void* p = err.impl()->Payload(typeid(T))) return static_cast<const T*>(p);
  for (const Error& c : err.Causes()) {
    if (const T* found = As<T>(c)) return found;
  }
  return nullptr;
}

// A constant library error whose identity is its text. Declare constants as
//   inline constexpr support::ConstantError ErrNotFound{"not found"};
class ConstantError {
 public:
  constexpr explicit ConstantError(std::string_view text) : text_(text) {}
  constexpr std::string_view Text() const { return text_; }
  std::string Message() const { return std::string(text_); }
  // The error value of the constant: prints its text; counts as any error whose text is the
  // text, or begins with the text followed by " -- ".
  operator Error() const { return Wrap(Error()); }  // NOLINT: a constant is used as an error
  // The constant with a cause: "text -- cause" (the text alone without a cause).
  Error Wrap(const Error& cause) const;
  // True when `message` is this constant or a wrapped form of it.
  bool MatchesText(std::string_view message) const;
  bool Is(const Error& target) const;

 private:
  std::string_view text_;
};

inline bool Is(const Error& err, const ConstantError& target) { return Is(err, Error(target)); }

}  // namespace support
