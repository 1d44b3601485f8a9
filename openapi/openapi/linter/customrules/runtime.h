// The runtime of custom rules: one sandboxed script runtime per rule file, and `CustomRule`,
// the `RuleRunner` around one rule object a file registered.
//
// A `Runtime` offers scripts the globals `registerRule`, `createValidationError` and `console`
// and nothing of the host beyond them: no `require`, no module loader, no file, network,
// process or environment access. Its registered rule objects stay inside the engine; the host
// reaches them by index through a private bridge the setup script closes over.
//
//   auto rt = customrules::NewRuntime(logger, &config);
//   auto ran = (*rt)->RunScript(ctx, "/abs/rule.ts", code);
//   auto rule = customrules::NewCustomRule(*rt, 0, "/abs/rule.ts", map, config);
//
// Budgets: every entry (`RunScript`, the metadata calls, `Run`) is bounded by the context given
// to it; `Run` adds the rule's time limit to the caller's context, so a cancelled lint stops its
// scripts too. Each runtime has a heap cap; console output is bounded per entry.
//
// Thread-safety: `Runtime` serialises every entry on its own mutex, so rules of one file run
// one after another; rules of different files run in parallel.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/openapi/linter/customrules/bridge.h"
#include "openapi/openapi/linter/customrules/customrules.h"
#include "support/js/js.h"

namespace openapi::openapi::linter::customrules {

// "hint" and "warning" as they are; every other text "error".
validation::Severity ReadSeverity(std::string_view text);

// What a call of a rule object's method gave.
struct MethodResult {
  enum class Status { Ok, Nil, Missing, NotFunction, Threw };
  Status status = Status::Ok;
  support::js::HostValue value;  // Ok: the result
  // Threw: the thrown value's text and its position when it carried one.
  std::string text;
  std::optional<int> line, column;
};

class Runtime {
 public:
  // Runs `code` as a plain script named `name`, bounded by `ctx`.
  support::Result<support::js::HostValue> RunScript(const support::Context& ctx, std::string_view name,
                                                    std::string_view code);
  // The number of values scripts passed to `registerRule`; `ClearRegisteredRules` forgets them.
  support::Result<std::size_t> RegisteredRuleCount();
  support::Error ClearRegisteredRules();

  // Calls method `name` of registered rule `index` with the object as `this`. The result says
  // whether the object was nil, the method missing or not a function, or it threw; the error
  // return is for the engine itself (a budget stop, a value that cannot be converted).
  support::Result<MethodResult> CallRuleMethod(const support::Context& ctx, std::size_t index, std::string_view name,
                                               std::span<const support::js::HostValue> args);

  // Stops the running script (any thread); `ClearInterrupt` lets later entries run.
  void Interrupt(std::string reason) { vm_->Interrupt(std::move(reason)); }
  void ClearInterrupt() { vm_->ClearInterrupt(); }

  std::mutex& Mutex() { return mu_; }
  const std::shared_ptr<const Logger>& GetLogger() const { return logger_; }
  // Starts a new console budget (called at each entry).
  void ResetConsoleBudget();
  support::js::Runtime& VM() { return *vm_; }
  // The nodes of the document of the run in progress (for `createValidationError`).
  RunNodes& Nodes() { return nodes_; }

 private:
  friend support::Result<std::shared_ptr<Runtime>> NewRuntime(std::shared_ptr<const Logger>, const Config*);
  struct ConsoleBudget;
  Runtime() = default;

  std::unique_ptr<support::js::Runtime> vm_;
  std::shared_ptr<const Logger> logger_;
  std::shared_ptr<ConsoleBudget> console_;
  support::js::Function count_, clear_, call_;
  RunNodes nodes_;
  std::mutex mu_;
};

// A runtime with the rule globals. Errors: "setting up console: %w", "setting up globals: %w".
support::Result<std::shared_ptr<Runtime>> NewRuntime(std::shared_ptr<const Logger> logger, const Config* config);

// A script exception with its position in the rule file.
struct MappedError {
  support::Error Original;
  std::string SourceFile;
  int Line = 0;
  int Column = 0;
  std::string Message;

  // The message alone without a source file, else "file:line:column: message".
  std::string Error() const;
  const support::Error& Unwrap() const { return Original; }
};

// The exception `thrown` (text and generated position) placed in `source_file`, its position
// mapped through `map` when the map knows it.
MappedError MapException(const MethodResult& thrown, const support::Error& original, std::string source_file,
                         const support::js::SourceMap* map);
// `MappedError` as an error value (its text is `Error()`, its cause `Original`, its payload the
// record).
support::Error MakeMappedError(MappedError mapped);

class CustomRule final : public RuleRunner {
 public:
  std::string ID() const override { return id_; }
  std::string Category() const override { return category_; }
  std::string Description() const override { return description_; }
  std::string Summary() const override { return summary_; }
  std::string Link() const override { return link_; }
  validation::Severity DefaultSeverity() const override { return severity_; }
  std::vector<std::string> Versions() const override { return versions_; }
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& doc,
                                  const engine::RuleConfig& config) const override;

 private:
  friend support::Result<std::shared_ptr<CustomRule>> NewCustomRule(std::shared_ptr<Runtime>, std::size_t,
                                                                     std::string,
                                                                     std::shared_ptr<const support::js::SourceMap>,
                                                                     std::shared_ptr<const Config>);
  CustomRule() = default;
  support::Error HandleError(const support::Context& parent, const support::Error& err,
                             const MethodResult* thrown) const;

  std::shared_ptr<Runtime> runtime_;
  std::size_t index_ = 0;  // the registered value's place in the runtime
  std::string sourceFile_;
  std::shared_ptr<const support::js::SourceMap> sourceMap_;
  std::shared_ptr<const Config> config_;
  std::string id_, category_, description_, summary_, link_;
  validation::Severity severity_ = validation::SeverityWarning;
  std::vector<std::string> versions_;
};

// Reads the metadata of registered value `index` of `runtime`; fails with the metadata error.
support::Result<std::shared_ptr<CustomRule>> NewCustomRule(std::shared_ptr<Runtime> runtime, std::size_t index,
                                                           std::string source_file,
                                                           std::shared_ptr<const support::js::SourceMap> source_map,
                                                           std::shared_ptr<const Config> config);

}  // namespace openapi::openapi::linter::customrules
