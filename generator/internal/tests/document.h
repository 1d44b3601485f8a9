// The tests document of a target: `tests.arazzo.yaml` in the target's `.vantorel` (or `.gen`)
// directory, one Arazzo workflow per test. Once per generation `ManageArazzoDoc` finds and loads
// it (or makes a new one), adds and rebuilds the workflows generated from the operation
// examples recorded in gen.lock, records them in the lock file's `generatedTests`, writes the
// document back and loads it again; the result goes to `PopulateTests`.
//
//   auto info = ManageArazzoDoc(ctx, {.OutDir = out, .OpenAPIDocPath = "openapi.yaml", .AST = tree,
//                                     .FileSystem = fs, .LockFile = lock, .Config = cfg});
//   if (!info) return info.error();              // reading, building or writing failed
//   auto groups = PopulateTests(ctx, {.AST = tree, .DocInfo = *info, ...});
//
// Nothing is lost: the document is written into memory first and then replaces the file
// atomically (its mode kept), so a failure on the way leaves the file with its hand edits as it
// was. Workflows are never removed, and a workflow without `x-vantorel-test-rebuild: true` is
// never replaced. The lock file is changed in memory only; the caller saves it.
//
// Thread-safety: one call per target generation, on its task.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/lockfile/lockfile.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/tests/from_examples.h"
#include "generator/internal/tests/population.h"
#include "openapi/arazzo/arazzo.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/fs/fs.h"

namespace generator::tests {

inline constexpr std::string_view TestsDocumentName = "tests.arazzo.yaml";
// The source description's address in a new document, still to be filled in.
inline constexpr std::string_view PlaceholderSourceURL = "https://example.com/replace-with-openapi-document-url";

struct ManageArazzoDocOptions {
  std::string OutDir;
  std::string OpenAPIDocPath;
  std::shared_ptr<ast::AST> AST;
  support::fs::FS* FileSystem = nullptr;  // the operating system's when absent
  std::shared_ptr<config::lockfile::LockFile> LockFile;
  bool IsInternalTestSpec = false;
  bool LoadOnly = false;
  std::shared_ptr<const configuration::Config> Config;
};

// None (and no error) when tests are off in the configuration, or when the document has no
// workflows and so is not written.
support::Result<std::shared_ptr<ArazzoDocumentInfo>> ManageArazzoDoc(const support::Context& ctx,
                                                                     const ManageArazzoDocOptions& opts);

struct LoadedArazzoDoc {
  std::shared_ptr<::openapi::arazzo::Arazzo> doc;  // none when there is no file
  std::string location;                            // empty then
  std::vector<support::Error> findings;
};
support::Result<LoadedArazzoDoc> loadArazzoDoc(const support::Context& ctx, const ManageArazzoDocOptions& opts);

struct FoundArazzoDoc {
  std::string data;
  std::string path;  // empty when there is none
};
support::Result<FoundArazzoDoc> findTestArazzoDoc(const support::Context& ctx, const std::string& outDir,
                                                  support::fs::FS* fs);

support::Error writeArazzoDoc(const support::Context& ctx, ::openapi::arazzo::Arazzo& doc, const std::string& location,
                              const ManageArazzoDocOptions& opts);

// The document to write: `doc`, or a new one when it is none.
support::Result<std::shared_ptr<::openapi::arazzo::Arazzo>> generateTestsFromSpec(
    const support::Context& ctx, ast::AST& tree, std::shared_ptr<::openapi::arazzo::Arazzo> doc,
    const RebuildFlags& flags, const std::string& openAPIDocPath, config::lockfile::LockFile& lock,
    const configuration::Config* cfg);

// A new tests document: version 1.0.1, "Test Suite", one source description, no workflows.
std::shared_ptr<::openapi::arazzo::Arazzo> newTestsDocument(const std::string& openAPIDocPath);

}  // namespace generator::tests
