// Method arguments: the signature of one SDK operation, and how its request was flattened.
//
//   auto args = ast::NewArguments(op, securityField, /*paramsFirst=*/false, /*maxParams=*/4,
//                                 /*flatten=*/true, /*constAlwaysOptional=*/std::nullopt);
//   args->Flattening;   // "none", "params", "body" or "all"
//
// The argument lists hold the request's very field records; renaming an argument to resolve a
// clash renames the request's field.
//
// Thread-safety: none; the records belong to one run's AST.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "generator/internal/ast/fwd.h"
#include "support/errors.h"

namespace generator::ast {

struct Matchers;

// An error held in a record: generic code carries it along and never looks into it.
struct ErrorValue {
  support::Error Err{};
  explicit operator bool() const { return static_cast<bool>(Err); }
};
VANTOREL_OPAQUE(ErrorValue, "error");

struct Arguments {
  std::string Flattening{};
  ast::Fields Sorted{};
  ast::Fields ParamFields{};
  ast::Fields BodyFields{};
  FieldDef* BodyField = nullptr;
  ErrorValue Warning;  // never written

  bool IsBodyField(const FieldDef* f) const { return f != nullptr && f == BodyField; }
  bool IsFieldInBody(const FieldDef* f) const;
  bool IsFieldInParams(const FieldDef* f) const;
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Arguments);

support::Result<std::shared_ptr<Arguments>> NewArguments(Operation& op, FieldDef* security, bool paramsFirst,
                                                         std::int64_t maxMethodParams, bool flatteningEnabled,
                                                         std::optional<bool> constFieldsAlwaysOptional);

}  // namespace generator::ast
