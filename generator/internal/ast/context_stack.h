// Context stacks: where in the document a type definition was met, outermost frame first, and
// usage contexts, the record a usage snippet or test step is rendered from.
//
//   ast::ContextStack stack;
//   ast::AppendOperation(stack, "getPet");
//   ast::AppendResponseStatusCode(stack, "404", fixes);
//   ast::String(stack);   // "operation:getPet responseStatusCode:404"
//
// A stack is absent (a null `std::shared_ptr<ContextStack>`) or present and possibly empty;
// `Clone` keeps the difference. The push operations build the frames whose identifiers become
// parts of type names and registration IDs, so their exact texts matter.
//
// Thread-safety: none; a stack belongs to one type definition of one run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/ast/fwd.h"
#include "support/errors.h"

namespace generator::ast {

struct Matchers;
struct UsageExampleConfig;

namespace contexttypes {
inline const ContextType Group{"group"}, MainSDK{"mainSDK"}, Operation{"operation"}, RequestBody{"requestBody"},
    ResponseBody{"responseBody"}, ResponseStatusCode{"responseStatusCode"}, RequestMediaType{"requestMediaType"},
    ResponseMediaType{"responseMediaType"}, RefType{"refType"}, ModelNamespace{"modelNamespace"},
    ResponseError{"responseError"}, InputOutput{"inputOutput"}, RegisterDuplicate{"registerDuplicate"},
    ConstProperty{"constProperty"}, Property{"property"}, RefName{"refName"};
}  // namespace contexttypes

struct ContextFrame {
  ContextType Type{};
  std::string Identifier{};
  std::optional<std::string> IdentifierForNaming;  // absent, or present and possibly empty
  bool Used = false;
  bool MustUse = false;

  ContextFrame Clone() const { return *this; }
  // `IdentifierForNaming` when present (even empty), else `Identifier`.
  const std::string& DisplayName() const { return IdentifierForNaming ? *IdentifierForNaming : Identifier; }
  void MarkUsed() { Used = true; }
};
VANTOREL_DECLARE(ContextFrame);

// Reading operations.
std::shared_ptr<ContextStack> Clone(const std::shared_ptr<ContextStack>& stack);
ContextStacks Clone(const ContextStacks& stacks);
support::Error MatchContextStack(ContextStack* stack, const Matchers& m);
ContextFrame* FindLastFrameOfType(ContextStack& stack, std::string_view type);
ContextFrame* LastFrame(ContextStack& stack);
bool HasFrameOfType(const ContextStack& stack, std::string_view type);
// "type:identifier" per frame, joined by single blanks.
std::string String(const ContextStack& stack);
ContextStack GetGroups(const ContextStack& stack);
// `Used` of the outermost frame of the kind; false when there is none.
bool IsUsed(const ContextStack& stack, std::string_view type);

// Changing operations.
void PopLastFrame(ContextStack& stack);
void MarkUsed(ContextStack& stack, std::string_view type);
void MarkUnused(ContextStack& stack, std::string_view type);
void Filter(ContextStack& stack, const std::function<bool(ContextFrame)>& keep);
void UpdateOperation(ContextStack& stack, std::string_view operationID);
void Update(ContextStack& stack, std::string_view type, std::string_view identifier,
            const std::optional<std::string>& identifierForNaming);

// Push operations.
void Append(ContextStack& stack, ContextType type, std::string identifier);
void AppendWithHumanized(ContextStack& stack, ContextType type, std::string identifier, std::string forNaming);
void AppendGroup(ContextStack& stack, std::string groupName);
void AppendMainSDK(ContextStack& stack, std::string name);
void AppendOperation(ContextStack& stack, std::string operationID);
void AppendRequestBody(ContextStack& stack, const config::FixFlags& fixes);
void AppendResponseBody(ContextStack& stack, const config::FixFlags& fixes);
void AppendResponseStatusCode(ContextStack& stack, std::string statusCode, const config::FixFlags& fixes);
void AppendRequestMediaType(ContextStack& stack, std::string_view mediaType, const config::FixFlags& fixes);
void AppendResponseMediaType(ContextStack& stack, std::string_view mediaType, const config::FixFlags& fixes);
void AppendRefType(ContextStack& stack, std::string referenceKind);
void AppendModelNamespace(ContextStack& stack, std::string ns);

// The naming identifier of a lower-cased reference kind ("requestbodies" -> "requestBody");
// absent for a kind the table lacks.
std::optional<std::string_view> ReferenceKindIdentifier(std::string_view lowerKind);
// The media-type identifier used while the fix nameResolutionFeb2025 is off.
std::string OldSanitizeMediaType(std::string_view mediaType);

// One feature that a usage snippet must show.
struct UsageExampleScope {
  std::string OpFilter{};
  std::string Feature{};
  bool IsGlobal = false;
  support::reflect::AnyValue Value{};
};
VANTOREL_DECLARE(UsageExampleScope);

// What a usage snippet, README example or test step is rendered from. `Test` and `Assertions`
// hold the test-workflow records (set by test generation).
struct UsageContext {
  ast::Operation* Operation = nullptr;
  std::int64_t StepIdx = 0;
  std::string StepID{};
  ast::SDK* SDK = nullptr;
  bool SkipSDKInstantiation = false;
  std::int64_t ContextIndex = 0;
  std::shared_ptr<UsageExampleConfig> Config{};
  std::vector<UsageExampleScope> Scopes{};
  bool SkipResponseBodyAssertions = false;
  std::string ExampleName{};
  bool IsMainExample = false;
  support::reflect::AnyValue Test{};
  std::vector<support::reflect::AnyValue> Assertions{};
  bool UsingMockServer = false;
  bool AsyncMode = false;

  bool RenderFeature(std::string_view feature, bool global) const;
  void PopulateGlobalParameterScopes(std::string_view exampleName, bool serverSelection);
};
VANTOREL_DECLARE(UsageContext);

}  // namespace generator::ast
