/*
 * Builds the credential fields for two OAuth2 flows as AST definitions, which the caller adds to a
 * security scheme's class. Both entry points take a description from the scheme or a fallback,
 * split the example text at semicolons, and assemble fields through MakeField and StringType, with
 * the flow's token URL as a default value. The client credentials path returns a flat list and
 * appends one field per entry of the extension mapping. The password path instead puts its fields
 * in a class, registers that class, then registers a union of it with a token string and returns a
 * single field. Malformed YAML input leads to fewer examples or fields, not to an error.
 */
#include "generator/internal/oauth2/oauth2.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/casing/casing.h"
#include "generator/internal/register/register.h"
#include "openapi/extensions/extensions.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/security_scheme.h"
#include "support/yaml/decode.h"

namespace generator::oauth2 {

namespace y = support::yaml;
namespace dt = ast::datatypes;

namespace {

// Follows YAML aliases to the node they stand for, and gives null for a null node or an alias
// without a target. The limit of 64 hops ends a cycle of aliases; the node then returned is still
// an alias, so the callers' Kind checks reject it.
const y::Node* Deref(const y::Node* n) {
  for (int hops = 0; n && n->Kind == y::Kind::Alias && hops < 64; ++hops) n = n->Alias().get();
  return n;
}

// A text of a scalar node; nothing for any other node.
std::optional<std::string> DecodeText(const y::Node* node) {
  node = Deref(node);
  if (!node || node->Kind != y::Kind::Scalar) return std::nullopt;
  std::string out;
  // Decode gives a value that tests true when it fails, so this branch is the failure path.
  if (y::Decode(*node, out)) return std::nullopt;
  return out;
}

// A null scheme and a scheme with an empty description are treated alike: both take the fallback.
std::string Description(const ::openapi::openapi::SecurityScheme* scheme, std::string_view fallback) {
  std::string d = scheme ? scheme->GetDescription() : std::string();
  return d.empty() ? std::string(fallback) : d;
}

// All is emplaced so that it is present and empty, which differs from an extension set whose All
// was never filled in.
std::shared_ptr<ast::TypeDefExtensions> EmptyExtensions() {
  auto e = std::make_shared<ast::TypeDefExtensions>();
  e->All.emplace();
  return e;
}

// Wraps the text in a scalar node made by hand. The explicit string tag keeps a text such as 123
// or true from being read as a number or a boolean.
std::shared_ptr<ast::Example> TextExample(const std::string& text) {
  auto node = std::make_shared<y::Node>();
  node->Kind = y::Kind::Scalar;
  node->Tag = "!!str";
  node->Value = text;
  return ast::NewExample("", "", std::move(node));
}

// Whether there is an example depends on the pointer, not on the text: null leaves the Examples
// list empty, while a pointer to an empty string adds an example with empty text. The list itself
// is created either way.
ast::TypeDef* StringType(ast::Arena& arena, std::string description, const std::string* example) {
  ast::TypeDef* t = arena.New<ast::TypeDef>();
  t->Type = dt::String;
  t->Comments = std::make_shared<ast::Comment>();
  t->Comments->Description = std::move(description);
  t->Examples = std::make_shared<ast::Examples>();
  if (example) t->Examples->push_back(TextExample(*example));
  t->Extensions = EmptyExtensions();
  return t;
}


// A null securityName leaves the security annotation out. When both annotations are asked for, the
// security one comes first, an order the tests check.
ast::FieldDef* MakeField(ast::Arena& arena, std::string name, std::string original, ast::TypeDef* type,
                         const std::string* securityName, bool needsCasing, bool optional) {
  ast::FieldDef* f = arena.New<ast::FieldDef>();
  f->Name = std::move(name);
  f->OriginalName = std::move(original);
  f->Type = type;
  f->Optional = optional;
  f->Annotations = std::make_shared<ast::Annotations>();
  if (securityName) f->Annotations->push_back(ast::MakeAnnotation(ast::SecurityAnnotation{.FieldName = *securityName}));
  if (needsCasing) f->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
  return f;
}

// The default is set even without a flow or a token URL; it then holds the empty string.
std::shared_ptr<ast::AnyValue> TextDefault(const ::openapi::openapi::OAuthFlow* flow) {
  auto v = std::make_shared<ast::AnyValue>();
  v->Value = support::reflect::AnyValue(flow ? flow->GetTokenURL() : std::string());
  return v;
}

// The properties of the additional-properties extension in document order, each with its
// example text; nothing when the value is not a mapping of {type, example} records.
std::optional<std::vector<std::pair<std::string, std::string>>> AdditionalProperties(
    const ::openapi::openapi::OAuthFlow* flow) {
  // No flow, no extensions or no such key is an empty list, not nullopt, which is kept for values
  // of the wrong shape. NewClientCredentialsFields adds no fields in either case.
  if (!flow || !flow->Extensions) return std::vector<std::pair<std::string, std::string>>{};
  auto [value, found] = flow->Extensions->Get(std::string(kAdditionalPropertiesExtension));
  if (!found || !value) return std::vector<std::pair<std::string, std::string>>{};
  const y::Node* map = Deref(value.get());
  if (!map) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> out;
  // An explicit null, or an untagged empty scalar, counts as a mapping without entries.
  if (map->Kind == y::Kind::Scalar && (map->Tag == "!!null" || (map->Tag.empty() && map->Value.empty()))) return out;
  if (map->Kind != y::Kind::Mapping) return std::nullopt;
  // A mapping's Content alternates keys and values, so two entries are four nodes and i takes 0
  // and 2. Testing i + 1 keeps the value access in range.
  for (std::size_t i = 0; i + 1 < map->Content.size(); i += 2) {
    auto key = DecodeText(map->Content[i].get());
    // One bad key or record discards the whole list, including entries already collected, so the
    // caller gets all the properties or none.
    if (!key) return std::nullopt;
    const y::Node* record = Deref(map->Content[i + 1].get());
    std::string example;
    if (record && record->Kind == y::Kind::Mapping) {
      for (std::size_t j = 0; j + 1 < record->Content.size(); j += 2) {
        auto field = DecodeText(record->Content[j].get());
        if (!field) return std::nullopt;
        // Other keys are skipped before their value is looked at, so those values may have any
        // shape.
        if (*field != "type" && *field != "example") continue;
        const y::Node* v = Deref(record->Content[j + 1].get());
        std::optional<std::string> text = DecodeText(v);
        // The value of type has to be a scalar text as well, although only the example is kept: a
        // record with a list as its type rejects the extension.
        if (!text) return std::nullopt;
        if (*field == "example") example = *text;
      }
    } else if (!record || record->Kind != y::Kind::Scalar || !(record->Tag == "!!null" || record->Value.empty())) {
      // Reached by a list or a non-empty scalar, such as "audience: api". A null or empty record
      // does not come here and keeps its entry with an empty example.
      return std::nullopt;
    }
    // A repeated key keeps its first position but takes the later example: a with x, b with z,
    // then a with y ends as a with y, b with z. This way no two fields are made for one name.
    bool replaced = false;
    for (auto& [k, v] : out) {
      if (k == *key) {
        v = example;
        replaced = true;
      }
    }
    if (!replaced) out.emplace_back(std::move(*key), std::move(example));
  }
  return out;
}

}  // namespace

// The result has at least one part, since the text after the last semicolon is pushed even when
// empty. For "a;b" the first find stops at 1 and gives "a", start becomes 2, and the rest gives
// "b". A lone ";" gives two empty parts.
std::vector<std::string> SplitExample(const y::NodePtr& example) {
  std::string text = DecodeText(example.get()).value_or("");
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(';', start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::vector<ast::FieldDef*> NewClientCredentialsFields(ast::Arena& arena, const ::openapi::openapi::SecurityScheme* scheme,
                                                       const ::openapi::openapi::OAuthFlow* flow,
                                                       const y::NodePtr& example, bool overridableScopes) {
  const std::string description = Description(scheme, kClientCredentialsDescription);
  std::vector<std::string> parts;
  if (example) parts = SplitExample(example);
  // Any other count drops both examples, as it would be unclear which part belongs to which field.
  // Without an example node, parts stays empty and the result is the same.
  const bool withExamples = parts.size() == 2;

  static const std::string kClientID = "clientID", kClientSecret = "clientSecret";
  std::vector<ast::FieldDef*> out;
  out.push_back(MakeField(arena, "ClientID", kClientID,
                          StringType(arena, description + " client identifier", withExamples ? &parts[0] : nullptr),
                          &kClientID, true, false));
  out.push_back(MakeField(arena, "ClientSecret", kClientSecret,
                          StringType(arena, description + " client secret", withExamples ? &parts[1] : nullptr),
                          &kClientSecret, true, false));
  // Unlike the token URL of the password flow, this one gets no security annotation, hence the
  // null securityName.
  ast::FieldDef* tokenURL =
      MakeField(arena, "TokenURL", "tokenURL", StringType(arena, description + " token URL", nullptr), nullptr, true, false);
  tokenURL->Default = TextDefault(flow);
  out.push_back(tokenURL);
  // The override is a list of strings, the only optional field of this flow, and carries no
  // security annotation.
  if (overridableScopes) {
    ast::TypeDef* item = arena.New<ast::TypeDef>();
    item->Type = dt::String;
    item->Extensions = EmptyExtensions();
    ast::TypeDef* array = arena.New<ast::TypeDef>();
    array->Type = dt::Array;
    array->ItemType = item;
    array->Comments = std::make_shared<ast::Comment>();
    array->Comments->Description = description + " scopes override (optional)";
    array->Extensions = EmptyExtensions();
    out.push_back(MakeField(arena, "Scopes", "scopes", array, nullptr, true, true));
  }

  auto additional = AdditionalProperties(flow);
  // A malformed extension costs only the additional fields; the fixed ones made above are still
  // returned.
  if (!additional) return out;
  const casing::Casing casing;
  for (const auto& [name, exampleText] : *additional) {
    ast::TypeDef* type = StringType(arena, description + " " + name, exampleText.empty() ? nullptr : &exampleText);
    // Only Name is cased. OriginalName and the security annotation keep the document's spelling,
    // so Audience_2 becomes a field named Audience2 that still refers to Audience_2. An empty
    // example text was passed as null above and so gives no example.
    out.push_back(MakeField(arena, casing.ToGoPascalIgnoreAcronyms(name), name, type, &name, true, false));
  }
  return out;
}

// Works from the inside out: the credentials class is built and registered first, because the
// union must refer to the registered definition, and the union is registered before the returned
// field points at it.
std::vector<ast::FieldDef*> NewPasswordFields(const support::Context& ctx, register_::Register& reg,
                                              std::string_view schemeName,
                                              const ::openapi::openapi::SecurityScheme* scheme,
                                              const ::openapi::openapi::OAuthFlow* flow, const y::NodePtr& example) {
  ast::Arena& arena = *reg.Arena;
  const std::string description = Description(scheme, kPasswordDescription);
  std::vector<std::string> parts;
  if (example) parts = SplitExample(example);
  // The user name and password are needed together, so a single part is dropped. Further parts are
  // optional: "u;p;c" gives a client identifier example but no secret, and a fifth part is never
  // asked for.
  if (parts.size() < 2) parts.clear();
  // Gives pointers into parts, or null past its end, so parts must not change after this point.
  auto part = [&](std::size_t i) -> const std::string* { return i < parts.size() ? &parts[i] : nullptr; };

  static const std::string kUsername = "username", kPassword = "password", kClientID = "clientID",
                           kClientSecret = "clientSecret", kTokenURL = "tokenURL", kAuthorization = "Authorization";
  auto fields = std::make_shared<ast::Fields>();
  fields->push_back(MakeField(arena, "Username", kUsername, StringType(arena, description + " username", part(0)),
                              &kUsername, true, false));
  fields->push_back(MakeField(arena, "Password", kPassword, StringType(arena, description + " password", part(1)),
                              &kPassword, true, false));
  fields->push_back(MakeField(arena, "ClientID", kClientID,
                              StringType(arena, description + " client identifier", part(2)), &kClientID, true, true));
  fields->push_back(MakeField(arena, "ClientSecret", kClientSecret,
                              StringType(arena, description + " client secret", part(3)), &kClientSecret, true, true));
  ast::FieldDef* tokenURL = MakeField(arena, "TokenURL", kTokenURL, StringType(arena, description + " token URL", nullptr),
                                      &kTokenURL, true, false);
  tokenURL->Default = TextDefault(flow);
  fields->push_back(tokenURL);

  const std::string name(schemeName);
  ast::TypeDef* credentials = arena.New<ast::TypeDef>();
  // The scheme name prefix keeps the credentials classes of different schemes apart in the
  // register, while OriginalName stays unprefixed.
  credentials->Name = name + "_Credentials";
  credentials->OriginalName = "Credentials";
  credentials->Type = dt::Class;
  credentials->Fields = fields;
  credentials->Scope = ast::scopes::Shared;
  credentials->IsComponent = true;
  credentials->Comments = std::make_shared<ast::Comment>();
  credentials->Comments->Description = description + " credentials";
  credentials->ContextStack = std::make_shared<ast::ContextStack>();
  credentials->Extensions = EmptyExtensions();
  // RegisterType may return an equal definition registered earlier instead of the one passed in.
  // The returned pointer has to replace the local one, or the union would hold a duplicate that is
  // not registered.
  credentials = reg.RegisterType(ctx, credentials, true);

  // The token type is not registered; it is reached only as a member of the union.
  ast::TypeDef* token = arena.New<ast::TypeDef>();
  token->Name = name + "_Token";
  token->OriginalName = "Token";
  token->Type = dt::String;
  token->Comments = std::make_shared<ast::Comment>();
  token->Comments->Description = description + " token";
  token->Extensions = EmptyExtensions();

  ast::TypeDef* input = arena.New<ast::TypeDef>();
  input->Name = name + "_Input";
  input->Type = dt::Union;
  // Credentials come first and the token second; the tests index the members in this order.
  input->AssociatedTypes = std::make_shared<ast::TypeDefs>(ast::TypeDefs{credentials, token});
  input->Scope = ast::scopes::Shared;
  input->IsComponent = true;
  input->Comments = std::make_shared<ast::Comment>();
  input->Comments->Description = description;
  input->ContextStack = std::make_shared<ast::ContextStack>();
  input->Extensions = EmptyExtensions();
  // As with the class, the field must use the returned definition, so that repeated calls for an
  // equal scheme share one union.
  input = reg.RegisterType(ctx, input, true);

  // The field stands for the whole credential and not for a named property, so its original name
  // is empty and it is not marked for casing.
  ast::FieldDef* field = MakeField(arena, name + "_Input", "", input, &kAuthorization, false, false);
  return {field};
}

}  // namespace generator::oauth2
