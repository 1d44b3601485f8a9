/*
 * Covers the server rule with a table of small documents, each paired with the full list of
 * findings it must give, and with a separate test for the base URL from the configuration. The
 * expected strings join a position, one of the two shared prefixes and the message. Order matters
 * in the comparison, so the table also fixes which finding comes first.
 */
#include "generator/internal/validation/server_rule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

// These prefixes stand between the position and the message, and the trailing space belongs to
// them.
const std::string kH = "hint generator-validate-servers ";
const std::string kE = "error generator-validate-servers ";

std::string ServerDoc(std::string_view version, std::string_view body) {
  return "openapi: " + std::string(version) + "\ninfo: {title: t, version: '1'}\n" + std::string(body);
}

TEST(ValidateServersTest, Cases) {
  const ValidateServers rule;
  EXPECT_EQ(rule.DefaultSeverity(), ::openapi::validation::SeverityHint);
  const std::string noDoc = kH + "no servers found in document, either add servers to the document or set a `baseServerUrl` in the `gen.yaml` config file";
  struct Case {
    const char* name;
    std::string doc;
    V want;
  };
  // An empty `servers` list silences the missing-server findings, and so does an operation server
  // with an empty URL, which is reported for its URL alone. Under "variable kinds" the path server
  // also declares `env` as a string, yet a single finding is expected, because path servers are
  // not compared. Under "ids" the summary comes first, then the repeat, then the gap. Under
  // "undecodable id" no identifier remains, so the uniqueness findings do not appear.
  const Case cases[] = {
      {"no servers at all", ServerDoc("3.1.0", "paths:\n  /a:\n    get: {}\n"),
       {"5:5 " + kH + "no servers found for operation `get` `/a` either locally, on the path or globally", "1:1 " + noDoc}},
      {"empty list counts", ServerDoc("3.1.0", "servers: []\npaths:\n  /a:\n    get: {}\n"), {}},
      {"path servers", ServerDoc("3.1.0", "paths:\n  /a:\n    servers: [{url: 'https://a.example.com'}]\n    get: {}\n"), {}},
      {"operation servers", ServerDoc("3.1.0", "paths:\n  /a:\n    get: {servers: [{url: ''}]}\n"),
       {"5:21 " + kH + "server definition is missing a URL"}},
      {"urls",
       ServerDoc("3.1.0",
           "servers:\n  - url: api.example.com\n  - url: /v1\n  - url: 'https://{region}.example.com'\n  - url: 'https://'\n"
           "  - url: 'https://exa mple.com/{x'\npaths: {}\n"),
       {"7:5 " + kH + "server URL is not valid: no hostname or path provided", "8:5 " + kH + "server URL cannot be parsed: `"}},
      {"variable kinds",
       ServerDoc("3.1.0",
           "servers:\n  - url: 'https://{env}.a.com'\n    variables:\n      env: {default: p, enum: [p]}\n"
           "  - url: 'https://{env}.b.com'\n    variables:\n      env: {default: p}\npaths:\n  /a:\n    servers:\n"
           "      - url: 'https://{env}.c.com'\n        variables:\n          env: {default: p}\n    get: {}\n"),
       {"9:7 " + kH + "variable `env` (type: `string`) has different types in different servers, conflicts with variable (type: `enum`) at line `6`"}},
      {"ids",
       ServerDoc("3.1.0",
           "servers:\n  - {url: 'https://a.com', x-vantorel-server-id: one}\n  - {url: 'https://b.com', x-vantorel-server-id: one}\n"
           "  - {url: 'https://c.com'}\npaths: {}\n"),
       {"3:1 " + kE + "if using server IDs (via `x-vantorel-server-id` extension), all servers must have a unique ID",
        "5:5 " + kE + "server ID `one` is not unique", "6:5 " + kE + "server is missing an ID (add `x-vantorel-server-id` extension)"}},
      {"distinct ids",
       ServerDoc("3.1.0", "servers:\n  - {url: 'https://a.com', x-vantorel-server-id: one}\n  - {url: 'https://b.com', x-vantorel-server-id: two}\npaths: {}\n"),
       {}},
      {"3.2 names",
       ServerDoc("3.2.0", "servers:\n  - {url: 'https://a.com', name: one}\n  - {url: 'https://b.com'}\npaths: {}\n"),
       {"3:1 " + kE + "if using server IDs (via `x-vantorel-server-id` extension or `name` field), all servers must have a unique ID",
        "5:5 " + kE + "server is missing an ID (add `x-vantorel-server-id` extension or `name` field)"}},
      {"undecodable id",
       ServerDoc("3.1.0", "servers:\n  - {url: 'https://a.com', x-vantorel-server-id: [x]}\npaths: {}\n"),
       {"4:5 " + kE + "failed to decode x-vantorel-server-id extension: cannot decode a non-scalar value into a string"}},
  };
  for (const Case& c : cases) {
    // A copy that may be changed, since an entry that begins with its expected text is shortened
    // to it before the comparison.
    V got = Findings(rule, c.doc);
    // The parser's own message is not part of the contract: compare up to its start.
    for (std::size_t i = 0; i < got.size() && i < c.want.size(); ++i)
      if (c.want[i].ends_with("`") && got[i].starts_with(c.want[i])) got[i] = c.want[i];
    // The case name is added to a failure, because the loop reports all cases from the same place.
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(ValidateServersTest, BaseServerURLCountsAsGlobal) {
  // Not const, unlike the rule in the table test, because SetConfig changes it.
  ValidateServers rule;
  auto cfg = std::make_shared<config::Configuration>();
  cfg->Generation.BaseServerURL = "https://api.example.com";
  rule.SetConfig(cfg);
  rule.SetConfig(nullptr);  // keeps what it had
  EXPECT_EQ(rule.BaseServerURL, "https://api.example.com");
  // This is the document of the case "no servers at all", which gives two findings when no base
  // URL is set.
  EXPECT_TRUE(Findings(rule, ServerDoc("3.1.0", "paths:\n  /a:\n    get: {}\n")).empty());
  // An info without a document returns at once, so not even the closing finding appears.
  EXPECT_TRUE(rule.Run(support::Background(), {}, {}).empty());
}

}  // namespace
}  // namespace generator::validation
