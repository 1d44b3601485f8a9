// The globals extension model: parameters that a document declares, under its root-level
// extension "x-vantorel-globals", for every operation of the generated SDK.
//
//   extensions::Globals globals;
//   auto findings = ::openapi::extensions::UnmarshalExtensionModel(ctx, doc.GetExtensions().get(),
//                                                                  "x-vantorel-globals", &globals);
//   for (const auto& p : globals.Parameters) p->GetObject();   // inline, or a `$ref` to resolve
//
// `CoreGlobals` is the node-level twin (model name "globals", the one key `parameters`, no
// extensions of its own): every parameter entry is a property node of its own, so an entry read
// with findings stays not present beside its neighbours. `Globals` is the high-level model over
// it. Both are registered with the type factory at start-up.
#pragma once

#include <memory>
#include <vector>

#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/node.h"
#include "openapi/openapi/core/parameter.h"
#include "openapi/openapi/core/reference.h"
#include "openapi/openapi/reference.h"
#include "support/reflect/reflect.h"

namespace generator::extensions {

// The name under which the extension stands in a document.
inline constexpr std::string_view GlobalsExtensionName = "x-vantorel-globals";

struct CoreGlobals : ::openapi::marshaller::CoreModel {
  using ParameterNode = ::openapi::marshaller::Node<::openapi::openapi::core::RefPtr<::openapi::openapi::core::Parameter>>;
  ::openapi::marshaller::Node<std::vector<ParameterNode>> Parameters;
};
VANTOREL_DECLARE(CoreGlobals);

struct Globals : ::openapi::marshaller::Model<CoreGlobals> {
  std::vector<std::shared_ptr<::openapi::openapi::ReferencedParameter>> Parameters;
};
VANTOREL_DECLARE(Globals);

// Registers `Globals`, then `CoreGlobals` (once; also run at start-up).
void RegisterTypes();

}  // namespace generator::extensions
