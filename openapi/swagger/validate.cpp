// The `Validate` family of the Swagger types: each checks its object, validates the objects
// below it, sets its validity flag and returns its findings.
#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>
#include <string>
#include <string_view>
#include <utility>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/swagger/swagger.h"
#include "openapi/validation/validation.h"
#include "support/mail/address.h"
#include "support/mime/media_type.h"
#include "support/url/url.h"

namespace openapi::swagger {

namespace v = ::openapi::validation;
using support::Errorf;
using support::Error;

namespace {

// Entries are matched exactly and case-sensitively, so "HTTP" is not accepted. Their order is also
// the order in which `Joined` prints a set. The message in `CheckSchemes` spells its four schemes
// out by hand, so an edit to this set has to be repeated there.
constexpr std::string_view kSchemes[] = {"http", "https", "ws", "wss"};
constexpr std::string_view kParameterIns[] = {"query", "header", "path", "formData", "body"};
constexpr std::string_view kParameterTypes[] = {"string", "number", "integer", "boolean", "array", "file"};
// The same as the parameter types but without "file": a file can be a parameter's own type, never
// the type of an array's items or of a header.
constexpr std::string_view kItemTypes[] = {"string", "number", "integer", "boolean", "array"};
constexpr std::string_view kSchemeTypes[] = {"basic", "apiKey", "oauth2"};
constexpr std::string_view kSchemeIns[] = {"query", "header"};
constexpr std::string_view kFlows[] = {"implicit", "password", "application", "accessCode"};

// The array is taken by reference so that `N` is deduced and a set can grow without its callers
// changing.
template <std::size_t N>
bool OneOf(std::string_view value, const std::string_view (&set)[N]) {
  return std::find(std::begin(set), std::end(set), value) != std::end(set);
}
// Joins the entries with ", " and puts nothing before the first, so `kSchemeIns` gives "query,
// header". Callers that add backticks put one pair around the whole list, not one around each
// entry.
template <std::size_t N>
std::string Joined(const std::string_view (&set)[N]) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) out += (i ? ", " : "") + std::string(set[i]);
  return out;
}

// Visits every entry of `map` in order.
template <class M, class F>
void Each(const M& map, F&& visit) {
  // The callback returns true whatever `visit` did, so a visitor cannot end the walk early. A
  // `return` inside a visitor only skips the current entry.
  map.All()([&](const auto& key, const auto& value) {
    visit(key, value);
    return true;
  });
}

// `more` is taken by value so that its findings can be moved out. They go behind the ones already
// in `into`, which keeps the findings in the order the checks ran.
void Append(Findings& into, Findings more) {
  into.insert(into.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The model's core for reading. A core the model shares with the loaded core layer is read in
// place; the writable `GetCore()` would copy it first. A model without a core gets an empty one,
// as `GetCore()` gives it.
template <class M>
const typename M::CoreType* CoreOf(M& model) {
  // `std::as_const` selects the const overload, which leaves a shared core uncopied. The fallback
  // on the next line needs the writable overload, which is why `model` is not a const reference.
  if (const auto* c = std::as_const(model).GetCore()) return c;
  return model.GetCore();
}

// An object is valid only if it has no findings, has a core, and that core was itself read as
// valid. Since `findings` also holds what the children returned, one fault deep in the tree marks
// the objects above it invalid too. A null `core` gives false, so callers may pass the result of
// `CoreOf` untested.
template <class Core>
void SetValidity(bool& valid, const Core* core, const Findings& findings) {
  valid = findings.empty() && core && core->GetValid();
}

// Whether the document gives the property's key. `Present` says more: that reading its value gave
// no finding, so a value with a finding somewhere inside is given but not `Present`.
template <class Property>
bool Given(const Property& property) {
  // Either sign is enough: the key node covers a property whose key was written but whose value
  // was not taken as present.
  return property.IsPresent() || property.GetKeyNode() != nullptr;
}

// This helper and the two below fix the severity and the rule, so a check supplies only the
// message or cause. They take the core and the property so that the finding is tied to that
// property in the document.
template <class Core, class Property>
Error MissingValue(const Core& core, const Property& property, std::string message) {
  return v::NewValueError(v::SeverityError, v::RuleValidationRequiredField, support::New(std::move(message)), core,
                          property);
}
template <class Core, class Property>
Error NotAllowed(const Core& core, const Property& property, std::string message) {
  return v::NewValueError(v::SeverityError, v::RuleValidationAllowedValues, support::New(std::move(message)), core,
                          property);
}
// Takes an `Error` rather than a text, so the parser's own cause stays wrapped inside the finding.
template <class Core, class Property>
Error InvalidFormat(const Core& core, const Property& property, Error cause) {
  return v::NewValueError(v::SeverityError, v::RuleValidationInvalidFormat, std::move(cause), core, property);
}

// Media types name a subtype; the parser's cause texts reach the findings. The same few media
// types recur on every operation of a document, so the last ones that parsed are remembered
// and not parsed again.
Error ParseMediaType(std::string_view text) {
  constexpr std::size_t kKnown = 4;
  // Thread-local, so validations running on different threads need no lock and do not see each
  // other's entries.
  thread_local std::array<std::string, kKnown> known;
  // Counts the stored entries; its remainder by 4 is the slot to overwrite. The fifth distinct
  // type that parses goes to slot 4 % 4 = 0 and replaces the oldest.
  thread_local std::size_t next = 0;
  // An empty string marks a slot not used yet. Without the `empty` test, an empty media type would
  // match such a slot and pass without being parsed.
  for (const auto& k : known)
    if (!k.empty() && k == text) return Error();
  auto mt = support::mime::ParseMediaTypeWithSubtype(text);
  // Failures are not remembered, so a bad type is parsed again at each use and its cause is there
  // for each finding.
  if (!mt) return mt.error();
  // Empty text is never stored, because an empty slot means unused.
  if (!text.empty()) known[next++ % kKnown].assign(text);
  return Error();
}

// One address "local@domain", optionally as "Name <local@domain>".
Error ParseAddress(std::string_view text) {
  auto address = support::mail::ParseAddress(text);
  return address ? Error() : address.error();
}

// Adds one finding for each entry that does not parse, all tied to the list property as a whole.
// The message names the entry, which tells them apart.
template <class Core, class Property>
void CheckMediaTypes(Findings& out, const Core& core, const Property& property, const std::vector<std::string>& list,
                     std::string_view prefix) {
  // A list that is absent, or that was read with findings, is not checked here.
  if (!property.Present) return;
  for (const auto& entry : list)
    if (Error err = ParseMediaType(entry))
      out.push_back(InvalidFormat(core, property,
                                  Errorf("%scontains invalid MIME type `%s`: %w", std::string(prefix).c_str(),
                                         entry.c_str(), err)));
}

template <class Core, class Property>
void CheckSchemes(Findings& out, const Core& core, const Property& property, const std::vector<std::string>& list,
                  std::string_view prefix) {
  // The same gate as for media types: only a list read without findings is judged.
  if (!property.Present) return;
  for (const auto& entry : list)
    if (!OneOf(entry, kSchemes))
      out.push_back(NotAllowed(core, property,
                            support::Sprintf("%sscheme must be one of [http, https, ws, wss], got `%s`",
                                             std::string(prefix).c_str(), entry.c_str())));
}

// An absent value gives no finding, since whether a URL is required is for the caller to decide.
// An empty string does reach the parser, so callers that treat empty separately test for it first.
template <class Core, class Property>
void CheckURL(Findings& out, const Core& core, const Property& property, const std::optional<std::string>& value,
              std::string_view what) {
  if (!property.Present || !value) return;
  if (auto parsed = support::url::Parse(*value); !parsed)
    out.push_back(InvalidFormat(core, property,
                                Errorf("%s is not a valid uri: %w", std::string(what).c_str(), parsed.error())));
}

// The `Items` / `Header` checks shared by both.
template <class T>
void CheckValueType(Findings& out, T& object, std::string_view name, bool quote_set) {
  // The core is needed to tie findings to a property, so without one nothing is checked, nested
  // items included.
  const auto* c = CoreOf(object);
  if (!c) return;
  if (c->Type.Present) {
    // Empty and unknown types are exclusive cases, so one bad type gives one finding: "" is
    // reported as missing, "file" as not allowed.
    if (object.Type.empty()) {
      out.push_back(MissingValue(*c, c->Type, support::Sprintf("`%s.type` is required", std::string(name).c_str())));
    } else if (!OneOf(object.Type, kItemTypes)) {
      // `quote_set` changes only the wording: the list of types stands in backticks for items and
      // bare for headers. The rule checked is the same.
      out.push_back(NotAllowed(*c, c->Type,
                            quote_set ? support::Sprintf("%s.type must be one of [`%s`]", std::string(name).c_str(),
                                                         Joined(kItemTypes).c_str())
                                      : support::Sprintf("%s.type must be one of [%s]", std::string(name).c_str(),
                                                         Joined(kItemTypes).c_str())));
    }
  }
  // Stands outside the `Present` test and goes by the model's value: type "array" with no `Items`
  // is reported, type "string" without them is not.
  if (object.Type == "array" && !object.Items)
    out.push_back(MissingValue(*c, c->Items, support::Sprintf("%s.items is required when type=array", std::string(name).c_str())));
  // Recurses through `Items::Validate`, which calls this function again. An array of arrays of
  // strings goes down two levels and stops at the string, which has no `Items`. Context and
  // options are passed empty because `Items::Validate` reads neither.
  if (object.Items) Append(out, object.Items->Validate(support::Context(), {}));
}

}  // namespace

// Validates the inline object, if there is one, and passes its findings on unchanged. The
// reference itself is not resolved here, so an entry without an object returns no findings.
template <class T>
Findings Reference<T>::Validate(const support::Context& ctx, Options opts) {
  Findings out;
  if (Object) out = Object->Validate(ctx, opts);
  const auto* c = CoreOf(*this);
  // Differs from `SetValidity` in two ways: a missing core does not make the entry invalid, and an
  // invalid core counts only when a reference is set. For an inline object the findings alone
  // decide.
  this->Valid = out.empty() && (!c || c->GetValid() || !Reference);
  return out;
}
// The template's body is in this source file, so other sources link against these two
// instantiations. A reference to a further type needs its own line here.
template struct Reference<Parameter>;
template struct Reference<Response>;

Findings Swagger::Validate(const support::Context& ctx, Options opts) {
  Findings out;
  const core::Swagger* c = CoreOf(*this);
  if (!c) return out;
  if (c->Swagger.Present) {
    // Only the exact text "2.0" passes; an empty value is reported as missing rather than as an
    // unsupported version.
    if (Swagger.empty())
      out.push_back(MissingValue(*c, c->Swagger, "`swagger` is required"));
    else if (Swagger != "2.0")
      out.push_back(v::NewValueError(v::SeverityError, v::RuleValidationSupportedVersion,
                                     support::New("swagger must be '2.0'"), *c, c->Swagger));
  }
  if (c->Info.Present) Append(out, Info.Validate(ctx, opts));
  // The tests run from left to right, so `[0]` is read only from a non-empty string. "v1" is
  // reported; "/v1" and an empty base path pass.
  if (c->BasePath.Present && BasePath && !BasePath->empty() && (*BasePath)[0] != '/')
    out.push_back(v::NewValueError(v::SeverityError, v::RuleValidationInvalidSyntax,
                                   support::New("basePath must start with a leading slash '/'"), *c, c->BasePath));
  CheckSchemes(out, *c, c->Schemes, Schemes, "");
  CheckMediaTypes(out, *c, c->Consumes, Consumes, "");
  CheckMediaTypes(out, *c, c->Produces, Produces, "");
  // Carries this document down to `SecurityRequirement::Validate`, which looks its names up in
  // `SecurityDefinitions`. Paths need it for the requirements on their operations. The options
  // hold a pointer to this object, so they must not outlive the call.
  const validation::OptionsWith with_doc(opts, {validation::WithContextObject<swagger::Swagger>(this)});
  if (Paths) Append(out, Paths->Validate(ctx, with_doc));
  std::unordered_set<std::string_view> tag_names;  // views of the tags' names, alive throughout
  for (const auto& tag : Tags) {
    if (!tag) continue;
    // `insert` reports false for a name already in the set, so the name "pets" used three times
    // gives two findings. Empty names are left out: they are reported as missing by the tag's own
    // check and would otherwise count as duplicates as well.
    if (!tag->Name.empty() && !tag_names.insert(tag->Name).second)
      out.push_back(v::NewValueError(v::SeverityError, v::RuleValidationDuplicateKey,
                                     Errorf("tag name `%s` must be unique", tag->Name.c_str()), *c, c->Tags));
  }
  for (const auto& tag : Tags)
    if (tag) Append(out, tag->Validate(ctx, opts));
  if (c->ExternalDocs.IsPresent() && ExternalDocs) Append(out, ExternalDocs->Validate(ctx, opts));
  // Shared parameters get the plain `opts`, with no operation added, because they do not belong to
  // one.
  if (Parameters)
    Each(*Parameters, [&](const auto&, const auto& p) {
      if (p) Append(out, p->Validate(ctx, opts));
    });
  if (Responses)
    Each(*Responses, [&](const auto&, const auto& r) {
      if (r) Append(out, r->Validate(ctx, opts));
    });
  if (SecurityDefinitions)
    Each(*SecurityDefinitions, [&](const auto&, const auto& s) {
      if (s) Append(out, s->Validate(ctx, opts));
    });
  // Document-wide requirements need `with_doc` just as those on operations do; with plain `opts`
  // their names would not be looked up here.
  for (const auto& req : Security)
    if (req) Append(out, req->Validate(ctx, with_doc));
  // Operation ids are unique across all paths.
  if (Paths) {
    // One set serves all path items, so the same id under two different paths is caught. This has
    // to happen at document level, since a single operation does not see the others.
    std::unordered_set<std::string_view> ids;  // views of the operations' ids, alive throughout
    Each(*Paths, [&](const auto&, const auto& item) {
      if (!item) return;
      Each(*item, [&](const auto&, const auto& op) {
        // An operation without an id, or with an empty one, is skipped; two such operations do not
        // clash.
        if (!op || !op->OperationID || op->OperationID->empty()) return;
        if (!ids.insert(*op->OperationID).second)
          out.push_back(v::NewValueError(
              v::SeverityError, v::RuleValidationDuplicateKey,
              Errorf("operationId `%s` must be unique among all operations", op->OperationID->c_str()), *c, c->Paths));
      });
    });
  }
  SetValidity(Valid, c, out);
  return out;
}

// Title and version are reported when given but empty. Contact and license are visited only if
// they were read without findings.
Findings Info::Validate(const support::Context& ctx, Options opts) {
  Findings out;
  const core::Info* c = CoreOf(*this);
  if (!c) return out;
  if (c->Title.Present && Title.empty()) out.push_back(MissingValue(*c, c->Title, "`info.title` is required"));
  if (c->Version.Present && Version.empty()) out.push_back(MissingValue(*c, c->Version, "`info.version` is required"));
  CheckURL(out, *c, c->TermsOfService, TermsOfService, "info.termsOfService");
  if (c->Contact.Present && Contact) Append(out, Contact->Validate(ctx, opts));
  if (c->License.Present && License) Append(out, License->Validate(ctx, opts));
  SetValidity(Valid, c, out);
  return out;
}

Findings Contact::Validate(const support::Context&, Options) {
  Findings out;
  const core::Contact* c = CoreOf(*this);
  if (!c) return out;
  CheckURL(out, *c, c->URL, URL, "contact.url");
  // The address is optional, so a missing one passes. An email that is given but empty still goes
  // to the parser.
  if (c->Email.Present && Email)
    if (Error err = ParseAddress(*Email))
      out.push_back(InvalidFormat(*c, c->Email, Errorf("contact.email is not a valid email address: %w", err)));
  SetValidity(Valid, c, out);
  return out;
}

Findings License::Validate(const support::Context&, Options) {
  Findings out;
  const core::License* c = CoreOf(*this);
  if (!c) return out;
  if (c->Name.Present && Name.empty()) out.push_back(MissingValue(*c, c->Name, "`license.name` is required"));
  CheckURL(out, *c, c->URL, URL, "license.url");
  SetValidity(Valid, c, out);
  return out;
}

Findings Tag::Validate(const support::Context& ctx, Options opts) {
  Findings out;
  const core::Tag* c = CoreOf(*this);
  if (!c) return out;
  if (c->Name.Present && Name.empty()) out.push_back(MissingValue(*c, c->Name, "`tag.name` is required"));
  // Validated only when the value was read as present and the model holds the object; the second
  // test guards the dereference.
  if (c->ExternalDocs.IsPresent() && ExternalDocs) Append(out, ExternalDocs->Validate(ctx, opts));
  SetValidity(Valid, c, out);
  return out;
}

Findings ExternalDocumentation::Validate(const support::Context&, Options) {
  Findings out;
  const core::ExternalDocumentation* c = CoreOf(*this);
  if (!c) return out;
  if (c->URL.Present) {
    if (URL.empty())
      out.push_back(MissingValue(*c, c->URL, "`externalDocs.url` is required"));
    else
      CheckURL(out, *c, c->URL, std::optional<std::string>(URL), "externalDocs.url");
  }
  SetValidity(Valid, c, out);
  return out;
}

// Works without a core: the entries come from the model, and the core serves only to locate a bad
// path.
Findings Paths::Validate(const support::Context& ctx, Options opts) {
  Findings out;
  const core::Paths* c = CoreOf(*this);
  if (IsInitialized()) {
    Each(*this, [&](const std::string& path, const auto& item) {
      // The `empty` test must come first, as `path[0]` on an empty path names no real character.
      // "pets" is reported and "/pets" passes. A badly named path still has its item validated
      // below.
      if (path.empty() || path[0] != '/') {
        NodePtr root = c ? c->GetRootNode() : nullptr;
        out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationInvalidSyntax,
                                      Errorf("path `%s` must begin with a slash '/'", path.c_str()),
                                      core::GetMapKeyNodeOrRoot(path, root)));
      }
      if (item) Append(out, item->Validate(ctx, opts));
    });
  }
  // Set from the findings alone; unlike `SetValidity`, the core's own verdict is not consulted.
  Valid = out.empty();
  return out;
}

Findings PathItem::Validate(const support::Context& ctx, swagger::Options opts) {
  Findings out;
  // These parameters belong to the path item and not to one operation, so no operation is added to
  // their options and the `consumes` check for file parameters has none to work from.
  for (const auto& p : Parameters)
    if (p) Append(out, p->Validate(ctx, opts));
  if (IsInitialized())
    Each(*this, [&](const auto&, const auto& op) {
      if (op) Append(out, op->Validate(ctx, opts));
    });
  SetValidity(Valid, CoreOf(*this), out);
  return out;
}

Findings Operation::Validate(const support::Context& ctx, Options opts) {
  Findings out;
  const core::Operation* c = CoreOf(*this);
  if (!c) return out;
  // Uses `Given` rather than `Present`: responses with a finding somewhere inside are still there,
  // and calling them missing would be a false report. The finding points at the operation's root
  // node, as there is no responses node to point at.
  if (!Given(c->Responses)) {
    out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationRequiredField,
                                  support::New("`operation.responses` is required"), c->GetRootNode()));
  } else if (Responses) {
    Append(out, Responses->Validate(ctx, opts));
  }
  CheckSchemes(out, *c, c->Schemes, Schemes, "operation.");
  CheckMediaTypes(out, *c, c->Consumes, Consumes, "operation.");
  CheckMediaTypes(out, *c, c->Produces, Produces, "operation.");
  if (c->ExternalDocs.IsPresent() && ExternalDocs) Append(out, ExternalDocs->Validate(ctx, opts));
  if (!Parameters.empty()) {
    // Lets `Parameter::Validate` reach this operation, whose `Consumes` it needs for type=file. It
    // is built only when there are parameters to use it.
    const validation::OptionsWith with_op(opts, {validation::WithContextObject<Operation>(this)});
    for (const auto& p : Parameters)
      if (p) Append(out, p->Validate(ctx, with_op));
  }
  // `opts` is passed on as received; when the call came down from `Swagger::Validate` it carries
  // the document these requirements are checked against.
  for (const auto& req : Security)
    if (req) Append(out, req->Validate(ctx, opts));
  SetValidity(Valid, c, out);
  return out;
}

// The location decides which other fields are required: a body parameter needs a schema, while
// other locations need a type. The checks are mostly independent, so one parameter can return
// several findings.
Findings Parameter::Validate(const support::Context& ctx, Options opts) {
  Findings out;
  const core::Parameter* c = CoreOf(*this);
  if (!c) return out;
  const std::string in(In.str());
  if (c->Name.Present && Name.empty()) out.push_back(MissingValue(*c, c->Name, "`parameter.name` is required"));
  if (c->In.Present && in.empty()) out.push_back(MissingValue(*c, c->In, "parameter.in is required"));
  if (c->In.Present && !in.empty()) {
    // validateIn
    if (!OneOf(in, kParameterIns))
      out.push_back(NotAllowed(*c, c->In, support::Sprintf("parameter.in must be one of [`%s`]", Joined(kParameterIns).c_str())));
    // validateParameterType
    if (in == "path" && !Required.value_or(false))
      out.push_back(MissingValue(*c, c->Required, "parameter.in=path requires required=true"));
    if (in == "body") {
      if (c->Schema.IsPresent() && Schema) {
        // Swagger schemas are draft-04 shaped: validate them with the OpenAPI 3.0 dialect.
        static const jsonschema::oas3::ParentDocumentVersion kVersion{std::string("3.0.0"), std::nullopt};
        const validation::OptionsWith schema_opts(opts, {validation::WithContextObject(&kVersion)});
        Append(out, Schema->Validate(ctx, schema_opts));
      } else if (Given(c->Schema) && !c->Schema.IsPresent()) {
        // Given, but read with findings, which tell what is wrong with it.
      } else {
        // Reached when the schema key is not given at all, or when it was read as present but the
        // model holds no schema.
        out.push_back(MissingValue(*c, c->Schema, "parameter.schema is required for in=body"));
      }
    } else if (Type && !Type->empty()) {
      if (!OneOf(*Type, kParameterTypes))
        out.push_back(NotAllowed(*c, c->Type, support::Sprintf("parameter.type must be one of [`%s`]", Joined(kParameterTypes).c_str())));
      if (*Type == "file" && in != "formData")
        out.push_back(NotAllowed(*c, c->Type, "parameter.type=file requires in=formData"));
      // These tests are separate, not a chain. An array in the header with collectionFormat
      // "multi" and no items gives two findings: the missing items and the format.
      if (*Type == "array" && !Items)
        out.push_back(MissingValue(*c, c->Items, "parameter.items is required when type=array"));
      if (CollectionFormat && CollectionFormat->str() == "multi" && in != "query" && in != "formData")
        out.push_back(NotAllowed(*c, c->CollectionFormat, "collectionFormat='multi' is only valid for in=query or in=formData"));
    } else {
      out.push_back(MissingValue(*c, c->Type, "parameter.type is required for non-body parameters"));
    }
  }
  // Stands outside the location block, so it goes by the value of `in` alone; path, header and
  // body are all reported.
  if (c->AllowEmptyValue.IsPresent() && in != "query" && in != "formData")
    out.push_back(NotAllowed(*c, c->AllowEmptyValue, "parameter.allowEmptyValue is only valid for in=query or in=formData"));
  if (c->Items.IsPresent() && Items) Append(out, Items->Validate(ctx, opts));
  if (Type && *Type == "file") {
    const v::Options options = v::MakeOptions(opts);
    // Null when the options hold no operation, and the check is then skipped.
    if (const Operation* op = v::GetContextObject<Operation>(options)) {
      if (op->Consumes.empty()) {
        out.push_back(MissingValue(*c, c->Type, "parameter with type=file requires operation to have consumes defined"));
      } else if (std::find(op->Consumes.begin(), op->Consumes.end(), "multipart/form-data") == op->Consumes.end() &&
                 std::find(op->Consumes.begin(), op->Consumes.end(), "application/x-www-form-urlencoded") ==
                     op->Consumes.end()) {
        out.push_back(NotAllowed(*c, c->Type,
                              "parameter with type=file requires operation consumes to be 'multipart/form-data' or "
                              "'application/x-www-form-urlencoded'"));
      }
    }
  }
  SetValidity(Valid, c, out);
  return out;
}

// Leaves the work to `CheckValueType`, which in turn calls this method for nested items. Context
// and options are unused.
Findings Items::Validate(const support::Context&, Options) {
  Findings out;
  CheckValueType(out, *this, "items", true);
  SetValidity(Valid, CoreOf(*this), out);
  return out;
}

Findings Header::Validate(const support::Context&, Options) {
  Findings out;
  CheckValueType(out, *this, "header", false);
  SetValidity(Valid, CoreOf(*this), out);
  return out;
}

Findings Responses::Validate(const support::Context& ctx, Options opts) {
  Findings out;
  const core::Responses* c = CoreOf(*this);
  if (!c) return out;
  // A default alone is enough, and so is a single status code; only when both are lacking is it
  // reported.
  if (!Default && Len() == 0)
    out.push_back(MissingValue(*c, c->Default, "responses must contain at least one response code or default"));
  if (Default) Append(out, Default->Validate(ctx, opts));
  if (IsInitialized())
    Each(*this, [&](const auto&, const auto& r) {
      if (r) Append(out, r->Validate(ctx, opts));
    });
  SetValidity(Valid, c, out);
  return out;
}

Findings Response::Validate(const support::Context& ctx, Options opts) {
  Findings out;
  const core::Response* c = CoreOf(*this);
  if (!c) return out;
  if (c->Description.Present && Description.empty())
    out.push_back(MissingValue(*c, c->Description, "`response.description` is required"));
  // Headers are optional, and null entries in the map are passed over.
  if (Headers)
    Each(*Headers, [&](const auto&, const auto& h) {
      if (h) Append(out, h->Validate(ctx, opts));
    });
  SetValidity(Valid, c, out);
  return out;
}

Findings SecurityScheme::Validate(const support::Context&, Options) {
  Findings out;
  const core::SecurityScheme* c = CoreOf(*this);
  if (!c) return out;
  const std::string type(Type.str());
  if (c->Type.Present && type.empty())
    out.push_back(MissingValue(*c, c->Type, "`securityScheme.type` is required"));
  else if (!OneOf(type, kSchemeTypes))
    out.push_back(NotAllowed(*c, c->Type, support::Sprintf("securityScheme.type must be one of [`%s`]", Joined(kSchemeTypes).c_str())));
  // The fields required depend on the type, so this block and the one for oauth2 never both run.
  // Type "basic" enters neither.
  if (type == "apiKey") {
    if (!Name || Name->empty()) out.push_back(MissingValue(*c, c->Name, "`securityScheme.name` is required for type=apiKey"));
    // A location that is set is checked against the set here and one that is unset is reported
    // below, so `In` gives at most one finding.
    if (In && !OneOf(In->str(), kSchemeIns))
      out.push_back(NotAllowed(*c, c->In, support::Sprintf("securityScheme.in must be one of [`%s`] for type=apiKey", Joined(kSchemeIns).c_str())));
    if (!In) out.push_back(MissingValue(*c, c->In, "`securityScheme.in` is required for type=apiKey"));
  }
  if (type == "oauth2") {
    if (Flow) {
      const std::string flow(Flow->str());
      if (!OneOf(flow, kFlows))
        out.push_back(NotAllowed(*c, c->Flow, support::Sprintf("securityScheme.flow must be one of [`%s`] for type=oauth2", Joined(kFlows).c_str())));
      // "accessCode" appears in this test and the next because it needs both URLs: with neither
      // given it yields two findings. "implicit" needs only the authorization URL, "password" and
      // "application" only the token URL. `value_or("")` makes an absent URL count the same as an
      // empty one.
      if ((flow == "implicit" || flow == "accessCode") && AuthorizationURL.value_or("").empty())
        out.push_back(MissingValue(*c, c->AuthorizationURL,
                               support::Sprintf("securityScheme.authorizationUrl is required for flow=%s", flow.c_str())));
      if ((flow == "password" || flow == "application" || flow == "accessCode") && TokenURL.value_or("").empty())
        out.push_back(MissingValue(*c, c->TokenURL, support::Sprintf("securityScheme.tokenUrl is required for flow=%s", flow.c_str())));
    } else {
      out.push_back(MissingValue(*c, c->Flow, "`securityScheme.flow` is required for type=oauth2"));
    }
    if (!Scopes) out.push_back(MissingValue(*c, c->Scopes, "`securityScheme.scopes` is required for type=oauth2"));
  }
  // The format of both URLs is checked whatever the type. Empty ones are skipped, so a URL already
  // reported as required is not also reported as malformed.
  if (AuthorizationURL && !AuthorizationURL->empty()) CheckURL(out, *c, c->AuthorizationURL, AuthorizationURL, "securityScheme.authorizationUrl");
  if (TokenURL && !TokenURL->empty()) CheckURL(out, *c, c->TokenURL, TokenURL, "securityScheme.tokenUrl");
  SetValidity(Valid, c, out);
  return out;
}

Findings SecurityRequirement::Validate(const support::Context&, Options opts) {
  Findings out;
  const core::SecurityRequirement* c = CoreOf(*this);
  // The options are only worked out when the requirement has entries; an empty one has no names to
  // look up.
  const v::Options options = IsInitialized() && Len() > 0 ? v::MakeOptions(opts) : v::Options();
  const swagger::Swagger* doc = v::GetContextObject<swagger::Swagger>(options);
  // Without a document in the options the names cannot be resolved, so nothing is reported about
  // them.
  if (doc && IsInitialized() && Len() > 0) {
    NodePtr root = c ? c->GetRootNode() : nullptr;
    Each(*this, [&](const std::string& name, const std::vector<std::string>& scopes) {
      std::shared_ptr<SecurityScheme> scheme;
      // `found` is kept apart from the pointer: a name that is defined but holds a null scheme is
      // not reported as unknown. If the document has no `SecurityDefinitions`, it stays false and
      // each name is reported.
      bool found = false;
      if (doc->SecurityDefinitions) std::tie(scheme, found) = doc->SecurityDefinitions->Get(name);
      if (!found) {
        out.push_back(v::NewNodeError(
            v::SeverityError, v::RuleValidationSchemeNotFound,
            Errorf("security requirement `%s` does not match any security scheme in securityDefinitions", name.c_str()),
            root));
      } else if (scheme && scheme->Type.str() != "oauth2" && !scopes.empty()) {
        out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationAllowedValues,
                                      Errorf("security requirement `%s` must have empty scopes array for non-oauth2 "
                                             "security scheme (type=`%s`)",
                                             name.c_str(), std::string(scheme->Type.str()).c_str()),
                                      root));
      }
    });
  }
  SetValidity(Valid, c, out);
  return out;
}

}  // namespace openapi::swagger
