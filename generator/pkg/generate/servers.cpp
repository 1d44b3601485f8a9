// Server lists of the SDK and of path items and operations, and the normalisation of their URLs.
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "openapi/openapi/core/server.h"
#include "openapi/openapi/server.h"

namespace generator::generate {

namespace servers_detail {

// Each call makes a new object, so types built below never share extensions, and All holds an
// empty map.
std::shared_ptr<ast::TypeDefExtensions> EmptyExtensions() {
  auto ext = std::make_shared<ast::TypeDefExtensions>();
  ext->All = std::map<std::string, support::reflect::AnyValue>{};
  return ext;
}

// An empty description gives a null pointer, so a missing description and an empty one look the
// same to readers of Comments.
std::shared_ptr<ast::Comment> DescriptionComment(const std::string& description) {
  if (description.empty()) return nullptr;
  auto c = std::make_shared<ast::Comment>();
  c->Description = description;
  return c;
}

}  // namespace servers_detail

support::Result<std::pair<std::string, bool>> normalizeUrl(std::string_view url, std::string_view base) {
  using Out = std::pair<std::string, bool>;
  if (url.empty()) return Out{"", false};
  if (url.starts_with("ws:") || url.starts_with("wss:")) {
    return std::unexpected(support::New("ws/wss server URLs are not currently supported"));
  }
  if (url.starts_with("http://") || url.starts_with("https://")) return Out{std::string(url), true};
  if (url.starts_with("/")) {
    if (!base.empty()) return Out{std::string(base) + std::string(url), true};
    return Out{std::string(url), false};
  }
  if (url.find("://") != std::string_view::npos) return Out{std::string(url), true};
  return Out{"https://" + std::string(url), true};
}

support::Result<std::shared_ptr<ast::Servers>> Builder::handleGlobalServers(
    const support::Context& ctx, const std::vector<std::shared_ptr<oas::Server>>& servers, ast::AST* tree) {
  auto list = handleServers(ctx, servers, ast::scopes::SDK.str());
  if (!list) return std::unexpected(list.error());
  // handleServers gives null for an empty list; an empty object takes its place so that the
  // fallback has something to fill.
  std::shared_ptr<ast::Servers> out = *list ? *list : std::make_shared<ast::Servers>();
  // Also true when the list held nothing but null entries, which handleServers skips.
  if (out->Servers.empty()) {
    std::string base = config().Generation.BaseServerURL;
    auto normalised = normalizeUrl(base.empty() ? std::string("/") : base, "");
    if (!normalised) return std::unexpected(normalised.error());
    auto server = std::make_shared<ast::Server>();
    server->URL = normalised->first;
    server->IsRelative = !normalised->second;
    out->Servers.push_back(std::move(server));
  }
  // The tree and the caller share this one object, so a change through either is seen by both.
  if (tree && tree->MainSDK) tree->MainSDK->Servers = out;
  record(ctx, "globalServerURLs");
  return out;
}

// A null result means that no servers were declared and is not an error. The scope is given to the
// enum types made for server variables.
support::Result<std::shared_ptr<ast::Servers>> Builder::handleServers(
    const support::Context& ctx, const std::vector<std::shared_ptr<oas::Server>>& servers, std::string_view scope) {
  if (servers.empty()) return std::shared_ptr<ast::Servers>();
  auto out = std::make_shared<ast::Servers>();
  bool haveIDs = false;
  for (const auto& s : servers) {
    if (!s) continue;
    auto id = sub().Extensions->GetServerID(s.get());
    if (!id) return std::unexpected(id.error());
    std::string identifier = *id;
    // The name is used only when the extension gives no identifier.
    if (identifier.empty() && s->Name) identifier = *s->Name;
    if (!identifier.empty()) {
      // The first server with an identifier becomes the default, even when servers without one
      // precede it.
      if (out->Default.empty()) out->Default = identifier;
      record(ctx, "serverIDs");
      haveIDs = true;
    }
    auto base = normalizeUrl(config().Generation.BaseServerURL, "");
    if (!base) return std::unexpected(base.error());
    auto url = normalizeUrl(s->URL, base->first);
    if (!url) {
      support::yaml::NodePtr node;
      // The error points at the URL's key where it is known, otherwise at the server's root node.
      if (const auto* core = s->GetCore()) node = core->URL.KeyNode;
      if (!node) node = s->GetRootNode();
      return std::unexpected(errors::MakeError(errors::UnsupportedError{.Message = url.error().Message(), .Node = node}));
    }
    auto server = std::make_shared<ast::Server>();
    server->ID = identifier;
    server->URL = url->first;
    server->IsRelative = !url->second;
    server->Comments = servers_detail::DescriptionComment(s->GetDescription());
    if (s->Variables) {
      s->Variables->AllOrdered(config().GetSequencedMapIterationOrder())(
          [&](const std::string& name, const std::shared_ptr<oas::ServerVariable>& v) {
            auto variable = std::make_shared<ast::ServerVariable>();
            variable->Name = name;
            ast::TypeDef* t = arena().New<ast::TypeDef>();
            t->Extensions = servers_detail::EmptyExtensions();
            // A variable with listed values gets a named enum over strings, such as
            // "Server_region"; one without them, or a null one, gets a plain unnamed string type.
            if (v && !v->Enum.empty()) {
              t->Name = "Server_" + name;
              t->Type = ast::datatypes::EnumT;
              t->Scope = ast::Scope(scope);
              t->Enum = std::make_shared<ast::Enum>();
              ast::TypeDef* valueType = arena().New<ast::TypeDef>();
              valueType->Type = ast::datatypes::String;
              valueType->Extensions = servers_detail::EmptyExtensions();
              t->Enum->Type = valueType;
              t->Enum->Values = v->Enum;
            } else {
              t->Type = ast::datatypes::String;
            }
            if (v) t->Comments = servers_detail::DescriptionComment(v->GetDescription());
            variable->Type = t;
            if (v) variable->Default = v->Default;
            server->Variables.push_back(std::move(variable));
            // Returning true keeps the iteration going to the next variable.
            return true;
          });
    }
    out->Servers.push_back(std::move(server));
  }
  // One identified server is enough to set this, even if others have an empty ID.
  out->ServerMap = haveIDs;
  return out;
}

}  // namespace generator::generate
