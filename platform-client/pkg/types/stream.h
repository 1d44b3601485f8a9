// `Stream`: a readable stream held in a record field, such as a request body sent as it is
// read or the content of a multipart file part.
//
// A small value: copies share one source (a `support::http::BodyReader`) and its declared
// length (-1 when unknown). A stream can be read once; whoever sends it reads it to its end.
// Records describe it like any other field: support/reflect knows it as the record "io.Reader"
// with no fields, copied by its own copy constructor (the shared source is not walked). It has
// no JSON form: the record codec's `EncodeJSON` and the annotated `MarshalJSON` fail on a
// stream ("json: unsupported type: io.Reader") instead of writing something the receiver would
// take for data, and decoding JSON into one fails the same way. Under `omitempty` the record
// codec leaves a stream field out, as it does any record with no fields to show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "support/errors.h"
#include "support/http/http.h"
#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"

namespace platform_client::types {

struct Stream {
  using VantorelNativeCopy = void;
  using VantorelCapabilities = support::reflect::Capabilities<support::reflect::JSONEncoder, support::reflect::JSONDecoder>;

  Stream() = default;
  explicit Stream(std::shared_ptr<support::http::BodyReader> reader, std::int64_t length = -1)
      : Reader(std::move(reader)), Length(length < 0 ? -1 : length) {}

  std::shared_ptr<support::http::BodyReader> Reader{};
  // Bytes the source will give; -1 when unknown.
  std::int64_t Length = -1;

  bool Empty() const { return Reader == nullptr; }
  bool operator==(const Stream&) const = default;

  support::Result<std::string> MarshalJSON() const;
  support::Error UnmarshalJSON(std::string_view json);
};

// A stream over bytes held in memory (its length declared).
Stream StreamOf(std::string bytes);

// The message of every JSON attempt on a stream.
inline constexpr std::string_view kStreamJSONError = "json: unsupported type: io.Reader";

}  // namespace platform_client::types

namespace platform_client::types {
const support::reflect::TypeInfo& VantorelTypeOf(const Stream*);
}
