// The document index: judging schema recursions valid (a base case exists) or invalid.
#include <algorithm>
#include <utility>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/index_internal.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi::index_internal {

namespace oas3 = ::openapi::jsonschema::oas3;

// Gives the schema whose keywords constrain this step. For a reference that is the resolved
// target's schema, not the wrapper's own. Null comes back for a parent that is not a schema, a
// boolean schema or an unresolved reference, so callers must test for it. The kind test has to
// come before the cast, because Object() carries no type of its own.
oas3::Schema* getParentSchema(const LocationContext& step) {
  if (step.ParentMatchFunc.Kind() != WalkKind::Schema) return nullptr;
  auto* value = static_cast<WalkSchema*>(step.ParentMatchFunc.Object());
  if (!value) return nullptr;
  if (!value->IsReference()) return value->IsSchema() ? value->GetSchema().get() : nullptr;
  auto target = value->GetResolvedSchema();
  return target && target->GetSchema() ? target->GetSchema().get() : nullptr;
}

// Accepts both spellings of nullability, `nullable: true` and a type list containing "null". A
// missing schema counts as not nullable.
bool isNullable(const oas3::Schema* schema) {
  if (!schema) return false;
  if (schema->Nullable && *schema->Nullable) return true;
  for (const auto& t : schema->GetType())
    if (t.str() == "null") return true;
  return false;
}

// Turns one location step into the facts the classification needs. ParentSchema keeps the wrapper
// as walked, while the limits come from the schema behind it. Without such a schema the limits
// keep their defaults.
CircularPathSegment buildPathSegment(const LocationContext& step) {
  CircularPathSegment seg;
  seg.Field = std::string(step.ParentField);
  if (step.ParentKey) seg.PropertyName = std::string(*step.ParentKey);
  if (step.ParentIndex) seg.BranchIndex = *step.ParentIndex;
  if (step.ParentMatchFunc.Kind() == WalkKind::Schema)
    seg.ParentSchema = static_cast<WalkSchema*>(step.ParentMatchFunc.Object());
  const oas3::Schema* parent = getParentSchema(step);
  if (!parent) return seg;
  seg.IsNullable = isNullable(parent);
  // Only the limit that matters for the field is read. With `required: [child]` on the parent, the
  // step `properties`/`child` is marked required, and so is no base case by itself.
  if (seg.Field == "properties" && step.ParentKey) {
    if (parent->Required)
      seg.IsRequired = std::find(parent->Required->begin(), parent->Required->end(), seg.PropertyName) !=
                       parent->Required->end();
  } else if (seg.Field == "additionalProperties" || seg.Field == "patternProperties") {
    seg.MinProperties = parent->MinProperties.value_or(0);
  } else if (seg.Field == "items" || seg.Field == "prefixItems") {
    seg.ArrayMinItems = parent->MinItems.value_or(0);
  }
  return seg;
}

// Joins the steps of the whole cycle in walking order. Entry `start` itself is left out, as its
// location leads up to the cycle: with 4 entries and `start` 1, entries 2 and 3 contribute, then
// `current`. classifyCircularPath relies on `current` forming the tail.
std::vector<CircularPathSegment> State::buildPathSegmentsFromStack(std::size_t start, const Locations& current) const {
  std::vector<CircularPathSegment> out;
  for (std::size_t k = start + 1; k < referenceStack.size(); ++k)
    for (const auto& step : referenceStack[k].location.Contexts()) out.push_back(buildPathSegment(step));
  for (const auto& step : current.Contexts()) out.push_back(buildPathSegment(step));
  return out;
}

namespace {

// Whether one segment is a base case on its own.
bool terminates(const CircularPathSegment& s) {
  // A null value ends the recursion whatever the keyword, so this goes before the field tests.
  if (s.IsNullable) return true;
  if (s.Field == "items") return s.ArrayMinItems == 0;
  // The recursing position can be omitted when the minimum length does not reach it: with minItems
  // 2, index 2 may be absent, but index 1 may not.
  if (s.Field == "prefixItems") return s.ArrayMinItems <= s.BranchIndex;
  if (s.Field == "properties") return !s.IsRequired;
  if (s.Field == "additionalProperties" || s.Field == "patternProperties") return s.MinProperties == 0;
  return false;
}

}  // namespace

// A later `anyOf` or `oneOf` counts as a possible way out without a look at its branches. An empty
// span gives false.
bool pathAllowsTermination(std::span<const CircularPathSegment> segments) {
  return std::any_of(segments.begin(), segments.end(), [](const CircularPathSegment& s) {
    return terminates(s) || s.Field == "anyOf" || s.Field == "oneOf";
  });
}

// Returns 0 for a missing or boolean schema, an absent list or another keyword;
// finalizePolymorphicCirculars leaves a group with 0 branches unjudged.
int countPolymorphicBranches(const WalkSchema* schema, std::string_view keyword) {
  if (!schema || schema->IsBool() || !schema->GetSchema()) return 0;
  const oas3::Schema& s = *schema->GetSchema();
  const values::Box<oas3::JSONSchemaList>* list = keyword == "allOf"   ? &s.AllOf
                                                    : keyword == "anyOf" ? &s.AnyOf
                                                    : keyword == "oneOf" ? &s.OneOf
                                                                         : nullptr;
  return list && *list ? static_cast<int>((*list)->size()) : 0;
}

// `A`, `B`, `A` becomes "A -> B -> A"; an empty chain gives an empty string.
std::string joinReferenceChainWithArrows(const std::vector<std::string>& chain) {
  std::string out;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i) out += " -> ";
    out += chain[i];
  }
  return out;
}

// Walks the cycle from its start and stops at the first segment that decides it. A record comes
// back only with CircularPending, when the verdict depends on sibling branches this path has not
// seen; the caller then owns it.
std::pair<CircularClassification, std::unique_ptr<PolymorphicCircularRef>> State::classifyCircularPath(
    WalkSchema* schema, const std::vector<CircularPathSegment>& segments, const Locations& current) const {
  const std::span<const CircularPathSegment> all(segments);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const CircularPathSegment& s = segments[i];
    const auto rest = all.subspan(i + 1);
    if (s.IsNullable) return {CircularClassification::CircularValid, nullptr};
    if (s.Field == "allOf") {
      // Each `allOf` branch must hold, so its siblings offer no escape: the rest of the path has
      // to contain one. If it does, the walk goes on to judge the later segments.
      if (!pathAllowsTermination(rest)) return {CircularClassification::CircularInvalid, nullptr};
      continue;
    }
    if (s.Field == "anyOf" || s.Field == "oneOf") {
      // A branch whose own remaining path ends somewhere is a base case of its own.
      if (pathAllowsTermination(rest)) return {CircularClassification::CircularValid, nullptr};
      auto record = std::make_unique<PolymorphicCircularRef>();
      record->ParentSchema = s.ParentSchema ? s.ParentSchema : schema;
      // Maps index `i` of the full path to a position in `current`, its tail. With 5 segments, 3
      // of them from `current`, `i` 3 gives 1, so one step is kept; `i` 2 or less gives 0 or
      // below, and the location is left empty.
      const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) + static_cast<std::ptrdiff_t>(current.size()) -
                               static_cast<std::ptrdiff_t>(segments.size());
      Locations prefix = current;
      if (k <= 0) prefix = Locations();
      else
        while (prefix.size() > static_cast<std::size_t>(k)) prefix = prefix.Parent();
      record->ParentLocation = prefix;
      record->Field = s.Field;
      record->BranchResults[s.BranchIndex] = CircularClassification::CircularInvalid;
      record->TotalBranches = countPolymorphicBranches(record->ParentSchema, s.Field);
      return {CircularClassification::CircularPending, std::move(record)};
    }
    if (terminates(s)) return {CircularClassification::CircularValid, nullptr};
  }
  // No segment offered a way out, which also covers an empty path.
  return {CircularClassification::CircularInvalid, nullptr};
}

// Judges the pending records once the branches of a schema can be seen together. It adds to the
// counters and clears nothing, so it has to run once, after the records are collected.
void State::finalizePolymorphicCirculars() {
  std::vector<PolymorphicCircularRef*> groups;
  std::unordered_map<const WalkSchema*, PolymorphicCircularRef*> byParent;
  for (auto& r : polymorphicRefs) {
    // The first record for a parent becomes its group and takes in the branch verdicts of later
    // ones. `groups` keeps the order of first appearance, which the unordered map would lose, so
    // findings come out in a stable order.
    auto [it, fresh] = byParent.emplace(r->ParentSchema, r.get());
    if (fresh) {
      groups.push_back(r.get());
      continue;
    }
    for (const auto& [branch, verdict] : r->BranchResults) it->second->BranchResults[branch] = verdict;
  }
  for (PolymorphicCircularRef* r : groups) {
    if (r->Field != "anyOf" && r->Field != "oneOf") continue;
    // Without this test the loop below would not run, `all` would stay true and the schema would
    // be reported as invalid.
    if (r->TotalBranches <= 0) continue;
    bool all = true;
    for (int b = 0; b < r->TotalBranches && all; ++b) {
      // A branch with no verdict did not recurse and is a base case. For `anyOf` with a
      // self-reference and a string, branch 0 is invalid and branch 1 absent, so the group counts
      // as valid.
      auto it = r->BranchResults.find(b);
      all = it != r->BranchResults.end() && it->second == CircularClassification::CircularInvalid;
    }
    if (!all) {
      ++validCircularRefs;
      continue;
    }
    ++invalidCircularRefs;
    circularErrs.push_back(newFinding(
        validation::SeverityError, kRuleCircularInvalid,
        support::Errorf("non-terminating circular reference: all %s branches recurse with no base case", r->Field),
        getSchemaErrorNode(r->ParentSchema), documentPathForSchema(r->ParentSchema)));
  }
}

}  // namespace openapi::openapi::index_internal
