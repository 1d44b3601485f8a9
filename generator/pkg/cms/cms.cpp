/*
 * Keeps comments in two nested concurrent maps, parent to key to entry, where each entry has its
 * own mutex. Registering first picks the texts, from a tag's extended comment or the comment
 * itself, then writes them into the slot of the source under that mutex. A lookup splits the id
 * back into parent and key and reads the slots under the same mutex. The tag list sits apart
 * behind its own lock.
 */
#include "generator/pkg/cms/cms.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/examples.h"

namespace generator::cms {

// The new list is built before the lock is taken and replaces the old one whole; a published list
// is const and is not edited in place.
void CommentTracker::SetTags(std::vector<std::string> tags) {
  auto next = std::make_shared<const std::vector<std::string>>(std::move(tags));
  std::lock_guard lock(tagsMu_);
  tags_ = std::move(next);
}

std::shared_ptr<const std::vector<std::string>> CommentTracker::Tags() const {
  std::lock_guard lock(tagsMu_);
  return tags_;
}

std::string CommentTracker::RegisterComment(std::string_view source, std::string_view parent, std::string_view key,
                                            const ast::Comment* comment) {
  if (key.empty()) return "";
  const std::string parentName(parent.empty() ? kGlobalParent : parent);
  const std::string keyName(key);

  // Parent and key exist from here on, even if no text gets stored; GetComment then finds an entry
  // without text and returns an empty comment.
  auto keys = comments_.GetOrCreate(parentName, [] { return std::make_shared<KeyMap>(); });
  auto entry = keys->GetOrCreate(keyName, [] { return std::make_shared<Entry>(); });

  std::string summary;
  std::string description;
  if (comment != nullptr) {
    bool fromTag = false;
    if (comment->ExtendedComments) {
      for (const std::string& tag : *Tags()) {
        auto it = comment->ExtendedComments->find(tag);
        if (it == comment->ExtendedComments->end()) continue;
        // A matching tag whose entry is null still counts as the match: both texts stay empty and
        // the comment's own texts are not used.
        if (it->second) {
          summary = it->second->Summary;
          description = it->second->Description;
        }
        fromTag = true;
        break;
      }
    }
    if (!fromTag) {
      summary = comment->Summary;
      description = comment->Description;
    }
  }

  std::string id = parentName + "|" + keyName;
  // Returning here keeps what an earlier registration stored, instead of blanking it.
  if (summary.empty() && description.empty()) return id;

  // Held across both setters, so a reader cannot see the new summary beside the old description.
  std::lock_guard lock(entry->mu);
  SourceComments& sc = entry->comments;
  SettableComment* slot = nullptr;
  if (source.empty()) {
    slot = &sc.Comment;
  } else if (source == "builtin") {
    if (!sc.Builtin) sc.Builtin.emplace();
    slot = &*sc.Builtin;
  } else if (source == "openapi") {
    if (!sc.OpenAPI) sc.OpenAPI.emplace();
    slot = &*sc.OpenAPI;
  } else if (source == "suggest") {
    if (!sc.Suggest) sc.Suggest.emplace();
    slot = &*sc.Suggest;
  } else {
    return "";
  }
  slot->SetSummary(std::move(summary));
  slot->SetDescription(std::move(description));
  return id;
}

Comment CommentTracker::GetComment(std::string_view id) const {
  const std::size_t bar = id.find('|');
  if (bar == std::string_view::npos) return {};
  auto keys = comments_.Get(id.substr(0, bar));
  if (!keys) return {};
  auto entry = (*keys)->Get(id.substr(bar + 1));
  if (!entry) return {};
  std::lock_guard lock((*entry)->mu);
  const SourceComments& sc = (*entry)->comments;
  auto hasText = [](const auto& c) { return !c.Summary.empty() || !c.Description.empty(); };
  if (hasText(sc.Comment)) return Comment(sc.Comment.Summary, sc.Comment.Description);
  // The order of this list is the order of preference after the own comment.
  for (const auto* slot : {&sc.Suggest, &sc.OpenAPI, &sc.Builtin}) {
    if (*slot && hasText(**slot)) return (*slot)->ToComment();
  }
  return {};
}

}  // namespace generator::cms
