// Media types (RFC 2045) with parameters (RFC 2231): "type/subtype; name=value; ...".
//
//   auto mt = support::mime::ParseMediaType(R"(Text/HTML; Charset="utf-8")");
//   mt->Type;               // "text/html"
//   mt->Params["charset"];  // "utf-8"
//
// The text before the first semicolon, trimmed and lower-cased, must be one token, optionally
// followed by "/" and a second token (a bare type such as "text" is accepted). A token is a
// run of printable ASCII characters other than space and the separators ()<>@,;:\"/[]?=.
// Each parameter is a token name (lower-cased), "=" and a token or a quoted string; a name may
// not be given twice (also not with equal values). RFC 2231 continuations ("title*0=",
// "title*1=") are joined and charset-encoded values ("title*=utf-8''%E2%82%AC") decoded
// (charsets us-ascii and utf-8; other charsets leave the parameter out). A trailing semicolon
// is ignored.
//
// Errors are plain errors with one of the texts "mime: no media type", "mime: expected slash
// after first token", "mime: expected token after slash", "mime: unexpected content after
// media subtype", "mime: invalid media parameter" and "mime: duplicate parameter name".
//
// Thread-safety: pure functions.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "support/errors.h"

namespace support::mime {

struct MediaType {
  std::string Type;  // lower case, "type/subtype" or a bare "type"
  std::map<std::string, std::string> Params;
};

Result<MediaType> ParseMediaType(std::string_view text);

// As ParseMediaType, for formats whose media types must name a subtype ("type/subtype"): a
// bare type fails with "mime: expected slash after first token".
Result<MediaType> ParseMediaTypeWithSubtype(std::string_view text);

}  // namespace support::mime
