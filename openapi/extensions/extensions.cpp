/*
 * Keeps an object's extensions as an ordered map of YAML nodes beside the core map they came from.
 * Populating shares the core map's nodes with the ordered map and then remembers the core map.
 * Typed reads decode straight from the ordered map, whereas reading into a model checks the key
 * there first and then takes the node from the core map.
 */
#include "openapi/extensions/extensions.h"

#include <utility>

#include "openapi/marshaller/unmarshaller.h"
#include "openapi/yml/nodes.h"
#include "support/format.h"
#include "support/yaml/decode.h"

namespace openapi::extensions {

namespace rf = support::reflect;

VANTOREL_RECORD(Extensions, "extensions.Extensions", VANTOREL_BASE(Map, ""), VANTOREL_FIELD(core, ""));

namespace {

using ElementType = sequencedmap::Element<std::string, Extension>;

// Wrapping keeps the result matchable as ErrNotFound while the message still tells a null object
// from a missing key.
support::Error NilExtensions() { return ErrNotFound.Wrap(support::New("extensions is nil")); }

// Factories for the model layer's type registry: empty values of the two types it makes.
[[maybe_unused]] const bool kRegistered = [] {
  rf::Register<Extensions>([] { return rf::AnyValue(Extensions()); });
  rf::Register<ElementType>([] { return rf::AnyValue(ElementType()); });
  return true;
}();

}  // namespace

void Extensions::Init() {
  // Assigning through the base replaces the map part alone, so core survives. The qualified call
  // below then makes the fresh map usable; an unqualified Init() would call this method again.
  static_cast<Map&>(*this) = Map();
  Map::Init();
}

void Extensions::SetCore(const rf::AnyValue& value) {
  if (const auto* p = value.As<std::shared_ptr<CoreMap>>()) core = *p;
}

support::Error Extensions::Populate(const rf::AnyValue& source) {
  Init();
  // A null `from` means the source has another type; an empty shared_ptr inside it is valid and
  // leads to an empty map with no core.
  const auto* from = source.As<std::shared_ptr<CoreMap>>();
  if (!from) {
    return support::Errorf("expected source to be *sequencedmap.Map[string, marshaller.Node[Extension]], got %s",
                           source.Empty() ? std::string("<nil>") : source.Type()->Name());
  }
  if (*from) {
    (*from)->All()([this](const std::string& key, const marshaller::Node<Extension>& node) {
      Set(key, node.Value);
      return true;
    });
  }
  core = *from;
  return {};
}

bool Extensions::IsEqual(const Extensions* other) const {
  const std::int64_t n = Len();
  if (n == 0 && extensions::Len(other) == 0) return true;
  // Past this line other cannot be null: n is above 0 here, and a null other has length 0. With
  // equal lengths, finding each key of this map in other proves the key sets equal, so one
  // direction is enough.
  if (n != extensions::Len(other)) return false;
  bool equal = true;
  All()([&](const std::string& key, const Extension& node) {
    auto [theirs, found] = other->Get(key);
    equal = found && yml::EqualNodes(node, theirs);
    // Returning false stops the walk at the first difference.
    return equal;
  });
  return equal;
}

Element NewElement(std::string key, Extension node) {
  return std::make_shared<ElementType>(std::move(key), std::move(node));
}

std::shared_ptr<Extensions> New(std::vector<Element> elements) {
  auto e = std::make_shared<Extensions>();
  // Initialising first makes the map usable even when no elements are given; null elements are
  // skipped.
  e->Map::Init();
  for (auto& element : elements)
    if (element) e->AddElement(std::move(element));
  return e;
}

std::int64_t Len(const Extensions* e) { return e ? e->Len() : 0; }

bool IsEqual(const Extensions* a, const Extensions* b) {
  if (!a) return Len(b) == 0;
  return a->IsEqual(b);
}

namespace detail {

support::Result<std::pair<marshaller::Findings, bool>> UnmarshalExtensionModelInto(const support::Context& ctx,
                                                                                   const Extensions* e,
                                                                                   std::string_view key, rf::AnyRef core,
                                                                                   rf::AnyRef model) {
  if (!e) return std::unexpected(NilExtensions());
  // The ordered map decides whether the key exists. A key set by hand after populating passes this
  // check but is absent from the core map, so it ends as a success with false, not as an error.
  if (!e->IsInitialized() || !e->Has(std::string(key))) return std::unexpected(support::Error(ErrNotFound));
  const std::shared_ptr<CoreMap>& from = e->GetCore();
  if (!from) return std::pair<marshaller::Findings, bool>{{}, false};
  auto [entry, found] = from->Get(std::string(key));
  if (!found) return std::pair<marshaller::Findings, bool>{{}, false};
  auto findings = marshaller::UnmarshalCore(ctx, "", entry.ValueNode, core);
  if (!findings) return std::unexpected(findings.error());
  if (support::Error err = marshaller::PopulateWithContext(core, model, nullptr)) return std::unexpected(err);
  return std::pair<marshaller::Findings, bool>{std::move(*findings), true};
}

}  // namespace detail

template <class T>
support::Result<T> GetExtensionValue(const Extensions* e, std::string_view key) {
  if (!e) return std::unexpected(NilExtensions());
  auto [node, found] = e->Get(std::string(key));
  // A null node counts as missing, so the decoder is not called with one.
  if (!found || !node) return std::unexpected(support::Error(ErrNotFound));
  T value{};
  if (support::Error err = support::yaml::Decode(node, value)) return std::unexpected(err);
  return value;
}

// The template's body is visible in this source alone, so a further T needs a line here and a
// matching extern declaration in the header.
template support::Result<std::string> GetExtensionValue<std::string>(const Extensions*, std::string_view);
template support::Result<bool> GetExtensionValue<bool>(const Extensions*, std::string_view);
template support::Result<std::vector<std::string>> GetExtensionValue<std::vector<std::string>>(const Extensions*,
                                                                                               std::string_view);
template support::Result<std::map<std::string, std::string>>
GetExtensionValue<std::map<std::string, std::string>>(const Extensions*, std::string_view);

}  // namespace openapi::extensions
