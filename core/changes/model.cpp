/*
 * Holds the static tables that say which child fields each kind of change record has, and the
 * lookups and counts built on them. `FieldsOf` picks the table for a kind, `NewRecord` sizes a
 * record's `Fields` to it, and `Field` turns a name into an index valid in both. The counting
 * functions walk the stored children recursively without consulting the tables, and
 * `OverallReport` runs them once per top-level element of a document. The link between table and
 * record is position alone, so a table must not change while records built from it are alive.
 */
#include "core/changes/model.h"

#include <array>
#include <stdexcept>
#include <string>

namespace core::changes {

namespace {

using K = RecordKind;
using S = FieldShape;

// An entry's index here is also the index of its value in `ChangeRecord::Fields`. Reordering
// entries reorders the summary tree, which walks the table from front to back; `OverallReport`
// looks fields up by name and keeps its own order.
constexpr FieldInfo kDocument[] = {
    {"InfoChanges", S::One, K::Info},
    {"PathsChanges", S::One, K::Paths},
    {"TagChanges", S::List, K::Tag},
    {"ExternalDocChanges", S::One, K::ExternalDocs},
    {"WebhookChanges", S::Map, K::PathItem},
    {"ServerChanges", S::List, K::Server},
    {"SecurityRequirementChanges", S::List, K::SecurityRequirement},
    {"ComponentsChanges", S::One, K::Components},
    {"ExtensionChanges", S::One, K::Extensions},
};
constexpr FieldInfo kInfo[] = {
    {"ContactChanges", S::One, K::Contact},
    {"LicenseChanges", S::One, K::License},
    {"ExtensionChanges", S::One, K::Extensions},
};
// Shared by the kinds whose only child is their extensions, so an entry added here appears in
// every one of them.
constexpr FieldInfo kExtensionsOnly[] = {{"ExtensionChanges", S::One, K::Extensions}};
constexpr FieldInfo kPaths[] = {
    {"PathItemsChanges", S::Map, K::PathItem},
    {"ExtensionChanges", S::One, K::Extensions},
};
// The tree derives the labels of the operation fields from these names, for example "GetChanges"
// becomes "GET", so renaming one changes the printed text as well as the lookups.
constexpr FieldInfo kPathItem[] = {
    {"GetChanges", S::One, K::Operation},     {"PutChanges", S::One, K::Operation},
    {"PostChanges", S::One, K::Operation},    {"DeleteChanges", S::One, K::Operation},
    {"OptionsChanges", S::One, K::Operation}, {"HeadChanges", S::One, K::Operation},
    {"PatchChanges", S::One, K::Operation},   {"TraceChanges", S::One, K::Operation},
    {"ServerChanges", S::List, K::Server},    {"ParameterChanges", S::List, K::Parameter},
    {"ExtensionChanges", S::One, K::Extensions},
};
constexpr FieldInfo kOperation[] = {
    {"ExternalDocChanges", S::One, K::ExternalDocs},
    {"ParameterChanges", S::List, K::Parameter},
    {"ResponsesChanges", S::One, K::Responses},
    {"SecurityRequirementChanges", S::List, K::SecurityRequirement},
    {"RequestBodyChanges", S::One, K::RequestBody},
    {"ServerChanges", S::List, K::Server},
    {"ExtensionChanges", S::One, K::Extensions},
    {"CallbackChanges", S::Map, K::Callback},
};
constexpr FieldInfo kParameter[] = {
    {"SchemaChanges", S::One, K::Schema},
    {"ExtensionChanges", S::One, K::Extensions},
    {"ItemsChanges", S::One, K::Items},
    {"ExamplesChanges", S::Map, K::Example},
    {"ContentChanges", S::Map, K::MediaType},
};
constexpr FieldInfo kRequestBody[] = {
    {"ContentChanges", S::Map, K::MediaType},
    {"ExtensionChanges", S::One, K::Extensions},
};
constexpr FieldInfo kResponses[] = {
    {"ResponseChanges", S::Map, K::Response},
    {"DefaultChanges", S::One, K::Response},
    {"ExtensionChanges", S::One, K::Extensions},
};
// Examples are a single record here, while parameters and headers hold a map with a record per
// example. Code that fills a response must therefore use `One("ExamplesChanges")`, not `Map`.
constexpr FieldInfo kResponse[] = {
    {"ExtensionChanges", S::One, K::Extensions}, {"HeadersChanges", S::Map, K::Header},
    {"SchemaChanges", S::One, K::Schema},        {"ExamplesChanges", S::One, K::Examples},
    {"ContentChanges", S::Map, K::MediaType},    {"LinkChanges", S::Map, K::Link},
};
constexpr FieldInfo kMediaType[] = {
    {"SchemaChanges", S::One, K::Schema},
    {"ExtensionChanges", S::One, K::Extensions},
    {"ExampleChanges", S::Map, K::Example},
    {"EncodingChanges", S::Map, K::Encoding},
};
constexpr FieldInfo kEncoding[] = {{"HeaderChanges", S::Map, K::Header}};
constexpr FieldInfo kHeader[] = {
    {"SchemaChanges", S::One, K::Schema},      {"ExamplesChanges", S::Map, K::Example},
    {"ContentChanges", S::Map, K::MediaType},  {"ExtensionChanges", S::One, K::Extensions},
    {"ItemsChanges", S::One, K::Items},
};
// Most of these fields lead back to `K::Schema`, so the walks recurse as deep as the compared
// schemas nest.
constexpr FieldInfo kSchema[] = {
    {"DiscriminatorChanges", S::One, K::Discriminator},
    {"AllOfChanges", S::List, K::Schema},
    {"AnyOfChanges", S::List, K::Schema},
    {"OneOfChanges", S::List, K::Schema},
    {"NotChanges", S::One, K::Schema},
    {"ItemsChanges", S::One, K::Schema},
    {"SchemaPropertyChanges", S::Map, K::Schema},
    {"ExternalDocChanges", S::One, K::ExternalDocs},
    {"XMLChanges", S::One, K::XML},
    {"ExtensionChanges", S::One, K::Extensions},
    {"AdditionalPropertiesChanges", S::One, K::Schema},
    {"IfChanges", S::One, K::Schema},
    {"ElseChanges", S::One, K::Schema},
    {"ThenChanges", S::One, K::Schema},
    {"PropertyNamesChanges", S::One, K::Schema},
    {"ContainsChanges", S::One, K::Schema},
    {"UnevaluatedItemsChanges", S::One, K::Schema},
    {"UnevaluatedPropertiesChanges", S::One, K::Schema},
    {"DependentSchemasChanges", S::Map, K::Schema},
    {"PatternPropertiesChanges", S::Map, K::Schema},
    {"PrefixItemsChanges", S::List, K::Schema},
};
// A `Plain` field holds changes directly instead of child records, so the walks never read the
// kind given here.
constexpr FieldInfo kDiscriminator[] = {{"MappingChanges", S::Plain, K::Discriminator}};
constexpr FieldInfo kComponents[] = {
    {"SchemaChanges", S::Map, K::Schema},
    {"SecuritySchemeChanges", S::Map, K::SecurityScheme},
    {"ExtensionChanges", S::One, K::Extensions},
};
constexpr FieldInfo kSecurityScheme[] = {
    {"ExtensionChanges", S::One, K::Extensions},
    {"OAuthFlowChanges", S::One, K::OAuthFlows},
    {"ScopesChanges", S::One, K::Scopes},
};
constexpr FieldInfo kOAuthFlows[] = {
    {"ImplicitChanges", S::One, K::OAuthFlow},
    {"PasswordChanges", S::One, K::OAuthFlow},
    {"ClientCredentialsChanges", S::One, K::OAuthFlow},
    {"AuthorizationCodeChanges", S::One, K::OAuthFlow},
    {"ExtensionChanges", S::One, K::Extensions},
};
constexpr FieldInfo kServer[] = {{"ServerVariableChanges", S::Map, K::ServerVariable}};
// The first name has no "Changes" suffix, unlike "ExternalDocChanges" in the other tables. `Field`
// compares names exactly, so callers must ask a tag for "ExternalDocs".
constexpr FieldInfo kTag[] = {
    {"ExternalDocs", S::One, K::ExternalDocs},
    {"ExtensionChanges", S::One, K::Extensions},
};
constexpr FieldInfo kItems[] = {{"ItemsChanges", S::One, K::Items}};
constexpr FieldInfo kCallback[] = {
    {"ExpressionChanges", S::Map, K::PathItem},
    {"ExtensionChanges", S::One, K::Extensions},
};
constexpr FieldInfo kLink[] = {
    {"ExtensionChanges", S::One, K::Extensions},
    {"ServerChanges", S::One, K::Server},
};

}  // namespace

// The final return covers a value outside the enum and treats it as the mildest level.
std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Breaking: return "breaking";
    case Level::Warning: return "warning";
    case Level::Info: return "info";
  }
  return "info";
}

// The spans point at constants with static storage, so they stay valid for the whole run. A kind
// without child fields gets an empty span, which makes `NewRecord` create no slots and `Field`
// throw for any name. A new kind needs a case here before it can hold children.
std::span<const FieldInfo> FieldsOf(RecordKind kind) {
  switch (kind) {
    case K::Document: return kDocument;
    case K::Info: return kInfo;
    case K::License: return kExtensionsOnly;
    case K::Paths: return kPaths;
    case K::PathItem: return kPathItem;
    case K::Operation: return kOperation;
    case K::Parameter: return kParameter;
    case K::RequestBody: return kRequestBody;
    case K::Responses: return kResponses;
    case K::Response: return kResponse;
    case K::MediaType: return kMediaType;
    case K::Encoding: return kEncoding;
    case K::Header: return kHeader;
    case K::Schema: return kSchema;
    case K::Discriminator: return kDiscriminator;
    case K::Components: return kComponents;
    case K::SecurityScheme: return kSecurityScheme;
    case K::OAuthFlows: return kOAuthFlows;
    case K::OAuthFlow:
    case K::Scopes:
    case K::ExternalDocs:
    case K::XML:
    case K::Example: return kExtensionsOnly;
    case K::Server: return kServer;
    case K::Tag: return kTag;
    case K::Items: return kItems;
    case K::Callback: return kCallback;
    case K::Link: return kLink;
    // Records of these kinds are leaves: they carry only their own `PropertyChanges`.
    case K::Contact:
    case K::ServerVariable:
    case K::Examples:
    case K::Extensions:
    case K::SecurityRequirement: return {};
  }
  return {};
}

// Creates one empty value per table entry, so an Info record starts with three: contact, license
// and extensions. Changing `Kind` afterwards would leave `Fields` matched to the wrong table.
RecordPtr NewRecord(RecordKind kind) {
  auto r = std::make_shared<ChangeRecord>();
  r->Kind = kind;
  r->Fields.resize(FieldsOf(kind).size());
  return r;
}

// Searches the table of the record's own kind, so the same name can sit at different indexes in
// different kinds: "ExtensionChanges" is index 2 in Info and 1 in Paths.
FieldValue& ChangeRecord::Field(std::string_view name) {
  const auto fields = FieldsOf(Kind);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].Name == name) {
      // A record built without `NewRecord` may have fewer values than its table. Growing the
      // vector here keeps the index valid, but it invalidates references obtained from `Fields`
      // earlier.
      if (Fields.size() < fields.size()) Fields.resize(fields.size());
      return Fields[i];
    }
  }
  throw std::out_of_range("change record has no field " + std::string(name));
}

const FieldValue& ChangeRecord::Field(std::string_view name) const {
  return const_cast<ChangeRecord*>(this)->Field(name);
}

// Asking for the list creates it, so a field that was absent becomes present but empty. Code that
// only wants to know whether a list exists should read `Field(name).List` instead.
std::vector<RecordPtr>& ChangeRecord::List(std::string_view name) {
  auto& f = Field(name);
  if (!f.List) f.List.emplace();
  return *f.List;
}

// Creates the map on first use, as `List` does. The map is a vector of pairs, so adding a key
// twice keeps both entries, and both are counted.
RecordMap& ChangeRecord::Map(std::string_view name) {
  auto& f = Field(name);
  if (!f.Map) f.Map.emplace();
  return *f.Map;
}

// Adds the record's own matching changes to those of all its descendants; a null record counts as
// 0. With two own changes, a list whose children hold 1 and 0, and one plain change, a predicate
// that accepts everything gives 4. Visited records are not remembered: one reachable by two paths
// counts twice, and a cycle would never end.
std::int64_t CountChanges(const ChangeRecord* r, const std::function<bool(const Change&)>& pred) {
  if (r == nullptr) return 0;
  std::int64_t n = 0;
  for (const Change& c : r->PropertyChanges.Changes) n += pred(c) ? 1 : 0;
  // All four members of each value are read whatever the field's shape, because the unused ones
  // are null, absent or empty and add nothing.
  for (const FieldValue& f : r->Fields) {
    n += CountChanges(f.One.get(), pred);
    if (f.List) {
      for (const RecordPtr& child : *f.List) n += CountChanges(child.get(), pred);
    }
    if (f.Map) {
      for (const auto& [key, child] : *f.Map) n += CountChanges(child.get(), pred);
    }
    for (const Change& c : f.Plain) n += pred(c) ? 1 : 0;
  }
  return n;
}

std::int64_t TotalChanges(const ChangeRecord* record) {
  return CountChanges(record, [](const Change&) { return true; });
}

// Tests the `Breaking` flag rather than `Level`, so warnings are left out of this count.
std::int64_t TotalBreakingChanges(const ChangeRecord* record) {
  return CountChanges(record, [](const Change& c) { return c.Breaking; });
}

// Gives one row per changed element: if paths hold three changes below them, one of them breaking,
// the row is {"paths", 3, 1}. The document's own `PropertyChanges` and its extensions belong to no
// element, so the rows can add up to less than `TotalChanges` of the document.
std::vector<ElementCounts> OverallReport(const ChangeRecord& document) {
  // Pairs a field name of the document table with the name shown to the reader. The row order is
  // the order here, and each first name must exist in `kDocument`, or `Field` throws.
  static constexpr std::pair<std::string_view, std::string_view> kElements[] = {
      {"InfoChanges", "info"},         {"PathsChanges", "paths"},
      {"TagChanges", "tags"},          {"ExternalDocChanges", "externalDocs"},
      {"WebhookChanges", "webhooks"},  {"ServerChanges", "servers"},
      {"SecurityRequirementChanges", "security"}, {"ComponentsChanges", "components"},
  };
  std::vector<ElementCounts> out;
  // Other kinds lack most of these fields, so the lookups below would throw; they get an empty
  // report instead.
  if (document.Kind != RecordKind::Document) return out;
  for (const auto& [field, element] : kElements) {
    const FieldValue& f = document.Field(field);
    ElementCounts counts{.Element = std::string(element)};
    // Sums over however many records the field holds, so two changed tags end up in a single
    // "tags" row. Null records add 0.
    auto add = [&counts](const ChangeRecord* r) {
      counts.Total += TotalChanges(r);
      counts.Breaking += TotalBreakingChanges(r);
    };
    add(f.One.get());
    if (f.List) {
      for (const RecordPtr& r : *f.List) add(r.get());
    }
    if (f.Map) {
      for (const auto& [key, r] : *f.Map) add(r.get());
    }
    if (counts.Total > 0) out.push_back(std::move(counts));
  }
  return out;
}

}  // namespace core::changes
