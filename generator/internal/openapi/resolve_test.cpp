/*
 * Resolves references in a fixture document and checks what comes back: the target object itself,
 * a null value for null input, or an error that wraps a validation finding. Tests that need the
 * fixture load it afresh, because resolving writes into the values' caches. ResolveFinding unwraps
 * a failure for the assertions, and LenientValidator replaces the document's validator to show
 * that the same findings can pass as warnings. The last test needs no document and checks how
 * findings are split by severity.
 */
#include "generator/internal/openapi/resolve.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "generator/internal/openapi/test_util.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/validation/validation.h"
#include "support/testing/testdata.h"

namespace generator::openapi {
namespace {

using testutil::Component;

document::DocumentInfo LoadRoot() {
  const auto path = support::testing::SourcePath("generator/internal/openapi/testdata/root.yaml");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return testutil::LoadDocument(text.str(), path.string());
}

// On a wrong error type the check fails but an empty finding comes back, so the calling test goes
// on to its other checks without reading through null.
const errors::ValidationError& ResolveFinding(const support::Error& err) {
  static const errors::ValidationError none;
  const auto* f = support::As<errors::ValidationError>(err);
  EXPECT_NE(f, nullptr) << err.Message();
  return f ? *f : none;
}

// Keeps every finding as a warning, as a lint configuration that lowers them would.
class LenientValidator final : public document::Validator {
 public:
  document::SplitFindings FilterErrors(const std::vector<support::Error>& findings) const override {
    // The first list holds what is tolerated and the second what fails the resolution, so leaving
    // the second empty lets a reference to a faulty document succeed.
    return {findings, {}};
  }
};

TEST(ResolveTest, Schemas) {
  auto info = LoadRoot();
  const support::Context ctx;
  auto none = Resolve(ctx, static_cast<JSONSchemaValue*>(nullptr), &info);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, nullptr);

  auto pet = Component(info, "Pet");
  // Pointers are compared here: a schema that is no reference resolves to itself, and an alias to
  // the very object it names, not to a copy.
  EXPECT_EQ(*Resolve(ctx, pet.get(), &info), pet.get());
  EXPECT_EQ(*Resolve(ctx, Component(info, "Alias").get(), &info), pet.get());
  auto good = Resolve(ctx, Component(info, "Good").get(), &info);
  ASSERT_TRUE(good.has_value()) << good.error().Message();
  EXPECT_EQ(testutil::TypeNames(*(*good)->GetSchema()).first, (std::vector<std::string>{"string"}));

  auto missing = Resolve(ctx, Component(info, "Missing").get(), &info);
  ASSERT_FALSE(missing.has_value());
  const auto& m = ResolveFinding(missing.error());
  EXPECT_EQ(m.Message, "error resolving schema");
  EXPECT_EQ(m.Severity, errors::SeverityError);
  EXPECT_TRUE(m.Cause);
  ASSERT_TRUE(m.Node);
  // The finding points at the referencing schema, since a missing target has no node to show.
  EXPECT_EQ(m.Node, Component(info, "Missing")->GetRootNode());

  auto loop = Resolve(ctx, Component(info, "LoopA").get(), &info);
  ASSERT_FALSE(loop.has_value());
  EXPECT_EQ(ResolveFinding(loop.error()).Message, "error resolving schema");
  // The finding's own text stays general, and the reason appears in the full message of the error.
  EXPECT_NE(loop.error().Message().find("circular reference"), std::string::npos) << loop.error().Message();

  // Without a document a reference reaches nothing.
  auto alone = Resolve(ctx, Component(info, "Alias").get(), nullptr);
  ASSERT_FALSE(alone.has_value());
  EXPECT_EQ(ResolveFinding(alone.error()).Message, "error resolving schema");
}

TEST(ResolveTest, FindingsOfTheTargetDocument) {
  auto info = LoadRoot();
  const support::Context ctx;
  auto bad = Resolve(ctx, Component(info, "Bad").get(), &info);
  ASSERT_FALSE(bad.has_value());
  const auto& f = ResolveFinding(bad.error());
  EXPECT_EQ(f.Message, "reference validation errors bad.yaml");
  ASSERT_TRUE(f.Cause);
  EXPECT_NE(f.Cause.Message().find("minimum"), std::string::npos) << f.Cause.Message();

  // Findings the validator keeps as warnings are only logged.
  auto lenient = LoadRoot();
  // A fresh document keeps the failed attempt above out of this one, and the validator has to be
  // in place before the reference is resolved.
  lenient.Validator = std::make_shared<LenientValidator>();
  auto warnings = std::make_shared<logging::WarningLogger>(false, nullptr, false);
  const support::Context logged = logging::WithWarningLogger(ctx, warnings);
  auto ok = Resolve(logged, Component(lenient, "Bad").get(), &lenient);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_TRUE(*ok);
  EXPECT_FALSE(warnings->GetWarnings().empty());
}

TEST(ResolveTest, SecuritySchemesAndPathItems) {
  auto info = LoadRoot();
  const support::Context ctx;
  auto schemes = info.Doc->Components->SecuritySchemes;
  auto key = Resolve(ctx, schemes->GetOrZero("alias").get(), &info);
  ASSERT_TRUE(key.has_value()) << key.error().Message();
  EXPECT_EQ(*key, schemes->GetOrZero("key")->GetObject());
  auto broken = Resolve(ctx, schemes->GetOrZero("broken").get(), &info);
  ASSERT_FALSE(broken.has_value());
  // A security scheme that fails to resolve is reported with the same wording as a schema.
  EXPECT_EQ(ResolveFinding(broken.error()).Message, "error resolving schema");
  EXPECT_EQ(*Resolve(ctx, static_cast<::openapi::openapi::ReferencedSecurityScheme*>(nullptr), &info), nullptr);

  auto item = Resolve(ctx, info.Doc->Paths->GetOrZero("/pets").get(), &info);
  ASSERT_TRUE(item.has_value()) << item.error().Message();
  ASSERT_TRUE(*item);
  EXPECT_TRUE((*item)->GetOperation("get"));
}

TEST(ResolveTest, SplitFindingsBySeverity) {
  namespace v = ::openapi::validation;
  const support::Error warning = v::NewNodeError(v::SeverityWarning, "r", support::New("w"), nullptr);
  const support::Error hint = v::NewNodeError(v::SeverityHint, "r", support::New("h"), nullptr);
  const support::Error error = v::NewNodeError(v::SeverityError, "r", support::New("e"), nullptr);
  const support::Error plain = support::New("plain");
  // Input order is kept within each half: minor becomes {warning, hint} and major {error, plain}.
  // An error without a severity counts as major.
  auto [minor, major] = document::SplitFindingsBySeverity({warning, error, hint, plain});
  ASSERT_EQ(minor.size(), 2u);
  EXPECT_EQ(minor[1].Message(), hint.Message());
  ASSERT_EQ(major.size(), 2u);
  EXPECT_EQ(major[1].Message(), "plain");
}

}  // namespace
}  // namespace generator::openapi
