#include "platform-client/pkg/models/operations/registry.h"

namespace platform_client::operations {

VANTOREL_RECORD(GetBlobRequest, "operations.GetBlobRequest",
                VANTOREL_FIELD(Digest, "pathParam:\"style=simple,explode=false,name=digest\""),
                VANTOREL_FIELD(NamespaceName, "pathParam:\"style=simple,explode=false,name=namespace_name\""),
                VANTOREL_FIELD(OrganizationSlug, "pathParam:\"style=simple,explode=false,name=organization_slug\""),
                VANTOREL_FIELD(WorkspaceSlug, "pathParam:\"style=simple,explode=false,name=workspace_slug\""));

VANTOREL_RECORD(GetManifestRequest, "operations.GetManifestRequest",
                VANTOREL_FIELD(NamespaceName, "pathParam:\"style=simple,explode=false,name=namespace_name\""),
                VANTOREL_FIELD(OrganizationSlug, "pathParam:\"style=simple,explode=false,name=organization_slug\""),
                VANTOREL_FIELD(RevisionReference, "pathParam:\"style=simple,explode=false,name=revision_reference\""),
                VANTOREL_FIELD(WorkspaceSlug, "pathParam:\"style=simple,explode=false,name=workspace_slug\""));

VANTOREL_RECORD(GetRevisionsRequest, "operations.GetRevisionsRequest",
                VANTOREL_FIELD(NamespaceName, "pathParam:\"style=simple,explode=false,name=namespace_name\""),
                VANTOREL_FIELD(NextPageToken, "queryParam:\"style=form,explode=true,name=next_page_token\""));

VANTOREL_RECORD(GetTagsRequest, "operations.GetTagsRequest",
                VANTOREL_FIELD(NamespaceName, "pathParam:\"style=simple,explode=false,name=namespace_name\""));

VANTOREL_RECORD(ListRemoteSourcesRequest, "operations.ListRemoteSourcesRequest",
                VANTOREL_FIELD(NamespaceName, "queryParam:\"style=form,explode=true,name=namespace_name\""));

VANTOREL_RECORD(PostTagsRequest, "operations.PostTagsRequest",
                VANTOREL_FIELD(AddTags, "request:\"mediaType=application/json\""),
                VANTOREL_FIELD(NamespaceName, "pathParam:\"style=simple,explode=false,name=namespace_name\""));

VANTOREL_RECORD(ArchiveNamespaceRequestBody, "operations.ArchiveNamespaceRequestBody",
                VANTOREL_FIELD(Archived, "default:\"true\" json:\"archived\""));

VANTOREL_RECORD(ArchiveNamespaceRequest, "operations.ArchiveNamespaceRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=application/json\""),
                VANTOREL_FIELD(NamespaceName, "pathParam:\"style=simple,explode=false,name=namespace_name\""));

VANTOREL_RECORD(SetVisibilityRequestBody, "operations.SetVisibilityRequestBody",
                VANTOREL_FIELD(Public, "json:\"public\""));

VANTOREL_RECORD(SetVisibilityRequest, "operations.SetVisibilityRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=application/json\""),
                VANTOREL_FIELD(NamespaceName, "pathParam:\"style=simple,explode=false,name=namespace_name\""));

VANTOREL_RECORD(ReportSignedURLRequest, "operations.ReportSignedURLRequest",
                VANTOREL_FIELD(DocumentChecksum, "pathParam:\"style=simple,explode=false,name=documentChecksum\""));

VANTOREL_RECORD(UploadReportRequestBody, "operations.UploadReportRequestBody",
                VANTOREL_FIELD(Data, "multipartForm:\"name=data,json\""),
                VANTOREL_FIELD(File, "multipartForm:\"file,name=file\""));

VANTOREL_RECORD(CreateSchemaStoreItemRequestBody, "operations.CreateSchemaStoreItemRequestBody",
                VANTOREL_FIELD(Format, "json:\"format\""),
                VANTOREL_FIELD(PackageName, "json:\"packageName\""),
                VANTOREL_FIELD(SDKClassname, "json:\"sdkClassname\""),
                VANTOREL_FIELD(Spec, "json:\"spec\""));

VANTOREL_RECORD(GetSchemaStoreItemRequestBody, "operations.GetSchemaStoreItemRequestBody",
                VANTOREL_FIELD(ID, "json:\"id,omitempty\""));

VANTOREL_RECORD(URLBody, "operations.URLBody",
                VANTOREL_FIELD(URL, "json:\"url\""));

VANTOREL_RECORD(SubscriptionNamespaceRequest, "operations.SubscriptionNamespaceRequest",
                VANTOREL_FIELD(NamespaceName, "pathParam:\"style=simple,explode=false,name=namespaceName\""),
                VANTOREL_FIELD(SubscriptionID, "pathParam:\"style=simple,explode=false,name=subscriptionID\""));

}  // namespace platform_client::operations
