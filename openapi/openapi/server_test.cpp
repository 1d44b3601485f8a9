/*
 * Tests the validation of servers and the filling in of URL templates. One table runs YAML
 * documents through loading and validation and compares the findings as text, with position, rule
 * and message. The other tests load a server to look at its Valid flag, or build a variable map by
 * hand and call resolveServerVariables directly, without a document. The last one covers the
 * getters of absent objects and the brace hint.
 */
#include "openapi/openapi/server.h"

#include <gtest/gtest.h>

#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

using testing::Findings;

TEST(Server, ValidateFindings) {
  // One row: a label, the document, and the full list of findings in order; an empty list means
  // that validation must report nothing.
  struct Case {
    const char* name;
    const char* yaml;
    std::vector<std::string> want;
  };
  // Positions are line:column of the value at fault. In "url: https" the value starts at column 6,
  // hence 1:6; a default indented by four spaces starts at column 14, hence 4:14 and 7:14 in the
  // enum row.
  const Case cases[] = {
      {"url absent: only the loader's finding", "description: x\n", {}},
      // Given empty, the URL is given (a reference to the document's own place).
      {"url empty", "url: ''\n", {}},
      {"bad percent escape", "url: https://x/%zz\n",
       {"1:6 validation-invalid-format `server.url` is not a valid uri: parse \"https://x/%zz\": invalid URL escape "
        "\"%zz\""}},
      {"resolved template", "url: https://{host}/v1\nvariables:\n  host:\n    default: api.example.com\n", {}},
      {"resolved template that is no URL", "url: '{agent}/v1'\nvariables:\n  agent:\n    default: 'https://{your-agent}'\n",
       {"1:6 validation-invalid-format `server.url` is not a valid uri: `{agent}/v1` (with its variables at their "
        "defaults: `https://{your-agent}/v1`): invalid character \"{\" in host name"}},
      {"no variables", "url: https://{host}/v1\n",
       {"1:6 validation-invalid-syntax serverURL contains variables but no variables are defined"}},
      {"empty variables", "url: https://{host}/v1\nvariables: {}\n",
       {"1:6 validation-invalid-syntax serverURL contains variables but no variables are defined"}},
      {"unmatched brace", "url: https://x.com/{host\nvariables:\n  host:\n    default: h\n", {}},
      {"double braces", "url: https://{{host}}/v1\nvariables:\n  host:\n    default: h\n",
       {"1:6 validation-invalid-syntax server variable `{host}` is not defined. Use single curly braces for variable "
        "substitution"}},
      {"undefined", "url: https://{region}.x.com\nvariables:\n  host:\n    default: h\n",
       {"1:6 validation-invalid-syntax server variable `region` is not defined"}},
      {"empty default", "url: https://{host}/\nvariables:\n  host:\n    default: ''\n",
       {"1:6 validation-invalid-syntax server variable `host` has no default value"}},
      {"two errors in template order",
       "url: https://{a}.{b}/\nvariables:\n  b:\n    default: ''\n    x-y: 1\n  c:\n    default: c\n",
       {"1:6 validation-invalid-syntax server variable `a` is not defined",
        "1:6 validation-invalid-syntax server variable `b` has no default value"}},
      {"enum lacks default",
       "url: https://x/\nvariables:\n  v:\n    default: c\n    enum: [a, b]\n  w:\n    default: c\n    enum: []\n",
       {"4:14 validation-allowed-values serverVariable.default must be one of [`a, b`]",
        "7:14 validation-allowed-values serverVariable.default must be one of [``]"}},
      {"empty first enum value keeps its separator",
       "url: https://x/\nvariables:\n  v:\n    default: c\n    enum: ['', a]\n",
       {"4:14 validation-allowed-values serverVariable.default must be one of [`, a`]"}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, as all rows share the one expectation below.
    SCOPED_TRACE(c.name);
    // The lists are compared whole, so an extra, missing or reordered finding fails the row, as
    // does any change to a message's wording.
    EXPECT_EQ(Findings<Server>(c.yaml), c.want);
  }
}

// Valid depends on more than the findings of Validate: a server whose required url is missing gets
// no finding from Validate, since loading has reported it, and yet must end up not valid.
TEST(Server, ValidityFollowsFindingsAndLoading) {
  auto ok = testing::Load<Server>("url: https://x/\nname: prod\n");
  support::Context ctx;
  // Validate has to run before Valid is read, because it is what sets the flag.
  EXPECT_TRUE(ok.object->Validate(ctx).empty());
  EXPECT_TRUE(ok.object->Valid);
  EXPECT_EQ(ok.object->GetName(), "prod");
  auto missing = testing::Load<Server>("description: d\n");
  EXPECT_EQ(testing::Describe(missing.findings),
            std::vector<std::string>{"1:1 validation-required-field `server.url` is required"});
  // The list is empty here although the server is incomplete, so a caller that looks only at these
  // findings would miss the error found in loading.
  EXPECT_TRUE(missing.object->Validate(ctx).empty());
  EXPECT_FALSE(missing.object->Valid);
}

// Builds a variable map from name and default pairs. The variables come from no document and have
// only Default set, which is the one member resolveServerVariables reads.
ServerVariableMap Vars(std::initializer_list<std::pair<std::string, std::string>> defaults) {
  ServerVariableMap m;
  m.Init();
  for (const auto& [name, def] : defaults) {
    auto v = std::make_shared<ServerVariable>();
    v->Default = def;
    m.Set(name, v);
  }
  return m;
}

TEST(ResolveServerVariables, SubstitutesInOnePass) {
  const auto vars = Vars({{"scheme", "https"}, {"host", "{scheme}.example.com"}});
  // The pieces are "https", "://", "{scheme}.example.com", "/" and "https": the scheme inside the
  // host's default stays, while both in the template are replaced.
  auto [url, errs] = resolveServerVariables("{scheme}://{host}/{scheme}", &vars);
  EXPECT_TRUE(errs.empty());
  // A default that holds a placeholder is copied as it stands, never searched again.
  EXPECT_EQ(url, "https://{scheme}.example.com/https");
  // Without a placeholder the loop does not run and the whole text is copied as the tail; the map
  // must still hold a variable, or the call would give an error.
  auto [plain, none] = resolveServerVariables("https://x/", &vars);
  EXPECT_EQ(plain, "https://x/");
  EXPECT_TRUE(none.empty());
}

TEST(ResolveServerVariables, SelfReferringDefaultsStayLinear) {
  // Forty placeholders whose default holds the placeholder again: a rescan of defaults would
  // double the text at each one.
  const auto vars = Vars({{"v", "{v}{v}"}});
  std::string tmpl;
  for (int i = 0; i < 40; ++i) tmpl += "{v}";
  auto [url, errs] = resolveServerVariables(tmpl, &vars);
  EXPECT_TRUE(errs.empty());
  // Each 3-character placeholder becomes its 6-character default once, which makes 240 characters.
  EXPECT_EQ(url.size(), 40u * 6u);
}

TEST(Server, AbsentGettersGiveEmptyResults) {
  const Server* none = nullptr;
  EXPECT_EQ(AbsentOr(none).GetURL(), "");
  EXPECT_EQ(AbsentOr(none).GetVariables(), nullptr);
  // GetExtensions gives an object even for an absent server, so Len can be called on it without a
  // null check; GetVariables above gives null.
  EXPECT_EQ(AbsentOr(none).GetExtensions()->Len(), 0);
  const ServerVariable* nv = nullptr;
  EXPECT_TRUE(AbsentOr(nv).GetEnum().empty());
  // Either doubled brace is enough for the hint, even without its partner.
  EXPECT_EQ(doubleCurlyBraceHint("a}}"), ". Use single curly braces for variable substitution");
  EXPECT_EQ(doubleCurlyBraceHint("{a}"), "");
}

}  // namespace
}  // namespace openapi::openapi
