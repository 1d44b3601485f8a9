/*
 * Keeps one `TypeDef` per registration ID, so equal definitions met in different places end up as
 * one object and differing ones get numbered IDs. `RegisterType` passes through what cannot be
 * registered, parks truncated definitions as placeholders and hands full ones to `registerFull`;
 * callers must continue with the returned pointer, which may not be the one they passed. `Types`
 * holds the registered types, `duplicateTypes` the variants under a base ID, and `mutableTypes`
 * those that may still become error types in place. IDs depend on the context stack, so a
 * registered type has to be unregistered before its stack is changed. `CloseTypes` ends that
 * mutable phase and checks the types a response uses.
 */
#include "generator/internal/register/register.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/env/env.h"
#include "generator/pkg/logging/logging.h"
#include "support/format.h"
#include "support/text/strings.h"

namespace generator::register_ {

namespace {

namespace dt = ast::datatypes;
namespace ct = ast::contexttypes;

const char* const kInputSuffix = "_Input";
const char* const kOutputSuffix = "_Output";

// The registration ID; a definition without a context stack is an internal fault of the
// caller, raised like a conflict.
std::string ID(ast::TypeDef* def, const std::vector<ast::RegistrationIDOption>& options = {}) {
  auto id = def->GetRegistrationID(options);
  if (!id) throw id.error();
  return *id;
}

// The suffix keeps the input and output placeholders of one ID apart: an ID `Pet` gives
// `Pet_Input` or `Pet_Output`.
std::string PlaceholderKey(std::string id, bool input) { return id + (input ? kInputSuffix : kOutputSuffix); }

bool InErrorResponseContext(const ast::TypeDef* def) {
  return def->ContextStack && ast::HasFrameOfType(*def->ContextStack, ct::ResponseError.str());
}

// Points into the definition's own stack, so writing through it changes the type's context. Null
// when there is no stack or no such frame.
ast::ContextFrame* LastErrorFrame(ast::TypeDef* def) {
  return def->ContextStack ? ast::FindLastFrameOfType(*def->ContextStack, ct::ResponseError.str()) : nullptr;
}

// Adds to each field of `into` the annotations of the same field position of `from` whose kind
// it lacks.
void MergeAnnotations(ast::TypeDef* into, const ast::TypeDef* from) {
  const ast::Fields& target = into->FieldList();
  const ast::Fields& source = from->FieldList();
  // Fields are paired by position, which is meaningful because the caller merges only definitions
  // that compared equal. The shorter list sets the bound.
  for (std::size_t i = 0; i < source.size() && i < target.size(); ++i) {
    ast::FieldDef* tf = target[i];
    const ast::FieldDef* sf = source[i];
    if (tf == nullptr || sf == nullptr || !sf->Annotations) continue;
    for (const auto& a : *sf->Annotations) {
      bool present = false;
      if (tf->Annotations)
        for (const auto& b : *tf->Annotations)
          if (ast::IsSameType(b, a)) {
            present = true;
            break;
          }
      // Also covers a definition merged with itself: each annotation is already present, so
      // nothing is appended to the list being walked.
      if (present) continue;
      if (!tf->Annotations) tf->Annotations = std::make_shared<ast::Annotations>();
      tf->Annotations->push_back(a);
    }
  }
}

// The merged definition is dropped in favour of the registered one, and this keeps a record of the
// context in which it was met.
void AppendDeduplicated(ast::TypeDef* into, const ast::TypeDef* from) {
  into->DeduplicatedContextStacks.push_back(from->ContextStack);
}

// Returns trimmed, unique pieces in text order. "500, 404,,404" gives 404 and 500.
std::set<std::string> SplitIdentifiers(std::string_view text) {
  std::set<std::string> out;
  for (const std::string& piece : support::text::Split(text, ",")) {
    std::string trimmed(support::text::TrimSpace(piece));
    if (!trimmed.empty()) out.insert(std::move(trimmed));
  }
  return out;
}

// An error body shared by several error responses keeps all their identifiers in one frame.
void SupplementErrorContextFrame(ast::TypeDef* existing, ast::TypeDef* incoming) {
  ast::ContextFrame* a = LastErrorFrame(existing);
  ast::ContextFrame* b = LastErrorFrame(incoming);
  // Both sides need an error frame; otherwise the existing identifiers stay as they are.
  if (a == nullptr || b == nullptr) return;
  std::set<std::string> all = SplitIdentifiers(a->Identifier);
  // The set removes repeats and fixes the order, so the result does not depend on which response
  // came first. "500,404" joined with "4XX" becomes "404,4XX,500".
  all.merge(SplitIdentifiers(b->Identifier));
  std::string joined;
  for (const std::string& piece : all) {
    if (!joined.empty()) joined += ',';
    joined += piece;
  }
  a->Identifier = std::move(joined);
}

// Decides what `registerFull` does with a second definition: `None` merges it, `Shape` registers
// it as a numbered variant, `Scope` is accepted only between Shared and Errors, and `Other`
// throws.
enum class Difference { None, Shape, Scope, Other };

Difference Classify(const support::Error& err) {
  if (!err) return Difference::None;
  // The shape kinds are tested before scope, so an error that matches both counts as a shape
  // difference.
  for (const support::ConstantError* kind : {&ast::ErrFieldMismatch, &ast::ErrUnionDiscriminatorMismatch,
                                             &ast::ErrUnionTypeMismatch, &ast::ErrEnumMismatch, &ast::ErrTypeMismatch})
    if (support::Is(err, *kind)) return Difference::Shape;
  if (support::Is(err, ast::ErrScopeMismatch)) return Difference::Scope;
  return Difference::Other;
}

bool SharedAndErrors(const ast::Scope& a, const ast::Scope& b) {
  return (a == ast::scopes::Shared && b == ast::scopes::Errors) || (a == ast::scopes::Errors && b == ast::scopes::Shared);
}

void AppendToList(ast::TypeDefsMap& map, const std::string& key, ast::TypeDef* def) {
  auto [list, found] = map.Get(key);
  (void)found;
  // The list is changed locally and has to be set again for the map to see the addition.
  list.push_back(def);
  map.Set(key, std::move(list));
}

}  // namespace

// Types of other kinds are handed back by `RegisterType` untouched and never enter the maps. Null
// counts as not registrable.
bool IsRegistrable(const ast::TypeDef* def) {
  if (def == nullptr) return false;
  const ast::DataType& t = def->Type;
  return t == dt::Class || t == dt::EnumT || t == dt::Error || t == dt::Union;
}

// A null arena is replaced by a new one, so the cloning methods have somewhere to allocate.
Register::Register(std::shared_ptr<ast::Arena> arena)
    : Arena(arena ? std::move(arena) : std::make_shared<ast::Arena>()) {
  Types.Init();
  mutableTypes.Init();
  duplicateTypes.Init();
  truncatedTypes.Init();
}

std::shared_ptr<Register> New(std::shared_ptr<ast::Arena> arena) { return std::make_shared<Register>(std::move(arena)); }

ast::TypeDef* Register::RegisterType(const support::Context& ctx, ast::TypeDef* def, bool input) {
  if (def == nullptr) return nullptr;
  if (!IsRegistrable(def)) return def;
  def->FreezeOriginalName();

  // The first truncated definition under a key becomes the placeholder and later ones are swapped
  // for it. Their users then share one object, which the full definition can fill in later.
  if (def->Truncated) {
    const std::string key = PlaceholderKey(ID(def), input);
    if (auto [placeholder, found] = truncatedTypes.Get(key); found && placeholder != nullptr) {
      if (def->UsedInUnion) placeholder->UsedInUnion = true;
      return placeholder;
    }
    truncatedTypes.Set(key, def);
    return def;
  }

  // The input/output frame is skipped because the key's suffix already carries that distinction.
  const std::string key = PlaceholderKey(ID(def, {ast::WithSkipInputOutputFrame()}), input);
  if (auto [placeholder, found] = truncatedTypes.Get(key); found && placeholder != nullptr) {
    if (placeholder != def) {
      // The full definition is copied into the placeholder object, since earlier callers hold its
      // pointer. The copy would overwrite `UsedInUnion`, so the combined flag is saved first and
      // restored afterwards.
      const bool usedInUnion = placeholder->UsedInUnion || def->UsedInUnion;
      *placeholder = *def;
      placeholder->UsedInUnion = usedInUnion;
    }
    AppendDeduplicated(placeholder, def);
    // Must come before the recursive call, which would otherwise find the same placeholder again
    // and never end.
    truncatedTypes.Delete(key);
    return RegisterType(ctx, placeholder, input);
  }
  return registerFull(ctx, def, input);
}

ast::TypeDef* Register::registerFull(const support::Context& ctx, ast::TypeDef* def, bool input) {
  (void)input;
  const bool inErrorResponse = InErrorResponseContext(def);
  const std::string id = ID(def);
  auto [existing, found] = Types.Get(id);
  if (!found || existing == nullptr) {
    def->Registered = true;
    Types.Set(id, def);
    // Only a type first met inside an error response starts out mutable.
    if (inErrorResponse) AppendToList(mutableTypes, id, def);
    // The first definition is listed too, so the list under the base ID holds the original as well
    // as its variants.
    AppendToList(duplicateTypes, id, def);
    return def;
  }

  // Used outside an error response, the registered type may no longer become an error type,
  // whatever the comparison finds.
  if (!inErrorResponse) mutableTypes.Delete(id);

  const support::Error err = existing->IsEqual(def);
  switch (Classify(err)) {
    case Difference::None:
      MergeAnnotations(existing, def);
      if (def->UsedInUnion) existing->UsedInUnion = true;
      AppendDeduplicated(existing, def);
      return existing;
    case Difference::Shape: {
      auto [duplicates, listed] = duplicateTypes.Get(id);
      (void)listed;
      // Earlier variants are tried before a new one is made. A third definition equal to the
      // second reuses it instead of getting number 3.
      for (ast::TypeDef* h : duplicates) {
        if (h != nullptr && !h->IsEqual(def)) {
          SupplementErrorContextFrame(h, def);
          return h;
        }
      }
      if (env::IsDebug()) {
        const std::string existingID = ID(existing);
        if (existingID != id)
          logging::From(ctx)->Error(support::Sprintf("Found duplicate type for %q - %q: %v", id, existingID, err));
        else
          logging::From(ctx)->Error(support::Sprintf("Found duplicate type for %q: %v", id, err));
      }
      // With one variant listed the new frame gets identifier "2", with two listed it gets "3".
      const std::size_t n = duplicates.size();
      AppendToList(duplicateTypes, id, def);
      if (!def->ContextStack) def->ContextStack = std::make_shared<ast::ContextStack>();
      def->ContextStack->push_back(ast::ContextFrame{.Type = ct::RegisterDuplicate,
                                                     .Identifier = std::to_string(n + 1),
                                                     .IdentifierForNaming = std::string(),
                                                     .Used = false,
                                                     .MustUse = false});
      def->Registered = true;
      // The pushed frame changes the ID, so it is computed again. The type is stored under the new
      // ID, while the duplicates list stays under the base ID.
      const std::string id2 = ID(def);
      if (inErrorResponse) AppendToList(mutableTypes, id2, def);
      Types.Set(id2, def);
      return def;
    }
    case Difference::Scope:
      // The registered type is returned as it is, without merging annotations. Any other pair of
      // scopes falls through to the throw.
      if (SharedAndErrors(def->Scope, existing->Scope)) return existing;
      break;
    case Difference::Other:
      break;
  }
  // A conflict leaves as an exception, not as a null result.
  throw support::Errorf("type %s already registered with different definition %s: %w", id, ID(existing), err);
}

bool Register::IsTypeRegistered(ast::TypeDef* def) {
  if (def == nullptr || !IsRegistrable(def)) return false;
  auto id = def->GetRegistrationID();
  if (!id) return false;
  auto [registered, found] = Types.Get(*id);
  // Compares pointers: an equal definition that was merged into another object does not count as
  // registered.
  return found && registered == def;
}

ast::TypeDefs Register::AllTypes() const {
  ast::TypeDefs out;
  out.reserve(static_cast<std::size_t>(Types.Len()));
  Types.Values()([&](ast::TypeDef* const& t) {
    out.push_back(t);
    return true;
  });
  return out;
}

// Works from the definition's current ID, so call it before changing the context stack.
void Register::UnregisterType(ast::TypeDef* def) {
  if (!IsRegistrable(def)) return;
  const std::string id = ID(def);
  Types.Delete(id);
  // Variants are listed under the ID without the duplicate frame, but entries are dropped by full
  // ID. Removing variant 2 therefore leaves the first definition and variant 3 listed.
  const std::string base = ID(def, {ast::WithSkipDuplicateFrame()});
  auto [list, found] = duplicateTypes.Get(base);
  (void)found;
  ast::TypeDefs kept;
  for (ast::TypeDef* t : list)
    if (t == nullptr || ID(t) != id) kept.push_back(t);
  duplicateTypes.Set(base, std::move(kept));
  mutableTypes.Delete(id);
}

ast::TypeDef* Register::UnregisterOrCloneTypeInPreparationForCreatingErrorType(const support::Context&,
                                                                               ast::TypeDef* def) {
  if (def == nullptr) return nullptr;
  // A mutable type is taken out and reused as the same object. Otherwise a copy is returned and
  // the original stays registered, so other users keep an unchanged type. In both cases the result
  // is not registered yet.
  if (IsMutable(def)) {
    UnregisterType(def);
    return def;
  }
  return Arena->New<ast::TypeDef>(*def);
}

ast::TypeDef* Register::UpdateRegisteredTypeToErrorsScopeLegacy(const support::Context& ctx, ast::TypeDef* def,
                                                                bool asErrorClass) {
  if (def == nullptr) return nullptr;
  const std::string id = ID(def);
  // A type already in the Errors scope and registered needs no conversion, so repeated calls
  // return the same object.
  if (auto [registered, found] = Types.Get(id); found && def->Scope == ast::scopes::Errors) return registered;
  const bool isMutable = mutableTypes.Has(id);
  ast::TypeDef* target = def;
  // A component that is also used outside error responses must not turn into an error class for
  // its other users, so a copy is converted instead.
  if (asErrorClass && def->IsComponent && !isMutable) {
    target = Arena->New<ast::TypeDef>(*def);
  } else {
    UnregisterType(def);
  }
  // A new stack is built rather than edited in place, since a clone may share its stack with the
  // original. Duplicate frames are left out: their number belongs to the old registration, and
  // `RegisterType` assigns a new one if needed.
  auto stack = std::make_shared<ast::ContextStack>();
  if (target->ContextStack)
    for (const ast::ContextFrame& f : *target->ContextStack)
      if (f.Type != ct::RegisterDuplicate) stack->push_back(f);
  target->ContextStack = std::move(stack);
  target->Scope = ast::scopes::Errors;
  if (asErrorClass) target->Type = dt::Error;
  return RegisterType(ctx, target, false);
}

void Register::RegisterTypeUsedInWeakUnion(ast::TypeDef* def) {
  if (!IsRegistrable(def)) return;
  // Keyed by ID, so a later definition with the same ID replaces the earlier one.
  TypesUsedInWeakUnion[ID(def)] = def;
}

// After this, preparing the type for an error type yields a copy instead of the registered object.
void Register::CloseType(ast::TypeDef* def) {
  if (def == nullptr) return;
  mutableTypes.Delete(ID(def));
}

support::Error Register::CloseTypes(const ast::Response* response) {
  // Happens before the null check, so a null response still closes the types.
  mutableTypes = ast::TypeDefsMap();
  mutableTypes.Init();
  if (response == nullptr) return {};
  auto isClassOrError = [](const ast::TypeDef* t) { return t->Type == dt::Class || t->Type == dt::Error; };
  for (const ast::SubResponse& sub : response->Responses) {
    for (const ast::ResponseBodyContent& content : sub.Content) {
      if (content.Content == nullptr || content.Content->Type == nullptr) continue;
      ast::TypeDef* t = content.Content->Type;
      // The body type is checked before the walk, so a missing one is reported as "unhandled" and
      // a missing nested one as "unknown".
      if (isClassOrError(t)) {
        const std::string id = ID(t);
        if (!Types.Has(id)) return support::Errorf("unhandled type %s", id);
      }
      // The visitor can only stop the walk by returning false, so the error is carried out through
      // this variable. Enums and unions are not checked themselves.
      support::Error unknown;
      t->Walk([&](ast::TypeDefWalkState&, ast::TypeDef* visited) {
        if (visited == nullptr || !isClassOrError(visited)) return true;
        const std::string id = ID(visited);
        if (Types.Has(id)) return true;
        unknown = support::Errorf("unknown type %s", id);
        return false;
      });
      if (unknown) return unknown;
    }
  }
  return {};
}

bool Register::IsMutable(ast::TypeDef* def) {
  // A definition without a context stack has no ID and `ID` would throw, so it is answered here as
  // not mutable.
  if (def == nullptr || !def->ContextStack) return false;
  return mutableTypes.Has(ID(def));
}

// Expects the ID without a duplicate frame. The result includes the first definition, so a single
// entry means there are no variants.
ast::TypeDefs Register::DuplicatesOf(const std::string& baseID) const {
  auto [list, found] = duplicateTypes.Get(baseID);
  (void)found;
  return list;
}

// The key must include the `_Input` or `_Output` suffix; a bare registration ID does not match.
bool Register::HasPlaceholder(const std::string& key) const { return truncatedTypes.Has(key); }

}  // namespace generator::register_
