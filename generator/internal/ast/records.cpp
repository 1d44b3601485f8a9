// The descriptions of the AST's records: one table per record, which gives the field names
// scripts read and write, the dump's keys and its "left out when empty" / "never written" rules.
#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/arguments.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "support/reflect/yaml_node.h"

// A Go-style field tag with nothing before the comma: it sets no key of its own and just adds
// omitempty. In that convention a plain false or 0, an empty string, a null pointer and an empty
// list all count as empty, so a key missing from the dump cannot be told apart from a field that
// holds one of these.
#define OMIT "yaml:\",omitempty\""
// A lone dash keeps the field out of the dump whatever it holds. The field still has its entry in
// the table, which is the difference from not listing it at all.
#define NEVER "yaml:\"-\""
// An empty tag has neither a key nor an omit rule, so the field is written even when empty. The
// three macros stand below the includes because such short words, defined earlier, would also be
// replaced wherever a header uses them.
#define ALWAYS ""

namespace generator::ast {

// OriginalNameFrozen and ContextStack are written even when nothing is set in them, unlike the
// OMIT fields around them. DeduplicatedContextStacks, Location, Registered, CachedEnumNames and
// IsMultipartFile stay out, so a change in one of these cannot be found by comparing two dumps. A
// new member needs its own entry here, with its tag chosen by whether a reader of the dump must
// see it, and see it when empty.
VANTOREL_RECORD(TypeDef, "ast.TypeDef", VANTOREL_FIELD(Name, OMIT), VANTOREL_FIELD(OriginalName, OMIT),
                VANTOREL_FIELD(Hash, OMIT), VANTOREL_FIELD(OriginalNameFrozen, ALWAYS),
                VANTOREL_FIELD(ContextStack, ALWAYS), VANTOREL_FIELD(DeduplicatedContextStacks, NEVER),
                VANTOREL_FIELD(Location, NEVER), VANTOREL_FIELD(Type, OMIT), VANTOREL_FIELD(ItemType, OMIT),
                VANTOREL_FIELD(ContainsNull, OMIT), VANTOREL_FIELD(IsNullableUnion, OMIT),
                VANTOREL_FIELD(Fields, OMIT), VANTOREL_FIELD(Validations, OMIT),
                VANTOREL_FIELD(AssociatedTypes, OMIT), VANTOREL_FIELD(Enum, OMIT), VANTOREL_FIELD(Scope, OMIT),
                VANTOREL_FIELD(IsInlineRequestBody, OMIT), VANTOREL_FIELD(IsInlineResponseBody, OMIT),
                VANTOREL_FIELD(IsComponent, OMIT), VANTOREL_FIELD(Truncated, OMIT), VANTOREL_FIELD(Comments, OMIT),
                VANTOREL_FIELD(Input, OMIT), VANTOREL_FIELD(Output, OMIT), VANTOREL_FIELD(Extensions, OMIT),
                VANTOREL_FIELD(Examples, OMIT), VANTOREL_FIELD(Format, OMIT), VANTOREL_FIELD(ContentMediaType, OMIT),
                VANTOREL_FIELD(Discriminator, OMIT), VANTOREL_FIELD(DiscriminatorPreApplied, OMIT),
                VANTOREL_FIELD(IsUnionOpen, OMIT), VANTOREL_FIELD(ComplexAny, OMIT),
                VANTOREL_FIELD(OutputLocation, OMIT), VANTOREL_FIELD(ResolvedModel, OMIT),
                VANTOREL_FIELD(EventStreamEnvelope, OMIT), VANTOREL_FIELD(ResponseEnvelope, OMIT),
                VANTOREL_FIELD(UsedInUnion, OMIT), VANTOREL_FIELD(UsedInRequest, OMIT),
                VANTOREL_FIELD(UsedInResponse, OMIT), VANTOREL_FIELD(UsedInWebhook, OMIT),
                VANTOREL_FIELD(UsedInCallback, OMIT), VANTOREL_FIELD(UsedInSecurity, OMIT),
                VANTOREL_FIELD(Reference, OMIT), VANTOREL_FIELD(Registered, NEVER),
                VANTOREL_FIELD(CachedEnumNames, NEVER), VANTOREL_FIELD(IsMultipartFile, NEVER),
                VANTOREL_FIELD(EventStreamSentinel, OMIT));
// ALWAYS keeps the key, so a reference that is empty still shows up as such instead of as a record
// without content.
VANTOREL_RECORD(TypeDefReference, "ast.TypeDefReference", VANTOREL_FIELD(Reference, ALWAYS));
// Values, Names and Descriptions are left out independently, so a reader of the dump has to cope
// with Values that come without Names.
VANTOREL_RECORD(Enum, "ast.Enum", VANTOREL_FIELD(Type, OMIT), VANTOREL_FIELD(Values, OMIT),
                VANTOREL_FIELD(Names, OMIT), VANTOREL_FIELD(Open, OMIT), VANTOREL_FIELD(Format, OMIT),
                VANTOREL_FIELD(Descriptions, OMIT));
// Each bound drops out on its own: a type limited by nothing but a MaxLength of 10 dumps that one
// key and no placeholders for the others.
VANTOREL_RECORD(Validations, "ast.Validations", VANTOREL_FIELD(MinItems, OMIT), VANTOREL_FIELD(MinLength, OMIT),
                VANTOREL_FIELD(Minimum, OMIT), VANTOREL_FIELD(MaxItems, OMIT), VANTOREL_FIELD(MaxLength, OMIT),
                VANTOREL_FIELD(Maximum, OMIT), VANTOREL_FIELD(Pattern, OMIT), VANTOREL_FIELD(UniqueItems, OMIT));
VANTOREL_RECORD(DiscriminatorMapping, "ast.DiscriminatorMapping", VANTOREL_FIELD(Name, OMIT),
                VANTOREL_FIELD(DisplayName, OMIT), VANTOREL_FIELD(Type, OMIT));
VANTOREL_RECORD(Discriminator, "ast.Discriminator", VANTOREL_FIELD(TypePropertyName, OMIT),
                VANTOREL_FIELD(Mapping, OMIT), VANTOREL_FIELD(Inferred, OMIT));
VANTOREL_RECORD(OpenAPILocation, "ast.OpenAPILocation", VANTOREL_FIELD(Node, ALWAYS));

// Nullable and Optional are separate entries, each dropped when unset, so a field that is neither
// leaves no trace of them in the dump. The same goes for the three Is entries.
VANTOREL_RECORD(FieldDef, "ast.FieldDef", VANTOREL_FIELD(Name, OMIT), VANTOREL_FIELD(OriginalName, OMIT),
                VANTOREL_FIELD(Type, OMIT), VANTOREL_FIELD(Comments, OMIT), VANTOREL_FIELD(Annotations, OMIT),
                VANTOREL_FIELD(Nullable, OMIT), VANTOREL_FIELD(Optional, OMIT),
                VANTOREL_FIELD(SerializationMethod, OMIT), VANTOREL_FIELD(ErrorMessage, OMIT),
                VANTOREL_FIELD(Const, OMIT), VANTOREL_FIELD(Default, OMIT),
                VANTOREL_FIELD(IsAdditionalProperties, OMIT), VANTOREL_FIELD(IsResponseHeaders, OMIT),
                VANTOREL_FIELD(IsResponseMetadata, OMIT), VANTOREL_FIELD(ParameterIndex, OMIT));
// With OMIT here, a wrapper around an empty string would dump just like one that holds nothing;
// ALWAYS keeps the Value key in both cases.
VANTOREL_RECORD(AnyValue, "ast.AnyValue", VANTOREL_FIELD(Value, ALWAYS));

// Identifier and IdentifierForNaming are dumped separately, so a frame without the second shows
// the first alone. Used and MustUse appear just when they are set.
VANTOREL_RECORD(ContextFrame, "ast.ContextFrame", VANTOREL_FIELD(Type, OMIT), VANTOREL_FIELD(Identifier, OMIT),
                VANTOREL_FIELD(IdentifierForNaming, OMIT), VANTOREL_FIELD(Used, OMIT),
                VANTOREL_FIELD(MustUse, OMIT));
VANTOREL_RECORD(UsageExampleScope, "ast.UsageExampleScope", VANTOREL_FIELD(OpFilter, ALWAYS),
                VANTOREL_FIELD(Feature, ALWAYS), VANTOREL_FIELD(IsGlobal, ALWAYS), VANTOREL_FIELD(Value, ALWAYS));
// Every field is ALWAYS, so a StepIdx of 0 or an IsMainExample of false is spelled out and each
// dump of this record has the same set of keys. A new field should keep to that, or readers can no
// longer count on the full set.
VANTOREL_RECORD(UsageContext, "ast.UsageContext", VANTOREL_FIELD(Operation, ALWAYS), VANTOREL_FIELD(StepIdx, ALWAYS),
                VANTOREL_FIELD(StepID, ALWAYS), VANTOREL_FIELD(SDK, ALWAYS),
                VANTOREL_FIELD(SkipSDKInstantiation, ALWAYS), VANTOREL_FIELD(ContextIndex, ALWAYS),
                VANTOREL_FIELD(Config, ALWAYS), VANTOREL_FIELD(Scopes, ALWAYS),
                VANTOREL_FIELD(SkipResponseBodyAssertions, ALWAYS), VANTOREL_FIELD(ExampleName, ALWAYS),
                VANTOREL_FIELD(IsMainExample, ALWAYS), VANTOREL_FIELD(Test, ALWAYS),
                VANTOREL_FIELD(Assertions, ALWAYS), VANTOREL_FIELD(UsingMockServer, ALWAYS),
                VANTOREL_FIELD(AsyncMode, ALWAYS));

VANTOREL_RECORD(EncodingAnnotation, "ast.EncodingAnnotation", VANTOREL_FIELD(MediaType, OMIT));
VANTOREL_RECORD(FormAnnotation, "ast.FormAnnotation", VANTOREL_FIELD(Name, OMIT), VANTOREL_FIELD(JSON, OMIT),
                VANTOREL_FIELD(Style, OMIT), VANTOREL_FIELD(Explode, OMIT), VANTOREL_FIELD(FieldType, OMIT));
VANTOREL_RECORD(JSONAnnotation, "ast.JSONAnnotation", VANTOREL_FIELD(Ignore, OMIT), VANTOREL_FIELD(FieldName, OMIT));
VANTOREL_RECORD(MultipartFormAnnotation, "ast.MultipartFormAnnotation", VANTOREL_FIELD(File, OMIT),
                VANTOREL_FIELD(Content, OMIT), VANTOREL_FIELD(JSON, OMIT), VANTOREL_FIELD(Name, OMIT),
                VANTOREL_FIELD(FieldType, OMIT));
// Under omitempty a plain false Explode leaves no key. A reader must not fill that gap with the
// OpenAPI default, which is true for the form style and false for the others.
VANTOREL_RECORD(ParamAnnotation, "ast.ParamAnnotation", VANTOREL_FIELD(ParamType, OMIT), VANTOREL_FIELD(Name, OMIT),
                VANTOREL_FIELD(Serialization, OMIT), VANTOREL_FIELD(Style, OMIT), VANTOREL_FIELD(Explode, OMIT),
                VANTOREL_FIELD(FieldType, OMIT), VANTOREL_FIELD(AllowReserved, OMIT),
                VANTOREL_FIELD(IsGlobal, OMIT), VANTOREL_FIELD(OperationsForGlobal, OMIT),
                VANTOREL_FIELD(HasGlobal, OMIT), VANTOREL_FIELD(Hidden, OMIT),
                VANTOREL_FIELD(RequiredForOperation, OMIT));
VANTOREL_RECORD(RequestAnnotation, "ast.RequestAnnotation", VANTOREL_FIELD(MediaType, OMIT));
// There are no fields to list: that the annotation is present is all it says, and the table gives
// it its name. VANTOREL_RECORD has to accept an empty field list for this record and for two more
// below.
VANTOREL_RECORD(RequestWrapperAnnotation, "ast.RequestWrapperAnnotation");
VANTOREL_RECORD(ResponseAnnotation, "ast.ResponseAnnotation", VANTOREL_FIELD(ResultField, OMIT));
VANTOREL_RECORD(SecurityAnnotation, "ast.SecurityAnnotation", VANTOREL_FIELD(FieldName, OMIT),
                VANTOREL_FIELD(SecType, OMIT), VANTOREL_FIELD(SubType, OMIT), VANTOREL_FIELD(Option, OMIT),
                VANTOREL_FIELD(Scheme, OMIT), VANTOREL_FIELD(SecurityOption, OMIT),
                VANTOREL_FIELD(Composite, OMIT), VANTOREL_FIELD(SchemeKey, OMIT));
VANTOREL_RECORD(OperationSecurityAnnotation, "ast.OperationSecurityAnnotation");
VANTOREL_RECORD(NeedsCasingAnnotation, "ast.NeedsCasingAnnotation");

VANTOREL_RECORD(ExampleReference, "ast.ExampleReference", VANTOREL_FIELD(Target, ALWAYS), VANTOREL_FIELD(Type, ALWAYS));
VANTOREL_RECORD(ExampleReplacement, "ast.ExampleReplacement", VANTOREL_FIELD(Path, ALWAYS),
                VANTOREL_FIELD(Value, ALWAYS));
// The entry uses the member's own lower-case spelling, unlike its neighbours. An example without a
// name still shows the key, while Reference and Replacements are held back even when set, so an
// example that consists of a reference dumps without its target.
VANTOREL_RECORD(Example, "ast.Example", VANTOREL_FIELD(name, ALWAYS), VANTOREL_FIELD(Description, OMIT),
                VANTOREL_FIELD(Value, OMIT), VANTOREL_FIELD(Reference, NEVER), VANTOREL_FIELD(Replacements, NEVER));
VANTOREL_RECORD(ExternalDocs, "ast.ExternalDocs", VANTOREL_FIELD(Description, OMIT), VANTOREL_FIELD(URL, OMIT));
VANTOREL_RECORD(ExtendedComment, "ast.ExtendedComment", VANTOREL_FIELD(Summary, OMIT),
                VANTOREL_FIELD(Description, OMIT));
// A missing Deprecated key means the flag is not set. The message and the replacement have entries
// of their own, so each can be present or absent regardless of the flag.
VANTOREL_RECORD(Comment, "ast.Comment", VANTOREL_FIELD(Summary, OMIT), VANTOREL_FIELD(Description, OMIT),
                VANTOREL_FIELD(ExternalDocs, OMIT), VANTOREL_FIELD(ExtendedComments, OMIT),
                VANTOREL_FIELD(Deprecated, OMIT), VANTOREL_FIELD(DeprecationReplacement, OMIT),
                VANTOREL_FIELD(DeprecationMessage, OMIT));

// The key is written out in full, so renaming the C++ member would leave the dumped key as it is.
// The tags below that name a key work the same way, and a change to one of those strings changes
// the dump's format.
VANTOREL_RECORD(Entity, "ast.Entity", VANTOREL_FIELD(Names, "yaml:\"names,omitempty\""));
VANTOREL_RECORD(EntityDescription, "ast.EntityDescription", VANTOREL_FIELD(TerraformAction, OMIT),
                VANTOREL_FIELD(TerraformDataResource, OMIT), VANTOREL_FIELD(TerraformEphemeralResource, OMIT),
                VANTOREL_FIELD(TerraformManagedResource, OMIT));
VANTOREL_RECORD(EntityVersion, "ast.EntityVersion", VANTOREL_FIELD(TerraformManagedResource, OMIT));
// A UsePriorState of false leaves no key, so a config with just a path dumps path alone.
VANTOREL_RECORD(MatchConfig, "ast.MatchConfig", VANTOREL_FIELD(Path, "yaml:\"path,omitempty\""),
                VANTOREL_FIELD(UsePriorState, "yaml:\"usePriorState,omitempty\""));
VANTOREL_RECORD(TerraformCustomDefault, "ast.TerraformCustomDefault", VANTOREL_FIELD(Imports, "yaml:\"imports,omitempty\""),
                VANTOREL_FIELD(SchemaDefinition, "yaml:\"schemaDefinition,omitempty\""));
VANTOREL_RECORD(TerraformIgnore, "ast.TerraformIgnore", VANTOREL_FIELD(DataModel, OMIT), VANTOREL_FIELD(Schema, OMIT));
VANTOREL_RECORD(TransformerConfig, "ast.TransformerConfig", VANTOREL_FIELD(Type, OMIT), VANTOREL_FIELD(Config, OMIT));
// Lowering the first letter of NextURL would give nextURL, not nextUrl, so this key has to stay
// spelled out. The two dot entries are held back from the dump, unlike the four results before
// them.
VANTOREL_RECORD(PaginationOutputs, "ast.PaginationOutputs", VANTOREL_FIELD(Results, "yaml:\"results,omitempty\""),
                VANTOREL_FIELD(NumPages, "yaml:\"numPages,omitempty\""),
                VANTOREL_FIELD(NextCursor, "yaml:\"nextCursor,omitempty\""),
                VANTOREL_FIELD(NextURL, "yaml:\"nextUrl,omitempty\""), VANTOREL_FIELD(dotNotation, NEVER),
                VANTOREL_FIELD(dotForms, NEVER));
VANTOREL_RECORD(Pagination, "ast.Pagination", VANTOREL_FIELD(Type, "yaml:\"type,omitempty\""),
                VANTOREL_FIELD(Inputs, "yaml:\"inputs,omitempty\""), VANTOREL_FIELD(Outputs, "yaml:\"outputs,omitempty\""));
// Group and name have no omitempty and are written even when blank. An export of thing in pets
// without a representation dumps two keys; with input as its representation it dumps three.
VANTOREL_RECORD(PublicExport, "ast.PublicExport", VANTOREL_FIELD(Group, "yaml:\"group\""),
                VANTOREL_FIELD(Name, "yaml:\"name\""), VANTOREL_FIELD(Representation, "yaml:\"representation,omitempty\""));
// The type and field names are written even when empty; the path prefix appears just when there is
// one.
VANTOREL_RECORD(TerraformHoistedSource, "ast.TerraformHoistedSource",
                VANTOREL_FIELD(AssociatedTypeName, "yaml:\"associatedTypeName\""),
                VANTOREL_FIELD(FieldName, "yaml:\"fieldName\""),
                VANTOREL_FIELD(PathPrefix, "yaml:\"pathPrefix,omitempty\""));
// EnsureExtensions creates this record on demand and every field drops out when empty, so a type
// with nothing but ModelNamespace set to zoo dumps that one key. Keys at this level follow the
// default naming, while nested records such as Entity and Pagination spell theirs out, so both
// styles meet in one dump.
VANTOREL_RECORD(TypeDefExtensions, "ast.TypeDefExtensions", VANTOREL_FIELD(All, OMIT),
                VANTOREL_FIELD(AllowEmptyValue, OMIT), VANTOREL_FIELD(Base64InputMode, OMIT),
                VANTOREL_FIELD(Entity, OMIT), VANTOREL_FIELD(EntityDescription, OMIT),
                VANTOREL_FIELD(EntityVersion, OMIT), VANTOREL_FIELD(ExampleUnset, OMIT), VANTOREL_FIELD(Ignore, OMIT),
                VANTOREL_FIELD(MatchConfig, OMIT), VANTOREL_FIELD(ModelNamespace, OMIT),
                VANTOREL_FIELD(OverridableOAuth2Scopes, OMIT), VANTOREL_FIELD(Pagination, OMIT),
                VANTOREL_FIELD(PublicExports, OMIT), VANTOREL_FIELD(TerraformAliasTo, OMIT),
                VANTOREL_FIELD(TerraformHoistedFrom, OMIT), VANTOREL_FIELD(TerraformCustomDefault, OMIT),
                VANTOREL_FIELD(TerraformIgnore, OMIT), VANTOREL_FIELD(ResponseFilter, OMIT),
                VANTOREL_FIELD(TerraformWriteOnly, OMIT), VANTOREL_FIELD(TransformFromAPI, OMIT),
                VANTOREL_FIELD(TransformToAPI, OMIT), VANTOREL_FIELD(WrappedAttribute, OMIT));

// A plain ServerIndex of 0 counts as empty, so a variable that belongs to the first server can
// appear without the key.
VANTOREL_RECORD(ServerVariable, "ast.ServerVariable", VANTOREL_FIELD(Name, OMIT), VANTOREL_FIELD(Type, OMIT),
                VANTOREL_FIELD(Default, OMIT), VANTOREL_FIELD(ServerIndex, OMIT), VANTOREL_FIELD(Server, OMIT));
VANTOREL_RECORD(Server, "ast.Server", VANTOREL_FIELD(ID, OMIT), VANTOREL_FIELD(URL, OMIT),
                VANTOREL_FIELD(IsRelative, OMIT), VANTOREL_FIELD(Comments, OMIT), VANTOREL_FIELD(Variables, OMIT));
VANTOREL_RECORD(Servers, "ast.Servers", VANTOREL_FIELD(Servers, OMIT), VANTOREL_FIELD(Default, OMIT),
                VANTOREL_FIELD(ServerMap, OMIT));
VANTOREL_RECORD(OAuth2Scope, "ast.OAuth2Scope", VANTOREL_FIELD(Name, ALWAYS), VANTOREL_FIELD(Comments, ALWAYS));
// ALWAYS makes a flow that is switched off show Enabled as false. It also keeps the scope fields
// visible when they are empty, so no required scopes can be read from the dump directly.
VANTOREL_RECORD(OAuth2FlowConfig, "ast.OAuth2FlowConfig", VANTOREL_FIELD(Flow, ALWAYS), VANTOREL_FIELD(Enabled, ALWAYS),
                VANTOREL_FIELD(Comments, ALWAYS), VANTOREL_FIELD(RequiredScopes, ALWAYS),
                VANTOREL_FIELD(AvailableScopes, ALWAYS));
// As with other plain numbers under OMIT, an Index of 0 leaves no key; a reader should take the
// gap as 0.
VANTOREL_RECORD(HoistedSecurityField, "ast.HoistedSecurityField", VANTOREL_FIELD(Name, OMIT),
                VANTOREL_FIELD(Index, OMIT), VANTOREL_FIELD(Group, OMIT));
VANTOREL_RECORD(HoistedSecurityConfig, "ast.HoistedSecurityConfig", VANTOREL_FIELD(Equivalent, ALWAYS),
                VANTOREL_FIELD(Fields, ALWAYS));
// Disabled is written in both states. HoistedSecurityConfig is kept here even when empty, whereas
// the field of the same name in Operation is dropped, so code that reads both dumps must allow for
// the missing key in one of them.
VANTOREL_RECORD(SecurityConfig, "ast.SecurityConfig", VANTOREL_FIELD(OptionalityReason, ALWAYS),
                VANTOREL_FIELD(OAuth2Config, ALWAYS), VANTOREL_FIELD(Disabled, ALWAYS),
                VANTOREL_FIELD(HoistedSecurityConfig, ALWAYS));
VANTOREL_RECORD(Security, "ast.Security", VANTOREL_FIELD(Security, ALWAYS), VANTOREL_FIELD(Requirements, ALWAYS),
                VANTOREL_FIELD(SecurityConfig, ALWAYS));

// This record and the four after it each wrap a single Value under ALWAYS, so a wrapper that
// exists around an empty value still shows its key.
VANTOREL_RECORD(Retries, "ast.Retries", VANTOREL_FIELD(Value, ALWAYS));
VANTOREL_RECORD(RateLimit, "ast.RateLimit", VANTOREL_FIELD(Value, ALWAYS));
VANTOREL_RECORD(ReactHook, "ast.ReactHook", VANTOREL_FIELD(Value, ALWAYS));
VANTOREL_RECORD(MCP, "ast.MCP", VANTOREL_FIELD(Value, ALWAYS));
VANTOREL_RECORD(EntityOperationV1, "ast.EntityOperationV1", VANTOREL_FIELD(Value, ALWAYS));
VANTOREL_RECORD(SSEOverloadConfig, "ast.SSEOverloadConfig", VANTOREL_FIELD(In, ALWAYS), VANTOREL_FIELD(Name, ALWAYS));
// None of the four keys has omitempty, so a position of 0 or an empty title is written and not
// left for the reader to guess.
VANTOREL_RECORD(UsageExampleConfig, "ast.UsageExampleConfig", VANTOREL_FIELD(Title, "yaml:\"title\""),
                VANTOREL_FIELD(Description, "yaml:\"description\""), VANTOREL_FIELD(Position, "yaml:\"position\""),
                VANTOREL_FIELD(Tags, "yaml:\"tags\""));
// All keys are written, so a ConsumerShouldProvideSecret of false is stated outright.
VANTOREL_RECORD(WebhookSecurity, "ast.WebhookSecurity", VANTOREL_FIELD(Type, "yaml:\"type\""),
                VANTOREL_FIELD(HeaderName, "yaml:\"headerName\""),
                VANTOREL_FIELD(SignatureTextEncoding, "yaml:\"signatureTextEncoding\""),
                VANTOREL_FIELD(Algorithm, "yaml:\"algorithm\""),
                VANTOREL_FIELD(ConsumerShouldProvideSecret, "yaml:\"consumerShouldProvideSecret\""));
// Everything here is left out when empty, so an operation with no settings adds no keys. A plain
// Timeout of 0 would look the same as no timeout in the dump. PublicExports exists here as well as
// in TypeDefExtensions, so a change to its tag belongs in both tables.
VANTOREL_RECORD(OperationExtensions, "ast.OperationExtensions", VANTOREL_FIELD(MethodNameOverride, OMIT),
                VANTOREL_FIELD(UsageExample, OMIT), VANTOREL_FIELD(Retries, OMIT), VANTOREL_FIELD(Timeout, OMIT),
                VANTOREL_FIELD(Pagination, OMIT), VANTOREL_FIELD(DocsRateLimits, OMIT),
                VANTOREL_FIELD(ReactHook, OMIT), VANTOREL_FIELD(MCP, OMIT), VANTOREL_FIELD(SSEOverload, OMIT),
                VANTOREL_FIELD(PublicExports, OMIT), VANTOREL_FIELD(GoOptionalMethodArguments, OMIT),
                VANTOREL_FIELD(All, OMIT), VANTOREL_FIELD(EntityOperation, OMIT), VANTOREL_FIELD(Polling, OMIT),
                VANTOREL_FIELD(EntityMissingCodes, OMIT));
VANTOREL_RECORD(Param, "ast.Param", VANTOREL_FIELD(Field, OMIT), VANTOREL_FIELD(Examples, OMIT),
                VANTOREL_FIELD(Hidden, OMIT), VANTOREL_FIELD(AllowEmptyValue, OMIT));
VANTOREL_RECORD(RequestParams, "ast.RequestParams", VANTOREL_FIELD(QueryParams, OMIT),
                VANTOREL_FIELD(PathParams, OMIT), VANTOREL_FIELD(HeaderParams, OMIT));
// The two body flags drop out separately: an optional body shows IsRequestBody without
// IsRequestBodyRequired.
VANTOREL_RECORD(Request, "ast.Request", VANTOREL_FIELD(Field, OMIT), VANTOREL_FIELD(RequestBody, OMIT),
                VANTOREL_FIELD(MatchedContentTypes, OMIT), VANTOREL_FIELD(IsRequestBody, OMIT),
                VANTOREL_FIELD(IsRequestBodyRequired, OMIT), VANTOREL_FIELD(Params, OMIT),
                VANTOREL_FIELD(Examples, OMIT));
VANTOREL_RECORD(ResponseBodyContent, "ast.ResponseBodyContent", VANTOREL_FIELD(SerializationMethod, OMIT),
                VANTOREL_FIELD(ContentType, OMIT), VANTOREL_FIELD(Content, OMIT), VANTOREL_FIELD(UsageExample, OMIT),
                VANTOREL_FIELD(Examples, OMIT), VANTOREL_FIELD(SSESentinel, OMIT));
// Every field is written, so a 204 response, which has no body, still shows an empty Content, and
// a successful one shows its Error state too.
VANTOREL_RECORD(SubResponse, "ast.SubResponse", VANTOREL_FIELD(Code, ALWAYS), VANTOREL_FIELD(Headers, ALWAYS),
                VANTOREL_FIELD(Content, ALWAYS), VANTOREL_FIELD(Error, ALWAYS));
VANTOREL_RECORD(Response, "ast.Response", VANTOREL_FIELD(Type, ALWAYS), VANTOREL_FIELD(Responses, ALWAYS));
// Operation nests this record as its base, so a field added here also turns up in the dump of
// every operation.
VANTOREL_RECORD(BaseOperation, "ast.BaseOperation", VANTOREL_FIELD(ID, OMIT), VANTOREL_FIELD(OriginalID, OMIT),
                VANTOREL_FIELD(Request, OMIT), VANTOREL_FIELD(Response, OMIT),
                VANTOREL_FIELD(UsesUserAgentHeader, OMIT), VANTOREL_FIELD(SerializationMethod, OMIT),
                VANTOREL_FIELD(SerializationMethodSuffix, OMIT));
VANTOREL_RECORD(Webhook, "ast.Webhook", VANTOREL_FIELD(Key, OMIT), VANTOREL_FIELD(Security, OMIT));
// The base goes under its own key, baseoperation, and is not merged into the operation. That keeps
// the two UsesUserAgentHeader fields, one listed in BaseOperation and one here, from colliding on
// one key. OwningSDK is held back because SDK lists Operations: writing the owner below each
// operation would lead back up the tree. Location and exampleSeed do not reach the dump either.
VANTOREL_RECORD(Operation, "ast.Operation", VANTOREL_BASE(BaseOperation, "yaml:\"baseoperation\""),
                VANTOREL_FIELD(Path, OMIT), VANTOREL_FIELD(Method, OMIT), VANTOREL_FIELD(Security, OMIT),
                VANTOREL_FIELD(GlobalSecurity, OMIT), VANTOREL_FIELD(HoistedSecurityConfig, OMIT),
                VANTOREL_FIELD(OAuth2Config, OMIT), VANTOREL_FIELD(Scope, OMIT), VANTOREL_FIELD(Servers, OMIT),
                VANTOREL_FIELD(Comments, OMIT), VANTOREL_FIELD(Tags, OMIT),
                VANTOREL_FIELD(UsesUserAgentHeader, OMIT), VANTOREL_FIELD(Callbacks, OMIT),
                VANTOREL_FIELD(OwningSDK, NEVER), VANTOREL_FIELD(Extensions, OMIT), VANTOREL_FIELD(Globals, OMIT),
                VANTOREL_FIELD(MaxMethodParams, OMIT), VANTOREL_FIELD(Arguments, OMIT),
                VANTOREL_FIELD(TestExplicitlyDisabled, OMIT), VANTOREL_FIELD(Webhook, OMIT),
                VANTOREL_FIELD(Location, NEVER), VANTOREL_FIELD(exampleSeed, NEVER));
// Warning is held back from the dump, so it has to be read from the record itself; the other
// fields appear when they hold something.
VANTOREL_RECORD(Arguments, "ast.Arguments", VANTOREL_FIELD(Flattening, OMIT), VANTOREL_FIELD(Sorted, OMIT),
                VANTOREL_FIELD(ParamFields, OMIT), VANTOREL_FIELD(BodyFields, OMIT),
                VANTOREL_FIELD(BodyField, OMIT), VANTOREL_FIELD(Warning, NEVER));

// SubSDKs makes the dump recursive, with each nested SDK under the same rules. A freshly made SDK,
// as in the export tests, has little to show because every field is left out when empty.
VANTOREL_RECORD(SDK, "ast.SDK", VANTOREL_FIELD(FieldName, OMIT), VANTOREL_FIELD(Type, OMIT),
                VANTOREL_FIELD(Group, OMIT), VANTOREL_FIELD(Servers, OMIT), VANTOREL_FIELD(Comments, OMIT),
                VANTOREL_FIELD(SubSDKs, OMIT), VANTOREL_FIELD(Security, OMIT), VANTOREL_FIELD(SecurityConfig, OMIT),
                VANTOREL_FIELD(Operations, OMIT), VANTOREL_FIELD(AdditionalTypes, OMIT),
                VANTOREL_FIELD(OutputTests, OMIT), VANTOREL_FIELD(TestGroup, OMIT), VANTOREL_FIELD(Globals, OMIT));

// MainSDK, Components and UsedFeatures form the fixed frame of a dump and are written even when
// empty. BucketedTypes and PublicExports stay out, so the dump is not enough to run
// BuildPublicExports again: that call gives null without the buckets. A new member that holds
// working data rather than content should be tagged NEVER, as arena_ is.
VANTOREL_RECORD(AST, "ast.AST", VANTOREL_FIELD(ASTVersion, NEVER), VANTOREL_FIELD(OpenAPIDocument, NEVER),
                VANTOREL_FIELD(MainSDK, ALWAYS), VANTOREL_FIELD(Webhooks, OMIT), VANTOREL_FIELD(Arazzo, NEVER),
                VANTOREL_FIELD(Tests, NEVER), VANTOREL_FIELD(Components, ALWAYS),
                VANTOREL_FIELD(UsedFeatures, ALWAYS), VANTOREL_FIELD(UsedTypes, NEVER),
                VANTOREL_FIELD(BucketedTypes, NEVER), VANTOREL_FIELD(OperationServers, NEVER),
                VANTOREL_FIELD(PublicExports, NEVER), VANTOREL_FIELD(TerraformProvider, OMIT),
                VANTOREL_FIELD(arena_, NEVER));

}  // namespace generator::ast
