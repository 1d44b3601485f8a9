// The owner of one run's type and field definitions.
//
// The AST's type graph shares nodes and has cycles (a recursive schema), and walks, memo maps
// and the type registry key on object identity. So type and field definitions are made in an
// `Arena`, which owns them for the life of the run and frees them all together when it goes;
// inside the graph every `TypeDef*` / `FieldDef*` is a plain non-owning reference, and a
// record's address never changes, which keeps it one object for scripts as well.
//
//   auto arena = std::make_shared<ast::Arena>();
//   ast::TypeDef* pet = arena->New<ast::TypeDef>();
//   pet->Type = ast::datatypes::Class;
//
// Operations that make new definitions (clones, shallow copies, the Terraform merge) take the
// arena to make them in.
//
// Thread-safety: `New` takes a lock, so definitions may be made from several tasks; the
// definitions themselves take none (see typedef.h).
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace generator::ast {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) it->second(it->first);
  }

  template <class T, class... A>
  T* New(A&&... args) {
    T* p = new T(std::forward<A>(args)...);
    std::lock_guard lock(mu_);
    owned_.emplace_back(p, [](void* q) { delete static_cast<T*>(q); });
    return p;
  }

  // The number of objects made so far.
  std::size_t Size() const {
    std::lock_guard lock(mu_);
    return owned_.size();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<void*, void (*)(void*)>> owned_;
};

}  // namespace generator::ast
