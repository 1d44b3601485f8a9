// The node-level reference twin: one YAML mapping at a position that takes either a `$ref` or
// an inline object of kind T (example, header, parameter, request body, response, link,
// callback, path item, security scheme). A mapping with a `$ref` key (also one written through
// an alias) is the reference form: `$ref`, `summary` and `description` are read, any other key
// is an unknown property. Any other mapping is the inline form: a new T is read from it and
// becomes `Object`. Writing back (`SyncChanges`) rewrites the node into the form the
// high-level reference holds, inline or `$ref`.
//
//   core::Reference<core::Parameter> ref;
//   auto findings = marshaller::UnmarshalCore(ctx, "parameters.0", node, ref);
//   if (ref.Object) ref.Object->Name.Value;  else  *ref.Reference.Value;
//
// Thread-safety: none; one task reads or writes a reference at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/openapi/core/fwd.h"
#include "support/context.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi::core {

namespace detail {
// What the kind-independent body needs of one reference: its own record, its `$ref`
// property, its object slot and the kind's few operations, as plain function pointers over the
// reference (`owner`) and the slot an object is made in (`made`, a `std::shared_ptr<T>`).
struct ReferenceParts {
  marshaller::CoreModel* core;
  support::reflect::AnyRef self;  // the reference record itself
  marshaller::Node<std::shared_ptr<std::string>>* ref;
  void* owner;
  void* made;
  // Makes a new object of the kind in `made` and gives it as a core model and as a value to
  // read into (a null core model when it cannot be made).
  std::pair<marshaller::CoreModel*, support::reflect::AnyRef> (*make)(void* made);
  // Moves the object made by `make` into `Object`; with false, drops it.
  void (*keep)(void* owner, void* made, bool keep);
  void (*clear_object)(void* owner);
  support::reflect::AnyRef object;  // the `Object` slot
  const marshaller::CoreModel* (*object_core)(const void* owner);
};
marshaller::ReadResult UnmarshalReference(const support::Context& ctx, std::string_view parent,
                                          const support::yaml::NodePtr& node, const ReferenceParts& parts);
support::Result<support::yaml::NodePtr> SyncReference(const support::Context& ctx, support::reflect::AnyRef model,
                                                      const support::yaml::NodePtr& node,
                                                      const ReferenceParts& parts);
}  // namespace detail

template <class T>
struct Reference : marshaller::CoreModel {
  using VantorelCapabilities = support::reflect::Capabilities<marshaller::CoreModeler, marshaller::RootNodeAccessor,
                                                              marshaller::Unmarshallable, marshaller::Syncer>;
  using ObjectType = T;
  using Self = ::openapi::openapi::core::Reference<T>;  // the field `Reference` hides the class name

  marshaller::Node<std::shared_ptr<std::string>> Reference;
  marshaller::Node<std::shared_ptr<std::string>> Summary;
  marshaller::Node<std::shared_ptr<std::string>> Description;
  // The inline object; null in the reference form.
  std::shared_ptr<T> Object;

  marshaller::ReadResult Unmarshal(const support::Context& ctx, std::string_view parent,
                                   const support::yaml::NodePtr& node) {
    std::shared_ptr<T> made;
    return detail::UnmarshalReference(ctx, parent, node, Parts(made));
  }
  // `model`: the high-level reference (or a reference to it); `node`: its current value node.
  support::Result<support::yaml::NodePtr> SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                                      const support::yaml::NodePtr& node) {
    std::shared_ptr<T> made;
    return detail::SyncReference(ctx, model, node, Parts(made));
  }

 private:
  // The object is made through its description, so that while a document is read it is carved
  // with the other records of the read.
  static std::pair<marshaller::CoreModel*, support::reflect::AnyRef> Make(void* made) {
    auto& slot = *static_cast<std::shared_ptr<T>*>(made);
    support::reflect::AnyRef object = marshaller::EmplaceInstance(support::reflect::AnyRef::Of(slot));
    if (!object.Valid() || !slot) return {nullptr, {}};
    return {slot.get(), object};
  }
  static void Keep(void* owner, void* made, bool keep) {
    auto& slot = *static_cast<std::shared_ptr<T>*>(made);
    if (keep) static_cast<Self*>(owner)->Object = std::move(slot);
    slot.reset();
  }
  static void ClearObject(void* owner) { static_cast<Self*>(owner)->Object.reset(); }
  static const marshaller::CoreModel* ObjectCore(const void* owner) {
    return static_cast<const Self*>(owner)->Object.get();
  }
  detail::ReferenceParts Parts(std::shared_ptr<T>& made) {
    return {this,  support::reflect::AnyRef::Of(*this), &Reference, this,         &made, &Make,
            &Keep, &ClearObject,                        support::reflect::AnyRef::Of(Object), &ObjectCore};
  }
};

VANTOREL_TEMPLATE_RECORD((template <class T>), (Reference<T>),
                         support::reflect::GenericName("core.Reference", {&support::reflect::TypeOf<T>()}),
                         VANTOREL_BASE(marshaller::CoreModel, "model:reference"),
                         VANTOREL_FIELD(Reference, R"(key:"$ref")"), VANTOREL_FIELD(Summary, "key:summary"),
                         VANTOREL_FIELD(Description, "key:description"),
                         VANTOREL_FIELD(Object, R"(populatorValue:"true")"));

// The nine instances and their containers are made once, in instantiations.cpp.
#define VANTOREL_OPENAPI_CORE_REFERENCE_KINDS_(X) \
  X(Example)                                      \
  X(Header)                                       \
  X(Parameter)                                    \
  X(RequestBody)                                  \
  X(Response)                                     \
  X(Link)                                         \
  X(Callback)                                     \
  X(PathItem)                                     \
  X(SecurityScheme)

#define VANTOREL_OPENAPI_CORE_EXTERN_REF_(K)                                             \
  extern template const support::reflect::TypeInfo& VantorelTypeOf(const Reference<K>*);
VANTOREL_OPENAPI_CORE_REFERENCE_KINDS_(VANTOREL_OPENAPI_CORE_EXTERN_REF_)
#undef VANTOREL_OPENAPI_CORE_EXTERN_REF_

}  // namespace openapi::openapi::core
