// The contract of the generator's own lint rules: what each offers to the OpenAPI linter,
// the optional setters through which the validator hands it the generation configuration,
// the document being generated and the target, and the helpers every rule uses to make its
// findings.
//
// A rule derives from `GenerationRule`, hands it its constant texts and writes `Run`:
//
//   class ValidateDocument final : public GenerationRule {
//    public:
//     ValidateDocument() : GenerationRule(kTexts) {}
//     std::vector<support::Error> Run(const support::Context&, const DocumentInfo& info,
//                                     const engine::RuleConfig&) const override { ... }
//   };
//
// Rules that keep settings also derive from `ConfigAwareRule`, `DocInfoAwareRule` or
// `TargetAwareRule`; the validator calls the setters before the lint run starts, so during the
// run a rule only reads them.
//
// Conventions: `Run` never fails and never throws on a missing document, index or part of the
// document (that gives no finding); findings come in the order the rule walks the document;
// each names its own severity.
//
// Thread-safety: `Run` may run on several tasks at once; it keeps its tables to itself.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/types/target.h"
#include "openapi/linter/config.h"
#include "openapi/openapi/linter/linter.h"
#include "openapi/validation/validation.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace config {
struct Configuration;
}  // namespace config

namespace generator::document {
struct DocumentInfo;
}  // namespace generator::document

namespace generator::validation {

namespace engine = ::openapi::linter;
using RuleRunner = ::openapi::openapi::linter::RuleRunner;
using DocumentInfo = ::openapi::openapi::linter::DocumentInfo;
using Severity = ::openapi::validation::Severity;
using support::yaml::NodePtr;

// What a rule says about itself; every text lives as long as the process.
struct RuleTexts {
  std::string_view ID;
  std::string_view Category;
  Severity DefaultSeverity;
  std::string_view Summary;
  std::string_view Description;
  std::string_view HowToFix;
};

// A generation rule: a linter rule without a documentation link, for every OpenAPI version.
class GenerationRule : public RuleRunner, public ::openapi::openapi::linter::HowToFixProvider {
 public:
  explicit GenerationRule(const RuleTexts& texts) : texts_(texts) {}
  std::string Category() const override { return std::string(texts_.Category); }
  Severity DefaultSeverity() const override { return texts_.DefaultSeverity; }
  std::string Description() const override { return std::string(texts_.Description); }
  std::string ID() const override { return std::string(texts_.ID); }
  std::string Link() const override { return {}; }
  std::string Summary() const override { return std::string(texts_.Summary); }
  std::vector<std::string> Versions() const override { return {}; }
  std::string HowToFix() const override { return std::string(texts_.HowToFix); }

 protected:
  // A finding of this rule at `node` (may be absent) with the given severity.
  support::Error Finding(Severity severity, std::string message, NodePtr node) const;
  // The same with the rule's default severity.
  support::Error Finding(std::string message, NodePtr node) const {
    return Finding(texts_.DefaultSeverity, std::move(message), std::move(node));
  }

 private:
  RuleTexts texts_;
};

// Offered by rules that read the generation configuration (`gen.yaml`); called once, when the
// rule is registered. The configuration may be absent.
class ConfigAwareRule {
 public:
  virtual ~ConfigAwareRule() = default;
  virtual void SetConfig(std::shared_ptr<const config::Configuration> config) = 0;
};

// Offered by rules that read the generator's view of the document (its bytes, schema path,
// resolution options); called at every validation, before the lint run.
class DocInfoAwareRule {
 public:
  virtual ~DocInfoAwareRule() = default;
  virtual void SetDocInfo(std::shared_ptr<const document::DocumentInfo> info) = 0;
};

// Offered by rules whose findings depend on the target; called at every validation, right
// after `SetDocInfo`.
class TargetAwareRule {
 public:
  virtual ~TargetAwareRule() = default;
  virtual void SetTarget(std::string_view target, std::string_view templateName, std::string_view maturity) = 0;
};

// The line of a node; 0 for none.
inline int LineOf(const NodePtr& n) { return n ? n->Line : 0; }

// The target a rule works with: `set` when it names a template, else the one the template "go"
// renders.
types::Target EffectiveTarget(const types::Target& set);

}  // namespace generator::validation
