// A consistency check of the document walk against the source: walks a loaded document and, for
// every item, resolves the JSON pointer of its location in the document's YAML tree and
// compares the node reached with the root node of the visited object. Extensions items and
// objects that have no node of their own (an operation's `responses` the source leaves out, say)
// are not compared, nor are entries whose map key is empty: a pointer whose last token is empty
// resolves to the object that holds the map, so no pointer reaches such an entry (they are
// counted apart). Used by the package's tests and by the corpus run; it only reads.
//
//   PointerCheck c = CheckWalkPointers(*doc);
//   if (!c.mismatches.empty()) report(c.mismatches.front());
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "openapi/jsonpointer/jsonpointer.h"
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
#include "support/yaml/yaml.h"

namespace openapi::openapi {

struct PointerCheck {
  std::size_t items = 0;    // items walked
  std::size_t checked = 0;  // items compared
  std::size_t emptyKeys = 0;  // items under an empty last key, not compared
  std::vector<std::string> mismatches;  // pointers that reach another node, or none
};

namespace detail {

// The root node of a visited object; none for extensions and for objects the source does not
// hold. A wrapper answers for its own place, not for its target's.
template <class T>
support::yaml::NodePtr WalkedRootOf(T* o) {
  if (!o) return nullptr;
  if constexpr (std::is_same_v<T, extensions::Extensions>) return nullptr;
  else if constexpr (requires { typename T::CoreReference; })
    return static_cast<const typename T::Base&>(*o).GetRootNode();
  else return o->GetRootNode();
}

// The node a value stands for: aliases followed, a document node taken for its content.
inline support::yaml::NodePtr WalkedNode(support::yaml::NodePtr n) {
  namespace y = support::yaml;
  for (int i = 0; n && (n->Kind == y::Kind::Alias || n->Kind == y::Kind::Document) && i < 100; ++i)
    n = n->Kind == y::Kind::Alias ? n->Alias() : (n->Content.empty() ? nullptr : n->Content.front());
  return n;
}

}  // namespace detail

inline PointerCheck CheckWalkPointers(OpenAPI& doc) {
  PointerCheck out;
  const support::yaml::NodePtr tree = doc.GetRootNode();
  support::yaml::NodePtr node;
  Matcher m;
#define VANTOREL_WALK_ROOT_(K, T, F)      \
  m.F = [&node](T* o) {                   \
    node = detail::WalkedRootOf(o);       \
    return support::Error();              \
  };
  VANTOREL_WALK_MATCHED_TYPES_(VANTOREL_WALK_ROOT_)
#undef VANTOREL_WALK_ROOT_
  Walk(support::Context(), &doc, [&](const WalkItem& item) {
    ++out.items;
    node = nullptr;
    (void)item.Match(m);
    if (!node) return true;
    const std::string pointer = item.Location.ToJSONPointer();
    if (pointer.size() > 1 && pointer.back() == '/') {
      ++out.emptyKeys;
      return true;
    }
    support::yaml::NodePtr reached = tree;  // "/" stands for the document itself
    if (pointer != "/") {
      auto target = jsonpointer::GetTarget(support::reflect::AnyRef::Of(tree), jsonpointer::JSONPointer(pointer));
      const support::yaml::NodePtr* n = target ? target->As<support::yaml::NodePtr>() : nullptr;
      reached = n ? *n : nullptr;
    }
    ++out.checked;
    if (!reached || detail::WalkedNode(reached) != detail::WalkedNode(node)) out.mismatches.push_back(pointer);
    return true;
  });
  return out;
}

}  // namespace openapi::openapi
