// The AST walk: node kinds, the double-dispatch `Matchers`, and depth-first walks with a
// visited set that keeps them finite on shared and recursive references.
//
//   auto err = tree->Walk([&](ast::Node node, const ast::Ancestors& ancestors, ast::AST& a) {
//     ast::Matchers m;
//     m.Operation = [&](ast::Operation* op) -> support::Error { ids.push_back(op->ID); return {}; };
//     return node.Match(m);
//   });
//
// A node is visited once per distinct immediate parent: its visit key is its identity and the
// parent's. `WalkOnce` (and a `VisitedSet` with `OncePerNode`) calls the visitor once per node
// instead, at the node's first visit, with the same order and ancestors of first visits. A visitor ends the whole walk without failing it by returning `ErrWalkTerminated`
// (or an error wrapping it); `Walk` of the AST then succeeds, while the single-kind walks pass
// it up like any other error.
//
// Thread-safety: a walk runs on the caller's thread; its visited set belongs to it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/arguments.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/pkg/errors/errors.h"

namespace generator::ast {

inline constexpr errors::Error ErrWalkTerminated{"walk terminated"};

enum class NodeKind {
  SDK,
  Servers,
  Server,
  ServerVariable,
  FieldDef,
  Annotations,
  TypeDef,
  ContextStack,
  Validations,
  Enum,
  Discriminator,
  DiscriminatorMapping,
  Examples,
  Operation,
  Request,
  RequestParams,
  Param,
  Response,
  SubResponse,
  ResponseBodyContent,
  OperationExtensions,
  TypeDefExtensions,
  Arguments,
  Comment,
  ExtendedComment,
  ExternalDocs,
};

template <class T>
using MatchFn = std::function<support::Error(T*)>;

struct Matchers {
  MatchFn<ast::SDK> SDK;
  MatchFn<ast::Servers> Servers;
  MatchFn<ast::Server> Server;
  MatchFn<ast::ServerVariable> ServerVariable;
  MatchFn<ast::FieldDef> FieldDef;
  MatchFn<ast::Annotations> Annotations;
  MatchFn<ast::TypeDef> TypeDef;
  MatchFn<ast::ContextStack> ContextStack;
  MatchFn<ast::Validations> Validations;
  MatchFn<ast::Enum> Enum;
  MatchFn<ast::Discriminator> Discriminator;
  MatchFn<ast::DiscriminatorMapping> DiscriminatorMapping;
  MatchFn<ast::Examples> Examples;
  MatchFn<ast::Operation> Operation;
  MatchFn<ast::Request> Request;
  MatchFn<ast::RequestParams> RequestParams;
  MatchFn<ast::Param> Param;
  MatchFn<ast::Response> Response;
  MatchFn<ast::SubResponse> SubResponse;
  MatchFn<ast::ResponseBodyContent> ResponseBodyContent;
  MatchFn<ast::OperationExtensions> OperationExtensions;
  MatchFn<ast::TypeDefExtensions> TypeDefExtensions;
  MatchFn<ast::Arguments> Arguments;
  MatchFn<ast::Comment> Comment;
  MatchFn<ast::ExtendedComment> ExtendedComment;
  MatchFn<ast::ExternalDocs> ExternalDocs;
};

// A walkable node: its kind and its object.
class Node {
 public:
  Node() = default;
  Node(NodeKind kind, void* object) : kind_(kind), object_(object) {}
  NodeKind Kind() const { return kind_; }
  void* Object() const { return object_; }
  template <class T>
  T* As() const {
    return static_cast<T*>(object_);
  }
  // Calls the callback of this node's kind when it is set.
  support::Error Match(const Matchers& m) const;
  bool Valid() const { return object_ != nullptr; }

 private:
  NodeKind kind_ = NodeKind::SDK;
  void* object_ = nullptr;
};

using Ancestors = std::vector<Node>;
using VisitFn = std::function<support::Error(Node node, const Ancestors& ancestors, AST& ast)>;

// The visit keys of one walk.
struct VisitedSet {
  struct Hash {
    std::size_t operator()(const std::pair<const void*, const void*>& k) const noexcept {
      return std::hash<const void*>()(k.first) * 31 ^ std::hash<const void*>()(k.second);
    }
  };
  std::unordered_set<std::pair<const void*, const void*>, Hash> keys;
  // Per expanded node: its children (`children[begin, begin + size)`), and how many of them (a
  // prefix) are visited under it.
  struct Expansion {
    std::size_t begin = 0, size = 0, done = 0;
  };
  std::unordered_map<const void*, Expansion> expansions;
  std::vector<Node> children;
  // The visitor sees each node once, at its first visit. The walk still goes on from a node met
  // again where the per-parent walk would, so first visits come in the same order and with the
  // same ancestors; only the repeated visits are left out (for visitors whose repeated visits
  // change nothing).
  bool OncePerNode = false;
};

// The kind name of a node ("SDK", "TypeDef", "Annotations", ...).
std::string_view GetNodeType(const Node& node);
// The kind name of a node's kind, for kinds only; fails for a value outside the node kinds.
support::Result<std::string> GetNodeTypeOf(const support::reflect::AnyRef& value);

// The whole AST: the main SDK, the webhooks' operations, then the components.
support::Error Walk(AST& ast, const VisitFn& visit);
// The same walk, each node visited once (`VisitedSet::OncePerNode`).
support::Error WalkOnce(AST& ast, const VisitFn& visit);

// The single-kind walks; `ancestors` is the path to the node (the node not included).
support::Error WalkSDK(AST& ast, SDK* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkServers(AST& ast, Servers* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkServer(AST& ast, Server* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkServerVariable(AST& ast, ServerVariable* n, Ancestors& ancestors, const VisitFn& visit,
                                  VisitedSet& visited);
support::Error WalkOperation(AST& ast, Operation* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkRequest(AST& ast, Request* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkRequestParams(AST& ast, RequestParams* n, Ancestors& ancestors, const VisitFn& visit,
                                 VisitedSet& visited);
support::Error WalkParam(AST& ast, Param* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkResponse(AST& ast, Response* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkSubResponse(AST& ast, SubResponse* n, Ancestors& ancestors, const VisitFn& visit,
                               VisitedSet& visited);
support::Error WalkResponseBodyContent(AST& ast, ResponseBodyContent* n, Ancestors& ancestors, const VisitFn& visit,
                                       VisitedSet& visited);
support::Error WalkOperationExtensions(AST& ast, OperationExtensions* n, Ancestors& ancestors, const VisitFn& visit,
                                       VisitedSet& visited);
support::Error WalkArguments(AST& ast, Arguments* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkFieldDef(AST& ast, FieldDef* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkAnnotations(AST& ast, Annotations* n, Ancestors& ancestors, const VisitFn& visit,
                               VisitedSet& visited);
support::Error WalkTypeDef(AST& ast, TypeDef* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkContextStack(AST& ast, ContextStack* n, Ancestors& ancestors, const VisitFn& visit,
                                VisitedSet& visited);
support::Error WalkValidations(AST& ast, Validations* n, Ancestors& ancestors, const VisitFn& visit,
                               VisitedSet& visited);
support::Error WalkEnum(AST& ast, Enum* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkExamples(AST& ast, Examples* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkDiscriminator(AST& ast, Discriminator* n, Ancestors& ancestors, const VisitFn& visit,
                                 VisitedSet& visited);
support::Error WalkDiscriminatorMapping(AST& ast, DiscriminatorMapping* n, Ancestors& ancestors,
                                        const VisitFn& visit, VisitedSet& visited);
support::Error WalkComment(AST& ast, Comment* n, Ancestors& ancestors, const VisitFn& visit, VisitedSet& visited);
support::Error WalkExtendedComment(AST& ast, ExtendedComment* n, Ancestors& ancestors, const VisitFn& visit,
                                   VisitedSet& visited);
support::Error WalkExternalDocs(AST& ast, ExternalDocs* n, Ancestors& ancestors, const VisitFn& visit,
                                VisitedSet& visited);

}  // namespace generator::ast
