// The pairwise conflict rules: which of two colliding types keeps its name (without
// nameResolutionFeb2025), and how the other is renamed from its own context.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/env/env.h"
#include "generator/internal/naming/resolver.h"
#include "generator/internal/naming/internal.h"
#include "generator/internal/utils/utils.h"
#include "generator/pkg/logging/logging.h"
#include "support/format.h"
#include "support/text/strings.h"

namespace generator::naming {

namespace ct = ast::contexttypes;

namespace {

using internal::AsciiLower;
using internal::Join;
using internal::Stop;

// A type without a context stack reads as one with no frames, so the callers below can count and
// loop without a null test. The empty stack is static because a reference to it is returned.
const ast::ContextStack& FramesOf(const ast::TypeDef* t) {
  static const ast::ContextStack kNone;
  return t->ContextStack ? *t->ContextStack : kNone;
}

std::size_t CountFrames(const ast::TypeDef* t, std::string_view type) {
  const auto& frames = FramesOf(t);
  return static_cast<std::size_t>(
      std::count_if(frames.begin(), frames.end(), [&](const ast::ContextFrame& f) { return f.Type.str() == type; }));
}
bool HasFrame(const ast::TypeDef* t, std::string_view type) { return CountFrames(t, type) > 0; }

// Searches from the end and returns a pointer into the type's own stack, so a caller can set
// `Used` on the frame it takes. Null means no stack or no such frame.
ast::ContextFrame* LastFrameOf(ast::TypeDef* t, std::string_view type) {
  if (!t->ContextStack) return nullptr;
  for (auto it = t->ContextStack->rbegin(); it != t->ContextStack->rend(); ++it)
    if (it->Type.str() == type) return &*it;
  return nullptr;
}
// Unlike `LastFrameOf`, this takes the frame nearest the start of the stack and is read-only.
const ast::ContextFrame* FirstFrameOf(const ast::TypeDef* t, std::string_view type) {
  for (const ast::ContextFrame& f : FramesOf(t))
    if (f.Type.str() == type) return &f;
  return nullptr;
}

std::size_t UsedCount(const ast::TypeDef* t) {
  const auto& frames = FramesOf(t);
  return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.Used; }));
}

bool IsMainSDK(const ast::TypeDef* t) { return t->Scope == ast::scopes::SDK && !HasFrame(t, "mainSDK"); }
bool IsSharedComponent(const ast::TypeDef* t) {
  return t->IsComponent && (t->Scope == ast::scopes::Shared || t->Scope == ast::scopes::Errors);
}
// The stack must hold exactly this one frame. A type with further frames doesn't count here, even
// when one of them is "requestResponse".
bool IsRequestResponse(const ast::TypeDef* t) {
  const auto& frames = FramesOf(t);
  return frames.size() == 1 && frames[0].Type.str() == "requestResponse";
}

// True when `a` loses: the larger context, then the larger used count; `b` on a tie.
bool LargerContextLoses(const ast::TypeDef* a, const ast::TypeDef* b) {
  const std::size_t sa = FramesOf(a).size(), sb = FramesOf(b).size();
  if (sa != sb) return sa > sb;
  const std::size_t ua = UsedCount(a), ub = UsedCount(b);
  if (ua != ub) return ua > ub;
  return false;
}

// Setting `Used` matters as much as the new name: the rename steps skip used frames, so the next
// collision of the same type moves on to another source instead of repeating this prefix.
void Prefix(ast::TypeDef* t, ast::ContextFrame& frame) {
  t->Name = frame.Identifier + "_" + t->Name;
  frame.Used = true;
}
void Suffix(ast::TypeDef* t, ast::ContextFrame& frame) {
  t->Name = t->Name + "_" + frame.Identifier;
  frame.Used = true;
}

// The frame's name and "_" in front of the last occurrence of the original name.
void InsertFrame(ast::TypeDef* t, ast::ContextFrame& frame) {
  // Searching from the right puts a new frame directly before the original name, behind frames
  // inserted earlier: "Pet" with "a" and then "b" becomes "a_Pet", then "a_b_Pet". An empty
  // original name is excluded first because `rfind` would match it at the end. Without a match the
  // frame goes to the front.
  const std::size_t at = t->OriginalName.empty() ? std::string::npos : t->Name.rfind(t->OriginalName);
  const std::size_t pos = at == std::string::npos ? 0 : at;
  t->Name.insert(pos, frame.Identifier + "_");
  frame.Used = true;
}

// "requestBodies" needs its own case, since cutting the "s" would leave "requestBodie". "schemas"
// becomes "schema", and a text without a final "s" stays as it is.
std::string Singular(const std::string& refType) {
  if (refType == "requestBodies") return "requestBody";
  if (!refType.empty() && refType.back() == 's') return refType.substr(0, refType.size() - 1);
  return refType;
}

}  // namespace

// More than a test of the type's kind: `a` must be an enum and the normalized name of `b` must
// equal one of its cached member names. The order of the arguments therefore matters.
bool Resolver::isEnum(const ast::TypeDef* a, const ast::TypeDef* b) const {
  if (!enumNamer_ || a->Type != ast::datatypes::EnumT || !a->CachedEnumNames) return false;
  const std::string other = normalizeClassName(b->Name);
  const auto& names = *a->CachedEnumNames;
  return std::find(names.begin(), names.end(), other) != names.end();
}

// Returns -1 when `a` has the stronger claim to the name, 1 when `b` has, and 0 when the sections
// are equal or neither is listed. A missing frame counts as an empty section.
int Resolver::compareReferenceTypes(const ast::TypeDef* a, const ast::TypeDef* b) {
  const ast::ContextFrame* fa = FirstFrameOf(a, "refType");
  const ast::ContextFrame* fb = FirstFrameOf(b, "refType");
  const std::string ia = fa ? fa->Identifier : "", ib = fb ? fb->Identifier : "";
  if (ia == ib) return 0;
  // The order of this list is the ranking. With "responses" for `a` and "schemas" for `b`, the
  // first word already matches `b` and gives 1. A listed section beats an unlisted one.
  for (const char* word : {"schemas", "parameters", "requestBodies", "responses", "headers"}) {
    if (ia == word) return -1;
    if (ib == word) return 1;
  }
  return 0;
}

// Fewer operation tags win (-1 for `a`). On equal counts the type whose shortest tag has fewer
// dot-separated pieces wins: "pets" has one piece, "pets.admin" two.
int Resolver::compareOperationTags(const ast::TypeDef* a, const ast::TypeDef* b) {
  auto tags = [](const ast::TypeDef* t) {
    std::vector<std::string> out;
    for (const ast::ContextFrame& f : FramesOf(t))
      if (f.Type.str() == "operationTag") out.push_back(f.Identifier);
    return out;
  };
  const auto ta = tags(a), tb = tags(b);
  if (ta.size() != tb.size()) return ta.size() < tb.size() ? -1 : 1;
  auto fewestPieces = [](const std::vector<std::string>& list) {
    // With no tags this start value is returned unchanged. Counts are equal by then, so both sides
    // are without tags and the result is a tie.
    std::size_t best = static_cast<std::size_t>(INT_MAX);
    for (const std::string& tag : list)
      best = std::min(best, static_cast<std::size_t>(std::count(tag.begin(), tag.end(), '.')) + 1);
    return best;
  };
  const std::size_t pa = fewestPieces(ta), pb = fewestPieces(tb);
  if (pa == pb) return 0;
  return pa < pb ? -1 : 1;
}

// Returns whether `p` was the one renamed. Each compare function reports whether its first
// argument lost, so calls with the pair swapped are negated. The tests run from the strongest kind
// to the weakest, and a later one relies on the earlier ones having failed for both types.
bool Resolver::renameConflictingTypesDec2023(const support::Context& ctx, ast::TypeDef* p, ast::TypeDef* q,
                                             bool secondPass) {
  if (secondPass && isEnum(p, q)) return compareEnums(ctx, p, q);
  if (secondPass && isEnum(q, p)) return !compareEnums(ctx, q, p);
  if (IsMainSDK(p)) return compareMainSDKs(ctx, p, q);
  if (IsMainSDK(q)) return !compareMainSDKs(ctx, q, p);
  if (IsSharedComponent(p)) return compareSharedComponent(ctx, p, q);
  if (IsSharedComponent(q)) return !compareSharedComponent(ctx, q, p);
  if (p->Scope == ast::scopes::SDK) return compareSubSDK(ctx, p, q);
  if (q->Scope == ast::scopes::SDK) return !compareSubSDK(ctx, q, p);
  if (p->Scope == ast::scopes::Shared) return compareSharedModel(ctx, p, q);
  if (q->Scope == ast::scopes::Shared) return !compareSharedModel(ctx, q, p);
  if (IsRequestResponse(p)) return compareRequestOrResponseType(ctx, p, q);
  if (IsRequestResponse(q)) return !compareRequestOrResponseType(ctx, q, p);
  // Neither type has the SDK or Shared scope here, and neither is a lone request or response type.
  return compareOperationsModels(ctx, p, q);
}

// Renames the loser at once, then tells the caller whether that was `a`. `a` must be the caller's
// own first argument, or the negations in `renameConflictingTypesDec2023` would report the wrong
// type.
bool Resolver::lose(const support::Context& ctx, ast::TypeDef* loser, ast::TypeDef* winner, ast::TypeDef* a) {
  namespaceName(ctx, loser, winner);
  return loser == a;
}

bool Resolver::compareEnums(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b) {
  return isEnum(a, b) ? lose(ctx, b, a, a) : lose(ctx, a, b, a);
}

bool Resolver::compareMainSDKs(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b) {
  if (IsMainSDK(b)) Stop(support::New("shouldn't be possible"));
  return lose(ctx, b, a, a);
}

// A type that isn't a shared component loses to one that is. Between two, Errors yields to Shared,
// then the section ranking decides, and context size comes last.
bool Resolver::compareSharedComponent(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b) {
  if (!IsSharedComponent(b)) return lose(ctx, b, a, a);
  if (a->Scope == ast::scopes::Errors && b->Scope == ast::scopes::Shared) return lose(ctx, a, b, a);
  if (a->Scope == ast::scopes::Shared && b->Scope == ast::scopes::Errors) return lose(ctx, b, a, a);
  const int ref = compareReferenceTypes(a, b);
  if (ref == -1) return lose(ctx, b, a, a);
  if (ref == 1) return lose(ctx, a, b, a);
  return LargerContextLoses(a, b) ? lose(ctx, a, b, a) : lose(ctx, b, a, a);
}

// Between two SDK types the one with more "group" frames is renamed, and `b` on a tie. Against
// another scope the SDK type keeps its name.
bool Resolver::compareSubSDK(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b) {
  if (b->Scope == ast::scopes::SDK && CountFrames(a, "group") > CountFrames(b, "group")) return lose(ctx, a, b, a);
  return lose(ctx, b, a, a);
}

bool Resolver::compareSharedModel(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b) {
  if (b->Scope == ast::scopes::Shared && LargerContextLoses(a, b)) return lose(ctx, a, b, a);
  return lose(ctx, b, a, a);
}

// `a` gives way only when the tag comparison puts it clearly behind. A tie renames `b`.
bool Resolver::compareRequestOrResponseType(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b) {
  if (IsRequestResponse(b) && compareOperationTags(a, b) == 1) return lose(ctx, a, b, a);
  return lose(ctx, b, a, a);
}

// A "requestBody" frame outranks a "parameter" frame, which outranks context size. `a` is asked
// first, so when both hold the same kind of frame `b` is renamed.
bool Resolver::compareOperationsModels(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b) {
  if (HasFrame(a, "requestBody")) return lose(ctx, b, a, a);
  if (HasFrame(b, "requestBody")) return lose(ctx, a, b, a);
  if (HasFrame(a, "parameter")) return lose(ctx, b, a, a);
  if (HasFrame(b, "parameter")) return lose(ctx, a, b, a);
  return LargerContextLoses(a, b) ? lose(ctx, a, b, a) : lose(ctx, b, a, a);
}

void Resolver::namespaceName(const support::Context& ctx, ast::TypeDef* t, const ast::TypeDef* other) {
  // Recorded only once, before the first change, because `InsertFrame` looks for this text inside
  // names that already carry prefixes.
  if (t->OriginalName.empty()) t->OriginalName = t->Name;
  if (IsMainSDK(t)) Stop(support::New("shouldn't be possible"));
  // Must come before the plain Shared branch, as a shared component can have that scope too.
  if (IsSharedComponent(t)) {
    renameSharedComponent(ctx, t, other);
  } else if (t->Scope == ast::scopes::SDK) {
    renameSDK(ctx, t, other);
  } else if (t->Scope == ast::scopes::Shared) {
    renameSharedModel(ctx, t, other);
  } else if (IsRequestResponse(t)) {
    incrementName(ctx, t);
  } else {
    renameOperationModel(ctx, t, other);
  }
  // The namer builds member names from the type's name, so the rename has made the cached list
  // stale, and `isEnum` would go on matching against the old names. The list must be rebuilt after
  // the rename, not before.
  if (t->Type == ast::datatypes::EnumT && t->CachedEnumNames && !t->CachedEnumNames->empty() && enumNamer_)
    t->CachedEnumNames = std::make_shared<std::vector<std::string>>(enumNamer_->EnumNames(t));
}

// Takes one step per call. A Shared "Pet" that meets the main SDK becomes "Pet_model". Once the
// suffix is there, a further collision goes on to the input/output frame, then the section frame,
// and finally the counter.
void Resolver::renameSharedComponent(const support::Context& ctx, ast::TypeDef* t, const ast::TypeDef* other) {
  bool errorStep = false;
  if (IsMainSDK(other)) {
    if (t->Scope == ast::scopes::Shared && !normalizeClassName(t->Name).ends_with("model")) {
      t->Name += "_model";
      return;
    }
    errorStep = t->Scope == ast::scopes::Errors;
  } else {
    errorStep = t->Scope == ast::scopes::Errors && other->Scope == ast::scopes::Shared;
  }
  if (errorStep && !normalizeClassName(t->Name).ends_with("error")) {
    t->Name += "_error";
    return;
  }
  if (renameWithInputOutput(t)) return;
  ast::ContextFrame* mine = LastFrameOf(t, "refType");
  // The cast only satisfies `LastFrameOf`'s signature; the other type's frame is read, not marked.
  const ast::ContextFrame* theirs = LastFrameOf(const_cast<ast::TypeDef*>(other), "refType");
  // Without a section frame of its own the type can only be counted up; the other's missing
  // frame counts as a different section.
  if (mine == nullptr || mine->Used || (theirs != nullptr && theirs->Identifier == mine->Identifier)) {
    incrementName(ctx, t);
    return;
  }
  // "schemas" and "Pet" give "schema_Pet". With the frame then marked, the next collision counts
  // up.
  t->Name = Singular(mine->Identifier) + "_" + t->Name;
  mine->Used = true;
}

void Resolver::renameSDK(const support::Context& ctx, ast::TypeDef* t, const ast::TypeDef* other) {
  if ((IsMainSDK(other) || IsSharedComponent(other)) && !AsciiLower(t->Name).ends_with("sdk")) {
    t->Name += "_SDK";
    return;
  }
  renameWithContextStack(ctx, t);
}

void Resolver::renameSharedModel(const support::Context& ctx, ast::TypeDef* t, const ast::TypeDef* other) {
  if (other->Scope == ast::scopes::SDK && !normalizeClassName(t->Name).ends_with("model")) {
    t->Name += "_model";
    return;
  }
  if (fixes_.NameResolutionDec2023 && HasFrame(t, "oneOf")) {
    // No null test is needed, since `HasFrame` has just found such a frame.
    ast::ContextFrame* f = LastFrameOf(t, "oneOf");
    if (!f->Used) {
      Prefix(t, *f);
      return;
    }
  }
  ast::ContextFrame* refName = LastFrameOf(t, "refName");
  if (refName != nullptr && !refName->Used) {
    Prefix(t, *refName);
    return;
  }
  renameWithContextStack(ctx, t);
}

// Tries the parameter, then (with the Dec2023 fix) `oneOf`, then the operation, one per call.
// "Filter" with parameter "status" and operation "listPets" becomes "status_Filter" and, on a
// second collision, "listPets_status_Filter".
void Resolver::renameOperationModel(const support::Context& ctx, ast::TypeDef* t, const ast::TypeDef*) {
  if (HasFrame(t, "parameter")) {
    ast::ContextFrame* f = LastFrameOf(t, "parameter");
    if (!f->Used) {
      Prefix(t, *f);
      return;
    }
  }
  if (fixes_.NameResolutionDec2023 && HasFrame(t, "oneOf")) {
    ast::ContextFrame* f = LastFrameOf(t, "oneOf");
    if (!f->Used) {
      Prefix(t, *f);
      return;
    }
  }
  ast::ContextFrame* op = LastFrameOf(t, "operation");
  if (op != nullptr && !op->Used) {
    Prefix(t, *op);
    return;
  }
  renameWithContextStack(ctx, t);
}

// False means that nothing changed, and the caller must find another way to rename.
bool Resolver::renameWithInputOutput(ast::TypeDef* t) {
  ast::ContextFrame* f = LastFrameOf(t, "inputOutput");
  if (f == nullptr || f->Used) return false;
  Suffix(t, *f);
  return true;
}

// Uses up one frame per call, from the start of the stack, so repeated collisions lengthen the
// name step by step. When no usable frame is left, the counter takes over.
void Resolver::renameWithContextStack(const support::Context& ctx, ast::TypeDef* t) {
  if (renameWithInputOutput(t)) return;
  if (t->ContextStack) {
    for (ast::ContextFrame& f : *t->ContextStack) {
      if (f.Used || f.Type == ct::RegisterDuplicate) continue;
      if (fixes_.NameResolutionDec2023 && f.Type == ct::RefType) continue;
      InsertFrame(t, f);
      return;
    }
  }
  incrementName(ctx, t);
}

void Resolver::renameWithMustFrames(ast::TypeDef* t) const {
  if (fixes_.NameResolutionFeb2025 || !t->ContextStack) return;
  // Runs backwards, and the result depends on `OriginalName`. For frames x, y and the name "Pet",
  // a recorded original name gives "y_x_Pet", while an empty one sends each insertion to the front
  // and gives "x_y_Pet".
  for (auto it = t->ContextStack->rbegin(); it != t->ContextStack->rend(); ++it)
    if (it->MustUse) InsertFrame(t, *it);
}

// The last resort, which needs no frame and so works for a type with an empty or used-up context.
void Resolver::incrementName(const support::Context& ctx, ast::TypeDef* t) {
  if (env::IsDebug()) logging::From(ctx)->Debug(support::Sprintf("Incrementing name for %q", t->Name));
  t->Name = utils::IncrementName(t->Name);
}

}  // namespace generator::naming
