// What the generator produces for: a target (an SDK language, the Terraform provider, an MCP
// server, the mock server, a Postman collection), the template folder that renders it, and
// how mature that target is.
//
//   types::Target t{.Target = "typescript", .Template = "typescriptv2", .Maturity = types::GetMaturity("typescript")};
//
// Scripts see a `Target` with its fields under these exact names.
//
// Thread-safety: plain values; the maturity catalogue is a constant table.
#pragma once

#include <string>
#include <string_view>

#include "support/reflect/reflect.h"

namespace generator::types {

// "GA", "Beta" or "Alpha" (empty when not resolved).
using Maturity = std::string;
inline constexpr std::string_view MaturityGA = "GA";
inline constexpr std::string_view MaturityBeta = "Beta";
inline constexpr std::string_view MaturityAlpha = "Alpha";

struct Target {
  std::string Target;    // language or kind, such as "typescript"
  std::string Template;  // the folder of the template tree that renders it, such as "typescriptv2"
  types::Maturity Maturity;
  bool operator==(const types::Target&) const = default;
};
VANTOREL_DECLARE(Target);

// The maturity of a target in the fixed catalogue; "Alpha" for a target not listed.
Maturity GetMaturity(std::string_view target);

}  // namespace generator::types
