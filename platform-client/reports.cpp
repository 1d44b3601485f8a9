// The operations of the `Reports` group (rows in operations.cpp).
#include <utility>

#include "platform-client/vantorel.h"

namespace platform_client {

namespace rf = support::reflect;
namespace op = operations;

// Sends the form and decodes the answer into UploadedReport. The empty second AnyRef stands for
// the globals, which this call does not have.
support::Result<op::UploadReportResponse> Reports::UploadReport(const support::Context& ctx,
                                                               const op::UploadReportRequestBody& request,
                                                               CallOptions options) const {
  // The id must match a row of the operation table exactly, since the result of the lookup is
  // dereferenced at once.
  return Invoke(sdkConfiguration_, ctx, *FindOperation("uploadReport"), rf::AnyRef::Of(request), rf::AnyRef(),
                &op::UploadReportResponse::UploadedReport, options);
}

// The checksum fills a path parameter, so "a/b" is requested as /v1/reports/changes/a%2Fb.
support::Result<op::GetChangesReportSignedURLResponse> Reports::GetChangesReportSignedURL(
    const support::Context& ctx, std::string documentChecksum, CallOptions options) const {
  // Invoke gets a reference to this local record, which lives until the call has returned.
  op::GetChangesReportSignedURLRequest request{.DocumentChecksum = std::move(documentChecksum)};
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getChangesReportSignedUrl"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::GetChangesReportSignedURLResponse::SignedAccess, options);
}

// Works like the changes report, but with its own table row and request type.
support::Result<op::GetLintingReportSignedURLResponse> Reports::GetLintingReportSignedURL(
    const support::Context& ctx, std::string documentChecksum, CallOptions options) const {
  op::GetLintingReportSignedURLRequest request{.DocumentChecksum = std::move(documentChecksum)};
  return Invoke(sdkConfiguration_, ctx, *FindOperation("getLintingReportSignedUrl"), rf::AnyRef::Of(request),
                rf::AnyRef(), &op::GetLintingReportSignedURLResponse::SignedAccess, options);
}

}  // namespace platform_client
