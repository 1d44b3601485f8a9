/*
 * Answers questions about server lists and compares security requirements. GetVariables merges the
 * variables of all servers into new records, and GetDefaultURL uses that merged list to fill in
 * placeholders. Null servers and null variables are skipped throughout.
 */
#include "generator/internal/ast/servers.h"

#include <algorithm>

#include "generator/internal/ast/walk.h"
#include "support/text/strings.h"

namespace generator::ast {

support::Error ServerVariable::Match(const Matchers& m) {
  return m.ServerVariable ? m.ServerVariable(this) : support::Error();
}
support::Error Server::Match(const Matchers& m) { return m.Server ? m.Server(this) : support::Error(); }
support::Error Servers::Match(const Matchers& m) { return m.Servers ? m.Servers(this) : support::Error(); }

std::vector<std::shared_ptr<ServerVariable>> Servers::GetVariables() const {
  std::vector<std::shared_ptr<ServerVariable>> out;
  for (std::size_t i = 0; i < Servers.size(); ++i) {
    const auto& server = Servers[i];
    if (!server) continue;
    for (const auto& v : server->Variables) {
      if (!v) continue;
      // A copy is made because the index and server are filled in per use. If server 0 has env=dev
      // and region=eu and server 1 has env=prod, the result is env=prod with index 1, then
      // region=eu with index 0.
      auto nv = std::make_shared<ServerVariable>();
      nv->Name = v->Name;
      nv->Type = v->Type;
      nv->Default = v->Default;
      nv->ServerIndex = static_cast<std::int64_t>(i);
      // A bare pointer, so the merged record must not outlive the server it names.
      nv->Server = server.get();
      auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e->Name == nv->Name; });
      if (it != out.end()) *it = nv;
      else out.push_back(nv);
    }
  }
  return out;
}

// The loop runs to the end, so of several absolute servers with the default ID the last one
// decides; with none the result is empty. Substitution takes merged values, so a variable that a
// later server defines again gets that later default.
std::string Servers::GetDefaultURL(bool substitute) const {
  std::string url;
  for (const auto& server : Servers) {
    if (!server || server->ID != Default || server->IsRelative) continue;
    std::string u = server->URL;
    if (substitute) {
      for (const auto& v : GetVariables()) u = support::text::ReplaceAll(u, "{" + v->Name + "}", v->Default);
    }
    url = std::move(u);
  }
  return url;
}

bool Servers::HasAbsoluteURL() const {
  return std::any_of(Servers.begin(), Servers.end(), [](const auto& s) { return s && !s->IsRelative; });
}

bool SecurityConfig::IsSubsetOfGlobalSecurity() const {
  return HoistedSecurityConfig && !HoistedSecurityConfig->Fields.empty();
}

bool AreEquivalentRequirements(const std::vector<SecurityRequirement>& a, const std::vector<SecurityRequirement>& b) {
  // Drops every empty requirement after the first, so the list {}, A, {} becomes {}, A before
  // sizes are compared.
  auto reduce = [](const std::vector<SecurityRequirement>& list) {
    std::vector<SecurityRequirement> out;
    bool empty = false;
    for (const auto& r : list) {
      if (r.empty()) {
        if (empty) continue;
        empty = true;
      }
      out.push_back(r);
    }
    return out;
  };
  auto ra = reduce(a), rb = reduce(b);
  if (ra.size() != rb.size()) return false;
  for (std::size_t i = 0; i < ra.size(); ++i) {
    // Copies, because sorting must not disturb the reduced lists. Sorting makes {k, o} equal to
    // {o, k} within one requirement, while the alternatives themselves are still compared position
    // by position.
    auto x = ra[i], y = rb[i];
    if (x.size() != y.size()) return false;
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    if (x != y) return false;
  }
  return true;
}

}  // namespace generator::ast
