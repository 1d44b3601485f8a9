/*
 * Checks which findings a request body yields, where they point, and whether they arise while
 * loading or in Validate.
 */
#include "openapi/openapi/request_body.h"

#include <gtest/gtest.h>

#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

TEST(RequestBody, ValidateFindings) {
  // The position is that of the value: `content: ` takes nine columns, so `{}` starts at 1:10.
  // Likewise below, four spaces and `encoding: ` put the value at 3:15. The multipart entry
  // between the two faulty ones yields nothing, as `encoding` is allowed there.
  EXPECT_EQ(testing::Findings<RequestBody>("content: {}\n"),
            std::vector<std::string>{"1:10 validation-required-field `requestBody.content` is required"});
  // Each media type is validated under its own key, in document order.
  EXPECT_EQ(testing::Findings<RequestBody>("content:\n  application/json:\n    encoding: {a: {}}\n"
                                           "  multipart/form-data:\n    encoding: {a: {}}\n"
                                           "  text/plain:\n    prefixEncoding: []\n"),
            (std::vector<std::string>{
                "3:15 validation-allowed-values mediaType.encoding is only valid when the media type is multipart or "
                "application/x-www-form-urlencoded",
                "7:21 validation-allowed-values mediaType.prefixEncoding is only valid when the media type is "
                "multipart"}));
}

TEST(RequestBody, MissingContentIsReportedOnceWhileLoading) {
  auto loaded = testing::Load<RequestBody>("description: d\n");
  EXPECT_EQ(testing::Describe(loaded.findings),
            std::vector<std::string>{"1:1 validation-required-field `requestBody.content` is required"});
  support::Context ctx;
  // Validate does not repeat the loading finding, yet Valid must still end up false: an empty
  // result alone does not mean a valid body.
  EXPECT_TRUE(loaded.object->Validate(ctx).empty());
  EXPECT_FALSE(loaded.object->Valid);
  const RequestBody* none = nullptr;
  // AbsentOr lets the getters be called for a null body, which then answers with the defaults of
  // an empty one.
  EXPECT_EQ(AbsentOr(none).GetDescription(), "");
  EXPECT_EQ(AbsentOr(none).GetContent(), nullptr);
  EXPECT_FALSE(AbsentOr(none).GetRequired());
}

}  // namespace
}  // namespace openapi::openapi
