// The walk steps for security requirements, security schemes and OAuth flows.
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

// `owner` is the match function of the object holding the list, so the same step serves different
// holders. As in the other steps, a false result means stop and is passed straight up.
bool Walker::walkSecurity(const std::vector<std::shared_ptr<SecurityRequirement>>& list, Loc at, MatchFunc owner) {
  return Elements(list, at, owner, "security",
                  [&](SecurityRequirement* r, Loc loc) { return walkSecurityRequirement(r, loc); });
}

// A null requirement counts as walked, so the list goes on. Only the visitor's answer from Emit
// can yield false here; nothing below the requirement is visited.
bool Walker::walkSecurityRequirement(SecurityRequirement* requirement, Loc at) {
  return !requirement || Emit(getMatchFunc(requirement), at);
}

// The wrapper's match function `w` is handed down so that the scheme's parts can name the wrapper
// as their parent.
bool Walker::walkReferencedSecurityScheme(ReferencedSecurityScheme* ref, Loc at) {
  return Referenced(ref, at,
                    [&](SecurityScheme* scheme, MatchFunc w, Loc loc) { return walkSecurityScheme(scheme, w, loc); });
}

// The scheme emits no item of its own here: its flows and extensions are placed under `p`, the
// match function passed in by the caller.
bool Walker::walkSecurityScheme(SecurityScheme* scheme, MatchFunc p, Loc at) {
  if (!scheme) return true;
  return Held(scheme->Flows, [&](auto* c) { return walkOAuthFlows(c, Step(at, p, "flows")); }) &&
         Extensions(scheme->Extensions, at, p);
}

bool Walker::walkOAuthFlows(OAuthFlows* flows, Loc at) {
  if (!flows) return true;
  // Made once and used twice: as the item emitted here and as the parent in each step below it.
  const MatchFunc f = getMatchFunc(flows);
  // The visitor runs before the flow fields are read, so changes it makes to this object are seen
  // below. The `&&` chain then fixes the order and skips the rest once one part returns false.
  if (!Emit(f, at)) return false;
  // Four flows are walked; the device-authorization flow is not.
  return Held(flows->Implicit, [&](auto* c) { return walkOAuthFlow(c, Step(at, f, "implicit")); }) &&
         Held(flows->Password, [&](auto* c) { return walkOAuthFlow(c, Step(at, f, "password")); }) &&
         Held(flows->ClientCredentials, [&](auto* c) { return walkOAuthFlow(c, Step(at, f, "clientCredentials")); }) &&
         Held(flows->AuthorizationCode, [&](auto* c) { return walkOAuthFlow(c, Step(at, f, "authorizationCode")); }) &&
         Extensions(flows->Extensions, at, f);
}

// The flow is emitted before its extensions, which share its location `at` instead of getting a
// step of their own.
bool Walker::walkOAuthFlow(OAuthFlow* flow, Loc at) {
  if (!flow) return true;
  const MatchFunc f = getMatchFunc(flow);
  return Emit(f, at) && Extensions(flow->Extensions, at, f);
}

}  // namespace openapi::openapi::walkimpl
