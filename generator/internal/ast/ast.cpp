/*
 * Creates the AST root and runs its whole-tree passes. EntityOperations and Resolve both go
 * through Walk: one collects matching operations, the other swaps reference placeholders for the
 * definitions registered in Components. ResolveTypeDef does the single lookup that Resolve applies
 * to each type slot, so Components must be filled before a tree with references is resolved.
 */
#include "generator/internal/ast/ast.h"

#include "generator/internal/ast/walk.h"

namespace generator::ast {
namespace r = support::reflect;

std::shared_ptr<AnyValue> AnyValue::Clone(const std::shared_ptr<AnyValue>& v) {
  if (!v) return nullptr;
  // Copying an any-value copies a held map or list one level deep: its elements are any-values
  // again, whose own copies are shared when they hold references. Plain held values copy too,
  // which is the same as sharing for immutable scalars.
  return std::make_shared<AnyValue>(*v);
}

// Components stays null until a caller sets it. GetArena dereferences the handle, so the arena
// passed here must not be null if it is used later.
std::shared_ptr<AST> NewAST(std::shared_ptr<Arena> arena) {
  auto a = std::make_shared<AST>();
  a->arena_.arena = std::move(arena);
  a->Webhooks = std::make_shared<WebhooksMap>();
  a->Webhooks->Init();
  return a;
}

// The map holds copies of the operations, so changing an entry does not change the tree. When the
// walk fails, the entries gathered so far are returned beside the error.
std::pair<std::shared_ptr<OperationsMap>, support::Error> AST::EntityOperations() {
  auto out = std::make_shared<OperationsMap>();
  out->Init();
  Matchers m;
  m.Operation = [&](Operation* op) -> support::Error {
    if (op->Extensions && op->Extensions->EntityOperation) out->Set(op->ID, *op);
    return {};
  };
  support::Error err = Walk(*this, [&](Node node, const Ancestors&, AST&) { return node.Match(m); });
  return {out, err};
}

// Null and types without a reference come back unchanged. A reference is followed one step only:
// the component found is returned as it is, even if it carries a reference itself.
support::Result<TypeDef*> AST::ResolveTypeDef(TypeDef* t) const {
  if (t == nullptr || t->Reference.empty()) return t;
  if (!Components) return std::unexpected(support::Errorf("failed to resolve type %q: components not set", t->Reference));
  auto [found, ok] = Components->Get(t->Reference);
  if (!ok || found == nullptr) return std::unexpected(support::Errorf("failed to resolve type %q", t->Reference));
  return found;
}

support::Error AST::Resolve() {
  // Takes the slot by reference so that the holder's own pointer is replaced. On failure the slot
  // keeps its old value.
  auto fix = [&](TypeDef*& slot) -> support::Error {
    auto resolved = ResolveTypeDef(slot);
    if (!resolved) return resolved.error();
    slot = *resolved;
    return {};
  };
// Returns from the enclosing lambda on the first error, so later slots of that node are left
// unresolved.
#define TRY(expr)                    \
  do {                               \
    if (auto e_ = (expr)) return e_; \
  } while (false)
  return Walk(*this, [&](Node node, const Ancestors& ancestors, AST&) -> support::Error {
    switch (node.Kind()) {
      case NodeKind::SDK: {
        auto* s = node.As<SDK>();
        TRY(fix(s->Type));
        // The loop variable must be a reference to the pointer; a copy would resolve the type and
        // leave the list unchanged.
        for (TypeDef*& t : s->AdditionalTypes) TRY(fix(t));
        return fix(s->Globals);
      }
      case NodeKind::Operation: {
        auto* op = node.As<Operation>();
        for (TypeDef*& t : op->Callbacks) TRY(fix(t));
        TRY(fix(op->Globals));
        // The owner is set only when the nearest ancestor is an SDK; otherwise OwningSDK keeps its
        // value.
        if (!ancestors.empty() && ancestors.back().Kind() == NodeKind::SDK) op->OwningSDK = ancestors.back().As<SDK>();
        return {};
      }
      case NodeKind::Response: return fix(node.As<Response>()->Type);
      case NodeKind::FieldDef: return fix(node.As<FieldDef>()->Type);
      case NodeKind::TypeDef: {
        auto* t = node.As<TypeDef>();
        TRY(fix(t->ItemType));
        if (t->AssociatedTypes)
          for (TypeDef*& m : *t->AssociatedTypes) TRY(fix(m));
        return {};
      }
      case NodeKind::ServerVariable: return fix(node.As<ServerVariable>()->Type);
      case NodeKind::DiscriminatorMapping: return fix(node.As<DiscriminatorMapping>()->Type);
      case NodeKind::Enum: return fix(node.As<Enum>()->Type);
      case NodeKind::Annotations:
        // AnnotationFieldType yields the address of the annotation's type slot, or null when it
        // has none to fix.
        for (auto& a : *node.As<Annotations>())
          if (TypeDef** t = AnnotationFieldType(a)) TRY(fix(*t));
        return {};
      case NodeKind::OperationExtensions:
        ComputePaginationDotNotation(node.As<OperationExtensions>()->Pagination.get());
        return {};
      default: return {};
    }
  });
#undef TRY
}

}  // namespace generator::ast
