// Workflow inputs and outputs: a workflow's `inputs` (a JSON Schema object) and `outputs` (named
// runtime expressions) as the two classes the test templates render beside a test, held by
// fields named "Inputs" and "Outputs" of the workflow model. Input fields get their types from
// the step expressions that use them; output fields take the type of the response field their
// expression points at, with an example referring to it.
//
// Thread-safety: none; builds into the AST's arena.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/configuration/configuration.h"
#include "openapi/arazzo/arazzo.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::tests {

struct FieldResult {
  ast::FieldDef* field = nullptr;  // the holder; none
  std::vector<std::string> messages;
};

FieldResult handleWorkflowInputs(const support::Context& ctx, const ::openapi::arazzo::Workflow* wf,
                                 const configuration::Config* cfg, ast::Arena& arena);

// The schema's type names: "any" for a boolean or absent schema, `def` for none given.
support::Result<std::vector<std::string>> getSchemaTypes(const support::Context& ctx,
                                                         const ::openapi::jsonschema::oas3::JSONSchemaRef& schema,
                                                         const std::string& def);

// Called once all steps and the security are in the model.
FieldResult handleWorkflowOutputs(const support::Context& ctx, const ::openapi::arazzo::Arazzo* doc,
                                  const ::openapi::arazzo::Workflow& wf, const ast::ArazzoWorkflow& model,
                                  const configuration::Config* cfg, bool root, ast::Arena& arena);

}  // namespace generator::tests
