// The document walk: visits the objects of a loaded OpenAPI 3.x document, or of one object
// inside it, depth-first in a fixed order, and hands each one to a visitor as a `WalkItem`.
//
// The visitor never sees the object itself: the item's match function, called with a
// `Matcher` (optional callbacks, one per object type, plus `Any`), calls `Any` and then the
// callback for the object's type. The visitor answers true to go on or false to stop, which
// ends the whole walk at once.
//
//   Matcher m;
//   m.Operation = [&](Operation* op) -> support::Error { ...; return {}; };
//   Walk(ctx, doc.get(), [&](const WalkItem& item) {
//     if (support::Error err = item.Match(m)) errs.push_back(err);
//     return true;
//   });
//
// The walk never follows a `$ref`: a reference wrapper is visited and only an object written in
// place inside it is walked. Fields are read after their owner's visit, so a callback that
// changes the object it was handed (inlines a `$ref`, say) changes what is walked next; a list
// is walked up to the length it had when its step began. An object reachable along two paths is
// visited once per path.
//
// Cost: a match function is a small value (object kind and pointer); a location is an immutable
// chain that shares its prefix with its parent's, so an item costs O(1) and a JSON pointer is
// made only when `ToJSONPointer` is called.
//
// Ownership: match functions and locations refer to the document's objects without owning
// them. They stay usable after the walk (a location never changes once handed out; visitors
// may keep them) for as long as the document lives.
//
// Thread-safety: a walk runs on the caller's thread, calls the visitor synchronously in walk
// order and takes no locks; no other thread may change the document meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/openapi/fwd.h"
#include "openapi/walk/locations.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi {

using jsonschema::oas3::Discriminator;
using jsonschema::oas3::ExternalDocumentation;
using jsonschema::oas3::XML;
using WalkSchema = jsonschema::oas3::JSONSchema<jsonschema::oas3::Referenceable>;

// The walk's object types: X(kind, type, Matcher field). The first 30 have a callback of their
// own; the nine referenceable types after them are visited through their wrappers and, where a
// walk starts at one of them bare, match through `Any` alone.
#define VANTOREL_WALK_MATCHED_TYPES_(X)                                 \
  X(OpenAPI, ::openapi::openapi::OpenAPI, OpenAPI)                      \
  X(Info, ::openapi::openapi::Info, Info)                               \
  X(Contact, ::openapi::openapi::Contact, Contact)                      \
  X(License, ::openapi::openapi::License, License)                      \
  X(ExternalDocs, ::openapi::openapi::ExternalDocumentation, ExternalDocs) \
  X(Tag, ::openapi::openapi::Tag, Tag)                                  \
  X(Server, ::openapi::openapi::Server, Server)                         \
  X(ServerVariable, ::openapi::openapi::ServerVariable, ServerVariable) \
  X(Security, ::openapi::openapi::SecurityRequirement, Security)        \
  X(Paths, ::openapi::openapi::Paths, Paths)                            \
  X(ReferencedPathItem, ::openapi::openapi::ReferencedPathItem, ReferencedPathItem) \
  X(ReferencedParameter, ::openapi::openapi::ReferencedParameter, ReferencedParameter) \
  X(Schema, ::openapi::openapi::WalkSchema, Schema)                     \
  X(Discriminator, ::openapi::openapi::Discriminator, Discriminator)    \
  X(XML, ::openapi::openapi::XML, XML)                                  \
  X(MediaType, ::openapi::openapi::MediaType, MediaType)                \
  X(Encoding, ::openapi::openapi::Encoding, Encoding)                   \
  X(ReferencedHeader, ::openapi::openapi::ReferencedHeader, ReferencedHeader) \
  X(ReferencedExample, ::openapi::openapi::ReferencedExample, ReferencedExample) \
  X(Operation, ::openapi::openapi::Operation, Operation)                \
  X(ReferencedRequestBody, ::openapi::openapi::ReferencedRequestBody, ReferencedRequestBody) \
  X(Responses, ::openapi::openapi::Responses, Responses)                \
  X(ReferencedResponse, ::openapi::openapi::ReferencedResponse, ReferencedResponse) \
  X(ReferencedLink, ::openapi::openapi::ReferencedLink, ReferencedLink) \
  X(ReferencedCallback, ::openapi::openapi::ReferencedCallback, ReferencedCallback) \
  X(Components, ::openapi::openapi::Components, Components)             \
  X(ReferencedSecurityScheme, ::openapi::openapi::ReferencedSecurityScheme, ReferencedSecurityScheme) \
  X(OAuthFlows, ::openapi::openapi::OAuthFlows, OAuthFlows)             \
  X(OAuthFlow, ::openapi::openapi::OAuthFlow, OAuthFlow)                \
  X(Extensions, ::openapi::extensions::Extensions, Extensions)

#define VANTOREL_WALK_BARE_TYPES_(X)                          \
  X(PathItem, ::openapi::openapi::PathItem)                   \
  X(Parameter, ::openapi::openapi::Parameter)                 \
  X(Header, ::openapi::openapi::Header)                       \
  X(Example, ::openapi::openapi::Example)                     \
  X(RequestBody, ::openapi::openapi::RequestBody)             \
  X(Response, ::openapi::openapi::Response)                   \
  X(Link, ::openapi::openapi::Link)                           \
  X(Callback, ::openapi::openapi::Callback)                   \
  X(SecurityScheme, ::openapi::openapi::SecurityScheme)

enum class WalkKind : std::uint8_t {
  None,
#define VANTOREL_WALK_KIND_(K, ...) K,
  VANTOREL_WALK_MATCHED_TYPES_(VANTOREL_WALK_KIND_) VANTOREL_WALK_BARE_TYPES_(VANTOREL_WALK_KIND_)
#undef VANTOREL_WALK_KIND_
};

// The typed callbacks of a visit, each receiving the visited object (possibly null), in the
// order of the kinds above, and `Any`, which receives every visited object first as a handle
// of the object's own type (null address for an absent object, such as the extensions of an
// object without `x-` keys).
struct Matcher {
#define VANTOREL_WALK_FIELD_(K, T, F) std::function<support::Error(T*)> F;
  VANTOREL_WALK_MATCHED_TYPES_(VANTOREL_WALK_FIELD_)
#undef VANTOREL_WALK_FIELD_
  std::function<support::Error(support::reflect::AnyRef)> Any;
};

// The match function bound to one object: calling it with a matcher calls `Any` (an error from
// it is returned at once) and then the callback for the object's type, when set.
class MatchFunc {
 public:
  MatchFunc() = default;
  MatchFunc(WalkKind kind, void* object) : kind_(kind), object_(object) {}

  support::Error operator()(const Matcher& m) const;

  WalkKind Kind() const { return kind_; }
  void* Object() const { return object_; }
  // The object's type (null for a default-made match function).
  const support::reflect::TypeInfo* Type() const;
  support::reflect::AnyRef AsAny() const;

 private:
  WalkKind kind_ = WalkKind::None;
  void* object_ = nullptr;
};

namespace detail {
template <class T>
inline constexpr WalkKind kWalkKindOf = WalkKind::None;
#define VANTOREL_WALK_TRAIT_(K, T, ...) \
  template <>                           \
  inline constexpr WalkKind kWalkKindOf<T> = WalkKind::K;
VANTOREL_WALK_MATCHED_TYPES_(VANTOREL_WALK_TRAIT_)
VANTOREL_WALK_BARE_TYPES_(VANTOREL_WALK_TRAIT_)
#undef VANTOREL_WALK_TRAIT_
}  // namespace detail

// The object types the walk knows (and can start at).
template <class T>
concept WalkType = detail::kWalkKindOf<T> != WalkKind::None;

// The match function bound to `object` (which may be null). Types outside the walk do not
// compile.
template <WalkType T>
MatchFunc getMatchFunc(T* object) {
  return MatchFunc(detail::kWalkKindOf<T>, object);
}

// The registry entry of a type with a callback: the matcher's callback for that type.
struct MatchHandler {
  const support::reflect::TypeInfo* Type = nullptr;
  const char* Field = nullptr;
  support::Error (*GetSpecific)(const Matcher&, void* object) = nullptr;
};
// The 30 entries, in the order of the matcher's fields; filled at start-up, read-only after.
std::span<const MatchHandler> matchHandlers();

// The match function of an object given as a type-erased handle; the error "no match handler
// registered for type %v" for a type the walk does not know.
support::Result<MatchFunc> getMatchFuncAny(support::reflect::AnyRef object);

using LocationContext = walk::LocationContext<MatchFunc>;
using Locations = walk::Locations<MatchFunc>;

struct WalkItem {
  MatchFunc Match;
  // From the first step below the start object to this object; empty for the start object.
  Locations Location;
  // The document, when the walk started at it; null otherwise.
  ::openapi::openapi::OpenAPI* OpenAPI = nullptr;
};

// Takes one item and answers true to go on, false to stop the walk.
using WalkVisitor = std::function<bool(const WalkItem&)>;

// Walks from `start` (nothing for null). A document start gives items that carry it; any other
// start gives items without a document, from an empty location. Starting at a bare
// referenceable object (a `Parameter`, not its wrapper) walks its children only.
template <WalkType T>
void Walk(const support::Context& ctx, T* start, const WalkVisitor& visitor);

// The same, with the location nodes made in `arena` (a fresh one for null). Walks that run one
// inside another's visitor on one thread may share an arena, so that many small walks do not
// each start a block of their own; the arena lives as long as any location made in it.
template <WalkType T>
void Walk(const support::Context& ctx, T* start, const WalkVisitor& visitor, std::shared_ptr<walk::Arena> arena);

// The walk of a whole document for passes that need only the objects: the same items in the
// same order, each with an empty location (none is made).
void WalkObjects(const support::Context& ctx, ::openapi::openapi::OpenAPI* doc, const WalkVisitor& visitor);

// The same for a start given as a type-erased handle: the error "no match handler registered
// for type %v" before anything is visited when the walk does not know the type.
support::Error WalkAny(const support::Context& ctx, support::reflect::AnyRef start, const WalkVisitor& visitor);

// The type of the object that owns one step of a location: "OpenAPI", "Paths", "PathItem" (a
// path-item wrapper) or "Unknown".
std::string GetParentType(const LocationContext& context);

// The method and the path of an operation reached through the document's paths (or, with an
// empty path, through a webhook or a walk started at a path-item wrapper); two empty texts as
// soon as a step of the location has another owner.
std::pair<std::string, std::string> ExtractMethodAndPath(const Locations& location);

}  // namespace openapi::openapi
