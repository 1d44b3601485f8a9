// SDK conversion methods of Terraform operations: the SDK types between an operation's request
// or response and its entity, and the deduplicated methods of a resource's operations.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/terraform_operation.h"

namespace generator::ast {
namespace terraform_sdk_methods_detail {

// A list may still lack an item type, so callers check ItemType separately.
bool IsList(const TypeDef* t) { return t != nullptr && (t->Type.str() == "array" || t->Type.str() == "set"); }
bool IsObject(const TypeDef* t) { return t != nullptr && (t->Type.str() == "class" || t->Type.str() == "union"); }

// Rebinds a target to op. Targets found by searching a type are copied through here, so that each
// one kept leads back to the operation it serves.
TerraformSDKMethodTarget Target(TypeDef* t, TerraformOperation* op, bool optional, bool arrayWrapper) {
  return TerraformSDKMethodTarget{.TypeDef = t, .Operation = op, .Optional = optional, .IsArrayWrapper = arrayWrapper};
}

// Sets at most one of two flags: the body is itself a list of the entity, or one of its fields is
// such a list. Either one rules out pagination support later on, and the first also changes how
// the response targets are collected.
void ResponseShape(TerraformOperation& op, std::string_view entity, const TypeDef* schema) {
  if (op.ResponseBodyFieldDef == nullptr || op.ResponseBodyFieldDef->Type == nullptr) return;
  TypeDef* b = op.ResponseBodyFieldDef->Type;
  if (IsList(b) && b->ItemType != nullptr && b->ItemType->FindEntityTypeDef(entity)) {
    op.responseBodyIsEntityArray = true;
    return;
  }
  for (const FieldDef* f : b->FieldList()) {
    if (f == nullptr || !IsList(f->Type) || f->Type->ItemType == nullptr) continue;
    if (!f->Type->ItemType->FindEntityTypeDef(entity)) continue;
    bool schemaHas = false;
    if (schema != nullptr) {
      // A list counts as an envelope only if the schema has no list of that name. A body with a
      // data list of Pet sets the flag when the schema lacks data; if the schema has a data list
      // too, it is an ordinary attribute.
      for (const FieldDef* s : schema->FieldList())
        if (s != nullptr && s->Name == f->Name && IsList(s->Type)) schemaHas = true;
    }
    if (!schemaHas) {
      op.responseBodyHasEntityArray = true;
      return;
    }
  }
}

}  // namespace terraform_sdk_methods_detail

namespace tsm = terraform_sdk_methods_detail;

TerraformOperation* TargetOperation(const TerraformSDKMethodTarget& target) {
  // The cast relies on Target having stored a TerraformOperation pointer; a target from elsewhere
  // must do the same.
  return static_cast<TerraformOperation*>(target.Operation);
}

// The name is built from prefix, scope and type name, or from the prefix alone for a null type.
// Equal names count as the same method in Methods.
std::string TerraformSDKMethodName(std::string_view prefix, const TypeDef* t) {
  if (t == nullptr) return TerraformGoTypeName(prefix);
  // A list takes the name of its items, so a list of Pet and Pet itself get the same name under
  // one prefix.
  if (tsm::IsList(t) && t->ItemType != nullptr) t = t->ItemType;
  std::string text(prefix);
  text += t->Scope.str();
  text += ".";
  text += TerraformGoTypeName(t->Name);
  return TerraformGoTypeName(text);
}

TerraformSDKMethod SDKRequestMethod(const TerraformSDKMethodTarget& target) {
  return TerraformSDKMethod{.MethodName = TerraformSDKMethodName("To_", target.TypeDef),
                            .Operation = TargetOperation(target),
                            .Optional = target.Optional,
                            .Target = target};
}

TerraformSDKMethod SDKResponseMethod(const TerraformSDKMethodTarget& target) {
  // The separate prefix keeps the method for a whole array apart from the one for its item, which
  // would otherwise share a name and be merged.
  const char* prefix = target.IsArrayWrapper ? "RefreshFromArrayOf_" : "RefreshFrom_";
  return TerraformSDKMethod{.MethodName = TerraformSDKMethodName(prefix, target.TypeDef),
                            .Operation = TargetOperation(target),
                            .Optional = target.Optional,
                            .Target = target};
}

// Matches by type pointer and returns the first hit. The result points into the operation's own
// vector, so it is valid until targets are added or removed.
const TerraformSDKMethodTarget* FindResponseSDKMethodTarget(const TerraformOperation* op, const TypeDef* t) {
  if (op == nullptr) return nullptr;
  for (const auto& target : op->ResponseSDKMethodTargets)
    if (target.TypeDef == t) return &target;
  return nullptr;
}

// Fills in the conversion targets and body methods of one operation. The response shape comes
// first because later steps read its flags, and the refresh check comes last because it clears the
// body field used before it. Targets are appended without clearing, so a second call on the same
// operation would add them again. A missing operation is a success with nothing done.
support::Error SetSDKMethodData(TerraformOperation* op, std::string_view entity, TypeDef* schema) {
  if (op == nullptr || op->APIOperation == nullptr) return {};
  Operation* api = op->APIOperation;
  // 1.
  tsm::ResponseShape(*op, entity, schema);

  // 2.
  FieldDef* wrapper = api->Request ? api->Request->Field : nullptr;
  TypeDef* T = wrapper != nullptr ? wrapper->Type : nullptr;
  if (T != nullptr) {
    for (const auto& t : T->FindEntitySDKMethodTargets(entity, true)) {
      // Lists are left out of the request targets; their items can still be found by the search.
      if (tsm::IsObject(t.TypeDef))
        op->RequestSDKMethodTargets.push_back(tsm::Target(t.TypeDef, op, t.Optional, t.IsArrayWrapper));
    }
    if (tsm::IsObject(T))
      op->RequestSDKMethodTargets.push_back(tsm::Target(T, op, wrapper->Optional || wrapper->Nullable, false));
  }

  // 3.
  std::unordered_map<const TypeDef*, bool> fits;
  // The same type can turn up as the body, in the chain and in the wrapper, so the compatibility
  // result is kept per type pointer and computed once.
  auto fit = [&](TypeDef* x) {
    auto [it, fresh] = fits.try_emplace(x, false);
    if (fresh) it->second = IsTerraformDataModelCompatible(schema, entity, x);
    return it->second;
  };
  auto appendChain = [&](TypeDef* from) {
    for (const auto& t : from->FindEntitySDKMethodTargets(entity, true))
      if (fit(t.TypeDef)) op->ResponseSDKMethodTargets.push_back(tsm::Target(t.TypeDef, op, t.Optional, t.IsArrayWrapper));
  };
  FieldDef* bodyField = op->ResponseBodyFieldDef;
  TypeDef* B = bodyField != nullptr ? bodyField->Type : nullptr;
  if (B != nullptr && op->responseBodyIsEntityArray) {
    if (fit(B)) op->ResponseSDKMethodTargets.push_back(tsm::Target(B, op, bodyField->Optional, true));
    if (TypeDef* I = B->ItemType) {
      // The item of an entity array is optional whatever the body field says. For an array of Pet
      // this gives one target for the array and one for Pet, each if compatible with the schema.
      if (fit(I)) op->ResponseSDKMethodTargets.push_back(tsm::Target(I, op, true, false));
      appendChain(I);
    }
  } else if (B != nullptr) {
    if (fit(B)) op->ResponseSDKMethodTargets.push_back(tsm::Target(B, op, bodyField->Optional, false));
    appendChain(B);
  }
  if (TypeDef* W = api->Response.Type) {
    auto chain = W->FindEntitySDKMethodTargets(entity, true);
    // From the response wrapper only the first type of the chain is considered; if that one does
    // not fit, no later one is tried.
    if (!chain.empty() && fit(chain.front().TypeDef)) {
      const auto& t = chain.front();
      op->ResponseSDKMethodTargets.push_back(tsm::Target(t.TypeDef, op, t.Optional, t.IsArrayWrapper));
    }
  }

  // 4.
  if (T != nullptr) {
    // This points into the request targets, so nothing may be appended to them before it is used
    // below.
    const TerraformSDKMethodTarget* found = nullptr;
    for (const auto& t : op->RequestSDKMethodTargets)
      if (t.TypeDef == T) {
        found = &t;
        break;
      }
    // A list body never becomes a target itself, so its item type is looked up instead: a body
    // that is an array of Pet uses the method for Pet.
    if (found == nullptr && T->ItemType != nullptr) {
      for (const auto& t : op->RequestSDKMethodTargets)
        if (t.TypeDef == T->ItemType) {
          found = &t;
          break;
        }
    }
    if (found != nullptr) op->RequestBodySDKMethod = SDKRequestMethod(*found);
  }
  // 5.
  if (B != nullptr) {
    // A body that does not fit the schema has no target, and the method simply stays unset. A
    // request body without a method is an error.
    if (const TerraformSDKMethodTarget* t = FindResponseSDKMethodTarget(op, B)) op->ResponseBodySDKMethod = SDKResponseMethod(*t);
  }
  // 6.
  if (T != nullptr && !op->RequestBodySDKMethod)
    return support::Errorf("no request body SDK method target for operation %s", api->ID);
  // 7.
  op->SupportsPagination = api->Extensions && api->Extensions->Pagination && !op->responseBodyIsEntityArray &&
                           !op->responseBodyHasEntityArray;
  // 8.
  if (op->skipDataModelRefresh) {
    op->ResponseBodyFieldDef = nullptr;
    op->ResponseBodySDKMethod.reset();
  }
  return {};
}

namespace terraform_sdk_methods_detail {

// Of several targets with the same method name the first is kept, so the order of the operations
// decides which operation and optional flag the method carries.
std::vector<TerraformSDKMethod> Methods(const TerraformOperations& ops, bool request) {
  std::vector<TerraformSDKMethod> out;
  std::set<std::string, std::less<>> names;
  for (const auto& op : ops) {
    if (!op) continue;
    for (const auto& t : request ? op->RequestSDKMethodTargets : op->ResponseSDKMethodTargets) {
      TerraformSDKMethod m = request ? SDKRequestMethod(t) : SDKResponseMethod(t);
      if (names.insert(m.MethodName).second) out.push_back(std::move(m));
    }
  }
  // Names are unique by now, so the sorted order depends on the names alone and not on the order
  // of the operations.
  std::stable_sort(out.begin(), out.end(),
                   [](const TerraformSDKMethod& a, const TerraformSDKMethod& b) { return a.MethodName < b.MethodName; });
  return out;
}

}  // namespace terraform_sdk_methods_detail

std::vector<TerraformSDKMethod> SDKRequestMethods(const TerraformOperations& ops) { return tsm::Methods(ops, true); }
std::vector<TerraformSDKMethod> SDKResponseMethods(const TerraformOperations& ops) { return tsm::Methods(ops, false); }

}  // namespace generator::ast
