// Runtime expressions: names of values that exist only when an API call or a workflow runs.
//
// An `Expression` is a text such as $request.body#/id, $response.header.X-Rate-Limit or
// {$steps.create.outputs.pet}. It is split into a type (after "$", before the first "."), a
// reference (the next component), further parts and a JSON pointer (after "#"); `Validate`
// checks it against the rules of its type and reports the first problem; `ExtractExpressions`
// finds expressions inside longer texts; `IsExpression` tells whether a whole text is one
// expression of a known type; `GetValueOrExpressionValue` tells a YAML value from an
// expression (link parameters and request bodies hold either).
//
//   expression::Expression e("$request.header.X-Rate-Limit");
//   auto parts = e.GetParts();          // request, header, [X-Rate-Limit], ""
//   if (auto err = e.Validate()) ...    // none
//   expression::ExtractExpressions("Hello {$inputs.name}");   // [{$inputs.name}]
//
// Callback maps are keyed by `Expression`, so it is a distinct named text type, registered with
// the model layer's type factory at start-up (the model layer makes keys of it).
//
// Thread-safety: the patterns and tables are fixed at start-up; every operation works on its
// arguments alone.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/jsonpointer/jsonpointer.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::expression {

VANTOREL_TEXT(ExpressionType, "expression.ExpressionType");

inline const ExpressionType ExpressionTypeURL{"url"};
inline const ExpressionType ExpressionTypeMethod{"method"};
inline const ExpressionType ExpressionTypeStatusCode{"statusCode"};
inline const ExpressionType ExpressionTypeRequest{"request"};
inline const ExpressionType ExpressionTypeResponse{"response"};
inline const ExpressionType ExpressionTypeInputs{"inputs"};
inline const ExpressionType ExpressionTypeOutputs{"outputs"};
inline const ExpressionType ExpressionTypeSteps{"steps"};
inline const ExpressionType ExpressionTypeWorkflows{"workflows"};
inline const ExpressionType ExpressionTypeSourceDescriptions{"sourceDescriptions"};
inline const ExpressionType ExpressionTypeComponents{"components"};

class Expression : public support::reflect::NamedText<Expression> {
 public:
  using NamedText::NamedText;

  struct ExpressionParts {
    ExpressionType Type;
    std::string Reference;           // empty when there is none
    std::vector<std::string> Parts;  // the components after the reference
    jsonpointer::JSONPointer JSONPointer;  // the text after the first "#" up to the next; empty without
  };
  ExpressionParts GetParts() const;
  ExpressionType GetType() const { return GetParts().Type; }
  jsonpointer::JSONPointer GetJSONPointer() const { return GetParts().JSONPointer; }
  // The whole text is exactly one expression of a known type (not validated further).
  bool IsExpression() const;
  // Nothing for a valid expression, else the first rule it breaks.
  support::Error Validate() const;
};
inline const support::reflect::TypeInfo& VantorelTypeOf(const Expression*) {
  static const support::reflect::TypeInfo& t = support::reflect::detail::DescribeText<Expression>("expression.Expression");
  return t;
}
inline std::string VantorelTypeName(const Expression* p) { return VantorelTypeOf(p).Name(); }

// The expressions inside `text`, in order of appearance.
std::vector<Expression> ExtractExpressions(std::string_view text);

// What a YAML value holds: the node itself (a literal), or an expression (a scalar whose text is
// one whole expression); neither for an absent node.
struct ValueOrExpression {
  support::yaml::NodePtr Value;
  std::shared_ptr<expression::Expression> Expression;
};
// Fails when a scalar's tagged value cannot be decoded.
support::Result<ValueOrExpression> GetValueOrExpressionValue(const support::yaml::NodePtr& node);

// The source texts of the two patterns, as messages quote them.
std::string_view HeaderTokenPatternSource();
std::string_view NamePatternSource();

}  // namespace openapi::expression
