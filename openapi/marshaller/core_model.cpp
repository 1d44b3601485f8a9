#include "openapi/marshaller/core_model.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "openapi/validation/validation.h"
#include "support/reflect/yaml_node.h"

namespace openapi::yml {

const support::reflect::TypeInfo& VantorelTypeOf(const Config*) {
  static const support::reflect::TypeInfo& t = support::reflect::detail::DescribeOpaque<Config>("yml.Config");
  return t;
}

}  // namespace openapi::yml

namespace openapi::marshaller {

VANTOREL_RECORD(CoreModelExtras, "marshaller.CoreModelExtras", VANTOREL_FIELD(DocumentNode, ""),
                VANTOREL_FIELD(Config, ""), VANTOREL_FIELD(UnknownProperties, ""));
VANTOREL_RECORD(CoreModel, "marshaller.CoreModel", VANTOREL_FIELD(RootNode, ""), VANTOREL_FIELD(Valid, ""),
                VANTOREL_FIELD(ValidYaml, ""), VANTOREL_FIELD(Extras, ""));

constinit const CoreModel::NodePtr CoreModel::kNoNode;
constinit const std::shared_ptr<yml::Config> CoreModel::kNoConfig;
constinit const std::vector<std::string> CoreModel::kNoKeys;

void CoreModel::SetRootNode(NodePtr node) {
  RootNode = std::move(node);
  const NodePtr& document = GetDocumentNode();
  if (document && document->Kind == support::yaml::Kind::Document) document->Content = {RootNode};
}

namespace detail {

namespace {

namespace rf = support::reflect;

// Plans live as long as the process, as type descriptions do: they are never destroyed, since
// a model may be released while the process ends (held by a static, or by a thread that is still
// running), after every static made later than it is gone. Making a plan describes types, which
// runs their code; a release there asks for its own plan on the same thread, so the lock may be
// taken again.
std::recursive_mutex& PlansLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}
std::map<const rf::TypeInfo*, std::unique_ptr<ReleasePlan>>& Plans() {
  static auto* plans = new std::map<const rf::TypeInfo*, std::unique_ptr<ReleasePlan>>;
  return *plans;
}

constexpr int kDeepestRecord = 8;  // records inside records looked into
constexpr int kDeepestHeld = 2;    // values held by reference looked through, one inside another

const ReleasePlan& PlanLocked(const rf::TypeInfo& type);

void Collect(const rf::TypeInfo& type, std::uint32_t base, ReleasePlan& plan, int depth) {
  for (const rf::FieldInfo& f : type.Fields()) {
    const rf::TypeInfo& ft = f.Type();
    const auto at = base + static_cast<std::uint32_t>(f.Offset());
    if (&ft == &rf::TypeOf<support::yaml::NodePtr>() || &ft == &rf::TypeOf<support::yaml::CompactNodePtr>()) {
      plan.nodes.push_back(at);  // the tree's own: only the count
    } else if (ft.Kind() == rf::Kind::Record) {
      if (depth < kDeepestRecord) Collect(ft, at, plan, depth + 1);
    } else if (const rf::detail::OptionalOps* ops = ft.optional_ops(); ops && ops->counted_before_element) {
      const rf::TypeInfo& elem = *ft.Elem();
      const bool twin = elem.OffersByReference<CoreModeler>();
      plan.held.push_back({at, twin ? nullptr : &PlanLocked(elem)});
    }
  }
}

const ReleasePlan& PlanLocked(const rf::TypeInfo& type) {
  auto& plans = Plans();
  if (auto it = plans.find(&type); it != plans.end()) return *it->second;
  // Entered before it is filled: a value that holds its own type ends there.
  ReleasePlan& plan = *plans.emplace(&type, std::make_unique<ReleasePlan>()).first->second;
  if (type.Kind() == rf::Kind::Record) Collect(type, 0, plan, 0);
  return plan;
}

// A count that lies within the 16 bytes before what it counts (support/yaml/node_blocks.h,
// reflect.h). The address is worked out as a number: a value made on its own has nothing of
// its before it, and a prefetch of an address that holds nothing is harmless.
[[gnu::always_inline]] inline void PrefetchCountBefore(const void* counted) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(counted) - 16), 1);
}

void Prefetch(const ReleasePlan& plan, const unsigned char* record, int depth) {
  for (const std::uint32_t at : plan.nodes) {
    // A shared pointer's first word is its node's address, whose low three bits are clear; the
    // word of a one-word reference holds its count block's address with the node's distance from
    // it, or the mark of a pointer kept whole, in those bits, never clear (support/yaml/compact_node.h).
    std::uintptr_t word;
    std::memcpy(&word, record + at, sizeof word);
    if (word == 0) continue;
    if ((word & 7) == 0) {
      PrefetchCountBefore(reinterpret_cast<const void*>(word));
    } else if (const void* count = reinterpret_cast<const support::yaml::CompactNodePtr*>(record + at)->count_block()) {
      __builtin_prefetch(count, 1);
    }
  }
  for (const ReleasePlan::Held& h : plan.held) {
    const unsigned char* value;  // the holder's first word (reflect.h, `counted_before_element`)
    std::memcpy(&value, record + h.at, sizeof value);
    if (!value) continue;
    PrefetchCountBefore(value);
    if (h.plan && depth < kDeepestHeld) Prefetch(*h.plan, value, depth + 1);
  }
}

}  // namespace

const ReleasePlan& PlanRelease(const rf::TypeInfo& type) noexcept {
  try {
    const std::lock_guard lock(PlansLock());
    return PlanLocked(type);
  } catch (...) {
    static const auto* nothing = new ReleasePlan;  // no hints: the release is the same without them
    return *nothing;
  }
}

void PrefetchRelease(const ReleasePlan& plan, const void* record) noexcept {
  Prefetch(plan, static_cast<const unsigned char*>(record), 1);
}

}  // namespace detail

bool IsTypeMismatch(const support::Error& finding) {
  return support::As<validation::TypeMismatchError>(finding) != nullptr;
}

void CoreModel::DetermineValidity(std::span<const support::Error> findings) {
  bool valid_yaml = true;
  for (const support::Error& f : findings) {
    if (IsTypeMismatch(f)) {
      valid_yaml = false;
      break;
    }
  }
  SetValid(findings.empty(), valid_yaml);
}

}  // namespace openapi::marshaller
