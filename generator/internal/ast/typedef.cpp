/*
 * Implements the type node of the AST: access to its children, cloning, kind tests, graph
 * traversal and the ID under which a type is registered. Child lists may be null pointers, so
 * methods read them through FieldList and Members, which supply an empty list instead. Walk
 * carries the field and entity searches and the input and output tests, and it enters each node
 * once, so cyclic types end. Building an ID freezes OriginalName first, so asking for one can
 * change the node. The last part finds an entity and returns the chain of types leading to it.
 */
#include "generator/internal/ast/typedef.h"

#include <algorithm>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/walk.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "support/format.h"

namespace generator::ast {
namespace dt = datatypes;

namespace {
// Shared empty lists, so that the accessors below can return a reference when a type has no list
// of its own.
const Fields kNoFields;
const TypeDefs kNoTypes;

bool Is(const DataType& t, const DataType& v) { return t == v; }
}  // namespace

// Callers can loop without a null check, but cannot tell a null list from an empty one; code that
// cares has to look at the pointer.
const Fields& TypeDef::FieldList() const { return Fields ? *Fields : kNoFields; }
const TypeDefs& TypeDef::Members() const { return AssociatedTypes ? *AssociatedTypes : kNoTypes; }

// The first call fixes the name that goes into the registration ID. A type named Pet with no
// original name gets Pet, and renaming it later leaves the ID as it was.
void TypeDef::FreezeOriginalName() {
  if (OriginalNameFrozen) return;
  if (OriginalName.empty()) OriginalName = Name;
  OriginalNameFrozen = true;
}

// An Extensions object that already exists is left alone, even if its All map is unset; the map is
// created only together with a new object.
void TypeDef::EnsureExtensions() {
  if (Extensions) return;
  Extensions = std::make_shared<TypeDefExtensions>();
  Extensions->All.emplace();
}

support::yaml::NodePtr TypeDef::GetLocationNode() const { return Location ? Location->Node : nullptr; }

// Copies the node but not what it points to, so the copy refers to the same child types and shares
// its field list with the source. The members reset below describe one particular node and would
// be false for the copy.
TypeDef* TypeDef::ShallowCopy(Arena& arena) const {
  TypeDef* c = arena.New<TypeDef>(*this);
  // The hash would otherwise keep a copy in the errors scope under the same structural ID after
  // its content is changed.
  c->Hash.clear();
  c->DeduplicatedContextStacks.clear();
  c->IsNullableUnion = false;
  c->IsInlineRequestBody = false;
  c->IsInlineResponseBody = false;
  c->DiscriminatorPreApplied.clear();
  c->IsUnionOpen = false;
  c->IsMultipartFile = false;
  return c;
}

// IsEqual returns a result that tests false when the types match, hence the negation.
bool TypeDef::IsEqualType(const TypeDef& other) const { return !IsEqual(&other); }

// In each Match method a handler that was not set counts as success, so a caller fills in only the
// kinds it wants to see.
support::Error TypeDef::Match(const Matchers& m) { return m.TypeDef ? m.TypeDef(this) : support::Error(); }
support::Error Enum::Match(const Matchers& m) { return m.Enum ? m.Enum(this) : support::Error(); }
support::Error Validations::Match(const Matchers& m) { return m.Validations ? m.Validations(this) : support::Error(); }
support::Error Discriminator::Match(const Matchers& m) {
  return m.Discriminator ? m.Discriminator(this) : support::Error();
}
support::Error DiscriminatorMapping::Match(const Matchers& m) {
  return m.DiscriminatorMapping ? m.DiscriminatorMapping(this) : support::Error();
}

std::shared_ptr<Enum> Enum::Clone(Arena& arena, const std::shared_ptr<ast::Enum>& e) {
  if (!e) return nullptr;
  auto c = std::make_shared<ast::Enum>(*e);
  // The struct copy still points at the source's type, so the type is cloned into the arena to
  // keep later edits apart.
  c->Type = e->Type ? e->Type->Clone(arena) : nullptr;
  return c;
}

std::shared_ptr<Validations> Validations::Clone(const std::shared_ptr<ast::Validations>& v) {
  return v ? std::make_shared<ast::Validations>(*v) : nullptr;
}

// Folds another set of validations into this one. A missing limit is taken from the other side,
// and where both have one the narrower wins: maximum 10 with 5 gives 5, and minimum 1 with 3 gives
// 3. A null argument changes nothing.
void Validations::Merge(const ast::Validations* o) {
  if (o == nullptr) return;
  if (!Maximum) Maximum = o->Maximum;
  else if (o->Maximum && !(*o->Maximum > *Maximum)) Maximum = o->Maximum;
  if (!MaxItems) MaxItems = o->MaxItems;
  else if (o->MaxItems && *o->MaxItems < *MaxItems) MaxItems = o->MaxItems;
  if (!MaxLength) MaxLength = o->MaxLength;
  else if (o->MaxLength && *o->MaxLength < *MaxLength) MaxLength = o->MaxLength;
  if (!Minimum) Minimum = o->Minimum;
  else if (o->Minimum && !(*o->Minimum < *Minimum)) Minimum = o->Minimum;
  if (!MinItems) MinItems = o->MinItems;
  else if (o->MinItems && *o->MinItems > *MinItems) MinItems = o->MinItems;
  if (!MinLength) MinLength = o->MinLength;
  else if (o->MinLength && *o->MinLength > *MinLength) MinLength = o->MinLength;
  if (!Pattern) Pattern = o->Pattern;
  else if (o->Pattern && *o->Pattern != *Pattern) Pattern = "(" + *Pattern + "|" + *o->Pattern + ")";
  // This side's setting wins when both have one, even if they differ.
  if (!UniqueItems) UniqueItems = o->UniqueItems;
}

std::shared_ptr<DiscriminatorMapping> DiscriminatorMapping::Clone(Arena& arena,
                                                                  const std::shared_ptr<DiscriminatorMapping>& m) {
  if (!m) return nullptr;
  auto c = std::make_shared<DiscriminatorMapping>(*m);
  c->Type = m->Type ? m->Type->Clone(arena) : nullptr;
  return c;
}

DiscriminatorMappings CloneMappings(Arena& arena, const DiscriminatorMappings& mappings) {
  DiscriminatorMappings out;
  out.reserve(mappings.size());
  // A null mapping stays null in the result, so positions match the source list.
  for (const auto& m : mappings) out.push_back(DiscriminatorMapping::Clone(arena, m));
  return out;
}

std::shared_ptr<Discriminator> Discriminator::Clone(Arena& arena, const std::shared_ptr<ast::Discriminator>& d) {
  if (!d) return nullptr;
  // Built member by member, unlike the clones above that start from a copy, so a field added to
  // Discriminator has to be added here as well.
  auto c = std::make_shared<ast::Discriminator>();
  c->TypePropertyName = d->TypePropertyName;
  c->Inferred = d->Inferred;
  c->Mapping = CloneMappings(arena, d->Mapping);
  return c;
}

std::string GetNameOrType(const TypeDef* t) {
  if (t == nullptr) return "";
  return t->Name.empty() ? t->Type.str() : t->Name;
}

// ---------------------------------------------------------------------------------------------
// Kind predicates.

bool TypeDef::IsCustomType() const {
  // These are the kinds that GetFullyQualifiedName names by registration ID. IsCustomClass below
  // is the same set without enums, and IsTypeWithFields also drops unions.
  return Is(Type, dt::EnumT) || Is(Type, dt::Class) || Is(Type, dt::Error) || Is(Type, dt::Union);
}
bool TypeDef::IsCustomClass() const { return Is(Type, dt::Class) || Is(Type, dt::Error) || Is(Type, dt::Union); }
bool TypeDef::IsTypeWithFields() const { return Is(Type, dt::Class) || Is(Type, dt::Error); }
bool TypeDef::IsObjectType() const {
  if (Is(Type, dt::Class) || Is(Type, dt::Error) || Is(Type, dt::Union) || Is(Type, dt::Map)) return true;
  // A plain any is not an object, but one that has members or is flagged complex is treated as
  // one.
  return Is(Type, dt::Any) && (!Members().empty() || ComplexAny);
}
bool TypeDef::IsContainer() const {
  return Is(Type, dt::Map) || Is(Type, dt::Set) || Is(Type, dt::Array) || Is(Type, dt::EventStream);
}
bool TypeDef::IsPrimitive() const {
  // Defined by exclusion, so enums and a plain any count as primitive, and a newly added kind does
  // too unless it is listed here.
  return !IsObjectType() && !IsContainer() && !Is(Type, dt::Bytes) && !Is(Type, dt::RequestStream) &&
         !Is(Type, dt::ResponseStream);
}
bool TypeDef::IsPrimitiveContainer() const { return IsContainer() && ItemType != nullptr && ItemType->IsPrimitive(); }
// True when everything one level down is primitive. An any without members and a class without
// fields pass, since there is nothing to fail the loop, while a container without an item type
// does not. Unions give false whatever their members are.
bool TypeDef::IsSimpleObjectOrContainerType() const {
  if (Is(Type, dt::Any)) {
    for (const TypeDef* m : Members())
      if (m == nullptr || !m->IsPrimitive()) return false;
    return true;
  }
  if (IsContainer()) return ItemType != nullptr && ItemType->IsPrimitive();
  if (IsTypeWithFields()) {
    for (const FieldDef* f : FieldList())
      if (f == nullptr || f->Type == nullptr || !f->Type->IsPrimitive()) return false;
    return true;
  }
  return false;
}
bool TypeDef::IsEmpty() const { return Is(Type, dt::Class) && FieldList().empty(); }
// Requires exactly one frame, so types nested deeper inside a request do not match.
bool TypeDef::IsRequest() const {
  return ContextStack && ContextStack->size() == 1 && (*ContextStack)[0].Type == ContextType("requestResponse") &&
         (*ContextStack)[0].Identifier == "request";
}

// ---------------------------------------------------------------------------------------------
// Traversal.

bool TypeDefWalkState::InParents(const TypeDef* t) const {
  return std::find(Parents.begin(), Parents.end(), t) != Parents.end();
}

// Calls back in a fixed order: fields, item, members, then the enum's value type. The field
// argument is set only for fields, and a null field or member is still passed on, so the callback
// has to accept null types. Returning false stops the rest.
void TypeDef::Children(const std::function<bool(FieldDef*, TypeDef*)>& fn) const {
  for (FieldDef* f : FieldList())
    if (!fn(f, f ? f->Type : nullptr)) return;
  if (ItemType && !fn(nullptr, ItemType)) return;
  for (TypeDef* m : Members())
    if (!fn(nullptr, m)) return;
  if (Enum && Enum->Type) fn(nullptr, Enum->Type);
}

namespace {
void WalkFrom(TypeDef* t, TypeDefWalkState& s, const std::function<bool(TypeDefWalkState&, TypeDef*)>& fn) {
  if (t == nullptr) return;
  // The callback runs before the visited check, so a type reached by two paths is reported twice
  // but entered once. IsInputOrOutput relies on that second report to notice a cycle.
  if (!fn(s, t)) {
    s.Aborted = true;
    return;
  }
  if (!s.Visited.insert(t).second) return;
  // Pushed after the callback, so during the callback Parents holds only the ancestors, and
  // finding the current type among them means a cycle.
  s.Parents.push_back(t);
  t->Children([&](FieldDef*, TypeDef* c) {
    if (s.Aborted) return false;
    WalkFrom(c, s, fn);
    return !s.Aborted;
  });
  // On an abort the ancestors stay in Parents, so a caller that passed its own state can read the
  // path to the type that stopped the walk.
  if (s.Aborted) return;
  s.Parents.pop_back();
}
}  // namespace

void TypeDef::Walk(const std::function<bool(TypeDefWalkState&, TypeDef*)>& fn) {
  TypeDefWalkState s;
  WalkFrom(this, s, fn);
}
// A state used again keeps its visited types, which are then reported but not entered, and its
// Aborted flag, which is not cleared here.
void TypeDef::Walk(TypeDefWalkState& state, const std::function<bool(TypeDefWalkState&, TypeDef*)>& fn) {
  WalkFrom(this, state, fn);
}

bool TypeDef::ContainsTruncated() {
  bool found = false;
  // Returning false on the first truncated type ends the walk, so a later type cannot overwrite
  // the result.
  Walk([&](TypeDefWalkState&, TypeDef* t) { return !(found = t->Truncated); });
  return found;
}

namespace {
// The first event in walk order decides: a type with the flag gives true, and a return to an
// ancestor gives the opposite of cycleFlag. For an unflagged Node with a field of type Node,
// cycleFlag true gives false and cycleFlag false gives true. If neither occurs the answer is
// false.
bool IsInputOrOutput(TypeDef* root, bool cycleFlag, bool input) {
  std::optional<bool> answer;
  root->Walk([&](TypeDefWalkState& s, TypeDef* t) {
    // This has to come before the flag test, since it is the only place where a cycle is noticed.
    if (s.InParents(t)) {
      answer = !cycleFlag;
      return false;
    }
    if (input ? t->Input : t->Output) {
      answer = true;
      return false;
    }
    return true;
  });
  return answer.value_or(false);
}
}  // namespace

bool TypeDef::IsInput(bool cycleFlag) { return IsInputOrOutput(this, cycleFlag, true); }
bool TypeDef::IsOutput(bool cycleFlag) { return IsInputOrOutput(this, cycleFlag, false); }

// Checks a type's own fields before those of nested types, then goes depth first, so a match deep
// under the first field comes before one under the second. Containers are passed through to their
// items.
FieldDef* TypeDef::FindFieldByName(std::string_view name) {
  FieldDef* found = nullptr;
  Walk([&](TypeDefWalkState&, TypeDef* t) {
    if (!t->IsCustomType()) return true;
    for (FieldDef* f : t->FieldList()) {
      if (f && f->Name == name) {
        found = f;
        return false;
      }
    }
    return true;
  });
  return found;
}

bool TypeDef::HasEntityName(std::string_view name) const {
  if (!Extensions || !Extensions->Entity) return false;
  const auto& names = Extensions->Entity->Names;
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The walk starts at this type, so it can return itself, and an outer match is found before one
// nested inside it.
TypeDef* TypeDef::FindEntityTypeDef(std::string_view name) {
  TypeDef* found = nullptr;
  Walk([&](TypeDefWalkState&, TypeDef* t) {
    if (t->HasEntityName(name)) {
      found = t;
      return false;
    }
    return true;
  });
  return found;
}

// Names a member as this type refers to it: a discriminator mapping comes first, then the member's
// original name, its name, and last a name made from its kind. A type without members returns an
// empty string.
std::string TypeDef::AssociatedTypeName(const TypeDef* member) const {
  if (member == nullptr || Members().empty()) return "";
  if (Discriminator) {
    for (const auto& m : Discriminator->Mapping) {
      if (!m || !m->Type) continue;
      if (m->Type->Name == member->Name) return m->Name;
      if (!m->Type->OriginalName.empty() && m->Type->OriginalName == member->OriginalName) return m->Name;
    }
  }
  if (!member->OriginalName.empty()) return member->OriginalName;
  if (!member->Name.empty()) return member->Name;
  if (Is(member->Type, dt::Map) || Is(member->Type, dt::Set) || Is(member->Type, dt::Array)) {
    return member->Type.str() + "_Of_" + member->AssociatedTypeName(member->ItemType);
  }
  if (Is(member->Type, dt::String)) return "Str";
  return member->Type.str();
}

// Compares by associated name and not by pointer, so a copy of a member finds the member held
// here. If several share the name, the first is returned.
TypeDef* TypeDef::FindAssociatedTypeByTypeDef(const TypeDef* other) const {
  if (other == nullptr || Members().empty()) return nullptr;
  const std::string want = AssociatedTypeName(other);
  for (TypeDef* m : Members())
    if (AssociatedTypeName(m) == want) return m;
  return nullptr;
}

// Wraps the item's name for each container level, so an array of maps gives Array<Map<...>> around
// the innermost name. Sets and arrays read the same, and a missing item type leaves the brackets
// empty. An error from an inner registration ID is passed up.
support::Result<std::string> TypeDef::GetFullyQualifiedName() {
  auto inner = [&]() -> support::Result<std::string> {
    if (ItemType == nullptr) return std::string();
    return ItemType->GetFullyQualifiedName();
  };
  const char* wrap = nullptr;
  if (Is(Type, dt::Map)) wrap = "Map<%s>";
  else if (Is(Type, dt::Set) || Is(Type, dt::Array)) wrap = "Array<%s>";
  else if (Is(Type, dt::JSONL)) wrap = "JsonL<%s>";
  else if (Is(Type, dt::EventStream)) wrap = "EventStream<%s>";
  if (wrap != nullptr) {
    auto in = inner();
    if (!in) return in;
    return support::Sprintf(wrap, *in);
  }
  if (IsCustomType()) return GetRegistrationID();
  return Type.str();
}

support::Result<support::reflect::AnyValue> TypeDef::NavigateWithKey(std::string_view key) const {
  namespace jp = openapi::jsonpointer;
  if (Is(Type, dt::Union)) {
    for (const TypeDef* m : Members()) {
      if (m == nullptr) continue;
      // Any failure in one member moves on to the next, so the first member that can resolve the
      // key decides.
      if (auto r = m->NavigateWithKey(key)) return r;
    }
    return std::unexpected(support::Error(jp::ErrNotFound));
  }
  if (IsTypeWithFields()) {
    // Original names are tried over the whole list before current names, so a renamed field still
    // answers to its key in the document, even if an earlier field now has that name.
    for (FieldDef* f : FieldList())
      if (f && f->OriginalName == key) return support::reflect::AnyValue(f);
    for (FieldDef* f : FieldList())
      if (f && f->Name == key) return support::reflect::AnyValue(f);
    // A key that names no field falls to the additional properties field; with more than one, the
    // last is used.
    FieldDef* extra = nullptr;
    for (FieldDef* f : FieldList())
      if (f && f->IsAdditionalProperties) extra = f;
    if (extra) return support::reflect::AnyValue(extra);
    return std::unexpected(support::Error(jp::ErrNotFound));
  }
  return std::unexpected(support::Error(jp::ErrInvalidPath));
}

// The index is not looked at, because one item type stands for every position.
support::Result<support::reflect::AnyValue> TypeDef::NavigateWithIndex(std::int64_t) const {
  if (Is(Type, dt::Array) || Is(Type, dt::Set)) return support::reflect::AnyValue(ItemType);
  return std::unexpected(support::Error(openapi::jsonpointer::ErrInvalidPath));
}

// Nests only the item type and the enum's type as JSON. Fields and members become short text
// pairs, so a class that refers to itself through a field does not recurse endlessly.
std::map<std::string, support::reflect::AnyValue> TypeDef::JSON() {
  using V = support::reflect::AnyValue;
  std::map<std::string, V> out;
  std::string id;
  // Types that are not custom, or that have a null or empty context stack, get an empty ID here
  // and not an error.
  if (IsCustomType() && ContextStack && !ContextStack->empty()) id = GetRegistrationID().value_or("");
  out["ID"] = V(id);
  out["Type"] = V(Type.str());
  out["Name"] = V(Name);
  out["OriginalName"] = V(OriginalName);
  out["Scope"] = V(Scope.str());
  if (!ContentMediaType.empty()) out["ContentMediaType"] = V(ContentMediaType);
  if (ItemType) out["itemType"] = V(ItemType->JSON());
  if (Discriminator) out["discriminator"] = V(Discriminator);
  if (Enum) {
    std::map<std::string, V> e;
    e["type"] = Enum->Type ? V(Enum->Type->JSON()) : V();
    e["values"] = V(Enum->Values);
    if (Enum->Open) e["open"] = V(true);
    if (!Enum->Names.empty()) e["names"] = V(Enum->Names);
    if (!Enum->Descriptions.empty()) e["descriptions"] = V(Enum->Descriptions);
    out["enum"] = V(std::move(e));
  }
  if (!FieldList().empty()) {
    std::vector<std::string> fs;
    for (const FieldDef* f : FieldList())
      fs.push_back(support::Sprintf("(%s, %s)", f->Name, f->Type ? f->Type->Type.str() : std::string()));
    out["Fields"] = V(std::move(fs));
  }
  if (!Members().empty()) {
    std::vector<std::string> ms;
    // The pair is kind then name, such as (class, Pet), the reverse of the order used for fields.
    for (const TypeDef* m : Members())
      ms.push_back(support::Sprintf("(%s, %s)", m ? m->Type.str() : std::string(), m ? m->Name : std::string()));
    out["AssociatedTypes"] = V(std::move(ms));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Registration identity.

RegistrationIDOption WithSkipDuplicateFrame() {
  return [](RegistrationIDOptions& o) { o.SkipDuplicateFrame = true; };
}
RegistrationIDOption WithSkipInputOutputFrame() {
  return [](RegistrationIDOptions& o) { o.SkipInputOutputFrame = true; };
}

// Joins scope, frames and original name into one text. Scope shared with a frame requestResponse
// and identifier request, for a type Pet, gives "scope:shared requestResponse:request
// originalName:Pet". Only a null stack is an error; an empty one adds no frames.
support::Result<std::string> GetRegistrationID(const Scope& scope, const ContextStack* stack,
                                               std::string_view originalName,
                                               const std::vector<RegistrationIDOption>& options) {
  RegistrationIDOptions o;
  for (const auto& opt : options)
    if (opt) opt(o);
  if (stack == nullptr) {
    return std::unexpected(support::Errorf("GetRegistrationID() originalName:\"%s\" scope:\"%s\" has no context stack",
                                           originalName, scope.str()));
  }
  std::string id = "scope:" + scope.str();
  for (const ContextFrame& f : *stack) {
    // Error frames are left out whatever the options, so being marked as an error does not change
    // this ID.
    if (f.Type == contexttypes::ResponseError) continue;
    if (o.SkipInputOutputFrame && f.Type == contexttypes::InputOutput) continue;
    if (o.SkipDuplicateFrame && f.Type == contexttypes::RegisterDuplicate) continue;
    id += ' ';
    id += f.Type.str();
    id += ':';
    id += f.Identifier;
  }
  id += " originalName:";
  id += originalName;
  return id;
}

bool TypeDef::IsStructurallyDeduplicated() const { return Scope == scopes::Errors && !Hash.empty(); }

support::Result<std::string> TypeDef::GetRegistrationID(const std::vector<RegistrationIDOption>& options) {
  FreezeOriginalName();
  // A hashed type in the errors scope is identified by its content and not by where it was found:
  // the frames give way to the hash, so equal errors from different operations can share an ID.
  // The options have no effect on this path, and a null stack is accepted.
  if (IsStructurallyDeduplicated()) {
    std::string id = "scope:" + Scope.str();
    if (ContextStack) {
      bool error = false;
      for (auto it = ContextStack->rbegin(); it != ContextStack->rend(); ++it)
        if (it->Type == contexttypes::ResponseError) error = true;
      if (error) {
        std::string status = "unknown";
        // Searches from the end, so the innermost status code counts. A 404 error named NotFound
        // with hash ab gives "status:404 hash:ab originalName:NotFound" after the scope; without a
        // status frame the status is unknown.
        for (auto it = ContextStack->rbegin(); it != ContextStack->rend(); ++it) {
          if (it->Type == contexttypes::ResponseStatusCode) {
            status = it->Identifier;
            break;
          }
        }
        id += " status:" + status;
      }
    }
    id += " hash:" + Hash;
    id += " originalName:" + OriginalName;
    return id;
  }
  return ast::GetRegistrationID(Scope, ContextStack.get(), OriginalName, options);
}

// Always yields some text, for types that have no registration ID. An array without scope, stack
// or name gives "type:array", so the result need not be unique.
std::string TypeDef::GetRegistrationIDOrType() {
  if (IsCustomType() && ContextStack) {
    if (auto id = GetRegistrationID()) return *id;
  }
  std::string out;
  if (!Scope.empty()) out += "scope:" + Scope.str();
  if (ContextStack) out += String(*ContextStack);
  if (!out.empty()) out += ' ';
  out += "type:" + Type.str();
  if (!Name.empty()) out += " name:" + Name;
  return out;
}

}  // namespace generator::ast

namespace generator::ast {
namespace {
// Returns the chain from the entity up to the starting type, or an empty list when nothing
// matches. If Root has a field of type Data, and Data a field of type Pet, searching for Pet gives
// Pet, Data, Root. The first branch that matches ends the search.
std::vector<TerraformSDKMethodTarget> FindTargets(TypeDef* t, bool o, std::string_view entity,
                                                  std::unordered_set<const TypeDef*>& seen) {
  if (t == nullptr) return {};
  if (t->HasEntityName(entity)) return {TerraformSDKMethodTarget{t, nullptr, o, false}};
  // A type entered before either had no match or is still being searched further up, so returning
  // empty loses nothing and ends cycles.
  if (!seen.insert(t).second) return {};
  auto done = [&](std::vector<TerraformSDKMethodTarget> r) {
    r.push_back(TerraformSDKMethodTarget{t, nullptr, o, false});
    return r;
  };
  for (FieldDef* f : t->FieldList()) {
    if (!f || !f->Type) continue;
    // The flag passed down describes the step to the child: fields take it from Optional or
    // Nullable, items count as required, and union members as optional, since a value holds only
    // one of them.
    auto r = FindTargets(f->Type, f->Optional || f->Nullable, entity, seen);
    if (!r.empty()) return done(std::move(r));
  }
  if (t->ItemType) {
    auto r = FindTargets(t->ItemType, false, entity, seen);
    if (!r.empty()) return done(std::move(r));
  }
  for (TypeDef* a : t->Members()) {
    auto r = FindTargets(a, true, entity, seen);
    if (!r.empty()) return done(std::move(r));
  }
  return {};
}
}  // namespace

// The optional argument describes this type itself, and it ends up on the last entry of a chain
// that was found.
std::vector<TerraformSDKMethodTarget> TypeDef::FindEntitySDKMethodTargets(std::string_view entity, bool optional) {
  std::unordered_set<const TypeDef*> seen;
  return FindTargets(this, optional, entity, seen);
}
}  // namespace generator::ast
