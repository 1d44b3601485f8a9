// UUIDs (RFC 9562): random version-4 UUIDs, time-ordered version-7 UUIDs and the canonical
// text form.
//
// `NewUUIDv4` draws 16 bytes from OpenSSL's cryptographic generator (RAND_bytes) and sets the
// version (4) and the variant (binary 10, RFC 9562) bits; it fails only when the generator
// cannot be seeded. The text form is the canonical 36-character one: 32 lower-case
// hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-".
//
// `NewUUIDv7` puts the Unix time in milliseconds into the first 48 bits (big-endian), so ids
// made later sort later by their text; the remaining 74 bits besides version and variant are
// random.
//
// `NewUUIDv5` is the name-based form: the first 16 bytes of the SHA-1 digest of the namespace
// UUID's 16 bytes followed by the name, with version 5 and the variant set, so one namespace and
// one name always give the same id.
//
// `ParseUUID` reads exactly that form, in either case, of any version and variant (the nil
// UUID "00000000-0000-0000-0000-000000000000" included); braces, a "urn:uuid:" prefix and
// the 32 digits without hyphens are refused by it and accepted by `ParseUUIDLenient`. Check `Version()` and `IsRFC9562Variant()` when
// a particular kind is required.
//
//   auto id = support::text::NewUUIDv4();
//   if (!id) return std::unexpected(id.error());
//   std::string text = id->String();   // e.g. "3f0e5c7a-9b1d-4c2e-8f6a-0d4b2e1c9a77"
//
// Thread-safety: a plain value; `NewUUIDv4` may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/errors.h"

namespace support::text {

struct UUID {
  std::array<std::uint8_t, 16> Bytes{};

  // The canonical lower-case text form.
  std::string String() const;
  // The version number, the high four bits of byte 6 (4 for a random UUID).
  int Version() const noexcept { return Bytes[6] >> 4; }
  // True when the variant bits (the high two of byte 8) are binary 10.
  bool IsRFC9562Variant() const noexcept { return (Bytes[8] & 0xC0) == 0x80; }
  bool IsNil() const noexcept;

  friend bool operator==(const UUID&, const UUID&) = default;
};

// A new random (version 4) UUID.
support::Result<UUID> NewUUIDv4();

// A new time-ordered (version 7) UUID for the current time, or for `unixMillis`.
support::Result<UUID> NewUUIDv7();
support::Result<UUID> NewUUIDv7At(std::uint64_t unixMillis);

// The name-based (version 5, SHA-1) UUID of `name` in `nameSpace`.
support::Result<UUID> NewUUIDv5(const UUID& nameSpace, std::string_view name);

// Parses the canonical 36-character form (see above).
support::Result<UUID> ParseUUID(std::string_view text);
// Also reads the canonical form in braces ("{…}"), after "urn:uuid:" (in any case), and as 32
// hexadecimal digits without hyphens.
support::Result<UUID> ParseUUIDLenient(std::string_view text);

}  // namespace support::text
