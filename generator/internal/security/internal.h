// Helpers the files of package security share (not for use outside it).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/security/security.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::security {

struct securityMemo {
  // By scheme object and name; the scheme is kept alive so that its address names it alone.
  std::map<std::pair<const ::openapi::openapi::SecurityScheme*, std::string>,
           std::pair<std::shared_ptr<::openapi::openapi::SecurityScheme>, ast::TypeDef*>>
      schemeClasses;
  // By reference and name, without the required scopes.
  std::map<std::pair<const ReferencedSecurityScheme*, std::string>, ast::OAuth2FlowConfig> flows;
  // The renames of one (reader, schemes) pair.
  const extensions::Extensions* overridesReader = nullptr;
  const SecuritySchemes* overridesSchemes = nullptr;
  std::optional<SchemeNameOverrides> overrides;
};

// `BuildSchemeNameOverrides`, remembered in the memo for the pair last asked.
support::Result<SchemeNameOverrides> SchemeOverrides(const securityDeps& deps, const SecuritySchemes* schemes);

// A type extension record with a present, empty `All` map.
std::shared_ptr<ast::TypeDefExtensions> NewTypeDefExtensions();
// The configured `maintainOpenAPIOrder`.
bool MaintainOrder(const securityDeps& deps);
// 0 (insertion order) with `maintainOpenAPIOrder`, else 2 (ascending keys).
int IterationOrder(const securityDeps& deps);
ast::Arena& ArenaOf(const securityDeps& deps);
// `RegisterType` as an input type; the register's conflict (thrown) becomes a ValidationError
// at `node`.
support::Result<ast::TypeDef*> Register(const support::Context& ctx, const securityDeps& deps, ast::TypeDef* def,
                                        const support::yaml::NodePtr& node);
// The scheme keys of a requirement in document order.
std::vector<std::string> KeysOf(const SecurityRequirement& requirement);
// Unicode lower case and case folding (text that is not UTF-8 is folded as ASCII).
std::string ToLower(std::string_view s);
std::string CaseFold(std::string_view s);
// The text with its first character in upper case.
std::string UpperFirst(std::string_view s);
// A located finding of severity "error".
support::Error Invalid(std::string message, support::yaml::NodePtr node, support::Error cause = {});

}  // namespace generator::security
