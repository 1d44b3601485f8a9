// The operations of the `Workspaces` group (rows in operations.cpp). Those whose path names
// "{workspace_id}" hand URL generation a globals record built afresh from the client's global
// workspace id; the request's own `WorkspaceID`, when present, wins over it.
#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

namespace {

// Returned by value as a one-field record, which each `Call` keeps in a local of its own, so two
// calls running at once share no globals record.
op::WorkspaceParam Globals(const sdkConfiguration& c) { return {c.Globals.WorkspaceID}; }

// A call whose decoded JSON body lands in `payload`.
template <class R, class P, class Request>
support::Result<R> Call(const sdkConfiguration& c, const support::Context& ctx, std::string_view id,
                        const Request& request, P R::*payload, CallOptions options) {
  // Named rather than passed as a temporary so that the record lives until `Invoke` has returned;
  // the reference made from it on the next line must not outlast it.
  op::WorkspaceParam globals = Globals(c);
  // `R` and `P` are both deduced from the member pointer, so callers write no template argument:
  // `&op::GetWorkspaceResponse::Workspace` alone fixes the result type and the payload type. The
  // result of `FindOperation` is dereferenced unchecked, so `id` must be spelled exactly as in its
  // row in operations.cpp.
  return Invoke(c, ctx, *FindOperation(id), rf::AnyRef::Of(request), rf::AnyRef::Of(globals), payload, options);
}
// A call whose answer is not decoded.
template <class R, class Request>
support::Result<R> Call(const sdkConfiguration& c, const support::Context& ctx, std::string_view id,
                        const Request& request, CallOptions options) {
  // The same lifetime rule as in the overload above: the local must still exist while `Invoke`
  // runs.
  op::WorkspaceParam globals = Globals(c);
  // Nothing in the argument list mentions `R` here, so it cannot be deduced and each caller has to
  // spell it out, as in `Call<op::DeleteWorkspaceTokenResponse>(...)`. The missing member pointer
  // is also what selects this overload.
  return Invoke<R>(c, ctx, *FindOperation(id), rf::AnyRef::Of(request), rf::AnyRef::Of(globals), options);
}

}  // namespace

// Goes to `Invoke` directly with an empty globals reference, because the workspace does not exist
// yet and the client's global id must not be mixed into the call. The whole `shared::Workspace` is
// the request.
support::Result<op::CreateWorkspaceResponse> Workspaces::Create(const support::Context& ctx,
                                                                const shared::Workspace& request,
                                                                CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("createWorkspace"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::CreateWorkspaceResponse::Workspace, options);
}

// Both references are empty: the caller supplies no id, and the global workspace id is not
// consulted either. To ask for a particular workspace use `GetByID`.
support::Result<op::GetWorkspaceByContextResponse> Workspaces::Get(const support::Context& ctx,
                                                                   CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getWorkspaceByContext"), rf::AnyRef(), rf::AnyRef(),
                &op::GetWorkspaceByContextResponse::WorkspaceAndOrganization, options);
}

// Takes no request and no globals, like `Get`; the two differ in the operation id and in the
// response member that receives the decoded body.
support::Result<op::GetWorkspacesResponse> Workspaces::GetAll(const support::Context& ctx, CallOptions options) const {
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getWorkspaces"), rf::AnyRef(), rf::AnyRef(),
                &op::GetWorkspacesResponse::Workspaces, options);
}

// Goes through `Call`, unlike `Get`, so a request without a `WorkspaceID` falls back to the
// client's global one.
support::Result<op::GetWorkspaceResponse> Workspaces::GetByID(const support::Context& ctx,
                                                              const op::GetWorkspaceRequest& request,
                                                              CallOptions options) const {
  return Call(sdkConfiguration_, ctx, "getWorkspace", request, &op::GetWorkspaceResponse::Workspace, options);
}

// No response member is named, so the result holds no decoded workspace; a caller that needs the
// new state has to read it with `GetByID`.
support::Result<op::UpdateWorkspaceDetailsResponse> Workspaces::Update(const support::Context& ctx,
                                                                       const op::UpdateWorkspaceDetailsRequest& request,
                                                                       CallOptions options) const {
  return Call<op::UpdateWorkspaceDetailsResponse>(sdkConfiguration_, ctx, "updateWorkspaceDetails", request, options);
}

// Uses the overload without a payload, so the response type is written out and no decoded token
// comes back in it.
support::Result<op::CreateWorkspaceTokenResponse> Workspaces::CreateToken(
    const support::Context& ctx, const op::CreateWorkspaceTokenRequest& request, CallOptions options) const {
  return Call<op::CreateWorkspaceTokenResponse>(sdkConfiguration_, ctx, "createWorkspaceToken", request, options);
}

// The decoded tokens land in the member called `Classes`; the pointer has to follow the response
// struct's own field name, not the operation's.
support::Result<op::GetWorkspaceTokensResponse> Workspaces::GetTokens(const support::Context& ctx,
                                                                      const op::GetWorkspaceTokensRequest& request,
                                                                      CallOptions options) const {
  return Call(sdkConfiguration_, ctx, "getWorkspaceTokens", request, &op::GetWorkspaceTokensResponse::Classes, options);
}

support::Result<op::DeleteWorkspaceTokenResponse> Workspaces::DeleteToken(
    const support::Context& ctx, const op::DeleteWorkspaceTokenRequest& request, CallOptions options) const {
  return Call<op::DeleteWorkspaceTokenResponse>(sdkConfiguration_, ctx, "deleteWorkspaceToken", request, options);
}

// Decodes into `WorkspaceSettings`, whereas `UpdateSettings` below decodes nothing; read the
// settings again after an update to see them.
support::Result<op::GetWorkspaceSettingsResponse> Workspaces::GetSettings(
    const support::Context& ctx, const op::GetWorkspaceSettingsRequest& request, CallOptions options) const {
  return Call(sdkConfiguration_, ctx, "getWorkspaceSettings", request,
              &op::GetWorkspaceSettingsResponse::WorkspaceSettings, options);
}

support::Result<op::UpdateWorkspaceSettingsResponse> Workspaces::UpdateSettings(
    const support::Context& ctx, const op::UpdateWorkspaceSettingsRequest& request, CallOptions options) const {
  return Call<op::UpdateWorkspaceSettingsResponse>(sdkConfiguration_, ctx, "updateWorkspaceSettings", request,
                                                   options);
}

support::Result<op::GetWorkspaceTeamResponse> Workspaces::GetTeam(const support::Context& ctx,
                                                                  const op::GetWorkspaceTeamRequest& request,
                                                                  CallOptions options) const {
  return Call(sdkConfiguration_, ctx, "getWorkspaceTeam", request, &op::GetWorkspaceTeamResponse::WorkspaceTeamResponse,
              options);
}

// Granting decodes an invite response, but `RevokeAccess` has no payload, so the two use different
// `Call` overloads although their requests are passed alike.
support::Result<op::GrantUserAccessToWorkspaceResponse> Workspaces::GrantAccess(
    const support::Context& ctx, const op::GrantUserAccessToWorkspaceRequest& request, CallOptions options) const {
  return Call(sdkConfiguration_, ctx, "grantUserAccessToWorkspace", request,
              &op::GrantUserAccessToWorkspaceResponse::WorkspaceInviteResponse, options);
}

support::Result<op::RevokeUserAccessToWorkspaceResponse> Workspaces::RevokeAccess(
    const support::Context& ctx, const op::RevokeUserAccessToWorkspaceRequest& request, CallOptions options) const {
  return Call<op::RevokeUserAccessToWorkspaceResponse>(sdkConfiguration_, ctx, "revokeUserAccessToWorkspace", request,
                                                       options);
}

}  // namespace platform_client
