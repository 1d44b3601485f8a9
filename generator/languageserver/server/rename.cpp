// Rename of one symbol and of what refers to it, inside one document.
//
// What a rename touches, by the kind of symbol:
//   - a component key (`components/<section>/<name>`): the key, every `$ref` of the document
//     whose JSON pointer leads into that component (the pointer decoded: percent escapes, "~1",
//     "~0"; deeper pointers included), the discriminator mappings that name a renamed schema, and
//     for a security scheme the keys of the security requirements that use it;
//   - a property key of a schema (`…/properties/<name>`): the key, the equal entries of that
//     schema's own `required` list and every `$ref` whose pointer passes through the key;
//   - any other key: the key and every `$ref` whose pointer passes through it;
//   - a tag's `name` (`tags/[i]/name`): the name and the equal entries of the operations' `tags`;
//   - the `name` of an inline path parameter (`in: path`): the name, the other path parameters
//     of that name under the same path item and the `{name}` of the path template;
//   - anything else that may be renamed: the symbol alone.
// Edits of quoted scalars replace the text inside the quotes, escaped for that quoting; a plain
// scalar whose new text would not read back as the same plain text is written double-quoted.
#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "generator/languageserver/server/server.h"
#include "openapi/openapi/openapi.h"
#include "support/yaml/yaml.h"

namespace generator::languageserver::server {

namespace yaml = support::yaml;

namespace {

constexpr std::array<std::string_view, 16> kMediaTypes = {
    "application/json", "application/xml", "application/x-www-form-urlencoded", "multipart/form-data",
    "text/plain",       "text/html",       "text/csv",                          "text/xml",
    "application/octet-stream", "application/pdf", "image/png", "image/jpeg", "image/gif", "image/svg+xml",
    "application/javascript", "text/css"};
constexpr std::array<std::string_view, 9> kComponentSections = {
    "schemas", "parameters", "responses", "examples", "requestBodies", "headers", "securitySchemes", "links", "callbacks"};
constexpr std::array<std::string_view, 8> kMethods = {"get", "post", "put", "delete", "patch", "head", "options", "trace"};

template <std::size_t N>
bool In(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

const yaml::Node* DerefAlias(const yaml::Node* n) {
  for (int i = 0; n && n->Kind == yaml::Kind::Alias && i < 64; ++i) n = n->Alias().get();
  return n;
}

const yaml::Node* Get(const yaml::Node* mapping, std::string_view key) {
  mapping = DerefAlias(mapping);
  if (!mapping || mapping->Kind != yaml::Kind::Mapping) return nullptr;
  for (std::size_t i = 0; i + 1 < mapping->Content.size(); i += 2) {
    if (mapping->Content[i]->Value == key) return DerefAlias(mapping->Content[i + 1].get());
  }
  return nullptr;
}

bool IsSequenceIndex(std::string_view s) { return s.size() >= 3 && s.front() == '[' && s.back() == ']'; }

std::string PercentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string UnescapePointerSegment(std::string_view raw) {
  std::string s = PercentDecode(raw), out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '~' && i + 1 < s.size() && (s[i + 1] == '0' || s[i + 1] == '1')) {
      out += s[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A name as a segment of a JSON pointer in a URI fragment.
std::string EscapePointerSegment(std::string_view name) {
  static constexpr std::string_view kSafe = "-._~!$&'()*+,;=:@";
  std::string out;
  for (char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else if (std::isalnum(static_cast<unsigned char>(c)) || kSafe.find(c) != std::string_view::npos) {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    }
  }
  return out;
}

std::vector<std::string> SplitRaw(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto at = s.find(sep, start);
    out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// When `ref` is a same-document pointer that passes through `path` (its first segments, decoded,
// are the path's; sequence positions written "[i]" in the path), the ref with the last of those
// segments replaced by `newName`; empty otherwise.
std::string RewriteRefThrough(std::string_view ref, const std::vector<std::string>& path, std::string_view newName) {
  if (path.empty() || !ref.starts_with('#')) return {};
  std::vector<std::string> raw = SplitRaw(ref.substr(1), '/');
  if (raw.size() < path.size() + 1 || !raw[0].empty()) return {};
  for (std::size_t i = 0; i < path.size(); ++i) {
    const std::string& want = path[i];
    const std::string segment = IsSequenceIndex(want) ? want.substr(1, want.size() - 2) : want;
    if (UnescapePointerSegment(raw[i + 1]) != segment) return {};
  }
  raw[path.size()] = EscapePointerSegment(newName);
  std::string out = "#";
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (i) out += '/';
    out += raw[i];
  }
  return out;
}

// When `ref` is a same-document pointer into `components/<section>/<name>` (or deeper), the ref
// with that name replaced by `newName`; empty otherwise.
std::string RewriteRef(std::string_view ref, std::string_view section, std::string_view name, std::string_view newName) {
  return RewriteRefThrough(ref, {"components", std::string(section), std::string(name)}, newName);
}

bool PlainSafe(std::string_view s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.back() == ':') return false;
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(s.front()) != std::string_view::npos) return false;
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return false;
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  static constexpr std::string_view kWords[] = {"true", "false", "null", "~", "yes", "no", "on", "off", "y", "n"};
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::find(std::begin(kWords), std::end(kWords), lower) != std::end(kWords)) return false;
  return !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.' || s.front() == '+');
}

std::string DoubleQuoted(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
          out += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

// Collects edits, one per node.
class Edits {
 public:
  explicit Edits(const LineIndex& lines) : lines_(lines) {}

  void Add(const yaml::Node* node, std::string_view newValue) {
    if (!node || node->Kind != yaml::Kind::Scalar || node->Line <= 0) return;
    const ScalarSpan span = SpanOf(*node, lines_);
    if (!seen_.insert(span.Begin).second) return;
    TextEdit e;
    if (span.Quote == '"') {
      e.Range = Range{.Start = lines_.PositionOf(span.InnerBegin), .End = lines_.PositionOf(span.InnerEnd)};
      e.NewText = DoubleQuoted(newValue);
    } else if (span.Quote == '\'') {
      e.Range = Range{.Start = lines_.PositionOf(span.InnerBegin), .End = lines_.PositionOf(span.InnerEnd)};
      for (char c : newValue) e.NewText += c == '\'' ? std::string("''") : std::string(1, c);
    } else {
      e.Range = Range{.Start = lines_.PositionOf(span.Begin), .End = lines_.PositionOf(span.End)};
      e.NewText = PlainSafe(newValue) ? std::string(newValue) : "\"" + DoubleQuoted(newValue) + "\"";
    }
    list_.push_back(std::move(e));
  }
  std::vector<TextEdit> Take() { return std::move(list_); }

 private:
  const LineIndex& lines_;
  std::set<std::size_t> seen_;
  std::vector<TextEdit> list_;
};

// Every mapping pair of the tree, depth first in document order, with the path to its value.
template <class F>
void WalkPairs(const yaml::Node* node, std::vector<std::string>& path, const F& visit, int depth = 0) {
  if (!node || depth > yaml::kMaxDepth) return;
  if (node->Kind == yaml::Kind::Document) {
    if (!node->Content.empty()) WalkPairs(node->Content[0].get(), path, visit, depth + 1);
    return;
  }
  if (node->Kind == yaml::Kind::Sequence) {
    for (std::size_t i = 0; i < node->Content.size(); ++i) {
      path.push_back("[" + std::to_string(i) + "]");
      WalkPairs(node->Content[i].get(), path, visit, depth + 1);
      path.pop_back();
    }
  } else if (node->Kind == yaml::Kind::Mapping) {
    for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
      path.push_back(node->Content[i]->Value);
      visit(*node, i, path);
      WalkPairs(node->Content[i + 1].get(), path, visit, depth + 1);
      path.pop_back();
    }
  }
}

void RenameComponent(const yaml::Node* root, std::string_view section, std::string_view oldName,
                     std::string_view newName, Edits& edits) {
  std::vector<std::string> path;
  WalkPairs(root, path, [&](const yaml::Node& mapping, std::size_t i, const std::vector<std::string>& p) {
    const yaml::Node* key = mapping.Content[i].get();
    const yaml::Node* value = DerefAlias(mapping.Content[i + 1].get());
    if (key->Value == "$ref" && value && value->Kind == yaml::Kind::Scalar) {
      std::string rewritten = RewriteRef(value->Value, section, oldName, newName);
      if (!rewritten.empty()) edits.Add(value, rewritten);
      return;
    }
    // Discriminator mappings name schemas by pointer or by bare name.
    if (section == "schemas" && p.size() >= 2 && p[p.size() - 2] == "mapping" && value &&
        value->Kind == yaml::Kind::Scalar) {
      if (value->Value == oldName) {
        edits.Add(value, newName);
      } else if (std::string rewritten = RewriteRef(value->Value, section, oldName, newName); !rewritten.empty()) {
        edits.Add(value, rewritten);
      }
      return;
    }
    // Security requirements name their schemes by key: `security` lists at the root and in
    // operations.
    if (section == "securitySchemes" && key->Value == oldName && p.size() >= 3 && p[p.size() - 3] == "security" &&
        IsSequenceIndex(p[p.size() - 2])) {
      const bool top = p.size() == 3;
      const bool operation = p.size() == 6 && (p[0] == "paths" || p[0] == "webhooks") && In(kMethods, p[2]);
      if (top || operation) edits.Add(key, newName);
    }
  });
}

// Every `$ref` whose pointer passes through the renamed key at `path`.
void RenameReferencesThrough(const yaml::Node* root, const std::vector<std::string>& keyPath,
                             std::string_view newName, Edits& edits) {
  std::vector<std::string> path;
  WalkPairs(root, path, [&](const yaml::Node& mapping, std::size_t i, const std::vector<std::string>&) {
    const yaml::Node* key = mapping.Content[i].get();
    const yaml::Node* value = DerefAlias(mapping.Content[i + 1].get());
    if (key->Value != "$ref" || !value || value->Kind != yaml::Kind::Scalar) return;
    std::string rewritten = RewriteRefThrough(value->Value, keyPath, newName);
    if (!rewritten.empty()) edits.Add(value, rewritten);
  });
}

// The schema mapping that holds the `properties` mapping in which the symbol is a key.
void RenameProperty(const FoundNode& symbol, std::string_view newName, Edits& edits) {
  if (symbol.Parents.size() < 2) return;
  const yaml::Node* schema = symbol.Parents[symbol.Parents.size() - 2];
  const yaml::Node* required = Get(schema, "required");
  if (!required || required->Kind != yaml::Kind::Sequence) return;
  for (const auto& entry : required->Content) {
    const yaml::Node* e = DerefAlias(entry.get());
    if (e && e->Kind == yaml::Kind::Scalar && e->Value == symbol.Node->Value) edits.Add(e, newName);
  }
}

void RenameTag(const yaml::Node* root, std::string_view oldName, std::string_view newName, Edits& edits) {
  for (const char* section : {"paths", "webhooks"}) {
    const yaml::Node* items = Get(root, section);
    if (!items || items->Kind != yaml::Kind::Mapping) continue;
    for (std::size_t i = 0; i + 1 < items->Content.size(); i += 2) {
      const yaml::Node* item = DerefAlias(items->Content[i + 1].get());
      if (!item || item->Kind != yaml::Kind::Mapping) continue;
      for (std::size_t j = 0; j + 1 < item->Content.size(); j += 2) {
        if (!In(kMethods, item->Content[j]->Value)) continue;
        const yaml::Node* tags = Get(item->Content[j + 1].get(), "tags");
        if (!tags || tags->Kind != yaml::Kind::Sequence) continue;
        for (const auto& t : tags->Content) {
          const yaml::Node* tag = DerefAlias(t.get());
          if (tag && tag->Kind == yaml::Kind::Scalar && tag->Value == oldName) edits.Add(tag, newName);
        }
      }
    }
  }
}

bool IsPathParameter(const yaml::Node* parameter) {
  const yaml::Node* in = Get(parameter, "in");
  return in && in->Kind == yaml::Kind::Scalar && in->Value == "path";
}

void RenamePathParameter(const yaml::Node* root, std::string_view pathKey, std::string_view oldName,
                         std::string_view newName, Edits& edits) {
  const yaml::Node* paths = Get(root, "paths");
  if (!paths || paths->Kind != yaml::Kind::Mapping) return;
  for (std::size_t i = 0; i + 1 < paths->Content.size(); i += 2) {
    const yaml::Node* key = paths->Content[i].get();
    if (key->Value != pathKey) continue;
    const yaml::Node* item = DerefAlias(paths->Content[i + 1].get());
    auto renameIn = [&](const yaml::Node* parameters) {
      if (!parameters || parameters->Kind != yaml::Kind::Sequence) return;
      for (const auto& p : parameters->Content) {
        const yaml::Node* parameter = DerefAlias(p.get());
        const yaml::Node* name = Get(parameter, "name");
        if (name && name->Kind == yaml::Kind::Scalar && name->Value == oldName && IsPathParameter(parameter)) {
          edits.Add(name, newName);
        }
      }
    };
    renameIn(Get(item, "parameters"));
    if (item && item->Kind == yaml::Kind::Mapping) {
      for (std::size_t j = 0; j + 1 < item->Content.size(); j += 2) {
        if (In(kMethods, item->Content[j]->Value)) renameIn(Get(item->Content[j + 1].get(), "parameters"));
      }
    }
    const std::string from = "{" + std::string(oldName) + "}";
    const std::string to = "{" + std::string(newName) + "}";
    std::string templ = key->Value;
    bool changed = false;
    for (std::size_t at = templ.find(from); at != std::string::npos; at = templ.find(from, at + to.size())) {
      templ.replace(at, from.size(), to);
      changed = true;
    }
    if (changed) edits.Add(key, templ);
  }
}

}  // namespace

bool isRenameableContext(const std::vector<std::string>& path) {
  if (path.empty()) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == "properties") return true;
    if (In(kComponentSections, path[i]) && i + 1 < path.size()) return true;
  }
  if (path.size() >= 2 && path[0] == "paths" && path[1].find('{') != std::string::npos &&
      path[1].find('}') != std::string::npos) {
    return false;
  }
  if (path.size() >= 2 && path[path.size() - 2] == "tags" && path.back() == "name") return true;
  // A tag of the top-level list: its path runs through the list's element.
  return path.size() == 3 && path[0] == "tags" && IsSequenceIndex(path[1]) && path[2] == "name";
}

bool isInlinePathParameter(const std::vector<std::string>& path) {
  if (path.size() < 3 || path.back() != "name") return false;
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] == "parameters" && IsSequenceIndex(path[i + 1]) && path[i + 2] == "name") return true;
  }
  return false;
}

std::string extractComponentNameFromRef(std::string_view ref) {
  if (!ref.starts_with("#/components/")) return {};
  auto parts = SplitRaw(ref, '/');
  return parts.size() > 3 ? parts.back() : std::string();
}

std::string extractNameFromUserInput(std::string_view input) {
  if (input.starts_with("#/components")) return extractComponentNameFromRef(input);
  return std::string(input);
}

bool LanguageServer::isRenameableSymbol(const yaml::Node* node, const std::vector<std::string>& path,
                                        const Document* doc) const {
  if (!node || path.empty() || node->Kind != yaml::Kind::Scalar) return false;
  if (!isRenameableContext(path) || !doc || !doc->ReservedChecker) return false;
  const std::string version = doc->ParsedDoc ? doc->ParsedDoc->GetOpenAPI() : std::string();
  if (doc->ReservedChecker->IsOASReservedPropertyName(path.back(), path, version)) return false;
  if (In(kMethods, path.back())) return false;
  const std::string& last = path.back();
  if (last.size() == 3 && last[0] >= '1' && last[0] <= '5') return false;
  if (In(kMediaTypes, node->Value)) return false;
  if (node->Value.starts_with("#/") || node->Value.starts_with("http")) return false;
  return true;
}

support::Result<std::optional<PrepareRenameResult>> LanguageServer::HandlePrepareRename(
    const TextDocumentPositionParams& params) const {
  const Document* doc = Find(params.URI);
  if (!doc) return std::optional<PrepareRenameResult>{};
  auto tree = yaml::Parse(doc->Content);
  if (!tree) return std::unexpected(support::Errorf("unable to unmarshall doc.Content into yaml: %w", tree.error()));
  LineIndex lines(doc->Content);
  auto symbol = findNodeAtPosition(*tree, lines, params.Pos, {});
  if (!symbol) return std::unexpected(support::New("no symbol found at position"));
  if (!isRenameableSymbol(symbol->Node.get(), symbol->Path, doc)) return std::unexpected(support::New("symbol cannot be renamed"));
  const ScalarSpan span = SpanOf(*symbol->Node, lines);
  return PrepareRenameResult{.Range = Range{.Start = lines.PositionOf(span.InnerBegin), .End = lines.PositionOf(span.InnerEnd)},
                             .Placeholder = symbol->Node->Value};
}

support::Result<std::optional<WorkspaceEdit>> LanguageServer::HandleRename(const TextDocumentPositionParams& params,
                                                                            const std::string& typed) const {
  const Document* doc = Find(params.URI);
  if (!doc) return std::optional<WorkspaceEdit>{};
  auto tree = yaml::Parse(doc->Content);
  if (!tree) return std::unexpected(support::Errorf("unable to unmarshall doc.Content into yaml: %w", tree.error()));
  LineIndex lines(doc->Content);
  auto symbol = findNodeAtPosition(*tree, lines, params.Pos, {});
  if (!symbol) return std::unexpected(support::New("no symbol found at position"));
  if (!isRenameableSymbol(symbol->Node.get(), symbol->Path, doc)) return std::unexpected(support::New("symbol cannot be renamed"));
  // A typed reference ("#/components/schemas/Animal") names the component: every edit, the
  // symbol's own included, uses the name it ends in.
  const std::string newName = extractNameFromUserInput(typed);
  if (newName.empty()) return std::unexpected(support::New("the new name must not be empty"));
  const std::string oldName = symbol->Node->Value;
  const std::vector<std::string>& path = symbol->Path;
  const yaml::Node* root = (*tree)->Content.empty() ? nullptr : (*tree)->Content[0].get();

  Edits edits(lines);
  edits.Add(symbol->Node.get(), newName);
  if (newName != oldName) {
    if (symbol->IsKey && path.size() == 3 && path[0] == "components" && In(kComponentSections, path[1])) {
      RenameComponent(root, path[1], oldName, newName, edits);
    } else if (symbol->IsKey) {
      // Any other key: the references into what it names, and for a property the entries of
      // its schema's `required` list.
      RenameReferencesThrough(root, path, newName, edits);
      if (path.size() >= 2 && path[path.size() - 2] == "properties") RenameProperty(*symbol, newName, edits);
    } else if (!symbol->IsKey && path.size() == 3 && path[0] == "tags" && path[2] == "name") {
      RenameTag(root, oldName, newName, edits);
    } else if (!symbol->IsKey && path.size() >= 2 && path[0] == "paths" && isInlinePathParameter(path) &&
               !symbol->Parents.empty() && IsPathParameter(symbol->Parents.back())) {
      RenamePathParameter(root, path[1], oldName, newName, edits);
    }
  }
  WorkspaceEdit out;
  out.Changes[params.URI] = edits.Take();
  return out;
}

}  // namespace generator::languageserver::server
