// Node locations: where a core model's root node stands in a document, as a JSON Pointer or
// a JSON Path, found by a depth-first search of the document's node tree.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/marshaller/alias_walk.h"
#include "openapi/marshaller/core_model.h"

namespace openapi::marshaller {

namespace {

namespace y = support::yaml;

// The search for one target: the segments of the current place, and the walk's bound.
class PathSearch {
 public:
  PathSearch(const y::Node* root, const y::Node* target)
      : walk_(root), target_(target), resolved_(y::ResolveAlias(target)) {}

  // The segments of the first place where the target is found below `node`, or none.
  std::optional<std::vector<std::string>> Run(const y::Node* node) {
    if (!target_ || !resolved_ || !Find(node, false)) return std::nullopt;
    return std::move(segments_);
  }

 private:
  bool Find(const y::Node* node, bool via_alias) {
    if (!walk_.Enter(node, via_alias)) return false;
    const bool found = FindEntered(node);
    walk_.Leave();
    return found;
  }

  bool FindEntered(const y::Node* n) {
    if (n->Kind == y::Kind::Alias) return n->Alias() && Find(n->Alias().get(), true);
    if (n == resolved_) return true;
    switch (n->Kind) {
      case y::Kind::Document: return !n->Content.empty() && Find(n->Content.front().get(), false);
      case y::Kind::Sequence: return FindInSequence(*n);
      case y::Kind::Mapping: return FindInMapping(*n);
      default: return false;
    }
  }

  bool FindInMapping(const y::Node& m) {
    for (std::size_t i = 0; i + 1 < m.Content.size(); i += 2) {
      const y::Node* key = m.Content[i].get();
      const y::Node* resolved = y::ResolveAlias(key);
      // A pair without a scalar key text is skipped whole, its value unsearched.
      if (!resolved || resolved->Kind != y::Kind::Scalar || resolved->Value.empty()) continue;
      segments_.push_back(resolved->Value);
      // A model read from a key is located where the key's value is.
      if (key == target_ || Find(m.Content[i + 1].get(), false)) return true;
      segments_.pop_back();
    }
    return false;
  }

  bool FindInSequence(const y::Node& s) {
    for (std::size_t i = 0; i < s.Content.size(); ++i) {
      segments_.push_back(std::to_string(i));
      if (Find(s.Content[i].get(), false)) return true;
      segments_.pop_back();
    }
    return false;
  }

  detail::AliasWalk walk_;
  const y::Node* target_;    // as the model holds it
  const y::Node* resolved_;  // what it stands for
  std::vector<std::string> segments_;
};

std::optional<std::vector<std::string>> findNodePath(const y::NodePtr& root, const y::NodePtr& target) {
  if (!root || !target) return std::nullopt;
  return PathSearch(root.get(), target.get()).Run(root.get());
}

// "~" becomes "~0" first, then "/" becomes "~1".
std::string escapeJSONPointerToken(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

std::string buildJSONPointer(const std::vector<std::string>& segments) {
  if (segments.empty()) return "/";
  std::string out;
  for (const std::string& s : segments) out += "/" + escapeJSONPointerToken(s);
  return out;
}

// An optional sign and decimal digits, within the signed 64-bit range.
bool IsDecimalInteger(std::string_view s) {
  const bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  std::uint64_t v = 0;
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  return err == std::errc() && end == s.data() + s.size() && v <= limit;
}

std::string buildJSONPath(const std::vector<std::string>& segments) {
  std::string out = "$";
  for (const std::string& s : segments) {
    if (IsDecimalInteger(s)) {
      out += "[" + s + "]";
    } else if (s.find_first_of("./- {}") != std::string::npos) {
      out += "['";
      for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
      out += "']";
    } else {
      out += "." + s;
    }
  }
  return out;
}

}  // namespace

std::string CoreModel::GetJSONPointer(const NodePtr& document) const {
  if (!RootNode || !document) return "";
  if (document == RootNode) return "/";
  std::optional<std::vector<std::string>> segments = findNodePath(document, RootNode);
  return segments ? buildJSONPointer(*segments) : std::string();
}

std::string CoreModel::GetJSONPath(const NodePtr& document) const {
  if (!RootNode || !document) return "";
  if (document == RootNode) return "$";
  std::optional<std::vector<std::string>> segments = findNodePath(document, RootNode);
  return segments ? buildJSONPath(*segments) : std::string();
}

}  // namespace openapi::marshaller
