// Structural equality of type definitions.
#include <algorithm>
#include <set>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/pkg/errors/errors.h"
#include "support/format.h"

namespace generator::ast {


// The flag holds for the whole comparison tree, because IsEqual hands the same option list to each
// nested call.
IsEqualOpt SkipAnnotations() {
  return [](IsEqualOpts& o) { o.skipAnnotations = true; };
}
// Lets nested calls share one set. The lambda copies the shared pointer on each application rather
// than moving it out, so the same option can be applied again at each level of the recursion.
IsEqualOpt WithVisited(std::shared_ptr<std::unordered_set<const TypeDef*>> visited) {
  return [v = std::move(visited)](IsEqualOpts& o) { o.visited = v; };
}

namespace {
// Renders a list for mismatch messages: {"a", "b"} gives "[a b]", and an empty list gives "[]".
std::string ListText(const std::vector<std::string>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ' ';
    out += list[i];
  }
  return out + "]";
}
// Renders as "map[k:v k2:v2]". A std::map iterates in key order, so equal maps give the same text
// however they were filled.
std::string MapText(const std::map<std::string, std::string>& m) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [k, v] : m) {
    if (!first) out += ' ';
    first = false;
    out += k + ":" + v;
  }
  return out + "]";
}
}  // namespace

namespace {
// The visited set of the comparison running on this thread. Annotations compare the field
// types they carry with a comparison of their own; it joins the enclosing one's set, or a
// type reached again through an annotation (a form field typed by its own class) would be
// compared without end.
thread_local std::shared_ptr<std::unordered_set<const TypeDef*>>* enclosingVisited = nullptr;

// Scope guard that makes one visited set the enclosing one and puts the previous pointer back on
// each way out, early returns included. Copying is deleted because a second destructor run would
// restore a stale pointer.
class EnclosingVisited {
 public:
  explicit EnclosingVisited(std::shared_ptr<std::unordered_set<const TypeDef*>>* visited)
      : saved_(enclosingVisited) {
    enclosingVisited = visited;
  }
  ~EnclosingVisited() { enclosingVisited = saved_; }
  EnclosingVisited(const EnclosingVisited&) = delete;
  EnclosingVisited& operator=(const EnclosingVisited&) = delete;

 private:
  std::shared_ptr<std::unordered_set<const TypeDef*>>* saved_;
};
}  // namespace

// Returns an empty error when the two sides count as equal, otherwise the first mismatch found,
// wrapped in the kind of the level that found it. Type and scope are checked first, then whatever
// the type in question carries. The options come by value, so what is appended here reaches this
// call and the calls below it, not the caller.
support::Error TypeDef::IsEqual(const TypeDef* b, std::vector<IsEqualOpt> options) const {
  const TypeDef* a = this;
  IsEqualOpts o;
  for (const auto& opt : options) opt(o);
  // Only a call without a set gets here, either an outermost one or one started while annotations
  // are compared. The set is appended to the options so that the nested calls find it and skip
  // this step.
  if (!o.visited) {
    o.visited = enclosingVisited ? *enclosingVisited : std::make_shared<std::unordered_set<const TypeDef*>>();
    options.push_back(WithVisited(o.visited));
  }
  // Must be declared after o: locals are destroyed in reverse order, so the thread-local pointer
  // is restored before the set pointer it refers to goes away.
  const EnclosingVisited enclosing(&o.visited);
  if (b == nullptr) return {};  // one side absent: not compared
  // Marks the left type before descending, which is what ends recursion on cyclic types. The key
  // is the left type alone, so a second visit counts as equal whatever stands on the right. A left
  // type with an absent counterpart has already returned and stays unmarked.
  if (!o.visited->insert(a).second) return {};
  if (a == b) return {};
  const std::string an = GetNameOrType(a), bn = GetNameOrType(b);
  if (a->Type != b->Type) {
    return ErrTypeMismatch.Wrap(support::Errorf("expected %s in %s, got %s in %s", a->Type.str(), an, b->Type.str(), bn));
  }
  if (a->Scope != b->Scope) {
    return ErrScopeMismatch.Wrap(
        support::Errorf("expected %s in %s, got %s in %s", a->Scope.str(), an, b->Scope.str(), bn));
  }
  const std::string& t = a->Type.str();
  if (t == "enum") {
    if (!a->Enum && !b->Enum) return {};
    if (!a->Enum || !b->Enum) return ErrEnumMismatch;
    // Values and names are compared as ordered lists, so {"a", "b"} against {"b", "a"} is a
    // mismatch. The underlying type of the enum is not compared here.
    if (a->Enum->Values != b->Enum->Values) {
      return ErrEnumMismatch.Wrap(support::Errorf("expected values %s in %s, got %s in %s", ListText(a->Enum->Values),
                                                  an, ListText(b->Enum->Values), bn));
    }
    if (a->Enum->Names != b->Enum->Names) {
      return ErrEnumMismatch.Wrap(support::Errorf("expected names %s in %s, got %s in %s", ListText(a->Enum->Names), an,
                                                  ListText(b->Enum->Names), bn));
    }
    if (a->Enum->Descriptions != b->Enum->Descriptions) {
      return ErrEnumMismatch.Wrap(support::Errorf("expected descriptions %s in %s, got %s in %s",
                                                  MapText(a->Enum->Descriptions), an, MapText(b->Enum->Descriptions),
                                                  bn));
    }
    return {};
  }
  if (t == "class" || t == "error") {
    // If either side is truncated, the comparison ends as equal before any fields are counted;
    // type and scope have already had to match.
    if (a->Truncated || b->Truncated) return {};
    const ast::Fields& af = a->FieldList();
    const ast::Fields& bf = b->FieldList();
    // Has to come before the loops below, which index both lists with the left-hand size.
    if (af.size() != bf.size()) {
      return ErrFieldMismatch.Wrap(support::Errorf("expected %d fields in %s, got %d in %s. difference=[%s]",
                                                   static_cast<long long>(af.size()), an,
                                                   static_cast<long long>(bf.size()), bn,
                                                   GetFieldNames(Difference(af, bf))));
    }
    // Fields are paired by position, so the same fields in another order fail on the first
    // differing name.
    for (std::size_t i = 0; i < af.size(); ++i) {
      const FieldDef* fa = af[i];
      const FieldDef* fb = bf[i];
      if (fa->Name != fb->Name) {
        return ErrFieldMismatch.Wrap(support::Errorf("expected field %s in %s, got %s in %s", fa->Name, an, fb->Name, bn));
      }
      if (fa->Type != nullptr && fb->Type != nullptr) {
        // The nested error is rebuilt from its message, so its kind survives as text only and
        // support::Is finds just the field mismatch. The union and item branches wrap the error
        // itself and keep the nested kind detectable.
        if (auto err = fa->Type->IsEqual(fb->Type, options)) return ErrFieldMismatch.Wrap(support::New(err.Message()));
      }
      if (fa->Optional != fb->Optional) {
        return ErrFieldMismatch.Wrap(support::Errorf("expected field %s to be optional: %t in %s, got %t in %s", fa->Name,
                                                     fa->Optional, an, fb->Optional, bn));
      }
    }
    if (!o.skipAnnotations) {
      // A separate pass after the field loop, so a difference in names, types or optionality of
      // any field is reported ahead of an annotation difference.
      for (std::size_t i = 0; i < af.size(); ++i) {
        if (!af[i]->Annotations || !bf[i]->Annotations) continue;
        for (const auto& p : *bf[i]->Annotations) {
          for (const auto& q : *af[i]->Annotations) {
            // Each right-hand annotation is checked against the first left-hand one of the same
            // type, and the break below ends the search there. An annotation type present on one
            // side only is passed over without a mismatch.
            if (!ast::IsSameType(q, p)) continue;
            if (!ast::IsEqual(p, q)) {
              return ErrAnnotationMismatch.Wrap(support::Errorf("expected annotation %s in %s, got %s in %s",
                                                                AnnotationTypeOf(p).str(), an,
                                                                AnnotationTypeOf(q).str(), bn));
            }
            break;
          }
        }
      }
    }
    return {};
  }
  if (t == "union") {
    // A discriminator on one side only is a mismatch. After this check, testing the left one is
    // enough to dereference both.
    if (static_cast<bool>(a->Discriminator) != static_cast<bool>(b->Discriminator)) return ErrUnionDiscriminatorMismatch;
    if (a->Discriminator) {
      const auto& da = *a->Discriminator;
      const auto& db = *b->Discriminator;
      if (da.TypePropertyName != db.TypePropertyName) {
        return ErrUnionDiscriminatorMismatch.Wrap(support::Errorf("expected discriminator %s in %s, got %s in %s",
                                                                  da.TypePropertyName, an, db.TypePropertyName, bn));
      }
      // Compare the lengths first: a longer mapping on the left is a difference, never a read
      // past the end of the right-hand list.
      if (da.Mapping.size() != db.Mapping.size()) {
        return ErrUnionDiscriminatorMismatch.Wrap(support::Errorf(
            "expected %d discriminator mappings in %s, got %d in %s", static_cast<long long>(da.Mapping.size()), an,
            static_cast<long long>(db.Mapping.size()), bn));
      }
      for (std::size_t i = 0; i < da.Mapping.size(); ++i) {
        const auto& ma = da.Mapping[i];
        const auto& mb = db.Mapping[i];
        // A null entry on either side leaves that position uncompared, though it still counted
        // towards the length.
        if (!ma || !mb) continue;
        if (ma->Name != mb->Name) {
          return ErrUnionDiscriminatorMismatch.Wrap(support::Errorf(
              "expected discriminator mapping %s in %s, got %s in %s", ma->Name, an, mb->Name, bn));
        }
        if (ma->Type && mb->Type) {
          if (auto err = ma->Type->IsEqual(mb->Type, options)) return ErrUnionDiscriminatorMismatch.Wrap(err);
        }
      }
    }
    const TypeDefs& aa = a->Members();
    const TypeDefs& ba = b->Members();
    if (aa.size() != ba.size()) {
      return ErrUnionTypeMismatch.Wrap(support::Errorf("expected %d associated types in %s, got %d in %s",
                                                       static_cast<long long>(aa.size()), an,
                                                       static_cast<long long>(ba.size()), bn));
    }
    // Members are paired by position as well, so order matters here, unlike in TerraformEqual.
    for (std::size_t i = 0; i < aa.size(); ++i) {
      if (aa[i] == nullptr || ba[i] == nullptr) continue;
      if (auto err = aa[i]->IsEqual(ba[i], options)) return ErrUnionTypeMismatch.Wrap(err);
    }
    return {};
  }
  if (t == "map" || t == "set" || t == "array" || t == "event-stream") {
    // One-sided item types are caught here because the recursive call would treat an absent right
    // side as equal.
    if ((a->ItemType == nullptr) != (b->ItemType == nullptr)) return ErrItemTypeMismatch;
    if (a->ItemType) {
      if (auto err = a->ItemType->IsEqual(b->ItemType, options)) return ErrItemTypeMismatch.Wrap(err);
    }
    if (t == "event-stream" && a->EventStreamSentinel != b->EventStreamSentinel) {
      return ErrTypeMismatch.Wrap(support::Errorf("EventStreamSentinel mismatch: expected %s in %s, got %s in %s",
                                                  a->EventStreamSentinel, an, b->EventStreamSentinel, bn));
    }
    return {};
  }
  // Every other type, such as "string" or "jsonl", is equal once type and scope match; an item
  // type it may carry is ignored.
  return {};
}

namespace {
// For an enum with an underlying type, gives that type, so an enum over "string" yields "string".
// Anything else yields its own type. The reference points into the definition and is valid only as
// long as that lives.
const DataType& EffectiveType(const TypeDef* t) {
  if (t->Enum && t->Enum->Type) return t->Enum->Type->Type;
  return t->Type;
}


// Looser than IsEqual: fields are found by name instead of position, and an enum may equal its
// underlying type. Assuming a revisited pair equal cannot hide a difference, since any false
// result is passed straight up and ends the whole comparison.
bool TerraformEqual(const TypeDef* a, const TypeDef* b, std::set<std::pair<const TypeDef*, const TypeDef*>>& seen) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a == b) return true;
  // A pair met again further down (a recursive type) counts as equal, so the comparison ends.
  if (!seen.emplace(a, b).second) return true;
  // Different types pass this line when either side has an enum definition; the next line then
  // decides by effective type. An enum over "string" against a plain "string" gets through both.
  if (a->Type != b->Type && !a->Enum && !b->Enum) return false;
  if ((a->Enum || b->Enum) && EffectiveType(a) != EffectiveType(b)) return false;
  const TypeDefs& am = a->Members();
  const TypeDefs& bm = b->Members();
  if (am.size() != bm.size()) return false;
  for (const TypeDef* t : am) {
    const TypeDef* u = b->FindAssociatedTypeByTypeDef(t);
    if (u == nullptr || !TerraformEqual(t, u, seen)) return false;
  }
  const Fields& af = a->FieldList();
  const Fields& bf = b->FieldList();
  if (af.size() != bf.size()) return false;
  for (const FieldDef* f : af) {
    const FieldDef* g = GetField(bf, f->Name);
    if (g == nullptr) return false;
    if (f->Nullable != g->Nullable || f->Optional != g->Optional) return false;
    if (!TerraformEqual(f->Type, g->Type, seen)) return false;
  }
  // Two absent item types compare equal and a single absent one does not, through the null check
  // at the top.
  return TerraformEqual(a->ItemType, b->ItemType, seen);
}

// Pairs members by the name their union gives them and leaves the fields to the field list
// overload of IsTerraformSymbolEqual. The seen pairs work as in TerraformEqual.
bool SymbolEqual(const TypeDef* a, const TypeDef* b, std::set<std::pair<const TypeDef*, const TypeDef*>>& seen) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a == b) return true;
  if (!seen.emplace(a, b).second) return true;
  if (EffectiveType(a) != EffectiveType(b)) return false;
  if (!IsTerraformSymbolEqual(a->FieldList(), b->FieldList())) return false;
  const TypeDefs& am = a->Members();
  const TypeDefs& bm = b->Members();
  if (am.size() != bm.size()) return false;
  for (const TypeDef* t : am) {
    const std::string name = a->AssociatedTypeName(t);
    const TypeDef* u = nullptr;
    // The scan does not stop at a hit, so if several right-hand members share the name, the last
    // one is used.
    for (const TypeDef* c : bm)
      if (b->AssociatedTypeName(c) == name) u = c;
    if (u == nullptr || !SymbolEqual(t, u, seen)) return false;
  }
  if ((a->ItemType == nullptr) != (b->ItemType == nullptr)) return false;
  return SymbolEqual(a->ItemType, b->ItemType, seen);
}
}  // namespace

// Each outermost call starts with an empty set, so pairs assumed equal in one comparison never
// carry over into another.
bool TypeDef::IsTerraformEqual(const TypeDef* other) const {
  std::set<std::pair<const TypeDef*, const TypeDef*>> seen;
  return TerraformEqual(this, other, seen);
}

bool TypeDef::IsTerraformSymbolEqual(const TypeDef* other) const {
  std::set<std::pair<const TypeDef*, const TypeDef*>> seen;
  return SymbolEqual(this, other, seen);
}

// An enum is as primitive as its underlying type, found by recursion; without a definition or an
// underlying type it is not primitive.
bool TypeDef::IsTerraformPrimitiveType() const {
  static const char* const kPrimitive[] = {"any",   "bigint", "boolean", "bytes",   "date",   "date-time",
                                           "decimal", "float32", "int32", "integer", "number", "string"};
  for (const char* p : kPrimitive)
    if (Type.str() == p) return true;
  if (Type.str() == "enum") return Enum && Enum->Type && Enum->Type->IsTerraformPrimitiveType();
  return false;
}

}  // namespace generator::ast
