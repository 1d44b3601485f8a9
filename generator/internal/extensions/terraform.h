// Records of the Terraform, wrapped-attribute, transform and testing readers of `Extensions`
// (extensions.h).
//
//   auto t = ext.HandleTransformExtension(schemaExt, Extension::TransformFromAPI);
//   if (t && *t) (*t)->Config;   // the jq expression in the parser's canonical form
//   auto enabled = ext.IsTestingEnabled(op->Extensions.get());   // true, or the target is listed
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"

namespace generator::extensions {

struct TerraformCustomDefault {
  std::optional<std::vector<std::string>> Imports;
  std::string SchemaDefinition;  // required

  std::shared_ptr<TerraformCustomDefault> Clone() const { return std::make_shared<TerraformCustomDefault>(*this); }
};
VANTOREL_DECLARE(TerraformCustomDefault);

struct TerraformIgnore {
  bool DataModel = false;
  bool Schema = false;

  std::shared_ptr<TerraformIgnore> Clone() const { return std::make_shared<TerraformIgnore>(*this); }
};
VANTOREL_DECLARE(TerraformIgnore);

// Null-safe copies: none gives none.
std::shared_ptr<TerraformCustomDefault> Clone(const TerraformCustomDefault* d);
std::shared_ptr<TerraformIgnore> Clone(const TerraformIgnore* i);

using TransformerType = std::string;  // "jq"

struct TransformerConfig {
  TransformerType Type;
  std::string Config;  // the expression as the jq parser prints it
};

}  // namespace generator::extensions
