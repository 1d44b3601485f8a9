// What the objects' `Validate` share: appending findings, placing a finding of their own on a
// property's value node, and the validity flag.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/marshaller/core_model.h"
#include "openapi/validation/options.h"
#include "openapi/validation/validation.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi::detail {

using Findings = std::vector<support::Error>;

inline void Append(Findings& out, Findings more) {
  for (auto& f : more) out.push_back(std::move(f));
}

// An error finding about the property `member` of `core`, at its value node (the root node
// when it has none); without a node for an object that has no core.
template <class Core, class P>
void AddFinding(Findings& out, std::string_view rule, support::Error cause, const Core* core, P Core::*member) {
  if (!core) {
    out.push_back(validation::NewNodeError(validation::SeverityError, rule, std::move(cause), nullptr));
    return;
  }
  out.push_back(validation::NewValueError(validation::SeverityError, rule, std::move(cause), *core, core->*member));
}

// Whether the document gave the key of `member` (its value read without a finding).
template <class Core, class P>
bool Present(const Core* core, P Core::*member) {
  if constexpr (requires { (core->*member)->Present; })  // a property node held by reference
    return core && (core->*member) && (core->*member)->Present;
  else
    return core && (core->*member).Present;
}

// The model's core for reading. A core the model shares with the loaded core layer is read in
// place: the writable `GetCore()` copies a shared core first, and a validation of a loaded
// document would keep a second copy of every object's core. A model without a core gets an
// empty one, as `GetCore()` gives it.
template <class M>
const typename M::CoreType* CoreOf(M& model) {
  if (const auto* c = std::as_const(model).GetCore()) return c;
  return model.GetCore();
}

// True exactly when `findings` is empty and the core was valid after loading.
inline void SetValidity(bool& valid, const marshaller::CoreModel* core, const Findings& findings) {
  valid = findings.empty() && core && core->GetValid();
}

}  // namespace openapi::openapi::detail

namespace openapi::openapi::detail {

// The findings of every object of a map of objects, in map order; entries without an object
// are skipped.
template <class M>
void ValidateObjects(M* map, const support::Context& ctx, std::span<const validation::Option> opts, Findings& out) {
  if (!map) return;
  map->All()([&](const auto&, const auto& value) {
    if (value) Append(out, value->Validate(ctx, opts));
    return true;
  });
}

}  // namespace openapi::openapi::detail
