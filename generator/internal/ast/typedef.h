// Type definitions: the nodes of the AST's type graph.
//
// Every schema the generator meets (a component, an inline object, an array, an enum, a union,
// a request or response wrapper) becomes one `TypeDef`. Fields point to the types of their
// values, containers to their item types, unions and untyped values to their members, enums to
// the type of their values; nodes are shared and the graph may have cycles. Type definitions
// are made in the run's `Arena` (arena.h) and referred to by plain pointers; identity (the
// object, not its contents) is what walks, memo maps and the type registry key on.
//
//   ast::TypeDef* pet = arena.New<ast::TypeDef>();
//   pet->Name = "Pet";
//   pet->Type = ast::datatypes::Class;
//   pet->Scope = ast::scopes::Shared;
//   pet->ContextStack = std::make_shared<ast::ContextStack>();
//   pet->GetRegistrationID();   // "scope:shared originalName:Pet" (freezes the original name)
//
// The YAML form (`MarshalYAML`) writes the fields under their lower-cased names by the rules of
// the field table (`yaml:",omitempty"` for "left out when empty", `yaml:"-"` for "never
// written"); a type with a non-empty `Reference`, or one the AST dump in progress on this thread
// names as a component, is written as the one-key mapping "reference".
//
// Thread-safety: no locks. Reading operations may run side by side on a graph nobody changes;
// `FreezeOriginalName`, `GetRegistrationID` (which freezes), `EnsureExtensions` and the merges
// change the type.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "openapi/jsonpointer/index_navigable.h"
#include "openapi/jsonpointer/key_navigable.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::ast {

struct Matchers;
struct TerraformSDKMethodTarget;
struct ExtensionReader;

struct Enum {
  TypeDef* Type = nullptr;
  std::vector<std::string> Values{};
  std::vector<std::string> Names{};
  bool Open = false;
  std::string Format{};
  std::map<std::string, std::string> Descriptions{};

  // Type is copied by a clone of its own (no memo shared with an outer clone).
  static std::shared_ptr<ast::Enum> Clone(Arena& arena, const std::shared_ptr<ast::Enum>& e);
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Enum);

struct Validations {
  std::optional<std::int64_t> MinItems{};
  std::optional<std::int64_t> MinLength{};
  std::optional<double> Minimum{};
  std::optional<std::int64_t> MaxItems{};
  std::optional<std::int64_t> MaxLength{};
  std::optional<double> Maximum{};
  std::optional<std::string> Pattern{};
  std::optional<bool> UniqueItems{};

  static std::shared_ptr<ast::Validations> Clone(const std::shared_ptr<ast::Validations>& v);
  // Narrows this record by the other's limits (the smaller maximum, the larger minimum, the
  // patterns as "(a|b)").
  void Merge(const ast::Validations* other);
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Validations);

struct DiscriminatorMapping {
  std::string Name{};
  std::string DisplayName{};
  TypeDef* Type = nullptr;

  static std::shared_ptr<DiscriminatorMapping> Clone(Arena& arena, const std::shared_ptr<DiscriminatorMapping>& m);
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(DiscriminatorMapping);

struct Discriminator {
  std::string TypePropertyName{};
  DiscriminatorMappings Mapping{};
  bool Inferred = false;

  static std::shared_ptr<ast::Discriminator> Clone(Arena& arena, const std::shared_ptr<ast::Discriminator>& d);
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Discriminator);

DiscriminatorMappings CloneMappings(Arena& arena, const DiscriminatorMappings& mappings);

struct OpenAPILocation {
  support::yaml::NodePtr Node{};
};
VANTOREL_DECLARE(OpenAPILocation);

// One registration-ID option.
struct RegistrationIDOptions {
  bool SkipDuplicateFrame = false;
  bool SkipInputOutputFrame = false;
};
using RegistrationIDOption = std::function<void(RegistrationIDOptions&)>;
RegistrationIDOption WithSkipDuplicateFrame();
RegistrationIDOption WithSkipInputOutputFrame();

// The state of one walk over a type graph.
struct TypeDefWalkState {
  std::unordered_set<const TypeDef*> Visited{};
  // The path from the walk's root to the type being expanded, root first.
  std::vector<TypeDef*> Parents{};
  bool Aborted = false;
  bool InParents(const TypeDef* t) const;
};

// The eight kinds of difference of the structural comparison.
inline constexpr support::ConstantError ErrTypeMismatch{"type mismatch"};
inline constexpr support::ConstantError ErrScopeMismatch{"scope mismatch"};
inline constexpr support::ConstantError ErrEnumMismatch{"enum mismatch"};
inline constexpr support::ConstantError ErrFieldMismatch{"field mismatch"};
inline constexpr support::ConstantError ErrAnnotationMismatch{"annotation mismatch"};
inline constexpr support::ConstantError ErrUnionDiscriminatorMismatch{"union discriminator mismatch"};
inline constexpr support::ConstantError ErrUnionTypeMismatch{"union type mismatch"};
inline constexpr support::ConstantError ErrItemTypeMismatch{"item type mismatch"};

// Options of the structural comparison.
struct IsEqualOpts {
  bool skipAnnotations = false;
  std::shared_ptr<std::unordered_set<const TypeDef*>> visited{};
};
using IsEqualOpt = std::function<void(IsEqualOpts&)>;
IsEqualOpt SkipAnnotations();
IsEqualOpt WithVisited(std::shared_ptr<std::unordered_set<const TypeDef*>> visited);

// Bounds of `DeepClone`: a hostile document can stack shared types so that the number of
// distinct paths, and so of copies, grows exponentially.
struct DeepCloneOptions {
  std::size_t MaxCopies = 200000;  // copied types and fields of one call
};

struct TypeDef {
  // JSON pointers into a request or response body step through a type by key and index.
  using VantorelCapabilities =
      support::reflect::Capabilities<::openapi::jsonpointer::KeyNavigable, ::openapi::jsonpointer::IndexNavigable>;

  std::string Name{};
  std::string OriginalName{};
  std::string Hash{};
  bool OriginalNameFrozen = false;
  std::shared_ptr<ast::ContextStack> ContextStack{};
  ContextStacks DeduplicatedContextStacks{};
  std::shared_ptr<OpenAPILocation> Location{};
  DataType Type{};
  TypeDef* ItemType = nullptr;
  bool ContainsNull = false;
  bool IsNullableUnion = false;
  std::shared_ptr<ast::Fields> Fields{};
  std::shared_ptr<ast::Validations> Validations{};
  std::shared_ptr<TypeDefs> AssociatedTypes{};
  std::shared_ptr<ast::Enum> Enum{};
  ast::Scope Scope{};
  bool IsInlineRequestBody = false;
  bool IsInlineResponseBody = false;
  bool IsComponent = false;
  bool Truncated = false;
  std::shared_ptr<Comment> Comments{};
  bool Input = false;
  bool Output = false;
  std::shared_ptr<TypeDefExtensions> Extensions{};
  std::shared_ptr<ast::Examples> Examples{};
  std::string Format{};
  std::string ContentMediaType{};
  std::shared_ptr<ast::Discriminator> Discriminator{};
  std::string DiscriminatorPreApplied{};
  bool IsUnionOpen = false;
  bool ComplexAny = false;
  std::string OutputLocation{};
  std::string ResolvedModel{};
  bool EventStreamEnvelope = false;
  bool ResponseEnvelope = false;
  bool UsedInUnion = false;
  bool UsedInRequest = false;
  bool UsedInResponse = false;
  bool UsedInWebhook = false;
  bool UsedInCallback = false;
  bool UsedInSecurity = false;
  std::string Reference{};
  bool Registered = false;
  std::shared_ptr<std::vector<std::string>> CachedEnumNames{};
  bool IsMultipartFile = false;
  std::string EventStreamSentinel{};

  // Convenience readers of the held lists (empty when absent).
  const ast::Fields& FieldList() const;
  const TypeDefs& Members() const;

  // --- the record itself ------------------------------------------------------------------
  void FreezeOriginalName();
  void EnsureExtensions();
  support::yaml::NodePtr GetLocationNode() const;
  // A new type sharing this one's lists, maps and records, with the eight fields that belong
  // to one record only left empty.
  TypeDef* ShallowCopy(Arena& arena) const;
  support::Result<support::yaml::NodePtr> MarshalYAML() const;
  bool IsEqualType(const TypeDef& other) const;
  support::Error Match(const Matchers& m);

  // --- kind predicates ----------------------------------------------------------------------
  bool IsCustomType() const;
  bool IsCustomClass() const;
  bool IsTypeWithFields() const;
  bool IsObjectType() const;
  bool IsContainer() const;
  bool IsPrimitive() const;
  bool IsPrimitiveContainer() const;
  bool IsSimpleObjectOrContainerType() const;
  bool IsEmpty() const;
  bool IsRequest() const;

  // --- traversal and searches ---------------------------------------------------------------
  // Calls fn(field or null, child) for each direct child: the fields' types, the item type, the
  // members, the enum's type; stops when fn answers false.
  void Children(const std::function<bool(FieldDef*, TypeDef*)>& fn) const;
  // Depth-first, pre-order walk from this type; a type is handed to fn every time it is met
  // but expanded once. fn answers false to stop the walk.
  void Walk(const std::function<bool(TypeDefWalkState&, TypeDef*)>& fn);
  void Walk(TypeDefWalkState& state, const std::function<bool(TypeDefWalkState&, TypeDef*)>& fn);
  bool ContainsTruncated();
  bool IsInput(bool cycleFlag);
  bool IsOutput(bool cycleFlag);
  FieldDef* FindFieldByName(std::string_view name);
  bool HasEntityName(std::string_view name) const;
  TypeDef* FindEntityTypeDef(std::string_view name);
  std::vector<TerraformSDKMethodTarget> FindEntitySDKMethodTargets(std::string_view entity, bool optional = false);
  std::string AssociatedTypeName(const TypeDef* member) const;
  TypeDef* FindAssociatedTypeByTypeDef(const TypeDef* other) const;
  support::Result<std::string> GetFullyQualifiedName();
  // One JSON-pointer step: a field definition or a type definition, or "not found" / "invalid path".
  support::Result<support::reflect::AnyValue> NavigateWithKey(std::string_view key) const;
  support::Result<support::reflect::AnyValue> NavigateWithIndex(std::int64_t index) const;
  std::map<std::string, support::reflect::AnyValue> JSON();

  // --- registration identity ----------------------------------------------------------------
  // Freezes the original name. Fails (an internal error of the caller's run) when the type has
  // no context stack and is not structurally deduplicated.
  support::Result<std::string> GetRegistrationID(const std::vector<RegistrationIDOption>& options = {});
  std::string GetRegistrationIDOrType();
  bool IsStructurallyDeduplicated() const;

  // --- equality -----------------------------------------------------------------------------
  // No error when equal; otherwise the first difference, of one of eight kinds (equality.cpp).
  support::Error IsEqual(const TypeDef* other, std::vector<IsEqualOpt> options = {}) const;
  bool IsTerraformEqual(const TypeDef* other) const;
  bool IsTerraformPrimitiveType() const;
  bool IsTerraformSymbolEqual(const TypeDef* other) const;

  // --- copies and merges --------------------------------------------------------------------
  using TypeMemo = std::unordered_map<const TypeDef*, TypeDef*>;
  using FieldMemo = std::unordered_map<const FieldDef*, FieldDef*>;
  struct ClonePass {
    Arena* arena = nullptr;
    TypeMemo types{};
    FieldMemo fields{};
    std::size_t copies = 0;
    std::size_t maxCopies = 0;  // 0: no bound
    support::Error err{};
  };
  TypeDef* Clone(Arena& arena) const;
  support::Result<TypeDef*> DeepClone(Arena& arena, const DeepCloneOptions& options = {}) const;
  TypeDef* clone(ClonePass& pass) const;
  TypeDef* deepClone(ClonePass& pass) const;
  support::Error TerraformMerge(Arena& arena, const TypeDef* other);
  support::Result<DataType> TerraformMergeDataType(const TypeDef* other) const;
};
VANTOREL_DECLARE(TypeDef);

// The normal registration ID from its parts; fails without a context stack.
support::Result<std::string> GetRegistrationID(const Scope& scope, const ContextStack* stack,
                                               std::string_view originalName,
                                               const std::vector<RegistrationIDOption>& options = {});

// One step from the type that carries an entity back to the type searched from (the Terraform
// model fills `Operation` and `IsArrayWrapper`; the search leaves them empty).
struct TerraformSDKMethodTarget {
  ast::TypeDef* TypeDef = nullptr;
  void* Operation = nullptr;
  bool Optional = false;
  bool IsArrayWrapper = false;
};

// The reference form of a type definition.
struct TypeDefReference {
  std::string Reference{};
};
VANTOREL_DECLARE(TypeDefReference);

// The display name of a type in messages: its name, or its data type.
std::string GetNameOrType(const TypeDef* t);

}  // namespace generator::ast
