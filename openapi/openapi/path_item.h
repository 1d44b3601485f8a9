// The operations offered at one path (`PathItem`), keyed by `HTTPMethod` as written, with what
// they share (servers, parameters, texts) and, from OpenAPI 3.2 on, `additionalOperations`
// for methods outside the standard nine.
//
//   item.Get();                          // the operation under exactly "get"
//   item.GetOperation(HTTPMethod("GET")); // the one under "GET", if written so
//   HTTPMethod("GET").Is("get");         // true: compared under simple case folding
#pragma once

#include <cstdint>
#include <string_view>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "openapi/openapi/core/map_twin.h"
#include "openapi/openapi/core/path_item.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi {

// A method text exactly as written in the document.
class HTTPMethod : public support::reflect::NamedText<HTTPMethod> {
 public:
  using NamedText::NamedText;
  // Equal to `other` under Unicode simple case folding ("GET" is "get").
  bool Is(std::string_view other) const;
  std::string String() const { return str(); }
};
inline const support::reflect::TypeInfo& VantorelTypeOf(const HTTPMethod*) {
  static const support::reflect::TypeInfo& t =
      support::reflect::detail::DescribeText<HTTPMethod>("openapi.HTTPMethod");
  return t;
}

inline constexpr std::string_view HTTPMethodGet = "get";
inline constexpr std::string_view HTTPMethodPut = "put";
inline constexpr std::string_view HTTPMethodPost = "post";
inline constexpr std::string_view HTTPMethodDelete = "delete";
inline constexpr std::string_view HTTPMethodOptions = "options";
inline constexpr std::string_view HTTPMethodHead = "head";
inline constexpr std::string_view HTTPMethodPatch = "patch";
inline constexpr std::string_view HTTPMethodTrace = "trace";
inline constexpr std::string_view HTTPMethodQuery = "query";
// The nine standard methods, lower case, in the order above.
std::span<const std::string_view> StandardHTTPMethods();
// Whether `method`, lower-cased, is one of the standard methods.
bool IsStandardHTTPMethod(std::string_view method);
// `a` and `b` compared under Unicode simple case folding (a small own table of the scripts
// with case; bytes that are no UTF-8 compare as themselves).
bool EqualFold(std::string_view a, std::string_view b);

using MethodMap = sequencedmap::Map<HTTPMethod, std::shared_ptr<Operation>>;

struct PathItem : marshaller::Model<core::PathItem> {
  std::shared_ptr<MethodMap> Map;
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  std::vector<std::shared_ptr<Server>> Servers;
  std::vector<std::shared_ptr<ReferencedParameter>> Parameters;
  std::shared_ptr<AdditionalOperationMap> AdditionalOperations;
  std::shared_ptr<extensions::Extensions> Extensions;

  VANTOREL_MAP_FORWARDS_(HTTPMethod, std::shared_ptr<Operation>);

  // The operation under exactly `method` (case-sensitive); `additionalOperations` is not
  // consulted.
  std::shared_ptr<Operation> GetOperation(const HTTPMethod& method) const;
  std::shared_ptr<Operation> Get() const { return GetOperation(HTTPMethod(HTTPMethodGet)); }
  std::shared_ptr<Operation> Put() const { return GetOperation(HTTPMethod(HTTPMethodPut)); }
  std::shared_ptr<Operation> Post() const { return GetOperation(HTTPMethod(HTTPMethodPost)); }
  std::shared_ptr<Operation> Delete() const { return GetOperation(HTTPMethod(HTTPMethodDelete)); }
  std::shared_ptr<Operation> Options() const { return GetOperation(HTTPMethod(HTTPMethodOptions)); }
  std::shared_ptr<Operation> Head() const { return GetOperation(HTTPMethod(HTTPMethodHead)); }
  std::shared_ptr<Operation> Patch() const { return GetOperation(HTTPMethod(HTTPMethodPatch)); }
  std::shared_ptr<Operation> Trace() const { return GetOperation(HTTPMethod(HTTPMethodTrace)); }
  std::shared_ptr<Operation> Query() const { return GetOperation(HTTPMethod(HTTPMethodQuery)); }

  const std::shared_ptr<AdditionalOperationMap>& GetAdditionalOperations() const { return AdditionalOperations; }
  std::string GetSummary() const { return Summary.value_or(""); }
  std::string GetDescription() const { return Description.value_or(""); }
  const std::vector<std::shared_ptr<Server>>& GetServers() const { return Servers; }
  const std::vector<std::shared_ptr<ReferencedParameter>>& GetParameters() const { return Parameters; }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Reads the document's `openapi` text (an `OpenAPI` context object; "3.2.0" without one)
  // for the rules of `query` and `additionalOperations`.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(PathItem);

}  // namespace openapi::openapi

namespace openapi::sequencedmap {
extern template class Map<::openapi::openapi::HTTPMethod, std::shared_ptr<::openapi::openapi::Operation>>;
}  // namespace openapi::sequencedmap
