// Code-sample, suggestion, report, schema-store, short-link and target records. Conventions:
// utils/records.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform-client/pkg/models/shared/cli_event.h"
#include "platform-client/pkg/models/shared/enums.h"
#include "platform-client/pkg/utils/records.h"
#include "support/datetime/datetime.h"
#include "support/reflect/reflect.h"

namespace platform_client::shared {

using DateTime = support::datetime::DateTime;

// The file of a form part: its bytes (a byte list, text or a `types::Stream`) and its name.
struct SchemaFile {
  // One member has to carry several kinds of content, so its type is dynamic; code that reads it
  // must find out which kind it holds before using it.
  support::reflect::AnyValue Content{};
  std::string FileName{};

  VANTOREL_PLATFORM_RECORD(SchemaFile);
  VANTOREL_GET(Content);
  VANTOREL_GET(FileName);
};
VANTOREL_DECLARE(SchemaFile);

// A code-sample preview request, sent as multipart/form-data.
struct CodeSampleSchemaInput {
  std::string Language{};
  // No value and an empty vector are distinct states here. To drop the list, reset the optional
  // rather than clearing the vector inside it.
  std::optional<std::vector<std::string>> OperationIds{};
  std::optional<std::string> PackageName{};
  // The type is written with its namespace because the member takes the type's own name. A bare
  // `SchemaFile` would change its meaning inside the struct, which the language does not allow.
  shared::SchemaFile SchemaFile{};
  std::optional<std::string> SDKClassName{};

  VANTOREL_PLATFORM_RECORD(CodeSampleSchemaInput);
  VANTOREL_GET(Language);
  // An optional vector behind the plain macro, like Diagnostics in SuggestOptsOld. The other
  // optional vectors in this header use VANTOREL_GET_LIST, so look at the member's own line before
  // copying one.
  VANTOREL_GET(OperationIds);
  VANTOREL_GET(PackageName);
  VANTOREL_GET(SchemaFile);
  VANTOREL_GET(SDKClassName);
};
VANTOREL_DECLARE(CodeSampleSchemaInput);

// One produced sample; `Method` holds the JSON value as received.
struct UsageSnippet {
  std::string Code{};
  std::string Language{};
  // Unlike the Method of OASOperation, which is a string, this needs a check of the held type
  // before it can be compared with a method name.
  support::reflect::AnyValue Method{};
  std::string OperationID{};
  std::string Path{};

  VANTOREL_PLATFORM_RECORD(UsageSnippet);
  VANTOREL_GET(Code);
  VANTOREL_GET(Language);
  VANTOREL_GET(Method);
  VANTOREL_GET(OperationID);
  VANTOREL_GET(Path);
};
VANTOREL_DECLARE(UsageSnippet);

// The samples produced.
struct UsageSnippets {
  // No value means that there is no list at all, an empty vector that there is a list without
  // samples.
  std::optional<std::vector<UsageSnippet>> Snippets{};

  VANTOREL_PLATFORM_RECORD(UsageSnippets);
  VANTOREL_GET_LIST(Snippets);
};
VANTOREL_DECLARE(UsageSnippets);

// One finding handed to the suggestion service.
struct Diagnostic {
  std::optional<std::string> HelpMessage{};
  std::string Message{};
  // A list of strings, whereas the Path of UsageSnippet and of OASOperation is one single string.
  std::optional<std::vector<std::string>> Path{};
  std::string Type{};

  VANTOREL_PLATFORM_RECORD(Diagnostic);
  VANTOREL_GET(HelpMessage);
  VANTOREL_GET(Message);
  VANTOREL_GET_LIST(Path);
  VANTOREL_GET(Type);
};
VANTOREL_DECLARE(Diagnostic);

// Stands before OASInfo because that struct holds a License by value and needs the complete type.
struct License {
  std::optional<std::string> Identifier{};

  VANTOREL_PLATFORM_RECORD(License);
  VANTOREL_GET(Identifier);
};
VANTOREL_DECLARE(License);

struct OASInfo {
  std::string Description{};
  // Not optional, so an OASInfo contains a License object even when nothing is known about the
  // licence; the missing information shows as an Identifier without a value.
  shared::License License{};
  std::string Summary{};
  std::string Title{};
  std::string Version{};

  VANTOREL_PLATFORM_RECORD(OASInfo);
  VANTOREL_GET(Description);
  VANTOREL_GET(License);
  VANTOREL_GET(Summary);
  VANTOREL_GET(Title);
  VANTOREL_GET(Version);
};
VANTOREL_DECLARE(OASInfo);

struct OASOperation {
  std::string Description{};
  // No value means no override. A plain string could not tell that from an override set to empty
  // text, and the same holds for MethodNameOverride.
  std::optional<std::string> GroupOverride{};
  std::string Method{};
  std::optional<std::string> MethodNameOverride{};
  std::string OperationID{};
  std::string Path{};
  std::optional<std::vector<std::string>> Tags{};

  VANTOREL_PLATFORM_RECORD(OASOperation);
  VANTOREL_GET(Description);
  VANTOREL_GET(GroupOverride);
  VANTOREL_GET(Method);
  VANTOREL_GET(MethodNameOverride);
  VANTOREL_GET(OperationID);
  VANTOREL_GET(Path);
  VANTOREL_GET_LIST(Tags);
};
VANTOREL_DECLARE(OASOperation);

// A summary of an API document.
struct OASSummary {
  OASInfo Info{};
  std::optional<std::vector<OASOperation>> Operations{};

  VANTOREL_PLATFORM_RECORD(OASSummary);
  VANTOREL_GET(Info);
  VANTOREL_GET_LIST(Operations);
};
VANTOREL_DECLARE(OASSummary);

// Carries the document summary together with the findings, whereas SuggestOptsOld has only the
// findings and the suggestion type.
struct SuggestRequestBody {
  std::optional<std::vector<Diagnostic>> Diagnostics{};
  OASSummary OasSummary{};
  // The type named here is not the one SuggestOptsOld uses, so a new kind of suggestion has to be
  // considered in both places.
  SuggestRequestBodySuggestionType SuggestionType{};

  VANTOREL_PLATFORM_RECORD(SuggestRequestBody);
  VANTOREL_GET_LIST(Diagnostics);
  VANTOREL_GET(OasSummary);
  VANTOREL_GET(SuggestionType);
};
VANTOREL_DECLARE(SuggestRequestBody);

// The options part of the multipart suggestion request.
struct SuggestOptsOld {
  std::optional<std::vector<Diagnostic>> Diagnostics{};
  // Qualified because the member and its type share a name; the same pattern recurs below for Type
  // and Format.
  shared::SuggestionType SuggestionType{};

  VANTOREL_PLATFORM_RECORD(SuggestOptsOld);
  VANTOREL_GET(Diagnostics);
  VANTOREL_GET(SuggestionType);
};
VANTOREL_DECLARE(SuggestOptsOld);

struct SuggestItemsRequestBody {
  std::optional<std::vector<std::string>> Items{};
  // Has no absent state: a prompt that was not set is the empty string, while Items can be missing
  // altogether.
  std::string Prompt{};

  VANTOREL_PLATFORM_RECORD(SuggestItemsRequestBody);
  VANTOREL_GET_LIST(Items);
  VANTOREL_GET(Prompt);
};
VANTOREL_DECLARE(SuggestItemsRequestBody);

// The description part of a report upload.
struct Report {
  // Optional, so a report without a type stays distinct from one that holds the type's default
  // value.
  std::optional<shared::Type> Type{};

  VANTOREL_PLATFORM_RECORD(Report);
  VANTOREL_GET(Type);
};
VANTOREL_DECLARE(Report);

struct SchemaStoreItem {
  DateTime CreatedAt{};
  shared::Format Format{};
  std::string ID{};
  std::string PackageName{};
  // Spelled with a small n, while CodeSampleSchemaInput has SDKClassName; a search for one
  // spelling misses the other.
  std::string SDKClassname{};
  std::string Spec{};

  VANTOREL_PLATFORM_RECORD(SchemaStoreItem);
  // In this header the hooks stand on exactly the two records that have date-time members of their
  // own, this one and TargetSDK. Consider them when a DateTime is added to another record.
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(CreatedAt);
  VANTOREL_GET(Format);
  VANTOREL_GET(ID);
  VANTOREL_GET(PackageName);
  VANTOREL_GET(SDKClassname);
  VANTOREL_GET(Spec);
};
VANTOREL_DECLARE(SchemaStoreItem);

// One member has the same name as the struct. C++ permits that only while the struct has no
// user-declared constructor, so adding one here breaks the build.
struct ShortURL {
  std::string FullURL{};
  std::string ShortURL{};

  // Inside the struct the bare name ShortURL means the string member, so the type has to be
  // reached through its namespace.
  VANTOREL_PLATFORM_RECORD(shared::ShortURL);
  VANTOREL_GET(FullURL);
  VANTOREL_GET(ShortURL);
};
VANTOREL_DECLARE(ShortURL);

// The summary of one generation target of a workspace as of its last event.
struct TargetSDK {
  std::optional<std::string> CommitHead{};
  std::optional<std::string> ContinuousIntegrationEnvironment{};
  std::optional<std::string> Error{};
  std::optional<std::string> GenerateConfigPostVersion{};
  std::optional<std::string> GenerateEligibleFeatures{};
  // One of six members that are not optional, with GenerateTarget, ID and the three LastEvent
  // ones. They hold a default value when nothing was set, so their absence cannot be seen.
  std::string GenerateGenLockID{};
  std::optional<std::string> GenerateGenLockPreFeatures{};
  std::optional<std::string> GenerateGenLockPreVersion{};
  // An optional count keeps zero apart from unknown: 0 says that no operation was ignored, no
  // value says that no number is there.
  std::optional<std::int64_t> GenerateNumberOfOperationsIgnored{};
  std::optional<std::int64_t> GenerateNumberOfOperationsUsed{};
  std::optional<std::int64_t> GenerateNumberOfTerraformResources{};
  std::optional<bool> GeneratePublished{};
  std::string GenerateTarget{};
  std::optional<std::string> GenerateTargetName{};
  std::optional<std::string> GenerateTargetVersion{};
  std::optional<std::string> GhActionOrganization{};
  std::optional<std::string> GhActionRef{};
  std::optional<std::string> GhActionRepository{};
  std::optional<std::string> GhActionRunLink{};
  std::optional<std::string> GhActionVersion{};
  std::optional<std::string> GitRelativeCwd{};
  std::optional<std::string> GitRemoteDefaultOwner{};
  std::optional<std::string> GitRemoteDefaultRepo{};
  std::optional<std::string> GitUserEmail{};
  std::optional<std::string> GitUserName{};
  std::optional<std::string> Hostname{};
  // This, GenerateGenLockID and LastEventID are all plain strings, so the compiler does not notice
  // when one is passed in place of another.
  std::string ID{};
  DateTime LastEventCreatedAt{};
  std::string LastEventID{};
  InteractionType LastEventInteractionType{};
  // Can be empty although LastEventCreatedAt cannot, so check it before reading the publish time.
  std::optional<DateTime> LastPublishCreatedAt{};
  std::optional<std::string> LastPublishGhActionRunLink{};
  std::optional<std::string> PublishPackageName{};
  std::optional<std::string> PublishPackageRegistryName{};
  std::optional<std::string> PublishPackageURL{};
  std::optional<std::string> PublishPackageVersion{};
  std::optional<std::string> RepoLabel{};
  std::optional<std::string> SourceBlobDigest{};
  std::optional<std::string> SourceNamespaceName{};
  std::optional<std::string> SourceRevisionDigest{};
  // Three states: true, false and not reported. `if (Success)` tests only whether a value is
  // present, so an optional holding false passes it; compare the contained value instead.
  std::optional<bool> Success{};
  std::optional<std::string> WorkflowLockPostRaw{};
  std::optional<std::string> WorkflowLockPreRaw{};
  std::optional<std::string> WorkflowPostRaw{};
  std::optional<std::string> WorkflowPreRaw{};

  VANTOREL_PLATFORM_RECORD(TargetSDK);
  VANTOREL_PLATFORM_JSON_HOOKS();
  VANTOREL_GET(CommitHead);
  VANTOREL_GET(ContinuousIntegrationEnvironment);
  VANTOREL_GET(Error);
  VANTOREL_GET(GenerateConfigPostVersion);
  VANTOREL_GET(GenerateEligibleFeatures);
  VANTOREL_GET(GenerateGenLockID);
  VANTOREL_GET(GenerateGenLockPreFeatures);
  VANTOREL_GET(GenerateGenLockPreVersion);
  VANTOREL_GET(GenerateNumberOfOperationsIgnored);
  VANTOREL_GET(GenerateNumberOfOperationsUsed);
  VANTOREL_GET(GenerateNumberOfTerraformResources);
  VANTOREL_GET(GeneratePublished);
  VANTOREL_GET(GenerateTarget);
  VANTOREL_GET(GenerateTargetName);
  VANTOREL_GET(GenerateTargetVersion);
  VANTOREL_GET(GhActionOrganization);
  VANTOREL_GET(GhActionRef);
  VANTOREL_GET(GhActionRepository);
  VANTOREL_GET(GhActionRunLink);
  VANTOREL_GET(GhActionVersion);
  VANTOREL_GET(GitRelativeCwd);
  VANTOREL_GET(GitRemoteDefaultOwner);
  VANTOREL_GET(GitRemoteDefaultRepo);
  VANTOREL_GET(GitUserEmail);
  VANTOREL_GET(GitUserName);
  VANTOREL_GET(Hostname);
  VANTOREL_GET(ID);
  VANTOREL_GET(LastEventCreatedAt);
  VANTOREL_GET(LastEventID);
  VANTOREL_GET(LastEventInteractionType);
  VANTOREL_GET(LastPublishCreatedAt);
  VANTOREL_GET(LastPublishGhActionRunLink);
  VANTOREL_GET(PublishPackageName);
  VANTOREL_GET(PublishPackageRegistryName);
  VANTOREL_GET(PublishPackageURL);
  VANTOREL_GET(PublishPackageVersion);
  VANTOREL_GET(RepoLabel);
  VANTOREL_GET(SourceBlobDigest);
  VANTOREL_GET(SourceNamespaceName);
  VANTOREL_GET(SourceRevisionDigest);
  VANTOREL_GET(Success);
  VANTOREL_GET(WorkflowLockPostRaw);
  VANTOREL_GET(WorkflowLockPreRaw);
  VANTOREL_GET(WorkflowPostRaw);
  VANTOREL_GET(WorkflowPreRaw);
};
VANTOREL_DECLARE(TargetSDK);

}  // namespace platform_client::shared
