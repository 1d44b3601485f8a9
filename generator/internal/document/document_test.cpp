/*
 * Checks that the resolution options built from a document carry its path and leave the optional
 * parts unset, and that the context markers decide whether external references are disabled.
 */
#include "generator/internal/document/document.h"

#include <gtest/gtest.h>

namespace generator::document {
namespace {

TEST(Document, ResolutionOptionsFollowTheRunsMode) {
  DocumentInfo info{.Doc = std::make_shared<openapi::openapi::OpenAPI>(), .Schema = "{}", .SchemaPath = "specs/api.yaml",
                    .IsRemote = false, .Validator = nullptr};
  support::Context ctx;
  auto plain = info.GetResolutionOptions(ctx);
  EXPECT_FALSE(plain.DisableExternalRefs);
  EXPECT_EQ(plain.TargetLocation, "specs/api.yaml");
  EXPECT_TRUE(plain.TargetDocument.Empty());
  EXPECT_FALSE(plain.VirtualFS);
  EXPECT_FALSE(plain.HTTPClient);
  EXPECT_FALSE(plain.SkipValidation);
  // Inside another host the generator reaches no file or URL the document names.
  EXPECT_TRUE(info.GetResolutionOptions(WithEmbedded(ctx)).DisableExternalRefs);
  // The marker belongs to the returned context: ctx itself must stay unmarked even after
  // WithEmbedded has been called on it.
  EXPECT_TRUE(IsEmbedded(WithEmbedded(ctx)));
  EXPECT_FALSE(IsEmbedded(ctx));
  EXPECT_TRUE(HasExecutionContext(WithExecutionContext(ctx)));
}

}  // namespace
}  // namespace generator::document
