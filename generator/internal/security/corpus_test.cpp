// The SDK-wide and per-operation security of every example document of
// ../shared/testdata/oas-examples (OpenAPI 3.x), as the AST builder builds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/security/security.h"
#include "generator/internal/security/test_util.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "support/testing/testdata.h"

namespace generator::security {
namespace {

namespace fs = std::filesystem;
namespace oa = ::openapi::openapi;

// Collects the JSON and YAML files below the 3.0 and 3.1 folders. A missing suite gives an empty
// list, which lets the caller skip its test instead of failing.
std::vector<fs::path> ExampleDocuments() {
  std::vector<fs::path> out;
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) return out;
  for (const char* version : {"3.0", "3.1"}) {
    // The directory iterator throws for a folder that does not exist, so a missing version is
    // passed over first.
    if (!fs::exists(root / version)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / version)) {
      const auto ext = entry.path().extension();
      if (entry.is_regular_file() && (ext == ".json" || ext == ".yaml" || ext == ".yml")) out.push_back(entry.path());
    }
  }
  // Directory iteration has no fixed order. Sorting makes the documents run in the same order each
  // time.
  std::sort(out.begin(), out.end());
  return out;
}

// Binary mode keeps the bytes as they are, without newline translation. A file that cannot be
// opened gives an empty string and no error.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What building the security of one document gave.
struct Outcome {
  // When this is set no operation was visited, so the count is zero and the only failure is the
  // one under "global".
  bool globalFailed = false;
  // Counted before the security is built, so operations that fail are included.
  std::size_t operations = 0;
  // The key is method and path, as in "get /anything/apiKey". A null value means that the
  // operation was built and has no security.
  std::map<std::string, std::shared_ptr<ast::Security>> built;  // by operation
  std::map<std::string, std::string> failures;                  // by operation (or "global"): the message
  std::vector<std::string> unlocated;                           // failures that are no located finding
};

// The global security comes first because its schemes and the matcher made from it are inputs for
// every operation. If it fails there is nothing to build the operations on, and the function
// returns early.
Outcome BuildAll(testutil::Fixture& run) {
  Outcome out;
  ast::AST tree;
  tree.MainSDK = std::make_shared<ast::SDK>();
  const securityDeps deps = run.Deps();  // one per run, as the AST builder keeps it
  auto global = HandleGlobalSecurity(run.ctx, &run.info, &tree, deps);
  auto record = [&](const std::string& where, const support::Error& err) {
    const auto* finding = testutil::Finding(err);
    // Prefers the finding's own message, without the text that wrapping errors add, so tests can
    // compare it exactly.
    out.failures[where] = finding ? finding->Message : err.Message();
    // A located finding needs a document node and the severity "error". Anything else is listed
    // here in addition to its entry in failures.
    if (!finding || !finding->Node || finding->Severity != "error") out.unlocated.push_back(where + ": " + err.Message());
  };
  if (!global) {
    out.globalFailed = true;
    record("global", global.error());
    return out;
  }
  auto matcher = NewGlobalSecurityMatcher(global->Security);
  const oa::OpenAPI& doc = *run.info.Doc;
  if (!doc.Paths) return out;
  // The callbacks return true on every path, so a failing operation is recorded and the walk goes
  // on to the next one.
  doc.Paths->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
    auto item = resolution::Resolve(run.ctx, ref.get(), &run.info);
    // A path item that does not resolve is passed over and is not recorded as a failure.
    if (!item || !*item || !(*item)->Map) return true;
    (*item)->Map->All()([&](const oa::HTTPMethod& method, const std::shared_ptr<oa::Operation>& op) {
      if (!op) return true;
      ++out.operations;
      // An operation without an operationId gets method and path as its id. The result maps use
      // method and path in either case, so tests can look up operations the same way.
      const std::string id = op->OperationID.value_or(method.str() + " " + path);
      auto stack = std::make_shared<ast::ContextStack>();
      ast::AppendOperation(*stack, id);
      // A null pointer says that the operation has no security key. An empty list is still passed
      // as a list, so the two cases stay distinct.
      auto s = HandlePerOpSecurity(run.ctx, deps, stack, op->Security ? &*op->Security : nullptr,
                                   global->Schemes.get(), kNotOptional, matcher, "operations", &run.info);
      if (!s) record(method.str() + " " + path, s.error());
      else out.built[method.str() + " " + path] = *s;
      return true;
    });
    return true;
  });
  return out;
}

TEST(SecurityCorpus, EveryExampleDocumentEnds) {
  const auto docs = ExampleDocuments();
  if (docs.empty()) GTEST_SKIP() << "oas-examples not found under ../shared/testdata";
  std::size_t loaded = 0, operations = 0;
  for (const auto& path : docs) {
    testutil::Fixture run(ReadAll(path));
    // A document that did not load is left out. The minimum counts at the end keep the test from
    // passing when nearly all are left out.
    if (!run.info.Doc) continue;
    ++loaded;
    // Each document is built in both orders, since the order of schemes may be handled by
    // different code.
    for (bool maintainOrder : {true, false}) {
      run.config->Generation.MaintainOpenAPIOrder = maintainOrder;
      run.Auth(true, true, true);
      auto outcome = BuildAll(run);
      operations += outcome.operations;
      // gtest evaluates the message only when the check fails, so front is not called on an empty
      // list.
      EXPECT_TRUE(outcome.unlocated.empty()) << path << ": " << outcome.unlocated.front();
    }
  }
  EXPECT_GT(loaded, 10U);
  // Operations are counted once for each of the two orders, so more than 50 here means at least 26
  // different operations.
  EXPECT_GT(operations, 50U);
}

TEST(SecurityCorpus, TheSecurityExamples) {
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "oas-examples not found under ../shared/testdata";
  // The two files have to give the same results in YAML and in JSON.
  for (const char* name : {"3.1/yaml/security.yaml", "3.1/json/security.json"}) {
    testutil::Fixture run(ReadAll(root / name));
    ASSERT_TRUE(run.info.Doc) << name;
    auto outcome = BuildAll(run);
    ASSERT_FALSE(outcome.globalFailed) << name;
    // Mutual TLS is no credential an SDK can send: that operation alone fails, at its scheme.
    ASSERT_EQ(outcome.failures.size(), 1U) << name;
    EXPECT_EQ(outcome.failures.begin()->first, "post /anything/mutualTLS");
    EXPECT_EQ(outcome.failures.begin()->second, "invalid security scheme type 'mutualTLS'");
    EXPECT_TRUE(outcome.unlocated.empty());

    // A missing key makes at throw, so an operation that failed to build fails the test. One
    // without security gives an empty list.
    auto fieldsOf = [&](const std::string& op) {
      const auto& s = outcome.built.at(op);
      return s && s->Security ? testutil::Names(s->Security->Type->FieldList()) : std::vector<std::string>{};
    };
    EXPECT_EQ(fieldsOf("get /anything/apiKey"), (std::vector<std::string>{"apiKey_query"}));
    // Basic authentication is one scheme but gives two fields, one for each part of the
    // credential.
    EXPECT_EQ(fieldsOf("post /anything/basic"), (std::vector<std::string>{"Password", "Username"}));
    EXPECT_EQ(fieldsOf("post /anything/bearer"), (std::vector<std::string>{"bearer"}));
    // The entry exists and its value is null: building succeeded and found nothing to require.
    EXPECT_FALSE(outcome.built.at("post /anything/no-auth")) << "no security key, no security";
    const auto& cc = outcome.built.at("put /anything/oauth2");
    ASSERT_TRUE(cc);
    EXPECT_EQ(cc->SecurityConfig.OAuth2Config.at("oauth2_clientCredentials").Flow.str(), "client_credentials");
    EXPECT_EQ(cc->SecurityConfig.OAuth2Config.at("oauth2_clientCredentials").RequiredScopes,
              (std::vector<std::string>{"write:things"}));
  }
}

TEST(SecurityCorpus, MultipleRequirements) {
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "oas-examples not found under ../shared/testdata";
  testutil::Fixture run(ReadAll(root / "3.0/json/security-multiple.json"));
  ASSERT_TRUE(run.info.Doc);
  auto outcome = BuildAll(run);
  // The message is read only if the check fails, and then the map has a first entry.
  EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.begin()->second;
  // Follows the pointers without checks, so it may be used only for operations known to have
  // security.
  auto cls = [&](const std::string& op) { return outcome.built.at(op)->Security->Type; };
  EXPECT_EQ(testutil::Names(cls("post /anything/and")->FieldList()),
            (std::vector<std::string>{"apiKey_header", "basic", "oauth2"}));
  EXPECT_EQ(testutil::Names(cls("post /anything/or")->FieldList()), (std::vector<std::string>{"apiKey_header", "oauth2"}));
  // Here the fields are numbered options and not schemes, so each alternative is a field of its
  // own.
  EXPECT_EQ(testutil::Names(cls("post /anything/and-or")->FieldList()), (std::vector<std::string>{"Option1", "Option2"}));
  const ast::TypeDef* many = cls("post /anything/many-and-or");
  EXPECT_EQ(testutil::Names(many->FieldList()),
            (std::vector<std::string>{"Option1", "Option2", "Option3", "Option4", "Option5", "Option6"}));
  // The six requirements match the six option fields checked above.
  EXPECT_EQ(outcome.built.at("post /anything/many-and-or")->Requirements.size(), 6U);
}

}  // namespace
}  // namespace generator::security
