// Field definitions: the named members of the AST (properties, parameters, bodies, headers,
// security credentials), and the list operations every builder step adds them through.
//
// A `Fields` list is a value: the add operations return the new list and the caller stores it
// back. A list built only through them holds no two fields with the same name (compared in
// their sanitised form when asked, or when either field is a parameter) and, unless the
// original order is kept, is sorted by name in byte order.
//
//   ast::Fields list;
//   auto next = ast::AddFieldWithOptions(list, field, {.MaintainOriginalOrder = false, .Sanitize = true});
//   if (!next) return next.error();          // "field already exists"
//   list = std::move(*next);
//
// Field definitions are made in the run's `Arena` and referred to by plain pointers.
//
// Thread-safety: the cache of sanitised names is process-wide, under a lock and bounded
// (`SetSanitizedNameCacheLimit`); field definitions and lists take no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/typedef.h"
#include "openapi/internal/interfaces/interfaces.h"
#include "support/errors.h"

namespace generator::ast {

struct Matchers;

struct FieldDef {
  // A JSON pointer through a field continues into its type.
  using VantorelCapabilities = support::reflect::Capabilities<::openapi::interfaces::NavigableNoder>;

  std::string Name{};
  std::string OriginalName{};
  TypeDef* Type = nullptr;
  std::shared_ptr<Comment> Comments{};
  std::shared_ptr<ast::Annotations> Annotations{};
  bool Nullable = false;
  bool Optional = false;
  std::optional<ast::SerializationMethod> SerializationMethod{};
  bool ErrorMessage = false;
  std::shared_ptr<AnyValue> Const{};
  std::shared_ptr<AnyValue> Default{};
  bool IsAdditionalProperties = false;
  bool IsResponseHeaders = false;
  bool IsResponseMetadata = false;
  std::optional<std::int64_t> ParameterIndex{};

  // "fieldName:<name>[ annotation:<kind>]... [type:<data type> ]<registration id or type>".
  std::string GetID() const;
  FieldDef* Clone(Arena& arena) const;
  bool IsEqual(const FieldDef* other) const;
  bool IsTerraformEqual(const FieldDef* other) const;
  FieldDef* FindEntityFieldDef(std::string_view entity);
  support::Error Match(const Matchers& m);
  // The field's type, where a JSON pointer through the field continues.
  support::Result<support::reflect::AnyRef> GetNavigableNode() const;
  bool HasAnnotation(std::string_view kind) const;

  FieldDef* clone(TypeDef::ClonePass& pass) const;
  FieldDef* deepClone(TypeDef::ClonePass& pass) const;
};
VANTOREL_DECLARE(FieldDef);

struct FieldAddOptions {
  bool MaintainOriginalOrder = false;
  bool Sanitize = false;
};

// The upper camel case form of a name after `SanitizeName`, cached process-wide.
std::string SanitizedFieldName(std::string_view name);
// Bounds the cache of sanitised names (a long-lived language server meets many names).
void SetSanitizedNameCacheLimit(std::size_t entries);

// Whether a field of the list has the same name as `field`, and the first such index (-1).
std::pair<bool, std::int64_t> FieldExists(const Fields& list, const FieldDef* field, bool sanitize);

support::Result<Fields> AddField(const Fields& list, FieldDef* field, bool maintainOrder);
support::Result<Fields> AddFieldWithOptions(const Fields& list, FieldDef* field, const FieldAddOptions& options);
// Renames the field (`id` -> `id1`, `v2` -> `v3`) while its name is taken, then adds it. Fails
// only on a missing field ("field is nil") or an empty name ("field name is empty").
support::Result<Fields> MustAddField(const Fields& list, FieldDef* field, bool maintainOrder);
support::Result<Fields> MustAddFieldWithOptions(const Fields& list, FieldDef* field, const FieldAddOptions& options);
// Keeps the list when a field of the same name has a structurally equal type; otherwise adds
// the field as `MustAddFieldWithOptions` does.
support::Result<Fields> EnsureField(const Fields& list, FieldDef* field, bool maintainOrder);
support::Result<Fields> EnsureFieldWithOptions(const Fields& list, FieldDef* field, const FieldAddOptions& options);

FieldDef* GetField(const Fields& list, std::string_view name);
std::string GetFieldNames(const Fields& list);
bool ContainsAdditionalProperties(const Fields& list);
// The symmetric difference by name: the first list's fields, then the second's.
Fields Difference(const Fields& a, const Fields& b);
// A debugging aid: "%p: %v\n" of the names on standard output.
void PrintFields(const Fields& list);
std::shared_ptr<Fields> CloneFields(Arena& arena, const std::shared_ptr<Fields>& list);
bool IsTerraformEqual(const Fields& a, const Fields& b);
bool IsTerraformSymbolEqual(const Fields& a, const Fields& b);

// The next name to try after a clash: trailing digits plus one, else "1" appended
// (`utils::IncrementName`).
std::string IncrementName(std::string_view name);

// The list copies of a cloning pass.
std::shared_ptr<Fields> CloneFieldList(const std::shared_ptr<Fields>& list, TypeDef::ClonePass& pass);
std::shared_ptr<Fields> DeepCloneFieldList(const std::shared_ptr<Fields>& list, TypeDef::ClonePass& pass);

}  // namespace generator::ast
