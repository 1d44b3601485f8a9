/*
 * Turns a named source of the workflow into one document on disk that targets can be generated
 * from. RunSource enters runSource, which lets one caller do the work while others asking for the
 * same source wait for its outcome; runSourceInner then resolves referenced sources by calling
 * back into runSource, and obtains, overlays, converts, transforms, writes, lints, diagnoses and
 * uploads the document. Outcomes are collected in SourceResults and sourceOrder, guarded by
 * sourceMu, while sourceInflight has a mutex of its own. printSourceSuccessMessage reads the
 * collected results and prints where their reports are.
 */
#include "cli/internal/run/source.h"

#include <algorithm>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/workflow.h"
#include "cli/internal/schemas/schemas.h"
#include "cli/internal/utils/utils.h"
#include "core/auth/session.h"
#include "core/openapi/openapi.h"
#include "core/suggestions/diagnose.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/task/task_group.h"
#include "versioning/version_report.h"

namespace cli::run {

namespace wf = ::config::workflow;
namespace fs = support::fs;
using workflowTracking::WorkflowStepPtr;

namespace {

// The separator goes between parts, so an empty list gives an empty string and a single part comes
// back unchanged. A cycle {"a", "b", "a"} joined with " -> " reads "a -> b -> a".
std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

// Returns the extension with its dot. A dot before the last separator belongs to a directory: in
// "api.v1/spec" the dot is at 3 and the slash at 6, so the result is empty. Both kinds of slash
// count, whatever the platform.
std::string pathExtension(std::string_view path) {
  const std::size_t sep = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return {};
  return std::string(path.substr(dot));
}

// A configured output decides alone: if it has no extension the result is ".yaml", even when the
// input is a .json file. The first input is consulted when no output is set.
std::string sourceOutputExtension(const wf::Source& s) {
  std::string ext = s.Output ? pathExtension(*s.Output) : (s.Inputs.empty() ? std::string() : pathExtension(s.Inputs[0].Location.Resolve()));
  return ext.empty() ? ".yaml" : ext;
}

// Source references are not counted. runSourceInner calls this after it has replaced them by the
// paths of their finished documents, so a reference to a source with remote inputs counts as local
// here.
bool workflowSourceHasRemoteInputs(const wf::Source& source) {
  return std::any_of(source.Inputs.begin(), source.Inputs.end(),
                     [](const wf::Document& d) { return d.IsRemote() || d.IsVantorelRegistry(); });
}

// Remote and registry inputs pass unchecked, because their path is that of a downloaded copy and
// not one the user named. A local path has to be a regular file, which rules out directories, for
// instance.
support::Error checkLocalInput(const wf::Document& input, std::string_view path) {
  if (input.IsRemote() || input.IsVantorelRegistry()) return {};
  return fs::CheckRegularFile(fs::OS(), path);
}

// The extension is carried over because later steps tell YAML from JSON by it. The random letters
// keep sources that share a directory from writing to the same name.
std::string getTempApplyPath(std::string_view dir, std::string_view path) {
  return fs::Join(dir, "applied_" + randomLetters(10) + pathExtension(path));
}

std::string getTempConvertedPath(std::string_view dir, std::string_view path) {
  return fs::Join(dir, "converted_" + randomLetters(10) + pathExtension(path));
}

// Empty and absolute paths come back unchanged, as does everything when no project directory is
// set. With ProjectDir "/p", "./api/a.yaml" becomes "/p/api/a.yaml"; cleaning matters because
// paths are compared as strings later on.
std::string Workflow::ProjectPath(std::string_view path) const {
  if (path.empty() || path.front() == '/' || ProjectDir.empty()) return std::string(path);
  return fs::Clean(fs::Join(ProjectDir, path));
}

// ext has to bring its own dot, as pathExtension returns it; none is added here.
std::string Workflow::tempName(std::string_view prefix, std::string_view ext) const {
  return fs::Join(TempDir(), std::string(prefix) + randomLetters(10) + std::string(ext));
}

// An output set by the user is taken relative to the project. Otherwise the file model proposes a
// location, and one inside its temporary directory is moved into the runner's.
support::Result<std::string> Workflow::outputLocation(const wf::Source& source) const {
  if (source.Output) return ProjectPath(wf::SanitizeFilePath(*source.Output));
  auto loc = source.GetOutputLocation();
  if (!loc) return loc;
  // Names in the temporary directory the file model found from the current directory move to
  // the runner's own.
  const std::string found = wf::GetTempDir();
  // With found "/x/temp", "/x/temp/a.yaml" becomes "a.yaml" under TempDir(); the + 1 drops the
  // slash. The test for an empty found is needed because the prefix would then be "/" and match
  // every absolute path.
  if (!found.empty() && loc->starts_with(found + "/")) return fs::Join(TempDir(), loc->substr(found.size() + 1));
  return ProjectPath(*loc);
}

// Puts the finished document at its output location, converting between YAML and JSON when the
// extensions call for it.
support::Error writeToOutputLocation(const support::Context& ctx, std::string_view documentPath,
                                     std::string_view outputLocation) {
  // Several branches of runSourceInner set the output path to the document itself, which makes
  // this step do nothing for them.
  if (documentPath == outputLocation) return {};
  fs::FS& files = fs::OS();
  if (support::Error err = files.MkdirAll(fs::Dir(outputLocation), 0777)) return err;
  const bool docYAML = utils::HasYAMLExt(documentPath);
  const bool outYAML = utils::HasYAMLExt(outputLocation);
  // In the same format the bytes are copied as they are, so comments, key order and layout
  // survive. A .yaml document with a .json output takes the rendering path below instead. An
  // extension that is not YAML counts as JSON.
  if (docYAML == outYAML) {
    auto bytes = fs::ReadRegularFile(files, documentPath);
    if (!bytes) return bytes.error();
    // The atomic write means that a reader of the output finds either the old content or the new,
    // not a half-written file.
    return files.WriteFileAtomic(outputLocation, *bytes, 0666);
  }
  auto rendered = schemas::Format(ctx, documentPath, outYAML);
  if (!rendered) return support::Errorf("failed to format document: %w", rendered.error());
  return files.WriteFileAtomic(outputLocation, *rendered, 0644);
}

// Entry point for callers outside the recursion: the empty chain says that no other source is
// waiting for this one.
Workflow::SourceOutcome Workflow::RunSource(const support::Context& ctx, const WorkflowStepPtr& parentStep,
                                            const std::string& sourceID, const std::string& targetID,
                                            const std::string& targetLanguage) {
  return runSource(ctx, parentStep, sourceID, targetID, targetLanguage, {});
}

// Makes sure that targets sharing a source do not process it side by side. A stored result with an
// output path is returned at once; otherwise the first caller registers a record and does the
// work, and later callers wait on that record. chain lists the sources whose references led here,
// outermost first.
Workflow::SourceOutcome Workflow::runSource(const support::Context& ctx, const WorkflowStepPtr& parentStep,
                                            const std::string& sourceID, const std::string& targetID,
                                            const std::string& targetLanguage, const std::vector<std::string>& chain) {
  {
    std::lock_guard lock(sourceMu);
    auto it = SourceResults.find(sourceID);
    if (it != SourceResults.end() && it->second && !it->second->OutputPath.empty()) {
      return {it->second->OutputPath, it->second, {}};
    }
  }
  std::shared_ptr<::cli::run::sourceInflight> record;
  {
    // Lookup and insertion happen under one lock. If it were released in between, two callers
    // could both find no record and both process the source.
    std::unique_lock lock(sourceInflightMu);
    auto it = sourceInflight.find(sourceID);
    if (it != sourceInflight.end()) {
      std::shared_ptr<::cli::run::sourceInflight> running = it->second;
      // Released before waiting, since the source being waited for may have references of its own,
      // and resolving them needs this mutex. Waiting with the lock held would block both sides.
      lock.unlock();
      running->done.wait();
      if (running->err) return {"", nullptr, running->err};
      return {running->path, running->result, {}};
    }
    record = std::make_shared<::cli::run::sourceInflight>();
    sourceInflight[sourceID] = record;
  }
  SourceOutcome out;
  // Exceptions become errors here so that the code below is reached. If one escaped, the promise
  // would stay unfulfilled and the callers waiting on this record would hang.
  try {
    out = runSourceInner(ctx, parentStep, sourceID, targetID, targetLanguage, chain);
  } catch (const std::exception& e) {
    out = {"", nullptr, support::Errorf("source %s failed: %s", sourceID, e.what())};
  } catch (...) {
    out = {"", nullptr, support::Errorf("source %s failed", sourceID)};
  }
  // The three fields have to be filled before set_value: waiters read them without a lock as soon
  // as the wait returns, and nothing writes to them afterwards.
  record->path = out.Path;
  record->result = out.Result;
  record->err = out.Err;
  record->finished.set_value();
  return out;
}

// Does the work for one source. The numbered steps depend on their order, because each one takes
// over document, the path of the current version, and may replace it. From the point where finish
// is defined, every return goes through it.
Workflow::SourceOutcome Workflow::runSourceInner(const support::Context& ctx, const WorkflowStepPtr& parentStep,
                                                 const std::string& sourceID, const std::string& targetID,
                                                 const std::string& targetLanguage,
                                                 const std::vector<std::string>& chain) {
  const log::Logger logger = log::From(ctx);
  // 1. A copy: the workflow's own configuration stays as loaded.
  wf::Source source;
  {
    // The lock covers just the copy. From here on inputs are rewritten in the copy, so a later
    // save of the workflow still has the paths the user wrote.
    std::lock_guard lock(sourceMu);
    auto it = workflow.Sources.find(sourceID);
    if (it == workflow.Sources.end()) return {"", nullptr, support::Errorf("source '%s' not found", sourceID)};
    source = it->second;
  }
  // Local inputs are named against the project directory, so nothing below depends on the
  // process's current directory.
  for (wf::Document& in : source.Inputs) {
    if (in.IsSourceRef() || in.IsVantorelRegistry()) continue;
    const std::string loc = wf::SanitizeFilePath(in.Location.Resolve());
    if (loc.empty() || loc.front() == '/' || loc.find("://") != std::string::npos) continue;
    const std::string abs = ProjectPath(loc);
    // Rewritten when the file exists in the project; otherwise the location stays as written for
    // the later steps to deal with. With ProjectDir "/p", "api/a.yaml" becomes "/p/api/a.yaml".
    if (fs::OS().Exists(abs)) in.Location = wf::LocationString(abs);
  }

  // 2. Referenced sources, all at once.
  std::vector<std::size_t> refs;
  // The references are checked in a pass of their own, so an unknown name or a cycle is reported
  // before any task has been started.
  for (std::size_t i = 0; i < source.Inputs.size(); ++i) {
    if (!source.Inputs[i].IsSourceRef()) continue;
    const std::string name = source.Inputs[i].SourceRefName();
    if (!workflow.Sources.contains(name)) {
      return {"", nullptr, support::Errorf("source %q references unknown source %q", sourceID, name)};
    }
    std::vector<std::string> path = chain;
    // The source itself is added before the search, which also catches a source that refers to
    // itself. If a refers to b and b back to a, b is run with chain {a}, its path is {a, b}, and
    // the error reads "a -> b -> a". Without the check, b would go on to wait for a, which is
    // itself waiting for b.
    path.push_back(sourceID);
    if (std::find(path.begin(), path.end(), name) != path.end()) {
      path.push_back(name);
      return {"", nullptr, support::Errorf("circular source reference: %s", Join(path, " -> "))};
    }
    refs.push_back(i);
  }
  if (!refs.empty()) {
    std::vector<std::string> next = chain;
    next.push_back(sourceID);
    support::task::TaskGroup group(ctx);
    for (std::size_t i : refs) {
      // Each task writes to its own input, and the vector is not resized while tasks run, so the
      // pointers stay valid and no lock is needed.
      wf::Document* input = &source.Inputs[i];
      const std::string name = input->SourceRefName();
      // The references captured here remain valid because Wait() is reached before this function
      // returns. The chain is copied into each task.
      group.Go([this, input, name, next, &parentStep, &targetID, &targetLanguage](const support::Context& c) {
        // The caller's parentStep is passed on, so a referenced source appears beside this one in
        // the step tree and not beneath it.
        SourceOutcome ref = runSource(c, parentStep, name, targetID, targetLanguage, next);
        if (ref.Err) return support::Errorf("failed to resolve source ref %q: %w", name, ref.Err);
        // From here on the reference is an ordinary local input, and the steps below need no
        // special case for it.
        input->Location = wf::LocationString(ref.Path);
        return support::Error();
      });
    }
    if (support::Error err = group.Wait()) return {"", nullptr, err};
  }

  // 3–5.
  WorkflowStepPtr step = parentStep ? parentStep->NewSubstep("Source: " + sourceID) : nullptr;
  const bool hasRemote = workflowSourceHasRemoteInputs(source);
  auto result = std::make_shared<SourceResult>();
  result->Source = sourceID;

  // Publishes the result and reports completion, for failures as well. The callback runs after the
  // lock is released, so it may itself call something that takes sourceMu. Errors returned
  // earlier, such as an unknown source or a cycle, leave no entry.
  auto finish = [&](SourceOutcome out) {
    {
      std::lock_guard lock(sourceMu);
      SourceResults[sourceID] = result;
      sourceOrder.push_back(sourceID);
    }
    (void)OnSourceResult(*result, "Completed");
    return out;
  };
  // The path is empty, but the result goes along with whatever the steps so far have stored in it.
  auto fail = [&](support::Error err) { return finish({"", result, std::move(err)}); };

  // 6–9.
  (void)OnSourceResult(*result, "Fetching spec");
  const std::string rulesetName = source.Ruleset && !source.Ruleset->empty() ? *source.Ruleset : "vantorel-generation";
  logger.Infof("Running Source %s...", sourceID);
  auto output = outputLocation(source);
  if (!output) return fail(output.error());
  std::string outputPath = *output;

  const schemas::ResolveOptions resolve{.TempDir = TempDir(), .Download = DownloadSettings};
  const bool transformsOrOverlays = !source.Overlays.empty() || !source.Transformations.empty();

  // 10. The document.
  std::string document;
  // The user's own file and the reformatted copy that stands for it: the lint and the targets
  // read the user's file, so that what they report names that file and its lines, not the
  // copy's (the copy stays the output location).
  std::pair<std::string, std::string> asWritten;
  bool skip = false;
  // An override replaces fetching and merging, and skip then leaves out overlays, Swagger
  // conversion and transformations as well. Lint, diagnosis and upload still apply to the file.
  if (!SourceLocation.empty()) {
    if (step) step->NewSubstep("Using Source Location Override");
    document = ProjectPath(SourceLocation);
    skip = true;
  } else if (FrozenWorkflowLock && hasRemote) {
    // With a frozen lock the document of a source with remote inputs is supplied by FrozenSource
    // and not fetched from the inputs. Overlays and transformations are not applied on top of it.
    // Sources with local inputs alone take the normal branches.
    auto frozen = FrozenSource{.workflow = this, .parentStep = step, .sourceID = sourceID}.Do(ctx, "");
    if (!frozen) return fail(frozen.error());
    document = *frozen;
    skip = true;
  } else if (source.Inputs.size() == 1) {
    const wf::Document& input = source.Inputs[0];
    // The output path is handed over when the resolved document is already the final one. If
    // overlays or transformations follow, an empty path is passed, as the output is then produced
    // by the write further down.
    auto resolved = schemas::ResolveDocument(ctx, input, transformsOrOverlays ? "" : outputPath, step, resolve);
    if (!resolved) return fail(resolved.error());
    if (support::Error err = checkLocalInput(input, *resolved)) return fail(err);
    document = *resolved;
    if (!transformsOrOverlays) {
      // The downloaded registry document serves as the output in place, so the write step finds
      // equal paths and copies nothing.
      if (input.IsVantorelRegistry()) outputPath = document;
      Reformatted r = maybeReformatDocument(ctx, TempDir(), document, step);
      // A failed reformat is not an error for the source: the document goes on as it was. After a
      // change, document and output path both name the copy, and the pair remembers which user
      // file it came from.
      if (!r.Err && r.Changed) {
        asWritten = {document, r.Path};
        document = r.Path;
        outputPath = r.Path;
      }
    }
    result->MergeResult.InputSchemaLocation = {document};
  } else {
    auto [merged, err] = Merge{.workflow = this, .parentStep = step, .source = source}.Do(ctx, "");
    // Stored before the error is tested, so a failed merge still leaves its details in the result.
    // The overlay step below does the same.
    result->MergeResult = merged;
    if (err) return fail(err);
    document = merged.Location;
  }

  // 11.
  auto input = fs::ReadRegularFile(fs::OS(), document);
  if (!input) return fail(input.error());
  result->InputSpec = std::move(*input);

  // 12–14.
  if (!source.Overlays.empty() && !skip) {
    (void)OnSourceResult(*result, "Overlaying");
    auto [overlaid, err] = Overlay{.workflow = this, .parentStep = step, .source = source}.Do(ctx, document);
    result->OverlayResult = overlaid;
    if (err) return fail(err);
    document = overlaid.Location;
  }
  if (!skip) {
    // Placed between the two: overlays see the document in its original form, while
    // transformations get the converted one.
    auto converted = maybeConvertSwagger(ctx, TempDir(), step, document);
    if (!converted) return fail(converted.error());
    document = *converted;
  }
  if (!source.Transformations.empty() && !skip) {
    (void)OnSourceResult(*result, "Transforming");
    auto transformed = Transform{.workflow = this, .parentStep = step, .source = source}.Do(ctx, document);
    if (!transformed) return fail(transformed.error());
    document = *transformed;
  }

  // 15–16.
  if (!FrozenWorkflowLock) {
    if (support::Error err = writeToOutputLocation(ctx, document, outputPath)) {
      return fail(support::Errorf("failed to write to output location: %w %s", err, outputPath));
    }
  }
  result->OutputPath = outputPath;

  // Say "/p/api/a.yaml" was reformatted into a copy: if document is still that copy, lint reads
  // the user's file. If Swagger conversion has since produced another file, the user's file no
  // longer matches in content and the current document is linted.
  const std::string linted = !asWritten.first.empty() && document == asWritten.second ? asWritten.first : document;

  // 17. Lint; a failure is returned once diagnosis and snapshot have run.
  support::Error lintErr;
  if (!SkipLinting) {
    (void)OnSourceResult(*result, "Linting");
    auto [lint, err] = validateDocument(ctx, step, sourceID, linted, rulesetName, ProjectDir, targetLanguage);
    result->LintResult = lint;
    // Held back and not returned, since diagnosis and upload still have to run and the upload is
    // told about the failure.
    if (err) lintErr = NewLintingError(err, linted);
  }

  // 18. Diagnosis of the document's operations (naming and tagging suggestions); a failure is
  // returned after the snapshot unless a lint failure is.
  support::Error diagErr;
  {
    WorkflowStepPtr diag = step ? step->NewSubstep("Diagnosing OpenAPI") : nullptr;
    auto diagnosis = core::suggestions::DiagnoseDocument(ctx, document);
    if (diagnosis) {
      result->Diagnosis = std::move(*diagnosis);
      if (diag) diag->Succeed();
    } else {
      diagErr = diagnosis.error();
      if (diag) diag->Fail();
    }
  }

  // 19–20.
  (void)OnSourceResult(*result, "Uploading spec");
  // A document that fails lint is still uploaded if it can be recognised as OpenAPI. The error is
  // passed along because it affects the tags: the branch and flag tags are then withheld.
  if (!SkipSnapshot && (!lintErr || validation::LooksLikeAnOpenAPISpec(document))) {
    if (support::Error err = snapshotSource(ctx, step, sourceID, source, *result, lintErr)) {
      // A registry problem must not stop generation, so it ends as a warning and the source goes
      // on.
      logger.Warnf("failed to snapshot source: %s", err.Message());
    }
  }

  // 21.
  if (lintErr) return finish({"", result, lintErr});
  if (diagErr) return finish({"", result, diagErr});

  // 23. Change report against the previous lock file's revision for the target.
  if (lockfileOld && !SkipChangeReport && lockfileOld->Targets.contains(targetID) &&
      !core::auth::IsTelemetryDisabled(ctx)) {
    // The condition above has checked that the target exists in the old lock file, so at() cannot
    // throw. A target generated for the first time has no earlier revision and gets no report.
    ChangesOutcome changes = computeChanges(ctx, step, document, lockfileOld->Targets.at(targetID));
    if (changes.Err) logger.Warnf("failed to compute OpenAPI changes: %s", changes.Err.Message());
    // May be null after a failure, which is treated below like a comparison that was not made.
    result->ChangeReport = changes.Report;
    result->oldSpecPath = changes.PriorPath;
    result->newSpecPath = document;
  }

  // 24.
  if (!result->ChangeReport) {
    (void)versioning::AddVersionReport(versioning::VersionReport{.Key = "openapi_change_summary", .Priority = 5, .MustGenerate = true});
  }

  // 25.
  if (step) step->SucceedWorkflow();
  // Targets get the linted path, so messages from generation point at the user's own file where
  // lint did too.
  return finish({linted, result, {}});
}

// Lints one document and records it under its path, so that sources leading to the same file do
// not repeat the work.
std::pair<validation::ValidationResultPtr, support::Error> Workflow::validateDocument(
    const support::Context& ctx, const WorkflowStepPtr& parentStep, const std::string& sourceID,
    const std::string& documentPath, const std::string& defaultRuleset, const std::string& projectDir,
    const std::string& targetLanguage) {
  WorkflowStepPtr step = parentStep ? parentStep->NewSubstep("Validating Document") : nullptr;
  {
    // The lock is held for the lookup and again for the entry below, but not during validation,
    // which may be slow and would hold up the other sources.
    std::lock_guard lock(sourceMu);
    if (std::find(validatedDocuments.begin(), validatedDocuments.end(), documentPath) != validatedDocuments.end()) {
      if (step) step->Skip("already validated");
      // Neither a result nor an error: a caller has to expect a null result, as
      // printSourceSuccessMessage does.
      return {nullptr, {}};
    }
  }
  // Passed by address, so it has to outlive the call; a local of this function does.
  const validation::OutputLimits limits{.MaxErrors = 1000, .MaxWarnings = 1000};
  auto [result, err] = validation::ValidateOpenAPI(ctx, validation::ValidateOpenAPIArgs{
                                                            .Source = sourceID,
                                                            .SchemaPath = documentPath,
                                                            .Header = "",
                                                            .Limits = &limits,
                                                            .Token = "",
                                                            .Ruleset = defaultRuleset,
                                                            .WorkingDir = projectDir,
                                                            .ParseValidOperations = FromQuickstart,
                                                            .SkipReport = SkipGenerateLintReport,
                                                            .Target = targetLanguage,
                                                        });
  {
    std::lock_guard lock(sourceMu);
    validatedDocuments.push_back(documentPath);
  }
  if (step) {
    if (err) {
      step->FailWorkflow();
    } else {
      step->SucceedWorkflow();
    }
  }
  return {result, err};
}

void Workflow::printSourceSuccessMessage(const support::Context& ctx) const {
  namespace styles = charm::styles;
  const log::Logger logger = log::From(ctx);
  std::vector<std::string> order;
  std::map<std::string, std::shared_ptr<SourceResult>> results;
  {
    // Copies are taken so that printing happens without the lock. The results are shared pointers,
    // which makes the copy cheap.
    std::lock_guard lock(sourceMu);
    order = sourceOrder;
    results = SourceResults;
  }
  if (results.empty()) return;
  logger.Print("\n");
  const support::term::Style success = styles::SuccessStyle;
  // The map is sorted by name, so sourceOrder supplies the order of completion. A referenced
  // source finishes before the one that uses it and is therefore listed first.
  for (const std::string& name : order) {
    auto it = results.find(name);
    if (it == results.end() || !it->second) continue;
    const SourceResult& r = *it->second;
    const std::string heading = success.Render("Source `" + name + "` Compiled Successfully");
    std::vector<std::string> lines;
    auto add = [&](const reports::ReportResult& report) {
      const std::string& where = report.Location();
      // A report with neither a URL nor a file has nothing to show and gets no line; the heading
      // is printed all the same.
      if (where.empty()) return;
      std::string label = "Report";
      if (report.Type == reports::kTypeChanges) label = "API Change report";
      if (report.Type == reports::kTypeLinting) label = "Lint report";
      lines.push_back(success.Render("└─" + label + ": ") + styles::MutedItalicStyle.Render(where));
    };
    if (r.LintResult && r.LintResult->Report) add(*r.LintResult->Report);
    if (r.ChangeReport) add(*r.ChangeReport);
    logger.Print(heading + "\n" + Join(lines, "\n") + "\n" + "\n");
  }
}

}  // namespace cli::run
