// Test assertions: the success criteria of a workflow step that calls an operation, turned into
// the checks a generated test makes after the call (the status code, values in the response
// body) and the response content type the step expects.
//
//   auto got = getOpAssertions(ctx, *wf, *step, idx, *op);
//   if (!got.reasons.empty()) ...          // the step is dropped; the reasons mark the test incomplete
//   usage->Assertions = ...got.assertions; // status-code assertion first, then body assertions
//
// Understood, all of kind "simple": "$statusCode == <code>", "$response.header.Content-Type ==
// <type>" and "$response.body[#/pointer] ==|!= <json>". Every reason and warning is logged
// through the context's warning logger with a finding at the criterion (or step) it is about.
//
// Thread-safety: no state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/polling.h"
#include "openapi/arazzo/arazzo.h"
#include "openapi/arazzo/criterion/criterion.h"
#include "support/context.h"
#include "support/yaml/node.h"

namespace generator::tests {

struct OpAssertions {
  ast::Assertions assertions;
  std::string contentType;           // empty when the criteria name none
  std::vector<std::string> reasons;  // in the order found
};

OpAssertions getOpAssertions(const support::Context& ctx, const ::openapi::arazzo::Workflow& wf,
                             const ::openapi::arazzo::Step& step, std::int64_t stepIdx, const ast::Operation& op);

// "==" → "equal", "!=" → "notEqual"; any other operator gives a reason (logged at `node`).
struct AssertionTypeResult {
  std::optional<ast::AssertionType> type;
  std::string reason;
};
AssertionTypeResult getAssertionType(const support::Context& ctx, const ::openapi::arazzo::criterion::Condition& cond,
                                     const support::yaml::NodePtr& node, const ::openapi::arazzo::Workflow& wf,
                                     const ::openapi::arazzo::Step& step, std::int64_t stepIdx,
                                     const ast::Operation& op);

}  // namespace generator::tests
