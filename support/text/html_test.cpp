/*
 * Runs `EscapeHTML` over a table of texts; an entity already in the input has its "&" escaped like
 * any other, and multi-byte UTF-8 characters come through whole.
 */
#include "support/text/html.h"

#include <gtest/gtest.h>

namespace support::text {
namespace {

TEST(EscapeHTML, EntitiesForTheFiveSpecialCharacters) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a < b && c > d", "a &lt; b &amp;&amp; c &gt; d"},
      {"say \"hi\" and 'bye'", "say &quot;hi&quot; and &#39;bye&#39;"},
      {"&amp;", "&amp;amp;"},
      {"caf\xc3\xa9 <\xe2\x9c\x93>", "caf\xc3\xa9 &lt;\xe2\x9c\x93&gt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeHTML(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace support::text
