/*
 * Implements the field side of the AST: adding to and searching field lists, comparing fields,
 * finding entities and copying field graphs. The add functions leave the given list alone and
 * return a new one, but they may rename the field they are given. Name clashes are usually judged
 * on sanitized names, which come from a process-wide cache guarded by a lock. Copying runs through
 * a pass object shared with the type copies, as fields and types call each other until the graph
 * is done.
 */
#include "generator/internal/ast/fielddef.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/naming.h"
#include "generator/internal/ast/walk.h"
#include "generator/internal/utils/utils.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "support/format.h"

namespace generator::ast {

namespace {
// Guards the map behind `gCache`. The limit is atomic because it is also stored outside this lock.
std::shared_mutex gCacheMu;
// Allocated once and never deleted, so it remains usable while other static objects are being
// destroyed at exit.
std::unordered_map<std::string, std::string>* gCache = new std::unordered_map<std::string, std::string>();
std::atomic<std::size_t> gCacheLimit{1 << 16};
}  // namespace

void SetSanitizedNameCacheLimit(std::size_t entries) {
  gCacheLimit = entries;
  std::unique_lock lock(gCacheMu);
  // Only a cache already above the new limit is emptied. A limit of 0 does not turn caching off:
  // each new name then clears the map and is stored alone.
  if (gCache->size() > entries) gCache->clear();
}

std::string SanitizedFieldName(std::string_view name) {
  {
    // The inner block ends the shared lock before the exclusive one is taken below. A
    // `shared_mutex` cannot be upgraded, so holding both in one thread would deadlock.
    std::shared_lock lock(gCacheMu);
    if (auto it = gCache->find(std::string(name)); it != gCache->end()) return it->second;
  }
  // Computed without a lock, so two threads may work out the same name at once; `emplace` then
  // keeps the first entry and both return equal text.
  std::string out = ToInitialismPascal(SanitizeName(name));
  std::unique_lock lock(gCacheMu);
  // A full cache starts over: the names of one run are met again soon, and memory stays bounded.
  if (gCache->size() >= gCacheLimit.load()) gCache->clear();
  gCache->emplace(std::string(name), out);
  return out;
}

bool FieldDef::HasAnnotation(std::string_view kind) const { return Annotations && Has(*Annotations, kind); }

// Gives the index of the first clash, or -1. Names are compared as written unless `sanitize` is
// set or either of the two fields carries a "param" annotation; then their sanitized forms are
// compared, so differently written names can clash. Null entries are skipped.
std::pair<bool, std::int64_t> FieldExists(const Fields& list, const FieldDef* field, bool sanitize) {
  if (field == nullptr) return {false, -1};
  const bool fieldParam = field->HasAnnotation("param");
  std::string mine;
  bool haveMine = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const FieldDef* f = list[i];
    if (f == nullptr) continue;
    if (sanitize || fieldParam || f->HasAnnotation("param")) {
      // The field's own sanitized name is worked out at most once, and not at all when no
      // comparison needs it.
      if (!haveMine) {
        mine = SanitizedFieldName(field->Name);
        haveMine = true;
      }
      if (SanitizedFieldName(f->Name) == mine) return {true, static_cast<std::int64_t>(i)};
    } else if (f->Name == field->Name) {
      return {true, static_cast<std::int64_t>(i)};
    }
  }
  return {false, -1};
}

// Fails on a null field or a name clash. Otherwise it returns a copy of the list with the field
// added, either at the end or at its sorted place.
support::Result<Fields> AddFieldWithOptions(const Fields& list, FieldDef* field, const FieldAddOptions& options) {
  if (field == nullptr) return std::unexpected(support::New("field is nil"));
  if (FieldExists(list, field, options.Sanitize).first) return std::unexpected(support::New("field already exists"));
  Fields out = list;
  if (options.MaintainOriginalOrder) {
    out.push_back(field);
    return out;
  }
  // The binary search needs a list already sorted by raw name in byte order and without null
  // entries. Adding "b" to [a, c] gives [a, b, c]; in an unsorted list the position would be
  // arbitrary.
  auto pos = std::lower_bound(out.begin(), out.end(), field,
                              [](const FieldDef* a, const FieldDef* b) { return a->Name < b->Name; });
  out.insert(pos, field);
  return out;
}

support::Result<Fields> AddField(const Fields& list, FieldDef* field, bool maintainOrder) {
  return AddFieldWithOptions(list, field, {.MaintainOriginalOrder = maintainOrder, .Sanitize = true});
}

std::string IncrementName(std::string_view name) { return utils::IncrementName(name); }

// On a clash the field itself is renamed, again and again until its name is free, so everyone who
// holds this pointer sees the new name.
support::Result<Fields> MustAddFieldWithOptions(const Fields& list, FieldDef* field, const FieldAddOptions& options) {
  if (field == nullptr) return std::unexpected(support::New("field is nil"));
  if (field->Name.empty()) return std::unexpected(support::New("field name is empty"));
  while (FieldExists(list, field, options.Sanitize).first) field->Name = IncrementName(field->Name);
  // The loop used the same `Sanitize` setting, so the duplicate check inside this call finds
  // nothing.
  return AddFieldWithOptions(list, field, options);
}

support::Result<Fields> MustAddField(const Fields& list, FieldDef* field, bool maintainOrder) {
  return MustAddFieldWithOptions(list, field, {.MaintainOriginalOrder = maintainOrder, .Sanitize = true});
}

support::Result<Fields> EnsureFieldWithOptions(const Fields& list, FieldDef* field, const FieldAddOptions& options) {
  if (field == nullptr) return std::unexpected(support::New("field is nil"));
  if (field->Name.empty()) return std::unexpected(support::New("field name is empty"));
  auto [found, index] = FieldExists(list, field, options.Sanitize);
  if (found) {
    const FieldDef* existing = list[static_cast<std::size_t>(index)];
    const bool equal = existing->Type == nullptr || field->Type == nullptr
                           ? existing->Type == field->Type
                           : !existing->Type->IsEqual(field->Type);
    if (equal) return list;
  }
  // Reached with a free name or with a clash that did not end above; in the latter case the field
  // is renamed before it is added.
  return MustAddFieldWithOptions(list, field, options);
}

support::Result<Fields> EnsureField(const Fields& list, FieldDef* field, bool maintainOrder) {
  return EnsureFieldWithOptions(list, field, {.MaintainOriginalOrder = maintainOrder, .Sanitize = true});
}

// Matches the raw name exactly, without sanitizing, and returns the first hit or null.
FieldDef* GetField(const Fields& list, std::string_view name) {
  for (FieldDef* f : list)
    if (f && f->Name == name) return f;
  return nullptr;
}

// A null entry after the first name leaves an empty slot: [a, null, b] gives "a, , b".
std::string GetFieldNames(const Fields& list) {
  std::string out;
  for (const FieldDef* f : list) {
    if (!out.empty()) out += ", ";
    if (f) out += f->Name;
  }
  return out;
}

bool ContainsAdditionalProperties(const Fields& list) {
  return std::any_of(list.begin(), list.end(), [](const FieldDef* f) { return f && f->IsAdditionalProperties; });
}

// Gives the fields whose name occurs in just one of the lists, those of `a` first: [x, y] and [y,
// z] give [x, z]. Only names count, not types, and neither list may hold null entries.
Fields Difference(const Fields& a, const Fields& b) {
  std::unordered_map<std::string, FieldDef*> names;
  std::vector<std::string> order;
  for (FieldDef* f : a)
    if (names.emplace(f->Name, f).second) order.push_back(f->Name);
  for (FieldDef* f : b) {
    if (auto it = names.find(f->Name); it != names.end()) {
      names.erase(it);
    } else {
      names.emplace(f->Name, f);
      order.push_back(f->Name);
    }
  }
  Fields out;
  // Keeps a name that is repeated within a list from appearing twice in the result: `a` = [x, x]
  // with an empty `b` gives one x.
  std::unordered_set<std::string> done;
  for (FieldDef* f : a)
    if (names.contains(f->Name) && done.insert(f->Name).second) out.push_back(f);
  for (FieldDef* f : b)
    if (names.contains(f->Name) && done.insert(f->Name).second) out.push_back(f);
  return out;
}

void PrintFields(const Fields& list) {
  if (list.empty()) return;
  // The address printed below belongs to this local copy, so it cannot be used to recognise the
  // caller's list.
  Fields copy = list;
  std::string names = "[";
  for (std::size_t i = 0; i < copy.size(); ++i) {
    if (i > 0) names += ' ';
    names += copy[i] ? copy[i]->Name : "";
  }
  names += "]";
  std::printf("%p: %s\n", static_cast<const void*>(&copy), names.c_str());
}

// Builds the identity text from the name, the annotation types in their order, and the type. A
// field "a" with neither annotations nor a type gives "fieldName:a " with the trailing space.
std::string FieldDef::GetID() const {
  std::string id = "fieldName:" + Name;
  if (Annotations) {
    for (const auto& a : *Annotations) id += " annotation:" + AnnotationTypeOf(a).str();
  }
  id += ' ';
  TypeDef* t = Type;
  // Only one container level is unwrapped; a container inside a container is described by its own
  // registration ID or type.
  if (t && t->ItemType) {
    id += "type:" + t->Type.str() + " ";
    t = t->ItemType;
  }
  if (t) id += t->GetRegistrationIDOrType();
  return id;
}

bool FieldDef::IsEqual(const FieldDef* o) const {
  if (o == nullptr) return false;
  if (o == this) return true;
  if (Name != o->Name) return false;
  if (Type == nullptr || o->Type == nullptr) {
    if (Type != o->Type) return false;
  } else if (Type->IsEqual(o->Type)) {
    return false;
  }
  if (Optional != o->Optional) return false;
  if (SerializationMethod.has_value() != o->SerializationMethod.has_value()) return false;
  if (SerializationMethod && *SerializationMethod != *o->SerializationMethod) return false;
  // A missing annotation list counts as an empty one. Annotations are then compared pairwise, so
  // the same ones in another order make the fields unequal.
  const std::size_t na = Annotations ? Annotations->size() : 0, nb = o->Annotations ? o->Annotations->size() : 0;
  if (na != nb) return false;
  for (std::size_t i = 0; i < na; ++i)
    if (!ast::IsEqual((*Annotations)[i], (*o->Annotations)[i])) return false;
  return true;
}

// Names are not compared here; the list version below has already paired the fields by name.
bool FieldDef::IsTerraformEqual(const FieldDef* o) const {
  if (o == nullptr) return false;
  if (o == this) return true;
  return Nullable == o->Nullable && Optional == o->Optional &&
         (Type ? Type->IsTerraformEqual(o->Type) : o->Type == nullptr);
}

bool IsTerraformEqual(const Fields& a, const Fields& b) {
  // Without the size check, [x] would equal [x, y], since only the fields of `a` are looked up.
  // Order does not matter.
  if (a.size() != b.size()) return false;
  for (const FieldDef* f : a) {
    const FieldDef* g = GetField(b, f->Name);
    if (g == nullptr || !f->IsTerraformEqual(g)) return false;
  }
  return true;
}

// Works like the comparison above, but pairs fields by sanitized name and compares types by their
// symbols, so differently spelled names can still match.
bool IsTerraformSymbolEqual(const Fields& a, const Fields& b) {
  if (a.size() != b.size()) return false;
  for (const FieldDef* f : a) {
    const FieldDef* g = nullptr;
    const std::string name = SanitizedFieldName(f->Name);
    for (const FieldDef* c : b)
      if (SanitizedFieldName(c->Name) == name) {
        g = c;
        break;
      }
    if (g == nullptr || g->Optional != f->Optional || g->Nullable != f->Nullable) return false;
    if (f->Type == nullptr ? g->Type != nullptr : !f->Type->IsTerraformSymbolEqual(g->Type)) return false;
  }
  return true;
}

// Returns the field that leads to the entity, searching in a fixed order: this field's own type,
// its child fields, its item type, then its members. A hit below a child returns that direct
// child, however deep the entity lies; a hit through items or members returns this field.
FieldDef* FieldDef::FindEntityFieldDef(std::string_view entity) {
  if (Type == nullptr) return nullptr;
  if (Type->HasEntityName(entity)) return this;
  for (FieldDef* f : Type->FieldList())
    if (f && f->Type && f->Type->FindEntityTypeDef(entity)) return f;
  if (Type->ItemType && Type->ItemType->FindEntityTypeDef(entity)) return this;
  for (TypeDef* a : Type->Members())
    if (a && a->FindEntityTypeDef(entity)) return this;
  return nullptr;
}

// A matcher without a field handler is not a failure: the empty error means success.
support::Error FieldDef::Match(const Matchers& m) { return m.FieldDef ? m.FieldDef(this) : support::Error(); }

// A field is transparent to JSON pointer navigation, which carries on in its type; a field without
// a type reports not found.
support::Result<support::reflect::AnyRef> FieldDef::GetNavigableNode() const {
  if (Type == nullptr) return std::unexpected(support::Error(openapi::jsonpointer::ErrNotFound));
  return support::reflect::AnyRef(Type, support::reflect::TypeOf<TypeDef>());
}

// ---------------------------------------------------------------------------------------------
// Copies.

namespace {
// Copies the field without its type. Annotations, comments, constant and default get copies of
// their own, and the type is cleared so that the new field never points into the source graph
// before the caller fills it in.
FieldDef* CopyOwn(const FieldDef& f, Arena& arena) {
  FieldDef* c = arena.New<FieldDef>(f);
  c->Annotations = CloneAnnotations(arena, f.Annotations);
  c->Comments = Comment::Clone(f.Comments);
  c->Const = AnyValue::Clone(f.Const);
  c->Default = AnyValue::Clone(f.Default);
  c->Type = nullptr;
  return c;
}
}  // namespace

FieldDef* FieldDef::clone(TypeDef::ClonePass& pass) const {
  if (auto it = pass.fields.find(this); it != pass.fields.end()) return it->second;
  FieldDef* c = CopyOwn(*this, *pass.arena);
  // Registered before the type is copied, so a cycle that leads back to this field finds the copy
  // instead of recursing forever. The entry stays for the whole pass, so a field reached by two
  // paths is copied once.
  pass.fields.emplace(this, c);
  c->Type = Type ? Type->clone(pass) : nullptr;
  return c;
}

FieldDef* FieldDef::deepClone(TypeDef::ClonePass& pass) const {
  if (auto it = pass.fields.find(this); it != pass.fields.end()) return it->second;
  // A limit of 0 means no limit. With a limit of 3 the fourth copy sets the error and returns
  // null; a later overrun keeps the first error.
  if (pass.maxCopies != 0 && ++pass.copies > pass.maxCopies) {
    if (!pass.err) pass.err = support::Errorf("deep copy stopped after %d copies: the type graph has too many paths",
                                              static_cast<long long>(pass.maxCopies));
    return nullptr;
  }
  FieldDef* c = CopyOwn(*this, *pass.arena);
  pass.fields.emplace(this, c);
  c->Type = Type ? Type->deepClone(pass) : nullptr;
  // The entry lasts only while the field's own type is being copied. Cycles still close on the
  // copy, but a field reached again by another path gets a separate one, which is why the number
  // of copies can explode and needs a limit.
  pass.fields.erase(this);
  return c;
}

// Each call starts a fresh pass, so two calls on the same field give two separate graphs. The
// copies are allocated in the arena given.
FieldDef* FieldDef::Clone(Arena& arena) const {
  TypeDef::ClonePass pass;
  pass.arena = &arena;
  return clone(pass);
}

std::shared_ptr<Fields> CloneFieldList(const std::shared_ptr<Fields>& list, TypeDef::ClonePass& pass) {
  if (!list) return nullptr;
  // Always a list of copies, also when every member was copied earlier in the pass: the copy
  // never refers back to the source's fields.
  auto out = std::make_shared<Fields>();
  out->reserve(list->size());
  // Null entries are kept, so positions match the source list.
  for (const FieldDef* f : *list) out->push_back(f ? f->clone(pass) : nullptr);
  return out;
}

std::shared_ptr<Fields> DeepCloneFieldList(const std::shared_ptr<Fields>& list, TypeDef::ClonePass& pass) {
  if (!list) return nullptr;
  auto out = std::make_shared<Fields>();
  out->reserve(list->size());
  for (const FieldDef* f : *list) {
    out->push_back(f ? f->deepClone(pass) : nullptr);
    // After an error the list is cut short and may end in a null, so callers must check `pass.err`
    // before using it.
    if (pass.err) break;
  }
  return out;
}

// One pass covers the whole list, so fields that share a type in the source also share its copy.
std::shared_ptr<Fields> CloneFields(Arena& arena, const std::shared_ptr<Fields>& list) {
  TypeDef::ClonePass pass;
  pass.arena = &arena;
  return CloneFieldList(list, pass);
}

}  // namespace generator::ast
