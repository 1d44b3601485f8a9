/*
 * Asks the script function `getPrecalculatedExamples` which examples to use and turns its answer
 * back into a shared Examples. The stored examples go to the script as a host object, so a script
 * that returns them hands back the caller's own pointer. HostTypeName names the type of an
 * unusable answer in the error.
 */
#include "generator/pkg/jstemplate/precalculator.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace generator::jstemplate {

namespace js = support::js;
using config::lockfile::Examples;

std::string HostTypeName(const js::HostValue& v) {
  switch (v.kind()) {
    case js::HostValue::Kind::Undefined: case js::HostValue::Kind::Null: return "<nil>";
    case js::HostValue::Kind::Bool: return "bool";
    case js::HostValue::Kind::Int64: return "int64";
    case js::HostValue::Kind::Float64: return "float64";
    case js::HostValue::Kind::BigInt: return "*big.Int";
    case js::HostValue::Kind::String: return "string";
    case js::HostValue::Kind::List: return "[]interface {}";
    case js::HostValue::Kind::Map: return "map[string]interface {}";
    case js::HostValue::Kind::Function: case js::HostValue::Kind::Native: return "func(...)";
    case js::HostValue::Kind::Object: return "*" + v.AsObject()->ref.Type().Name();
  }
  return "<nil>";
}

support::Result<std::shared_ptr<Examples>> ExamplePreCalculator::PreCalculateExamples(
    const support::Context& ctx, const js::HostValue& mainSDK, std::shared_ptr<Examples> stored) {
  // With nothing stored, the script receives null as its second argument, not an empty map.
  js::HostValue storedValue = js::HostValue(js::Null{});
  if (stored) storedValue = js::HostValue(js::HostObject::Shared(support::reflect::AnyRef::Of(*stored), stored));
  std::vector<js::HostValue> args{mainSDK, storedValue};
  auto result = engine_->RunFunction(ctx, "getPrecalculatedExamples", args);
  if (!result) return std::unexpected(result.error());
  if (const js::HostObject* obj = result->AsObject(); obj != nullptr && obj->Alive()) {
    if (Examples* examples = obj->ref.As<Examples>()) {
      // Identity decides, not equal content: the same address means that changes made by the
      // script are already in `stored`.
      if (stored && examples == stored.get()) return stored;
      // A different object comes without a shared pointer to take over, so its content is copied
      // into a new one.
      return std::make_shared<Examples>(*examples);
    }
  }
  return std::unexpected(
      support::Errorf("invalid type returned from getPrecalculatedExamples: %s", HostTypeName(*result)));
}

}  // namespace generator::jstemplate
