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

}  // namespace generator::ast
