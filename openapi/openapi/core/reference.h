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

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/openapi/core/fwd.h"
#include "support/context.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi::core {

namespace detail {
// What the kind-independent body needs of one reference: its own record, its `$ref`
// property and its object slot.
struct ReferenceParts {
  marshaller::CoreModel* core;
  support::reflect::AnyRef self;  // the reference record itself
  marshaller::Node<std::shared_ptr<std::string>>* ref;
  // Makes a new object of the kind and gives it as a core model and as a value to read into.
  std::function<std::pair<marshaller::CoreModel*, support::reflect::AnyRef>()> make;
  // Moves the object made by `make` into `Object`; with false, drops it.
  std::function<void(bool)> keep;
  std::function<void()> clear_object;
  support::reflect::AnyRef object;  // the `Object` slot
  std::function<const marshaller::CoreModel*()> object_core;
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
  detail::ReferenceParts Parts(std::shared_ptr<T>& made) {
    return {this,
            support::reflect::AnyRef::Of(*this),
            &Reference,
            [&made] {
              made = std::make_shared<T>();
              return std::pair<marshaller::CoreModel*, support::reflect::AnyRef>(made.get(),
                                                                                 support::reflect::AnyRef::Of(*made));
            },
            [this, &made](bool keep) {
              if (keep) Object = std::move(made);
              made.reset();
            },
            [this] { Object.reset(); },
            support::reflect::AnyRef::Of(Object),
            [this]() -> const marshaller::CoreModel* { return Object.get(); }};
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
