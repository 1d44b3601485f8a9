// The walk step for the components object and its ten maps.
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
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"

namespace openapi::openapi::walkimpl {

// Visits the components object and then the entries of its maps in a fixed order, ending with its
// extensions. Each map goes through Entries, which adds a step with the map's field name and the
// entry's key and hands the member to the step for its type. Those steps are the same ones used
// elsewhere in the document, so a component and an inline object of one type are walked alike. A
// null or empty map adds no item, and a false from any entry skips the maps after it.
bool Walker::walkComponents(Components* components, Loc at) {
  if (!components) return true;
  Components& c = *components;
  const MatchFunc m = getMatchFunc(components);
  if (!Emit(m, at)) return false;
  // Schemas are handed straight to walkSchema; the other nine maps hold reference wrappers, so a
  // component that is itself a `$ref` is visited but not entered. From a document start, schema
  // "Pet" is two steps deep: {document, "components"}, {components, "schemas", "Pet"}.
  return Entries(c.Schemas, at, m, "schemas", [&](WalkSchema* s, Loc loc) { return walkSchema(s, loc); }) &&
         Entries(c.Responses, at, m, "responses",
                 [&](ReferencedResponse* r, Loc loc) { return walkReferencedResponse(r, loc); }) &&
         Entries(c.Parameters, at, m, "parameters",
                 [&](ReferencedParameter* r, Loc loc) { return walkReferencedParameter(r, loc); }) &&
         Entries(c.Examples, at, m, "examples",
                 [&](ReferencedExample* r, Loc loc) { return walkReferencedExample(r, loc); }) &&
         Entries(c.RequestBodies, at, m, "requestBodies",
                 [&](ReferencedRequestBody* r, Loc loc) { return walkReferencedRequestBody(r, loc); }) &&
         Entries(c.Headers, at, m, "headers",
                 [&](ReferencedHeader* r, Loc loc) { return walkReferencedHeader(r, loc); }) &&
         Entries(c.SecuritySchemes, at, m, "securitySchemes",
                 [&](ReferencedSecurityScheme* r, Loc loc) { return walkReferencedSecurityScheme(r, loc); }) &&
         Entries(c.Links, at, m, "links", [&](ReferencedLink* r, Loc loc) { return walkReferencedLink(r, loc); }) &&
         Entries(c.Callbacks, at, m, "callbacks",
                 [&](ReferencedCallback* r, Loc loc) { return walkReferencedCallback(r, loc); }) &&
         Entries(c.PathItems, at, m, "pathItems",
                 [&](ReferencedPathItem* r, Loc loc) { return walkReferencedPathItem(r, loc); }) &&
         Extensions(c.Extensions, at, m);
}

}  // namespace openapi::openapi::walkimpl
