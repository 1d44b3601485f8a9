// HTML escaping of text placed in element content or a quoted attribute value.
//
//   support::text::EscapeHTML("a < b & \"c\"");   // "a &lt; b &amp; &quot;c&quot;"
#pragma once

#include <string>
#include <string_view>

namespace support::text {

// `s` with "&", "<", ">", '"' and "'" written as the entities "&amp;", "&lt;", "&gt;", "&quot;"
// and "&#39;"; every other byte as it is.
std::string EscapeHTML(std::string_view s);

}  // namespace support::text
