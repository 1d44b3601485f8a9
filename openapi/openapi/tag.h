// A tag that operations name (`Tag`). Tags may name a parent tag, which makes them a tree;
// validated inside a document, a tag reports a parent that no tag has as its name and a chain
// of parents that runs into a cycle.
//
//   TagKind("nav").IsRegistered();   // true: one of the well-known kinds
#pragma once

#include <string_view>
#include <unordered_map>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"
#include "openapi/jsonschema/oas3/external_documentation.h"
#include "openapi/openapi/core/tag.h"
#include "support/reflect/reflect.h"

namespace openapi::openapi {

// The free-form kind of a tag; a few kinds are well known.
class TagKind : public support::reflect::NamedText<TagKind> {
 public:
  using NamedText::NamedText;
  std::string String() const { return str(); }
  // Whether the kind is one of "nav", "badge" and "audience".
  bool IsRegistered() const;
};
inline const support::reflect::TypeInfo& VantorelTypeOf(const TagKind*) {
  static const support::reflect::TypeInfo& t = support::reflect::detail::DescribeText<TagKind>("openapi.TagKind");
  return t;
}
// The well-known kinds with their descriptions, in a fixed order.
struct TagKindEntry {
  std::string_view Kind;
  std::string_view Description;
};
std::span<const TagKindEntry> TagKindRegistry();

struct Tag : marshaller::Model<core::Tag> {
  std::string Name;
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  std::shared_ptr<jsonschema::oas3::ExternalDocumentation> ExternalDocs;
  std::optional<std::string> Parent;
  std::optional<std::string> Kind;
  std::shared_ptr<extensions::Extensions> Extensions;

  const std::string& GetName() const { return Name; }
  std::string GetSummary() const { return Summary.value_or(""); }
  std::string GetDescription() const { return Description.value_or(""); }
  std::string GetParent() const { return Parent.value_or(""); }
  std::string GetKind() const { return Kind.value_or(""); }
  const std::shared_ptr<jsonschema::oas3::ExternalDocumentation>& GetExternalDocs() const { return ExternalDocs; }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // Reads the document (an `OpenAPI` context object) for the parent checks, and a `TagIndex`
  // when the document's validation supplies one.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Tag);

// The tags of one document by name (the first tag of each name), with the outcome of the
// parent-cycle check remembered per tag. Made once per document validation and handed to the
// tags as a context object, so that many tags cost one pass over the list.
class TagIndex {
 public:
  explicit TagIndex(const std::vector<std::shared_ptr<Tag>>& tags);
  // The first tag named `name`; null when none is.
  const Tag* Find(const std::string& name) const;
  // Whether following the parents from `tag` runs into a tag name met before.
  bool HasCircularParentReference(const Tag* tag) const;

 private:
  std::unordered_map<std::string, const Tag*> first_;
  mutable std::unordered_map<const Tag*, bool> cyclic_;
};

}  // namespace openapi::openapi
