// Registry records: namespaces, revisions, tags, OCI manifests, preflight access and remote
// sources. Conventions: utils/records.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform-client/pkg/models/shared/enums.h"
#include "platform-client/pkg/utils/records.h"
#include "support/datetime/datetime.h"
#include "support/reflect/reflect.h"

namespace platform_client::shared {

using DateTime = support::datetime::DateTime;

// What a revision holds.
struct RevisionContentsMetadata {
  bool ContainsCodeSamples = false;
  DateTime CreatedAt{};
  std::string Description{};
  std::string Hash{};
  std::string Namespace{};
  std::int64_t NumOverlayActions = 0;
  std::optional<std::vector<std::string>> OperationIds{};
  std::string RevisionDigest{};
  std::optional<std::vector<std::string>> Tags{};
  std::string Title{};
  RevisionContentsMetadataType Type{};
  std::string Version{};
  std::string WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(RevisionContentsMetadata);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(ContainsCodeSamples);
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(Description);
  VANTOREL_GET(Hash);
  VANTOREL_GET(Namespace);
  VANTOREL_GET(NumOverlayActions);
  VANTOREL_GET_LIST(OperationIds);
  VANTOREL_GET(RevisionDigest);
  VANTOREL_GET_LIST(Tags);
  VANTOREL_GET(Title);
  VANTOREL_GET(Type);
  VANTOREL_GET(Version);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(RevisionContentsMetadata);

struct RemoteSourceSubscriptionSettings {
  std::optional<std::vector<std::string>> BaseSpecNamespaces{};
  std::optional<std::vector<std::string>> IgnoredNamespaces{};
  std::string OutputNamespace{};
  std::optional<std::vector<std::string>> OverlayNamespaces{};

  VANTOREL_PLATFORM_RECORD(RemoteSourceSubscriptionSettings);
  VANTOREL_GET_LIST(BaseSpecNamespaces);
  VANTOREL_GET(IgnoredNamespaces);
  VANTOREL_GET(OutputNamespace);
  VANTOREL_GET_LIST(OverlayNamespaces);
};
VANTOREL_DECLARE(RemoteSourceSubscriptionSettings);

// How a composed namespace is fed.
struct CompositeSpecMetadata {
  std::string SubscriptionID{};
  RemoteSourceSubscriptionSettings SubscriptionSettings{};

  VANTOREL_PLATFORM_RECORD(CompositeSpecMetadata);
  VANTOREL_GET(SubscriptionID);
  VANTOREL_GET(SubscriptionSettings);
};
VANTOREL_DECLARE(CompositeSpecMetadata);

// One registry namespace.
struct Namespace {
  std::optional<DateTime> ArchivedAt{};
  std::optional<shared::CompositeSpecMetadata> CompositeSpecMetadata{};
  DateTime CreatedAt{};
  std::string ID{};
  std::optional<RevisionContentsMetadata> LatestRevisionMetadata{};
  std::string Name{};
  std::optional<bool> Public{};
  DateTime UpdatedAt{};

  VANTOREL_PLATFORM_RECORD(Namespace);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(ArchivedAt);
  VANTOREL_GET(CompositeSpecMetadata);
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(ID);
  VANTOREL_GET(LatestRevisionMetadata);
  VANTOREL_GET(Name);
  VANTOREL_GET(Public);
  VANTOREL_GET(UpdatedAt);
};
VANTOREL_DECLARE(Namespace);

// The body of the namespace listing.
struct GetNamespacesResponse {
  std::optional<std::vector<Namespace>> Items{};

  VANTOREL_PLATFORM_RECORD(GetNamespacesResponse);
  VANTOREL_GET_LIST(Items);
};
VANTOREL_DECLARE(GetNamespacesResponse);

// One stored document version of a namespace.
struct Revision {
  std::optional<RevisionContentsMetadata> ContentsMetadata{};
  DateTime CreatedAt{};
  std::string Digest{};
  std::string ID{};
  std::string NamespaceName{};
  std::optional<std::vector<std::string>> Tags{};
  DateTime UpdatedAt{};

  VANTOREL_PLATFORM_RECORD(Revision);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(ContentsMetadata);
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(Digest);
  VANTOREL_GET(ID);
  VANTOREL_GET(NamespaceName);
  VANTOREL_GET_LIST(Tags);
  VANTOREL_GET(UpdatedAt);
};
VANTOREL_DECLARE(Revision);

// One page of a namespace's revisions.
struct GetRevisionsResponse {
  std::optional<std::vector<Revision>> Items{};
  std::string NextPageToken{};

  VANTOREL_PLATFORM_RECORD(GetRevisionsResponse);
  VANTOREL_GET_LIST(Items);
  VANTOREL_GET(NextPageToken);
};
VANTOREL_DECLARE(GetRevisionsResponse);

// A name that points at a revision.
struct Tag {
  std::string ID{};
  std::string Name{};
  std::string NamespaceName{};
  std::string RevisionDigest{};

  VANTOREL_PLATFORM_RECORD(Tag);
  VANTOREL_GET(ID);
  VANTOREL_GET(Name);
  VANTOREL_GET(NamespaceName);
  VANTOREL_GET(RevisionDigest);
};
VANTOREL_DECLARE(Tag);

// The tags of a namespace.
struct GetTagsResponse {
  std::optional<std::vector<Tag>> Items{};

  VANTOREL_PLATFORM_RECORD(GetTagsResponse);
  VANTOREL_GET_LIST(Items);
};
VANTOREL_DECLARE(GetTagsResponse);

// The body that puts tags on a revision.
struct AddTags {
  std::string RevisionDigest{};
  std::optional<std::vector<std::string>> Tags{};

  VANTOREL_PLATFORM_RECORD(AddTags);
  VANTOREL_GET(RevisionDigest);
  VANTOREL_GET_LIST(Tags);
};
VANTOREL_DECLARE(AddTags);

// The pre-defined annotation keys of an OCI image.
struct Annotations {
  std::optional<std::string> OrgOpencontainersImageAuthors{};
  std::optional<std::string> OrgOpencontainersImageCreated{};
  std::optional<std::string> OrgOpencontainersImageDescription{};
  std::optional<std::string> OrgOpencontainersImageDocumentation{};
  std::optional<std::string> OrgOpencontainersImageLicenses{};
  std::optional<std::string> OrgOpencontainersImageRefName{};
  std::optional<std::string> OrgOpencontainersImageRevision{};
  std::optional<std::string> OrgOpencontainersImageSource{};
  std::optional<std::string> OrgOpencontainersImageTitle{};
  std::optional<std::string> OrgOpencontainersImageURL{};
  std::optional<std::string> OrgOpencontainersImageVendor{};
  std::optional<std::string> OrgOpencontainersImageVersion{};

  VANTOREL_PLATFORM_RECORD(Annotations);
  VANTOREL_GET(OrgOpencontainersImageAuthors);
  VANTOREL_GET(OrgOpencontainersImageCreated);
  VANTOREL_GET(OrgOpencontainersImageDescription);
  VANTOREL_GET(OrgOpencontainersImageDocumentation);
  VANTOREL_GET(OrgOpencontainersImageLicenses);
  VANTOREL_GET(OrgOpencontainersImageRefName);
  VANTOREL_GET(OrgOpencontainersImageRevision);
  VANTOREL_GET(OrgOpencontainersImageSource);
  VANTOREL_GET(OrgOpencontainersImageTitle);
  VANTOREL_GET(OrgOpencontainersImageURL);
  VANTOREL_GET(OrgOpencontainersImageVendor);
  VANTOREL_GET(OrgOpencontainersImageVersion);
};
VANTOREL_DECLARE(Annotations);

// An OCI content descriptor of one layer.
struct V2Descriptor {
  std::optional<shared::Annotations> Annotations{};
  std::optional<std::string> Digest{};
  std::optional<std::string> MediaType{};
  std::optional<std::int64_t> Size{};

  VANTOREL_PLATFORM_RECORD(V2Descriptor);
  VANTOREL_GET(Annotations);
  VANTOREL_GET(Digest);
  VANTOREL_GET(MediaType);
  VANTOREL_GET(Size);
};
VANTOREL_DECLARE(V2Descriptor);

// An OCI image manifest as the registry read returns it.
struct Manifest {
  std::optional<shared::Annotations> Annotations{};
  std::optional<std::string> ArtifactType{};
  std::optional<std::vector<V2Descriptor>> Layers{};
  std::optional<std::string> MediaType{};
  std::optional<std::int64_t> SchemaVersion{};

  VANTOREL_PLATFORM_RECORD(Manifest);
  VANTOREL_GET(Annotations);
  VANTOREL_GET(ArtifactType);
  VANTOREL_GET(Layers);
  VANTOREL_GET(MediaType);
  VANTOREL_GET(SchemaVersion);
};
VANTOREL_DECLARE(Manifest);

// The body of the access request for one namespace.
struct PreflightRequest {
  std::string NamespaceName{};

  VANTOREL_PLATFORM_RECORD(PreflightRequest);
  VANTOREL_GET(NamespaceName);
};
VANTOREL_DECLARE(PreflightRequest);

// Its answer.
struct PreflightToken {
  std::optional<std::string> AuthToken{};

  VANTOREL_PLATFORM_RECORD(PreflightToken);
  VANTOREL_GET(AuthToken);
};
VANTOREL_DECLARE(PreflightToken);

// One registry document of a remote source.
struct RemoteDocument {
  std::string RegistryURL{};

  VANTOREL_PLATFORM_RECORD(RemoteDocument);
  VANTOREL_GET(RegistryURL);
};
VANTOREL_DECLARE(RemoteDocument);

// A composition of registry documents into one output namespace.
struct RemoteSource {
  std::optional<std::vector<RemoteDocument>> Inputs{};
  RemoteDocument Output{};
  // Left out of the JSON when empty.
  std::vector<RemoteDocument> Overlays{};

  VANTOREL_PLATFORM_RECORD(RemoteSource);
  VANTOREL_GET_LIST(Inputs);
  VANTOREL_GET(Output);
  VANTOREL_GET(Overlays);
};
VANTOREL_DECLARE(RemoteSource);

}  // namespace platform_client::shared
