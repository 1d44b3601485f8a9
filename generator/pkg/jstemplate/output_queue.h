// The output files of one render, formatted and written on threads of their own.
//
// The render's workers are few for a large document (each holds a script engine, and the
// number is bounded by memory, down to one), while formatting a file (clang-format, the other
// formatters) costs as much as rendering it; done inside the worker, it kept a 40,000-file
// library waiting on one thread. The engine's write hook hands each file to an `OutputQueue`
// instead: the call returns once the file is queued, and `Close` waits for every file.
//
//   OutputQueue queue(ctx, 8);
//   queue.Submit(workerCtx, "src/A.java", [&](const support::Context& c) { return FormatAndWrite(c, "src/A.java"); });
//   ...
//   if (auto err = queue.Close()) return err;  // the first failure, naming its file
//
// Order: writes of one path happen in the order they were submitted (a second write of a path
// waits until the first is done); writes of different paths in any order. `WaitFor(path)` lets
// a reader of an output file see what was submitted for it.
//
// A failed write does not stop the others; `Close` returns the first failure ("failed to write
// file PATH: ..."). Submissions wait while `capacity` files are queued, so that the texts held
// stay bounded.
//
// The writes run under the queue's own context (the render's), not the submitter's: a render
// worker's context ends with the worker, before its last files are written.
//
// Thread-safety: every member may be called from any thread; a job must not call `Close`.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "support/context.h"
#include "support/errors.h"
#include "support/task/worker_pool.h"

namespace generator::jstemplate {

class OutputQueue {
 public:
  using Write = std::function<support::Error(const support::Context&)>;

  OutputQueue(support::Context ctx, std::size_t threads, std::size_t capacity = 256);
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Queues `write` for `path`, after any write of that path still pending; gives up with the
  // context's error when it is done first, and with an error once the queue is closed.
  support::Error Submit(const support::Context& ctx, const std::string& path, Write write);

  // Waits until no write of `path` is pending (at once on the thread that runs that write).
  void WaitFor(const std::string& path);

  // Runs what is queued, stops the threads and returns the first failure; again, the same.
  support::Error Close();

 private:
  void Done(const std::string& path);

  support::Context ctx_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::set<std::string> pending_;
  support::task::WorkerPool pool_;
};

// The number of threads for a render's output queue: the machine's processors, at most 8.
std::size_t OutputThreads();

}  // namespace generator::jstemplate
