// Records of the registry, report, schema-store, short-link and subscription operations.
// Conventions: utils/records.h and operations/common.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform-client/pkg/models/operations/common.h"
#include "platform-client/pkg/models/operations/enums.h"
#include "platform-client/pkg/models/shared/registry.h"
#include "platform-client/pkg/models/shared/service.h"
#include "platform-client/pkg/utils/records.h"
#include "support/datetime/datetime.h"
#include "support/reflect/reflect.h"

namespace platform_client::operations {

using DateTime = support::datetime::DateTime;

struct GetBlobRequest {
  std::string Digest{};
  std::string NamespaceName{};
  std::string OrganizationSlug{};
  std::string WorkspaceSlug{};

  VANTOREL_PLATFORM_RECORD(GetBlobRequest);
  VANTOREL_GET(Digest);
  VANTOREL_GET(NamespaceName);
  VANTOREL_GET(OrganizationSlug);
  VANTOREL_GET(WorkspaceSlug);
};
VANTOREL_DECLARE(GetBlobRequest);

struct GetManifestRequest {
  std::string NamespaceName{};
  std::string OrganizationSlug{};
  std::string RevisionReference{};
  std::string WorkspaceSlug{};

  VANTOREL_PLATFORM_RECORD(GetManifestRequest);
  VANTOREL_GET(NamespaceName);
  VANTOREL_GET(OrganizationSlug);
  VANTOREL_GET(RevisionReference);
  VANTOREL_GET(WorkspaceSlug);
};
VANTOREL_DECLARE(GetManifestRequest);

struct GetRevisionsRequest {
  std::string NamespaceName{};
  std::optional<std::string> NextPageToken{};

  VANTOREL_PLATFORM_RECORD(GetRevisionsRequest);
  VANTOREL_GET(NamespaceName);
  VANTOREL_GET(NextPageToken);
};
VANTOREL_DECLARE(GetRevisionsRequest);

struct GetTagsRequest {
  std::string NamespaceName{};

  VANTOREL_PLATFORM_RECORD(GetTagsRequest);
  VANTOREL_GET(NamespaceName);
};
VANTOREL_DECLARE(GetTagsRequest);

struct ListRemoteSourcesRequest {
  std::string NamespaceName{};

  VANTOREL_PLATFORM_RECORD(ListRemoteSourcesRequest);
  VANTOREL_GET(NamespaceName);
};
VANTOREL_DECLARE(ListRemoteSourcesRequest);

struct PostTagsRequest {
  std::optional<shared::AddTags> AddTags{};
  std::string NamespaceName{};

  VANTOREL_PLATFORM_RECORD(PostTagsRequest);
  VANTOREL_GET(AddTags);
  VANTOREL_GET(NamespaceName);
};
VANTOREL_DECLARE(PostTagsRequest);

// The archive flag: absent, it is written and read as true.
struct ArchiveNamespaceRequestBody {
  std::optional<bool> Archived{};

  VANTOREL_PLATFORM_RECORD(ArchiveNamespaceRequestBody);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(Archived);
};
VANTOREL_DECLARE(ArchiveNamespaceRequestBody);

struct ArchiveNamespaceRequest {
  std::optional<ArchiveNamespaceRequestBody> RequestBody{};
  std::string NamespaceName{};

  VANTOREL_PLATFORM_RECORD(ArchiveNamespaceRequest);
  VANTOREL_GET(RequestBody);
  VANTOREL_GET(NamespaceName);
};
VANTOREL_DECLARE(ArchiveNamespaceRequest);

struct SetVisibilityRequestBody {
  bool Public = false;

  VANTOREL_PLATFORM_RECORD(SetVisibilityRequestBody);
  VANTOREL_GET(Public);
};
VANTOREL_DECLARE(SetVisibilityRequestBody);

struct SetVisibilityRequest {
  std::optional<SetVisibilityRequestBody> RequestBody{};
  std::string NamespaceName{};

  VANTOREL_PLATFORM_RECORD(SetVisibilityRequest);
  VANTOREL_GET(RequestBody);
  VANTOREL_GET(NamespaceName);
};
VANTOREL_DECLARE(SetVisibilityRequest);

// The document a report belongs to.
struct ReportSignedURLRequest {
  std::string DocumentChecksum{};

  VANTOREL_PLATFORM_RECORD(ReportSignedURLRequest);
  VANTOREL_GET(DocumentChecksum);
};
VANTOREL_DECLARE(ReportSignedURLRequest);
using GetChangesReportSignedURLRequest = ReportSignedURLRequest;
using GetLintingReportSignedURLRequest = ReportSignedURLRequest;

// The report file of an upload: the shape of the shared code-sample file.
using File = shared::SchemaFile;

// Sent as multipart/form-data.
struct UploadReportRequestBody {
  shared::Report Data{};
  operations::File File{};

  VANTOREL_PLATFORM_RECORD(UploadReportRequestBody);
  VANTOREL_GET(Data);
  VANTOREL_GET(File);
};
VANTOREL_DECLARE(UploadReportRequestBody);

struct CreateSchemaStoreItemRequestBody {
  operations::Format Format{};
  std::string PackageName{};
  std::string SDKClassname{};
  std::string Spec{};

  VANTOREL_PLATFORM_RECORD(CreateSchemaStoreItemRequestBody);
  VANTOREL_GET(Format);
  VANTOREL_GET(PackageName);
  VANTOREL_GET(SDKClassname);
  VANTOREL_GET(Spec);
};
VANTOREL_DECLARE(CreateSchemaStoreItemRequestBody);

struct GetSchemaStoreItemRequestBody {
  std::optional<std::string> ID{};

  VANTOREL_PLATFORM_RECORD(GetSchemaStoreItemRequestBody);
  VANTOREL_GET(ID);
};
VANTOREL_DECLARE(GetSchemaStoreItemRequestBody);

// One address: the body of a short-link request, a signed report address, an uploaded report.
struct URLBody {
  std::string URL{};

  VANTOREL_PLATFORM_RECORD(URLBody);
  VANTOREL_GET(URL);
};
VANTOREL_DECLARE(URLBody);
using CreateRequestBody = URLBody;
using GetChangesReportSignedURLSignedAccess = URLBody;
using GetLintingReportSignedURLSignedAccess = URLBody;
using UploadReportUploadedReport = URLBody;

// A namespace of a subscription.
struct SubscriptionNamespaceRequest {
  std::string NamespaceName{};
  std::string SubscriptionID{};

  VANTOREL_PLATFORM_RECORD(SubscriptionNamespaceRequest);
  VANTOREL_GET(NamespaceName);
  VANTOREL_GET(SubscriptionID);
};
VANTOREL_DECLARE(SubscriptionNamespaceRequest);
using ActivateSubscriptionNamespaceRequest = SubscriptionNamespaceRequest;
using IgnoreSubscriptionNamespaceRequest = SubscriptionNamespaceRequest;

// ---- responses ----

using CreateRemoteSourceResponse = Response;
// The blob as a stream, unread: the caller reads and closes it.
VANTOREL_PLATFORM_RESPONSE(GetBlobResponse, std::shared_ptr<support::http::BodyReader>, Blob);
VANTOREL_PLATFORM_RESPONSE(GetManifestResponse, std::optional<shared::Manifest>, Manifest);
VANTOREL_PLATFORM_RESPONSE(GetNamespacesResponse, std::optional<shared::GetNamespacesResponse>, GetNamespacesResponse);
VANTOREL_PLATFORM_RESPONSE(GetRevisionsResponse, std::optional<shared::GetRevisionsResponse>, GetRevisionsResponse);
VANTOREL_PLATFORM_RESPONSE(GetTagsResponse, std::optional<shared::GetTagsResponse>, GetTagsResponse);
VANTOREL_PLATFORM_RESPONSE(ListRemoteSourcesResponse, std::optional<shared::RemoteSource>, RemoteSource);
using PostTagsResponse = Response;
VANTOREL_PLATFORM_RESPONSE(PreflightResponse, std::optional<shared::PreflightToken>, PreflightToken);
using ArchiveNamespaceResponse = Response;
using SetVisibilityResponse = Response;
VANTOREL_PLATFORM_RESPONSE(SignedAccessResponse, std::optional<URLBody>, SignedAccess);
using GetChangesReportSignedURLResponse = SignedAccessResponse;
using GetLintingReportSignedURLResponse = SignedAccessResponse;
VANTOREL_PLATFORM_RESPONSE(UploadReportResponse, std::optional<UploadReportUploadedReport>, UploadedReport);
VANTOREL_PLATFORM_RESPONSE(SchemaStoreItemResponse, std::optional<shared::SchemaStoreItem>, SchemaStoreItem);
using CreateSchemaStoreItemResponse = SchemaStoreItemResponse;
using GetSchemaStoreItemResponse = SchemaStoreItemResponse;
VANTOREL_PLATFORM_RESPONSE(CreateResponse, std::optional<shared::ShortURL>, ShortURL);
using ActivateSubscriptionNamespaceResponse = Response;
using IgnoreSubscriptionNamespaceResponse = Response;

}  // namespace platform_client::operations
