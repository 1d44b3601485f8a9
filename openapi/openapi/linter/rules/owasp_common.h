// What the OWASP rules share: operations with the method and path of their location, and the
// check of one declared error response.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "openapi/openapi/index.h"
#include "openapi/openapi/operation.h"
#include "openapi/validation/validation.h"
#include "support/yaml/node.h"

namespace openapi::openapi::linter::rules {

// The last key under `paths` and the last key under a path item on the location, as written.
std::pair<std::string, std::string> MethodAndPathOf(const Locations& location);

// Every operation of the index in its order, with its method and path (MethodAndPathOf).
void ForEachOperationAt(const Index& index,
                        const std::function<void(const Operation&, const std::string& method, const std::string& path)>& fn);

// The document's `components/securitySchemes` in document order, each with its name, the
// scheme object (a `$ref` followed; unresolved ones passed over) and that object's root node.
void ForEachSecurityScheme(
    const OpenAPI& doc,
    const std::function<void(const std::string& name, const SecurityScheme& s, const support::yaml::NodePtr& root)>& fn);

// Every `http` security scheme of the document whose `scheme` value, in lower case, is one of
// `schemes`: its name, the scheme as written and the node of that value.
void ForEachHTTPSchemeOf(
    const OpenAPI& doc, std::initializer_list<std::string_view> schemes,
    const std::function<void(const std::string& name, const std::string& scheme, const support::yaml::NodePtr& node)>& fn);

using ReportFn = std::function<void(std::string message, support::yaml::NodePtr node, std::shared_ptr<validation::Fix>)>;

// The check of the error-response twins for status `code`: a missing response (with the fix
// that adds it) or one without a body.
void CheckErrorResponse(const Index& index, std::string_view code, std::string_view description,
                        std::string_view missing, const ReportFn& report);

}  // namespace openapi::openapi::linter::rules
