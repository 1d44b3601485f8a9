// Script functions of the AST model, for the script bridge to install in target scripts.
//
//   runtime.SetGlobalFunction("topologicalSortTypeDefs", ast::TopologicalSortTypeDefsFunction());
//
// Thread-safety: the functions run on the calling runtime's thread and only read the types.
#pragma once

#include "support/js/js.h"

namespace generator::ast {

// "topologicalSortTypeDefs"(list, hoistCyclicUnions?): the list must hold type definitions;
// the flag is taken by its truth value (absent: false). Gives the sorted list, each element the
// same host object as in the input.
support::js::HostFunction TopologicalSortTypeDefsFunction();

// Registers the methods scripts call on the AST's records (process-wide; call once at start,
// before a runtime wraps an AST record): on type definitions `IsPrimitive`, `IsCustomType`,
// `IsCustomClass`, `IsContainer`, `IsEmpty`, `IsRequest`, `IsTypeWithFields`, `FindFieldByName`,
// `HasEntityName`, `FindEntityTypeDef`, `IsEqualType`, `GetRegistrationID`,
// `GetRegistrationIDOrType`; `GetID` of fields; `GetID`, `GetAcceptTypes`, `GetExampleSeed` and
// `GetSerializationMethod` of operations; `Name`, `ToJSON` and `ToString` of examples;
// `GetDefaultURL`, `GetVariables` and `HasAbsoluteURL` of server lists; `FindOperation` and
// `HasAnyOperationServers` of SDKs; `GetErrorStatusCodes` of responses; `HasQueryParams`,
// `HasPathParams`, `HasHeaderParams` of parameter lists; `IsBodyField`, `IsFieldInBody`,
// `IsFieldInParams` of arguments; `RenderFeature` of usage contexts. Records a method gives
// back share the owner of the object it was called on.
void RegisterScriptMethods();

}  // namespace generator::ast
