#include "support/context.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace support {
namespace context_detail {

using Clock = Context::Clock;

// A deadline timer entry: ordered by time, then by creation so that equal times stay distinct.
using TimerKey = std::pair<Clock::time_point, std::uint64_t>;

enum class CallbackStatus { Pending, Running, Finished, Stopped };

struct CallbackEntry {
  std::function<void()> fn;
  CallbackStatus status = CallbackStatus::Pending;
  std::thread::id runner;
  std::atomic<bool> stopped_unshared{false};  // Stop on a context that is never done
};

// The shared state of one cancellable context. `err` and `cause` are written once, under `mu`,
// before `done` is set with release order; after an acquire load of `done` they are read
// without the lock.
struct State {
  std::shared_ptr<State> parent;  // nearest cancellable ancestor; kept alive by the child
  // The state whose deadline governs this one (itself or an ancestor, both outlive this
  // state); null without a deadline.
  State* deadline_owner = nullptr;
  std::optional<Clock::time_point> deadline;
  std::optional<TimerKey> timer;  // set before the state is shared, never changed

  std::atomic<bool> done{false};
  std::mutex mu;
  std::condition_variable cv;  // signals `done` and finished callbacks
  Error err;
  Error cause;
  // Children hold their parents, not the other way round: a child that is dropped without
  // being cancelled removes itself here from its destructor.
  std::unordered_map<State*, std::weak_ptr<State>> children;
  std::vector<std::shared_ptr<CallbackEntry>> callbacks;  // pending, not yet fired

  ~State();
  void Cancel(const Error& e, const Error& c);
  // Expires the governing deadline when it has passed; true when the state is done.
  bool CheckDeadline();
  void RemoveChild(State* child);
  void RunCallback(CallbackEntry& entry);
};

// One thread for all deadlines of the process. It is created on first use and never
// destroyed, so that a context may still expire (or be released) while static objects are
// being destroyed at exit.
class Timer {
 public:
  static Timer& Get() {
    static Timer* timer = new Timer();
    return *timer;
  }

  static std::uint64_t NextId() {
    static std::atomic<std::uint64_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
  }

  void Add(const TimerKey& key, std::weak_ptr<State> state) {
    std::lock_guard lock(mu_);
    bool earliest = entries_.empty() || key < entries_.begin()->first;
    entries_.emplace(key, std::move(state));
    if (!started_) {
      try {
        std::thread([this] { Run(); }).detach();
        started_ = true;
      } catch (const std::system_error&) {
        // No thread now: the next deadline tries again, and until then `Done`, `Err` and the
        // waits still see a passed deadline by themselves (only callbacks are late).
      }
    } else if (earliest) {
      cv_.notify_one();
    }
  }

  void Remove(const TimerKey& key) {
    std::lock_guard lock(mu_);
    entries_.erase(key);
  }

 private:
  void Run() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (entries_.empty()) {
        cv_.wait(lock);
        continue;
      }
      Clock::time_point first = entries_.begin()->first.first;
      if (Clock::now() < first) {
        cv_.wait_until(lock, first);
        continue;
      }
      std::vector<std::weak_ptr<State>> due;
      Clock::time_point now = Clock::now();
      while (!entries_.empty() && entries_.begin()->first.first <= now) {
        due.push_back(std::move(entries_.begin()->second));
        entries_.erase(entries_.begin());
      }
      lock.unlock();
      for (auto& weak : due) {
        // The last handle of a state may be dropped here; its destructor takes `mu_`, which is
        // why the lock is released first.
        if (std::shared_ptr<State> state = weak.lock()) state->Cancel(ErrDeadlineExceeded, ErrDeadlineExceeded);
      }
      due.clear();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<TimerKey, std::weak_ptr<State>> entries_;
  bool started_ = false;
};

State::~State() {
  if (parent) parent->RemoveChild(this);
  if (timer) Timer::Get().Remove(*timer);
}

void State::RemoveChild(State* child) {
  std::lock_guard lock(mu);
  children.erase(child);
}

void State::Cancel(const Error& e, const Error& c) {
  std::unordered_map<State*, std::weak_ptr<State>> kids;
  std::vector<std::shared_ptr<CallbackEntry>> fired;
  {
    std::lock_guard lock(mu);
    if (done.load(std::memory_order_relaxed)) return;
    err = e;
    cause = c ? c : e;
    done.store(true, std::memory_order_release);
    kids.swap(children);
    fired.swap(callbacks);
  }
  cv.notify_all();
  if (parent) parent->RemoveChild(this);
  if (timer) Timer::Get().Remove(*timer);
  for (auto& [ptr, weak] : kids) {
    if (std::shared_ptr<State> child = weak.lock()) child->Cancel(err, cause);
  }
  for (auto& entry : fired) RunCallback(*entry);
}

bool State::CheckDeadline() {
  if (done.load(std::memory_order_acquire)) return true;
  if (!deadline || Clock::now() < *deadline) return false;
  deadline_owner->Cancel(ErrDeadlineExceeded, ErrDeadlineExceeded);
  // Another thread may be propagating the owner's expiry right now; do not wait for it.
  if (deadline_owner != this && !done.load(std::memory_order_acquire)) {
    Cancel(deadline_owner->err, deadline_owner->cause);
  }
  return true;
}

namespace {
// A throwing callback is a programming error with no one to report it to.
void InvokeCallback(const std::function<void()>& fn) noexcept { fn(); }
}  // namespace

void State::RunCallback(CallbackEntry& entry) {
  std::function<void()> fn;
  {
    std::lock_guard lock(mu);
    if (entry.status != CallbackStatus::Pending) return;
    entry.status = CallbackStatus::Running;
    entry.runner = std::this_thread::get_id();
    fn = std::move(entry.fn);
    entry.fn = nullptr;
  }
  InvokeCallback(fn);
  fn = nullptr;  // release what it captured before `Stop` may return
  {
    std::lock_guard lock(mu);
    entry.status = CallbackStatus::Finished;
  }
  cv.notify_all();
}

struct Node {
  std::shared_ptr<const Node> parent;
  const void* key = nullptr;
  std::shared_ptr<const void> value;
  std::shared_ptr<State> state;  // nearest cancellable state, this node's own for a cancel node
};

namespace {

// Links a new cancellable state under its parent's, or cancels it at once when the parent is
// already done.
void Attach(const std::shared_ptr<State>& state) {
  State* parent = state->parent.get();
  if (!parent) return;
  parent->CheckDeadline();
  {
    std::lock_guard lock(parent->mu);
    if (!parent->done.load(std::memory_order_relaxed)) {
      if (!state->done.load(std::memory_order_acquire)) parent->children.emplace(state.get(), state);
      return;
    }
  }
  state->Cancel(parent->err, parent->cause);
}

std::shared_ptr<State> NewState(const std::shared_ptr<State>& parent) {
  auto state = std::make_shared<State>();
  if (parent) {
    state->parent = parent;
    state->deadline = parent->deadline;
    state->deadline_owner = parent->deadline_owner;
  }
  return state;
}

}  // namespace
}  // namespace context_detail

namespace cd = context_detail;

cd::State* Context::state() const { return node_ ? node_->state.get() : nullptr; }

bool Context::Done() const {
  cd::State* s = state();
  return s && s->CheckDeadline();
}

Error Context::Err() const {
  cd::State* s = state();
  return s && s->CheckDeadline() ? s->err : Error();
}

Error Context::Cause() const {
  cd::State* s = state();
  return s && s->CheckDeadline() ? s->cause : Error();
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  cd::State* s = state();
  return s ? s->deadline : std::nullopt;
}

bool Context::CanBeDone() const { return state() != nullptr; }

const void* Context::LookupValue(const void* key) const {
  for (const cd::Node* n = node_.get(); n; n = n->parent.get()) {
    if (n->key == key) return n->value.get();
  }
  return nullptr;
}

bool Context::WaitUntil(Clock::time_point limit) const {
  cd::State* s = state();
  if (!s) {
    std::this_thread::sleep_until(limit);
    return false;
  }
  std::unique_lock lock(s->mu);
  while (!s->done.load(std::memory_order_acquire)) {
    Clock::time_point until = limit;
    if (s->deadline && *s->deadline < until) until = *s->deadline;
    s->cv.wait_until(lock, until);
    if (s->done.load(std::memory_order_acquire)) break;
    Clock::time_point now = Clock::now();
    if (s->deadline && now >= *s->deadline) {
      // Do not rely on the timer thread being on time: expire here.
      lock.unlock();
      s->CheckDeadline();
      lock.lock();
      continue;
    }
    if (now >= limit) break;
  }
  return s->done.load(std::memory_order_acquire);
}

bool Context::WaitFor(Clock::duration timeout) const {
  Clock::time_point now = Clock::now();
  // Saturate instead of overflowing for "practically forever" timeouts.
  if (timeout > Clock::time_point::max() - now) {
    Wait();
    return true;
  }
  return WaitUntil(now + timeout);
}

void Context::Wait() const {
  while (!WaitUntil(Clock::now() + std::chrono::hours(1))) {
  }
}

void CancelFunc::operator()(Error cause) const {
  if (state_) state_->Cancel(ErrCanceled, cause);
}

bool Registration::Stop() {
  if (!entry_) return false;
  if (!state_) {
    // Registered on a context that is never done: it could never run.
    return !entry_->stopped_unshared.exchange(true);
  }
  std::function<void()> dropped;
  std::unique_lock lock(state_->mu);
  switch (entry_->status) {
    case cd::CallbackStatus::Pending: {
      entry_->status = cd::CallbackStatus::Stopped;
      dropped = std::move(entry_->fn);
      auto& list = state_->callbacks;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == entry_.get()) {
          list.erase(it);
          break;
        }
      }
      lock.unlock();  // `dropped` is destroyed outside the lock
      return true;
    }
    case cd::CallbackStatus::Running:
      if (entry_->runner == std::this_thread::get_id()) return false;
      state_->cv.wait(lock, [&] { return entry_->status == cd::CallbackStatus::Finished; });
      return false;
    case cd::CallbackStatus::Finished:
    case cd::CallbackStatus::Stopped:
      return false;
  }
  return false;
}

Context WithValueErased(const Context& parent, const void* key, std::shared_ptr<const void> value) {
  auto node = std::make_shared<cd::Node>();
  node->parent = parent.node_;
  node->key = key;
  node->value = std::move(value);
  if (parent.node_) node->state = parent.node_->state;
  return Context(std::move(node));
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto state = cd::NewState(parent.node_ ? parent.node_->state : nullptr);
  auto node = std::make_shared<cd::Node>();
  node->parent = parent.node_;
  node->state = state;
  cd::Attach(state);
  return {Context(std::move(node)), CancelFunc(std::move(state))};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point deadline) {
  if (auto inherited = parent.Deadline(); inherited && *inherited <= deadline) return WithCancel(parent);
  auto state = cd::NewState(parent.node_ ? parent.node_->state : nullptr);
  state->deadline = deadline;
  state->deadline_owner = state.get();
  bool passed = Context::Clock::now() >= deadline;
  if (!passed) {
    state->timer = cd::TimerKey{deadline, cd::Timer::NextId()};
    cd::Timer::Get().Add(*state->timer, state);
  }
  auto node = std::make_shared<cd::Node>();
  node->parent = parent.node_;
  node->state = state;
  cd::Attach(state);
  if (passed) state->Cancel(ErrDeadlineExceeded, ErrDeadlineExceeded);
  return {Context(std::move(node)), CancelFunc(std::move(state))};
}

Registration AfterFunc(const Context& ctx, std::function<void()> callback) {
  auto entry = std::make_shared<cd::CallbackEntry>();
  if (!ctx.node_ || !ctx.node_->state) return Registration(nullptr, std::move(entry));
  entry->fn = std::move(callback);
  std::shared_ptr<cd::State> state = ctx.node_->state;
  if (!state->CheckDeadline()) {
    std::lock_guard lock(state->mu);
    if (!state->done.load(std::memory_order_relaxed)) {
      state->callbacks.push_back(entry);
      return Registration(std::move(state), std::move(entry));
    }
  }
  state->RunCallback(*entry);
  return Registration(std::move(state), std::move(entry));
}

}  // namespace support
