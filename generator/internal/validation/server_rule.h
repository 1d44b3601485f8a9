// "generator-validate-servers": the servers an SDK calls must be usable: URLs that parse,
// server variables of one name that agree in kind across the top-level servers, server
// identifiers complete and unique once any server has one, and a server for every operation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/validation/rule.h"

namespace generator::validation {

class ValidateServers final : public GenerationRule, public ConfigAwareRule {
 public:
  ValidateServers();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
  // Takes `baseServerUrl` of the generation settings; without a configuration nothing changes.
  void SetConfig(std::shared_ptr<const config::Configuration> config) override;

  std::string BaseServerURL;
};

}  // namespace generator::validation
