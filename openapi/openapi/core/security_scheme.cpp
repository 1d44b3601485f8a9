/*
 * Binds the security scheme twin's fields to their YAML keys. Each key is spelled out because the
 * field names differ from it in case, as with OAuth2MetadataUrl and `oauth2MetadataUrl`. One
 * record serves all scheme types, so no key is tied to a type here.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(SecurityScheme, "core.SecurityScheme", VANTOREL_BASE(marshaller::CoreModel, "model:securityScheme"),
                VANTOREL_FIELD(Type, "key:type"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(In, "key:in"),
                VANTOREL_FIELD(Scheme, "key:scheme"),
                VANTOREL_FIELD(BearerFormat, "key:bearerFormat"),
                VANTOREL_FIELD(Flows, "key:flows"),
                VANTOREL_FIELD(OpenIdConnectUrl, "key:openIdConnectUrl"),
                VANTOREL_FIELD(OAuth2MetadataUrl, "key:oauth2MetadataUrl"),
                VANTOREL_FIELD(Deprecated, "key:deprecated"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
