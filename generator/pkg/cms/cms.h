// The comment tracker: the run-wide store of documentation comments that templates register
// while they render and look up later, possibly from a file rendered by another worker.
//
// Every comment is filed under a parent and a key (its id is "PARENT|KEY"; an empty parent
// becomes "__GLOBAL__") and keeps one slot per source: the template's or user's own text
// (source ""), "suggest", "openapi" and "builtin". A lookup answers with the first slot, in
// that order, that holds any text, whatever the order of registration.
//
//   cms::CommentTracker tracker;
//   tracker.SetTags({"sdk"});
//   auto id = tracker.RegisterComment("openapi", "Pet", "name", &astComment);
//   cms::Comment c = tracker.GetComment(id);
//
// A registration takes its texts from the first tag of the tag list for which the comment has
// an extended comment (both texts of that entry), else from the comment's own texts.
//
// Thread-safety: `RegisterComment` and `GetComment` may run on any number of threads at once;
// a new parent or key is created once, and a slot's two texts change together. `SetTags` is
// meant to be called before rendering starts (it is safe at any time).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/task/concurrent_map.h"

namespace generator::ast {
struct Comment;
}

namespace generator::cms {

inline constexpr std::string_view kGlobalParent = "__GLOBAL__";

// What can take a summary and a description.
class SettableComment {
 public:
  virtual ~SettableComment() = default;
  virtual void SetDescription(std::string description) = 0;
  virtual void SetSummary(std::string summary) = 0;
};

struct Comment : SettableComment {
  std::string Summary{};
  std::string Description{};

  Comment() = default;
  Comment(std::string summary, std::string description)
      : Summary(std::move(summary)), Description(std::move(description)) {}
  void SetSummary(std::string summary) override { Summary = std::move(summary); }
  void SetDescription(std::string description) override { Description = std::move(description); }
  bool operator==(const Comment& o) const { return Summary == o.Summary && Description == o.Description; }
};

struct AutoComment : SettableComment {
  std::string Summary{};
  std::string Description{};

  void SetSummary(std::string summary) override { Summary = std::move(summary); }
  void SetDescription(std::string description) override { Description = std::move(description); }
  Comment ToComment() const { return Comment(Summary, Description); }
};

// The comments of one parent and key, one slot per source.
struct SourceComments : SettableComment {
  cms::Comment Comment{};  // the own comment (source "")
  std::optional<AutoComment> OpenAPI{};
  std::optional<AutoComment> Builtin{};
  std::optional<AutoComment> Suggest{};

  void SetSummary(std::string summary) override { Comment.SetSummary(std::move(summary)); }
  void SetDescription(std::string description) override { Comment.SetDescription(std::move(description)); }
};

class CommentTracker {
 public:
  CommentTracker() = default;
  CommentTracker(const CommentTracker&) = delete;
  CommentTracker& operator=(const CommentTracker&) = delete;

  void SetTags(std::vector<std::string> tags);
  // Files `comment` (may be null: no texts) under parent and key for the source; the comment
  // id, or "" when nothing was filed (an empty key, an unknown source).
  std::string RegisterComment(std::string_view source, std::string_view parent, std::string_view key,
                              const ast::Comment* comment);
  // The comment of the most preferred source with text; both texts empty when none.
  Comment GetComment(std::string_view id) const;

 private:
  struct Entry {
    mutable std::mutex mu;
    SourceComments comments;
  };
  using KeyMap = support::task::ConcurrentMap<std::string, std::shared_ptr<Entry>, support::task::TextHash,
                                              std::equal_to<>>;

  std::shared_ptr<const std::vector<std::string>> Tags() const;

  mutable std::mutex tagsMu_;
  std::shared_ptr<const std::vector<std::string>> tags_ = std::make_shared<const std::vector<std::string>>();
  support::task::ConcurrentMap<std::string, std::shared_ptr<KeyMap>, support::task::TextHash, std::equal_to<>>
      comments_;
};

}  // namespace generator::cms
