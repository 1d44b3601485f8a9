#include "generator/internal/ast/walk.h"

#include <array>

namespace generator::ast {

namespace {
constexpr std::array<std::string_view, 26> kNames = {
    "SDK",     "Servers",       "Server",   "ServerVariable", "FieldDef",     "Annotations",
    "TypeDef", "ContextStack",  "Validations", "Enum",        "Discriminator", "DiscriminatorMapping",
    "Examples", "Operation",    "Request",  "RequestParams",  "Param",        "Response",
    "SubResponse", "ResponseBodyContent", "OperationExtensions", "TypeDefExtensions", "Arguments", "Comment",
    "ExtendedComment", "ExternalDocs"};

template <class F>
support::Error Step(AST& ast, NodeKind kind, void* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited,
                    F&& children) {
  if (n == nullptr) return {};
  const void* parent = anc.empty() ? nullptr : anc.back().Object();
  if (!visited.keys.emplace(n, parent).second) return {};
  Node node(kind, n);
  if (auto err = visit(node, anc, ast)) return err;
  anc.push_back(node);
  support::Error err = children();
  anc.pop_back();
  return err;
}

#define TRY(expr)                     \
  do {                                \
    if (auto e_ = (expr)) return e_;  \
  } while (false)
}  // namespace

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

std::string_view GetNodeType(const Node& node) { return kNames[static_cast<std::size_t>(node.Kind())]; }

support::Result<std::string> GetNodeTypeOf(const support::reflect::AnyRef& value) {
  namespace r = support::reflect;
  r::AnyRef v = value;
  while (v.Valid() && v.Kind() == r::Kind::Optional && !v.IsNil()) v = v.Elem();
  if (!v.Valid()) return std::unexpected(support::New("unknown node type: <nil>"));
  const r::TypeInfo* t = &v.Type();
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

support::Error WalkSDK(AST& ast, SDK* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::SDK, n, anc, visit, visited, [&]() -> support::Error {
    TRY(WalkTypeDef(ast, n->Type, anc, visit, visited));
    TRY(WalkServers(ast, n->Servers.get(), anc, visit, visited));
    TRY(WalkComment(ast, n->Comments.get(), anc, visit, visited));
    for (const auto& sub : n->SubSDKs) TRY(WalkSDK(ast, sub.get(), anc, visit, visited));
    TRY(WalkFieldDef(ast, n->Security, anc, visit, visited));
    for (auto& op : n->Operations) TRY(WalkOperation(ast, &op, anc, visit, visited));
    for (TypeDef* t : n->AdditionalTypes) TRY(WalkTypeDef(ast, t, anc, visit, visited));
    return WalkTypeDef(ast, n->Globals, anc, visit, visited);
  });
}

support::Error WalkServers(AST& ast, Servers* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Servers, n, anc, visit, visited, [&]() -> support::Error {
    for (const auto& s : n->Servers) TRY(WalkServer(ast, s.get(), anc, visit, visited));
    return {};
  });
}

support::Error WalkServer(AST& ast, Server* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Server, n, anc, visit, visited, [&]() -> support::Error {
    TRY(WalkComment(ast, n->Comments.get(), anc, visit, visited));
    for (const auto& v : n->Variables) TRY(WalkServerVariable(ast, v.get(), anc, visit, visited));
    return {};
  });
}

support::Error WalkServerVariable(AST& ast, ServerVariable* n, Ancestors& anc, const VisitFn& visit,
                                  VisitedSet& visited) {
  return Step(ast, NodeKind::ServerVariable, n, anc, visit, visited,
              [&]() { return WalkTypeDef(ast, n->Type, anc, visit, visited); });
}

support::Error WalkOperation(AST& ast, Operation* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Operation, n, anc, visit, visited, [&]() -> support::Error {
    TRY(WalkRequest(ast, n->Request.get(), anc, visit, visited));
    TRY(WalkResponse(ast, &n->Response, anc, visit, visited));
    TRY(WalkFieldDef(ast, n->Security, anc, visit, visited));
    TRY(WalkFieldDef(ast, n->GlobalSecurity, anc, visit, visited));
    TRY(WalkServers(ast, n->Servers.get(), anc, visit, visited));
    TRY(WalkComment(ast, n->Comments.get(), anc, visit, visited));
    for (TypeDef* t : n->Callbacks) TRY(WalkTypeDef(ast, t, anc, visit, visited));
    TRY(WalkSDK(ast, n->OwningSDK, anc, visit, visited));
    TRY(WalkOperationExtensions(ast, n->Extensions.get(), anc, visit, visited));
    TRY(WalkTypeDef(ast, n->Globals, anc, visit, visited));
    return WalkArguments(ast, n->Arguments.get(), anc, visit, visited);
  });
}

support::Error WalkRequest(AST& ast, Request* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Request, n, anc, visit, visited, [&]() -> support::Error {
    TRY(WalkFieldDef(ast, n->Field, anc, visit, visited));
    TRY(WalkFieldDef(ast, n->RequestBody, anc, visit, visited));
    TRY(WalkRequestParams(ast, n->Params.get(), anc, visit, visited));
    return WalkExamples(ast, n->Examples.get(), anc, visit, visited);
  });
}

support::Error WalkRequestParams(AST& ast, RequestParams* n, Ancestors& anc, const VisitFn& visit,
                                 VisitedSet& visited) {
  return Step(ast, NodeKind::RequestParams, n, anc, visit, visited, [&]() -> support::Error {
    for (auto* list : {&n->QueryParams, &n->PathParams, &n->HeaderParams})
      for (auto& p : *list) TRY(WalkParam(ast, &p, anc, visit, visited));
    return {};
  });
}

support::Error WalkParam(AST& ast, Param* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Param, n, anc, visit, visited, [&]() -> support::Error {
    TRY(WalkFieldDef(ast, n->Field, anc, visit, visited));
    return WalkExamples(ast, n->Examples.get(), anc, visit, visited);
  });
}

support::Error WalkResponse(AST& ast, Response* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Response, n, anc, visit, visited, [&]() -> support::Error {
    TRY(WalkTypeDef(ast, n->Type, anc, visit, visited));
    for (auto& s : n->Responses) TRY(WalkSubResponse(ast, &s, anc, visit, visited));
    return {};
  });
}

support::Error WalkSubResponse(AST& ast, SubResponse* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::SubResponse, n, anc, visit, visited, [&]() -> support::Error {
    for (auto& c : n->Content) TRY(WalkResponseBodyContent(ast, &c, anc, visit, visited));
    return {};
  });
}

support::Error WalkResponseBodyContent(AST& ast, ResponseBodyContent* n, Ancestors& anc, const VisitFn& visit,
                                       VisitedSet& visited) {
  return Step(ast, NodeKind::ResponseBodyContent, n, anc, visit, visited, [&]() -> support::Error {
    TRY(WalkFieldDef(ast, n->Content, anc, visit, visited));
    return WalkExamples(ast, n->Examples.get(), anc, visit, visited);
  });
}

support::Error WalkOperationExtensions(AST& ast, OperationExtensions* n, Ancestors& anc, const VisitFn& visit,
                                       VisitedSet& visited) {
  return Step(ast, NodeKind::OperationExtensions, n, anc, visit, visited, [] { return support::Error(); });
}

support::Error WalkArguments(AST& ast, Arguments* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Arguments, n, anc, visit, visited, [&]() -> support::Error {
    for (auto* list : {&n->Sorted, &n->ParamFields, &n->BodyFields})
      for (FieldDef* f : *list) TRY(WalkFieldDef(ast, f, anc, visit, visited));
    return WalkFieldDef(ast, n->BodyField, anc, visit, visited);
  });
}

support::Error WalkFieldDef(AST& ast, FieldDef* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::FieldDef, n, anc, visit, visited, [&]() -> support::Error {
    TRY(WalkTypeDef(ast, n->Type, anc, visit, visited));
    TRY(WalkComment(ast, n->Comments.get(), anc, visit, visited));
    return WalkAnnotations(ast, n->Annotations.get(), anc, visit, visited);
  });
}

support::Error WalkAnnotations(AST& ast, Annotations* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Annotations, n, anc, visit, visited, [] { return support::Error(); });
}

support::Error WalkTypeDef(AST& ast, TypeDef* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::TypeDef, n, anc, visit, visited, [&]() -> support::Error {
    TRY(WalkContextStack(ast, n->ContextStack.get(), anc, visit, visited));
    TRY(WalkTypeDef(ast, n->ItemType, anc, visit, visited));
    if (n->Fields)
      for (FieldDef* f : *n->Fields) TRY(WalkFieldDef(ast, f, anc, visit, visited));
    TRY(WalkValidations(ast, n->Validations.get(), anc, visit, visited));
    if (n->AssociatedTypes)
      for (TypeDef* t : *n->AssociatedTypes) TRY(WalkTypeDef(ast, t, anc, visit, visited));
    TRY(WalkEnum(ast, n->Enum.get(), anc, visit, visited));
    TRY(WalkComment(ast, n->Comments.get(), anc, visit, visited));
    TRY(WalkExamples(ast, n->Examples.get(), anc, visit, visited));
    return WalkDiscriminator(ast, n->Discriminator.get(), anc, visit, visited);
  });
}

support::Error WalkContextStack(AST& ast, ContextStack* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::ContextStack, n, anc, visit, visited, [] { return support::Error(); });
}

support::Error WalkValidations(AST& ast, Validations* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Validations, n, anc, visit, visited, [] { return support::Error(); });
}

support::Error WalkEnum(AST& ast, Enum* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Enum, n, anc, visit, visited, [&]() { return WalkTypeDef(ast, n->Type, anc, visit, visited); });
}

support::Error WalkExamples(AST& ast, Examples* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Examples, n, anc, visit, visited, [] { return support::Error(); });
}

support::Error WalkDiscriminator(AST& ast, Discriminator* n, Ancestors& anc, const VisitFn& visit,
                                 VisitedSet& visited) {
  return Step(ast, NodeKind::Discriminator, n, anc, visit, visited, [&]() -> support::Error {
    for (const auto& m : n->Mapping) TRY(WalkDiscriminatorMapping(ast, m.get(), anc, visit, visited));
    return {};
  });
}

support::Error WalkDiscriminatorMapping(AST& ast, DiscriminatorMapping* n, Ancestors& anc, const VisitFn& visit,
                                        VisitedSet& visited) {
  return Step(ast, NodeKind::DiscriminatorMapping, n, anc, visit, visited,
              [&]() { return WalkTypeDef(ast, n->Type, anc, visit, visited); });
}

support::Error WalkComment(AST& ast, Comment* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::Comment, n, anc, visit, visited, [&]() -> support::Error {
    // Extended comments in key order: a fixed order keeps walks reproducible.
    if (n->ExtendedComments)
      for (auto& [key, c] : *n->ExtendedComments) TRY(WalkExtendedComment(ast, c.get(), anc, visit, visited));
    return WalkExternalDocs(ast, n->ExternalDocs.get(), anc, visit, visited);
  });
}

support::Error WalkExtendedComment(AST& ast, ExtendedComment* n, Ancestors& anc, const VisitFn& visit,
                                   VisitedSet& visited) {
  return Step(ast, NodeKind::ExtendedComment, n, anc, visit, visited, [] { return support::Error(); });
}

support::Error WalkExternalDocs(AST& ast, ExternalDocs* n, Ancestors& anc, const VisitFn& visit, VisitedSet& visited) {
  return Step(ast, NodeKind::ExternalDocs, n, anc, visit, visited, [] { return support::Error(); });
}

support::Error Walk(AST& ast, const VisitFn& visit) {
  VisitedSet visited;
  Ancestors anc;
  auto run = [&]() -> support::Error {
    TRY(WalkSDK(ast, ast.MainSDK.get(), anc, visit, visited));
    if (ast.Webhooks) {
      support::Error err;
      ast.Webhooks->All()([&](const std::string&, const std::vector<Operation>& ops) {
        for (const auto& op : ops) {
          anc.clear();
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
  support::Error err = run();
  if (err && support::Is(err, ErrWalkTerminated)) return {};
  return err;
}

#undef TRY
}  // namespace generator::ast
