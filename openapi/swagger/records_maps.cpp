// The descriptions of the high-level Swagger types that hold maps (VANTOREL_RECORD): the
// responses, operations, paths and the document. The other types are in records.cpp; each file
// is a unit of its own weight.
#include "openapi/swagger/swagger.h"

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/factory.h"

namespace openapi::swagger {

// Describes to the reflection layer the types that are themselves ordered maps, and with them the
// operation, the security scheme and the root document. A type that is a map lists two bases, its
// `Model` over the core twin and then its map, in the order of the struct's own base list. Fixed
// keys follow as fields, in the order of the struct's members.
#define VS_EXT VANTOREL_FIELD(Extensions, "")

// `Default` is a field beside the map, and `GetDefault` reads that field, not an entry of
// `ResponseMap`.
VANTOREL_RECORD(Responses, "swagger.Responses", VANTOREL_BASE(Model<core::Responses>, ""),
                VANTOREL_BASE(ResponseMap, ""), VANTOREL_FIELD(Default, ""), VS_EXT);
// Has no `VS_EXT`, because the struct has no `Extensions` member; its whole content is the map
// from a name to a list of scopes.
VANTOREL_RECORD(SecurityRequirement, "swagger.SecurityRequirement",
                VANTOREL_BASE(Model<core::SecurityRequirement>, ""), VANTOREL_BASE(ScopeListMap, ""));
VANTOREL_RECORD(Operation, "swagger.Operation", VANTOREL_BASE(Model<core::Operation>, ""), VANTOREL_FIELD(Tags, ""),
                VANTOREL_FIELD(Summary, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(ExternalDocs, ""),
                VANTOREL_FIELD(OperationID, ""), VANTOREL_FIELD(Consumes, ""), VANTOREL_FIELD(Produces, ""),
                VANTOREL_FIELD(Parameters, ""), VANTOREL_FIELD(Responses, ""), VANTOREL_FIELD(Schemes, ""),
                VANTOREL_FIELD(Deprecated, ""), VANTOREL_FIELD(Security, ""), VS_EXT);
// Operations are entries of the map, keyed by `HTTPMethod`; only `Ref`, `Parameters` and the
// extensions are fields.
VANTOREL_RECORD(PathItem, "swagger.PathItem", VANTOREL_BASE(Model<core::PathItem>, ""),
                VANTOREL_BASE(OperationMap, ""), VANTOREL_FIELD(Ref, ""), VANTOREL_FIELD(Parameters, ""), VS_EXT);
VANTOREL_RECORD(Paths, "swagger.Paths", VANTOREL_BASE(Model<core::Paths>, ""), VANTOREL_BASE(PathItemMap, ""),
                VS_EXT);
VANTOREL_RECORD(SecurityScheme, "swagger.SecurityScheme", VANTOREL_BASE(Model<core::SecurityScheme>, ""),
                VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(In, ""), VANTOREL_FIELD(Flow, ""), VANTOREL_FIELD(AuthorizationURL, ""),
                VANTOREL_FIELD(TokenURL, ""), VANTOREL_FIELD(Scopes, ""), VS_EXT);
// `Info` is the one object held by value here; the other objects and the maps are behind shared
// pointers and can be null.
VANTOREL_RECORD(Swagger, "swagger.Swagger", VANTOREL_BASE(Model<core::Swagger>, ""), VANTOREL_FIELD(Swagger, ""),
                VANTOREL_FIELD(Info, ""), VANTOREL_FIELD(Host, ""), VANTOREL_FIELD(BasePath, ""),
                VANTOREL_FIELD(Schemes, ""), VANTOREL_FIELD(Consumes, ""), VANTOREL_FIELD(Produces, ""),
                VANTOREL_FIELD(Paths, ""), VANTOREL_FIELD(Definitions, ""), VANTOREL_FIELD(Parameters, ""),
                VANTOREL_FIELD(Responses, ""), VANTOREL_FIELD(SecurityDefinitions, ""), VANTOREL_FIELD(Security, ""),
                VANTOREL_FIELD(Tags, ""), VANTOREL_FIELD(ExternalDocs, ""), VS_EXT);

#undef VS_EXT

}  // namespace openapi::swagger
