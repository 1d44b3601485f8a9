/*
 * Compares, copies, searches and converts to and from YAML annotation values whose kind is known
 * only at run time. `Visit` turns such a value into a typed record pointer, and the type, equality
 * and clone helpers build on it; the list functions in turn build on those helpers. Reading YAML
 * goes the other way, choosing the record type from each item's "type" text. A new kind therefore
 * needs an entry in `Visit`, in the `MarshalYAML` macro list and in the chain of
 * `UnmarshalAnnotations`, plus its own `Equal` if it has fields to compare.
 */
#include "generator/internal/ast/annotations.h"

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/ast/walk.h"
#include "generator/internal/ast/yaml_form.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::ast {
namespace r = support::reflect;

namespace {
// Calls `fn` with the record pointer of the kind that `a` holds. The last line has no test, so a
// value of no known kind reaches `fn` as a null `NeedsCasingAnnotation` pointer, and callbacks
// must handle null unless the caller has ruled it out. `fn` must return the same type for each
// kind, because the result type is deduced from all the returns together.
template <class F>
auto Visit(const r::AnyValue& a, F&& fn) {
  if (auto* p = AnnotationAs<EncodingAnnotation>(a)) return fn(p);
  if (auto* p = AnnotationAs<FormAnnotation>(a)) return fn(p);
  if (auto* p = AnnotationAs<JSONAnnotation>(a)) return fn(p);
  if (auto* p = AnnotationAs<MultipartFormAnnotation>(a)) return fn(p);
  if (auto* p = AnnotationAs<ParamAnnotation>(a)) return fn(p);
  if (auto* p = AnnotationAs<RequestAnnotation>(a)) return fn(p);
  if (auto* p = AnnotationAs<RequestWrapperAnnotation>(a)) return fn(p);
  if (auto* p = AnnotationAs<ResponseAnnotation>(a)) return fn(p);
  if (auto* p = AnnotationAs<SecurityAnnotation>(a)) return fn(p);
  if (auto* p = AnnotationAs<OperationSecurityAnnotation>(a)) return fn(p);
  return fn(AnnotationAs<NeedsCasingAnnotation>(a));
}

bool SameFieldType(const TypeDef* a, const TypeDef* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return !a->IsEqual(b);
}

bool Equal(const EncodingAnnotation& a, const EncodingAnnotation& b) { return a.MediaType == b.MediaType; }
bool Equal(const FormAnnotation& a, const FormAnnotation& b) {
  return a.Name == b.Name && a.JSON == b.JSON && a.Style == b.Style && a.Explode == b.Explode &&
         SameFieldType(a.FieldType, b.FieldType);
}
// `Ignore` takes no part: two records for "x" are equal even if one is ignored and the other
// isn't, so `Append` keeps whichever came first.
bool Equal(const JSONAnnotation& a, const JSONAnnotation& b) { return a.FieldName == b.FieldName; }
bool Equal(const MultipartFormAnnotation& a, const MultipartFormAnnotation& b) {
  return a.File == b.File && a.Content == b.Content && a.JSON == b.JSON && a.Name == b.Name &&
         SameFieldType(a.FieldType, b.FieldType);
}
// `Serialization`, `AllowReserved`, `Hidden` and the fields about globals and operations are not
// compared. A parameter differing only in those counts as a duplicate.
bool Equal(const ParamAnnotation& a, const ParamAnnotation& b) {
  return a.ParamType == b.ParamType && a.Name == b.Name && a.Style == b.Style && a.Explode == b.Explode &&
         SameFieldType(a.FieldType, b.FieldType);
}
bool Equal(const RequestAnnotation& a, const RequestAnnotation& b) { return a.MediaType == b.MediaType; }
bool Equal(const ResponseAnnotation& a, const ResponseAnnotation& b) { return a.ResultField == b.ResultField; }
// `SecurityOption`, `Composite` and `SchemeKey` are left out of the comparison.
bool Equal(const SecurityAnnotation& a, const SecurityAnnotation& b) {
  return a.FieldName == b.FieldName && a.SecType == b.SecType && a.SubType == b.SubType && a.Option == b.Option &&
         a.Scheme == b.Scheme;
}
// Catches the kinds without an overload above, which are the ones with no fields; two of them are
// equal as soon as their kinds match. A new kind with fields but no overload would land here too,
// and `Append` would then drop every second one.
template <class K>
bool Equal(const K&, const K&) {
  return true;
}

// Encodes the record's fields and then puts the kind name under "type", the key by which
// `UnmarshalAnnotations` picks the record to decode into. An encoding failure is returned before
// the mapping is touched.
template <class K>
support::Result<support::yaml::NodePtr> KindYAML(const K& k) {
  auto map = yamlform::EncodeFields(r::AnyRef::Of(k));
  if (!map) return map;
  yamlform::Put(**map, "type", yamlform::Scalar("!!str", std::string(K::kType)));
  return map;
}
}  // namespace

// Defines the `MarshalYAML` that the header's macro declares in each record.
#define VANTOREL_AST_KIND_YAML(K) \
  support::Result<support::yaml::NodePtr> K::MarshalYAML() const { return KindYAML(*this); }
VANTOREL_AST_KIND_YAML(EncodingAnnotation)
VANTOREL_AST_KIND_YAML(FormAnnotation)
VANTOREL_AST_KIND_YAML(JSONAnnotation)
VANTOREL_AST_KIND_YAML(MultipartFormAnnotation)
VANTOREL_AST_KIND_YAML(ParamAnnotation)
VANTOREL_AST_KIND_YAML(RequestAnnotation)
VANTOREL_AST_KIND_YAML(RequestWrapperAnnotation)
VANTOREL_AST_KIND_YAML(ResponseAnnotation)
VANTOREL_AST_KIND_YAML(SecurityAnnotation)
VANTOREL_AST_KIND_YAML(OperationSecurityAnnotation)
VANTOREL_AST_KIND_YAML(NeedsCasingAnnotation)
#undef VANTOREL_AST_KIND_YAML

void SecurityAnnotation::Merge(const SecurityAnnotation& o) {
  // Empty text means "not given" and leaves the current value, so a merge can replace a text but
  // can't clear it. The flags below are or-ed and can only go from false to true.
  if (!o.FieldName.empty()) FieldName = o.FieldName;
  if (!o.SecType.empty()) SecType = o.SecType;
  if (!o.SubType.empty()) SubType = o.SubType;
  if (!o.SchemeKey.empty()) SchemeKey = o.SchemeKey;
  Option = Option || o.Option;
  Scheme = Scheme || o.Scheme;
  SecurityOption = SecurityOption || o.SecurityOption;
  Composite = Composite || o.Composite;
}

AnnotationType AnnotationTypeOf(const r::AnyValue& a) {
  // The null case gives the empty type, which `IsSameType` and `IsEqual` use to recognise a value
  // without an annotation.
  return Visit(a, [](const auto* p) { return p ? p->Type() : AnnotationType(); });
}

bool IsType(const r::AnyValue& a, std::string_view kind) {
  return Visit(a, [&](const auto* p) { return p != nullptr && p->IsType(kind); });
}

bool IsSameType(const r::AnyValue& a, const r::AnyValue& b) {
  // The empty check makes two values without annotations unequal, even when compared with
  // themselves.
  if (AnnotationTypeOf(a).empty() || AnnotationTypeOf(a) != AnnotationTypeOf(b)) return false;
  // Parameters are told apart by `ParamType`, so a "pathParam" and a "queryParam" differ while two
  // query parameters with different names are the same type. `b` can be dereferenced because the
  // kinds were found equal above.
  if (auto* p = AnnotationAs<ParamAnnotation>(a)) return p->ParamType == AnnotationAs<ParamAnnotation>(b)->ParamType;
  return true;
}

bool IsEqual(const r::AnyValue& a, const r::AnyValue& b) {
  // Must come before the visit: it guarantees that `p` is not null and that `b` holds the same
  // kind, and the callback dereferences both.
  if (AnnotationTypeOf(a).empty() || AnnotationTypeOf(a) != AnnotationTypeOf(b)) return false;
  return Visit(a, [&](const auto* p) {
    using K = std::remove_cv_t<std::remove_pointer_t<decltype(p)>>;
    return Equal(*p, *AnnotationAs<K>(b));
  });
}

// Returns the address of the slot inside the shared record, so writing through it changes the
// annotation for each holder of that record, even though `a` is const. A non-null result can still
// point to a null field type.
TypeDef** AnnotationFieldType(const r::AnyValue& a) {
  if (auto* p = AnnotationAs<FormAnnotation>(a)) return &p->FieldType;
  if (auto* p = AnnotationAs<MultipartFormAnnotation>(a)) return &p->FieldType;
  if (auto* p = AnnotationAs<ParamAnnotation>(a)) return &p->FieldType;
  return nullptr;
}

r::AnyValue CloneAnnotation(Arena& arena, const r::AnyValue& a) {
  // The return type is spelled out because `{}` gives nothing to deduce from.
  return Visit(a, [&](const auto* p) -> r::AnyValue {
    if (p == nullptr) return {};
    // The record is copied first, so the slot replaced on the next line belongs to the copy. Until
    // then both records point to the same field type.
    auto copy = MakeAnnotation(*p);
    if (TypeDef** t = AnnotationFieldType(copy); t && *t) *t = (*t)->Clone(arena);
    return copy;
  });
}

std::shared_ptr<Annotations> CloneAnnotations(Arena& arena, const std::shared_ptr<Annotations>& list) {
  // A null list stays null, while an empty list gives a new empty one, so the difference survives
  // cloning.
  if (!list) return nullptr;
  auto out = std::make_shared<Annotations>();
  out->reserve(list->size());
  for (const auto& a : *list) out->push_back(CloneAnnotation(arena, a));
  return out;
}

support::Error MatchAnnotations(Annotations* list, const Matchers& m) {
  // Having no `Annotations` matcher counts as success. The list pointer is passed on unchecked,
  // null included.
  return m.Annotations ? m.Annotations(list) : support::Error();
}

// Matches by `IsSameType`, so for a parameter only `ParamType` of `a` matters and its name is
// ignored. The returned pointer refers to an element of `list` and doesn't survive an append that
// reallocates.
std::pair<std::int64_t, const r::AnyValue*> Find(const Annotations& list, const r::AnyValue& a) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (IsSameType(list[i], a)) return {static_cast<std::int64_t>(i), &list[i]};
  return {-1, nullptr};
}

const r::AnyValue* Get(const Annotations& list, std::string_view kind) {
  for (const auto& a : list)
    if (IsType(a, kind)) return &a;
  return nullptr;
}

// Gives the first parameter in list order. The record is shared, so changes through the pointer
// show up in the list although it is passed as const.
ParamAnnotation* GetParam(const Annotations& list) {
  const r::AnyValue* a = Get(list, "param");
  return a ? AnnotationAs<ParamAnnotation>(*a) : nullptr;
}

bool Has(const Annotations& list, std::string_view kind) { return Get(list, kind) != nullptr; }

bool HasEqual(const Annotations& list, const r::AnyValue& a) {
  for (const auto& e : list)
    if (IsEqual(e, a)) return true;
  return false;
}

void Append(Annotations& list, r::AnyValue a) {
  // On a duplicate the existing element stays and `a` is dropped, including any differences in
  // fields that `Equal` ignores.
  if (!HasEqual(list, a)) list.push_back(std::move(a));
}

support::Result<support::yaml::NodePtr> MarshalAnnotations(const Annotations& list) {
  return yamlform::Encode(r::AnyRef::Of(list));
}

namespace {
// The record joins the list only after it has decoded without error, so a failing item leaves no
// half-filled entry.
template <class K>
support::Error DecodeKind(const support::yaml::Node& item, Annotations& list) {
  K k;
  if (auto err = r::DecodeNode(item, r::AnyRef::Of(k))) return err;
  list.push_back(MakeAnnotation(std::move(k)));
  return {};
}
}  // namespace

support::Error UnmarshalAnnotations(const support::yaml::Node& node, Annotations& list) {
  const support::yaml::Node* n = &node;
  // A parsed text arrives wrapped in a document node, so its first child is used. An empty
  // document is not unwrapped and fails the sequence check below.
  if (n->Kind == support::yaml::Kind::Document && !n->Content.empty()) n = n->Content[0].get();
  if (n->Kind != support::yaml::Kind::Sequence) {
    return support::Errorf("expected sequence node, got %v", static_cast<int>(n->Kind));
  }
  for (const auto& item : n->Content) {
    std::string type;
    if (item->Kind == support::yaml::Kind::Mapping) {
      // A mapping's content alternates keys and values, hence the step of two; `i + 1` keeps the
      // value index in range. The loop doesn't stop at the first match, so with repeated "type"
      // keys the last one counts.
      for (std::size_t i = 0; i + 1 < item->Content.size(); i += 2) {
        if (item->Content[i]->Value == "type") {
          if (auto err = support::yaml::Decode(*item->Content[i + 1], type)) return err;
        }
      }
    }
    support::Error err;
    // These texts must equal the `kType` of each record, since that is what `KindYAML` writes. An
    // item that isn't a mapping or has no "type" leaves the text empty and ends in the unknown
    // type error.
    if (type == "form") err = DecodeKind<FormAnnotation>(*item, list);
    else if (type == "json") err = DecodeKind<JSONAnnotation>(*item, list);
    else if (type == "param") err = DecodeKind<ParamAnnotation>(*item, list);
    else if (type == "request") err = DecodeKind<RequestAnnotation>(*item, list);
    else if (type == "encoding") err = DecodeKind<EncodingAnnotation>(*item, list);
    else if (type == "response") err = DecodeKind<ResponseAnnotation>(*item, list);
    else if (type == "security") err = DecodeKind<SecurityAnnotation>(*item, list);
    else if (type == "opSecurity") err = DecodeKind<OperationSecurityAnnotation>(*item, list);
    else if (type == "needsCasing") err = DecodeKind<NeedsCasingAnnotation>(*item, list);
    else if (type == "multipartForm") err = DecodeKind<MultipartFormAnnotation>(*item, list);
    else if (type == "requestWrapper") err = DecodeKind<RequestWrapperAnnotation>(*item, list);
    else return support::Errorf("unknown annotation type: %s", type);
    if (err) return err;
  }
  return {};
}

}  // namespace generator::ast
