// Model accessors over untyped values.
#include "openapi/openapi/sanitize.h"

#include "openapi/internal/interfaces/interfaces.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_scheme.h"
#include "support/errors.h"

namespace openapi::openapi {

namespace {

namespace rf = support::reflect;

// The value behind references (a set `std::shared_ptr` or pointer); invalid when one is empty.
rf::AnyRef lookThrough(rf::AnyRef v) {
  for (int i = 0; v.Valid() && (v.Kind() == rf::Kind::Optional || v.Kind() == rf::Kind::Any) && i < 8; ++i) {
    if (v.IsNil()) return {};
    v = v.Elem();
  }
  return v;
}

// The object a reference wrapper of kind R stands for (what its `GetNavigableNode` leads to,
// without making the error an unresolved `$ref` answers there), when `v` is one.
template <class R>
bool wrapperInner(rf::AnyRef v, rf::AnyRef& out) {
  if (&v.Type() != &rf::TypeOf<R>()) return false;
  const auto object = static_cast<const R*>(v.Address())->GetObject();
  // The object lives in the document or in the root document's caches, not in this handle.
  out = object ? rf::AnyRef::Of(*object) : rf::AnyRef();
  return true;
}

// The inner value of a value that offers `GetNavigableNode`, or an invalid handle.
rf::AnyRef navigableInner(rf::AnyRef v) {
  if (rf::AnyRef inner; v.Valid() && v.Kind() == rf::Kind::Record &&
                        (wrapperInner<ReferencedParameter>(v, inner) || wrapperInner<ReferencedResponse>(v, inner) ||
                         wrapperInner<ReferencedRequestBody>(v, inner) || wrapperInner<ReferencedHeader>(v, inner) ||
                         wrapperInner<ReferencedExample>(v, inner) || wrapperInner<ReferencedLink>(v, inner) ||
                         wrapperInner<ReferencedCallback>(v, inner) || wrapperInner<ReferencedPathItem>(v, inner) ||
                         wrapperInner<ReferencedSecurityScheme>(v, inner)))
    return inner;
  const auto* nav = v.Ops<interfaces::NavigableNoder>();
  if (!nav) return {};
  auto inner = nav->GetNavigableNode(v.Address());
  if (!inner || isNilAny(*inner)) return {};
  return lookThrough(*inner);
}

}  // namespace

bool isNilAny(rf::AnyRef value) {
  if (!value.Valid()) return true;
  switch (value.Kind()) {
    case rf::Kind::Optional:
    case rf::Kind::Any:
      return value.IsNil();
    default:
      return false;
  }
}

rf::AnyRef getCoreModelFromAny(rf::AnyRef value) {
  value = lookThrough(value);
  if (isNilAny(value)) return {};
  rf::AnyRef fallback;
  if (const auto* model = value.Ops<interfaces::ModelAccessor>()) {
    rf::AnyRef core = lookThrough(model->GetCoreAny(value.Address()));
    fallback = core;
    if (!isNilAny(core)) {
      const auto* cm = core.Ops<marshaller::CoreModeler>();
      if (!cm || !cm->GetUnknownProperties(core.Address()).empty()) return core;
    }
  }
  if (rf::AnyRef inner = navigableInner(value); inner.Valid()) {
    rf::AnyRef core = getCoreModelFromAny(inner);
    if (!isNilAny(core)) return core;
  }
  return isNilAny(fallback) ? rf::AnyRef() : fallback;
}

support::yaml::NodePtr getRootNodeFromAny(rf::AnyRef value) {
  value = lookThrough(value);
  if (isNilAny(value)) return nullptr;
  if (const auto* root = value.Ops<marshaller::RootNodeAccessor>()) return root->GetRootNode(value.Address());
  if (rf::AnyRef inner = navigableInner(value); inner.Valid()) return getRootNodeFromAny(inner);
  rf::AnyRef core = getCoreModelFromAny(value);
  if (isNilAny(core)) return nullptr;
  if (const auto* root = core.Ops<marshaller::RootNodeAccessor>()) return root->GetRootNode(core.Address());
  return nullptr;
}

}  // namespace openapi::openapi
