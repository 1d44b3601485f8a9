// Servers and security records of the SDK tree and its operations.
//
//   ast::Servers s;   // two servers using {env}
//   s.GetDefaultURL(true);   // the default server's URL with the variables' defaults filled in
//
// Thread-safety: none; the records belong to one run's AST.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fwd.h"
#include "support/errors.h"

namespace generator::ast {

struct Matchers;

struct Server;

struct ServerVariable {
  std::string Name{};
  TypeDef* Type = nullptr;
  std::string Default{};
  std::int64_t ServerIndex = 0;
  ast::Server* Server = nullptr;  // the defining server (not owned)
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(ServerVariable);

struct Server {
  std::string ID{};
  std::string URL{};
  bool IsRelative = false;
  std::shared_ptr<Comment> Comments{};
  std::vector<std::shared_ptr<ServerVariable>> Variables{};
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Server);

struct Servers {
  std::vector<std::shared_ptr<ast::Server>> Servers{};
  std::string Default{};
  bool ServerMap = false;

  // The variables of all servers merged by name: first appearance order, last definition wins.
  std::vector<std::shared_ptr<ServerVariable>> GetVariables() const;
  // The default server's URL, its variables replaced by their defaults when asked.
  std::string GetDefaultURL(bool substitute) const;
  bool HasAbsoluteURL() const;
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Servers);

using SecurityRequirement = std::vector<SecurityScheme>;
// Whether two security declarations ask for the same thing (alternatives in order, schemes of
// one requirement in any order, a repeated empty requirement counted once).
bool AreEquivalentRequirements(const std::vector<SecurityRequirement>& a, const std::vector<SecurityRequirement>& b);

struct OAuth2Scope {
  std::string Name{};
  Comment Comments{};
};
VANTOREL_DECLARE(OAuth2Scope);

struct OAuth2FlowConfig {
  OAuth2Flow Flow{};
  bool Enabled = false;
  Comment Comments{};
  std::vector<std::string> RequiredScopes{};
  std::vector<OAuth2Scope> AvailableScopes{};
};
VANTOREL_DECLARE(OAuth2FlowConfig);

using OAuth2Config = std::map<std::string, OAuth2FlowConfig>;

struct HoistedSecurityField {
  std::string Name{};
  std::int64_t Index = 0;
  std::int64_t Group = 0;
};
VANTOREL_DECLARE(HoistedSecurityField);

struct HoistedSecurityConfig {
  bool Equivalent = false;
  std::vector<HoistedSecurityField> Fields{};
};
VANTOREL_DECLARE(HoistedSecurityConfig);

struct SecurityConfig {
  SecurityOptionalityReason OptionalityReason{};
  ast::OAuth2Config OAuth2Config;
  bool Disabled = false;
  std::shared_ptr<ast::HoistedSecurityConfig> HoistedSecurityConfig{};
  bool IsSubsetOfGlobalSecurity() const;
};
VANTOREL_DECLARE(SecurityConfig);

struct Security {
  FieldDef* Security = nullptr;
  std::vector<SecurityRequirement> Requirements{};
  ast::SecurityConfig SecurityConfig{};
};
VANTOREL_DECLARE(Security);

}  // namespace generator::ast
