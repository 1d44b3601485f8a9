/*
 * Checks the rules for info, contact, license, servers and tags, first by what they report and
 * then by what their fixes change. A table of cases runs one rule at a time over one of two shared
 * YAML documents and compares the full list of findings. The fix tests pick a finding by its
 * index, pass answers to its fix, and look at the written YAML or at the model. Since the
 * documents are shared and findings carry positions, a line added to either document shifts the
 * expected positions of several cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/openapi/info.h"
#include "openapi/openapi/linter/rules/rules_test_util.h"
#include "openapi/openapi/server.h"

namespace openapi::openapi::linter::rules {
namespace {

using testing::Findings;
using testing::RoundTrip;
using Lines = std::vector<std::string>;

// Lacks contact, license, top-level servers and tags, so the rules for missing parts report here.
// The empty description is deliberate input: it must count as missing. The one server sits under a
// path, which shows that the URL rules look there too, while `style-oas3-api-servers` still
// reports the top level as having none.
constexpr std::string_view kBare = R"y(openapi: 3.1.0
info:
  title: t
  version: "1"
  description: ""
paths:
  /a:
    servers:
      - url: https://API.Example.com/v1/
    get:
      responses: {"200": {description: ok}}
)y";

// Has each section present but flawed. Among the servers, the templated URL and the relative one
// are the valid entries between three bad ones. The tags differ in case (`b`, `A`, `c`), so a
// plain byte comparison and one that ignores case would order them alike here; the sort test below
// tells the two apart.
constexpr std::string_view kFull = R"y(openapi: 3.1.0
info:
  title: t
  version: "1"
  description: d
  contact: {}
  license: {name: MIT}
servers:
  - url: ""
  - url: https://{region}.api.test
  - url: "https://"
  - url: /relative
  - url: "http://[::1"
tags:
  - {name: b, description: bee}
  - {name: A}
  - {name: c}
paths: {}
)y";

// `name` becomes part of the test's name, so it must be unique in the table and hold only
// characters GoogleTest accepts. `doc` is a view, which is fine for the string literals above as
// they live for the whole run.
struct InfoCase {
  std::string name;
  std::string_view doc;
  std::string rule;
  Lines want;
};

class InfoRules : public ::testing::TestWithParam<InfoCase> {};

// Compares whole lists, so an extra finding, a lost one or a changed order fails as well; an empty
// `want` demands silence from the rule.
TEST_P(InfoRules, Findings) { EXPECT_EQ(Findings(GetParam().doc, GetParam().rule), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    Table, InfoRules,
    ::testing::Values(
        InfoCase{"ContactMissing", kBare, "style-info-contact",
                 {"3:3 warning style-info-contact info section is missing contact details"}},
        InfoCase{"ContactEmptyPasses", kFull, "style-info-contact", {}},
        InfoCase{"DescriptionEmpty", kBare, "style-info-description",
                 {"3:3 warning style-info-description info section is missing a description"}},
        InfoCase{"DescriptionPresent", kFull, "style-info-description", {}},
        InfoCase{"LicenseMissing", kBare, "style-info-license",
                 {"3:3 hint style-info-license info section should contain a license"}},
        InfoCase{"LicenseURLWithoutLicense", kBare, "style-license-url", {}},
        InfoCase{"LicenseURLMissing", kFull, "style-license-url",
                 {"7:12 hint style-license-url license should contain a URL"}},
        InfoCase{"ContactPropertiesNoContact", kBare, "style-contact-properties", {}},
        InfoCase{"ContactPropertiesEmpty", kFull, "style-contact-properties",
                 {"6:12 warning style-contact-properties `contact` section must contain a `name`",
                  "6:12 warning style-contact-properties `contact` section must contain a `url`",
                  "6:12 warning style-contact-properties `contact` section must contain an `email`"}},
        InfoCase{"HostExample", kBare, "style-oas3-host-not-example",
                 {"9:14 warning style-oas3-host-not-example server url \"https://API.Example.com/v1/\" must not point "
                  "at example.com"}},
        InfoCase{"HostTrailingSlash", kBare, "style-oas3-host-trailing-slash",
                 {"9:14 warning style-oas3-host-trailing-slash server url \"https://API.Example.com/v1/\" should not "
                  "have a trailing slash"}},
        InfoCase{"ServersMissing", kBare, "style-oas3-api-servers",
                 {"1:1 warning style-oas3-api-servers no servers defined for the specification"}},
        InfoCase{"ServersInvalid", kFull, "style-oas3-api-servers",
                 {"9:10 warning style-oas3-api-servers server definition is missing a URL",
                  "11:10 warning style-oas3-api-servers server URL \"https://\" is not valid: no hostname or path provided",
                  "13:10 warning style-oas3-api-servers server URL \"http://[::1\" cannot be parsed: parse \"http://[::1\": missing ']' in host"}},
        InfoCase{"TagsMissing", kBare, "style-openapi-tags",
                 {"1:1 warning style-openapi-tags OpenAPI object must have a non-empty tags array"}},
        InfoCase{"TagDescriptions", kFull, "style-tag-description",
                 {"16:5 hint style-tag-description tag `A` must have a description",
                  "17:5 hint style-tag-description tag `c` must have a description"}},
        InfoCase{"TagsOutOfOrder", kFull, "style-tags-alphabetical",
                 {"15:3 warning style-tags-alphabetical tag `A` must be placed before `b` (alphabetical)"}}),
    [](const auto& info) { return info.param.name; });

// The last argument of `RoundTrip` agrees with the number of findings left for the rule: 0 where
// the only one is fixed, 2 where one of three contact properties is filled in.
TEST(InfoFixes, NodeFixesRoundTrip) {
  // The blank second answer is the URL; the expected text has `email` directly after `name`, so a
  // blank answer must not produce an empty `url` key.
  std::string w = RoundTrip(kBare, "style-info-contact", 0, {"Team", "", "team@api.test"}, 0);
  EXPECT_NE(w.find("  contact:\n    name: Team\n    email: team@api.test\n"), std::string::npos) << w;
  w = RoundTrip(kBare, "style-info-license", 0, {"MIT"}, 0);
  EXPECT_NE(w.find("  license:\n    name: MIT\n"), std::string::npos) << w;
  w = RoundTrip(kFull, "style-license-url", 0, {"https://mit.test"}, 0);
  EXPECT_NE(w.find("license: {name: MIT, url: https://mit.test}"), std::string::npos) << w;
  // Index 2 is the `email` finding, the last of three, so `name` and `url` stay reported.
  w = RoundTrip(kFull, "style-contact-properties", 2, {"a@b.test"}, 2);
  EXPECT_NE(w.find("contact: {email: a@b.test}"), std::string::npos) << w;
  w = RoundTrip(kBare, "style-oas3-host-not-example", 0, {"https://api.real.test/v1/"}, 0);
  EXPECT_NE(w.find("url: https://api.real.test/v1/"), std::string::npos) << w;
  // The newline in the expected text matters: without it the unchanged `/v1/` would match too.
  w = RoundTrip(kBare, "style-oas3-host-trailing-slash", 0, {}, 0);
  EXPECT_NE(w.find("url: https://API.Example.com/v1\n"), std::string::npos) << w;
  // Index 0 is tag `A`, as `b` already has a description; `c` remains as the one finding.
  w = RoundTrip(kFull, "style-tag-description", 0, {"Ay"}, 1);
  EXPECT_NE(w.find("{name: A, description: Ay}"), std::string::npos) << w;
  w = RoundTrip(kFull, "style-tags-alphabetical", 0, {}, 0);
  EXPECT_NE(w.find("  - {name: A}\n  - {name: b, description: bee}\n  - {name: c}\n"), std::string::npos) << w;
  // Empty answers change nothing.
  testing::Linted l = testing::Run(kBare, "style-info-contact");
  const std::string before = testing::Written(l);
  testing::ApplyFix(l, *testing::FindingAt(l, 0)->Fix, {"", "", ""});
  EXPECT_EQ(testing::Written(l), before);
  // The contact fix asks three questions, so a single answer is refused by count before its
  // content plays any part.
  const std::vector<std::string> one = {"x"};
  EXPECT_EQ(testing::FindingAt(l, 0)->Fix->SetInput(one).Message(), "expected 3 responses, got 1");
}

// These fixes edit the model instead of the nodes, so the assertions read `doc` directly, then
// lint the written document again to see that the finding is gone. `Written` gets `true` here,
// unlike in the tests of node fixes.
TEST(InfoFixes, ModelFixes) {
  testing::Linted l = testing::Run(kBare, "style-info-description");
  ASSERT_EQ(l.findings.size(), 1u);
  auto& fix = *testing::FindingAt(l, 0)->Fix;
  EXPECT_EQ(fix.Prompts()[0].Message, "Enter an API description");
  testing::ApplyFix(l, fix, {"The API"});
  EXPECT_EQ(l.doc->Info.GetDescription(), "The API");
  EXPECT_TRUE(Findings(testing::Written(l, true), "style-info-description").empty());

  testing::Linted s = testing::Run(kBare, "style-oas3-api-servers");
  ASSERT_EQ(s.findings.size(), 1u);
  testing::ApplyFix(s, *testing::FindingAt(s, 0)->Fix, {"https://api.test"});
  ASSERT_EQ(s.doc->Servers.size(), 1u);
  EXPECT_EQ(s.doc->Servers[0]->URL, "https://api.test");
  EXPECT_TRUE(Findings(testing::Written(s, true), "style-oas3-api-servers").empty());
  // An `int` stands for a target of the wrong type: the fix must answer with an error that names
  // the type it got.
  int other = 0;
  EXPECT_EQ(testing::FindingAt(s, 0)->Fix->Apply(support::reflect::AnyRef::Of(other)).Message(),
            "expected *openapi.OpenAPI, got *int");
}

// `b` and `B` compare equal when case is ignored, so they must keep their written order, while `a`
// moves ahead of both and the tag without a name goes first. The list has several tags out of
// place but yields a single finding, whose fix sorts everything at once.
TEST(InfoFixes, SortIsStableAndPutsNamelessFirst) {
  constexpr std::string_view doc = R"y(openapi: 3.1.0
info: {title: t, version: "1"}
tags: [{name: b}, {name: B}, {name: a}, {description: nameless}]
paths: {}
)y";
  testing::Linted l = testing::Run(doc, "style-tags-alphabetical");
  ASSERT_EQ(l.findings.size(), 1u);
  testing::ApplyFix(l, *testing::FindingAt(l, 0)->Fix, {});
  EXPECT_NE(testing::Written(l).find("tags: [{description: nameless}, {name: a}, {name: b}, {name: B}]"), std::string::npos)
      << testing::Written(l);
}

}  // namespace
}  // namespace openapi::openapi::linter::rules
