// The steps of the document walk, shared by the files that define them (walk*.cpp). Not part
// of the package's interface.
//
// Every step takes the object (or list or map) to walk and its location, and answers true to
// go on or false when the visitor stopped, which every caller passes up at once. A location is
// the node of its last step (null for the start object); nodes live in the walk's arena.
// Steps for the objects that are visited through their reference wrappers also take the match
// function to use as their children's parent. Steps keep a shared handle on every child they
// descend into, so a visitor that replaces or removes a child meanwhile cannot free what is
// being walked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "openapi/openapi/walk.h"

namespace openapi::openapi::walkimpl {

using Node = walk::LocationNode<MatchFunc>;
using Loc = const Node*;

class Walker {
 public:
  // `located` false: no location is made, every item's is empty (and `arena` is not used).
  Walker(const support::Context& ctx, ::openapi::openapi::OpenAPI* doc, const WalkVisitor& visitor,
         std::shared_ptr<walk::Arena> arena = nullptr, bool located = true)
      : ctx_(ctx),
        doc_(doc),
        visitor_(visitor),
        arena_(!located ? nullptr : arena ? std::move(arena) : std::make_shared<walk::Arena>()),
        located_(located) {}

  // --- shared helpers

  bool Emit(MatchFunc m, Loc at) {
    if (!located_) return visitor_(WalkItem{m, Locations(), doc_});
    return visitor_(WalkItem{m, Locations(arena_, at), doc_});
  }

  // `at` followed by one step {owner, field, key or index}. The key is copied.
  Loc Step(Loc at, MatchFunc owner, std::string_view field) {
    if (!located_) return nullptr;
    return arena_->New<Node>(LocationContext{owner, field, std::nullopt, std::nullopt}, at, Depth(at));
  }
  Loc KeyStep(Loc at, MatchFunc owner, std::string_view field, std::string_view key) {
    if (!located_) return nullptr;
    return arena_->New<Node>(LocationContext{owner, field, arena_->Copy(key), std::nullopt}, at, Depth(at));
  }
  Loc IndexStep(Loc at, MatchFunc owner, std::string_view field, std::size_t index) {
    if (!located_) return nullptr;
    return arena_->New<Node>(LocationContext{owner, field, std::nullopt, static_cast<int>(index)}, at, Depth(at));
  }

  // The extensions item of the object whose match function is `owner`: always visited, with a
  // null object when there are no `x-` keys.
  bool Extensions(const std::shared_ptr<extensions::Extensions>& ext, Loc at, MatchFunc owner) {
    const std::shared_ptr<extensions::Extensions> keep = ext;
    return Emit(getMatchFunc(keep.get()), Step(at, owner, ""));
  }

  // Walks a child held in a field by `step`, keeping it alive meanwhile; nothing for none.
  template <class T, class F>
  static bool Held(const std::shared_ptr<T>& field, F&& step) {
    const std::shared_ptr<T> keep = field;
    return !keep || step(keep.get());
  }

  // The members of a list held in `field` of `owner`, each at `at` + {owner, field, position},
  // up to the length the list had when the step began; null members are passed over and keep
  // their positions.
  template <class T, class F>
  bool Elements(const std::vector<std::shared_ptr<T>>& list, Loc at, MatchFunc owner, std::string_view field,
                F&& step) {
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n && i < list.size(); ++i) {
      const std::shared_ptr<T> member = list[i];
      if (!member) continue;
      const walk::Arena::Mark mark = Here();
      if (!step(member.get(), IndexStep(at, owner, field, i))) return false;
      Rewind(mark);
    }
    return true;
  }

  // The entries of an ordered map, each at `at` + {owner, field, key} (an empty field for the
  // entries of an object that is itself a map), over a snapshot taken when the step begins;
  // entries deleted meanwhile are skipped.
  template <class M, class F>
  bool Entries(const std::shared_ptr<M>& map, Loc at, MatchFunc owner, std::string_view field, F&& step) {
    const std::shared_ptr<M> keep = map;
    if (!keep || keep->Len() == 0) return true;
    bool ok = true;
    keep->All()([&](const auto& key, const auto& value) {
      const auto member = value;
      if (!member) return true;
      const walk::Arena::Mark mark = Here();
      ok = step(member.get(), KeyStep(at, owner, field, std::string_view(key)));
      Rewind(mark);
      return ok;
    });
    return ok;
  }

  // A reference wrapper: visited itself; a `$ref` ends it, an object written in place is walked
  // by `object` with the wrapper's match function as parent, at the wrapper's location.
  template <class R, class F>
  bool Referenced(R* ref, Loc at, F&& object) {
    if (!ref) return true;
    const MatchFunc w = getMatchFunc(ref);
    if (!Emit(w, at)) return false;
    if (ref->IsReference()) return true;
    const auto inline_object = ref->Object;
    if (!inline_object) return true;
    return object(inline_object.get(), w, at);
  }

  // --- the document root (walk.cpp)
  bool walkDocument(::openapi::openapi::OpenAPI* doc);

  // --- info, paths and operations (walk.cpp)
  bool walkInfo(Info* info, Loc at);
  bool walkPaths(Paths* paths, Loc at);
  bool walkReferencedPathItem(ReferencedPathItem* ref, Loc at);
  bool walkPathItem(PathItem* item, MatchFunc parent, Loc at);
  bool walkOperation(Operation* op, Loc at);
  bool walkReferencedParameters(const std::vector<std::shared_ptr<ReferencedParameter>>& list, Loc at,
                                MatchFunc owner);
  bool walkReferencedParameter(ReferencedParameter* ref, Loc at);
  bool walkParameter(Parameter* p, MatchFunc parent, Loc at);
  bool walkReferencedRequestBody(ReferencedRequestBody* ref, Loc at);
  bool walkRequestBody(RequestBody* body, MatchFunc parent, Loc at);
  bool walkResponses(Responses* responses, Loc at);
  bool walkReferencedResponse(ReferencedResponse* ref, Loc at);
  bool walkResponse(Response* response, MatchFunc parent, Loc at);
  bool walkMediaTypes(const std::shared_ptr<MediaTypeMap>& content, Loc at, MatchFunc owner);
  bool walkMediaType(MediaType* media, Loc at);
  bool walkEncoding(Encoding* encoding, Loc at);
  bool walkReferencedHeaders(const std::shared_ptr<HeaderMap>& headers, Loc at, MatchFunc owner);
  bool walkReferencedHeader(ReferencedHeader* ref, Loc at);
  bool walkHeader(Header* header, MatchFunc parent, Loc at);
  bool walkReferencedExamples(const std::shared_ptr<ExampleMap>& examples, Loc at, MatchFunc owner);
  bool walkReferencedExample(ReferencedExample* ref, Loc at);
  bool walkExample(Example* example, MatchFunc parent, Loc at);

  // --- tags and servers (walk_tags_servers.cpp)
  bool walkTags(const std::vector<std::shared_ptr<Tag>>& tags, Loc at, MatchFunc owner);
  bool walkTag(Tag* tag, Loc at);
  bool walkServers(const std::vector<std::shared_ptr<Server>>& servers, Loc at, MatchFunc owner);
  bool walkServer(Server* server, Loc at);
  bool walkVariable(ServerVariable* variable, Loc at);

  // --- webhooks, links and callbacks (walk_webhooks_callbacks.cpp)
  bool walkWebhooks(const std::shared_ptr<PathItemMap>& webhooks, Loc at, MatchFunc owner);
  bool walkReferencedLinks(const std::shared_ptr<LinkMap>& links, Loc at, MatchFunc owner);
  bool walkReferencedLink(ReferencedLink* ref, Loc at);
  bool walkLink(Link* link, MatchFunc parent, Loc at);
  bool walkReferencedCallbacks(const std::shared_ptr<CallbackMap>& callbacks, Loc at, MatchFunc owner);
  bool walkReferencedCallback(ReferencedCallback* ref, Loc at);
  bool walkCallback(Callback* callback, MatchFunc parent, Loc at);

  // --- components (walk_components.cpp)
  bool walkComponents(Components* components, Loc at);

  // --- schemas and external documentation (walk_schema.cpp)
  bool walkSchema(WalkSchema* schema, Loc at);
  bool walkExternalDocs(ExternalDocumentation* docs, Loc at);

  // --- security (walk_security.cpp)
  bool walkSecurity(const std::vector<std::shared_ptr<SecurityRequirement>>& list, Loc at, MatchFunc owner);
  bool walkSecurityRequirement(SecurityRequirement* requirement, Loc at);
  bool walkReferencedSecurityScheme(ReferencedSecurityScheme* ref, Loc at);
  bool walkSecurityScheme(SecurityScheme* scheme, MatchFunc parent, Loc at);
  bool walkOAuthFlows(OAuthFlows* flows, Loc at);
  bool walkOAuthFlow(OAuthFlow* flow, Loc at);

  const support::Context& Context() const { return ctx_; }
  walk::Arena& GetArena() { return *arena_; }  // only when located
  bool Located() const { return located_; }
  // From now on nothing at or below a schema is visited (see `WalkWithoutSchemas`).
  void SkipSchemas() { skip_schemas_ = true; }
  // From now on an item's location is valid only while the visitor runs: the locations of a
  // list member or map entry are given back once its step ends (see `WalkWithoutSchemas`).
  void ForgetLocations() { forget_locations_ = true; }

 private:
  static std::uint32_t Depth(Loc at) { return at ? at->Depth + 1 : 1u; }
  // Where the arena stands, and back to there, when the walk forgets its locations.
  walk::Arena::Mark Here() const { return forget_locations_ ? arena_->Here() : walk::Arena::Mark{}; }
  void Rewind(const walk::Arena::Mark& mark) {
    if (forget_locations_) arena_->Rewind(mark);
  }

  const support::Context& ctx_;
  ::openapi::openapi::OpenAPI* doc_;
  const WalkVisitor& visitor_;
  std::shared_ptr<walk::Arena> arena_;
  bool located_ = true;
  bool skip_schemas_ = false;
  bool forget_locations_ = false;
};

// The walk of a whole document without its schemas: nothing at or below a schema is visited,
// every other item comes as `Walk` gives it, in the same order and with the same location, but
// that location is valid only while the visitor runs (it must not be kept). For passes that
// look only at paths, operations and parameters: the schemas are most of a large document's
// objects, and the locations a walk keeps until it ends were most of a validation's peak
// memory; this one holds those of one branch at a time.
void WalkWithoutSchemas(const support::Context& ctx, ::openapi::openapi::OpenAPI* doc, const WalkVisitor& visitor);

}  // namespace openapi::openapi::walkimpl
