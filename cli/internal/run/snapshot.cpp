// Source snapshots: the prepared document bundled and pushed to the registry, its digests
// recorded in `workflow.lock`, and the registry tags of a run.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <sstream>

#include "cli/internal/ci/git/git.h"
#include "cli/internal/config/config.h"
#include "cli/internal/download/registry.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/snapshot.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/workflow.h"
#include "cli/registry/registry.h"
#include "config/workflow/load.h"
#include "core/auth/session.h"
#include "core/bundler/adapters.h"
#include "core/bundler/embed.h"
#include "core/bundler/oci.h"
#include "core/bundler/pipeline.h"
#include "core/events/telemetry.h"
#include "core/fsextras/memfs.h"
#include "core/fsextras/view.h"
#include "core/log/log.h"
#include "core/ocicommon/access.h"
#include "core/ocicommon/annotations.h"
#include "core/openapi/openapi.h"
#include "support/text/strings.h"

namespace cli::run {

namespace wf = ::config::workflow;
using workflowTracking::WorkflowStepPtr;

namespace {

// An unset variable and an empty one look the same to callers, which test for emptiness.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool InGitHubActions() { return Env("GITHUB_ACTIONS") == "true"; }

// Strips any of the given characters from both ends, in whatever order they occur. Trim("[[v1]",
// "[") gives "v1]", and a string made only of such characters becomes empty.
std::string Trim(std::string_view s, std::string_view chars) {
  const std::size_t b = s.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(chars);
  return std::string(s.substr(b, e - b + 1));
}

enum class CharClass { Lower, Upper, Digit, Separator, Other };

// The ranges cover ASCII only, so the bytes of multi-byte UTF-8 characters are Other: kebabCase
// keeps them unchanged and makes no split at them.
CharClass Classify(char c) {
  if (c >= 'a' && c <= 'z') return CharClass::Lower;
  if (c >= 'A' && c <= 'Z') return CharClass::Upper;
  if (c >= '0' && c <= '9') return CharClass::Digit;
  if (c == ' ' || c == '_' || c == '-' || c == '.') return CharClass::Separator;
  return CharClass::Other;
}

}  // namespace

// Splits at separators and at changes of character class, lowers ASCII capitals and joins the
// words with hyphens. "petStoreV2" gives pet, store, v and 2, so "pet-store-v-2". Repeated or
// outer separators leave no empty words, and a name made of separators alone gives an empty
// string.
std::string kebabCase(std::string_view s) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    // Needed after the move, because a moved-from string has an unspecified value.
    word.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const CharClass c = Classify(s[i]);
    if (c == CharClass::Separator) {
      flush();
      continue;
    }
    if (!word.empty()) {
      // A non-empty word means that the previous byte belongs to it, so i is at least 1 here.
      const CharClass prev = Classify(s[i - 1]);
      const bool letter = c == CharClass::Lower || c == CharClass::Upper;
      const bool prevLetter = prev == CharClass::Lower || prev == CharClass::Upper;
      // Digits are cut off from letters on both sides, and a capital after a small letter starts a
      // word. Characters of class Other cause no split: "a/B" stays one word, "a/b".
      bool split = (c == CharClass::Digit && prevLetter) || (letter && prev == CharClass::Digit) ||
                   (c == CharClass::Upper && prev == CharClass::Lower);
      // The last capital of a run of capitals starts the next word ("HTTPServer": http, server).
      if (!split && c == CharClass::Upper && prev == CharClass::Upper && i + 1 < s.size() &&
          Classify(s[i + 1]) == CharClass::Lower) {
        split = true;
      }
      if (split) flush();
    }
    word += static_cast<char>(c == CharClass::Upper ? s[i] - 'A' + 'a' : s[i]);
  }
  flush();
  return support::text::Join(words, "-");
}

// Builds the list in the order latest, branch, configured tags. snapshotSourceInner may add the
// document's version after them. A branch name that can't be a tag only warns, while a malformed
// configured tag is an error.
support::Result<std::vector<std::string>> Workflow::getRegistryTags(const support::Context& ctx, const std::string& sourceName,
                                                                    const support::Error& lintErr) const {
  std::vector<std::string> tags{"latest"};
  // A document with a lint error is tagged latest and nothing else, so no branch or configured tag
  // moves to it.
  if (lintErr) return tags;
  if (InGitHubActions()) {
    std::string branch = Env("VANTOREL_ACTIVE_BRANCH");
    if (branch.empty()) {
      const std::string ref = Env("GITHUB_REF");
      // For a pull request GITHUB_REF can be refs/pull/12/merge, so the branch is taken from
      // GITHUB_HEAD_REF instead. A push ref such as refs/heads/feature/x loses its first 11
      // characters, the length of "refs/heads/", and becomes feature/x.
      branch = ref.find("refs/pull/") != std::string::npos ? Env("GITHUB_HEAD_REF") : ref;
      if (branch.starts_with("refs/heads/")) branch.erase(0, 11);
    }
    branch = Trim(branch, " \t\r\n\v\f");
    // A slash is not allowed in an OCI tag: feature/x becomes feature-x.
    std::replace(branch.begin(), branch.end(), '/', '-');
    if (!branch.empty() && !ci::git::IsGeneratedBranch(branch)) {
      // Tags become parts of registry requests: a branch name the OCI tag pattern refuses is
      // left out.
      if (core::ocicommon::MatchesTag(branch)) {
        tags.push_back(branch);
      } else {
        log::From(ctx).Warnf("branch %q is not a valid registry tag; not tagging with it", branch);
      }
    }
  }
  for (const std::string& raw : RegistryTags) {
    // Brackets around a list can end up on its first and last entries: "[v1" becomes v1 and "v2]"
    // becomes v2.
    std::string entry = Trim(Trim(raw, "["), "]");
    if (entry.empty()) continue;
    const auto colons = std::count(entry.begin(), entry.end(), ':');
    // Checked before the source name is compared, so an entry with two colons fails whichever
    // source is being tagged, not just the one it names.
    if (colons > 1) return std::unexpected(support::Errorf("invalid tag format: %s", entry));
    std::string tag = entry;
    if (colons == 1) {
      const std::size_t at = entry.find(':');
      // With one colon the entry is for a single source: "one:v2" gives v2 to source one. For
      // other sources it is passed over before its tag is checked.
      if (entry.substr(0, at) != sourceName) continue;
      tag = Trim(entry.substr(at + 1), " ");
    }
    // Empty and repeated tags are dropped quietly. A configured "latest" is a repeat, as the list
    // starts with it.
    if (tag.empty() || std::find(tags.begin(), tags.end(), tag) != tags.end()) continue;
    if (!core::ocicommon::MatchesTag(tag)) return std::unexpected(support::Errorf("invalid tag format: %s", entry));
    tags.push_back(tag);
  }
  return tags;
}

// A key stored for this org and workspace wins without a look at the session. Otherwise the
// session must match both slugs, and then the general key is used. A mismatch is an error that
// names the location.
support::Result<APIKeyChoice> getAndValidateAPIKey(const support::Context& ctx, const std::string& org,
                                                   const std::string& workspace, const std::string& location) {
  if (std::string key = config::GetWorkspaceAPIKey(org, workspace); !key.empty()) return APIKeyChoice{false, key};
  const std::string loginOrg = core::auth::GetOrgSlugFromContext(ctx);
  // In GitHub Actions there is no interactive login to end, so the messages leave out the logout
  // command.
  const std::string suffix = InGitHubActions() ? "" : " run `vantorel auth logout`";
  if (loginOrg == org) {
    const std::string loginWorkspace = core::auth::GetWorkspaceSlugFromContext(ctx);
    if (loginWorkspace == workspace) return APIKeyChoice{false, config::GetVantorelAPIKey()};
    return std::unexpected(support::Errorf("current authenticated workspace %s does not match provided location %s%s",
                                           loginWorkspace, location, suffix));
  }
  // Skip tells snapshotSourceInner to leave out tracking without an error. In GitHub Actions the
  // same login falls through to the mismatch error.
  if (loginOrg == "vantorel-self" && !InGitHubActions()) return APIKeyChoice{true, ""};
  return std::unexpected(
      support::Errorf("current authenticated org %s does not match provided location %s%s", loginOrg, location, suffix));
}

// Wraps the work so that an exception in tracking becomes an ordinary error. A failure is logged
// as a warning and shown as a skipped step, yet it is still returned, so the caller decides
// whether it ends the run.
support::Error Workflow::snapshotSource(const support::Context& ctx, const WorkflowStepPtr& parentStep,
                                        const std::string& sourceID, const wf::Source& sourceIn,
                                        const SourceResult& result, const support::Error& lintErr) {
  WorkflowStepPtr tracking = workflowTracking::NewSubstep(parentStep, "Tracking OpenAPI Changes");
  support::Error err;
  try {
    err = snapshotSourceInner(ctx, tracking, sourceID, sourceIn, result, lintErr);
  } catch (const std::exception& e) {
    err = support::Errorf("tracking OpenAPI changes panicked: %v", std::string(e.what()));
  } catch (...) {
    err = support::New("tracking OpenAPI changes panicked: unknown fault");
  }
  if (err) {
    log::From(ctx).Warnf("registry tracking failed: %s", err.Message());
    if (tracking) tracking->Skip("failed to upload OpenAPI to Vantorel Registry");
  }
  return err;
}

// Works in stages: choose the namespace and key, collect tags, bundle the document in memory, push
// it, then record the digests. Except for a lone registry input, the workflow and the lock data
// are changed only after the push has succeeded, so an earlier failure leaves both as they were.
support::Error Workflow::snapshotSourceInner(const support::Context& ctx, const WorkflowStepPtr& tracking,
                                             const std::string& sourceID, const wf::Source& sourceIn,
                                             const SourceResult& result, const support::Error& lintErr) {
  const log::Logger logger = log::From(ctx);
  wf::Source source = sourceIn;
  // The default for a source without a registry block: "petStore" is stored under pet-store. A
  // block replaces both this name and the key below.
  std::string namespaceName = kebabCase(sourceID);
  std::string apiKey = config::GetVantorelAPIKey();

  if (source.Registry) {
    const std::string location = source.Registry->Location.str();
    std::string org, workspace, ns;
    auto parts = source.Registry->ParseRegistryLocation();
    if (!parts) {
      // In GitHub Actions an unreadable location ends the snapshot. Elsewhere it is logged, and
      // the names passed to the key check stay empty.
      if (InGitHubActions()) return support::Errorf("error parsing registry location %s: %w", location, parts.error());
      logger.Warnf("error parsing registry location %s: %v", location, parts.error().Message());
    } else {
      org = parts->Org;
      workspace = parts->Workspace;
      ns = parts->Image;
    }
    auto choice = getAndValidateAPIKey(ctx, org, workspace, location);
    if (!choice) return choice.error();
    // Returns before tags are read or anything is bundled, so the lock data keeps its earlier
    // entry.
    if (choice->Skip) {
      if (tracking) tracking->Skip("you are authenticated with vantorel-self");
      return {};
    }
    namespaceName = ns;
    apiKey = choice->Key;
  }

  // Done ahead of the bundling, so that a malformed tag fails before any document work or push.
  auto tags = getRegistryTags(ctx, sourceID, lintErr);
  if (!tags) return tags.error();

  // A single registry input is already a revision: its digests are recorded, nothing is pushed.
  if (source.Inputs.size() == 1 && source.Overlays.empty() && source.Inputs[0].IsVantorelRegistry()) {
    auto bundle = registry::ResolveVantorelRegistryBundle(ctx, source.Inputs[0], TempDir());
    if (!bundle) return bundle.error();
    // Taken after the bundle is resolved, so other threads aren't blocked during that call.
    std::lock_guard lock(sourceMu);
    lockfile->Sources[sourceID] = wf::SourceLock{.SourceNamespace = (*bundle)->NamespaceName,
                                                 .SourceRevisionDigest = (*bundle)->ManifestDigest,
                                                 .SourceBlobDigest = (*bundle)->BlobDigest,
                                                 .Tags = *tags};
    return {};
  }

  core::bundler::Pipeline pipeline(core::log::DiscardLogger());
  // The later stages share this in-memory file system and depend on their order: Localize fills
  // it, EmbedSource works on the result, and the OCI image is built in it and pushed from it.
  auto mem = core::fsextras::NewMemFS();
  workflowTracking::NewSubstep(tracking, "Snapshotting Resolved Layer");
  const std::string rootFolder = core::bundler::kBundlePath.String();
  auto localized = pipeline.Localize(ctx, *mem, result.OutputPath, rootFolder);
  if (!localized) return support::Errorf("error localizing openapi document: %w", localized.error());

  core::bundler::StaticEmbedSourceConfig embed;
  {
    // What the user wrote; the stage's copy names local inputs by absolute paths.
    std::lock_guard lock(sourceMu);
    auto it = workflow.Sources.find(sourceID);
    // A source missing from the configuration falls back to the copy that was passed in.
    embed.Configured = it != workflow.Sources.end() ? it->second : sourceIn;
  }
  embed.Localized = source;
  // If a merge recorded its input paths, they replace the inputs of the copy; otherwise the copy's
  // own inputs stay. Overlays are treated the same way below.
  if (!result.MergeResult.InputSchemaLocation.empty()) {
    embed.Localized.Inputs.clear();
    for (const std::string& path : result.MergeResult.InputSchemaLocation) {
      wf::Document d;
      d.Location = wf::LocationString(path);
      embed.Localized.Inputs.push_back(d);
    }
  }
  if (!result.OverlayResult.InputSchemaLocation.empty()) {
    embed.Localized.Overlays.clear();
    for (const std::string& path : result.OverlayResult.InputSchemaLocation) {
      wf::Overlay o;
      // Document is optional, so it has to be given a value before its Location can be set.
      o.Document = wf::Document{};
      o.Document->Location = wf::LocationString(path);
      embed.Localized.Overlays.push_back(o);
    }
  }
  // A failure here only warns, and the bundle is still built and pushed.
  if (support::Error err = pipeline.EmbedSource(ctx, *mem, embed)) {
    logger.Warnf("warning: couldn't embedding source in openapi document: %s", err.Message());
  }

  auto root = mem->ReadFile(rootFolder + "/openapi.yaml");
  // JSON is tried only when the YAML file doesn't exist. Another read error is kept and reported
  // instead of being hidden by a second attempt.
  if (!root && support::Is(root.error(), core::fsextras::ErrNotExist)) root = mem->ReadFile(rootFolder + "/openapi.json");
  if (!root) return support::Errorf("error opening root document: %w", root.error());
  std::istringstream rootStream(*root);
  auto annotations = core::openapi::NewAnnotationsFromOpenAPI(rootStream);
  if (!annotations) return support::Errorf("error extracting annotations from openapi document: %w", annotations.error());
  std::string bundleRoot = *localized;
  // Makes the path relative to the bundle: "/a/openapi.yaml" becomes "a/openapi.yaml".
  if (bundleRoot.starts_with("/")) bundleRoot.erase(0, 1);
  annotations->BundleRoot = bundleRoot;
  // The document's own version becomes a tag if the OCI pattern allows it: 1.0.0 passes, while
  // 1.0.0+5 is left out without an error because of its plus sign.
  if (!annotations->Version.empty() && core::ocicommon::MatchesTag(annotations->Version)) {
    tags->push_back(annotations->Version);
  }

  core::bundler::ReadWriteFS rw(mem, mem);
  // The build and the push below get the same tags, so the list has to be complete by here.
  core::bundler::OCIBuildOptions build{.Tags = *tags,
                                       .Annotations = *annotations,
                                       .Reproducible = false,
                                       .MediaType = std::string(core::bundler::kOpenAPIBundleMediaType)};
  if (support::Error err = pipeline.BuildOCIImage(ctx, rw, build)) {
    return support::Errorf("error bundling openapi artifact: %w", err);
  }

  const download::RegistryAddress address = download::GetRegistryAddress();
  workflowTracking::NewSubstep(tracking, "Storing OpenAPI Revision");
  auto access = std::make_shared<core::ocicommon::RepositoryAccess>(
      core::ocicommon::NewRepositoryAccess(apiKey, namespaceName, std::nullopt, address.Insecure));
  auto pushed = pipeline.PushOCIImage(ctx, *mem, {.Registry = address.Host, .Tags = *tags, .Access = access});
  if (!pushed) return support::Errorf("error publishing openapi bundle to registry: %w", pushed.error());
  if (tracking) tracking->SucceedWorkflow();

  std::string revisionDigest, blobDigest;
  // The first reference supplies the digests. With no references both stay empty and are recorded
  // that way.
  if (!pushed->References.empty()) {
    const core::bundler::OCIPublishReference& ref = pushed->References.front();
    revisionDigest = ref.ManifestDescriptor.Digest;
    for (const auto& layer : ref.Manifest.Layers) {
      // The layer is found by media type, because a manifest can hold other layers. The first
      // match is used.
      if (layer.MediaType == core::bundler::kOpenAPIBundleMediaType) {
        blobDigest = layer.Digest;
        break;
      }
    }
  }
  // Workflow::Run reads the namespace name from this event when it decides whether to print a
  // reproduction command.
  if (core::events::EventPtr event = core::events::GetTelemetryEventFromContext(ctx)) {
    event->SourceRevisionDigest = revisionDigest;
    event->SourceNamespaceName = namespaceName;
    event->SourceBlobDigest = blobDigest;
  }

  // Held to the end of the function, because the workflow, its file and the lock data are all
  // changed from here on. The push is already over, so no other thread waits for it.
  std::lock_guard lock(sourceMu);
  if (!source.Registry) {
    // The configured entry gets the block, not the stage's copy of it.
    wf::SourceRegistry reg;
    reg.Location = wf::SourceRegistryLocation(support::Sprintf(
        "%s/%s/%s/%s", wf::kRegistryHost, core::auth::GetOrgSlugFromContext(ctx),
        core::auth::GetWorkspaceSlugFromContext(ctx), namespaceName));
    // Validated before the assignment, so a location that fails the check enters neither the
    // configuration nor its file.
    if (support::Error err = reg.Validate()) return err;
    workflow.Sources[sourceID].Registry = reg;
    if (support::Error err = wf::Save(ProjectDir, workflow)) return err;
  }
  // Replaces the whole entry, but only in memory. Workflow::saveLockfile merges it into the file
  // at the end of the run.
  lockfile->Sources[sourceID] = wf::SourceLock{.SourceNamespace = namespaceName,
                                               .SourceRevisionDigest = revisionDigest,
                                               .SourceBlobDigest = blobDigest,
                                               .Tags = *tags};
  return {};
}

}  // namespace cli::run
