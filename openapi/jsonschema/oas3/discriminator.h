// The discriminator object of a schema: which property tells the variants apart.
//
// Getters are free functions that accept a null object and answer the zero value.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/core/discriminator.h"
#include "openapi/marshaller/model.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace openapi::jsonschema::oas3 {

struct Discriminator : marshaller::Model<core::Discriminator> {
  std::string PropertyName;
  std::shared_ptr<sequencedmap::Map<std::string, std::string>> Mapping;
  std::optional<std::string> DefaultMapping;
  std::shared_ptr<extensions::Extensions> Extensions;

  // Same property name, default mapping, mapping entries and extensions (an absent
  // extensions map differs from an empty one).
  bool IsEqual(const Discriminator* other) const;
  // Structural checks of the object's own; sets `Valid`. The options are not read.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Discriminator);

std::string GetPropertyName(const Discriminator* d);
std::shared_ptr<sequencedmap::Map<std::string, std::string>> GetMapping(const Discriminator* d);
std::string GetDefaultMapping(const Discriminator* d);
std::shared_ptr<extensions::Extensions> GetExtensions(const Discriminator* d);

}  // namespace openapi::jsonschema::oas3
