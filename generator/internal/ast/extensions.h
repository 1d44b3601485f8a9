// Type-definition extensions: the parsed view of a schema's `x-` extensions that a type carries.
//
// `All` holds every extension decoded to plain values; the typed fields hold the generator's
// own extensions that concern types. `NewTypeDefExtensions` reads them through an
// `ExtensionReader`, the interface the generator's extension readers implement.
//
// The extension records below (`Entity`, `MatchConfig`, `Pagination`, ...) are small stand-ins
// with the fields the AST reads, until the generator's extension package provides them; the
// operation-level records the AST only carries (`Retries`, `RateLimit`, `ReactHook`, `MCP`,
// `EntityOperationV1`, `Polling`) hold their parsed value as an any-value meanwhile.
//
// Thread-safety: none; the records belong to one run's AST.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "openapi/extensions/extensions.h"
#include "support/errors.h"

namespace generator::ast {

struct Matchers;

struct Entity {
  std::vector<std::string> Names{};
  // Appends the names not yet held, then sorts all names in byte order.
  void AddNames(const std::vector<std::string>& names);
};
VANTOREL_DECLARE(Entity);
struct EntityDescription {
  std::string TerraformAction{};
  std::string TerraformDataResource{};
  std::string TerraformEphemeralResource{};
  std::string TerraformManagedResource{};
};
VANTOREL_DECLARE(EntityDescription);
struct EntityVersion {
  std::int64_t TerraformManagedResource = 0;
};
VANTOREL_DECLARE(EntityVersion);
struct MatchConfig {
  std::optional<std::string> Path{};
  bool UsePriorState = false;
};
VANTOREL_DECLARE(MatchConfig);
struct TerraformCustomDefault {
  std::vector<std::string> Imports{};
  std::string SchemaDefinition{};
};
VANTOREL_DECLARE(TerraformCustomDefault);
struct TerraformIgnore {
  bool DataModel = false;
  bool Schema = false;
};
VANTOREL_DECLARE(TerraformIgnore);
struct TransformerConfig {
  std::string Type{};
  std::string Config{};
};
VANTOREL_DECLARE(TransformerConfig);
struct PaginationOutputs {
  std::string Results{};
  std::string NumPages{};
  std::string NextCursor{};
  std::string NextURL{};
  bool dotNotation = false;                  // never written
  std::map<std::string, std::string> dotForms;  // never written
};
VANTOREL_DECLARE(PaginationOutputs);
struct Pagination {
  std::string Type{};
  support::reflect::AnyValue Inputs{};
  PaginationOutputs Outputs{};
  std::shared_ptr<Pagination> Clone() const { return std::make_shared<Pagination>(*this); }
};
VANTOREL_DECLARE(Pagination);
// Recomputes the dot-notation forms of the outputs' JSONPath texts ("$.data.items" -> "data.items").
void ComputePaginationDotNotation(Pagination* p);
struct PublicExport {
  std::string Group{};
  std::string Name{};
  std::string Representation{};
};
VANTOREL_DECLARE(PublicExport);
struct TerraformHoistedSource {
  std::string AssociatedTypeName{};
  std::string FieldName{};
  std::vector<std::string> PathPrefix{};
};
VANTOREL_DECLARE(TerraformHoistedSource);

// The readers of the generator's type-level extensions; each takes the raw map, gives nothing
// (and no error) when its extension is absent, and an error for a malformed value.
struct ExtensionReader {
  virtual ~ExtensionReader() = default;
  virtual support::Result<std::shared_ptr<Entity>> HandleEntityExtension(const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::shared_ptr<EntityDescription>> HandleEntityDescriptionExtension(
      const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::shared_ptr<EntityVersion>> HandleEntityVersionExtension(
      const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::optional<bool>> HandleExampleUnsetExtension(const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::optional<bool>> HandleIgnoreExtension(const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::shared_ptr<MatchConfig>> HandleMatchExtension(const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::string> GetModelNamespace(const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::vector<PublicExport>> HandlePublicExportsExtension(
      const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::optional<std::string>> HandleTerraformAliasToExtension(
      const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::shared_ptr<TerraformCustomDefault>> HandleTerraformCustomDefaultExtension(
      const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::shared_ptr<TerraformIgnore>> HandleTerraformIgnoreExtension(
      const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::optional<bool>> HandleResponseFilterExtension(const ::openapi::extensions::Extensions&) = 0;
  virtual support::Result<std::optional<bool>> HandleTerraformWriteOnlyExtension(
      const ::openapi::extensions::Extensions&) = 0;
  // `fromAPI` picks x-vantorel-transform-from-api, else x-vantorel-transform-to-api.
  virtual support::Result<std::shared_ptr<TransformerConfig>> HandleTransformExtension(
      const ::openapi::extensions::Extensions&, bool fromAPI) = 0;
  virtual support::Result<std::optional<std::string>> HandleWrappedAttributeExtension(
      const ::openapi::extensions::Extensions&) = 0;
};

struct TypeDefExtensions {
  std::optional<std::map<std::string, support::reflect::AnyValue>> All{};
  bool AllowEmptyValue = false;
  std::string Base64InputMode;
  std::shared_ptr<ast::Entity> Entity{};
  std::shared_ptr<ast::EntityDescription> EntityDescription{};
  std::shared_ptr<ast::EntityVersion> EntityVersion{};
  std::optional<bool> ExampleUnset{};
  std::optional<bool> Ignore{};
  std::shared_ptr<ast::MatchConfig> MatchConfig{};
  std::optional<std::string> ModelNamespace{};
  bool OverridableOAuth2Scopes = false;
  std::shared_ptr<ast::Pagination> Pagination{};
  std::vector<PublicExport> PublicExports{};
  std::optional<std::string> TerraformAliasTo{};
  std::optional<std::vector<TerraformHoistedSource>> TerraformHoistedFrom{};
  std::shared_ptr<ast::TerraformCustomDefault> TerraformCustomDefault{};
  std::shared_ptr<ast::TerraformIgnore> TerraformIgnore{};
  std::optional<bool> ResponseFilter{};
  std::optional<bool> TerraformWriteOnly{};
  std::shared_ptr<TransformerConfig> TransformFromAPI{};
  std::shared_ptr<TransformerConfig> TransformToAPI{};
  std::optional<std::string> WrappedAttribute{};

  // A copy; the transformations are not carried over (a copy of a type loses them).
  static std::shared_ptr<TypeDefExtensions> Clone(const std::shared_ptr<TypeDefExtensions>& e);
  std::pair<support::reflect::AnyValue, bool> Get(std::string_view key) const;
  bool Has(std::string_view key) const;
  void Remove(std::string_view key);
  void Rename(std::string_view from, std::string_view to);
  void Set(std::string_view key, support::reflect::AnyValue value);
  void SetIfAbsent(std::string_view key, support::reflect::AnyValue value);
  support::Error Match(const Matchers& m);
  // Fills this record from the other; what this record has wins.
  void Merge(const TypeDefExtensions* other);
  // `Merge`, then the other's Terraform choices override.
  void TerraformMerge(const TypeDefExtensions* other);
};
VANTOREL_DECLARE(TypeDefExtensions);

// The record of a schema's extensions; none (and no error) without a reader or a type.
support::Result<std::shared_ptr<TypeDefExtensions>> NewTypeDefExtensions(ExtensionReader* reader, TypeDef* type,
                                                                         const ::openapi::extensions::Extensions* raw);
// Parses further extensions for the type and fills what its record still lacks.
support::Error MergeWithoutOverwrite(TypeDefExtensions* self, ExtensionReader* reader, TypeDef* type,
                                     const ::openapi::extensions::Extensions* raw);

}  // namespace generator::ast
