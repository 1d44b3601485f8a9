// The walk steps for webhooks, links and callbacks.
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

// Entries passes each map entry with its location to the lambda, which hands both unchanged to the
// path item walker that callback entries also use.
bool Walker::walkWebhooks(const std::shared_ptr<PathItemMap>& webhooks, Loc at, MatchFunc owner) {
  return Entries(webhooks, at, owner, "webhooks",
                 [&](ReferencedPathItem* ref, Loc loc) { return walkReferencedPathItem(ref, loc); });
}

bool Walker::walkReferencedLinks(const std::shared_ptr<LinkMap>& links, Loc at, MatchFunc owner) {
  return Entries(links, at, owner, "links", [&](ReferencedLink* ref, Loc loc) { return walkReferencedLink(ref, loc); });
}

bool Walker::walkReferencedLink(ReferencedLink* ref, Loc at) {
  return Referenced(ref, at, [&](Link* link, MatchFunc w, Loc loc) { return walkLink(link, w, loc); });
}

bool Walker::walkLink(Link* link, MatchFunc p, Loc at) {
  // A null link counts as walked: true lets the caller go on, while false would end an && chain
  // like the one below.
  if (!link) return true;
  // The order matters because && stops at the first false: if the server walk returns false, the
  // extensions are not visited and false goes back to the caller. The server's location is `at`
  // extended by "server"; the extensions get `at` itself.
  return Held(link->Server, [&](auto* c) { return walkServer(c, Step(at, p, "server")); }) &&
         Extensions(link->Extensions, at, p);
}

bool Walker::walkReferencedCallbacks(const std::shared_ptr<CallbackMap>& callbacks, Loc at, MatchFunc owner) {
  return Entries(callbacks, at, owner, "callbacks",
                 [&](ReferencedCallback* ref, Loc loc) { return walkReferencedCallback(ref, loc); });
}

bool Walker::walkReferencedCallback(ReferencedCallback* ref, Loc at) {
  return Referenced(ref, at, [&](Callback* cb, MatchFunc w, Loc loc) { return walkCallback(cb, w, loc); });
}

bool Walker::walkCallback(Callback* callback, MatchFunc p, Loc at) {
  if (!callback) return true;
  // The field name is empty because a callback's entries are its own keys, not a map under a named
  // field such as "webhooks" or "callbacks".
  return Entries(callback->Map, at, p, "",
                 [&](ReferencedPathItem* ref, Loc loc) { return walkReferencedPathItem(ref, loc); }) &&
         Extensions(callback->Extensions, at, p);
}

}  // namespace openapi::openapi::walkimpl
