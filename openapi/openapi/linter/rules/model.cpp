/*
 * Gives the rules null-tolerant access to the parsed document, joining the typed model with the
 * YAML nodes that findings point at. Schema helpers take a raw pointer and turn null into an empty
 * result, so they can be chained without checks between them. View helpers switch on the kind of a
 * type-erased object to recover its real type. `DescriptionsContaining` ties these together: it
 * reads the text through the view, then finds the node that holds it.
 */
#include "openapi/openapi/linter/rules/model.h"

#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/encoding.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/info.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/tag.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/referenced_kinds.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "support/format.h"

#include <type_traits>

namespace openapi::openapi::linter::rules {

// The key nodes are collected once before the loop, so a path's node is looked up there by its
// key. `fn` may receive a null item, as the pointer is passed on unchecked.
void ForEachPath(const OpenAPI* doc,
                 const std::function<void(const std::string&, const ReferencedPathItem*, const NodePtr&)>& fn) {
  if (!doc || !doc->Paths || !doc->Paths->Map) return;
  const NodePtr root = doc->Paths->GetRootNode();
  const KeyNodes keys(root);
  // Returning true keeps the iteration going to the last path.
  doc->Paths->Map->All()([&](const std::string& key, const std::shared_ptr<ReferencedPathItem>& item) {
    fn(key, item.get(), keys.Find(key, root));
    return true;
  });
}

// The result does not own the schema; it is usable only while `value` keeps it alive.
const oas3::Schema* SchemaObject(const WalkSchema* value) {
  if (!value) return nullptr;
  return value->GetSchema().get();
}

NodePtr SchemaNode(const oas3::Schema* s) { return s ? s->GetRootNode() : nullptr; }

const oas3::core::Schema* SchemaCore(const oas3::Schema* s) { return s ? s->GetCore() : nullptr; }

std::vector<std::string> SchemaTypes(const oas3::Schema* s) {
  std::vector<std::string> out;
  if (!s) return out;
  for (const auto& t : s->GetType()) out.push_back(t.str());
  return out;
}

// A schema that declares no type gives false for every `type`, so false does not mean that such
// values are rejected.
bool SchemaHasType(const oas3::Schema* s, std::string_view type) {
  if (!s) return false;
  for (const auto& t : s->GetType())
    if (t.str() == type) return true;
  return false;
}

// Counts only what is written: with the keyword absent this is false, although JSON Schema then
// allows extra properties. A schema as value gives true, and a boolean gives its own value.
bool AcceptsAdditionalProperties(const oas3::Schema* s) {
  const auto& ap = oas3::GetAdditionalProperties(s);
  if (!ap) return false;
  if (ap->GetSchema()) return true;
  const auto b = ap->GetBool();
  return b && *b;
}

bool HasKeyword(const oas3::Schema* s, std::string_view key) { return HasKey(SchemaNode(s), key); }

NodePtr KeywordNode(const oas3::Schema* s, std::string_view key) { return ValueOf(SchemaNode(s), key); }

namespace {
// `object` must really point at a `T`, as the cast is unchecked. Schemas need their own branch
// because their node is reached through the inner schema object; a type without `GetRootNode`
// compiles to null.
template <class T>
NodePtr viewRootOf(void* object) {
  const T* p = static_cast<const T*>(object);
  if constexpr (std::is_same_v<T, WalkSchema>) {
    return SchemaNode(SchemaObject(p));
  } else if constexpr (requires { p->GetRootNode(); }) {
    return p->GetRootNode();
  } else {
    return nullptr;
  }
}
}  // namespace

NodePtr ViewRootNode(const ObjectView& view) {
  if (!view.Object) return nullptr;
  switch (view.Kind) {
// Each listed kind is paired with its type, which keeps the cast in `viewRootOf` in step with
// `Kind`. Kinds in neither list give null.
#define VANTOREL_RULES_ROOT_(K, T, ...) \
  case WalkKind::K:                     \
    return viewRootOf<T>(view.Object);
    VANTOREL_WALK_MATCHED_TYPES_(VANTOREL_RULES_ROOT_)
    VANTOREL_WALK_BARE_TYPES_(VANTOREL_RULES_ROOT_)
#undef VANTOREL_RULES_ROOT_
    default:
      return nullptr;
  }
}

namespace {
// `view.Object` must not be null here. The `requires` test drops kinds that have no description at
// compile time, while the check of `o` covers a reference with no object behind it at run time.
template <class R>
std::string viewObjectDescription(const ObjectView& view) {
  auto o = static_cast<const R*>(view.Object)->GetObject();
  if constexpr (requires { o->GetDescription(); }) {
    if (o) return o->GetDescription();
  }
  return {};
}
template <class R>
std::string viewObjectSummary(const ObjectView& view) {
  auto o = static_cast<const R*>(view.Object)->GetObject();
  if constexpr (requires { o->GetSummary(); }) {
    if (o) return o->GetSummary();
  }
  return {};
}
}  // namespace

// Referenced kinds are read from the object inside the wrapper, the others through
// `Descriptioner`. The macro builds both the enumerator and the type from `K`, so the two names
// must match.
std::string ViewDescription(const ObjectView& view) {
  switch (view.Kind) {
#define VANTOREL_RULES_DESC_(K) \
  case WalkKind::Referenced##K:  \
    return viewObjectDescription<Referenced##K>(view);
    VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_RULES_DESC_)
#undef VANTOREL_RULES_DESC_
    default:
      return Descriptioner{view}.GetDescription();
  }
}

std::string ViewSummary(const ObjectView& view) {
  switch (view.Kind) {
#define VANTOREL_RULES_SUM_(K) \
  case WalkKind::Referenced##K: \
    return viewObjectSummary<Referenced##K>(view);
    VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_RULES_SUM_)
#undef VANTOREL_RULES_SUM_
    default:
      return Summarizer{view}.GetSummary();
  }
}

// The search is case-sensitive, and an empty `needle` matches every entry that has a node. One
// node is added per matching entry, in index order.
std::vector<NodePtr> DescriptionsContaining(const OpenAPI* doc, const Index* index, std::string_view needle) {
  std::vector<NodePtr> out;
  if (!doc || !index) return out;
  for (const auto* entry : index->DescriptionNodes) {
    if (!entry || !entry->Node) continue;
    if (ViewDescription(entry->Node).find(needle) == std::string::npos) continue;
    out.push_back(GetFieldValueNode(ViewRootNode(entry->Node), "description", doc));
  }
  return out;
}

// Falls back step by step: the field's value, else the object itself, else the document root, so
// that a finding still gets a position. Keys sit at even places, so four entries are checked at 0
// and 2 and a value that equals `field` is not mistaken for a key. The first of two equal keys
// wins.
NodePtr GetFieldValueNode(const NodePtr& objectRoot, std::string_view field, const OpenAPI* doc) {
  if (!objectRoot) return doc ? doc->GetRootNode() : nullptr;
  if (IsMapping(objectRoot))
    for (std::size_t i = 0; i + 1 < objectRoot->Content.size(); i += 2)
      if (objectRoot->Content[i] && objectRoot->Content[i]->Value == field) return objectRoot->Content[i + 1];
  return objectRoot;
}

std::string Q(std::string_view s) { return support::Quote(s); }

}  // namespace openapi::openapi::linter::rules
