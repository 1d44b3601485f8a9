/*
 * Connects the document's C++ objects to rule scripts. RegisterNodeMethods collects script methods
 * per type in one table and hands them to the script layer once; those methods turn map entries
 * and YAML nodes into host values that inherit the lifetime of the object they were called on.
 * BridgeIndex wraps each index list in a function that converts the list only when called and
 * fails once the run's scope is gone. RunNodes goes the other way, from a bare node address back
 * to its owning pointer, and needs a Reset with the document root before Find can return anything.
 */
#include "openapi/openapi/linter/customrules/bridge.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/jsonschema/oas3/discriminator.h"
#include "openapi/jsonschema/oas3/external_documentation.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/xml.h"
#include "openapi/internal/interfaces/sequenced_map_interface.h"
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
#include "support/reflect/reflect.h"
#include "support/reflect/yaml_node.h"

namespace openapi::openapi::linter::customrules {

namespace {

namespace js = support::js;
namespace reflect = support::reflect;
namespace oas3 = ::openapi::jsonschema::oas3;
using support::yaml::Node;
using support::yaml::NodePtr;

using MethodTable = std::map<const reflect::TypeInfo*, std::vector<js::HostMethod>>;

// A host object for `ref` that lives like `parent` (the object a method was called on).
js::HostObject Like(const js::HostValue& parent, reflect::AnyRef ref) {
  // Everything except the reference is copied from the parent, so the result keeps its lifetime
  // data. A parent that is not an object yields a default HostObject, which has nothing to
  // inherit.
  js::HostObject out = parent.AsObject() ? *parent.AsObject() : js::HostObject{};
  out.ref = ref;
  return out;
}

// A map entry's value for scripts: scalars and texts by value, records live (like `parent`),
// lists element by element; anything else null.
js::HostValue EntryValue(reflect::AnyRef v, const js::HostValue& parent, int depth = 0) {
  using K = reflect::Kind;
  // Each optional, any and list level adds one to the depth, so the recursion ends even on deeply
  // nested data. The outermost list is at depth 0 and the ninth nested one at depth 8; its
  // elements would be at depth 9 and come out as null.
  if (!v.Valid() || depth > 8) return js::HostValue(js::Null{});
  switch (v.Kind()) {
    case K::Optional: return v.IsNil() ? js::HostValue(js::Null{}) : EntryValue(v.Elem(), parent, depth + 1);
    case K::Any: {
      reflect::AnyValue* held = v.HeldAny();
      return held && !held->Empty() ? EntryValue(held->Ref(), parent, depth + 1) : js::HostValue(js::Null{});
    }
    case K::Record: return js::HostValue(Like(parent, v));
    case K::String: return js::HostValue(std::string(v.Text()));
    case K::Bool: return js::HostValue(v.Bool());
    case K::Int:
    case K::Int8:
    case K::Int16:
    case K::Int64: return js::HostValue(static_cast<long long>(v.Int()));
    case K::Uint:
    case K::Uint8:
    case K::Uint16:
    // Passed as a double, which holds integers exactly only up to 2^53: 9007199254740993 would
    // arrive as 9007199254740992.
    case K::Uint64: return js::HostValue(static_cast<double>(v.Uint()));
    case K::Float32:
    case K::Float64: return js::HostValue(v.Float());
    case K::List:
    case K::Array: {
      js::List out;
      // An element that cannot be converted is still pushed, as null, so script positions match
      // those of the source list.
      for (std::size_t i = 0; i < v.Len(); ++i) out.push_back(EntryValue(v.Index(i), parent, depth + 1));
      return js::HostValue(std::move(out));
    }
    default: return js::HostValue(js::Null{});
  }
}

// Both keys() and get() use this text, so any key that keys() returns can be passed back to get(),
// including keys that are not strings.
std::string KeyText(reflect::AnyRef k) { return k.Kind() == reflect::Kind::String ? std::string(k.Text()) : k.String(); }

// `keys()` and `get(key)` of a T, one of the document's ordered maps (paths, properties,
// responses, ...).
template <class T>
void AddMapMethod(MethodTable& table) {
  const reflect::TypeInfo& t = reflect::TypeOf<T>();
  const auto* ops = t.Ops<::openapi::interfaces::SequencedMapInterface>(true);
  // A type without a way to walk its entries gets neither method, and nothing reports it.
  if (!ops || !ops->WalkRefs) return;
  auto walk = ops->WalkRefs;
  // The callback's result steers the walk: true goes on to the next entry, false ends it. Here it
  // is always true, so the keys come out in the order of the walk.
  table[&t].push_back({"keys", [walk](reflect::AnyRef self, js::CallContext&) -> support::Result<js::HostValue> {
                         js::List out;
                         walk(self.Address(), [&](reflect::AnyRef k, reflect::AnyRef) {
                           out.push_back(js::HostValue(KeyText(k)));
                           return true;
                         });
                         return js::HostValue(std::move(out));
                       }});
  table[&t].push_back({"get", [walk](reflect::AnyRef self, js::CallContext& c) -> support::Result<js::HostValue> {
                         // The argument is turned into text first, since the match below compares
                         // key texts.
                         const std::string key = c.Argument(0).ToString();
                         const js::HostValue me = c.This();
                         // Stays null when no key matches, so a script cannot tell a missing key
                         // from an entry whose value converts to null.
                         js::HostValue out = js::HostValue(js::Null{});
                         walk(self.Address(), [&](reflect::AnyRef k, reflect::AnyRef v) {
                           // A linear search that stops at the first match; each get() costs time
                           // in proportion to the entries before it.
                           if (KeyText(k) != key) return true;
                           out = EntryValue(v, me);
                           return false;
                         });
                         return out;
                       }});
}

template <class... T>
void AddMapMethods(MethodTable& table) {
  (AddMapMethod<T>(table), ...);
}

// `getRootNode()` of a T: its node, living like the object it was called on (and owning the
// node, so that what a finding keeps of it stays valid).
template <class T>
void AddRootNodeMethod(MethodTable& table) {
  // For a type without a suitable GetRootNode the body compiles to nothing, so listing such a type
  // below is no error; it just lacks the method.
  if constexpr (requires(const T& t) {
                  { t.GetRootNode() } -> std::convertible_to<NodePtr>;
                }) {
    // Appends to the type's row instead of replacing it: Paths, Responses, Callback and
    // SecurityRequirement are in both lists below and end up with keys, get and getRootNode
    // together.
    table[&reflect::TypeOf<T>()].push_back(
        {"getRootNode", [](reflect::AnyRef self, js::CallContext& c) -> support::Result<js::HostValue> {
           const T* obj = self.As<T>();
           NodePtr node = obj ? NodePtr(obj->GetRootNode()) : nullptr;
           if (!node) return js::HostValue(js::Null{});
           js::HostObject out = Like(c.This(), reflect::AnyRef::Of(*node));
           // Replaces the owner taken over from the parent, because the reference now points into
           // this node and not into the parent's object.
           out.owner = node;
           return js::HostValue(std::move(out));
         }});
  }
}

template <class... T>
void AddRootNodeMethods(MethodTable& table) {
  (AddRootNodeMethod<T>(table), ...);
}

std::string LowerFirst(std::string_view name) {
  std::string out(name);
  // Only the first letter changes, so XMLs becomes xMLs and OAuthFlows becomes oAuthFlows. The
  // cast to unsigned char is needed because tolower is undefined for negative char values.
  if (!out.empty()) out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
  return out;
}

template <class T>
js::HostValue Entries(const IndexList<T>& list, const std::shared_ptr<void>& scope) {
  js::List out;
  out.reserve(list.size());
  for (const IndexNode<T>* e : list) {
    // Null entries are left out, so the script's list can be shorter than the index list and
    // positions need not agree.
    if (!e || !e->Node) continue;
    out.push_back(js::HostValue(js::Map{{"node", js::HostValue(js::HostObject::Scoped(reflect::AnyRef::Of(*e->Node), scope))},
                                        {"location", js::HostValue(e->Location.ToJSONPointer())}}));
  }
  return js::HostValue(std::move(out));
}

// One list as a function of the run: it fails once the run is over.
template <class Get>
js::HostValue ListFunction(const Index* index, const std::shared_ptr<void>& scope, Get get) {
  // Only a weak reference is captured: a script that stores the function must not keep the run's
  // scope alive.
  std::weak_ptr<void> weak = scope;
  return js::HostValue(js::HostFunction([index, weak, get](js::CallContext&) -> support::Result<js::HostValue> {
    // Holding the scope until the return keeps it alive while the entries are built. The raw index
    // pointer is dereferenced only after this lock succeeds, so the caller must keep the index
    // valid for as long as the scope exists.
    std::shared_ptr<void> alive = weak.lock();
    if (!alive) return std::unexpected(js::ErrExpired);
    return Entries(get(*index), alive);
  }));
}

}  // namespace

void RegisterNodeMethods() {
  static std::once_flag once;
  // Concurrent first callers wait here until the registration has finished, so each returns with
  // the methods in place.
  std::call_once(once, [] {
    ::openapi::openapi::RegisterTypes();
    MethodTable table;
    AddMapMethods<Paths, ::openapi::openapi::Responses, Callback, SecurityRequirement, ExpressionPathItemMap, MediaTypeMap,
                  PathItemMap, EncodingMap, ExampleMap, ServerVariableMap, oas3::JSONSchemaMap, ResponseMap, ParameterMap,
                  RequestBodyMap, HeaderMap, SecuritySchemeMap, LinkMap, CallbackMap, MethodMap>(table);
    AddRootNodeMethods<OpenAPI, Info, Contact, License, Operation, Parameter, RequestBody, Response, Responses, MediaType,
                       Header, Link, Callback, Example, Tag, Server, ServerVariable, Components, SecurityScheme,
                       SecurityRequirement, OAuthFlow, ::openapi::openapi::OAuthFlows, Encoding, Paths, PathItem,
                       ReferencedPathItem, ReferencedParameter, ReferencedResponse, ReferencedRequestBody,
                       ReferencedHeader, ReferencedExample, ReferencedLink, ReferencedCallback,
                       ReferencedSecurityScheme, oas3::Schema, WalkSchema, oas3::Discriminator, oas3::XML,
                       oas3::ExternalDocumentation>(table);
    // Registers once per type with its complete method list, which is why both helpers fill the
    // table first. The lists are moved out, leaving the table of no further use.
    for (auto& [type, methods] : table) js::RegisterHostMethods(*type, std::move(methods));
  });
}

// Reads no list itself; each call of a resulting function converts its list afresh, so a script
// that needs one repeatedly does better to keep the result.
js::HostValue BridgeIndex(const Index* index, const std::shared_ptr<void>& scope) {
  if (!index) return js::HostValue(js::Null{});
  js::Map out;
// NAME serves both as the Index member and, with its first letter lowered, as the script's name:
// InlineSchemas is offered as inlineSchemas. Renaming a member here therefore changes what scripts
// must call.
#define VANTOREL_CUSTOMRULES_LIST_(NAME) \
  out.emplace_back(LowerFirst(#NAME), ListFunction(index, scope, [](const Index& i) -> const auto& { return i.NAME; }));
// Differs from the macro above only in calling NAME as a method where the other reads a field.
#define VANTOREL_CUSTOMRULES_ALL_(NAME) \
  out.emplace_back(LowerFirst(#NAME), ListFunction(index, scope, [](const Index& i) -> const auto& { return i.NAME(); }));
  VANTOREL_CUSTOMRULES_LIST_(ExternalDocumentation)
  VANTOREL_CUSTOMRULES_LIST_(Tags)
  VANTOREL_CUSTOMRULES_LIST_(Servers)
  VANTOREL_CUSTOMRULES_LIST_(ServerVariables)
  VANTOREL_CUSTOMRULES_LIST_(BooleanSchemas)
  VANTOREL_CUSTOMRULES_LIST_(InlineSchemas)
  VANTOREL_CUSTOMRULES_LIST_(ComponentSchemas)
  VANTOREL_CUSTOMRULES_LIST_(ExternalSchemas)
  VANTOREL_CUSTOMRULES_LIST_(SchemaReferences)
  VANTOREL_CUSTOMRULES_LIST_(InlinePathItems)
  VANTOREL_CUSTOMRULES_LIST_(ComponentPathItems)
  VANTOREL_CUSTOMRULES_LIST_(ExternalPathItems)
  VANTOREL_CUSTOMRULES_LIST_(PathItemReferences)
  VANTOREL_CUSTOMRULES_LIST_(Operations)
  VANTOREL_CUSTOMRULES_LIST_(InlineParameters)
  VANTOREL_CUSTOMRULES_LIST_(ComponentParameters)
  VANTOREL_CUSTOMRULES_LIST_(ExternalParameters)
  VANTOREL_CUSTOMRULES_LIST_(ParameterReferences)
  VANTOREL_CUSTOMRULES_LIST_(Responses)
  VANTOREL_CUSTOMRULES_LIST_(InlineResponses)
  VANTOREL_CUSTOMRULES_LIST_(ComponentResponses)
  VANTOREL_CUSTOMRULES_LIST_(ExternalResponses)
  VANTOREL_CUSTOMRULES_LIST_(ResponseReferences)
  VANTOREL_CUSTOMRULES_LIST_(InlineRequestBodies)
  VANTOREL_CUSTOMRULES_LIST_(ComponentRequestBodies)
  VANTOREL_CUSTOMRULES_LIST_(ExternalRequestBodies)
  VANTOREL_CUSTOMRULES_LIST_(RequestBodyReferences)
  VANTOREL_CUSTOMRULES_LIST_(InlineHeaders)
  VANTOREL_CUSTOMRULES_LIST_(ComponentHeaders)
  VANTOREL_CUSTOMRULES_LIST_(ExternalHeaders)
  VANTOREL_CUSTOMRULES_LIST_(HeaderReferences)
  VANTOREL_CUSTOMRULES_LIST_(InlineExamples)
  VANTOREL_CUSTOMRULES_LIST_(ComponentExamples)
  VANTOREL_CUSTOMRULES_LIST_(ExternalExamples)
  VANTOREL_CUSTOMRULES_LIST_(ExampleReferences)
  VANTOREL_CUSTOMRULES_LIST_(InlineLinks)
  VANTOREL_CUSTOMRULES_LIST_(ComponentLinks)
  VANTOREL_CUSTOMRULES_LIST_(ExternalLinks)
  VANTOREL_CUSTOMRULES_LIST_(LinkReferences)
  VANTOREL_CUSTOMRULES_LIST_(InlineCallbacks)
  VANTOREL_CUSTOMRULES_LIST_(ComponentCallbacks)
  VANTOREL_CUSTOMRULES_LIST_(ExternalCallbacks)
  VANTOREL_CUSTOMRULES_LIST_(CallbackReferences)
  VANTOREL_CUSTOMRULES_LIST_(ComponentSecuritySchemes)
  VANTOREL_CUSTOMRULES_LIST_(SecuritySchemeReferences)
  VANTOREL_CUSTOMRULES_LIST_(SecurityRequirements)
  VANTOREL_CUSTOMRULES_LIST_(Discriminators)
  VANTOREL_CUSTOMRULES_LIST_(XMLs)
  VANTOREL_CUSTOMRULES_LIST_(MediaTypes)
  VANTOREL_CUSTOMRULES_LIST_(Encodings)
  VANTOREL_CUSTOMRULES_LIST_(OAuthFlows)
  VANTOREL_CUSTOMRULES_LIST_(OAuthFlowItems)
  VANTOREL_CUSTOMRULES_ALL_(GetAllSchemas)
  VANTOREL_CUSTOMRULES_ALL_(GetAllPathItems)
  VANTOREL_CUSTOMRULES_ALL_(GetAllParameters)
  VANTOREL_CUSTOMRULES_ALL_(GetAllResponses)
  VANTOREL_CUSTOMRULES_ALL_(GetAllRequestBodies)
  VANTOREL_CUSTOMRULES_ALL_(GetAllHeaders)
  VANTOREL_CUSTOMRULES_ALL_(GetAllExamples)
  VANTOREL_CUSTOMRULES_ALL_(GetAllLinks)
  VANTOREL_CUSTOMRULES_ALL_(GetAllCallbacks)
#undef VANTOREL_CUSTOMRULES_LIST_
#undef VANTOREL_CUSTOMRULES_ALL_
  return js::HostValue(std::move(out));
}

// Drops the owning pointers gathered from the previous tree and leaves the new one unindexed until
// the first Find. Resetting with null releases everything and makes Find return null.
void RunNodes::Reset(NodePtr root) {
  root_ = std::move(root);
  built_ = false;
  nodes_.clear();
}

NodePtr RunNodes::Find(const Node* node) {
  if (!node || !root_) return nullptr;
  if (!built_) {
    // The tree is walked once per Reset, so nodes added to it after the first Find are not found.
    built_ = true;
    // An explicit stack takes the place of recursion, so a deeply nested document cannot exhaust
    // the call stack. It holds pointers into the tree's own Content vectors, which must not change
    // during the walk.
    std::vector<const NodePtr*> stack{&root_};
    while (!stack.empty()) {
      // Refers to the pointer stored in the tree, not to the stack slot, so it stays valid after
      // pop_back.
      const NodePtr& n = *stack.back();
      stack.pop_back();
      // A failed emplace means the node was already seen; skipping it visits shared nodes once and
      // ends the walk on cycles.
      if (!n || !nodes_.emplace(n.get(), n).second) continue;
      for (const NodePtr& c : n->Content) stack.push_back(&c);
    }
  }
  // Looks up the address without dereferencing it, so a node from outside the tree simply gives
  // null.
  auto it = nodes_.find(node);
  return it == nodes_.end() ? nullptr : it->second;
}

}  // namespace openapi::openapi::linter::customrules
