/*
 * Carries out the preparation of one source, with files as the link between the steps: a step
 * takes a path, leaves its output in another file and hands that path back for the next one.
 * Inputs and overlays are first resolved to local paths through the schemas library, using the
 * temporary directory and download settings of the shared `Workflow`. Progress goes to substeps of
 * `parentStep`, which may be null, and failures travel back as error values. The quick-start retry
 * is the one place that changes the workflow itself: it adds a transformation, forgets the cached
 * outcome and runs the source again. Masking URLs for telemetry is a separate text helper.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/workflow.h"
#include "cli/internal/schemas/render.h"
#include "cli/internal/schemas/schemas.h"
#include "cli/internal/utils/utils.h"
#include "cli/pkg/merge/merge.h"
#include "cli/pkg/overlay/overlay.h"
#include "cli/pkg/transform/transform.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/yaml/yaml.h"

namespace cli::run {

namespace wf = ::config::workflow;
namespace fs = support::fs;
using workflowTracking::WorkflowStepPtr;

namespace {

// Writes `data` to a file that must not exist yet (temporary names are never reused).
support::Error WriteNewFile(const std::string& path, std::string_view data) {
  // O_EXCL makes the open fail with EEXIST when the name is taken, so an existing file is never
  // overwritten. maybeReformatDocument relies on that error to try another name. The mode 0666 is
  // still narrowed by the process umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fs::MakePathError("open", path, errno);
  std::size_t done = 0;
  // One write may take only part of the data, so the loop goes on from `done` until everything is
  // out. A call interrupted by a signal is repeated. Empty data skips the loop and leaves an empty
  // file.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The error code is kept before close, which may set errno itself and hide the reason for
      // the failed write.
      const int code = errno;
      ::close(fd);
      return fs::MakePathError("write", path, code);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so an error here counts as a failure of
  // the whole write.
  if (::close(fd) != 0) return fs::MakePathError("close", path, errno);
  return {};
}

// Shared by the steps that resolve documents, so that their downloads use the same temporary
// directory and settings. `w` must not be null.
schemas::ResolveOptions Resolve(const Workflow* w) {
  return schemas::ResolveOptions{.TempDir = w->TempDir(), .Download = w->DownloadSettings};
}

}  // namespace

// ---- frozen fetch ----------------------------------------------------------------------------

support::Result<std::string> FrozenSource::Do(const support::Context& ctx, std::string_view) const {
  // The step is null when there is no parent, so each use of it has to be guarded; the other steps
  // follow the same pattern.
  WorkflowStepPtr step = parentStep ? parentStep->NewSubstep("Download OAS from lockfile") : nullptr;
  if (!workflow->lockfileOld) {
    return std::unexpected(support::New("workflow lacks a prior lock file: can't use this on first run"));
  }
  auto entry = workflow->lockfileOld->Sources.find(sourceID);
  if (entry == workflow->lockfileOld->Sources.end()) {
    return std::unexpected(
        support::Errorf("workflow lockfile lacks a reference to source %s: can't use this on first run", sourceID));
  }
  const wf::SourceLock& lock = entry->second;
  // All three fields must be filled. Only the namespace and the revision digest go into the
  // reference below, yet an entry without the blob digest is refused as incomplete too.
  if (lock.SourceNamespace.empty() || lock.SourceRevisionDigest.empty() || lock.SourceBlobDigest.empty()) {
    return std::unexpected(support::Errorf("invalid workflow lockfile: namespace = %s blobDigest = %s revisionDigest = %s",
                                           lock.SourceNamespace, lock.SourceBlobDigest, lock.SourceRevisionDigest));
  }
  // A lock entry alone is not enough: the source must also exist in the current workflow, because
  // `at` throws for an unknown key.
  const wf::Source& source = workflow->workflow.Sources.at(sourceID);
  std::string org, workspace, name;
  // A source that is just one registry document, without overlays, is looked up where that input
  // points. Any other source, for example one with two inputs, is looked up at its own registry
  // location, which must then be set.
  if (source.Inputs.size() == 1 && source.Overlays.empty() && source.Inputs[0].IsVantorelRegistry()) {
    const std::string location = source.Inputs[0].Location.Resolve();
    auto ref = wf::ParseVantorelRegistryReference(location);
    if (!ref) return std::unexpected(support::Errorf("failed to parse vantorel registry reference %s", location));
    org = ref->OrganizationSlug;
    workspace = ref->WorkspaceSlug;
    name = ref->NamespaceName;
  } else {
    if (!source.Registry) {
      return std::unexpected(support::Errorf("invalid workflow lockfile: no registry location found for source %s", sourceID));
    }
    auto parts = source.Registry->ParseRegistryLocation();
    if (!parts) {
      return std::unexpected(
          support::Errorf("error parsing registry location %s: %w", source.Registry->Location.str(), parts.error()));
    }
    org = parts->Org;
    workspace = parts->Workspace;
    name = parts->Image;
  }
  // The locked digest was recorded for the locked namespace. If the workflow now names another
  // one, the two no longer belong together and the run stops before anything is fetched.
  if (name != lock.SourceNamespace) {
    return std::unexpected(support::Errorf("invalid workflow lockfile: namespace %s != %s", lock.SourceNamespace, name));
  }
  // The reference is pinned by digest instead of a tag. With org "o", workspace "w", namespace
  // "api" and digest "sha256:12" it becomes the registry host followed by "/o/w/api@sha256:12".
  const std::string reference = support::Sprintf("%s/%s/%s/%s@%s", wf::kRegistryHost, org, workspace,
                                                 lock.SourceNamespace, lock.SourceRevisionDigest);
  wf::Document doc;
  doc.Location = wf::LocationString(reference);
  auto path = schemas::ResolveDocument(ctx, doc, "", nullptr, Resolve(workflow));
  if (!path) return std::unexpected(support::Errorf("error resolving registry bundle from %s: %w", reference, path.error()));
  if (step) step->Succeed();
  return *path;
}

// ---- merge -------------------------------------------------------------------------------------

support::Error mergeDocuments(const support::Context& ctx, const std::vector<std::string>& paths,
                              const std::vector<std::string>& namespaces, const std::string& outPath) {
  if (support::Error err = fs::OS().MkdirAll(fs::Dir(outPath), 0777)) return err;
  // One non-empty namespace is enough to send all inputs through the namespace-aware merge; those
  // without one take part with an empty namespace.
  const bool anyNamespace = std::any_of(namespaces.begin(), namespaces.end(), [](const std::string& n) { return !n.empty(); });
  support::Error err;
  if (!anyNamespace) {
    err = merge::MergeOpenAPIDocuments(ctx, paths, outPath);
  } else {
    std::vector<merge::MergeInput> inputs;
    // `namespaces` is matched to `paths` by index and may be shorter: with three paths and one
    // namespace, the second and third input get "".
    for (std::size_t i = 0; i < paths.size(); ++i) {
      inputs.push_back(merge::MergeInput{.Path = paths[i], .Namespace = i < namespaces.size() ? namespaces[i] : ""});
    }
    err = merge::MergeOpenAPIDocumentsWithNamespaces(ctx, inputs, outPath, utils::HasYAMLExt(outPath));
  }
  if (err) return err;
  log::From(ctx).Printf("Successfully merged %d schemas into %s", paths.size(), outPath);
  return {};
}

// The path argument is ignored, since the inputs come from `source`. On failure the result is
// returned beside the error, with the output name and the inputs accepted so far; the file at
// `Location` may not exist then.
std::pair<MergeResult, support::Error> Merge::Do(const support::Context& ctx, std::string_view) const {
  WorkflowStepPtr step = parentStep ? parentStep->NewSubstep("Merge Documents") : nullptr;
  MergeResult result;
  result.Location = workflow->tempName("merge_", sourceOutputExtension(source));
  log::From(ctx).Infof("Merging %d schemas into %s...", source.Inputs.size(), result.Location);
  std::vector<std::string> namespaces;
  for (const wf::Document& input : source.Inputs) {
    auto resolved = schemas::ResolveDocument(ctx, input, "", step, Resolve(workflow));
    if (!resolved) return {result, resolved.error()};
    if (support::Error err = checkLocalInput(input, *resolved)) return {result, err};
    // The path and its namespace are added together, and only after the input was accepted,
    // because mergeDocuments pairs the two lists by index.
    result.InputSchemaLocation.push_back(*resolved);
    namespaces.push_back(input.ModelNamespace);
  }
  if (step) step->NewSubstep(support::Sprintf("Merge %d documents", source.Inputs.size()));
  support::Error err = mergeDocuments(ctx, result.InputSchemaLocation, namespaces, result.Location);
  return {result, err};
}

// ---- overlays ----------------------------------------------------------------------------------

support::Error overlayDocument(const support::Context& ctx, std::string_view tempDir, std::string_view schema,
                               const std::vector<std::string>& overlayFiles, const std::string& outPath) {
  fs::FS& files = fs::OS();
  if (support::Error err = files.MkdirAll(tempDir, 0777)) return err;
  const bool yamlOut = utils::HasYAMLExt(outPath);
  std::string base(schema);
  // Overlays build on each other. For overlays A and B, A is applied to the schema and gives a
  // first temporary file, then B is applied to that file and gives a second, which is copied to
  // `outPath`. Changing the order can change the result. With no overlays the schema's bytes are
  // copied as they are.
  for (const std::string& overlay : overlayFiles) {
    // The name takes its extension from `outPath`, not from the schema, so that the intermediate
    // file's extension agrees with the format chosen by `yamlOut`.
    const std::string applied = getTempApplyPath(tempDir, outPath);
    std::ostringstream out;
    auto [summary, err] = overlay::Apply(base, overlay, yamlOut, out, /*strict=*/false);
    if (err) return err;
    if (support::Error werr = WriteNewFile(applied, out.str())) return werr;
    base = applied;
  }
  if (support::Error err = files.MkdirAll(fs::Dir(outPath), 0777)) return err;
  auto bytes = fs::ReadRegularFile(files, base);
  if (!bytes) return bytes.error();
  if (support::Error err = files.WriteFileAtomic(outPath, *bytes, 0666)) return err;
  log::From(ctx).Successf("Successfully applied %d overlays into %s", overlayFiles.size(), outPath);
  return {};
}

std::pair<OverlayResult, support::Error> Overlay::Do(const support::Context& ctx, std::string_view inputPath) const {
  WorkflowStepPtr step = parentStep ? parentStep->NewSubstep("Applying Overlays") : nullptr;
  OverlayResult result;
  result.Location = workflow->tempName("overlay_", sourceOutputExtension(source));
  log::From(ctx).Infof("Applying %d overlays into %s...", source.Overlays.size(), result.Location);
  // The workflow's order is kept, as it decides the order of application. An entry with neither a
  // document nor fallback code samples adds no file.
  for (const wf::Overlay& o : source.Overlays) {
    if (o.Document) {
      // Works on a copy, because the location may be rewritten below and `source` has to stay as
      // configured.
      wf::Document doc = *o.Document;
      const std::string loc = wf::SanitizeFilePath(doc.Location.Resolve());
      // Only a relative local path is passed through ProjectPath. A URL, a registry reference, an
      // absolute path or an empty location is resolved as written.
      if (!doc.IsRemote() && !doc.IsVantorelRegistry() && !loc.empty() && loc.front() != '/') {
        doc.Location = wf::LocationString(workflow->ProjectPath(loc));
      }
      auto resolved = schemas::ResolveDocument(ctx, doc, "", step, Resolve(workflow));
      if (!resolved) return {result, resolved.error()};
      if (support::Error err = checkLocalInput(doc, *resolved)) return {result, err};
      result.InputSchemaLocation.push_back(*resolved);
    } else if (o.FallbackCodeSamples) {
      // Default code samples are made by the target extras, which this build does not include.
      support::Error err = support::Errorf(
          "failed to generate default code samples: fallback code samples overlays (language %s) are not supported by this build",
          o.FallbackCodeSamples->FallbackCodeSamplesLanguage);
      log::From(ctx).Errorf("failed to generate default code samples: %s", err.Message());
      return {result, err};
    }
  }
  if (step) step->NewSubstep(support::Sprintf("Apply %d overlay(s)", source.Overlays.size()));
  support::Error err = overlayDocument(ctx, workflow->TempDir(), inputPath, result.InputSchemaLocation, result.Location);
  if (!err && step) step->Succeed();
  return {result, err};
}

// ---- transformations ---------------------------------------------------------------------------

support::Result<std::string> Transform::Do(const support::Context& ctx, std::string_view inputPath) const {
  WorkflowStepPtr step = parentStep ? parentStep->NewSubstep("Applying Transformations") : nullptr;
  const std::string out = workflow->tempName("transform_", sourceOutputExtension(source));
  log::From(ctx).Infof("Applying %d transformations and writing to %s...", source.Transformations.size(), out);
  fs::FS& files = fs::OS();
  if (support::Error err = files.MkdirAll(fs::Dir(out), 0777)) return std::unexpected(err);
  auto current = fs::ReadRegularFile(files, inputPath);
  if (!current) return std::unexpected(current.error());
  const bool yamlOut = utils::HasYAMLExt(out);
  // Every transformation is given this same path, although the text it works on comes from
  // `stream` and may already differ from the file.
  const std::string schemaPath(inputPath);
  std::string stream = std::move(*current);
  // The text passes from one transformation to the next in memory, so each sees the changes of
  // those before it. An error returns before the output file is created.
  for (const wf::Transformation& t : source.Transformations) {
    std::istringstream in(stream);
    std::ostringstream buf;
    support::Error err;
    // The branches are exclusive: an entry with several keys set runs only the first one in this
    // order, so a cleanup entry that also has a format key is only cleaned up.
    if (t.Cleanup) {
      if (step) step->NewSubstep("Cleaning up document");
      err = transform::CleanupFromReader(ctx, in, schemaPath, buf, yamlOut);
    } else if (t.RemoveUnused) {
      if (step) step->NewSubstep("Removing unused nodes");
      err = transform::RemoveUnusedFromReader(ctx, in, schemaPath, buf, yamlOut);
    } else if (t.FilterOperations) {
      const std::vector<std::string> ops = t.FilterOperations->ParseOperations();
      // Listed operations are kept by default. An `Include` value, even false, takes precedence
      // over `Exclude`; without it, `Exclude` set to true drops the listed operations.
      // retryWithMinimumViableSpec uses that last form.
      bool include = true;
      if (t.FilterOperations->Include) {
        include = *t.FilterOperations->Include;
      } else if (t.FilterOperations->Exclude && *t.FilterOperations->Exclude) {
        include = false;
      }
      if (step) step->NewSubstep(support::Sprintf("Filtering %s %d operations", include ? "down to" : "out", ops.size()));
      err = transform::FilterOperationsFromReader(ctx, in, schemaPath, ops, include, buf, yamlOut);
    } else if (t.Format) {
      if (step) step->NewSubstep("Formatting document");
      err = transform::FormatFromReader(ctx, in, schemaPath, buf, yamlOut);
    } else if (t.Normalize) {
      if (step) step->NewSubstep("Normalizing document");
      err = transform::NormalizeFromReader(ctx, in, schemaPath, t.Normalize->PrefixItems.value_or(false), buf, yamlOut);
    } else if (t.JQSymbolicExecution) {
      if (step) step->NewSubstep("Applying JQ symbolic execution");
      err = transform::JQSymbolicExecutionFromReader(ctx, in, schemaPath, yamlOut, buf);
    } else {
      continue;  // an entry without a known key changes nothing (the workflow's validation refuses it)
    }
    if (err) return std::unexpected(err);
    stream = std::move(buf).str();
  }
  // Written once, after the last transformation. If no entry applied, the file holds the input's
  // bytes unchanged.
  if (support::Error err = WriteNewFile(out, stream)) return std::unexpected(err);
  if (step) step->Succeed();
  return out;
}

// ---- Swagger 2.0 -------------------------------------------------------------------------------

support::Result<std::string> maybeConvertSwagger(const support::Context& ctx, std::string_view tempDir,
                                                 const WorkflowStepPtr& parentStep, std::string_view path) {
  const log::Logger logger = log::From(ctx);
  auto swagger = schemas::IsSwaggerDocument(ctx, path);
  // A failed check is not fatal: the run goes on with the original document. Once a document is
  // known to be Swagger 2.0, however, a failed conversion ends the step with an error.
  if (!swagger) {
    logger.Warnf("failed to check if document is Swagger: %s", swagger.error().Message());
    return std::string(path);
  }
  if (!*swagger) return std::string(path);
  WorkflowStepPtr step = parentStep ? parentStep->NewSubstep("Converting Swagger 2.0 to OpenAPI 3.0") : nullptr;
  logger.Info("Detected Swagger 2.0 document, automatically converting to OpenAPI 3.0...");
  // Errors after the step was opened leave through here, so the step is marked as failed before
  // the error is returned.
  auto failWith = [&](support::Error err) -> support::Result<std::string> {
    if (step) step->Fail();
    return std::unexpected(std::move(err));
  };
  const std::string converted = getTempConvertedPath(tempDir, path);
  if (support::Error err = fs::OS().MkdirAll(fs::Dir(converted), 0777)) {
    return failWith(support::Errorf("failed to create temp directory: %w", err));
  }
  std::ostringstream out;
  if (support::Error err = transform::ConvertSwagger(ctx, path, out)) {
    return failWith(support::Errorf("failed to convert Swagger to OpenAPI: %w", err));
  }
  std::string text = std::move(out).str();
  // The extension of the input decides, not its content: for "api.json" the converted YAML is
  // parsed and rendered as JSON, so that the text fits the ".json" name of the converted file.
  if (!utils::HasYAMLExt(path)) {
    // The conversion speaks YAML; a JSON document stays JSON.
    auto tree = support::yaml::Parse(text);
    if (!tree) return failWith(support::Errorf("failed to convert Swagger to OpenAPI: %w", tree.error()));
    auto json = schemas::RenderDocument(*tree, converted, true, false);
    if (!json) return failWith(support::Errorf("failed to convert Swagger to OpenAPI: %w", json.error()));
    text = std::move(*json);
  }
  if (support::Error err = WriteNewFile(converted, text)) {
    return failWith(support::Errorf("failed to create converted file: %w", err));
  }
  if (step) step->Succeed();
  return converted;
}

// ---- single-line documents ---------------------------------------------------------------------

Reformatted maybeReformatDocument(const support::Context& ctx, std::string_view tempDir, std::string_view path,
                                  const WorkflowStepPtr& parentStep) {
  const log::Logger logger = log::From(ctx);
  auto content = fs::ReadRegularFile(fs::OS(), path);
  if (!content) {
    logger.Warnf("Failed to read document: %v", content.error().Message());
    // The original path is returned along with the error, so the caller still has a document to
    // continue with and can decide how serious the failure is.
    return {std::string(path), false, content.error()};
  }
  // A single newline anywhere, even just at the end, makes the document count as multi-line and
  // leaves it untouched. An empty file has none and goes on to be formatted.
  if (content->find('\n') != std::string::npos) return {std::string(path), false, {}};
  WorkflowStepPtr step = parentStep ? parentStep->NewSubstep("Reformatting Single-Line Document") : nullptr;
  auto failed = [&](support::Error err) {
    logger.Warnf("Failed to reformat document: %v", err.Message());
    if (step) step->Fail();
    return Reformatted{std::string(path), false, err};
  };
  // Tested on the content, not the extension: {"a":1} is valid JSON and stays JSON, while {a: 1}
  // is not and is rendered as YAML. The new file keeps the extension of `path` in both cases.
  const bool isJSON = nlohmann::json::accept(*content);
  auto rendered = schemas::Format(ctx, path, !isJSON);
  if (!rendered) return failed(support::Errorf("failed to format document: %w", rendered.error()));
  if (support::Error err = fs::OS().MkdirAll(tempDir, 0777)) return failed(support::Errorf("failed to create temp dir: %w", err));
  const std::string ext = pathExtension(path);
  std::string target;
  support::Error err;
  // Only a name that is already taken leads to another try; success or a different error ends the
  // loop. After 100 taken names `err` still holds the last failure and is reported below.
  for (int attempt = 0; attempt < 100; ++attempt) {
    target = fs::Join(tempDir, "reformatted" + randomLetters(10) + ext);
    err = WriteNewFile(target, *rendered);
    if (!err || !support::Is(err, fs::ErrExist)) break;
  }
  if (err) return failed(support::Errorf("failed to write reformatted content: %w", err));
  if (step) step->Succeed();
  logger.Infof("Document reformatted and saved to: %s", target);
  return {target, true, {}};
}

// ---- quick-start retry -------------------------------------------------------------------------

std::vector<std::string> groupInvalidOperations(const std::vector<std::string>& operations) {
  std::vector<std::string> lines;
  // At most seven operations are shown. Nine give seven lines and an eighth that points to the
  // overlay file; exactly seven give no extra line.
  const std::size_t n = std::min<std::size_t>(operations.size(), 7);
  for (std::size_t i = 0; i < n; ++i) lines.push_back(charm::styles::MutedItalicStyle.Render("- " + operations[i]));
  if (operations.size() > 7) {
    lines.push_back(charm::styles::MutedItalicStyle.Render("- ... see .vantorel/vantorel-modifications-overlay.yaml"));
  }
  return lines;
}

// Narrows the source by one more transformation and runs it again. The changed workflow is saved
// to disk only when the new run succeeds; after a failed run the transformation remains in the
// workflow in memory.
Workflow::SourceOutcome Workflow::retryWithMinimumViableSpec(const support::Context& ctx,
                                                             const WorkflowStepPtr& parentStep,
                                                             const std::string& sourceID, const std::string& targetID,
                                                             const validation::ValidationResult& failed) {
  std::string language;
  // An unknown target is not an error here; the source is then run with an empty language.
  if (auto t = workflow.Targets.find(targetID); t != workflow.Targets.end()) language = t->second.Target;
  WorkflowStepPtr step = parentStep ? parentStep->NewSubstep("Retrying with minimum viable document") : nullptr;
  {
    // The two mutexes are taken one after the other, never together, and both are released before
    // RunSource is called.
    std::lock_guard lock(sourceMu);
    wf::Transformation t;
    // Known invalid operations are joined with commas and excluded, for example "getA,listB". When
    // none are named, the retry only removes unused nodes.
    if (!failed.InvalidOperations.empty()) {
      std::string ops;
      for (std::size_t i = 0; i < failed.InvalidOperations.size(); ++i) ops += (i ? "," : "") + failed.InvalidOperations[i];
      t.FilterOperations = wf::FilterOperationsOptions{.Operations = ops, .Include = std::nullopt, .Exclude = true};
    } else {
      t.RemoveUnused = true;
    }
    // Added at the end, so it works on the result of the transformations already configured. The
    // index operator would create an empty source for an unknown ID, so `sourceID` must name an
    // existing one.
    workflow.Sources[sourceID].Transformations.push_back(std::move(t));
    // The stored result, its place in the order and the in-flight record below must all go before
    // the new run. Otherwise RunSource could hand back the outcome of the failed run, since later
    // callers share it.
    SourceResults.erase(sourceID);
    sourceOrder.erase(std::remove(sourceOrder.begin(), sourceOrder.end(), sourceID), sourceOrder.end());
  }
  {
    std::lock_guard lock(sourceInflightMu);
    sourceInflight.erase(sourceID);
  }
  SourceOutcome out = RunSource(ctx, step, sourceID, targetID, language);
  if (out.Err) return {"", nullptr, support::Errorf("failed to re-run source: %w", out.Err)};
  if (support::Error err = wf::Save(ProjectDir, workflow)) return {"", nullptr, support::Errorf("failed to save workflow: %w", err)};
  return out;
}

// ---- telemetry texts ---------------------------------------------------------------------------

std::string maskURLSecrets(std::string_view text) {
  // The first group is the scheme with "://", the second everything up to whitespace, a quote or
  // an angle bracket. A quoted URL in YAML or JSON therefore ends before its closing quote. The
  // pattern is compiled once, on first use.
  static const RE2 url(R"(([A-Za-z][A-Za-z0-9+.\-]*://)([^\s"'<>]*))");
  std::string out;
  out.reserve(text.size());
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece scheme, rest;
  // Marks how far `text` has been copied. The matched pieces point into `text` itself, which is
  // why their pointers can be compared with it and used as copy limits.
  const char* last = text.data();
  while (RE2::FindAndConsume(&input, url, &scheme, &rest)) {
    out.append(last, scheme.data());
    out.append(scheme.data(), scheme.size());
    std::string r(rest.data(), rest.size());
    // User information: everything before the last "@" of the authority.
    const std::size_t authorityEnd = std::min(r.find_first_of("/?#"), r.size());
    // The search starts just before the end of the authority, so an "@" in the path is left alone:
    // "u:p@host/x@y" becomes "REDACTED@host/x@y". Taking the last "@" covers user information that
    // contains one itself. An empty authority gives no match.
    const std::size_t at = r.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string::npos && at < authorityEnd) r = "REDACTED@" + r.substr(at + 1);
    // Query values.
    const std::size_t q = r.find('?');
    if (q != std::string::npos) {
      const std::size_t hash = r.find('#', q);
      std::string query = r.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
      std::string masked;
      std::size_t start = 0;
      // The bound includes the query's length so that an empty last piece is kept: "a=1&" becomes
      // "a=REDACTED&".
      while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        std::string pair = query.substr(start, amp - start);
        const std::size_t eq = pair.find('=');
        // Cut at the first "=", so the whole value goes even if it contains another one: "c=x=y"
        // becomes "c=REDACTED".
        if (eq != std::string::npos) pair = pair.substr(0, eq + 1) + "REDACTED";
        // A `start` above zero means a piece came before, even an empty one, so "&a=1" keeps its
        // leading "&".
        if (!masked.empty() || start > 0) masked += start > 0 ? "&" : "";
        masked += pair;
        start = amp + 1;
      }
      r = r.substr(0, q + 1) + masked + (hash == std::string::npos ? "" : r.substr(hash));
    }
    out += r;
    last = rest.data() + rest.size();
  }
  // Copies what follows the last URL; a text without URLs is copied whole here.
  out.append(last, text.data() + text.size());
  return out;
}

}  // namespace cli::run
