// The change record of two compared documents: one record per OpenAPI object, each with the
// changes of the object itself (`PropertyChanges`) and, field by field, the records of its
// children. The fields of each kind of record and their order are one table
// (`FieldsOf`), which the walks of the summary and the report read; a record keeps its children
// in a list parallel to that table.
//
//   auto doc = changes::NewRecord(changes::RecordKind::Document);
//   auto& paths = doc->One("PathsChanges") = changes::NewRecord(changes::RecordKind::Paths);
//   paths->Map("PathItemsChanges").emplace_back("/pets", changes::NewRecord(changes::RecordKind::PathItem));
//
// Thread-safety: plain values; a finished record may be read by several tasks at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace openapi::openapi {
struct OpenAPI;
}

namespace core::changes {

// ChangeType values.
inline constexpr int Modified = 1;
inline constexpr int PropertyAdded = 2;
inline constexpr int ObjectAdded = 3;
inline constexpr int ObjectRemoved = 4;
inline constexpr int PropertyRemoved = 5;

// Where a change lies in the original and in the new document (lines and columns from 1).
struct ChangeContext {
  std::optional<int> OriginalLine{};
  std::optional<int> OriginalColumn{};
  std::optional<int> NewLine{};
  std::optional<int> NewColumn{};
};

// How much a change matters to the clients of an API: it breaks them, it may break some of
// them (a warning, not counted as breaking), or it is for their information.
enum class Level { Info, Warning, Breaking };

// "breaking", "warning" or "info".
std::string_view LevelName(Level level);

struct Change {
  ChangeContext Context{};
  int ChangeType = 0;
  std::string Property{};
  std::string Original{};
  std::string New{};
  bool Breaking = false;  // Level == Breaking
  // The rule that judged the change ("request-property-made-required"); empty when no rule
  // names it (then its level is info).
  std::string RuleId{};
  core::changes::Level Level = Level::Info;
};

struct PropertyChanges {
  std::vector<Change> Changes{};
};

enum class RecordKind {
  Document, Info, Contact, License, Paths, PathItem, Operation, Parameter, RequestBody, Responses, Response,
  MediaType, Encoding, Header, Schema, Discriminator, Components, SecurityScheme, OAuthFlows, OAuthFlow, Scopes,
  ExternalDocs, XML, Example, Examples, Server, ServerVariable, Tag, Items, Callback, Link, Extensions,
  SecurityRequirement,
};

// How a field holds its children: one record, a list of records, a map of name to record, or
// a list of plain changes (the discriminator's mapping), which the walks skip.
enum class FieldShape { One, List, Map, Plain };

struct FieldInfo {
  std::string_view Name;
  FieldShape Shape;
  RecordKind Kind;  // the kind of the child records
};

// The fields of a kind of record after `PropertyChanges`, in declaration order.
std::span<const FieldInfo> FieldsOf(RecordKind kind);

struct ChangeRecord;
using RecordPtr = std::shared_ptr<ChangeRecord>;
using RecordMap = std::vector<std::pair<std::string, RecordPtr>>;  // in document order

// The value of one field; which member is used follows the field's shape. An absent list or
// map is distinct from an empty one.
struct FieldValue {
  RecordPtr One{};
  std::optional<std::vector<RecordPtr>> List{};
  std::optional<RecordMap> Map{};
  std::vector<Change> Plain{};
};

struct ChangeRecord {
  RecordKind Kind = RecordKind::Document;
  core::changes::PropertyChanges PropertyChanges{};
  std::vector<FieldValue> Fields{};  // parallel to FieldsOf(Kind)

  // The field named `name` of this kind; a name the kind lacks is a programming error and
  // throws std::out_of_range.
  FieldValue& Field(std::string_view name);
  const FieldValue& Field(std::string_view name) const;
  RecordPtr& One(std::string_view name) { return Field(name).One; }
  std::vector<RecordPtr>& List(std::string_view name);
  RecordMap& Map(std::string_view name);
};

RecordPtr NewRecord(RecordKind kind);

// Counts of a record and everything below it: the changes `pred` accepts, all, the breaking ones.
std::int64_t CountChanges(const ChangeRecord* record, const std::function<bool(const Change&)>& pred);
std::int64_t TotalChanges(const ChangeRecord* record);
std::int64_t TotalBreakingChanges(const ChangeRecord* record);

struct ElementCounts {
  std::string Element;
  std::int64_t Total = 0;
  std::int64_t Breaking = 0;
};
// For a document record: per top-level element with at least one change ("info", "paths",
// "tags", "externalDocs", "webhooks", "servers", "security", "components"), in that order.
std::vector<ElementCounts> OverallReport(const ChangeRecord& document);

// One entry of a change history (newest first).
struct ChangeCommit {
  std::string Hash{};
  std::string Message{};
  std::string Author{};
  std::string AuthorEmail{};
  std::chrono::system_clock::time_point CommitDate{};
  RecordPtr Changes{};
  std::string Data{};
  std::string OldData{};
  std::shared_ptr<::openapi::openapi::OpenAPI> Document{};
  std::shared_ptr<::openapi::openapi::OpenAPI> OldDocument{};
};

}  // namespace core::changes
