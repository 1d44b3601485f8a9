/*
 * Loads a target's tests document, merges generated workflows into it and writes it back.
 * ManageArazzoDoc drives the rest in a fixed order: load, scan the existing workflows, generate,
 * sync, write, load again. The scan comes before generation because it supplies the rebuild flags
 * and records in the lock file which operations the existing steps call. The document and the lock
 * file are changed in place along the way, so an error return can leave both partly updated in
 * memory.
 */
#include "generator/internal/tests/document.h"

#include <fmt/format.h>

#include <cctype>
#include <sstream>

#include "config/workspace/workspace.h"
#include "generator/internal/tests/extensions.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/arazzo/walk.h"
#include "openapi/expression/expression.h"
#include "openapi/marshaller/writer.h"

namespace generator::tests {

namespace arazzo = ::openapi::arazzo;
namespace sfs = support::fs;
namespace ws = config::workspace;

namespace {

// A source description's name allows letters, digits, "_" and "-" only; the path's other
// characters become "_".
std::string sourceName(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    // The cast keeps isalnum defined for bytes above 0x7f, and the range check keeps a locale from
    // accepting them. A multi-byte character becomes one "_" per byte; "../openapi.yaml" becomes
    // "___openapi_yaml".
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) && u < 0x80) && c != '_' && c != '-') c = '_';
  }
  return out.empty() ? std::string("openapi") : out;
}

// Only warns. Whether findings are fatal is up to the caller: they are not after the first load,
// but they are after the write.
void logFindings(const support::Context& ctx, const std::vector<support::Error>& findings) {
  for (const auto& f : findings) logging::LogWarning(ctx, "arazzo validation error", f);
}

// The rebuild flags of the document's workflows, and the operation ids its steps call recorded
// in `generatedTests`.
RebuildFlags scanDocument(const support::Context& ctx, arazzo::Arazzo& doc, config::lockfile::LockFile& lock) {
  RebuildFlags flags;
  arazzo::Matcher m;
  m.Workflow = [&](arazzo::Workflow* wf) {
    // A workflow without extensions gets no entry at all, which decideRebuild tells apart from an
    // entry of false.
    if (!wf || ::openapi::extensions::Len(wf->Extensions.get()) == 0) return support::Error();
    auto [node, found] = wf->Extensions->Get(std::string(TestRebuildKey));
    // Only a scalar reading exactly "true" sets the flag; with other extensions but no rebuild key
    // the entry is false.
    flags[wf->WorkflowID] = found && node && node->Kind == support::yaml::Kind::Scalar && node->Value == "true";
    return support::Error();
  };
  m.Step = [&](arazzo::Step* step) {
    // An expression names no fixed operation, so there is no id to record.
    if (step && step->OperationID && !step->OperationID->str().empty() && !step->OperationID->IsExpression())
      recordGeneratedTest(lock, step->OperationID->str());
    return support::Error();
  };
  // Neither callback returns an error, so Match's result can be dropped; returning true keeps the
  // walk going to the end.
  arazzo::Walk(ctx, &doc, [&](const arazzo::WalkItem& item) {
    (void)item.Match(m);
    return true;
  });
  return flags;
}

}  // namespace

std::shared_ptr<arazzo::Arazzo> newTestsDocument(const std::string& openAPIDocPath) {
  auto doc = std::make_shared<arazzo::Arazzo>();
  doc->Arazzo = "1.0.1";
  doc->Info.Title = "Test Suite";
  doc->Info.Version = "0.0.1";
  doc->Info.Summary = "Created from " + openAPIDocPath;
  auto source = std::make_shared<arazzo::SourceDescription>();
  source->Name = sourceName(openAPIDocPath);
  source->URL = std::string(PlaceholderSourceURL);
  source->Type = arazzo::SourceDescriptionType(std::string(arazzo::SourceDescriptionTypeOpenAPI));
  doc->SourceDescriptions.push_back(std::move(source));
  return doc;
}

support::Result<FoundArazzoDoc> findTestArazzoDoc(const support::Context&, const std::string& outDir, sfs::FS* fsys) {
  // The search also goes up through parent directories: for /repo/sdk it can find
  // /repo/.vantorel/tests.arazzo.yaml.
  auto found = ws::FindWorkspace(outDir, {.FindFile = std::string(TestsDocumentName), .Recursive = true, .FS = fsys});
  if (!found) {
    // Absence is a normal result with an empty path. Other errors must stop the run, or a document
    // that merely could not be looked up would be taken for one that does not exist.
    if (support::Is(found.error(), sfs::ErrNotExist)) return FoundArazzoDoc{};
    return std::unexpected(support::Errorf("failed to find test arazzo doc: %w", found.error()));
  }
  return FoundArazzoDoc{std::move(found->Data), std::move(found->Path)};
}

support::Result<LoadedArazzoDoc> loadArazzoDoc(const support::Context& ctx, const ManageArazzoDocOptions& opts) {
  auto found = findTestArazzoDoc(ctx, opts.OutDir, opts.FileSystem);
  if (!found) return std::unexpected(found.error());
  // Tests the path, not the data, since a file that exists may be empty.
  if (found->path.empty()) return LoadedArazzoDoc{};
  arazzo::RegisterTypes();
  std::istringstream in(found->data);
  auto loaded = arazzo::Unmarshal(ctx, in);
  if (!loaded) return std::unexpected(loaded.error());
  // Findings travel with the document; only a failed parse is an error here.
  return LoadedArazzoDoc{std::move(loaded->document), std::move(found->path), std::move(loaded->findings)};
}

support::Error writeArazzoDoc(const support::Context& ctx, arazzo::Arazzo& doc, const std::string& location,
                              const ManageArazzoDocOptions& opts) {
  sfs::FS& files = opts.FileSystem ? *opts.FileSystem : sfs::OS();
  std::string path = location;
  // No location means a new document: it goes into the workspace directory found from OutDir, or
  // into `.vantorel` under OutDir when the lookup gives none.
  if (path.empty()) {
    auto dir = ws::FindWorkspace(opts.OutDir, {.FindFile = "", .Recursive = true, .FS = opts.FileSystem});
    path = dir ? sfs::Join(dir->Path, TestsDocumentName) : sfs::Join(sfs::Join(opts.OutDir, ".vantorel"), TestsDocumentName);
  }
  auto abs = ws::Abs(path);
  if (!abs) return support::Errorf("failed to get absolute path for %s: %w", path, abs.error());
  // The whole text first: a failure here leaves the file untouched.
  std::ostringstream text;
  if (support::Error err = ::openapi::marshaller::Marshal(ctx, support::reflect::AnyRef::Of(doc), text)) return err;
  // For a new document the directory may not exist yet.
  if (support::Error err = files.MkdirAll(sfs::Dir(*abs)))
    return support::Errorf("failed to open %s for writing: %w", *abs, err);
  // The mode counts for a new file; an existing one keeps its own.
  if (support::Error err = files.WriteFileAtomic(*abs, text.str(), 0666))
    return support::Errorf("failed to open %s for writing: %w", *abs, err);
  logging::From(ctx)->Info(*abs + " updated");
  return {};
}

support::Result<std::shared_ptr<arazzo::Arazzo>> generateTestsFromSpec(const support::Context& ctx, ast::AST& tree,
                                                                       std::shared_ptr<arazzo::Arazzo> doc,
                                                                       const RebuildFlags& flags,
                                                                       const std::string& openAPIDocPath,
                                                                       config::lockfile::LockFile& lock,
                                                                       const configuration::Config* cfg) {
  // Without a main SDK the map stays empty, and workflowsFromTests still runs on the document.
  std::shared_ptr<TestsMap> tests = NewTestsMap();
  if (tree.MainSDK) {
    auto gathered = getTestsFromSDK(*tree.MainSDK, cfg, &lock);
    if (!gathered) return std::unexpected(gathered.error());
    tests = *gathered;
  }
  if (!doc) doc = newTestsDocument(openAPIDocPath);
  if (support::Error err = workflowsFromTests(ctx, tree, *tests, flags, *doc, lock, cfg)) return std::unexpected(err);
  return doc;
}

support::Result<std::shared_ptr<ArazzoDocumentInfo>> ManageArazzoDoc(const support::Context& ctx,
                                                                     const ManageArazzoDocOptions& opts) {
  const configuration::Config* cfg = opts.Config.get();
  // A null pointer inside a successful result means there is no document, so callers check the
  // result and then the pointer.
  if (!cfg || !cfg->Generation.Tests.GenerateTests) return std::shared_ptr<ArazzoDocumentInfo>();
  auto loaded = loadArazzoDoc(ctx, opts);
  if (!loaded) return std::unexpected(loaded.error());
  logFindings(ctx, loaded->findings);
  auto info = std::make_shared<ArazzoDocumentInfo>();
  // Set from the first load and not updated after writing, so it stays empty in the run that
  // creates the file.
  info->Location = loaded->location;
  info->Doc = loaded->doc;
  // Returns before the lock file is touched; Doc is null here when no file was found.
  if (opts.LoadOnly) return info;
  if (!opts.LockFile || !opts.AST) return std::unexpected(support::New("tests document: no lock file or AST given"));
  config::lockfile::LockFile& lock = *opts.LockFile;
  // The scan and the generation both record into this map, so it has to exist before either runs.
  if (!lock.GeneratedTests) lock.GeneratedTests = ::openapi::sequencedmap::New<std::string, std::string>();

  RebuildFlags flags;
  // Recording the called operations first keeps a default test from being added for one that a
  // hand-written step already covers: a step calling createPet blocks the workflow with the id
  // createPet.
  if (loaded->doc) flags = scanDocument(ctx, *loaded->doc, lock);
  auto doc = generateTestsFromSpec(ctx, *opts.AST, loaded->doc, flags, opts.OpenAPIDocPath, lock, cfg);
  if (!doc) return std::unexpected(doc.error());
  if ((*doc)->Workflows.empty()) return std::shared_ptr<ArazzoDocumentInfo>();

  // Comes before the write, so a failure here leaves the file as it was.
  if (support::Error err = (*doc)->Sync(ctx)) return std::unexpected(err);
  if (support::Error err = writeArazzoDoc(ctx, **doc, info->Location, opts)) return std::unexpected(err);
  // Checks the text as it was really written. The file has been replaced by now, so a finding that
  // was in the old document fails the run here without undoing the write.
  auto reloaded = loadArazzoDoc(ctx, opts);
  if (!reloaded) return std::unexpected(reloaded.error());
  if (!reloaded->findings.empty()) {
    logFindings(ctx, reloaded->findings);
    return std::unexpected(support::New("failed to validate arazzo doc"));
  }
  info->Doc = reloaded->doc;
  return info;
}

}  // namespace generator::tests
