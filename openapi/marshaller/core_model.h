// The core model record: what every node-carrying model keeps about itself as a whole.
//
// A core model is the node-level twin of a high-level model: each of its document properties
// is a property node (`Node<T>`, node.h), and its first member is `CoreModel`, which adds the
// YAML node the model was read from, two validity flags and, out of line because few models
// have them, the document node when the model is the top of a document, the formatting
// detected from the source and the keys of the source mapping that matched no property. Core
// models derive from it, and the base is declared first with the model's name:
//
//   struct Info : marshaller::CoreModel {
//     marshaller::Node<std::string> Title;
//     marshaller::Node<std::shared_ptr<std::string>> Description;
//     std::shared_ptr<extensions::CoreMap> Extensions;
//   };
//   VANTOREL_RECORD(Info, "core.Info", VANTOREL_BASE(marshaller::CoreModel, "model:info"),
//       VANTOREL_FIELD(Title, "key:title"), VANTOREL_FIELD(Description, "key:description"),
//       VANTOREL_FIELD(Extensions, "key:extensions"));
//
// A wide record whose properties are mostly absent may hold its property nodes by reference
// (`marshaller::NodeRef<marshaller::Node<T>>`, node_ref.h, or a `std::shared_ptr` of the
// node): an absent property then costs one pointer instead of a whole node, the reader makes
// the node when its key turns up, and populating reads an empty reference as an absent
// property. Copies of such a record share its nodes.
//
// Generic code drives core models through the capability `CoreModeler` (and `RootNodeAccessor`),
// which every record deriving from `CoreModel` offers through a reference.
//
// Ownership: YAML nodes are shared with the document tree. Thread-safety: none; one task
// writes a core model at a time and readers share it afterwards.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "openapi/values/box.h"
#include "openapi/yml/config.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::yml {
// The formatting record as a value the descriptions copy whole (it has no document fields).
const support::reflect::TypeInfo& VantorelTypeOf(const Config*);
}  // namespace openapi::yml

namespace openapi::marshaller {

struct CoreModel;

// The operations the engine drives every core model through, in slot order.
struct CoreModeler {
  static constexpr std::string_view Name = "CoreModeler";
  using NodePtr = support::yaml::NodePtr;
  struct Ops {
    void (*DetermineValidity)(void* self, std::span<const support::Error> findings);
    std::shared_ptr<yml::Config> (*GetConfig)(const void* self);
    NodePtr (*GetRootNode)(const void* self);
    const std::vector<std::string>& (*GetUnknownProperties)(const void* self);
    bool (*GetValid)(const void* self);
    bool (*GetValidYaml)(const void* self);
    support::Error (*Marshal)(const void* self, const support::Context& ctx, std::ostream& out);
    void (*SetConfig)(void* self, std::shared_ptr<yml::Config> config);
    void (*SetDocumentNode)(void* self, NodePtr node);
    void (*SetRootNode)(void* self, NodePtr node);
    void (*SetUnknownProperties)(void* self, std::vector<std::string> keys);
    void (*SetValid)(void* self, bool valid, bool valid_yaml);
  };
  template <class T>
  static constexpr bool OfferedBy = std::is_base_of_v<CoreModel, T>;
  template <class T>
  static constexpr Ops Make();
};

// `GetRootNode`, answered by core models and by high-level models.
struct RootNodeAccessor {
  static constexpr std::string_view Name = "RootNodeAccessor";
  struct Ops {
    support::yaml::NodePtr (*GetRootNode)(const void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(const T& t) {
    { t.GetRootNode() } -> std::convertible_to<support::yaml::NodePtr>;
  };
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* s) -> support::yaml::NodePtr { return static_cast<const T*>(s)->GetRootNode(); }};
  }
};

namespace detail {
// What the release of a core record counts down first-hand, found once per type from its
// description (core_model.cpp): where it holds YAML nodes in place (its root node, the key and
// value nodes of its property nodes, those of the records inside it), and where it holds
// values by counted reference (property nodes, texts, the twins below it). The plan of a value
// held that is no core twin, released with the record, is looked into as well; a twin below
// may be shared and has its own plan.
struct ReleasePlan {
  std::vector<std::uint32_t> nodes;
  struct Held {
    std::uint32_t at;
    const ReleasePlan* plan;  // null: only the count is asked for
  };
  std::vector<Held> held;
};
const ReleasePlan& PlanRelease(const support::reflect::TypeInfo& type) noexcept;
void PrefetchRelease(const ReleasePlan& plan, const void* record) noexcept;
}  // namespace detail

// What only some core models hold, kept out of line so that the many others (a large
// document has hundreds of thousands) carry one empty pointer for it.
struct CoreModelExtras {
  // The document node, on the top model of a document only.
  support::yaml::NodePtr DocumentNode;
  // The formatting detected from the source, on the top model of a document.
  std::shared_ptr<yml::Config> Config;
  // Keys of the source mapping that matched nothing, in document order.
  std::vector<std::string> UnknownProperties;
};
VANTOREL_DECLARE(CoreModelExtras);

struct CoreModel {
  using VantorelCapabilities = support::reflect::Capabilities<CoreModeler, RootNodeAccessor>;
  using NodePtr = support::yaml::NodePtr;

  // The node the model was read from, as handed to the reader (an alias stays an alias); for
  // the top model of a document its top node.
  NodePtr RootNode;
  // After reading: no finding at all below the model. After syncing: every required
  // property is present.
  bool Valid = false;
  // After reading: no type mismatch below the model.
  bool ValidYaml = false;
  // The document node, the formatting and the unknown keys (see `CoreModelExtras`), made when
  // one of them is first set; reach them through the accessors below.
  values::Box<CoreModelExtras> Extras;

  const NodePtr& GetRootNode() const { return RootNode; }
  // -1 without a root node.
  int GetRootNodeLine() const { return RootNode ? RootNode->Line : -1; }
  // Sets the root node; a document node wrapping the model then holds exactly that node.
  void SetRootNode(NodePtr node);
  // Null except on the top model of a document.
  const NodePtr& GetDocumentNode() const { return Extras ? Extras->DocumentNode : kNoNode; }
  void SetDocumentNode(NodePtr node) {
    if (node || Extras) ExtrasToSet().DocumentNode = std::move(node);
  }
  bool GetValid() const { return Valid; }
  bool GetValidYaml() const { return ValidYaml; }
  // Valid when there is no finding; valid YAML when none is (or wraps) a type mismatch.
  void DetermineValidity(std::span<const support::Error> findings);
  void SetValid(bool valid, bool valid_yaml) {
    Valid = valid && valid_yaml;
    ValidYaml = valid_yaml;
  }
  void SetConfig(std::shared_ptr<yml::Config> config) {
    if (config || Extras) ExtrasToSet().Config = std::move(config);
  }
  const std::shared_ptr<yml::Config>& GetConfig() const { return Extras ? Extras->Config : kNoConfig; }
  void SetUnknownProperties(std::vector<std::string> keys) {
    if (!keys.empty() || Extras) ExtrasToSet().UnknownProperties = std::move(keys);
  }
  const std::vector<std::string>& GetUnknownProperties() const { return Extras ? Extras->UnknownProperties : kNoKeys; }
  // Renders the node tree (writer.h) in the formatting of the `Config` the context carries.
  support::Error Marshal(const support::Context& ctx, std::ostream& out) const;

  // Where the root node stands below `document` (the root node of a whole document, or its
  // document node), found by a depth-first search in document order: a JSON Pointer (RFC 6901;
  // "/" for the document root itself, so "/paths/~1pets/get") or a JSON Path ("$",
  // "$.paths['/pets'].get", "$.responses[200]"). A node below an anchor is found at the anchor,
  // a root node that is a mapping key where its value is. Empty when there is no root node or
  // document, when the root node is not below it, or lies under a key that is empty or not a
  // scalar, and when the search runs out of its alias budget (alias_walk.h).
  std::string GetJSONPointer(const NodePtr& document) const;
  std::string GetJSONPath(const NodePtr& document) const;

 private:
  CoreModelExtras& ExtrasToSet() { return Extras ? *Extras : Extras.emplace(); }
  // What the accessors give while `Extras` is empty: constants, so that the reader's many
  // tests of a model's document node cost no call.
  static constinit const NodePtr kNoNode;
  static constinit const std::shared_ptr<yml::Config> kNoConfig;
  static constinit const std::vector<std::string> kNoKeys;

  // A core record made as a shared value (support::reflect's `MakeShared`) first asks for the
  // counts its members' release will count down: those of the YAML nodes its property nodes
  // hold, and of the property nodes it holds by reference. The nodes lie in the tree, away
  // from the record, and asked for one by one as each member goes, the release of a document's
  // twins spent most of its time waiting for them. Hints only: nothing is read that the release
  // would not read anyway.
  template <class T>
    requires std::is_base_of_v<CoreModel, T>
  friend void VantorelReleaseFirst(T& model) noexcept {
    static const detail::ReleasePlan& plan = detail::PlanRelease(support::reflect::TypeOf<T>());
    detail::PrefetchRelease(plan, &model);
  }
};
VANTOREL_DECLARE(CoreModel);

// Trampolines to the CoreModel base of T (which need not lie at T's own address).
template <class T>
constexpr CoreModeler::Ops CoreModeler::Make() {
  return {
      [](void* s, std::span<const support::Error> f) { static_cast<T*>(s)->DetermineValidity(f); },
      [](const void* s) { return static_cast<const T*>(s)->GetConfig(); },
      [](const void* s) { return static_cast<const T*>(s)->RootNode; },
      [](const void* s) -> const std::vector<std::string>& { return static_cast<const T*>(s)->GetUnknownProperties(); },
      [](const void* s) { return static_cast<const T*>(s)->Valid; },
      [](const void* s) { return static_cast<const T*>(s)->ValidYaml; },
      [](const void* s, const support::Context& c, std::ostream& o) { return static_cast<const T*>(s)->Marshal(c, o); },
      [](void* s, std::shared_ptr<yml::Config> c) { static_cast<T*>(s)->SetConfig(std::move(c)); },
      [](void* s, NodePtr n) { static_cast<T*>(s)->SetDocumentNode(std::move(n)); },
      [](void* s, NodePtr n) { static_cast<T*>(s)->SetRootNode(std::move(n)); },
      [](void* s, std::vector<std::string> k) { static_cast<T*>(s)->SetUnknownProperties(std::move(k)); },
      [](void* s, bool v, bool y) { static_cast<T*>(s)->SetValid(v, y); },
  };
}

// Whether a finding is, or wraps, a type mismatch.
bool IsTypeMismatch(const support::Error& finding);

}  // namespace openapi::marshaller
