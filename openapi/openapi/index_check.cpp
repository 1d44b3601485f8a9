// The consistency check of the document index (index_check.h).
#include "openapi/openapi/index_check.h"

#include <type_traits>
#include <unordered_set>

#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/walk_pointer_check.h"
#include "openapi/references/resolution.h"
#include "openapi/system/system.h"
#include "openapi/validation/validation.h"
#include "support/yaml/yaml.h"

namespace openapi::openapi {

namespace {

namespace y = support::yaml;
using NodeSet = std::unordered_set<const y::Node*>;

// Refuses every request: the check runs offline.
class OfflineIndexClient final : public system::Client {
 public:
  // The refusal is an ordinary error value naming the URL, so it reaches the resolver in the same
  // form as a failed fetch.
  support::Result<system::Response> Do(const system::Request& request) override {
    return std::unexpected(support::Errorf("offline: %s not fetched", request.URL));
  }
};

// Carries the root node and the result through the two per-list checks. `out` is a reference, so
// the IndexCheck must outlive the Run, and a problem is appended without stopping the check.
struct Run {
  y::NodePtr tree;
  IndexCheck& out;

  // Takes each entry's recorded location, turns it into a JSON pointer, follows that pointer from
  // the root of the YAML tree and compares the node it reaches with the node the entry's object
  // was built from. `name` serves just to label the problem text.
  template <class T>
  void pointers(const IndexList<T>& list, const char* name) {
    for (const IndexNode<T>* n : list) {
      // A location that does not start at the document root gives a pointer relative to something
      // else, and following it from `tree` would compare unrelated nodes.
      if (n->Location.empty() || GetParentType(n->Location[0]) != "OpenAPI") continue;
      const y::NodePtr node = detail::WalkedRootOf(n->Node);
      // An object without a YAML node has nothing to compare, so it is passed over and not
      // reported.
      if (!node) continue;
      const std::string pointer = n->Location.ToJSONPointer();
      if (pointer.size() > 1 && pointer.back() == '/') continue;  // an empty last key: no pointer reaches it
      auto target = jsonpointer::GetTarget(support::reflect::AnyRef::Of(tree), jsonpointer::JSONPointer(pointer));
      // Stays null both when the pointer leads nowhere and when its target is not a YAML node; the
      // two cases are reported alike.
      const y::NodePtr* reached = target ? target->template As<y::NodePtr>() : nullptr;
      // Counted after the skips above, so `entries` is the number of comparisons made and not the
      // length of the lists.
      ++out.entries;
      // Both sides pass through WalkedNode before the comparison, which is by node identity: an
      // equal-looking node elsewhere in the tree does not match.
      if (!reached || detail::WalkedNode(*reached) != detail::WalkedNode(node))
        out.problems.push_back(std::string(name) + " entry at " + pointer + " is not its object's node");
    }
  }

  // Looks for one object filed under several entries of the lists given. `seen` lives for one
  // call, so lists have to be passed together to be checked against each other. An object met
  // three times gives two problems, one for each repeat.
  template <class R>
  void unique(const char* kind, std::initializer_list<const IndexList<R>*> lists) {
    std::unordered_set<const void*> seen;
    for (const auto* list : lists) {
      for (const IndexNode<R>* n : *list) {
        const void* object = nullptr;
        // A schema is identified by the address of its walked wrapper, the other kinds by the
        // object inside their reference wrapper. An entry without such an object stays null and is
        // left out of the comparison.
        if constexpr (std::is_same_v<R, WalkSchema>) object = n->Node;
        else object = n->Node->GetObject().get();
        if (object && !seen.insert(object).second)
          out.problems.push_back(std::string(kind) + " object filed twice, again at " + n->Location.ToJSONPointer());
      }
    }
  }
};

// The key nodes of the `$ref`s of a YAML tree outside examples, defaults, enumerations and
// extensions; `local` turns false at a `$ref` that leaves the document.
void collectRefKeys(const y::NodePtr& node, NodeSet& out, bool& local, int depth = 0) {
  // The depth limit bounds the recursion on deeply nested input; whatever lies below it is not
  // collected.
  if (!node || depth > 4000) return;
  if (node->Kind == y::Kind::Document || node->Kind == y::Kind::Sequence) {
    for (const auto& c : node->Content) collectRefKeys(c, out, local, depth + 1);
    return;
  }
  if (node->Kind != y::Kind::Mapping) return;
  // A mapping's Content alternates keys and values, so the loop moves by two, and the bound `i +
  // 1` keeps the value read below in range.
  for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
    const auto& k = node->Content[i];
    if (!k) continue;
    const std::string& key = k->Value;
    // The test goes by the key's text at whatever level it appears, and `continue` drops the whole
    // subtree, so a `$ref` inside a skipped value neither counts nor affects `local`.
    if (key == "example" || key == "examples" || key == "default" || key == "enum" || key == "const" ||
        key.rfind("x-", 0) == 0)
      continue;
    const auto& v = node->Content[i + 1];
    if (key == "$ref") {
      // The key node is kept because its address is what the index side offers for comparison.
      out.insert(k.get());
      // `#/components/schemas/A` keeps the document local; `other.yaml#/A`, an empty value or a
      // non-scalar one does not. The flag is never set back to true here, so the caller has to
      // start it as true.
      if (!v || v->Kind != y::Kind::Scalar || v->Value.empty() || v->Value[0] != '#') local = false;
      continue;
    }
    collectRefKeys(v, out, local, depth + 1);
  }
}

// Gathers the key nodes as the index knows them, in a form that can be matched by address with
// those of collectRefKeys. Schemas hold the reference as an optional field of their core, the
// other kinds in the core of their reference wrapper; an entry without a key node adds nothing.
template <class R>
void refKeysOf(const IndexList<R>& list, NodeSet& out) {
  for (const IndexNode<R>* n : list) {
    if constexpr (std::is_same_v<R, WalkSchema>) {
      const auto& s = n->Node->GetSchema();
      if (const auto* core = s ? s->GetCore() : nullptr; core && core->Ref && core->Ref->KeyNode)
        out.insert(core->Ref->KeyNode.get());
    } else {
      const auto* core = static_cast<const typename R::Base&>(*n->Node).GetCore();
      if (core && core->Reference.KeyNode) out.insert(core->Reference.KeyNode.get());
    }
  }
}

}  // namespace

// The steps build on each other: the index first, then the per-list checks, then the `$ref`
// comparison. A null `doc` returns with `built` false and no problem recorded, so an empty
// `problems` alone does not show that a check took place.
IndexCheck CheckIndex(const std::shared_ptr<OpenAPI>& doc, const std::string& location) {
  IndexCheck out;
  if (!doc) return out;
  static const auto offline = std::make_shared<OfflineIndexClient>();
  // The document goes in as a raw pointer, both as root and as target; the caller's shared_ptr
  // keeps it alive during the call.
  references::ResolveOptions opts{.RootDocument = support::reflect::AnyValue(doc.get()),
                                  .TargetLocation = location,
                                  .TargetDocument = support::reflect::AnyValue(doc.get()),
                                  .HTTPClient = offline};
  auto built = BuildIndex(support::Context(), doc.get(), opts);
  if (!built) {
    out.problems.push_back("BuildIndex: " + built.error().Message());
    return out;
  }
  out.built = true;
  const Index& x = **built;
  out.circularValid = x.GetValidCircularRefCount();
  out.circularInvalid = x.GetInvalidCircularRefCount();

  Run run{doc->GetRootNode(), out};
// The list's name is used twice, as the member to read and, through `#L`, as the label in the
// problem text.
#define VANTOREL_CHECK_LIST_(L) run.pointers(x.L, #L);
  VANTOREL_CHECK_LIST_(ExternalDocumentation)
  VANTOREL_CHECK_LIST_(Tags)
  VANTOREL_CHECK_LIST_(Servers)
  VANTOREL_CHECK_LIST_(ServerVariables)
  VANTOREL_CHECK_LIST_(BooleanSchemas)
  VANTOREL_CHECK_LIST_(InlineSchemas)
  VANTOREL_CHECK_LIST_(ComponentSchemas)
  VANTOREL_CHECK_LIST_(SchemaReferences)
  VANTOREL_CHECK_LIST_(InlinePathItems)
  VANTOREL_CHECK_LIST_(ComponentPathItems)
  VANTOREL_CHECK_LIST_(PathItemReferences)
  VANTOREL_CHECK_LIST_(Operations)
  VANTOREL_CHECK_LIST_(InlineParameters)
  VANTOREL_CHECK_LIST_(ComponentParameters)
  VANTOREL_CHECK_LIST_(ParameterReferences)
  VANTOREL_CHECK_LIST_(Responses)
  VANTOREL_CHECK_LIST_(InlineResponses)
  VANTOREL_CHECK_LIST_(ComponentResponses)
  VANTOREL_CHECK_LIST_(ResponseReferences)
  VANTOREL_CHECK_LIST_(InlineRequestBodies)
  VANTOREL_CHECK_LIST_(ComponentRequestBodies)
  VANTOREL_CHECK_LIST_(RequestBodyReferences)
  VANTOREL_CHECK_LIST_(InlineHeaders)
  VANTOREL_CHECK_LIST_(ComponentHeaders)
  VANTOREL_CHECK_LIST_(HeaderReferences)
  VANTOREL_CHECK_LIST_(InlineExamples)
  VANTOREL_CHECK_LIST_(ComponentExamples)
  VANTOREL_CHECK_LIST_(ExampleReferences)
  VANTOREL_CHECK_LIST_(InlineLinks)
  VANTOREL_CHECK_LIST_(ComponentLinks)
  VANTOREL_CHECK_LIST_(LinkReferences)
  VANTOREL_CHECK_LIST_(InlineCallbacks)
  VANTOREL_CHECK_LIST_(ComponentCallbacks)
  VANTOREL_CHECK_LIST_(CallbackReferences)
  VANTOREL_CHECK_LIST_(ComponentSecuritySchemes)
  VANTOREL_CHECK_LIST_(SecuritySchemeReferences)
  VANTOREL_CHECK_LIST_(SecurityRequirements)
  VANTOREL_CHECK_LIST_(Discriminators)
  VANTOREL_CHECK_LIST_(XMLs)
  VANTOREL_CHECK_LIST_(MediaTypes)
  VANTOREL_CHECK_LIST_(Encodings)
  VANTOREL_CHECK_LIST_(OAuthFlows)
  VANTOREL_CHECK_LIST_(OAuthFlowItems)
#undef VANTOREL_CHECK_LIST_

  run.unique<WalkSchema>("schema", {&x.BooleanSchemas, &x.InlineSchemas, &x.ComponentSchemas, &x.ExternalSchemas});
// The plural is pasted onto three prefixes: `PathItems` yields InlinePathItems, ComponentPathItems
// and ExternalPathItems.
#define VANTOREL_CHECK_UNIQUE_(R, P) \
  run.unique<R>(#R, {&x.Inline##P, &x.Component##P, &x.External##P});
  VANTOREL_CHECK_UNIQUE_(ReferencedPathItem, PathItems)
  VANTOREL_CHECK_UNIQUE_(ReferencedParameter, Parameters)
  VANTOREL_CHECK_UNIQUE_(ReferencedResponse, Responses)
  VANTOREL_CHECK_UNIQUE_(ReferencedRequestBody, RequestBodies)
  VANTOREL_CHECK_UNIQUE_(ReferencedHeader, Headers)
  VANTOREL_CHECK_UNIQUE_(ReferencedExample, Examples)
  VANTOREL_CHECK_UNIQUE_(ReferencedLink, Links)
  VANTOREL_CHECK_UNIQUE_(ReferencedCallback, Callbacks)
#undef VANTOREL_CHECK_UNIQUE_

  NodeSet inDocument;
  // Must start as true, since collectRefKeys can just clear it.
  bool local = true;
  collectRefKeys(doc->GetRootNode(), inDocument, local);
  out.singleFile = local;
  // With a `$ref` leaving the document this comparison is skipped and `references` stays 0.
  if (local) {
    NodeSet indexed;
    refKeysOf(x.SchemaReferences, indexed);
    refKeysOf(x.PathItemReferences, indexed);
    refKeysOf(x.ParameterReferences, indexed);
    refKeysOf(x.ResponseReferences, indexed);
    refKeysOf(x.RequestBodyReferences, indexed);
    refKeysOf(x.HeaderReferences, indexed);
    refKeysOf(x.ExampleReferences, indexed);
    refKeysOf(x.LinkReferences, indexed);
    refKeysOf(x.CallbackReferences, indexed);
    refKeysOf(x.SecuritySchemeReferences, indexed);
    // A finding that names a node accounts for exactly that node; one without a node can only be
    // counted and set off against the total further down.
    std::size_t nodeless = 0;
    for (const auto& e : x.GetResolutionErrors()) {
      const auto* f = support::As<validation::Error>(e);
      if (f && f->Node) indexed.insert(f->Node.get());
      else ++nodeless;
    }
    // With 5 keys unaccounted for and 3 findings without a node, 2 are reported; with 3 and 3,
    // nothing is. The set is unordered, so `first` is whichever missing key the iteration meets
    // first, not the topmost in the document.
    std::size_t missing = 0;
    std::string first;
    for (const y::Node* k : inDocument) {
      ++out.references;
      if (indexed.contains(k)) continue;
      if (missing++ == 0) first = std::to_string(k->Line) + ":" + std::to_string(k->Column);
    }
    // A reference wrapper's resolution finding carries no node: those account for the rest.
    if (missing > nodeless)
      out.problems.push_back(std::to_string(missing - nodeless) + " $ref(s) in no references list and no finding, " +
                             "first at " + first);
  }
  return out;
}

}  // namespace openapi::openapi
