// The external-documentation object, shared by schemas, tags, operations and the document.
//
// Getters are free functions that accept a null object and answer the zero value.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/core/external_documentation.h"
#include "openapi/marshaller/model.h"
#include "openapi/validation/options.h"
#include "support/context.h"

namespace openapi::jsonschema::oas3 {

struct ExternalDocumentation : marshaller::Model<core::ExternalDocumentation> {
  std::optional<std::string> Description;
  std::string URL;
  std::shared_ptr<extensions::Extensions> Extensions;

  bool IsEqual(const ExternalDocumentation* other) const;
  // Structural checks of the object's own; sets `Valid`. The options are not read.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(ExternalDocumentation);

std::string GetDescription(const ExternalDocumentation* e);
std::string GetURL(const ExternalDocumentation* e);
std::shared_ptr<extensions::Extensions> GetExtensions(const ExternalDocumentation* e);

}  // namespace openapi::jsonschema::oas3
