// The guided set-up (`quickstart`): its source stage (a template, a location or shorthand
// given on the command line, a recently generated SDK, the user's answer, or the sample
// document), and the table of its stages, which the `quickstart` command runs from state 1
// until a stage returns 0.
//
//   prompts::Quickstart q{.WorkflowFile = &wf};
//   int state = 1;
//   while (state != 0) {
//     auto next = prompts::QuickstartStages().at(state)(ctx, q);
//     if (!next) return next.error();
//     state = *next;
//   }
//
// Thread-safety: the stage table is built once and only read; stages run on the caller's thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/prompts/sources.h"
#include "cli/internal/remote/remote.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::prompts {

using QuickstartState = int;
using formFunction = std::function<support::Result<QuickstartState>(const support::Context&, Quickstart&)>;

// 1 → sourceBaseForm, 2 → targetBaseForm, 3 → configBaseForm.
const std::map<QuickstartState, formFunction>& QuickstartStages();
// Runs the stages from state 1 until one returns 0; a stage's error ends the run.
support::Error RunQuickstartStages(const support::Context& ctx, Quickstart& quickstart,
                                   const std::map<QuickstartState, formFunction>& stages = QuickstartStages());

extern const support::Error ErrFetchTemplate;  // "failed to fetch template"
extern const support::Error ErrSaveTemplate;   // "failed to save template"

// The reserved example host of the sample document's placeholder location.
inline constexpr std::string_view kSamplePlaceholderURL = "https://example.com/OVERWRITE_WHEN_SAMPLE_SPEC_IS_WRITTEN";
inline constexpr std::string_view kSampleSourceName = "petstore-oas";
inline constexpr std::string_view kSourceOutput = ".vantorel/out.openapi.yaml";

// The platform and document services the source stage uses; replaceable for tests.
struct SourceStageServices {
  std::function<support::Result<std::vector<remote::RecentGeneration>>(const support::Context&)> RecentGenerations;
  std::function<support::Result<SchemaStoreItem>(const support::Context&, const std::string& id)> GetTemplate;
  std::function<std::string(const support::Context&)> OrgSlug, WorkspaceSlug;
  // The title of the document at `location` (read without credentials), or none.
  std::function<std::optional<std::string>(const support::Context&, const std::string& location)> DocumentTitle;
};
SourceStageServices SetSourceStageServices(SourceStageServices services);

support::Result<QuickstartState> sourceBaseForm(const support::Context& ctx, Quickstart& quickstart);
support::Error getSDKName(Quickstart& quickstart, const std::string& defaultName);
support::Result<remote::RecentGeneration> selectRecentGeneration(const support::Context& ctx,
                                                                 const std::vector<remote::RecentGeneration>& generations);
support::Error configureRegistry(::config::workflow::Source& source, std::string_view orgSlug, std::string_view workspaceSlug,
                                 std::string_view sourceName);
support::Result<SchemaStoreItem> fetchTemplate(const support::Context& ctx, const std::string& id);
support::Result<std::string> saveTemplateToDisk(const support::Context& ctx, const SchemaStoreItem& item);

// "just now", "1 minute ago", "3 days ago", ...
std::string RelativeAge(std::chrono::system_clock::time_point then, std::chrono::system_clock::time_point now);

// The sample OpenAPI 3.1 document the guided set-up writes as "openapi.yaml".
std::string_view SampleOpenAPISpec();

}  // namespace cli::prompts
