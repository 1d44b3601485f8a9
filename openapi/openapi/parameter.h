// A parameter of an operation (`Parameter`): its name and location, how its value is
// serialised (with the defaults of its location and style), its schema or content and examples.
//
//   AbsentOr(param).GetStyle();     // "form" for a query parameter without `style`
//   AbsentOr(param).GetExplode();   // true exactly when the effective style is "form"
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/core/parameter.h"
#include "openapi/openapi/fwd.h"
#include "openapi/openapi/header.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::openapi {

// Whatever text the document gives; `Validate` reports texts other than the five below.
VANTOREL_TEXT(ParameterIn, "openapi.ParameterIn");
inline constexpr std::string_view ParameterInQuery = "query";
inline constexpr std::string_view ParameterInQueryString = "querystring";
inline constexpr std::string_view ParameterInHeader = "header";
inline constexpr std::string_view ParameterInPath = "path";
inline constexpr std::string_view ParameterInCookie = "cookie";

struct Parameter : marshaller::Model<core::Parameter> {
  std::string Name;
  ParameterIn In;
  std::optional<std::string> Description;
  std::optional<bool> Required;
  std::optional<bool> Deprecated;
  std::optional<bool> AllowEmptyValue;
  std::optional<SerializationStyle> Style;
  std::optional<bool> Explode;
  std::optional<bool> AllowReserved;
  jsonschema::oas3::JSONSchemaRef Schema;
  std::shared_ptr<MediaTypeMap> Content;
  support::yaml::NodePtr Example;
  std::shared_ptr<ExampleMap> Examples;
  std::shared_ptr<extensions::Extensions> Extensions;

  const std::string& GetName() const { return Name; }
  const ParameterIn& GetIn() const { return In; }
  std::string GetDescription() const { return Description.value_or(""); }
  bool GetRequired() const { return Required.value_or(false); }
  bool GetDeprecated() const { return Deprecated.value_or(false); }
  bool GetAllowEmptyValue() const { return AllowEmptyValue.value_or(false); }
  bool GetAllowReserved() const { return AllowReserved.value_or(false); }
  // `Style`, else the location's default: "simple" for path and header, "form" for query and
  // cookie, the empty style for any other location.
  SerializationStyle GetStyle() const;
  // `Explode`, else whether the effective style is "form".
  bool GetExplode() const { return Explode ? *Explode : std::string_view(GetStyle()) == SerializationStyleForm; }
  const jsonschema::oas3::JSONSchemaRef& GetSchema() const { return Schema; }
  const std::shared_ptr<MediaTypeMap>& GetContent() const { return Content; }
  const support::yaml::NodePtr& GetExample() const { return Example; }
  const std::shared_ptr<ExampleMap>& GetExamples() const { return Examples; }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Parameter);

}  // namespace openapi::openapi
