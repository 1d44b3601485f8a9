// The operations of the `Organizations` group (rows in operations.cpp).
#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

support::Result<op::CreateOrganizationResponse> Organizations::Create(const support::Context& ctx,
                                                                      const shared::Organization& request,
                                                                      CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("createOrganization"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::CreateOrganizationResponse::Organization, options);
}

support::Result<op::GetOrganizationResponse> Organizations::Get(const support::Context& ctx,
                                                                const op::GetOrganizationRequest& request,
                                                                CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getOrganization"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::GetOrganizationResponse::Organization, options);
}

support::Result<op::GetOrganizationsResponse> Organizations::GetAll(const support::Context& ctx,
                                                                    CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getOrganizations"), rf::AnyRef(), rf::AnyRef(),
                &op::GetOrganizationsResponse::Organizations, options);
}

}  // namespace platform_client
