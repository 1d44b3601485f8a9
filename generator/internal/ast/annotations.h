// Annotations: how a field travels on the wire (a parameter, a form or multipart part, a JSON
// property, the request body, a credential, a response's result field).
//
// There are eleven kinds, each a record. A field's `Annotations` list holds each annotation as
// an any-value around a `std::shared_ptr` to its record, so that scripts see the record's own
// fields; the helpers below give the C++ view:
//
//   ast::Annotations list;
//   ast::Append(list, ast::MakeAnnotation(ast::ParamAnnotation{.ParamType = "queryParam", .Name = "limit"}));
//   if (auto* p = ast::GetParam(list)) p->Explode = true;
//   ast::Has(list, "param");   // true
//
// Thread-safety: none; annotations belong to one run's AST.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::ast {

struct Matchers;

#define VANTOREL_AST_ANNOTATION_KIND(KIND)                                 \
  static constexpr std::string_view kType = KIND;                           \
  AnnotationType Type() const { return AnnotationType(std::string(kType)); } \
  bool IsType(std::string_view kind) const { return kind == kType; }         \
  support::Result<support::yaml::NodePtr> MarshalYAML() const

struct EncodingAnnotation {
  std::string MediaType{};
  VANTOREL_AST_ANNOTATION_KIND("encoding");
};
struct FormAnnotation {
  std::string Name{};
  bool JSON = false;
  std::string Style{};
  bool Explode = false;
  TypeDef* FieldType = nullptr;
  VANTOREL_AST_ANNOTATION_KIND("form");
};
struct JSONAnnotation {
  bool Ignore = false;
  std::string FieldName{};
  VANTOREL_AST_ANNOTATION_KIND("json");
};
struct MultipartFormAnnotation {
  bool File = false;
  bool Content = false;
  bool JSON = false;
  std::string Name{};
  TypeDef* FieldType = nullptr;
  VANTOREL_AST_ANNOTATION_KIND("multipartForm");
};
struct ParamAnnotation {
  std::string ParamType{};
  std::string Name{};
  std::string Serialization{};
  std::string Style{};
  bool Explode = false;
  TypeDef* FieldType = nullptr;
  bool AllowReserved = false;
  bool IsGlobal = false;
  std::vector<std::string> OperationsForGlobal{};
  bool HasGlobal = false;
  bool Hidden = false;
  bool RequiredForOperation = false;
  VANTOREL_AST_ANNOTATION_KIND("param");
};
struct RequestAnnotation {
  std::string MediaType{};
  VANTOREL_AST_ANNOTATION_KIND("request");
};
struct RequestWrapperAnnotation {
  VANTOREL_AST_ANNOTATION_KIND("requestWrapper");
};
struct ResponseAnnotation {
  bool ResultField = false;
  VANTOREL_AST_ANNOTATION_KIND("response");
};
struct SecurityAnnotation {
  std::string FieldName{};
  std::string SecType{};
  std::string SubType{};
  bool Option = false;
  bool Scheme = false;
  bool SecurityOption = false;
  bool Composite = false;
  std::string SchemeKey{};
  VANTOREL_AST_ANNOTATION_KIND("security");
  // Fills this annotation from the other: non-empty texts replace, true flags are kept.
  void Merge(const SecurityAnnotation& other);
};
struct OperationSecurityAnnotation {
  VANTOREL_AST_ANNOTATION_KIND("opSecurity");
};
struct NeedsCasingAnnotation {
  VANTOREL_AST_ANNOTATION_KIND("needsCasing");
};
#undef VANTOREL_AST_ANNOTATION_KIND

VANTOREL_DECLARE(EncodingAnnotation);
VANTOREL_DECLARE(FormAnnotation);
VANTOREL_DECLARE(JSONAnnotation);
VANTOREL_DECLARE(MultipartFormAnnotation);
VANTOREL_DECLARE(ParamAnnotation);
VANTOREL_DECLARE(RequestAnnotation);
VANTOREL_DECLARE(RequestWrapperAnnotation);
VANTOREL_DECLARE(ResponseAnnotation);
VANTOREL_DECLARE(SecurityAnnotation);
VANTOREL_DECLARE(OperationSecurityAnnotation);
VANTOREL_DECLARE(NeedsCasingAnnotation);

// An annotation value around a new record of its kind.
template <class K>
support::reflect::AnyValue MakeAnnotation(K record) {
  return support::reflect::AnyValue(std::make_shared<K>(std::move(record)));
}
// The record of kind K held by an annotation value, or null.
template <class K>
K* AnnotationAs(const support::reflect::AnyValue& a) {
  auto* p = a.As<std::shared_ptr<K>>();
  return p ? p->get() : nullptr;
}

// The kind name of an annotation value (empty for a value that holds no annotation).
AnnotationType AnnotationTypeOf(const support::reflect::AnyValue& a);
bool IsType(const support::reflect::AnyValue& a, std::string_view kind);
// Same kind, and for parameters the same `ParamType`.
bool IsSameType(const support::reflect::AnyValue& a, const support::reflect::AnyValue& b);
// Same kind and equal in the fields the kind compares.
bool IsEqual(const support::reflect::AnyValue& a, const support::reflect::AnyValue& b);
// A new annotation of the same kind; a field type is copied with a clone of its own.
support::reflect::AnyValue CloneAnnotation(Arena& arena, const support::reflect::AnyValue& a);
// The referenced field type of a form, multipart or parameter annotation, or null.
TypeDef** AnnotationFieldType(const support::reflect::AnyValue& a);

std::shared_ptr<Annotations> CloneAnnotations(Arena& arena, const std::shared_ptr<Annotations>& list);
support::Error MatchAnnotations(Annotations* list, const Matchers& m);
// The first element of the same kind as `a`, with its position; -1 and null when none.
std::pair<std::int64_t, const support::reflect::AnyValue*> Find(const Annotations& list,
                                                                const support::reflect::AnyValue& a);
const support::reflect::AnyValue* Get(const Annotations& list, std::string_view kind);
ParamAnnotation* GetParam(const Annotations& list);
bool Has(const Annotations& list, std::string_view kind);
bool HasEqual(const Annotations& list, const support::reflect::AnyValue& a);
// Appends unless an equal annotation is present.
void Append(Annotations& list, support::reflect::AnyValue a);
support::Result<support::yaml::NodePtr> MarshalAnnotations(const Annotations& list);
// Appends one annotation per item of a sequence node (no equality check); the items read
// before a failure stay.
support::Error UnmarshalAnnotations(const support::yaml::Node& node, Annotations& list);

}  // namespace generator::ast
