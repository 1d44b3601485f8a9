// The package tables of the path rules, built once and only read, and their helpers.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/openapi/fwd.h"

namespace re2 {
class RE2;
}  // namespace re2

namespace openapi::openapi::linter::rules {

// "\{[^}]+\}", "\{([^}]+)\}", "^[{}a-z\d-.]+$" and "^\{(\w.*)}\.?.*$".
const re2::RE2& TemplateVariablePattern();
const re2::RE2& CapturingTemplateVariablePattern();
const re2::RE2& KebabPattern();
const re2::RE2& ParameterSegmentPattern();

// The template-variable names of a path key in order, repeats kept.
std::vector<std::string> extractParamsFromPath(std::string_view path);
// The names of the parameters located in the path (references followed; unresolved skipped).
std::set<std::string> getPathParameters(const std::vector<std::shared_ptr<ReferencedParameter>>& params);
// The schema type and format a path parameter of this name likely has.
std::pair<std::string, std::string> inferPathParamType(std::string_view name);
// The first path segment holding an HTTP verb, as written; empty for none.
std::string checkPathForVerbs(std::string_view path);
// The segments that are not kebab-case, in path order.
std::vector<std::string> checkPathKebabCase(std::string_view path);

}  // namespace openapi::openapi::linter::rules
