/*
 * Sorts the types of an API document into buckets: output location, then model name, then the list
 * of types placed there. `BucketTypes` walks globals, operations, webhooks, security and
 * additional types; `modelTypes` collects what one root reaches, and `mergeTypes` joins the parts.
 * It first tries a run that enters each component once and, if that proves unsound, repeats the
 * work in full. Afterwards duplicates are merged for most targets and large models are split.
 * `ResolvedModel` on the types is rewritten along the way, so it has to follow each move between
 * models.
 */
#include "generator/internal/buckettypes/bucketer.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/ast/typedefs.h"
#include "generator/internal/env/env.h"
#include "generator/internal/subsystem/services.h"
#include "generator/pkg/logging/logging.h"
#include "support/format.h"
#include "support/text/duration.h"

namespace generator::buckettypes {

namespace dt = ast::datatypes;

namespace {

// Formats nothing unless debugging is on, so calls on hot paths cost little more than the check.
template <class... A>
void DebugLine(std::string_view format, const A&... args) {
  if (!env::IsDebug()) return;
  const std::string line = support::Sprintf(format, args...);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string RegistrationID(ast::TypeDef* t) {
  auto id = t->GetRegistrationID();
  return id ? *id : t->GetRegistrationIDOrType();
}

// These four kinds are placed in models and tracked by registration ID. The walk guards the others
// only by pointer, and only while they are on the current path.
bool IsRegistered(const ast::TypeDef* t) {
  return t->Type == dt::EnumT || t->Type == dt::Class || t->Type == dt::Error || t->Type == dt::Union;
}
// Containers are not placed themselves; the walk goes on to their item type under the same model
// name.
bool IsContainer(const ast::TypeDef* t) {
  return t->Type == dt::Map || t->Type == dt::Set || t->Type == dt::Array || t->Type == dt::JSONL ||
         t->Type == dt::EventStream;
}

std::shared_ptr<ast::TypeDefsMap> NewInner() {
  auto m = std::make_shared<ast::TypeDefsMap>();
  m->Init();
  return m;
}

// Also replaces a location that is present but holds a null map, so callers can use the result
// without a check.
std::shared_ptr<ast::TypeDefsMap> InnerOf(ast::BucketedTypesMap& bucketed, const std::string& location) {
  auto [inner, ok] = bucketed.Get(location);
  if (ok && inner) return inner;
  inner = NewInner();
  bucketed.Set(location, inner);
  return inner;
}

// The placements of one walk, kept so that merging a part into the walk that contains it
// costs as little as the smaller of the two: each key (location, model) holds a deque, keys
// are ordered in a list, and a merge moves the smaller side into the larger.
struct Partial {
  struct Key {
    std::string location, model;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    // Equal hashes only cost time: `operator==` compares both strings, so distinct keys stay
    // apart.
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<std::string>{}(k.location) * 31 + std::hash<std::string>{}(k.model);
    }
  };
  struct Entry {
    // The key's own node in `order`. It stays valid when nodes are spliced or the whole list is
    // moved, but a copied `Partial` would hold iterators into the original's list, so walks hand
    // these over by move.
    std::list<Key>::iterator at;
    std::deque<ast::TypeDef*> types;
  };
  std::list<Key> order;
  std::unordered_map<Key, Entry, KeyHash> entries;
  std::size_t size = 0;  // keys plus types

  // Leaves exactly this one type under the key, replacing any list held there. A new key takes
  // `size` from 0 to 2, one for the key and one for the type; placing again keeps it at 2.
  void Place(ast::TypeDef* t, const std::string& model) {
    Key k{t->OutputLocation, model};
    auto it = entries.find(k);
    if (it == entries.end()) {
      order.push_back(k);
      it = entries.emplace(k, Entry{std::prev(order.end()), {}}).first;
      ++size;
    }
    size -= it->second.types.size();
    it->second.types.assign(1, t);
    ++size;
  }

  // This walk absorbs a part walked inside it: the part's lists go in front of the held ones,
  // the part's new keys after the held keys.
  void Absorb(Partial&& part) {
    if (part.entries.empty()) return;
    // Compares the totals to decide which side is moved. Both branches must give the same key
    // order and the same lists, since callers cannot tell which one ran.
    if (size >= part.size) {
      for (const Key& k : part.order) {
        Entry& incoming = part.entries.at(k);
        auto it = entries.find(k);
        if (it == entries.end()) {
          order.push_back(k);
          entries.emplace(k, Entry{std::prev(order.end()), std::move(incoming.types)});
          size += 1 + entries.at(k).types.size();
          continue;
        }
        // Counted before the merge, because `PrependSmaller` may grow the incoming list and swap
        // it away.
        size += incoming.types.size();
        PrependSmaller(it->second.types, incoming.types);
      }
      return;
    }
    // The part is larger: the held keys move to its front and the held lists behind its lists.
    for (auto k = order.rbegin(); k != order.rend(); ++k) {
      Entry& held = entries.at(*k);
      auto it = part.entries.find(*k);
      if (it == part.entries.end()) {
        part.order.push_front(*k);
        part.entries.emplace(*k, Entry{part.order.begin(), std::move(held.types)});
        part.size += 1 + part.entries.at(*k).types.size();
        continue;
      }
      // Splicing moves the existing node, so the iterator stored in the entry still points at its
      // key.
      part.order.splice(part.order.begin(), part.order, it->second.at);
      part.size += held.types.size();
      AppendSmaller(it->second.types, held.types);
    }
    *this = std::move(part);
  }

  // list = front + list.
  static void PrependSmaller(std::deque<ast::TypeDef*>& list, std::deque<ast::TypeDef*>& front) {
    // Inserting at either end of a deque costs as much as the number of elements inserted, so the
    // shorter list is the one copied. The second argument is left with leftovers and must not be
    // read afterwards.
    if (front.size() <= list.size()) {
      list.insert(list.begin(), front.begin(), front.end());
    } else {
      front.insert(front.end(), list.begin(), list.end());
      list.swap(front);
    }
  }
  // list = list + back.
  static void AppendSmaller(std::deque<ast::TypeDef*>& list, std::deque<ast::TypeDef*>& back) {
    if (back.size() <= list.size()) {
      list.insert(list.end(), back.begin(), back.end());
    } else {
      back.insert(back.begin(), list.begin(), list.end());
      list.swap(back);
    }
  }

  // Follows `order` rather than the hash map, whose order is arbitrary. Keys with one location
  // share an inner map, so locations appear in the order of their first key.
  BucketedTypes ToMap() const {
    BucketedTypes out = NewBucketedTypes();
    for (const Key& k : order) {
      const Entry& e = entries.at(k);
      InnerOf(*out, k.location)->Set(k.model, ast::TypeDefs(e.types.begin(), e.types.end()));
    }
    return out;
  }
};

// A run that finds pruning unsound says so with this error, and is redone in full.
const support::Error kPruningUnsound = support::New("bucketing: components must be walked per operation");

}  // namespace

// Every operation's walk reaches, through the components it refers to, most of a large
// document's types, yet what it adds to a component's model is the same each time: a model's
// list ends up as the reverse of the order in which the last walk to reach each of its types
// reached it (a part's lists go in front, and merging keeps the first of each type), and a
// component's own types are reached only from inside it, always in one order. So a component
// that an earlier walk has walked adds nothing, and later walks do not enter it again; the
// models also come in the same order, since every model a component's walk reaches is reached
// the first time it is walked. That holds when
// - a type that is not a component is reached from one component only, or only from the walks'
//   roots under one model name,
// - no two components share a name, and no root's model has a component's name,
// - no two types share a registration ID;
// each is checked on the way, and a run that finds otherwise is redone walking everything.
struct Bucketer::Pruning {
  struct Place {
    std::string model;
    const ast::TypeDef* owner;  // the component whose walk reached the type, none from a root
  };
  // Must outlive single operations: the saving comes from later operations finding components here
  // that earlier ones walked.
  std::unordered_set<const ast::TypeDef*> walked;  // components walked once
  std::unordered_map<std::string, const ast::TypeDef*> componentNames;
  std::unordered_set<std::string> rootModels;
  std::unordered_map<const ast::TypeDef*, Place> places;
  std::unordered_map<std::string_view, const ast::TypeDef*> byID;  // views of the run's IDs

  // False when the type breaks one of the conditions above.
  bool Admit(const ast::TypeDef* t, std::string_view id, const std::string& model, const ast::TypeDef* owner) {
    // The same type may arrive any number of times; only a different type under the same ID is
    // refused.
    if (auto [it, fresh] = byID.try_emplace(id, t); !fresh && it->second != t) return false;
    if (t->Truncated) return true;  // placed nowhere
    if (t->IsComponent) {
      if (auto [it, fresh] = componentNames.try_emplace(t->Name, t); !fresh && it->second != t) return false;
      // Together with the check against `componentNames` for root models below, this catches a
      // clash whichever of the two names turns up first.
      return !rootModels.contains(t->Name);
    }
    // The first arrival records where the type belongs, and later ones must agree. An inline class
    // reached from the roots of operations "a" and "b" fails at the second, since its model
    // changes from "a" to "b".
    auto [it, fresh] = places.try_emplace(t, Place{model, owner});
    if (!fresh && (it->second.model != model || it->second.owner != owner)) return false;
    // No component lies above, so the model name came from the walk's root and must not equal a
    // component's name.
    if (owner == nullptr) {
      rootModels.insert(model);
      if (componentNames.contains(model)) return false;
    }
    return true;
  }
};

BucketedTypes NewBucketedTypes() {
  auto m = std::make_shared<ast::BucketedTypesMap>();
  m->Init();
  return m;
}

// Holds just this type for the model: a list already under that name at the type's location is
// replaced, not extended.
BucketedTypes AddTypeToBucket(BucketedTypes bucketed, const std::string& modelName, ast::TypeDef* type) {
  if (!bucketed) bucketed = NewBucketedTypes();
  type->ResolvedModel = modelName;
  InnerOf(*bucketed, type->OutputLocation)->Set(modelName, ast::TypeDefs{type});
  return bucketed;
}

// Works out each ID once. Callers keep string views of the result while asking for further IDs, so
// the cache must not move its strings as it grows.
const std::string& RegistrationIDs::Of(ast::TypeDef* type) {
  auto [it, fresh] = ids_.try_emplace(type);
  if (fresh) it->second = RegistrationID(type);
  return it->second;
}

// Changes `target` in place and returns it, so callers holding a non-null target may ignore the
// result; a null one gets a new map that only the return value carries. Passing `ids` saves
// working out the IDs again on each merge.
BucketedTypes mergeTypes(BucketedTypes target, const BucketedTypes& source, RegistrationIDs* ids) {
  RegistrationIDs local;
  RegistrationIDs& id = ids != nullptr ? *ids : local;
  if (!target) target = NewBucketedTypes();
  if (!source) return target;
  source->All()([&](const std::string& location, const std::shared_ptr<ast::TypeDefsMap>& models) {
    if (!models) return true;
    auto inner = InnerOf(*target, location);
    models->All()([&](const std::string& model, const ast::TypeDefs& incoming) {
      auto [held, ok] = inner->Get(model);
      // A model the target lacks takes the incoming list as it stands, without a check for repeats
      // or nulls.
      if (!ok) {
        inner->Set(model, incoming);
        return true;
      }
      ast::TypeDefs merged;
      merged.reserve(incoming.size() + held.size());
      std::unordered_set<std::string_view> seen;
      // Incoming types come first and the first of each registration ID stays: held [A, B] with
      // incoming [C, A] gives [C, A, B].
      for (const ast::TypeDefs* list : {&incoming, static_cast<const ast::TypeDefs*>(&held)})
        for (ast::TypeDef* t : *list)
          if (t != nullptr && seen.insert(id.Of(t)).second) merged.push_back(t);
      inner->Set(model, std::move(merged));
      return true;
    });
    return true;
  });
  return target;
}

// ---------------------------------------------------------------------------------------------

Bucketer::Bucketer(Options options) : options_(std::move(options)) {}

// `isReservedFileName` sanitises a model's name before looking it up, so the names given here must
// already be in their file name form.
void Bucketer::SetReservedModelFileNames(const std::vector<std::string>& names) {
  reservedModelFileNames_ = std::set<std::string, std::less<>>(names.begin(), names.end());
}

// Zero or a negative number selects the default when the models are split.
void Bucketer::SetSplitThresholds(std::int64_t threshold, std::int64_t chunkSize) {
  splitThreshold_ = threshold;
  splitChunkSize_ = chunkSize;
}

support::Result<configuration::ImportConfig> Bucketer::imports() const {
  configuration::ImportConfig out;
  if (options_.Config != nullptr) {
    if (auto v = options_.Config->GetLanguageConfigValue("imports")) {
      // A configured value of another type is passed over, leaving the default import settings.
      if (const auto* ic = v->As<configuration::ImportConfig>()) out = *ic;
    }
  }
  if (out.Option.str() != configuration::ImportOptionOpenAPI)
    return std::unexpected(support::Errorf("unknown import option %s", out.Option.str()));
  return out;
}

// Falls back to the raw name when there is no sanitizer or it fails, so callers have no error to
// handle.
std::string Bucketer::fileName(const std::string& name) const {
  if (options_.Sanitizer == nullptr) return name;
  auto f = options_.Sanitizer->SanitizeFileName(name);
  return f ? *f : name;
}

support::Result<std::string> Bucketer::GetOperationModelName(const ast::Operation& op) const {
  auto ic = imports();
  if (!ic) return std::unexpected(ic.error());
  auto ops = ic->Paths.find("operations");
  auto shared = ic->Paths.find("shared");
  // Both paths must be set and equal. Only then does an ID such as "createPet" become
  // "createPetOp", setting it apart from a shared model in that folder.
  const bool sameFolder = ops != ic->Paths.end() && shared != ic->Paths.end() && ops->second == shared->second;
  return sameFolder ? op.ID + "Op" : op.ID;
}

support::Result<std::string> Bucketer::GetDeduplicatedOperationModelName(const ast::Operation& op) {
  auto name = GetOperationModelName(op);
  if (!name) return name;
  const std::string file = fileName(*name);
  // Keyed by file name rather than model name, so IDs that sanitise to the same file ask for the
  // same entry.
  return operationModelsMap_.GetOrCreate(file, [&] { return *name; });
}

bool Bucketer::isReservedFileName(const std::string& name) const {
  if (reservedModelFileNames_.empty()) return false;
  return reservedModelFileNames_.contains(fileName(name));
}

support::Result<BucketedTypes> Bucketer::getModelTypes(const std::string& modelName, ast::TypeDef* root,
                                                       std::map<std::string, ast::TypeDef*>& visited,
                                                       RegistrationIDs* ids) const {
  return modelTypes(modelName, root, visited, ids, nullptr);
}

// Walks depth-first with a stack of its own, so deep nesting does not use up the call stack. The
// caller owns `visited` and can pass it to several walks, in which case types placed by one are
// not placed again by the next.
support::Result<BucketedTypes> Bucketer::modelTypes(const std::string& modelName, ast::TypeDef* root,
                                                    std::map<std::string, ast::TypeDef*>& visited,
                                                    RegistrationIDs* ids, Pruning* pruning) const {
  RegistrationIDs local;
  RegistrationIDs& idOf = ids != nullptr ? *ids : local;
  if (root == nullptr) {
    DebugLine("DEBUG buckettypes: getModelTypes called with nil typeDef for model %q\n", modelName);
    return NewBucketedTypes();
  }
  // One frame per type being walked: its placements and the walks still to make inside it.
  struct Task {
    ast::TypeDef* type;
    std::string model;
    const ast::TypeDef* owner;  // the nearest component above, for the pruning's checks
  };
  // Children are entered one at a time, and `next` is the position of the first task not yet
  // started. When none is left, the frame's result goes to the frame below it.
  struct Frame {
    ast::TypeDef* type = nullptr;
    std::vector<Task> tasks{};
    std::size_t next = 0;
    Partial result{};
    bool ownsPathEntry = false;  // this frame put its (unregistered) type on the path
  };
  // Types that are never registered (lists, maps) can only cycle through each other in a
  // malformed graph; those on the current path are not entered again.
  std::unordered_set<const ast::TypeDef*> onPath;
  std::vector<Frame> stack;

  // Pushes exactly one frame whenever it succeeds, an empty one if the type is to be skipped. The
  // loop below can therefore treat every task alike.
  auto enter = [&](ast::TypeDef* t, const std::string& given, const ast::TypeDef* above) -> support::Error {
    // A component starts a model under its own name, and the types below it stay there until
    // another component is met.
    const std::string model = t->IsComponent ? t->Name : given;
    const ast::TypeDef* owner = t->IsComponent ? t : above;
    if (IsRegistered(t)) {
      const std::string& id = idOf.Of(t);
      // Asked before any skipping, because a repeated arrival under another model or owner is just
      // what has to be noticed. The component above is passed, not `owner`, which would be the
      // type itself for a component.
      if (pruning != nullptr && !pruning->Admit(t, id, model, above)) {
        if (env::DebugMemory()) {
          std::fprintf(stderr, "bucketing: every operation walked in full: type %s (%s) under model %s\n",
                       t->Name.c_str(), id.c_str(), model.c_str());
        }
        return kPruningUnsound;
      }
      auto it = visited.find(id);
      if (t->Truncated || it != visited.end()) {
        // The same ID for the same type is an ordinary repeat; for a different type it ends the
        // walk with an error.
        if (it != visited.end() && it->second != t)
          return support::Errorf("Multiple types for the same registration ID %q", id);
        stack.push_back(Frame{t});  // an empty walk
        return {};
      }
      // The insert both tests and records, so the first walk to get here goes on and the later
      // ones stop.
      if (pruning != nullptr && t->IsComponent && !pruning->walked.insert(t).second) {
        stack.push_back(Frame{t});  // walked by an earlier walk: it adds nothing
        return {};
      }
      visited.emplace(id, t);
    } else if (!onPath.insert(t).second) {
      // Leaves `ownsPathEntry` false, so popping this frame does not remove the entry of the outer
      // frame still walking the type.
      stack.push_back(Frame{t});
      return {};
    }
    Frame f{t};
    f.ownsPathEntry = !IsRegistered(t);
    if (IsContainer(t)) {
      if (t->ItemType != nullptr) f.tasks.push_back({t->ItemType, model, owner});
    } else if (t->Type == dt::EnumT || t->Type == dt::Union) {
      f.result.Place(t, model);
    } else if (t->Type == dt::Class || t->Type == dt::Error) {
      f.result.Place(t, model);
      const ast::Fields& fields = t->FieldList();
      // Queued last to first because each finished part goes in front. Fields of types X and Y in
      // class C queue Y, then X: the list grows from [C] to [Y, C] to [X, Y, C], so the types come
      // in field order ahead of their user.
      for (std::size_t i = fields.size(); i-- > 0;) {
        const ast::FieldDef* field = fields[i];
        if (field == nullptr) {
          DebugLine("DEBUG buckettypes: nil field at index %d in typeDef %q (model %q, type %q)\n", i, t->Name, model,
                    t->Type.str());
          continue;
        }
        if (field->Type == nullptr) {
          DebugLine("DEBUG buckettypes: nil field.Type at index %d (field %q) in typeDef %q (model %q, type %q)\n", i,
                    field->Name, t->Name, model, t->Type.str());
          continue;
        }
        f.tasks.push_back({field->Type, model, owner});
      }
    }
    // Read for every kind of type, after items and fields. Queued in order, so members A and B of
    // union U end up as [B, A, U].
    const ast::TypeDefs& members = t->Members();
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i] == nullptr) {
        DebugLine("DEBUG buckettypes: nil AssociatedType at index %d in typeDef %q (model %q, type %q)\n", i, t->Name,
                  model, t->Type.str());
        continue;
      }
      f.tasks.push_back({members[i], model, owner});
    }
    stack.push_back(std::move(f));
    return {};
  };

  // Nothing lies above the root, so it counts as reached without an owner.
  if (support::Error err = enter(root, modelName, nullptr)) return std::unexpected(err);
  Partial done;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.tasks.size()) {
      // A copy, since `enter` pushes onto `stack`, which may move the frames and leave `top` and
      // its tasks dangling.
      Task task = top.tasks[top.next++];
      if (support::Error err = enter(task.type, task.model, task.owner)) return std::unexpected(err);
      continue;
    }
    Partial result = std::move(top.result);
    // The entry lasts only while the type is being walked, so a list type reached along two
    // separate paths is walked on both.
    if (top.ownsPathEntry) onPath.erase(top.type);
    stack.pop_back();
    if (stack.empty()) {
      done = std::move(result);
    } else {
      // Needs no check for repeats: `visited` lets a registered type be placed once, so the two
      // sides cannot hold the same one.
      stack.back().result.Absorb(std::move(result));
    }
  }
  // Every placed type names its model.
  for (auto& [key, entry] : done.entries)
    for (ast::TypeDef* t : entry.types) t->ResolvedModel = key.model;
  return done.ToMap();
}

support::Result<BucketedTypes> Bucketer::GetOperationModels(const ast::Operation& op, bool ignoreResponseSubTypes,
                                                            bool ignoreResponseTypes, bool considerFlattening) {
  RegistrationIDs ids;  // a call of its own: render workers may call at the same time
  return operationModels(op, ignoreResponseSubTypes, ignoreResponseTypes, considerFlattening, ids);
}

// Walks the operation's roots in a fixed order: responses, request, security, callbacks. Each part
// is merged in front of the earlier ones, so changing that order changes the order of types within
// the models.
support::Result<BucketedTypes> Bucketer::operationModels(const ast::Operation& op, bool ignoreResponseSubTypes,
                                                         bool ignoreResponseTypes, bool considerFlattening,
                                                         RegistrationIDs& ids, Pruning* pruning) {
  auto modelName = GetDeduplicatedOperationModelName(op);
  if (!modelName) return std::unexpected(modelName.error());
  BucketedTypes out = NewBucketedTypes();
  // Shared by all roots of the operation, so a type found in the response is not placed again for
  // the request.
  std::map<std::string, ast::TypeDef*> visited;
  auto walk = [&](ast::TypeDef* t) -> support::Error {
    auto part = modelTypes(*modelName, t, visited, &ids, pruning);
    if (!part) return part.error();
    // `out` is never null here, so the merge happens in place and the returned pointer can be
    // dropped.
    mergeTypes(out, *part, &ids);
    return {};
  };

  if (!ignoreResponseTypes) {
    // Places the response type alone, without what it refers to. With no such type, the contents
    // of the responses are walked in full even though subtypes were to be ignored.
    if (ignoreResponseSubTypes && op.Response.Type != nullptr) {
      ast::TypeDef* t = op.Response.Type;
      if (!t->Truncated)
        mergeTypes(out, AddTypeToBucket(NewBucketedTypes(), t->IsComponent ? t->Name : *modelName, t), &ids);
    } else {
      if (op.Response.Type != nullptr)
        if (support::Error err = walk(op.Response.Type)) return std::unexpected(err);
      for (const ast::SubResponse& sub : op.Response.Responses)
        for (const ast::ResponseBodyContent& c : sub.Content)
          if (c.Content != nullptr && c.Content->Type != nullptr)
            if (support::Error err = walk(c.Content->Type)) return std::unexpected(err);
    }
  }

  if (op.Request) {
    const ast::Request& req = *op.Request;
    // An incomplete request is logged and passed over; the operation's other types are still
    // collected.
    if (req.Field == nullptr || req.Field->Type == nullptr) {
      DebugLine("DEBUG buckettypes: operation %q has Request but Request.Field or Request.Field.Type is nil\n", op.ID);
    } else {
      ast::TypeDef* reqType = req.Field->Type;
      // Flattening needs a class with no more fields than the limit allows. With `MaxMethodParams`
      // 4, a request of 3 fields is flattened and one of 5 is not; a limit of 0 turns it off.
      const bool flatten = considerFlattening && reqType->Type == dt::Class && op.MaxMethodParams > 0 && req.Params &&
                           op.MaxMethodParams >= static_cast<std::int64_t>(reqType->FieldList().size());
      if (flatten) {
        // The flattened request class is not walked as a root; its body and parameter types take
        // its place.
        if (req.RequestBody != nullptr && req.RequestBody->Type != nullptr)
          if (support::Error err = walk(req.RequestBody->Type)) return std::unexpected(err);
        for (const auto* params : {&req.Params->QueryParams, &req.Params->PathParams, &req.Params->HeaderParams})
          for (const ast::Param& p : *params)
            if (p.Field != nullptr && p.Field->Type != nullptr)
              if (support::Error err = walk(p.Field->Type)) return std::unexpected(err);
      } else if (support::Error err = walk(reqType)) {
        return std::unexpected(err);
      }
    }
  }

  if (op.Security != nullptr) {
    if (op.Security->Type == nullptr) {
      DebugLine("DEBUG buckettypes: operation %q has Security but Security.Type is nil\n", op.ID);
    } else if (support::Error err = walk(op.Security->Type)) {
      return std::unexpected(err);
    }
  }
  for (ast::TypeDef* cb : op.Callbacks)
    if (support::Error err = walk(cb)) return std::unexpected(err);
  return out;
}

// ---------------------------------------------------------------------------------------------

BucketedTypes DeduplicateTypes(const BucketedTypes& bucketed, RegistrationIDs* ids) {
  RegistrationIDs local;
  RegistrationIDs& idOf = ids != nullptr ? *ids : local;
  BucketedTypes out = NewBucketedTypes();
  if (!bucketed) return out;
  bucketed->All()([&](const std::string& location, const std::shared_ptr<ast::TypeDefsMap>& models) {
    struct Record {
      ast::TypeDef* type;
      std::string model;
    };
    std::unordered_map<std::string, Record> record;
    // The new lists, by model name, in the models' input order.
    std::vector<std::string> order;
    std::unordered_map<std::string, ast::TypeDefs> lists;
    auto listOf = [&](const std::string& model) -> ast::TypeDefs& {
      auto [it, fresh] = lists.try_emplace(model);
      if (fresh) order.push_back(model);
      return it->second;
    };
    auto moveAll = [&](const std::string& from, const std::string& to) {
      if (from == to) return;
      ast::TypeDefs moving = std::move(listOf(from));
      // A moved-from list has no promised contents, so it is emptied explicitly; the model keeps
      // its name and an empty list.
      listOf(from).clear();
      ast::TypeDefs& target = listOf(to);
      for (ast::TypeDef* t : moving) {
        t->ResolvedModel = to;
        target.push_back(t);
      }
    };
    if (models) {
      models->All()([&](const std::string& modelName, const ast::TypeDefs& types) {
        std::string current = modelName;
        // Called for its effect: it fixes the model's place in the output order even if the model
        // ends up empty.
        listOf(current);
        for (ast::TypeDef* t : types) {
          if (t == nullptr) continue;
          const std::string& id = idOf.Of(t);
          auto it = record.find(id);
          if (it == record.end()) {
            record.emplace(id, Record{t, current});
            t->ResolvedModel = current;
            listOf(current).push_back(t);
            continue;
          }
          // A copy, because the record's model may be overwritten before the old name is used.
          const std::string previous = it->second.model;
          // A model named after the type wins over the earlier one. If "createPet" holds [Pet, Q]
          // and "Pet" holds [Pet, R], the result is "Pet" with [Pet, Q, R] and an empty
          // "createPet".
          if (current == t->Name) {
            it->second.model = current;
            moveAll(previous, current);
          } else {
            moveAll(current, previous);
            // The rest of this model's types now follow into the earlier one: "a" [X, Y] and "b"
            // [X, Z] give "a" [X, Y, Z] and an empty "b", unless X is itself named "b".
            current = previous;
          }
        }
        return true;
      });
    }
    auto inner = NewInner();
    for (const std::string& model : order) inner->Set(model, std::move(lists.at(model)));
    out->Set(location, inner);
    return true;
  });
  return out;
}

std::vector<ast::TypeDefs> chunkTypeDefs(const ast::TypeDefs& list, std::size_t size) {
  std::vector<ast::TypeDefs> out;
  // A step of zero would never get past the first type. Seven types in chunks of 3 give lists of
  // 3, 3 and 1; an empty list gives no chunks.
  if (size == 0) size = 1;
  for (std::size_t i = 0; i < list.size(); i += size)
    out.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(i),
                     list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), i + size)));
  return out;
}

// Breaks each model above the threshold into chunks, each named after its last type, and changes
// `servers` to match. Models of up to the threshold's size pass through unchanged.
BucketedTypes Bucketer::SplitLargeModels(const BucketedTypes& bucketed, ast::OperationServersMap& servers) const {
  BucketedTypes out = NewBucketedTypes();
  if (!bucketed) return out;
  const std::size_t threshold =
      static_cast<std::size_t>(splitThreshold_ > 0 ? splitThreshold_ : kDefaultSplitThreshold);
  const std::size_t chunkSize =
      static_cast<std::size_t>(splitChunkSize_ > 0 ? splitChunkSize_ : kDefaultSplitChunkSize);
  bucketed->All()([&](const std::string& location, const std::shared_ptr<ast::TypeDefsMap>& models) {
    auto inner = NewInner();
    if (models) {
      std::set<std::string> inUse;
      // All names are gathered before any model is split, so a chunk cannot take the name of a
      // model that comes later.
      models->Keys()([&](const std::string& model) {
        inUse.insert(model);
        return true;
      });
      models->All()([&](const std::string& model, const ast::TypeDefs& types) {
        if (types.size() <= threshold) {
          inner->Set(model, types);
          return true;
        }
        // The split model gives up its own name, so one of its chunks may use it.
        inUse.erase(model);
        std::string first;
        for (const ast::TypeDefs& chunk : chunkTypeDefs(ast::TopologicalSortTypeDefs(types, false), chunkSize)) {
          std::string name = chunk.back()->Name;
          // Counts up until the name is free: if "Pet" is taken, "Pet_1" is tried, then "Pet_2".
          // The suffix goes on the type's name each time, so suffixes do not pile up.
          for (int n = 1; inUse.contains(name) || isReservedFileName(name); ++n)
            name = support::Sprintf("%s_%d", chunk.back()->Name, n);
          inUse.insert(name);
          if (first.empty()) first = name;
          for (ast::TypeDef* t : chunk) t->ResolvedModel = name;
          inner->Set(name, chunk);
        }
        if (auto [s, ok] = servers.Get(model); ok && !first.empty()) {
          // Removed before the new entry is set, since the first chunk may bear the model's old
          // name and would otherwise lose its servers.
          servers.Delete(model);
          servers.Set(first, s);
        }
        return true;
      });
    }
    out->Set(location, inner);
    return true;
  });
  return out;
}

// ---------------------------------------------------------------------------------------------

support::Result<std::pair<BucketedTypes, OperationServers>> Bucketer::BucketTypes(const support::Context& ctx,
                                                                                  ast::AST& tree) {
  const auto start = std::chrono::steady_clock::now();
  // One record for the whole run, so a component walked for one operation is skipped for the next.
  Pruning pruning;
  auto out = bucketTypes(ctx, tree, &pruning);
  // What a pruned run set (the types' models) the full run sets again.
  if (!out && support::Is(out.error(), kPruningUnsound)) out = bucketTypes(ctx, tree, nullptr);
  // Covers both runs when the pruned one had to be repeated.
  const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  logging::From(ctx)->Debug(support::Sprintf("BucketTypes completed in '%s'", support::text::FormatDuration(took)));
  return out;
}

// Collects types source by source, then adds globals and server models, and only then merges and
// splits. Later sources go in front of earlier ones within a model, so the order of the steps
// shows in the output. Passing a null `pruning` walks everything.
support::Result<std::pair<BucketedTypes, OperationServers>> Bucketer::bucketTypes(const support::Context& ctx,
                                                                                  ast::AST& tree, Pruning* pruning) {
  BucketedTypes out = NewBucketedTypes();
  auto servers = std::make_shared<ast::OperationServersMap>();
  servers->Init();
  RegistrationIDs ids;  // names and frames stay as they are while bucketing
  auto walkInto = [&](const std::string& model, ast::TypeDef* t) -> support::Error {
    // New for each root, unlike in `operationModels`: a type reached from two such roots can be
    // placed under both names.
    std::map<std::string, ast::TypeDef*> visited;
    auto part = modelTypes(model, t, visited, &ids, pruning);
    if (!part) return part.error();
    mergeTypes(out, *part, &ids);
    return {};
  };
  auto collectOperationModels = [&](const ast::Operation& op) -> support::Error {
    auto models = operationModels(op, false, false, false, ids, pruning);
    if (!models) return models.error();
    mergeTypes(out, *models, &ids);
    auto name = GetDeduplicatedOperationModelName(op);
    if (!name) return name.error();
    // Recorded even when the operation has no servers. Operations that share a model name share
    // the entry, and the last one decides.
    servers->Set(*name, op.Servers);
    return {};
  };
  ast::SDK* main = tree.MainSDK.get();

  if (main != nullptr && main->Globals != nullptr) {
    for (const ast::FieldDef* f : main->Globals->FieldList())
      if (f != nullptr)
        if (support::Error err = walkInto(main->Globals->Name, f->Type)) return std::unexpected(err);
  }
  // The callbacks can only answer whether to go on, so the error is kept here and checked once the
  // walk has stopped.
  support::Error failed;
  if (main != nullptr) {
    main->WalkOperations([&](ast::Operation& op) {
      failed = collectOperationModels(op);
      return !failed;
    });
    if (failed) return std::unexpected(failed);
  }
  if (tree.Webhooks) {
    tree.Webhooks->All()([&](const std::string&, const std::vector<ast::Operation>& ops) {
      for (const ast::Operation& op : ops)
        if ((failed = collectOperationModels(op))) return false;
      return true;
    });
    if (failed) return std::unexpected(failed);
  }
  if (main != nullptr && main->Security != nullptr)
    if (support::Error err = walkInto(main->Security->Name, main->Security->Type)) return std::unexpected(err);
  if (main != nullptr)
    for (ast::TypeDef* t : main->AdditionalTypes)
      if (t != nullptr)
        if (support::Error err = walkInto(t->Name, t)) return std::unexpected(err);

  // A hook that answers false ends the run here, with the models neither merged nor split; without
  // a hook the run goes on.
  if (options_.CollectGlobalsAndServersModels && !options_.CollectGlobalsAndServersModels(ctx))
    return std::pair{out, servers};

  if (main != nullptr) {
    // Globals models: the SDK's own operations first, then its sub-SDKs.
    std::vector<ast::SDK*> sdks{main};
    while (!sdks.empty() && !failed) {
      ast::SDK* sdk = sdks.back();
      sdks.pop_back();
      for (const ast::Operation& op : sdk->Operations) {
        if (op.Globals == nullptr) continue;
        auto name = GetDeduplicatedOperationModelName(op);
        if (!name) return std::unexpected(name.error());
        // Only the globals type itself is placed under the operation's model; what it refers to is
        // not walked here.
        mergeTypes(out, AddTypeToBucket(NewBucketedTypes(), *name, op.Globals), &ids);
      }
      // Pushed last to first, so that the sub-SDKs come off the stack in their listed order.
      for (auto it = sdk->SubSDKs.rbegin(); it != sdk->SubSDKs.rend(); ++it)
        if (*it) sdks.push_back(it->get());
    }
    // Server models: sub-SDKs first, then the SDK's own operations.
    auto ic = imports();
    if (!ic) return std::unexpected(ic.error());
    const std::string opsPath = ic->Paths.contains("operations") ? ic->Paths.at("operations") : std::string();
    // Each SDK is seen twice: the first time it only queues its sub-SDKs above itself, the second
    // time its operations are handled. A main SDK with subs S1 and S2 is handled as S1, S2, main.
    struct Visit {
      ast::SDK* sdk;
      bool expanded;
    };
    std::vector<Visit> todo{{main, false}};
    while (!todo.empty()) {
      Visit v = todo.back();
      todo.pop_back();
      if (!v.expanded) {
        todo.push_back({v.sdk, true});
        for (auto it = v.sdk->SubSDKs.rbegin(); it != v.sdk->SubSDKs.rend(); ++it)
          if (*it) todo.push_back({it->get(), false});
        continue;
      }
      for (const ast::Operation& op : v.sdk->Operations) {
        if (!op.Servers) continue;
        auto name = GetDeduplicatedOperationModelName(op);
        if (!name) return std::unexpected(name.error());
        BucketedTypes empty = NewBucketedTypes();
        // The empty list makes sure an operation with servers has a model even when it has no
        // types; a model that already exists keeps its types in the merge.
        InnerOf(*empty, opsPath)->Set(*name, ast::TypeDefs{});
        mergeTypes(out, empty, &ids);
      }
    }
  }
  const std::string& target = options_.Target;
  // For these four targets a type may stay in several models; for the others each location is
  // reduced before splitting.
  if (target != "java" && target != "csharp" && target != "php" && target != "unity") out = DeduplicateTypes(out, &ids);
  // Comes after the merge, which can push a model over the threshold, and renames entries in
  // `servers` in place, so the returned pair agrees.
  out = SplitLargeModels(out, *servers);
  return std::pair{out, servers};
}

}  // namespace generator::buckettypes
