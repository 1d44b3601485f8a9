/*
 * Describes raw JSON text to the reflection layer, once, through a function-local static
 * reference.
 */
#include "support/json/raw.h"

#include "support/reflect/codec.h"

namespace support::json {

const reflect::TypeInfo& VantorelTypeOf(const RawJSON*) {
  static const reflect::TypeInfo& t = reflect::detail::DescribeOpaque<RawJSON>("json.RawJSON");
  return t;
}

}  // namespace support::json
