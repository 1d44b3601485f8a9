/*
 * Answers hover requests by turning a cursor position into Markdown. HandleHover parses the
 * document's current text as YAML, findNodeAtPosition walks the tree to the node under the cursor
 * and collects the path of keys to it, and the last key of that path is looked up in the
 * documentation tables. SpanOf is used twice, to decide whether the cursor is on a node and to
 * mark the range shown with the answer. Failures along the way end as no hover.
 */
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "generator/languageserver/server/server.h"
#include "support/yaml/yaml.h"

namespace generator::languageserver::server {

namespace yaml = support::yaml;

namespace {

// One entry of the documentation tables.
struct yamlDefinition {
  std::string Name, Description, Example;
  // Unset differs from false: the Required line is left out when the table says nothing.
  std::optional<bool> Required;
  std::string Type, Default, Details, Examples, ValidValues;
};

// The limit of 64 steps ends a chain of aliases that loops. What comes back may then still be an
// alias, so callers check the Kind before using the node.
const yaml::Node* Deref(const yaml::Node* n) {
  for (int i = 0; n && n->Kind == yaml::Kind::Alias && i < 64; ++i) n = n->Alias().get();
  return n;
}

// The entry under `key` of a table, or none; an error when the table does not decode.
support::Result<std::optional<yamlDefinition>> LookupTable(std::string_view table, std::string_view key) {
  // The result has two layers: an error for a table or entry of the wrong shape, and an empty
  // optional for a key that is not listed. Callers fall back to other texts only in the second
  // case. The table is parsed on each call.
  auto tree = yaml::Parse(table);
  if (!tree) return std::unexpected(tree.error());
  if (!*tree || (*tree)->Content.empty() || (*tree)->Content[0]->Kind != yaml::Kind::Mapping) {
    return std::unexpected(support::New("documentation table is not a mapping"));
  }
  const yaml::Node& root = *(*tree)->Content[0];
  for (std::size_t i = 0; i + 1 < root.Content.size(); i += 2) {
    if (root.Content[i]->Value != key) continue;
    const yaml::Node* entry = Deref(root.Content[i + 1].get());
    if (!entry || entry->Kind != yaml::Kind::Mapping) return std::unexpected(support::Errorf("entry %q is not a mapping", std::string(key)));
    // The strings are copied out of the nodes because the tree ends with this function. Values
    // that are not scalars and keys not named below are passed over.
    yamlDefinition def;
    for (std::size_t j = 0; j + 1 < entry->Content.size(); j += 2) {
      const std::string& k = entry->Content[j]->Value;
      const yaml::Node* v = Deref(entry->Content[j + 1].get());
      if (!v || v->Kind != yaml::Kind::Scalar) continue;
      if (k == "name") def.Name = v->Value;
      else if (k == "description") def.Description = v->Value;
      else if (k == "example") def.Example = v->Value;
      else if (k == "required") def.Required = v->Value == "true";
      else if (k == "type") def.Type = v->Value;
      else if (k == "default") def.Default = v->Value;
      else if (k == "details") def.Details = v->Value;
      else if (k == "examples") def.Examples = v->Value;
      else if (k == "validValues") def.ValidValues = v->Value;
    }
    return def;
  }
  return std::optional<yamlDefinition>{};
}

std::string Upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values, so the char goes through unsigned char first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Gives byte offsets into the whole text, limited to the node's first line. Begin and End include
// the quotes, the inner pair does not. For `name: "a\"b"` on the first line, Begin is 6,
// InnerBegin 7, InnerEnd 11 and End 12.
ScalarSpan SpanOf(const yaml::Node& node, const LineIndex& lines) {
  ScalarSpan s;
  if (node.Line <= 0) return s;
  const auto l = static_cast<std::size_t>(node.Line - 1);
  const std::size_t lineStart = lines.LineStart(l);
  const std::size_t lineEnd = lineStart + lines.Line(l).size();
  const std::size_t begin = lines.OffsetOfNode(node.Line, node.Column);
  s.Begin = s.End = s.InnerBegin = s.InnerEnd = begin;
  std::string_view text = lines.Text();
  if (node.Kind == yaml::Kind::Alias) {
    // An alias takes its star plus its name: `*base` is 1 + 4 = 5 bytes.
    s.End = s.InnerEnd = std::min(lineEnd, begin + 1 + node.Value.size());
    return s;
  }
  // Mappings and sequences keep an empty span at their start, so only a cursor exactly there
  // touches them.
  if (node.Kind != yaml::Kind::Scalar) return s;
  const bool dq = yaml::HasStyle(node.Style, yaml::Style::DoubleQuoted);
  const bool sq = yaml::HasStyle(node.Style, yaml::Style::SingleQuoted);
  if (dq || sq) {
    const char quote = dq ? '"' : '\'';
    std::size_t q = begin;
    while (q < lineEnd && text[q] != quote) ++q;  // past an anchor or a tag
    // With no quote on the node's line, the span covers the rest of the line and Quote is left
    // unset.
    if (q >= lineEnd) {
      s.End = s.InnerEnd = lineEnd;
      return s;
    }
    s.Quote = quote;
    s.Begin = q;
    s.InnerBegin = q + 1;
    std::size_t i = q + 1;
    while (i < lineEnd) {
      // A backslash escapes the next byte in double quotes only, so both are skipped. At the end
      // of the line this can step past lineEnd, which the min after the loop corrects.
      if (dq && text[i] == '\\') {
        i += 2;
        continue;
      }
      if (text[i] == quote) {
        // In single quotes, two quotes in a row stand for one. In `'it''s'` the pair at 3 and 4 is
        // skipped and the quote at 6 closes, so InnerEnd is 6 and End 7.
        if (sq && i + 1 < lineEnd && text[i + 1] == '\'') {
          i += 2;
          continue;
        }
        break;
      }
      ++i;
    }
    i = std::min(i, lineEnd);
    s.InnerEnd = i;
    // A scalar that goes on over further lines has no closing quote here, and its span stops at
    // the line's end.
    s.End = i < lineEnd ? i + 1 : lineEnd;
    return s;
  }
  // Plain and block scalars: the value's bytes from the node's column, within its line.
  s.End = s.InnerEnd = std::min(lineEnd, begin + node.Value.size());
  return s;
}

// Searches depth first and stops at the first hit. A key and its value get the same path: in
// `info:` with a nested `title: X`, a cursor on X gives {"info", "title"}, as one inside `title`
// does; isKey tells them apart. Sequence items add "[0]", "[1]" and so on.
std::optional<FoundNode> findNodeAtPosition(const yaml::NodePtr& node, const LineIndex& lines, Position pos,
                                            const std::vector<std::string>& path,
                                            std::vector<const yaml::Node*>& parents, bool isKey) {
  if (!node) return std::nullopt;
  if (node->Kind == yaml::Kind::Document) {
    if (node->Content.empty()) return std::nullopt;
    return findNodeAtPosition(node->Content[0], lines, pos, path, parents, false);
  }
  // The cursor's line counts from 0, the node's from 1. A node is tested before its children, so a
  // collection wins when the cursor is exactly at its start.
  if (pos.Line >= 0 && node->Line == pos.Line + 1 && static_cast<std::size_t>(pos.Line) < lines.LineCount()) {
    const std::size_t cursor = lines.Offset(pos);
    const ScalarSpan span = SpanOf(*node, lines);
    // Both ends count, so a cursor right behind the last character is still on the node.
    if (cursor >= span.Begin && cursor <= span.End) {
      return FoundNode{.Node = node, .Path = path, .IsKey = isKey, .Parents = parents};
    }
  }
  // Aliases stop here and are not followed, which keeps the walk inside the written tree and free
  // of loops.
  if (node->Kind != yaml::Kind::Sequence && node->Kind != yaml::Kind::Mapping) return std::nullopt;
  // Together with the pop below this keeps `parents` equal to the chain of containers, outermost
  // first, and a hit records it before the pops begin.
  parents.push_back(node.get());
  std::optional<FoundNode> found;
  if (node->Kind == yaml::Kind::Sequence) {
    for (std::size_t i = 0; i < node->Content.size() && !found; ++i) {
      std::vector<std::string> p = path;
      p.push_back("[" + std::to_string(i) + "]");
      found = findNodeAtPosition(node->Content[i], lines, pos, p, parents, false);
    }
  } else {
    for (std::size_t i = 0; i + 1 < node->Content.size() && !found; i += 2) {
      std::vector<std::string> p = path;
      p.push_back(node->Content[i]->Value);
      found = findNodeAtPosition(node->Content[i], lines, pos, p, parents, true);
      if (!found) found = findNodeAtPosition(node->Content[i + 1], lines, pos, p, parents, false);
    }
  }
  parents.pop_back();
  return found;
}

std::optional<FoundNode> findNodeAtPosition(const yaml::NodePtr& node, const LineIndex& lines, Position pos,
                                            const std::vector<std::string>& path) {
  std::vector<const yaml::Node*> parents;
  return findNodeAtPosition(node, lines, pos, path, parents, false);
}

// An extension that is not in the table still gets a general text, so an empty answer is not
// possible here. The closing period is added only when no example follows.
support::Result<std::string> getVantorelExtensionDoc(std::string_view key, const std::vector<std::string>&) {
  auto def = LookupTable(ExtensionDocumentationYAML(), key);
  if (!def) return std::unexpected(def.error());
  if (!*def) return "**Vantorel Extension: " + std::string(key) + "**\n\nCustom Vantorel extension for SDK generation.";
  const yamlDefinition& d = **def;
  if (!d.Example.empty()) return "**" + d.Name + "**\n\n" + d.Description + "\n\n**Example**:\n\n" + d.Example;
  return "**" + d.Name + "**\n\n" + d.Description + ".";
}

support::Result<std::string> getOpenAPIPropertyDocFromYAML(std::string_view key, const std::vector<std::string>& path) {
  std::optional<yamlDefinition> def;
  // The last path element is the key itself, the one before it its parent. For {"info", "title"}
  // the entry "info.title" is tried first and plain "title" second, so a key can have a different
  // text under one parent.
  if (path.size() >= 2 && !path[path.size() - 2].empty()) {
    auto scoped = LookupTable(PropertyDocumentationYAML(), path[path.size() - 2] + "." + std::string(key));
    if (!scoped) return std::unexpected(scoped.error());
    def = *scoped;
  }
  if (!def) {
    auto plain = LookupTable(PropertyDocumentationYAML(), key);
    if (!plain) return std::unexpected(plain.error());
    def = *plain;
  }
  if (!def) return std::string();
  // The name is always present and every other part only if filled. An empty string in the list
  // becomes a blank line, which starts a new Markdown paragraph.
  std::vector<std::string> lines = {"**" + def->Name + "**"};
  if (!def->Description.empty()) {
    lines.push_back("");
    lines.push_back(def->Description + ".");
  }
  if (def->Required) {
    lines.push_back("");
    lines.push_back(*def->Required ? "**Required:** Yes" : "**Required:** No");
  }
  if (!def->Type.empty()) lines.push_back("**Type:** " + def->Type);
  if (!def->ValidValues.empty()) lines.push_back("**Valid Values:** " + def->ValidValues);
  if (!def->Default.empty()) lines.push_back("**Default:** " + def->Default);
  if (!def->Example.empty()) lines.push_back("**Example:** " + def->Example);
  if (!def->Examples.empty()) lines.push_back("**Examples:** " + def->Examples);
  if (!def->Details.empty()) {
    lines.push_back("");
    lines.push_back(def->Details);
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\n";
    out += lines[i];
  }
  return out;
}

std::string getOpenAPIPropertyDoc(std::string_view key, const std::vector<std::string>& path) {
  auto doc = getOpenAPIPropertyDocFromYAML(key, path);
  // Both an error and an empty text lead on to the HTTP methods, so the table wins where it has an
  // entry. The key "get" would otherwise give "HTTP GET Operation".
  if (doc && !doc->empty()) return *doc;
  static constexpr std::string_view kMethods[] = {"get", "put", "head", "post", "patch", "trace", "delete", "options"};
  if (std::find(std::begin(kMethods), std::end(kMethods), key) != std::end(kMethods)) {
    const std::string m = Upper(key);
    return "**HTTP " + m + " Operation**\n\nDefines the " + m + " operation for this path.\n\n**Type:** Operation Object";
  }
  return {};
}

std::string getEnhancedDocumentation(const yaml::Node&, const std::vector<std::string>& path) {
  // An empty path means the root was hit, which has no key to explain.
  if (path.empty()) return {};
  const std::string& key = path.back();
  if (key.starts_with("x-vantorel-")) {
    auto doc = getVantorelExtensionDoc(key, path);
    // A table error becomes an empty text, which HandleHover treats as no documentation.
    return doc ? *doc : std::string();
  }
  return getOpenAPIPropertyDoc(key, path);
}

// Works on the raw YAML, not on Parsed, so it needs no valid OpenAPI model and changes no server
// state. The tree must outlive `found`, whose parents are raw pointers into it.
std::optional<Hover> LanguageServer::HandleHover(const TextDocumentPositionParams& params) const {
  const Document* doc = Find(params.URI);
  if (!doc) return std::nullopt;
  auto tree = yaml::Parse(doc->Content);
  if (!tree) return std::nullopt;  // "unable to unmarshall doc.Content into yaml"
  LineIndex lines(doc->Content);
  auto found = findNodeAtPosition(*tree, lines, params.Pos, {});
  if (!found) return std::nullopt;  // "unable to find node at position"
  std::string documentation = getEnhancedDocumentation(*found->Node, found->Path);
  if (documentation.empty()) return std::nullopt;  // "no documentation found"
  // The whole scalar is marked, quotes included, even if the cursor is on a single character of
  // it.
  const ScalarSpan span = SpanOf(*found->Node, lines);
  return Hover{.Markdown = std::move(documentation),
               .Range = Range{.Start = lines.PositionOf(span.Begin), .End = lines.PositionOf(span.End)}};
}

}  // namespace generator::languageserver::server
