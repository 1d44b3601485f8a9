/*
 * Carries the regions users wrote in an existing output file over into newly generated content.
 * copyCustomContent collects the target, the feature state and the existing text from the
 * configuration and hands them to MergeCustomRegions. That makes two passes: the first gathers
 * region text by identifier from the existing file, the second copies the new content line by line
 * and inserts the gathered text at matching markers. A region left open in a scanned text is an
 * error naming the path and the line where it began.
 */
#include "generator/pkg/jstemplate/regions.h"

#include <re2/re2.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "generator/internal/subsystem/subsystem.h"
#include "support/fs/fs.h"

namespace generator::jstemplate {
namespace {

struct MarkerPair {
  std::unique_ptr<RE2> start;
  std::unique_ptr<RE2> end;
};

const std::map<std::string, MarkerPair, std::less<>>& Markers() {
  // Built once on first use and kept until the process ends, so the returned reference and the
  // compiled patterns stay valid for every caller. `std::less<>` lets a string_view be looked up
  // without making a string.
  static const auto* table = [] {
    auto* m = new std::map<std::string, MarkerPair, std::less<>>();
    auto add = [&](std::initializer_list<const char*> targets, const char* start, const char* end) {
      for (const char* t : targets) {
        (*m)[t] = MarkerPair{std::make_unique<RE2>(start), std::make_unique<RE2>(end)};
      }
    };
    // Nothing anchors the start, so `x = 1 # region my-id` matches, while `$` rejects `# region
    // a_b` because the underscore is outside the class. `# endregion a` is no start marker, since
    // `region` must directly follow the `#` or its one blank.
    add({"typescript", "python"}, "# ?region ([a-z-]+)$", "# ?endregion ([a-z-]+)$");
    add({"java", "go", "cli", "terraform"}, "// ?#region ([a-z-]+)$", "// ?#endregion ([a-z-]+)$");
    return m;
  }();
  return *table;
}

// Walks lines split at "\n", with a "\r" before the "\n" removed.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  // The text "a\r\nb\n" gives "a" and "b" with numbers 1 and 2, and no empty third line. Each line
  // is a view into the text, which must outlive it.
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t nl = text_.find('\n', pos_);
    if (nl == std::string_view::npos) {
      line = text_.substr(pos_);
      pos_ = text_.size();
    } else {
      line = text_.substr(pos_, nl - pos_);
      pos_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    ++number_;
    return true;
  }
  int Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The identifier when `line` matches `re`.
std::optional<std::string> MarkerID(const RE2& re, std::string_view line) {
  std::string id;
  if (!RE2::PartialMatch(line, re, &id)) return std::nullopt;
  return std::string(Trim(id));
}

}  // namespace

support::Result<std::string> MergeCustomRegions(std::string_view target, bool featureInUse, const std::string& path,
                                                std::string_view existing, std::string_view content) {
  const auto it = Markers().find(target);
  const MarkerPair* markers = it == Markers().end() ? nullptr : &it->second;

  // Stays empty when the feature is not in use, so the second pass finds no stored text and drops
  // the markers.
  std::map<std::string, std::string, std::less<>> regions;
  if (featureInUse && markers != nullptr) {
    Lines lines(existing);
    std::string_view line;
    std::optional<std::string> open;
    int openLine = 0;
    std::string text;
    while (lines.Next(line)) {
      if (auto id = MarkerID(*markers->start, line)) {
        if (open) return std::unexpected(support::Errorf("(current) %s:%d: region %s is not closed", path, openLine, *open));
        if (id->empty()) return std::unexpected(support::Errorf("(current) %s:%d: region id cannot be empty", path, lines.Number()));
        open = std::move(*id);
        openLine = lines.Number();
        text.clear();
      } else if (MarkerID(*markers->end, line)) {
        // A later region with the same identifier replaces the text of an earlier one. An end
        // marker with no open region stores nothing.
        if (open) regions[*open] = text;
        open.reset();
      } else if (open) {
        text.append(line);
        text.push_back('\n');
      }
    }
    if (open) return std::unexpected(support::Errorf("(current) %s:%d: region %s is not closed", path, openLine, *open));
  }

  std::string out;
  out.reserve(content.size());
  Lines lines(content);
  std::string_view line;
  std::optional<std::string> open;
  const std::string* stored = nullptr;
  int openLine = 0;
  while (lines.Next(line)) {
    if (markers != nullptr) {
      if (auto id = MarkerID(*markers->start, line)) {
        if (open) return std::unexpected(support::Errorf("(new) %s:%d: region %s is not closed", path, openLine, *open));
        if (id->empty()) return std::unexpected(support::Errorf("(new) %s:%d: region id cannot be empty", path, lines.Number()));
        auto found = regions.find(*id);
        // Pointing into the map is fine because this pass no longer changes `regions`.
        stored = found == regions.end() ? nullptr : &found->second;
        open = std::move(*id);
        openLine = lines.Number();
        if (stored != nullptr) {
          out.append(line);
          out.push_back('\n');
        }
        continue;
      }
      if (MarkerID(*markers->end, line)) {
        if (open && stored != nullptr) {
          // Generated lines between the markers were already copied, so the user's text lands
          // after them: with `x` in the new content and `y` stored, the output is start marker,
          // `x`, `y`, end marker.
          out.append(*stored);
          out.append(line);
          out.push_back('\n');
        }
        open.reset();
        stored = nullptr;
        continue;
      }
    }
    out.append(line);
    out.push_back('\n');
  }
  if (open) return std::unexpected(support::Errorf("(new) %s:%d: region %s is not closed", path, openLine, *open));
  // Every copied line got a "\n", so "a\nb" has become "a\nb\n" and loses the last one here. The
  // output can be empty when the content held nothing but dropped markers.
  if (!content.empty() && content.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

support::Result<std::string> copyCustomContent(const support::Context& ctx, const std::string& path,
                                               std::string_view content, const Config& cfg) {
  std::string target;
  bool inUse = false;
  if (cfg.Subsystem != nullptr) {
    target = cfg.Subsystem->Target.Target;
    if (cfg.Subsystem->Features) inUse = cfg.Subsystem->Features->IsFeatureUsed(ctx, "customCodeRegions");
  }
  std::string existing;
  if (cfg.ReadFileFunc) {
    auto read = cfg.ReadFileFunc(path);
    if (read) {
      existing = std::move(*read);
    } else if (!support::Is(read.error(), support::fs::ErrNotExist)) {
      return std::unexpected(support::Errorf("%s: failed to read file: %w", path, read.error()));
    }
  }
  return MergeCustomRegions(target, inUse, path, existing, content);
}

}  // namespace generator::jstemplate
