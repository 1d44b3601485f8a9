// Zero values for null-safe getters.
//
// Model getters accept a null object and answer the zero value of their result. With these
// each such getter is one line over the field it reads, and answers by reference where the
// field can be handed out (a list, a text, a reference), so that reading costs no copy:
//
//   const JSONSchemaList& GetAllOf(const Schema* s) { return support::reflect::HeldOrZero(s, &Schema::AllOf); }
//   bool GetNullable(const Schema* s) { return support::reflect::HeldOr(s, &Schema::Nullable, false); }
//
// "Optional" below is any holder with `value_type`, a test for a value and `operator*`
// (std::optional, the models' boxes). Thread-safety: the zero values are constants.
#pragma once

#include <optional>

namespace support::reflect {

// The zero value of T: one constant per type.
template <class T>
const T& Zero() {
  static const T zero{};
  return zero;
}

// `object->*field`, or the field type's zero value for a null object.
template <class M, class B, class F>
const F& FieldOrZero(const M* object, F B::*field) {
  return object ? object->*field : Zero<F>();
}

// The value an optional field holds, or its value type's zero value for a null object or an
// absent value.
template <class M, class B, class O>
const typename O::value_type& HeldOrZero(const M* object, O B::*field) {
  if (!object) return Zero<typename O::value_type>();
  const O& held = object->*field;
  return held ? *held : Zero<typename O::value_type>();
}

// The value an optional field holds, or `fallback`.
template <class M, class B, class O>
typename O::value_type HeldOr(const M* object, O B::*field, typename O::value_type fallback) {
  if (!object) return fallback;
  const O& held = object->*field;
  return held ? *held : fallback;
}

// An optional field as a std::optional: empty for a null object or an absent value.
template <class M, class B, class O>
std::optional<typename O::value_type> OptionalField(const M* object, O B::*field) {
  if (!object) return std::nullopt;
  const O& held = object->*field;
  return held ? std::optional<typename O::value_type>(*held) : std::nullopt;
}

}  // namespace support::reflect
