/*
 * Turns a DiffResult into a Markdown change list, and that Markdown into a standalone HTML page.
 * ToMarkdown puts breaking entries first, spells each method name in the target language's style
 * and has formatDiffCompact describe the request, response and error differences. Paths go through
 * formatDiffPath, which picks the segments worth showing, and then FormatFieldPath, which applies
 * casing and separators. ToHTML asks for the "full" format, runs the text through cmark and places
 * the fragment in a fixed page template. Nothing is cached between calls, and the input is only
 * read.
 */
#include "generator/pkg/changes/render.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>
#include <set>

#include <fmt/format.h>

#include "generator/internal/configuration/configuration.h"
#include "generator/internal/subsystem/subsystem.h"

namespace generator::changes {

namespace {

constexpr std::string_view kBreaking = " (Breaking ⚠️)";

// Words split at blanks, "-", "_" and case changes.
std::vector<std::string> Words(std::string_view s) {
  // An upper-case letter starts a new word after a lower-case letter or digit, or when it ends a
  // run of capitals and a lower-case letter follows. "HTTPServer" gives "HTTP" and "Server";
  // "petID2Name" gives "pet", "ID2" and "Name".
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) out.push_back(std::move(cur));
    // The clear is needed after the move, because a moved-from string may hold anything.
    cur.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c) || c == '-' || c == '_') {
      flush();
      continue;
    }
    if (std::isupper(c) && !cur.empty()) {
      unsigned char prev = static_cast<unsigned char>(cur.back());
      bool nextLower = i + 1 < s.size() && std::islower(static_cast<unsigned char>(s[i + 1]));
      if (std::islower(prev) || std::isdigit(prev) || (std::isupper(prev) && nextLower)) flush();
    }
    cur += static_cast<char>(c);
  }
  flush();
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Lowers the rest of the word too, so acronyms lose their capitals: "ID" becomes "Id", and
// "pet_ID" in upper camel case is "PetId".
std::string Capital(std::string s) {
  s = Lower(std::move(s));
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::string UpperCamel(std::string_view s) {
  std::string out;
  for (std::string& w : Words(s)) out += Capital(std::move(w));
  return out;
}

std::string LowerCamel(std::string_view s) {
  std::string out;
  bool first = true;
  for (std::string& w : Words(s)) {
    out += first ? Lower(std::move(w)) : Capital(std::move(w));
    first = false;
  }
  return out;
}

std::string Snake(std::string_view s) {
  std::string out;
  for (std::string& w : Words(s)) {
    if (!out.empty()) out += '_';
    out += Lower(std::move(w));
  }
  return out;
}

bool Any(std::string_view t, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), t) != names.end();
}

std::string_view LabelOf(std::string_view reason) {
  if (Any(reason, {ReasonFieldAdded, ReasonEnumValueAdded, ReasonUnionOptionAdded})) return "**Added**";
  if (Any(reason, {ReasonFieldRemoved, ReasonEnumValueRemoved, ReasonUnionOptionRemoved})) return "**Removed**";
  return "**Changed**";
}

// Reasons that may appear as a line of their own in the full listing. A leaf with any other reason
// is dropped by LeafLines, so a new reason has to be added here to become visible there.
bool Listed(std::string_view reason) {
  return Any(reason, {ReasonFieldAdded, ReasonFieldRemoved, ReasonFieldChanged, ReasonKind, ReasonUnionOptionAdded,
                      ReasonUnionOptionRemoved, ReasonUnionOptionChanged, ReasonUnionChanged,
                      ReasonUnionDiscriminatorAdded, ReasonEnumValueAdded, ReasonEnumValueRemoved});
}

// Depth first; an explicit stack keeps deep results off the thread's stack.
void LeafLines(const TypeDefDiffResult& root, std::size_t skip, std::string_view target, std::vector<std::string>& out) {
  std::set<std::string> seen;
  std::vector<const TypeDefDiffResult*> stack;
  // Children are pushed in reverse so that they pop in their original order. The stack holds
  // pointers into root, which must stay unmodified during the walk.
  for (auto it = root.Children.rbegin(); it != root.Children.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const TypeDefDiffResult* c = stack.back();
    stack.pop_back();
    if (!c->Children.empty()) {
      for (auto it = c->Children.rbegin(); it != c->Children.rend(); ++it) stack.push_back(&*it);
      continue;
    }
    if (!Listed(c->Reason)) continue;
    std::vector<PathSegment> rest = c->Path.Segments;
    if (rest.size() > skip) rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(skip));
    std::string line = "`" + formatDiffPath(rest, target) + "` " + std::string(LabelOf(c->Reason));
    if (c->IsBreaking) line += kBreaking;
    // Different leaves can format to the same text, since some segments are not shown; the set
    // keeps the first and drops repeats.
    if (seen.insert(line).second) out.push_back(std::move(line));
  }
}

bool Breaking(const MethodDiff& d) {
  return d.ArgumentsDiff.IsBreaking || d.SuccessResponseDiff.IsBreaking || d.ErrorResponseDiff.IsBreaking;
}

// Empty when there is no subsystem, which callers take as "no target known".
std::string TargetName(const std::shared_ptr<subsystem::Subsystem>& s) { return s ? s->Target.Target : std::string(); }

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// A fmt format string: the first placeholder takes the title's target name, the second the body.
// Literal braces in the CSS must be doubled, or formatting would read them as placeholders.
constexpr char kPage[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>SDK Changelog - {}</title>
<style>
:root {{ --bg: #ffffff; --text: #1f2328; --secondary: #59636e; --code-bg: #f6f8fa; --border: #d1d9e0;
  --added: #1a7f37; --removed: #cf222e; --changed: #9a6700; --breaking: #cf222e; }}
@media (prefers-color-scheme: dark) {{
  :root {{ --bg: #0d1117; --text: #e6edf3; --secondary: #9198a1; --code-bg: #161b22; --border: #3d444d;
    --added: #3fb950; --removed: #f85149; --changed: #d29922; --breaking: #f85149; }}
}}
body {{ font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Helvetica, Arial, sans-serif;
  background: var(--bg); color: var(--text); max-width: 900px; margin: 40px auto; padding: 0 20px; line-height: 1.7; }}
code {{ font-family: ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; background: var(--code-bg);
  border-radius: 6px; padding: 0.15em 0.4em; font-size: 0.9em; }}
h2 {{ border-bottom: 1px solid var(--border); padding-bottom: 0.3em; }}
ul {{ list-style-type: disc; }}
ul ul {{ list-style-type: circle; color: var(--secondary); }}
ul ul code {{ font-size: 0.85em; }}
strong {{ font-weight: 600; }}
</style>
</head>
<body>
{}
</body>
</html>
)";

std::string HTMLFragment(const std::string& md) {
  cmark_gfm_core_extensions_ensure_registered();
  int options = CMARK_OPT_SMART;  // raw HTML is not passed through (no CMARK_OPT_UNSAFE)
  cmark_parser* parser = cmark_parser_new(options);
  cmark_llist* exts = nullptr;
  // Extensions must be attached before any text is fed, as they take part in parsing. The same
  // ones are gathered in a list for the renderer; a name that is not registered is skipped.
  for (const char* name : {"table", "strikethrough", "autolink"}) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, ext);
      exts = cmark_llist_append(cmark_get_default_mem_allocator(), exts, ext);
    }
  }
  cmark_parser_feed(parser, md.data(), md.size());
  cmark_node* doc = cmark_parser_finish(parser);
  char* html = cmark_render_html(doc, options, exts);
  std::string out = html ? html : "";
  // The rendered text comes from cmark's default allocator and is returned to it, after being
  // copied into out. Freeing the list releases its links, not the registered extensions; the
  // document and the parser are freed separately.
  cmark_get_default_mem_allocator()->free(html);
  cmark_llist_free(cmark_get_default_mem_allocator(), exts);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  // Links open in a new window, without handing the opener to the linked page.
  std::string linked;
  std::size_t start = 0;
  // cmark escapes angle brackets in ordinary text and code, so the search matches tags the
  // renderer wrote, not text that merely looks like one.
  for (std::size_t at = out.find("<a href=", start); at != std::string::npos; at = out.find("<a href=", start)) {
    linked.append(out, start, at - start);
    linked += "<a target=\"_blank\" rel=\"noopener noreferrer\" href=";
    // Skips the 8 characters of the matched opening, which the replacement above has already
    // written; the link's address is copied by the next append.
    start = at + 8;
  }
  linked.append(out, start);
  return linked;
}

// "&", "<", ">", '"' and "'" as entities.
std::string EscapeText(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string FormatFieldPath(const std::vector<std::string>& parts, std::string_view target) {
  if (parts.empty()) return {};
  std::string sep = target == "php" ? "->" : ".";
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    std::string part;
    // Union and map parts carry a type or option name inside their brackets, so they are kept as
    // written and not recased.
    if (p.starts_with("union(") || p.starts_with("Map<")) part = p;
    else if (Any(target, {"go", "cli"})) part = UpperCamel(p);
    else if (Any(target, {"php", "java", "javascript", "typescript"})) part = LowerCamel(p);
    else if (Any(target, {"ruby", "python"})) part = Snake(p);
    else if (target == "csharp") part = i == 0 ? LowerCamel(p) : UpperCamel(p);
    else part = p;
    // Index-like parts attach directly to what precedes them: "items", "[]", "name" gives
    // "Items[].Name" for Go.
    if (i > 0 && !part.starts_with("[") && !part.starts_with("{")) out += sep;
    out += part;
  }
  return out;
}

// Converts typed segments to text parts. Status and content type are shown only at the end of a
// path, and JSON content not even there: status 200, JSON content, field "name" comes out as just
// "name". The result can thus be empty for a path that is not, and callers have to handle that.
std::string formatDiffPath(const std::vector<PathSegment>& path, std::string_view target) {
  if (path.empty()) return {};
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const PathSegment& s = path[i];
    bool last = i + 1 == path.size();
    if (s.Type == SegmentField) parts.push_back(s.Name);
    else if (s.Type == SegmentMapItem) parts.push_back("Map<" + s.Name + ">");
    else if (s.Type == SegmentArrayItem) parts.push_back("[]");
    else if (s.Type == SegmentEnumValue) parts.push_back("enum(" + s.Name + ")");
    else if (s.Type == SegmentUnionOption) parts.push_back("union(" + s.Name + ")");
    else if (s.Type == SegmentResponseStatus && last) parts.push_back("status[" + s.Name + "]");
    else if (s.Type == SegmentResponseContentType && last && s.Name != "application/json") {
      parts.push_back("content[" + s.Name + "]");
    }
  }
  return FormatFieldPath(parts, target);
}

// Joins the SDK class name and the method's parts in the target's style. With class "PetStore" and
// parts "pets", "list_pets", Go gives "PetStore.Pets.ListPets", TypeScript
// "petstore.pets.listPets" and PHP "petstore->pets->listPets". The class is left out when its name
// is empty, and an unlisted target keeps the names as they are.
std::string FormatMethodNameWithSDK(const std::vector<std::string>& parts, std::string_view target,
                                    std::string_view sdkClassName) {
  if (parts.empty()) return {};
  std::vector<std::string> names;
  if (!sdkClassName.empty()) {
    if (Any(target, {"go", "cli", "csharp"})) names.push_back(UpperCamel(sdkClassName));
    else if (Any(target, {"php", "java", "javascript", "typescript"})) names.push_back(Lower(std::string(sdkClassName)));
    else if (Any(target, {"ruby", "python"})) names.push_back(Snake(sdkClassName));
    else names.emplace_back(sdkClassName);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (Any(target, {"go", "cli", "csharp"})) names.push_back(UpperCamel(p));
    else if (target == "php") names.push_back(i == 0 ? Lower(p) : LowerCamel(p));
    else if (Any(target, {"java", "javascript", "typescript"})) names.push_back(LowerCamel(p));
    else if (Any(target, {"ruby", "python"})) names.push_back(Snake(p));
    else names.push_back(p);
  }
  return Join(names, target == "php" ? "->" : ".");
}

// Describes one group's difference; prefix names the group ("request", "response" or "error"). An
// equal diff gives an empty string, which the caller leaves out. Paths with a status segment are
// tried first, because they need the status placed after the prefix or dropped; the rest use the
// general form at the end.
std::string formatDiffCompact(std::string_view prefix, std::string_view target, std::string_view format,
                              const TypeDefDiffResult& diff) {
  if (diff.Equal) return {};
  const auto& segs = diff.Path.Segments;
  // Index of the last status and content-type segment, -1 if there is none. They are signed so
  // that this marker works in the comparisons below.
  std::ptrdiff_t s = -1, c = -1;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (segs[i].Type == SegmentResponseStatus) s = static_cast<std::ptrdiff_t>(i);
    if (segs[i].Type == SegmentResponseContentType) c = static_cast<std::ptrdiff_t>(i);
  }
  std::string suffix = diff.IsBreaking ? std::string(kBreaking) : std::string();
  if (s >= 0) {
    std::string_view label = diff.Reason == ReasonFieldAdded     ? "**Added**"
                             : diff.Reason == ReasonFieldRemoved ? "**Removed**"
                                                                 : "**Changed**";
    auto last = static_cast<std::ptrdiff_t>(segs.size()) - 1;
    const std::string& code = segs[static_cast<std::size_t>(s)].Name;
    std::string location;
    // The change concerns the status itself, for example "response.status[201]".
    if (s == last) {
      location = fmt::format("{}.status[{}]", prefix, code);
    } else if (c == s + 1 && c == last) {
      location = fmt::format("{}.status[{}]", prefix, code);
      const std::string& ct = segs[static_cast<std::size_t>(c)].Name;
      if (!ct.empty() && ct != "application/json") location += ".content[" + ct + "]";
    } else {
      // The change lies deeper, so the status, and a content type directly after it, are cut away.
      // For status 200, JSON content and field "name", s is 0, c is 1 and from is 2, which gives
      // "response.name". Here s is not the last index, nor is c when it follows s, so from stays
      // within the path.
      std::size_t from = static_cast<std::size_t>(c == s + 1 ? c + 1 : s + 1);
      std::vector<PathSegment> rest(segs.begin() + static_cast<std::ptrdiff_t>(from), segs.end());
      std::string p = formatDiffPath(rest, target);
      if (!p.empty()) location = fmt::format("{}.{}", prefix, p);
    }
    // An empty location means no remaining segment could be shown; control then falls through to
    // the general form. Otherwise the function returns here, before the child listing, even in the
    // "full" format.
    if (!location.empty()) return fmt::format(" `{}` {}{}", location, label, suffix);
  }
  std::string p = formatDiffPath(segs, target);
  // The prefix stands alone for an empty path and is not repeated when the path already starts
  // with it; otherwise "request" and "limit" give "request.limit".
  std::string name = p.empty() ? std::string(prefix)
                     : (p.size() >= prefix.size() && p.starts_with(prefix)) ? p
                                                                              : fmt::format("{}.{}", prefix, p);
  if (format == "full" && !diff.Children.empty()) {
    std::vector<std::string> lines;
    LeafLines(diff, segs.size(), target, lines);
    if (!lines.empty()) {
      // Sorting makes the listing alphabetical, whatever order the walk found the leaves in. If no
      // leaf is listable, the single-line form below is used instead.
      std::sort(lines.begin(), lines.end());
      std::string out = fmt::format("`{}` {}", name, diff.IsBreaking ? "**Changed** (Breaking ⚠️)" : "**Changed**");
      // Four spaces nest these items below the caller's list item, whether that is the method's
      // own line or a "  * " line beneath it.
      for (const std::string& l : lines) out += "\n    - " + l;
      return out;
    }
  }
  return fmt::format(" `{}` {}{}", name, LabelOf(diff.Reason), suffix);
}

// Counts entries, so a method that is both deprecated and changed adds to two of the figures and
// twice to the total. A type other than the first three counts as changed. Lines with a zero count
// are left out.
std::string summarizeChanges(const std::vector<MethodDiff>& diffs) {
  std::size_t added = 0, removed = 0, deprecated = 0, changed = 0;
  for (const auto& d : diffs) {
    if (d.Type == ChangeMethodAdded) ++added;
    else if (d.Type == ChangeMethodDeleted) ++removed;
    else if (d.Type == ChangeMethodDeprecated) ++deprecated;
    else ++changed;
  }
  std::string out = fmt::format("{} method changes summary (please refer to the full report for details):\n", diffs.size());
  if (added) out += fmt::format("* {} added\n", added);
  if (removed) out += fmt::format("* {} removed\n", removed);
  if (deprecated) out += fmt::format("* {} deprecated\n", deprecated);
  if (changed) out += fmt::format("* {} changed\n", changed);
  return out;
}

// Formats the whole result. The format "full" adds nested leaf lines, and "compact" swaps an
// over-long list for a summary. An empty result returns its fixed sentence at once, without a
// heading.
std::string ToMarkdown(const DiffResult& result, std::string_view format) {
  if (result.Diffs.empty()) return "No changes detected.";
  std::string className = "sdk";
  if (result.NewSubsystem && result.NewSubsystem->Config && !result.NewSubsystem->Config->Generation.SDKClassName.empty()) {
    className = result.NewSubsystem->Config->Generation.SDKClassName;
  }
  std::vector<MethodDiff> sorted = result.Diffs;
  // Works on a copy because the result is const. The stable partition moves breaking entries ahead
  // and keeps the comparison's order within both groups.
  std::stable_partition(sorted.begin(), sorted.end(), Breaking);
  std::string target = TargetName(result.NewSubsystem);
  std::string out;
  for (const MethodDiff& d : sorted) {
    // Without a target there is no naming style to apply, so the key's parts are joined again with
    // dots and the class name is omitted.
    std::string name = !target.empty() && !d.MethodParts.empty() ? FormatMethodNameWithSDK(d.MethodParts, target, className)
                                                                 : Join(d.MethodParts, ".");
    out += "* `" + name + "()`: ";
    // The type is tested before the diffs are looked at: an added method holds default diffs whose
    // Equal is false, and they would otherwise print as changes.
    if (d.Type == ChangeMethodAdded) {
      out += "**Added**\n";
    } else if (d.Type == ChangeMethodDeleted) {
      out += "**Removed** (Breaking ⚠️)\n";
    } else if (d.Type == ChangeMethodDeprecated) {
      out += "**Deprecated**\n";
    } else if (Any(d.Type, {ChangeArgumentsChanged, ChangeResponseChanged, ChangeArgumentsAndResponseChanged})) {
      std::vector<std::string> texts;
      // Stays true while the differing groups have paths of at most one segment. A single such
      // text goes on the method's own line; several texts, or a deeper path, go into a nested
      // list.
      bool shallow = true;
      const std::pair<const char*, const TypeDefDiffResult*> groups[] = {
          {"request", &d.ArgumentsDiff}, {"response", &d.SuccessResponseDiff}, {"error", &d.ErrorResponseDiff}};
      for (auto [prefix, diff] : groups) {
        if (diff->Equal) continue;
        if (diff->Path.Segments.size() > 1) shallow = false;
        std::string t = formatDiffCompact(prefix, target, format, *diff);
        if (!t.empty()) texts.push_back(std::move(t));
      }
      if (texts.size() == 1 && shallow) {
        out += texts[0] + "\n";
      } else {
        out += "\n";
        for (const std::string& t : texts) out += "  * " + t + "\n";
      }
    } else {
      out += "\n";
    }
  }
  // Measured before the heading is added, so the heading doesn't count towards the limit and is
  // still put above the summary.
  if (format == "compact" && out.size() > kCompactLimit) out = summarizeChanges(sorted);
  // The heading uses the old side's target, while method names above follow the new side's. For
  // "typescript" it reads "## Typescript SDK Changes:"; with no old target there is no heading.
  // The emptiness check also guards the access to word[0].
  std::string oldTarget = TargetName(result.OldSubsystem);
  if (!oldTarget.empty() && !out.empty()) {
    std::string word = oldTarget;
    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    out = "## " + word + " SDK Changes:\n" + out;
  }
  return out;
}

// Uses the "full" format, so the compact limit never shortens the page. The argument order must
// match the template: title first, then body.
std::string ToHTML(const DiffResult& result) {
  std::string fragment = HTMLFragment(ToMarkdown(result, "full"));
  return fmt::format(kPage, EscapeText(TargetName(result.OldSubsystem)), fragment);
}

}  // namespace generator::changes
