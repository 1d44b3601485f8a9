/*
 * Registers the fields of `Target` for reflection and resolves a target name to its maturity by a
 * linear scan of a constant table.
 */
#include "generator/internal/types/target.h"

#include <array>
#include <utility>

namespace generator::types {

VANTOREL_RECORD(Target, "types.Target", VANTOREL_FIELD(Target, ""), VANTOREL_FIELD(Template, ""),
                VANTOREL_FIELD(Maturity, ""));

Maturity GetMaturity(std::string_view target) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kCatalogue{{
      {"cli", MaturityBeta},
      {"csharp", MaturityGA},
      {"go", MaturityGA},
      {"java", MaturityGA},
      {"mcp-typescript", MaturityBeta},
      {"php", MaturityGA},
      {"postman", MaturityAlpha},
      {"python", MaturityGA},
      {"ruby", MaturityGA},
      {"terraform", MaturityGA},
      {"typescript", MaturityGA},
      {"unity", MaturityBeta},
  }};
  for (const auto& [name, maturity] : kCatalogue) {
    // The comparison is exact and case-sensitive: "Go" misses the "go" row and falls through to
    // "Alpha", the same answer the listed "postman" gets.
    if (name == target) return std::string(maturity);
  }
  return std::string(MaturityAlpha);
}

}  // namespace generator::types
