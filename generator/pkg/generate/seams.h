// The generator's seams to the subsystems that build on it: the AST builder, the template
// engine and its script bridge, the generation validator, the name resolver, the mock server
// and test generation. Each is one small interface; a generator takes them from its
// `Services` (the process's defaults, `SetDefaultServices`, unless `WithServices` gives others),
// and a missing one answers as its subsystem would with nothing to do, or fails the step that
// needs it with "<service> is not available".
//
// The script debugger: a template engine given a debugger port above 0 (`TemplateConfig::
// DebuggerPort`, from VANTOREL_DEBUG_SCRIPT) must listen on 127.0.0.1 only, never on other
// interfaces, since it runs arbitrary script in the generator's process.
//
// Thread-safety: the template engine's `Render` runs render workers of its own, which call the
// write and read hooks and the progress callback concurrently; the other services are called
// from the run's task.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "generator/internal/document/document.h"
#include "generator/internal/subsystem/services.h"
#include "generator/internal/types/target.h"
#include "generator/pkg/filetracking/ignore.h"
#include "generator/pkg/filetracking/tracker.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/js/js.h"
#include "support/reflect/reflect.h"

namespace generator::subsystem {
class Subsystem;
}

namespace generator::generate {

class Generator;
struct AnalyticsData;

// The AST of a run: the builder's record, which templates and scripts read by field name.
struct AST {
  support::reflect::AnyValue Model;
};
using ASTPtr = std::shared_ptr<AST>;

class ASTBuilder {
 public:
  virtual ~ASTBuilder() = default;
  // Builds the AST of a loaded document (after validation); skipped operations are reported
  // through `Generator::skip`. The builder fills the document facts of the usage event that it
  // learns (the server URL).
  virtual support::Result<ASTPtr> GenerateAST(const support::Context& ctx, Generator& g,
                                              const document::DocumentInfo& doc, AnalyticsData& facts) = 0;
  // Computes the operations' examples into the lock file; nothing to do by default.
  virtual support::Error PreCalculateExamples(const support::Context&, Generator&, AST&) { return {}; }
};

// The script bridge's write and read functions (the generator's file hooks).
using WriteFileFunc = std::function<support::Error(const support::Context& ctx, std::string_view path,
                                                   std::string_view content, std::uint32_t mode, bool flag)>;
using ReadFileFunc = std::function<support::Result<std::string>(std::string_view path)>;

struct ImportSettings {
  std::string Option;
  std::map<std::string, std::string> Paths;
  bool Relative = false;
};

// How a render finds its templates and reaches the generator.
struct TemplateConfig {
  std::string TemplateDir;
  std::vector<std::string> AdditionalSearchLocations;
  subsystem::Subsystem* Subsystem = nullptr;
  bool Debug = false;
  int DebuggerPort = 0;  // 0: no debugger; above 0: listen on 127.0.0.1 only
  WriteFileFunc WriteFile;
  ReadFileFunc ReadFile;
  filetracking::Tracker* FileTracker = nullptr;
  const filetracking::Ignore* Ignore = nullptr;
  std::vector<std::string> CommentTags;
  Generator* Targeter = nullptr;    // answers GetTarget
  Generator* Interopter = nullptr;  // answers GetTargetDefaultTemplateConfig
  std::string OutDir;
  ImportSettings ImportConfig;
  std::string WatchTemplatesLocation;
  // The size of the document the AST was built from (bounds the render's workers).
  std::size_t DocumentBytes = 0;
};

// What each engine of a render is initialised with.
struct GlobalContext {
  subsystem::TemplateGlobals Config;
  ASTPtr AST;
  std::optional<std::map<std::string, bool>> EnabledTemplateFeatures;
};

// One engine of the script bridge.
class ScriptEngine {
 public:
  virtual ~ScriptEngine() = default;
  virtual support::Error Init(const support::Context& ctx, const GlobalContext& global) = 0;
  // Loads and runs a script of the target's template tree.
  virtual support::Error RunScript(const support::Context& ctx, std::string_view path) = 0;
  virtual support::Result<support::js::HostValue> RunFunction(const support::Context& ctx, std::string_view name,
                                                              std::span<const support::js::HostValue> args) = 0;
};

class TemplateEngine {
 public:
  virtual ~TemplateEngine() = default;
  // A new engine for the target, not yet initialised.
  virtual support::Result<std::unique_ptr<ScriptEngine>> NewEngine(const support::Context& ctx,
                                                                   const types::Target& target,
                                                                   const TemplateConfig& config) = 0;
  // Renders the target's `main.ts` over the AST to completion: its jobs, over several workers,
  // then `postJobs`. Returns the first error; whatever a worker throws is caught in the worker
  // and becomes that error.
  virtual support::Error Render(const support::Context& ctx, const types::Target& target, const TemplateConfig& config,
                                const GlobalContext& global) = 0;
};

// The generation validator's result: findings, the error list and the failing operations.
// The generation validator gives its own result (generator/internal/validation/result.h);
// this one only keeps errors.
class ValidationResult {
 public:
  virtual ~ValidationResult() = default;
  // A finding of a later step (a warning the generator logged).
  virtual void Insert(support::Error finding);
  // True when any error is not a generator validation error or has severity "error".
  virtual bool HasFatalErrors() const;
  // The errors, stably sorted by line (errors without a line last).
  virtual std::vector<support::Error> GetValidationErrors() const;
  virtual std::vector<support::Error> Errors() const;
  virtual void AppendError(support::Error err);
  // The ids of the operations without (with) failing findings, when they were asked for.
  virtual std::vector<std::string> GetValidOperations() const { return {}; }
  virtual std::vector<std::string> GetInvalidOperations() const { return {}; }
  // The HTML linting report; empty when the result has none.
  virtual std::string GenerateReport() const { return {}; }

 private:
  mutable std::mutex mu_;
  std::vector<support::Error> errs_;
};
using ValidationResultPtr = std::shared_ptr<ValidationResult>;

struct ValidatorOptions {
  std::string CliVersion;
  std::string WorkingDir;
  std::string Ruleset;
  bool UniformSeverity = false;
  bool ParseValidOperations = false;
};

class GenerationValidator : public document::Validator {
 public:
  virtual ValidationResultPtr ValidateDocument(const support::Context& ctx, const document::DocumentInfo& doc,
                                               const std::vector<support::Error>& loadFindings,
                                               const types::Target& target) = 0;
  virtual std::map<std::string, std::vector<std::string>> GetRulesets() const = 0;
  virtual bool AreRulesUsed(const std::vector<std::string>& rules) const = 0;
};

class ValidatorFactory {
 public:
  virtual ~ValidatorFactory() = default;
  virtual support::Result<std::shared_ptr<GenerationValidator>> NewValidator(const subsystem::Subsystem& container,
                                                                             std::string_view defaultRuleset,
                                                                             const ValidatorOptions& options) = 0;
};
// Until the generation validator lands: the document library's own findings, each as a
// generator validation error with its severity, node and rule; every rule counts as used.
std::shared_ptr<ValidatorFactory> DocumentFindingsValidator();

// Gives every registered type its final name.
class NameResolver {
 public:
  virtual ~NameResolver() = default;
  virtual support::Error ResolveNames(const support::Context& ctx, Generator& g, const ImportSettings& imports,
                                      bool keepDocumentOrder) = 0;
};

// The mock server beside an SDK.
class MockServerGenerator {
 public:
  virtual ~MockServerGenerator() = default;
  virtual bool ShouldGenerate(const support::Context& ctx, Generator& g) = 0;
  // Generates into the generator's mock-server folder: the mock-server generator made (its
  // `outSubDir` is that folder), whether its files changed, and the run's errors.
  struct Outcome {
    std::shared_ptr<Generator> Clone;
    bool Regenerated = false;
    std::vector<support::Error> Errors;
  };
  virtual Outcome Generate(const support::Context& ctx, Generator& g, const document::DocumentInfo& doc) = 0;
};

// The operations a usage snippet or test project shows: the readme service of the template
// subsystem.
struct UsageSnippetRequest {
  std::vector<std::string> OperationIDs{};
  std::string Namespace{};
  bool RootExample = false;
  bool All = false;
  std::map<std::string, std::string> ExampleParams{};
  std::string RequestBodyJSON{};
};
class UsageSnippets {
 public:
  virtual ~UsageSnippets() = default;
  // The usage contexts of the chosen operations of the AST's main SDK, as a list templates
  // read unchanged; no operation chosen fails with "failed to generate output" wrapping
  // "no operations found".
  virtual support::Result<support::reflect::AnyValue> OperationsForUsageSnippets(const support::Context& ctx,
                                                                                const AST& ast,
                                                                                const UsageSnippetRequest& request) = 0;
};
// The readme service over the generator's own AST (`AST::Model` a `std::shared_ptr<ast::AST>`):
// a `std::vector<ast::UsageContext>` of its main SDK.
std::shared_ptr<UsageSnippets> NewUsageSnippets();

// Test generation: the target's tests document kept in step with the operation examples
// recorded in gen.lock, and its workflows turned into the AST's test groups.
class TestGenerator {
 public:
  virtual ~TestGenerator() = default;
  // Called once per target generation when the target supports feature "tests", after the
  // operation examples are computed and before rendering. Sets the AST's `Tests` (and `Arazzo`)
  // when any test comes out; fails only when the tests document cannot be read, built or
  // written.
  virtual support::Error ResolveTests(const support::Context& ctx, Generator& g, AST& tree,
                                      const document::DocumentInfo& doc) = 0;
};
// The default: `tests.arazzo.yaml` managed and populated over the generator's own AST
// (`AST::Model` a `std::shared_ptr<ast::AST>`; any other model has no tests).
std::shared_ptr<TestGenerator> NewTestGenerator();

// The seams of one generator.
struct Services {
  std::shared_ptr<ASTBuilder> AST;
  std::shared_ptr<TemplateEngine> Templates;
  std::shared_ptr<ValidatorFactory> Validator;
  std::shared_ptr<NameResolver> Names;
  std::shared_ptr<MockServerGenerator> MockServer;
  std::shared_ptr<UsageSnippets> Usage;
  std::shared_ptr<TestGenerator> Tests;
};

Services DefaultServices();
void SetDefaultServices(Services services);

}  // namespace generator::generate
