// The walk steps for tags, server lists, servers and server variables.
#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/tag.h"
#include "openapi/openapi/walk_internal.h"

namespace openapi::openapi::walkimpl {

// Each tag goes to walkTag with the location built for it; `owner` stands for the object that
// holds the list.
bool Walker::walkTags(const std::vector<std::shared_ptr<Tag>>& tags, Loc at, MatchFunc owner) {
  return Elements(tags, at, owner, "tags", [&](Tag* t, Loc loc) { return walkTag(t, loc); });
}

// Visits the tag, then its external docs, then its extensions. An absent tag returns true, which
// means carry on, not that something was visited.
bool Walker::walkTag(Tag* tag, Loc at) {
  if (!tag) return true;
  const MatchFunc t = getMatchFunc(tag);
  if (!Emit(t, at)) return false;
  // External docs go through walkExternalDocs, which hands them to the schema walk's engine; `t`
  // is recorded as their parent.
  return Held(tag->ExternalDocs, [&](auto* c) { return walkExternalDocs(c, Step(at, t, "externalDocs")); }) &&
         Extensions(tag->Extensions, at, t);
}

// Takes the owner as an argument so that no particular holder of a server list is assumed.
bool Walker::walkServers(const std::vector<std::shared_ptr<Server>>& servers, Loc at, MatchFunc owner) {
  return Elements(servers, at, owner, "servers", [&](Server* s, Loc loc) { return walkServer(s, loc); });
}

bool Walker::walkServer(Server* server, Loc at) {
  if (!server) return true;
  const MatchFunc s = getMatchFunc(server);
  // Emitting first lets the visitor change the variables before they are read; a false answer
  // leaves the whole server subtree unvisited.
  if (!Emit(s, at)) return false;
  // Variables come from a map, so they are walked as entries rather than elements, and all of them
  // precede the server's extensions.
  return Entries(server->Variables, at, s, "variables",
                 [&](ServerVariable* v, Loc loc) { return walkVariable(v, loc); }) &&
         Extensions(server->Extensions, at, s);
}

// Nothing but extensions lies below a variable, and they are skipped when the visitor stops at the
// variable itself.
bool Walker::walkVariable(ServerVariable* variable, Loc at) {
  if (!variable) return true;
  const MatchFunc v = getMatchFunc(variable);
  return Emit(v, at) && Extensions(variable->Extensions, at, v);
}

}  // namespace openapi::openapi::walkimpl
