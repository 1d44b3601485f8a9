/*
 * Builds the Terraform provider model from the operations of an API tree that carry an entity
 * configuration. `BuildTerraformProvider` drives it: it collects the operations, rejects data that
 * is circular or too deep, routes each operation to resources kept by name, assembles their
 * schemas in parallel and finally annotates symbols. The order matters, because routing fills the
 * resource maps, assembly turns the valid entries into the public lists, and annotation walks
 * those lists. All steps share one arena, and the tasks of the parallel step may share types,
 * which is why extension records are prepared beforehand.
 */
#include "generator/internal/ast/terraform_provider.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/telemetry/telemetry.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/terraform_symbols.h"
#include "generator/internal/extensions/entity.h"
#include "generator/internal/terraform/terraform.h"
#include "generator/pkg/logging/logging.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/task/task_group.h"
#include "support/text/duration.h"

namespace generator::ast {
namespace terraform_provider_detail {

using Clock = std::chrono::steady_clock;

std::string Elapsed(Clock::time_point start) {
  return support::text::FormatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start));
}

// Returns the resource already stored under the name, or makes one and stores it. The name is
// checked before the lookup, so an invalid one never enters the map. The type name is computed
// from `prefix` once, at creation; changing the provider's prefix later does not reach resources
// that exist by then.
template <class R, class New>
support::Result<std::shared_ptr<R>> AddOrGet(std::map<std::string, std::shared_ptr<R>>& m, std::string_view name,
                                             const std::string& prefix, const char* invalid, New make) {
  if (!terraform::IsResourceNameValid(name)) return std::unexpected(support::Errorf(invalid, std::string(name)));
  auto it = m.find(std::string(name));
  if (it != m.end()) return it->second;
  auto r = make(name);
  r->TerraformTypeName = terraform::TypeName(prefix, name);
  m.emplace(std::string(name), r);
  return r;
}

// Gives every type the operation reaches an extension record with a raw map, so that the
// walks of the assembly tasks never create one on a type several tasks share.
void PrepareExtensions(Operation& op) {
  // Shared by all the roots below, so a type reached from both request and response is handled
  // once and a type that contains itself ends the walk.
  std::unordered_set<const TypeDef*> seen;
  auto prepare = [&](TypeDef* root) {
    if (root == nullptr) return;
    std::vector<TypeDef*> stack{root};
    while (!stack.empty()) {
      TypeDef* t = stack.back();
      stack.pop_back();
      if (t == nullptr || !seen.insert(t).second) continue;
      t->EnsureExtensions();
      // An existing raw map is kept; just a missing one is created.
      if (!t->Extensions->All) t->Extensions->All.emplace();
      t->Children([&](FieldDef*, TypeDef* c) {
        stack.push_back(c);
        return true;
      });
    }
  };
  // The roots below must cover the places where an operation holds types. A root left out could
  // let two tasks create the record of one shared type at the same time.
  if (op.Request) {
    if (op.Request->Field) prepare(op.Request->Field->Type);
    if (op.Request->RequestBody) prepare(op.Request->RequestBody->Type);
    if (op.Request->Params) {
      for (const auto* list : {&op.Request->Params->PathParams, &op.Request->Params->QueryParams,
                               &op.Request->Params->HeaderParams})
        for (const Param& p : *list)
          if (p.Field) prepare(p.Field->Type);
    }
  }
  prepare(op.Response.Type);
  for (const auto& sub : op.Response.Responses)
    for (const auto& c : sub.Content)
      if (c.Content) prepare(c.Content->Type);
  prepare(op.Globals);
}

// The longest chain of nested types below the root (1 for a leaf); -1 on a cycle. Iterative,
// so a hostile nesting cannot overflow the stack.
long Height(TypeDef* root, std::unordered_map<const TypeDef*, long>& memo) {
  // A missing type counts as height 0, so absent request or response data passes the depth check.
  if (root == nullptr) return 0;
  // `next` is the index of the child to visit next and `best` the tallest finished child, which
  // together let a type be resumed after its child is done.
  struct Frame {
    TypeDef* t;
    std::vector<TypeDef*> children;
    std::size_t next = 0;
    long best = 0;
  };
  // Holds the types on the current path, not all types seen: a type reached twice by separate
  // branches is no cycle.
  std::unordered_set<const TypeDef*> onStack;
  std::vector<Frame> stack;
  auto push = [&](TypeDef* t) {
    Frame f{t, {}, 0, 0};
    t->Children([&](FieldDef*, TypeDef* c) {
      if (c != nullptr) f.children.push_back(c);
      return true;
    });
    onStack.insert(t);
    stack.push_back(std::move(f));
  };
  if (auto it = memo.find(root); it != memo.end()) return it->second;
  push(root);
  long result = 0;
  while (!stack.empty()) {
    // `push` may reallocate the stack and leave this reference dangling, so the loop continues
    // right after a push and fetches the frame anew.
    Frame& f = stack.back();
    if (f.next < f.children.size()) {
      TypeDef* c = f.children[f.next++];
      // The memo is consulted before the cycle test. It holds finished types alone, so a hit costs
      // no second walk and cannot be part of the current path.
      if (auto it = memo.find(c); it != memo.end()) {
        f.best = std::max(f.best, it->second);
        continue;
      }
      // Returning here leaves the types on the path out of the memo, so no partial height is ever
      // stored.
      if (onStack.contains(c)) return -1;
      push(c);
      continue;
    }
    // For A holding B holding C, C has no children and gets 0 + 1 = 1, B gets 2 and A gets 3. Each
    // height is passed to the parent frame once the child is popped.
    const long h = f.best + 1;
    memo[f.t] = h;
    onStack.erase(f.t);
    stack.pop_back();
    if (stack.empty()) result = h;
    else stack.back().best = std::max(stack.back().best, h);
  }
  return result;
}

enum class Nesting { Bounded, Circular, TooDeep };

// How the operation's data nests: within the bound, through a type that contains itself (a
// reference cycle that was not cut short), or deeper than the bound.
Nesting DataNesting(Operation& op) {
  // One memo serves all three roots, so types shared by request and response are measured once.
  std::unordered_map<const TypeDef*, long> memo;
  auto of = [&](TypeDef* t) {
    const long h = Height(t, memo);
    // A height equal to the bound still passes; one level more is too deep. The cast keeps the
    // comparison signed, and the negative cycle result is tested first.
    return h < 0 ? Nesting::Circular : h > static_cast<long>(kTerraformMaxDepth) ? Nesting::TooDeep : Nesting::Bounded;
  };
  for (TypeDef* t : {op.Request && op.Request->Field ? op.Request->Field->Type : nullptr,
                     op.Request && op.Request->RequestBody ? op.Request->RequestBody->Type : nullptr, op.Response.Type})
    if (const Nesting n = of(t); n != Nesting::Bounded) return n;
  return Nesting::Bounded;
}

// Nested SDKs are visited before the SDK's own operations, which fixes the order of the result.
// SDKs nested beyond the depth bound are left out without an error.
void CollectEntityOperations(SDK* sdk, std::vector<Operation*>& out, std::size_t depth) {
  if (sdk == nullptr || depth > kTerraformMaxDepth) return;
  for (const auto& sub : sdk->SubSDKs) CollectEntityOperations(sub.get(), out, depth + 1);
  // The collected pointers lead into the SDK's own operation list, so they hold only while that
  // list is not changed.
  for (Operation& op : sdk->Operations)
    if (op.Extensions && op.Extensions->EntityOperation) out.push_back(&op);
}

}  // namespace terraform_provider_detail

namespace tpd = terraform_provider_detail;

// Takes the SDK operations first and the webhooks after them, so on an equal ID a webhook
// operation replaces the SDK one. The result holds copies, not pointers into the tree.
std::vector<std::shared_ptr<Operation>> TerraformEntityOperations(AST& tree) {
  std::vector<Operation*> found;
  tpd::CollectEntityOperations(tree.MainSDK.get(), found, 0);
  if (tree.Webhooks) {
    tree.Webhooks->All()([&](const std::string&, const std::vector<Operation>& ops) {
      for (const Operation& op : ops)
        if (op.Extensions && op.Extensions->EntityOperation) found.push_back(const_cast<Operation*>(&op));
      return true;
    });
  }
  // A repeated ID keeps its first place and takes the later operation.
  std::vector<std::shared_ptr<Operation>> out;
  // Maps an operation ID to its index in `out`.
  std::unordered_map<std::string, std::size_t> at;
  for (Operation* op : found) {
    // `out.size()` is the index the next push will fill. For the IDs a, b, a, the first two get 0
    // and 1; the third finds a at 0 and overwrites that entry, leaving the later a followed by b.
    auto [it, fresh] = at.try_emplace(op->ID, out.size());
    if (fresh) out.push_back(std::make_shared<Operation>(*op));
    else out[it->second] = std::make_shared<Operation>(*op);
  }
  return out;
}

// Holds the Go keywords plus some predeclared names such as `append` and `int64`. The list is
// built on first use and then shared, so the returned reference stays valid.
const std::vector<std::string>& TerraformReservedWords() {
  static const std::vector<std::string> words{
      "append", "break",   "case",  "chan",        "const",  "continue", "default", "defer",
      "else",   "fallthrough", "float32", "float64", "for",  "func",     "go",      "goto",
      "if",     "import",  "int",   "int32",       "int64",  "interface", "map",    "package",
      "range",  "return",  "select", "struct",     "switch", "type",     "var"};
  return words;
}

// Reuses the caller's arena when there is one, so types made for the provider live alongside the
// tree's types; otherwise the provider gets its own.
std::shared_ptr<TerraformProvider> NewTerraformProvider(std::shared_ptr<Arena> arena) {
  auto p = std::make_shared<TerraformProvider>();
  p->arena.arena = arena ? std::move(arena) : std::make_shared<Arena>();
  return p;
}

// Each resource kind has its own map, so an action and a managed resource may carry the same name
// without clashing.
support::Result<std::shared_ptr<TerraformAction>> TerraformProvider::AddOrGetAction(std::string_view name) {
  return tpd::AddOrGet(actions, name, TerraformTypeName, "invalid action name: %s", NewTerraformAction);
}
support::Result<std::shared_ptr<TerraformDataResource>> TerraformProvider::AddOrGetDataResource(std::string_view name) {
  return tpd::AddOrGet(dataResources, name, TerraformTypeName, "invalid data resource name: %s", NewTerraformDataResource);
}
support::Result<std::shared_ptr<TerraformEphemeralResource>> TerraformProvider::AddOrGetEphemeralResource(
    std::string_view name) {
  return tpd::AddOrGet(ephemeralResources, name, TerraformTypeName, "invalid ephemeral resource name: %s",
                       NewTerraformEphemeralResource);
}
support::Result<std::shared_ptr<TerraformManagedResource>> TerraformProvider::AddOrGetManagedResource(
    std::string_view name) {
  return tpd::AddOrGet(managedResources, name, TerraformTypeName, "invalid managed resource name: %s",
                       NewTerraformManagedResource);
}

// Copies the operation, so the provider does not depend on the lifetime of the caller's object.
support::Error TerraformProvider::AddOperation(const TerraformSettings& settings, const Operation& operation) {
  return AddOperation(settings, std::make_shared<Operation>(operation));
}

namespace terraform_provider_detail {

// One operation can feed several entities of a kind, one per configuration. `get` finds or creates
// the resource, and the first failure ends the loop with the kind and entity in the message;
// configurations applied before it are not undone.
template <class Get>
support::Error Route(const std::vector<extensions::EntityOperationV1Config>& configs, const char* kind, Get get,
                     Arena& arena, const TerraformSettings& settings, Operation* op) {
  for (const auto& c : configs) {
    auto r = get(c.Entity);
    if (!r) return support::Errorf("failed to add Terraform %s %q: %w", kind, c.Entity, r.error());
    if (auto err = (*r)->AddOperation(arena, settings, c.Entity, c.OperationTypes, c.Order, c.Options, op))
      return support::Errorf("failed to add Terraform %s %q operation %q: %w", kind, c.Entity, op->ID, err);
  }
  return {};
}

}  // namespace terraform_provider_detail

// An operation without an entity configuration of the expected type is ignored and counts as
// success.
support::Error TerraformProvider::AddOperation(const TerraformSettings& settings, std::shared_ptr<Operation> operation) {
  if (!operation) return {};
  if (!operation->Extensions || !operation->Extensions->EntityOperation) return {};
  const auto* eo = operation->Extensions->EntityOperation->Value.As<extensions::EntityOperationV1>();
  if (eo == nullptr) return {};
  if (!arena.arena) arena.arena = std::make_shared<Arena>();
  // The raw pointer is taken before the move empties `operation`. The entry in `apiOperations`
  // then keeps the object alive for the resources, which are handed just the raw pointer.
  Operation* op = operation.get();
  apiOperations.push_back(std::move(operation));
  Arena& a = *arena.arena;
  // The kinds are routed in a fixed order: actions, data resources, ephemeral resources, managed
  // resources. With errors in several kinds, the first in this order is the one reported.
  if (auto err = tpd::Route(eo->TerraformActions, "action", [&](const std::string& n) { return AddOrGetAction(n); }, a,
                            settings, op))
    return err;
  if (auto err = tpd::Route(eo->TerraformDataResources, "data resource",
                            [&](const std::string& n) { return AddOrGetDataResource(n); }, a, settings, op))
    return err;
  if (auto err = tpd::Route(eo->TerraformEphemeralResources, "ephemeral resource",
                            [&](const std::string& n) { return AddOrGetEphemeralResource(n); }, a, settings, op))
    return err;
  return tpd::Route(eo->TerraformManagedResources, "managed resource",
                    [&](const std::string& n) { return AddOrGetManagedResource(n); }, a, settings, op);
}

namespace terraform_provider_detail {

// Filters out null and invalid resources before any task starts, so the index in the result can
// serve as the slot number of the assembled list.
template <class R>
std::vector<std::shared_ptr<R>> Valid(const std::map<std::string, std::shared_ptr<R>>& m) {
  std::vector<std::shared_ptr<R>> out;
  for (const auto& [name, r] : m)  // the map's order is byte order of the names
    if (r && r->isValid()) out.push_back(r);
  return out;
}

template <class R>
void Start(support::task::TaskGroup& group, const std::vector<std::shared_ptr<R>>& kept,
           std::vector<std::shared_ptr<R>>& slots, const char* kind, Arena& arena, bool exclude,
           const logging::LoggerPtr& log) {
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // The index, kind and flag are copied because they end with this call, while the tasks may run
    // later. The lists, arena and logger are captured by reference and must outlive the group's
    // `Wait`.
    group.Go([&, i, kind, exclude]() -> support::Error {
      const auto start = Clock::now();
      if (auto err = kept[i]->AssembleSchemaTypeDef(arena, exclude)) return err;
      // Each task writes its own element, so no lock is needed and the final order does not depend
      // on which task finishes first. A failed task leaves its element null.
      slots[i] = kept[i];
      log->Debug(support::Sprintf("assembled %s %q schema in %s", kind, kept[i]->Name, Elapsed(start)));
      return {};
    });
  }
}

}  // namespace terraform_provider_detail

// Can be called once all operations are added. The kept lists are locals that the tasks refer to,
// so they must stay in scope until `Wait` returns.
support::Error TerraformProvider::AssembleSchemas(const support::Context& ctx, bool excludeEmptyObjectSchemas) {
  auto log = logging::From(ctx);
  const auto start = tpd::Clock::now();
  if (!arena.arena) arena.arena = std::make_shared<Arena>();
  const auto keptActions = tpd::Valid(actions);
  const auto keptData = tpd::Valid(dataResources);
  const auto keptEphemeral = tpd::Valid(ephemeralResources);
  const auto keptManaged = tpd::Valid(managedResources);
  // The public lists get their full size before any task starts; growing them meanwhile would move
  // elements that other tasks are writing.
  Actions.assign(keptActions.size(), nullptr);
  DataResources.assign(keptData.size(), nullptr);
  EphemeralResources.assign(keptEphemeral.size(), nullptr);
  ManagedResources.assign(keptManaged.size(), nullptr);

  // Runs on this thread before the group starts, since it writes to types that several tasks may
  // later read.
  for (const auto& op : apiOperations) tpd::PrepareExtensions(*op);

  // The limit is at least 2 because `hardware_concurrency` may return 0 when the count is unknown.
  support::task::TaskGroup group(ctx);
  // Tasks do not queue behind each other without a limit; a document with thousands of
  // entities would otherwise start thousands of threads.
  group.SetLimit(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
  Arena& a = *arena.arena;
  tpd::Start(group, keptActions, Actions, "action", a, excludeEmptyObjectSchemas, log);
  tpd::Start(group, keptData, DataResources, "data resource", a, excludeEmptyObjectSchemas, log);
  tpd::Start(group, keptEphemeral, EphemeralResources, "ephemeral resource", a, excludeEmptyObjectSchemas, log);
  tpd::Start(group, keptManaged, ManagedResources, "managed resource", a, excludeEmptyObjectSchemas, log);
  // After an error the lists may still contain null entries, so the steps below, which dereference
  // them, are reached only when all tasks succeeded.
  if (support::Error err = group.Wait()) return err;

  // Warnings are logged here and not in the tasks, so they come out in name order on every run.
  for (const auto& r : ManagedResources)
    for (const auto& w : r->SchemaWarnings) log->Warn(w);
  log->Debug(support::Sprintf("assembled all schemas in %s", tpd::Elapsed(start)));
  updateTelemetryEvent(ctx);
  return {};
}

// The counts come from the assembled lists, so resources dropped as invalid are not included and
// the call has to follow assembly.
void TerraformProvider::updateTelemetryEvent(const support::Context& ctx) {
  if (auto event = core::telemetry::EventFromContext(ctx)) {
    event->GenerateNumberOfTerraformResources =
        static_cast<std::int64_t>(Actions.size() + EphemeralResources.size() + ManagedResources.size());
    return;
  }
  // A context without a telemetry event is not an error; the note is logged once per flag, however
  // often this runs.
  logMissingTelemetryEventOnce.flag->Call([&] {
    logging::From(ctx)->Debug("failed to get telemetry event for Terraform Provider update");
  });
}

// Needs the lists that `AssembleSchemas` fills; before that they are empty and nothing is
// annotated.
support::Error TerraformProvider::AnnotateTerraformSymbols(const support::Context& ctx, bool enableTypeDeduplication) {
  auto log = logging::From(ctx);
  const auto start = tpd::Clock::now();
  std::map<std::string, TypeDef*> reserved;
  // The words go through the same kind of conversion as type names, so the reserved keys have the
  // form of Go type names. The null type marks a name that is taken with no schema type behind it.
  for (const auto& w : TerraformReservedWords()) reserved[TerraformGoTypeName(w)] = nullptr;
  TerraformSymbolManager manager(std::move(reserved), enableTypeDeduplication);
  // A generic lambda, since the four lists hold different resource types. Resources without a
  // schema type are skipped.
  auto annotate = [&](const auto& list) -> support::Error {
    for (const auto& r : list)
      if (r && r->SchemaTypeDef != nullptr)
        if (auto err = ast::AnnotateTerraformSymbols(r->SchemaTypeDef, manager)) return err;
    return {};
  };
  // A single manager sees all four lists, so symbols are tracked across resource kinds. Keep the
  // order stable, as the manager carries state from one list to the next.
  if (auto err = annotate(Actions)) return err;
  if (auto err = annotate(ManagedResources)) return err;
  if (auto err = annotate(DataResources)) return err;
  if (auto err = annotate(EphemeralResources)) return err;
  log->Debug(support::Sprintf("annotated all terraform symbols in %s", tpd::Elapsed(start)));
  return {};
}

support::Result<std::shared_ptr<TerraformProvider>> BuildTerraformProvider(const support::Context& ctx, AST& tree,
                                                                           const TerraformSettings& settings) {
  auto provider = NewTerraformProvider(tree.arena_.arena);
  // Must be set before the first `AddOperation`, which uses it as the prefix of the type names it
  // gives new resources.
  provider->TerraformTypeName = terraform::ProviderTypeName(settings);
  // The SDK tree and the webhooks in the AST walk's order, without walking every type: a walk
  // of the whole AST costs more than the model itself on large documents. It cannot fail, so
  // "failed to get Terraform operations: %w" has no cause here.
  std::vector<std::shared_ptr<Operation>> list = TerraformEntityOperations(tree);
  for (auto& op : list) {
    // Truncation is asked about first because a cycle that was cut short no longer looks circular
    // to the height walk, which would report it as bounded.
    const tpd::Nesting nesting = op->ContainsTruncated() ? tpd::Nesting::Circular : tpd::DataNesting(*op);
    if (nesting == tpd::Nesting::Circular)
      return std::unexpected(support::Errorf(
          "operation %s data contains circular reference, which is not supported in Terraform schemas", op->ID));
    if (nesting == tpd::Nesting::TooDeep)
      return std::unexpected(support::Errorf(
          "operation %s data nests types deeper than %d levels, which is not supported in Terraform schemas", op->ID,
          static_cast<int>(kTerraformMaxDepth)));
    if (auto e = provider->AddOperation(settings, op)) return std::unexpected(e);
  }
  // Assembly has to come before annotation, which walks the schema types produced here. An error
  // in either step discards the whole provider.
  if (auto e = provider->AssembleSchemas(ctx, TerraformSettingTrue(settings, "excludeEmptyObjectSchemas")))
    return std::unexpected(e);
  if (auto e = provider->AnnotateTerraformSymbols(ctx, TerraformSettingTrue(settings, "enableTypeDeduplication")))
    return std::unexpected(e);
  return provider;
}

}  // namespace generator::ast
