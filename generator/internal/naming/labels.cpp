// Labels: naming types that collide (with nameResolutionFeb2025) and types without a name.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/env/env.h"
#include "generator/internal/naming/discriminators.h"
#include "generator/internal/naming/resolver.h"
#include "generator/internal/naming/internal.h"
#include "generator/pkg/logging/logging.h"
#include "support/format.h"

namespace generator::naming {

namespace {

using internal::AsciiLower;
using internal::Join;
using internal::Stop;

// Stands in both orders below for the sources they don't list: a rank in `labelSourcePriority`, a
// slot for name parts in `labelNameOrder`.
const std::string kOthers = "...";

// Gives -1 for a source that isn't listed, which as a bare number would sort before the best one;
// the tie breaker therefore maps it to the rank of `kOthers`.
std::ptrdiff_t PositionIn(const std::vector<std::string>& order, const std::string& source) {
  auto it = std::find(order.begin(), order.end(), source);
  return it == order.end() ? -1 : it - order.begin();
}

// ASCII digits only, and an empty text is no number. `handleTypeWithNoName` uses it to go on
// looking for a word after taking a label such as "200".
bool IsWholeNumber(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Sources from best to worst discriminator. `collectLabels` adds labels in this order, and as
// `addLabel` keeps the first of several equal labels, the earlier source is the one recorded.
// "constProperty" follows the catch-all, so in a tie it loses even to an unlisted source.
const std::vector<std::string>& labelSourcePriority() {
  static const std::vector<std::string> order = {
      "scope",    "operation", "group",    "operationTag", "requestResponse", "data_type", "responseStatusCode",
      "refType",  "refName",   "oneOf",    "property",     "inputOutput",     kOthers,     "constProperty"};
  return order;
}

// The order of the parts in a finished name, independent of the priority above. With "Response" as
// original name and the operation "list" and group "pets" selected, the name becomes
// "pets_list_Response". The count comes last, so a number ends the name.
const std::vector<std::string>& labelNameOrder() {
  static const std::vector<std::string> order = {
      "scope",   "group",       "operationTag",    "operation",   "refName",      "oneOf",
      "responseStatusCode", kOthers, "original_name", "constProperty", "refType", "requestResponse",
      "inputOutput", "requestBody", "responseBody", "data_type", "duplicate_count"};
  return order;
}

// ---------------------------------------------------------------------------------------------
// TypeDefLabels.

void TypeDefLabels::addLabel(const std::string& text, const std::string& source) {
  if (text.empty()) return;
  // Labels are compared in normalized form, so "Pet" and "pet" count as one and the first text and
  // source stay.
  const std::string normalized = normalizeClassName(text);
  for (const LabelWithSource& l : All)
    if (l.LabelNormalized == normalized) return;
  All.push_back(LabelWithSource{text, normalized, source});
}

void TypeDefLabels::selectLabel(const std::string& text) {
  if (text.empty()) return;
  const LabelWithSource* found = nullptr;
  for (const LabelWithSource& l : All) {
    if (l.Label == text) {
      found = &l;
      break;
    }
  }
  // The exact text has precedence; the normalized form is the fallback, because `addLabel` may
  // have kept another spelling of the same label.
  if (found == nullptr) {
    const std::string normalized = normalizeClassName(text);
    for (const LabelWithSource& l : All) {
      if (l.LabelNormalized == normalized) {
        found = &l;
        break;
      }
    }
  }
  if (found == nullptr) {
    // Selecting an unrecorded label changes nothing; the message appears in debug mode only, so
    // callers can't tell from the call that it had no effect.
    if (env::IsDebug()) {
      const std::string line = support::Sprintf(
          "ERROR: you must track the source of %q before selecting it, existing labels: %s\n", text, allLabelsString());
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return;
  }
  for (const LabelWithSource* s : Selected)
    if (s->Label == text) return;
  Selected.push_back(found);
}

// Skips the duplicate checks of `addLabel` and `selectLabel`, since a field path may repeat a
// name, as in "child", "child", and both parts must reach the final name.
void TypeDefLabels::selectDuplicateLabel(const std::string& text, const std::string& source) {
  All.push_back(LabelWithSource{text, normalizeClassName(text), source});
  // `Selected` points at elements of `All`, so `All` must be a container whose elements stay in
  // place when others are added or removed.
  Selected.push_back(&All.back());
}

std::string TypeDefLabels::getLabelForSource(const std::string& source) const {
  std::vector<std::string> found;
  for (const LabelWithSource& l : All)
    if (l.Source == source) found.push_back(l.Label);
  if (found.empty()) return "";
  // Several labels from one source stop the run in debug mode; otherwise the first one added is
  // returned.
  if (found.size() > 1 && env::IsDebug()) Stop(support::Errorf("multiple labels found for source %q: %v", source, found));
  return found.front();
}

std::string TypeDefLabels::allLabelsString() const {
  std::vector<std::string> parts;
  for (const LabelWithSource& l : All) parts.push_back(support::Sprintf("%s:%s", l.Source, l.Label));
  return Join(parts, " ");
}

void TypeDefLabels::deleteLabel(const std::string& text) {
  auto it = std::find_if(All.begin(), All.end(), [&](const LabelWithSource& l) { return l.Label == text; });
  if (it == All.end()) return;
  const LabelWithSource* gone = &*it;
  // The pointer must leave `Selected` before the element is erased, or it would dangle.
  std::erase(Selected, gone);
  All.erase(it);
}

// Labels that could still tell the type apart. Selection is judged by text, not by element, and
// since the name a type had at collection is selected from the start, it isn't offered here.
std::vector<std::string> TypeDefLabels::availableLabels() const {
  std::vector<std::string> out;
  for (const LabelWithSource& l : All) {
    const bool selected =
        std::any_of(Selected.begin(), Selected.end(), [&](const LabelWithSource* s) { return s->Label == l.Label; });
    if (!selected) out.push_back(l.Label);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Collecting and renaming.

std::string Resolver::dataTypeLabel(const ast::TypeDef* t) const {
  // A class gets no label outside the SDK scope, as `addLabel` ignores the empty text; other kinds
  // are told apart by their kind, errors by the word their target uses.
  if (t->Type == ast::datatypes::Class) return t->Scope == ast::scopes::SDK ? "SDK" : "";
  if (t->Type == ast::datatypes::Error)
    return target_ == "csharp" || target_ == "java" || target_ == "php" || target_ == "unity" ? "exception" : "error";
  return t->Type.str();
}

// Gathers what a type could be named after, without renaming it. Frames are read from the last to
// the first, so among equal labels the one from the later frame is kept.
TypeDefLabels Resolver::collectLabels(const ast::TypeDef* t) const {
  static const ast::ContextStack kNoFrames;
  const ast::ContextStack& frames = t->ContextStack ? *t->ContextStack : kNoFrames;
  bool skipConstProperty = false;
  if (t->IsComponent) {
    const ast::ContextFrame* refName = nullptr;
    for (auto it = frames.rbegin(); it != frames.rend() && refName == nullptr; ++it)
      if (it->Type == ast::contexttypes::RefName) refName = &*it;
    if (refName == nullptr)
      Stop(support::Errorf("component type %s is missing its ContextTypeRefName context frame", t->Name));
    // A component still named like its reference takes no labels from constant properties.
    skipConstProperty = refName->DisplayName() == t->Name;
  }
  // A frame marked `Used` is already part of a name and isn't offered a second time.
  auto takes = [&](const ast::ContextFrame& f) {
    return !f.Used && !(skipConstProperty && f.Type == ast::contexttypes::ConstProperty);
  };

  TypeDefLabels labels;
  // The current name is added first and selected at once, so a later rename extends it instead of
  // replacing it. For a nameless type both calls do nothing.
  labels.addLabel(t->Name, "original_name");
  labels.selectLabel(t->Name);
  for (const std::string& source : labelSourcePriority()) {
    if (source == "scope") {
      if (t->Scope == ast::scopes::Errors || t->Scope == ast::scopes::Shared) labels.addLabel(t->Scope.str(), "scope");
    } else if (source == "data_type") {
      labels.addLabel(dataTypeLabel(t), "data_type");
    } else {
      for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->Type.str() == source && takes(*it)) labels.addLabel(it->DisplayName(), source);
    }
  }
  // Picks up the frames whose source the priority list doesn't name. Those handled above come by
  // again, but `addLabel` drops them as duplicates.
  for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    if (takes(*it)) labels.addLabel(it->DisplayName(), it->Type.str());
  return labels;
}

// Labels are collected once per type, so selections add up over successive renames. A change to
// the context stack after the first call doesn't reach them.
TypeDefLabels& Resolver::getOrCollectLabels(ast::TypeDef* t) {
  auto it = labelsByType_.find(t);
  if (it != labelsByType_.end()) return it->second;
  // `Selected` may already point into `All` here, so the result has to be moved into the map with
  // its elements; a copy would leave pointers to the old ones.
  return labelsByType_.emplace(t, collectLabels(t)).first->second;
}

// Rebuilds the whole name from the selected labels, so callers select first and then call this.
// Parts are grouped by source, laid out in `labelNameOrder` and joined with "_".
void Resolver::renameTypeDef(const support::Context& ctx, ast::TypeDef* t, const std::string& reason) {
  TypeDefLabels& labels = getOrCollectLabels(t);
  const std::vector<std::string>& order = labelNameOrder();
  std::map<std::string, std::vector<std::string>> groups;
  for (const LabelWithSource* l : labels.Selected) {
    const bool named = std::find(order.begin(), order.end(), l->Source) != order.end();
    groups[named ? l->Source : kOthers].push_back(l->Label);
  }
  std::vector<std::string> parts;
  for (const std::string& source : order) {
    auto g = groups.find(source);
    if (g == groups.end()) continue;
    std::vector<std::string>& remaining = g->second;
    // "shared" can be selected as a discriminator but is left out of the name.
    if (source == "scope") {
      for (const std::string& l : remaining)
        if (l != "shared") parts.push_back(l);
      continue;
    }
    if (t->ContextStack) {
      // Within one source the parts follow the order of the frames, not of selection. The
      // catch-all group takes a frame of whatever type, as long as its display name matches.
      for (ast::ContextFrame& f : *t->ContextStack) {
        if (source != kOthers && f.Type.str() != source) continue;
        auto hit = std::find(remaining.begin(), remaining.end(), f.DisplayName());
        if (hit == remaining.end()) continue;
        parts.push_back(f.DisplayName());
        // Marking the frame keeps `handleTypeWithNoName` from choosing it again, and erasing the
        // label lets it match just one frame.
        f.Used = true;
        remaining.erase(hit);
      }
    }
    // What no frame accounts for comes after, in order of selection: for instance the original
    // name, the data type or a count.
    for (const std::string& l : remaining) parts.push_back(l);
  }
  const std::string before = t->Name;
  t->Name = Join(parts, "_");
  auto id = t->GetRegistrationID();
  const std::string regID = id ? *id : t->GetRegistrationIDOrType();
  const char* component = t->IsComponent ? " component" : "";
  if (t->Name == before) {
    logging::From(ctx)->Debug(support::Sprintf("%s: N/A rename%s %q \n\t labels: %q \n\t registrationID: %q", reason,
                                               component, t->Name, labels.allLabelsString(), regID));
  } else {
    logging::From(ctx)->Debug(support::Sprintf("%s: Renamed%s to %q \n\t labels: %q \n\t registrationID: %q", reason,
                                               component, t->Name, labels.allLabelsString(), regID));
  }
}

// Separates types that share a name in three steps: by labels that distinguish them, then by field
// paths for types nested in one another, and last by a number. `labels`, `available` and `choices`
// all run parallel to `types`.
void Resolver::RenameTypesWithDuplicateNames(const support::Context& ctx, const ast::TypeDefs& types) {
  if (types.empty()) return;
  logging::From(ctx)->Debug(
      support::Sprintf("\n\n--- Renaming %d types with name %q ---", types.size(), types.front()->Name));
  const std::vector<std::string>& priority = labelSourcePriority();
  std::vector<TypeDefLabels*> labels;
  for (ast::TypeDef* t : types) labels.push_back(&getOrCollectLabels(t));

  // The same text may have different sources in different types; this map holds one source per
  // text for the tie breaker.
  std::map<std::string, std::string> sourceOf;
  for (TypeDefLabels* l : labels) {
    for (const LabelWithSource& label : l->All) {
      auto [it, fresh] = sourceOf.try_emplace(label.Label, label.Source);
      if (!fresh && PositionIn(priority, label.Source) < PositionIn(priority, it->second)) it->second = label.Source;
    }
  }
  std::vector<std::vector<std::string>> available;
  for (TypeDefLabels* l : labels) available.push_back(l->availableLabels());

  const std::ptrdiff_t others = PositionIn(priority, kOthers);
  // Picks the text with the better source: one from "operation" (rank 1) beats one from
  // "data_type" (rank 5). An unlisted source gets rank 12, just ahead of "constProperty" at 13.
  // Equal ranks give no preference.
  TieBreaker tieBreaker = [&](const std::string& x, const std::string& y) -> std::string {
    auto rank = [&](const std::string& text) {
      auto it = sourceOf.find(text);
      const std::ptrdiff_t p = it == sourceOf.end() ? -1 : PositionIn(priority, it->second);
      return p < 0 ? others : p;
    };
    const auto rx = rank(x), ry = rank(y);
    if (rx == ry) return "";
    return rx < ry ? x : y;
  };
  std::vector<std::vector<std::string>> choices = FindBestDiscriminators(available, tieBreaker);

  // A single union among otherwise distinguished types keeps its name.
  std::size_t unionChoices = 0, unionAt = 0, emptyChoices = 0;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == std::vector<std::string>{"union"}) {
      ++unionChoices;
      unionAt = i;
    } else if (choices[i].empty()) {
      ++emptyChoices;
    }
  }
  // If another type got no label, it keeps the common name already, so the union has to take its
  // own; with two or more unions none is exempt.
  if (unionChoices == 1 && emptyChoices == 0) choices[unionAt].clear();

  for (std::size_t i = 0; i < types.size(); ++i) {
    if (!choices[i].empty()) {
      for (const std::string& label : choices[i]) labels[i]->selectLabel(label);
      renameTypeDef(ctx, types[i], "discriminated");
    }
    if (types[i]->Name.empty()) handleTypeWithNoName(ctx, types[i]);
  }
  // The order matters: numbers go only to what is still equal after the field paths have been
  // added.
  renameConflictingChildren(ctx, types);
  incrementDuplicateNames(ctx, types);
}

namespace {

// The types grouped by normalized name, groups in the order their first member comes.
std::vector<ast::TypeDefs> GroupByName(const ast::TypeDefs& types) {
  std::vector<ast::TypeDefs> groups;
  std::map<std::string, std::size_t> index;
  for (ast::TypeDef* t : types) {
    // A new key stores the group count before the group is added, which is exactly the index the
    // new group will have.
    auto [it, fresh] = index.try_emplace(normalizeClassName(t->Name), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(t);
  }
  return groups;
}

}  // namespace

// Walks from one type of a same-named group into others through their fields and names the inner
// ones after the path. If "Node" holds a "Node" in field "child", and that one another in "next",
// they become "child_Node" and "child_next_Node", provided the outer one is visited first. Members
// reachable only through a type outside the group aren't found.
void Resolver::renameConflictingChildren(const support::Context& ctx, const ast::TypeDefs& types) {
  for (const ast::TypeDefs& group : GroupByName(types)) {
    if (group.size() < 2) continue;
    const std::unordered_set<const ast::TypeDef*> members(group.begin(), group.end());
    std::unordered_set<const ast::TypeDef*> visited;
    // An explicit stack: a group can be large and its members can nest deeply.
    struct Frame {
      ast::TypeDef* type;
      std::vector<std::string> path;
      std::size_t nextField = 0;
    };
    auto enter = [&](std::vector<Frame>& stack, ast::TypeDef* t, std::vector<std::string> path) {
      // Entering a type once ends the walk on types that contain themselves, and means the first
      // path found decides the name.
      if (!visited.insert(t).second) return;
      if (!path.empty()) {
        TypeDefLabels& labels = getOrCollectLabels(t);
        for (const std::string& name : path) labels.selectDuplicateLabel(name, "conflict_field");
        renameTypeDef(ctx, t, "conflict_field");
      }
      stack.push_back(Frame{t, std::move(path)});
    };
    for (auto member = group.rbegin(); member != group.rend(); ++member) {
      std::vector<Frame> stack;
      // A starting member has an empty path and so keeps its name.
      enter(stack, *member, {});
      while (!stack.empty()) {
        Frame& top = stack.back();
        const ast::Fields& fields = top.type->FieldList();
        if (top.nextField >= fields.size()) {
          stack.pop_back();
          continue;
        }
        ast::FieldDef* f = fields[top.nextField++];
        if (f == nullptr || f->Type == nullptr || visited.contains(f->Type) || !members.contains(f->Type)) continue;
        // `enter` may grow the stack and invalidate `top`, so the field index is advanced and the
        // path copied beforehand.
        std::vector<std::string> path = top.path;
        path.push_back(f->Name);
        enter(stack, f->Type, std::move(path));
      }
    }
  }
}

// Last resort: numbers the types that still share a name, starting at 1 in each group. The groups
// are formed anew because the steps before may have changed names.
void Resolver::incrementDuplicateNames(const support::Context& ctx, const ast::TypeDefs& types) {
  for (const ast::TypeDefs& group : GroupByName(types)) {
    if (group.size() < 2) continue;
    const auto components = std::count_if(group.begin(), group.end(), [](const ast::TypeDef* t) { return t->IsComponent; });
    int counter = 1;
    for (ast::TypeDef* t : group) {
      TypeDefLabels& labels = getOrCollectLabels(t);
      const std::string previous = labels.getLabelForSource("duplicate_count");
      // The old count goes first, or a renumbered type would carry both numbers.
      if (!previous.empty()) labels.deleteLabel(previous);
      // A lone component keeps the plain name: of three types "Pet", the component stays "Pet" and
      // the others become "Pet_1" and "Pet_2". With no component or several, all get a number.
      if (components == 1 && t->IsComponent) continue;
      const std::string count = std::to_string(counter++);
      labels.addLabel(count, "duplicate_count");
      labels.selectLabel(count);
      renameTypeDef(ctx, t, "incremented");
    }
  }
}

// Builds a name from the context, starting at the last frame. The first walk accepts just four
// frame types and passes over generic words such as "response"; the second accepts whatever unused
// frame has a name.
void Resolver::handleTypeWithNoName(const support::Context& ctx, ast::TypeDef* t) {
  TypeDefLabels& labels = getOrCollectLabels(t);
  auto walk = [&](bool restricted) {
    if (!t->ContextStack) return false;
    for (auto it = t->ContextStack->rbegin(); it != t->ContextStack->rend(); ++it) {
      const std::string& name = it->DisplayName();
      if (it->Used || name.empty()) continue;
      if (restricted) {
        const std::string type = it->Type.str();
        if (type != "refType" && type != "refName" && type != "property" && type != "oneOf") continue;
        const std::string lower = AsciiLower(name);
        if (lower == "responsebody" || lower == "requestbody" || lower == "response" || lower == "request") continue;
      }
      labels.selectLabel(name);
      // A number alone makes a poor name, so the walk goes on: after "200" it also selects "pets"
      // from an earlier frame.
      if (!IsWholeNumber(name)) return true;
    }
    return false;
  };
  if (!walk(true)) walk(false);
  renameTypeDef(ctx, t, "add_name");
  if (t->Name.empty()) {
    // The placeholder keeps the name from being empty, so the run can continue after logging the
    // error.
    t->Name = "_";
    logging::From(ctx)->Error(support::Sprintf("Failed to generate a name for %q \t %s", t->Name, labels.allLabelsString()));
  }
}

}  // namespace generator::naming
