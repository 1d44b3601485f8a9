// The core either-value: a document value of one of two shapes, read from and written back to
// its YAML node.
//
// Some keys hold one of two shapes: a schema or a boolean, one type name or a list of them, a
// boolean (OpenAPI 3.0) or a number (3.1 and later). `EitherValue<L, R>` reads its node by
// trying the left shape first and the right one second (each through the model layer's
// `UnmarshalCore` into a property node), records which side matched, and when neither fits
// turns the type mismatches of both attempts into one finding:
//
//   core::EitherValue<bool, double> v;                       // exclusiveMinimum
//   auto findings = marshaller::UnmarshalCore(ctx, "exclusiveMinimum", node, v);
//   v.IsRight;  v.Right.Value;                               // a number was there
//
// A read falls back to the right side only when the left attempt reported a type mismatch of
// this very node (its `ParentName` is the parent name given); findings of other kinds, and
// mismatches deeper inside the left value, stay with the left side. A failed read sets neither
// flag. Writing back (`SyncChanges`) writes the side the high-level value holds, reusing the
// node when the side did not change and building a new one when it did.
//
// The model layer recognises the hooks as capabilities: `Unmarshallable`, `Syncer` and
// `NavigableNoder` (JSON pointers go on into the side that was read).
//
// The instances the document model uses are described and registered with the type factory
// here (either_value.cpp): boolean or number, and list of type names or one type name, with
// the property nodes that hold them.
//
// Ownership: the YAML nodes belong to the document tree. Thread-safety: none; one task reads or
// writes an either-value at a time.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/internal/interfaces/interfaces.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/marshaller/unmarshaller.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::values::core {

namespace detail {
// The two sides of an either-value as the non-template code drives them.
struct Sides : marshaller::Alternatives::Sides {
  const support::reflect::TypeInfo* left_type;   // L
  const support::reflect::TypeInfo* right_type;  // R
};
marshaller::ReadResult Unmarshal(const support::Context& ctx, std::string_view parent,
                                 const support::yaml::NodePtr& node, const Sides& sides);
support::Result<support::yaml::NodePtr> SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                                    const support::yaml::NodePtr& node, const Sides& sides);
}  // namespace detail

template <class L, class R>
struct EitherValue : marshaller::CoreModel {
  using LeftType = L;
  using RightType = R;
  using VantorelCapabilities =
      support::reflect::Capabilities<marshaller::Unmarshallable, marshaller::Alternatives, marshaller::Syncer,
                                     interfaces::NavigableNoder>;

  marshaller::Node<L> Left;
  bool IsLeft = false;
  marshaller::Node<R> Right;
  bool IsRight = false;

  marshaller::ReadResult Unmarshal(const support::Context& ctx, std::string_view parent,
                                   const support::yaml::NodePtr& node) {
    return detail::Unmarshal(ctx, parent, node, MakeSides());
  }
  // `model`: the high-level either-value (or a reference to it); `node`: its current value node.
  support::Result<support::yaml::NodePtr> SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                                      const support::yaml::NodePtr& node) {
    return detail::SyncChanges(ctx, model, node, MakeSides());
  }
  // The property node of the side that was read (the right one when neither was).
  support::Result<support::reflect::AnyRef> GetNavigableNode() {
    if (IsLeft) return support::reflect::AnyRef::Of(Left);
    return support::reflect::AnyRef::Of(Right);
  }

 private:
  marshaller::Alternatives::Sides BothSides() {
    return {this, support::reflect::AnyRef::Of(Left), &IsLeft, support::reflect::AnyRef::Of(Right), &IsRight};
  }
  detail::Sides MakeSides() { return {BothSides(), &support::reflect::TypeOf<L>(), &support::reflect::TypeOf<R>()}; }
  friend marshaller::Alternatives::Sides VantorelAlternatives(EitherValue& e) { return e.BothSides(); }
};

VANTOREL_TEMPLATE_RECORD((template <class L, class R>), (EitherValue<L, R>),
                         support::reflect::GenericName("core.EitherValue", {&support::reflect::TypeOf<L>(),
                                                                            &support::reflect::TypeOf<R>()}),
                         VANTOREL_BASE(marshaller::CoreModel, "model:eitherValue"), VANTOREL_FIELD(Left, ""),
                         VANTOREL_FIELD(IsLeft, ""), VANTOREL_FIELD(Right, ""), VANTOREL_FIELD(IsRight, ""));

// The instances of this package: a boolean or a number (`exclusiveMinimum`,
// `exclusiveMaximum`), and a list of type names or one type name (`type`).
using BoolOrNumber = EitherValue<bool, double>;
using TypeList = std::vector<marshaller::Node<std::string>>;
using TypesOrType = EitherValue<TypeList, std::string>;

// The side names that messages use for a type: the declared name without its package
// ("Schema", "bool", "float64", "string"); "sequence" for a list, "object" for a map, and the
// empty text for a reference or any other unnamed type.
std::string typeToName(const support::reflect::TypeInfo& type);

// Whether a finding is, or wraps, a type mismatch whose parent name is `parent`.
bool hasTypeMismatchErrors(std::string_view parent, std::span<const support::Error> findings);
// The findings split into direct ones (no type mismatch, or one of `parent`) and child ones
// (type mismatches of other parents), each in input order.
struct SplitFindings {
  std::vector<support::Error> direct;
  std::vector<support::Error> child;
};
SplitFindings filterChildErrors(std::string_view parent, std::span<const support::Error> findings);
// The causes of the findings (the findings' own texts where they wrap nothing), joined by ", ".
std::string getUnwrappedErrors(std::span<const support::Error> findings);
// The severity and rule of the first most severe finding; "error" and
// "validation-type-mismatch" when none is a finding.
struct SeverityAndRule {
  std::string severity;
  std::string rule;
};
SeverityAndRule getWorstSeverityAndRule(std::span<const support::Error> findings);

}  // namespace openapi::values::core

namespace openapi::marshaller {
extern template const support::reflect::TypeInfo& VantorelTypeOf(
    const Node<std::shared_ptr<values::core::BoolOrNumber>>*);
extern template const support::reflect::TypeInfo& VantorelTypeOf(const Node<std::shared_ptr<values::core::TypesOrType>>*);
}  // namespace openapi::marshaller

namespace openapi::values::core {
extern template const support::reflect::TypeInfo& VantorelTypeOf(const BoolOrNumber*);
extern template const support::reflect::TypeInfo& VantorelTypeOf(const TypesOrType*);
}  // namespace openapi::values::core
