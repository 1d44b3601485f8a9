// The operations of the `Github` group (rows in operations.cpp). None names the workspace, so
// none has a globals record.
#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

support::Result<op::CheckGithubAccessResponse> Github::CheckAccess(const support::Context& ctx,
                                                                   const op::CheckGithubAccessRequest& request,
                                                                   CallOptions options) const {
  // No response field is named for a body, so the template argument supplies the response type
  // that a pointer to member would otherwise give.
  return Invoke<op::CheckGithubAccessResponse>(sdkConfiguration_, ctx, *FindOperation("checkGithubAccess"),
                                               rf::AnyRef::Of(request), rf::AnyRef(), options);
}

support::Result<op::LinkGithubAccessResponse> Github::LinkGithub(const support::Context& ctx,
                                                                 const op::LinkGithubAccessRequest& request,
                                                                 CallOptions options) const {
  // The id must match its row in operations.cpp letter for letter, since the lookup result is
  // dereferenced without a check.
  return Invoke<op::LinkGithubAccessResponse>(sdkConfiguration_, ctx, *FindOperation("linkGithubAccess"),
                                              rf::AnyRef::Of(request), rf::AnyRef(), options);
}

support::Result<op::GithubConfigureTargetResponse> Github::ConfigureTarget(
    const support::Context& ctx, const shared::GithubConfigureTargetRequest& request, CallOptions options) const {
  // The shared record is passed as the whole request. Artifacts::PostTags, by contrast, wraps its
  // shared body together with a namespace in a record of its own.
  return Invoke<op::GithubConfigureTargetResponse>(sdkConfiguration_, ctx, *FindOperation("githubConfigureTarget"),
                                                   rf::AnyRef::Of(request), rf::AnyRef(), options);
}

support::Result<op::GetGithubSetupStateResponse> Github::GetSetup(const support::Context& ctx,
                                                                  const op::GetGithubSetupStateRequest& request,
                                                                  CallOptions options) const {
  // The row's id is getGithubSetupState, not the method's name, and the decoded state goes to
  // GithubSetupStateResponse.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getGithubSetupState"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::GetGithubSetupStateResponse::GithubSetupStateResponse, options);
}

support::Result<op::GetGitHubActionResponse> Github::GetAction(const support::Context& ctx,
                                                               const op::GetGitHubActionRequest& request,
                                                               CallOptions options) const {
  // This id and its types are spelled GitHub with a capital H, unlike the other ids here and the
  // response field GithubGetActionResponse. Keep each spelling as it is.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getGitHubAction"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::GetGitHubActionResponse::GithubGetActionResponse, options);
}

support::Result<op::GithubTriggerActionResponse> Github::TriggerAction(const support::Context& ctx,
                                                                       const shared::GithubTriggerActionRequest& request,
                                                                       CallOptions options) const {
  // Starting an action names no body field. Its state is read with GetAction, which does have one.
  return Invoke<op::GithubTriggerActionResponse>(sdkConfiguration_, ctx, *FindOperation("githubTriggerAction"),
                                                 rf::AnyRef::Of(request), rf::AnyRef(), options);
}

support::Result<op::GithubCheckPublishingPRsResponse> Github::CheckPublishingPRs(
    const support::Context& ctx, const op::GithubCheckPublishingPRsRequest& request, CallOptions options) const {
  // Only reads: the answer goes to GithubPublishingPRResponse, whose name is singular although the
  // operation's is plural.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("githubCheckPublishingPRs"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::GithubCheckPublishingPRsResponse::GithubPublishingPRResponse, options);
}

support::Result<op::GithubCheckPublishingSecretsResponse> Github::CheckPublishingSecrets(
    const support::Context& ctx, const op::GithubCheckPublishingSecretsRequest& request, CallOptions options) const {
  // The field that takes the body is named for the missing secrets, so read the result as what is
  // still to be stored, for which StorePublishingSecrets is the counterpart.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("githubCheckPublishingSecrets"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::GithubCheckPublishingSecretsResponse::GithubMissingPublishingSecretsResponse,
                options);
}

support::Result<op::GithubStorePublishingSecretsResponse> Github::StorePublishingSecrets(
    const support::Context& ctx, const shared::GithubStorePublishingSecretsRequest& request,
    CallOptions options) const {
  // The secrets are in the caller's record, which is only referred to here; this method keeps no
  // copy of its own. No body field is named for the answer.
  return Invoke<op::GithubStorePublishingSecretsResponse>(
      sdkConfiguration_, ctx, *FindOperation("githubStorePublishingSecrets"), rf::AnyRef::Of(request), rf::AnyRef(),
      options);
}

support::Result<op::GithubConfigureCodeSamplesResponse> Github::ConfigureCodeSamples(
    const support::Context& ctx, const shared::GithubConfigureCodeSamplesRequest& request, CallOptions options) const {
  // The field has the same name as its response struct, and the pointer to member means the field.
  // C++ permits this only while the struct declares no constructor of its own, so adding one would
  // break the build.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("githubConfigureCodeSamples"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::GithubConfigureCodeSamplesResponse::GithubConfigureCodeSamplesResponse, options);
}

support::Result<op::GithubConfigureMintlifyRepoResponse> Github::ConfigureMintlifyRepo(
    const support::Context& ctx, const shared::GithubConfigureMintlifyRepoRequest& request,
    CallOptions options) const {
  // Has the same form as ConfigureTarget: a shared record goes in directly, and the response type
  // is given by hand because no field is named.
  return Invoke<op::GithubConfigureMintlifyRepoResponse>(
      sdkConfiguration_, ctx, *FindOperation("githubConfigureMintlifyRepo"), rf::AnyRef::Of(request), rf::AnyRef(),
      options);
}

}  // namespace platform_client
