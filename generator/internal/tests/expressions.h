// Runtime expressions in tests: an Arazzo runtime expression of a workflow (a parameter value,
// a request body or a part of one, a workflow output) resolved, in the context of the workflow
// being turned into a test, into an example value (a YAML node used unchanged), an example
// reference (to a workflow input, a part of an earlier step's response body, or an output of a
// nested workflow an earlier step ran), or a message.
//
//   ExpressionScope scope{.label = "workflow step w.s referencing operation op", .node = n,
//                         .document = doc, .workflow = wf, .steps = &models, .inputs = inputs,
//                         .root = true};
//   auto got = resolveExpression(ctx, expr, scope);
//   if (!got.message.empty()) incomplete.push_back(got.message);   // already logged as a warning
//
// Only $inputs and $steps are resolved directly; a step output may in turn be a $response.body
// or a $workflows expression. In a root workflow an input takes one of its schema's examples,
// picked with `hashString` of the place and a fixed pseudo-random generator, so every run and
// every platform picks the same one.
//
// Thread-safety: none; the only shared change is the type given to an untyped input field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fwd.h"
#include "openapi/arazzo/arazzo.h"
#include "openapi/expression/expression.h"
#include "support/context.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace generator::tests {

// Where an expression stands: the arguments of resolution besides the expression.
struct ExpressionScope {
  ast::TypeDef* typeHint = nullptr;  // the type the consuming place expects; none
  std::string label;                 // opens every message
  support::yaml::NodePtr node;       // what findings point at
  const ::openapi::arazzo::Arazzo* document = nullptr;
  const ::openapi::arazzo::Workflow* workflow = nullptr;
  // The step models produced so far (each a shared_ptr to an ArazzoOperationStep or an
  // ArazzoWorkflowStep), in step order; none is an empty list.
  const std::vector<support::reflect::AnyValue>* steps = nullptr;
  ast::FieldDef* inputs = nullptr;  // the workflow's inputs holder; none
  bool root = false;
  ast::Arena* arena = nullptr;  // where a type given to an input field is copied
};

// Exactly one of the three is set.
struct ExpressionResult {
  support::yaml::NodePtr value;
  std::shared_ptr<ast::ExampleReference> reference;
  std::string message;
};

ExpressionResult resolveExpression(const support::Context& ctx, const ::openapi::expression::Expression& expr,
                                   const ExpressionScope& scope);

// A new type definition of type "any" with an empty context stack and extension map.
ast::TypeDef* newAnyType(ast::Arena& arena);

// FNV-1a, 64 bits, over the bytes of `text`.
std::uint64_t hashString(std::string_view text);

// The index in [0, count) drawn by our fixed generator (SplitMix64, rejection for an unbiased
// draw) seeded with `seed`; 0 for a count of 0.
std::uint64_t pickIndex(std::uint64_t seed, std::uint64_t count);

}  // namespace generator::tests
