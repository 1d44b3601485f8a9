// The accessors of the high-level Swagger types and the loader. Their descriptions are in
// records.cpp, their ordered maps in instantiations.cpp: three units of about equal weight.
#include "openapi/swagger/swagger.h"

#include <mutex>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/load.h"
#include "openapi/sequencedmap/map_impl.h"
#include "openapi/validation/validation.h"
#include "support/reflect/zero.h"

namespace openapi::swagger {

// Implements the null-safe getters of the Swagger model, the loader and the registration of its
// types. The getters go through a few helpers that answer a shared zero value, so that most can
// return a reference even for a null object. `Unmarshal` reads the whole stream, makes sure that
// the types are registered, fills a new document in place and then validates it, joining both sets
// of findings into one sorted list. Registration runs once per process, started by a constant at
// the end of the file or by the first caller, whichever comes first.
Operation* PathItem::GetOperation(const HTTPMethod& method) const {
  // Nothing is looked up in a path item that is not initialized; the answer is the same null as
  // for an absent method.
  if (!IsInitialized()) return nullptr;
  auto found = OperationMap::Get(method);
  // `second` tells whether the key was found. A key stored with a null operation also gives null,
  // so callers can't tell the two cases apart here. The pointer returned does not own the
  // operation.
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
  // The object is tested first and the optional second, so `str()` is reached only when there is a
  // value. The text is returned by value, unlike that of the getters built on `HeldOrZero`.
  return m && m->*field ? (m->*field)->str() : std::string();
}
}  // namespace

// Reads the member directly instead of passing a member pointer: the field has the name of its own
// class, and a class name repeated after `::` is how C++ names a constructor.
const std::string& GetSwagger(const Swagger* s) { return s ? s->Swagger : support::reflect::Zero<std::string>(); }
const Info* GetInfo(const Swagger* s) { return s ? &s->Info : nullptr; }
// `HeldOrZero` serves the optional fields and `FieldOrZero` the plain ones. With `HeldOrZero` an
// absent `host` and one written as an empty text read the same; test the `Host` member itself to
// tell them apart.
const std::string& GetHost(const Swagger* s) { return HeldOrZero(s, &Swagger::Host); }
const std::string& GetBasePath(const Swagger* s) { return HeldOrZero(s, &Swagger::BasePath); }
const std::vector<std::string>& GetSchemes(const Swagger* s) { return FieldOrZero(s, &Swagger::Schemes); }
const std::vector<std::string>& GetConsumes(const Swagger* s) { return FieldOrZero(s, &Swagger::Consumes); }
const std::vector<std::string>& GetProduces(const Swagger* s) { return FieldOrZero(s, &Swagger::Produces); }
// Gives a plain pointer that does not own the paths. Null means either a null document or a
// document without paths.
Paths* GetPaths(const Swagger* s) { return s ? s->Paths.get() : nullptr; }
// The reference is to the shared pointer, which can itself be null; copying it shares the map and
// does not clone it.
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
// A flag left out and one written as false both read as false; only the `Deprecated` member keeps
// the difference.
bool GetDeprecated(const Operation* o) { return HeldOr(o, &Operation::Deprecated, false); }
const std::vector<std::shared_ptr<SecurityRequirement>>& GetSecurity(const Operation* o) { return FieldOrZero(o, &Operation::Security); }

const std::string& GetName(const Parameter* p) { return FieldOrZero(p, &Parameter::Name); }
// `In` is a plain member here, so only the object needs a test; the `In` of a security scheme is
// optional and goes through `EnumText`.
std::string GetIn(const Parameter* p) { return p ? p->In.str() : std::string(); }
const std::string& GetDescription(const Parameter* p) { return HeldOrZero(p, &Parameter::Description); }
bool GetRequired(const Parameter* p) { return HeldOr(p, &Parameter::Required, false); }
const JSONSchemaRef& GetSchema(const Parameter* p) { return FieldOrZero(p, &Parameter::Schema); }
// The type is optional for a parameter, hence `HeldOrZero`; in `Items` and `Header` it is a plain
// text read by `FieldOrZero`.
const std::string& GetType(const Parameter* p) { return HeldOrZero(p, &Parameter::Type); }

const std::string& GetType(const Items* i) { return FieldOrZero(i, &Items::Type); }

const std::string& GetDescription(const Header* h) { return HeldOrZero(h, &Header::Description); }
const std::string& GetType(const Header* h) { return FieldOrZero(h, &Header::Type); }

// Repeats the null test for the wrapper object, then hands out a pointer that stays owned by
// `Responses::Default`.
ReferencedResponse* GetDefault(const Responses* r) { return r ? r->Default.get() : nullptr; }

const std::string& GetDescription(const Response* r) { return FieldOrZero(r, &Response::Description); }
const JSONSchemaRef& GetSchema(const Response* r) { return FieldOrZero(r, &Response::Schema); }
const std::shared_ptr<HeaderMap>& GetHeaders(const Response* r) { return FieldOrZero(r, &Response::Headers); }
const std::shared_ptr<ExampleMap>& GetExamples(const Response* r) { return FieldOrZero(r, &Response::Examples); }

// `Type` is a plain member, while `In` and `Flow` below are optional, so just those two need
// `EnumText`.
std::string GetType(const SecurityScheme* s) { return s ? s->Type.str() : std::string(); }
const std::string& GetDescription(const SecurityScheme* s) { return HeldOrZero(s, &SecurityScheme::Description); }
const std::string& GetName(const SecurityScheme* s) { return HeldOrZero(s, &SecurityScheme::Name); }
std::string GetIn(const SecurityScheme* s) { return EnumText(s, &SecurityScheme::In); }
std::string GetFlow(const SecurityScheme* s) { return EnumText(s, &SecurityScheme::Flow); }
const std::string& GetAuthorizationURL(const SecurityScheme* s) { return HeldOrZero(s, &SecurityScheme::AuthorizationURL); }
const std::string& GetTokenURL(const SecurityScheme* s) { return HeldOrZero(s, &SecurityScheme::TokenURL); }
const std::shared_ptr<ScopeMap>& GetScopes(const SecurityScheme* s) { return FieldOrZero(s, &SecurityScheme::Scopes); }

UnmarshalOption WithSkipValidation() {
  // Captures nothing, so one option value can be kept and passed to several loads.
  return [](UnmarshalOptions& o) { o.skipValidation = true; };
}

// The steps depend on their order: the input is checked before a document is made, and the types
// are registered before it is filled. On success the document pointer is never null; on failure
// the caller gets the error alone and the partly filled document is released.
support::Result<std::pair<std::shared_ptr<Swagger>, Findings>> Unmarshal(const support::Context& ctx,
                                                                           std::istream& in,
                                                                           std::span<const UnmarshalOption> opts) {
  UnmarshalOptions options;
  // Options are applied in the order given to one shared struct, so a later one can override an
  // earlier one. An empty `std::function` is skipped, since calling it would throw
  // `std::bad_function_call`.
  for (const auto& o : opts)
    if (o) o(options);
  const std::string bytes = marshaller::ReadAll(in);
  // Catches input with no bytes or only blanks before it reaches the parser: " \n\t" is refused
  // here, while a text holding just a YAML comment passes, because `#` is not in the set.
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos)
    return std::unexpected(support::New("empty document"));
  // Called here as well, so loading does not rely on the start-up constant of this unit having
  // been initialized, for example when another unit loads a document from its own static
  // initializer.
  RegisterTypes();
  // Made as the models below it are, so that its release starts with its core (see
  // `marshaller::Model`).
  auto doc = support::reflect::detail::MakeShared<Swagger>();
  // `AnyRef::Of(*doc)` refers to the new document, which is filled in place; the result carries
  // only the findings or the error.
  marshaller::ReadResult read = marshaller::UnmarshalBytes(ctx, bytes, support::reflect::AnyRef::Of(*doc));
  if (!read) return std::unexpected(read.error());
  if (options.skipValidation) return std::pair{doc, Findings{}};
  Findings findings = std::move(*read);
  // Runs with the default, empty options, and only after the reading has succeeded.
  Findings checked = doc->Validate(ctx);
  findings.insert(findings.end(), checked.begin(), checked.end());
  // Sorted after joining, so that reading and validation findings share one order: two of the
  // first kind and three of the second give one sorted list of five.
  validation::SortValidationErrors(findings);
  return std::pair{doc, std::move(findings)};
}

void RegisterTypes() {
  static std::once_flag once;
  // Concurrent callers wait until the first has finished, so whoever returns finds the types
  // registered. If the body throws, the flag stays unset and the next call tries again. Nothing
  // called from the body may call this function again, as re-entering `call_once` on the same flag
  // can deadlock.
  std::call_once(once, [] {
    // The core and schema types are registered from here too, so a user of this model needs just
    // the one call.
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
    // Each instance of the `Reference` template is a type of its own, so a wrapper for a further
    // object type needs its own line.
    marshaller::RegisterType<ReferencedParameter>();
    marshaller::RegisterType<ReferencedResponse>();
    marshaller::RegisterType<HTTPMethod>();
    marshaller::RegisterType<ParameterIn>();
    marshaller::RegisterType<CollectionFormat>();
    marshaller::RegisterType<SecuritySchemeType>();
    marshaller::RegisterType<SecuritySchemeIn>();
    marshaller::RegisterType<OAuth2Flow>();
    // The one map type in this list. Its values are wrappers; `Swagger::Parameters` is a
    // `ParameterMap`, whose values are the parameters themselves.
    marshaller::RegisterType<ReferencedParameterMap>();
  });
}

namespace {
// The comma expression runs the registration for its effect during static initialization and then
// yields true. The constant is not read, hence `[[maybe_unused]]`.
[[maybe_unused]] const bool kRegistered = (RegisterTypes(), true);
}  // namespace

}  // namespace openapi::swagger
