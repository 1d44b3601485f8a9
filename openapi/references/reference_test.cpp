/*
 * Runs tables of reference texts through the splitting functions and through `Validate`. The first
 * table fixes how each text divides into document part and fragment, the second which texts are
 * accepted and how the error for the others begins.
 */
#include "openapi/references/reference.h"

#include <gtest/gtest.h>

namespace openapi::references {
namespace {

TEST(ReferenceTest, SplitsDocumentPartAndFragment) {
  struct Case {
    std::string ref, uri, pointer;
    bool has_pointer, anchor;
  };
  // The rows cover trimming, a second "#", "+" read as a space, an encoded slash that stops a
  // fragment from being an anchor, and a bad escape that is kept undecoded.
  const Case cases[] = {
      {"", "", "", false, false},
      {"other.yaml", "other.yaml", "", false, false},
      {" other.yaml #/a ", "other.yaml", "/a", true, false},
      {"other.yaml#", "other.yaml", "", true, false},
      {"#", "", "", true, false},
      {"a.yaml#/x#y", "a.yaml", "/x", true, false},
      {"#/components/schemas/Pet%2BCat", "", "/components/schemas/Pet+Cat", true, false},
      {"#/components/schemas/My+Pet", "", "/components/schemas/My Pet", true, false},
      {"#foo", "", "foo", true, true},
      {"other.yaml#foo", "other.yaml", "foo", true, true},
      {"#a%2Fb", "", "a/b", true, false},
      {"#bad%zz", "", "bad%zz", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    const Reference ref(c.ref);
    EXPECT_EQ(GetURI(ref), c.uri);
    EXPECT_EQ(GetJSONPointer(ref), c.pointer);
    EXPECT_EQ(HasJSONPointer(ref), c.has_pointer);
    EXPECT_EQ(IsAnchorReference(ref), c.anchor);
  }
}

TEST(ReferenceTest, Validate) {
  struct Case {
    std::string ref, error;  // empty error: acceptable; else the message's start
  };
  // Component names are judged after both decodings: "a~01" unescapes to "a~1", whose "~" breaks
  // the pattern. A path pointer such as "/paths/~1pets/get" is not held to that pattern.
  const Case cases[] = {
      {"", ""},
      {"other.yaml", ""},
      {"other.yaml#", "invalid reference JSON pointer: empty"},
      {"#", "invalid reference JSON pointer: empty"},
      {"#foo", ""},
      {"other.yaml#foo", ""},
      {"#a%2Fb", "invalid reference JSON pointer: "},
      {"#/components/schemas/Pet", ""},
      {"#/components/schemas", "invalid reference: component name cannot be empty"},
      {"#/components/schemas/", "invalid reference: component name cannot be empty"},
      {"#/components/schemas/Pet%2BCat",
       R"(invalid reference: component name "Pet+Cat" must match pattern ^[a-zA-Z0-9.\-_]+$)"},
      {"#/components/schemas/My+Pet",
       R"(invalid reference: component name "My Pet" must match pattern ^[a-zA-Z0-9.\-_]+$)"},
      {"#/components/schemas/a~1b", R"(invalid reference: component name "a/b" must match)"},
      {"#/components/schemas/a~01", R"(invalid reference: component name "a~1" must match)"},
      {"#/components/anything/Pet", ""},
      {"#/components", ""},
      {"#/paths/~1pets/get", ""},
      {"bad%zz.yaml#/a", "invalid reference URI: "},
  };
  // The trace names the reference in a failure message, as the rows share the same assertions.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    const support::Error err = Validate(Reference(c.ref));
    if (c.error.empty()) {
      EXPECT_FALSE(err) << err.Message();
    } else {
      ASSERT_TRUE(err);
      // Only the start is compared, because several messages continue with details from the
      // wrapped error.
      EXPECT_TRUE(err.Message().starts_with(c.error)) << err.Message();
    }
  }
}

}  // namespace
}  // namespace openapi::references
