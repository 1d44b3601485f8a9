// The walk entry, the document root and the steps for info, paths, operations and their parts.
#include "openapi/openapi/walk.h"

#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/encoding.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/info.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/tag.h"
#include "openapi/openapi/walk_internal.h"

namespace openapi::openapi {

namespace walkimpl {

// Each step visits its object through Emit and then descends into the children in an && chain, so
// operand order is visiting order and the first false from the visitor unwinds the whole walk. The
// location passed down is the object's own node, and Step extends it with the parent's match
// function as owner. Objects behind a reference wrapper are not emitted themselves: their step
// gets the wrapper's match function and location and handles only the children. The Walk functions
// build a Walker over one start object, and walkFrom picks the step for its type. The document
// itself has a null location.
bool Walker::walkDocument(::openapi::openapi::OpenAPI* doc) {
  const MatchFunc m = getMatchFunc(doc);
  if (!Emit(m, nullptr)) return false;
  return walkInfo(&doc->Info, Step(nullptr, m, "info")) &&
         Held(doc->ExternalDocs, [&](auto* c) { return walkExternalDocs(c, Step(nullptr, m, "externalDocs")); }) &&
         walkTags(doc->Tags, nullptr, m) && walkServers(doc->Servers, nullptr, m) &&
         walkSecurity(doc->Security, nullptr, m) &&
         Held(doc->Paths, [&](auto* c) { return walkPaths(c, Step(nullptr, m, "paths")); }) &&
         walkWebhooks(doc->Webhooks, nullptr, m) &&
         Held(doc->Components, [&](auto* c) { return walkComponents(c, Step(nullptr, m, "components")); }) &&
         Extensions(doc->Extensions, nullptr, m);
}

// Contact and license are visited inline, each followed at once by its own extensions item, and
// the extensions of the info object come last.
bool Walker::walkInfo(Info* info, Loc at) {
  if (!info) return true;
  const MatchFunc i = getMatchFunc(info);
  if (!Emit(i, at)) return false;
  // Contact is read after Emit, so a change the visitor made to info is seen. The local shared
  // pointer keeps the contact alive even if the visitor drops it from info during the visit.
  if (const auto contact = info->Contact) {
    const Loc loc = Step(at, i, "contact");
    const MatchFunc c = getMatchFunc(contact.get());
    // The || stops before the extensions when the visitor has already answered false at the
    // contact; a visitor that stopped must not be called again.
    if (!Emit(c, loc) || !Extensions(contact->Extensions, loc, c)) return false;
  }
  if (const auto license = info->License) {
    const Loc loc = Step(at, i, "license");
    const MatchFunc l = getMatchFunc(license.get());
    if (!Emit(l, loc) || !Extensions(license->Extensions, loc, l)) return false;
  }
  return Extensions(info->Extensions, at, i);
}

bool Walker::walkPaths(Paths* paths, Loc at) {
  if (!paths) return true;
  const MatchFunc q = getMatchFunc(paths);
  if (!Emit(q, at)) return false;
  // The empty field marks an object that is itself the map, so the path is the key of the step.
  // From a document start, an operation under "/pets" is three steps deep: {document, "paths"},
  // {paths, "", "/pets"}, {path-item wrapper, "", the operation's key}.
  return Entries(paths->Map, at, q, "",
                 [&](ReferencedPathItem* ref, Loc loc) { return walkReferencedPathItem(ref, loc); }) &&
         Extensions(paths->Extensions, at, q);
}

bool Walker::walkReferencedPathItem(ReferencedPathItem* ref, Loc at) {
  return Referenced(ref, at, [&](PathItem* item, MatchFunc w, Loc loc) { return walkPathItem(item, w, loc); });
}

// There is no Emit here because Referenced has already visited the wrapper. `p` is that wrapper's
// match function, so the servers, parameters and operations below name the wrapper, not the
// PathItem, as their owner.
bool Walker::walkPathItem(PathItem* item, MatchFunc p, Loc at) {
  if (!item) return true;
  auto operation = [&](Operation* op, Loc loc) { return walkOperation(op, loc); };
  // Servers and shared parameters come before the operations. Operations in Map get an empty
  // field, while those in AdditionalOperations get the field "additionalOperations", which keeps
  // equal keys in the two maps apart.
  return walkServers(item->Servers, at, p) && walkReferencedParameters(item->Parameters, at, p) &&
         Entries(item->Map, at, p, "", operation) &&
         Entries(item->AdditionalOperations, at, p, "additionalOperations", operation) &&
         Extensions(item->Extensions, at, p);
}

bool Walker::walkOperation(Operation* op, Loc at) {
  if (!op) return true;
  const MatchFunc o = getMatchFunc(op);
  if (!Emit(o, at)) return false;
  // RequestBody and ExternalDocs are optional, so Held makes their step only when they are set.
  // Responses is a plain member whose address is never null, so its item comes for every operation
  // the walk gets past, even one with no responses.
  return walkServers(op->Servers, at, o) && walkSecurity(op->GetSecurity(), at, o) &&
         walkReferencedParameters(op->Parameters, at, o) &&
         Held(op->RequestBody, [&](auto* c) { return walkReferencedRequestBody(c, Step(at, o, "requestBody")); }) &&
         walkResponses(&op->Responses, Step(at, o, "responses")) && walkReferencedCallbacks(op->Callbacks, at, o) &&
         Held(op->ExternalDocs, [&](auto* c) { return walkExternalDocs(c, Step(at, o, "externalDocs")); }) &&
         Extensions(op->Extensions, at, o);
}

bool Walker::walkReferencedParameters(const std::vector<std::shared_ptr<ReferencedParameter>>& list, Loc at,
                                      MatchFunc owner) {
  // Positions are those in the source list: for {a, null, b} the visitor gets a at index 0 and b
  // at index 2.
  return Elements(list, at, owner, "parameters",
                  [&](ReferencedParameter* ref, Loc loc) { return walkReferencedParameter(ref, loc); });
}

bool Walker::walkReferencedParameter(ReferencedParameter* ref, Loc at) {
  return Referenced(ref, at, [&](Parameter* p, MatchFunc w, Loc loc) { return walkParameter(p, w, loc); });
}

namespace {
// A parameter and a header have the same walked parts, in the same order.
template <class T>
bool walkSchemaContentExamples(Walker& w, T* object, MatchFunc p, Loc at) {
  // Besides guarding null, this helper emits nothing: the wrapper's visit, or a start at the bare
  // object, comes before it.
  if (!object) return true;
  // `w` is passed in because this is a free function. It can reach the Walker's steps and helpers
  // since they are public.
  return Walker::Held(object->Schema, [&](auto* c) { return w.walkSchema(c, w.Step(at, p, "schema")); }) &&
         w.walkMediaTypes(object->Content, at, p) && w.walkReferencedExamples(object->Examples, at, p) &&
         w.Extensions(object->Extensions, at, p);
}
}  // namespace

bool Walker::walkParameter(Parameter* param, MatchFunc p, Loc at) {
  return walkSchemaContentExamples(*this, param, p, at);
}

bool Walker::walkReferencedRequestBody(ReferencedRequestBody* ref, Loc at) {
  return Referenced(ref, at, [&](RequestBody* b, MatchFunc w, Loc loc) { return walkRequestBody(b, w, loc); });
}

// A request body adds no item of its own; its media types hang directly below the wrapper's
// location.
bool Walker::walkRequestBody(RequestBody* body, MatchFunc p, Loc at) {
  if (!body) return true;
  return walkMediaTypes(body->Content, at, p) && Extensions(body->Extensions, at, p);
}

bool Walker::walkResponses(Responses* responses, Loc at) {
  if (!responses) return true;
  const MatchFunc r = getMatchFunc(responses);
  // The container is visited before its default and its entries, so a visitor may still change
  // either of them here.
  if (!Emit(r, at)) return false;
  // The default response comes first, wherever it stands in the source.
  if (const auto def = responses->Default; def && !walkReferencedResponse(def.get(), Step(at, r, "default")))
    return false;
  // Status entries have an empty field and the status as key, for example {responses, "", "200"},
  // whereas the default above has the field "default" and no key. A visitor can tell them apart by
  // that.
  return Entries(responses->Map, at, r, "",
                 [&](ReferencedResponse* ref, Loc loc) { return walkReferencedResponse(ref, loc); }) &&
         Extensions(responses->Extensions, at, r);
}

bool Walker::walkReferencedResponse(ReferencedResponse* ref, Loc at) {
  return Referenced(ref, at, [&](Response* r, MatchFunc w, Loc loc) { return walkResponse(r, w, loc); });
}

bool Walker::walkResponse(Response* response, MatchFunc p, Loc at) {
  if (!response) return true;
  // The order is headers, content, links, extensions; each operand reads its field only when the
  // walk gets there.
  return walkReferencedHeaders(response->Headers, at, p) && walkMediaTypes(response->Content, at, p) &&
         walkReferencedLinks(response->Links, at, p) && Extensions(response->Extensions, at, p);
}

bool Walker::walkMediaTypes(const std::shared_ptr<MediaTypeMap>& content, Loc at, MatchFunc owner) {
  // A media type has no reference wrapper, so walkMediaType emits it itself, with the map key
  // (such as "application/json") in its step.
  return Entries(content, at, owner, "content", [&](MediaType* m, Loc loc) { return walkMediaType(m, loc); });
}

bool Walker::walkMediaType(MediaType* media, Loc at) {
  if (!media) return true;
  const MatchFunc m = getMatchFunc(media);
  if (!Emit(m, at)) return false;
  // One lambda serves both the keyed Encoding map and the PrefixEncoding list; only the step
  // differs, a key for the first and an index for the second.
  auto encoding = [&](Encoding* e, Loc loc) { return walkEncoding(e, loc); };
  return Held(media->Schema, [&](auto* c) { return walkSchema(c, Step(at, m, "schema")); }) &&
         Held(media->ItemSchema, [&](auto* c) { return walkSchema(c, Step(at, m, "itemSchema")); }) &&
         Entries(media->Encoding, at, m, "encoding", encoding) &&
         Elements(media->PrefixEncoding, at, m, "prefixEncoding", encoding) &&
         Held(media->ItemEncoding, [&](auto* c) { return walkEncoding(c, Step(at, m, "itemEncoding")); }) &&
         walkReferencedExamples(media->Examples, at, m) && Extensions(media->Extensions, at, m);
}

bool Walker::walkEncoding(Encoding* encoding, Loc at) {
  if (!encoding) return true;
  const MatchFunc e = getMatchFunc(encoding);
  if (!Emit(e, at)) return false;
  // Headers reached here go through the same wrapper step as response headers, and a header's
  // content leads back to walkMediaType, so these steps are mutually recursive.
  return walkReferencedHeaders(encoding->Headers, at, e) && Extensions(encoding->Extensions, at, e);
}

bool Walker::walkReferencedHeaders(const std::shared_ptr<HeaderMap>& headers, Loc at, MatchFunc owner) {
  return Entries(headers, at, owner, "headers",
                 [&](ReferencedHeader* ref, Loc loc) { return walkReferencedHeader(ref, loc); });
}

bool Walker::walkReferencedHeader(ReferencedHeader* ref, Loc at) {
  return Referenced(ref, at, [&](Header* h, MatchFunc w, Loc loc) { return walkHeader(h, w, loc); });
}

bool Walker::walkHeader(Header* header, MatchFunc p, Loc at) {
  return walkSchemaContentExamples(*this, header, p, at);
}

bool Walker::walkReferencedExamples(const std::shared_ptr<ExampleMap>& examples, Loc at, MatchFunc owner) {
  return Entries(examples, at, owner, "examples",
                 [&](ReferencedExample* ref, Loc loc) { return walkReferencedExample(ref, loc); });
}

bool Walker::walkReferencedExample(ReferencedExample* ref, Loc at) {
  return Referenced(ref, at, [&](Example* e, MatchFunc w, Loc loc) { return walkExample(e, w, loc); });
}

bool Walker::walkExample(Example* example, MatchFunc p, Loc at) {
  if (!example) return true;
  // An example has no child objects to walk, so its extensions item is the only one below the
  // wrapper. It comes with a null object when there are no extensions.
  return Extensions(example->Extensions, at, p);
}

}  // namespace walkimpl

namespace {

using walkimpl::Walker;

// The start table: what a walk from an object of each type runs.
template <class T>
void walkFrom(Walker& w, T* start) {
  // Just one branch is compiled for each T. A new start type with children needs a branch here, or
  // it falls to the last else and is visited alone. The bool results are dropped because false
  // means only that the visitor stopped, and nothing is left to run after the step.
  if constexpr (std::is_same_v<T, ::openapi::openapi::OpenAPI>) w.walkDocument(start);
  else if constexpr (std::is_same_v<T, Info>) w.walkInfo(start, nullptr);
  else if constexpr (std::is_same_v<T, Paths>) w.walkPaths(start, nullptr);
  else if constexpr (std::is_same_v<T, Operation>) w.walkOperation(start, nullptr);
  else if constexpr (std::is_same_v<T, Responses>) w.walkResponses(start, nullptr);
  else if constexpr (std::is_same_v<T, MediaType>) w.walkMediaType(start, nullptr);
  else if constexpr (std::is_same_v<T, Encoding>) w.walkEncoding(start, nullptr);
  else if constexpr (std::is_same_v<T, Components>) w.walkComponents(start, nullptr);
  else if constexpr (std::is_same_v<T, WalkSchema>) w.walkSchema(start, nullptr);
  else if constexpr (std::is_same_v<T, ExternalDocumentation>) w.walkExternalDocs(start, nullptr);
  else if constexpr (std::is_same_v<T, SecurityRequirement>) w.walkSecurityRequirement(start, nullptr);
  else if constexpr (std::is_same_v<T, OAuthFlows>) w.walkOAuthFlows(start, nullptr);
  else if constexpr (std::is_same_v<T, OAuthFlow>) w.walkOAuthFlow(start, nullptr);
  else if constexpr (std::is_same_v<T, Tag>) w.walkTag(start, nullptr);
  else if constexpr (std::is_same_v<T, Server>) w.walkServer(start, nullptr);
  else if constexpr (std::is_same_v<T, ServerVariable>) w.walkVariable(start, nullptr);
  else if constexpr (std::is_same_v<T, ReferencedPathItem>) w.walkReferencedPathItem(start, nullptr);
  else if constexpr (std::is_same_v<T, ReferencedParameter>) w.walkReferencedParameter(start, nullptr);
  else if constexpr (std::is_same_v<T, ReferencedHeader>) w.walkReferencedHeader(start, nullptr);
  else if constexpr (std::is_same_v<T, ReferencedExample>) w.walkReferencedExample(start, nullptr);
  else if constexpr (std::is_same_v<T, ReferencedRequestBody>) w.walkReferencedRequestBody(start, nullptr);
  else if constexpr (std::is_same_v<T, ReferencedResponse>) w.walkReferencedResponse(start, nullptr);
  else if constexpr (std::is_same_v<T, ReferencedSecurityScheme>) w.walkReferencedSecurityScheme(start, nullptr);
  else if constexpr (std::is_same_v<T, ReferencedLink>) w.walkReferencedLink(start, nullptr);
  else if constexpr (std::is_same_v<T, ReferencedCallback>) w.walkReferencedCallback(start, nullptr);
  // A bare referenceable object: its children only, with its own match function (which runs
  // `Any` alone) as their parent.
  else if constexpr (std::is_same_v<T, PathItem>) w.walkPathItem(start, getMatchFunc(start), nullptr);
  else if constexpr (std::is_same_v<T, Parameter>) w.walkParameter(start, getMatchFunc(start), nullptr);
  else if constexpr (std::is_same_v<T, Header>) w.walkHeader(start, getMatchFunc(start), nullptr);
  else if constexpr (std::is_same_v<T, Example>) w.walkExample(start, getMatchFunc(start), nullptr);
  else if constexpr (std::is_same_v<T, RequestBody>) w.walkRequestBody(start, getMatchFunc(start), nullptr);
  else if constexpr (std::is_same_v<T, Response>) w.walkResponse(start, getMatchFunc(start), nullptr);
  else if constexpr (std::is_same_v<T, SecurityScheme>) w.walkSecurityScheme(start, getMatchFunc(start), nullptr);
  else if constexpr (std::is_same_v<T, Link>) w.walkLink(start, getMatchFunc(start), nullptr);
  else if constexpr (std::is_same_v<T, Callback>) w.walkCallback(start, getMatchFunc(start), nullptr);
  // Contact, License, Extensions, Discriminator, XML: the object alone.
  else w.Emit(getMatchFunc(start), nullptr);
}

}  // namespace

template <WalkType T>
void Walk(const support::Context& ctx, T* start, const WalkVisitor& visitor) {
  // The null arena makes the Walker's constructor create a fresh one for this walk.
  Walk(ctx, start, visitor, nullptr);
}

template <WalkType T>
void Walk(const support::Context& ctx, T* start, const WalkVisitor& visitor, std::shared_ptr<walk::Arena> arena) {
  // This check must come first: walkDocument reads through its pointer unchecked, and the last
  // branch of walkFrom would emit an item for a null object.
  if (!start) return;
  ::openapi::openapi::OpenAPI* doc = nullptr;
  // The assignment compiles only when T is the document type, hence `if constexpr`. For other
  // starts `doc` stays null, and so does the document in each item.
  if constexpr (std::is_same_v<T, ::openapi::openapi::OpenAPI>) doc = start;
  Walker w(ctx, doc, visitor, std::move(arena));
  walkFrom(w, start);
}

void WalkObjects(const support::Context& ctx, ::openapi::openapi::OpenAPI* doc, const WalkVisitor& visitor) {
  if (!doc) return;
  // The last argument turns locations off: the step makers return null without touching the arena,
  // which is why none is passed.
  Walker w(ctx, doc, visitor, nullptr, false);
  walkFrom(w, doc);
}

void walkimpl::WalkWithoutSchemas(const support::Context& ctx, ::openapi::openapi::OpenAPI* doc,
                                  const WalkVisitor& visitor) {
  if (!doc) return;
  Walker w(ctx, doc, visitor);
  // Both switches must be set before the walk starts, since the steps consult them as they run.
  // Giving locations back rewinds the arena, which is sound here because this Walker has an arena
  // of its own that no other walk shares.
  w.SkipSchemas();
  w.ForgetLocations();
  walkFrom(w, doc);
}

// The template bodies are in this source file, so each start type must be instantiated here for
// other files to link. The trailing `...` takes up the Matcher field, which the matched list
// supplies and the bare list does not.
#define VANTOREL_WALK_INSTANTIATE_(K, T, ...)                                  \
  template void Walk<T>(const support::Context&, T*, const WalkVisitor&); \
  template void Walk<T>(const support::Context&, T*, const WalkVisitor&, std::shared_ptr<walk::Arena>);
VANTOREL_WALK_MATCHED_TYPES_(VANTOREL_WALK_INSTANTIATE_)
VANTOREL_WALK_BARE_TYPES_(VANTOREL_WALK_INSTANTIATE_)
#undef VANTOREL_WALK_INSTANTIATE_

support::Error WalkAny(const support::Context& ctx, support::reflect::AnyRef start, const WalkVisitor& visitor) {
  auto match = getMatchFuncAny(start);
  // An unknown type ends here, before the visitor has been called.
  if (!match) return match.error();
  switch (match->Kind()) {
// The kind fixes the type behind the void pointer, so the static_cast restores the type the object
// was registered with. T also selects the Walk instantiation.
#define VANTOREL_WALK_CASE_(K, T, ...)                  \
  case WalkKind::K:                                     \
    Walk(ctx, static_cast<T*>(match->Object()), visitor); \
    break;
    VANTOREL_WALK_MATCHED_TYPES_(VANTOREL_WALK_CASE_)
    VANTOREL_WALK_BARE_TYPES_(VANTOREL_WALK_CASE_)
#undef VANTOREL_WALK_CASE_
    case WalkKind::None: break;
  }
  // Success means the type was known, not that the walk finished: a visitor that stops early gives
  // the same result, as does a null object.
  return {};
}

}  // namespace openapi::openapi
