// The upgrade of paths, path items, operations, parameters, request bodies, responses and
// response headers, and the small steps the document level shares with them.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/swagger/upgrade_internal.h"
#include "openapi/values/either_value.h"

namespace openapi::swagger {

namespace {

// Converts the paths of a Swagger document into their OpenAPI 3.0 form, from path items down to
// parameters, bodies, responses and headers. `convertPaths` starts the descent, and each level
// passes down its pointer in the old and the new document. Wherever an object changes its place,
// the conversion registers the move in the scope, and `relocatedRef` later answers from those
// entries, so it has to run after the conversion. Parameters in `body` and `formData` leave the
// parameter lists and become the request body of an operation. Schemas of bodies and responses are
// shared with the source, while those of other parameters, headers and form fields are built here
// from their value keywords.
constexpr std::string_view kJSON = "application/json";
constexpr std::string_view kMultipart = "multipart/form-data";
constexpr std::string_view kURLEncoded = "application/x-www-form-urlencoded";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Text of nothing but white space gives an empty view, which the callers treat as no media type.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// The media type without parameters, in lower case ("multipart/form-data; boundary=x" →
// "multipart/form-data").
std::string essence(std::string_view mediaType) { return lower(trim(mediaType.substr(0, mediaType.find(';')))); }

// Wraps an inline object in the either-object-or-reference type that the OpenAPI model uses for
// its entries; `referring` is the counterpart for a `$ref`.
template <class T>
std::shared_ptr<oa::Reference<T, typename T::CoreType>> holding(std::shared_ptr<T> object) {
  auto ref = std::make_shared<oa::Reference<T, typename T::CoreType>>();
  ref->Object = std::move(object);
  return ref;
}

template <class R>
std::shared_ptr<R> referring(std::string target) {
  auto ref = std::make_shared<R>();
  ref->Reference = references::Reference(std::move(target));
  return ref;
}

// `Type` can hold more than one form; the single type name goes into its `Right` side.
void setType(o3::Schema& s, std::string type) {
  s.Type = std::make_shared<o3::TypeValue>();
  s.Type->Right = std::make_shared<o3::SchemaType>(std::move(type));
}

// The exclusive bounds are booleans in Swagger 2.0 and OpenAPI 3.0 but numbers in later JSON
// Schema, so the model takes either; the boolean goes on the left.
std::shared_ptr<values::BoolOrNumber> boolValue(bool b) {
  auto v = std::make_shared<values::BoolOrNumber>();
  v->Left = std::make_shared<bool>(b);
  return v;
}

// Declared ahead because the three functions recurse: `copyValueKeywords` calls this one for
// `items`, this one calls `valueSchema`, and that calls `copyValueKeywords` again, one round per
// nesting level.
o3::JSONSchemaRef itemsSchema(const Items* items);

// The value keywords of a non-body parameter, an `Items` or a header onto `s`: everything
// Swagger lets them say about the value, nested `items` at every depth included.
template <class T>
void copyValueKeywords(o3::Schema& s, const T& src, std::string_view type) {
  // An array that names no `items` still gets them, as strings, because OpenAPI 3.0 requires
  // `items` beside `type: array`.
  if (src.Items || type == "array") s.Items = itemsSchema(src.Items.get());
  if (src.Default) s.Default = src.Default;
  if (src.Maximum) s.Maximum = src.Maximum;
  // The test asks whether the keyword is present, not whether it is true, so a written `false` is
  // carried over.
  if (src.ExclusiveMaximum) s.ExclusiveMaximum = boolValue(*src.ExclusiveMaximum);
  if (src.Minimum) s.Minimum = src.Minimum;
  if (src.ExclusiveMinimum) s.ExclusiveMinimum = boolValue(*src.ExclusiveMinimum);
  if (src.MaxLength) s.MaxLength = src.MaxLength;
  if (src.MinLength) s.MinLength = src.MinLength;
  if (src.Pattern) s.Pattern = src.Pattern;
  if (src.MaxItems) s.MaxItems = src.MaxItems;
  if (src.MinItems) s.MinItems = src.MinItems;
  if (src.UniqueItems) s.UniqueItems = src.UniqueItems;
  if (!src.Enum.empty()) s.Enum = src.Enum;
  if (src.MultipleOf) s.MultipleOf = src.MultipleOf;
}

// A schema of the given type (already lower-cased) with the format and value keywords of
// `src`.
template <class T>
std::shared_ptr<o3::Schema> valueSchema(const T& src, std::string type) {
  auto s = std::make_shared<o3::Schema>();
  if (src.Format) s->Format = src.Format;
  // Has to come before the next line, which moves `type` away while this call still needs to
  // compare it with "array".
  copyValueKeywords(*s, src, type);
  setType(*s, std::move(type));
  return s;
}

o3::JSONSchemaRef itemsSchema(const Items* items) {
  std::string type = items ? lower(items->Type) : std::string();
  // Items without a type are taken as strings, the same as a missing `items`.
  if (type.empty()) type = "string";
  if (!items) {
    auto s = std::make_shared<o3::Schema>();
    setType(*s, type);
    return o3::NewJSONSchemaFromSchema(std::move(s));
  }
  auto s = valueSchema(*items, std::move(type));
  s->Extensions = copyExtensions(items->Extensions);
  return o3::NewJSONSchemaFromSchema(std::move(s));
}

// An empty `Security` list can mean that the key is absent or that the source says `security: []`.
// The parsed core of the operation tells the two apart; an operation without one counts as having
// no key.
bool hasSecurityKey(const Operation& op) {
  if (!op.Security.empty()) return true;
  const auto* core = op.GetCore();
  return core && (core->Security.IsPresent() || core->Security.GetKeyNode());
}

// The operation's media types, else the document's, else the JSON media type.
std::vector<std::string> effective(const std::vector<std::string>& own, const std::vector<std::string>& global) {
  // The operation's list replaces the document's, the two are never merged: own "text/csv" with
  // global "application/json" leaves "text/csv" alone.
  if (!own.empty()) return own;
  if (!global.empty()) return global;
  return {std::string(kJSON)};
}

// The parameter an entry stands for: its inline object, or the global parameter of a `$ref`.
const Parameter* entryParameter(const upgradeScope& scope, const ReferencedParameter& entry) {
  // Null when the reference leads to no parameter that can be found, or when the entry holds
  // neither form. Callers must check.
  if (entry.Reference) return globalParameter(scope, std::string(*entry.Reference));
  return entry.Object.get();
}

// A security requirement with the same scheme names (renamed where the scheme was) and the
// same scope lists.
std::shared_ptr<oa::SecurityRequirement> convertRequirement(const upgradeScope& scope, const SecurityRequirement& req) {
  auto out = std::make_shared<oa::SecurityRequirement>();
  out->Init();
  req.All()([&](const std::string& name, const std::vector<std::string>& scopes) {
    // Requirements refer to schemes by name, so a scheme renamed in the components has to be
    // renamed here too or the requirement would point at nothing.
    out->Set(renamed(scope.names.securitySchemes, name), scopes);
    return true;
  });
  return out;
}

// Folds the form fields into one object schema with a property per field name. `fields` must hold
// no null entries; the caller has resolved references before.
std::shared_ptr<oa::RequestBody> formBody(const std::vector<const Parameter*>& fields,
                                          const std::vector<std::string>& consumes) {
  auto schema = std::make_shared<o3::Schema>();
  setType(*schema, "object");
  schema->Properties = std::make_shared<o3::JSONSchemaMap>();
  schema->Properties->Init();
  bool file = false, required = false;
  std::vector<std::string> names;
  for (const Parameter* field : fields) {
    // The description goes into the schema, since a property has no parameter object around it
    // that could carry it.
    o3::JSONSchemaRef property = schemaForSwaggerParamType(field, true);
    // The extensions of the field move to the property for the same reason.
    if (auto ext = copyExtensions(field->Extensions)) property->GetSchema()->Extensions = std::move(ext);
    // A second field of the same name replaces the schema of the first.
    schema->Properties->Set(field->Name, std::move(property));
    file = file || field->Type.value_or("") == "file";
    if (field->Required.value_or(false)) {
      required = true;
      // JSON Schema wants the entries of `required` to be unique, so a repeated field is listed
      // once.
      if (std::find(names.begin(), names.end(), field->Name) == names.end()) names.push_back(field->Name);
    }
  }
  // OpenAPI 3.0 does not allow an empty `required` list, so the key is left out when no field is
  // required.
  if (!names.empty()) schema->Required = std::move(names);
  // The form media types the operation consumes, in its order; without any, the one the fields
  // need.
  std::vector<std::string> types;
  // The comparison uses the bare lower-case type, but the trimmed original is kept:
  // "Multipart/Form-Data; boundary=x" passes and stays as written.
  for (const std::string& type : consumes) {
    const std::string e = essence(type);
    if (e == kMultipart || e == kURLEncoded) types.emplace_back(trim(type));
  }
  // Reached, for example, when `consumes` fell back to JSON. A file needs multipart; plain fields
  // get the URL-encoded type.
  if (types.empty()) types.emplace_back(file ? kMultipart : kURLEncoded);
  auto body = std::make_shared<oa::RequestBody>();
  // The body as a whole is required as soon as one of its fields is.
  body->Required = required;
  body->Content = contentFor(types, o3::NewJSONSchemaFromSchema(std::move(schema)));
  return body;
}

}  // namespace

// Builds a new map, so later changes to the keys of one document do not show in the other. Null
// stays null, which keeps "no extensions" apart from an empty map.
ExtensionsPtr copyExtensions(const ExtensionsPtr& source) {
  if (!source) return nullptr;
  auto out = extensions::New();
  source->All()([&](const std::string& key, const extensions::Extension& value) {
    out->Set(key, value);
    return true;
  });
  return out;
}

// Returns the last segment still escaped. "#/parameters/" gives an empty name, which the callers
// use to skip such a reference; text without a slash comes back whole.
std::string localComponentName(std::string_view ref) {
  const auto slash = ref.rfind('/');
  return std::string(slash == std::string_view::npos ? ref : ref.substr(slash + 1));
}

// Percent escapes go first because they wrap the pointer text in a URI fragment: "%7E1" becomes
// "~1" and then "/".
std::string decodePointerToken(std::string_view token) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string unescaped;
  unescaped.reserve(token.size());
  for (std::size_t i = 0; i < token.size(); ++i) {
    // A "%" without two hex digits after it is kept as it is, so "100%" survives unchanged.
    if (token[i] == '%' && i + 2 < token.size() && hex(token[i + 1]) >= 0 && hex(token[i + 2]) >= 0) {
      unescaped.push_back(static_cast<char>(hex(token[i + 1]) * 16 + hex(token[i + 2])));
      i += 2;
    } else {
      unescaped.push_back(token[i]);
    }
  }
  std::string out;
  out.reserve(unescaped.size());
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    // One pass from left to right handles both escapes, so "~01" gives "~1". Replacing them one
    // after the other could decode the result again and give "/".
    if (unescaped[i] == '~' && i + 1 < unescaped.size() && (unescaped[i + 1] == '0' || unescaped[i + 1] == '1')) {
      out.push_back(unescaped[i + 1] == '0' ? '~' : '/');
      ++i;
    } else {
      out.push_back(unescaped[i]);
    }
  }
  return out;
}

// The inverse of the "~" step of `decodePointerToken`: "/pets/{id}" becomes "~1pets~1{id}". Going
// character by character keeps the added "~" from being escaped again.
std::string pointerToken(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

std::string canonicalPointer(std::string_view pointer) {
  std::string out;
  if (pointer.empty()) return out;
  // A missing leading slash is accepted and supplied, so "parameters/Limit" and
  // "/parameters/Limit" give the same result.
  std::size_t start = pointer.starts_with('/') ? 1 : 0;
  for (;;) {
    const std::size_t slash = pointer.find('/', start);
    out += '/';
    // Decoding and escaping again removes differences of spelling: "/paths/%2Fpets" and
    // "/paths/~1pets" both give "/paths/~1pets". The split at "/" has to come first, while slashes
    // inside names are still escaped.
    out += pointerToken(decodePointerToken(pointer.substr(start, slash == std::string_view::npos ? slash : slash - start)));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

std::optional<std::string> relocatedRef(const upgradeScope& scope, std::string_view ref) {
  if (scope.relocated.empty() || !ref.starts_with("#/")) return std::nullopt;
  const std::string pointer = canonicalPointer(ref.substr(1));
  // Tries the whole pointer, then cuts one token at a time from the end, so the deepest registered
  // place wins. Cutting at slashes keeps ".../parameters/1" from matching ".../parameters/10".
  for (std::size_t end = pointer.size(); end != std::string::npos && end > 0; end = pointer.rfind('/', end - 1)) {
    // What follows the match is appended unchanged. If ".../200/schema" moved to
    // ".../200/content/application~1json/schema", then ".../200/schema/properties/id" ends in
    // ".../content/application~1json/schema/properties/id".
    if (auto it = scope.relocated.find(pointer.substr(0, end)); it != scope.relocated.end())
      return "#" + it->second + pointer.substr(end);
  }
  return std::nullopt;
}

// Must trim and skip blanks the way `contentFor` does; otherwise a relocated pointer would name a
// `content` key that was not written.
std::string firstMediaTypeToken(std::span<const std::string> types) {
  for (const std::string& t : types)
    if (std::string_view type = trim(t); !type.empty()) return pointerToken(type);
  return pointerToken(kJSON);
}

// Two entries are needed because the value keywords sink into `schema`. With the first alone,
// "/items" would land directly below the new parameter, where nothing stands. The scope keeps the
// first target registered for a pointer, as `emplace` does not overwrite.
void relocateParameter(const upgradeScope& scope, const std::string& from, const std::string& to) {
  scope.relocate(from, to);
  scope.relocate(from + "/items", to + "/schema/items");
}

void relocateResponse(const upgradeScope& scope, const Response& response, std::span<const std::string> mediaTypes,
                      const std::string& from, const std::string& to) {
  scope.relocate(from, to);
  // The media types share one schema object, so pointing at the first of them reaches the same
  // schema as any other.
  if (response.Schema) scope.relocate(from + "/schema", to + "/content/" + firstMediaTypeToken(mediaTypes) + "/schema");
  if (response.Headers)
    response.Headers->All()([&](const std::string& name, const std::shared_ptr<Header>& header) {
      // A header without a type gets no schema in `convertResponseHeaders`, so there is no place
      // its items could have gone.
      if (header && !header->Type.empty())
        scope.relocate(from + "/headers/" + pointerToken(name) + "/items",
                       to + "/headers/" + pointerToken(name) + "/schema/items");
      return true;
    });
}

const Parameter* globalParameter(const upgradeScope& scope, std::string_view ref) {
  // Only a local reference into the global parameters names one; "other.yaml#/parameters/X"
  // is another document's, read from there.
  if (!ref.starts_with("#")) {
    const upgradeScope::Imported* imported = importedParameter(scope, ref);
    return imported ? imported->parameter.get() : nullptr;
  }
  // Other local references, such as one into another operation, give null here, and the callers
  // then keep them as references.
  if (!ref.starts_with("#/parameters/")) return nullptr;
  if (!scope.doc.Parameters || scope.doc.Parameters->Len() == 0) return nullptr;
  const std::string name = localComponentName(ref);
  if (name.empty()) return nullptr;
  // The decoded name is tried first, so "#/parameters/page%20size" finds "page size". The raw
  // spelling comes second, for a key that itself contains such an escape.
  auto found = scope.doc.Parameters->Get(decodePointerToken(name));
  if (!found.second) found = scope.doc.Parameters->Get(name);
  return found.first.get();
}

// `prefix` selects the kind of the target and `table` the renames that apply. Request bodies pass
// the table of parameters, because a global body parameter is a parameter in Swagger.
std::string componentRef(const upgradeScope& scope, std::string_view prefix, const RenameTable& table,
                         std::string_view ref) {
  // A local reference elsewhere than the kind's global map ("#/paths/~1a/get/parameters/0")
  // stays as written: the final pass moves it to where that object went.
  const bool responses = prefix.ends_with("/responses/");
  const bool global = responses ? ref.starts_with("#/responses/") : ref.starts_with("#/parameters/");
  if (ref.starts_with("#/") && !global) return std::string(ref);
  if (!ref.starts_with("#")) {
    // Another file's object, made a component of this document; one that cannot be read
    // stays as written.
    const upgradeScope::Imported* imported = responses ? importedResponse(scope, ref) : importedParameter(scope, ref);
    return imported ? std::string(prefix) + imported->name : std::string(ref);
  }
  const std::string name = localComponentName(ref);
  // The rename table is keyed by source names, so the lookup needs the decoded form. If "page
  // size" was renamed to "page_size", then "#/parameters/page%20size" ends in "page_size". A name
  // that was not renamed is written decoded if it is a valid key, as with "page%2Dsize", which
  // gives "page-size".
  std::string decoded = decodePointerToken(name);
  std::string out(prefix);
  if (auto it = table.find(decoded); it != table.end())
    out += it->second;
  else
    out += isComponentName(decoded) ? decoded : name;
  return out;
}

std::shared_ptr<oa::MediaTypeMap> contentFor(std::span<const std::string> types, const JSONSchemaRef& schema,
                                             const Response* examples) {
  static const std::string json(kJSON);
  auto content = std::make_shared<oa::MediaTypeMap>();
  content->Init();
  auto add = [&](std::string_view written) {
    const std::string_view type = trim(written);
    if (type.empty()) return;
    auto media = std::make_shared<oa::MediaType>();
    // Every entry points to the same schema object, so a change the final pass makes to it shows
    // under each media type.
    media->Schema = schema;
    // Responses pass themselves in for their examples; request bodies leave the argument null and
    // get none.
    if (examples) media->Example = exampleForMediaType(type, *examples);
    content->Set(std::string(type), std::move(media));
  };
  // No types at all means JSON, the fallback that `firstMediaTypeToken` uses too.
  if (types.empty()) add(json);
  for (const std::string& type : types) add(type);
  return content;
}

std::shared_ptr<oa::Paths> convertPaths(const upgradeScope& scope) {
  auto paths = std::make_shared<oa::Paths>();
  paths->Init();
  const Paths* source = scope.doc.Paths.get();
  // A document without paths still gets an empty `Paths` object, since OpenAPI 3.0 requires the
  // key.
  if (!source) return paths;
  paths->Extensions = copyExtensions(source->Extensions);
  // Plain pointers into the source are enough here, as the source document outlives the
  // conversion. Null items are dropped.
  std::vector<std::pair<std::string, const PathItem*>> items;
  items.reserve(static_cast<std::size_t>(source->Len()));
  source->All()([&](const std::string& key, const std::shared_ptr<PathItem>& item) {
    if (item) items.emplace_back(key, item.get());
    return true;
  });
  // Sorting by the bytes of the path makes the order of the result independent of the order in the
  // source: "/a" comes before "/a/b", and that before "/b".
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, item] : items) paths->Set(key, convertPathItem(scope, *item, "/paths/" + pointerToken(key)));
  return paths;
}

// Sorts the shared parameters first and converts the operations afterwards, because these need the
// finished `inherited` list. An empty `at` turns the relocations off.
std::shared_ptr<oa::ReferencedPathItem> convertPathItem(const upgradeScope& scope, const PathItem& item,
                                                        std::string_view at) {
  const std::string base(at);
  // A path item that is a reference stays one: the target holds its operations.
  if (item.Ref) return referring<oa::ReferencedPathItem>(*item.Ref);
  auto out = std::make_shared<oa::PathItem>();
  out->Init();
  out->Extensions = copyExtensions(item.Extensions);
  // Body and form parameters of the path item belong to the request body of each operation.
  std::vector<const ReferencedParameter*> inherited;
  // Counts positions of the source list, null entries included, because pointers in the source
  // count them as well.
  for (std::size_t index = 0; index < item.Parameters.size(); ++index) {
    const auto& entry = item.Parameters[index];
    if (!entry) continue;
    if (entry->Reference) {
      const std::string ref(*entry->Reference);
      if (localComponentName(ref).empty()) continue;
      const Parameter* global = globalParameter(scope, ref);
      // A reference that cannot be resolved has an empty location here. It is thus not taken for a
      // body or form field and stays in the list as a reference.
      const std::string_view in = global ? global->In.str() : std::string_view();
      if (in == "body" || in == "formData") {
        inherited.push_back(entry.get());
        continue;
      }
      out->Parameters.push_back(
          referring<oa::ReferencedParameter>(componentRef(scope, "#/components/parameters/", scope.names.parameters, ref)));
      continue;
    }
    if (!entry->Object) continue;
    const std::string_view in = entry->Object->In.str();
    if (in == "body" || in == "formData") {
      inherited.push_back(entry.get());
      continue;
    }
    // Skipped body and form entries shift the rest: in a list of a body and then a query
    // parameter, the query parameter moves from "/parameters/1" to "/parameters/0". The relocation
    // below uses the position after this push.
    out->Parameters.push_back(holding(convertParameter(entry->Object.get())));
    if (!base.empty())
      relocateParameter(scope, base + "/parameters/" + std::to_string(index),
                        base + "/parameters/" + std::to_string(out->Parameters.size() - 1));
  }
  item.All()([&](const HTTPMethod& method, const std::shared_ptr<Operation>& op) {
    if (!op) return true;
    const std::string m = lower(method.str());
    // The old pointer uses the method as the source spells it, the new one its lower-case form,
    // under which the operation is stored.
    const std::string from = base.empty() ? std::string() : base + "/" + pointerToken(method.str());
    const std::string to = base.empty() ? std::string() : base + "/" + m;
    out->Set(oa::HTTPMethod(m), convertOperation(scope, *op, inherited, from, to));
    return true;
  });
  return holding(std::move(out));
}

// Works in three stages: gather the entries that apply, sort them into parameters, body and form
// fields, then build the request body and the responses.
std::shared_ptr<oa::Operation> convertOperation(const upgradeScope& scope, const Operation& op,
                                                std::span<const ReferencedParameter* const> inherited,
                                                std::string_view fromAt, std::string_view toAt) {
  const std::string from(fromAt), to(toAt);
  // Relocations need both pointers; with either one empty the operation is converted without
  // registering any.
  const bool relocating = !from.empty() && !to.empty();
  auto out = std::make_shared<oa::Operation>();
  out->OperationID = op.OperationID;
  out->Summary = op.Summary;
  out->Description = op.Description;
  out->Deprecated = op.Deprecated;
  out->Extensions = copyExtensions(op.Extensions);
  // `Responses` is a member by value, so its map has to be set up before codes are added, and it
  // is present even when the source has none.
  out->Responses.Init();
  if (op.ExternalDocs) {
    auto docs = std::make_shared<o3::ExternalDocumentation>();
    docs->Description = op.ExternalDocs->Description;
    docs->URL = op.ExternalDocs->URL;
    docs->Extensions = copyExtensions(op.ExternalDocs->Extensions);
    out->ExternalDocs = std::move(docs);
  }
  if (!op.Tags.empty()) out->Tags = op.Tags;
  if (hasSecurityKey(op)) {
    // An empty list takes the document's requirements away, so it stays present.
    out->Security = convertSecurityRequirements(scope, op.Security);
  }
  const std::vector<std::string> consumes = effective(op.Consumes, scope.doc.Consumes);
  const std::vector<std::string> produces = effective(op.Produces, scope.doc.Produces);

  // The operation's own entries, then those of the path item that it does not override (by
  // name and location; any body of its own overrides the path item's).
  std::vector<const ReferencedParameter*> entries;
  // Runs parallel to `entries`: every push to one needs a push to the other, or the relocations
  // below would name the wrong parameter.
  std::vector<std::string> entryAt;  // each entry's Swagger pointer, empty for the path item's
  bool ownBody = false;
  std::vector<std::string> ownForm;
  for (std::size_t index = 0; index < op.Parameters.size(); ++index) {
    const auto& entry = op.Parameters[index];
    if (!entry) continue;
    entries.push_back(entry.get());
    // Uses the index in the source list, which differs from the position in `entries` once a null
    // entry was skipped.
    entryAt.push_back(relocating ? from + "/parameters/" + std::to_string(index) : std::string());
    if (const Parameter* p = entryParameter(scope, *entry)) {
      if (p->In.str() == "body") ownBody = true;
      if (p->In.str() == "formData") ownForm.push_back(p->Name);
    }
  }
  // Example: the path item has form fields "name" and "age" and the operation has its own "name";
  // only "age" is added.
  for (const ReferencedParameter* entry : inherited) {
    const Parameter* p = entryParameter(scope, *entry);
    // An inherited entry was resolved once already in `convertPathItem`; one that gives no
    // parameter cannot be placed in a body and is dropped.
    if (!p) continue;
    if (p->In.str() == "body" && ownBody) continue;
    if (p->In.str() == "formData" && std::find(ownForm.begin(), ownForm.end(), p->Name) != ownForm.end()) continue;
    entries.push_back(entry);
    // A path item's entry ends up in the body of several operations, so it has no single new place
    // to register.
    entryAt.emplace_back();
  }

  std::shared_ptr<oa::ReferencedRequestBody> bodyRef;
  const Parameter* body = nullptr;
  std::string bodyAt;
  std::vector<const Parameter*> form;
  std::vector<std::string> formAt;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const ReferencedParameter* entry = entries[k];
    const std::string& at = entryAt[k];
    if (entry->Reference) {
      const std::string ref(*entry->Reference);
      if (localComponentName(ref).empty()) continue;
      const Parameter* global = globalParameter(scope, ref);
      const std::string_view in = global ? global->In.str() : std::string_view();
      if (in == "body") {
        // A global body parameter becomes a component under `requestBodies`, so the operation
        // refers to it there and not among the parameters.
        bodyRef = referring<oa::ReferencedRequestBody>(
            componentRef(scope, "#/components/requestBodies/", scope.names.parameters, ref));
      } else if (in == "formData") {
        // OpenAPI 3.0 has no component for a single form field, so the referenced field is written
        // into the body's schema. Its definition stands elsewhere in the source, hence no pointer
        // of this operation for it.
        form.push_back(global);
        formAt.emplace_back();
      } else {
        out->Parameters.push_back(
            referring<oa::ReferencedParameter>(componentRef(scope, "#/components/parameters/", scope.names.parameters, ref)));
      }
      continue;
    }
    const Parameter* p = entry->Object.get();
    if (!p) continue;
    if (p->In.str() == "body") {
      // A later inline body replaces an earlier one, and its pointer is replaced with it.
      body = p;
      bodyAt = at;
    } else if (p->In.str() == "formData") {
      form.push_back(p);
      formAt.push_back(at);
    } else {
      out->Parameters.push_back(holding(convertParameter(p)));
      // The list may have lost entries to the body by now, so the new index is read from its size
      // after the push.
      if (!at.empty()) relocateParameter(scope, at, to + "/parameters/" + std::to_string(out->Parameters.size() - 1));
    }
  }
  // An operation has one request body, so the order decides: a referenced body goes before an
  // inline one, and that before form fields.
  if (bodyRef) {
    out->RequestBody = std::move(bodyRef);
  } else if (body) {
    auto rb = std::make_shared<oa::RequestBody>();
    rb->Description = body->Description;
    rb->Required = body->Required;
    // The body's schema appears under every media type the operation consumes.
    rb->Content = contentFor(consumes, body->Schema);
    rb->Extensions = copyExtensions(body->Extensions);
    out->RequestBody = holding(std::move(rb));
    // What was ".../parameters/0/schema" now stands below the request body, for example at
    // ".../requestBody/content/application~1json/schema".
    if (!bodyAt.empty())
      scope.relocate(bodyAt + "/schema", to + "/requestBody/content/" + firstMediaTypeToken(consumes) + "/schema");
  } else if (!form.empty()) {
    auto rb = formBody(form, consumes);
    // The key is read back from the finished content, because `formBody` filters the types: the
    // first entry of `consumes` may be JSON, which a form does not keep.
    if (relocating && rb->Content && rb->Content->Len() > 0) {
      const std::string properties =
          to + "/requestBody/content/" + pointerToken(rb->Content->First()->Key) + "/schema/properties/";
      for (std::size_t k = 0; k < form.size(); ++k)
        if (!formAt[k].empty()) {
          // A field is now a property, so its pointer names it instead of counting it:
          // ".../post/parameters/0" for "photo" becomes
          // ".../post/requestBody/content/multipart~1form-data/schema/properties/photo".
          scope.relocate(formAt[k], properties + pointerToken(form[k]->Name));
          // The property is the schema itself, so `items` stands directly below it, without the
          // "/schema" step that `relocateParameter` adds.
          scope.relocate(formAt[k] + "/items", properties + pointerToken(form[k]->Name) + "/items");
        }
    }
    out->RequestBody = holding(std::move(rb));
  }

  if (const Responses* responses = op.Responses.get()) {
    out->Responses.Extensions = copyExtensions(responses->Extensions);
    const std::string fromResponses = relocating ? from + "/responses/" : std::string();
    const std::string toResponses = relocating ? to + "/responses/" : std::string();
    // The model keeps `default` in a field of its own, outside the map of status codes, so it is
    // converted separately.
    if (responses->Default)
      out->Responses.Default = convertReferencedResponse(scope, responses->Default.get(), produces,
                                                         relocating ? fromResponses + "default" : std::string(),
                                                         relocating ? toResponses + "default" : std::string());
    responses->All()([&](const std::string& code, const std::shared_ptr<ReferencedResponse>& r) {
      const std::string token = pointerToken(code);
      // An entry that holds neither a reference nor an object converts to null and is left out.
      if (auto converted = convertReferencedResponse(scope, r.get(), produces,
                                                     relocating ? fromResponses + token : std::string(),
                                                     relocating ? toResponses + token : std::string()))
        out->Responses.Set(code, converted);
      return true;
    });
  }
  return out;
}

std::shared_ptr<oa::Parameter> convertParameter(const Parameter* param) {
  if (!param) return nullptr;
  auto out = std::make_shared<oa::Parameter>();
  out->Name = param->Name;
  out->Description = param->Description;
  out->Required = param->Required;
  out->Extensions = copyExtensions(param->Extensions);
  const std::string_view in = param->In.str();
  // "path" and "header" exist in both formats and are kept; any other location is written as
  // "query".
  const std::string_view to = in == "path" || in == "header" ? in : std::string_view("query");
  out->In = oa::ParameterIn(std::string(to));
  // A path parameter is always there, which both formats say with `required: true`; one that
  // does not say it is made to, since OpenAPI 3.0 rejects it otherwise.
  if (to == "path") out->Required = true;
  if (in == "body") return out;
  // The description is left out of the schema because the parameter itself already carries it.
  out->Schema = schemaForSwaggerParamType(param, false);
  // Swagger separates the values of an array with commas unless told otherwise; OpenAPI's
  // query default repeats the parameter instead, so the comma form is written out.
  const bool array = param->Type.value_or("") == "array";
  // An array in a path or header without a written format needs nothing, because the default style
  // there is already comma-separated.
  if (param->CollectionFormat || (array && to == "query")) {
    const std::string_view format = param->CollectionFormat ? param->CollectionFormat->str() : std::string_view("csv");
    if (to == "query") {
      struct Row {
        std::string_view format, style;
        bool explode;
      };
      // For ids 1 and 2, "csv" sends `ids=1,2` and "multi" sends `ids=1&ids=2`, which differ in
      // `explode` alone. "ssv" and "pipes" join the values with a space or a pipe.
      static constexpr Row kStyles[] = {{"csv", oa::SerializationStyleForm, false},
                                        {"ssv", oa::SerializationStyleSpaceDelimited, false},
                                        {"pipes", oa::SerializationStylePipeDelimited, false},
                                        {"multi", oa::SerializationStyleForm, true}};
      // A format outside the table, such as "tsv", for which OpenAPI 3.0 has no style, keeps this
      // row and is written like "csv".
      Row row{format, oa::SerializationStyleForm, false};
      for (const Row& r : kStyles)
        if (r.format == format) row = r;
      out->Style = oa::SerializationStyle(std::string(row.style));
      out->Explode = row.explode;
    } else if (format == "csv") {
      // Path and header values are comma-separated in the one style they allow.
      out->Style = oa::SerializationStyle(std::string(oa::SerializationStyleSimple));
      out->Explode = false;
    }
  }
  // OpenAPI 3.0 defines `allowEmptyValue` for query parameters only.
  if (to == "query" && param->AllowEmptyValue) out->AllowEmptyValue = param->AllowEmptyValue;
  return out;
}

// Serves ordinary parameters and form fields alike; the flag says whether the description has no
// other place to go.
o3::JSONSchemaRef schemaForSwaggerParamType(const Parameter* param, bool includeDescription) {
  if (!param) return nullptr;
  const std::string type = param->Type.value_or("");
  std::shared_ptr<o3::Schema> s;
  // A file has no type of its own in OpenAPI 3.0; its content is a string of binary format. The
  // other value keywords are not copied for it.
  if (type == "file") {
    s = std::make_shared<o3::Schema>();
    setType(*s, "string");
    s->Format = "binary";
  } else {
    // A missing type is read as a string, and others are lower-cased, so "Integer" becomes
    // "integer".
    s = valueSchema(*param, type.empty() ? std::string("string") : type == "array" ? type : lower(type));
  }
  if (includeDescription && param->Description) s->Description = param->Description;
  return o3::NewJSONSchemaFromSchema(std::move(s));
}

std::shared_ptr<oa::ReferencedResponse> convertReferencedResponse(const upgradeScope& scope,
                                                                  const ReferencedResponse* ref,
                                                                  std::span<const std::string> mediaTypes,
                                                                  std::string_view from, std::string_view to) {
  // Null for a missing entry and for one without content, so callers that fill a map have to test
  // the result.
  if (!ref) return nullptr;
  if (ref->Reference)
    return referring<oa::ReferencedResponse>(
        componentRef(scope, "#/components/responses/", scope.names.responses, std::string(*ref->Reference)));
  if (!ref->Object) return nullptr;
  // Registers moves for inline responses alone; a referenced response has its schema at the place
  // the reference names.
  if (!from.empty() && !to.empty()) relocateResponse(scope, *ref->Object, mediaTypes, std::string(from), std::string(to));
  return convertResponse(*ref->Object, mediaTypes);
}

std::shared_ptr<oa::ReferencedResponse> convertResponse(const Response& response,
                                                        std::span<const std::string> mediaTypes) {
  auto out = std::make_shared<oa::Response>();
  out->Description = response.Description;
  out->Headers = convertResponseHeaders(response.Headers.get());
  out->Extensions = copyExtensions(response.Extensions);
  // Passes the response along so that each media type can pick its example. A response without a
  // schema gets no `content`.
  if (response.Schema) out->Content = contentFor(mediaTypes, response.Schema, &response);
  return holding(std::move(out));
}

support::yaml::NodePtr exampleForMediaType(std::string_view mediaType, const Response& response) {
  if (!response.Examples || response.Examples->Len() == 0) return nullptr;
  // An example written for this very media type wins. Otherwise JSON, XML and plain text are tried
  // in that order, so "text/csv" with just a JSON example shows that one.
  if (auto found = response.Examples->Get(std::string(mediaType)); found.second) return found.first;
  for (std::string_view fallback : {kJSON, std::string_view("application/xml"), std::string_view("text/plain")})
    if (auto found = response.Examples->Get(std::string(fallback)); found.second) return found.first;
  return nullptr;
}

std::shared_ptr<oa::HeaderMap> convertResponseHeaders(const HeaderMap* headers) {
  // Null instead of an empty map keeps an empty `headers` key out of the result.
  if (!headers || headers->Len() == 0) return nullptr;
  auto out = std::make_shared<oa::HeaderMap>();
  out->Init();
  headers->All()([&](const std::string& name, const std::shared_ptr<Header>& header) {
    if (!header) return true;
    auto h = std::make_shared<oa::Header>();
    h->Description = header->Description;
    h->Extensions = copyExtensions(header->Extensions);
    // In OpenAPI 3.0 the type and value keywords of a header belong in its schema; the description
    // and extensions stay on the header.
    if (!header->Type.empty()) h->Schema = o3::NewJSONSchemaFromSchema(valueSchema(*header, lower(header->Type)));
    out->Set(name, holding(std::move(h)));
    return true;
  });
  return out;
}

// An empty source gives an empty list, not a missing one, which `convertOperation` relies on to
// keep `security: []`. Null entries are skipped, and the order of the alternatives is kept.
std::vector<std::shared_ptr<oa::SecurityRequirement>> convertSecurityRequirements(
    const upgradeScope& scope, const std::vector<std::shared_ptr<SecurityRequirement>>& source) {
  std::vector<std::shared_ptr<oa::SecurityRequirement>> out;
  out.reserve(source.size());
  for (const auto& req : source)
    if (req) out.push_back(convertRequirement(scope, *req));
  return out;
}

}  // namespace openapi::swagger
