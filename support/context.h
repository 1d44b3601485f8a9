// Call contexts: values by key, cancellation with a cause, deadlines.
//
// A `Context` is passed as the first parameter of work that may be long, nested or shared
// between threads. It is an immutable handle (one shared pointer, cheap to copy): deriving a
// child never changes the parent.
//
//   - `Background()` is the root: no values, no deadline, never done.
//   - `WithValue(parent, key, value)` adds one value; `ctx.Value(key)` finds the nearest one
//     walking up to the root. Keys are typed objects whose address is their identity, so two
//     packages can never collide on a name:
//       inline constexpr support::ContextKey<std::string> kRequestId{"request id"};
//   - `WithCancel(parent)` returns the child and its `CancelFunc`. Cancelling marks the child
//     and all of its descendants done; cancelling a parent cancels every child. A cancel
//     function may carry a cause, which `Cause()` reports; `Err()` is always one of the two
//     sentinels `ErrCanceled` and `ErrDeadlineExceeded`, usable with `support::Is`.
//   - `WithDeadline` / `WithTimeout` add a deadline: once it has passed the context is done
//     with `ErrDeadlineExceeded`. A child never outlives the deadline of its parent.
//   - `WaitFor`, `WaitUntil` and `Wait` block until the context is done; `AfterFunc`
//     registers a callback that runs once when it is done.
//
//   auto [ctx, cancel] = support::WithTimeout(parent, std::chrono::seconds(30));
//   for (const auto& item : items) {
//     if (support::Error err = ctx.Err()) return support::Errorf("fetch: %w", err);
//     ...
//   }
//   cancel();  // releases the child's timer and its place in the parent
//
// Resources: a cancellable child registers itself with its nearest cancellable ancestor and
// with the deadline timer; both registrations are released when the child is cancelled or
// when its last handle (context copies and cancel function) goes away.
//
// Thread-safety: every operation may be called from any thread at any time; cancelling is
// idempotent (the first cancellation wins and keeps its cause).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "support/errors.h"

namespace support {

// The error of a context that was cancelled.
inline const Error ErrCanceled = New("context canceled");
// The error of a context whose deadline has passed.
inline const Error ErrDeadlineExceeded = New("context deadline exceeded");

// A key for values in a context. Its identity is its address: declare keys as namespace-scope
// constants (`inline constexpr ContextKey<T> kName{"name"};`), never as temporaries.
template <class T>
class ContextKey {
 public:
  constexpr explicit ContextKey(std::string_view name) : name_(name) {}
  ContextKey(const ContextKey&) = delete;
  ContextKey& operator=(const ContextKey&) = delete;
  // A name for debugging only; two keys with one name are still different keys.
  constexpr std::string_view Name() const { return name_; }

 private:
  std::string_view name_;
};

namespace context_detail {
struct Node;
struct State;
struct CallbackEntry;
}  // namespace context_detail

class CancelFunc;
class Registration;

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // The background context.
  Context() = default;

  // True once the context is cancelled or past its deadline; stays true.
  bool Done() const;
  // Empty while the context is live; then `ErrCanceled` or `ErrDeadlineExceeded`.
  Error Err() const;
  // Why the context ended: the cause given to the cancel function (inherited from the
  // ancestor that was cancelled), else the same as `Err()`. Empty while live.
  Error Cause() const;
  // The time after which the context is done by itself, when it has one.
  std::optional<Clock::time_point> Deadline() const;

  // The value stored under `key` by the nearest `WithValue`, or null. The value lives as long
  // as any context that holds it.
  template <class T>
  const T* Value(const ContextKey<T>& key) const {
    return static_cast<const T*>(LookupValue(&key));
  }

  // Blocks until the context is done or `timeout` has passed; true when done. A context that
  // can never be done (the background) just waits out the timeout.
  bool WaitFor(Clock::duration timeout) const;
  bool WaitUntil(Clock::time_point limit) const;
  // Blocks until the context is done; forever for a context that can never be done.
  void Wait() const;

  // True when the context can ever be done (it or an ancestor can be cancelled).
  bool CanBeDone() const;

 private:
  friend Context WithValueErased(const Context&, const void*, std::shared_ptr<const void>);
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Clock::time_point);
  friend Registration AfterFunc(const Context&, std::function<void()>);

  explicit Context(std::shared_ptr<const context_detail::Node> node) : node_(std::move(node)) {}
  const void* LookupValue(const void* key) const;
  context_detail::State* state() const;

  std::shared_ptr<const context_detail::Node> node_;
};

// Cancels the context it was returned with. Copyable; calling it again does nothing.
class CancelFunc {
 public:
  CancelFunc() = default;
  // Cancels with `cause` (reported by `Cause()`); without one the cause is `ErrCanceled`.
  void operator()(Error cause = Error()) const;

 private:
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Context::Clock::time_point);
  explicit CancelFunc(std::shared_ptr<context_detail::State> state) : state_(std::move(state)) {}
  std::shared_ptr<context_detail::State> state_;
};

// The handle of a callback registered with `AfterFunc`. Dropping the handle does not
// unregister the callback.
class Registration {
 public:
  Registration() = default;
  // Unregisters the callback. True when this call kept it from running; false when it has
  // run or is running. When it is running on another thread, `Stop` waits for it to return,
  // so that after `Stop` nothing the callback uses is touched any more (called from inside the
  // callback itself it returns at once).
  bool Stop();

 private:
  friend Registration AfterFunc(const Context&, std::function<void()>);
  Registration(std::shared_ptr<context_detail::State> state, std::shared_ptr<context_detail::CallbackEntry> entry)
      : state_(std::move(state)), entry_(std::move(entry)) {}
  std::shared_ptr<context_detail::State> state_;
  std::shared_ptr<context_detail::CallbackEntry> entry_;
};

// The root context: no values, no deadline, never done.
inline Context Background() { return Context(); }

Context WithValueErased(const Context& parent, const void* key, std::shared_ptr<const void> value);

// A child that holds `value` under `key`.
template <class T, class V>
Context WithValue(const Context& parent, const ContextKey<T>& key, V&& value) {
  return WithValueErased(parent, &key, std::make_shared<const T>(std::forward<V>(value)));
}

// A child that is done when `cancel` is called or when `parent` is done.
std::pair<Context, CancelFunc> WithCancel(const Context& parent);
// A child that is also done at `deadline` (or at the parent's, when that is earlier).
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point deadline);
inline std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Context::Clock::duration timeout) {
  return WithDeadline(parent, Context::Clock::now() + timeout);
}

// Runs `callback` once when `ctx` is done: on the thread that cancels it (or the deadline
// timer's thread), or at once on the calling thread when `ctx` is already done. Callbacks must
// be short and must not throw; they must not wait for work that waits for the cancellation.
// For a context that can never be done the callback never runs.
Registration AfterFunc(const Context& ctx, std::function<void()> callback);

}  // namespace support
