// The base of the built-in OpenAPI rules: what a rule tells about itself, held as constant
// texts, and the helpers every rule uses to make its findings.
//
// A rule type derives from `BuiltinRule` (or `FixingRule` when its findings carry fixes),
// hands its constant texts to the base and writes only `Run`:
//
//   PathQueryRule::PathQueryRule() : BuiltinRule(kTexts) {}
//   std::vector<support::Error> PathQueryRule::Run(const support::Context&, const DocumentInfo& info,
//                                                  const engine::RuleConfig& cfg) const {
//     std::vector<support::Error> out;
//     ... out.push_back(Finding(cfg, "path ... ", node));
//     return out;
//   }
//
// Rules are stateless: `Run` reads the document and the index and may run on several threads
// at once. A rule never fails; what it cannot examine gives no finding.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/linter/config.h"
#include "openapi/openapi/linter/linter.h"
#include "openapi/validation/validation.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::openapi::linter::rules {

namespace engine = ::openapi::linter;
using support::yaml::NodePtr;

// What a rule says about itself; every text lives as long as the process.
struct RuleTexts {
  std::string_view ID;
  std::string_view Category;
  validation::Severity DefaultSeverity;
  std::string_view Summary;
  std::string_view Description;
  std::string_view HowToFix;
  std::span<const std::string_view> Versions = {};
};

class BuiltinRule : public RuleRunner, public HowToFixProvider {
 public:
  explicit BuiltinRule(const RuleTexts& texts) : texts_(texts) {}
  std::string Category() const override { return std::string(texts_.Category); }
  validation::Severity DefaultSeverity() const override { return texts_.DefaultSeverity; }
  std::string Description() const override { return std::string(texts_.Description); }
  std::string ID() const override { return std::string(texts_.ID); }
  std::string Link() const override;
  std::string Summary() const override { return std::string(texts_.Summary); }
  std::vector<std::string> Versions() const override {
    return std::vector<std::string>(texts_.Versions.begin(), texts_.Versions.end());
  }
  std::string HowToFix() const override { return std::string(texts_.HowToFix); }

 protected:
  // A finding of this rule at `node` (may be absent), with the configured severity.
  support::Error Finding(const engine::RuleConfig& cfg, std::string message, NodePtr node,
                         std::shared_ptr<validation::Fix> fix = nullptr) const;
  std::string_view id() const { return texts_.ID; }

 private:
  RuleTexts texts_;
};

// A rule whose findings carry fixes.
class FixingRule : public BuiltinRule, public FixAvailableProvider {
 public:
  using BuiltinRule::BuiltinRule;
  bool FixAvailable() const override { return true; }
};

}  // namespace openapi::openapi::linter::rules
