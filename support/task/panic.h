// Turning exceptions thrown by task code into error values.
//
// No exception may cross the boundary of a task: whatever a task throws is caught where the
// task started and becomes an error of the step that started it. The error carries a
// `PanicError` payload naming what was thrown; when the thrown value was itself an `Error`,
// that error is the cause, so `Is` and `As` still find what it wraps.
//
//   support::Error err = support::task::RunProtected([&] { return Step(); });
//   if (const auto* panic = support::As<support::task::PanicError>(err)) Log(panic->Type);
//
// Thread-safety: the functions keep no state.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "support/context.h"
#include "support/errors.h"

namespace support::task {

// What a task threw.
struct PanicError {
  std::string Type;   // the thrown type: "std::runtime_error", "int", "support::Error", ...
  std::string Value;  // its text when it has one: what(), a thrown text or error message
  // "task panicked: <Type>: <Value>", or without ": <Value>" when there is no text.
  std::string Message() const;
};

// The error for the exception being handled; call only inside a `catch` block.
Error ErrorFromCurrentException();

// Runs `fn`; returns its error, or the error made from anything it throws.
Error RunProtected(const std::function<Error()>& fn) noexcept;

namespace detail {

// The one shape every task is stored in: it receives the context it runs under.
using TaskFn = std::function<Error(const Context&)>;

// Accepts a callable taking `const Context&` or nothing, and returning `Error` or nothing.
template <class F>
TaskFn ToTask(F&& fn) {
  using Fn = std::decay_t<F>;
  if constexpr (std::is_invocable_v<Fn&, const Context&>) {
    using R = std::invoke_result_t<Fn&, const Context&>;
    static_assert(std::is_void_v<R> || std::is_convertible_v<R, Error>, "a task returns Error or nothing");
    return [f = Fn(std::forward<F>(fn))](const Context& ctx) mutable -> Error {
      if constexpr (std::is_void_v<R>) {
        f(ctx);
        return Error();
      } else {
        return f(ctx);
      }
    };
  } else {
    static_assert(std::is_invocable_v<Fn&>, "a task takes a const Context& or nothing");
    using R = std::invoke_result_t<Fn&>;
    static_assert(std::is_void_v<R> || std::is_convertible_v<R, Error>, "a task returns Error or nothing");
    return [f = Fn(std::forward<F>(fn))](const Context&) mutable -> Error {
      if constexpr (std::is_void_v<R>) {
        f();
        return Error();
      } else {
        return f();
      }
    };
  }
}

// Runs a stored task under `ctx`, turning exceptions into errors.
Error RunTask(TaskFn& task, const Context& ctx) noexcept;

}  // namespace detail
}  // namespace support::task
