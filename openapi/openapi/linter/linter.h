// The OpenAPI linter: the lint engine (openapi/linter/) for OpenAPI 3.x documents, with the
// built-in rules of the catalogue (catalogue.h), the rulesets "recommended" and "security",
// custom rules from registered loaders, and a `Lint` that builds the document index when the
// caller has none.
//
//   openapi::linter::Config cfg = openapi::linter::NewConfig();
//   cfg.Extends = {"recommended"};
//   auto l = openapi::openapi::linter::NewLinter(cfg);
//   if (!l) return l.error();                       // only a failing custom-rule loader
//   auto out = l->Lint(ctx, {.Document = doc, .Location = "api.yaml"}, loadFindings, nullptr);
//   if (!out) return out.error();                   // a document without a location to index
//   std::cout << *out->FormatText();
//
// `Lint` puts the index's findings (validation, resolution, circular references) after the
// earlier findings, and lints with the document's declared version as the version filter when
// the caller gives none. A caller that brings its own index gets neither: its index findings
// are its own business.
//
// Custom rules come from loaders registered at start-up (`RegisterCustomRuleLoader`); a linter
// whose configuration names custom-rule paths calls each loader once, in registration order, and
// registers the rules returned after the built-in ones (an id of a built-in rule replaces it).
//
// Thread-safety: the loader list is guarded by a mutex; loaders run outside it. A linter may
// lint several documents at once (engine rules: linter.h).
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "openapi/linter/config.h"
#include "openapi/linter/linter.h"
#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi::linter {

namespace engine = ::openapi::linter;

using RuleRunner = engine::RuleRunner<OpenAPI>;
using DocumentInfo = engine::DocumentInfo<OpenAPI>;
using Registry = engine::Registry<OpenAPI>;

// What built-in rules offer beyond the engine's interface: advice on fixing a finding.
class HowToFixProvider {
 public:
  virtual ~HowToFixProvider() = default;
  virtual std::string HowToFix() const = 0;
};

// Offered by the built-in rules whose findings carry fixes.
class FixAvailableProvider {
 public:
  virtual ~FixAvailableProvider() = default;
  virtual bool FixAvailable() const = 0;
};

// Rules from custom-rule files, for the configuration's `custom_rules`.
using CustomRuleLoaderFunc =
    std::function<support::Result<std::vector<std::shared_ptr<const RuleRunner>>>(const engine::CustomRulesConfig&)>;

// Adds `loader` to the process-wide list (at start-up).
void RegisterCustomRuleLoader(CustomRuleLoaderFunc loader);

struct newLinterOpts {
  bool skipDefaultRules = false;
};
using Option = std::function<void(newLinterOpts&)>;

// Registers neither the built-in rules nor their rulesets.
Option WithoutDefaultRules();

class Linter {
 public:
  explicit Linter(engine::Linter<OpenAPI> base) : base_(std::move(base)) {}

  // Lints `doc` after the errors found before. Fails only when the index must be built and
  // cannot be (a document without a location). Writes the version filter into `options` when
  // the caller passes options without one.
  support::Result<engine::Output> Lint(const support::Context& ctx, const DocumentInfo& doc,
                                       std::span<const support::Error> earlier, engine::LintOptions* options) const;
  std::vector<support::Error> FilterErrors(std::span<const support::Error> errs) const {
    return base_.FilterErrors(errs);
  }
  linter::Registry& Registry() { return base_.Registry(); }
  const linter::Registry& Registry() const { return base_.Registry(); }
  engine::Linter<OpenAPI>& Base() { return base_; }
  const engine::Linter<OpenAPI>& Base() const { return base_; }

 private:
  engine::Linter<OpenAPI> base_;
};

// Fails only through a custom-rule loader: "loading custom rules: %w".
support::Result<Linter> NewLinter(const engine::Config& config, std::span<const Option> opts = {});
inline support::Result<Linter> NewLinter(const engine::Config& config, std::initializer_list<Option> opts) {
  return NewLinter(config, std::span<const Option>(opts.begin(), opts.size()));
}

}  // namespace openapi::openapi::linter

extern template class ::openapi::linter::Registry<::openapi::openapi::OpenAPI>;
extern template class ::openapi::linter::Linter<::openapi::openapi::OpenAPI>;
