/*
 * Answers whether a property name is reserved at a place in an OpenAPI document, going by the
 * meta-schema for the document's version. SchemaManager turns a version into a URL, fetches the
 * JSON and keeps two caches: downloaded bodies by URL, which expire, and parsed schemas by
 * version. DynamicReservedChecker walks a parsed schema, notes where each property is defined, and
 * looks names up in those notes; if the schema cannot be had, fixed name lists decide. Both
 * classes let readers share a lock, and neither holds its lock while fetching.
 */
#include "generator/pkg/oas/oas.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "support/http/http.h"

namespace generator::oas {

namespace {

using json = nlohmann::json;

// Normalised version → the meta-schema's path under the host.
struct BuiltInURL {
  std::string_view version;
  std::string_view path;
};
constexpr std::string_view kOAS31Path = "/oas/3.1/schema/2025-02-13";
constexpr std::string_view kOAS30Path = "/oas/3.0/schema/2021-09-28";
constexpr std::array<BuiltInURL, 6> kBuiltInURLs = {{
    {"3.1.0", kOAS31Path},
    {"3.1.1", kOAS31Path},
    {"3.0.0", kOAS30Path},
    {"3.0.1", kOAS30Path},
    {"3.0.2", kOAS30Path},
    {"3.0.3", kOAS30Path},
}};

const BuiltInURL* FindBuiltIn(std::string_view version) {
  for (const BuiltInURL& u : kBuiltInURLs) {
    if (u.version == version) return &u;
  }
  return nullptr;
}

constexpr std::array<std::string_view, 10> kTopLevelNames = {
    "openapi", "info", "servers", "paths", "webhooks", "components", "security", "tags", "externalDocs",
    "jsonSchemaDialect"};

constexpr std::array<std::string_view, 38> kSchemaKeywords = {
    "type",          "format",      "enum",       "const",         "default",   "multipleOf",
    "maximum",       "exclusiveMaximum", "minimum", "exclusiveMinimum", "maxLength", "minLength",
    "pattern",       "maxItems",    "minItems",   "uniqueItems",   "items",     "maxProperties",
    "minProperties", "required",    "properties", "additionalProperties", "description", "title",
    "examples",      "readOnly",    "writeOnly",  "deprecated",    "nullable",  "discriminator",
    "xml",           "externalDocs", "example",   "allOf",         "oneOf",     "anyOf",
    "not",           "$ref"};

template <std::size_t N>
bool In(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Decoding of the walked keys; wrong types are decoding failures, as a typed JSON decode makes them.
support::Error DecodeSchema(const json& j, Schema& out, int depth);

support::Error DecodeList(const json& j, const char* key, std::vector<Schema>& out, int depth) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_array()) return support::Errorf("%s: expected an array", key);
  for (const json& item : *it) {
    Schema s;
    if (auto err = DecodeSchema(item, s, depth + 1)) return err;
    out.push_back(std::move(s));
  }
  return {};
}

support::Error DecodeSchema(const json& j, Schema& out, int depth) {
  // Counts the nesting through $defs, the three lists and not, and so bounds this function's
  // recursion; 200 is the last level accepted.
  if (depth > 200) return support::New("schema nested too deeply");
  if (j.is_null()) return {};
  // A boolean under allOf is an error for the whole document, whereas a boolean property value
  // passes, because the loop below keeps it as text.
  if (!j.is_object()) return support::Errorf("cannot decode %s into a schema", std::string(j.type_name()));
  for (const char* key : {"properties", "patternProperties"}) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_object()) return support::Errorf("%s: expected an object", key);
    auto& target = std::string_view(key) == "properties" ? out.Properties : out.PatternProperties;
    // Property values are stored as JSON text and not decoded, so an error inside one does not
    // show here; extractPropertyContexts parses the text when it descends.
    for (auto p = it->begin(); p != it->end(); ++p) target[p.key()] = p.value().dump();
  }
  if (auto it = j.find("$defs"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) return support::New("$defs: expected an object");
    for (auto p = it->begin(); p != it->end(); ++p) {
      NamedSchema named{.Name = p.key(), .Value = {}};
      if (auto err = DecodeSchema(p.value(), named.Value, depth + 1)) return err;
      out.Defs.push_back(std::move(named));
    }
  }
  if (auto it = j.find("items"); it != j.end()) out.Items = it->dump();
  if (auto it = j.find("additionalProperties"); it != j.end()) out.AdditionalProperties = it->dump();
  if (auto err = DecodeList(j, "allOf", out.AllOf, depth)) return err;
  if (auto err = DecodeList(j, "anyOf", out.AnyOf, depth)) return err;
  if (auto err = DecodeList(j, "oneOf", out.OneOf, depth)) return err;
  if (auto it = j.find("not"); it != j.end() && !it->is_null()) {
    auto s = std::make_shared<Schema>();
    if (auto err = DecodeSchema(*it, *s, depth + 1)) return err;
    out.Not = std::move(s);
  }
  if (auto it = j.find("$ref"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return support::New("$ref: expected a string");
    out.Ref = it->get<std::string>();
  }
  return {};
}

}  // namespace

SchemaManagerConfig DefaultSchemaManagerConfig() { return SchemaManagerConfig{}; }

// Cuts at the first hyphen, then at the first plus: "3.1.0-rc1+b5" gives "3.1.0". Where the
// character is absent, find returns npos and substr keeps the whole text.
std::string normalizeVersion(std::string_view version) {
  version = version.substr(0, version.find('-'));
  version = version.substr(0, version.find('+'));
  return std::string(version);
}

support::Result<Schema> ParseSchemaJSON(std::string_view bytes) {
  json j = json::parse(bytes, nullptr, false);
  if (j.is_discarded()) {
    return std::unexpected(support::Errorf("failed to unmarshal schema JSON: %w", support::New("invalid JSON")));
  }
  Schema s;
  if (auto err = DecodeSchema(j, s, 0)) return std::unexpected(support::Errorf("failed to unmarshal schema JSON: %w", err));
  return s;
}

// ---- SchemaManager

SchemaManager::SchemaManager(SchemaManagerConfig cfg)
    : client(std::make_unique<support::http::Client>(support::http::ClientOptions{.Timeout = cfg.HTTPTimeout})),
      config(std::move(cfg)) {}

SchemaManager::~SchemaManager() = default;

std::chrono::system_clock::time_point SchemaManager::now() const {
  return config.Now ? config.Now() : std::chrono::system_clock::now();
}

// Looks up the normalised version, so a key in CustomSchemaURLs that contains a hyphen or a plus
// is never matched.
bool SchemaManager::IsSupported(std::string_view version) const {
  const std::string v = normalizeVersion(version);
  return config.CustomSchemaURLs.contains(v) || FindBuiltIn(v) != nullptr;
}

support::Result<std::string> SchemaManager::getSchemaURLForVersion(std::string_view normalized) const {
  if (auto it = config.CustomSchemaURLs.find(std::string(normalized)); it != config.CustomSchemaURLs.end()) {
    return it->second;
  }
  // Reached only without a custom URL, which wins and is used as it stands. The built-in path
  // starts with a slash, so MetaSchemaHost has to come without one at its end.
  if (const BuiltInURL* u = FindBuiltIn(normalized)) return config.MetaSchemaHost + std::string(u->path);
  return std::unexpected(support::Errorf("unsupported OpenAPI version: %s", std::string(normalized)));
}

// Looks in the parsed cache under a shared lock and releases it before any network call, so a slow
// download does not block readers. Two threads may therefore fetch one version at once; the later
// store replaces the earlier, and each caller's shared_ptr stays valid, even after eviction.
support::Result<std::shared_ptr<const Schema>> SchemaManager::GetSchemaForVersion(std::string_view version) {
  if (version.empty()) return std::unexpected(support::New("empty version provided"));
  const std::string v = normalizeVersion(version);
  {
    std::shared_lock lock(mu);
    if (auto it = cache.find(v); it != cache.end()) return it->second;
  }
  auto url = getSchemaURLForVersion(v);
  if (!url) {
    return std::unexpected(support::Errorf("failed to get schema URL for version %s: %w", std::string(version), url.error()));
  }
  auto schema = fetchAndParseSchema(*url);
  if (!schema) {
    return std::unexpected(support::Errorf("failed to fetch schema for version %s: %w", std::string(version), schema.error()));
  }
  auto shared = std::make_shared<const Schema>(std::move(*schema));
  cacheSchema(v, shared);
  return shared;
}

support::Result<Schema> SchemaManager::fetchAndParseSchema(const std::string& url) {
  // This comes before the body cache, so stored bodies are not used either when remote schemas are
  // off; parsed schemas still are, because GetSchemaForVersion returns them earlier.
  if (config.DisableRemoteSchemas) return std::unexpected(support::New("remote schemas disabled"));
  if (auto cached = getCachedHTTPResponse(url)) return parseSchema(*cached);
  auto downloaded = downloadSchema(url);
  if (!downloaded) return std::unexpected(downloaded.error());
  auto parsed = parseSchema(downloaded->Data);
  if (!parsed) return std::unexpected(support::Errorf("failed to parse schema: %w", parsed.error()));
  // Stored only after parsing worked, so a broken body is not kept. After a 304 this also renews
  // the timestamp, which starts a new TTL period.
  cacheHTTPResponse(url, *downloaded);
  return parsed;
}

support::Result<SchemaManager::Download> SchemaManager::downloadSchema(const std::string& url) {
  if (url.empty()) return std::unexpected(support::Errorf("failed to create request: %w", support::New("empty URL")));
  support::http::Request request{.Method = "GET", .URL = url};
  std::string cachedETag, cachedLastModified;
  {
    // An expired entry is still in the map and supplies the validators, so an unchanged schema can
    // be answered with a 304. The lock ends with this block, before the request.
    std::shared_lock lock(mu);
    if (auto it = httpCache.find(url); it != httpCache.end()) {
      cachedETag = it->second.etag;
      cachedLastModified = it->second.lastModified;
      if (!cachedETag.empty()) request.Header.Set("If-None-Match", cachedETag);
      if (!cachedLastModified.empty()) request.Header.Set("If-Modified-Since", cachedLastModified);
    }
  }
  auto res = client->Do(request);
  if (!res) return std::unexpected(support::Errorf("failed to download schema: %w", res.error()));
  if (res->StatusCode == 304) {
    std::shared_lock lock(mu);
    // Looked up again because the lock was free during the request. A 304 carries no body, so the
    // stored one is handed back as if downloaded.
    auto it = httpCache.find(url);
    if (it == httpCache.end()) return std::unexpected(support::New("HTTP 304: no cached response to revalidate"));
    return Download{.Data = it->second.data, .ETag = it->second.etag, .LastModified = it->second.lastModified};
  }
  if (res->StatusCode != 200) {
    std::string text(support::http::StatusText(res->StatusCode));
    return std::unexpected(support::Errorf("HTTP %d: %s", res->StatusCode, text));
  }
  return Download{.Data = std::move(res->Body),
                  .ETag = res->Header.Get("ETag"),
                  .LastModified = res->Header.Get("Last-Modified")};
}

support::Result<Schema> SchemaManager::parseSchema(std::string_view bytes) { return ParseSchemaJSON(bytes); }

void SchemaManager::cacheSchema(const std::string& version, std::shared_ptr<const Schema> schema) {
  std::unique_lock lock(mu);
  // Replacing a known version evicts nothing. Otherwise the entry at begin() goes, which is not
  // necessarily the oldest. With a limit of 0 the cache still holds one schema: an empty cache
  // skips the eviction and the entry is added anyway.
  if (!cache.contains(version) && static_cast<int>(cache.size()) >= config.MaxCacheSize && !cache.empty()) {
    cache.erase(cache.begin());
  }
  cache[version] = std::move(schema);
}

void SchemaManager::cacheHTTPResponse(const std::string& url, const Download& download) {
  std::unique_lock lock(mu);
  httpCache[url] = httpCacheEntry{.data = download.Data,
                                  .timestamp = now(),
                                  .ttl = config.CacheTTL,
                                  .etag = download.ETag,
                                  .lastModified = download.LastModified};
}

support::Result<std::string> SchemaManager::getCachedHTTPResponse(const std::string& url) const {
  std::shared_lock lock(mu);
  auto it = httpCache.find(url);
  if (it == httpCache.end()) return std::unexpected(support::New("no cached response"));
  // An age equal to the TTL is still valid: with 60 seconds, a body is used at 60 and refused just
  // after. The entry stays in the map for downloadSchema to revalidate.
  if (now() - it->second.timestamp > it->second.ttl) return std::unexpected(support::New("cached response expired"));
  return it->second.data;
}

std::size_t SchemaManager::CachedSchemaCount() const {
  std::shared_lock lock(mu);
  return cache.size();
}

// ---- reserved names

bool isBasicReservedProperty(std::string_view name) { return In(kTopLevelNames, name) || In(kSchemaKeywords, name); }

// Top-level names count at a path of at most one part, schema keywords anywhere below schemas,
// properties or $defs. Under {"$defs", "info"}, "description" is always reserved, while "servers"
// is not: the path has two parts and the name is no schema keyword.
bool isAlwaysReservedProperty(std::string_view name, const std::vector<std::string>& path) {
  if (path.size() <= 1 && In(kTopLevelNames, name)) return true;
  const bool inSchemaPlace = std::any_of(path.begin(), path.end(), [](const std::string& s) {
    return s == "schemas" || s == "properties" || s == "$defs";
  });
  return inSchemaPlace && In(kSchemaKeywords, name);
}

// Walks Properties, Defs, AllOf, AnyOf, OneOf and Not; $ref is not followed, so the recursion ends
// with the text of the schema. A name met at several places has one entry in out that gathers
// them.
void extractPropertyContexts(const std::vector<std::string>& path, std::map<std::string, PropertyContext>& out,
                             const Schema& schema) {
  const std::string prefix = Join(path, "/");
  for (const auto& [name, value] : schema.Properties) {
    auto [it, inserted] = out.try_emplace(name, PropertyContext{.PropertyName = name, .PathPatterns = {}, .Always = false});
    if (isAlwaysReservedProperty(name, path)) {
      it->second.Always = true;
    } else {
      // For "servers" under {"$defs", "path-item"} this is "$defs/path-item/properties/servers";
      // at the root, where the prefix is empty, the pattern starts with a slash.
      it->second.PathPatterns.push_back(prefix + "/properties/" + name);
    }
  }
  auto extended = [&](std::initializer_list<std::string> more) {
    std::vector<std::string> p = path;
    p.insert(p.end(), more);
    return p;
  };
  for (const NamedSchema& def : schema.Defs) extractPropertyContexts(extended({"$defs", def.Name}), out, def.Value);
  const std::pair<const char*, const std::vector<Schema>*> lists[] = {
      {"allOf", &schema.AllOf}, {"anyOf", &schema.AnyOf}, {"oneOf", &schema.OneOf}};
  for (const auto& [key, list] : lists) {
    for (std::size_t i = 0; i < list->size(); ++i) extractPropertyContexts(extended({key, std::to_string(i)}), out, (*list)[i]);
  }
  if (schema.Not) extractPropertyContexts(extended({"not"}), out, *schema.Not);
  for (const auto& [name, value] : schema.Properties) {
    // Values are JSON text, so this skips true and false. An object that does not decode is passed
    // over and its inner names are not collected.
    if (value.empty() || value.front() != '{') continue;
    auto nested = ParseSchemaJSON(value);
    if (nested) extractPropertyContexts(extended({"properties", name}), out, *nested);
  }
}

support::Error DynamicReservedChecker::loadPropertiesForVersion(std::string_view version) {
  auto schema = schemaManager->GetSchemaForVersion(version);
  if (!schema) return support::Errorf("failed to get schema for version %s: %w", std::string(version), schema.error());
  std::map<std::string, PropertyContext> contexts;
  extractPropertyContexts({}, contexts, **schema);
  std::unique_lock lock(mu);
  // Names and the loaded mark are written under one lock, so whoever sees the mark also sees the
  // names. If the schema cannot be had, nothing is marked and the next call tries again.
  for (auto& [name, context] : contexts) cache[std::string(version) + "::" + name] = std::move(context);
  loaded[std::string(version)] = true;
  return {};
}

support::Error DynamicReservedChecker::ensurePropertiesForVersion(std::string_view version) {
  {
    std::shared_lock lock(mu);
    if (loaded.find(version) != loaded.end()) return {};
  }
  return loadPropertiesForVersion(version);
}

bool DynamicReservedChecker::checkReservedProperty(std::string_view name, const std::vector<std::string>& path,
                                                   std::string_view version) const {
  // Has to be built just as loadPropertiesForVersion builds it, from the version as given and not
  // normalised.
  std::string key = std::string(version) + "::" + std::string(name);
  std::shared_lock lock(mu);
  auto it = cache.find(key);
  if (it == cache.end()) return false;
  if (it->second.Always) return true;
  if (it->second.PathPatterns.empty() || path.empty()) return false;
  const std::string joined = Join(path, "/");
  // The path has to contain a whole pattern, the property's own name included: {"$defs",
  // "path-item", "properties", "servers"} matches the pattern for servers there, {"$defs",
  // "path-item"} does not.
  return std::any_of(it->second.PathPatterns.begin(), it->second.PathPatterns.end(),
                     [&](const std::string& pattern) { return joined.find(pattern) != std::string::npos; });
}

// An unsupported version reserves nothing. A supported one is decided by its schema, and if that
// cannot be loaded, or the version is empty, by the fixed lists, which ignore the path.
bool DynamicReservedChecker::IsOASReservedPropertyName(std::string_view name, const std::vector<std::string>& path,
                                                       std::string_view version) {
  if (!version.empty() && !schemaManager->IsSupported(version)) return false;
  if (!version.empty() && !ensurePropertiesForVersion(version)) return checkReservedProperty(name, path, version);
  return isBasicReservedProperty(name);
}

}  // namespace generator::oas
