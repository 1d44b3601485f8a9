/*
 * Finds union members that are reached under one tag and makes that tag a constant on the member.
 * Each request and response root is walked with its own visited set, while one tracker gathers the
 * tags from all roots. Changes to fields wait until the walks are over, because a later root can
 * still show a type untagged or under another tag. A member's tag comes from the mapping of the
 * union it is reached through, and an empty value means untagged.
 */
#include "generator/internal/ast_post_processing/pre_apply.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/ast_post_processing/usage.h"
#include "generator/internal/env/env.h"
#include "support/format.h"

namespace generator::ast_post_processing {

namespace dt = ast::datatypes;

Tracker::Tracker(logging::LoggerPtr logger, bool preApply, ast::Arena* arena)
    : logger(std::move(logger)), preApply(preApply), arena(arena) {}

// Looks for mapping entries that point at this very type record and gives a tag when there is
// exactly one and it has a name. Two entries, say a and b for the same type, give the empty pair,
// since one constant cannot stand for both. The union must have a discriminator.
std::pair<std::string, std::string> Tracker::memberTag(const ast::TypeDef* unionType,
                                                       const ast::TypeDef* member) const {
  const ast::Discriminator& d = *unionType->Discriminator;
  const ast::DiscriminatorMapping* only = nullptr;
  int matches = 0;
  for (const auto& m : d.Mapping) {
    if (m && m->Type == member) {
      ++matches;
      only = m.get();
    }
  }
  if (matches == 1 && !only->Name.empty()) return {d.TypePropertyName, only->Name};
  logger->Debug(support::Sprintf("type %q in union %q has no discriminator mapping", member->Name, unionType->Name));
  return {"", ""};
}

// One expanded type: its plain children, or the members of a discriminated union, which are
// tagged one by one as the walk reaches them (so notes come in the order of a recursive walk).
struct Tracker::Frame {
  ast::TypeDef* type = nullptr;
  bool tagsMembers = false;
  std::vector<ast::TypeDef*> children{};
  std::size_t next = 0;
};

// Visits in recursive order with a stack of its own, so a long chain of types does not use up the
// call stack. The first arrival from a root decides the tag: a type met again under the same
// visited set is skipped, even if it now comes with a different tag.
void Tracker::walkType(ast::TypeDef* root, const std::string& propertyName, const std::string& value,
                       VisitedSet& visited) {
  std::vector<Frame> stack;
  auto enter = [&](ast::TypeDef* t, const std::string& prop, const std::string& val) {
    if (t == nullptr || !visited.insert(t).second) return;
    recordUsage(t, prop, val);
    Frame f;
    f.type = t;
    f.tagsMembers = t->Type == dt::Union && t->Discriminator != nullptr;
    f.children = f.tagsMembers ? t->Members() : ChildTypes(t);
    stack.push_back(std::move(f));
  };
  enter(root, propertyName, value);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves before enter is called, because enter can grow the stack vector and leave
    // top dangling.
    ast::TypeDef* child = top.children[top.next++];
    if (!top.tagsMembers) {
      enter(child, "", "");
      continue;
    }
    if (child == nullptr) continue;
    auto [prop, val] = memberTag(top.type, child);
    enter(child, prop, val);
  }
}

// Keeps the first tag a type is seen with. A repeat of kind=dog changes nothing; kind=hound after
// kind=dog marks the type inconsistent, logs it once and ignores later tags. Untagged use is kept
// apart, so a type can be both tagged and untagged.
void Tracker::recordUsage(ast::TypeDef* type, const std::string& propertyName, const std::string& value) {
  if (value.empty()) {
    untaggedTypes.insert(type);
    return;
  }
  if (inconsistentTypes.contains(type)) return;
  auto it = usageIndex.find(type);
  if (it == usageIndex.end()) {
    usageIndex.emplace(type, usages.size());
    usages.emplace_back(type, discriminatorInfo{propertyName, value});
    return;
  }
  const discriminatorInfo& stored = usages[it->second].second;
  if (stored.propertyName == propertyName && stored.value == value) return;
  inconsistentTypes.insert(type);
  logger->Debug(support::Sprintf("type %q has inconsistent discriminator: %q=%q vs %q=%q", type->Name, propertyName,
                                 value, stored.propertyName, stored.value));
}

namespace {

// A missing field does not comply, and an optional or nullable field, or one with a default, fails
// even with the right constant.
bool Complies(const ast::FieldDef* f, const std::string& value) {
  if (f == nullptr || f->Optional || f->Nullable || f->Default) return false;
  if (f->Type == nullptr || f->Type->Type != dt::String) return false;
  if (!f->Const) return false;
  const std::string* s = f->Const->Value.As<std::string>();
  return s != nullptr && *s == value;
}

}  // namespace

void Tracker::ApplyDiscriminators() {
  for (auto& [type, info] : usages) {
    if (inconsistentTypes.contains(type)) continue;
    ast::FieldDef* field = nullptr;
    for (ast::FieldDef* f : type->FieldList()) {
      if (f != nullptr && f->Name == info.propertyName) {
        field = f;
        break;
      }
    }
    // Comes before the untagged check: a field that already has the right constant needs no
    // change, so its type is marked with or without the setting and whatever else uses it.
    if (Complies(field, info.value)) {
      type->DiscriminatorPreApplied = info.propertyName;
      continue;
    }
    // Rewriting a type that is also used outside a tagged union would force the constant on those
    // uses too.
    if (!preApply || untaggedTypes.contains(type) || field == nullptr) continue;
    logger->Debug(support::Sprintf("updating field %q to const value %q on type %q", info.propertyName, info.value,
                                   type->Name));
    field->Const = std::make_shared<ast::AnyValue>();
    field->Const->Value = support::reflect::AnyValue(info.value);
    field->Nullable = false;
    field->Optional = false;
    field->Default = nullptr;
    if (field->Type == nullptr && arena != nullptr) field->Type = arena->New<ast::TypeDef>();
    // The type record may be shared by other fields: they see the new data type too.
    if (field->Type != nullptr) field->Type->Type = dt::String;
    type->DiscriminatorPreApplied = info.propertyName;
  }
}

void PreApplyUnionDiscriminators(const support::Context& ctx, ast::AST& tree, const Settings& settings,
                                 const ast::TypeDefs* registered) {
  logging::LoggerPtr logger = DebugLogger(ctx, env::DebugPreApplyUnionDiscriminators());
  bool preApply = false;
  if (auto it = settings.find(std::string(kPreApplyUnionDiscriminatorsKey)); it != settings.end()) {
    const bool* b = it->second.As<bool>();
    preApply = b != nullptr && *b;
  }
  logger->Debug("PreApplyUnionDiscriminators started");
  // Without a list the pass cannot take this way out, and the walks run even if they meet no
  // tagged member.
  if (registered != nullptr && std::none_of(registered->begin(), registered->end(), [](const ast::TypeDef* t) {
        return t != nullptr && t->Type == dt::Union && t->Discriminator != nullptr;
      })) {
    return;
  }
  Tracker tracker(logger, preApply, tree.arena_.arena.get());

  auto walkOperation = [&](const ast::Operation& op) {
    ast::TypeDefs roots;
    AppendRequestRoots(op, roots);
    AppendResponseRoots(op, roots);
    for (ast::TypeDef* root : roots) {
      VisitedSet visited;
      tracker.walkType(root, "", "", visited);
    }
  };
  if (tree.MainSDK) {
    tree.MainSDK->WalkOperations([&](ast::Operation& op) {
      walkOperation(op);
      return true;
    });
  }
  if (tree.Webhooks) {
    tree.Webhooks->All()([&](const std::string&, const std::vector<ast::Operation>& ops) {
      for (const ast::Operation& op : ops) walkOperation(op);
      return true;
    });
  }
  tracker.ApplyDiscriminators();
}

}  // namespace generator::ast_post_processing
