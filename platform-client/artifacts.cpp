// The operations of the `Artifacts` group (rows in operations.cpp).
#include <utility>

#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

// Takes no parameters of its own, so both record arguments are empty; the first is where the other
// methods pass their request.
support::Result<op::GetNamespacesResponse> Artifacts::GetNamespaces(const support::Context& ctx,
                                                                   CallOptions options) const {
  // The callback tells InvokeEach which field takes the decoded body. It ignores the index of the
  // declared response, so each one it is asked about goes to the same field. The id given to
  // FindOperation must match a row, as the result is dereferenced at once.
  return InvokeEach<op::GetNamespacesResponse>(
      sdkConfiguration_, ctx, *FindOperation("getNamespaces"), rf::AnyRef(), rf::AnyRef(),
      [](op::GetNamespacesResponse& r, std::size_t) { return rf::AnyRef::Of(r.GetNamespacesResponse); }, options);
}

// Makes a single call and does not loop over pages: the caller passes the token for the page it
// wants, or none.
support::Result<op::GetRevisionsResponse> Artifacts::GetRevisions(const support::Context& ctx, std::string namespaceName,
                                                                 std::optional<std::string> nextPageToken,
                                                                 CallOptions options) const {
  // AnyRef::Of only refers to this local record, which is why it is a named variable that outlives
  // the call below.
  op::GetRevisionsRequest request{.NamespaceName = std::move(namespaceName), .NextPageToken = std::move(nextPageToken)};
  return InvokeEach<op::GetRevisionsResponse>(
      sdkConfiguration_, ctx, *FindOperation("getRevisions"), rf::AnyRef::Of(request), rf::AnyRef(),
      [](op::GetRevisionsResponse& r, std::size_t) { return rf::AnyRef::Of(r.GetRevisionsResponse); }, options);
}

support::Result<op::GetTagsResponse> Artifacts::GetTags(const support::Context& ctx, std::string namespaceName,
                                                       CallOptions options) const {
  // The by-value name is moved into the record, the form in which the call takes its parameters.
  op::GetTagsRequest request{.NamespaceName = std::move(namespaceName)};
  return InvokeEach<op::GetTagsResponse>(
      sdkConfiguration_, ctx, *FindOperation("getTags"), rf::AnyRef::Of(request), rf::AnyRef(),
      [](op::GetTagsResponse& r, std::size_t) { return rf::AnyRef::Of(r.GetTagsResponse); }, options);
}

support::Result<op::PostTagsResponse> Artifacts::PostTags(const support::Context& ctx, std::optional<shared::AddTags> addTags,
                                                         std::string namespaceName, CallOptions options) const {
  // Designated initializers must follow the order in which the struct declares its members, so
  // AddTags stays ahead of NamespaceName.
  op::PostTagsRequest request{.AddTags = std::move(addTags), .NamespaceName = std::move(namespaceName)};
  // No response field is named here, so the response type cannot be deduced and is written out.
  return Invoke<op::PostTagsResponse>(sdkConfiguration_, ctx, *FindOperation("postTags"), rf::AnyRef::Of(request), rf::AnyRef(),
                                      options);
}

support::Result<op::GetManifestResponse> Artifacts::GetManifest(const support::Context& ctx,
                                                               const op::GetManifestRequest& request,
                                                               CallOptions options) const {
  // The pointer to member does two jobs: it gives the response type and names the field for the
  // body. The record is the caller's own and is passed on without a copy being made here.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getManifest"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::GetManifestResponse::Manifest, options);
}

support::Result<op::GetBlobResponse> Artifacts::GetBlob(const support::Context& ctx, const op::GetBlobRequest& request,
                                                       CallOptions options) const {
  // Works as in GetManifest, with Blob as the field that takes the body.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getBlob"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::GetBlobResponse::Blob, options);
}

support::Result<op::PreflightResponse> Artifacts::Preflight(const support::Context& ctx,
                                                           const shared::PreflightRequest* request,
                                                           CallOptions options) const {
  // A null request is allowed and becomes an empty reference, the same as for an operation without
  // a record. The body goes to PreflightToken.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("preflight"), request ? rf::AnyRef::Of(*request) : rf::AnyRef(),
                rf::AnyRef(), &op::PreflightResponse::PreflightToken, options);
}

support::Result<op::CreateRemoteSourceResponse> Artifacts::CreateRemoteSource(const support::Context& ctx,
                                                                             const shared::RemoteSource* request,
                                                                             CallOptions options) const {
  // Null is handled as in Preflight, but no body field is named, so the response type is spelled
  // out.
  return Invoke<op::CreateRemoteSourceResponse>(sdkConfiguration_, ctx, *FindOperation("createRemoteSource"),
                                                request ? rf::AnyRef::Of(*request) : rf::AnyRef(), rf::AnyRef(),
                                                options);
}

support::Result<op::ListRemoteSourcesResponse> Artifacts::ListRemoteSources(const support::Context& ctx,
                                                                           std::string namespaceName,
                                                                           CallOptions options) const {
  // A plain name is wrapped in a record here, while the result goes to the single field
  // RemoteSource.
  op::ListRemoteSourcesRequest request{.NamespaceName = std::move(namespaceName)};
  return Invoke(sdkConfiguration_, ctx, *FindOperation("listRemoteSources"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::ListRemoteSourcesResponse::RemoteSource, options);
}

support::Result<op::ArchiveNamespaceResponse> Artifacts::SetArchived(
    const support::Context& ctx, std::optional<op::ArchiveNamespaceRequestBody> requestBody, std::string namespaceName,
    CallOptions options) const {
  // The optional body and the namespace travel in one record; an absent body stays an empty
  // optional inside it. Note that the operation id is archiveNamespace, unlike the method's name.
  op::ArchiveNamespaceRequest request{.RequestBody = std::move(requestBody), .NamespaceName = std::move(namespaceName)};
  return Invoke<op::ArchiveNamespaceResponse>(sdkConfiguration_, ctx, *FindOperation("archiveNamespace"), rf::AnyRef::Of(request),
                                              rf::AnyRef(), options);
}

support::Result<op::SetVisibilityResponse> Artifacts::SetVisibility(
    const support::Context& ctx, std::optional<op::SetVisibilityRequestBody> requestBody, std::string namespaceName,
    CallOptions options) const {
  // Built the same way as in SetArchived: the body may be absent, but the namespace is a required
  // argument.
  op::SetVisibilityRequest request{.RequestBody = std::move(requestBody), .NamespaceName = std::move(namespaceName)};
  return Invoke<op::SetVisibilityResponse>(sdkConfiguration_, ctx, *FindOperation("setVisibility"), rf::AnyRef::Of(request),
                                           rf::AnyRef(), options);
}

}  // namespace platform_client
