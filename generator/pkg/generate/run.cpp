/*
 * Runs one generation of one target from a document's text to written files, saved configuration
 * and an updated lock file. Generate wraps the run with tracing and usage recording, and
 * generateRun takes the steps in order: load and validate, generate the SDK, mock server, cleanup,
 * patches, compile, save. The SDK step goes through genSDK, startGenerate and generate, which
 * builds the AST, picks the new version and renders. The steps work on shared members such as the
 * subsystem's configuration, the lock file and releasableDocument, so their order matters. Errors
 * come back as values, and an exception thrown inside generate is turned into one.
 */
#include <chrono>

#include "generator/internal/env/env.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/format/format.h"
#include "generator/internal/instrument/instrument.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/generator.h"
#include "support/task/panic.h"
#include "support/text/strings.h"
#include "versioning/version_report.h"

namespace generator::generate {

namespace lf = config::lockfile;

namespace {

// The targets whose scripts read the document model itself (`AST.OpenAPIDocument`): the
// collection target walks the document's own paths.
bool ScriptsReadDocument(std::string_view target) { return target == "postman"; }

// The cast truncates towards zero, so 1.9 ms is logged as "1ms" and anything shorter than a
// millisecond as "0ms".
std::string Elapsed(std::chrono::steady_clock::time_point start) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return support::Sprintf("%dms", ms);
}

}  // namespace

// Returns the errors of generateRun unchanged; an empty list means success. Tracing and usage
// recording sit around the run, so they also happen when it stops early.
Errors Generator::Generate(const support::Context& parent, std::string_view schema, std::string_view schemaPath,
                           bool isRemote, std::string_view targetName, std::string_view dir, bool compile) {
  // Verbose runs with a tracer export their spans to standard output (or to the exporter
  // OTEL_TRACES_EXPORTER names); a set-up failure only means no tracing.
  std::function<void(const support::Context&)> shutdownTracing;
  if (tracer && verboseOutput) {
    auto shutdown = instrument::SetupOTelSDK(parent, instrument::ExporterFromEnvironment("stdout"));
    if (shutdown) shutdownTracing = std::move(*shutdown);
  }
  // Filled by reference during the run. After an early return it holds only what was gathered up
  // to that point, and it is recorded in that state.
  AnalyticsData analytics;
  Errors errs;
  {
    // The inner block ends the span before the tracing shutdown below, so the span is finished by
    // the time the exporter is closed.
    instrument::ScopedSpan span(tracer.get(), "Generator.Generate");
    errs = generateRun(parent, schema, schemaPath, isRemote, targetName, dir, compile, analytics);
  }
  recordUsage(logging::WithLogger(parent, log), "generate", errs, analytics);
  if (shutdownTracing) shutdownTracing(parent);
  return errs;
}

// Runs the steps in order and returns at the first failure, with two exceptions: merge conflicts
// and final compile errors are held back so that the configuration and lock file are still saved.
Errors Generator::generateRun(const support::Context& parent, std::string_view schema, std::string_view schemaPath,
                              bool isRemote, std::string_view targetName, std::string_view dir, bool compile,
                              AnalyticsData& analytics) {
  // The callback keeps the address of the member, not its present value, so a warning goes into
  // whichever result is set when it arrives. While there is none, the callback drops the warning.
  ValidationResultPtr* resultSlot = &result;
  warningLogger = std::make_shared<logging::WarningLogger>(
      validationOnly,
      [resultSlot](const support::Error& err) {
        if (*resultSlot && support::As<errors::ValidationError>(err)) (*resultSlot)->Insert(err);
      },
      !warningLoggerDisabled);
  // From here on the steps get this context rather than parent, as it carries both the logger and
  // the warning logger.
  support::Context ctx = logging::WithWarningLogger(logging::WithLogger(parent, log), warningLogger);

  KeepLargeAllocationsMapped();
  MemoryMark("start");
  documentBytes = schema.size();
  if (support::Error err = Init(ctx, targetName, dir)) return {err};

  ValidateStep loaded = loadAndValidateDocument(ctx, schema, schemaPath, isRemote, analytics);
  if (!loaded.Errs.empty()) return loaded.Errs;
  // A load without errors can still ask for no generation. That is a success, so the list is empty
  // and nothing below runs.
  if (!loaded.RunGenerator) return {};
  // The lint run's threads leave their freed memory in arenas of their own.
  ReturnFreedMemory();
  MemoryMark("validated");

  generateResults results;
  std::string configChecksum;
  // Lets generate free the document early, which it could not do through its const reference. The
  // pointer refers to a local of this function, so it is cleared on the failure path as well as on
  // success.
  releasableDocument = &loaded.Doc;
  if (support::Error err = withStep(ctx, StepGenSDK, [&](const support::Context& c) -> support::Error {
        auto out = genSDK(c, loaded.Doc, analytics, configChecksum);
        if (!out) return out.error();
        results = std::move(*out);
        return {};
      })) {
    releasableDocument = nullptr;
    return {err};
  }
  releasableDocument = nullptr;

  std::shared_ptr<Generator> mockServer;
  if (results.generateMockServer) {
    // A step can return a single error, so the full list is kept outside the lambda. With three
    // mock server errors the step reports the first and the caller still gets all three.
    Errors mockErrors;
    support::Error err = withStep(ctx, StepGenMockServer, [&](const support::Context& c) -> support::Error {
      if (!services.MockServer) return support::New("mock server generation is not available");
      // Reads the document after the SDK step, which is why generate keeps it in memory when
      // generateMockServer is set.
      auto outcome = services.MockServer->Generate(c, *this, loaded.Doc);
      mockServerRegenerated = outcome.Regenerated;
      if (!outcome.Errors.empty()) {
        mockErrors = outcome.Errors;
        return outcome.Errors.front();
      }
      mockServer = outcome.Clone;
      if (mockServer) mockServerSubDir = mockServer->outSubDir;
      // The entry is gone from this generator's configuration before saveConfig and the lock file
      // update run.
      subsystem->Config->Languages.erase("mockserver");
      return {};
    });
    // Tested before err, which is set as well in this case but holds only the first error of the
    // list.
    if (!mockErrors.empty()) return mockErrors;
    if (err) return {err};
    if (mockServer) absorbVirtualFiles(*mockServer);
  }

  // A merge conflict, from here or from handlePatches below, does not end the run. It skips the
  // patching and compiling still to come, and is handed to updateLockFile once the configuration
  // is saved.
  support::Error conflicts;
  if (support::Error err = applyImplicitPatchFiles(ctx)) {
    if (!support::As<merge::ConflictsError>(err)) return {err};
    conflicts = err;
  }

  Errors cleanupErrors;
  if (support::Error err = withStep(ctx, StepCleanup, [&](const support::Context& c) -> support::Error {
        cleanupErrors = cleanOrphanedFiles(c);
        return cleanupErrors.empty() ? support::Error() : cleanupErrors.front();
      })) {
    // An empty list with a failed step means the error came from withStep itself, so that error is
    // returned instead.
    return cleanupErrors.empty() ? Errors{err} : cleanupErrors;
  }

  if (support::Error err = saveTrackedFilesToLockFile(ctx)) {
    return {support::Errorf("failed to save tracked files: %w", err)};
  }

  const config::PersistentEdits& edits = subsystem->Config->Generation.PersistentEdits;
  // With compile set, pristine without edits compiles only the pristine output, pristine with
  // edits compiles both before and after patching, and no pristine compiles only at the end. With
  // compile unset, neither happens.
  bool pristine = config::PersistentEdits::ShouldCompilePristine(&edits);
  bool editsOn = config::PersistentEdits::IsEnabled(&edits);
  bool compilePristineStep = compile && pristine;
  bool compileFinal = compile && (editsOn || !pristine);

  if (!conflicts) {
    // Must come before handlePatches, since it compiles the output before the patches are applied.
    if (compilePristineStep) {
      Errors errs = compilePristine(ctx, mockServer.get());
      if (!errs.empty()) return errs;
    }
    auto merged = handlePatches(ctx);
    if (merged) {
      mergeWasNoOp = *merged;
    } else if (support::As<merge::ConflictsError>(merged.error())) {
      conflicts = merged.error();
    } else {
      return {merged.error()};
    }
  }

  Errors compileErrors;
  if (!conflicts && compileFinal) {
    // Errors are kept, not returned here: the configuration and lock file are saved first, and the
    // list is returned near the end. The pristine sync runs only after a compile without errors.
    compileErrors = compileAll(ctx, mockServer.get());
    if (compileErrors.empty()) {
      if (support::Error err = syncPristineFromCompiledFiles()) {
        return {support::Errorf("failed to sync files after final compile: %w", err)};
      }
    }
  }

  auto [savedChecksum, saveErrors] = saveConfig(ctx);
  if (!saveErrors.empty()) return saveErrors;

  Errors lockErrors;
  if (support::Error err = withStep(ctx, StepLockFile, [&](const support::Context& c) -> support::Error {
        // An empty checksum from saveConfig falls back to the one genSDK took before generation.
        lockErrors = updateLockFile(c, savedChecksum.empty() ? configChecksum : savedChecksum, loaded.Checksum,
                                    results.sdkVersion, conflicts);
        return lockErrors.empty() ? support::Error() : lockErrors.front();
      })) {
    return lockErrors.empty() ? Errors{err} : lockErrors;
  }

  // A failed compile returns here, so the run is not marked done and its telemetry is not
  // enriched.
  if (!compileErrors.empty()) return compileErrors;
  enrichTelemetryEventPostGeneration(ctx);
  logStep(StepDone);
  return {};
}

// The flag says whether the context was cancelled. It is checked before the run and again after
// it, and a cancellation seen afterwards replaces whatever the run returned, even a success.
std::pair<bool, Errors> Generator::GenerateWithCancel(const support::Context& ctx, std::string_view schema,
                                                      std::string_view schemaPath, bool isRemote,
                                                      std::string_view targetName, std::string_view dir, bool compile) {
  if (ctx.Err()) return {true, {cancelError(ctx)}};
  Errors errs = Generate(ctx, schema, schemaPath, isRemote, targetName, dir, compile);
  if (ctx.Err()) return {true, {cancelError(ctx)}};
  return {false, std::move(errs)};
}

// Collects what the version decision compares: the configured version, the previous run's lock
// file values and the current checksums. Without a language entry or a lock file the matching
// fields keep their defaults. UsedFeatures and AvailableFeatures are filled later, in generate.
subsystem::VersionInputs Generator::versionInputs(const document::DocumentInfo& doc, const std::string& docChecksum,
                                                  const std::string& configChecksum) {
  subsystem::VersionInputs in;
  const auto& cfg = *subsystem->Config;
  if (auto it = cfg.Languages.find(target.Target); it != cfg.Languages.end()) in.ConfiguredVersion = it->second.Version;
  if (lockFile) {
    in.PreviousReleaseVersion = lockFile->Management.ReleaseVersion;
    in.PreviousDocVersion = lockFile->Management.DocVersion;
    in.PreviousDocChecksum = lockFile->Management.DocChecksum;
    in.PreviousConfigChecksum = lockFile->Management.ConfigChecksum;
    if (auto it = lockFile->Features.find(target.Target); it != lockFile->Features.end()) in.PreviousFeatures = it->second;
  }
  if (doc.Doc) in.DocVersion = doc.Doc->GetInfo().Version;
  in.DocChecksum = docChecksum;
  in.ConfigChecksum = configChecksum;
  return in;
}

support::Result<generateResults> Generator::genSDK(const support::Context& ctx, const document::DocumentInfo& doc,
                                                   AnalyticsData& analytics, std::string& configChecksum) {
  // Taken before generate writes the new version into the configuration. A failure is not fatal:
  // the checksum is left empty, with a warning unless the run only validates or the document is
  // embedded.
  auto checksum = config::GetConfigChecksum(outDir, std::vector<config::Option>{config::WithFileSystem(&Files())});
  if (checksum) {
    configChecksum = *checksum;
  } else {
    configChecksum.clear();
    if (!validationOnly && !document::IsEmbedded(ctx)) {
      logging::LogWarning(ctx, "failed to get config checksum", checksum.error());
    }
  }
  if (support::Error err = setupExclusions(ctx)) return std::unexpected(err);
  subsystem::VersionInputs inputs = versionInputs(doc, getSchemaChecksum(doc.Schema), configChecksum);
  return startGenerate(ctx, "generate", doc, analytics, inputs);
}

support::Result<generateResults> Generator::startGenerate(const support::Context& ctx, std::string_view action,
                                                          const document::DocumentInfo& doc, AnalyticsData& analytics,
                                                          subsystem::VersionInputs& inputs) {
  auto start = std::chrono::steady_clock::now();
  // Ordinary failures of generate travel in this result, because the lambda below returns no error
  // of its own. A set caught therefore means that something was thrown.
  support::Result<generateResults> out = std::unexpected(support::Error());
  // A fault inside the run (an exception of a service or a script bridge) becomes the run's
  // error, carrying what was thrown.
  support::Error caught = support::task::RunProtected([&]() -> support::Error {
    out = generate(ctx, doc, analytics, inputs);
    return {};
  });
  if (caught) {
    support::Error cause = caught;
    // Reports the error wrapped by the panic as the cause when there is one, and otherwise the
    // panic itself.
    if (const auto* p = support::As<support::task::PanicError>(caught); p && caught.Unwrap()) cause = caught.Unwrap();
    return std::unexpected(errors::MakeError(errors::PanicError{.StackTrace = caught.Message(), .Cause = cause}));
  }
  log->Debug(support::Sprintf("g.generate completed in %s", Elapsed(start)));
  (void)action;
  return out;
}

// Builds the AST and, unless the run only validates, its examples and tests. The ast member is set
// at the very end, so a failure on the way leaves its earlier value.
support::Result<ASTPtr> Generator::resolveAST(const support::Context& ctx, const document::DocumentInfo& doc,
                                              AnalyticsData& analytics, subsystem::VersionInputs&) {
  if (doc.Doc) docVersion = doc.Doc->GetInfo().Version;
  if (!services.AST) return std::unexpected(support::New("the AST builder is not available"));
  auto built = services.AST->GenerateAST(ctx, *this, doc, analytics);
  if (!built) return std::unexpected(built.error());
  ASTPtr tree = *built;
  MemoryMark("ast");
  enrichTelemetryEventPostAST(ctx, tree);
  if (!validationOnly) {
    if (support::Error err = services.AST->PreCalculateExamples(ctx, *this, *tree)) return std::unexpected(err);
    MemoryMark("examples");
    // A target whose features do not include "tests" has none.
    if (services.Tests && subsystem->Features && subsystem->Features->IsFeatureSupported(ctx, "tests")) {
      if (support::Error err = services.Tests->ResolveTests(ctx, *this, *tree, doc)) return std::unexpected(err);
    }
  }
  MemoryMark("tests");
  ast = tree;
  return tree;
}

support::Result<generateResults> Generator::generate(const support::Context& ctx, const document::DocumentInfo& doc,
                                                     AnalyticsData& analytics, subsystem::VersionInputs& inputs) {
  auto tree = resolveAST(ctx, doc, analytics, inputs);
  if (!tree) return std::unexpected(tree.error());
  // A validation-only run ends once the AST has been built, with no version and no mock server in
  // its results.
  if (validationOnly) return generateResults{};

  auto& cfg = *subsystem->Config;
  subsystem::Features* features = subsystem->Features.get();
  if (features && cfg.Generation.DevContainers && cfg.Generation.DevContainers->Enabled) {
    features->RecordFeatureUsage(ctx, "devContainers");
  }
  generateResults results;
  // Decided before the release below, which depends on it. ShouldGenerate is not asked when the
  // service is absent or the mock server is disabled.
  results.generateMockServer = services.MockServer && !disableMockServer && !env::DebugDisableMockServer() &&
                               services.MockServer->ShouldGenerate(ctx, *this);
  if (results.generateMockServer && features) features->RecordFeatureUsage(ctx, "mockServer");
  // Nothing after this point reads the document model unless the mock server is made from it
  // or the target's scripts read it from the AST: released before the render's engines grow.
  if (!results.generateMockServer && releasableDocument != nullptr && releasableDocument == &doc &&
      !ScriptsReadDocument(target.Target)) {
    // The AST's own hold on the document is dropped along with the owner's, since a remaining
    // reference would keep the model in memory.
    if (const auto* built = (*tree)->Model.As<std::shared_ptr<ast::AST>>(); built && *built) {
      (*built)->OpenAPIDocument = support::reflect::AnyValue();
    }
    releasableDocument->Doc.reset();
    releasableDocument->Validator.reset();
    releasableDocument = nullptr;
    ReturnFreedMemory();
    MemoryMark("document released");
  }

  if (auto v = cfg.GetLanguageConfigValue("enableFormatting")) {
    if (auto b = configuration::BoolOf(*v)) format::SetFormattingEnabled(target.Target, *b);
  }
  if (auto v = cfg.GetLanguageConfigValue("enableCustomCodeRegions")) {
    if (auto b = configuration::BoolOf(*v); b && *b && features) features->RecordFeatureUsage(ctx, "customCodeRegions");
  }

  if (features) {
    // Read after the RecordFeatureUsage calls above, so that dev containers, the mock server and
    // custom code regions count in the version and changelog decisions below.
    inputs.UsedFeatures = features->GetUsedFeatures(ctx);
    inputs.AvailableFeatures = features->GetAvailableFeatures(ctx);
  }

  bool mustGenerate = forceGeneration || versioning::MustGenerate(ctx);
  const subsystem::Catalogue& catalogue = *subsystem->Catalogue;
  auto version = catalogue.GetNewSDKVersion(ctx, mustGenerate, target.Target, skipVersioning, inputs);
  subsystem::NewVersion newVersion;
  if (version) {
    newVersion = *version;
  } else {
    // Failing to work out a version does not stop the run. A configured 1.4.2 stays 1.4.2, with
    // "none" as its bump.
    logging::LogWarning(ctx, "failed to get new sdk version", version.error());
    newVersion.Version = inputs.ConfiguredVersion;
    newVersion.BumpType = "none";
  }

  std::string changelog;
  bool forceGen = false;
  if (auto cl = catalogue.GetTemplateChangeLog(target.Template, inputs.UsedFeatures, inputs.PreviousFeatures)) {
    changelog = *cl;
  } else {
    logging::LogWarning(ctx, "failed to get changelog", cl.error());
  }
  if (auto must = catalogue.MustGenerate(target.Template, inputs.UsedFeatures, inputs.PreviousFeatures)) {
    forceGen = *must;
  } else {
    logging::LogWarning(ctx, "failed to check [force-gen] flag", must.error());
  }
  std::string upper = target.Target;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string section = changelog.empty()
                            ? support::Sprintf("## %s CHANGELOG\nNo relevant generator changes\n", upper)
                            : support::Sprintf("## %s CHANGELOG\n%s\n", upper, changelog);
  // Usage snippet runs add no version report. The changelog section goes into the report only when
  // the lock file already lists features, so a first generation carries none.
  if (!generateUsageSnippetArgs) {
    versioning::VersionReport report;
    report.Key = "GENERATE_" + target.Target;
    report.Priority = 1;
    report.BumpType = newVersion.BumpType.empty() ? std::string("none") : newVersion.BumpType;
    report.NewVersion = newVersion.Version;
    report.MustGenerate = forceGen;
    if (lockFile && !lockFile->Features.empty()) report.PRReport = section;
    if (support::Error err = versioning::AddVersionReport(report)) {
      logging::LogWarning(ctx, "failed to add version report", err);
    }
  }

  // Creates the language entry if it is missing, and is done before templateSDK so that rendering
  // sees the new version in the configuration.
  cfg.Languages[target.Target].Version = newVersion.Version;
  results.sdkVersion = newVersion.Version;

  // What the AST build freed goes back to the system before the render's engines grow.
  ReturnFreedMemory();
  MemoryMark("render");
  if (support::Error err = templateSDK(ctx, *tree)) return std::unexpected(err);
  // The engines are gone: what they freed goes back before the files are tracked and merged.
  ReturnFreedMemory();
  MemoryMark("rendered");
  return results;
}

// Passes the naming service a context whose logger writes to naming.log, while the start and
// completion lines go to the run's own log. Import settings keep their defaults when "imports" is
// unset or holds another type.
support::Error Generator::resolveNames(const support::Context& ctx, AST& tree) {
  auto start = std::chrono::steady_clock::now();
  log->Debug("starting resolveNames");
  auto namingLog = newFileLogger("naming.log");
  support::Context c = logging::WithLogger(ctx, namingLog);
  ImportSettings imports;
  const auto& cfg = *subsystem->Config;
  if (std::optional<configuration::AnyValue> raw = cfg.GetLanguageConfigValue("imports")) {
    if (const auto* ic = raw->As<configuration::ImportConfig>()) {
      imports = ImportSettings{.Option = ic->Option.str(), .Paths = ic->Paths, .Relative = ic->Relative};
    }
  }
  if (services.Names) {
    if (support::Error err = services.Names->ResolveNames(c, *this, imports, cfg.MaintainOpenAPIOrder())) return err;
  }
  namingLog->Debug("\n\n");
  // The named types of the AST, as an indented tree; not gathered for a run that keeps no log
  // files (`newFileLogger` gives it a logger that drops every line).
  const bool logKept = !outDir.empty() && !dontWrite;
  if (const auto* built = tree.Model.As<std::shared_ptr<ast::AST>>(); logKept && built && *built) {
    for (const typeNameInfo& info : collectTypeNameInfo(**built)) namingLog->Debug(info.NameWithDepth);
  }
  log->Debug(support::Sprintf("resolveNames completed in '%s'", Elapsed(start)));
  return {};
}

// Returns true when err is an UnsupportedError, after logging it as a skip warning, so the caller
// can leave the entity out. For any other error it logs nothing and returns false, and the caller
// has to handle it.
bool Generator::skip(const support::Context& ctx, std::string_view name, std::string_view kind,
                     const support::Error& err) {
  const auto* unsupported = support::As<errors::UnsupportedError>(err);
  if (!unsupported) return false;
  logging::LogWarning(
      ctx, "skipping: " + std::string(name),
      errors::MakeError(errors::SkippedError{
          .SkippedEntity = {.Name = std::string(name), .Type = std::string(kind)},
          .UnsupportedError = std::make_shared<const errors::UnsupportedError>(*unsupported)}));
  return true;
}

// Returns a copy made under the lock, so the caller can read it while other threads go on
// counting.
Generator::OperationTally Generator::GetOperationTally() const {
  std::lock_guard lock(operationTallyMu);
  return operationTally;
}

void Generator::resetOperationTally() {
  std::lock_guard lock(operationTallyMu);
  operationTally = {};
}

void Generator::noteOperationDeclared() {
  std::lock_guard lock(operationTallyMu);
  ++operationTally.Declared;
}

// Adds to the left-out list only. Declared is counted separately by noteOperationDeclared.
void Generator::noteOperationLeftOut(std::string operation, std::string reason) {
  std::lock_guard lock(operationTallyMu);
  operationTally.LeftOut.push_back({.Operation = std::move(operation), .Reason = std::move(reason)});
}

}  // namespace generator::generate
