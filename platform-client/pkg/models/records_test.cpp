// Every platform record through one generic round trip, and the hand-written bodies that a
// round trip cannot show.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "platform-client/pkg/models/operations/enums.h"
#include "platform-client/pkg/models/operations/integrations.h"
#include "platform-client/pkg/models/operations/registry.h"
#include "platform-client/pkg/models/operations/workspace.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "platform-client/pkg/models/shared/enums.h"
#include "platform-client/pkg/models/shared/github.h"
#include "platform-client/pkg/models/shared/registry.h"
#include "platform-client/pkg/models/shared/service.h"
#include "platform-client/pkg/models/shared/security.h"
#include "platform-client/pkg/models/shared/workspace.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/datetime/datetime.h"

namespace records_test {

namespace shared = platform_client::shared;
namespace operations = platform_client::operations;
namespace u = platform_client::utils;
namespace rf = support::reflect;

// An empty tag type: passing TypeList<A, B>{} lets a function template deduce A and B without
// building either.
template <class... T>
struct TypeList {};

using Records = TypeList<shared::Security, shared::Workspace, shared::Organization, shared::WorkspaceAndOrganization,
                         shared::WorkspaceSettings, shared::WorkspaceToken, shared::SSOMetadata, shared::User,
                         shared::WorkspaceTeamResponse, shared::Relationship, shared::WorkspaceInviteResponse,
                         shared::APIKeyDetails, shared::Claims, shared::AccessTokenUser, shared::Workspaces,
                         shared::AccessToken, shared::PublishingToken, shared::CliEvent,
                         // registry
                         shared::RevisionContentsMetadata, shared::RemoteSourceSubscriptionSettings,
                         shared::CompositeSpecMetadata, shared::Namespace, shared::GetNamespacesResponse,
                         shared::Revision, shared::GetRevisionsResponse, shared::Tag, shared::GetTagsResponse,
                         shared::AddTags, shared::Annotations, shared::V2Descriptor, shared::Manifest,
                         shared::PreflightRequest, shared::PreflightToken, shared::RemoteDocument, shared::RemoteSource,
                         // GitHub
                         shared::GithubConfigureCodeSamplesRequest, shared::Auth, shared::WorkflowDocument,
                         shared::GithubConfigureCodeSamplesResponse, shared::GithubConfigureMintlifyRepoRequest,
                         shared::GithubConfigureTargetRequest, shared::GithubGetActionResponse,
                         shared::GithubMissingPublishingSecretsResponse, shared::PullRequestMetadata,
                         shared::GithubPublishingPRResponse, shared::Actions, shared::Secrets,
                         shared::GithubSetupStateResponse, shared::GithubStorePublishingSecretsRequest,
                         shared::GithubTriggerActionRequest,
                         // code samples, suggestions, reports, schema store, short links, targets
                         shared::SchemaFile, shared::CodeSampleSchemaInput, shared::UsageSnippet, shared::UsageSnippets,
                         shared::Diagnostic, shared::License, shared::OASInfo, shared::OASOperation, shared::OASSummary,
                         shared::SuggestRequestBody, shared::SuggestOptsOld, shared::SuggestItemsRequestBody,
                         shared::Report, shared::SchemaStoreItem, shared::ShortURL, shared::TargetSDK,
                         // operations
                         operations::WorkspaceParam, operations::GetAccessTokenRequest,
                         operations::GetOrganizationRequest, operations::PublishingTokenRequest,
                         operations::CreatePublishingTokenRequestBody,
                         operations::UpdatePublishingTokenExpirationRequestBody,
                         operations::UpdatePublishingTokenExpirationRequest,
                         operations::GetPublishingTokenPublicMetadataResponseBody,
                         operations::CreateWorkspaceTokenRequest, operations::DeleteWorkspaceTokenRequest,
                         operations::GrantUserAccessToWorkspaceRequest, operations::RevokeUserAccessToWorkspaceRequest,
                         operations::UpdateWorkspaceDetailsRequest, operations::UpdateWorkspaceSettingsRequest,
                         operations::CheckGithubAccessRequest, operations::GithubTargetRequest,
                         operations::GithubCheckPublishingSecretsRequest, operations::GetGitHubActionRequest,
                         operations::LinkGithubAccessRequest, operations::GetWorkspaceEventsByTargetRequest,
                         operations::GetWorkspaceTargetsRequest, operations::GetWorkspaceTargetsDeprecatedRequest,
                         operations::PostWorkspaceEventsRequest, operations::SearchWorkspaceEventsRequest,
                         operations::MethodPaths, operations::GetCodeSamplesRequest,
                         operations::GetCodeSamplePreviewAsyncRequest, operations::GenerateCodeSamplePreviewAsyncResponseBody,
                         operations::GetCodeSamplePreviewAsyncResponseBody, operations::SuggestRequest,
                         operations::SuggestOpenAPIRequestBody, operations::SuggestOpenAPIRequest,
                         operations::SuggestOpenAPIRegistryRequest, operations::GetBlobRequest,
                         operations::GetManifestRequest, operations::GetRevisionsRequest, operations::GetTagsRequest,
                         operations::ListRemoteSourcesRequest, operations::PostTagsRequest,
                         operations::ArchiveNamespaceRequestBody, operations::ArchiveNamespaceRequest,
                         operations::SetVisibilityRequestBody, operations::SetVisibilityRequest,
                         operations::ReportSignedURLRequest, operations::UploadReportRequestBody,
                         operations::CreateSchemaStoreItemRequestBody, operations::GetSchemaStoreItemRequestBody,
                         operations::URLBody, operations::SubscriptionNamespaceRequest>;

using Enums = TypeList<shared::HTTPMethod, shared::TargetResource, shared::Type, shared::RevisionContentsMetadataType,
                       shared::Format, shared::SuggestionType, shared::SuggestRequestBodySuggestionType,
                       operations::CodeSamplesJobStatus, operations::Format, shared::InteractionType,
                       shared::GenerateBumpType, shared::OpenapiDiffBumpType>;

// A valid value of every enumeration, so that filled records read back.
template <class... E>
std::map<const rf::TypeInfo*, std::string> EnumValues(TypeList<E...>) {
  // Keyed by the address of the type's description, so shared::Format and operations::Format keep
  // separate entries despite the equal name. The sample is the last listed value, so kValues must
  // not be empty. A checked enumeration missing from Enums would be filled with ordinary text and
  // refused on reading.
  return {{&rf::TypeOf<E>(), std::string(E::kValues[std::size(E::kValues) - 1])}...};
}

// Parsed once, on first use. Nine fractional digits and an offset other than UTC make a loss of
// precision or of the offset visible in the comparison.
const support::datetime::DateTime& SampleTime() {
  static const support::datetime::DateTime t = *support::datetime::ParseRFC3339("2024-05-01T10:20:30.123456789+02:00");
  return t;
}

// Gives every field a value that is not its zero value: optionals present, lists and maps
// with one entry, records filled field by field.
void Fill(rf::AnyRef v, const std::map<const rf::TypeInfo*, std::string>& enums, int depth = 0) {
  // Stops a record that contains itself from recursing without end. An ASSERT leaves just the
  // current call, so the callers further up carry on; RoundTrip therefore looks for failures
  // afterwards.
  ASSERT_LT(depth, 12) << v.Type().Name();
  // Tested before the switch on the kind, because a date-time needs a valid time and not a generic
  // filler.
  if (auto* t = v.As<support::datetime::DateTime>()) {
    *t = SampleTime();
    return;
  }
  switch (v.Kind()) {
    // The setters return an error that is false on success, hence ASSERT_FALSE around each of
    // them.
    case rf::Kind::Bool: ASSERT_FALSE(v.SetBool(true)); return;
    case rf::Kind::Int:
    case rf::Kind::Int8:
    case rf::Kind::Int16:
    // 7 fits each of the listed integer widths, down to Int8.
    case rf::Kind::Int64: ASSERT_FALSE(v.SetInt(7)); return;
    case rf::Kind::Float32:
    // 1.5 is exact in binary, so it passes through 32-bit and 64-bit floats without rounding and
    // still compares equal.
    case rf::Kind::Float64: ASSERT_FALSE(v.SetFloat(1.5)); return;
    case rf::Kind::String: {
      // Enumerations share the String kind with plain text and are told apart by type. One found
      // in the map gets its listed value; other strings get "text-" plus the type name.
      auto e = enums.find(&v.Type());
      ASSERT_FALSE(v.SetText(e != enums.end() ? e->second : "text-" + v.Type().Name()));
      return;
    }
    // Emplace makes the optional present and returns a reference to the value inside, which is
    // then filled in turn.
    case rf::Kind::Optional: Fill(v.Emplace(), enums, depth + 1); return;
    case rf::Kind::List: Fill(v.Append(), enums, depth + 1); return;
    case rf::Kind::Map: {
      // A map key starts as the zero value of the key type and is set as text. The key object has
      // to live until the insertion below has used it.
      rf::AnyValue key = rf::AnyValue::Zero(*v.Type().Key());
      ASSERT_FALSE(key.Ref().SetText("k"));
      Fill(v.MapGetOrInsert(key.Ref()), enums, depth + 1);
      return;
    }
    // Text is used because it reads back from JSON as text, so the comparison after the round trip
    // meets the same held type.
    case rf::Kind::Any: ASSERT_FALSE(v.Set(rf::AnyValue(std::string("any")))); return;
    case rf::Kind::Record:
      // Walks the registered fields, so a member without a VANTOREL_FIELD entry is neither filled
      // nor checked.
      for (std::size_t i = 0; i < v.NumFields(); ++i) Fill(v.Field(i), enums, depth + 1);
      return;
    // A kind without a sample fails the test instead of passing with a zero value that proves
    // nothing.
    default: FAIL() << "no sample for " << v.Type().Name();
  }
}

// Fills a T, writes it as JSON, reads that into a fresh T and compares the two. A wrong key, a
// dropped field or a changed value shows up as a difference.
template <class T>
void RoundTrip(const std::map<const rf::TypeInfo*, std::string>& enums) {
  // Adds the record's name to each failure below; without it the shared code would not tell which
  // type failed.
  SCOPED_TRACE(rf::TypeOf<T>().Name());
  T in{};
  Fill(rf::AnyRef::Of(in), enums);
  // A failed ASSERT inside Fill returns from Fill alone, so the check is made here. HasFailure
  // covers the whole test, so after one failure the later records also stop at this point.
  if (::testing::Test::HasFailure()) return;
  // Proves that Fill changed something, since two zero records would pass the round trip
  // trivially. A record without fields always equals its zero value and is left out.
  if (rf::TypeOf<T>().NumFields() > 0) {
    T zero{};
    ASSERT_FALSE(rf::DeepEqual(rf::AnyRef::Of(in), rf::AnyRef::Of(zero)));
  }
  auto json = u::MarshalJSON(rf::AnyRef::Of(in), nullptr, true);
  ASSERT_TRUE(json) << json.error().Message();
  T out{};
  // Decodes into a new object, so nothing left over from the input can hide a field that was not
  // read.
  ASSERT_FALSE(u::UnmarshalJSON(*json, rf::AnyRef::Of(out), nullptr, true, false)) << *json;
  EXPECT_TRUE(rf::DeepEqual(rf::AnyRef::Of(in), rf::AnyRef::Of(out))) << *json;
}

// The argument serves just to deduce T...; the fold over the comma operator then runs the records
// in list order.
template <class... T>
void RoundTripAll(TypeList<T...>) {
  // Built once and shared by all the round trips.
  const auto enums = EnumValues(Enums{});
  (RoundTrip<T>(enums), ...);
}

// Coverage is decided by the Records list: a new record is not tested here until it is added
// there, and a new enumeration belongs in Enums.
TEST(PlatformRecords, EveryRecordRoundTripsThroughJSON) { RoundTripAll(Records{}); }

// Taking a const reference lets callers pass temporaries such as Report{}; the cast is there to
// build the reflection reference from it.
template <class T>
std::string Write(const T& v) {
  auto json = u::MarshalJSON(rf::AnyRef::Of(const_cast<T&>(v)), nullptr, true);
  // An error comes back as text, so the comparison in the caller fails and prints the cause.
  return json ? *json : "error: " + json.error().Message();
}
// T cannot be deduced from the text, so callers name it, as in Read<shared::Revision>(...).
template <class T>
T Read(std::string_view json) {
  T v{};
  support::Error err = u::UnmarshalJSON(json, rf::AnyRef::Of(v), nullptr, true, false);
  // EXPECT and not ASSERT: a fatal assertion needs a void function, and this one returns the
  // record.
  EXPECT_FALSE(err) << err.Message();
  return v;
}

TEST(PlatformRecords, AccountBodies) {
  // Required members always written, optional ones only when set; date-times in full.
  shared::Workspace w;
  w.CreatedAt = SampleTime();
  w.ID = "w1";
  // Just two members were set, yet seven keys appear: the others are required and show their zero
  // values, including year 1 for updated_at.
  EXPECT_EQ(Write(w),
            R"({"created_at":"2024-05-01T10:20:30.123456789+02:00","id":"w1","name":"","organization_id":"","slug":"",)"
            R"("updated_at":"0001-01-01T00:00:00Z","verified":false})");
  // Presence decides whether an optional is written, so a false that was set appears in the JSON.
  w.TelemetryDisabled = false;
  EXPECT_NE(Write(w).find(R"("telemetry_disabled":false)"), std::string::npos);

  // Undeclared members are ignored, also inside nested records.
  auto wo = Read<shared::WorkspaceAndOrganization>(
      R"({"workspace":{"id":"w1","slug":"s","extra":{"a":[1]}},"organization":{"internal":true,"x":1},"more":2})");
  EXPECT_EQ(wo.Workspace.Slug, "s");
  // Comparing with a whole optional checks in one step that the value is present and that it is
  // true.
  EXPECT_EQ(wo.Organization.Internal, std::optional<bool>(true));
  auto key = Read<shared::APIKeyDetails>(
      R"({"org_slug":"o","telemetry_disabled":true,"workspace_created_at":"2024-05-01T10:20:30.5-07:00","workspace_id":"i","workspace_slug":"ws","plan":"x"})");
  EXPECT_EQ(key.OrgSlug, "o");
  EXPECT_TRUE(key.TelemetryDisabled);
  // The fraction stays .5 without padding and the offset stays -07:00; the time is not converted
  // to UTC.
  EXPECT_EQ(support::datetime::FormatRFC3339(key.WorkspaceCreatedAt), "2024-05-01T10:20:30.5-07:00");

  // A required list: no list is null, an empty one [].
  shared::WorkspaceTeamResponse team;
  // The optional around the vector is what separates null from []. The two reads below check the
  // same distinction in the other direction.
  EXPECT_EQ(Write(team), R"({"users":null})");
  team.Users.emplace();
  EXPECT_EQ(Write(team), R"({"users":[]})");
  EXPECT_FALSE(Read<shared::WorkspaceTeamResponse>(R"({"users":null})").Users.has_value());
  EXPECT_TRUE(Read<shared::WorkspaceTeamResponse>(R"({"users":[]})").Users.has_value());

  // Claims: written as {}, whatever arrives is ignored.
  shared::AccessToken at;
  at.AccessToken = "t";
  // claims and user are written even when empty, while the unset list of workspaces leaves no key
  // behind.
  EXPECT_EQ(Write(at), R"({"access_token":"t","claims":{},"user":{}})");
  // The unknown keys inside claims must not disturb the user that follows in the same object.
  EXPECT_EQ(Read<shared::AccessToken>(R"({"access_token":"t","claims":{"sub":"u","exp":1},"user":{"id":"u"}})").User.ID,
            std::optional<std::string>("u"));

  // The enumeration of a publishing token is checked when read.
  shared::PublishingToken pt;
  support::Error err = u::UnmarshalJSON(R"({"target_resource":"Document"})", rf::AnyRef::Of(pt), nullptr, true, false);
  // Here the error is the expected outcome: Document is not one of the listed target resources.
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("invalid value for TargetResource: Document"), std::string::npos) << err.Message();
}

TEST(PlatformRecords, GettersOnAbsentRecords) {
  // Called on the type with a null pointer, a getter gives the member's zero value, or nullopt
  // where the member is optional.
  EXPECT_EQ(shared::Workspace::GetName(nullptr), "");
  EXPECT_FALSE(shared::Workspace::GetVerified(nullptr));
  EXPECT_EQ(shared::Workspace::GetCreatedAt(nullptr), support::datetime::DateTime{});
  EXPECT_FALSE(shared::Workspace::GetInactive(nullptr).has_value());
  EXPECT_EQ(shared::AccessToken::GetClaims(nullptr), shared::Claims{});
  EXPECT_EQ(shared::AccessToken::GetUser(nullptr).ID, std::nullopt);
  EXPECT_FALSE(shared::AccessToken::GetWorkspaces(nullptr).has_value());
  // This differs from a default-built record, whose list is unset: for an absent record the getter
  // gives a present but empty list.
  auto users = shared::WorkspaceTeamResponse::GetUsers(nullptr);
  ASSERT_TRUE(users.has_value());
  EXPECT_TRUE(users->empty());
  shared::Workspace w;
  w.Slug = "s";
  EXPECT_EQ(w.GetSlug(), "s");
  // The call on an object and the call with a pointer must return the same member.
  EXPECT_EQ(shared::Workspace::GetSlug(&w), "s");
}

TEST(PlatformRecords, WorkspaceOperationBodiesAndParameters) {
  operations::CreatePublishingTokenRequestBody create;
  create.ValidUntil = SampleTime();
  EXPECT_EQ(Write(create),
            R"({"target_id":"","target_resource":"","token_name":"","valid_until":"2024-05-01T10:20:30.123456789+02:00"})");
  operations::UpdatePublishingTokenExpirationRequestBody update;
  // The unset name is left out, but the expiry is required and goes out as the zero time.
  EXPECT_EQ(Write(update), R"({"valid_until":"0001-01-01T00:00:00Z"})");
  update.TokenName = "n";
  EXPECT_EQ(Write(update), R"({"token_name":"n","valid_until":"0001-01-01T00:00:00Z"})");

  // The request's workspace id wins over the globals; an absent one is taken from them.
  operations::GetWorkspaceGlobals globals;
  globals.WorkspaceID = "from-globals";
  operations::GetWorkspaceRequest request;
  // The request has no id of its own yet, so the placeholder can be filled from the globals alone.
  auto url = u::GenerateURL({}, "https://api.test", "/v1/workspace/{workspace_id}", rf::AnyRef::Of(request),
                            rf::AnyRef::Of(globals));
  ASSERT_TRUE(url) << url.error().Message();
  EXPECT_EQ(*url, "https://api.test/v1/workspace/from-globals");
  // The space also shows path escaping, which gives %20 where the query form would give a plus
  // sign.
  request.WorkspaceID = "own id";
  url = u::GenerateURL({}, "https://api.test", "/v1/workspace/{workspace_id}", rf::AnyRef::Of(request),
                       rf::AnyRef::Of(globals));
  ASSERT_TRUE(url) << url.error().Message();
  EXPECT_EQ(*url, "https://api.test/v1/workspace/own%20id");

  // Response records: getters on an absent record, payload lists kept as received.
  EXPECT_FALSE(operations::GetOrganizationsResponse::GetOrganizations(nullptr).has_value());
  // Without a response the status is 0, which is no valid HTTP status, and there is no raw
  // response to point at.
  EXPECT_EQ(operations::GetOrganizationsResponse::GetStatusCode(nullptr), 0);
  EXPECT_EQ(operations::GetOrganizationsResponse::GetRawResponse(nullptr), nullptr);
  // Reaches the shared text response through its alias, so the string payload is covered as well.
  EXPECT_FALSE(operations::GetPublishingTokenTargetByIDResponse::GetRes(nullptr).has_value());
  operations::GetOrganizationsResponse orgs;
  // The optional payload itself is the decoding target. Reading [] has to make it present with no
  // elements, not leave it at nullopt.
  ASSERT_FALSE(u::UnmarshalJSON("[]", rf::AnyRef::Of(orgs.Organizations), nullptr, true, false));
  ASSERT_TRUE(orgs.GetOrganizations().has_value());
  EXPECT_TRUE(orgs.GetOrganizations()->empty());
}

TEST(PlatformRecords, CliEventBodies) {
  // Only the nine required keys when nothing else is set.
  shared::CliEvent minimal;
  minimal.InteractionType = "CLI_EXEC";
  EXPECT_EQ(Write(minimal),
            R"({"created_at":"0001-01-01T00:00:00Z","execution_id":"","id":"","interaction_type":"CLI_EXEC",)"
            R"("local_started_at":"0001-01-01T00:00:00Z","success":false,"vantorel_api_key_name":"","vantorel_version":"",)"
            R"("workspace_id":""})");
  // Mixes valid enumeration values, an undeclared nested object and a time with a half-hour offset
  // in one event.
  shared::CliEvent event = Read<shared::CliEvent>(
      R"({"id":"e","interaction_type":"TARGET_GENERATE","generate_bump_type":"prerelease","duration_ms":12,)"
      R"("local_completed_at":"2024-05-01T10:20:30.000000001-03:30","unknown":{"x":1},"success":true})");
  EXPECT_EQ(event.GenerateBumpType, std::optional<shared::GenerateBumpType>("prerelease"));
  EXPECT_EQ(event.DurationMs, std::optional<std::int64_t>(12));
  ASSERT_TRUE(event.LocalCompletedAt);
  // A single nanosecond and -03:30 have to come back unchanged: leading zeros in the fraction are
  // kept and the offset is not rounded to a full hour.
  EXPECT_EQ(support::datetime::FormatRFC3339(*event.LocalCompletedAt), "2024-05-01T10:20:30.000000001-03:30");
  EXPECT_NE(Write(event).find(R"("local_completed_at":"2024-05-01T10:20:30.000000001-03:30")"), std::string::npos);

  struct Refusal {
    const char* body;
    const char* message;
  };
  // Each case reaches a different enumeration of the event. cli_exec and Major show that letter
  // case counts.
  for (const Refusal& c : {Refusal{R"({"interaction_type":"cli_exec"})", "invalid value for InteractionType: cli_exec"},
                           Refusal{R"({"openapi_diff_bump_type":"custom"})", "invalid value for OpenapiDiffBumpType: custom"},
                           Refusal{R"({"generate_bump_type":"Major"})", "invalid value for GenerateBumpType: Major"}}) {
    // A fresh event for each case, so a value from an earlier one cannot influence the next.
    shared::CliEvent e;
    support::Error err = u::UnmarshalJSON(c.body, rf::AnyRef::Of(e), nullptr, true, false);
    ASSERT_TRUE(err) << c.body;
    EXPECT_NE(err.Message().find(c.message), std::string::npos) << err.Message();
  }
  shared::CliEvent bad;
  // A string is not converted to a boolean; the wrong JSON type is an error.
  EXPECT_TRUE(u::UnmarshalJSON(R"({"success":"yes"})", rf::AnyRef::Of(bad), nullptr, true, false));

  EXPECT_FALSE(shared::CliEvent::GetDurationMs(nullptr).has_value());
  EXPECT_FALSE(shared::CliEvent::GetSuccess(nullptr));
  EXPECT_EQ(shared::CliEvent::GetInteractionType(nullptr), shared::InteractionType());
  // The temporary lives until the end of the full expression, so the pointer can be read within
  // this one statement.
  EXPECT_EQ(*shared::OpenapiDiffBumpType("minor").ToPointer(), shared::OpenapiDiffBumpType("minor"));
}

TEST(PlatformRecords, RegistryAndGithubBodies) {
  // A namespace without its optional members is valid; they stay null.
  auto ns = Read<shared::Namespace>(R"({"id":"n","name":"api","created_at":"2024-05-01T10:20:30Z","updated_at":"2024-05-01T10:20:30Z"})");
  EXPECT_EQ(ns.Name, "api");
  // These getters return optionals, so the condition tests presence and not value: a GetPublic()
  // holding false would fail this check as well.
  EXPECT_FALSE(ns.GetArchivedAt() || ns.GetCompositeSpecMetadata() || ns.GetLatestRevisionMetadata() || ns.GetPublic());

  // Tags: missing and null are no list, [] an empty one; the empty list only for an absent record.
  auto rev = Read<shared::Revision>(R"({"digest":"sha256:1"})");
  EXPECT_FALSE(rev.GetTags().has_value());
  // Tags is required in the output although nothing was received, so an unset list is written as
  // null and the key stays.
  EXPECT_NE(Write(rev).find(R"("tags":null)"), std::string::npos) << Write(rev);
  rev.Tags.emplace();
  EXPECT_NE(Write(rev).find(R"("tags":[])"), std::string::npos) << Write(rev);
  EXPECT_EQ(shared::Revision::GetTags(nullptr), std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  // Dereferenced directly, because an absent listing gives a present, empty list.
  EXPECT_EQ(shared::GetNamespacesResponse::GetItems(nullptr)->size(), 0u);
  // Layers behaves differently from the lists above: for an absent manifest the getter gives
  // nullopt.
  EXPECT_FALSE(shared::Manifest::GetLayers(nullptr).has_value());

  // An enumeration outside its values fails the enclosing listing.
  shared::GetNamespacesResponse listing;
  // The bad value sits two levels down, inside a list element's metadata; the error has to travel
  // up and fail the whole document.
  support::Error err = u::UnmarshalJSON(R"({"items":[{"latest_revision_metadata":{"type":"openapi_bundle"}}]})",
                                        rf::AnyRef::Of(listing), nullptr, true, false);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("invalid value for RevisionContentsMetadataType: openapi_bundle"), std::string::npos)
      << err.Message();
  // The same word in upper case is accepted, so it was the spelling that was refused above.
  EXPECT_EQ(Read<shared::RevisionContentsMetadata>(R"({"type":"OPENAPI_BUNDLE"})").Type.str(), "OPENAPI_BUNDLE");

  shared::RemoteSource source;
  // Creates a vector with one default element. Its registry_url is required and therefore appears
  // as an empty string.
  source.Inputs.emplace(1);
  EXPECT_EQ(Write(source), R"({"inputs":[{"registry_url":""}],"output":{"registry_url":""}})");
  shared::Manifest manifest = Read<shared::Manifest>(
      R"({"schemaVersion":2,"layers":[{"digest":"d","size":3,"annotations":{"org.opencontainers.image.title":"t"}}]})");
  ASSERT_TRUE(manifest.Layers && manifest.Layers->size() == 1);
  // The dotted JSON key maps to a single member; the dots do not stand for nested objects.
  EXPECT_EQ((*manifest.Layers)[0].Annotations->OrgOpencontainersImageTitle, std::optional<std::string>("t"));

  shared::GithubTriggerActionRequest trigger;
  trigger.GenLockID = "g";
  // org and repo_name are required and written empty, gen_lock_id was set, and the members left
  // unset are absent.
  EXPECT_EQ(Write(trigger), R"({"gen_lock_id":"g","org":"","repo_name":""})");
  shared::GithubStorePublishingSecretsRequest secrets;
  EXPECT_EQ(Write(secrets), R"({"generate_gen_lock_id":""})");
  auto action = Read<shared::GithubGetActionResponse>("{}");
  // An empty object is a valid reply: both members stay unset and no error is raised.
  EXPECT_FALSE(action.RunStatus || action.RunURL);
}

TEST(PlatformRecords, ServiceBodies) {
  // Any value: read as received, whatever its JSON kind.
  for (const char* method : {R"("get")", "7", R"({"verb":"GET"})"}) {
    // method is already JSON text, quotes included, so it is spliced in unquoted. The three cases
    // are a string, a number and an object.
    auto snippet = Read<shared::UsageSnippet>(std::string(R"({"code":"c","method":)") + method + "}");
    EXPECT_FALSE(snippet.GetMethod().Empty()) << method;
    auto again = u::MarshalJSON(rf::AnyRef::Of(snippet.Method), nullptr, true);
    ASSERT_TRUE(again);
    // Writing the value again must give the same characters. The object sample has no spaces
    // because the output is compact.
    EXPECT_EQ(*again, method);
  }

  shared::SuggestRequestBody suggest;
  suggest.SuggestionType = "method-names";
  // An unset required list is written as null; after emplace() it has to become [].
  EXPECT_NE(Write(suggest).find(R"("diagnostics":null)"), std::string::npos) << Write(suggest);
  suggest.Diagnostics.emplace();
  EXPECT_NE(Write(suggest).find(R"("diagnostics":[])"), std::string::npos) << Write(suggest);
  shared::SuggestOptsOld opts;
  opts.SuggestionType = "diagnostics-only";
  // Unlike the request body above, the older options leave an unset member out instead of writing
  // null.
  EXPECT_EQ(Write(opts), R"({"suggestion_type":"diagnostics-only"})");
  // Nothing in an empty report is required, so the object has no keys.
  EXPECT_EQ(Write(shared::Report{}), "{}");

  auto target = Read<shared::TargetSDK>(
      R"({"generate_gen_lock_id":"g","generate_target":"go","id":"t","last_event_created_at":"2024-05-01T10:20:30Z",)"
      R"("last_event_id":"e","last_event_interaction_type":"TARGET_GENERATE"})");
  EXPECT_EQ(target.LastEventInteractionType.str(), "TARGET_GENERATE");
  // As with the namespace, this tests that the optional values are absent, not that they are false
  // or zero.
  EXPECT_FALSE(target.GetSuccess() || target.GetCommitHead() || target.GetLastPublishCreatedAt() ||
               target.GetGenerateNumberOfOperationsUsed());
  shared::TargetSDK wrong;
  EXPECT_TRUE(u::UnmarshalJSON(R"({"last_event_interaction_type":"tombstone"})", rf::AnyRef::Of(wrong), nullptr, true, false));
  shared::SchemaStoreItem item;
  support::Error err = u::UnmarshalJSON(R"({"format":"toml"})", rf::AnyRef::Of(item), nullptr, true, false);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("invalid value for Format: toml"), std::string::npos) << err.Message();

  EXPECT_FALSE(shared::CodeSampleSchemaInput::GetOperationIds(nullptr).has_value());
  EXPECT_TRUE(shared::UsageSnippet::GetMethod(nullptr).Empty());
}

// Gives the query part that a parameter record produces. An error comes back as text and so fails
// the comparison in the caller.
std::string QueryOf(rf::AnyRef params) {
  u::Request req;
  req.URL = "https://api.test/v1/x";
  // The empty last reference means no globals, so a parameter in the result can come from the
  // record alone.
  support::Error err = u::PopulateQueryParams(support::Context(), req, params, rf::AnyRef());
  return err ? "error: " + err.Message() : u::QueryOf(req.URL);
}

TEST(PlatformRecords, IntegrationOperationParametersAndBodies) {
  operations::SearchWorkspaceEventsRequest search;
  search.Limit = 5;
  EXPECT_EQ(QueryOf(rf::AnyRef::Of(search)), "limit=5");
  search.Success = false;
  search.InteractionType = shared::InteractionType("CLI_EXEC");
  // The keys are expected in alphabetical order, although limit was set first and interaction_type
  // last.
  EXPECT_EQ(QueryOf(rf::AnyRef::Of(search)), "interaction_type=CLI_EXEC&limit=5&success=false");

  operations::GetCodeSamplesRequest samples;
  samples.RegistryURL = "r";
  samples.OperationIds = std::vector<std::string>{"a", "b"};
  // Two list elements give the key twice, and the unset languages add nothing.
  EXPECT_EQ(QueryOf(rf::AnyRef::Of(samples)), "operation_ids=a&operation_ids=b&registry_url=r");
  EXPECT_FALSE(operations::GetCodeSamplesRequest::GetLanguages(nullptr).has_value());

  operations::GetWorkspaceTargetsRequest targets;
  targets.AfterLastEventCreatedAt = SampleTime();
  // Colons become %3A and the offset's plus sign %2B; a bare plus would be decoded as a space and
  // spoil the time.
  EXPECT_EQ(QueryOf(rf::AnyRef::Of(targets)), "after_last_event_created_at=2024-05-01T10%3A20%3A30.123456789%2B02%3A00");

  // The event list: an empty list is sent as [], the getter of an absent request gives an empty list.
  operations::PostWorkspaceEventsRequest post;
  // Makes the list present but empty, which differs from leaving the optional unset.
  post.RequestBody.emplace();
  auto body = u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(post), false, false, "RequestBody", "json", "");
  ASSERT_TRUE(body) << body.error().Message();
  EXPECT_EQ(*body->Bytes, "[]");
  EXPECT_TRUE(operations::PostWorkspaceEventsRequest::GetRequestBody(nullptr).has_value());

  // A multipart suggestion body: the options as JSON text and the document as a file part.
  operations::SuggestOpenAPIRequest suggest;
  suggest.XSessionID = "s";
  // Positional initialisation: the first member stays unset and the second is the suggestion type,
  // so reordering the members of SuggestOptsOld would break this line.
  suggest.RequestBody.Opts = shared::SuggestOptsOld{std::nullopt, shared::SuggestionType("method-names")};
  suggest.RequestBody.Schema.Content = rf::AnyValue(std::string("openapi: 3.1.0"));
  suggest.RequestBody.Schema.FileName = "api.yaml";
  auto multipart =
      u::SerializeRequestBody(support::Context(), rf::AnyRef::Of(suggest), false, false, "RequestBody", "multipart", "");
  ASSERT_TRUE(multipart) << multipart.error().Message();
  ASSERT_TRUE(multipart->Bytes);
  // The boundary's value is not fixed here, so the checks look for fragments instead of comparing
  // the whole body.
  EXPECT_NE(multipart->ContentType.find("multipart/form-data; boundary="), std::string::npos);
  // The blank line directly after the name shows that the options part has no further header, such
  // as a content type.
  EXPECT_NE(multipart->Bytes->find("name=\"opts\"\r\n\r\n{\"suggestion_type\":\"method-names\"}"), std::string::npos)
      << *multipart->Bytes;
  // The file name has to appear in the part's header; it is what marks the document as a file
  // rather than a plain form value.
  EXPECT_NE(multipart->Bytes->find("name=\"schema\"; filename=\"api.yaml\""), std::string::npos) << *multipart->Bytes;
  EXPECT_NE(multipart->Bytes->find("openapi: 3.1.0"), std::string::npos);
}

TEST(PlatformRecords, CredentialsArePrintedMasked) {
  // The values are positional: the first two are credentials and must be hidden, while the third,
  // the workspace id, must stay readable.
  shared::Security security{"key-123", "bearer-456", "ws-1"};
  shared::WorkspaceToken token;
  token.Key = "tok-789";
  token.Name = "ci";
  shared::AccessToken access;
  access.AccessToken = "acc-000";
  shared::PublishingToken publishing;
  publishing.Token = "pub-111";
  shared::GithubStorePublishingSecretsRequest secrets;
  // In this map the names may be printed and the values may not: NPM_TOKEN is expected in the
  // output, npm-222 is not.
  secrets.Secrets = std::map<std::string, std::string>{{"NPM_TOKEN", "npm-222"}};
  shared::Auth auth{"x-api-key", "hdr-333"};
  // Prints six records of different types in one go, so each has to apply its own masking.
  const std::string printed = support::Sprintf("%v %v %v %v %v %v", security, token, access, publishing, secrets, auth);
  // A new credential in this test needs its text added here, since just the listed values are
  // searched for.
  for (const char* secret : {"key-123", "bearer-456", "tok-789", "acc-000", "pub-111", "npm-222", "hdr-333"}) {
    EXPECT_EQ(printed.find(secret), std::string::npos) << secret << " in " << printed;
  }
  // The counterpart to the loop above: output that hid everything would pass there, so these
  // checks require the harmless values to remain visible.
  EXPECT_NE(printed.find("ws-1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("NPM_TOKEN"), std::string::npos) << printed;
  EXPECT_NE(printed.find("ci"), std::string::npos) << printed;
  EXPECT_EQ(token.Key, "tok-789");  // the record itself is untouched
  // Masking belongs to printing alone. The JSON must carry the real key, or the service would
  // receive the masked text.
  EXPECT_EQ(Write(token).find("tok-789") != std::string::npos, true);
}

}  // namespace records_test
