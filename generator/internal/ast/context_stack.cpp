/*
 * Implements the edits and lookups on context stacks and fills the scopes of a usage context.
 * Frames are pushed at the back, so searches for the innermost frame run backwards, while `IsUsed`
 * reads from the front. The specific push functions work out an identifier and, for some kinds, a
 * separate naming text, then go through `Append` or `AppendWithHumanized`. Nothing here locks, and
 * the editing functions change the caller's stack in place.
 */
#include "generator/internal/ast/context_stack.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/naming.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/walk.h"

namespace generator::ast {
namespace ct = contexttypes;

std::shared_ptr<ContextStack> Clone(const std::shared_ptr<ContextStack>& stack) {
  return stack ? std::make_shared<ContextStack>(*stack) : nullptr;
}

// Copies the stacks themselves and not only the pointers, so editing a frame in the result leaves
// the source alone. Null entries stay null at the same index.
ContextStacks Clone(const ContextStacks& stacks) {
  ContextStacks out;
  out.reserve(stacks.size());
  for (const auto& s : stacks) out.push_back(Clone(s));
  return out;
}

// An unset `ContextStack` matcher is not a failure: the result is then a default-constructed
// error.
support::Error MatchContextStack(ContextStack* stack, const Matchers& m) {
  return m.ContextStack ? m.ContextStack(stack) : support::Error();
}

// Searches from the innermost frame outwards. The pointer refers into the stack, so use it before
// the next push, pop or `Filter`.
ContextFrame* FindLastFrameOfType(ContextStack& stack, std::string_view type) {
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (it->Type == ContextType(std::string(type))) return &*it;
  return nullptr;
}

ContextFrame* LastFrame(ContextStack& stack) { return stack.empty() ? nullptr : &stack.back(); }

bool HasFrameOfType(const ContextStack& stack, std::string_view type) {
  return std::any_of(stack.begin(), stack.end(), [&](const ContextFrame& f) { return f.Type.str() == type; });
}

std::string String(const ContextStack& stack) {
  std::string out;
  for (const ContextFrame& f : stack) {
    // Testing `out` is enough to detect the first frame, since every frame adds at least its
    // colon, even with an empty type and identifier.
    if (!out.empty()) out += ' ';
    out += f.Type.str();
    out += ':';
    out += f.Identifier;
  }
  return out;
}

ContextStack GetGroups(const ContextStack& stack) {
  ContextStack out;
  for (const ContextFrame& f : stack)
    if (f.Type == ct::Group) out.push_back(f);
  return out;
}

// Looks from the outermost frame, the opposite end from `FindLastFrameOfType`. With group:a and
// group:b where only b is marked, the answer is false.
bool IsUsed(const ContextStack& stack, std::string_view type) {
  for (const ContextFrame& f : stack)
    if (f.Type.str() == type) return f.Used;
  return false;
}

void PopLastFrame(ContextStack& stack) {
  // `pop_back` on an empty stack is undefined behaviour, so an empty stack is left as it is.
  if (!stack.empty()) stack.pop_back();
}

// Marks every frame of the kind, not only the innermost, so `IsUsed` is true afterwards if there
// is at least one.
void MarkUsed(ContextStack& stack, std::string_view type) {
  for (ContextFrame& f : stack)
    if (f.Type.str() == type) f.Used = true;
}

void MarkUnused(ContextStack& stack, std::string_view type) {
  for (ContextFrame& f : stack)
    if (f.Type.str() == type) f.Used = false;
}

// The predicate gets a copy of each frame and cannot change the stack through it. Kept frames stay
// in order, and the stack is replaced only after the last call.
void Filter(ContextStack& stack, const std::function<bool(ContextFrame)>& keep) {
  ContextStack out;
  for (const ContextFrame& f : stack)
    if (keep(f)) out.push_back(f);
  stack = std::move(out);
}

void UpdateOperation(ContextStack& stack, std::string_view operationID) {
  if (ContextFrame* f = FindLastFrameOfType(stack, ct::Operation.str())) {
    f->Identifier = std::string(operationID);
    // Derived as in `AppendOperation`, so a renamed operation frame has the same naming text as a
    // freshly pushed one. Without an operation frame nothing happens.
    f->IdentifierForNaming = SanitizeName(operationID);
  }
}

void Update(ContextStack& stack, std::string_view type, std::string_view identifier,
            const std::optional<std::string>& identifierForNaming) {
  if (ContextFrame* f = FindLastFrameOfType(stack, type)) {
    f->Identifier = std::string(identifier);
    // Passing `nullopt` clears an earlier naming text, after which `DisplayName` falls back to the
    // identifier.
    f->IdentifierForNaming = identifierForNaming;
  }
}

void Append(ContextStack& stack, ContextType type, std::string identifier) {
  stack.push_back(ContextFrame{std::move(type), std::move(identifier), std::nullopt, false, false});
}
// The naming text counts as present even when empty, so an empty one makes `DisplayName` return
// nothing instead of the identifier. Use `Append` where the identifier should show.
void AppendWithHumanized(ContextStack& stack, ContextType type, std::string identifier, std::string forNaming) {
  stack.push_back(ContextFrame{std::move(type), std::move(identifier), std::move(forNaming), false, false});
}
void AppendGroup(ContextStack& stack, std::string groupName) { Append(stack, ct::Group, std::move(groupName)); }
void AppendMainSDK(ContextStack& stack, std::string name) { Append(stack, ct::MainSDK, std::move(name)); }
void AppendOperation(ContextStack& stack, std::string operationID) {
  // Computed in its own statement because the next call moves from `operationID`, and the
  // evaluation order of arguments is not fixed.
  std::string naming = SanitizeName(operationID);
  AppendWithHumanized(stack, ct::Operation, std::move(operationID), std::move(naming));
}
// The flags have no influence here: the pushed texts are the same for every setting.
void AppendRequestBody(ContextStack& stack, const config::FixFlags&) {
  AppendWithHumanized(stack, ct::RequestBody, "requestBody", "RequestBody");
}
void AppendResponseBody(ContextStack& stack, const config::FixFlags&) {
  AppendWithHumanized(stack, ct::ResponseBody, "responseBody", "ResponseBody");
}
void AppendResponseStatusCode(ContextStack& stack, std::string statusCode, const config::FixFlags&) {
  std::string naming = HumanizeStatusCode(statusCode);
  AppendWithHumanized(stack, ct::ResponseStatusCode, std::move(statusCode), std::move(naming));
}

namespace {
std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to `unsigned char` is needed because `std::tolower` is undefined for negative values,
  // which plain `char` can hold for non-ASCII bytes.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
void AppendMediaType(ContextStack& stack, const ContextType& type, std::string_view mediaType,
                     const config::FixFlags& fixes) {
  // With the fix on, "Application/JSON" becomes the identifier "application/json" plus a humanized
  // naming text made from the original spelling. With it off, "application/json" becomes
  // "ApplicationJSON" and no naming text is set.
  if (fixes.NameResolutionFeb2025) {
    AppendWithHumanized(stack, type, Lower(mediaType), HumanizeMediaType(mediaType));
  } else {
    Append(stack, type, OldSanitizeMediaType(mediaType));
  }
}
}  // namespace

void AppendRequestMediaType(ContextStack& stack, std::string_view mediaType, const config::FixFlags& fixes) {
  AppendMediaType(stack, ct::RequestMediaType, mediaType, fixes);
}
void AppendResponseMediaType(ContextStack& stack, std::string_view mediaType, const config::FixFlags& fixes) {
  AppendMediaType(stack, ct::ResponseMediaType, mediaType, fixes);
}

// Compares exactly, so the caller must lower-case first. An empty result for "schemas" is a hit
// and differs from `nullopt`. The views refer to string literals and stay valid.
std::optional<std::string_view> ReferenceKindIdentifier(std::string_view lowerKind) {
  static const std::pair<std::string_view, std::string_view> kTable[] = {
      {"schemas", ""},          {"responses", "response"},   {"parameters", "parameter"},
      {"examples", "example"},  {"requestbodies", "requestBody"}, {"headers", "header"},
      {"securityschemes", "securityScheme"}, {"links", "link"}, {"callbacks", "callback"},
      {"pathitems", "pathItem"}, {"paths", "path"}};
  for (const auto& [kind, id] : kTable)
    if (kind == lowerKind) return id;
  return std::nullopt;
}

void AppendRefType(ContextStack& stack, std::string referenceKind) {
  // Lower-casing serves the lookup only; the frame keeps the given spelling. "requestBodies" gets
  // the naming text "requestBody", "Schemas" an empty one, and an unlisted kind such as "Widgets"
  // its own text.
  auto id = ReferenceKindIdentifier(Lower(referenceKind));
  std::string naming = id ? std::string(*id) : referenceKind;
  AppendWithHumanized(stack, ct::RefType, std::move(referenceKind), std::move(naming));
}

void AppendModelNamespace(ContextStack& stack, std::string ns) {
  // An empty namespace adds no frame at all, so the stack prints the same as without the call.
  if (ns.empty()) return;
  Append(stack, ct::ModelNamespace, std::move(ns));
}

std::string OldSanitizeMediaType(std::string_view mediaType) {
  // Handled first because the loop below would turn each star into its own word and give
  // "WildcardWildcard".
  if (mediaType == "*/*") return "Wildcard";
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = mediaType.find('/', start);
    std::string_view part = mediaType.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    std::string converted = part == "*" ? std::string("Wildcard") : ToInitialismPascal(part);
    std::size_t from = 0;
    while (true) {
      std::size_t dash = converted.find('-', from);
      out += ToInitialismPascal(std::string_view(converted).substr(from, dash == std::string::npos ? std::string::npos : dash - from));
      if (dash == std::string::npos) break;
      from = dash + 1;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Usage contexts.

bool UsageContext::RenderFeature(std::string_view feature, bool global) const {
  // Feature and global flag must both match; `OpFilter` is not looked at.
  return std::any_of(Scopes.begin(), Scopes.end(),
                     [&](const UsageExampleScope& s) { return s.Feature == feature && s.IsGlobal == global; });
}

// Adds a scope for each global that the operation also takes as a parameter, then possibly one for
// server selection. Parameter scopes are appended without a check for earlier ones, so a second
// call adds them again.
void UsageContext::PopulateGlobalParameterScopes(std::string_view exampleName, bool serverSelection) {
  // Prefers the original name, so a field renamed on one side still matches its counterpart.
  auto nameOf = [](const FieldDef* f) { return f->OriginalName.empty() ? f->Name : f->OriginalName; };
  if (Operation != nullptr && Operation->Globals != nullptr) {
    // Holds pointers into the request's lists, which must not change while they are in use. The
    // order is query, path, header, and the first parameter with a matching name wins.
    std::vector<const Param*> params;
    if (Operation->Request && Operation->Request->Params) {
      for (const auto* list : {&Operation->Request->Params->QueryParams, &Operation->Request->Params->PathParams,
                               &Operation->Request->Params->HeaderParams})
        for (const Param& p : *list) params.push_back(&p);
    }
    for (FieldDef* global : Operation->Globals->FieldList()) {
      if (global == nullptr) continue;
      const Param* param = nullptr;
      for (const Param* p : params)
        if (p->Field && nameOf(p->Field) == nameOf(global)) {
          param = p;
          break;
        }
      if (param == nullptr) continue;
      // Only the kind of type is compared, for instance integer with integer, not the whole
      // definition.
      if (!param->Field->Type || !global->Type || param->Field->Type->Type != global->Type->Type) continue;
      ParamAnnotation* annotation = nullptr;
      if (param->Field->Annotations) {
        if (const auto* a = Get(*param->Field->Annotations, "param")) annotation = AnnotationAs<ParamAnnotation>(*a);
      }
      // A parameter without a "param" annotation yields no scope, since `Hidden` and
      // `RequiredForOperation` are read from it.
      if (annotation == nullptr) continue;
      std::shared_ptr<Example> example;
      // Takes the example with the requested name, else the first one. With no examples the
      // "example" key is still set, but to an empty value.
      if (param->Examples) {
        example = FindByName(*param->Examples, exampleName);
        if (!example && !param->Examples->empty()) example = param->Examples->front();
      }
      std::map<std::string, support::reflect::AnyValue> value;
      value["example"] = example ? support::reflect::AnyValue(example) : support::reflect::AnyValue();
      value["field"] = support::reflect::AnyValue(global);
      value["hidden"] = support::reflect::AnyValue(annotation->Hidden);
      value["requiredForOperation"] = support::reflect::AnyValue(annotation->RequiredForOperation);
      Scopes.push_back(UsageExampleScope{"", "parameter", true, support::reflect::AnyValue(std::move(value))});
    }
  }
  // Needs at least two servers to choose from, and is added once only, because `RenderFeature`
  // finds the scope of an earlier call.
  if (serverSelection && SDK != nullptr && SDK->Servers && !RenderFeature("server_selection", true) &&
      SDK->Servers->Servers.size() >= 2) {
    Scopes.push_back(UsageExampleScope{"", "server_selection", true, support::reflect::AnyValue(false)});
  }
}

}  // namespace generator::ast
