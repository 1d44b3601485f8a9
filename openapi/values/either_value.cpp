/*
 * Registers the boolean-or-number either-value with the type factory during static initialisation,
 * and supplies the untemplated pieces that the header's template calls: the emptiness test that
 * side equality falls back on, and the errors that populating and navigation return.
 */
#include "openapi/values/either_value.h"

#include "openapi/marshaller/factory.h"

namespace openapi::values {

template const support::reflect::TypeInfo& VantorelTypeOf(const BoolOrNumber*);

namespace rf = support::reflect;
using rf::Kind;

namespace {
// The boolean-or-number instance, for the model layer's type factory.
[[maybe_unused]] const bool kRegistered = [] {
  marshaller::RegisterType<BoolOrNumber>();
  return true;
}();
}  // namespace

bool isEmptyCollection(rf::AnyRef v) {
  if (!v.Valid()) return true;
  switch (v.Kind()) {
    case Kind::Map:
    case Kind::List: return v.Len() == 0;
    case Kind::Optional:
    case Kind::Any: {
      // Follows one reference only: a reference to an empty list is empty, while a reference to a
      // reference to one is not.
      if (v.IsNil()) return true;
      const rf::AnyRef e = v.Elem();
      return (e.Kind() == Kind::Map || e.Kind() == Kind::List) && e.Len() == 0;
    }
    default: return false;
  }
}

namespace detail {
support::Error WrongSource(const rf::TypeInfo& expected) {
  return support::New("source is not an *" + expected.Name());
}
support::Error SideFailed(std::string_view side, const support::Error& cause) {
  return support::Errorf("failed to populate %s: %w", side, cause);
}
support::Error NoSideSet() { return support::New("EitherValue has no value set"); }
}  // namespace detail

}  // namespace openapi::values
