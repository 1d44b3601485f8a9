// The upgrade at the document level: info, tags, servers, the components, the document's
// security and external docs, component names and the final schema pass.
#include "openapi/swagger/upgrade.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/load.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/info.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/tag.h"
#include "openapi/openapi/walk.h"
#include "openapi/swagger/upgrade_internal.h"

namespace openapi::swagger {

namespace {

// Both prefixes end in the slash, so what follows them starts with the schema's name. The
// `starts_with` checks and the cut in `rewrittenRef` rely on that.
constexpr std::string_view kDefinitions = "#/definitions/";
constexpr std::string_view kSchemas = "#/components/schemas/";

// Null in gives null out, so callers can pass the raw pointer of docs that may be absent without a
// check of their own.
std::shared_ptr<o3::ExternalDocumentation> convertExternalDocs(const ExternalDocumentation* docs) {
  if (!docs) return nullptr;
  auto out = std::make_shared<o3::ExternalDocumentation>();
  out->Description = docs->Description;
  out->URL = docs->URL;
  out->Extensions = copyExtensions(docs->Extensions);
  return out;
}

oa::Info convertInfo(const Info& info) {
  oa::Info out;
  out.Title = info.Title;
  out.Version = info.Version;
  out.Description = info.Description;
  // A terms-of-service text that is present but empty is left out, while the texts around it are
  // copied as they are.
  if (info.TermsOfService && !info.TermsOfService->empty()) out.TermsOfService = info.TermsOfService;
  out.Extensions = copyExtensions(info.Extensions);
  if (info.Contact) {
    auto c = std::make_shared<oa::Contact>();
    c->Name = info.Contact->Name;
    c->URL = info.Contact->URL;
    c->Email = info.Contact->Email;
    c->Extensions = copyExtensions(info.Contact->Extensions);
    out.Contact = std::move(c);
  }
  if (info.License) {
    auto l = std::make_shared<oa::License>();
    l->Name = info.License->Name;
    l->URL = info.License->URL;
    l->Extensions = copyExtensions(info.License->Extensions);
    out.License = std::move(l);
  }
  return out;
}

std::vector<std::shared_ptr<oa::Tag>> convertTags(const std::vector<std::shared_ptr<Tag>>& tags) {
  std::vector<std::shared_ptr<oa::Tag>> out;
  for (const auto& tag : tags) {
    // Null entries are skipped, so the result can be shorter than the source; the order of the
    // others is kept.
    if (!tag) continue;
    auto t = std::make_shared<oa::Tag>();
    t->Name = tag->Name;
    t->Description = tag->Description;
    t->Extensions = copyExtensions(tag->Extensions);
    t->ExternalDocs = convertExternalDocs(tag->ExternalDocs.get());
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::shared_ptr<oa::Server>> buildServers(const Swagger& doc) {
  std::vector<std::shared_ptr<oa::Server>> out;
  const std::string host = doc.Host.value_or("");
  std::string base = doc.BasePath.value_or("");
  if (host.empty()) {
    // Without a host the paths are still below the base path, on the host that serves the
    // document: a relative server URL says just that.
    if (base.empty()) return out;
    // A base path "v1" becomes "/v1". Without the slash the URL would be resolved against the
    // directory of the document's own URL instead of the root of its host.
    if (base.front() != '/') base.insert(base.begin(), '/');
    auto server = std::make_shared<oa::Server>();
    server->URL = std::move(base);
    out.push_back(std::move(server));
    return out;
  }
  if (base.empty() || base.front() != '/') base.insert(base.begin(), '/');
  static const std::vector<std::string> kDefaultSchemes = {"https"};
  const std::vector<std::string>& schemes = doc.Schemes.empty() ? kDefaultSchemes : doc.Schemes;
  std::set<std::string> seen;
  for (const std::string& scheme : schemes) {
    std::string url = scheme + "://" + host + base;
    // A scheme listed twice gives one server, at the place of its first mention. The set keeps its
    // own copy, so `url` can still be moved from below.
    if (!seen.insert(url).second) continue;
    auto server = std::make_shared<oa::Server>();
    server->URL = std::move(url);
    out.push_back(std::move(server));
  }
  return out;
}

// A new map of what `convert` makes of each non-null entry of `source` (null leaves it out),
// under the entry's name in the new document, in source order; none for an absent or empty
// source.
template <class Out, class In, class F>
std::shared_ptr<Out> convertMap(const std::shared_ptr<In>& source, const RenameTable& names, F&& convert) {
  // Null rather than an empty map is what lets `Upgrade` see that there is nothing to put into the
  // components.
  if (!source || source->Len() == 0) return nullptr;
  auto out = std::make_shared<Out>();
  out->Init();
  out->Reserve(static_cast<std::size_t>(source->Len()));
  source->All()([&](const std::string& name, const auto& value) {
    // The null test on `value` is what allows the converters to dereference their argument
    // unchecked. If every entry converts to null the result is an empty map, not null.
    if (auto converted = value ? convert(value) : nullptr) out->Set(renamed(names, name), std::move(converted));
    return true;
  });
  return out;
}

// Wraps an object written in place: `Reference` stays unset, so the wrapper does not point
// anywhere else.
template <class T>
std::shared_ptr<oa::Reference<T, typename T::CoreType>> holdingObject(std::shared_ptr<T> object) {
  auto ref = std::make_shared<oa::Reference<T, typename T::CoreType>>();
  ref->Object = std::move(object);
  return ref;
}

// The converter hands back the very schema it was given, so the later rewriting of references
// works on the same schema objects that the Swagger document holds.
std::shared_ptr<o3::JSONSchemaMap> convertDefinitions(const upgradeScope& scope) {
  return convertMap<o3::JSONSchemaMap>(scope.doc.Definitions, scope.names.schemas,
                                       [](const JSONSchemaRef& schema) { return schema; });
}

// Swagger keeps body parameters in the same map as the others, while OpenAPI 3.0 has request
// bodies of their own. This records where each entry goes, for both kinds, and then converts the
// non-body ones; `convertGlobalRequestBodies` converts the rest.
std::shared_ptr<oa::ParameterMap> convertGlobalParameters(const upgradeScope& scope) {
  if (scope.doc.Parameters)
    scope.doc.Parameters->All()([&](const std::string& name, const std::shared_ptr<Parameter>& p) {
      if (!p) return true;
      // The old pointer is built from the source name and the new one from the changed name,
      // because references in the source still use the former.
      const std::string from = "/parameters/" + pointerToken(name);
      const std::string to = pointerToken(renamed(scope.names.parameters, name));
      if (p->In.str() == "body") {
        scope.relocate(from, "/components/requestBodies/" + to);
        // The schema needs an entry of its own: it does not stay directly below the object but
        // moves under a media type. The body may have several, and the first one serves as the
        // target.
        scope.relocate(from + "/schema",
                       "/components/requestBodies/" + to + "/content/" + firstMediaTypeToken(scope.doc.Consumes) + "/schema");
      } else {
        relocateParameter(scope, from, "/components/parameters/" + to);
      }
      return true;
    });
  return convertMap<oa::ParameterMap>(
      scope.doc.Parameters, scope.names.parameters,
      [](const std::shared_ptr<Parameter>& p) -> std::shared_ptr<oa::ReferencedParameter> {
        // Null makes `convertMap` leave the entry out, which keeps bodies out of the parameters.
        if (p->In.str() == "body") return nullptr;
        return holdingObject(convertParameter(p.get()));
      });
}

// The names come from the parameters' table because the bodies come from the parameters' map. With
// another table the keys would not match the pointers that `convertGlobalParameters` has recorded.
std::shared_ptr<oa::RequestBodyMap> convertGlobalRequestBodies(const upgradeScope& scope) {
  auto out = convertMap<oa::RequestBodyMap>(
      scope.doc.Parameters, scope.names.parameters,
      [&](const std::shared_ptr<Parameter>& p) -> std::shared_ptr<oa::ReferencedRequestBody> {
        if (p->In.str() != "body") return nullptr;
        auto body = std::make_shared<oa::RequestBody>();
        body->Description = p->Description;
        body->Required = p->Required;
        body->Content = contentFor(scope.doc.Consumes, p->Schema);
        body->Extensions = copyExtensions(p->Extensions);
        return holdingObject(std::move(body));
      });
  // Parameters without a body among them give an empty map here. It is turned into null so that it
  // does not by itself cause a components object to be made.
  return out && out->Len() > 0 ? out : nullptr;
}

// The moves are recorded in a pass of their own before the conversion, and `rewriteRefTargets`
// looks them up at the end. The null check is needed only in this pass, since `convertMap` makes
// its own.
std::shared_ptr<oa::ResponseMap> convertGlobalResponses(const upgradeScope& scope) {
  if (scope.doc.Responses)
    scope.doc.Responses->All()([&](const std::string& name, const std::shared_ptr<Response>& r) {
      if (r)
        relocateResponse(scope, *r, scope.doc.Produces, "/responses/" + pointerToken(name),
                         "/components/responses/" + pointerToken(renamed(scope.names.responses, name)));
      return true;
    });
  return convertMap<oa::ResponseMap>(
      scope.doc.Responses, scope.names.responses,
      [&](const std::shared_ptr<Response>& r) { return convertResponse(*r, scope.doc.Produces); });
}

// A null source still gives an initialized, empty map: OpenAPI 3.0 requires `scopes` in each flow,
// though it may be empty.
std::shared_ptr<oa::ScopeMap> cloneStringMap(const ScopeMap* source) {
  auto out = std::make_shared<oa::ScopeMap>();
  out->Init();
  if (!source) return out;
  source->All()([&](const std::string& name, const std::string& description) {
    out->Set(name, description);
    return true;
  });
  return out;
}

// With no flow, or one that is not among the four below, the result is an object that holds the
// extensions alone.
std::shared_ptr<oa::OAuthFlows> convertOAuth2Flows(const SecurityScheme& scheme) {
  auto flows = std::make_shared<oa::OAuthFlows>();
  flows->Extensions = copyExtensions(scheme.Extensions);
  if (!scheme.Flow) return flows;
  // The two flags say which URLs the flow kind has. One that it needs but the source lacks becomes
  // an empty text rather than staying unset.
  auto flow = [&](bool authorization, bool token) {
    auto f = std::make_shared<oa::OAuthFlow>();
    if (authorization) f->AuthorizationURL = scheme.AuthorizationURL.value_or("");
    if (token) f->TokenURL = scheme.TokenURL.value_or("");
    f->Scopes = cloneStringMap(scheme.Scopes.get());
    return f;
  };
  // Two kinds change their name on the way: "application" becomes client credentials and
  // "accessCode" becomes authorization code.
  const std::string_view kind = scheme.Flow->str();
  if (kind == "implicit")
    flows->Implicit = flow(true, false);
  else if (kind == "password")
    flows->Password = flow(false, true);
  else if (kind == "application")
    flows->ClientCredentials = flow(false, true);
  else if (kind == "accessCode")
    flows->AuthorizationCode = flow(true, true);
  return flows;
}

std::shared_ptr<oa::SecuritySchemeMap> convertSecuritySchemes(const upgradeScope& scope) {
  return convertMap<oa::SecuritySchemeMap>(
      scope.doc.SecurityDefinitions, scope.names.securitySchemes, [](const std::shared_ptr<SecurityScheme>& s) {
        auto scheme = std::make_shared<oa::SecurityScheme>();
        scheme->Extensions = copyExtensions(s->Extensions);
        scheme->Description = s->Description;
        const std::string_view type = s->Type.str();
        // OpenAPI 3.0 has no type for basic authentication; it is the type "http" with the scheme
        // "basic".
        if (type == "basic") {
          scheme->Type = oa::SecuritySchemaType(std::string(oa::SecuritySchemaTypeHTTP));
          scheme->Scheme = "basic";
        } else if (type == "apiKey") {
          scheme->Type = oa::SecuritySchemaType(std::string(oa::SecuritySchemaTypeAPIKey));
          scheme->Name = s->Name;
          const std::string_view in = s->In ? s->In->str() : std::string_view();
          // With any other location, or none, `In` stays unset.
          if (in == "query" || in == "header") scheme->In = oa::SecuritySchemeIn(std::string(in));
        } else if (type == "oauth2") {
          scheme->Type = oa::SecuritySchemaType(std::string(oa::SecuritySchemaTypeOAuth2));
          scheme->Flows = convertOAuth2Flows(*s);
        } else {
          // An unknown type still gives a scheme, an API key in the `Authorization` header, so the
          // name remains defined for the security requirements that use it.
          scheme->Type = oa::SecuritySchemaType(std::string(oa::SecuritySchemaTypeAPIKey));
          scheme->Name = "Authorization";
          scheme->In = oa::SecuritySchemeIn(std::string(oa::SecuritySchemeInHeader));
        }
        return holdingObject(std::move(scheme));
      });
}

// New names for the names of one component map that OpenAPI 3.0 does not allow.
template <class M>
void renameMap(const std::shared_ptr<M>& map, RenameTable& table) {
  if (!map) return;
  // Starts with the names that stay as they are. All keys are gone through before the first new
  // name is made, since an allowed name may come after a wrong one in the map and must not be
  // taken from it.
  std::unordered_set<std::string> taken;
  std::vector<std::string> wrong;
  map->Keys()([&](const std::string& name) {
    if (isComponentName(name))
      taken.insert(name);
    else
      wrong.push_back(name);
    return true;
  });
  for (const std::string& name : wrong) {
    // One "_" for each character outside the set (a UTF-8 sequence is one character).
    std::string base;
    for (unsigned char c : name) {
      // Bytes of the form 10xxxxxx continue a UTF-8 sequence. For "é", the bytes C3 A9, the first
      // gives the "_" and the second is skipped here.
      if ((c & 0xC0) == 0x80) continue;
      const char ch = static_cast<char>(c);
      base.push_back(isComponentName(std::string_view(&ch, 1)) ? ch : '_');
    }
    // An empty name gives no characters at all, and an empty text is not a component name either.
    if (base.empty()) base = "_";
    std::string candidate = base;
    // With "a_b" already in the map, "a b" first becomes "a_b", finds it taken and ends as
    // "a_b_2". The loop ends because `taken` is finite.
    for (int n = 2; taken.contains(candidate); ++n) candidate = base + "_" + std::to_string(n);
    // New names count as taken too: "a b" and "a/b" both reduce to "a_b", and the second must
    // become "a_b_2".
    taken.insert(candidate);
    // Only changed names enter the table. An empty table thus means that nothing was renamed,
    // which `renamed` and `rewrittenRef` use as a shortcut.
    table.emplace(name, std::move(candidate));
  }
}

// A schema reference into `#/definitions/` as one into `#/components/schemas/`, the schema's
// new name in place of a changed one.
std::string rewrittenRef(std::string_view ref, const RenameTable& schemas) {
  // The caller must have checked that the prefix is there, because a failed search is not handled.
  // With "a/b" renamed to "a_b", "#/definitions/a~1b/properties/x" becomes
  // "#/components/schemas/a_b/properties/x".
  const std::size_t at = ref.find(kDefinitions);
  std::string out(ref.substr(0, at));
  out += kSchemas;
  std::string_view rest = ref.substr(at + kDefinitions.size());
  const std::size_t end = rest.find('/');
  const std::string_view token = rest.substr(0, end);
  if (!schemas.empty()) {
    // The table holds plain names while the reference holds an escaped token, so the token is
    // decoded for the lookup.
    if (auto it = schemas.find(decodePointerToken(token)); it != schemas.end()) {
      // The new name needs no escaping: it consists of letters, digits, ".", "-" and "_" only, so
      // it has neither "/" nor "~".
      out += it->second;
      if (end != std::string_view::npos) out += rest.substr(end);
      return out;
    }
  }
  // The name is unchanged, so its token goes over still escaped, together with whatever path
  // follows it.
  out += rest;
  return out;
}

// `type: file` (the Swagger type of a file response) as the binary string it stands for.
void upgradeFileType(o3::Schema& s) {
  if (!s.Type) return;
  bool file = false;
  // `Right` holds a single type and `Left` a list of types; "file" can stand in either.
  if (s.Type->Right && s.Type->Right->str() == "file") {
    s.Type->Right = std::make_shared<o3::SchemaType>("string");
    file = true;
  }
  if (s.Type->Left)
    for (auto& t : *s.Type->Left)
      if (t.str() == "file") {
        t = o3::SchemaType("string");
        file = true;
      }
  // Replaces a format the schema may already have.
  if (file) s.Format = "binary";
}

// A list of types (JSON Schema's form, which Swagger documents use) as OpenAPI 3.0 says it:
// "null" as `nullable`, one other type as the type, several as alternatives of one type each.
// The other keywords stay where they are: each applies to values of its own type only.
void upgradeTypeList(o3::Schema& s) {
  // A schema of the "null" type alone: OpenAPI 3.0 has no such type, only `nullable`, so it is
  // a schema whose one value is null.
  if (s.Type && s.Type->Right && s.Type->Right->str() == "null") {
    s.Type.reset();
    s.Nullable = true;
    // The tag makes this the null value and not the text "null". The list built from it replaces
    // any `enum` the schema had.
    auto null = std::make_shared<support::yaml::Node>();
    null->Kind = support::yaml::Kind::Scalar;
    null->Tag = "!!null";
    null->Value = "null";
    s.Enum = std::vector<support::yaml::NodePtr>{std::move(null)};
    return;
  }
  if (!s.Type || !s.Type->Left) return;
  // Repeats are dropped and the order is kept. `[string, null]` becomes the type string with
  // `nullable`, `[string, string]` becomes plain string, and `[string, integer]` becomes an
  // `anyOf` of two schemas.
  std::vector<std::string> types;
  bool null = false;
  for (const auto& t : *s.Type->Left) {
    if (t.str() == "null") null = true;
    else if (std::find(types.begin(), types.end(), t.str()) == types.end()) types.push_back(t.str());
  }
  if (null) s.Nullable = true;
  if (types.size() == 1) {
    s.Type = std::make_shared<o3::TypeValue>();
    s.Type->Right = std::make_shared<o3::SchemaType>(types.front());
    return;
  }
  // The type has to go from the schema itself, because its alternatives now carry it.
  s.Type.reset();
  if (types.empty()) return;
  o3::JSONSchemaList alternatives;
  for (const std::string& t : types) {
    auto one = std::make_shared<o3::Schema>();
    one->Type = std::make_shared<o3::TypeValue>();
    one->Type->Right = std::make_shared<o3::SchemaType>(t);
    alternatives.push_back(o3::NewJSONSchemaFromSchema(std::move(one)));
  }
  if (!s.AnyOf) {
    s.AnyOf = std::move(alternatives);
    return;
  }
  // The schema has alternatives of its own: both must hold.
  auto both = std::make_shared<o3::Schema>();
  both->AnyOf = std::move(alternatives);
  // An `allOf` that is already there keeps its parts and gains one more.
  if (!s.AllOf) s.AllOf = o3::JSONSchemaList{};
  s.AllOf->push_back(o3::NewJSONSchemaFromSchema(std::move(both)));
}

// `items` as a list of schemas (the tuple form Swagger's own schema accepts), which the model
// reads as no schema: OpenAPI 3.0 has no tuples, so every item is one of the listed schemas.
// The new schemas are returned, for their references to be rewritten like the others'.
o3::JSONSchemaList upgradePositionalItems(const support::Context& ctx, o3::Schema& s) {
  // The list is taken from the YAML node kept in the core, since the model itself has no place for
  // it.
  const auto* core = s.GetCore();
  const support::yaml::NodePtr node = core ? core->Items.GetValueNode() : nullptr;
  if (!node || node->Kind != support::yaml::Kind::Sequence) return {};
  o3::JSONSchemaList alternatives;
  for (const auto& element : node->Content) {
    auto one = std::make_shared<o3::JSONSchema<o3::Referenceable>>();
    if (marshaller::UnmarshalNode(ctx, "items", element, support::reflect::AnyRef::Of(*one))) alternatives.push_back(one);
  }
  // One listed schema becomes `items` directly, with no `anyOf` around it.
  if (alternatives.size() == 1) {
    s.Items = alternatives.front();
    return alternatives;
  }
  // If there is nothing to choose from, this schema stays without keywords and so accepts any
  // item.
  auto any = std::make_shared<o3::Schema>();
  if (!alternatives.empty()) any->AnyOf = alternatives;
  s.Items = o3::NewJSONSchemaFromSchema(std::move(any));
  // The list shares its schemas with `s.Items`, so a reference the caller rewrites in it changes
  // in the document as well.
  return alternatives;
}

// A discriminator written as the property name (Swagger's form) as a discriminator object.
void upgradeDiscriminator(o3::Schema& s) {
  // A discriminator that was read as an object is kept. Otherwise the scalar node in the core
  // holds the property name.
  if (s.Discriminator) return;
  const auto* core = s.GetCore();
  if (!core || !core->Discriminator) return;
  const support::yaml::NodePtr& node = core->Discriminator->ValueNode;
  if (!node || node->Kind != support::yaml::Kind::Scalar) return;
  auto d = std::make_shared<o3::Discriminator>();
  d->PropertyName = node->Value;
  s.Discriminator = std::move(d);
}

// Discriminator values are schema names: a base schema whose derived schemas (through
// `allOf` references) were renamed maps their old names to them.
void mapRenamedDiscriminatorValues(const oa::OpenAPI& doc, const RenameTable& schemas) {
  // Without renamed schemas each discriminator value still equals a schema name, and OpenAPI 3.0
  // resolves such values without a mapping.
  if (schemas.empty() || !doc.Components || !doc.Components->Schemas) return;
  const auto& map = *doc.Components->Schemas;
  // new name → the names of the schemas its `allOf` refers to
  std::map<std::string, std::vector<std::string>> bases;
  map.All()([&](const std::string& name, const JSONSchemaRef& s) {
    const auto& schema = s ? s->GetSchema() : nullptr;
    if (!schema || !schema->AllOf) return true;
    for (const auto& part : *schema->AllOf) {
      const std::string ref = part ? part->GetRef() : std::string();
      // Only references in the new form are followed, so this must run after they have been
      // rewritten. The names gathered here are therefore new names, like the keys of the map.
      if (ref.starts_with(kSchemas)) bases[name].push_back(decodePointerToken(ref.substr(kSchemas.size())));
    }
    return true;
  });
  // If "Cat/1" became "Cat_1" and refers to "Pet" in its `allOf`, the discriminator of "Pet" gets
  // the mapping from "Cat/1" to "#/components/schemas/Cat_1". Data that carries the old name then
  // still finds its schema.
  for (const auto& [old, now] : schemas) {
    // The renamed schema and every schema it derives from, transitively.
    std::vector<std::string> todo = {now};
    std::set<std::string> reached;
    while (!todo.empty()) {
      std::string name = std::move(todo.back());
      todo.pop_back();
      // A name reached before is not followed again. This ends the loop when schemas refer to each
      // other in a circle, and saves work when two paths lead to one base.
      if (!reached.insert(name).second) continue;
      if (auto it = bases.find(name); it != bases.end()) todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
    for (const std::string& name : reached) {
      auto found = map.Get(name);
      const auto& schema = found.second && found.first ? found.first->GetSchema() : nullptr;
      if (!schema || !schema->Discriminator) continue;
      auto& d = *schema->Discriminator;
      if (!d.Mapping) {
        d.Mapping = std::make_shared<sequencedmap::Map<std::string, std::string>>();
        d.Mapping->Init();
      }
      // An entry that the document already has for the old name is left alone.
      if (!d.Mapping->Has(old)) d.Mapping->Set(old, std::string(kSchemas) + now);
    }
  }
}

}  // namespace

// `renameMap` also calls this with a single character, to decide which ones to replace. The ranges
// are spelled out so that the answer does not depend on the locale.
bool isComponentName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Each map has its own table, since a name need only be unique within its map: the same wrong name
// may get "_2" in one map and not in another.
componentNames renameComponents(const Swagger& doc) {
  componentNames names;
  renameMap(doc.Definitions, names.schemas);
  renameMap(doc.Parameters, names.parameters);
  renameMap(doc.Responses, names.responses);
  renameMap(doc.SecurityDefinitions, names.securitySchemes);
  return names;
}

// The result refers either into the table or to the argument itself. When `name` is a temporary,
// it must be used before the end of the full expression.
const std::string& renamed(const RenameTable& table, const std::string& name) {
  if (table.empty()) return name;
  auto it = table.find(name);
  return it == table.end() ? name : it->second;
}

// Must run after the conversions, which record the moves that `relocatedRef` looks up here. A
// reference that neither starts with the definitions prefix nor has a recorded move stays as it
// is.
void rewriteRefTargets(const support::Context& ctx, oa::OpenAPI& doc, const upgradeScope& scope) {
  const componentNames& names = scope.names;
  // Schema objects are shared (a body's schema under each media type, the Swagger document's
  // own): each reference is rewritten once, since a relocated pointer may read as another
  // Swagger location.
  std::unordered_set<const o3::Schema*> rewritten;
  oa::Matcher matcher;
  matcher.Schema = [&](oa::WalkSchema* value) -> support::Error {
    o3::Schema* s = value ? value->GetSchema().get() : nullptr;
    if (!s) return {};
    // `insert` is reached only for references, and its result tells whether this schema is seen
    // for the first time.
    if (value->IsReference() && rewritten.insert(s).second) {
      const std::string ref = value->GetRef();
      if (ref.starts_with(kDefinitions))
        s->Ref = references::Reference(rewrittenRef(ref, names.schemas));
      else if (auto moved = relocatedRef(scope, ref))
        s->Ref = references::Reference(*moved);
    }
    // These schemas were made just now from the raw nodes, so their references are still in
    // Swagger's form. Entering them in `rewritten` keeps the walk from rewriting them again if it
    // reaches them through `items`.
    for (const auto& item : upgradePositionalItems(ctx, *s)) {
      o3::Schema* one = item ? item->GetSchema().get() : nullptr;
      if (!one || !item->IsReference() || !rewritten.insert(one).second) continue;
      const std::string ref = item->GetRef();
      if (ref.starts_with(kDefinitions)) one->Ref = references::Reference(rewrittenRef(ref, names.schemas));
      else if (auto moved = relocatedRef(scope, ref)) one->Ref = references::Reference(*moved);
    }
    // The file type goes first so that the list step sees only "string": `[file, string]` then
    // collapses into one type. A shared schema can pass through these three steps again without
    // change, since by then it has no "file", no type list, and its discriminator is set.
    upgradeFileType(*s);
    upgradeTypeList(*s);
    upgradeDiscriminator(*s);
    return {};
  };
  // References of the other objects into Swagger locations other than the global maps (those
  // are written as component references already).
  auto relocateObject = [&](std::optional<references::Reference>& ref) {
    if (!ref) return;
    if (auto moved = relocatedRef(scope, ref->str())) ref = references::Reference(*moved);
  };
  matcher.ReferencedParameter = [&](oa::ReferencedParameter* r) {
    if (r) relocateObject(r->Reference);
    return support::Error();
  };
  matcher.ReferencedResponse = [&](oa::ReferencedResponse* r) {
    if (r) relocateObject(r->Reference);
    return support::Error();
  };
  matcher.ReferencedRequestBody = [&](oa::ReferencedRequestBody* r) {
    if (r) relocateObject(r->Reference);
    return support::Error();
  };
  matcher.ReferencedPathItem = [&](oa::ReferencedPathItem* r) {
    if (r) relocateObject(r->Reference);
    return support::Error();
  };
  // The callbacks above report no errors, so the result of `Match` is ignored and the walk goes on
  // through the whole document.
  oa::Walk(ctx, &doc, [&](const oa::WalkItem& item) {
    (void)item.Match(matcher);
    return true;
  });
  // Comes after the walk because it relies on two of its results: `allOf` references in the new
  // form, and discriminators turned into objects.
  mapRenamedDiscriminatorValues(doc, names.schemas);
}

namespace {

// The components made of the parameters and responses read from other files.
void addImported(const upgradeScope& scope, oa::Components& components) {
  // The maps may be null when the source has no such components of its own, so each is created at
  // the first entry that needs it. Bodies are split from other parameters just as for the global
  // ones.
  for (const auto& [ref, imported] : scope.imported) {
    // An entry without a name gives no component; `Upgrade` applies the same test when it decides
    // whether components are needed.
    if (imported.name.empty()) continue;
    if (imported.response) {
      if (!components.Responses) {
        components.Responses = std::make_shared<oa::ResponseMap>();
        components.Responses->Init();
      }
      components.Responses->Set(imported.name, convertResponse(*imported.response, scope.doc.Produces));
    } else if (imported.parameter && imported.parameter->In.str() == "body") {
      auto body = std::make_shared<oa::RequestBody>();
      body->Description = imported.parameter->Description;
      body->Required = imported.parameter->Required;
      body->Content = contentFor(scope.doc.Consumes, imported.parameter->Schema);
      body->Extensions = copyExtensions(imported.parameter->Extensions);
      if (!components.RequestBodies) {
        components.RequestBodies = std::make_shared<oa::RequestBodyMap>();
        components.RequestBodies->Init();
      }
      components.RequestBodies->Set(imported.name, holdingObject(std::move(body)));
    } else if (imported.parameter) {
      if (!components.Parameters) {
        components.Parameters = std::make_shared<oa::ParameterMap>();
        components.Parameters->Init();
      }
      components.Parameters->Set(imported.name, holdingObject(convertParameter(imported.parameter.get())));
    }
  }
}

// Collects the names as they will be in the new document, not as they are in the source, because
// those are the ones a further component could collide with.
template <class M>
void takeNames(const std::shared_ptr<M>& map, const RenameTable& names, std::unordered_set<std::string>& taken) {
  if (!map) return;
  map->Keys()([&](const std::string& name) {
    taken.insert(renamed(names, name));
    return true;
  });
}

}  // namespace

// The order matters: names are settled first, then the parts are converted while their moves are
// recorded, and references are rewritten last, over the finished document. A null source is no
// error and gives a null document.
support::Result<std::shared_ptr<oa::OpenAPI>> Upgrade(const support::Context& ctx, const Swagger* source,
                                                      const UpgradeOptions& opts) {
  if (!source) return std::shared_ptr<oa::OpenAPI>();
  upgradeScope scope{.doc = *source, .names = renameComponents(*source)};
  // Only the address is kept, so the options must outlive the scope, which ends with this call.
  scope.options = &opts;
  takeNames(source->Parameters, scope.names.parameters, scope.takenParameters);
  takeNames(source->Responses, scope.names.responses, scope.takenResponses);
  auto doc = std::make_shared<oa::OpenAPI>();
  doc->OpenAPI = "3.0.0";
  doc->Info = convertInfo(source->Info);
  // A required text the source has, even empty, is written: a code-built document writes only
  // what has a value or is marked present, and an `info` without `title` or `version` is no
  // longer valid.
  if (const core::Swagger* from = source->GetCore()) {
    const core::Info& info = from->Info.Value;
    // Only the marks for presence are carried over here; `convertInfo` has already copied the
    // texts.
    if (from->Info.Present) {
      auto* to = doc->GetCore();
      to->Info.Present = true;
      to->Info.Value.Title.Present = info.Title.Present;
      to->Info.Value.Version.Present = info.Version.Present;
    }
  }
  doc->Tags = convertTags(source->Tags);
  doc->Servers = buildServers(*source);
  doc->Paths = convertPaths(scope);
  auto schemas = convertDefinitions(scope);
  auto parameters = convertGlobalParameters(scope);
  auto bodies = convertGlobalRequestBodies(scope);
  auto responses = convertGlobalResponses(scope);
  auto securitySchemes = convertSecuritySchemes(scope);
  bool imported = false;
  // Imported entries can be the only components, so they count even when the five maps are all
  // null. The check stands after the conversions so that entries added to the scope by then are
  // included.
  for (const auto& [ref, entry] : scope.imported) imported = imported || !entry.name.empty();
  if (schemas || parameters || bodies || responses || securitySchemes || imported) {
    doc->Components = std::make_shared<oa::Components>();
    doc->Components->Schemas = std::move(schemas);
    doc->Components->Parameters = std::move(parameters);
    doc->Components->RequestBodies = std::move(bodies);
    doc->Components->Responses = std::move(responses);
    doc->Components->SecuritySchemes = std::move(securitySchemes);
    addImported(scope, *doc->Components);
  }
  doc->Security = convertSecurityRequirements(scope, source->Security);
  doc->ExternalDocs = convertExternalDocs(source->ExternalDocs.get());
  doc->Extensions = copyExtensions(source->Extensions);
  // Needs the components in place, since their schemas hold references too and the discriminator
  // mappings are written into them.
  rewriteRefTargets(ctx, *doc, scope);
  return doc;
}

}  // namespace openapi::swagger
