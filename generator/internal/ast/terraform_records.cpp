// The descriptions of the Terraform provider model's records: the field names templates and
// scripts read, and the keys of the AST dump ("left out when empty" / "never written").
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_operation.h"
#include "generator/internal/ast/terraform_operations.h"
#include "generator/internal/ast/terraform_provider.h"
#include "generator/internal/ast/terraform_resources.h"

// Relies on the compiler joining adjacent string literals, so the argument must be a literal and
// not a variable: K("url") becomes the tag yaml:"url". A field tagged this way is written to the
// dump even when its value is empty.
#define K(name) "yaml:\"" name "\""
// KO("schemaWarnings") becomes yaml:"schemaWarnings,omitempty", so the key is missing from the
// dump when there is no value. Moving a field from K to KO, or back, therefore changes the dump of
// resources that leave it empty.
#define KO(name) "yaml:\"" name ",omitempty\""
// A field with this tag is still listed in its record, so it can be read by its field name while
// the dump carries no key for it. This suits back-references and working state that would bloat
// the dump.
#define NEVER "yaml:\"-\""

namespace generator::ast {

// The dump shows a method by its name and its optional flag. Operation and Target link back into
// the model and are reachable by field name alone.
VANTOREL_RECORD(TerraformSDKMethod, "ast.TerraformSDKMethod", VANTOREL_FIELD(MethodName, K("methodName")),
                VANTOREL_FIELD(Operation, NEVER), VANTOREL_FIELD(Optional, K("optional")),
                VANTOREL_FIELD(Target, NEVER));

// Each field here carries the NEVER tag, so an operation adds no keys of its own to the dump.
// Giving one of them a K tag would make it appear wherever an operation is dumped.
VANTOREL_RECORD(TerraformOperation, "ast.TerraformOperation", VANTOREL_FIELD(APIOperation, NEVER),
                VANTOREL_FIELD(EntityMissingCodes, NEVER), VANTOREL_FIELD(EntityName, NEVER),
                VANTOREL_FIELD(EntityOperation, NEVER), VANTOREL_FIELD(Has409ConflictCode, NEVER),
                VANTOREL_FIELD(IncludeOperationSecurity, NEVER), VANTOREL_FIELD(Options, NEVER),
                VANTOREL_FIELD(RequestShard, NEVER), VANTOREL_FIELD(RequestBodySDKMethod, NEVER),
                VANTOREL_FIELD(RequestSDKMethodTargets, NEVER), VANTOREL_FIELD(ResponseBodyFieldDef, NEVER),
                VANTOREL_FIELD(SupportsPagination, NEVER), VANTOREL_FIELD(responseBodyHasEntityArray, NEVER),
                VANTOREL_FIELD(responseBodyIsEntityArray, NEVER), VANTOREL_FIELD(ResponseBodySDKMethod, NEVER),
                VANTOREL_FIELD(ResponseSDKMethodTargets, NEVER), VANTOREL_FIELD(ResponseShard, NEVER),
                VANTOREL_FIELD(ServerAttributeName, NEVER), VANTOREL_FIELD(skipDataModelRefresh, NEVER),
                VANTOREL_FIELD(SuccessCodes, NEVER));

// The owning resource writes an "operations" key, but since all fields here are tagged NEVER,
// nothing about the roles shows up beneath it. Field names are case-sensitive: Create and create
// are two separate members. The lower-case member for deletion is spelled delete_ because delete
// is a C++ keyword.
VANTOREL_RECORD(TerraformManagedResourceOperations, "ast.TerraformManagedResourceOperations",
                VANTOREL_FIELD(Create, NEVER), VANTOREL_FIELD(Read, NEVER), VANTOREL_FIELD(Update, NEVER),
                VANTOREL_FIELD(Delete, NEVER), VANTOREL_FIELD(CreateRequestShard, NEVER),
                VANTOREL_FIELD(CreateResponseShard, NEVER), VANTOREL_FIELD(CreateShard, NEVER),
                VANTOREL_FIELD(ReadRequestShard, NEVER), VANTOREL_FIELD(ReadResponseShard, NEVER),
                VANTOREL_FIELD(ReadShard, NEVER), VANTOREL_FIELD(UpdateRequestShard, NEVER),
                VANTOREL_FIELD(UpdateResponseShard, NEVER), VANTOREL_FIELD(UpdateShard, NEVER),
                VANTOREL_FIELD(DeleteRequestShard, NEVER), VANTOREL_FIELD(DeleteResponseShard, NEVER),
                VANTOREL_FIELD(DeleteShard, NEVER), VANTOREL_FIELD(CreateNeedsReadAfter, NEVER),
                VANTOREL_FIELD(UpdateNeedsReadAfter, NEVER), VANTOREL_FIELD(create, NEVER),
                VANTOREL_FIELD(read, NEVER), VANTOREL_FIELD(update, NEVER), VANTOREL_FIELD(delete_, NEVER));
VANTOREL_RECORD(TerraformDataResourceOperations, "ast.TerraformDataResourceOperations", VANTOREL_FIELD(Read, NEVER),
                VANTOREL_FIELD(ReadRequestShard, NEVER), VANTOREL_FIELD(ReadResponseShard, NEVER),
                VANTOREL_FIELD(ReadShard, NEVER), VANTOREL_FIELD(read, NEVER));
// Two roles are described, Open and Close, each with a request shard, a response shard and a shard
// for the role as a whole. Schema assembly starts from OpenShard and uses CloseRequestShard just
// for its alias nodes.
VANTOREL_RECORD(TerraformEphemeralResourceOperations, "ast.TerraformEphemeralResourceOperations",
                VANTOREL_FIELD(Open, NEVER), VANTOREL_FIELD(Close, NEVER), VANTOREL_FIELD(OpenRequestShard, NEVER),
                VANTOREL_FIELD(OpenResponseShard, NEVER), VANTOREL_FIELD(OpenShard, NEVER),
                VANTOREL_FIELD(CloseRequestShard, NEVER), VANTOREL_FIELD(CloseResponseShard, NEVER),
                VANTOREL_FIELD(CloseShard, NEVER), VANTOREL_FIELD(open, NEVER), VANTOREL_FIELD(close_, NEVER));
VANTOREL_RECORD(TerraformActionOperations, "ast.TerraformActionOperations", VANTOREL_FIELD(Invoke, NEVER),
                VANTOREL_FIELD(InvokeRequestShard, NEVER), VANTOREL_FIELD(InvokeResponseShard, NEVER),
                VANTOREL_FIELD(InvokeShard, NEVER), VANTOREL_FIELD(invoke, NEVER));

// All three keys use K, so a server without comments, whose Description stays empty, is still
// dumped with a description key.
VANTOREL_RECORD(TerraformServer, "ast.TerraformServer", VANTOREL_FIELD(AttributeName, K("attributeName")),
                VANTOREL_FIELD(Description, K("description")), VANTOREL_FIELD(URL, K("url")));
// Version 0 means that no version has been set yet, and it is written like any other number
// because the tag has no omitempty.
VANTOREL_RECORD(TerraformManagedResourceSchema, "ast.TerraformManagedResourceSchema",
                VANTOREL_FIELD(Version, K("version")));

// The fields every resource kind shares, in the order the records declare them.
#define TF_RESOURCE_HEAD                                                                                          \
  VANTOREL_FIELD(Description, K("description")), VANTOREL_FIELD(GlobalFields, K("globalFields")),               \
      VANTOREL_FIELD(GoDataModelTypeName, K("goDataModelTypeName")),                                            \
      VANTOREL_FIELD(GoPrivateDataModelTypeName, K("goPrivateDataModelTypeName")),                              \
      VANTOREL_FIELD(GoTypeName, K("goTypeName"))
// A field added to this block reaches all four resource records at once. The block ends without a
// comma, so the record that uses it must supply the separator.
#define TF_RESOURCE_MID                                                                                          \
  VANTOREL_FIELD(Name, K("name")), VANTOREL_FIELD(OperationSecurity, K("operationSecurity")),                   \
      VANTOREL_FIELD(Operations, K("operations")), VANTOREL_FIELD(PaginationInputFields, K("paginationInputFields")), \
      VANTOREL_FIELD(PaginationOutputFields, K("paginationOutputFields"))
// The two method lists are filled at the end of schema assembly and stay out of the dump, while
// the server and the type name are written.
#define TF_RESOURCE_TAIL                                                                                         \
  VANTOREL_FIELD(SDKRequestMethods, NEVER), VANTOREL_FIELD(SDKResponseMethods, NEVER),                          \
      VANTOREL_FIELD(Server, K("server")), VANTOREL_FIELD(TerraformTypeName, K("terraformTypeName"))

// The managed resource is the one kind with import state, missing codes, soft-delete properties, a
// schema version and schema warnings. They are slotted between the shared blocks, so the order of
// the macros and single fields is the declared order of the record. The two type definitions are
// tagged NEVER, which keeps whole type trees out of the dump.
VANTOREL_RECORD(TerraformManagedResource, "ast.TerraformManagedResource", TF_RESOURCE_HEAD,
                VANTOREL_FIELD(ImportStateTypeDef, NEVER),
                VANTOREL_FIELD(IncludeSDKMethodOptions, KO("includeSDKMethodOptions")),
                VANTOREL_FIELD(MissingCodes, K("missingCodes")), TF_RESOURCE_MID,
                VANTOREL_FIELD(ReadSoftDeleteProperties, KO("readSoftDeleteProperties")),
                VANTOREL_FIELD(Schema, K("schema")), VANTOREL_FIELD(SchemaTypeDef, NEVER),
                VANTOREL_FIELD(SchemaWarnings, KO("schemaWarnings")), TF_RESOURCE_TAIL);
// Data resources, ephemeral resources and actions have the same field list. A change that is meant
// for all three has to be made in each record, or moved into a shared block if the managed
// resource should get it too.
VANTOREL_RECORD(TerraformDataResource, "ast.TerraformDataResource", TF_RESOURCE_HEAD,
                VANTOREL_FIELD(IncludeSDKMethodOptions, KO("includeSDKMethodOptions")), TF_RESOURCE_MID,
                VANTOREL_FIELD(SchemaTypeDef, NEVER), TF_RESOURCE_TAIL);
VANTOREL_RECORD(TerraformEphemeralResource, "ast.TerraformEphemeralResource", TF_RESOURCE_HEAD,
                VANTOREL_FIELD(IncludeSDKMethodOptions, KO("includeSDKMethodOptions")), TF_RESOURCE_MID,
                VANTOREL_FIELD(SchemaTypeDef, NEVER), TF_RESOURCE_TAIL);
VANTOREL_RECORD(TerraformAction, "ast.TerraformAction", TF_RESOURCE_HEAD,
                VANTOREL_FIELD(IncludeSDKMethodOptions, KO("includeSDKMethodOptions")), TF_RESOURCE_MID,
                VANTOREL_FIELD(SchemaTypeDef, NEVER), TF_RESOURCE_TAIL);

// The key styles are mixed: the three compound collections use snake case, such as data_resources,
// while terraformTypeName is camel case. Readers of the dump must match them exactly. Actions and
// actions are different fields, and the lower-case one, like the arena and the other internal
// state, is not written.
VANTOREL_RECORD(TerraformProvider, "ast.TerraformProvider", VANTOREL_FIELD(Actions, K("actions")),
                VANTOREL_FIELD(DataResources, K("data_resources")),
                VANTOREL_FIELD(EphemeralResources, K("ephemeral_resources")),
                VANTOREL_FIELD(ManagedResources, K("managed_resources")),
                VANTOREL_FIELD(TerraformTypeName, K("terraformTypeName")), VANTOREL_FIELD(actions, NEVER),
                VANTOREL_FIELD(dataResources, NEVER), VANTOREL_FIELD(ephemeralResources, NEVER),
                VANTOREL_FIELD(managedResources, NEVER), VANTOREL_FIELD(logMissingTelemetryEventOnce, NEVER),
                VANTOREL_FIELD(arena, NEVER), VANTOREL_FIELD(apiOperations, NEVER));

}  // namespace generator::ast
