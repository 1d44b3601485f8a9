// The outcome of one generation validation: the findings twice over — as validation findings
// with counts and rule texts for the HTML report, and as generator `ValidationError`s for the
// generator pipeline, the CLI's lint and the language server — and, when asked for, which
// operations of the document are free of errors.
//
//   std::shared_ptr<Result> r = validator.ValidateDocument(ctx, info, loadFindings, "go", "go", "GA");
//   if (r->HasFatalErrors()) ...                       // an "error" finding or a plain error
//   for (const support::Error& e : r->GetValidationErrors()) ...   // hints, warnings, errors
//   std::string page = r->GenerateReport();
//
// A `Result` is the generator pipeline's validation result (generate::ValidationResult): the
// generator's warning hook `Insert`s the warnings of later steps (into the report only) and the
// pipeline appends its later errors with `AddError`.
//
// Thread-safety: the two changing operations and the readers take a lock, so a warning hook
// may insert from render workers; everything else is fixed once made.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/validation/report/report.h"
#include "generator/internal/validation/rulesets.h"
#include "generator/pkg/generate/seams.h"
#include "openapi/linter/linter.h"
#include "support/errors.h"

namespace generator::validation {

using OperationValidity = std::map<std::string, int>;

class Result final : public generate::ValidationResult {
 public:
  Result(report::ValidationReportData data, std::vector<support::Error> errs, std::string cliVersion,
         std::optional<OperationValidity> validity);

  // Adds a finding to the report unless it is a filtered JSON-schema finding; counts it. A
  // generator `ValidationError` is converted into its validation finding first; other errors
  // are not findings and are left out.
  void Insert(support::Error finding) override;
  void AddError(support::Error err);
  void AppendError(support::Error err) override { AddError(std::move(err)); }
  // A copy of the error list, stably sorted: hints, then warnings, then errors, each by line
  // (no node counts as line 0); errors that are no generator finding keep their relative order
  // after all findings.
  std::vector<support::Error> GetValidationErrors() const override;
  std::vector<support::Error> Errors() const override;
  // True when an error is not a generator `ValidationError` or has severity "error".
  bool HasFatalErrors() const override;
  // The ids of operations without (with) a failing finding; empty without a validity map.
  std::vector<std::string> GetValidOperations() const override;
  std::vector<std::string> GetInvalidOperations() const override;
  // The HTML linting report of this result, generated now.
  std::string GenerateReport() const override;

  const report::ValidationReportData& ReportData() const { return reportData_; }
  const std::string& CliVersion() const { return cliVersion_; }
  const std::optional<OperationValidity>& OperationToFailingLineNumber() const { return operationToFailingLineNumber_; }

 private:
  mutable std::mutex mu_;
  mutable report::ValidationReportData reportData_;
  std::vector<support::Error> errs_;
  std::string cliVersion_;
  std::optional<OperationValidity> operationToFailingLineNumber_;
};

// Fresh report data: no findings, zero counts, generated now.
report::ValidationReportData NewReportData();

// A result; absent report data becomes `NewReportData()`.
std::shared_ptr<Result> NewResult(std::optional<report::ValidationReportData> data, std::vector<support::Error> errs,
                                  std::string cliVersion, std::optional<OperationValidity> validity);

// The lint outcome as a result: a failed run becomes the single fatal finding "failed to run
// linter".
std::shared_ptr<Result> transformLintResult(const support::Result<::openapi::linter::Output>& outcome,
                                            const DocumentInfo* info, std::string_view specBytes,
                                            const RuleList& registeredRules, bool parseValidOperations,
                                            std::string cliVersion);

// Parts of the conversion, exposed for tests.
support::Error convertValidationError(const ::openapi::validation::Error& finding);
OperationValidity buildOperationValidity(const ::openapi::linter::Output& output, const DocumentInfo& info);
std::map<std::string, report::RuleMetadata> buildRuleMetadata(const RuleList& rules);
report::RuleMetadata getRuleMetadataForID(std::string_view id);
std::string buildRuleSummary(std::string_view description, std::string_view id);
bool filterJSONSchemaErrors(std::string_view rule, std::string_view message);

}  // namespace generator::validation
