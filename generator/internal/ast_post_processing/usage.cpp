/*
 * Walks the type graph from chosen root types and sets a flag or an extension on everything it
 * reaches. A marking pass gathers roots from the operations and hands them, with a visited set, to
 * `MarkFrom`, which runs the pre-order walk. A visited type was marked along with what lies below
 * it, so the operations of a pass can share one set. Two passes must not share one: the second
 * would leave its flag off the types the first had seen.
 */
#include "generator/internal/ast_post_processing/usage.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/arguments.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/ast_post_processing/children.h"
#include "support/reflect/reflect.h"

namespace generator::ast_post_processing {

std::vector<ast::TypeDef*> ChildTypes(const ast::TypeDef* type) {
  std::vector<ast::TypeDef*> out;
  if (type == nullptr) return out;
  type->Children([&](ast::FieldDef*, ast::TypeDef* child) {
    if (child != nullptr) out.push_back(child);
    return true;
  });
  return out;
}

namespace {

void AddFieldType(const ast::FieldDef* f, ast::TypeDefs& out) {
  if (f != nullptr && f->Type != nullptr) out.push_back(f->Type);
}

void AddParams(const std::vector<ast::Param>& params, ast::TypeDefs& out) {
  for (const ast::Param& p : params) AddFieldType(p.Field, out);
}

template <class Mark>
void MarkFrom(const ast::TypeDefs& roots, VisitedSet& visited, Mark mark) {
  for (ast::TypeDef* root : roots) WalkPreOrder(root, visited, mark);
}

template <class Mark>
void MarkOperations(ast::AST& tree, bool request, bool response, Mark mark) {
  if (!tree.MainSDK) return;
  VisitedSet visited;
  tree.MainSDK->WalkOperations([&](ast::Operation& op) {
    ast::TypeDefs roots;
    // Roots may repeat, within an operation or across several; the shared visited set keeps a
    // repeat from being walked again.
    if (request) AppendRequestRoots(op, roots);
    if (response) AppendResponseRoots(op, roots);
    MarkFrom(roots, visited, mark);
    return true;
  });
}

}  // namespace

void AppendRequestRoots(const ast::Operation& op, ast::TypeDefs& out) {
  if (!op.Request) return;
  const ast::Request& req = *op.Request;
  AddFieldType(req.Field, out);
  // Arguments count only when the operation has a request, because of the early return above.
  if (op.Arguments)
    for (const ast::FieldDef* f : op.Arguments->Sorted) AddFieldType(f, out);
  AddFieldType(req.RequestBody, out);
  if (req.Params) {
    AddParams(req.Params->QueryParams, out);
    AddParams(req.Params->PathParams, out);
    AddParams(req.Params->HeaderParams, out);
  }
}

void AppendResponseRoots(const ast::Operation& op, ast::TypeDefs& out) {
  if (op.Response.Type != nullptr) out.push_back(op.Response.Type);
  for (const ast::SubResponse& sub : op.Response.Responses)
    for (const ast::ResponseBodyContent& c : sub.Content) AddFieldType(c.Content, out);
}

void MarkUsedInRequest(ast::AST& tree) {
  MarkOperations(tree, true, false, [](ast::TypeDef* t) { t->UsedInRequest = true; });
}

void MarkUsedInResponse(ast::AST& tree) {
  MarkOperations(tree, false, true, [](ast::TypeDef* t) { t->UsedInResponse = true; });
}

// Works without a main SDK, as the roots come from the webhook map. Request and response roots go
// under the same flag, so the mark does not tell the two directions apart.
void MarkUsedInWebhook(ast::AST& tree) {
  if (!tree.Webhooks) return;
  VisitedSet visited;
  auto mark = [](ast::TypeDef* t) { t->UsedInWebhook = true; };
  tree.Webhooks->All()([&](const std::string&, const std::vector<ast::Operation>& ops) {
    for (const ast::Operation& op : ops) {
      ast::TypeDefs roots;
      AppendRequestRoots(op, roots);
      AppendResponseRoots(op, roots);
      MarkFrom(roots, visited, mark);
    }
    return true;
  });
}

void MarkUsedInCallback(ast::AST& tree) {
  if (!tree.MainSDK) return;
  VisitedSet visited;
  auto mark = [](ast::TypeDef* t) { t->UsedInCallback = true; };
  tree.MainSDK->WalkOperations([&](ast::Operation& op) {
    MarkFrom(op.Callbacks, visited, mark);
    return true;
  });
}

void MarkUsedInSecurity(ast::AST& tree) {
  if (!tree.MainSDK) return;
  VisitedSet visited;
  auto mark = [](ast::TypeDef* t) { t->UsedInSecurity = true; };
  ast::TypeDefs roots;
  // The SDK's own security type is walked even when there are no operations; the per-operation
  // roots then continue with the same visited set.
  AddFieldType(tree.MainSDK->Security, roots);
  MarkFrom(roots, visited, mark);
  tree.MainSDK->WalkOperations([&](ast::Operation& op) {
    ast::TypeDefs opRoots;
    AddFieldType(op.Security, opRoots);
    AddFieldType(op.GlobalSecurity, opRoots);
    MarkFrom(opRoots, visited, mark);
    return true;
  });
}

namespace {

bool CarriesInclude(const ast::TypeDef* t) {
  if (!t->Extensions || !t->Extensions->All) return false;
  auto it = t->Extensions->All->find(std::string(kIncludeExtension));
  if (it == t->Extensions->All->end()) return false;
  // `As<bool>` gives null when the value has another type, so the text "true" does not count as an
  // include.
  const bool* b = it->second.As<bool>();
  return b != nullptr && *b;
}

// Writes true over whatever the key held, so a nested type whose own value is false ends up
// included once an included type reaches it. Other keys stay.
void SetInclude(ast::TypeDef* t) {
  if (!t->Extensions) t->Extensions = std::make_shared<ast::TypeDefExtensions>();
  if (!t->Extensions->All) t->Extensions->All.emplace();
  (*t->Extensions->All)[std::string(kIncludeExtension)] = support::reflect::AnyValue(true);
}

}  // namespace

void PropagateIncludeExtension(const ast::TypeDefs& types) {
  VisitedSet visited;
  for (ast::TypeDef* t : types) {
    // The check comes when the type's turn does, so a type included through an earlier entry
    // passes it too; the shared visited set then spares a second walk.
    if (t == nullptr || !CarriesInclude(t)) continue;
    WalkPreOrder(t, visited, SetInclude);
  }
}

}  // namespace generator::ast_post_processing
