// A group of tasks that run on their own threads and are waited for together.
//
// `Go` starts a task on a thread of its own (a new one, or one parked after an earlier task
// ended: tasks never queue behind each other). The first task to fail (return an error, or throw,
// which becomes a `PanicError`, see panic.h) cancels the group's context with its error as
// the cause; the other tasks still run to their end, and should watch the context when they
// can stop early. `Wait` blocks until every task has ended, cancels the group's context and
// returns the first error.
//
//   support::task::TaskGroup group(ctx);
//   for (size_t i = 0; i < inputs.size(); ++i) {
//     group.Go([&, i](const support::Context& c) { return Fetch(c, inputs[i], &results[i]); });
//   }
//   if (support::Error err = group.Wait()) return err;
//
// Tasks are callables taking `const Context&` (the group's context) or nothing, and returning
// `support::Error` or nothing. What a task captures is destroyed before `Wait` can see the
// task as ended, so capturing locals by reference is safe as long as `Wait` is called.
//
// Limit: with `SetLimit(n)` at most n tasks run at once; `Go` then blocks until a running task
// ends (`TryGo` returns false instead). A task that calls `Go` on its own full group waits for
// itself: give nested work a group of its own.
//
// Ownership and threads: the group owns its tasks until they end. The destructor cancels the
// context and waits for tasks still running (call `Wait` to get their error). A thread that
// cannot be started counts as a failed task. `Go`, `TryGo`, `SetLimit` and `GetContext` may be
// called from any thread, including from tasks; `Wait` from one thread at a time.
#pragma once

#include <memory>
#include <utility>

#include "support/context.h"
#include "support/errors.h"
#include "support/task/panic.h"

namespace support::task {

namespace detail {
struct GroupState;
}

class TaskGroup {
 public:
  // A group whose context is a child of `parent`.
  explicit TaskGroup(const Context& parent = Background());
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // The context handed to every task: cancelled on the first failure and by `Wait`.
  const Context& GetContext() const { return ctx_; }

  // At most `n` tasks run at once; `n` <= 0 removes the limit (the default). A lower limit
  // does not stop tasks already running.
  void SetLimit(int n);

  // Starts `fn` on a thread of its own, first waiting for a free place when a limit is set.
  template <class F>
  void Go(F&& fn) {
    Start(detail::ToTask(std::forward<F>(fn)), /*block=*/true);
  }

  // Starts `fn` when a place is free now; false (and `fn` not run) otherwise.
  template <class F>
  bool TryGo(F&& fn) {
    return Start(detail::ToTask(std::forward<F>(fn)), /*block=*/false);
  }

  // Waits for every task started so far, cancels the context and returns the first error.
  // The group may be used again afterwards; its context stays cancelled and its first error
  // stays the one returned.
  Error Wait();

 private:
  bool Start(detail::TaskFn task, bool block);

  std::shared_ptr<detail::GroupState> state_;
  Context ctx_;
};

}  // namespace support::task
