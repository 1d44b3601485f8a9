/*
 * Exercises SDK-wide security on small OpenAPI documents assembled from text. Most tests describe
 * the top-level security and the operations, let a fixture parse the result, run the global step
 * and inspect the returned security, the main SDK, the recorded features and the log. Candidate
 * choice and optionality reasons are tested by calling their functions directly, so that one rule
 * can be checked at a time. The matcher and hoist map tests first build a real SDK security and
 * then compare operations or field positions with it.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/security/security.h"
#include "generator/internal/security/test_util.h"
#include "openapi/openapi/security_requirement.h"
#include "support/reflect/reflect.h"

namespace generator::security {
namespace {

using testutil::Fixture;
using testutil::Names;
using testutil::SecurityOf;

// Three schemes are enough to form pairs, ties and operations the global security does not cover.
constexpr const char* kSchemes = R"(components:
  securitySchemes:
    api_key: {type: apiKey, in: header, name: X-API-Key}
    app_id: {type: apiKey, in: header, name: X-App-ID}
    bearer: {type: http, scheme: bearer}
)";

// A document with the given top-level security line (or none) and paths, each path a list of
// (method, security flow text or "-" for none).
std::string GlobalDoc(const std::string& topLevel, const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& paths) {
  std::string out = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\n";
  if (!topLevel.empty()) out += "security: " + topLevel + "\n";
  out += "paths:\n";
  // The counter runs on across paths, so operation ids stay unique: two methods on the first path
  // take op1 and op2, and the next path starts with op3.
  int n = 0;
  for (const auto& [path, ops] : paths) {
    out += "  " + path + ":\n";
    for (const auto& [method, security] : ops) {
      out += "    " + method + ":\n      operationId: op" + std::to_string(++n) + "\n";
      // A dash leaves the key out, which differs from passing [], where the operation carries an
      // explicit empty list.
      if (security != "-") out += "      security: " + security + "\n";
      out += "      responses: {'200': {description: ok}}\n";
    }
  }
  // The schemes come last so that a test can append another scheme to the finished text.
  return out + kSchemes;
}

// Keeps the tree next to the result, so tests can check what was written to the main SDK. When the
// error is set, the security stays null.
struct Global {
  std::shared_ptr<ast::Security> security;
  support::Error err;
  ast::AST tree;
};

std::unique_ptr<Global> BuildGlobal(Fixture& run) {
  auto out = std::make_unique<Global>();
  // The main SDK has to exist beforehand, because the global step records its result only on one
  // that is already there.
  out->tree.MainSDK = std::make_shared<ast::SDK>();
  auto r = HandleGlobalSecurity(run.ctx, &run.info, &out->tree, run.Deps());
  if (!r) {
    out->err = r.error();
    return out;
  }
  // Compares pointers: the result must share the document's own schemes, not a copy.
  EXPECT_EQ(r->Schemes.get(), run.Schemes());
  out->security = r->Security;
  return out;
}

// The outer list holds the alternatives and each inner list the schemes needed together, so {{"a",
// "b"}, {"c"}} means a with b, or else c.
std::vector<ast::SecurityRequirement> Reqs(std::initializer_list<std::initializer_list<const char*>> lists) {
  std::vector<ast::SecurityRequirement> out;
  for (const auto& l : lists) {
    ast::SecurityRequirement r;
    for (const char* s : l) r.push_back(ast::SecurityScheme(std::string(s)));
    out.push_back(std::move(r));
  }
  return out;
}

// The message is logged only after a build from the candidate gave a result, so finding it shows
// that hoisting took effect.
bool Hoisted(const Fixture& run) {
  for (const auto& line : run.logLines)
    if (line.find("No global security found, hoisting most used operation security to global level") !=
        std::string::npos)
      return true;
  return false;
}

// Security at the top level is used directly: no hoisting takes place, and the field on the main
// SDK is the very one returned.
TEST(GlobalSecurity, FromTheDocument) {
  Fixture run(GlobalDoc("[{api_key: []}]", {{"/a", {{"get", "-"}}}}));
  run.Auth(false, false, true);
  auto g = BuildGlobal(run);
  ASSERT_FALSE(g->err) << g->err.Message();
  ASSERT_TRUE(g->security && g->security->Security);
  const ast::FieldDef* field = g->security->Security;
  EXPECT_EQ(testutil::AnnotationKinds(field), (std::vector<std::string>{"needsCasing"}));
  EXPECT_FALSE(field->Optional);
  EXPECT_EQ(field->Type->Name, "Security");
  EXPECT_EQ(field->Type->Scope.str(), "shared");
  EXPECT_EQ(Names(field->Type->FieldList()), (std::vector<std::string>{"api_key"}));
  EXPECT_TRUE(run.features->used.contains("globalSecurity"));
  EXPECT_FALSE(Hoisted(run));
  EXPECT_EQ(g->tree.MainSDK->Security, field) << "recorded on the main SDK";
  EXPECT_EQ(g->tree.MainSDK->SecurityConfig.OptionalityReason.str(), "not-optional");
}

// Bearer is listed by three operations and api_key by two, so bearer is hoisted. The delete
// operation has no security and counts for neither.
TEST(GlobalSecurity, HoistsTheMostUsedOperationSecurity) {
  const auto doc = GlobalDoc("", {{"/a", {{"get", "[{bearer: []}]"}, {"post", "[{api_key: []}]"}}},
                            {"/b", {{"get", "[{bearer: []}]"}, {"put", "[{api_key: []}]"}}},
                            {"/c", {{"get", "[{bearer: []}]"}, {"delete", "-"}}}});
  Fixture run(doc);
  run.Auth(false, false, true);
  auto g = BuildGlobal(run);
  ASSERT_FALSE(g->err) << g->err.Message();
  ASSERT_TRUE(g->security && g->security->Security);
  EXPECT_EQ(g->security->Requirements, Reqs({{"bearer"}}));
  EXPECT_TRUE(Hoisted(run));
  bool withField = false;
  for (const auto& line : run.logLines)
    if (line.find("requirements") != std::string::npos && line.find("bearer") != std::string::npos) withField = true;
  EXPECT_TRUE(withField) << "the log names the hoisted requirements";
  // Only bearer is global once hoisted, so the two operations that name api_key are departures
  // from it.
  EXPECT_EQ(g->security->SecurityConfig.OptionalityReason.str(), "operation-override")
      << "api_key operations are not covered";

  // Without `hoistGlobalSecurity` there is no SDK security.
  Fixture off(doc);
  auto none = BuildGlobal(off);
  ASSERT_FALSE(none->err);
  EXPECT_FALSE(none->security);
  EXPECT_FALSE(none->tree.MainSDK->Security);
  EXPECT_FALSE(Hoisted(off));
}

// Asks for the candidate directly, so the cases do not depend on whether hoisting is enabled.
TEST(GlobalSecurity, HoistingCandidates) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> paths;
    // When true, paths and methods are walked as written, so /z comes before /a. When false, they
    // are walked by ascending key and /a comes first.
    bool maintainOrder;
    std::vector<std::string> want;  // the candidate's keys, in its own order; "-" for none
  } cases[] = {
      // A tie: the set met first in the walk wins, and the walk follows the configured order.
      {"tie in document order", {{"/z", {{"get", "[{api_key: []}]"}}}, {"/a", {{"get", "[{bearer: []}]"}}}}, true,
       {"api_key"}},
      {"tie in key order", {{"/z", {{"get", "[{api_key: []}]"}}}, {"/a", {{"get", "[{bearer: []}]"}}}}, false,
       {"bearer"}},
      {"methods in key order", {{"/a", {{"put", "[{api_key: []}]"}, {"get", "[{bearer: []}]"}}}}, false, {"bearer"}},
      {"methods in document order", {{"/a", {{"put", "[{api_key: []}]"}, {"get", "[{bearer: []}]"}}}}, true,
       {"api_key"}},
      // Scheme names are sorted before they are compared; the first requirement seen is kept.
      {"b,a counts as a,b",
       {{"/a", {{"get", "[{bearer: []}]"}}},
        {"/b", {{"get", "[{app_id: [], api_key: []}]"}}},
        {"/c", {{"get", "[{api_key: [], app_id: []}]"}}}},
       true,
       {"app_id", "api_key"}},
      {"no operation security", {{"/a", {{"get", "-"}}}}, true, {"-"}},
      {"the empty requirement", {{"/a", {{"get", "[{}]"}}}, {"/b", {{"get", "[{}]"}}}, {"/c", {{"get", "[{bearer: []}]"}}}},
       true,
       {}},
  };
  for (const auto& c : cases) {
    Fixture run(GlobalDoc("", c.paths));
    run.config->Generation.MaintainOpenAPIOrder = c.maintainOrder;
    auto candidate = getHoistingCandidate(run.ctx, &run.info, run.Deps());
    ASSERT_TRUE(candidate) << c.what;
    // The dash stands for a null candidate. An empty list of keys means something else: a
    // candidate exists but names no scheme.
    if (c.want == std::vector<std::string>{"-"}) {
      EXPECT_FALSE(*candidate) << c.what;
      continue;
    }
    ASSERT_TRUE(*candidate) << c.what;
    std::vector<std::string> keys;
    // The map may be null for an empty requirement. The keys then stay empty, which is what that
    // case expects.
    if ((*candidate)->Map) (*candidate)->Map->Keys()([&](const std::string& k) {
        keys.push_back(k);
        return true;
      });
    EXPECT_EQ(keys, c.want) << c.what;
  }
}

// The empty requirement occurs twice and bearer once, so the empty one becomes the candidate.
// Building from it gives a security that is marked disabled and has no field.
TEST(GlobalSecurity, AnEmptyCandidateGivesADisabledSDKSecurity) {
  Fixture run(GlobalDoc("", {{"/a", {{"get", "[{}]"}}}, {"/b", {{"get", "[{}]"}}}, {"/c", {{"get", "[{bearer: []}]"}}}}));
  run.Auth(false, false, true);
  auto g = BuildGlobal(run);
  ASSERT_FALSE(g->err) << g->err.Message();
  ASSERT_TRUE(g->security);
  EXPECT_TRUE(g->security->SecurityConfig.Disabled);
  EXPECT_FALSE(g->security->Security);
}

// The cases also pin down precedence. With an empty alternative at the top level, the operation
// naming bearer no longer matters, and without global schemes the environment variable feature is
// not even consulted. An operation without its own security is no departure.
TEST(GlobalSecurity, OptionalityReasons) {
  struct Case {
    const char* what;
    std::string topLevel;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> paths;
    bool envVar;
    const char* want;
  } cases[] = {
      {"covered operations", "[{api_key: []}]", {{"/a", {{"get", "[{api_key: []}]"}, {"put", "-"}}}}, false,
       "not-optional"},
      {"an empty alternative", "[{}, {api_key: []}]", {{"/a", {{"get", "[{bearer: []}]"}}}}, false, "optional-scheme"},
      {"an operation that switches security off", "[{api_key: []}]", {{"/a", {{"get", "[]"}}}}, false,
       "operation-override"},
      {"an operation naming another scheme", "[{api_key: []}]", {{"/a", {{"get", "[{api_key: [], bearer: []}]"}}}},
       false, "operation-override"},
      {"environment variables", "[{api_key: []}]", {{"/a", {{"get", "[{api_key: []}]"}}}}, true, "env-var"},
      {"no global security", "", {{"/a", {{"get", "-"}}}}, true, "not-optional"},
  };
  for (const auto& c : cases) {
    Fixture run(GlobalDoc(c.topLevel, c.paths));
    // The feature is turned on per case, so the other reasons are checked without it.
    if (c.envVar) run.features->enabled.insert("envVarSecurityUsage");
    // No candidate is passed, so the global names can come only from the top-level security.
    auto reason = isGlobalSecurityOptional(run.ctx, &run.info, nullptr, run.Deps());
    ASSERT_TRUE(reason) << c.what;
    EXPECT_EQ(*reason, c.want) << c.what;
  }
}

// The SDK requires api_key. The same requirement matches fully, while another scheme or an
// optional operation gets no fields at all.
TEST(GlobalSecurityMatcher, MatchesOperationsAgainstTheSDK) {
  Fixture run(GlobalDoc("[{api_key: []}]", {{"/a", {{"get", "-"}}}}));
  auto g = BuildGlobal(run);
  ASSERT_FALSE(g->err);
  auto matcher = NewGlobalSecurityMatcher(g->security);
  ASSERT_TRUE(matcher);

  auto [equivalent, fields] = matcher(Reqs({{"api_key"}}), false);
  EXPECT_TRUE(equivalent);
  ASSERT_EQ(fields.size(), 1U);
  // A single field is its own alternative, so it sits at index 0 in group 0.
  EXPECT_EQ(fields[0].Name, "api_key");
  EXPECT_EQ(fields[0].Index, 0);
  EXPECT_EQ(fields[0].Group, 0);

  auto other = matcher(Reqs({{"bearer"}}), false);
  EXPECT_FALSE(other.first);
  EXPECT_TRUE(other.second.empty());
  auto optional = matcher(Reqs({{"api_key"}}), true);
  EXPECT_TRUE(optional.second.empty()) << "an optional operation against a required SDK security";

  // A missing security and one without requirements both give an empty function, which tests as
  // false.
  EXPECT_FALSE(NewGlobalSecurityMatcher(nullptr));
  EXPECT_FALSE(NewGlobalSecurityMatcher(std::make_shared<ast::Security>()));
}

// The empty alternative makes the SDK security optional, so optional operations may reuse its
// fields.
TEST(GlobalSecurityMatcher, OptionalSDKSecurityAndPartialMatches) {
  Fixture run(GlobalDoc("[{api_key: []}, {bearer: []}, {}]", {{"/a", {{"get", "-"}}}}));
  auto g = BuildGlobal(run);
  ASSERT_FALSE(g->err) << g->err.Message();
  EXPECT_EQ(g->security->SecurityConfig.OptionalityReason.str(), "optional-scheme");
  auto matcher = NewGlobalSecurityMatcher(g->security);
  ASSERT_TRUE(matcher);
  auto one = matcher(Reqs({{"bearer"}}), true);
  ASSERT_EQ(one.second.size(), 1U);
  EXPECT_EQ(one.second[0].Name, "bearer");
  // Each alternative has one scheme here, so api_key takes group 0 and bearer group 1.
  EXPECT_EQ(one.second[0].Group, 1);
  EXPECT_FALSE(one.first) << "fewer alternatives than the SDK's";
  // Naming both schemes is enough for equivalence, although the document lists the empty
  // alternative as well.
  auto all = matcher(Reqs({{"api_key"}, {"bearer"}}), true);
  EXPECT_TRUE(all.first);
  EXPECT_EQ(all.second.size(), 2U);
  // Only the flag differs from the call above. That prevents equivalence, but a required operation
  // can still use both fields of an optional security.
  auto required = matcher(Reqs({{"api_key"}, {"bearer"}}), false);
  EXPECT_FALSE(required.first) << "the optional flags differ";
  EXPECT_EQ(required.second.size(), 2U);
}

// Goes through the three shapes a security type can take and checks the group given to each
// scheme.
TEST(GlobalSecurityMatcher, HoistMapGroups) {
  {
    // One alternative of two schemes, flattened to two fields: one group.
    Fixture run(GlobalDoc("[{api_key: [], app_id: []}]", {{"/a", {{"get", "-"}}}}));
    auto g = BuildGlobal(run);
    ASSERT_FALSE(g->err) << g->err.Message();
    // Neither field is an alternative by itself, so the group number does not advance while the
    // index does.
    auto map = buildGlobalSecurityHoistMap(g->security->Security->Type->FieldList());
    ASSERT_EQ(map.size(), 2U);
    EXPECT_EQ(map.at("api_key").Index, 0);
    EXPECT_EQ(map.at("api_key").Group, 0);
    EXPECT_EQ(map.at("app_id").Index, 1);
    EXPECT_EQ(map.at("app_id").Group, 0);
  }
  {
    // Two single-scheme alternatives: a group each.
    Fixture run(GlobalDoc("[{api_key: []}, {app_id: []}]", {{"/a", {{"get", "-"}}}}));
    auto g = BuildGlobal(run);
    ASSERT_FALSE(g->err);
    // The same two schemes as alternatives: the group number advances after the first field.
    auto map = buildGlobalSecurityHoistMap(g->security->Security->Type->FieldList());
    EXPECT_EQ(map.at("api_key").Group, 0);
    EXPECT_EQ(map.at("app_id").Group, 1);
  }
  {
    // Option classes: their inner schemes map to the option field.
    Fixture run(GlobalDoc("[{api_key: [], app_id: []}, {bearer: []}]", {{"/a", {{"get", "-"}}}}));
    auto g = BuildGlobal(run);
    ASSERT_FALSE(g->err);
    // As soon as one alternative needs two schemes, bearer gets an option field as well, so the
    // map names the options and not the schemes.
    auto map = buildGlobalSecurityHoistMap(g->security->Security->Type->FieldList());
    EXPECT_EQ(map.at("api_key").Name, "Option1");
    EXPECT_EQ(map.at("app_id").Name, "Option1");
    EXPECT_EQ(map.at("bearer").Name, "Option2");
    EXPECT_EQ(map.at("bearer").Group, 1);
    auto matcher = NewGlobalSecurityMatcher(g->security);
    auto both = matcher(Reqs({{"api_key", "app_id"}}), false);
    // Both schemes lead to Option1, and the matcher lists a field once within one requirement.
    ASSERT_EQ(both.second.size(), 1U) << "one field per requirement";
    EXPECT_EQ(both.second[0].Name, "Option1");
  }
}

// The setting matters only for a supported feature and a security type with one field, which this
// document gives.
TEST(GlobalSecurity, FlatteningFeature) {
  using support::reflect::AnyValue;
  // True records the feature, false does so neither with a record nor a warning, and the text
  // "yes" is no boolean, so it is ignored with a warning.
  struct Case {
    AnyValue value;
    bool used;
    bool warned;
  } cases[] = {{AnyValue(true), true, false}, {AnyValue(false), false, false}, {AnyValue("yes"), false, true}};
  for (const auto& c : cases) {
    Fixture run(GlobalDoc("[{api_key: []}]", {{"/a", {{"get", "-"}}}}));
    run.features->supported.insert("globalSecurityFlattening");
    // The value goes in through an overlay, so it is read back the way other language settings
    // are.
    run.config->AddOverlay({{"flattenGlobalSecurity", c.value}});
    auto g = BuildGlobal(run);
    ASSERT_FALSE(g->err);
    EXPECT_EQ(run.features->used.contains("globalSecurityFlattening"), c.used);
    EXPECT_EQ(run.Warned("flattenGlobalSecurity"), c.warned);
  }
}

TEST(GlobalSecurity, FailuresAreReturned) {
  // The added line is indented by four spaces, so it joins the scheme list that ends the document.
  // Its name differs from the requested apikey only in case.
  Fixture run(GlobalDoc("[{apikey: []}]", {{"/a", {{"get", "-"}}}}) + "    ApiKey: {type: apiKey, in: header, name: X}\n");
  auto g = BuildGlobal(run);
  ASSERT_TRUE(testutil::Finding(g->err));
  // The hint picks ApiKey and not api_key, whose underscore makes it a different name even when
  // case is ignored.
  EXPECT_EQ(testutil::Finding(g->err)->Message,
            "security scheme \"apikey\" not found, did you mean \"ApiKey\" (case sensitive)?");
  // The error is returned before the recording step, so the main SDK is left untouched.
  EXPECT_FALSE(g->tree.MainSDK->Security);
}

}  // namespace
}  // namespace generator::security
