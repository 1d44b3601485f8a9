// Normalize (tuple schemas), the Swagger 2.0 conversion and the jq schema transforms.
//
// The tuple rewrite looks at schemas only: the walk follows the places of an OpenAPI document
// where schemas stand (components, paths, webhooks, callbacks, parameters, headers, media
// types, and the subschema keywords of schemas), so a `prefixItems` key inside example,
// default, enum, const or extension values is data and stays as written.
#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/pkg/transform/internal.h"
#include "cli/pkg/transform/transform.h"
#include "jqschema/playground/playground.h"
#include "openapi/json/json.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/inline_fs.h"
#include "openapi/openapi/openapi.h"
#include "openapi/swagger/swagger.h"
#include "openapi/swagger/upgrade.h"
#include "openapi/yml/config.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/yaml/yaml.h"

namespace cli::transform {
namespace oa = ::openapi::openapi;
namespace y = support::yaml;
using namespace std::string_view_literals;

namespace {

// Tells Walk which keys of a mapping lead on towards schemas. The parent passes the place down,
// and it is not guessed from the mapping's own keys, so equal keys in different places are not
// confused.
enum class Place {
  Root,
  PathItem,
  Operation,
  Parameter,  // parameters and headers: `schema` and `content`
  RequestBody,
  Response,
  MediaType,
  Encoding,
  Callback,
  Components,
  Schema,
};

// A mapping's pairs; nothing for other nodes.
template <class F>
void Pairs(const y::NodePtr& node, F&& f) {
  // Calls `f` with each scalar key and its value until `f` returns false. `f` gets references into
  // `Content`, so a callback that replaces `Content` must return false at once.
  if (!node || node->Kind != y::Kind::Mapping) return;
  for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
    const y::Node* key = node->Content[i].get();
    if (!key || key->Kind != y::Kind::Scalar) continue;
    if (!f(key->Value, node->Content[i + 1])) return;
  }
}

bool IsExtension(std::string_view key) { return key.starts_with("x-"); }

// Path item keys whose value is one operation. Methods outside this list are reached through
// `additionalOperations`.
constexpr std::array kMethods{"get"sv, "put"sv, "post"sv, "delete"sv, "options"sv,
                              "head"sv, "patch"sv, "trace"sv, "query"sv};
// Keywords whose value is one schema.
constexpr std::array kSchemaValued{"items"sv, "additionalProperties"sv, "not"sv, "if"sv, "then"sv, "else"sv,
                                   "contains"sv, "propertyNames"sv, "unevaluatedItems"sv, "unevaluatedProperties"sv,
                                   "additionalItems"sv, "contentSchema"sv};
// Keywords whose value is a list of schemas.
constexpr std::array kSchemaLists{"allOf"sv, "anyOf"sv, "oneOf"sv, "prefixItems"sv};
// Keywords whose value maps names to schemas (every name counts, `x-` ones too).
constexpr std::array kSchemaMaps{"properties"sv, "patternProperties"sv, "$defs"sv, "definitions"sv,
                                 "dependentSchemas"sv};

template <std::size_t N>
bool In(const std::array<std::string_view, N>& list, std::string_view key) {
  for (std::string_view k : list) {
    if (k == key) return true;
  }
  return false;
}

// Walk picks the keys to follow from the place, and EachValue and EachItem call it again for the
// children. `$ref` is not followed: a shared schema is reached where it is defined under
// `components`.
struct Normalizer {
  bool prefixItems;

  // `skipExtensions` is for mappings where an `x-` key is an extension. Where keys are free names
  // it must be false: a response header called `x-request-id` is a real entry, and its schema has
  // to be walked.
  void EachValue(const y::NodePtr& map, Place place, bool skipExtensions = true) {
    Pairs(map, [&](const std::string& key, const y::NodePtr& value) {
      if (!(skipExtensions && IsExtension(key))) Walk(value, place);
      return true;
    });
  }
  void EachItem(const y::NodePtr& seq, Place place) {
    if (!seq || seq->Kind != y::Kind::Sequence) return;
    for (const y::NodePtr& item : seq->Content) Walk(item, place);
  }

  void Walk(const y::NodePtr& node, Place place) {
    if (!node) return;
    // A document node only wraps the root, so its children keep the same place.
    if (node->Kind == y::Kind::Document) {
      for (const y::NodePtr& c : node->Content) Walk(c, place);
      return;
    }
    // Scalars and sequences end the walk here, so a boolean schema such as `additionalProperties:
    // true` needs no case of its own. Lists have to come through EachItem.
    if (node->Kind != y::Kind::Mapping) return;
    switch (place) {
      case Place::Root:
        Pairs(node, [&](const std::string& key, const y::NodePtr& v) {
          if (key == "paths" || key == "webhooks") EachValue(v, Place::PathItem);
          else if (key == "components") Walk(v, Place::Components);
          return true;
        });
        return;
      case Place::Components:
        // Each section maps names to objects of one place. Sections not named here, such as
        // `examples` and `securitySchemes`, are not entered.
        Pairs(node, [&](const std::string& key, const y::NodePtr& v) {
          if (key == "schemas") EachValue(v, Place::Schema);
          else if (key == "responses") EachValue(v, Place::Response);
          else if (key == "parameters" || key == "headers") EachValue(v, Place::Parameter);
          else if (key == "requestBodies") EachValue(v, Place::RequestBody);
          else if (key == "callbacks") EachValue(v, Place::Callback);
          else if (key == "pathItems") EachValue(v, Place::PathItem);
          else if (key == "mediaTypes") EachValue(v, Place::MediaType);
          return true;
        });
        return;
      case Place::PathItem:
        Pairs(node, [&](const std::string& key, const y::NodePtr& v) {
          if (key == "parameters") EachItem(v, Place::Parameter);
          else if (In(kMethods, key)) Walk(v, Place::Operation);
          else if (key == "additionalOperations") EachValue(v, Place::Operation);
          return true;
        });
        return;
      case Place::Operation:
        Pairs(node, [&](const std::string& key, const y::NodePtr& v) {
          if (key == "parameters") EachItem(v, Place::Parameter);
          else if (key == "requestBody") Walk(v, Place::RequestBody);
          else if (key == "responses") EachValue(v, Place::Response);
          else if (key == "callbacks") EachValue(v, Place::Callback);
          return true;
        });
        return;
      case Place::Callback:
        // The keys are the callback's expressions and each value is a path item, so the walk goes
        // round again through operations and their own callbacks.
        EachValue(node, Place::PathItem);
        return;
      case Place::Parameter:
        Pairs(node, [&](const std::string& key, const y::NodePtr& v) {
          if (key == "schema") Walk(v, Place::Schema);
          else if (key == "content") EachValue(v, Place::MediaType, false);
          return true;
        });
        return;
      case Place::RequestBody:
        Pairs(node, [&](const std::string& key, const y::NodePtr& v) {
          if (key == "content") EachValue(v, Place::MediaType, false);
          return true;
        });
        return;
      case Place::Response:
        // Media type names and header names are both free keys, so neither mapping skips `x-`
        // names.
        Pairs(node, [&](const std::string& key, const y::NodePtr& v) {
          if (key == "content") EachValue(v, Place::MediaType, false);
          else if (key == "headers") EachValue(v, Place::Parameter, false);
          return true;
        });
        return;
      case Place::MediaType:
        Pairs(node, [&](const std::string& key, const y::NodePtr& v) {
          if (key == "schema" || key == "itemSchema") Walk(v, Place::Schema);
          else if (key == "encoding") EachValue(v, Place::Encoding, false);
          return true;
        });
        return;
      case Place::Encoding:
        // Encodings reach schemas only through their headers, which are read like parameters.
        Pairs(node, [&](const std::string& key, const y::NodePtr& v) {
          if (key == "headers") EachValue(v, Place::Parameter, false);
          return true;
        });
        return;
      case Place::Schema:
        WalkSchema(node);
        return;
    }
  }

  // Follows the subschema keywords, or rewrites the schema itself once `prefixItems` turns up.
  // Keywords standing before that key have already been walked by then, and those after it are
  // not.
  void WalkSchema(const y::NodePtr& node) {
    Pairs(node, [&](const std::string& key, const y::NodePtr& v) {
      if (prefixItems && key == "prefixItems") {
        // The schema is rewritten; what it held is not walked any further.
        normalizePrefixItems(node);
        // The rewrite has replaced the node's `Content`, so `key`, `v` and the loop in Pairs may
        // refer to freed entries. Returning false stops before any of them is used again.
        return false;
      }
      // `items` may also be a list of schemas. This test has to come before the single-schema
      // keywords, which include `items`, because Walk ignores a sequence.
      if (key == "items" && v && v->Kind == y::Kind::Sequence) EachItem(v, Place::Schema);
      else if (In(kSchemaValued, key)) Walk(v, Place::Schema);
      else if (In(kSchemaLists, key)) {
        if (v && v->Kind == y::Kind::Sequence) EachItem(v, Place::Schema);
      } else if (In(kSchemaMaps, key)) {
        // The names are not compared with keywords: a property called `prefixItems` is walked as a
        // schema and does not cause a rewrite of the mapping around it.
        EachValue(v, Place::Schema, false);
      }
      return true;
    });
  }
};

// The explicit string tag marks the text as a string even where it looks like another YAML type,
// such as "true" or "1".
y::NodePtr StringScalar(std::string_view text) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = "!!str";
  n->Value = std::string(text);
  return n;
}

// Only a bad input stream is an error. Empty input sets the fail bit on `text`, not on `r`, and
// gives an empty string.
support::Result<std::string> ReadAll(std::istream& r) {
  std::ostringstream text;
  text << r.rdbuf();
  if (r.bad()) return std::unexpected(support::New("read failed"));
  return std::move(text).str();
}

// The value text of a top-level key of a loaded document's tree; nullopt when the key is absent.
std::optional<std::string> TopLevelText(y::NodePtr root, std::string_view key) {
  // Accepts a document node or a bare root mapping. A document without content has no keys to
  // find.
  if (root && root->Kind == y::Kind::Document) root = root->Content.empty() ? nullptr : root->Content[0];
  if (!root || root->Kind != y::Kind::Mapping) return std::nullopt;
  for (std::size_t i = 0; i + 1 < root->Content.size(); i += 2) {
    const y::NodePtr& k = root->Content[i];
    if (!k || k->Value != key) continue;
    const y::NodePtr& v = root->Content[i + 1];
    // A key that is there without a scalar value gives an empty string, which callers can tell
    // apart from nullopt for an absent key. With duplicate keys the first one counts.
    return v && v->Kind == y::Kind::Scalar ? v->Value : std::string();
  }
  return std::nullopt;
}

// Only Swagger 2.0 converts: an OpenAPI 3 document read as Swagger loses its servers, components
// and content, and a Swagger 1.2 one comes out empty. What the document is instead, for the
// message.
support::Error RefuseOtherVersions(const ::openapi::swagger::Swagger& doc) {
  // An empty error means the document may be converted. Everything below only chooses the message,
  // from the first version key found in the tree: `openapi`, then `swaggerVersion`, then
  // `swagger`.
  if (doc.Swagger == "2.0") return {};
  const y::NodePtr root = doc.GetRootNode();
  if (auto openapi = TopLevelText(root, "openapi"))
    return support::Errorf("the document is OpenAPI %s, not Swagger 2.0: only Swagger 2.0 documents are converted",
                           *openapi);
  if (auto old = TopLevelText(root, "swaggerVersion"))
    return support::Errorf("the document is Swagger %s: only Swagger 2.0 documents are converted", *old);
  if (auto version = TopLevelText(root, "swagger"))
    return support::Errorf("the document is Swagger %q: only Swagger 2.0 documents are converted", *version);
  return support::New("the document is not a Swagger 2.0 document (it has no swagger: \"2.0\" at its top level)");
}

support::Error WriteOut(std::ostream& w, std::string_view text) {
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushing before the check brings out a failure that would otherwise stay hidden in the
  // stream's buffer.
  w.flush();
  if (!w) return support::New("write failed");
  return {};
}

}  // namespace

// Cuts the pairs whose scalar key is listed and keeps the order of the rest. Only this mapping's
// own keys are looked at, not those of nested mappings. Null and non-scalar keys stay with their
// values.
void removeKeys(const y::NodePtr& mapping, const std::set<std::string, std::less<>>& keys) {
  if (!mapping || mapping->Kind != y::Kind::Mapping) return;
  std::vector<y::NodePtr> kept;
  kept.reserve(mapping->Content.size());
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2) {
    const y::Node* key = mapping->Content[i].get();
    if (key && key->Kind == y::Kind::Scalar && keys.contains(key->Value)) continue;
    // Both halves of a pair are moved together, since `Content` relies on keys and values
    // alternating.
    kept.push_back(std::move(mapping->Content[i]));
    kept.push_back(std::move(mapping->Content[i + 1]));
  }
  mapping->Content = std::move(kept);
}

// Appends without looking for the key, so a caller that must avoid a duplicate has to remove the
// old pair first.
void addKeyValue(const y::NodePtr& mapping, std::string_view key, std::string_view value) {
  if (!mapping) return;
  mapping->Content.push_back(StringScalar(key));
  mapping->Content.push_back(StringScalar(value));
}

// Turns a tuple schema into a string schema in place: {type: array, prefixItems: [...],
// description: d} becomes {description: d, type: string}. `type` is among the removed keys because
// it is added again right after.
void normalizePrefixItems(const y::NodePtr& mapping) {
  static const std::set<std::string, std::less<>> kRemoved{"prefixItems", "minItems", "maxItems", "type"};
  removeKeys(mapping, kRemoved);
  addKeyValue(mapping, "type", "string");
}

void walkAndNormalizeDocument(const y::NodePtr& node, bool prefixItems) {
  if (!prefixItems) return;
  Normalizer{prefixItems}.Walk(node, Place::Root);
}

// Syncs the model to the tree, rewrites the tree and reads the model back. Without `PrefixItems`
// the walk changes nothing, but the sync and reload still run.
support::Result<Document> Normalize(const support::Context& ctx, Document doc, const normalizeArgs& a) {
  if (!doc) return doc;
  auto root = syncDoc(ctx, *doc);
  if (!root) return std::unexpected(support::Errorf("failed to sync document: %w", root.error()));
  const y::NodePtr tree = treeOf(*doc);
  walkAndNormalizeDocument(tree, a.PrefixItems);
  auto reloaded = reloadFromYAML(ctx, tree);
  if (!reloaded) return std::unexpected(support::Errorf("failed to reload document: %w", reloaded.error()));
  return reloaded;
}

// Once the text is read, `schemaPath` is still passed on, because it gives the location and folder
// for other files the document refers to.
support::Error ConvertSwagger(const support::Context& ctx, std::string_view schemaPath, std::ostream& w) {
  auto bytes = support::fs::ReadRegularFile(support::fs::OS(), schemaPath);
  if (!bytes) return support::Errorf("failed to read swagger document: %w", bytes.error());
  std::istringstream in(std::move(*bytes));
  return ConvertSwaggerFromReader(ctx, in, schemaPath, w);
}

support::Error ConvertSwaggerFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                        std::ostream& w) {
  auto bytes = ReadAll(r);
  if (!bytes) return support::Errorf("failed to read swagger document: %w", bytes.error());
  std::istringstream in(std::move(*bytes));
  auto loaded = ::openapi::swagger::Unmarshal(ctx, in);
  if (!loaded) return support::Errorf("failed to unmarshal swagger document: %w", loaded.error());
  if (!loaded->first) return support::New("failed to unmarshal swagger document: no document");
  // The version is checked before the upgrade and before any output, so a refused document leaves
  // `w` untouched.
  if (support::Error err = RefuseOtherVersions(*loaded->first)) return err;
  // Other files that the document takes parameters and responses from are read within its
  // folder, as reference resolution reads them.
  ::openapi::swagger::UpgradeOptions options;
  options.Location = std::string(schemaPath);
  auto files = oa::confinedReader(oa::confinementFolder(schemaPath, ""), nullptr);
  // The lambda holds its own copy of `files`, so the reader stays usable for as long as the
  // options keep the function.
  options.ReadFile = [files](const std::string& path) -> support::Result<std::string> {
    auto file = files->Open(path);
    if (!file) return std::unexpected(file.error());
    return support::fs::ReadAll(**file);
  };
  auto upgraded = ::openapi::swagger::Upgrade(ctx, loaded->first.get(), options);
  if (!upgraded) return support::Errorf("failed to upgrade swagger to openapi 3.0: %w", upgraded.error());
  if (!*upgraded) return support::New("failed to upgrade swagger to openapi 3.0: no document");
  std::ostringstream out;
  // Validation warnings do not stop the conversion. Their number goes ahead of the document as a
  // YAML comment, so three give "# Swagger document has 3 validation warnings" and none give no
  // such line.
  if (!loaded->second.empty()) out << support::Sprintf("# Swagger document has %d validation warnings\n", loaded->second.size());
  // The new document has no formatting of its own: the defaults, YAML whatever the input was.
  const support::Context plain =
      ::openapi::yml::ContextWithConfig(ctx, std::make_shared<::openapi::yml::Config>(::openapi::yml::DefaultConfig()));
  // Writes to a buffer first, so a marshalling error cannot leave half a document in `w`.
  if (support::Error err = ::openapi::marshaller::Marshal(plain, support::reflect::AnyRef::Of(**upgraded), out)) {
    return support::Errorf("failed to marshal openapi document: %w", err);
  }
  return WriteOut(w, out.view());
}

support::Error JQSymbolicExecutionFromReader(const support::Context& ctx, std::istream& r, std::string_view, bool yamlOut,
                                             std::ostream& w) {
  auto text = ReadAll(r);
  if (!text) return text.error();
  auto transformed = jqschema::playground::SymbolicExecuteJQ(*text);
  if (!transformed) return transformed.error();
  // The symbolic execution takes no context, so a cancellation during it is noticed only here,
  // before anything is written.
  if (support::Error err = ctx.Err()) return err;
  // The transformed text goes out unchanged for YAML. JSON output parses it as YAML and converts
  // the tree, again through a buffer so that a failed conversion writes nothing.
  if (yamlOut) return WriteOut(w, *transformed);
  auto tree = y::Parse(*transformed);
  if (!tree) return tree.error();
  std::ostringstream out;
  if (support::Error err = ::openapi::json::YAMLToJSONWithConfig(*tree, " ", 2, true, out)) return err;
  return WriteOut(w, out.view());
}

}  // namespace cli::transform
