// Namespaces: component keys prefixed per input, references and requirements following them.
#include <regex>

#include "cli/pkg/merge/internal.h"
#include "openapi/extensions/extensions.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/walk.h"
#include "openapi/references/reference.h"
#include "support/format.h"
#include "support/yaml/node.h"

namespace cli::merge {

namespace y = support::yaml;
namespace ext = ::openapi::extensions;
namespace js = ::openapi::jsonschema::oas3;
namespace refs = ::openapi::references;

namespace {

// Accepts ASCII letters, digits, '_', '-' and '.' in the default C locale, so "billing.v1" passes
// and "a/b" does not. An empty string is refused here, while validateNamespace accepts it before
// calling.
bool ValidNamespaceText(const std::string& ns) {
  if (ns.empty()) return false;
  // Iterating as unsigned char matters: std::isalnum is undefined for negative values, which plain
  // char can yield for non-ASCII bytes.
  for (unsigned char c : ns)
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

y::NodePtr StringNode(const std::string& text) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = "!!str";
  n->Value = text;
  return n;
}

// Records the name a component had before prefixing, plus its namespace. For key "Pet" in
// namespace "a" the component ends up at "a_Pet", yet the override holds "Pet". The slot is taken
// by reference so that a newly created extension set lands in the owning object.
void setExtensions(std::shared_ptr<ext::Extensions>& slot, const std::string& key, const std::string& ns) {
  if (!slot) {
    slot = ext::New({ext::NewElement(std::string(kNameOverride), StringNode(key)),
                     ext::NewElement(std::string(kModelNamespace), StringNode(ns))});
    return;
  }
  slot->Set(std::string(kNameOverride), StringNode(key));
  slot->Set(std::string(kModelNamespace), StringNode(ns));
}

// Boolean schemas and references are left unmarked; a component entry of that sort is still moved
// to its prefixed key by Namespace.
void applySchemaExtensions(const js::JSONSchemaRef& schema, const std::string& key, const std::string& ns) {
  if (!schema || schema->IsBool() || schema->IsReference()) return;
  setExtensions(schema->GetSchema()->Extensions, key, ns);
}

// Every media type schema gets the same key, that of the enclosing response or request body.
void MarkContent(const std::shared_ptr<oa::MediaTypeMap>& content, const std::string& key, const std::string& ns) {
  if (!content) return;
  content->All()([&](const std::string&, const std::shared_ptr<oa::MediaType>& mt) {
    if (mt) applySchemaExtensions(mt->Schema, key, ns);
    return true;
  });
}

// Moves every entry of `map` to "<ns>_<key>", in order, marking each value with `mark`.
template <class M, class Mark>
RenameMap Namespace(std::shared_ptr<M>& map, const std::string& ns, Mark&& mark) {
  RenameMap mapping;
  // An empty mapping tells the later reference and requirement updates that there is nothing to
  // rewrite.
  if (ns.empty() || !map) return mapping;
  // Entries go into a fresh map rather than being rekeyed in place, so the map being iterated is
  // never changed and the original order survives.
  auto moved = std::make_shared<M>();
  moved->Init();
  map->All()([&](const std::string& key, const typename M::ValueType& value) {
    std::string renamed = support::Sprintf("%s_%s", ns, key);
    mapping[key] = renamed;
    // The mark receives the old key, not the prefixed one, because that is what the name override
    // has to preserve.
    mark(value, key);
    moved->Set(std::move(renamed), value);
    return true;
  });
  // Replaces the document's own map through the reference parameter, and only once iteration over
  // the old one has ended.
  map = std::move(moved);
  return mapping;
}

// True when the component is defined on the spot. Entries that merely refer elsewhere are renamed
// but not marked, since the object is not theirs.
template <class W>
bool Inline(const std::shared_ptr<W>& w) {
  return w && !w->IsReference() && w->Object;
}

void UpdateRefText(std::optional<refs::Reference>& ref, const RenameMap& mapping, std::string_view kind) {
  if (!ref || mapping.empty()) return;
  std::string text = ref->str();
  updateComponentRef(text, mapping, kind);
  if (text != ref->str()) ref = refs::Reference(text);
}

// Rewrites a schema reference token by token, so deeper pointers keep their tail: with Pet mapped
// to a_Pet, "#/components/schemas/Pet/properties/id" becomes
// "#/components/schemas/a_Pet/properties/id". An invalid reference is an error; one that points
// elsewhere or to an unmapped name is left alone.
support::Error updateSchemaReference(js::JSONSchema<js::Referenceable>* schema, const RenameMap& mapping) {
  if (!schema || !schema->IsReference()) return {};
  const std::string r = schema->GetRef();
  const refs::Reference ref(r);
  if (support::Error err = refs::Validate(ref)) return support::Errorf("invalid reference %q: %w", r, err);
  if (!refs::HasJSONPointer(ref) || !r.starts_with("#/components/schemas/")) return {};
  std::string pointer = refs::GetJSONPointer(ref);
  // Without this the split would give an empty first token and shift the component name away from
  // index 2.
  if (pointer.starts_with("/")) pointer.erase(0, 1);
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = pointer.find('/', start);
    std::string token = pointer.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    std::string unescaped;
    // Undoes JSON pointer escaping so the token can match a raw map key: "a~1b" is looked up as
    // "a/b". A single pass is needed for correctness: "~01" yields "~1", whereas replacing "~0"
    // first and "~1" afterwards would turn it into "/".
    for (std::size_t i = 0; i < token.size(); ++i) {
      if (token[i] == '~' && i + 1 < token.size() && token[i + 1] == '1') {
        unescaped += '/';
        ++i;
      } else if (token[i] == '~' && i + 1 < token.size() && token[i + 1] == '0') {
        unescaped += '~';
        ++i;
      } else {
        unescaped += token[i];
      }
    }
    tokens.push_back(std::move(unescaped));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (tokens.size() < 3 || tokens[0] != "components" || tokens[1] != "schemas") return {};
  auto it = mapping.find(tokens[2]);
  if (it == mapping.end()) return {};
  tokens[2] = it->second;
  // Only Ref is replaced, so other keywords beside the reference stay on the schema.
  schema->GetSchema()->Ref = refs::Reference("#" + ::openapi::jsonpointer::PartsToJSONPointer(tokens));
  return {};
}

}  // namespace

// Empty is valid and means no prefix: Namespace then leaves the component map untouched.
support::Error validateNamespace(const std::string& ns) {
  if (ns.empty() || ValidNamespaceText(ns)) return {};
  return support::Errorf(
      "invalid namespace %q: must contain only alphanumeric characters (a-z, A-Z, 0-9), underscores (_), hyphens (-), "
      "and dots (.). Nested namespaces using forward slashes (/) are not currently supported",
      ns);
}

// An empty list means namespaces are not in use. Otherwise there must be one per schema, matched
// by position, and the error names the zero-based index of the first bad one.
support::Error validateNamespaceSlice(const std::vector<std::string>& namespaces, std::size_t count) {
  if (namespaces.empty()) return {};
  if (namespaces.size() != count)
    return support::Errorf("namespace count (%d) must match schema count (%d)", namespaces.size(), count);
  for (std::size_t i = 0; i < namespaces.size(); ++i)
    if (support::Error err = validateNamespace(namespaces[i])) return support::Errorf("namespace at index %d: %w", i, err);
  return {};
}

// Run once per document: a second run would give "a_a_Pet" and record "a_Pet" as the original
// name. The returned mapping must go to updateAllReferencesInDocument, or references keep naming
// the old keys.
RenameMap applyNamespaceToSchemas(oa::OpenAPI& doc, const std::string& ns) {
  if (!doc.Components) return {};
  return Namespace(doc.Components->Schemas, ns,
                   [&](const js::JSONSchemaRef& s, const std::string& key) { applySchemaExtensions(s, key, ns); });
}

RenameMap applyNamespaceToParameters(oa::OpenAPI& doc, const std::string& ns) {
  if (!doc.Components) return {};
  return Namespace(doc.Components->Parameters, ns,
                   [&](const std::shared_ptr<oa::ReferencedParameter>& p, const std::string& key) {
                     // The extensions go on the parameter's schema, not on the parameter itself.
                     if (Inline(p)) applySchemaExtensions(p->Object->Schema, key, ns);
                   });
}

RenameMap applyNamespaceToResponses(oa::OpenAPI& doc, const std::string& ns) {
  if (!doc.Components) return {};
  return Namespace(doc.Components->Responses, ns,
                   [&](const std::shared_ptr<oa::ReferencedResponse>& r, const std::string& key) {
                     if (Inline(r)) MarkContent(r->Object->Content, key, ns);
                   });
}

RenameMap applyNamespaceToRequestBodies(oa::OpenAPI& doc, const std::string& ns) {
  if (!doc.Components) return {};
  return Namespace(doc.Components->RequestBodies, ns,
                   [&](const std::shared_ptr<oa::ReferencedRequestBody>& r, const std::string& key) {
                     if (Inline(r)) MarkContent(r->Object->Content, key, ns);
                   });
}

RenameMap applyNamespaceToHeaders(oa::OpenAPI& doc, const std::string& ns) {
  if (!doc.Components) return {};
  return Namespace(doc.Components->Headers, ns,
                   [&](const std::shared_ptr<oa::ReferencedHeader>& h, const std::string& key) {
                     if (Inline(h)) applySchemaExtensions(h->Object->Schema, key, ns);
                   });
}

// Here the scheme object itself carries the extensions. The mapping is needed twice afterwards:
// for references to schemes, and in updateSecurityRequirements, since requirements name schemes by
// bare key.
RenameMap applyNamespaceToSecuritySchemes(oa::OpenAPI& doc, const std::string& ns) {
  if (!doc.Components) return {};
  return Namespace(doc.Components->SecuritySchemes, ns,
                   [&](const std::shared_ptr<oa::ReferencedSecurityScheme>& s, const std::string& key) {
                     if (Inline(s)) setExtensions(s->Object->Extensions, key, ns);
                   });
}

// Edits the text in place. With kind "parameters" and Limit mapped to a_Limit,
// "#/components/parameters/Limit/schema" leaves "Limit/schema" after the prefix; the name ends at
// the slash, and "/schema" is appended again after "a_Limit". Without a slash, the whole remainder
// is the name.
void updateComponentRef(std::string& ref, const RenameMap& mapping, std::string_view kind) {
  if (ref.empty() || mapping.empty()) return;
  const std::string prefix = "#/components/" + std::string(kind) + "/";
  if (!ref.starts_with(prefix)) return;
  const std::string rest = ref.substr(prefix.size());
  const std::size_t slash = rest.find('/');
  const std::string name = rest.substr(0, slash);
  auto it = mapping.find(name);
  if (it == mapping.end()) return;
  ref = prefix + it->second + (slash == std::string::npos ? std::string() : rest.substr(slash));
}

// Each kind is looked up in its own mapping, because a parameter and a header may share a name.
// References are rewritten during the walk, so after an error those already visited stay changed.
support::Error updateAllReferencesInDocument(const support::Context& ctx, oa::OpenAPI& doc, const RenameMap& schemas,
                                             const namespaceMappings& m) {
  const bool others = !m.Parameters.empty() || !m.Responses.empty() || !m.RequestBodies.empty() ||
                      !m.Headers.empty() || !m.SecuritySchemes.empty();
  if (schemas.empty() && !others) return {};
  oa::Matcher matcher;
  if (!schemas.empty())
    matcher.Schema = [&](oa::WalkSchema* s) { return updateSchemaReference(s, schemas); };
  if (others) {
    matcher.ReferencedParameter = [&](oa::ReferencedParameter* r) {
      if (r) UpdateRefText(r->Reference, m.Parameters, "parameters");
      return support::Error();
    };
    matcher.ReferencedResponse = [&](oa::ReferencedResponse* r) {
      if (r) UpdateRefText(r->Reference, m.Responses, "responses");
      return support::Error();
    };
    matcher.ReferencedRequestBody = [&](oa::ReferencedRequestBody* r) {
      if (r) UpdateRefText(r->Reference, m.RequestBodies, "requestBodies");
      return support::Error();
    };
    matcher.ReferencedHeader = [&](oa::ReferencedHeader* r) {
      if (r) UpdateRefText(r->Reference, m.Headers, "headers");
      return support::Error();
    };
    matcher.ReferencedSecurityScheme = [&](oa::ReferencedSecurityScheme* r) {
      if (r) UpdateRefText(r->Reference, m.SecuritySchemes, "securitySchemes");
      return support::Error();
    };
  }
  // The walk callback can only return a bool, so the error is carried out through this variable,
  // with the pointer to where it occurred.
  support::Error failed;
  oa::Walk(ctx, &doc, [&](const oa::WalkItem& item) {
    if (support::Error err = item.Match(matcher)) {
      failed = support::Errorf("failed to update reference at %s: %w", item.Location.ToJSONPointer(), err);
      return false;
    }
    return true;
  });
  return failed;
}

namespace {

// Builds new requirement objects and leaves the input list unmodified. With key mapped to a_key,
// {key: [], other: [read]} becomes {a_key: [], other: [read]}; scopes are carried over and
// unmapped names stay.
Requirements remapSecurityArray(const Requirements& list, const RenameMap& mapping) {
  if (list.empty() || mapping.empty()) return list;
  Requirements out;
  out.reserve(list.size());
  for (const auto& req : list) {
    if (!req) {
      // Null entries are kept so that the list has the same length and positions.
      out.push_back(nullptr);
      continue;
    }
    auto renamed = std::make_shared<oa::SecurityRequirement>();
    renamed->Map = std::make_shared<oa::ScopeNameMap>();
    renamed->Map->Init();
    // A requirement without a map, or with an empty one, comes out as an empty requirement rather
    // than being dropped.
    if (req->Map)
      req->Map->All()([&](const std::string& name, const std::vector<std::string>& scopes) {
        auto it = mapping.find(name);
        renamed->Map->Set(it == mapping.end() ? name : it->second, scopes);
        return true;
      });
    out.push_back(std::move(renamed));
  }
  return out;
}

void remapPathItemOperationsSecurity(const std::shared_ptr<oa::ReferencedPathItem>& w, const RenameMap& mapping) {
  if (!w || !w->Object || !w->Object->Map) return;
  w->Object->Map->All()([&](const oa::HTTPMethod&, const std::shared_ptr<oa::Operation>& op) {
    // An operation with no security list stays without one, and an empty list stays empty. The
    // difference matters in OpenAPI: absent inherits the document's requirements, while empty
    // overrides them with none.
    if (op && op->Security) op->Security = remapSecurityArray(*op->Security, mapping);
    return true;
  });
}

}  // namespace

// Takes the mapping returned by applyNamespaceToSecuritySchemes and covers the document-wide list
// as well as operations under both paths and webhooks.
void updateSecurityRequirements(oa::OpenAPI& doc, const RenameMap& mapping) {
  if (mapping.empty()) return;
  if (auto list = DocumentSecurity(doc)) SetDocumentSecurity(doc, remapSecurityArray(*list, mapping));
  for (const auto& items : {PathMap(doc), doc.Webhooks}) {
    if (!items) continue;
    items->All()([&](const std::string&, const std::shared_ptr<oa::ReferencedPathItem>& w) {
      remapPathItemOperationsSecurity(w, mapping);
      return true;
    });
  }
}

}  // namespace cli::merge
