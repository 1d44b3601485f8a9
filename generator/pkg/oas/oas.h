// The OpenAPI meta-schemas and the property names they reserve.
//
// `SchemaManager` maps an OpenAPI version to the published JSON Schema (meta-schema) of that
// version: a URL table (custom URLs first, then the built-in one under the configured host),
// a download with an in-memory HTTP cache (fresh for `CacheTTL`, revalidated with "If-None-Match"
// and "If-Modified-Since" once stale) and a cache of parsed schemas capped at `MaxCacheSize`.
// `DynamicReservedChecker` walks a version's meta-schema once into a table of property names and
// answers whether a key of a user's document is a name the specification itself defines there;
// without a version, or when the meta-schema cannot be had, a fixed list of basic names answers.
//
//   oas::SchemaManager manager(oas::DefaultSchemaManagerConfig());
//   oas::DynamicReservedChecker checker(&manager);
//   checker.IsOASReservedPropertyName("description", {"components", "schemas", "Pet"}, "3.1.0");
//
// Thread-safety: both types may be used from any number of threads. Each guards its maps with
// a reader-writer lock held for lookups and stores only, never across a download or a parse.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::http {
class Client;
}  // namespace support::http

namespace generator::oas {

// The host of the built-in meta-schema URLs.
inline constexpr std::string_view kDefaultMetaSchemaHost = "https://spec.openapis.org";

struct SchemaManagerConfig {
  bool DisableRemoteSchemas = false;
  // Normalised version → URL, consulted before the built-in table.
  std::map<std::string, std::string> CustomSchemaURLs;
  std::chrono::milliseconds CacheTTL{std::chrono::hours(24)};
  std::chrono::milliseconds HTTPTimeout{std::chrono::seconds(10)};
  int MaxCacheSize = 10;
  // Where the built-in URLs point ("https://host[:port]", no trailing "/").
  std::string MetaSchemaHost = std::string(kDefaultMetaSchemaHost);
  // The clock of the HTTP cache's freshness; the system clock when unset.
  std::function<std::chrono::system_clock::time_point()> Now;
};

// The language server's settings: remote schemas allowed, no custom URLs, 24 hours, 10 seconds,
// 10 parsed schemas, the default host.
SchemaManagerConfig DefaultSchemaManagerConfig();

struct Schema;
struct NamedSchema;

// The part of a JSON Schema the reserved-name walk reads. Values the walk does not descend
// into as schemas are kept as their JSON text.
struct Schema {
  std::map<std::string, std::string> Properties;         // "properties": name → JSON text
  std::map<std::string, std::string> PatternProperties;  // "patternProperties"
  std::vector<NamedSchema> Defs;                          // "$defs", in key order
  std::string Items;                                      // "items" as JSON text, empty when absent
  std::string AdditionalProperties;                       // "additionalProperties"
  std::vector<Schema> AllOf, AnyOf, OneOf;
  std::shared_ptr<const Schema> Not;
  std::string Ref;  // "$ref"
};
struct NamedSchema {
  std::string Name;
  Schema Value;
};

// Decodes a JSON Schema's text; "failed to unmarshal schema JSON: %w" when it is no JSON object
// of the expected shape.
support::Result<Schema> ParseSchemaJSON(std::string_view bytes);

// The text before the first "-", then before the first "+": "3.1.0-rc1+build" → "3.1.0".
std::string normalizeVersion(std::string_view version);

class SchemaManager {
 public:
  explicit SchemaManager(SchemaManagerConfig config = DefaultSchemaManagerConfig());
  ~SchemaManager();
  SchemaManager(const SchemaManager&) = delete;
  SchemaManager& operator=(const SchemaManager&) = delete;

  support::Result<std::shared_ptr<const Schema>> GetSchemaForVersion(std::string_view version);
  bool IsSupported(std::string_view version) const;

  // The steps, public for the tests.
  support::Result<std::string> getSchemaURLForVersion(std::string_view normalized) const;
  support::Result<Schema> fetchAndParseSchema(const std::string& url);
  struct Download {
    std::string Data, ETag, LastModified;
  };
  support::Result<Download> downloadSchema(const std::string& url);
  static support::Result<Schema> parseSchema(std::string_view bytes);
  void cacheSchema(const std::string& version, std::shared_ptr<const Schema> schema);
  void cacheHTTPResponse(const std::string& url, const Download& download);
  support::Result<std::string> getCachedHTTPResponse(const std::string& url) const;
  std::size_t CachedSchemaCount() const;

  const SchemaManagerConfig& Config() const { return config; }

 private:
  struct httpCacheEntry {
    std::string data;
    std::chrono::system_clock::time_point timestamp;
    std::chrono::milliseconds ttl{};
    std::string etag, lastModified;
  };
  std::chrono::system_clock::time_point now() const;

  std::map<std::string, std::shared_ptr<const Schema>> cache;
  std::map<std::string, httpCacheEntry> httpCache;
  std::unique_ptr<support::http::Client> client;
  SchemaManagerConfig config;
  mutable std::shared_mutex mu;
};

struct PropertyContext {
  std::string PropertyName;
  std::vector<std::string> PathPatterns;
  bool Always = false;
};

class DynamicReservedChecker {
 public:
  explicit DynamicReservedChecker(SchemaManager* manager) : schemaManager(manager) {}

  // Whether `name`, a key at `path` (the keys and "[i]" segments from the document root) of a
  // document of OpenAPI `version`, is a name the specification defines there.
  bool IsOASReservedPropertyName(std::string_view name, const std::vector<std::string>& path,
                                 std::string_view version);

  support::Error ensurePropertiesForVersion(std::string_view version);
  support::Error loadPropertiesForVersion(std::string_view version);
  bool checkReservedProperty(std::string_view name, const std::vector<std::string>& path, std::string_view version) const;

 private:
  SchemaManager* schemaManager;
  std::map<std::string, PropertyContext, std::less<>> cache;  // "version::name"
  std::map<std::string, bool, std::less<>> loaded;            // versions whose table is in `cache`
  mutable std::shared_mutex mu;
};

// The walk of a meta-schema into property contexts (see the .cpp for the order).
void extractPropertyContexts(const std::vector<std::string>& path, std::map<std::string, PropertyContext>& out,
                             const Schema& schema);
bool isAlwaysReservedProperty(std::string_view name, const std::vector<std::string>& path);
// One of the 47 basic reserved names (the top-level names and the schema keywords).
bool isBasicReservedProperty(std::string_view name);

}  // namespace generator::oas
