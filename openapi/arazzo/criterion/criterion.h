// Success and failure criteria of an Arazzo document: the criterion object, its type (plain
// text or an expression type with a version) and the parser of simple conditions.
//
//   auto cond = criterion.GetCondition();   // "$statusCode == 200" → {$statusCode, ==, 200}
//
// Only conditions that start with a runtime expression and have exactly three space-separated
// parts (a quoted value may hold spaces) are parsed; compound conditions give no condition.
//
// Thread-safety: none; one task reads or writes a criterion at a time.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/arazzo/core/arazzo.h"
#include "openapi/expression/expression.h"
#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/populator.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/validation/options.h"
#include "support/errors.h"

namespace openapi::arazzo::criterion {

// Writes the high-level model `m` back into its core and the core's YAML nodes.
template <class M>
support::Error SyncModel(const support::Context& ctx, M& m) {
  auto* c = m.GetCore();
  if (!c) return support::Errorf("%s has no core", support::reflect::TypeOf<M>().Name());
  auto r = marshaller::SyncValue(ctx, support::reflect::AnyRef::Of(m), support::reflect::AnyRef::Of(*c),
                                 c->GetRootNode(), false);
  return r ? support::Error() : r.error();
}

VANTOREL_TEXT(CriterionType, "criterion.CriterionType");
VANTOREL_TEXT(CriterionTypeVersion, "criterion.CriterionTypeVersion");
VANTOREL_TEXT(Operator, "criterion.Operator");

struct CriterionExpressionType : marshaller::Model<core::CriterionExpressionType> {
  CriterionType Type;
  CriterionTypeVersion Version;
  bool IsTypeProvided() const { return !Type.empty(); }
  // Sets `Valid` when there is no finding; leaves it otherwise.
  std::vector<support::Error> Validate(std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(CriterionExpressionType);

struct CriterionTypeUnion {
  using VantorelCapabilities = support::reflect::Capabilities<marshaller::Populator>;
  std::optional<CriterionType> Type;
  std::shared_ptr<CriterionExpressionType> ExpressionType;
  std::shared_ptr<core::CriterionTypeUnion> core;

  // `Type`, else the expression type's `Type`, else "simple".
  std::string GetType() const;
  std::string GetVersion() const;
  bool IsTypeProvided() const;
  core::CriterionTypeUnion* GetCore() const { return core.get(); }
  support::Error Populate(support::reflect::AnyRef source);
};
VANTOREL_DECLARE(CriterionTypeUnion);

// A parsed simple condition.
struct Condition {
  std::string rawCondition;
  expression::Expression Expression;
  criterion::Operator Operator;
  std::string Value;  // the third part as written, quotes kept

  // Every finding is located at `node`.
  std::vector<support::Error> Validate(const support::yaml::NodePtr& node,
                                       std::span<const validation::Option> opts = {}) const;
};
VANTOREL_DECLARE(Condition);

// No condition and no error for text that is not a simple three-part condition.
support::Result<std::optional<Condition>> newCondition(std::string_view text);

struct Criterion : marshaller::Model<core::Criterion> {
  std::optional<expression::Expression> Context;
  std::string Condition;
  CriterionTypeUnion Type;
  std::shared_ptr<extensions::Extensions> Extensions;

  support::Result<std::optional<criterion::Condition>> GetCondition() const { return newCondition(Condition); }
  support::Error Sync(const support::Context& ctx);
  // Sets `Valid` when there is no finding; leaves it otherwise.
  std::vector<support::Error> Validate(std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Criterion);

void RegisterTypes();

}  // namespace openapi::arazzo::criterion
