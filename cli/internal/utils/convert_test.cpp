/*
 * Feeds hand-built summaries and diagnoses to the two converters and checks which fields arrive,
 * which stay unset and in what order the entries come out.
 */
#include "cli/internal/utils/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace co = core::openapi;
namespace sg = core::suggestions;

TEST(ConvertOASSummary, CopiesInfoAndOperations) {
  co::Summary s;
  // `Summary`, `Version` and `License` are filled in so that finding them empty in the result
  // shows they were left out.
  s.Info = {.Title = "Pets", .Summary = "ignored", .Description = "S -- D", .Version = "1.0", .License = {.Identifier = "MIT"}};
  // The first operation has both overrides and the second has empty ones, which covers the set and
  // the unset case.
  s.Operations = {
      {.Method = "get", .Path = "/pets", .OperationID = "listPets", .Description = "d", .Tags = {"pets"},
       .MethodNameOverride = "list", .GroupOverride = "animals"},
      {.Method = "post", .Path = "/pets", .OperationID = "post_/pets", .Description = "", .Tags = {},
       .MethodNameOverride = "", .GroupOverride = ""},
  };
  s.Servers = {{.Location = "https://api", .ID = "prod", .Description = ""}};
  const auto out = cli::utils::ConvertOASSummary(s);
  EXPECT_EQ(out.Info.Title, "Pets");
  EXPECT_EQ(out.Info.Description, "S -- D");
  EXPECT_EQ(out.Info.Summary, "");
  EXPECT_EQ(out.Info.Version, "");
  EXPECT_FALSE(out.Info.License.Identifier.has_value());
  ASSERT_TRUE(out.Operations.has_value());
  ASSERT_EQ(out.Operations->size(), 2u);
  const auto& a = (*out.Operations)[0];
  EXPECT_EQ(a.OperationID, "listPets");
  EXPECT_EQ(a.Tags, (std::vector<std::string>{"pets"}));
  EXPECT_EQ(a.MethodNameOverride, "list");
  EXPECT_EQ(a.GroupOverride, "animals");
  const auto& b = (*out.Operations)[1];
  EXPECT_EQ(b.Method, "post");
  EXPECT_FALSE(b.MethodNameOverride.has_value());
  EXPECT_FALSE(b.GroupOverride.has_value());
}

TEST(ConvertDiagnosis, OneEntryPerFindingInStableOrder) {
  sg::Diagnosis d;
  // The kinds are added interleaved. In the result "duplicate_information" comes first by name,
  // then the two missing-tag findings in the order added: d1, m1, m2.
  d.Add(sg::MissingTag, {"paths", "/a", "get"}, "m1");
  d.Add(sg::DuplicateInformation, {"paths", "/b", "get"}, "d1");
  d.Add(sg::MissingTag, {"paths", "/c", "put"}, "m2");
  const auto out = cli::utils::ConvertDiagnosis(d);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].Type, "duplicate_information");
  EXPECT_EQ(out[1].Message, "m1");
  EXPECT_EQ(out[2].Path, (std::vector<std::string>{"paths", "/c", "put"}));
  EXPECT_FALSE(out[2].HelpMessage.has_value());
  // A diagnosis without findings gives an empty list.
  EXPECT_TRUE(cli::utils::ConvertDiagnosis({}).empty());
}

}  // namespace
