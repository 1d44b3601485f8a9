// The descriptions of the high-level Swagger types, their ordered maps, the accessors and the
// loader.
#include "openapi/swagger/swagger.h"

#include <mutex>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/load.h"
#include "openapi/sequencedmap/map_impl.h"
#include "openapi/validation/validation.h"
#include "support/reflect/zero.h"

namespace openapi::sequencedmap {
template class Map<std::string, std::shared_ptr<sw::Header>>;
template class Map<std::string, std::shared_ptr<sw::ReferencedResponse>>;
template class Map<sw::HTTPMethod, std::shared_ptr<sw::Operation>>;
template class Map<std::string, std::shared_ptr<sw::PathItem>>;
template class Map<std::string, std::shared_ptr<sw::Parameter>>;
template class Map<std::string, std::shared_ptr<sw::Response>>;
template class Map<std::string, std::shared_ptr<sw::SecurityScheme>>;
template class Map<std::string, std::shared_ptr<sw::ReferencedParameter>>;
}  // namespace openapi::sequencedmap

namespace openapi::swagger {

#define VS_EXT VANTOREL_FIELD(Extensions, "")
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
VANTOREL_RECORD(Parameter, "swagger.Parameter", VANTOREL_BASE(Model<core::Parameter>, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(In, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Required, ""),
                VANTOREL_FIELD(Schema, ""), VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(Format, ""),
                VANTOREL_FIELD(AllowEmptyValue, ""), VS_VALUE_KEYWORDS);
VANTOREL_RECORD(Response, "swagger.Response", VANTOREL_BASE(Model<core::Response>, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Schema, ""), VANTOREL_FIELD(Headers, ""),
                VANTOREL_FIELD(Examples, ""), VS_EXT);
VANTOREL_RECORD(Responses, "swagger.Responses", VANTOREL_BASE(Model<core::Responses>, ""),
                VANTOREL_BASE(ResponseMap, ""), VANTOREL_FIELD(Default, ""), VS_EXT);
VANTOREL_RECORD(SecurityRequirement, "swagger.SecurityRequirement",
                VANTOREL_BASE(Model<core::SecurityRequirement>, ""), VANTOREL_BASE(ScopeListMap, ""));
VANTOREL_RECORD(Operation, "swagger.Operation", VANTOREL_BASE(Model<core::Operation>, ""), VANTOREL_FIELD(Tags, ""),
                VANTOREL_FIELD(Summary, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(ExternalDocs, ""),
                VANTOREL_FIELD(OperationID, ""), VANTOREL_FIELD(Consumes, ""), VANTOREL_FIELD(Produces, ""),
                VANTOREL_FIELD(Parameters, ""), VANTOREL_FIELD(Responses, ""), VANTOREL_FIELD(Schemes, ""),
                VANTOREL_FIELD(Deprecated, ""), VANTOREL_FIELD(Security, ""), VS_EXT);
VANTOREL_RECORD(PathItem, "swagger.PathItem", VANTOREL_BASE(Model<core::PathItem>, ""),
                VANTOREL_BASE(OperationMap, ""), VANTOREL_FIELD(Ref, ""), VANTOREL_FIELD(Parameters, ""), VS_EXT);
VANTOREL_RECORD(Paths, "swagger.Paths", VANTOREL_BASE(Model<core::Paths>, ""), VANTOREL_BASE(PathItemMap, ""),
                VS_EXT);
VANTOREL_RECORD(SecurityScheme, "swagger.SecurityScheme", VANTOREL_BASE(Model<core::SecurityScheme>, ""),
                VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(In, ""), VANTOREL_FIELD(Flow, ""), VANTOREL_FIELD(AuthorizationURL, ""),
                VANTOREL_FIELD(TokenURL, ""), VANTOREL_FIELD(Scopes, ""), VS_EXT);
VANTOREL_RECORD(Swagger, "swagger.Swagger", VANTOREL_BASE(Model<core::Swagger>, ""), VANTOREL_FIELD(Swagger, ""),
                VANTOREL_FIELD(Info, ""), VANTOREL_FIELD(Host, ""), VANTOREL_FIELD(BasePath, ""),
                VANTOREL_FIELD(Schemes, ""), VANTOREL_FIELD(Consumes, ""), VANTOREL_FIELD(Produces, ""),
                VANTOREL_FIELD(Paths, ""), VANTOREL_FIELD(Definitions, ""), VANTOREL_FIELD(Parameters, ""),
                VANTOREL_FIELD(Responses, ""), VANTOREL_FIELD(SecurityDefinitions, ""), VANTOREL_FIELD(Security, ""),
                VANTOREL_FIELD(Tags, ""), VANTOREL_FIELD(ExternalDocs, ""), VS_EXT);

#undef VS_VALUE_KEYWORDS
#undef VS_EXT

Operation* PathItem::GetOperation(const HTTPMethod& method) const {
  if (!IsInitialized()) return nullptr;
  auto found = OperationMap::Get(method);
  return found.second ? found.first.get() : nullptr;
}

Operation* GetOperation(const PathItem* p, const HTTPMethod& method) { return p ? p->GetOperation(method) : nullptr; }

// One line per field over the field it reads (support/reflect/zero.h).
using support::reflect::FieldOrZero;
using support::reflect::HeldOr;
using support::reflect::HeldOrZero;
namespace {
// The text of an optional enumeration, "" when absent.
template <class M, class E>
std::string EnumText(const M* m, std::optional<E> M::*field) {
  return m && m->*field ? (m->*field)->str() : std::string();
}
}  // namespace

const std::string& GetSwagger(const Swagger* s) { return s ? s->Swagger : support::reflect::Zero<std::string>(); }
const Info* GetInfo(const Swagger* s) { return s ? &s->Info : nullptr; }
const std::string& GetHost(const Swagger* s) { return HeldOrZero(s, &Swagger::Host); }
const std::string& GetBasePath(const Swagger* s) { return HeldOrZero(s, &Swagger::BasePath); }
const std::vector<std::string>& GetSchemes(const Swagger* s) { return FieldOrZero(s, &Swagger::Schemes); }
const std::vector<std::string>& GetConsumes(const Swagger* s) { return FieldOrZero(s, &Swagger::Consumes); }
const std::vector<std::string>& GetProduces(const Swagger* s) { return FieldOrZero(s, &Swagger::Produces); }
Paths* GetPaths(const Swagger* s) { return s ? s->Paths.get() : nullptr; }
const std::shared_ptr<DefinitionMap>& GetDefinitions(const Swagger* s) { return FieldOrZero(s, &Swagger::Definitions); }
const std::shared_ptr<ParameterMap>& GetParameters(const Swagger* s) { return FieldOrZero(s, &Swagger::Parameters); }
const std::shared_ptr<GlobalResponseMap>& GetResponses(const Swagger* s) { return FieldOrZero(s, &Swagger::Responses); }
const std::shared_ptr<SecuritySchemeMap>& GetSecurityDefinitions(const Swagger* s) { return FieldOrZero(s, &Swagger::SecurityDefinitions); }
const std::vector<std::shared_ptr<SecurityRequirement>>& GetSecurity(const Swagger* s) { return FieldOrZero(s, &Swagger::Security); }
const std::vector<std::shared_ptr<Tag>>& GetTags(const Swagger* s) { return FieldOrZero(s, &Swagger::Tags); }
const std::shared_ptr<ExternalDocumentation>& GetExternalDocs(const Swagger* s) { return FieldOrZero(s, &Swagger::ExternalDocs); }

const std::string& GetTitle(const Info* i) { return FieldOrZero(i, &Info::Title); }
const std::string& GetDescription(const Info* i) { return HeldOrZero(i, &Info::Description); }
const std::string& GetTermsOfService(const Info* i) { return HeldOrZero(i, &Info::TermsOfService); }
const std::shared_ptr<Contact>& GetContact(const Info* i) { return FieldOrZero(i, &Info::Contact); }
const std::shared_ptr<License>& GetLicense(const Info* i) { return FieldOrZero(i, &Info::License); }
const std::string& GetVersion(const Info* i) { return FieldOrZero(i, &Info::Version); }

const std::string& GetName(const Contact* c) { return HeldOrZero(c, &Contact::Name); }
const std::string& GetURL(const Contact* c) { return HeldOrZero(c, &Contact::URL); }
const std::string& GetEmail(const Contact* c) { return HeldOrZero(c, &Contact::Email); }

const std::string& GetName(const License* l) { return FieldOrZero(l, &License::Name); }
const std::string& GetURL(const License* l) { return HeldOrZero(l, &License::URL); }

const std::string& GetDescription(const ExternalDocumentation* e) { return HeldOrZero(e, &ExternalDocumentation::Description); }
const std::string& GetURL(const ExternalDocumentation* e) { return FieldOrZero(e, &ExternalDocumentation::URL); }

const std::string& GetName(const Tag* t) { return FieldOrZero(t, &Tag::Name); }
const std::string& GetDescription(const Tag* t) { return HeldOrZero(t, &Tag::Description); }
const std::shared_ptr<ExternalDocumentation>& GetExternalDocs(const Tag* t) { return FieldOrZero(t, &Tag::ExternalDocs); }

const std::string& GetRef(const PathItem* p) { return HeldOrZero(p, &PathItem::Ref); }
const std::vector<std::shared_ptr<ReferencedParameter>>& GetParameters(const PathItem* p) { return FieldOrZero(p, &PathItem::Parameters); }

const std::vector<std::string>& GetTags(const Operation* o) { return FieldOrZero(o, &Operation::Tags); }
const std::string& GetSummary(const Operation* o) { return HeldOrZero(o, &Operation::Summary); }
const std::string& GetDescription(const Operation* o) { return HeldOrZero(o, &Operation::Description); }
const std::shared_ptr<ExternalDocumentation>& GetExternalDocs(const Operation* o) { return FieldOrZero(o, &Operation::ExternalDocs); }
const std::string& GetOperationID(const Operation* o) { return HeldOrZero(o, &Operation::OperationID); }
const std::vector<std::string>& GetConsumes(const Operation* o) { return FieldOrZero(o, &Operation::Consumes); }
const std::vector<std::string>& GetProduces(const Operation* o) { return FieldOrZero(o, &Operation::Produces); }
const std::vector<std::shared_ptr<ReferencedParameter>>& GetParameters(const Operation* o) { return FieldOrZero(o, &Operation::Parameters); }
const std::shared_ptr<Responses>& GetResponses(const Operation* o) { return FieldOrZero(o, &Operation::Responses); }
const std::vector<std::string>& GetSchemes(const Operation* o) { return FieldOrZero(o, &Operation::Schemes); }
bool GetDeprecated(const Operation* o) { return HeldOr(o, &Operation::Deprecated, false); }
const std::vector<std::shared_ptr<SecurityRequirement>>& GetSecurity(const Operation* o) { return FieldOrZero(o, &Operation::Security); }

const std::string& GetName(const Parameter* p) { return FieldOrZero(p, &Parameter::Name); }
std::string GetIn(const Parameter* p) { return p ? p->In.str() : std::string(); }
const std::string& GetDescription(const Parameter* p) { return HeldOrZero(p, &Parameter::Description); }
bool GetRequired(const Parameter* p) { return HeldOr(p, &Parameter::Required, false); }
const JSONSchemaRef& GetSchema(const Parameter* p) { return FieldOrZero(p, &Parameter::Schema); }
const std::string& GetType(const Parameter* p) { return HeldOrZero(p, &Parameter::Type); }

const std::string& GetType(const Items* i) { return FieldOrZero(i, &Items::Type); }

const std::string& GetDescription(const Header* h) { return HeldOrZero(h, &Header::Description); }
const std::string& GetType(const Header* h) { return FieldOrZero(h, &Header::Type); }

ReferencedResponse* GetDefault(const Responses* r) { return r ? r->Default.get() : nullptr; }

const std::string& GetDescription(const Response* r) { return FieldOrZero(r, &Response::Description); }
const JSONSchemaRef& GetSchema(const Response* r) { return FieldOrZero(r, &Response::Schema); }
const std::shared_ptr<HeaderMap>& GetHeaders(const Response* r) { return FieldOrZero(r, &Response::Headers); }
const std::shared_ptr<ExampleMap>& GetExamples(const Response* r) { return FieldOrZero(r, &Response::Examples); }

std::string GetType(const SecurityScheme* s) { return s ? s->Type.str() : std::string(); }
const std::string& GetDescription(const SecurityScheme* s) { return HeldOrZero(s, &SecurityScheme::Description); }
const std::string& GetName(const SecurityScheme* s) { return HeldOrZero(s, &SecurityScheme::Name); }
std::string GetIn(const SecurityScheme* s) { return EnumText(s, &SecurityScheme::In); }
std::string GetFlow(const SecurityScheme* s) { return EnumText(s, &SecurityScheme::Flow); }
const std::string& GetAuthorizationURL(const SecurityScheme* s) { return HeldOrZero(s, &SecurityScheme::AuthorizationURL); }
const std::string& GetTokenURL(const SecurityScheme* s) { return HeldOrZero(s, &SecurityScheme::TokenURL); }
const std::shared_ptr<ScopeMap>& GetScopes(const SecurityScheme* s) { return FieldOrZero(s, &SecurityScheme::Scopes); }

UnmarshalOption WithSkipValidation() {
  return [](UnmarshalOptions& o) { o.skipValidation = true; };
}

support::Result<std::pair<std::shared_ptr<Swagger>, Findings>> Unmarshal(const support::Context& ctx,
                                                                           std::istream& in,
                                                                           std::span<const UnmarshalOption> opts) {
  UnmarshalOptions options;
  for (const auto& o : opts)
    if (o) o(options);
  const std::string bytes = marshaller::ReadAll(in);
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos)
    return std::unexpected(support::New("empty document"));
  RegisterTypes();
  // Made as the models below it are, so that its release starts with its core (see
  // `marshaller::Model`).
  auto doc = support::reflect::detail::MakeShared<Swagger>();
  marshaller::ReadResult read = marshaller::UnmarshalBytes(ctx, bytes, support::reflect::AnyRef::Of(*doc));
  if (!read) return std::unexpected(read.error());
  if (options.skipValidation) return std::pair{doc, Findings{}};
  Findings findings = std::move(*read);
  Findings checked = doc->Validate(ctx);
  findings.insert(findings.end(), checked.begin(), checked.end());
  validation::SortValidationErrors(findings);
  return std::pair{doc, std::move(findings)};
}

void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    core::RegisterCoreTypes();
    jsonschema::oas3::RegisterTypes();
    marshaller::RegisterType<Swagger>();
    marshaller::RegisterType<Info>();
    marshaller::RegisterType<Contact>();
    marshaller::RegisterType<License>();
    marshaller::RegisterType<ExternalDocumentation>();
    marshaller::RegisterType<Tag>();
    marshaller::RegisterType<Paths>();
    marshaller::RegisterType<PathItem>();
    marshaller::RegisterType<Operation>();
    marshaller::RegisterType<Parameter>();
    marshaller::RegisterType<Items>();
    marshaller::RegisterType<Header>();
    marshaller::RegisterType<Responses>();
    marshaller::RegisterType<Response>();
    marshaller::RegisterType<SecurityScheme>();
    marshaller::RegisterType<SecurityRequirement>();
    marshaller::RegisterType<ReferencedParameter>();
    marshaller::RegisterType<ReferencedResponse>();
    marshaller::RegisterType<HTTPMethod>();
    marshaller::RegisterType<ParameterIn>();
    marshaller::RegisterType<CollectionFormat>();
    marshaller::RegisterType<SecuritySchemeType>();
    marshaller::RegisterType<SecuritySchemeIn>();
    marshaller::RegisterType<OAuth2Flow>();
    marshaller::RegisterType<ReferencedParameterMap>();
  });
}

namespace {
[[maybe_unused]] const bool kRegistered = (RegisterTypes(), true);
}  // namespace

}  // namespace openapi::swagger
