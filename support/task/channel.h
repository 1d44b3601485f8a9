// Channels: typed queues that hand values from threads that produce to threads that consume.
//
// `Channel<T>(0)` is unbuffered: `Send` returns only once a receiver has taken the value.
// `Channel<T>(n)` buffers up to n values: `Send` blocks only while n values wait. Values are
// received in the order they were sent.
//
// `Close` ends the channel: it wakes every blocked sender (their `Send` fails with
// `ErrChannelClosed`, the value is not delivered) and every blocked receiver. Values already
// buffered can still be received; after them `Receive` reports the channel closed.
//
//   support::task::Channel<Update> updates(16);
//   std::thread producer([updates] { for (...) (void)updates.Send(update); updates.Close(); });
//   while (std::optional<Update> u = updates.Receive()) Show(*u);
//
// Blocking operations taking a `Context` give up with the context's error once it is done;
// a context that is done before the call stops it at once, even if the channel is ready.
// `TrySend` / `TryReceive` never block; with them a thread can serve several channels in turn.
//
// A `Channel` is a handle: copies share one channel, which lives while any copy does.
// Thread-safety: every member may be called from any thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "support/context.h"
#include "support/errors.h"

namespace support::task {

inline const Error ErrChannelClosed = New("channel closed");

enum class ChannelStatus {
  Ok,          // the value was sent or received
  WouldBlock,  // nothing was done: the operation would have had to wait
  Closed,      // nothing was done: the channel is closed (and, for receiving, drained)
};

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity = 0) : state_(std::make_shared<State>(capacity)) {}

  // Sends `value`; fails with `ErrChannelClosed` when the channel is or gets closed first.
  Error Send(T value) const { return SendImpl(nullptr, std::move(value)); }
  // As `Send`, or the context's error when the context is done first.
  Error Send(const Context& ctx, T value) const { return SendImpl(&ctx, std::move(value)); }

  // Sends at once if a receiver is waiting or a buffer place is free; `value` is moved from
  // only when the result is `Ok`.
  ChannelStatus TrySend(T&& value) const {
    std::lock_guard lock(state_->mu);
    if (state_->closed) return ChannelStatus::Closed;
    return state_->Offer(value) ? ChannelStatus::Ok : ChannelStatus::WouldBlock;
  }
  ChannelStatus TrySend(const T& value) const {
    T copy = value;
    return TrySend(std::move(copy));
  }

  // The next value; empty once the channel is closed and drained.
  std::optional<T> Receive() const {
    Result<T> r = ReceiveImpl(nullptr);
    if (!r) return std::nullopt;
    return std::move(*r);
  }
  // The next value, `ErrChannelClosed` once closed and drained, or the context's error.
  Result<T> Receive(const Context& ctx) const { return ReceiveImpl(&ctx); }

  // Receives at once if a value is buffered or a sender is waiting.
  ChannelStatus TryReceive(T& out) const {
    std::lock_guard lock(state_->mu);
    if (std::optional<T> v = state_->Take()) {
      out = std::move(*v);
      return ChannelStatus::Ok;
    }
    return state_->closed ? ChannelStatus::Closed : ChannelStatus::WouldBlock;
  }

  // Closes the channel; true for the call that closed it, false when it was closed already.
  bool Close() const {
    std::lock_guard lock(state_->mu);
    if (state_->closed) return false;
    state_->closed = true;
    // Blocked senders leave unserved: no receiver may take their values any more.
    for (Waiter* w : state_->senders) w->cv.notify_one();
    for (Waiter* w : state_->receivers) w->cv.notify_one();
    state_->senders.clear();
    state_->receivers.clear();
    return true;
  }

  bool Closed() const {
    std::lock_guard lock(state_->mu);
    return state_->closed;
  }
  // Values waiting in the buffer.
  std::size_t Size() const {
    std::lock_guard lock(state_->mu);
    return state_->buffer.size();
  }
  std::size_t Capacity() const { return state_->capacity; }

 private:
  // One blocked operation, living on the stack of the blocked thread. A sender's `value`
  // holds what it sends; a receiver's `value` is filled by the sender that serves it.
  struct Waiter {
    std::condition_variable cv;
    std::optional<T> value;
    bool served = false;
    bool interrupted = false;  // its context is done
  };

  struct State {
    explicit State(std::size_t cap) : capacity(cap) {}
    const std::size_t capacity;
    std::mutex mu;
    std::deque<T> buffer;
    std::deque<Waiter*> senders;    // blocked senders, oldest first
    std::deque<Waiter*> receivers;  // blocked receivers, oldest first
    bool closed = false;

    // Under `mu`: hands `value` to a waiting receiver or buffers it; false when neither is
    // possible (and `value` is untouched).
    bool Offer(T& value) {
      if (!receivers.empty()) {
        Waiter* r = receivers.front();
        receivers.pop_front();
        r->value.emplace(std::move(value));
        r->served = true;
        r->cv.notify_one();
        return true;
      }
      if (buffer.size() < capacity) {
        buffer.push_back(std::move(value));
        return true;
      }
      return false;
    }

    // Under `mu`: the next value from the buffer (refilled from the oldest blocked sender) or
    // straight from a blocked sender.
    std::optional<T> Take() {
      std::optional<T> out;
      if (!buffer.empty()) {
        out.emplace(std::move(buffer.front()));
        buffer.pop_front();
        if (!senders.empty()) {
          Waiter* s = senders.front();
          senders.pop_front();
          buffer.push_back(std::move(*s->value));
          s->served = true;
          s->cv.notify_one();
        }
      } else if (!senders.empty()) {
        Waiter* s = senders.front();
        senders.pop_front();
        out.emplace(std::move(*s->value));
        s->served = true;
        s->cv.notify_one();
      }
      return out;
    }
  };

  // Blocks `w` (queued in `queue`) until it is served, the channel closes or `ctx` is done.
  // Returns with the lock released and `w` out of every queue.
  void Block(std::unique_lock<std::mutex>& lock, Waiter& w, std::deque<Waiter*>& queue, const Context* ctx) const {
    queue.push_back(&w);
    Registration reg;
    bool registered = false;
    if (ctx && ctx->CanBeDone()) {
      // Registered without the lock: the callback takes it, and runs at once when the
      // context is already done.
      lock.unlock();
      reg = AfterFunc(*ctx, [&w, st = state_.get()] {
        std::lock_guard inner(st->mu);
        w.interrupted = true;
        w.cv.notify_one();
      });
      registered = true;
      lock.lock();
    }
    w.cv.wait(lock, [&] { return w.served || state_->closed || w.interrupted; });
    if (!w.served) queue.erase(std::remove(queue.begin(), queue.end(), &w), queue.end());
    lock.unlock();
    // After Stop the callback no longer touches `w`.
    if (registered) reg.Stop();
  }

  Error SendImpl(const Context* ctx, T value) const {
    if (ctx) {
      if (Error err = ctx->Err()) return err;
    }
    std::unique_lock lock(state_->mu);
    if (state_->closed) return ErrChannelClosed;
    if (state_->Offer(value)) return Error();
    Waiter w;
    w.value.emplace(std::move(value));
    Block(lock, w, state_->senders, ctx);
    if (w.served) return Error();
    if (ctx && w.interrupted) return ctx->Err();
    return ErrChannelClosed;
  }

  Result<T> ReceiveImpl(const Context* ctx) const {
    if (ctx) {
      if (Error err = ctx->Err()) return std::unexpected(err);
    }
    std::unique_lock lock(state_->mu);
    if (std::optional<T> v = state_->Take()) return std::move(*v);
    if (state_->closed) return std::unexpected(ErrChannelClosed);
    Waiter w;
    Block(lock, w, state_->receivers, ctx);
    if (w.served) return std::move(*w.value);
    if (ctx && w.interrupted) return std::unexpected(ctx->Err());
    return std::unexpected(ErrChannelClosed);
  }

  std::shared_ptr<State> state_;
};

}  // namespace support::task
