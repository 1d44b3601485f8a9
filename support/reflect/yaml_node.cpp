/*
 * Gives the reflection layer its descriptions of YAML nodes. Two records are declared field by
 * field, and the describers below cover the text type and the two holders that fields use. Both
 * holders are presented as Optional, so generic code can test, clear, fill or follow them through
 * one table of functions.
 */
#include "support/reflect/yaml_node.h"

#include <cstddef>
#include <memory>

namespace support::yaml {

// A gap between the listed fields that alignment cannot explain aborts the process when the record
// is first described, so list new members here too.
VANTOREL_RECORD(NodeExtras, "yaml.NodeExtras", VANTOREL_FIELD(Anchor, ""), VANTOREL_FIELD(HeadComment, ""),
                VANTOREL_FIELD(LineComment, ""), VANTOREL_FIELD(FootComment, ""), VANTOREL_FIELD(Alias, ""));

// The node's private extras, named "Extras" (this description is the node's friend).
#define VANTOREL_NODE_EXTRAS_                                                                                     \
  ::support::reflect::detail::FieldDecl {                                                                         \
    "Extras", "", false, false, &::support::reflect::detail::TypeFn<NodeExtrasBox>, offsetof(Node, extras_),    \
        sizeof(NodeExtrasBox), alignof(NodeExtrasBox), nullptr                                                    \
  }

// Declared in the order the fields print in (the record text form, "%v"), not as laid out.
VANTOREL_RECORD(Node, "yaml.Node", VANTOREL_FIELD(Kind, ""), VANTOREL_FIELD(Style, ""), VANTOREL_FIELD(Tag, ""),
                VANTOREL_FIELD(Value, ""), VANTOREL_NODE_EXTRAS_, VANTOREL_FIELD(Content, ""), VANTOREL_FIELD(Line, ""),
                VANTOREL_FIELD(Column, ""));

#undef VANTOREL_NODE_EXTRAS_

}  // namespace support::yaml

namespace support::reflect::detail {
// Carries the same name as the std::string description, so a name alone does not tell the two
// apart.
const TypeInfo& Describer<yaml::CompactText>::Get() {
  static const TypeInfo& t = DescribeText<yaml::CompactText>("string");
  return t;
}

const TypeInfo& Describer<yaml::CompactNodePtr>::Get() {
  using P = yaml::CompactNodePtr;
  using E = yaml::Node;
  // Entries are matched by position: test, get, clear, make a new element, adopt an existing one.
  static constexpr OptionalOps ops{
      [](const void* p) { return static_cast<bool>(*static_cast<const P*>(p)); },
      [](void* p) -> void* { return static_cast<P*>(p)->get(); },
      [](void* p) { static_cast<P*>(p)->reset(); },
      [](void* p) -> void* {
        P& ref = *static_cast<P*>(p);
        // Drops this pointer's hold on any earlier node; make_shared puts the node and its count
        // in one allocation.
        ref = std::make_shared<E>();
        return ref.get();
      },
      // Made by `new`: kept with a count of its own.
      [](void* p, void* elem) { *static_cast<P*>(p) = yaml::NodePtr(static_cast<E*>(elem)); },
      true,
      false};
  static constexpr ContainerDecl decl{Kind::Optional, &typeid(P), sizeof(P),
                                      ValueOps{&Make<P>, &Destroy<P>, &Clone<P>, &Assign<P>, nullptr},
                                      &TypeFn<E>, nullptr, 0, &ops, nullptr, nullptr};
  // Building calls the element's describer for its name, giving "*yaml.Node". Records only store
  // their fields' type functions, so types that refer to each other do not re-enter a static still
  // being initialised.
  static const TypeInfo& t = BuildContainer(decl);
  return t;
}

const TypeInfo& Describer<yaml::NodeExtrasBox>::Get() {
  using P = yaml::NodeExtrasBox;
  using E = yaml::NodeExtras;
  static constexpr OptionalOps ops{
      [](const void* p) { return static_cast<bool>(*static_cast<const P*>(p)); },
      [](void* p) -> void* { return static_cast<P*>(p)->get(); },
      [](void* p) { static_cast<P*>(p)->reset(); },
      [](void* p) -> void* {
        P& box = *static_cast<P*>(p);
        // Uses plain `new`, so Adopt gets the same kind of pointer here as from the next entry.
        box.Adopt(new E);
        return box.get();
      },
      [](void* p, void* elem) { static_cast<P*>(p)->Adopt(static_cast<E*>(elem)); },  // made by `new`
      true,
      false};
  // The null key, list and map entries are skipped by BuildContainer; capability lookups on an
  // Optional go to its element.
  static constexpr ContainerDecl decl{Kind::Optional, &typeid(P), sizeof(P),
                                      ValueOps{&Make<P>, &Destroy<P>, &Clone<P>, &Assign<P>, nullptr},
                                      &TypeFn<E>, nullptr, 0, &ops, nullptr, nullptr};
  static const TypeInfo& t = BuildContainer(decl);
  return t;
}
}  // namespace support::reflect::detail
