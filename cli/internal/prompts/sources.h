// The questions that describe a source of `workflow.yaml` (its documents, overlays, output and
// the authentication of remote documents), the conversions behind them, and the state of one
// guided set-up run that the set-up stages share.
//
// Every question is a field of the forms toolkit run through `charm::NewForm(...).ExecuteForm()`:
// a validation message keeps the user in the field, and leaving a form with "esc" or "ctrl+c"
// ends the process (exit 0 / 130) before anything is written. Secrets are never asked for:
// a document that needs an authentication header gets the reference "$openapi_doc_auth_token",
// which names the environment variable holding the value when the workflow runs.
//
//   ::config::workflow::Workflow wf = ...;
//   auto added = prompts::PromptForNewSource(wf);        // asks name, location, overlay, output
//   if (!added) return added.error();
//   wf.Sources[added->Name] = added->Source;
//
// Thread-safety: the question builders capture references to the caller's variables and run
// on the caller's thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "config/workflow/workflow.h"
#include "support/errors.h"
#include "support/term/form.h"
#include "support/url/url.h"

namespace cli::prompts {

// The document file extensions, in this order: the only ones accepted for a local document.
const std::vector<std::string>& DocumentFileExtensions();

// The secret reference of a document's authentication header value.
inline constexpr std::string_view kDocAuthSecret = "$openapi_doc_auth_token";

// GitHub's hosts for file pages and for raw file content.
inline constexpr std::string_view kGithubHost = "github.com";
inline constexpr std::string_view kGithubRawHost = "raw.githubusercontent.com";

// A template document of the platform's schema store.
struct SchemaStoreItem {
  std::string ID, Format, PackageName, SDKClassname, Spec;
};

// Values given on the command line; absent means the stage decides or asks.
struct Defaults {
  std::optional<std::string> SchemaPath;
  std::optional<std::string> TargetType;
  std::optional<std::string> Template;
  std::optional<SchemaStoreItem> TemplateData;
  std::optional<std::string> SDKName;
  std::optional<std::string> PackageName;
  std::optional<bool> InitGit;
};

// The state of one guided set-up run, shared by reference between its stages.
struct Quickstart {
  ::config::workflow::Workflow* WorkflowFile = nullptr;
  std::map<std::string, std::shared_ptr<::config::Configuration>> LanguageConfigs;
  prompts::Defaults Defaults;
  bool IsUsingSampleOpenAPISpec = false;
  bool IsUsingTemplate = false;
  std::string SDKName;
  bool SkipInteractive = false;
};

struct NewSource {
  std::string Name;
  ::config::workflow::Source Source;
};

// Asks for a new source of `workflow` (name, document, optional overlay and output) and
// returns it validated; the workflow is not changed.
support::Result<NewSource> PromptForNewSource(const ::config::workflow::Workflow& workflow);

// Asks for a document location (and, for a remote document that needs it, a header name).
support::Error getOASLocation(std::string* location, std::string* authHeader, bool allowBlank);
// The location question, or none when `location` already holds text.
std::shared_ptr<support::term::Input> oasLocationPrompt(std::string* location, bool allowBlank);
// The source-name question, or none when `name` already holds text.
std::shared_ptr<support::term::Input> sourceNamePrompt(const ::config::workflow::Workflow& workflow, std::string* name);
// "Does this remote file require authentication?" (shown only for a remote document that
// cannot be fetched without it) and the header-name question (shown after "Yes.").
std::vector<std::shared_ptr<support::term::Group>> getRemoteAuthenticationPrompts(std::string* location, std::string* header);
// The overlay location (hidden while `addOverlay` is false) and its authentication groups.
std::vector<std::shared_ptr<support::term::Group>> getOverlayPrompts(bool* addOverlay, std::string* overlayLocation,
                                                                      std::string* overlayHeader);

// A workflow document for an answer: GitHub file-page links become raw-file links; a header
// adds the authentication with `kDocAuthSecret`; `validate` runs the document's validation.
support::Result<::config::workflow::Document> formatDocument(std::string_view location, std::string_view header, bool validate);

support::Error validateOpenApiFileLocation(std::string_view value, bool allowBlank);
support::Error validateDocumentLocation(std::string_view value, const std::vector<std::string>& extensions);
support::Error validateURL(const support::url::URL& u);
support::Error validateFilePath(std::string_view value, const std::vector<std::string>& extensions);
// "a", "a or b", "a, b or c".
std::string EnglishSeries(const std::vector<std::string>& items);

// A registry shorthand ("petstore", "petstore:main", "org/ws/petstore@sha256:...") as a
// registry location; anything else unchanged.
std::string expandRegistryShorthand(std::string_view value, std::string_view orgSlug, std::string_view workspaceSlug);

// Whether a GET of `location` without credentials fails or answers other than 2xx: asked by the
// authentication confirm each time the form comes to it. Replaceable for tests.
using RemoteCheck = std::function<bool(const std::string& location)>;
RemoteCheck SetRemoteCheck(RemoteCheck check);
bool needsRemoteAuthentication(const std::string& location);

// Changes one source of the workflow through a few forms: the location of one of its
// documents or further documents, further overlays, and its output. Returns `source`, changed.
support::Result<::config::workflow::Source> AddToSource(std::string_view name, ::config::workflow::Source& source);

}  // namespace cli::prompts
