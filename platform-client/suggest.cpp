// The operations of the `Suggest` group (rows in operations.cpp). None has a globals record.
#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

// Passes the caller's record by reference and decodes a successful answer into the Schema member
// of the response. The request cannot be left out, as it is a reference and not a pointer.
support::Result<op::SuggestResponse> Suggest::SuggestSummary(const support::Context& ctx,
                                                             const op::SuggestRequest& request,
                                                             CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("suggest"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::SuggestResponse::Schema, options);
}

// The request type comes from the shared models, not from the operations as in the other methods
// of this group, and the answer lands in Strings.
support::Result<op::SuggestItemsResponse> Suggest::SuggestItems(const support::Context& ctx,
                                                                const shared::SuggestItemsRequestBody& request,
                                                                CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("suggestItems"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::SuggestItemsResponse::Strings, options);
}

// Shares the member name Schema with SuggestSummary, but on a response type of its own, so the two
// results are not interchangeable.
support::Result<op::SuggestOpenAPIResponse> Suggest::SuggestOpenAPI(const support::Context& ctx,
                                                                    const op::SuggestOpenAPIRequest& request,
                                                                    CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("suggestOpenAPI"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::SuggestOpenAPIResponse::Schema, options);
}

// The id differs from that of SuggestOpenAPI only by its ending; a mix-up would pair this request
// type with the wrong table row.
support::Result<op::SuggestOpenAPIRegistryResponse> Suggest::SuggestOpenAPIRegistry(
    const support::Context& ctx, const op::SuggestOpenAPIRegistryRequest& request, CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("suggestOpenAPIRegistry"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::SuggestOpenAPIRegistryResponse::Schema, options);
}

}  // namespace platform_client
