/*
 * Walks the AST depth first and hands each node to a visitor with its path of ancestors. One
 * function lists the children of a node by kind, and one loop with an explicit stack does the
 * walking; the typed entry points only pair a pointer with its kind. The visited set carries the
 * state shared by all walks that receive it: the visit keys, the recorded children of each
 * expanded node and how far they have been entered. The whole-AST walks run the main SDK, the
 * webhooks and the components in turn over one such set and turn the termination error into
 * success.
 */
#include "generator/internal/ast/walk.h"

#include <array>

namespace generator::ast {

namespace {
// Indexed by the value of `NodeKind`, so the order must match the enum exactly:
// `NodeKind::Operation` is 13 and `kNames[13]` is "Operation". A new kind needs its name at the
// same position and a larger array size.
constexpr std::array<std::string_view, 26> kNames = {
    "SDK",     "Servers",       "Server",   "ServerVariable", "FieldDef",     "Annotations",
    "TypeDef", "ContextStack",  "Validations", "Enum",        "Discriminator", "DiscriminatorMapping",
    "Examples", "Operation",    "Request",  "RequestParams",  "Param",        "Response",
    "SubResponse", "ResponseBodyContent", "OperationExtensions", "TypeDefExtensions", "Arguments", "Comment",
    "ExtendedComment", "ExternalDocs"};

// The children of a node, in walk order; absent children are left out.
void ChildrenOf(const Node& node, std::vector<Node>& out) {
  // The pointer loses its type here and `As<T>` casts it back without a check, so the kind passed
  // must fit the pointer. Taking `const void*` lets const and mutable children share one helper.
  auto add = [&](NodeKind kind, const void* p) {
    if (p != nullptr) out.emplace_back(kind, const_cast<void*>(p));
  };
  switch (node.Kind()) {
    case NodeKind::SDK: {
      auto* n = node.As<SDK>();
      add(NodeKind::TypeDef, n->Type);
      add(NodeKind::Servers, n->Servers.get());
      add(NodeKind::Comment, n->Comments.get());
      for (const auto& sub : n->SubSDKs) add(NodeKind::SDK, sub.get());
      add(NodeKind::FieldDef, n->Security);
      // These are addresses of the list's own elements, and they stay recorded in the visited set.
      // A visitor must not add or remove operations once the SDK has been expanded, or the
      // recorded nodes can dangle.
      for (auto& op : n->Operations) add(NodeKind::Operation, &op);
      for (TypeDef* t : n->AdditionalTypes) add(NodeKind::TypeDef, t);
      add(NodeKind::TypeDef, n->Globals);
      return;
    }
    case NodeKind::Servers:
      for (const auto& s : node.As<Servers>()->Servers) add(NodeKind::Server, s.get());
      return;
    case NodeKind::Server: {
      auto* n = node.As<Server>();
      add(NodeKind::Comment, n->Comments.get());
      for (const auto& v : n->Variables) add(NodeKind::ServerVariable, v.get());
      return;
    }
    case NodeKind::ServerVariable: add(NodeKind::TypeDef, node.As<ServerVariable>()->Type); return;
    case NodeKind::Operation: {
      auto* n = node.As<Operation>();
      add(NodeKind::Request, n->Request.get());
      add(NodeKind::Response, &n->Response);
      add(NodeKind::FieldDef, n->Security);
      add(NodeKind::FieldDef, n->GlobalSecurity);
      add(NodeKind::Servers, n->Servers.get());
      add(NodeKind::Comment, n->Comments.get());
      for (TypeDef* t : n->Callbacks) add(NodeKind::TypeDef, t);
      // The link back up: a walk begun at a single operation also reaches its owning SDK and,
      // through it, the sibling operations.
      add(NodeKind::SDK, n->OwningSDK);
      add(NodeKind::OperationExtensions, n->Extensions.get());
      add(NodeKind::TypeDef, n->Globals);
      add(NodeKind::Arguments, n->Arguments.get());
      return;
    }
    case NodeKind::Request: {
      auto* n = node.As<Request>();
      add(NodeKind::FieldDef, n->Field);
      add(NodeKind::FieldDef, n->RequestBody);
      add(NodeKind::RequestParams, n->Params.get());
      add(NodeKind::Examples, n->Examples.get());
      return;
    }
    case NodeKind::RequestParams: {
      auto* n = node.As<RequestParams>();
      // Query parameters come first, then path, then header parameters; the order of this list is
      // the visiting order.
      for (auto* list : {&n->QueryParams, &n->PathParams, &n->HeaderParams})
        for (auto& p : *list) add(NodeKind::Param, &p);
      return;
    }
    case NodeKind::Param: {
      auto* n = node.As<Param>();
      add(NodeKind::FieldDef, n->Field);
      add(NodeKind::Examples, n->Examples.get());
      return;
    }
    case NodeKind::Response: {
      auto* n = node.As<Response>();
      add(NodeKind::TypeDef, n->Type);
      for (auto& sub : n->Responses) add(NodeKind::SubResponse, &sub);
      return;
    }
    case NodeKind::SubResponse:
      for (auto& c : node.As<SubResponse>()->Content) add(NodeKind::ResponseBodyContent, &c);
      return;
    case NodeKind::ResponseBodyContent: {
      auto* n = node.As<ResponseBodyContent>();
      add(NodeKind::FieldDef, n->Content);
      add(NodeKind::Examples, n->Examples.get());
      return;
    }
    case NodeKind::Arguments: {
      auto* n = node.As<Arguments>();
      // A field held by more than one of these lists is still visited once here, because its key,
      // the field and this parent, is the same each time.
      for (auto* list : {&n->Sorted, &n->ParamFields, &n->BodyFields})
        for (FieldDef* f : *list) add(NodeKind::FieldDef, f);
      add(NodeKind::FieldDef, n->BodyField);
      return;
    }
    case NodeKind::FieldDef: {
      auto* n = node.As<FieldDef>();
      add(NodeKind::TypeDef, n->Type);
      add(NodeKind::Comment, n->Comments.get());
      add(NodeKind::Annotations, n->Annotations.get());
      return;
    }
    case NodeKind::TypeDef: {
      auto* n = node.As<TypeDef>();
      add(NodeKind::ContextStack, n->ContextStack.get());
      add(NodeKind::TypeDef, n->ItemType);
      if (n->Fields)
        for (FieldDef* f : *n->Fields) add(NodeKind::FieldDef, f);
      add(NodeKind::Validations, n->Validations.get());
      if (n->AssociatedTypes)
        for (TypeDef* t : *n->AssociatedTypes) add(NodeKind::TypeDef, t);
      add(NodeKind::Enum, n->Enum.get());
      add(NodeKind::Comment, n->Comments.get());
      add(NodeKind::Examples, n->Examples.get());
      add(NodeKind::Discriminator, n->Discriminator.get());
      return;
    }
    case NodeKind::Enum: add(NodeKind::TypeDef, node.As<Enum>()->Type); return;
    case NodeKind::Discriminator:
      for (const auto& m : node.As<Discriminator>()->Mapping) add(NodeKind::DiscriminatorMapping, m.get());
      return;
    case NodeKind::DiscriminatorMapping: add(NodeKind::TypeDef, node.As<DiscriminatorMapping>()->Type); return;
    case NodeKind::Comment: {
      auto* n = node.As<Comment>();
      // Extended comments in key order: a fixed order keeps walks reproducible.
      if (n->ExtendedComments)
        for (auto& [key, c] : *n->ExtendedComments) add(NodeKind::ExtendedComment, c.get());
      add(NodeKind::ExternalDocs, n->ExternalDocs.get());
      return;
    }
    // The remaining kinds, such as Annotations, Validations and ExternalDocs, are leaves. A new
    // kind with children needs its own case, since it would otherwise land here and its subtree
    // would be silently left out.
    default: return;
  }
}

// The walk from one node, with an explicit stack: an SDK's operations lead back to the SDK
// (its owner), so the nesting of a walk grows with the number of operations and must not be
// the call stack's. A node visited again under another parent expands only its children not yet
// visited under it; those come after the prefix recorded at its earlier expansions, so a node
// with many children (an SDK with thousands of operations, met again under each of them) costs
// no rescan of its list. A node's children are read when it is first expanded in a walk.
support::Error WalkFrom(AST& ast, NodeKind kind, void* root, Ancestors& anc, const VisitFn& visit,
                        VisitedSet& visited) {
  // An absent root is a success without a visit, so callers can pass optional pointers unchecked.
  if (root == nullptr) return {};
  struct Frame {
    // Points into `visited.expansions`. The pointer survives later insertions because an
    // `unordered_map` keeps its elements in place when it rehashes. All frames of the same node
    // share this one record.
    VisitedSet::Expansion* expansion;
    std::size_t next;
  };
  // The caller's own ancestors lie below this mark and are left as they are; each frame on the
  // stack owns one entry above it.
  const std::size_t base = anc.size();
  std::vector<Frame> stack;
  auto expand = [&](const Node& node, VisitedSet::Expansion& e) {
    // Children of all nodes sit in one growing vector, each node's as one unbroken range. The
    // range is kept as an index and a size because growth moves the elements and would invalidate
    // pointers.
    e.begin = visited.children.size();
    ChildrenOf(node, visited.children);
    e.size = visited.children.size() - e.begin;
  };
  // Takes the node by value on purpose: the argument is an element of `visited.children`, which
  // `expand` may reallocate while the node is still in use.
  auto enter = [&](Node node) -> support::Error {
    VisitedSet::Expansion* e = nullptr;
    if (visited.OncePerNode) {
      auto [it, fresh] = visited.expansions.try_emplace(node.Object());
      e = &it->second;
      if (fresh) {
        // The visitor runs before the children are read, so changes it makes to this node's
        // children on the first visit are seen by the walk.
        if (auto err = visit(node, anc, ast)) return err;
        expand(node, *e);
      } else if (e->done >= e->size) {
        // Met again: the per-parent walk would visit it again (left out here) and go on with
        // its children not yet entered, under this parent. Each meeting leaves every child
        // entered, so a second meeting under the same parent finds nothing left, as the
        // per-parent walk skips it.
        return {};
      }
    } else {
      // A root has no parent, so its key holds null. The same node met later below a parent
      // therefore has a different key and is visited again in this mode.
      const void* parent = anc.empty() ? nullptr : anc.back().Object();
      if (!visited.keys.emplace(node.Object(), parent).second) return {};
      if (auto err = visit(node, anc, ast)) return err;
      auto [it, fresh] = visited.expansions.try_emplace(node.Object());
      e = &it->second;
      // Under a further parent the recorded children are reused; only the first expansion reads
      // them from the node.
      if (fresh) expand(node, *e);
    }
    // Pushed after the visit, so the visitor sees the path to the node without the node itself.
    anc.push_back(node);
    // Children before `done` have already been entered under this node, so the new frame starts
    // behind them.
    stack.push_back(Frame{e, e->done});
    return {};
  };
  support::Error err = enter(Node(kind, root));
  // Example, counting only SDK and operations: an SDK S holds o1 and o2, both owned by S. S is
  // entered, then o1, then S again under o1, and that nested frame goes on with o2, whose
  // ancestors are S, o1, S. S is met once more under o2 and has no child left. The per-parent walk
  // visits S, o1, S, o2, S; the once-per-node walk visits S, o1, o2.
  while (!err && !stack.empty()) {
    // Fetched anew in each round, because `enter` pushes frames and can move the stack's storage.
    Frame& f = stack.back();
    VisitedSet::Expansion& e = *f.expansion;
    // For children x, y, z: the outer frame enters x, and a nested meeting of the same node below
    // x enters y and z and sets `done` to 3. Back in the outer frame `next` is still 1 and is
    // lifted to 3, so it ends.
    if (f.next < e.done) f.next = e.done;  // visited meanwhile, under a nested visit of this node
    if (f.next < e.size) {
      const std::size_t i = f.next++;
      // Counted before the child is entered, so that a nested meeting of this node inside the
      // child's subtree goes on with the next child instead of this one.
      if (i == e.done) ++e.done;  // entered now, or visited under this node before
      err = enter(visited.children[e.begin + i]);
      continue;
    }
    // Frames and ancestors are pushed together and must be popped together, or later visitors
    // would get a wrong path.
    stack.pop_back();
    anc.pop_back();
  }
  // After an error the loop leaves its frames unfinished; this drops their ancestors, so the
  // caller's path is restored on every exit of the loop.
  anc.resize(base);
  return err;
}

// Returns the error from the enclosing function or lambda and evaluates the expression once.
// Inside a lambda it leaves only the lambda.
#define TRY(expr)                     \
  do {                                \
    if (auto e_ = (expr)) return e_;  \
  } while (false)
}  // namespace

// Needs a valid node: a default one has kind SDK and a null object. The switch has no default
// case, so compilers can warn about a kind that was added without a line here.
support::Error Node::Match(const Matchers& m) const {
  switch (kind_) {
    case NodeKind::SDK: return As<SDK>()->Match(m);
    case NodeKind::Servers: return As<Servers>()->Match(m);
    case NodeKind::Server: return As<Server>()->Match(m);
    case NodeKind::ServerVariable: return As<ServerVariable>()->Match(m);
    case NodeKind::FieldDef: return As<FieldDef>()->Match(m);
    case NodeKind::Annotations: return MatchAnnotations(As<Annotations>(), m);
    case NodeKind::TypeDef: return As<TypeDef>()->Match(m);
    case NodeKind::ContextStack: return MatchContextStack(As<ContextStack>(), m);
    case NodeKind::Validations: return As<Validations>()->Match(m);
    case NodeKind::Enum: return As<Enum>()->Match(m);
    case NodeKind::Discriminator: return As<Discriminator>()->Match(m);
    case NodeKind::DiscriminatorMapping: return As<DiscriminatorMapping>()->Match(m);
    case NodeKind::Examples: return MatchExamples(As<Examples>(), m);
    case NodeKind::Operation: return As<Operation>()->Match(m);
    case NodeKind::Request: return As<Request>()->Match(m);
    case NodeKind::RequestParams: return As<RequestParams>()->Match(m);
    case NodeKind::Param: return As<Param>()->Match(m);
    case NodeKind::Response: return As<Response>()->Match(m);
    case NodeKind::SubResponse: return As<SubResponse>()->Match(m);
    case NodeKind::ResponseBodyContent: return As<ResponseBodyContent>()->Match(m);
    case NodeKind::OperationExtensions: return As<OperationExtensions>()->Match(m);
    case NodeKind::TypeDefExtensions: return As<TypeDefExtensions>()->Match(m);
    case NodeKind::Arguments: return As<Arguments>()->Match(m);
    case NodeKind::Comment: return As<Comment>()->Match(m);
    case NodeKind::ExtendedComment: return As<ExtendedComment>()->Match(m);
    case NodeKind::ExternalDocs: return As<ExternalDocs>()->Match(m);
  }
  return {};
}

// The kind is used as an index without a range check, so it must be one of the enumerators.
std::string_view GetNodeType(const Node& node) { return kNames[static_cast<std::size_t>(node.Kind())]; }

support::Result<std::string> GetNodeTypeOf(const support::reflect::AnyRef& value) {
  namespace r = support::reflect;
  // Full optionals are unwrapped layer by layer. An empty one stays as it is, so its own type is
  // looked up below, matches no node type and ends in the error that names it.
  r::AnyRef v = value;
  while (v.Valid() && v.Kind() == r::Kind::Optional && !v.IsNil()) v = v.Elem();
  if (!v.Valid()) return std::unexpected(support::New("unknown node type: <nil>"));
  const r::TypeInfo* t = &v.Type();
  // Pairs each node type's descriptor with its kind. The lookup compares descriptor addresses, not
  // names, so it relies on `TypeOf` giving the same object for a type each time. A new node type
  // needs an entry here too.
  const std::pair<const r::TypeInfo*, NodeKind> kinds[] = {
      {&r::TypeOf<SDK>(), NodeKind::SDK},
      {&r::TypeOf<Servers>(), NodeKind::Servers},
      {&r::TypeOf<Server>(), NodeKind::Server},
      {&r::TypeOf<ServerVariable>(), NodeKind::ServerVariable},
      {&r::TypeOf<FieldDef>(), NodeKind::FieldDef},
      {&r::TypeOf<Annotations>(), NodeKind::Annotations},
      {&r::TypeOf<TypeDef>(), NodeKind::TypeDef},
      {&r::TypeOf<ContextStack>(), NodeKind::ContextStack},
      {&r::TypeOf<Validations>(), NodeKind::Validations},
      {&r::TypeOf<Enum>(), NodeKind::Enum},
      {&r::TypeOf<Discriminator>(), NodeKind::Discriminator},
      {&r::TypeOf<DiscriminatorMapping>(), NodeKind::DiscriminatorMapping},
      {&r::TypeOf<Examples>(), NodeKind::Examples},
      {&r::TypeOf<Operation>(), NodeKind::Operation},
      {&r::TypeOf<Request>(), NodeKind::Request},
      {&r::TypeOf<RequestParams>(), NodeKind::RequestParams},
      {&r::TypeOf<Param>(), NodeKind::Param},
      {&r::TypeOf<Response>(), NodeKind::Response},
      {&r::TypeOf<SubResponse>(), NodeKind::SubResponse},
      {&r::TypeOf<ResponseBodyContent>(), NodeKind::ResponseBodyContent},
      {&r::TypeOf<OperationExtensions>(), NodeKind::OperationExtensions},
      {&r::TypeOf<TypeDefExtensions>(), NodeKind::TypeDefExtensions},
      {&r::TypeOf<Arguments>(), NodeKind::Arguments},
      {&r::TypeOf<Comment>(), NodeKind::Comment},
      {&r::TypeOf<ExtendedComment>(), NodeKind::ExtendedComment},
      {&r::TypeOf<ExternalDocs>(), NodeKind::ExternalDocs},
  };
  for (const auto& [type, kind] : kinds)
    if (type == t) return std::string(kNames[static_cast<std::size_t>(kind)]);
  return std::unexpected(support::Errorf("unknown node type: %s", t->Name()));
}

// Like the typed walks below, this fixes the kind to suit the pointer type, which keeps the
// unchecked casts in `ChildrenOf` correct. Sharing one visited set between calls makes later walks
// skip what earlier ones covered.
support::Error WalkSDK(AST& ast, SDK* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::SDK, n, anc, visit, visited);
}

support::Error WalkServers(AST& ast, Servers* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Servers, n, anc, visit, visited);
}

support::Error WalkServer(AST& ast, Server* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Server, n, anc, visit, visited);
}

support::Error WalkServerVariable(AST& ast, ServerVariable* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::ServerVariable, n, anc, visit, visited);
}

support::Error WalkOperation(AST& ast, Operation* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Operation, n, anc, visit, visited);
}

support::Error WalkRequest(AST& ast, Request* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Request, n, anc, visit, visited);
}

support::Error WalkRequestParams(AST& ast, RequestParams* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::RequestParams, n, anc, visit, visited);
}

support::Error WalkParam(AST& ast, Param* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Param, n, anc, visit, visited);
}

support::Error WalkResponse(AST& ast, Response* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Response, n, anc, visit, visited);
}

support::Error WalkSubResponse(AST& ast, SubResponse* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::SubResponse, n, anc, visit, visited);
}

support::Error WalkResponseBodyContent(AST& ast, ResponseBodyContent* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::ResponseBodyContent, n, anc, visit, visited);
}

support::Error WalkOperationExtensions(AST& ast, OperationExtensions* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::OperationExtensions, n, anc, visit, visited);
}

support::Error WalkArguments(AST& ast, Arguments* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Arguments, n, anc, visit, visited);
}

support::Error WalkFieldDef(AST& ast, FieldDef* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::FieldDef, n, anc, visit, visited);
}

// Annotations have no children in the walk, so this makes one visit at most.
support::Error WalkAnnotations(AST& ast, Annotations* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Annotations, n, anc, visit, visited);
}

// Recursive types end here as well: each type's children are entered once per visited set, however
// often the type is met.
support::Error WalkTypeDef(AST& ast, TypeDef* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::TypeDef, n, anc, visit, visited);
}

support::Error WalkContextStack(AST& ast, ContextStack* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::ContextStack, n, anc, visit, visited);
}

support::Error WalkValidations(AST& ast, Validations* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Validations, n, anc, visit, visited);
}

support::Error WalkEnum(AST& ast, Enum* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Enum, n, anc, visit, visited);
}

support::Error WalkExamples(AST& ast, Examples* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Examples, n, anc, visit, visited);
}

support::Error WalkDiscriminator(AST& ast, Discriminator* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Discriminator, n, anc, visit, visited);
}

support::Error WalkDiscriminatorMapping(AST& ast, DiscriminatorMapping* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::DiscriminatorMapping, n, anc, visit, visited);
}

support::Error WalkComment(AST& ast, Comment* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::Comment, n, anc, visit, visited);
}

support::Error WalkExtendedComment(AST& ast, ExtendedComment* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::ExtendedComment, n, anc, visit, visited);
}

support::Error WalkExternalDocs(AST& ast, ExternalDocs* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return WalkFrom(ast, NodeKind::ExternalDocs, n, anc, visit, visited);
}

namespace {
// Declared ahead because both public walks call it, while its body follows them.
support::Error WalkWhole(AST& ast, const VisitFn& visit, VisitedSet& visited);
}

support::Error Walk(AST& ast, const VisitFn& visit) {
  VisitedSet visited;
  return WalkWhole(ast, visit, visited);
}

support::Error WalkOnce(AST& ast, const VisitFn& visit) {
  VisitedSet visited;
  // Set before the first node is entered, since the two modes record visits differently: by node
  // alone, or by node and parent.
  visited.OncePerNode = true;
  return WalkWhole(ast, visit, visited);
}

namespace {
// All three stages share the visited set. A component type already reached from the SDK under a
// field has a new key as a root, so `Walk` visits it again with no ancestors, but not its
// children, which are all entered by then. `WalkOnce` skips it entirely.
support::Error WalkWhole(AST& ast, const VisitFn& visit, VisitedSet& visited) {
  Ancestors anc;
  auto run = [&]() -> support::Error {
    TRY(WalkSDK(ast, ast.MainSDK.get(), anc, visit, visited));
    if (ast.Webhooks) {
      // The callback can only answer whether to go on, so the error is kept out here and returned
      // after the iteration.
      support::Error err;
      ast.Webhooks->All()([&](const std::string&, const std::vector<Operation>& ops) {
        for (const auto& op : ops) {
          anc.clear();
          // The map hands out const operations while nodes hold mutable pointers, hence the cast.
          // Returning false stops the iteration at the first error.
          if ((err = WalkOperation(ast, const_cast<Operation*>(&op), anc, visit, visited))) return false;
        }
        return true;
      });
      TRY(err);
    }
    if (ast.Components) {
      support::Error err;
      ast.Components->All()([&](const std::string&, TypeDef* t) {
        anc.clear();
        err = WalkTypeDef(ast, t, anc, visit, visited);
        return !err;
      });
      TRY(err);
    }
    return {};
  };
  // The stages run in a lambda so that an early return from any of them still passes through the
  // check below. A visitor that terminates in the SDK stage thus also skips the webhooks and the
  // components.
  support::Error err = run();
  if (err && support::Is(err, ErrWalkTerminated)) return {};
  return err;
}
}  // namespace

#undef TRY
}  // namespace generator::ast
