// The operations of the `SchemaStore` group (rows in operations.cpp).
#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

// The request is required, and members left at their defaults are still sent, as empty strings.
support::Result<op::CreateSchemaStoreItemResponse> SchemaStore::CreateSchemaStoreItem(
    const support::Context& ctx, const op::CreateSchemaStoreItemRequestBody& request, CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("createSchemaStoreItem"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::CreateSchemaStoreItemResponse::SchemaStoreItem, options);
}

// Finds an item through a GET that carries a JSON body. A null request sends no body, while a
// record without an ID sends {}.
support::Result<op::GetSchemaStoreItemResponse> SchemaStore::GetSchemaStoreItem(
    const support::Context& ctx, const op::GetSchemaStoreItemRequestBody* request, CallOptions options) const {
  // An empty AnyRef is how a missing record is passed on; the pointer is dereferenced only when it
  // is set.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getSchemaStoreItem"),
                request ? rf::AnyRef::Of(*request) : rf::AnyRef(), rf::AnyRef(),
                &op::GetSchemaStoreItemResponse::SchemaStoreItem, options);
}

}  // namespace platform_client
