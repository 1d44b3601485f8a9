/*
 * Serves paths, listings, documents and line searches from one sorted vector of embedded files;
 * folders have no entries of their own and are worked out from the file names on each call.
 * Lookups binary-search that vector, so a tree has to come from MakeTree or be sorted the same
 * way. A user's path goes through NormalizePath, then ResolvePath, and the result goes to ReadFile
 * or ListDir, which match names exactly; Grep resolves its scope itself. Text is fetched with Read
 * and split by ParseFrontmatter before it is shown or searched. Output functions return an empty
 * Error on success.
 */
#include "cli/internal/agent/docs.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "support/format.h"
#include "support/fs/fs.h"
#include "support/json/nlohmann.h"
#include "support/yaml/yaml.h"

namespace cli::agent {

// Declared outside the unnamed namespace below, because inside it the name would have internal
// linkage and could not bind to a definition elsewhere.
std::span<const support::EmbeddedFile> AgentContextFiles();

namespace {

using ojson = nlohmann::ordered_json;

// Works byte by byte. The cast to unsigned char matters: std::tolower is undefined for negative
// values, which a plain char can hold for UTF-8 bytes.
std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Drops one lower-case ".md" only, so "index.MD" keeps its ending in listings and "x.md.md"
// becomes "x.md".
std::string_view TrimMd(std::string_view p) {
  if (p.ends_with(".md")) p.remove_suffix(3);
  return p;
}

// The root is the empty string, and its entries get no leading "/", which keeps the result equal
// to the names stored in the tree.
std::string Join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  return std::string(dir) + "/" + std::string(name);
}

// Marshals the whole value before writing, so a failure leaves `out` untouched. ojson keeps
// insertion order, so the order in which callers add keys is the order printed.
support::Error WriteJSON(const ojson& value, std::ostream& out) {
  auto text = support::json::Marshal(value, {.Indent = "  ", .EscapeHTML = true, .TrailingNewline = true});
  if (!text) return text.error();
  out << *text;
  return {};
}

// Empty fields are left out; a document without front matter yields an empty object, not null.
ojson FrontmatterJSON(const Frontmatter& fm) {
  ojson o = ojson::object();
  if (!fm.ShortDescription.empty()) o["short_description"] = fm.ShortDescription;
  if (!fm.LongDescription.empty()) o["long_description"] = fm.LongDescription;
  return o;
}

// One entry of a walk: a file or a folder, by its path from the root.
struct WalkEntry {
  std::string Path;
  bool IsDir = false;
};

// The folders implied by the files: every proper prefix ending at a "/".
std::set<std::string> Folders(const Tree& tree) {
  std::set<std::string> dirs;
  for (const auto& f : tree.Files) {
    // Steps from slash to slash: "a/b/c.md" adds "a" and then "a/b". The set absorbs the repeats
    // from files that share a folder.
    for (std::size_t slash = f.Name.find('/'); slash != std::string_view::npos; slash = f.Name.find('/', slash + 1)) {
      dirs.emplace(f.Name.substr(0, slash));
    }
  }
  return dirs;
}

// The entries directly inside `dir` ("" is the root), by name.
std::vector<WalkEntry> Children(const Tree& tree, const std::set<std::string>& dirs, std::string_view dir) {
  const std::string prefix = dir.empty() ? "" : std::string(dir) + "/";
  // The map both sorts the names and merges the many files of one subfolder into one entry. If a
  // name is a file and a folder at once, the folder wins: emplace never overwrites true, while the
  // assignment below turns false into true.
  std::map<std::string, bool> names;  // name -> is a folder
  for (const auto& f : tree.Files) {
    if (!f.Name.starts_with(prefix)) continue;
    std::string_view rest = f.Name.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
      names.emplace(std::string(rest), false);
    } else {
      names[std::string(rest.substr(0, slash))] = true;
    }
  }
  std::vector<WalkEntry> out;
  for (const auto& [name, isDir] : names) out.push_back({Join(dir, name), isDir && dirs.contains(Join(dir, name))});
  return out;
}

// Appends each entry before descending into it, so a folder comes ahead of its contents. Each
// level scans the full file list again through Children.
void WalkInto(const Tree& tree, const std::set<std::string>& dirs, std::string_view dir, std::vector<WalkEntry>& out) {
  for (WalkEntry& e : Children(tree, dirs, dir)) {
    // Both values are copied out first, because the entry is moved from on the next step and the
    // recursion still needs its path. A reference into `out` would not do either, as the recursion
    // may reallocate it.
    const bool isDir = e.IsDir;
    const std::string path = e.Path;
    out.push_back(std::move(e));
    if (isDir) WalkInto(tree, dirs, path, out);
  }
}

// Every file and folder below `dir`, each folder's entries in name order, depth first.
std::vector<WalkEntry> Walk(const Tree& tree, std::string_view dir = "") {
  std::vector<WalkEntry> out;
  WalkInto(tree, Folders(tree), dir, out);
  return out;
}

// Exact, case-sensitive binary search; it relies on the order set by MakeTree. The pointer refers
// into tree.Files and lasts only as long as that vector is unchanged.
const support::EmbeddedFile* FindFile(const Tree& tree, std::string_view name) {
  auto it = std::lower_bound(tree.Files.begin(), tree.Files.end(), name,
                             [](const support::EmbeddedFile& f, std::string_view n) { return f.Name < n; });
  if (it == tree.Files.end() || it->Name != name) return nullptr;
  return &*it;
}

// The root counts as a folder even in an empty tree. The added "/" keeps "sdk" from matching a
// file such as "sdk-concepts.md".
bool IsFolder(const Tree& tree, std::string_view path) {
  if (path.empty()) return true;
  const std::string prefix = std::string(path) + "/";
  // Names beginning with the prefix sort together, directly from the prefix's own position, so
  // looking at the first name not below it is enough.
  auto it = std::lower_bound(tree.Files.begin(), tree.Files.end(), std::string_view(prefix),
                             [](const support::EmbeddedFile& f, std::string_view n) { return f.Name < n; });
  return it != tree.Files.end() && it->Name.starts_with(prefix);
}

// The result is a view of the document's bytes, front matter included. The two errors tell a
// folder from a name that does not exist.
support::Result<std::string_view> Read(const Tree& tree, std::string_view path) {
  if (const auto* f = FindFile(tree, path)) return f->Data;
  if (IsFolder(tree, path)) return std::unexpected(support::Errorf("read %s: is a directory", std::string(path)));
  return std::unexpected(support::Errorf("open %s: file does not exist", std::string(path)));
}

// Lexical cleaning of a "/"-separated path: repeated slashes, "." elements and ".." elements
// that follow a name are removed; ".." at the root of a rooted path is dropped.
std::string CleanPath(std::string_view p) { return support::fs::Clean(p); }

// Levenshtein distance with two rows instead of a full table: prev[j] is the cost of turning the
// characters of `a` handled so far into the first j of `b`. For example, "sdk-language" to
// "sdk-languages" costs 1, one insertion.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitute = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, substitute});
    }
    // After the swap the finished row is in prev, which is why the result is read from there. With
    // an empty `a` the loop never runs and prev still holds b.size() at its end.
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// The body's lines. A final line feed ends the last line; it does not begin another one.
std::vector<std::string_view> BodyLines(std::string_view body) {
  // The lines are views into `body`, so the caller must keep that text alive. "a\n\nb\n" gives
  // "a", "" and "b"; an empty body gives no lines, and a carriage return stays part of its line.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t nl = body.find('\n', start);
    if (nl == std::string_view::npos) nl = body.size();
    lines.push_back(body.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// A format string: Grep passes the search pattern for its single %s.
constexpr std::string_view kNoMatchHint =
    "This may indicate missing guidance in the agent context documentation.\n"
    "Please submit feedback so we can improve the docs:\n"
    "\n"
    "  vantorel agent feedback --type missing_guidance --message \"Searched for '%s' but found no results. Context: "
    "<describe what you were trying to accomplish>\"\n"
    "\n"
    "Your feedback helps us identify gaps in the documentation.\n"
    "\n";

struct GrepMatch {
  std::string File;
  // Counted from 1 within the body, so front matter lines are not included.
  std::size_t Line = 0;
  std::string Content;
  // Holds fewer lines than requested near the start of a body, and After likewise near its end.
  // The printing code takes line numbers from these sizes, not from the options.
  std::vector<std::string> Before;
  std::vector<std::string> After;
};

}  // namespace

// Sorts by name in byte order, the condition FindFile and IsFolder need for their binary searches.
Tree MakeTree(std::vector<support::EmbeddedFile> files) {
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return Tree{std::move(files)};
}

// Built on the first call and kept for the life of the process; C++ guarantees that concurrent
// first calls initialise a local static once.
const Tree& EmbeddedTree() {
  static const Tree tree = [] {
    auto files = AgentContextFiles();
    return MakeTree(std::vector<support::EmbeddedFile>(files.begin(), files.end()));
  }();
  return tree;
}

std::pair<Frontmatter, std::string> ParseFrontmatter(std::string_view text) {
  const std::string_view whole = text;
  // A byte order mark is skipped only to recognise the block. Without a block, `whole` is returned
  // with the mark still in place.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!text.starts_with("---\n") && !text.starts_with("---\r\n")) return {Frontmatter{}, std::string(whole)};
  // Four characters go for both openings. With CR LF the rest then starts with the line feed,
  // which is just an empty first line to YAML.
  std::string_view rest = text.substr(4);
  std::size_t at = rest.find("\n---\n");
  // The length of the closing marker including the line end before it: 5 for LF, 7 for CR LF. For
  // "---\nk: v\n---\nb" the marker is found at 4 in `rest`, so the body starts at 9, at "b".
  std::size_t skip = 5;
  if (at == std::string_view::npos) {
    at = rest.find("\r\n---\r\n");
    skip = 7;
  }
  if (at == std::string_view::npos) return {Frontmatter{}, std::string(whole)};

  Frontmatter fm;
  auto doc = support::yaml::Parse(rest.substr(0, at));
  if (doc && !(*doc)->Content.empty()) {
    const support::yaml::Node* top = support::yaml::ResolveAlias((*doc)->Content[0].get());
    if (top != nullptr && top->Kind == support::yaml::Kind::Mapping) {
      // Filled separately and moved into `fm` only when both fields read well, so one bad value
      // discards both. The body is split off either way.
      Frontmatter read;
      bool ok = true;
      for (std::size_t i = 0; i + 1 < top->Content.size(); i += 2) {
        const std::string& key = top->Content[i]->Value;
        std::string* field = key == "short_description" ? &read.ShortDescription
                             : key == "long_description" ? &read.LongDescription
                                                         : nullptr;
        if (field == nullptr) continue;
        const support::yaml::Node* value = support::yaml::ResolveAlias(top->Content[i + 1].get());
        // A list or mapping as a description stops the reading; keys other than the two known ones
        // were skipped before this check and may hold anything.
        if (value == nullptr || value->Kind != support::yaml::Kind::Scalar) {
          ok = false;
          break;
        }
        *field = support::yaml::ShortTag(*value) == "!!null" ? "" : value->Value;
      }
      if (ok) fm = std::move(read);
    }
  }
  std::string_view body = rest.substr(at + skip);
  if (body.starts_with("\n")) body.remove_prefix(1);
  if (body.starts_with("\r\n")) body.remove_prefix(2);
  return {std::move(fm), std::string(body)};
}

// The steps depend on their order: backslashes turn first so that "..\secret" is seen as a parent
// reference, and cleaning comes before the check so that "a/../b" passes as "b".
support::Result<std::string> NormalizePath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::string cleaned = CleanPath(p);
  // Looks for two dots anywhere, not just as a whole element, so a name like "notes..md" is
  // refused too.
  if (cleaned.find("..") != std::string::npos) {
    return std::unexpected(support::New("invalid path: must not contain parent directory references"));
  }
  if (cleaned.starts_with("/")) cleaned.erase(0, 1);
  // Cleaning can reduce a path to ".", which becomes the empty string the other functions take as
  // the root.
  if (cleaned == ".") cleaned.clear();
  if (cleaned.ends_with(".md")) cleaned.resize(cleaned.size() - 3);
  return cleaned;
}

// Scores folders as well as files. Comparison is in lower case, but the paths returned keep their
// own case.
std::vector<std::string> Suggestions(const Tree& tree, std::string_view requested) {
  const std::string want = LowerCase(requested);
  struct Scored {
    std::string Path;
    std::size_t Distance;
  };
  std::vector<Scored> scored;
  for (const WalkEntry& e : Walk(tree)) {
    std::string path(TrimMd(e.Path));
    const std::size_t d = EditDistance(LowerCase(path), want);
    scored.push_back({std::move(path), d});
  }
  // Stable, so paths at equal distance stay in walk order and the output is the same on each run.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.Distance < b.Distance; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < scored.size() && i < 5; ++i) out.push_back(std::move(scored[i].Path));
  return out;
}

// Tries the exact forms before the case-insensitive walk. A document "x.md" therefore wins over a
// folder "x" when "x" is asked for.
support::Result<ResolveResult> ResolvePath(const Tree& tree, std::string_view path) {
  // Returned without checking that the tree has this file; if it does not, ReadFile reports it.
  if (path.empty()) return ResolveResult{false, "INDEX.md"};
  const std::string withMd = std::string(path) + ".md";
  if (FindFile(tree, withMd)) return ResolveResult{false, withMd};
  if (IsFolder(tree, path)) return ResolveResult{true, std::string(path)};
  // Reaches files whose ending is not a lower-case ".md", which the first attempt cannot find.
  if (FindFile(tree, path)) return ResolveResult{false, std::string(path)};

  const std::string lower = LowerCase(path);
  for (const WalkEntry& e : Walk(tree)) {
    if (LowerCase(TrimMd(e.Path)) == lower) return ResolveResult{e.IsDir, e.Path};
  }

  std::string message = "path not found: " + std::string(path);
  const std::vector<std::string> similar = Suggestions(tree, path);
  if (!similar.empty()) {
    message += "\n\nDid you mean:\n";
    for (const std::string& s : similar) message += "  " + s + "\n";
  }
  return std::unexpected(support::New(message));
}

support::Error ReadFile(const Tree& tree, std::string_view resolved, std::string_view requested, bool json,
                        std::ostream& out) {
  auto data = Read(tree, resolved);
  if (!data) return support::Errorf("failed to read %s: %w", std::string(resolved), data.error());
  auto [fm, body] = ParseFrontmatter(*data);
  if (!json) {
    out << body;
    return {};
  }
  ojson o = ojson::object();
  o["content"] = body;
  o["frontmatter"] = FrontmatterJSON(fm);
  o["path"] = std::string(requested);
  o["resolved_path"] = std::string(resolved);
  // The size of the whole document with its front matter, so it can exceed the length of
  // "content".
  o["size"] = data->size();
  o["type"] = "file";
  return WriteJSON(o, out);
}

support::Error ListDir(const Tree& tree, std::string_view dir, bool json, std::ostream& out) {
  if (!IsFolder(tree, dir)) {
    // Separates a path that names a document from one that names nothing; both end up wrapped in
    // the same outer message.
    const support::Error cause = FindFile(tree, dir) ? support::Errorf("readdirent %s: not a directory", std::string(dir))
                                                     : support::Errorf("open %s: file does not exist", std::string(dir));
    return support::Errorf("failed to read directory %s: %w", std::string(dir), cause);
  }
  struct Entry {
    std::string Name, Path, Type, ShortDescription;
    std::size_t Size = 0;
  };
  std::vector<Entry> entries;
  for (const WalkEntry& child : Children(tree, Folders(tree), dir)) {
    // Skips the folder and its "/". At the root there is no slash to skip, so the offset is 0.
    const std::string_view name = std::string_view(child.Path).substr(dir.empty() ? 0 : dir.size() + 1);
    // Index documents are hidden here in any letter case, while ListAll and Grep still include
    // them.
    if (LowerCase(name) == "index.md") continue;
    if (child.IsDir) {
      entries.push_back({std::string(name), child.Path, "directory", "", 0});
      continue;
    }
    Entry e{std::string(TrimMd(name)), std::string(TrimMd(child.Path)), "file", "", 0};
    if (auto data = Read(tree, child.Path)) {
      e.Size = data->size();
      e.ShortDescription = ParseFrontmatter(*data).first.ShortDescription;
    }
    entries.push_back(std::move(e));
  }
  // Needed again because ".md" has been removed: "a-b.md" sorts before "a.md", but "a" sorts
  // before "a-b".
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
  if (json) {
    ojson list = ojson::array();
    for (const Entry& e : entries) {
      ojson item = ojson::object();
      item["name"] = e.Name;
      item["path"] = e.Path;
      item["type"] = e.Type;
      if (!e.ShortDescription.empty()) item["short_description"] = e.ShortDescription;
      // Zero means no size to show, as for folders; an empty document is listed without one as
      // well.
      if (e.Size != 0) item["size"] = e.Size;
      list.push_back(std::move(item));
    }
    ojson o = ojson::object();
    o["entries"] = std::move(list);
    o["path"] = std::string(dir);
    o["type"] = "directory";
    return WriteJSON(o, out);
  }
  out << support::Sprintf("%s/\n\n", std::string(dir));
  for (const Entry& e : entries) {
    const std::string shown = e.Name + (e.Type == "directory" ? "/" : "");
    if (!e.ShortDescription.empty()) {
      // 25 is a minimum width: shorter names are padded so that descriptions line up, longer ones
      // are printed whole and push the description right.
      out << support::Sprintf("  %-25s %s\n", shown, e.ShortDescription);
    } else {
      out << "  " << shown << "\n";
    }
  }
  return {};
}

support::Error ListAll(const Tree& tree, bool json, std::ostream& out) {
  struct Entry {
    std::string Path, ShortDescription;
  };
  std::vector<Entry> entries;
  for (const WalkEntry& e : Walk(tree)) {
    if (e.IsDir) continue;
    Entry item{std::string(TrimMd(e.Path)), ""};
    if (auto data = Read(tree, e.Path)) item.ShortDescription = ParseFrontmatter(*data).first.ShortDescription;
    entries.push_back(std::move(item));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.Path < b.Path; });
  if (!json) {
    for (const Entry& e : entries) out << e.Path << "\n";
    return {};
  }
  ojson list = ojson::array();
  for (const Entry& e : entries) {
    ojson item = ojson::object();
    item["path"] = e.Path;
    if (!e.ShortDescription.empty()) item["short_description"] = e.ShortDescription;
    list.push_back(std::move(item));
  }
  ojson o = ojson::object();
  o["entries"] = std::move(list);
  o["type"] = "listing";
  return WriteJSON(o, out);
}

support::Error Grep(const Tree& tree, std::string_view scope, const GrepOptions& o, std::ostream& out,
                    std::ostream& errOut) {
  // Stays null for a plain text search, which is how the loop below picks its matcher. The pattern
  // is compiled before the scope is resolved, so a bad pattern is reported first.
  std::unique_ptr<re2::RE2> re;
  if (o.Regex) {
    re2::RE2::Options options;
    // Keeps RE2 from writing its own log line; the error reaches the caller through the return
    // value.
    options.set_log_errors(false);
    options.set_max_mem(kMaxRegexMemory);
    re = std::make_unique<re2::RE2>(o.Pattern, options);
    if (!re->ok()) return support::Errorf("invalid regex: %w", support::New(re->error()));
  }

  std::vector<std::string> files;
  if (scope.empty()) {
    for (const WalkEntry& e : Walk(tree)) {
      if (!e.IsDir) files.push_back(e.Path);
    }
  } else {
    auto resolved = ResolvePath(tree, scope);
    if (!resolved) return resolved.error();
    if (resolved->IsDir) {
      for (const WalkEntry& e : Walk(tree, resolved->ResolvedPath)) {
        if (!e.IsDir) files.push_back(e.Path);
      }
    } else {
      files.push_back(resolved->ResolvedPath);
    }
  }
  // Walk order is not full path order: with "a.md" and "a/b.md" the walk yields the folder's file
  // first, while sorting puts "a.md" first because "." precedes "/".
  std::sort(files.begin(), files.end());

  // Negative counts become 0; cast directly to an unsigned type they would turn into huge ones.
  const std::size_t before = o.Before > 0 ? static_cast<std::size_t>(o.Before) : 0;
  const std::size_t after = o.After > 0 ? static_cast<std::size_t>(o.After) : 0;
  std::vector<GrepMatch> matches;
  std::vector<std::string> matchedFiles;
  for (const std::string& file : files) {
    auto data = Read(tree, file);
    if (!data) continue;
    // Kept in a named string because `lines` only holds views into it. Matches copy what they
    // need, since this text is gone after the iteration.
    const std::string body = ParseFrontmatter(*data).second;
    const std::vector<std::string_view> lines = BodyLines(body);
    bool any = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool hit = re ? re2::RE2::PartialMatch(lines[i], *re) : lines[i].find(o.Pattern) != std::string_view::npos;
      if (!hit) continue;
      any = true;
      GrepMatch m{file, i + 1, std::string(lines[i]), {}, {}};
      // The test avoids unsigned wrap-around near the top: with i = 1 and two lines wanted, it
      // starts at 0 and yields one line.
      for (std::size_t j = i >= before ? i - before : 0; j < i; ++j) m.Before.emplace_back(lines[j]);
      for (std::size_t j = i + 1; j < lines.size() && j <= i + after; ++j) m.After.emplace_back(lines[j]);
      matches.push_back(std::move(m));
    }
    if (any) matchedFiles.push_back(file);
  }

  if (matches.empty()) {
    // The hint goes to errOut and the failure is returned, so `out` stays empty when nothing
    // matches, in JSON mode too.
    errOut << support::Sprintf(kNoMatchHint, o.Pattern);
    return support::Errorf("no matches found for: %s", o.Pattern);
  }

  if (o.FilesOnly) {
    if (!o.JSON) {
      for (const std::string& f : matchedFiles) out << f << "\n";
      return {};
    }
    ojson result = ojson::object();
    result["file_count"] = matchedFiles.size();
    result["files"] = matchedFiles;
    result["is_regex"] = o.Regex;
    result["pattern"] = o.Pattern;
    return WriteJSON(result, out);
  }

  if (o.JSON) {
    ojson list = ojson::array();
    for (const GrepMatch& m : matches) {
      ojson item = ojson::object();
      item["file"] = m.File;
      item["line"] = m.Line;
      item["content"] = m.Content;
      if (!m.Before.empty()) item["context_before"] = m.Before;
      if (!m.After.empty()) item["context_after"] = m.After;
      list.push_back(std::move(item));
    }
    ojson result = ojson::object();
    result["file_count"] = matchedFiles.size();
    result["is_regex"] = o.Regex;
    result["match_count"] = matches.size();
    result["matches"] = std::move(list);
    result["pattern"] = o.Pattern;
    return WriteJSON(result, out);
  }

  // Blocks are printed per match and not merged, so a line in two contexts appears twice.
  for (std::size_t k = 0; k < matches.size(); ++k) {
    const GrepMatch& m = matches[k];
    if (k > 0) {
      const GrepMatch& prev = matches[k - 1];
      const std::size_t first = m.Line - m.Before.size();
      const std::size_t lastPrinted = prev.Line + prev.After.size();
      // Writes "--" where lines were left out or the file changes. With one line of context,
      // matches at 1 and 4 print up to 2 and from 3, so 3 > 3 is false and no separator appears; a
      // match at 9 starts at 8, and 8 > 6 adds one.
      if (m.File != prev.File || first > lastPrinted + 1) out << "--\n";
    }
    for (std::size_t j = 0; j < m.Before.size(); ++j) {
      out << m.File << "-" << (m.Line - m.Before.size() + j) << "-" << m.Before[j] << "\n";
    }
    out << m.File << ":" << m.Line << ":" << m.Content << "\n";
    for (std::size_t j = 0; j < m.After.size(); ++j) out << m.File << "-" << (m.Line + 1 + j) << "-" << m.After[j] << "\n";
  }
  return {};
}

}  // namespace cli::agent
