// The operations of the `CodeSamples` group (rows in operations.cpp). None has a globals record.
#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

support::Result<op::GenerateCodeSamplePreviewResponse> CodeSamples::GenerateCodeSamplePreview(
    const support::Context& ctx, const shared::CodeSampleSchemaInput& request, CallOptions options) const {
  // The schema input is itself the request record, so nothing is wrapped, and the answer goes to
  // UsageSnippets.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("generateCodeSamplePreview"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::GenerateCodeSamplePreviewResponse::UsageSnippets, options);
}

support::Result<op::GenerateCodeSamplePreviewAsyncResponse> CodeSamples::GenerateCodeSamplePreviewAsync(
    const support::Context& ctx, const shared::CodeSampleSchemaInput& request, CallOptions options) const {
  // Takes the same input as the direct preview, but the answer goes to Object. The finished
  // samples come from GetCodeSamplePreviewAsync.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("generateCodeSamplePreviewAsync"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::GenerateCodeSamplePreviewAsyncResponse::Object, options);
}

support::Result<op::GetCodeSamplePreviewAsyncResponse> CodeSamples::GetCodeSamplePreviewAsync(
    const support::Context& ctx, const op::GetCodeSamplePreviewAsyncRequest& request, CallOptions options) const {
  // Declared response 0 is the 202 of a job at work; the others carry the finished samples.
  return InvokeEach<op::GetCodeSamplePreviewAsyncResponse>(
      sdkConfiguration_, ctx, *FindOperation("getCodeSamplePreviewAsync"), rf::AnyRef::Of(request), rf::AnyRef(),
      [](op::GetCodeSamplePreviewAsyncResponse& r, std::size_t i) {
        // Index 0 fills Object, while 1 or higher fills UsageSnippets. The choice rests on the
        // order of the declared responses, so moving the 202 in the operation's row would decode
        // bodies into the wrong field. A caller can tell the two cases apart by which field was
        // filled.
        return i == 0 ? rf::AnyRef::Of(r.Object) : rf::AnyRef::Of(r.UsageSnippets);
      },
      options);
}

support::Result<op::GetCodeSamplesResponse> CodeSamples::Get(const support::Context& ctx,
                                                             const op::GetCodeSamplesRequest& request,
                                                             CallOptions options) const {
  // The method is just Get, but its row is found under getCodeSamples.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getCodeSamples"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::GetCodeSamplesResponse::UsageSnippets, options);
}

}  // namespace platform_client
