/*
 * Runs the guided set-up as a small state machine and implements its first stage, which turns a
 * template, a given path, a recent SDK, a typed location or the sample document into one workflow
 * source. The stages share one Quickstart: the source stage leaves the SDK name there and stores
 * the source through its WorkflowFile pointer, which must be set beforehand. Recent generations,
 * templates, slugs and document titles come from one process-wide set of services that tests can
 * replace. The runner follows the state that each stage returns until it is 0 or an error occurs.
 */
#include "cli/internal/prompts/quickstart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/prompts/naming.h"
#include "cli/internal/prompts/target_config.h"
#include "cli/internal/prompts/targets.h"
#include "cli/internal/sdk/sdk.h"
#include "core/auth/session.h"
#include "core/openapi/openapi.h"
#include "platform-client/vantorel.h"
#include "support/term/term.h"

namespace cli::prompts {

namespace term = support::term;
namespace wf = config::workflow;

const support::Error ErrFetchTemplate = support::New("failed to fetch template");
const support::Error ErrSaveTemplate = support::New("failed to save template");

namespace {

// The lambdas hold no state: each takes its context when called, and GetTemplate makes its client
// per call, so a client that cannot be made matters only once a template is asked for.
SourceStageServices DefaultSourceServices() {
  SourceStageServices s;
  s.RecentGenerations = [](const support::Context& ctx) { return remote::GetRecentWorkspaceGenerations(ctx); };
  s.GetTemplate = [](const support::Context& ctx, const std::string& id) -> support::Result<SchemaStoreItem> {
    auto client = sdk::InitSDK();
    // Passed on unchanged because fetchTemplate compares this message with sdk::kNoAPIKey.
    if (!client) return std::unexpected(client.error());
    platform_client::operations::GetSchemaStoreItemRequestBody body;
    body.ID = id;
    auto res = (*client)->SchemaStore->GetSchemaStoreItem(ctx, &body);
    // A call that succeeds but carries no item counts as a failure too.
    if (!res || !res->SchemaStoreItem) return std::unexpected(ErrFetchTemplate);
    const auto& item = *res->SchemaStoreItem;
    return SchemaStoreItem{.ID = item.ID, .Format = item.Format.str(), .PackageName = item.PackageName,
                           .SDKClassname = item.SDKClassname, .Spec = item.Spec};
  };
  s.OrgSlug = [](const support::Context& ctx) { return core::auth::GetOrgSlugFromContext(ctx); };
  s.WorkspaceSlug = [](const support::Context& ctx) { return core::auth::GetWorkspaceSlugFromContext(ctx); };
  // A title is optional: a document that cannot be read or parsed gives none instead of an error,
  // and sourceBaseForm then names the source after the SDK.
  s.DocumentTitle = [](const support::Context& ctx, const std::string& location) -> std::optional<std::string> {
    auto contents = core::openapi::GetSchemaContents(ctx, location, "", "");
    if (!contents) return std::nullopt;
    auto summary = core::openapi::GetOASSummary(contents->Contents);
    if (!summary) return std::nullopt;
    return summary->Info.Title;
  };
  return s;
}

// Built on first use and returned by reference, so SetSourceStageServices can replace the contents
// in place for later callers.
SourceStageServices& InstalledSourceServices() {
  static SourceStageServices s = DefaultSourceServices();
  return s;
}

term::Style NameStyle() { return term::Style().Bold().Foreground(charm::styles::Palette.White); }
term::Style DetailStyle() { return term::Style().Foreground(charm::styles::Palette.DimGrey); }

std::string ReplaceAll(std::string s, char from, char to) {
  for (char& c : s) {
    if (c == from) c = to;
  }
  return s;
}

}  // namespace

SourceStageServices SetSourceStageServices(SourceStageServices services) {
  SourceStageServices old = std::move(InstalledSourceServices());
  // A set without RecentGenerations means "back to the defaults", whatever its other members hold.
  // A fake must therefore fill that function even if its test never needs it.
  InstalledSourceServices() = services.RecentGenerations ? std::move(services) : DefaultSourceServices();
  return old;
}

// Picks the largest unit that fits and drops the remainder: 119 seconds is "1 minute ago" and 13
// days is "1 week ago". Months count as 30 days and years as 365, so 364 days is "12 months ago".
std::string RelativeAge(std::chrono::system_clock::time_point then, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // The cast truncates towards zero, so less than a second in either direction ends up as "now".
  const auto secs = duration_cast<seconds>(now - then).count();
  const bool future = secs < 0;
  const long long s = future ? -secs : secs;
  auto phrase = [future](long long n, const char* unit) {
    std::string text = n == 1 ? std::string("1 ") + unit : std::to_string(n) + " " + unit + "s";
    return future ? text + " from now" : text + " ago";
  };
  if (s < 1) return "now";
  if (s < 60) return phrase(s, "second");
  if (s < 3600) return phrase(s / 60, "minute");
  if (s < 86400) return phrase(s / 3600, "hour");
  if (s < 7 * 86400) return phrase(s / 86400, "day");
  if (s < 30 * 86400) return phrase(s / (7 * 86400), "week");
  if (s < 365 * 86400) return phrase(s / (30 * 86400), "month");
  return phrase(s / (365 * 86400), "year");
}

// A non-empty preset wins, then the default if questions are off, and only then is the user asked.
// With SkipInteractive the default replaces whatever q.SDKName held, including a class name that a
// template put there.
support::Error getSDKName(Quickstart& q, const std::string& defaultName) {
  if (q.Defaults.SDKName && !q.Defaults.SDKName->empty()) {
    q.SDKName = *q.Defaults.SDKName;
    return {};
  }
  if (q.SkipInteractive) {
    q.SDKName = defaultName;
    return {};
  }
  auto input = charm::NewInput(&q.SDKName);
  input->Title("Give your SDK a name").Placeholder(defaultName).Suggestions({defaultName});
  // Runs on the text typed so far, so the example follows the input; while that is blank, it
  // previews the default name.
  input->DescriptionFunc([defaultName](const std::string& typed) {
    std::string name = Trim(typed);
    if (name.empty()) name = defaultName;
    return "Your users will access your SDK using " + NameStyle().Render(name + ".DoThing()\n");
  });
  return charm::Execute(input);
}

support::Result<remote::RecentGeneration> selectRecentGeneration(const support::Context&,
                                                                 const std::vector<remote::RecentGeneration>& generations) {
  std::vector<term::Option> options;
  // Read once, so that the ages of all rows are measured from the same moment.
  const auto now = std::chrono::system_clock::now();
  for (const remote::RecentGeneration& g : generations) {
    std::string label = NameStyle().Render(g.TargetName) + " ⋅ " + DetailStyle().Render(g.Target);
    // The link needs both parts; a generation with only one of them is listed without it.
    if (g.GitRepoOrg && g.GitRepo) {
      label += " ⋅ " + DetailStyle().Italic().Render("https://github.com/" + *g.GitRepoOrg + "/" + *g.GitRepo);
    }
    label += " ⋅ " + DetailStyle().Render(RelativeAge(g.CreatedAt, now));
    options.push_back({label, g.ID});
  }
  std::string chosen;
  auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{charm::NewSelectPrompt(
      "Select a recent SDK", "These are the most recently updated SDKs in your workspace.", options, &chosen)}));
  if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
  // The form yields only the ID, so the full record is looked up again. An ID that matches no
  // generation is an error, not an empty result.
  for (const remote::RecentGeneration& g : generations) {
    if (g.ID == chosen) return g;
  }
  return std::unexpected(support::Errorf("did not find matching generation with ID %s", chosen));
}

// The registry is built apart and moved into the source only after it validates, so a failure
// leaves source.Registry as it was. With "acme", "dev" and "Pets-Store API" the location is the
// registry host followed by "/acme/dev/pets-store-api".
support::Error configureRegistry(wf::Source& source, std::string_view org, std::string_view workspace, std::string_view name) {
  wf::SourceRegistry registry;
  registry.Location = wf::SourceRegistryLocation(std::string(wf::kRegistryHost) + "/" + std::string(org) + "/" +
                                                 std::string(workspace) + "/" + KebabCase(name));
  if (support::Error err = registry.Validate()) return err;
  source.Registry = std::move(registry);
  return {};
}

support::Result<SchemaStoreItem> fetchTemplate(const support::Context& ctx, const std::string& id) {
  auto item = InstalledSourceServices().GetTemplate(ctx, id);
  if (!item) {
    // A client that cannot be made keeps its own error; every failure of the request itself is
    // the sentinel.
    if (item.error().Message() == sdk::kNoAPIKey) return item;
    return std::unexpected(ErrFetchTemplate);
  }
  return item;
}

support::Result<std::string> saveTemplateToDisk(const support::Context&, const SchemaStoreItem& item) {
  // The id and format come from the platform: keep them to one plain file name.
  auto safe = [](const std::string& s) {
    // Every other byte becomes "_", so "a/b" gives "a_b" and no separator can lead out of the
    // temporary directory.
    std::string out;
    for (char c : s) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    return out == "." || out == ".." ? std::string("_") : out;
  };
  const std::string path =
      (std::filesystem::temp_directory_path() / ("sandbox-" + safe(item.ID) + "." + safe(item.Format))).string();
  // The name depends only on id and format, so saving the same template again truncates the
  // earlier file. O_NOFOLLOW makes the open fail if the last path component is a symbolic link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::unexpected(ErrSaveTemplate);
  std::size_t done = 0;
  // write may take fewer bytes than it is given, so the loop resumes at done until the whole
  // document is out. An empty document skips the loop and leaves an empty file.
  while (done < item.Spec.size()) {
    ssize_t n = ::write(fd, item.Spec.data() + done, item.Spec.size() - done);
    if (n <= 0) {
      ::close(fd);
      return std::unexpected(ErrSaveTemplate);
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report a write error that was delayed until then, so its result decides success as
  // well.
  if (::close(fd) != 0) return std::unexpected(ErrSaveTemplate);
  return path;
}

// Settles on a location first, then on the names, and builds the source last. The source enters
// the workflow only after it validates, so an error return leaves the workflow's Sources
// untouched, though q may already have a new SDK name or template data.
support::Result<QuickstartState> sourceBaseForm(const support::Context& ctx, Quickstart& q) {
  SourceStageServices& svc = InstalledSourceServices();
  const Defaults& d = q.Defaults;
  std::optional<std::vector<remote::RecentGeneration>> recent;
  {
    // The list is only a convenience: its context is limited to ten seconds, and a failure leaves
    // recent unset, which simply drops the question below.
    auto [child, cancel] = support::WithTimeout(ctx, std::chrono::seconds(10));
    auto got = svc.RecentGenerations(child);
    cancel();
    if (got) recent = std::move(*got);
  }
  std::string recentLocation;
  const bool templateGiven = d.Template && !d.Template->empty();
  const bool pathGiven = d.SchemaPath && !d.SchemaPath->empty();
  // Templates count as given before they are fetched, so one that turns out not to exist still
  // suppresses this offer.
  if (!templateGiven && !pathGiven && recent && !recent->empty() && !q.SkipInteractive) {
    bool useExisting = false;
    auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{charm::NewBranchPrompt(
        "Do you want to base your SDK on an existing SDK?",
        "Selecting 'Yes' will allow you to pick from the most recently used SDKs in your workspace", &useExisting)}));
    // An error from either form is not passed on: recentLocation stays empty and the choice falls
    // through to the next way of finding a location.
    if (auto run = form.ExecuteForm(); run && useExisting) {
      if (auto chosen = selectRecentGeneration(ctx, *recent)) recentLocation = chosen->RegistryUri;
    }
  }

  std::optional<SchemaStoreItem> templateItem;
  std::string templatePath;
  if (templateGiven) {
    auto item = fetchTemplate(ctx, *d.Template);
    // Any fetch error, a missing API key included, is only reported and the stage carries on
    // without a template. Failing to save a fetched template, by contrast, ends the stage.
    if (!item) {
      std::cout << charm::styles::RenderInfoMessage("Could not find template '" + *d.Template + "'. Continuing with quickstart...")
                << "\n";
    } else {
      auto saved = saveTemplateToDisk(ctx, *item);
      if (!saved) return std::unexpected(saved.error());
      templatePath = *saved;
      templateItem = *item;
      q.SDKName = item->SDKClassname;
      std::cout << charm::styles::RenderInfoMessage("Using template '" + *d.Template + "'") << "\n";
    }
  }

  const std::string org = svc.OrgSlug(ctx), workspace = svc.WorkspaceSlug(ctx);
  std::string location, header;
  if (templateItem) {
    location = templatePath;
    q.Defaults.TemplateData = *templateItem;
  } else if (d.SchemaPath) {
    location = expandRegistryShorthand(*d.SchemaPath, org, workspace);
  } else if (!recentLocation.empty()) {
    location = recentLocation;
  } else if (!q.SkipInteractive) {
    if (support::Error err = getOASLocation(&location, &header, true)) return std::unexpected(err);
  }

  std::optional<std::string> title;
  // The title service reads without credentials, so a document that needs a header is not tried
  // and its source is named after the SDK.
  if (header.empty() && !location.empty()) title = svc.DocumentTitle(ctx, location);

  std::string sourceName;
  // Reached by a blank answer, and also by a run without questions that was given no location. The
  // SDK name is fixed here, so getSDKName is not called.
  if (Trim(location).empty()) {
    q.IsUsingSampleOpenAPISpec = true;
    location = std::string(kSamplePlaceholderURL);
    sourceName = std::string(kSampleSourceName);
    q.SDKName = "Petstore";
  } else {
    // The default comes from the organisation: "acme" gives "Acme".
    if (support::Error err = getSDKName(q, UpperCamelCase(org))) return std::unexpected(err);
    // The title wins over the SDK name, and slashes become hyphens in both: the title "Pets/Store
    // API" gives "Pets-Store API", while without a title the SDK name "Acme/Pets" gives
    // "Acme-Pets-OAS".
    sourceName = title && !title->empty() ? ReplaceAll(*title, '/', '-') : ReplaceAll(q.SDKName, '/', '-') + "-OAS";
  }

  wf::Source source;
  auto doc = formatDocument(location, header, false);
  if (!doc) return std::unexpected(doc.error());
  source.Inputs.push_back(*doc);
  if (header.empty()) source.Output = std::string(kSourceOutput);
  // The registry path needs both slugs, so without either one the source is stored with no
  // registry.
  if (!org.empty() && !workspace.empty()) {
    if (support::Error err = configureRegistry(source, org, workspace, sourceName)) return std::unexpected(err);
  }
  if (support::Error err = source.Validate()) return std::unexpected(support::Errorf("failed to validate source: %w", err));
  // Assigning by key replaces a source that already has this name.
  q.WorkflowFile->Sources[sourceName] = std::move(source);
  return 2;
}

const std::map<QuickstartState, formFunction>& QuickstartStages() {
  // Initialised once, on the first call; the reference stays valid for the rest of the program.
  static const std::map<QuickstartState, formFunction> stages{
      {1, sourceBaseForm},
      {2, targetBaseForm},
      {3, configBaseForm},
  };
  return stages;
}

support::Error RunQuickstartStages(const support::Context& ctx, Quickstart& q, const std::map<QuickstartState, formFunction>& stages) {
  QuickstartState state = 1;
  while (state != 0) {
    auto it = stages.find(state);
    // State 0 never reaches this lookup, so a miss means that a stage returned a number the table
    // lacks. That ends the run with an error.
    if (it == stages.end()) return support::Errorf("unknown quickstart state %d", state);
    auto next = it->second(ctx, q);
    if (!next) return next.error();
    state = *next;
  }
  return {};
}

}  // namespace cli::prompts
