// Values between the generator's records and target scripts.
//
// `ToHost` turns a described value into what a script receives: a record becomes an object
// whose properties carry the record's exported field names exactly, a map an object keyed by
// its keys, a list an array, texts, numbers and booleans their twins, an absent optional null.
// The copy is deep and plain: the script's changes never reach the record.
//
// `ToAny` turns what a script returned into the generic values configuration code works with:
// an object becomes std::map<std::string, AnyValue>, an array std::vector<AnyValue>, integers
// std::int64_t, other numbers double, texts std::string, booleans bool; null and undefined an
// empty AnyValue. `ToJSON` writes a script value as JSON text, for decoding into records with
// the record codec.
//
//   std::vector<support::js::HostValue> args{executor::ToHost(support::reflect::AnyRef::Of(cfg))};
//   auto fields = executor::ToAny(*result);
//
// Thread-safety: pure functions of their arguments.
#pragma once

#include <string>

#include "support/errors.h"
#include "support/js/js.h"
#include "support/reflect/reflect.h"

namespace generator::executor {

support::js::HostValue ToHost(support::reflect::AnyRef value);
template <class T>
support::js::HostValue ToHostOf(const T& value) {
  return ToHost(support::reflect::AnyRef::Of(value));
}
support::reflect::AnyValue ToAny(const support::js::HostValue& value);
// Functions and host objects have no JSON form: an error naming their kind.
support::Result<std::string> ToJSON(const support::js::HostValue& value);

}  // namespace generator::executor
