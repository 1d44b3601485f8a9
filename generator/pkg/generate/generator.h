// The generator of one target run: one SDK language, the Terraform provider, an MCP server,
// the mock server or a Postman collection.
//
// A `Generator` owns the target's `gen.yaml` and `gen.lock`, the run's service container, the
// files generated in memory and the settings its caller chose with the `With…` options. Every
// entry begins with the set-up (`Init`): the target is resolved, the configuration and lock
// file are loaded (or made), the target's `config.ts` gives its tool chain, and the container
// is built. `Generate` then runs the steps of a run in their fixed order:
//
//   set-up → load and validate → AST and render ("genSDK") → mock server → patch files →
//   orphan clean-up → tracked files → pristine compile → custom code → final compile →
//   gen.yaml → gen.lock
//
//   auto g = generate::New({generate::WithGenVersion("2.1.0"), generate::WithLogger(log)});
//   auto errs = (*g)->Generate(ctx, bytes, "openapi.yaml", false, "typescript", outDir, true);
//   if (!errs.empty()) report(errs);
//   auto [cancelled, errs2] = (*g)->GenerateWithCancel(ctx, bytes, path, false, "go", out, false);
//
// Every file a template writes passes the write hook (`onWriteFile`): `.genignore`, the
// generated-file header, tracking, the in-memory copy, the progress update and the disk write.
// Paths of generated files come from document names, so before anything is tracked or touched
// a path must stay inside the output folder with no link on the way (and none at the file
// itself for writes); one that does not fails the hook with an error naming it.
//
// The generator is also the file system handed to configuration loading, the file tracker,
// the custom-code service and the target scripts (`Files()`): the injected one
// (`WithFileSystem`) or the operating system's, writing nothing under `WithDontWrite`.
//
// Seams: the AST builder, template engine, generation validator, name resolver, mock server and
// test generation come from `Services` (seams.h); the target catalogue from the container
// (subsystem.h).
//
// Thread-safety: a run is driven by one task. The write and read hooks, the virtual-file map,
// the file tracker and the progress callback are called from the template engine's render
// workers at once; everything they touch is safe for that. The fields below are the run's
// state: callers use the operations, tests read the fields.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/io.h"
#include "config/lockfile/lockfile.h"
#include "generator/internal/analytics/analytics.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/document/document.h"
#include "generator/internal/instrument/instrument.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/internal/targetconfig/targetconfig.h"
#include "generator/internal/types/target.h"
#include "generator/pkg/filetracking/ignore.h"
#include "generator/pkg/generate/mockserver_process.h"
#include "generator/pkg/generate/progress.h"
#include "generator/pkg/generate/seams.h"
#include "generator/pkg/logging/logging.h"
#include "generator/pkg/merge/merge.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/fs/fs.h"
#include "support/task/concurrent_map.h"

namespace gitdiff {
struct PatchOperation;
}  // namespace gitdiff

namespace generator::generate {

struct patchValidator;

using Target = types::Target;
using Errors = std::vector<support::Error>;
// The user's files under the generated paths (path relative to the output folder → bytes).
using UserSnapshot = std::map<std::string, std::string>;

struct ExampleValues {
  std::map<std::string, std::string> Params{};
  std::string RequestBodyJSON{};
};

struct UsageSnippetArgs {
  bool Standalone = false;
  std::vector<std::string> OperationIDs{};
  std::string Namespace{};
  bool RootExample = false;
  bool All = false;
  std::string OutputDir{};
  generate::ExampleValues ExampleValues{};
};

struct StandaloneReadmeConfig {
  std::string FileName{};
  bool HeadersOnly = false;
};

struct RenderedUsageSnippets {
  std::string RawOutput;
};

// A usage folder beside the SDK: absolute, relative to the output folder, and the output
// folder relative to it.
struct UsageDirs {
  std::string AbsoluteOutputDir{};
  std::string RelativeOutputDir{};
  std::string RelativeSourceDir{};
};

// Comments registered by templates, with the tag list of the run.
struct CommentTracker {
  std::vector<std::string> Tags;
};

// Facts of the document for the usage event.
struct AnalyticsData {
  std::string ServerURL;
  std::string OpenAPIVersion;
  std::string DocTitle;
  std::string SupportEmail;
  std::string SupportURL;
};

// The outcome of loading and validating a document.
struct validationResult {
  bool RunGenerator = false;
  ValidationResultPtr Result;
};

struct ValidateOpts {
  std::string Schema;
  std::string SchemaPath;
  bool IsRemote = false;
  std::string WorkingDir;
  std::string Target;  // empty: "go"
};

struct generateResults {
  std::string sdkVersion;
  bool generateMockServer = false;
};

// A call of a function of another target's `standalone.ts`, as the script bridge makes it:
// the AST to render with, the function's name and its arguments.
struct InterTemplateCall {
  ASTPtr AST{};
  std::string FunctionName{};
  std::vector<support::js::HostValue> Args{};
};

// The three sides of a patch that no longer fits its generated file: the pristine copy of the
// file (base), the regenerated content (ours) and the pristine copy with the patch applied
// (theirs).
struct PatchConflictStages {
  std::string Base;
  std::string Ours;
  std::string Theirs;
};

class Generator;
using GeneratorOptions = std::function<void(Generator&)>;

class Generator {
 public:
  Generator();
  ~Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  // ---- entries
  Errors Generate(const support::Context& ctx, std::string_view schema, std::string_view schemaPath, bool isRemote,
                  std::string_view targetName, std::string_view outDir, bool compile);
  // The run of `Generate`, between tracing set-up and the usage event.
  Errors generateRun(const support::Context& ctx, std::string_view schema, std::string_view schemaPath, bool isRemote,
                     std::string_view targetName, std::string_view outDir, bool compile, AnalyticsData& analytics);
  std::pair<bool, Errors> GenerateWithCancel(const support::Context& ctx, std::string_view schema,
                                             std::string_view schemaPath, bool isRemote, std::string_view targetName,
                                             std::string_view outDir, bool compile);
  support::Error Init(const support::Context& ctx, std::string_view targetName, std::string_view outDir);
  support::Result<validationResult> LoadAndValidateDoc(const support::Context& ctx, document::DocumentInfo& doc,
                                                       AnalyticsData* analytics, std::string_view workingDir,
                                                       bool validationOnly);
  support::Result<ValidationResultPtr> Validate(const support::Context& ctx, std::string_view schema,
                                                std::string_view schemaPath, bool isRemote, std::string_view workingDir);
  support::Result<ValidationResultPtr> ValidateWithOpts(const support::Context& ctx, const ValidateOpts& opts);

  support::Result<Target> GetTarget(const support::Context& ctx, std::string_view targetName, std::string_view outDir);
  std::vector<support::Error> GetWarnings() const;
  subsystem::Subsystem* GetSubsystem() { return subsystem.get(); }
  const std::optional<RenderedUsageSnippets>& GetRenderedUsageSnippets() const { return renderedUsageSnippets; }
  // A run that renders only usage snippets (the `WithUsageSnippetArgs…` options): it leaves the
  // output folder's files, logs and orphans alone.
  bool standaloneUsageSnippetRun() const { return generateUsageSnippetArgs && generateUsageSnippetArgs->Standalone; }
  // The file system of the run (see the header comment).
  support::fs::FS& Files();

  // ---- steps and progress
  support::Error withStep(const support::Context& ctx, std::string_view id,
                          const std::function<support::Error(const support::Context&)>& fn);
  std::string logStep(std::string_view id);
  void sendStepProgressUpdate(std::string_view text);
  void sendFileProgressUpdate(std::string_view path, const std::string* content);
  // As above, with the file's present bytes already read (or the failure to read them).
  void sendFileProgressUpdate(std::string_view path, const std::string* content,
                              const support::Result<std::string>* current);
  ProgressFileStatus statusAgainst(const support::Result<std::string>& current, const std::string& content);
  void sendPatchesProgressUpdate(const std::string& id, const MergeProgress* progress);
  ProgressFileStatus getFileStatus(const std::string& absPath, const std::string* content);
  support::Error cancelError(const support::Context& ctx);
  logging::LoggerPtr newFileLogger(const std::string& name);

  // ---- the run
  support::Result<generateResults> genSDK(const support::Context& ctx, const document::DocumentInfo& doc,
                                          AnalyticsData& analytics, std::string& configChecksum);
  support::Result<generateResults> startGenerate(const support::Context& ctx, std::string_view action,
                                                 const document::DocumentInfo& doc, AnalyticsData& analytics,
                                                 subsystem::VersionInputs& inputs);
  support::Result<generateResults> generate(const support::Context& ctx, const document::DocumentInfo& doc,
                                            AnalyticsData& analytics, subsystem::VersionInputs& inputs);
  support::Result<ASTPtr> resolveAST(const support::Context& ctx, const document::DocumentInfo& doc,
                                     AnalyticsData& analytics, subsystem::VersionInputs& inputs);
  subsystem::VersionInputs versionInputs(const document::DocumentInfo& doc, const std::string& docChecksum,
                                         const std::string& configChecksum);
  // Called by the AST builder.
  support::Error resolveNames(const support::Context& ctx, AST& ast);
  bool skip(const support::Context& ctx, std::string_view name, std::string_view kind, const support::Error& err);

  // The operations of the document's paths that the last AST build saw (those a document's
  // x-vantorel-ignore removes are not counted) and the ones it left out, each with the reason.
  struct OperationLeftOut {
    std::string Operation;  // the operationId, else "<METHOD> <path>"
    std::string Reason;
  };
  struct OperationTally {
    int Declared = 0;
    std::vector<OperationLeftOut> LeftOut;
  };
  OperationTally GetOperationTally() const;
  // Called by the AST builder's walk of the paths.
  void resetOperationTally();
  void noteOperationDeclared();
  void noteOperationLeftOut(std::string operation, std::string reason);

  // ---- loading and validation
  struct LoadedDocument {
    std::shared_ptr<::openapi::openapi::OpenAPI> Doc;
    std::vector<support::Error> Findings;
  };
  support::Result<LoadedDocument> loadOpenAPIDoc(const support::Context& ctx, const document::DocumentInfo& doc);
  support::Result<std::pair<ValidationResultPtr, bool>> validateDoc(const support::Context& ctx, document::DocumentInfo& doc,
                                                                    std::string_view workingDir,
                                                                    const std::vector<support::Error>& findings);
  struct ValidateStep {
    document::DocumentInfo Doc;
    std::string Checksum;
    bool RunGenerator = false;
    Errors Errs;
  };
  ValidateStep loadAndValidateDocument(const support::Context& ctx, std::string_view schema, std::string_view schemaPath,
                                       bool isRemote, AnalyticsData& analytics);

  // ---- configuration
  support::Result<config::Config> LoadConfig(const support::Context& ctx, std::string_view dir,
                                             const std::vector<std::string>& langs);
  std::vector<config::Option> getConfigOptions(const support::Context& ctx, bool upgrade,
                                               const std::vector<std::string>& langs);
  support::Result<config::LanguageConfig> GetLanguageConfigDefaults(std::string_view target, bool newSDK);
  support::Result<config::LanguageConfig> getLanguageConfigDefaults(const Target& target, bool newSDK);
  void mergeAbsentObjectDefaults(config::Config& loaded);
  support::Result<config::Mapping> upgradeConfig(const std::string& lang, const std::string& templ,
                                                 const std::string& from, const std::string& to, config::Mapping section);
  support::Result<configuration::Section> getConfigOverlay(const support::Context& ctx);
  std::vector<std::string> getReservedModelFileNames();
  std::pair<std::string, Errors> saveConfig(const support::Context& ctx);
  // Rewrites and validation inside the load; the usage map of the run's configuration.
  support::Result<config::Config> transformConfig(const support::Context& ctx, config::Config loaded);
  support::Error validateConfig(const support::Context& ctx, const config::Configuration& cfg,
                                const std::vector<std::string>& langs);
  std::map<std::string, support::reflect::AnyValue> getConfigUsage();

  // ---- lock file and orphans
  Errors cleanOrphanedFiles(const support::Context& ctx);
  support::Error cleanMockServerOrphans(const support::Context& ctx, const config::lockfile::TrackedFiles& files,
                                        const std::function<void(const std::string&)>& onRemove);
  support::Error saveTrackedFilesToLockFile(const support::Context& ctx);
  Errors updateLockFile(const support::Context& ctx, const std::string& configChecksum, const std::string& docChecksum,
                        const std::string& releaseVersion, const support::Error& conflicts);
  // Writes what this run changed in `lockFile` since it was read over the file as it is now
  // (another process may have saved meanwhile); `lockFile` becomes the file as written.
  support::Error saveLockFile(bool sortExamples);

  // ---- target scripts
  support::Error getTargetInitialConfiguration(const support::Context& ctx);
  support::Result<subsystem::TemplateGlobals> GetTargetDefaultTemplateConfig(const support::Context& ctx,
                                                                            const Target& target);
  support::Error setupExclusions(const support::Context& ctx);
  support::Result<std::shared_ptr<subsystem::Sanitizer>> getSanitizer(const support::Context& ctx, const Target& target);

  // ---- rendering
  subsystem::TemplateGlobals getBaseTemplateConfigs(const Target& target, const configuration::Config& cfg,
                                                    const config::lockfile::LockFile& lock);
  TemplateConfig getTemplateConfig(const support::Context& ctx, const Target& target, WriteFileFunc write,
                                   ReadFileFunc read);
  support::Result<std::unique_ptr<ScriptEngine>> getExecutor(const support::Context& ctx, const Target& target,
                                                             WriteFileFunc write, ReadFileFunc read);
  support::Error templateSDK(const support::Context& ctx, const ASTPtr& ast);
  support::Error templateSDKInner(const support::Context& ctx, const ASTPtr& ast);
  // Watch mode (template_watch.cpp): templates read from `watchTemplatesLocation`, rendered
  // once and again after every change of the target's or the common template folder (at most
  // one render at a time, changes during a render giving one more), until a line "c" (or the
  // end) of `watchInputFD`; the error of the last render.
  support::Error templateSDKWatching(const support::Context& ctx, const ASTPtr& ast);
  support::Error watchTemplates(const support::Context& ctx, const std::function<void()>& run);
  // Standalone renders (standalone.cpp): the target's `standalone.ts` instead of its `main.ts`.
  support::Error templateStandalone(const support::Context& ctx, const ASTPtr& ast,
                                    const subsystem::TemplateGlobals& globals);
  // Every operation's usage snippet, collected into `renderedUsageSnippets` (nothing written).
  support::Error renderStandaloneSnippets(const support::Context& ctx, const ASTPtr& ast,
                                          const subsystem::TemplateGlobals& globals);
  support::Result<UsageDirs> getUsageDirs(const std::string& dir);
  // The usage request's and test group's globals ("Readme", "Usage", "TestProject",
  // "TestGroup"); true in `standalone` when the render is `standalone.ts` alone.
  support::Error addUsageGlobals(const support::Context& ctx, const ASTPtr& ast, subsystem::TemplateGlobals& globals,
                                 bool& standalone);
  support::Error templateTarget(const support::Context& ctx, const Target& target, const ASTPtr& ast,
                                const subsystem::TemplateGlobals& globals,
                                const std::optional<std::map<std::string, bool>>& features, WriteFileFunc write,
                                ReadFileFunc read);

  // ---- mock server (mockserver.cpp)
  // Whether this run wants a mock server beside the SDK (asked once, after the AST is built).
  bool shouldGenerateMockServer(const support::Context& ctx, const ASTPtr& tree);
  // A generator for the "mockserver" target sharing this one's output folder, file system,
  // file tracker, lock file and logger, with a configuration, type register and AST of its own.
  support::Result<std::shared_ptr<Generator>> createMockServerGenerator(const support::Context& ctx);
  // The mock server's folder below `outDir`, as the target's `mockserver.ts` names it; always
  // a relative path that stays inside the output folder.
  support::Result<std::string> getMockServerDirectory(const support::Context& ctx, const std::string& targetName,
                                                      const std::string& templateName, const std::string& maturity);
  // On the mock-server generator: renders into `outSubDir` when its features changed since the
  // last run (or generation is forced), with the SDK's test files copied to its "testdata".
  std::pair<bool, Errors> generateMockServer(const support::Context& ctx, const document::DocumentInfo& doc,
                                             AnalyticsData& analytics);
  support::Result<bool> shouldRegenerateMockServer(const support::Context& ctx);
  support::Error copyMockServerTestFiles(const support::Context& ctx);
  void keepMockServerFiles();

  // ---- telemetry (telemetry.cpp): never fail a run
  // The run's usage event ("generate" or "validate") with its warnings and errors.
  void recordUsage(const support::Context& ctx, std::string_view command, const Errors& errs,
                   const AnalyticsData& data);
  // The generation fields of the context's CLI event, when it has one.
  void enrichTelemetryEventPreGeneration(const support::Context& ctx);
  void enrichTelemetryEventPostAST(const support::Context& ctx, const ASTPtr& ast);
  void enrichTemplateVersion(const support::Context& ctx, const std::string& version);
  void enrichTelemetryEventPostGeneration(const support::Context& ctx);

  // ---- inter-target calls (inter_target.cpp), from a render of this generator
  // Calls a function of `other`'s `standalone.ts`, its engine given this run's globals for
  // that target; a failure is for the bridge to raise in the calling script.
  support::Result<support::js::HostValue> ExecuteInterTemplateFunction(const support::Context& ctx, const Target& other,
                                                                      const InterTemplateCall& call);
  // Renders the target `targetName` into `subDir` of the output folder (a relative folder that
  // must stay inside it) through this generator's hooks. Tests switched off in `features`
  // clear the AST's test settings; a Go SDK under the Terraform target loses the defaults of
  // its array and class fields. Both changes stay in the AST; they are made under a lock, and
  // making them again changes nothing.
  support::Error ExecuteInterTemplateTarget(const support::Context& ctx, std::string_view targetName,
                                            std::string_view subDir, const ASTPtr& ast,
                                            const subsystem::TemplateGlobals& globals,
                                            const std::optional<std::map<std::string, bool>>& features);

  // ---- target testing (target_testing.cpp)
  // Runs the generated SDK's own tests in `outDir` (set-up first when it has not run), with
  // the mock server started beside them when there is one; the server's URL reaches the test
  // commands as TEST_SERVER_URL and TEST_URL in their environment.
  support::Error RunTargetTesting(const support::Context& ctx, std::string_view targetName, std::string_view outDir);
  support::Error runTargetTesting(const support::Context& ctx);
  support::Error testTarget(const support::Context& ctx);  // the body of `runTargetTesting`
  bool shouldRunTargetTesting(const support::Context& ctx);

  // ---- file hooks
  // The gen.yaml switch `documentation` of `generation`: "mintlify" writes the pages under
  // docs/ as MDX (mintlify.h), "none" leaves them out.
  bool mintlifyEnabled() const;
  bool docsDisabled() const;
  WriteFileFunc onWriteFile(std::optional<std::string> subDir);
  ReadFileFunc onReadFile(std::optional<std::string> subDir);
  bool shouldWrite(const support::Context& ctx, std::string_view path);

  // ---- compile, custom code, patches
  Errors compileAll(const support::Context& ctx, Generator* mockServer);
  support::Error compileTarget(const support::Context& ctx);
  support::Error compileTargetTesting(const support::Context& ctx);
  support::Error compileTestProject(const support::Context& ctx);
  support::Error lintTarget(const support::Context& ctx);

  // ---- patch files (patch_apply.cpp)
  // The step "Applying patch files": no error, the per-file pass's errors joined, a
  // `merge::ConflictsError` naming the files left with conflict blocks, or another error.
  support::Error applyImplicitPatchFiles(const support::Context& ctx);
  // The generic pass over the patch files not in `handled` (lookup paths, extended by every
  // patch file that changed something); true when a file changed.
  support::Result<bool> applyImplicitGenericPatchFiles(const support::Context& ctx, std::set<std::string>& handled);
  // A patch that did not fit `path`: rebased through the pristine copy when git has it, else
  // `mergeOutput` (the applier's conflict blocks); true when the file is left with conflicts.
  support::Result<bool> materializePatchConflict(const support::Context& ctx, const std::string& path,
                                                 merge::VirtualFile& file, std::string_view patch,
                                                 std::string_view generated, std::string_view mergeOutput);
  std::optional<PatchConflictStages> patchConflictStages(const std::string& path, std::string_view generated,
                                                         std::string_view patch);
  merge::VirtualFileMap collectVirtualFiles() const;
  // Creation targets that match the tracker's untracked patterns and were not generated:
  // written straight to disk, never kept or tracked.
  std::set<std::string> collectDiskBackedPatchTargets(const merge::VirtualFileMap& snapshot,
                                                      const std::vector<gitdiff::PatchOperation>& ops);
  support::Result<std::map<std::string, std::string>> normalizeAppliedPatchTree(
      const std::map<std::string, std::string, std::less<>>& applied);
  support::Result<bool> writeAppliedVirtualFileTree(const std::map<std::string, std::string, std::less<>>& applied,
                                                    const merge::VirtualFileMap& touched,
                                                    const std::set<std::string>& diskBacked,
                                                    const std::vector<gitdiff::PatchOperation>& ops);
  support::Error warnUnusedPatchFiles(const support::Context& ctx, const std::set<std::string>& handled);
  void updateTrackedChecksum(std::string_view path, std::string_view content);
  support::Error trackPatchedCreatedFile(std::string_view path, std::string_view content);
  void untrackPatchedDeletedFile(std::string_view path);
  // The service container and its persistent-edit service exist and `enabled` is "true".
  bool persistentEditsEnabled() const;
  patchValidator newPatchValidator();
  // A patched file written to disk after the patch validation and the safe-path checks.
  support::Error writePatchedFileToDisk(std::string_view path, std::string_view content, std::uint32_t mode);

  Errors compilePristine(const support::Context& ctx, Generator* mockServer);
  support::Result<bool> handlePatches(const support::Context& ctx);
  support::Error syncPristineFromCompiledFiles();
  // The user's copies of the generated paths, read from disk before the pristine tree is
  // written over them; unreadable paths are left out.
  UserSnapshot snapshotUserFiles();
  // Every file of the map written to disk; the first failure is returned after the walk.
  support::Error flushGeneratedFilesToDisk();
  // The snapshot's files written back; paths it lacks keep what is on disk.
  support::Error restoreUserFilesFromSnapshot(const UserSnapshot& snapshot);
  // Puts the user's files back after a failure (nothing without a snapshot); a failure to do so
  // is a warning.
  void tryRestoreUserFiles(const support::Context& ctx, const std::optional<UserSnapshot>& snapshot);
  void absorbVirtualFiles(Generator& other);
  merge::VirtualFileMap virtualFileSnapshot() const;

  // ---- state (in the order of the run's record)
  std::shared_ptr<config::lockfile::LockFile> lockFile;
  // A private copy of `lockFile` as last read or written: what this run changed is told from it.
  std::shared_ptr<const config::lockfile::LockFile> lockFileBase;
  Target target;
  std::optional<targetconfig::Configuration> targetConfig;
  bool validationOnly = false;
  std::string openAPIVersion;
  CommentTracker comments;
  std::shared_ptr<filetracking::Ignore> ignore;
  std::unique_ptr<subsystem::Subsystem> subsystem;
  std::vector<std::string> reservedModelFileNames;  // handed to the bucketer
  std::string outDir;
  // The size of the document of the run (bounds the render's workers and sizes its script memory).
  std::size_t documentBytes = 0;
  std::string outSubDir;
  ValidationResultPtr result;
  // The run's loaded document, while the run may still release it: once the AST, its examples
  // and tests are built and no mock server is to be generated from it, nothing reads the
  // document model again, and a large document's model is as large as the AST.
  document::DocumentInfo* releasableDocument = nullptr;
  logging::WarningLoggerPtr warningLogger;
  bool warningLoggerDisabled = false;
  support::fs::FS* fs = nullptr;
  merge::Git* git = nullptr;
  bool dontWrite = false;
  support::task::ConcurrentMap<std::string, merge::VirtualFile, support::task::TextHash, std::equal_to<>> virtualFiles;
  bool mergeWasNoOp = false;
  logging::LoggerPtr log;
  analytics::ClientPtr analyticsClient;  // none: each usage event makes its own
  // The tracer of the generator's spans; none: no spans.
  std::shared_ptr<instrument::Tracer> tracer;
  std::string customerID;
  std::string workspaceID;
  std::string workspaceUri;
  std::string runLocation;
  bool debug = false;
  std::string docVersion;
  std::string genVersion = "internal";
  std::string cliVersion = "internal";
  bool outputTests = false;
  std::string testGroup;
  std::string installationURL;
  bool published = false;
  std::string repoURL;
  std::string repoSubDirectory;
  std::optional<UsageSnippetArgs> generateUsageSnippetArgs;
  std::optional<StandaloneReadmeConfig> standaloneReadmeConfig;
  bool renderUsageSnippets = false;
  std::optional<RenderedUsageSnippets> renderedUsageSnippets;
  bool verboseOutput = false;
  std::string validationRuleset;
  bool parseValidOperations = false;
  bool skipVersioning = false;
  mutable std::mutex operationTallyMu;
  OperationTally operationTally;
  bool forceGeneration = false;
  std::string watchTemplatesLocation;
  std::atomic<bool> shouldReadTemplatesFromDisk{false};
  int watchInputFD = 0;  // where watch mode reads the developer's "c" (standard input)
  generate::Progress progress;
  bool disableMockServer = false;
  std::string mockServerSubDir;
  MockServerProcessOptions mockServerOptions;  // the start-up time-out and child port of target tests
  bool mockServerRegenerated = false;
  std::string releaseNotes;
  int splitModelThreshold = 0;
  int splitModelChunkSize = 0;
  std::map<std::string, std::string> compileEnv;
  Services services;
  // The AST of the last build (for the caller and the later steps).
  ASTPtr ast;

 private:
  class RunFS;
  std::unique_ptr<RunFS> runFS_;
  std::mutex progressMu_;  // guards `progress.StepID` against readers in render workers
  std::mutex defaultsMu_;
  std::mutex interTargetMu_;  // one inter-target render at a time changes an AST
  std::map<std::string, config::LanguageConfig> defaultsMemo_;  // language defaults by template and flag
};

// The mock server of the run's step "genMockServer", generated by `createMockServerGenerator`
// and `generateMockServer`; the process's default seam.
std::shared_ptr<MockServerGenerator> NewMockServerGenerator();

// The generator with the options applied in order (VANTOREL_FORCE_GENERATION=true appends
// `WithForceGeneration`); never fails.
support::Result<std::shared_ptr<Generator>> New(std::vector<GeneratorOptions> options = {});

// The target a template folder renders: "typescriptv2" → {typescript, typescriptv2, GA};
// a name without a trailing "v" and number keeps itself as the target.
Target NewTargetFromTemplate(std::string_view templateName);
// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string getSchemaChecksum(std::string_view bytes);

// The package installation URL of a repository for a target ("php", "ruby", "python" have
// their own forms; others the URL without ".git").
std::string deriveInstallationURL(std::string_view targetName, std::string_view repoURL, std::string_view subDir);
// A value flattened into snake-case keys joined by "_" (lists by index); zero values left out.
std::map<std::string, support::reflect::AnyValue> GetConfigUsageFromType(support::reflect::AnyRef value,
                                                                         const std::string& prefix);

// A language-section key as a template global: upper camel case with the usual initialisms
// in capitals ("baseServerUrl" → "BaseServerURL").
std::string ToUpperCamel(std::string_view key);

// ---- options
GeneratorOptions WithFileSystem(support::fs::FS* fs);
GeneratorOptions WithGit(merge::Git* git);
GeneratorOptions WithLogger(logging::LoggerPtr log);
// Sets `verboseOutput` and replaces the logger by a new debug-level one, whatever the value.
GeneratorOptions WithVerboseOutput(bool verbose);
GeneratorOptions WithProgressUpdates(std::string targetID, ProgressCallback onUpdate, bool updateGenSteps,
                                     bool updateFileStatus);
GeneratorOptions WithCustomerID(std::string id);
GeneratorOptions WithWorkspaceID(std::string id);
GeneratorOptions WithWorkspaceUri(std::string uri);
GeneratorOptions WithRunLocation(std::string location);
GeneratorOptions WithGenVersion(std::string version);
GeneratorOptions WithCLIVersion(std::string version);
GeneratorOptions WithInstallationURL(std::string url);
GeneratorOptions WithPublished(bool published);
GeneratorOptions WithRepoDetails(std::string repoURL, std::string subDirectory);
GeneratorOptions WithChangelogReleaseNotes(std::string notes);
GeneratorOptions WithSkipVersioning(bool skip);
GeneratorOptions WithForceGeneration();
GeneratorOptions WithDebuggingEnabled();
GeneratorOptions WithOutputTests();
GeneratorOptions WithRenderUsageSnippets();
GeneratorOptions WithDontWrite();
GeneratorOptions WithWarningLoggerDisabled();
GeneratorOptions WithValidationRuleset(std::string ruleset);
GeneratorOptions WithParseValidOperations();
GeneratorOptions WithDisableMockServer();
GeneratorOptions WithUsageSnippetArgsByOperationID(std::string ids);
GeneratorOptions WithUsageSnippetArgsByNamespace(std::string ns);
GeneratorOptions WithUsageSnippetArgsGenerateAll();
GeneratorOptions WithUsageSnippetArgsByRootExample();
GeneratorOptions WithUsageSnippetExampleParams(std::map<std::string, std::string> params);
GeneratorOptions WithUsageSnippetExampleRequestBody(std::string json);
// The seams of this generator (the process's defaults otherwise).
GeneratorOptions WithServices(Services services);
// Extra environment variables of the compile, test-compile and lint commands.
GeneratorOptions WithCompileEnv(std::map<std::string, std::string> env);

}  // namespace generator::generate
