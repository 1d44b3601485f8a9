#include "cli/internal/agent/docs.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <sstream>

#include "core/feedback/feedback.h"

namespace cli::agent {

std::span<const support::EmbeddedFile> AgentContextFiles();

namespace {

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    out.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

// The "key: value" lines between the opening and closing "---" of a document, and the rest.
std::pair<std::map<std::string, std::string>, std::string_view> FrontMatter(std::string_view text) {
  std::map<std::string, std::string> fm;
  if (!text.starts_with("---\n")) return {fm, text};
  std::size_t end = text.find("\n---\n", 3);
  if (end == std::string_view::npos) return {fm, text};
  for (const std::string& line : Lines(text.substr(4, end - 4))) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    fm[line.substr(0, colon)] = value;
  }
  return {fm, text.substr(end + 5)};
}

bool IsDir(const Tree& tree, std::string_view dir) {
  if (dir.empty()) return true;
  const std::string prefix = std::string(dir) + "/";
  return std::any_of(tree.Files.begin(), tree.Files.end(), [&](const auto& f) { return f.Name.starts_with(prefix); });
}

const support::EmbeddedFile* FindFile(const Tree& tree, std::string_view name) {
  for (const auto& f : tree.Files) {
    if (f.Name == name) return &f;
  }
  return nullptr;
}

}  // namespace

Tree MakeTree(std::vector<support::EmbeddedFile> files) {
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return Tree{std::move(files)};
}

const Tree& EmbeddedTree() {
  static const Tree tree = [] {
    auto files = AgentContextFiles();
    return MakeTree(std::vector<support::EmbeddedFile>(files.begin(), files.end()));
  }();
  return tree;
}

support::Result<std::string> NormalizePath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::vector<std::string> parts;
  std::stringstream ss(p);
  for (std::string part; std::getline(ss, part, '/');) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::unexpected(support::Errorf("path %q must not refer to a parent directory", std::string(path)));
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "/") + part;
  return out;
}

support::Result<Resolved> ResolvePath(const Tree& tree, std::string_view path) {
  if (path.empty()) return Resolved{false, "INDEX.md"};
  if (FindFile(tree, path)) return Resolved{false, std::string(path)};
  if (IsDir(tree, path)) return Resolved{true, std::string(path)};
  const std::string withMd = std::string(path) + ".md";
  if (FindFile(tree, withMd)) return Resolved{false, withMd};
  const std::string lower = LowerCase(path);
  for (const auto& f : tree.Files) {
    const std::string name = LowerCase(f.Name);
    if (name == lower || name == lower + ".md") return Resolved{false, std::string(f.Name)};
  }
  for (const auto& f : tree.Files) {
    const std::string name = LowerCase(f.Name);
    if (name.starts_with(lower + "/")) return Resolved{true, std::string(f.Name.substr(0, path.size()))};
  }
  // Suggestions: documents whose last element contains the path's last element.
  std::string last = lower.substr(lower.rfind('/') == std::string::npos ? 0 : lower.rfind('/') + 1);
  std::string message = "path not found: " + std::string(path);
  std::vector<std::string> similar;
  for (const auto& f : tree.Files) {
    if (LowerCase(f.Name).find(last) != std::string::npos) similar.emplace_back(f.Name);
  }
  if (!similar.empty()) {
    message += "\n\nDid you mean:";
    for (const std::string& s : similar) message += "\n  " + s;
  }
  return std::unexpected(support::New(message));
}

support::Error ListAll(const Tree& tree, bool json, std::ostream& out) {
  if (json) {
    nlohmann::ordered_json paths = nlohmann::ordered_json::array();
    for (const auto& f : tree.Files) paths.push_back(std::string(f.Name));
    out << nlohmann::ordered_json{{"paths", paths}}.dump(2) << "\n";
    return {};
  }
  for (const auto& f : tree.Files) out << f.Name << "\n";
  return {};
}

support::Error ListDir(const Tree& tree, std::string_view dir, bool json, std::ostream& out) {
  const std::string prefix = dir.empty() ? "" : std::string(dir) + "/";
  struct Entry {
    std::string Name, Type, Description;
  };
  std::vector<Entry> entries;
  std::set<std::string> seen;
  for (const auto& f : tree.Files) {
    if (!f.Name.starts_with(prefix)) continue;
    std::string_view rest = f.Name.substr(prefix.size());
    std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
      std::string sub(rest.substr(0, slash));
      if (!seen.insert(sub + "/").second) continue;
      std::string description;
      if (const auto* index = FindFile(tree, prefix + sub + "/INDEX.md")) description = FrontMatter(index->Data).first["description"];
      entries.push_back({sub + "/", "dir", description});
    } else {
      entries.push_back({std::string(rest), "file", FrontMatter(f.Data).first["description"]});
    }
  }
  std::stable_partition(entries.begin(), entries.end(), [](const Entry& e) { return e.Name == "INDEX.md"; });
  if (json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Entry& e : entries) list.push_back({{"name", e.Name}, {"type", e.Type}, {"description", e.Description}});
    out << nlohmann::ordered_json{{"path", std::string(dir)}, {"entries", list}}.dump(2) << "\n";
    return {};
  }
  for (const Entry& e : entries) {
    out << prefix << e.Name;
    if (!e.Description.empty()) out << "  — " << e.Description;
    out << "\n";
  }
  return {};
}

support::Error ReadFile(const Tree& tree, std::string_view resolved, std::string_view requested, bool json, std::ostream& out) {
  const support::EmbeddedFile* f = FindFile(tree, resolved);
  if (!f) return support::Errorf("path not found: %s", std::string(requested));
  if (!json) {
    out << f->Data;
    if (!f->Data.ends_with("\n")) out << "\n";
    return {};
  }
  auto [fm, body] = FrontMatter(f->Data);
  nlohmann::ordered_json front = nlohmann::ordered_json::object();
  for (const auto& [k, v] : fm) front[k] = v;
  out << nlohmann::ordered_json{{"path", std::string(requested)}, {"resolved_path", std::string(resolved)}, {"type", "file"},
                                {"front_matter", front}, {"content", std::string(f->Data)}, {"size", f->Data.size()}}
             .dump(2)
      << "\n";
  return {};
}

support::Error Grep(const Tree& tree, std::string_view start, const GrepOptions& o, std::ostream& out) {
  std::unique_ptr<re2::RE2> re;
  if (o.Regex) {
    re = std::make_unique<re2::RE2>(o.Pattern, re2::RE2::Quiet);
    if (!re->ok()) return support::Errorf("invalid regular expression %q: %s", o.Pattern, re->error());
  }
  const std::string prefix = start.empty() ? "" : std::string(start);
  nlohmann::ordered_json matches = nlohmann::ordered_json::array();
  std::vector<std::string> paths;
  std::ostringstream text;
  for (const auto& f : tree.Files) {
    if (!prefix.empty() && f.Name != prefix && !f.Name.starts_with(prefix + "/")) continue;
    const std::vector<std::string> lines = Lines(f.Data);
    bool any = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool hit = re ? re2::RE2::PartialMatch(lines[i], *re) : lines[i].find(o.Pattern) != std::string::npos;
      if (!hit) continue;
      any = true;
      if (o.ListOnly) break;
      const std::size_t from = i >= static_cast<std::size_t>(std::max(o.Before, 0)) ? i - static_cast<std::size_t>(std::max(o.Before, 0)) : 0;
      const std::size_t to = std::min(lines.size() - 1, i + static_cast<std::size_t>(std::max(o.After, 0)));
      if (o.JSON) {
        nlohmann::ordered_json before = nlohmann::ordered_json::array(), after = nlohmann::ordered_json::array();
        for (std::size_t j = from; j < i; ++j) before.push_back(lines[j]);
        for (std::size_t j = i + 1; j <= to; ++j) after.push_back(lines[j]);
        matches.push_back({{"path", std::string(f.Name)}, {"line", i + 1}, {"text", lines[i]}, {"before", before}, {"after", after}});
      } else {
        for (std::size_t j = from; j <= to; ++j) text << f.Name << (j == i ? ":" : "-") << (j + 1) << (j == i ? ":" : "-") << lines[j] << "\n";
        text << "--\n";
      }
    }
    if (any) paths.emplace_back(f.Name);
  }
  if (o.ListOnly) {
    if (o.JSON) {
      out << nlohmann::ordered_json{{"pattern", o.Pattern}, {"paths", paths}}.dump(2) << "\n";
    } else {
      for (const std::string& p : paths) out << p << "\n";
    }
    return {};
  }
  if (o.JSON) {
    out << nlohmann::ordered_json{{"pattern", o.Pattern}, {"matches", matches}}.dump(2) << "\n";
    return {};
  }
  out << text.str();
  if (paths.empty()) out << "No matches for " << o.Pattern << "\n";
  return {};
}

support::Error SubmitFeedback(const support::Context& ctx, const std::string& type, const std::string& message,
                              const std::string& contextPath, std::ostream& out) {
  if (message.empty()) return support::New("--message is required");
  if (message.size() > kMaxFeedbackLength) {
    const std::size_t parts = (message.size() + kMaxFeedbackLength - 1) / kMaxFeedbackLength;
    return support::Errorf(
        "feedback message must be less than %d characters (got %d). Please split into %d smaller messages (e.g., part 1/%d, part 2/%d)",
        kMaxFeedbackLength, message.size(), parts, parts, parts);
  }
  std::map<std::string, nlohmann::json> meta;
  if (type == "missing_guidance") meta["feedback_subtype"] = "missing_guidance";
  if (!contextPath.empty()) meta["context_path"] = contextPath;
  core::feedback::RecordFeedback(ctx, type == "general" ? "general" : "agent_context", message, &meta);
  out << "Feedback submitted. Thank you!\n";
  return {};
}

}  // namespace cli::agent
