// One e-mail address in the form of RFC 5322 (section 3.4 `mailbox`): a bare address
// (`local@domain`) or a display name followed by the address in angle brackets
// (`Jane Doe <jane@example.com>`), with comments and folding white space where the grammar
// allows them. Nothing may follow the address; a list of addresses is refused.
//
//   auto a = support::mail::ParseAddress("\"Doe, Jane\" <jane@example.com>");
//   a->Name;      // "Doe, Jane"
//   a->Address;   // "jane@example.com"
//   support::mail::ParseAddress("a@b, c@d").error().Message();   // "mail: expected single address"
//
// The obsolete forms of section 4 (routes, comments between the dots of a name) are not read.
// Thread-safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"

namespace support::mail {

struct Address {
  std::string Name;     // the display name, unquoted; empty for a bare address
  std::string Address;  // local part "@" domain, as written (quoted local parts keep their quotes)
};

Result<Address> ParseAddress(std::string_view text);

}  // namespace support::mail
