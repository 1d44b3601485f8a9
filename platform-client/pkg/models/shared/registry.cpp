#include "platform-client/pkg/models/shared/registry.h"

namespace platform_client::shared {

VANTOREL_RECORD(RevisionContentsMetadata, "shared.RevisionContentsMetadata",
                VANTOREL_FIELD(ContainsCodeSamples, "json:\"contains_code_samples\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(Description, "json:\"description\""),
                VANTOREL_FIELD(Hash, "json:\"hash\""),
                VANTOREL_FIELD(Namespace, "json:\"namespace\""),
                VANTOREL_FIELD(NumOverlayActions, "json:\"num_overlay_actions\""),
                VANTOREL_FIELD(OperationIds, "json:\"operation_ids\""),
                VANTOREL_FIELD(RevisionDigest, "json:\"revision_digest\""),
                VANTOREL_FIELD(Tags, "json:\"tags\""),
                VANTOREL_FIELD(Title, "json:\"title\""),
                VANTOREL_FIELD(Type, "json:\"type\""),
                VANTOREL_FIELD(Version, "json:\"version\""),
                VANTOREL_FIELD(WorkspaceID, "json:\"workspace_id\""));

VANTOREL_RECORD(RemoteSourceSubscriptionSettings, "shared.RemoteSourceSubscriptionSettings",
                VANTOREL_FIELD(BaseSpecNamespaces, "json:\"base_spec_namespaces\""),
                VANTOREL_FIELD(IgnoredNamespaces, "json:\"ignored_namespaces,omitempty\""),
                VANTOREL_FIELD(OutputNamespace, "json:\"output_namespace\""),
                VANTOREL_FIELD(OverlayNamespaces, "json:\"overlay_namespaces\""));

VANTOREL_RECORD(CompositeSpecMetadata, "shared.CompositeSpecMetadata",
                VANTOREL_FIELD(SubscriptionID, "json:\"subscription_id\""),
                VANTOREL_FIELD(SubscriptionSettings, "json:\"subscription_settings\""));

VANTOREL_RECORD(Namespace, "shared.Namespace",
                VANTOREL_FIELD(ArchivedAt, "json:\"archived_at,omitempty\""),
                VANTOREL_FIELD(CompositeSpecMetadata, "json:\"composite_spec_metadata,omitempty\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(LatestRevisionMetadata, "json:\"latest_revision_metadata,omitempty\""),
                VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Public, "json:\"public,omitempty\""),
                VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));

VANTOREL_RECORD(GetNamespacesResponse, "shared.GetNamespacesResponse",
                VANTOREL_FIELD(Items, "json:\"items\""));

VANTOREL_RECORD(Revision, "shared.Revision",
                VANTOREL_FIELD(ContentsMetadata, "json:\"contents_metadata,omitempty\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(Digest, "json:\"digest\""),
                VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(NamespaceName, "json:\"namespace_name\""),
                VANTOREL_FIELD(Tags, "json:\"tags\""),
                VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));

VANTOREL_RECORD(GetRevisionsResponse, "shared.GetRevisionsResponse",
                VANTOREL_FIELD(Items, "json:\"items\""),
                VANTOREL_FIELD(NextPageToken, "json:\"next_page_token\""));

VANTOREL_RECORD(Tag, "shared.Tag",
                VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(NamespaceName, "json:\"namespace_name\""),
                VANTOREL_FIELD(RevisionDigest, "json:\"revision_digest\""));

VANTOREL_RECORD(GetTagsResponse, "shared.GetTagsResponse",
                VANTOREL_FIELD(Items, "json:\"items\""));

VANTOREL_RECORD(AddTags, "shared.AddTags",
                VANTOREL_FIELD(RevisionDigest, "json:\"revision_digest\""),
                VANTOREL_FIELD(Tags, "json:\"tags\""));

VANTOREL_RECORD(Annotations, "shared.Annotations",
                VANTOREL_FIELD(OrgOpencontainersImageAuthors, "json:\"org.opencontainers.image.authors,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageCreated, "json:\"org.opencontainers.image.created,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageDescription, "json:\"org.opencontainers.image.description,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageDocumentation, "json:\"org.opencontainers.image.documentation,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageLicenses, "json:\"org.opencontainers.image.licenses,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageRefName, "json:\"org.opencontainers.image.ref.name,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageRevision, "json:\"org.opencontainers.image.revision,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageSource, "json:\"org.opencontainers.image.source,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageTitle, "json:\"org.opencontainers.image.title,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageURL, "json:\"org.opencontainers.image.url,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageVendor, "json:\"org.opencontainers.image.vendor,omitempty\""),
                VANTOREL_FIELD(OrgOpencontainersImageVersion, "json:\"org.opencontainers.image.version,omitempty\""));

VANTOREL_RECORD(V2Descriptor, "shared.V2Descriptor",
                VANTOREL_FIELD(Annotations, "json:\"annotations,omitempty\""),
                VANTOREL_FIELD(Digest, "json:\"digest,omitempty\""),
                VANTOREL_FIELD(MediaType, "json:\"mediaType,omitempty\""),
                VANTOREL_FIELD(Size, "json:\"size,omitempty\""));

VANTOREL_RECORD(Manifest, "shared.Manifest",
                VANTOREL_FIELD(Annotations, "json:\"annotations,omitempty\""),
                VANTOREL_FIELD(ArtifactType, "json:\"artifactType,omitempty\""),
                VANTOREL_FIELD(Layers, "json:\"layers,omitempty\""),
                VANTOREL_FIELD(MediaType, "json:\"mediaType,omitempty\""),
                VANTOREL_FIELD(SchemaVersion, "json:\"schemaVersion,omitempty\""));

VANTOREL_RECORD(PreflightRequest, "shared.PreflightRequest",
                VANTOREL_FIELD(NamespaceName, "json:\"namespace_name\""));

VANTOREL_RECORD(PreflightToken, "shared.PreflightToken",
                VANTOREL_FIELD(AuthToken, "json:\"auth_token,omitempty\""));

VANTOREL_RECORD(RemoteDocument, "shared.RemoteDocument",
                VANTOREL_FIELD(RegistryURL, "json:\"registry_url\""));

VANTOREL_RECORD(RemoteSource, "shared.RemoteSource",
                VANTOREL_FIELD(Inputs, "json:\"inputs\""),
                VANTOREL_FIELD(Output, "json:\"output\""),
                VANTOREL_FIELD(Overlays, "json:\"overlays,omitempty\""));

}  // namespace platform_client::shared
