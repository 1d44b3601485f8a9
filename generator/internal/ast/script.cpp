#include "generator/internal/ast/script.h"

#include <cmath>
#include <unordered_map>

#include "generator/internal/ast/typedef.h"
#include "generator/internal/ast/typedefs.h"

namespace generator::ast {
namespace js = support::js;

namespace {
bool Truthy(const js::HostValue& v) {
  switch (v.kind()) {
    case js::HostValue::Kind::Undefined:
    case js::HostValue::Kind::Null: return false;
    case js::HostValue::Kind::Bool: return v.AsBool();
    case js::HostValue::Kind::Int64: return v.AsInt() != 0;
    case js::HostValue::Kind::Float64: return v.AsNumber() != 0 && !std::isnan(v.AsNumber());
    case js::HostValue::Kind::String: return !v.AsString().empty();
    case js::HostValue::Kind::BigInt: return v.AsBigInt()->decimal != "0";
    default: return true;
  }
}
}  // namespace

js::HostFunction TopologicalSortTypeDefsFunction() {
  return [](js::CallContext& call) -> support::Result<js::HostValue> {
    const js::HostValue list = call.Argument(0);
    const js::List* items = list.AsList();
    if (items == nullptr) {
      return std::unexpected(support::Errorf("topologicalSortTypeDefs: expected a list of type definitions, got %s",
                                             std::string(list.TypeName())));
    }
    TypeDefs types;
    std::unordered_map<const TypeDef*, js::HostObject> objects;
    for (const js::HostValue& item : *items) {
      const js::HostObject* o = item.AsObject();
      TypeDef* t = o ? o->ref.As<TypeDef>() : nullptr;
      if (t == nullptr) {
        return std::unexpected(support::Errorf(
            "topologicalSortTypeDefs: expected a list of type definitions, found %s", std::string(item.TypeName())));
      }
      types.push_back(t);
      objects.emplace(t, *o);
    }
    js::List out;
    for (TypeDef* t : TopologicalSortTypeDefs(types, Truthy(call.Argument(1)))) out.emplace_back(objects.at(t));
    return js::HostValue(std::move(out));
  };
}

}  // namespace generator::ast
