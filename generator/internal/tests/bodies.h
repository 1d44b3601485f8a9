// Request bodies and payload expressions: an operation step's `requestBody` (a literal value, or
// a runtime expression overlaid by `replacements`) as a named example on the operation's request,
// with the replacements the generated test applies to the example's value; and the walker that
// takes runtime expressions out of a literal YAML tree and turns them into replacements (also
// used for test-security values).
//
//   auto walked = handleNode(ctx, "", node, node, doc, wf, label, "requestBody", models);
//   // walked.node: the tree without its expression entries; walked.replacements: "/id" -> ...
//
// The walker edits the nodes it is given in place. Thread-safety: none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/operation.h"
#include "openapi/arazzo/arazzo.h"
#include "support/context.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace generator::tests {

struct WalkResult {
  support::yaml::NodePtr node;  // the walked node; none for a scalar, an alias or nothing
  std::vector<std::shared_ptr<ast::ExampleReplacement>> replacements;
  std::vector<std::string> messages;
};

// Expressions found here resolve without the workflow's inputs and with the root flag off.
WalkResult handleNode(const support::Context& ctx, const std::string& path, const support::yaml::NodePtr& node,
                      const support::yaml::NodePtr& root, const ::openapi::arazzo::Arazzo* doc,
                      const ::openapi::arazzo::Workflow& wf, const std::string& label, const std::string& fieldName,
                      const std::vector<support::reflect::AnyValue>& steps);

// `messages` followed by the new ones.
std::vector<std::string> handleStepRequestBody(const support::Context& ctx, const ::openapi::arazzo::Arazzo* doc,
                                               const ::openapi::arazzo::Workflow& wf,
                                               const ::openapi::arazzo::Step& step, std::int64_t stepIdx,
                                               ast::Operation& op, const std::vector<support::reflect::AnyValue>& steps,
                                               std::vector<std::string> messages, ast::FieldDef* inputs, bool root,
                                               ast::Arena* arena);

}  // namespace generator::tests
