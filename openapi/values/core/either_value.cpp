#include "openapi/values/core/either_value.h"

#include <utility>

#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/scalar_at_once.h"
#include "openapi/validation/validation.h"
#include "support/reflect/codec.h"
#include "support/yaml/hard_error.h"

namespace openapi::marshaller {
template const support::reflect::TypeInfo& VantorelTypeOf(const Node<std::shared_ptr<values::core::BoolOrNumber>>*);
template const support::reflect::TypeInfo& VantorelTypeOf(const Node<std::shared_ptr<values::core::TypesOrType>>*);
}  // namespace openapi::marshaller

namespace openapi::values::core {

template const support::reflect::TypeInfo& VantorelTypeOf(const BoolOrNumber*);
template const support::reflect::TypeInfo& VantorelTypeOf(const TypesOrType*);

namespace rf = support::reflect;
namespace v = openapi::validation;
using rf::AnyRef;
using rf::Kind;
using support::Error;
using support::Errorf;
using support::Result;
using support::yaml::NodePtr;

namespace {

// The instances and the property nodes that hold them, for the model layer's type factory.
[[maybe_unused]] const bool kRegistered = [] {
  marshaller::RegisterType<BoolOrNumber>();
  marshaller::RegisterType<TypesOrType>();
  marshaller::RegisterType<marshaller::Node<std::shared_ptr<BoolOrNumber>>>();
  marshaller::RegisterType<marshaller::Node<std::shared_ptr<TypesOrType>>>();
  return true;
}();

// A list of findings as %v prints it: their texts in square brackets, separated by spaces.
std::string ListText(std::span<const Error> findings) {
  std::string out = "[";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (i) out += ' ';
    out += findings[i].Message();
  }
  out += ']';
  return out;
}

// A reference that holds a value, or a value held directly.
bool Holds(AnyRef side) {
  if (!side.Valid()) return false;
  if (side.Kind() == Kind::Optional || side.Kind() == Kind::Any) return !side.IsNil();
  return true;
}

}  // namespace

std::string typeToName(const rf::TypeInfo& type) {
  switch (type.Kind()) {
    case Kind::Optional:
    case Kind::Any:
    case Kind::Invalid: return "";
    case Kind::List:
    case Kind::Array: return "sequence";
    case Kind::Map: return "object";
    default: break;
  }
  const std::string& name = type.Name();
  if (name.empty()) return type.Kind() == Kind::Record ? "object" : "";
  const std::string head = name.substr(0, name.find('['));
  const std::size_t dot = head.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

bool hasTypeMismatchErrors(std::string_view parent, std::span<const Error> findings) {
  return marshaller::HasTypeMismatchAt(parent, findings);
}

SplitFindings filterChildErrors(std::string_view parent, std::span<const Error> findings) {
  SplitFindings out;
  for (const Error& f : findings) {
    const auto* tm = support::As<v::TypeMismatchError>(f);
    if (!tm || tm->ParentName == parent) out.direct.push_back(f);
    else out.child.push_back(f);
  }
  return out;
}

std::string getUnwrappedErrors(std::span<const Error> findings) {
  std::string out;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (i) out += ", ";
    const Error cause = findings[i].Unwrap();
    out += cause ? cause.Message() : findings[i].Message();
  }
  return out;
}

SeverityAndRule getWorstSeverityAndRule(std::span<const Error> findings) {
  const v::Error* worst = nullptr;
  for (const Error& f : findings) {
    const auto* finding = support::As<v::Error>(f);
    if (finding && (!worst || finding->Severity.Rank() > worst->Severity.Rank())) worst = finding;
  }
  if (!worst) return {"error", std::string(v::RuleValidationTypeMismatch)};
  return {std::string(worst->Severity.String()), worst->Rule};
}

namespace detail {

marshaller::ReadResult Unmarshal(const support::Context& ctx, std::string_view parent, const NodePtr& node,
                                 const Sides& sides) {
  sides.core->SetRootNode(node);
  *sides.is_left = false;
  *sides.is_right = false;
  // A left side that the node's kind or tag already rules out is not read: it would only give
  // its own type mismatch. Its findings are read after all when neither side fits.
  const bool left_ruled_out = marshaller::detail::MismatchesAtOnce(sides.left, node);
  marshaller::ReadResult left;
  if (!left_ruled_out) {
    // A plain scalar that fits a scalar side is read at once, as the full read would.
    if (marshaller::detail::ReadsScalarAtOnce(sides.left, node)) {
      *sides.is_left = true;
      return marshaller::Findings{};
    }
    left = marshaller::UnmarshalCore(ctx, parent, node, sides.left);
    if (left && !hasTypeMismatchErrors(parent, *left)) {
      *sides.is_left = true;
      return left;
    }
  }
  if (marshaller::detail::ReadsScalarAtOnce(sides.right, node)) {
    *sides.is_right = true;
    return marshaller::Findings{};
  }
  marshaller::ReadResult right = marshaller::UnmarshalCore(ctx, parent, node, sides.right);
  if (right && !hasTypeMismatchErrors(parent, *right)) {
    *sides.is_right = true;
    return right;
  }
  if (left_ruled_out) left = marshaller::UnmarshalCore(ctx, parent, node, sides.left);
  const std::string left_name = typeToName(*sides.left_type);
  const std::string right_name = typeToName(*sides.right_type);
  // A hard error of the YAML layer is the same whichever type is tried: it stands alone.
  if (!left && support::yaml::IsHardError(left.error())) return left;
  if (!right && support::yaml::IsHardError(right.error())) return right;
  if (!left || !right) {
    const Error joined = support::Join(
        {left ? support::New("left type validation failed: " + ListText(*left)) : left.error(),
         right ? support::New("right type validation failed: " + ListText(*right)) : right.error()});
    return std::unexpected(Errorf("unable to marshal into either %s or %s: %w", left_name, right_name, joined));
  }
  const SplitFindings l = filterChildErrors(parent, *left);
  const SplitFindings r = filterChildErrors(parent, *right);
  std::vector<Error> direct = l.direct;
  direct.insert(direct.end(), r.direct.begin(), r.direct.end());
  const std::string message = "failed to validate either " + left_name + " [" + getUnwrappedErrors(l.direct) +
                              "] or " + right_name + " [" + getUnwrappedErrors(r.direct) + "]";
  const SeverityAndRule worst = getWorstSeverityAndRule(direct);
  marshaller::Findings out;
  out.push_back(v::NewNodeError(v::Severity(worst.severity), worst.rule,
                                v::NewTypeMismatchError(std::string(parent), message), node));
  out.insert(out.end(), l.child.begin(), l.child.end());
  out.insert(out.end(), r.child.begin(), r.child.end());
  return out;
}

Result<NodePtr> SyncChanges(const support::Context& ctx, AnyRef model, const NodePtr& node, const Sides& sides) {
  AnyRef h = model;
  while ((h.Kind() == Kind::Optional || h.Kind() == Kind::Any) && !h.IsNil()) h = h.Elem();
  if (h.Kind() != Kind::Record) {
    const Kind k = h.Kind() == Kind::Optional || h.Kind() == Kind::Any ? Kind::Invalid : h.Kind();
    return std::unexpected(Errorf("expected `struct`, got `%s`", rf::KindName(k)));
  }
  const AnyRef left = h.FieldByName("Left");
  const AnyRef right = h.FieldByName("Right");
  const bool has_left = Holds(left);
  const bool has_right = Holds(right);
  // A node that read as neither shape stays as the document had it while the high-level value
  // holds nothing but the zero value reading left for it: nothing is replaced that the caller
  // did not edit.
  if (node && !*sides.is_left && !*sides.is_right && !has_left &&
      (!has_right || rf::detail::IsZeroValue(right.Kind() == Kind::Optional ? right.Elem() : right)))
    return node;
  // A changed shape gets a new node instead of being written into the old one; so does a left
  // side set on a value that read as neither (the right side it was given stays unchanged,
  // and the node with it).
  const NodePtr current = (has_left && !*sides.is_left) || (has_right && *sides.is_left) ? nullptr : node;
  *sides.is_left = false;
  *sides.is_right = false;
  const auto write = [&](AnyRef source, AnyRef side, bool* flag) -> Result<NodePtr> {
    Result<NodePtr> r = marshaller::SyncValue(ctx, source, side.FieldByName("Value"), current, false);
    if (!r) return r;
    *flag = true;
    sides.core->SetRootNode(*r);
    return r;
  };
  if (has_left) return write(left, sides.left, sides.is_left);
  if (has_right) return write(right, sides.right, sides.is_right);
  return std::unexpected(support::New("EitherValue has neither Left nor Right set"));
}

}  // namespace detail

}  // namespace openapi::values::core
