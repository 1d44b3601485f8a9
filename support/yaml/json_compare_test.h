// Comparing what the JSON reader and the YAML parser give for one input, shared by the reader's
// tests and its fuzz target.
#pragma once

#include <string>
#include <string_view>

#include "support/yaml/json_reader.h"
#include "support/yaml/yaml.h"

namespace support::yaml::testutil {

// The first difference between two trees, every field and position included, or "" when they
// are equal. With `values` false, scalar texts are left out.
inline std::string TreeDifference(const Node& a, const Node& b, bool values = true, int depth = 0) {
  const auto at = [&](const std::string& what) {
    return what + " at " + std::to_string(a.Line) + ":" + std::to_string(a.Column) + " (" + a.Value + ")";
  };
  if (depth > 2 * kMaxDepth) return at("depth");
  if (a.Kind != b.Kind) return at("kind");
  if (a.Tag != b.Tag) return at("tag " + a.Tag + " vs " + b.Tag);
  if (a.Style != b.Style) return at("style");
  if (values && a.Value != b.Value) return at("value vs '" + b.Value + "'");
  if (a.Anchor() != b.Anchor() || (a.Alias() == nullptr) != (b.Alias() == nullptr)) return at("anchor");
  if (a.HeadComment() != b.HeadComment() || a.LineComment() != b.LineComment() || a.FootComment() != b.FootComment()) {
    return at("comments");
  }
  if (a.Line != b.Line || a.Column != b.Column) {
    return at("position vs " + std::to_string(b.Line) + ":" + std::to_string(b.Column));
  }
  if (a.Content.size() != b.Content.size()) return at("content size");
  for (std::size_t i = 0; i < a.Content.size(); ++i) {
    std::string why = TreeDifference(*a.Content[i], *b.Content[i], values, depth + 1);
    if (!why.empty()) return why;
  }
  return "";
}

// Whether `input` holds what looks like a surrogate escape ("\uD83D"), which the YAML parser
// refuses and the JSON reader reads as half of a pair.
inline bool HasSurrogateEscape(std::string_view input) {
  for (std::size_t i = input.find("\\u"); i != std::string_view::npos; i = input.find("\\u", i + 1)) {
    if (i + 3 < input.size() && (input[i + 2] == 'd' || input[i + 2] == 'D') &&
        std::string_view("89abAB").find(input[i + 3]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// What the two readers give for one input.
struct JsonComparison {
  bool taken = false;   // the JSON reader read it
  bool known = false;   // taken, and differing from the YAML parser only as documented
  std::string problem;  // a difference that is not documented, or ""
};

inline JsonComparison CompareJsonReader(std::string_view input) {
  JsonComparison out;
  auto fast = ReadJson(input);
  if (!fast) return out;
  out.taken = true;
  auto slow = ParseAllWithLibyaml(input);
  if (!slow) {
    if (HasSurrogateEscape(input)) {
      out.known = true;
    } else {
      out.problem = "the YAML parser refuses it: " + slow.error().Message();
    }
    return out;
  }
  if (slow->size() != 1) {
    out.problem = "the YAML parser reads " + std::to_string(slow->size()) + " documents";
    return out;
  }
  out.problem = TreeDifference(**fast, *slow->front());
  if (!out.problem.empty()) return out;
  auto a = Emit(**fast), b = Emit(*slow->front());
  if (a.has_value() != b.has_value() || (a && *a != *b)) out.problem = "emitted texts differ";
  return out;
}

}  // namespace support::yaml::testutil
