// A header of a response or of an encoding part (`Header`), and the serialisation styles
// (`SerializationStyle`) that headers share with parameters and encodings.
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
#include "openapi/openapi/core/header.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::openapi {

// Whatever text the document gives; each user checks the styles it admits (exact case).
VANTOREL_TEXT(SerializationStyle, "openapi.SerializationStyle");
// These are plain text views rather than an enumeration, so a style is compared as text and a
// document can hold one that is not listed here.
inline constexpr std::string_view SerializationStyleSimple = "simple";
inline constexpr std::string_view SerializationStyleForm = "form";
inline constexpr std::string_view SerializationStyleLabel = "label";
inline constexpr std::string_view SerializationStyleMatrix = "matrix";
inline constexpr std::string_view SerializationStyleSpaceDelimited = "spaceDelimited";
inline constexpr std::string_view SerializationStylePipeDelimited = "pipeDelimited";
inline constexpr std::string_view SerializationStyleDeepObject = "deepObject";

// Holds a header as read from a document. The optional members keep absent apart from written, for
// example a missing required from required: false, while the getters fold both into one usable
// value.
struct Header : marshaller::Model<core::Header> {
  std::optional<std::string> Description;
  std::optional<bool> Required;
  std::optional<bool> Deprecated;
  // May hold a style that headers do not admit; only Validate reports that, and GetStyle returns
  // it unchanged.
  std::optional<SerializationStyle> Style;
  std::optional<bool> Explode;
  jsonschema::oas3::JSONSchemaRef Schema;
  std::shared_ptr<MediaTypeMap> Content;
  support::yaml::NodePtr Example;
  std::shared_ptr<ExampleMap> Examples;
  std::shared_ptr<extensions::Extensions> Extensions;

  std::string GetDescription() const { return Description.value_or(""); }
  bool GetRequired() const { return Required.value_or(false); }
  bool GetDeprecated() const { return Deprecated.value_or(false); }
  // "simple" when unset.
  SerializationStyle GetStyle() const { return Style ? *Style : SerializationStyle(SerializationStyleSimple); }
  // False whatever the style is, unlike Encoding, where an unset explode is true for the form
  // style.
  bool GetExplode() const { return Explode.value_or(false); }
  // Returns a reference into the header, so it must not outlive the header, and the pointer it
  // refers to may be null.
  const jsonschema::oas3::JSONSchemaRef& GetSchema() const { return Schema; }
  const std::shared_ptr<MediaTypeMap>& GetContent() const { return Content; }
  const support::yaml::NodePtr& GetExample() const { return Example; }
  const std::shared_ptr<ExampleMap>& GetExamples() const { return Examples; }
  // Returns a fresh container when there are none, so the result can be used without a null check.
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Not const, because it records the outcome in the model's validity as well as returning the
  // findings.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Header);

}  // namespace openapi::openapi
