// The targets of example references that test workflows make: values that exist only while a
// generated test runs (a field of the workflow's inputs, a part of an earlier step's response
// body, an output of a workflow an earlier step ran). An `ExampleReference` holds one of them
// as its `Target`, with `Type` "inputs", "response.body" or "outputs".
//
// Ownership: field definitions belong to the AST's arena; the body content is a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "generator/internal/ast/fwd.h"
#include "support/reflect/reflect.h"

namespace generator::ast {

struct FieldDef;
struct ResponseBodyContent;

inline constexpr std::string_view ExampleReferenceInputs = "inputs";
inline constexpr std::string_view ExampleReferenceResponseBody = "response.body";
inline constexpr std::string_view ExampleReferenceOutputs = "outputs";

struct InputTarget {
  FieldDef* Target = nullptr;  // the input's field
  std::string Path{};          // "/" and the input name
  FieldDef* Inputs = nullptr;  // the workflow's inputs holder
};
VANTOREL_DECLARE(InputTarget);

struct ResponseBodyTarget {
  support::reflect::AnyValue Target{};  // what the pointer reaches inside the body
  std::string Path{};
  std::shared_ptr<ResponseBodyContent> Body{};
  std::int64_t StepIdx = 0;
};
VANTOREL_DECLARE(ResponseBodyTarget);

struct OutputTarget {
  support::reflect::AnyValue Target{};  // what the pointer reaches inside the nested outputs
  std::string Path{};
  FieldDef* Outputs = nullptr;          // the nested workflow's outputs holder
  std::int64_t StepIdx = 0;
};
VANTOREL_DECLARE(OutputTarget);

}  // namespace generator::ast
