// A value built on first use, once, whatever the number of threads asking for it.
//
// `New(factory)` returns an accessor; the first call of the accessor runs the factory under a
// run-once guard and keeps its result, and every call returns that same instance. Nothing is
// built before the first call, so process-wide services that open files or start work cost
// nothing in runs that never use them.
//
//   inline const auto Registry = cli::singleton::New([] { return LoadRegistry(); });
//   Registry().Lookup(name);
//
// Thread-safety: concurrent first calls run the factory exactly once and all return the same
// instance. The accessor is a cheap copyable handle; its copies share the one instance.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace cli::singleton {

template <class T>
class Accessor {
 public:
  explicit Accessor(std::function<T()> factory) : state_(std::make_shared<State>(std::move(factory))) {}
  T& operator()() const {
    std::call_once(state_->once, [s = state_.get()] { s->instance.emplace(s->factory()); });
    return *state_->instance;
  }

 private:
  struct State {
    explicit State(std::function<T()> f) : factory(std::move(f)) {}
    std::function<T()> factory;
    std::once_flag once;
    std::optional<T> instance;
  };
  std::shared_ptr<State> state_;
};

template <class F>
auto New(F factory) {
  using T = std::invoke_result_t<F>;
  return Accessor<T>(std::function<T()>(std::move(factory)));
}

}  // namespace cli::singleton
