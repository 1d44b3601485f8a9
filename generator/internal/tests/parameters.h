// Step parameters: the workflow-level and step-level Arazzo parameters of a test step, matched
// to the AST parameters of the operation it calls (or to the input fields of the workflow it
// runs), their values (literals or runtime expressions) attached as examples named
// "<workflow id>[<step index>]", and the required parameters left out reported.
//
//   auto msgs = handleOperationParameters(ctx, doc, wf, idx, step, op, models, inputs, true, arena);
//
// Every problem is a message, also logged as a warning; later parameters are still handled.
// Thread-safety: none; edits examples of the shared AST.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/operation.h"
#include "openapi/arazzo/arazzo.h"
#include "support/context.h"
#include "support/reflect/reflect.h"

namespace generator::tests {

struct requiredOpParams {
  std::vector<std::string> Path;
  std::vector<std::string> Query;
  std::vector<std::string> Header;
};

// The workflow's parameters, each overridden in place by a step parameter of the same name and
// location; the step's others appended. References are resolved against the components.
std::vector<std::shared_ptr<::openapi::arazzo::Parameter>> getStepParameters(const ::openapi::arazzo::Arazzo* doc,
                                                                              const ::openapi::arazzo::Workflow& wf,
                                                                              const ::openapi::arazzo::Step& step);

// None without request parameters, or when no parameter is required.
std::optional<requiredOpParams> getOpRequiredParams(const ast::Operation& op);

std::vector<std::string> handleOperationParameters(const support::Context& ctx, const ::openapi::arazzo::Arazzo* doc,
                                                   const ::openapi::arazzo::Workflow& wf, std::int64_t stepIdx,
                                                   const ::openapi::arazzo::Step& step, ast::Operation& op,
                                                   const std::vector<support::reflect::AnyValue>& steps,
                                                   ast::FieldDef* inputs, bool root, ast::Arena* arena);

// `nestedInputs` is the inputs holder of the workflow the step runs.
std::vector<std::string> handleWorkflowParameters(const support::Context& ctx, const ::openapi::arazzo::Arazzo* doc,
                                                  const ::openapi::arazzo::Workflow& wf, std::int64_t stepIdx,
                                                  const ::openapi::arazzo::Step& step,
                                                  const std::vector<support::reflect::AnyValue>& steps,
                                                  ast::FieldDef* nestedInputs, bool root, ast::Arena* arena);

}  // namespace generator::tests
