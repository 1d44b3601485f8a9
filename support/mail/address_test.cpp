/*
 * Runs ParseAddress over two tables, one of inputs it must read and one of inputs it must refuse.
 * Accepted rows compare the display name and the address separately; refused rows compare the full
 * error text. Both loops put the input in a scoped trace, so a failure names its row.
 */
#include "support/mail/address.h"

#include <gtest/gtest.h>

namespace support::mail {
namespace {

// The mailboxes of RFC 5322 Appendix A and the forms around them.
TEST(ParseAddress, Accepts) {
  struct Case {
    const char* text;
    const char* name;
    const char* address;
  };
  // Words keep the spacing class of the input: "x.y" has no gap and stays joined, while a folded
  // line break becomes one space. In the last row the empty quoted word leaves the phrase empty,
  // so no space precedes "a".
  const Case cases[] = {
      {"jdoe@machine.example", "", "jdoe@machine.example"},
      {"John Doe <jdoe@machine.example>", "John Doe", "jdoe@machine.example"},
      {"Mary Smith <mary@example.net>", "Mary Smith", "mary@example.net"},
      {"\"Joe Q. Public\" <john.q.public@example.com>", "Joe Q. Public", "john.q.public@example.com"},
      {"Who? <one@y.test>", "Who?", "one@y.test"},
      {"<boss@nil.test>", "", "boss@nil.test"},
      {"\"Giant; \\\"Big\\\" Box\" <sysservices@example.net>", "Giant; \"Big\" Box", "sysservices@example.net"},
      {"Pete(A nice \\) chap) <pete(his account)@silly.test(his host)>", "Pete", "pete@silly.test"},
      {"Chris Jones <c@(Chris's host.)public.example>", "Chris Jones", "c@public.example"},
      {"\"Doe, Jane\" <jane@example.com>", "Doe, Jane", "jane@example.com"},
      {"  spaced@example.com  ", "", "spaced@example.com"},
      {"\"quoted local\"@example.com", "", "\"quoted local\"@example.com"},
      {"user@[192.168.0.1]", "", "user@[192.168.0.1]"},
      {"first.last+tag@sub.example.org", "", "first.last+tag@sub.example.org"},
      {"Jane\r\n Doe <jane@example.com>", "Jane Doe", "jane@example.com"},
      {"Zoë <zoe@example.com>", "Zoë", "zoe@example.com"},
      {"Joe Q. Public <john.q.public@example.com>", "Joe Q. Public", "john.q.public@example.com"},
      {"x.y <a@b.test>", "x.y", "a@b.test"},
      {"\"\" a <a@b.test>", "a", "a@b.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto a = ParseAddress(c.text);
    // The error is streamed only when the assertion fails, so error() is not read on a parsed
    // address.
    ASSERT_TRUE(a.has_value()) << a.error().Message();
    EXPECT_EQ(a->Name, c.name);
    EXPECT_EQ(a->Address, c.address);
  }
}

TEST(ParseAddress, Refuses) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Without a "<" after the leading words the parser rereads from the start as a bare address.
  // "Doe, Jane <...>" therefore stops at the comma after "Doe" and reports a missing @, not a
  // list.
  const Case cases[] = {
      {"", "mail: no address"},
      {"no-at-sign", "mail: missing @ in addr-spec"},
      {"Mary Smith <mary@x.test>, jdoe@example.org", "mail: expected single address"},
      {"a@b.test, c@d.test", "mail: expected single address"},
      {"A Group:Ed Jones <c@a.test>,joe@where.test;", "mail: missing @ in addr-spec"},
      {"Doe, Jane <jane@example.com>", "mail: missing @ in addr-spec"},
      {"John <jdoe@one.test", "mail: unclosed angle-addr"},
      {"a..b@example.com", "mail: invalid dot-atom"},
      {"a@", "mail: invalid domain"},
      {"a@b.", "mail: invalid domain"},
      {"\"open@example.com", "mail: unclosed quoted string"},
      {"a@b (unclosed", "mail: unclosed comment"},
      {"a@[1.2.3.4", "mail: unclosed domain literal"},
      {"a@b.test trailing", "mail: expected end of address, got t"},
      {"a@b\nc", "mail: invalid line break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto a = ParseAddress(c.text);
    ASSERT_FALSE(a.has_value());
    // The whole message is compared, so rewording an error in the parser breaks this table.
    EXPECT_EQ(a.error().Message(), c.message);
  }
}

}  // namespace
}  // namespace support::mail
