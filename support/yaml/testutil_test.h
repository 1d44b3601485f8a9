// Helpers shared by the YAML tests and the test-suite tables of other packages: reading the
// suite's files and case lists, the test-suite event notation of a tree, a JSON view of a tree,
// JSON value equality and tree equality.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/yaml/yaml.h"

namespace support::yaml::testutil {

// Binary mode keeps CR and LF bytes as the case wrote them. A file that cannot be opened gives an
// empty string, just as an empty file does, so a caller that must tell them apart checks for
// existence first.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A list of cases, one a line: "<case> <reason>"; '#' starts a comment line.
inline std::map<std::string, std::string> ReadCaseList(const std::filesystem::path& p) {
  std::map<std::string, std::string> out;
  std::istringstream lines(ReadFile(p));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto sp = line.find(' ');
    // Without a blank `sp` is npos, so substr takes the whole line as the case and the reason
    // stays empty. A case listed twice keeps its last reason.
    out[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
  }
  return out;
}

// The case folders of the YAML test suite under `root` that hold a file named `file`, in
// order; folders marked "error" are left out when `with_error` is false.
inline std::vector<std::filesystem::path> SuiteCases(const std::filesystem::path& root, const std::string& file,
                                                     bool with_error = true) {
  std::vector<std::filesystem::path> cases;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().filename() != file) continue;
    if (!with_error && std::filesystem::exists(e.path().parent_path() / "error")) continue;
    cases.push_back(e.path().parent_path());
  }
  // Directory iteration has no fixed order; sorting makes runs and their messages comparable.
  std::sort(cases.begin(), cases.end());
  return cases;
}

// Events spell the "!!" shorthand out: "!!str" becomes "tag:yaml.org,2002:str", while a local tag
// such as "!x" stays as it is.
inline std::string FullTag(const std::string& tag) {
  if (tag.starts_with("!!")) return "tag:yaml.org,2002:" + tag.substr(2);
  return tag;
}

// Keeps each event on one line, since NormalizeEvents and the comparison work on lines. The
// backslash is escaped too, so a real line break and the two characters "\n" in a value stay
// distinct.
inline std::string EscapeEventText(const std::string& v) {
  std::string o;
  for (char c : v) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\t': o += "\\t"; break;
      case '\r': o += "\\r"; break;
      case '\b': o += "\\b"; break;
      case '\0': o += "\\0"; break;
      default: o += c;
    }
  }
  return o;
}

// Appends the events of `n` to `out`, depth first: an opening line, the children in order, a
// closing line. The keys and values of a mapping come out as one flat run, as they lie in Content.
inline void Events(const Node& n, std::string& out) {
  auto props = [&](const Node& x) {
    std::string p;
    if (!x.Anchor().empty()) p += " &" + x.Anchor();
    // Only a tag marked by the Tagged style is printed; one that merely follows from resolving the
    // text stays out of the events.
    if (HasStyle(x.Style, Style::Tagged)) p += " <" + FullTag(x.Tag) + ">";
    return p;
  };
  switch (n.Kind) {
    case Kind::Document:
      out += "+DOC\n";
      for (const auto& c : n.Content) Events(*c, out);
      out += "-DOC\n";
      break;
    case Kind::Mapping:
    case Kind::Sequence: {
      const bool map = n.Kind == Kind::Mapping;
      out += map ? "+MAP" : "+SEQ";
      if (HasStyle(n.Style, Style::Flow)) out += map ? " {}" : " []";
      out += props(n) + "\n";
      for (const auto& c : n.Content) Events(*c, out);
      out += map ? "-MAP\n" : "-SEQ\n";
      break;
    }
    case Kind::Scalar: {
      char indicator = ':';
      if (HasStyle(n.Style, Style::SingleQuoted)) indicator = '\'';
      else if (HasStyle(n.Style, Style::DoubleQuoted)) indicator = '"';
      else if (HasStyle(n.Style, Style::Literal)) indicator = '|';
      else if (HasStyle(n.Style, Style::Folded)) indicator = '>';
      // An anchored, double-quoted x gives `=VAL &a "x`: properties first, then the style
      // indicator directly before the text.
      out += "=VAL" + props(n) + " " + indicator + EscapeEventText(n.Value) + "\n";
      break;
    }
    case Kind::Alias:
      out += "=ALI *" + n.Value + "\n";
      break;
    case Kind::None:
      break;
  }
}

// The suite's notation without document markers, which the tree does not keep.
inline std::string NormalizeEvents(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    // A last line without a line break still counts as a line.
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    start = nl + 1;
    // Markers after the event name are cut: "+DOC ---" becomes "+DOC" and "-DOC ..." becomes
    // "-DOC", which is what Events writes.
    if (line.starts_with("+DOC")) line = "+DOC";
    if (line.starts_with("-DOC")) line = "-DOC";
    if (line == "+STR" || line == "-STR" || line.empty()) continue;
    out += line + "\n";
  }
  return out;
}

// A JSON view of a node; false when the node has no JSON form (non-text keys, infinities).
inline bool ToJson(const Node& n, nlohmann::json& out, int depth = 0) {
  // Aliases are followed, so a node that contains an alias to itself would recurse without end;
  // the bound turns that into "no JSON form".
  if (depth > 200) return false;
  switch (n.Kind) {
    case Kind::Document:
      if (n.Content.empty()) return false;
      return ToJson(*n.Content[0], out, depth + 1);
    case Kind::Alias:
      return n.Alias() && ToJson(*n.Alias(), out, depth + 1);
    case Kind::Mapping: {
      out = nlohmann::json::object();
      // Keys sit at even places and their values right after them. A key may be an alias, hence
      // the lookup, but it has to end at a scalar; of two equal keys the later value stays.
      for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) {
        const Node* k = ResolveAlias(n.Content[i].get());
        if (!k || k->Kind != Kind::Scalar) return false;
        nlohmann::json v;
        if (!ToJson(*n.Content[i + 1], v, depth + 1)) return false;
        out[k->Value] = v;
      }
      return true;
    }
    case Kind::Sequence: {
      out = nlohmann::json::array();
      for (const auto& c : n.Content) {
        nlohmann::json v;
        if (!ToJson(*c, v, depth + 1)) return false;
        out.push_back(v);
      }
      return true;
    }
    case Kind::Scalar: {
      const std::string tag = ShortTag(n);
      if (tag == "!!null") {
        out = nullptr;
      } else if (tag == "!!bool") {
        out = n.Value[0] == 't' || n.Value[0] == 'T';
      } else if (tag == "!!int" || tag == "!!float") {
        std::string v = n.Value;
        // strtod does not know the "0o" prefix and would stop after the zero, so octal is read
        // apart: "0o14" gives 12. Hexadecimal "0x" texts are left to strtod.
        if (v.starts_with("0o")) {
          out = std::stoll(v.substr(2), nullptr, 8);
          return true;
        }
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        if (!std::isfinite(d)) return false;
        out = d;
      } else {
        // Timestamps and unknown tags end here as well and are shown as their text.
        out = n.Value;
      }
      return true;
    }
    case Kind::None:
      return false;
  }
  return false;
}

// ToJson stores decimal integers as doubles while a parsed JSON file holds integers, so numbers
// are compared by value before the types are: 1 equals 1.0.
inline bool JsonEqual(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      // With equal sizes, finding each key of `a` in `b` is enough; `b` cannot hold an extra one.
      if (!b.contains(it.key()) || !JsonEqual(it.value(), b.at(it.key()))) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!JsonEqual(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

// Structural equality of two trees (positions ignored); `why` tells the first difference.
inline bool SameTree(const Node& a, const Node& b, bool comments, std::string* why, int depth = 0,
                     bool styles = true) {
  // Returns false so that each check can return it directly. Callers further up only pass that
  // false on, so `why` keeps the innermost report; line and value in it come from `a`.
  auto differ = [&](const std::string& what) {
    if (why) *why = what + " at line " + std::to_string(a.Line) + " / value " + a.Value;
    return false;
  };
  // Twice the parser's kMaxDepth, so parsed trees stay below it, while a content cycle built in
  // code still ends.
  if (depth > 2000) return differ("depth");
  if (a.Kind != b.Kind) return differ("kind");
  if (a.Tag != b.Tag) return differ("tag " + a.Tag + " vs " + b.Tag);
  if (a.Value != b.Value) return differ("value '" + b.Value + "'");
  if (a.Anchor() != b.Anchor()) return differ("anchor");
  // Styles are compared as a whole set of flags, so a lost Tagged or Flow flag counts as a
  // difference; `styles` false ignores layout.
  if (styles && a.Style != b.Style) return differ("style " + std::to_string(static_cast<int>(a.Style)) + " vs " +
                                        std::to_string(static_cast<int>(b.Style)));
  if (comments && (a.HeadComment() != b.HeadComment() || a.LineComment() != b.LineComment() || a.FootComment() != b.FootComment())) {
    return differ("comments [" + a.HeadComment() + "|" + a.LineComment() + "|" + a.FootComment() + "] vs [" + b.HeadComment() +
                  "|" + b.LineComment() + "|" + b.FootComment() + "]");
  }
  if (a.Content.size() != b.Content.size()) return differ("content size");
  for (std::size_t i = 0; i < a.Content.size(); ++i) {
    if (!SameTree(*a.Content[i], *b.Content[i], comments, why, depth + 1, styles)) return false;
  }
  return true;
}

}  // namespace support::yaml::testutil
