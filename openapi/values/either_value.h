// The high-level either-value: a value of one of two shapes, as the document model reads it.
//
// `EitherValue<L, LC, R, RC>` holds a reference to an L (the left shape, filled from the core
// type LC) or to an R (filled from RC), populated from the core either-value
// (values/core/either_value.h) that read the document:
//
//   values::BoolOrNumber e;                        // exclusiveMinimum: a boolean or a number
//   e.IsRight();  e.RightValue();                  // 3.5
//   e.Left = openapi::pointer::From(true);         // an edit; syncing writes the boolean
//   e.Right.reset();
//
// `IsLeft` is true when the left side is set or the right one is not (so with neither set both
// tests are true); `LeftValue` / `RightValue` give a copy of the side or its zero value.
// `IsEqual` compares two either-values side by side (a side's own `IsEqual(const T*)` when it
// has one, else deep equality; an absent list equals an empty one). `GetNavigableNode` hands
// JSON pointers the side that is set. The null-safe free functions below answer for an absent
// either-value as the model does (false, absent, zero values).
//
// The model layer drives it through the capabilities `ContextAwarePopulator`,
// `NavigableNoder` and `LeftRightTester` (left_right.h); the structural hash reads a record
// embedding one as the value's sides. The boolean-or-number instance is registered with the
// type factory (either_value.cpp).
//
// Ownership: the value owns what `Left` and `Right` refer to. Thread-safety: none.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "openapi/internal/interfaces/interfaces.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/populator.h"
#include "openapi/values/core/either_value.h"
#include "openapi/values/left_right.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace openapi::values {

// Whether `v` holds nothing: an empty reference, an empty list or map, or a reference to one.
bool isEmptyCollection(support::reflect::AnyRef v);

// Equality of two sides of the same type: both empty; else a's own `IsEqual(const T*)` when T
// has one; else both empty collections; else deep equality (references by what they refer to).
template <class T>
bool equalWithIsEqualMethod(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (!a && !b) return true;
  if constexpr (requires(const T& x, const T* y) {
                  { x.IsEqual(y) } -> std::same_as<bool>;
                }) {
    return a ? a->IsEqual(b.get()) : b->IsEqual(a.get());
  } else {
    const auto ra = support::reflect::AnyRef::Of(a);
    const auto rb = support::reflect::AnyRef::Of(b);
    if (isEmptyCollection(ra) && isEmptyCollection(rb)) return true;
    return support::reflect::DeepEqual(ra, rb);
  }
}

namespace detail {
support::Error WrongSource(const support::reflect::TypeInfo& expected);
support::Error SideFailed(std::string_view side, const support::Error& cause);
support::Error NoSideSet();
}  // namespace detail

template <class L, class LC, class R, class RC>
struct EitherValue : marshaller::Model<core::EitherValue<LC, RC>> {
  using CoreEither = core::EitherValue<LC, RC>;
  using ModelBase = marshaller::Model<CoreEither>;
  using VantorelCapabilities =
      support::reflect::Capabilities<marshaller::ContextAwarePopulator, interfaces::NavigableNoder, LeftRightTester>;

  std::shared_ptr<L> Left;
  std::shared_ptr<R> Right;

  bool IsLeft() const { return Left || !Right; }
  bool IsRight() const { return Right || !Left; }
  const std::shared_ptr<L>& GetLeft() const { return Left; }
  const std::shared_ptr<R>& GetRight() const { return Right; }
  L LeftValue() const { return Left ? *Left : L{}; }
  R RightValue() const { return Right ? *Right : R{}; }

  // Side by side; an absent `other` equals nothing.
  bool IsEqual(const EitherValue* other) const {
    if (!other) return false;
    if (IsLeft() != other->IsLeft()) return false;
    if (IsLeft()) return equalWithIsEqualMethod(Left, other->Left);
    return equalWithIsEqualMethod(Right, other->Right);
  }

  // The side that is set, for JSON pointers; "EitherValue has no value set" without one.
  support::Result<support::reflect::AnyRef> GetNavigableNode() {
    if (Left) return support::reflect::AnyRef::Of(Left);
    if (Right) return support::reflect::AnyRef::Of(Right);
    return std::unexpected(detail::NoSideSet());
  }

  // Fills the value from its core (a `CoreEither`, or a reference to one): the left side when
  // the core read the left shape, else the right one (populated without the context).
  support::Error PopulateWithContext(support::reflect::AnyRef source, marshaller::PopulationContext* ctx) {
    const CoreEither* c = nullptr;
    const std::shared_ptr<CoreEither>* owner = nullptr;
    if (&source.Type() == &support::reflect::TypeOf<std::shared_ptr<CoreEither>>()) {
      // The usual source, a shared core either-value, read without asking its description.
      owner = source.template As<std::shared_ptr<CoreEither>>();
      c = owner->get();
    }
    if constexpr (std::is_base_of_v<marshaller::CoreModel, LC>) {
      // A core model side is read field by field next, and the core was read a while ago: ask
      // for all of its lines at once instead of one miss after another.
      if (c)
        for (std::size_t line = 0; line < sizeof(CoreEither); line += 64)
          __builtin_prefetch(reinterpret_cast<const char*>(c) + line);
    }
    if (!c) {
      owner = nullptr;
      support::reflect::AnyRef s = source;
      while ((s.Kind() == support::reflect::Kind::Optional || s.Kind() == support::reflect::Kind::Any) && !s.IsNil())
        s = s.Elem();
      c = s.template As<CoreEither>();
      if (!c) return detail::WrongSource(support::reflect::TypeOf<CoreEither>());
      owner = source.template As<std::shared_ptr<CoreEither>>();
      this->ShareCore(owner ? source : s);
    } else {
      this->ShareCore(source);
    }
    if (c->IsLeft) {
      Right.reset();
      if constexpr (kPlainSide<L, LC>) {
        CopyPlain(Left, c->Left.Value);
        return {};
      } else {
        if constexpr (std::is_base_of_v<marshaller::CoreModel, LC>) {
          // A core model on the left is handed on as a reference that shares the core
          // either-value, so that the left model shares its core instead of copying the whole
          // record.
          if (owner && *owner && owner->get() == c) {
            const std::shared_ptr<LC> left(*owner, &owner->get()->Left.Value);
            if (support::Error err = marshaller::PopulateWithContext(support::reflect::AnyRef::Of(left),
                                                                     support::reflect::AnyRef::Of(Left), ctx))
              return detail::SideFailed("left", err);
            return {};
          }
        }
        if (support::Error err = marshaller::PopulateWithContext(support::reflect::AnyRef::Of(c->Left),
                                                                 support::reflect::AnyRef::Of(Left), ctx))
          return detail::SideFailed("left", err);
        return {};
      }
    }
    Left.reset();
    if constexpr (kPlainSide<R, RC>) {
      CopyPlain(Right, c->Right.Value);
      return {};
    } else {
      if (support::Error err = marshaller::PopulateWithContext(support::reflect::AnyRef::Of(c->Right),
                                                               support::reflect::AnyRef::Of(Right), nullptr))
        return detail::SideFailed("right", err);
      return {};
    }
  }

  // A side that populating copies as it stands: a boolean, number or text of the core's own
  // type, or a named text read from a text; no hook of its own.
  template <class T, class TC>
  static constexpr bool kPlainSide =
      !marshaller::ContextAwarePopulator::OfferedBy<T> && !marshaller::Populator::OfferedBy<T> &&
      ((std::is_same_v<T, TC> && (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>)) ||
       (std::is_same_v<TC, std::string> && std::is_base_of_v<support::reflect::NamedText<T>, T>));
  // New storage for the side (made as populating makes it, in the current block when one is
  // open), holding a copy of the core's value.
  template <class T, class TC>
  static void CopyPlain(std::shared_ptr<T>& side, const TC& value) {
    const support::reflect::CarveScope carving;
    T* made = static_cast<T*>(support::reflect::detail::SharedOps<T>::Emplace(&side));
    if constexpr (std::is_same_v<T, TC>) *made = value;
    else *made = T(std::string_view(value));
  }
};

VANTOREL_TEMPLATE_RECORD((template <class L, class LC, class R, class RC>), (EitherValue<L, LC, R, RC>),
                         support::reflect::GenericName("values.EitherValue",
                                                       {&support::reflect::TypeOf<L>(), &support::reflect::TypeOf<LC>(),
                                                        &support::reflect::TypeOf<R>(), &support::reflect::TypeOf<RC>()}),
                         ::support::reflect::detail::BaseField<VantorelSelf_, typename VantorelSelf_::ModelBase>("Model", ""),
                         VANTOREL_FIELD(Left, ""), VANTOREL_FIELD(Right, ""));

// Null-safe forms: an absent either-value is neither side, holds nothing and gives zero values.
template <class E>
bool IsLeft(const E* e) {
  return e && e->IsLeft();
}
template <class E>
bool IsRight(const E* e) {
  return e && e->IsRight();
}
template <class E>
auto LeftValue(const E* e) -> decltype(e->LeftValue()) {
  return e ? e->LeftValue() : decltype(e->LeftValue()){};
}
template <class E>
auto RightValue(const E* e) -> decltype(e->RightValue()) {
  return e ? e->RightValue() : decltype(e->RightValue()){};
}
template <class E>
bool IsEqual(const E* a, const E* b) {
  if (!a || !b) return !a && !b;
  return a->IsEqual(b);
}

// The boolean-or-number instance (`exclusiveMinimum`, `exclusiveMaximum`).
using BoolOrNumber = EitherValue<bool, bool, double, double>;

extern template const support::reflect::TypeInfo& VantorelTypeOf(const BoolOrNumber*);

}  // namespace openapi::values
