// Removing what nothing reachable uses: `Clean` drops every entry of the ten component maps
// that no reachable object refers to, and every top-level tag that no reachable operation
// names, editing the document in place.
//
//   if (support::Error err = openapi::Clean(ctx, doc.get())) return err;
//   // doc->Components now holds only what paths, webhooks and top-level security reach
//
// Reachability starts from everything below `paths` and `webhooks` and from the top-level
// `security` requirements, and grows through the components reached: a component refers on
// to others by `$ref` (the first name token after "#/components/<kind>/", so a pointer into a
// component keeps the component), a security requirement names schemes, a discriminator's
// `mapping` names schemas, an operation lists tags. Webhooks are a root because they stay in
// the document: their references must keep leading somewhere. A kept tag keeps its `parent`
// tags for the same reason.
//
// Cost: one walk of the whole document records, for every component entry, what the entry
// refers to; the reachable set then grows along those records by a work list, so a chain of n
// components costs O(n) and not a walk per link.
//
// Thread-safety: runs on the caller's task; nothing else may use the document meanwhile.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {

// Absent document: no error, no change. The document is changed only once every reachable
// name is known; an error before that leaves it as it was.
support::Error Clean(const support::Context& ctx, OpenAPI* doc);

// --- The steps of `Clean`, exposed for the package's tests.

// The ten component kinds, in the order of the fields of `Components`.
inline constexpr std::array<std::string_view, 10> kComponentKinds{
    "schemas", "responses", "parameters", "examples", "requestBodies",
    "headers", "securitySchemes", "links", "callbacks", "pathItems"};
// The position of `kind` in `kComponentKinds`, or -1.
int componentKindIndex(std::string_view kind);

// The names one pass has reached, one set per component kind (in `kComponentKinds` order), and
// the tags listed by reached operations (made at the first operation met).
struct referencedComponentTracker {
  std::array<std::unordered_set<std::string>, 10> sets;
  std::optional<std::unordered_set<std::string>> tags;

  std::unordered_set<std::string>& set(int kind) { return sets[static_cast<std::size_t>(kind)]; }
  const std::unordered_set<std::string>& set(int kind) const { return sets[static_cast<std::size_t>(kind)]; }
};
// The names of the ten component sets together (tags not counted).
std::size_t countTracked(const referencedComponentTracker& tracker);

// The tracker a walk item's location pointer records into; null to pass over the item (the
// walk still goes below it).
using TrackerFilter = std::function<referencedComponentTracker*(std::string_view pointer)>;
// Walks the whole document and records what each item refers to into the tracker its location
// chooses. The filter is asked once per object below the document's second location step, with
// the pointer of those first two steps ("/paths/~1pets", "/components/schemas/Pet",
// "/security/0"), which is all that reachability needs to place an item.
support::Error walkAndTrackWithFilter(const support::Context& ctx, OpenAPI* doc, const TrackerFilter& filter);

// The component a `$ref` names: for a text "#/components/<kind>/<name>[/...]" whose kind is one
// of the ten, the kind's index and the name (unescaped); (-1, "") for anything else, references
// into other files included.
std::pair<int, std::string> extractComponentName(std::string_view ref);
// The kind and name of the component a location pointer lies in ("/components/<kind>/<name>...",
// name unescaped); not ok when the pointer is elsewhere or a token is empty.
struct ComponentLocation {
  std::string Kind;
  std::string Name;
  bool Ok = false;
};
ComponentLocation extractComponentTypeAndName(std::string_view pointer);
// "~1" to "/", then "~0" to "~".
std::string unescapeJSONPointerToken(std::string_view token);

// Whether a location pointer lies in one of the roots: below `paths`, `webhooks`, or a
// top-level security requirement.
bool isReachabilityRoot(std::string_view pointer);

// What the roots reach, as `Clean` keeps it: the root pass and the growth along the
// components' own references.
support::Error trackReachableComponents(const support::Context& ctx, OpenAPI* doc,
                                        referencedComponentTracker& reached);

void removeUnusedComponentsFromDocument(OpenAPI* doc, const referencedComponentTracker& tracker);
void removeUnusedTagsFromDocument(OpenAPI* doc, const referencedComponentTracker& tracker);

}  // namespace openapi::openapi
