/*
 * Checks parsing, resolution, recomposition and unescaping, mostly through tables of inputs and
 * expected texts. Resolution tests go through the Resolve helper, which parses both sides and
 * compares the recomposed string, so they exercise Parse, ResolveReference and String together.
 * The parse tests look at single components, at round trips and at exact error messages.
 */
#include "support/url/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace url = support::url;

// Parse errors come back as text instead of stopping the test, so a failing comparison shows the
// reason in place of the resolved URL.
std::string Resolve(std::string_view base, std::string_view ref) {
  auto b = url::Parse(base);
  auto r = url::Parse(ref);
  if (!b) return "base error: " + b.error().Message();
  if (!r) return "ref error: " + r.error().Message();
  return b->ResolveReference(*r).String();
}

struct ResolveCase {
  const char* ref;
  const char* want;
};

// RFC 3986 §5.4.1.
TEST(URLResolve, NormalExamples) {
  // The base path is "/b/c/d;p", so a relative path replaces "d;p", and each leading ".." then
  // removes one more directory.
  const ResolveCase cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
  };
  for (const ResolveCase& c : cases) EXPECT_EQ(Resolve("http://a/b/c/d;p?q", c.ref), c.want) << c.ref;
}

// RFC 3986 §5.4.2.
TEST(URLResolve, AbnormalExamples) {
  // Surplus ".." stops at the root: "/b/c/../../../g" drops c and b, then has nothing left to
  // drop, and gives "/g". Parameters belong to their segment, so ".." removes "g;x=1" whole. Dots
  // in a query or fragment are left alone, because only the path is normalised.
  const ResolveCase cases[] = {
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},  // strict parsers treat a scheme as absolute
  };
  for (const ResolveCase& c : cases) EXPECT_EQ(Resolve("http://a/b/c/d;p?q", c.ref), c.want) << c.ref;
}

TEST(URLResolve, DocumentReferences) {
  EXPECT_EQ(Resolve("https://example.com/specs/api.yaml", "../common.yaml"), "https://example.com/common.yaml");
  EXPECT_EQ(Resolve("https://example.com", "pet.yaml"), "https://example.com/pet.yaml");  // empty base path
  // A bare fragment keeps the base path and replaces the base's own fragment "/x".
  EXPECT_EQ(Resolve("https://example.com/a/b.yaml#/x", "#/paths/~1users~1{id}"),
            "https://example.com/a/b.yaml#/paths/~1users~1{id}");
  // The base query "v=1" is dropped because the reference brings a path.
  EXPECT_EQ(Resolve("https://example.com/a/b.yaml?v=1", "c.yaml"), "https://example.com/a/c.yaml");
  // The empty host still counts as an authority, which is what keeps all three slashes.
  EXPECT_EQ(Resolve("file:///home/u/api.yaml", "./schemas/pet.yaml"), "file:///home/u/schemas/pet.yaml");
  EXPECT_EQ(Resolve("urn:example:a", "#frag"), "urn:example:a#frag");
  // A result path that begins with "//" keeps reading as a path.
  EXPECT_EQ(Resolve("s:/a", "/.//b"), "s:/.//b");
  EXPECT_FALSE(url::Parse(Resolve("s:/a", "/.//b"))->HasAuthority);
}

// Only the scheme changes case. The host keeps its capital, and escapes stay encoded in the path
// while the fragment keeps its bare braces.
TEST(URLParse, SplitsComponents) {
  auto u = url::Parse("HTTPS://user:pw@Example.com:8443/a/%7Bb%7D/c?x=1&y#frag/{id}");
  ASSERT_TRUE(u.has_value()) << u.error().Message();
  EXPECT_EQ(u->Scheme, "https");
  EXPECT_TRUE(u->HasAuthority);
  EXPECT_EQ(u->UserInfo, "user:pw");
  EXPECT_EQ(u->Host, "Example.com");
  EXPECT_EQ(u->Port, "8443");
  EXPECT_EQ(u->Path, "/a/%7Bb%7D/c");
  EXPECT_EQ(u->Query, "x=1&y");
  EXPECT_EQ(u->Fragment, "frag/{id}");
  EXPECT_EQ(u->String(), "https://user:pw@Example.com:8443/a/%7Bb%7D/c?x=1&y#frag/{id}");

  // The colons inside the brackets must not be taken for the start of the port.
  auto ip = url::Parse("http://[2001:db8::1]:80/");
  ASSERT_TRUE(ip.has_value()) << ip.error().Message();
  EXPECT_EQ(ip->Host, "[2001:db8::1]");
  EXPECT_EQ(ip->Port, "80");
}

TEST(URLParse, CanonicalTextRoundTrips) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"#/components/schemas/Pet", "#/components/schemas/Pet"},
      {"#", "#"},
      {"?", "?"},
      {"", ""},
      {"schemas/pet.yaml", "schemas/pet.yaml"},
      {"../pet.yaml", "../pet.yaml"},
      {"/abs/pet.yaml", "/abs/pet.yaml"},
      {"//host", "//host"},
      {"file:///C:/x.yaml", "file:///C:/x.yaml"},
      {"C:/specs/api.yaml", "c:/specs/api.yaml"},
      {"C:\\specs\\api.yaml", "c:\\specs\\api.yaml"},
      {"Mailto:a@b.example", "mailto:a@b.example"},
      {"http://host:/p", "http://host/p"},  // an empty port is dropped
      {"my schemas/pét.yaml", "my schemas/pét.yaml"},
      {"/users/{id}/orders?sort={field}#/{x}", "/users/{id}/orders?sort={field}#/{x}"},
      {"a/b:c", "a/b:c"},  // a colon after the first segment is no scheme
      {"http://[v1.fe]/", "http://[v1.fe]/"},
      {"http://[::ffff:192.0.2.1]", "http://[::ffff:192.0.2.1]"},
      {"http://[fe80::1%25eth0]/", "http://[fe80::1%25eth0]/"},
      {"http://192.0.2.1:8080", "http://192.0.2.1:8080"},
  };
  for (const Case& c : cases) {
    auto u = url::Parse(c.in);
    ASSERT_TRUE(u.has_value()) << c.in << ": " << u.error().Message();
    EXPECT_EQ(u->String(), c.out) << c.in;
    // Parsing the output again and comparing whole values also catches a text that looks right but
    // splits into different components.
    auto again = url::Parse(u->String());
    ASSERT_TRUE(again.has_value()) << c.out;
    EXPECT_EQ(*again, *u) << c.in;
  }
  // Components set in code are written so that they read back the same.
  url::URL relative;
  // Parse would read "a:b/c" as scheme "a", so this path can only be set directly; the "./" in
  // front keeps the colon out of the first segment.
  relative.Path = "a:b/c";
  EXPECT_EQ(relative.String(), "./a:b/c");
  url::URL hosted;
  hosted.Scheme = "http";
  hosted.HasAuthority = true;
  hosted.Host = "h";
  hosted.Path = "p";
  EXPECT_EQ(hosted.String(), "http://h/p");
}

// Some reasons follow from the order of the checks. "host:8:0" is split at its last colon, so the
// complaint is about the host name and not the port, and "[::1]x" reports "x" as a bad port
// because only a colon may follow the bracket.
TEST(URLParse, RefusesMalformedReferences) {
  struct Case {
    const char* in;
    const char* reason;
  } cases[] = {
      {"http://a/b\x01", "invalid control character in URL"},
      {"a\x7f", "invalid control character in URL"},
      {"a\nb", "invalid control character in URL"},
      {"%zz", "invalid URL escape \"%zz\""},
      {"a/b%4", "invalid URL escape \"%4\""},
      {"http://a/?q=%G1", "invalid URL escape \"%G1\""},
      {"#frag%", "invalid URL escape \"%\""},
      {":foo", "missing protocol scheme"},
      {"1a:b", "first path segment in URL cannot contain colon"},
      {"a_b:c/d", "first path segment in URL cannot contain colon"},
      {"http://host:80x/", "invalid port \":80x\" after host"},
      {"http://host:8:0/", "invalid character \":\" in host name"},
      {"http://a b/", "invalid character \" \" in host name"},
      {"http://{host}/", "invalid character \"{\" in host name"},
      {"http://[::1/", "missing ']' in host"},
      {"http://[::1]x/", "invalid port \"x\" after host"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IP literal \"[1:2:3:4:5:6:7:8:9]\""},
      {"http://[1::2::3]/", "invalid IP literal \"[1::2::3]\""},
      {"http://[example]/", "invalid IP literal \"[example]\""},
      {"http://a@b@c/", "invalid userinfo"},
      {"http://us er@c/", "invalid userinfo"},
  };
  for (const Case& c : cases) {
    auto u = url::Parse(c.in);
    ASSERT_FALSE(u.has_value()) << c.in;
    // The expected text is built with the same %q formatting, so control characters in the input
    // are quoted alike on both sides.
    EXPECT_EQ(u.error().Message(), support::Sprintf("parse %q: %s", c.in, c.reason));
  }
}

TEST(URLParse, RemoveDotSegments) {
  EXPECT_EQ(url::RemoveDotSegments("/a/b/c/./../../g"), "/a/g");
  // A relative path keeps its first segment without a slash: "mid/content=5" shrinks to "mid",
  // then "/6" is added.
  EXPECT_EQ(url::RemoveDotSegments("mid/content=5/../6"), "mid/6");
  EXPECT_EQ(url::RemoveDotSegments("/.."), "/");
  EXPECT_EQ(url::RemoveDotSegments("../a"), "a");
  EXPECT_EQ(url::RemoveDotSegments(""), "");
}

TEST(URLPathUnescape, DecodesEscapesAndRefusesBadOnes) {
  // "%2F" turns into a real slash, so a path has to be split into segments before unescaping if
  // the difference matters.
  EXPECT_EQ(*url::PathUnescape("/srv/a%20b%2Fc.yaml"), "/srv/a b/c.yaml");
  EXPECT_EQ(*url::PathUnescape("%e2%82%AC"), "\xe2\x82\xac");
  EXPECT_EQ(*url::PathUnescape(""), "");
  for (const char* bad : {"%", "a%2", "%zz", "%g0x"}) {
    auto r = url::PathUnescape(bad);
    ASSERT_FALSE(r) << bad;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the message depends on the input.
    EXPECT_EQ(r.error().Message().rfind("invalid URL escape \"%", 0), 0u) << r.error().Message();
  }
}

}  // namespace
