/*
 * Keeps the process-wide default services, the plain validation result, and a validator that
 * reports only what loading the document already found. The defaults live in one slot behind one
 * mutex and are handed out as copies, so replacing them later does not change a copy already
 * taken. The findings validator turns the load findings into a ValidationResult, which guards its
 * list with a mutex of its own and returns copies of it.
 */
#include "generator/pkg/generate/seams.h"

#include <algorithm>

#include "generator/internal/validation/validator.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/template_engine.h"
#include "openapi/validation/validation.h"

namespace generator::generate {

namespace {

std::mutex& ServicesMu() {
  static std::mutex mu;
  return mu;
}
Services& ServicesSlot() {
  // Allocated once and never deleted, so the services still exist while other statics are
  // destroyed at exit. The reference may be used only while ServicesMu() is held.
  static Services* services = new Services{.AST = NewASTBuilder(),
                                           .Templates = NewTemplateEngine(),
                                           .Validator = validation::NewValidatorFactory(),
                                           .Names = NewNameResolver(),
                                           .MockServer = NewMockServerGenerator(),
                                           .Usage = NewUsageSnippets(),
                                           .Tests = NewTestGenerator()};
  return *services;
}

class FindingsValidator final : public GenerationValidator {
 public:
  ValidationResultPtr ValidateDocument(const support::Context&, const document::DocumentInfo&,
                                       const std::vector<support::Error>& loadFindings, const types::Target&) override {
    auto out = std::make_shared<ValidationResult>();
    for (const support::Error& finding : loadFindings) {
      if (support::As<errors::ValidationError>(finding)) {
        out->Insert(finding);
        continue;
      }
      // A document library finding keeps its node, rule and severity text. Any other error keeps
      // only its message and gets severity "error", which makes HasFatalErrors() true.
      errors::ValidationError converted;
      if (const auto* f = support::As<::openapi::validation::Error>(finding)) {
        converted.Message = f->UnderlyingError ? f->UnderlyingError.Message() : std::string();
        converted.Node = f->Node;
        converted.Severity = std::string(f->Severity.String());
        converted.Rule = f->Rule;
      } else {
        converted.Message = finding.Message();
        converted.Severity = errors::SeverityError;
      }
      out->Insert(errors::MakeError(std::move(converted)));
    }
    return out;
  }
  std::map<std::string, std::vector<std::string>> GetRulesets() const override {
    return {{"vantorel-generation", {}}, {"vantorel-recommended", {}}};
  }
  bool AreRulesUsed(const std::vector<std::string>&) const override { return true; }
};

class FindingsValidatorFactory final : public ValidatorFactory {
 public:
  support::Result<std::shared_ptr<GenerationValidator>> NewValidator(const subsystem::Subsystem&, std::string_view,
                                                                     const ValidatorOptions&) override {
    return std::shared_ptr<GenerationValidator>(std::make_shared<FindingsValidator>());
  }
};

int LineOf(const support::Error& err) {
  if (const auto* v = support::As<errors::ValidationError>(err)) return v->GetLineNumber();
  if (const auto* u = support::As<errors::UnsupportedError>(err)) return u->GetLineNumber();
  return -1;
}

}  // namespace

std::shared_ptr<ValidatorFactory> DocumentFindingsValidator() { return std::make_shared<FindingsValidatorFactory>(); }

Services DefaultServices() {
  std::lock_guard lock(ServicesMu());
  return ServicesSlot();
}

void SetDefaultServices(Services services) {
  std::lock_guard lock(ServicesMu());
  // Replaces all seven members at once; a null member stays null, since no default is filled in
  // for it.
  ServicesSlot() = std::move(services);
}

void ValidationResult::Insert(support::Error finding) {
  std::lock_guard lock(mu_);
  errs_.push_back(std::move(finding));
}

// Goes through the virtual Insert, so a subclass that overrides Insert receives these errors too.
void ValidationResult::AppendError(support::Error err) { Insert(std::move(err)); }

bool ValidationResult::HasFatalErrors() const {
  std::lock_guard lock(mu_);
  for (const support::Error& e : errs_) {
    const auto* v = support::As<errors::ValidationError>(e);
    // An UnsupportedError, for example, is no ValidationError and so counts as fatal. A list of
    // warnings, or an empty one, gives false.
    if (!v || v->Severity == errors::SeverityError) return true;
  }
  return false;
}

std::vector<support::Error> ValidationResult::Errors() const {
  std::lock_guard lock(mu_);
  return errs_;
}

std::vector<support::Error> ValidationResult::GetValidationErrors() const {
  // Errors() locks mu_ itself and the mutex is not recursive, so it must not be held here. The
  // sort then works on the copy.
  std::vector<support::Error> out = Errors();
  std::stable_sort(out.begin(), out.end(), [](const support::Error& a, const support::Error& b) {
    int la = LineOf(a), lb = LineOf(b);
    if (la < 0) return false;
    if (lb < 0) return true;
    return la < lb;
  });
  return out;
}

}  // namespace generator::generate
