/*
 * Validates tags and answers questions about their names, kinds and parents. Tag::Validate checks
 * the external docs in any case, but the parent only when the options carry a document with tags.
 * For that it asks a TagIndex, which finds tags by name and follows parent links to detect cycles.
 */
#include "openapi/openapi/tag.h"

#include <unordered_set>

#include "openapi/openapi/openapi.h"
#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"

namespace openapi::openapi {

namespace v = validation;

VANTOREL_RECORD(Tag, "openapi.Tag", VANTOREL_BASE(marshaller::Model<core::Tag>, ""),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(ExternalDocs, "key:externalDocs"),
                VANTOREL_FIELD(Parent, "key:parent"), VANTOREL_FIELD(Kind, "key:kind"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

namespace {
constexpr TagKindEntry kTagKinds[] = {
    {"nav", "Navigation - Used for structuring API documentation navigation"},
    {"badge", "Badge - Used for visible badges or labels in documentation"},
    {"audience", "Audience - Used to categorize operations by target audience"},
};
}  // namespace

std::span<const TagKindEntry> TagKindRegistry() { return kTagKinds; }

bool TagKind::IsRegistered() const {
  for (const auto& k : kTagKinds)
    if (k.Kind == str()) return true;
  return false;
}

std::shared_ptr<extensions::Extensions> Tag::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

TagIndex::TagIndex(const std::vector<std::shared_ptr<Tag>>& tags) {
  first_.reserve(tags.size());
  // try_emplace leaves an existing entry alone, so the first tag of a name wins. The index keeps
  // plain pointers, so the tags must outlive it.
  for (const auto& t : tags)
    if (t) first_.try_emplace(t->Name, t.get());
}

const Tag* TagIndex::Find(const std::string& name) const {
  auto it = first_.find(name);
  return it == first_.end() ? nullptr : it->second;
}

// Follows parents by name until a tag has none, a name is unknown (both false) or a name comes up
// again (true). With a under b and b under a, the walk from a visits a, b, then a again and gives
// true. Though const, it writes to cyclic_, so threads may not share an index without a lock.
bool TagIndex::HasCircularParentReference(const Tag* tag) const {
  if (!tag || !tag->Parent || tag->Parent->empty()) return false;
  // Only a walk that starts at the first tag of its name runs over first tags alone, so only
  // its outcome holds for every tag it passed and may be remembered for them.
  const bool memo = Find(tag->Name) == tag;
  if (memo)
    if (auto it = cyclic_.find(tag); it != cyclic_.end()) return it->second;
  std::unordered_set<std::string_view> visited;
  std::vector<const Tag*> path;
  bool result = false;
  for (const Tag* t = tag; t;) {
    if (!t->Parent || t->Parent->empty()) break;
    // A tag met on the way with a known outcome settles the rest of the walk.
    if (memo && t != tag)
      if (auto it = cyclic_.find(t); it != cyclic_.end()) {
        result = it->second;
        break;
      }
    // Names are compared, not tags, so a later tag that shares its name with its own parent counts
    // as circular.
    if (!visited.insert(t->Name).second) {
      result = true;
      break;
    }
    path.push_back(t);
    t = Find(*t->Parent);
  }
  // The outcome holds for the whole path: a tag that merely leads into a cycle is marked circular
  // too.
  if (memo)
    for (const Tag* t : path) cyclic_.emplace(t, result);
  return result;
}

std::vector<support::Error> Tag::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  detail::Findings findings;
  const core::Tag* c = detail::CoreOf(*this);
  if (ExternalDocs) detail::Append(findings, ExternalDocs->Validate(ctx, opts));
  const v::Options o = v::MakeOptions(opts);
  const OpenAPI* doc = v::GetContextObject<OpenAPI>(o);
  if (doc && !doc->Tags.empty() && Parent && !Parent->empty()) {
    // The document's validation hands out one index for all its tags; a tag validated with
    // the document alone builds its own.
    std::optional<TagIndex> own;
    // An index built here lives in own, which is declared outside the branch so that the pointer
    // stays good for both checks.
    const TagIndex* index = v::GetContextObject<TagIndex>(o);
    if (!index) index = &own.emplace(doc->Tags);
    auto at_parent = [&](support::Error cause, v::Severity severity, std::string_view rule) {
      // Without a core model there is no parent node to point at, so the finding carries no
      // position.
      if (!c) {
        findings.push_back(v::NewNodeError(std::move(severity), rule, std::move(cause), nullptr));
        return;
      }
      findings.push_back(v::NewValueError(std::move(severity), rule, std::move(cause), *c, c->Parent));
    };
    if (!index->Find(*Parent))
      at_parent(support::Errorf("parent tag `%s` does not exist", *Parent), v::SeverityWarning,
                v::RuleValidationTagNotFound);
    // At most one of the two findings appears: an unknown parent ends the walk at once, with no
    // cycle.
    if (index->HasCircularParentReference(this))
      at_parent(support::Errorf("circular parent reference detected for tag `%s`", Name), v::SeverityError,
                v::RuleValidationCircularReference);
  }
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
