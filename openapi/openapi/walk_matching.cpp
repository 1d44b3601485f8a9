// Match functions, the registry of match handlers and the location queries of the walk.
#include <array>
#include <unordered_map>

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
#include "openapi/openapi/walk.h"

namespace openapi::openapi {

namespace rf = support::reflect;

namespace {

// The cast is unchecked, so the caller must pair the callback with an object of exactly type T. An
// unset callback counts as success, so a matcher may fill in only the fields it cares about.
template <class T>
support::Error CallIfSet(const std::function<support::Error(T*)>& callback, void* object) {
  return callback ? callback(static_cast<T*>(object)) : support::Error();
}

// Slot 0 belongs to no type; 30 matched types and 9 bare ones follow, 40 slots in all. The sum
// must keep step with the two type lists, because the tables are indexed by kind number.
constexpr std::size_t kKinds = 1 + 30 + 9;

// The type of each kind, by the kind's number.
const std::array<const rf::TypeInfo*, kKinds>& TypesByKind() {
  // A function-local static is built once, on the first call, even when several threads arrive
  // together.
  static const std::array<const rf::TypeInfo*, kKinds> table = [] {
    std::array<const rf::TypeInfo*, kKinds> t{};
// The trailing `...` swallows the callback field name, so one macro serves both type lists.
#define VANTOREL_WALK_TYPE_(K, T, ...) t[static_cast<std::size_t>(WalkKind::K)] = &rf::TypeOf<T>();
    VANTOREL_WALK_MATCHED_TYPES_(VANTOREL_WALK_TYPE_)
    VANTOREL_WALK_BARE_TYPES_(VANTOREL_WALK_TYPE_)
#undef VANTOREL_WALK_TYPE_
    return t;
  }();
  return table;
}

// The inverse of TypesByKind, keyed by the address of the type info rather than by its name. The
// map is allocated once and never freed, so it stays usable while other statics are being
// destroyed.
const std::unordered_map<const rf::TypeInfo*, WalkKind>& KindsByType() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<const rf::TypeInfo*, WalkKind>();
    const auto& types = TypesByKind();
    // Starts at 1 because slot 0 holds a null type, which must not become a key.
    for (std::size_t k = 1; k < kKinds; ++k) t->emplace(types[k], static_cast<WalkKind>(k));
    return t;
  }();
  return *table;
}

// Filled at start-up, so no walk ever fills them.
[[maybe_unused]] const bool kTablesReady = (KindsByType(), matchHandlers(), true);

}  // namespace

std::span<const MatchHandler> matchHandlers() {
  static const std::array<MatchHandler, 30> table = [] {
    std::array<MatchHandler, 30> t{};
    std::size_t i = 0;
// Each entry gets its position from `i` and its name from `#F`, so the table follows the order of
// the matched list.
#define VANTOREL_WALK_HANDLER_(K, T, F) \
  t[i++] = MatchHandler{&rf::TypeOf<T>(), #F, [](const Matcher& m, void* o) { return CallIfSet(m.F, o); }};
    VANTOREL_WALK_MATCHED_TYPES_(VANTOREL_WALK_HANDLER_)
#undef VANTOREL_WALK_HANDLER_
    return t;
  }();
  return table;
}

// Null for a kind whose slot was left empty, as slot 0 is; AsAny turns that into an empty
// reference.
const rf::TypeInfo* MatchFunc::Type() const { return TypesByKind()[static_cast<std::size_t>(kind_)]; }

rf::AnyRef MatchFunc::AsAny() const {
  const rf::TypeInfo* type = Type();
  return type ? rf::AnyRef(object_, *type) : rf::AnyRef();
}

// `Any` runs first, and an error from it returns before the typed callback is reached. Otherwise
// the result is that of the one callback chosen by kind, or no error if it is unset.
support::Error MatchFunc::operator()(const Matcher& m) const {
  if (m.Any) {
    if (support::Error err = m.Any(AsAny())) return err;
  }
  switch (kind_) {
#define VANTOREL_WALK_DISPATCH_(K, T, F) \
  case WalkKind::K: return CallIfSet(m.F, object_);
    VANTOREL_WALK_MATCHED_TYPES_(VANTOREL_WALK_DISPATCH_)
#undef VANTOREL_WALK_DISPATCH_
    default: return {};  // the bare referenceable objects have `Any` alone
  }
}

// An invalid reference is caught before its type is asked for and is reported as "<nil>". For a
// known type the result carries the object's address, not a copy of the object.
support::Result<MatchFunc> getMatchFuncAny(rf::AnyRef object) {
  const rf::TypeInfo* type = object.Kind() == rf::Kind::Invalid ? nullptr : &object.Type();
  if (type) {
    const auto& kinds = KindsByType();
    if (auto it = kinds.find(type); it != kinds.end()) return MatchFunc(it->second, object.Address());
  }
  return std::unexpected(
      support::Errorf("no match handler registered for type %v", type ? type->Name() : std::string("<nil>")));
}

// Of the path-item kinds only the wrapper answers "PathItem"; a bare path item falls to "Unknown",
// which makes ExtractMethodAndPath give up.
std::string GetParentType(const LocationContext& context) {
  switch (context.ParentMatchFunc.Kind()) {
    case WalkKind::OpenAPI: return "OpenAPI";
    case WalkKind::Paths: return "Paths";
    case WalkKind::ReferencedPathItem: return "PathItem";
    default: return "Unknown";
  }
}

// Climbs from the innermost step to the root. For /paths/~1pets/get the tail's parent is the path
// item with key "get", the next is Paths with key "/pets", and then comes the document, which adds
// nothing: the result is {"get", "/pets"}. Any other owner on the way, such as an operation,
// discards what was gathered and returns two empty strings.
std::pair<std::string, std::string> ExtractMethodAndPath(const Locations& location) {
  std::string method, path;
  for (const walk::LocationNode<MatchFunc>* n = location.Tail(); n; n = n->Parent) {
    const LocationContext& c = n->Context;
    const std::string owner = GetParentType(c);
    if (owner == "Paths") path = c.ParentKey ? std::string(*c.ParentKey) : std::string();
    else if (owner == "PathItem") method = c.ParentKey ? std::string(*c.ParentKey) : std::string();
    else if (owner != "OpenAPI") return {};
  }
  return {method, path};
}

}  // namespace openapi::openapi
