/*
 * Checks the client side of the toolsets HTTP operations in both directions: JSON answers are
 * decoded into body records, validated and converted into the types callers see, while payloads
 * become request bodies, headers and URLs. The validation tests compare merged findings as ordered
 * lists, so a reordered check fails them as surely as a dropped one. The conversion tests follow
 * one large sample and several small ones through decode, validate and convert, watching what is
 * absent, null or empty. The request tests compare encoded bodies as text, then talk to a
 * recording server whose last request and prepared reply are shared state, so the order of steps
 * there matters.
 */
#include "tool-platform/server/gen/http/toolsets/client/client.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "support/reflect/codec.h"
#include "tool-platform/server/gen/http/testing.h"

namespace {

using ::tool_platform::server::gen::types::Payload;

namespace tc = tool_platform::server::gen::http::toolsets::client;
namespace ts = tool_platform::server::gen::toolsets;
namespace ty = tool_platform::server::gen::types;
using namespace tool_platform::server::gen::http::testing;  // NOLINT: the tests' helpers and short names

// The kinds of the findings merged into an error, in order.
std::vector<std::string> Kinds(const support::Error& err) {
  std::vector<std::string> out;
  // With no error there is no history to walk and the list stays empty, which is why inputs that
  // pass are expected as {}. A finding that carries no field name still gets the separating space
  // after its kind.
  if (const auto* e = support::As<er::ToolPlatformError>(err))
    for (const auto& h : e->History()) out.push_back(h.name + " " + h.field.value_or(""));
  return out;
}

// Builds the expected findings for absent keys in the order given. The results are compared as
// whole vectors, so the argument order must be the order in which the validator checks its keys.
std::vector<std::string> AllMissing(std::initializer_list<const char*> keys) {
  std::vector<std::string> out;
  for (const char* k : keys) out.push_back(Missing(k));
  return out;
}

// A toolset with every record nested in it, to the deepest: an HTTP tool with its response
// filter, canonical attributes and variation, a function tool with free-form values, a prompt
// template, an external MCP tool, a function resource, the variables and both OAuth servers.
const char* kToolset = R"({
  "id": "ts-1", "project_id": "p-1", "organization_id": "o-1", "account_type": "", "name": "Petstore",
  "slug": "petstore", "description": "", "default_environment_slug": "prod",
  "security_variables": [null, {"type": "oauth2", "name": "auth", "in_placement": "header", "scheme": "bearer",
    "bearer_format": "JWT", "oauth_types": [], "oauth_flows": "eyJhIjoxfQ==", "env_variables": ["PET_TOKEN"]}],
  "server_variables": [{"description": "base", "env_variables": []}],
  "function_environment_variables": [{"name": "API_KEY", "auth_input_type": "password"}],
  "oauth_enablement_metadata": {"oauth2_security_count": 0},
  "tools": [
    {"http_tool_definition": {"deployment_id": "d", "asset_id": "a", "summary": "List pets",
      "response_filter": {"type": "jq", "status_codes": ["200"], "content_types": ["application/json"]},
      "openapiv3_operation": "listPets", "tags": [], "http_method": "whatever", "path": "/pets",
      "id": "t1", "tool_urn": "urn:t1", "project_id": "p-1", "name": "list_pets", "canonical_name": "list_pets",
      "description": "Lists", "schema": "{\"type\":\"object\"}", "confirm": "never",
      "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T12:00:00+02:00",
      "canonical": {"variation_id": "v", "name": "n", "description": "d", "summarizer": "s"},
      "variation": {"id": "v1", "group_id": "g", "src_tool_urn": "urn:t0", "src_tool_name": "t0",
        "created_at": "yesterday", "updated_at": "today", "name": "renamed"}},
     "prompt_template": {"history_id": "h", "prompt": "Hi {{x}}", "engine": "mustache", "kind": "higher_order_tool",
      "tools_hint": ["a", "b"], "id": "t2", "tool_urn": "urn:t2", "project_id": "p-1", "name": "greet",
      "canonical_name": "greet", "description": "", "schema": "{}", "created_at": "2024-05-01T10:00:00Z",
      "updated_at": "2024-05-01T10:00:00Z"}},
    null,
    {"function_tool_definition": {"deployment_id": "d", "asset_id": "a", "function_id": "f", "runtime": "nodejs22",
      "variables": ["x", {"y": null}], "meta": {"k": 1.5, "n": null, "o": {"deep": [true]}},
      "id": "t3", "tool_urn": "urn:t3", "project_id": "p-1", "name": "fn", "canonical_name": "fn",
      "description": "", "schema": "{}", "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T10:00:00Z"}},
    {"external_mcp_tool_definition": {"id": "t4", "tool_urn": "urn:t4", "deployment_external_mcp_id": "dx",
      "deployment_id": "d", "registry_id": "r", "name": "remote", "slug": "Not A Slug At All", "remote_url": "::",
      "transport_type": "sse", "requires_oauth": false, "oauth_version": "2.1", "oauth_scopes_supported": [],
      "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T10:00:00Z"}},
    {}
  ],
  "tool_urns": ["urn:t1", "urn:t2"], "toolset_version": -3,
  "resources": [{"function_resource_definition": {"deployment_id": "d", "function_id": "f", "runtime": "py",
      "variables": "text", "meta": {}, "id": "r1", "resource_urn": "urn:r1", "project_id": "p-1", "name": "res",
      "description": "", "uri": "not a uri", "mime_type": "text/plain",
      "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T10:00:00Z"}}, {}, null],
  "resource_urns": [],
  "prompt_templates": [],
  "mcp_slug": "pets_mcp", "mcp_enabled": false, "tool_selection_mode": "",
  "external_oauth_server": {"id": "e", "project_id": "p-1", "slug": "ext", "metadata": {"issuer": "https://id.example", "n": 2},
    "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T10:00:00Z"},
  "oauth_proxy_server": {"id": "px", "project_id": "p-1", "slug": "proxy",
    "oauth_proxy_providers": [null, {"id": "pr", "slug": "prov", "provider_type": "mirl",
      "authorization_endpoint": "", "token_endpoint": "https://t", "scopes_supported": [],
      "grant_types_supported": ["code"], "environment_slug": "env",
      "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T10:00:00Z"}],
    "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T10:00:00Z"},
  "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T10:00:00Z", "unknown": [1, 2]
})";

// The smallest entry that validates without findings: the required keys are there and the lists
// are empty. The tests below edit it by searching for exact text such as "slug": "ok", so its
// spacing matters as well as its values.
const char* kEntry = R"({"id": "ts-1", "project_id": "p", "organization_id": "o", "name": "N", "slug": "ok",
  "tools": [], "tool_selection_mode": "x", "prompt_templates": [], "tool_urns": [], "resources": [],
  "resource_urns": [], "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-01T10:00:00Z"})";

// Inserts before the last closing brace, so the members join the outermost object and come after
// the existing ones. The comma is added here, which means the object must already hold at least
// one member. A key given again lands later in the text, and the list test counts on the later
// value winning.
std::string With(std::string json, const std::string& members) {
  json.insert(json.rfind('}'), "," + members);
  return json;
}

TEST(ToolsetsValidation, SevenAnswersShareOneBodyValidatorAndConverter) {
// Types are compared with is_same_v and functions by address, so the per-operation names must be
// true aliases: a separate copy that behaved the same would still fail. This is what lets later
// tests go through the clone, get or proxy names and count for the shared code.
#define SAME_(Op)                                                                 \
  static_assert(std::is_same_v<tc::Op##ResponseBody, tc::ToolsetResponseBody>); \
  EXPECT_EQ(&tc::Validate##Op##ResponseBody, &tc::ValidateToolsetResponseBody); \
  EXPECT_EQ(&tc::New##Op##ToolsetOK, &tc::NewToolsetOK);
  // The macro list applies SAME_ to the operations it names, so one added there is checked without
  // a change to this test. A type that differs stops the build, a function that differs fails at
  // run time.
  TOOL_PLATFORM_TOOLSET_ANSWERS(SAME_)
#undef SAME_
  EXPECT_EQ(Findings(tc::ValidateCloneToolsetResponseBody(Decode<tc::CloneToolsetResponseBody>("{}"))),
            AllMissing({"id", "project_id", "organization_id", "account_type", "name", "slug", "tools",
                        "tool_selection_mode", "toolset_version", "prompt_templates", "tool_urns", "resources",
                        "resource_urns", "oauth_enablement_metadata", "created_at", "updated_at"}));
}

// Feeds records without content to their validators and compares the full list of findings, which
// pins the set of required keys and the order in which they are checked. Optional keys must not
// show up.
TEST(ToolsetsValidation, EmptyRecordsGiveTheirMissingKeysInOrder) {
  struct Case {
    // The body is built inside the callable, so records of different types fit in one table.
    std::function<support::Error()> validate;
    std::vector<std::string> want;
  };
  // Where a row decodes an explicit null, as for "toolsets" and "metadata", the null must count as
  // a missing key. The last two rows expect no findings: a tool or resource wrapper without any
  // definition in it is valid.
  const Case cases[] = {
      {[] { return tc::ValidateToolsetEntryResponseBody(Decode<tc::ToolsetEntryResponseBody>("{}")); },
       AllMissing({"id", "project_id", "organization_id", "name", "slug", "tools", "tool_selection_mode",
                   "prompt_templates", "tool_urns", "resources", "resource_urns", "created_at", "updated_at"})},
      {[] { return tc::ValidateListToolsetsResponseBody(Decode<tc::ListToolsetsResponseBody>(R"({"toolsets":null})")); },
       AllMissing({"toolsets"})},
      {[] { return tc::ValidateToolEntryResponseBody({}); }, AllMissing({"type", "id", "name", "tool_urn"})},
      {[] { return tc::ValidateResourceEntryResponseBody({}); },
       AllMissing({"type", "id", "name", "uri", "resource_urn"})},
      {[] { return tc::ValidateSecurityVariableResponseBody({}); },
       AllMissing({"name", "in_placement", "scheme", "env_variables"})},
      {[] { return tc::ValidateToolVariationResponseBody({}); },
       AllMissing({"id", "group_id", "src_tool_name", "src_tool_urn", "created_at", "updated_at"})},
      {[] { return tc::ValidateHTTPToolDefinitionResponseBody({}); },
       AllMissing({"summary", "tags", "http_method", "path", "schema", "deployment_id", "asset_id", "id", "project_id",
                   "name", "canonical_name", "description", "tool_urn", "created_at", "updated_at"})},
      {[] { return tc::ValidatePromptTemplateResponseBody({}); },
       AllMissing({"id", "history_id", "name", "prompt", "engine", "kind", "tools_hint", "tool_urn", "created_at",
                   "updated_at", "project_id", "canonical_name", "description", "schema"})},
      {[] { return tc::ValidateExternalMCPToolDefinitionResponseBody(Decode<tc::ExternalMCPToolDefinitionResponseBody>("{}")); },
       AllMissing({"id", "tool_urn", "deployment_external_mcp_id", "deployment_id", "registry_id", "name", "slug",
                   "remote_url", "transport_type", "requires_oauth", "oauth_version", "created_at", "updated_at"})},
      {[] { return tc::ValidateExternalOAuthServerResponseBody(Decode<tc::ExternalOAuthServerResponseBody>(R"({"metadata":null})")); },
       AllMissing({"id", "project_id", "slug", "metadata", "created_at", "updated_at"})},
      {[] { return tc::ValidateOAuthProxyProviderResponseBody({}); },
       AllMissing({"id", "slug", "provider_type", "authorization_endpoint", "token_endpoint", "created_at", "updated_at"})},
      {[] { return tc::ValidateOAuthEnablementMetadataResponseBody({}); }, AllMissing({"oauth2_security_count"})},
      {[] { return tc::ValidateToolResponseBody(Decode<tc::ToolResponseBody>("{}")); }, {}},
      {[] { return tc::ValidateResourceResponseBody({}); }, {}},
  };
  // The whole vectors are compared, so an extra, lost or swapped finding fails the row.
  for (const Case& c : cases) EXPECT_EQ(Findings(c.validate()), c.want);
}

TEST(ToolsetsValidation, FindingsFollowTheStepsAcrossNesting) {
  // A toolset entry: slug, then a security variable, then a tool entry, then the MCP slug; a
  // finding of a nested record reads the same in any entry (no index, no enclosing key).
  std::string entry = std::string(kEntry);
  // The 12 is the length of the searched text, "slug": "ok" with its quotes and space. If kEntry
  // were spelled differently, find would return npos and replace would throw instead of editing
  // the wrong place.
  entry.replace(entry.find(R"("slug": "ok")"), 12, R"("slug": "Bad")");
  // Again the count matches the searched text, 11 characters. The null between the two incomplete
  // tools must be skipped without a finding, while each tool lacks its "tool_urn".
  entry.replace(entry.find(R"("tools": [])"), 11,
                R"("tools": [{"type":"http","id":"1","name":"n"}, null, {"type":"http","id":"2","name":"n"}])");
  // The upper case "MCP" breaks the slug pattern. The variable has only its name, so three keys
  // are missing from it. The null environment slug counts as absent and adds nothing to the
  // expected list.
  entry = With(entry, R"("mcp_slug": "MCP", "security_variables": [{"name":"v"}], "default_environment_slug": null)");
  auto body = Decode<tc::ToolsetEntryResponseBody>(entry);
  // Seven findings: one for the slug, three for the variable, one for each of the two tools, and
  // one for the MCP slug. Missing keys are reported by bare name, while pattern findings carry the
  // "body." prefix even in nested records.
  EXPECT_EQ(Kinds(tc::ValidateToolsetEntryResponseBody(body)),
            (std::vector<std::string>{"invalid_pattern body.slug", "missing_field in_placement", "missing_field scheme",
                                      "missing_field env_variables", "missing_field tool_urn", "missing_field tool_urn",
                                      "invalid_pattern body.mcp_slug"}));
  // Wrapped in a list after a null element, the same entry still gives 7 findings, so the null
  // adds none and the list passes on those of its entries.
  EXPECT_EQ(Findings(tc::ValidateListToolsetsResponseBody(Decode<tc::ListToolsetsResponseBody>(
                R"({"toolsets":[null,)" + entry + "]}")))
                .size(),
            7u);

  // A toolset: the OAuth server's date before the toolset's own; providers between the
  // server's slug and its dates.
  std::string toolset = std::string(kToolset);
  // The toolset's own "created_at" comes last in the sample, so rfind reaches it and leaves the
  // nested ones alone. The searched text is 36 characters long. A date without a time is an
  // invalid format here.
  toolset.replace(toolset.rfind(R"("created_at": "2024-05-01T10:00:00Z")"), 36, R"("created_at": "2024-05-01")");
  // Must match kToolset character for character, including the line break and the four spaces of
  // indentation, because it is located by plain text search.
  std::string ext = R"("external_oauth_server": {"id": "e", "project_id": "p-1", "slug": "ext", "metadata": {"issuer": "https://id.example", "n": 2},
    "created_at": "2024-05-01T10:00:00Z")";
  // Changes two things at once: the creation date loses its time and must be reported, and the
  // metadata becomes 0, which must not be, since a value other than null counts as present.
  toolset.replace(toolset.find(ext), ext.size(),
                  R"("external_oauth_server": {"id": "e", "project_id": "p-1", "slug": "ext", "metadata": 0, "created_at": "2024-05-01")");
  std::string proxy = R"("oauth_proxy_providers": [null, {"id": "pr", "slug": "prov")";
  // Replaces the null provider with one that has only a slug, giving six missing keys, and spoils
  // the slug of the second. The rest of the second provider stays as in the sample and remains
  // valid.
  toolset.replace(toolset.find(proxy), proxy.size(),
                  R"("oauth_proxy_providers": [{"slug": "x"}, {"id": "pr", "slug": "Prov")");
  // The space makes the proxy server's slug invalid. The searched text is 15 characters long and
  // differs from the provider's "prov", so only the server is touched.
  toolset.replace(toolset.find(R"("slug": "proxy")"), 15, R"("slug": "pro xy")");
  // Ten findings in document order of the checks: the OAuth server's date, the proxy's slug, six
  // missing keys of the first provider, the slug of the second, and last the toolset's own date.
  // Several share the same text, so their position is what tells them apart.
  EXPECT_EQ(Kinds(tc::ValidateAddOAuthProxyServerResponseBody(Decode<tc::AddOAuthProxyServerResponseBody>(toolset))),
            (std::vector<std::string>{"invalid_format body.created_at", "invalid_pattern body.slug",
                                      "missing_field id", "missing_field provider_type",
                                      "missing_field authorization_endpoint", "missing_field token_endpoint",
                                      "missing_field created_at", "missing_field updated_at",
                                      "invalid_pattern body.slug", "invalid_format body.created_at"}));

  // A prompt template: its required keys, then its enumerations.
  auto prompt = Decode<tc::PromptTemplateResponseBody>(
      R"({"history_id":"h","name":"n","prompt":"p","engine":"jinja","kind":"prompt","tools_hint":[],"tool_urn":"u",
      "created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-01T10:00:00Z","project_id":"p","canonical_name":"c",
      "description":"d"})");
  // The kind "prompt" is accepted, and only the engine "jinja" is refused. Its finding comes last
  // although "engine" stands before "kind" in the JSON and before the absent "schema" among the
  // required keys.
  EXPECT_EQ(Kinds(tc::ValidatePromptTemplateResponseBody(prompt)),
            (std::vector<std::string>{"missing_field id", "missing_field schema", "invalid_enum_value body.engine"}));
  // A tool with an HTTP and a prompt definition: the HTTP findings first.
  auto tool = Decode<tc::ToolResponseBody>(R"({"prompt_template":{"engine":"x"},"http_tool_definition":{"tags":null}})");
  // The JSON names the prompt template first, yet the HTTP findings must lead, so the order comes
  // from the validator and not from the input. An HTTP definition has 15 required keys and its
  // null "tags" counts as missing. A prompt template has 14, of which "engine" is given, leaving
  // 13 and one enumeration finding, so index 15 is the first prompt finding.
  auto kinds = Kinds(tc::ValidateToolResponseBody(tool));
  ASSERT_EQ(kinds.size(), 15u + 13u + 1u);
  EXPECT_EQ(kinds[0], "missing_field summary");
  EXPECT_EQ(kinds[15], "missing_field id");
  EXPECT_EQ(kinds.back(), "invalid_enum_value body.engine");
}

// Each enumeration is tried with an accepted value, a refused one or both. The full message is
// compared, which pins the order in which the allowed values are listed.
TEST(ToolsetsValidation, EnumerationsAreExactAndListOrderedValues) {
  struct Case {
    std::function<support::Error(std::string)> validate;
    std::string value;
    // Compared in full with the error's message, so the enumeration must be the one finding and
    // the rest of the body has to be valid.
    std::string message;  // empty: passes
  };
  auto entry = [](std::string v) { return tc::ValidateToolEntryResponseBody({v, "i", "u", "n"}); };
  auto resource = [](std::string v) { return tc::ValidateResourceEntryResponseBody({v, "i", "u", "n", "uri"}); };
  // The two endpoints are empty strings, which count as present, and the dates are valid, so the
  // provider type alone decides the outcome.
  auto provider = [](std::string v) {
    tc::OAuthProxyProviderResponseBody b{"i", "s", v, "", "", {}, {}, {}, {}, "2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"};
    return tc::ValidateOAuthProxyProviderResponseBody(b);
  };
  // The JSON leaves out "transport_type" on purpose. It is set on the decoded record just before
  // validation, so the text needs no editing for each value.
  auto mcp = [](std::string v) {
    auto b = Decode<tc::ExternalMCPToolDefinitionResponseBody>(
        R"({"id":"i","tool_urn":"u","deployment_external_mcp_id":"x","deployment_id":"d","registry_id":"r","name":"n",
        "slug":"s","remote_url":"u","requires_oauth":true,"oauth_version":"","created_at":"2024-05-01T10:00:00Z",
        "updated_at":"2024-05-01T10:00:00Z"})");
    b.TransportType = v;
    return tc::ValidateExternalMCPToolDefinitionResponseBody(b);
  };
  // The body holds nothing but the engine, so 13 other required keys are reported whatever the
  // value. A refused engine adds a 14th finding at the end, and that one is returned by itself.
  // With 13 or fewer the result is an empty error, which the table reads as a pass.
  auto engine = [](std::string v) {
    tc::PromptTemplateResponseBody b;
    b.Engine = v;
    auto f = Findings(tc::ValidatePromptTemplateResponseBody(b));
    return f.size() > 13 ? support::New(f.back()) : support::Error();
  };
  // Matching is case-sensitive: "HTTP", "SSE", "Custom" and "Mustache" are refused though their
  // lower case forms are listed. A resource entry allows the single value "function", so "http",
  // valid for a tool entry, fails there.
  const Case cases[] = {
      {entry, "externalmcp", ""},
      {entry, "HTTP", R"(value of body.type must be one of "http", "prompt", "function", "externalmcp" but got value "HTTP")"},
      {resource, "function", ""},
      {resource, "http", R"(value of body.type must be one of "function" but got value "http")"},
      {provider, "mirl", ""},
      {provider, "Custom", R"(value of body.provider_type must be one of "custom", "mirl" but got value "Custom")"},
      {mcp, "sse", ""},
      {mcp, "SSE", R"(value of body.transport_type must be one of "streamable-http", "sse" but got value "SSE")"},
      {engine, "Mustache", R"(value of body.engine must be one of "mustache" but got value "Mustache")"},
  };
  for (const Case& c : cases) {
    auto err = c.validate(c.value);
    // The message is read only when there is an error, so a pass compares as an empty string.
    EXPECT_EQ(err ? err.Message() : "", c.message) << c.value;
  }
}

// Probes a slug's pattern and its limit of 40 characters separately, then the limit of 20 items on
// the two hint lists of a prompt template.
TEST(ToolsetsValidation, SlugsAndListLengths) {
  std::string two_byte41, two_byte30;
  // Each round adds one character that takes two bytes in UTF-8. The strings are thus 41
  // characters in 82 bytes and 30 characters in 60 bytes, which separates counting characters from
  // counting bytes.
  for (int i = 0; i < 41; ++i) two_byte41 += "\xc3\xa9";
  for (int i = 0; i < 30; ++i) two_byte30 += "\xc3\xa9";
  struct Case {
    std::string slug;
    std::vector<std::string> kinds;
  };
  // Where both checks fail, the pattern is reported before the length. With 41 letters only the
  // length is wrong, with 129 the pattern fails as well, so the pattern has an upper bound of its
  // own. The 30 two-byte characters break the pattern but not the length, although their 60 bytes
  // exceed 40. An empty slug fails the pattern alone.
  const Case cases[] = {
      {"a-b_c9", {}},
      {std::string(40, 'a'), {}},
      {std::string(41, 'a'), {"invalid_length body.default_environment_slug"}},
      {std::string(129, 'a'), {"invalid_pattern body.default_environment_slug", "invalid_length body.default_environment_slug"}},
      {"", {"invalid_pattern body.default_environment_slug"}},
      {"Ab c", {"invalid_pattern body.default_environment_slug"}},
      {two_byte30, {"invalid_pattern body.default_environment_slug"}},
      {two_byte41, {"invalid_pattern body.default_environment_slug", "invalid_length body.default_environment_slug"}},
  };
  for (const Case& c : cases) {
    // Starts from a fresh valid entry in each round, so the slug under test is the sole source of
    // findings.
    auto body = Decode<tc::ToolsetEntryResponseBody>(kEntry);
    body.DefaultEnvironmentSlug = c.slug;
    auto err = tc::ValidateToolsetEntryResponseBody(body);
    EXPECT_EQ(Kinds(err), c.kinds) << c.slug;
    if (c.slug == two_byte41) {
      // The length in the message has to be 41, the number of characters, and not the 82 bytes.
      EXPECT_NE(err.Message().find("(len=41)"), std::string::npos) << err.Message();
    }
  }

  // Builds a valid prompt template and puts n copies of "t" in one of its two hint lists. With
  // urns set, the required "tools_hint" stays an empty list, which counts as present.
  auto hints = [](std::size_t n, bool urns) {
    auto b = Decode<tc::PromptTemplateResponseBody>(
        R"({"id":"i","history_id":"h","name":"n","prompt":"p","engine":"mustache","kind":"prompt","tools_hint":[],
        "tool_urn":"u","created_at":"2024-05-01T10:00:00Z","updated_at":"2024-05-01T10:00:00Z","project_id":"p",
        "canonical_name":"c","description":"d","schema":"{}"})");
    std::vector<std::string> list(n, "t");
    if (urns) b.ToolUrnsHint = list;
    else b.ToolsHint = list;
    return tc::ValidatePromptTemplateResponseBody(b);
  };
  // The limit is inclusive: 20 items pass in either list, and 21 are the first to fail.
  EXPECT_FALSE(hints(20, false));
  EXPECT_FALSE(hints(20, true));
  EXPECT_EQ(hints(21, false).Message(),
            R"(length of body.tools_hint must be lesser or equal than 20 but got value [)" +
                [] {
                  std::string s;
                  // The message prints the list as quoted items with single spaces between them,
                  // so the space is added before every item but the first.
                  for (int i = 0; i < 21; ++i) s += (i ? " " : "") + std::string("\"t\"");
                  return s;
                }() +
                "] (len=21)");
  // The optional list obeys the same limit as the required one and is reported under its own key.
  EXPECT_EQ(Kinds(hints(21, true)), std::vector<std::string>{"invalid_length body.tool_urns_hint"});
}

// Takes the large sample through decode, validate and convert and then looks at the result in
// detail. Odd values in the sample are deliberate, as they show which fields are passed on without
// a check.
TEST(ToolsetsConversion, ARealisticToolsetFieldByField) {
  auto body = Decode<tc::GetToolsetResponseBody>(kToolset);
  // The sample has to pass as it stands. That includes the HTTP method "whatever", the variation
  // dates "yesterday" and "today", the external tool's slug with spaces, and null elements in
  // several lists.
  auto err = tc::ValidateGetToolsetResponseBody(body);
  ASSERT_FALSE(err) << err.Message();
  ty::Toolset t = tc::NewGetToolsetToolsetOK(body);
  EXPECT_EQ(t.ID, "ts-1");
  // An empty string in the answer is a present value, so this required key gives no finding and
  // arrives as an empty string.
  EXPECT_EQ(t.AccountType, "");
  EXPECT_EQ(t.Slug.str(), "petstore");
  EXPECT_EQ(t.Description, "");
  EXPECT_EQ(t.DefaultEnvironmentSlug->str(), "prod");
  EXPECT_EQ(t.ToolsetVersion, -3);
  EXPECT_EQ(t.McpSlug->str(), "pets_mcp");
  // Comparing an optional with false holds only if a value is there, so this tells a flag sent as
  // false from one left out. The next line tests the other state by asking whether there is a
  // value at all.
  EXPECT_EQ(t.McpEnabled, false);
  EXPECT_FALSE(t.McpIsPublic) << "absent, not false";
  EXPECT_FALSE(t.CustomDomainID);
  EXPECT_EQ(t.OauthEnablementMetadata.Oauth2SecurityCount, 0);
  EXPECT_EQ(t.ToolUrns, (std::vector<std::string>{"urn:t1", "urn:t2"}));
  EXPECT_TRUE(t.ResourceUrns.empty());
  EXPECT_TRUE(t.PromptTemplates.empty());

  ASSERT_TRUE(t.SecurityVariables);
  ASSERT_EQ(t.SecurityVariables->size(), 2u);
  // Null elements are kept as null pointers, so positions and sizes match the JSON. Code that
  // walks these lists must check each element before using it.
  EXPECT_EQ((*t.SecurityVariables)[0], nullptr);
  const ty::SecurityVariable& sv = *(*t.SecurityVariables)[1];
  EXPECT_EQ(sv.Type, "oauth2");
  EXPECT_EQ(sv.Scheme, "bearer");
  EXPECT_EQ(sv.BearerFormat, "JWT");
  ASSERT_TRUE(sv.OauthTypes);
  EXPECT_TRUE(sv.OauthTypes->empty()) << "present and empty";
  ASSERT_TRUE(sv.OauthFlows);
  // The JSON carries this field as Base64 text and the record holds the decoded bytes, here a
  // small JSON document.
  EXPECT_EQ(sv.OauthFlows->str(), R"({"a":1})");
  EXPECT_EQ(sv.EnvVariables, std::vector<std::string>{"PET_TOKEN"});
  EXPECT_TRUE((*t.ServerVariables)[0]->EnvVariables.empty());
  EXPECT_EQ((*t.FunctionEnvironmentVariables)[0]->AuthInputType, "password");
  EXPECT_FALSE((*t.FunctionEnvironmentVariables)[0]->Description);

  ASSERT_EQ(t.Tools.size(), 5u);
  EXPECT_EQ(t.Tools[1], nullptr);
  const ty::Tool& first = *t.Tools[0];
  // Tool definitions do not exclude one another: this element carries two and both must survive
  // the conversion.
  ASSERT_TRUE(first.HTTPToolDefinition && first.PromptTemplate);
  EXPECT_FALSE(first.FunctionToolDefinition || first.ExternalMcpToolDefinition);
  const ty::HTTPToolDefinition& http = *first.HTTPToolDefinition;
  EXPECT_EQ(http.Summary, "List pets");
  EXPECT_EQ(http.HTTPMethod, "whatever");
  EXPECT_EQ(http.Openapiv3Operation, "listPets");
  EXPECT_FALSE(http.Openapiv3DocumentID);
  EXPECT_TRUE(http.Tags.empty());
  EXPECT_EQ(http.Schema, R"({"type":"object"})");
  EXPECT_EQ(http.Confirm, "never");
  EXPECT_EQ(http.UpdatedAt, "2024-05-01T12:00:00+02:00") << "dates are carried as received";
  ASSERT_TRUE(http.ResponseFilter);
  EXPECT_EQ(http.ResponseFilter->ContentTypes, std::vector<std::string>{"application/json"});
  ASSERT_TRUE(http.Canonical);
  EXPECT_EQ(http.Canonical->Summarizer, "s");
  EXPECT_FALSE(http.Canonical->Confirm);
  ASSERT_TRUE(http.Variation);
  // The dates of a variation are carried as free text, unlike the creation dates of toolsets and
  // providers, whose format is validated.
  EXPECT_EQ(http.Variation->CreatedAt, "yesterday");
  EXPECT_EQ(http.Variation->Name, "renamed");
  EXPECT_EQ(http.Variation->SrcToolUrn, "urn:t0");
  EXPECT_EQ(first.PromptTemplate->Kind, "higher_order_tool");
  EXPECT_EQ(first.PromptTemplate->ToolsHint, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(first.PromptTemplate->ToolUrnsHint);
  EXPECT_FALSE(first.PromptTemplate->Canonical);

  const ty::FunctionToolDefinition& fn = *t.Tools[2]->FunctionToolDefinition;
  EXPECT_EQ(fn.Runtime, "nodejs22");
  // Free-form values have no fixed type, so they are compared by encoding them back to JSON. The
  // null inside the second element must still be there.
  EXPECT_EQ(*rf::EncodeJSON(fn.Variables), R"(["x",{"y":null}])");
  ASSERT_TRUE(fn.Meta);
  EXPECT_EQ(fn.Meta->size(), 3u);
  EXPECT_EQ(*rf::EncodeJSON(*fn.Meta), R"({"k":1.5,"n":null,"o":{"deep":[true]}})");
  // A null member keeps its key, with an empty value behind it. That is why the size above is 3
  // and not 2.
  EXPECT_TRUE(fn.Meta->at("n").Empty());

  const ty::ExternalMCPToolDefinition& ext = *t.Tools[3]->ExternalMcpToolDefinition;
  // This slug is plain text without the pattern check that the toolset's own slug gets.
  EXPECT_EQ(ext.Slug, "Not A Slug At All");
  EXPECT_FALSE(ext.RequiresOauth);
  ASSERT_TRUE(ext.OauthScopesSupported);
  EXPECT_TRUE(ext.OauthScopesSupported->empty());
  EXPECT_FALSE(ext.OauthTokenEndpoint);
  // An empty object in the list becomes a real record with none of its definitions set, which
  // differs from the null element at index 1.
  const ty::Tool& empty_tool = *t.Tools[4];
  EXPECT_FALSE(empty_tool.HTTPToolDefinition || empty_tool.FunctionToolDefinition || empty_tool.PromptTemplate ||
               empty_tool.ExternalMcpToolDefinition);

  ASSERT_EQ(t.Resources.size(), 3u);
  const ty::FunctionResourceDefinition& res = *t.Resources[0]->FunctionResourceDefinition;
  // The variables of a function may be any JSON value. Here it is a bare string, whose quotes must
  // come back when it is encoded.
  EXPECT_EQ(*rf::EncodeJSON(res.Variables), R"("text")");
  ASSERT_TRUE(res.Meta);
  // An empty "meta" object stays present and empty, while a key left out, such as the title below,
  // has no value.
  EXPECT_TRUE(res.Meta->empty());
  EXPECT_EQ(res.URI, "not a uri");
  EXPECT_EQ(res.MimeType, "text/plain");
  EXPECT_FALSE(res.Title);
  EXPECT_FALSE(t.Resources[1]->FunctionResourceDefinition);
  EXPECT_EQ(t.Resources[2], nullptr);

  ASSERT_TRUE(t.ExternalOauthServer);
  EXPECT_EQ(t.ExternalOauthServer->Slug.str(), "ext");
  EXPECT_EQ(*rf::EncodeJSON(t.ExternalOauthServer->Metadata), R"({"issuer":"https://id.example","n":2})");
  ASSERT_TRUE(t.OauthProxyServer);
  ASSERT_TRUE(t.OauthProxyServer->OauthProxyProviders);
  ASSERT_EQ(t.OauthProxyServer->OauthProxyProviders->size(), 2u);
  EXPECT_EQ((*t.OauthProxyServer->OauthProxyProviders)[0], nullptr);
  const ty::OAuthProxyProvider& prov = *(*t.OauthProxyServer->OauthProxyProviders)[1];
  EXPECT_EQ(prov.ProviderType, "mirl");
  EXPECT_EQ(prov.AuthorizationEndpoint, "");
  EXPECT_EQ(prov.EnvironmentSlug->str(), "env");
  ASSERT_TRUE(prov.ScopesSupported);
  EXPECT_TRUE(prov.ScopesSupported->empty());
  EXPECT_EQ(prov.GrantTypesSupported, std::vector<std::string>{"code"});
  EXPECT_FALSE(prov.TokenEndpointAuthMethodsSupported);

  // The same body through the operation's descriptor gives the same record.
  support::http::Response r;
  // The status belongs to the test: the descriptor takes 200 as the success answer of getToolset.
  r.StatusCode = 200;
  r.Body = kToolset;
  auto decoded = rt::DecodeResponse(tc::kGetToolsetOperation, r, rt::JSONDecoderMaker());
  ASSERT_TRUE(decoded) << decoded.error().Message();
  // Compares the two records as a whole through reflection, so fields not looked at one by one
  // above are covered too. Both paths must therefore decode and convert alike.
  EXPECT_TRUE(rf::DeepEqual(rf::AnyRef::Of(*decoded->As<ty::Toolset>()), rf::AnyRef::Of(t)));
}

TEST(ToolsetsConversion, EntriesListsAndFreeFormValues) {
  // Three elements: the plain entry, a null, and the entry with extra members. The last repeats
  // "prompt_templates" and "tools", already present as empty lists, and the checks on it expect
  // the later, filled values.
  auto list = Decode<tc::ListToolsetsResponseBody>(R"({"toolsets":[)" + std::string(kEntry) + ",null," +
                                                   With(kEntry, R"("mcp_is_public": true, "security_variables": [],
                                                   "prompt_templates": [null, {"id":"p","name":"greet"}],
                                                   "tools": [{"type":"prompt","id":"1","tool_urn":"u","name":"n"}])") +
                                                   "]}");
  // In a toolset entry a prompt template may be as short as an id and a name.
  ASSERT_FALSE(tc::ValidateListToolsetsResponseBody(list));
  ts::ListToolsetsResult result = tc::NewListToolsetsResultOK(list);
  ASSERT_EQ(result.Toolsets.size(), 3u);
  EXPECT_EQ(result.Toolsets[1], nullptr);
  const ty::ToolsetEntry& a = *result.Toolsets[0];
  EXPECT_FALSE(a.McpIsPublic);
  EXPECT_FALSE(a.SecurityVariables) << "absent stays absent";
  EXPECT_TRUE(a.Tools.empty());
  const ty::ToolsetEntry& b = *result.Toolsets[2];
  EXPECT_EQ(b.McpIsPublic, true);
  ASSERT_TRUE(b.SecurityVariables);
  EXPECT_TRUE(b.SecurityVariables->empty()) << "an empty list is present";
  ASSERT_EQ(b.PromptTemplates.size(), 2u);
  // Null elements survive in nested lists just as they do in the outer one.
  EXPECT_EQ(b.PromptTemplates[0], nullptr);
  EXPECT_EQ(b.PromptTemplates[1]->Name.str(), "greet");
  EXPECT_FALSE(b.PromptTemplates[1]->Kind);
  EXPECT_EQ(b.Tools[0]->Type, "prompt");
  EXPECT_TRUE(tc::NewListToolsetsResultOK(Decode<tc::ListToolsetsResponseBody>(R"({"toolsets":[]})")).Toolsets.empty());

  // Metadata: null is missing; any other value, falsy ones included, passes and is kept.
  for (const char* metadata : {"{}", R"("")", "0", "[1,\"x\"]", "false"}) {
    // The samples are written without spaces because the value is compared as text after encoding.
    auto server = Decode<tc::ExternalOAuthServerResponseBody>(
        std::string(R"({"id":"e","project_id":"p","slug":"s","created_at":"2024-05-01T10:00:00Z",)"
                    R"("updated_at":"2024-05-01T10:00:00Z","metadata":)") + metadata + "}");
    EXPECT_FALSE(tc::ValidateExternalOAuthServerResponseBody(server)) << metadata;
    // Uses the converter for the single record directly, so the metadata is checked without
    // building a whole toolset around it.
    EXPECT_EQ(*rf::EncodeJSON(tc::unmarshalExternalOAuthServerResponseBodyToTypesExternalOAuthServer(server).Metadata),
              metadata);
  }

  // Byte strings: absent, empty, decoded; text that is no Base64 fails decoding.
  auto flows = [](const std::string& member) {
    // Returns the decoding error together with the converted record. The conversion runs even when
    // decoding failed, so a caller that looks at the second part relies on the first being empty.
    tc::SecurityVariableResponseBody body;
    auto err = rt::DecodeJSONBody(R"({"name":"n","in_placement":"h","scheme":"s","env_variables":[])" + member + "}",
                                  rf::AnyRef::Of(body));
    return std::make_pair(err, tc::unmarshalSecurityVariableResponseBodyToTypesSecurityVariable(body));
  };
  EXPECT_FALSE(flows("").second.OauthFlows);
  // A null is treated as a missing key, in contrast to the empty string below, which gives a
  // present value of no bytes.
  EXPECT_FALSE(flows(R"(,"oauth_flows":null)").second.OauthFlows);
  auto empty = flows(R"(,"oauth_flows":"")").second;
  ASSERT_TRUE(empty.OauthFlows);
  EXPECT_TRUE(empty.OauthFlows->str().empty());
  // The four characters stand for the bytes 00, 01 and FF. The length 3 must be given explicitly,
  // since a string built from the literal alone would end at its leading zero byte.
  EXPECT_EQ(flows(R"(,"oauth_flows":"AAH/")").second.OauthFlows->str(), std::string("\0\1\xff", 3));
  EXPECT_TRUE(flows(R"(,"oauth_flows":"not base64!")").first);

  // Absent bodies convert into absent records where a converter takes a reference.
  EXPECT_EQ(tc::unmarshalSecurityVariableResponseBodyToTypesSecurityVariable(
                static_cast<const tc::SecurityVariableResponseBody*>(nullptr)),
            nullptr);
  // The same converter name takes a plain pointer, a shared pointer and an optional. These lines
  // cover the last two, the pointer having been tried with null just above.
  auto shared = std::make_shared<tc::HTTPToolDefinitionResponseBody>();
  shared->Path = "/x";
  EXPECT_EQ(tc::unmarshalHTTPToolDefinitionResponseBodyToTypesHTTPToolDefinition(shared)->Path, "/x");
  tc::ToolResponseBody tool;
  EXPECT_FALSE(tc::unmarshalPromptTemplateResponseBodyToTypesPromptTemplate(tool.PromptTemplate));
  // The optional now holds a body with just its kind set. The converter must hand over that value
  // although the other required keys are absent.
  tool.PromptTemplate.emplace().Kind = "prompt";
  EXPECT_EQ(tc::unmarshalPromptTemplateResponseBodyToTypesPromptTemplate(tool.PromptTemplate)->Kind, "prompt");
}

// Conversion puts zero values where required ones are missing, so it does not depend on a
// validator having run first: strings become empty, numbers 0 and lists empty.
TEST(ToolsetsConversion, UnvalidatedBodiesConvertWithoutFailing) {
  // Never done by the client, but a body lacking every required value still converts.
  ty::Toolset t = tc::NewToolsetOK(Decode<tc::ToolsetResponseBody>(R"({"tools":[{"prompt_template":{}}],
      "oauth_proxy_server":{"oauth_proxy_providers":[{}]},"external_oauth_server":{}})"));
  EXPECT_EQ(t.ID, "");
  EXPECT_EQ(t.OauthEnablementMetadata.Oauth2SecurityCount, 0);
  ASSERT_EQ(t.Tools.size(), 1u);
  EXPECT_TRUE(t.Tools[0]->PromptTemplate->ToolsHint.empty());
  // The server was an empty object, so the record exists while its free-form metadata holds no
  // value.
  EXPECT_TRUE(t.ExternalOauthServer->Metadata.Empty());
  EXPECT_EQ((*t.OauthProxyServer->OauthProxyProviders)[0]->Slug.str(), "");
}

// Compares request bodies as exact JSON text, which pins the key order and the rule for each kind
// of field: required ones are written even when empty, optional scalars when they are present, and
// optional lists when they have items.
TEST(ToolsetsRequests, BodiesWriteKeysByTheirRules) {
  ts::CreateToolsetPayload create;
  create.ApikeyToken = "secret";
  // Makes the list present but empty. It must be left out of the JSON just like an absent one.
  create.ToolUrns.emplace();
  // The name is written although it was not set, and the API key does not appear, since access
  // tokens travel as headers.
  EXPECT_EQ(*rf::EncodeJSON(tc::NewCreateToolsetRequestBody(create)), R"({"name":""})");
  create.Name = "N";
  create.Description = "";
  create.ToolUrns = std::vector<std::string>{"b", "a"};
  // The text is no valid slug, yet it is written unchanged: building the body does not check
  // patterns.
  create.DefaultEnvironmentSlug = ty::Slug("Any Text");
  EXPECT_EQ(*rf::EncodeJSON(tc::NewCreateToolsetRequestBody(create)),
            R"({"name":"N","description":"","tool_urns":["b","a"],"default_environment_slug":"Any Text"})");

  ts::UpdateToolsetPayload update;
  update.Slug = "ts";
  update.SessionToken = "s";
  // Neither the slug nor the session token belongs to this body. The slug goes into the query and
  // the token into a header, so an update that changes nothing is an empty object.
  EXPECT_EQ(*rf::EncodeJSON(tc::NewUpdateToolsetRequestBody(update)), "{}");
  // A false that was set is written, so switching the feature off can be told from leaving it
  // alone.
  update.McpEnabled = false;
  EXPECT_EQ(*rf::EncodeJSON(tc::NewUpdateToolsetRequestBody(update)), R"({"mcp_enabled":false})");
  update.McpSlug = ty::Slug("m");
  update.PromptTemplateNames = std::vector<std::string>{};
  update.ResourceUrns = std::vector<std::string>{"r"};
  update.ToolSelectionMode = "";
  // The keys follow the order of the record and not that of the assignments: "resource_urns" comes
  // first though it was set near the end. The empty list of template names is dropped, while the
  // empty selection mode is kept.
  EXPECT_EQ(*rf::EncodeJSON(tc::NewUpdateToolsetRequestBody(update)),
            R"({"resource_urns":["r"],"mcp_enabled":false,"mcp_slug":"m","tool_selection_mode":""})");

  ts::AddExternalOAuthServerPayload ext;
  ext.Slug = "ts";
  // A required nested record that was not set is written as null instead of being left out.
  EXPECT_EQ(*rf::EncodeJSON(tc::NewAddExternalOAuthServerRequestBody(ext)), R"({"external_oauth_server":null})");
  // Once the record exists, its required metadata is written as null until it is given a value.
  ext.ExternalOauthServer.emplace();
  ext.ExternalOauthServer->Slug = "ext";
  EXPECT_EQ(*rf::EncodeJSON(tc::NewAddExternalOAuthServerRequestBody(ext)),
            R"({"external_oauth_server":{"slug":"ext","metadata":null}})");
  ext.ExternalOauthServer->Metadata = rf::AnyValue(ty::JSONObject{{"issuer", rf::AnyValue(std::string("x"))}});
  EXPECT_EQ(*rf::EncodeJSON(tc::NewAddExternalOAuthServerRequestBody(ext)),
            R"({"external_oauth_server":{"slug":"ext","metadata":{"issuer":"x"}}})");

  ts::AddOAuthProxyServerPayload proxy;
  EXPECT_EQ(*rf::EncodeJSON(tc::NewAddOAuthProxyServerRequestBody(proxy)), R"({"oauth_proxy_server":null})");
  ty::OAuthProxyServerForm form;
  // As with the slugs above, the text goes out as it is, space included.
  form.Slug = "P X";
  form.ProviderType = "custom";
  form.AuthorizationEndpoint = "";
  // The empty list of scopes is dropped, while the endpoint set to an empty string just before is
  // written. The token endpoint was not set, so it has no key at all.
  form.ScopesSupported = std::vector<std::string>{};
  form.TokenEndpointAuthMethodsSupported = std::vector<std::string>{"none"};
  form.EnvironmentSlug = ty::Slug("e");
  proxy.OauthProxyServer = form;
  EXPECT_EQ(*rf::EncodeJSON(tc::NewAddOAuthProxyServerRequestBody(proxy)),
            R"({"oauth_proxy_server":{"slug":"P X","provider_type":"custom","authorization_endpoint":"",)"
            R"("token_endpoint_auth_methods_supported":["none"],"environment_slug":"e"}})");
  // Converting the form directly and converting it as part of the payload must give the same JSON,
  // so the two paths cannot drift apart.
  EXPECT_EQ(*rf::EncodeJSON(tc::marshalTypesOAuthProxyServerFormToOAuthProxyServerFormRequestBody(form)),
            *rf::EncodeJSON(*tc::NewAddOAuthProxyServerRequestBody(proxy).OauthProxyServer));
}

TEST(ToolsetsRequests, BuildersAndEncodersOnTheWire) {
  // Keeps the last request it received and answers with the reply set most recently. The steps
  // below therefore check a request before the next one is sent.
  tst::RecordingServer server;
  ASSERT_TRUE(server.Running());
  auto client = tc::NewClient("http", server.Host(), tst::TestDoer(), rt::JSONEncoderMaker(), rt::JSONDecoderMaker(), false);
  EXPECT_FALSE(client.RestoreResponseBody);

  struct Case {
    const rt::Operation* op;
    // The type is taken from one builder and used for the whole table, which compiles only while
    // the builders share a signature.
    decltype(&tc::Client::BuildGetToolsetRequest) build;
    Payload payload;
    const char* method;
    const char* path;
  };
  // The credentials and the slug are shared by the rows below. The blank in the slug is there to
  // show how the query is escaped.
  ts::SlugPayload named;
  named.Slug = "a b";
  named.ApikeyToken = "key";
  named.SessionToken = "sess";
  ts::UpdateToolsetPayload update;
  // Copies just the access part of the shared payload through the common base type. The slug is
  // not part of that base here, so it is assigned separately.
  static_cast<ts::Access&>(update) = named;
  update.Slug = named.Slug;
  // The payloads of create and list are left at their defaults, without credentials, so those two
  // rows cover the case where no credential header is sent.
  const std::vector<Case> cases = {
      {&tc::kCreateToolsetOperation, &tc::Client::BuildCreateToolsetRequest, ts::CreateToolsetPayload{}, "POST", "/rpc/toolsets.create"},
      {&tc::kListToolsetsOperation, &tc::Client::BuildListToolsetsRequest, ts::ListToolsetsPayload{}, "GET", "/rpc/toolsets.list"},
      {&tc::kUpdateToolsetOperation, &tc::Client::BuildUpdateToolsetRequest, update, "POST", "/rpc/toolsets.update"},
      {&tc::kDeleteToolsetOperation, &tc::Client::BuildDeleteToolsetRequest, ts::DeleteToolsetPayload{named}, "DELETE", "/rpc/toolsets.delete"},
      {&tc::kGetToolsetOperation, &tc::Client::BuildGetToolsetRequest, ts::GetToolsetPayload{named}, "GET", "/rpc/toolsets.get"},
      {&tc::kCheckMCPSlugAvailabilityOperation, &tc::Client::BuildCheckMCPSlugAvailabilityRequest,
       ts::CheckMCPSlugAvailabilityPayload{named}, "GET", "/rpc/toolsets.checkMCPSlugAvailability"},
      {&tc::kCloneToolsetOperation, &tc::Client::BuildCloneToolsetRequest, ts::CloneToolsetPayload{named}, "POST", "/rpc/toolsets.clone"},
      {&tc::kAddExternalOAuthServerOperation, &tc::Client::BuildAddExternalOAuthServerRequest,
       ts::AddExternalOAuthServerPayload{named, {}}, "POST", "/rpc/toolsets.addExternalOAuthServer"},
      {&tc::kRemoveOAuthServerOperation, &tc::Client::BuildRemoveOAuthServerRequest, ts::RemoveOAuthServerPayload{named},
       "POST", "/rpc/toolsets.removeOAuthServer"},
      {&tc::kAddOAuthProxyServerOperation, &tc::Client::BuildAddOAuthProxyServerRequest,
       ts::AddOAuthProxyServerPayload{named, {}}, "POST", "/rpc/toolsets.addOAuthProxyServer"},
  };
  // Requires as many rows as there are operations, so a new operation fails this check until it
  // gets a row.
  ASSERT_EQ(cases.size(), std::size(tc::kOperations));
  support::http::Client http({.Timeout = std::chrono::seconds(10)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op->method);
    EXPECT_EQ(c.op->service, "toolsets");
    // The builder: method and path only, whatever the payload (none at all included).
    auto bare = (client.*c.build)(nullptr, Payload());
    ASSERT_TRUE(bare) << bare.error().Message();
    EXPECT_EQ(bare->URL, "http://" + server.Host() + c.path);
    ASSERT_TRUE(http.Do(*bare));
    EXPECT_EQ(server.Last().Method, c.method);
    // The slug must not appear yet, because the query is added when the request is encoded.
    EXPECT_EQ(server.Last().Target, c.path) << "no query";
    EXPECT_FALSE(server.Last().Header.Has("Mirl-Key"));

    // The encoder: access headers when present, the slug query, the body of four operations.
    auto req = (client.*c.build)(nullptr, c.payload);
    ASSERT_TRUE(req);
    // Encoding changes the request in place and returns an error, so a true value here would mean
    // failure.
    ASSERT_FALSE(rt::EncodeRequest(*c.op, *req, c.payload, client.Encoder()));
    // Create and list are the two operations that do not address an existing toolset, so they have
    // no slug parameter.
    bool has_slug = c.op != &tc::kCreateToolsetOperation && c.op != &tc::kListToolsetsOperation;
    // The space in the slug is escaped as a plus sign, so "a b" becomes "a+b".
    EXPECT_EQ(req->URL, "http://" + server.Host() + c.path + (has_slug ? "?slug=a+b" : ""));
    // Cloning is the one row that sends the API key as "Authorization". The lines below check that
    // the key is in one of the two headers and not in the other.
    bool clone = c.op == &tc::kCloneToolsetOperation;
    if (has_slug) {
      EXPECT_EQ(req->Header.Get(clone ? "Authorization" : "Mirl-Key"), "key");
      EXPECT_FALSE(req->Header.Has(clone ? "Mirl-Key" : "Authorization"));
      EXPECT_EQ(req->Header.Get("Mirl-Session"), "sess");
      // The request also lists the names of the headers that carry credentials, the key before the
      // session. Without credentials the list must be empty.
      EXPECT_EQ(req->CredentialHeaders, (std::vector<std::string>{clone ? "Authorization" : "Mirl-Key", "Mirl-Session"}));
    } else {
      EXPECT_TRUE(req->CredentialHeaders.empty());
    }
    // No payload in the table sets a project, and an absent project gives no header.
    EXPECT_FALSE(req->Header.Has("Mirl-Project"));
    bool with_body = c.op == &tc::kCreateToolsetOperation || c.op == &tc::kUpdateToolsetOperation ||
                     c.op == &tc::kAddExternalOAuthServerOperation || c.op == &tc::kAddOAuthProxyServerOperation;
    // The two OAuth rows have no server record in their payload and still send a body, because the
    // required key is written as null.
    EXPECT_EQ(!req->Body.empty(), with_body);
    EXPECT_EQ(req->Header.Has("Content-Type"), with_body);
  }

  // An empty slug still goes as the query parameter.
  ts::GetToolsetPayload get;
  // The slug is left empty on purpose, while the project is set to show the header that was absent
  // above.
  get.ProjectSlugInput = "proj";
  // This reply stays in place for the create and clone calls below, which also need a valid
  // toolset in the answer.
  server.Reply(200, kToolset);
  auto got = tst::RoundTrip(client, tc::kGetToolsetOperation, &tc::Client::BuildGetToolsetRequest, get);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(server.Last().Target, "/rpc/toolsets.get?slug=");
  EXPECT_EQ(server.Last().Header.Get("Mirl-Project"), "proj");
  EXPECT_EQ(got->As<ty::Toolset>()->Name, "Petstore");

  // createToolset sends its JSON body.
  ts::CreateToolsetPayload create;
  create.Name = "N";
  ASSERT_TRUE(tst::RoundTrip(client, tc::kCreateToolsetOperation, &tc::Client::BuildCreateToolsetRequest, create));
  EXPECT_EQ(server.Last().Body, R"({"name":"N"})");
  EXPECT_EQ(server.Last().Header.Get("Content-Type"), "application/json");

  // cloneToolset: the key in "Authorization", bare, and no "Mirl-Key".
  ts::CloneToolsetPayload clone;
  clone.Slug = "ts";
  clone.ApikeyToken = "k-123";
  ASSERT_TRUE(tst::RoundTrip(client, tc::kCloneToolsetOperation, &tc::Client::BuildCloneToolsetRequest, clone));
  EXPECT_EQ(server.Last().Header.Get("Authorization"), "k-123");
  EXPECT_FALSE(server.Last().Header.Has("Mirl-Key"));
  EXPECT_TRUE(server.Last().Body.empty());

  // listToolsets.
  server.Reply(200, R"({"toolsets":[null]})");
  auto listed = tst::RoundTrip(client, tc::kListToolsetsOperation, &tc::Client::BuildListToolsetsRequest, ts::ListToolsetsPayload{});
  ASSERT_TRUE(listed) << listed.error().Message();
  EXPECT_EQ(listed->As<ts::ListToolsetsResult>()->Toolsets.size(), 1u);

  // checkMCPSlugAvailability: a bare boolean, anything else a decoding failure.
  ts::CheckMCPSlugAvailabilityPayload check;
  check.Slug = "mcp";
  // Both values are tried, so an answer of false must come back as a result and not as a failure.
  for (const char* answer : {"true", "false"}) {
    server.Reply(200, answer);
    auto r = tst::RoundTrip(client, tc::kCheckMCPSlugAvailabilityOperation, &tc::Client::BuildCheckMCPSlugAvailabilityRequest, check);
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(*r->As<bool>(), std::string(answer) == "true");
  }
  // Near misses: an object around the flag, a quoted "true", a number, a null with spaces, and an
  // empty body. None may be read as false, which a caller could not tell from a real answer.
  for (const char* answer : {R"({"available":true})", R"("true")", "1", " null\n", ""}) {
    server.Reply(200, answer);
    auto r = tst::RoundTrip(client, tc::kCheckMCPSlugAvailabilityOperation, &tc::Client::BuildCheckMCPSlugAvailabilityRequest, check);
    ASSERT_FALSE(r) << answer;
    EXPECT_EQ(support::As<er::ToolPlatformClientError>(r.error())->name, "decoding_error") << answer;
  }

  // deleteToolset: 204 alone succeeds, and its body is not read; a 200 is unexpected.
  ts::DeleteToolsetPayload del;
  del.Slug = "ts";
  server.Reply(204, "");
  auto deleted = tst::RoundTrip(client, tc::kDeleteToolsetOperation, &tc::Client::BuildDeleteToolsetRequest, del);
  ASSERT_TRUE(deleted) << deleted.error().Message();
  // Success without a result: the returned value is empty, so callers should not try to read a
  // record from it.
  EXPECT_FALSE(deleted->has_value());
  EXPECT_EQ(server.Last().Method, "DELETE");
  // The body is valid JSON, yet the status decides. The error quotes the code and the body it
  // received.
  server.Reply(200, "{}");
  auto not_deleted = tst::RoundTrip(client, tc::kDeleteToolsetOperation, &tc::Client::BuildDeleteToolsetRequest, del);
  ASSERT_FALSE(not_deleted);
  EXPECT_EQ(not_deleted.error().Message(), "[toolsets deleteToolset]: invalid response code 200, body: {}");

  // An invalid toolset answer, and a payload of another operation.
  server.Reply(200, R"({"id":"x"})");
  auto invalid = tst::RoundTrip(client, tc::kRemoveOAuthServerOperation, &tc::Client::BuildRemoveOAuthServerRequest,
                                ts::RemoveOAuthServerPayload{});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().Message().rfind(
                R"([toolsets removeOAuthServer]: invalid response: "project_id" is missing from body; )", 0),
            0u)
      << invalid.error().Message();
  // Passes the payload of getToolset to cloneToolset. The reply set above is still an invalid
  // toolset, but the error must be about the payload, so its type is checked before any answer is
  // looked at. The text after "got" is left open.
  auto wrong = tst::RoundTrip(client, tc::kCloneToolsetOperation, &tc::Client::BuildCloneToolsetRequest, get);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Message().rfind("[toolsets cloneToolset]: invalid value expected toolsets.CloneToolsetPayload, got ", 0), 0u)
      << wrong.error().Message();
}

TEST(ToolsetsRequests, BuildersFailOnHostsThatMakeNoURL) {
  // The space makes the host unusable in a URL. Creating the client still works, and the fault
  // shows when a request is built.
  auto client = tc::NewClient("http", "bad host", tst::TestDoer(), rt::JSONEncoderMaker(), rt::JSONDecoderMaker(), false);
  auto req = client.BuildDeleteToolsetRequest(nullptr, ts::DeleteToolsetPayload{});
  ASSERT_FALSE(req);
  const auto* e = support::As<er::ToolPlatformClientError>(req.error());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "invalid_url");
  // Tests for a prefix, because the text after the last colon comes from the underlying error. The
  // URL is quoted as it was put together, including the space.
  EXPECT_EQ(req.error().Message().rfind("[toolsets deleteToolset]: invalid URL http://bad host/rpc/toolsets.delete: ", 0), 0u)
      << req.error().Message();
  // The underlying error is kept as the cause, so callers can look further than the message.
  EXPECT_TRUE(e->cause);

}

}  // namespace
