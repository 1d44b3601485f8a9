// Pre-applied union discriminators: members of discriminated unions carry their tag value as a
// constant, so generated code fills the discriminator in itself.
//
// Every type reached from the requests and responses of the SDK's operations and of the
// webhooks is walked; a union member reached through a discriminated union is recorded with
// the union's property and its mapping value, everything else as untagged. A type recorded
// with one consistent (property, value) gets `DiscriminatorPreApplied` set to the property
// when its field already is a required, non-null string constant of that value without a
// default. With the setting `preApplyUnionDiscriminators` (the boolean true) a member that is
// never reached untagged has its field rewritten into such a constant first. A type reached
// under two different tags is never touched.
//
//   ast_post_processing::PreApplyUnionDiscriminators(ctx, *tree, settings);
//
// Conflicts and unmapped members are logged at debug level when
// VANTOREL_DEBUG_PRE_APPLY_UNION_DISCRIMINATORS is on. Nothing fails.
//
// Thread-safety: none; run on the generation run's task.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast_post_processing/children.h"
#include "generator/internal/ast_post_processing/infer_discriminators.h"
#include "generator/pkg/logging/logging.h"
#include "support/context.h"

namespace generator::ast_post_processing {

inline constexpr std::string_view kPreApplyUnionDiscriminatorsKey = "preApplyUnionDiscriminators";

struct discriminatorInfo {
  std::string propertyName{};
  std::string value{};
  bool operator==(const discriminatorInfo&) const = default;
};

// The state of one run of the pass.
class Tracker {
 public:
  Tracker(logging::LoggerPtr logger, bool preApply, ast::Arena* arena = nullptr);

  // Walks the type and what it reaches; `visited` belongs to one root.
  void walkType(ast::TypeDef* type, const std::string& propertyName, const std::string& value, VisitedSet& visited);
  void recordUsage(ast::TypeDef* type, const std::string& propertyName, const std::string& value);
  // Marks (and with the setting rewrites) the consistently tagged types, in the order they were
  // first recorded.
  void ApplyDiscriminators();

  bool IsUntagged(const ast::TypeDef* t) const { return untaggedTypes.contains(t); }
  bool IsInconsistent(const ast::TypeDef* t) const { return inconsistentTypes.contains(t); }

 private:
  struct Frame;
  // The member's (property, value) in the union and the logged note when it has none.
  std::pair<std::string, std::string> memberTag(const ast::TypeDef* unionType, const ast::TypeDef* member) const;

  logging::LoggerPtr logger;
  bool preApply;
  ast::Arena* arena;  // where a field without a type record gets one; may be null
  std::vector<std::pair<ast::TypeDef*, discriminatorInfo>> usages;
  std::unordered_map<const ast::TypeDef*, std::size_t> usageIndex;
  std::unordered_set<const ast::TypeDef*> untaggedTypes;
  std::unordered_set<const ast::TypeDef*> inconsistentTypes;
};

// `registered`, when given, is every registered type of the run: without a union that has a
// discriminator among them no member can be tagged, and the walks are left out.
void PreApplyUnionDiscriminators(const support::Context& ctx, ast::AST& tree, const Settings& settings,
                                 const ast::TypeDefs* registered = nullptr);

}  // namespace generator::ast_post_processing
