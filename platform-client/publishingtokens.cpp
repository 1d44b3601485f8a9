// The operations of the `PublishingTokens` group (rows in operations.cpp). None has a globals
// record: the only path parameter, "tokenID", comes from the request.
#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

support::Result<op::CreatePublishingTokenResponse> PublishingTokens::Create(
    const support::Context& ctx, const op::CreatePublishingTokenRequestBody* request, CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("createPublishingToken"),
                request ? rf::AnyRef::Of(*request) : rf::AnyRef(), rf::AnyRef(),
                &op::CreatePublishingTokenResponse::PublishingToken, options);
}

support::Result<op::GetPublishingTokenResponse> PublishingTokens::List(const support::Context& ctx,
                                                                       CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getPublishingToken"), rf::AnyRef(), rf::AnyRef(),
                &op::GetPublishingTokenResponse::Classes, options);
}

support::Result<op::GetPublishingTokenByIDResponse> PublishingTokens::Get(
    const support::Context& ctx, const op::GetPublishingTokenByIDRequest& request, CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getPublishingTokenByID"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::GetPublishingTokenByIDResponse::PublishingToken, options);
}

support::Result<op::GetPublishingTokenPublicMetadataResponse> PublishingTokens::ResolveMetadata(
    const support::Context& ctx, const op::GetPublishingTokenPublicMetadataRequest& request,
    CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getPublishingTokenPublicMetadata"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::GetPublishingTokenPublicMetadataResponse::Object, options);
}

support::Result<op::GetPublishingTokenTargetByIDResponse> PublishingTokens::ResolveTarget(
    const support::Context& ctx, const op::GetPublishingTokenTargetByIDRequest& request, CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getPublishingTokenTargetByID"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::GetPublishingTokenTargetByIDResponse::Res, options);
}

support::Result<op::UpdatePublishingTokenExpirationResponse> PublishingTokens::Update(
    const support::Context& ctx, const op::UpdatePublishingTokenExpirationRequest& request,
    CallOptions options) const {
  return Invoke<op::UpdatePublishingTokenExpirationResponse>(
      sdkConfiguration_, ctx, *FindOperation("updatePublishingTokenExpiration"), rf::AnyRef::Of(request), rf::AnyRef(),
      options);
}

support::Result<op::DeletePublishingTokenResponse> PublishingTokens::Delete(
    const support::Context& ctx, const op::DeletePublishingTokenRequest& request, CallOptions options) const {
  return Invoke<op::DeletePublishingTokenResponse>(sdkConfiguration_, ctx, *FindOperation("deletePublishingToken"),
                                                   rf::AnyRef::Of(request), rf::AnyRef(), options);
}

}  // namespace platform_client
