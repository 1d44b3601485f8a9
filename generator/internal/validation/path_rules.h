// The path rules: every path key must be an RFC 3986 path once its template placeholders are
// masked, no two paths may be the same up to placeholder names, and each operation's path
// parameters must match the placeholders of its path.
#pragma once

#include <string_view>
#include <vector>

#include "generator/internal/validation/rule.h"

namespace generator::validation {

// "generator-validate-paths"
class ValidatePaths final : public GenerationRule {
 public:
  ValidatePaths();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

// "generator-path-params"
class PathParams final : public GenerationRule {
 public:
  PathParams();
  std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo& info,
                                  const engine::RuleConfig& config) const override;
};

// What `validatePath` finds wrong with one path key: nothing, a path that does not parse, or
// the characters that must be percent-encoded (each byte of a multi-byte character on its own).
struct PathProblems {
  bool invalid = false;
  std::vector<std::string> unencoded;
};
PathProblems validatePath(std::string_view path);

}  // namespace generator::validation
