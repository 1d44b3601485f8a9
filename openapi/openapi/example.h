// An example (`Example`): a value written in place, a reference to a value kept elsewhere, or
// the example as data or in serialised form.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/core/example.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::openapi {

struct Example : marshaller::Model<core::Example> {
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  support::yaml::NodePtr Value;
  std::optional<std::string> ExternalValue;
  support::yaml::NodePtr DataValue;
  std::optional<std::string> SerializedValue;
  std::shared_ptr<extensions::Extensions> Extensions;

  std::string GetSummary() const { return Summary.value_or(""); }
  std::string GetDescription() const { return Description.value_or(""); }
  const support::yaml::NodePtr& GetValue() const { return Value; }
  std::string GetExternalValue() const { return ExternalValue.value_or(""); }
  const support::yaml::NodePtr& GetDataValue() const { return DataValue; }
  std::string GetSerializedValue() const { return SerializedValue.value_or(""); }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // An external value is never fetched: always no value and no error.
  support::Result<support::yaml::NodePtr> ResolveExternalValue(const support::Context& ctx) const;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Example);

}  // namespace openapi::openapi
