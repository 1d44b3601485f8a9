// What the object converter (objects.cpp) keeps to itself but its tests reach directly.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "generator/internal/ast/typedef.h"
#include "support/errors.h"

namespace generator::schemas {

// The extension that names a class's additional-properties field.
inline constexpr std::string_view kAdditionalPropertiesNameExtension = "x-vantorel-additional-properties-name";

// The name of a class's additional-properties field: the class's
// `x-vantorel-additional-properties-name`, else the first of "AdditionalProperties",
// "AdditionalPropertiesT", "AdditionalPropertiesT2" ... "AdditionalPropertiesT99" not in
// `usedNames`; "couldn't pick a name without a conflict for <fieldName>" when all are taken.
support::Result<std::string> pickAdditionalPropertiesNameHandleConflict(std::string_view fieldName,
                                                                       const ast::TypeDef* cls,
                                                                       const std::set<std::string>& usedNames);

}  // namespace generator::schemas
