// The descriptions of the high-level Swagger types (VANTOREL_RECORD): what the reflection layer
// and the marshaller know of each. Those that hold maps are in records_maps.cpp.
#include "openapi/swagger/swagger.h"

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/factory.h"

namespace openapi::swagger {

// Describes to the reflection layer the Swagger types that are plain structs of fields, one record
// per struct. Each record gives the type, its name as text, its `Model` base over the core twin,
// and then its fields in the order in which swagger.h declares them. The two macros hold the
// entries that several records share and are undefined at the end. The lists are written by hand,
// so a member added to a struct needs its entry here as well.
#define VS_EXT VANTOREL_FIELD(Extensions, "")
// Mirrors `VANTOREL_SWAGGER_VALUE_KEYWORDS` of swagger.h member for member and ends with `VS_EXT`,
// so a record that uses it must not list `VS_EXT` again. `VS_EXT` is expanded where this macro is
// used, so it has to stay defined until the last such record.
#define VS_VALUE_KEYWORDS                                                                                      \
  VANTOREL_FIELD(Items, ""), VANTOREL_FIELD(CollectionFormat, ""), VANTOREL_FIELD(Default, ""),                 \
      VANTOREL_FIELD(Maximum, ""), VANTOREL_FIELD(ExclusiveMaximum, ""), VANTOREL_FIELD(Minimum, ""),           \
      VANTOREL_FIELD(ExclusiveMinimum, ""), VANTOREL_FIELD(MaxLength, ""), VANTOREL_FIELD(MinLength, ""),       \
      VANTOREL_FIELD(Pattern, ""), VANTOREL_FIELD(MaxItems, ""), VANTOREL_FIELD(MinItems, ""),                  \
      VANTOREL_FIELD(UniqueItems, ""), VANTOREL_FIELD(Enum, ""), VANTOREL_FIELD(MultipleOf, ""), VS_EXT

VANTOREL_RECORD(ExternalDocumentation, "swagger.ExternalDocumentation",
                VANTOREL_BASE(Model<core::ExternalDocumentation>, ""), VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(URL, ""), VS_EXT);
VANTOREL_RECORD(Contact, "swagger.Contact", VANTOREL_BASE(Model<core::Contact>, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(URL, ""), VANTOREL_FIELD(Email, ""), VS_EXT);
VANTOREL_RECORD(License, "swagger.License", VANTOREL_BASE(Model<core::License>, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(URL, ""), VS_EXT);
VANTOREL_RECORD(Info, "swagger.Info", VANTOREL_BASE(Model<core::Info>, ""), VANTOREL_FIELD(Title, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(TermsOfService, ""), VANTOREL_FIELD(Contact, ""),
                VANTOREL_FIELD(License, ""), VANTOREL_FIELD(Version, ""), VS_EXT);
VANTOREL_RECORD(Tag, "swagger.Tag", VANTOREL_BASE(Model<core::Tag>, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(ExternalDocs, ""), VS_EXT);
VANTOREL_RECORD(Items, "swagger.Items", VANTOREL_BASE(Model<core::Items>, ""), VANTOREL_FIELD(Type, ""),
                VANTOREL_FIELD(Format, ""), VS_VALUE_KEYWORDS);
VANTOREL_RECORD(Header, "swagger.Header", VANTOREL_BASE(Model<core::Header>, ""), VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(Format, ""), VS_VALUE_KEYWORDS);
// Eight fields of its own come first; with the 15 shared keywords and `Extensions` the record has
// 24.
VANTOREL_RECORD(Parameter, "swagger.Parameter", VANTOREL_BASE(Model<core::Parameter>, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(In, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Required, ""),
                VANTOREL_FIELD(Schema, ""), VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(Format, ""),
                VANTOREL_FIELD(AllowEmptyValue, ""), VS_VALUE_KEYWORDS);
// `Headers` and `Examples` are maps held through shared pointers, so they are listed as fields;
// this type has no map as a base.
VANTOREL_RECORD(Response, "swagger.Response", VANTOREL_BASE(Model<core::Response>, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Schema, ""), VANTOREL_FIELD(Headers, ""),
                VANTOREL_FIELD(Examples, ""), VS_EXT);
#undef VS_VALUE_KEYWORDS
#undef VS_EXT

}  // namespace openapi::swagger
