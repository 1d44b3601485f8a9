/*
 * Checks the servers of an OpenAPI document: their URLs, the kinds of their variables, their
 * identifiers, and whether operations have a server to call. Top-level servers go first and share
 * a variable table and a set of identifiers. Servers on path items and operations then get the URL
 * check alone. Path items are visited before operations, because an operation is covered by
 * servers on its path. A flag collects whether a server was declared anywhere and decides the
 * closing finding for the whole document.
 */
#include "generator/internal/validation/server_rule.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/walk.h"
#include "support/format.h"
#include "support/url/url.h"

namespace generator::validation {

namespace {

namespace oas = ::openapi::openapi;
namespace rules = ::openapi::openapi::linter::rules;
namespace ext = ::generator::extensions;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityHint;

// The text includes the extension's name, so it is put together on first use. Being static, it
// outlives the call, and the returned reference stays valid.
const std::string& ServersDescription() {
  static const std::string s = "Validate servers, their variables, and the " +
                               std::string(ext::Name(ext::Extension::ServerID)) +
                               " extension. This keeps server URLs and IDs consistent for generation.";
  return s;
}

RuleTexts ServerTexts() {
  return RuleTexts{
      .ID = "generator-validate-servers",
      .Category = "validation",
      .DefaultSeverity = SeverityHint,
      .Summary = "Validate servers, server variables, and server ID extensions.",
      .Description = ServersDescription(),
      .HowToFix = "Define valid server URLs, ensure required server variables are consistent, and add unique "
                  "x-vantorel-server-id values when using that extension.",
  };
}

// The first top-level use of a variable: its kind, `enum` or `string`, and the node whose line
// later conflicts refer to.
struct variableInfo {
  std::string Type;
  NodePtr Node;
};

}  // namespace

ValidateServers::ValidateServers() : GenerationRule(ServerTexts()) {}

void ValidateServers::SetConfig(std::shared_ptr<const config::Configuration> config) {
  // A configuration that is present replaces the earlier value even when its own base URL is
  // empty.
  if (config) BaseServerURL = config->Generation.BaseServerURL;
}

std::vector<support::Error> ValidateServers::Run(const support::Context&, const DocumentInfo& info,
                                                 const engine::RuleConfig&) const {
  if (!info.Document) return {};
  const oas::OpenAPI& doc = *info.Document;
  const oas::core::OpenAPI* docCore = doc.GetCore();
  // Presence of the key is read from the core model because the list alone cannot tell `servers:
  // []` from a missing key. The empty list counts as a declaration.
  const bool serversKey = docCore && docCore->Servers.Present;
  std::vector<support::Error> out;
  const std::string_view idExt = ext::Name(ext::Extension::ServerID);

  // A base URL from the configuration or a top-level `servers` key covers all operations, which
  // turns off both the findings per operation and the closing one.
  const bool hasGlobal = !BaseServerURL.empty() || serversKey;
  bool found = hasGlobal;

  std::map<std::string, variableInfo, std::less<>> variables;
  // A null table skips the comparison of variables, as is done for servers of paths and
  // operations.
  auto checkServer = [&](const oas::Server& server, std::map<std::string, variableInfo, std::less<>>* table) {
    const NodePtr root = server.GetRootNode();
    const std::string& url = server.GetURL();
    // The early return also keeps the variables of a server without a URL out of the table.
    if (url.empty()) {
      out.push_back(Finding(SeverityHint, "server definition is missing a URL", root));
      return;
    }
    const bool templated = url.find('{') != std::string::npos && url.find('}') != std::string::npos;
    if (!templated) {
      std::string u = url;
      if (!u.starts_with("http") && !u.starts_with("/")) u = "https://" + u;
      if (!u.starts_with("/")) {
        auto parsed = support::url::Parse(u);
        if (!parsed) {
          out.push_back(Finding(SeverityHint, support::Sprintf("server URL cannot be parsed: `%s`", parsed.error().Message()), root));
        } else if (parsed->Host.empty() && parsed->Path.empty()) {
          out.push_back(Finding(SeverityHint, "server URL is not valid: no hostname or path provided", root));
        }
      }
    }
    if (!table || !server.Variables) return;
    const oas::core::Server* core = server.GetCore();
    server.Variables->All()([&](const std::string& name, const std::shared_ptr<oas::ServerVariable>& v) {
      const NodePtr node = core ? core->Variables.GetMapKeyNodeOrRoot(name, root) : root;
      // An empty `enum` list, or a variable without an object, counts as `string`.
      const std::string kind = v && !v->GetEnum().empty() ? "enum" : "string";
      // The first kind seen stays in the table, and later servers are compared with it. For the
      // kinds enum, string, string, both later ones are reported against the first.
      auto it = table->find(name);
      if (it == table->end()) {
        table->emplace(name, variableInfo{kind, node});
      } else if (it->second.Type != kind) {
        out.push_back(Finding(SeverityHint,
                              support::Sprintf("variable `%s` (type: `%s`) has different types in different servers, "
                                               "conflicts with variable (type: `%s`) at line `%d`",
                                               name, kind, it->second.Type, LineOf(it->second.Node)),
                              node));
      }
      return true;
    });
  };

  // The top-level servers, or the default server "/".
  std::vector<std::shared_ptr<oas::Server>> servers = doc.Servers;
  if (servers.empty()) {
    auto fallback = std::make_shared<oas::Server>();
    fallback->URL = "/";
    servers.push_back(std::move(fallback));
  }
  std::set<std::string, std::less<>> ids;
  std::vector<std::pair<std::string, NodePtr>> duplicates;  // by identifier, the latest repeat
  std::vector<NodePtr> withoutID;
  for (const auto& server : servers) {
    if (!server) continue;
    checkServer(*server, &variables);
    const NodePtr root = server->GetRootNode();
    std::string id;
    if (server->Extensions) {
      auto [node, present] = server->Extensions->Get(std::string(idExt));
      if (present) {
        // A value that is not a scalar is reported, and the identifier stays empty, which lets the
        // server's name take its place below.
        if (node && node->Kind == support::yaml::Kind::Scalar) {
          id = node->Value;
        } else {
          out.push_back(Finding(SeverityError,
                                support::Sprintf("failed to decode %s extension: %s", idExt,
                                                 "cannot decode a non-scalar value into a string"),
                                root));
        }
      }
    }
    // The extension takes precedence over `name`.
    if (id.empty()) id = server->GetName();
    if (id.empty()) {
      withoutID.push_back(root);
    } else if (ids.contains(id)) {
      bool replaced = false;
      // One entry is kept per repeated identifier. When three servers share `one`, the second adds
      // the entry and the third moves it to its own node, so a single finding results.
      for (auto& d : duplicates) {
        if (d.first == id) {
          d.second = root;
          replaced = true;
        }
      }
      if (!replaced) duplicates.emplace_back(id, root);
    } else {
      ids.insert(id);
    }
  }

  // Identifiers are optional until one server has one. After that a repeat or a gap leaves fewer
  // distinct identifiers than servers: `one`, `one` and none give 1 against 3.
  if (!ids.empty() && ids.size() != servers.size()) {
    std::string via = support::Sprintf("`%s` extension", idExt);
    // The versions are compared as text: `3.2.0` sorts after `3.2` and gets the addition, while
    // `3.1.0` sorts before it.
    if (!doc.GetOpenAPI().empty() && doc.GetOpenAPI() >= "3.2") via += " or `name` field";
    // The summary points at the `servers` key, or at the document root when that key has no node.
    NodePtr node = serversKey && docCore->Servers.KeyNode ? docCore->Servers.KeyNode.shared() : doc.GetRootNode();
    out.push_back(Finding(SeverityError,
                          support::Sprintf("if using server IDs (via %s), all servers must have a unique ID", via), node));
    for (const auto& [id, n] : duplicates)
      out.push_back(Finding(SeverityError, support::Sprintf("server ID `%s` is not unique", id), n));
    for (const NodePtr& n : withoutID)
      out.push_back(Finding(SeverityError, support::Sprintf("server is missing an ID (add %s)", via), n));
  }

  // Must be complete before the loop over operations, which looks up each operation's path here.
  std::set<std::string, std::less<>> pathsWithServers;
  if (info.Index) {
    for (const auto* entry : info.Index->InlinePathItems) {
      if (!entry || !entry->Node) continue;
      auto item = entry->Node->GetObject();
      if (!item || item->GetServers().empty()) continue;
      pathsWithServers.insert(entry->Location.ParentKey());
      for (const auto& s : item->GetServers())
        if (s) checkServer(*s, nullptr);
      found = true;
    }
    for (const auto* entry : info.Index->Operations) {
      if (!entry || !entry->Node) continue;
      const oas::Operation& op = *entry->Node;
      auto [method, path] = oas::ExtractMethodAndPath(entry->Location);
      const bool own = !op.GetServers().empty();
      if (own) {
        for (const auto& s : op.GetServers())
          if (s) checkServer(*s, nullptr);
        found = true;
      }
      // Servers of the operation itself have been checked by now. What remains is to report an
      // operation that has none at any of the three levels.
      if (hasGlobal || own || pathsWithServers.contains(path)) continue;
      NodePtr node = op.GetRootNode();
      // The method key in the path item, such as `get`, is the preferred position. The operation's
      // own root node serves when the path cannot be looked up.
      if (entry->Location.size() > 2 && !path.empty() && doc.Paths && doc.Paths->Map) {
        auto [item, ok] = doc.Paths->Map->Get(path);
        if (ok && item) node = rules::KeyNodeOrRoot(item->GetRootNode(), method, node);
      }
      out.push_back(Finding(SeverityHint,
                            support::Sprintf("no servers found for operation `%s` `%s` either locally, on the path or globally",
                                             method, path),
                            node));
    }
  }

  // This comes in addition to the findings per operation, and also for a document without
  // operations.
  if (!found) {
    out.push_back(Finding(SeverityHint,
                          "no servers found in document, either add servers to the document or set a `baseServerUrl` "
                          "in the `gen.yaml` config file",
                          doc.GetRootNode()));
  }
  return out;
}

}  // namespace generator::validation
