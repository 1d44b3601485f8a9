// The mock server beside an SDK: the decision, the generator of the "mockserver" target cloned
// from the run's generator, its folder as the SDK target's `mockserver.ts` names it, and its
// render with the SDK's test files copied to its "testdata".
//
// The folder comes from a script of the template tree and the test files from the output
// folder (a cloned repository): the folder must be a relative path that stays inside the
// output folder, and the copy takes regular files and folders only, follows no link and
// writes nothing outside "<folder>/testdata".

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/env/env.h"
#include "generator/internal/cycles/cycles.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/filetracking/safe_path.h"
#include "generator/pkg/generate/generator.h"
#include "support/fs/fs.h"
#include "support/js/js.h"
#include "support/reflect/reflect.h"
#include "support/task/panic.h"

namespace generator::generate {

namespace fs = support::fs;
namespace rf = support::reflect;

namespace {

constexpr std::string_view kMockServerTarget = "mockserver";

// Looks through optionals and any-values to the value held.
rf::AnyRef Held(rf::AnyRef ref) {
  // At most eight wrappers are opened, so the loop ends whatever the nesting. Anything deeper
  // comes back still wrapped and fails the kind checks of the callers; an optional without a value
  // gives an invalid reference.
  for (int i = 0; i < 8 && ref.Valid(); ++i) {
    if (ref.Kind() == rf::Kind::Optional) {
      if (ref.IsNil()) return {};
      ref = ref.Elem();
    } else if (ref.Kind() == rf::Kind::Any) {
      ref = ref.Elem();
    } else {
      break;
    }
  }
  return ref;
}

// An invalid or non-record input gives an invalid reference instead of a failure, so calls can be
// nested and the result checked once at the end.
rf::AnyRef Field(rf::AnyRef record, std::string_view name) {
  record = Held(record);
  if (!record.Valid() || record.Kind() != rf::Kind::Record) return {};
  return Held(record.FieldByName(name));
}

// Whether any test of any test group of the AST's `Tests` runs against the mock server.
bool AnyTestUsesMockServer(const ASTPtr& tree) {
  if (!tree) return false;
  // The cast is there only to obtain a reference; the model is read, not changed.
  rf::AnyRef model = const_cast<rf::AnyValue&>(tree->Model).Ref();
  rf::AnyRef groups = Field(Field(model, "Tests"), "TestGroups");
  if (!groups.Valid() || groups.Kind() != rf::Kind::List) return false;
  for (std::size_t g = 0; g < groups.Len(); ++g) {
    rf::AnyRef tests = Field(groups.Index(g), "Tests");
    // A group without a list of tests is passed over, and the groups after it still count.
    if (!tests.Valid() || tests.Kind() != rf::Kind::List) continue;
    for (std::size_t t = 0; t < tests.Len(); ++t) {
      rf::AnyRef using_ = Field(tests.Index(t), "UsingMockServer");
      if (using_.Valid() && using_.Kind() == rf::Kind::Bool && using_.Bool()) return true;
    }
  }
  return false;
}

// The default implementation behind the MockServerGenerator interface. It holds no state: what it
// needs comes from the SDK's generator `g`, and the rendering happens in a clone of it.
class DefaultMockServer final : public MockServerGenerator {
 public:
  bool ShouldGenerate(const support::Context& ctx, Generator& g) override { return g.shouldGenerateMockServer(ctx, g.ast); }

  // The folder is asked of the SDK's target, not of the clone's, because the SDK template decides
  // where its mock server lives. It is stored in the clone, whose writes go below it, and in `g`.
  // If cloning or the folder lookup fails, the outcome has no generator; later errors come
  // together with the clone.
  Outcome Generate(const support::Context& ctx, Generator& g, const document::DocumentInfo& doc) override {
    auto clone = g.createMockServerGenerator(ctx);
    if (!clone) return {nullptr, false, {clone.error()}};
    auto dir = g.getMockServerDirectory(ctx, g.target.Target, g.target.Template, g.target.Maturity);
    if (!dir) return {nullptr, false, {dir.error()}};
    (*clone)->outSubDir = *dir;
    g.mockServerSubDir = *dir;
    AnalyticsData analytics;
    auto [generated, errs] = (*clone)->generateMockServer(ctx, doc, analytics);
    // False with no errors means there was nothing to render, for example because the features did
    // not change; it is not a failure.
    return {*clone, generated, std::move(errs)};
  }
};

}  // namespace

std::shared_ptr<MockServerGenerator> NewMockServerGenerator() { return std::make_shared<DefaultMockServer>(); }

// The rules go from strongest to weakest and the first that applies decides: the debug switch, the
// target's feature support, an explicit setting, tests that need the server, and last the test
// group. With no setting and no such tests, an empty group or "review" gives false and any other
// group gives true.
bool Generator::shouldGenerateMockServer(const support::Context& ctx, const ASTPtr& tree) {
  if (env::DebugDisableMockServer()) return false;
  if (!subsystem->Features || !subsystem->Features->IsFeatureSupported(ctx, "mockServer")) return false;
  const config::Generation& gen = subsystem->Config->Generation;
  // Once the setting is present it decides alone, in both directions: with Disabled false the
  // server is made even if no test uses it.
  if (gen.MockServer) return !gen.MockServer->Disabled;
  if (gen.Tests.GenerateTests && AnyTestUsesMockServer(tree)) return true;
  if (testGroup.empty() || testGroup == "review") return false;
  return true;
}

// Builds a second generator for the "mockserver" target with the run's options but its own
// configuration and subsystem. The caller still has to set `outSubDir`, which stays unset here;
// the copy of the test files and the writes of the render depend on it.
support::Result<std::shared_ptr<Generator>> Generator::createMockServerGenerator(const support::Context& ctx) {
  const std::string name(kMockServerTarget);
  auto resolved = GetTarget(ctx, name, outDir);
  if (!resolved) return std::unexpected(support::Errorf("error getting target %q during clone: %w", name, resolved.error()));

  auto made = New({WithLogger(log)});
  if (!made) return std::unexpected(made.error());
  std::shared_ptr<Generator> clone = *made;
  clone->cliVersion = cliVersion;
  clone->customerID = customerID;
  clone->debug = debug;
  clone->dontWrite = dontWrite;
  clone->forceGeneration = forceGeneration;
  clone->fs = fs;
  clone->genVersion = genVersion;
  clone->ignore = ignore;
  // Shared, not copied: the feature versions the clone stores after its render land in the lock
  // file of the whole run.
  clone->lockFile = lockFile;
  clone->outDir = outDir;
  clone->documentBytes = documentBytes;
  clone->runLocation = runLocation;
  clone->validationOnly = validationOnly;
  clone->verboseOutput = verboseOutput;
  clone->workspaceID = workspaceID;
  clone->workspaceUri = workspaceUri;
  clone->testGroup = testGroup;
  clone->services = services;
  clone->tracer = tracer;
  clone->target = *resolved;
  // A target resolved without a maturity gets the one known for its name, before the target is
  // used for defaults and globals below.
  if (clone->target.Maturity.empty()) clone->target.Maturity = types::GetMaturity(clone->target.Target);
  clone->comments.Tags = {"sdk"};

  Generator* c = clone.get();
  // The callback asks the clone with the clone's target, so the defaults are those of the mock
  // server and not of the SDK being generated.
  auto defaults = config::GetDefaultConfig(
      true, [c](const std::string&, bool isNew) { return c->getLanguageConfigDefaults(c->target, isNew); },
      {{name, true}});
  if (!defaults) return std::unexpected(defaults.error());
  auto wrapped = configuration::New(std::move(*defaults), name);
  if (!wrapped) return std::unexpected(wrapped.error());
  auto cfg = std::make_shared<configuration::Config>(std::move(*wrapped));
  // The configuration starts from defaults; of the run's generation settings only the tests and
  // the persistent edits are carried over. A further setting the mock server should follow has to
  // be copied here, before the globals are built from `cfg`.
  cfg->Generation.Tests = subsystem->Config->Generation.Tests;
  cfg->Generation.PersistentEdits = subsystem->Config->Generation.PersistentEdits;

  // Registered names and cycle detection start fresh, so what the SDK registered does not mix with
  // the mock server's.
  clone->subsystem->Register = std::make_shared<subsystem::Register>();
  clone->subsystem->Cycles = std::make_shared<subsystem::CycleDetector>();
  // The tracker is the run's own: mock server files are recorded beside the SDK's, which
  // keepMockServerFiles relies on to save them from orphan removal.
  clone->subsystem->FileTracker = subsystem->FileTracker;
  clone->subsystem->Catalogue = subsystem->Catalogue;
  subsystem::TemplateGlobals globals = clone->getBaseTemplateConfigs(clone->target, *cfg, *lockFile);
  // Every write of the clone passes through this generator's file system, as the tracker's do.
  if (support::Error err = clone->subsystem->Init(ctx, clone->target, cfg, globals, outDir, lockFile->ID, &Files(), git,
                                                  lockFile.get())) {
    return std::unexpected(support::Errorf("error initializing subsystem for target %q during clone: %w", name, err));
  }

  auto sanitizer = clone->getSanitizer(ctx, clone->target);
  if (!sanitizer) return std::unexpected(sanitizer.error());
  clone->subsystem->Sanitizer = *sanitizer;
  clone->reservedModelFileNames = clone->getReservedModelFileNames();
  if (support::Error err = clone->getTargetInitialConfiguration(ctx)) return std::unexpected(err);
  return clone;
}

// Runs the target's "mockserver.ts" in an executor made for this question and calls its
// getMockServerDirectory function. The script must run before the call, since it supplies that
// function. The answer is checked twice, first as text and then against the disk, and returned
// relative to the output folder.
support::Result<std::string> Generator::getMockServerDirectory(const support::Context& ctx, const std::string& targetName,
                                                              const std::string& templateName,
                                                              const std::string& maturity) {
  Target t{.Target = targetName, .Template = templateName, .Maturity = maturity};
  auto engine = getExecutor(ctx, t, onWriteFile(std::nullopt), onReadFile(std::nullopt));
  if (!engine) return std::unexpected(engine.error());
  if (support::Error err = (*engine)->Init(ctx, GlobalContext{})) return std::unexpected(err);
  if (support::Error err = (*engine)->RunScript(ctx, "mockserver.ts")) return std::unexpected(err);
  auto answer = (*engine)->RunFunction(ctx, "getMockServerDirectory", {});
  if (!answer) return std::unexpected(answer.error());
  // Null or undefined gets its own message, as it means the target names no folder, unlike an
  // answer of the wrong type.
  if (answer->IsNullish()) {
    return std::unexpected(support::Errorf("missing mockserver directory for target: %s", targetName));
  }
  if (!answer->IsString()) {
    return std::unexpected(support::Errorf("mockserver directory for target %s must be text, not %s", targetName,
                                           answer->TypeName()));
  }
  // The folder is written and cleaned below the output folder: it must stay inside it.
  auto clean = filetracking::CleanOutputRelative(answer->AsString());
  if (!clean) return std::unexpected(support::Errorf("mockserver directory for target %s: %w", targetName, clean.error()));
  // The first check works on the text alone; this one looks at the file system and refuses a link
  // as the last element. Without an output folder there is nothing on disk to check against.
  if (!outDir.empty()) {
    auto safe = filetracking::SafeOutputPath(Files(), outDir, *clean, filetracking::FinalElement::NoLink);
    if (!safe) return std::unexpected(support::Errorf("mockserver directory for target %s: %w", targetName, safe.error()));
  }
  // The cleaned relative form is returned, not the path on disk, because callers join it to the
  // output folder and compare it with tracked paths.
  return *clean;
}

// Compares the feature versions in use now with those the lock file holds from the last render. A
// missing lock entry counts as an empty set, as on a first run.
support::Result<bool> Generator::shouldRegenerateMockServer(const support::Context& ctx) {
  if (forceGeneration) return true;
  subsystem::FeatureVersions used;
  if (subsystem->Features) used = subsystem->Features->GetUsedFeatures(ctx);
  subsystem::FeatureVersions locked;
  if (auto it = lockFile->Features.find(std::string(kMockServerTarget)); it != lockFile->Features.end()) locked = it->second;
  // Without a feature table `used` is empty, so this is true exactly when the lock file still
  // lists versions for the mock server.
  if (!subsystem->Features) return used != locked;
  return subsystem->Features->ShouldMockServerRegenerate(ctx, used, locked);
}

// Copies `outDir`/.vantorel/testfiles to `outDir`/`outSubDir`/testdata: regular files and
// folders only (links and other entries are skipped with a warning), every destination
// checked to lie below the output folder with no link on the way; files of the destination
// that the source lacks stay.
support::Error Generator::copyMockServerTestFiles(const support::Context&) {
  fs::FS& files = Files();
  const std::string sourceRel = ".vantorel/testfiles";
  // A link as the last element is let through here so that the Lstat below can see it and refuse
  // it with a clear message.
  auto source = filetracking::SafeOutputPath(files, outDir, sourceRel, filetracking::FinalElement::MayBeLink);
  if (!source) return source.error();
  auto top = files.Lstat(*source);
  if (!top) {
    // No test files is a normal case: nothing is copied and the destination folder is not created.
    if (support::Is(top.error(), fs::ErrNotExist)) return {};
    return top.error();
  }
  if (top->IsSymlink()) return support::Errorf("refusing to copy test files from a link: %s", sourceRel);
  if (!top->IsDir()) return support::Errorf("test files are not a folder: %s", sourceRel);

  const std::string destRel = fs::Join(outSubDir, "testdata");
  // Folders still to copy, relative to the source, with "" for the top. The explicit list replaces
  // recursion, so deep trees do not use up the call stack.
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    std::string rel = std::move(pending.back());
    pending.pop_back();
    std::string from = rel.empty() ? *source : fs::Join(*source, rel);
    // The same relative path serves both sides: "a/b" is read from ".vantorel/testfiles/a/b" and
    // written to "testdata/a/b" below `outSubDir`. The destination is checked before MkdirAll,
    // since a link left there by an earlier checkout could lead the write elsewhere.
    auto to = filetracking::SafeOutputPath(files, outDir, rel.empty() ? destRel : fs::Join(destRel, rel),
                                           filetracking::FinalElement::NoLink);
    if (!to) return to.error();
    if (support::Error err = files.MkdirAll(*to)) return err;
    auto entries = files.ReadDir(from);
    if (!entries) return entries.error();
    for (const fs::FileInfo& entry : *entries) {
      std::string childRel = rel.empty() ? entry.Name : fs::Join(rel, entry.Name);
      std::string childFrom = fs::Join(from, entry.Name);
      // Lstat describes the entry itself and not what it points to, so a link to a folder is no
      // folder here and ends up in the warning below.
      auto info = files.Lstat(childFrom);
      if (!info) return info.error();
      if (info->IsDir()) {
        pending.push_back(childRel);
        continue;
      }
      if (!info->IsRegular()) {
        log->Warn("Skipping test file that is not a regular file",
                  {logging::String("path", fs::Join(sourceRel, childRel))});
        continue;
      }
      // Checked again for each file: the folder check above says nothing about a link that already
      // sits under the file's own name.
      auto target = filetracking::SafeOutputPath(files, outDir, fs::Join(destRel, childRel),
                                                 filetracking::FinalElement::NoLink);
      if (!target) return target.error();
      auto bytes = files.ReadFile(childFrom);
      if (!bytes) return bytes.error();
      // The source's mode is kept, so an executable file stays executable; a mode of zero falls
      // back to the default file mode.
      if (support::Error err = files.WriteFile(*target, *bytes, info->Mode ? info->Mode : fs::kFileMode)) return err;
    }
  }
  return {};
}

// The mock server's files of the last run, tracked again unchanged: left untracked they would
// be removed as orphans, and the next run, seeing the same features, would not bring them back.
void Generator::keepMockServerFiles() {
  filetracking::Tracker* tracker = subsystem->FileTracker.get();
  // With an empty folder name the prefix would be just "/", which says nothing about where the
  // mock server's files are.
  if (!tracker || !lockFile->TrackedFiles || outSubDir.empty()) return;
  // The slash keeps "mockserver" from also matching files of a neighbour such as
  // "mockserver2/main.go".
  const std::string prefix = outSubDir + "/";
  // Returning true moves on to the next entry, so one unusable path does not end the walk.
  lockFile->TrackedFiles->All()([&](const std::string& path, const config::lockfile::TrackedFile&) {
    if (!path.starts_with(prefix)) return true;
    auto disk = filetracking::SafeOutputPath(Files(), outDir, path, filetracking::FinalElement::NoLink);
    if (!disk) return true;
    auto text = Files().ReadFile(*disk);
    // Tracked with the text now on disk, so changes made since the last run are recorded as they
    // are. A file that is gone or unreadable stays untracked.
    if (text) tracker->TrackFile(path, *text);
    return true;
  });
}

// Takes the clone through validation, AST, the decision to regenerate, the copy of the test files
// and the render. Expected failures are put into `out` and the inner function returns no error; an
// error from RunProtected therefore means that something was thrown.
std::pair<bool, Errors> Generator::generateMockServer(const support::Context& ctx, const document::DocumentInfo& doc,
                                                      AnalyticsData& analytics) {
  std::pair<bool, Errors> out{false, {}};
  instrument::ScopedSpan span(tracer.get(), "Generator.generateMockServer");
  support::Error caught = support::task::RunProtected([&]() -> support::Error {
    // A local copy, so that loading the document does not alter the caller's.
    document::DocumentInfo info = doc;
    validationResult validated;
    if (info.Doc) {
      // The run's document, loaded from these same bytes, is validated for this target as it
      // stands: loading it again would hold a second model of it, as large as the first (a
      // gigabyte for the largest descriptions), while the SDK's is still held.
      auto checked = validateDoc(ctx, info, outDir, {});
      if (!checked) {
        out.second = {checked.error()};
        return {};
      }
      openAPIVersion = info.Doc->GetOpenAPI();
      validated = validationResult{.RunGenerator = checked->second, .Result = checked->first};
    } else {
      auto loaded = LoadAndValidateDoc(ctx, info, &analytics, outDir, false);
      if (!loaded) {
        out.second = {loaded.error()};
        return {};
      }
      validated = *loaded;
    }
    // Stored before the check for fatal errors, so the validation result is available on the
    // generator even when the render stops here.
    result = validated.Result;
    if (result && result->HasFatalErrors()) {
      out.second = result->GetValidationErrors();
      return {};
    }
    if (!validated.RunGenerator) return {};
    if (support::Error err = setupExclusions(ctx)) {
      out.second = {err};
      return {};
    }
    document::DocumentInfo copy{.Doc = info.Doc, .Schema = info.Schema, .SchemaPath = info.SchemaPath,
                                .IsRemote = info.IsRemote, .Validator = nullptr};
    subsystem::VersionInputs inputs;
    auto tree = resolveAST(ctx, copy, analytics, inputs);
    if (!tree) {
      out.second = {tree.error()};
      return {};
    }
    // Asked before any file is written: when the answer is no, the files on disk stay as they are
    // and are merely tracked again.
    auto regenerate = shouldRegenerateMockServer(ctx);
    if (!regenerate) {
      out.second = {regenerate.error()};
      return {};
    }
    if (!*regenerate) {
      keepMockServerFiles();
      return {};
    }
    subsystem::TemplateGlobals globals = getBaseTemplateConfigs(target, *subsystem->Config, *lockFile);
    // The copy writes straight through Files(), unlike the render, which uses
    // onWriteFile(outSubDir). It runs first, so a refused or failed copy ends the run before a
    // template is rendered.
    if (support::Error err = copyMockServerTestFiles(ctx)) {
      out.second = {err};
      return {};
    }
    if (support::Error err = templateTarget(ctx, target, *tree, globals, std::nullopt, onWriteFile(outSubDir),
                                            onReadFile(outSubDir))) {
      out.second = {err};
      return {};
    }
    // The versions this render used, which the next run compares against.
    if (subsystem->Features) lockFile->Features[target.Target] = subsystem->Features->GetUsedFeatures(ctx);
    // Set at the very end, after the lock file has the new versions; each earlier exit leaves it
    // false.
    out.first = true;
    return {};
  });
  if (caught) {
    support::Error cause = caught;
    // A panic wraps the value that was thrown. The inner error becomes the cause, while the outer
    // message, kept as the stack trace, is not lost. Whatever was already in `out` is dropped.
    if (const auto* p = support::As<support::task::PanicError>(caught); p && caught.Unwrap()) cause = caught.Unwrap();
    return {false, {errors::MakeError(errors::PanicError{.StackTrace = caught.Message(), .Cause = cause})}};
  }
  return out;
}

}  // namespace generator::generate
