#include "platform-client/pkg/models/shared/enums.h"

#include <gtest/gtest.h>

#include "platform-client/pkg/models/operations/enums.h"
#include "platform-client/pkg/utils/utils.h"

namespace enums_test {

namespace shared = platform_client::shared;
namespace operations = platform_client::operations;
namespace u = platform_client::utils;
namespace rf = support::reflect;

struct Job {
  operations::CodeSamplesJobStatus Status;
  std::optional<shared::RevisionContentsMetadataType> Kind;
};
VANTOREL_RECORD(Job, "operations.Job", VANTOREL_FIELD(Status, "json:\"status\""), VANTOREL_FIELD(Kind, "json:\"type,omitempty\""));

TEST(PlatformEnums, ValidatingReaderAndUncheckedWriter) {
  operations::CodeSamplesJobStatus s;
  EXPECT_FALSE(s.UnmarshalJSON("\"running\""));
  EXPECT_EQ(s.str(), "running");
  EXPECT_EQ(s.UnmarshalJSON("\"Pending\"").Message(), "invalid value for CodeSamplesJobStatus: Pending");
  EXPECT_TRUE(s.UnmarshalJSON("3"));
  shared::RevisionContentsMetadataType t;
  EXPECT_FALSE(t.UnmarshalJSON("\"OPENAPI_BUNDLE\""));
  EXPECT_EQ(t.UnmarshalJSON("\"openapi_bundle\"").Message(), "invalid value for RevisionContentsMetadataType: openapi_bundle");
  EXPECT_EQ(shared::Format().UnmarshalJSON("\"toml\"").Message(), "invalid value for Format: toml");
  EXPECT_EQ(*shared::Type("linting").ToPointer(), shared::Type("linting"));

  // Inside records, through both JSON readers.
  Job job;
  ASSERT_FALSE(u::UnmarshalJSON(R"({"status":"pending","type":"OPENAPI_OVERLAY"})", rf::AnyRef::Of(job), nullptr, true, false));
  EXPECT_EQ(job.Status.str(), "pending");
  ASSERT_TRUE(job.Kind);
  EXPECT_EQ(job.Kind->str(), "OPENAPI_OVERLAY");
  support::Error bad = u::UnmarshalJSON(R"({"status":"done"})", rf::AnyRef::Of(job), nullptr, true, false);
  ASSERT_TRUE(bad);
  EXPECT_NE(bad.Message().find("invalid value for CodeSamplesJobStatus: done"), std::string::npos) << bad.Message();
  job.Status = operations::CodeSamplesJobStatus("anything");
  EXPECT_EQ(*u::MarshalJSON(rf::AnyRef::Of(job), nullptr, true), R"({"status":"anything","type":"OPENAPI_OVERLAY"})");
  EXPECT_EQ(u::valToString(rf::AnyRef::Of(job.Status)), "anything");
}

}  // namespace enums_test
