// Object-by-object comparison of two OpenAPI node trees.
#include "core/changes/compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/openapi/openapi.h"
#include "openapi/openapi/openapi.h"
#include "openapi/system/system.h"
#include "support/slog/slog.h"
#include "support/url/url.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace core::changes {

namespace yaml = support::yaml;
namespace stdfs = std::filesystem;
using NodeP = const yaml::Node*;

bool IsBreaking(std::string_view subject, ChangeEvent event, Direction where) {
  for (const BreakingRule& r : kBreakingRules) {
    if (r.Subject == subject && r.Event == event && (r.Where == Direction::Any || r.Where == where)) {
      return r.Breaking;
    }
  }
  return false;
}

support::Result<ParsedDocument> ParseDocument(const support::Context& ctx, std::string_view bytes,
                                              DocumentConfiguration config) {
  auto model = core::openapi::Load(ctx, bytes);
  if (!model) return std::unexpected(model.error());
  yaml::NodePtr root = (*model)->GetRootNode();
  while (root && root->Kind == yaml::Kind::Document && !root->Content.empty()) root = root->Content.front();
  if (!root || root->Kind != yaml::Kind::Mapping) {
    return std::unexpected(support::New("the document has no mapping at its top"));
  }
  return ParsedDocument{.Model = std::move(*model), .Root = std::move(root), .Config = std::move(config)};
}

namespace {

// Aliases (and a document node) stand for the node they lead to.
NodeP Deref(NodeP n) {
  for (int i = 0; n != nullptr && i < 64; ++i) {
    if (n->Kind == yaml::Kind::Alias) {
      n = n->Alias().get();
    } else if (n->Kind == yaml::Kind::Document) {
      n = n->Content.empty() ? nullptr : n->Content.front().get();
    } else {
      return n;
    }
  }
  return n != nullptr && (n->Kind == yaml::Kind::Alias || n->Kind == yaml::Kind::Document) ? nullptr : n;
}

bool IsMapping(NodeP n) { return n != nullptr && n->Kind == yaml::Kind::Mapping; }
bool IsScalar(NodeP n) { return n != nullptr && n->Kind == yaml::Kind::Scalar; }

NodeP Get(NodeP map, std::string_view key) {
  if (!IsMapping(map)) return nullptr;
  for (std::size_t i = 0; i + 1 < map->Content.size(); i += 2) {
    NodeP k = Deref(map->Content[i].get());
    if (IsScalar(k) && k->Value == key) return map->Content[i + 1].get();
  }
  return nullptr;
}

// The entries of a mapping in order, found by key in constant time for large mappings. Of a
// key written twice (which YAML forbids, but documents do) the first entry counts.
class Entries {
 public:
  struct Entry {
    std::string_view Key;
    NodeP KeyNode;
    NodeP Value;
  };
  explicit Entries(NodeP map) {
    if (!IsMapping(map)) return;
    const std::size_t n = map->Content.size() / 2;
    list_.reserve(n);
    if (n > 12) index_.reserve(n);
    for (std::size_t i = 0; i + 1 < map->Content.size(); i += 2) {
      NodeP k = Deref(map->Content[i].get());
      if (!IsScalar(k)) continue;
      if (n > 12) {
        if (!index_.emplace(k->Value, list_.size()).second) continue;
      } else if (Find(k->Value) != nullptr) {
        continue;
      }
      list_.push_back({k->Value, map->Content[i].get(), map->Content[i + 1].get()});
    }
  }
  const std::vector<Entry>& List() const { return list_; }
  const Entry* Find(std::string_view key) const {
    if (!index_.empty()) {
      auto it = index_.find(key);
      return it == index_.end() ? nullptr : &list_[it->second];
    }
    for (const Entry& e : list_) {
      if (e.Key == key) return &e;
    }
    return nullptr;
  }

 private:
  std::vector<Entry> list_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

// Structural equality: mappings regardless of key order, scalars by text and tag. A budget
// bounds the work on documents whose aliases repeat large trees; past it the values count as
// different.
bool Equal(NodeP a, NodeP b, std::size_t& budget, int depth = 0) {
  a = Deref(a);
  b = Deref(b);
  if (a == b) return true;
  if (a == nullptr || b == nullptr || a->Kind != b->Kind || budget == 0 || depth > 256) return false;
  --budget;
  switch (a->Kind) {
    case yaml::Kind::Scalar: return a->Value == b->Value && a->Tag == b->Tag;
    case yaml::Kind::Sequence:
      if (a->Content.size() != b->Content.size()) return false;
      for (std::size_t i = 0; i < a->Content.size(); ++i) {
        if (!Equal(a->Content[i].get(), b->Content[i].get(), budget, depth + 1)) return false;
      }
      return true;
    case yaml::Kind::Mapping: {
      Entries eb(b);
      Entries ea(a);
      if (ea.List().size() != eb.List().size()) return false;
      for (const auto& e : ea.List()) {
        const Entries::Entry* other = eb.Find(e.Key);
        if (other == nullptr || !Equal(e.Value, other->Value, budget, depth + 1)) return false;
      }
      return true;
    }
    default: return true;
  }
}

bool Equal(NodeP a, NodeP b) {
  std::size_t budget = std::size_t{1} << 22;
  return Equal(a, b, budget);
}

// A compact, flow-style text of a value, cut past a few kilobytes.
void Render(NodeP n, std::string& out, int depth) {
  constexpr std::size_t kMax = 4096;
  n = Deref(n);
  if (out.size() > kMax) return;
  if (n == nullptr) return;
  if (depth > 64) {
    out += "…";
    return;
  }
  switch (n->Kind) {
    case yaml::Kind::Scalar: out += n->Value; break;
    case yaml::Kind::Sequence:
      out += '[';
      for (std::size_t i = 0; i < n->Content.size() && out.size() <= kMax; ++i) {
        if (i > 0) out += ", ";
        Render(n->Content[i].get(), out, depth + 1);
      }
      out += ']';
      break;
    case yaml::Kind::Mapping:
      out += '{';
      for (std::size_t i = 0; i + 1 < n->Content.size() && out.size() <= kMax; i += 2) {
        if (i > 0) out += ", ";
        Render(n->Content[i].get(), out, depth + 1);
        out += ": ";
        Render(n->Content[i + 1].get(), out, depth + 1);
      }
      out += '}';
      break;
    default: break;
  }
  if (depth == 0 && out.size() > kMax) {
    out.resize(kMax);
    out += "…";
  }
}

std::string Text(NodeP n) {
  std::string out;
  Render(n, out, 0);
  return out;
}

// One document the references of a side lead into: the entry document, a file or a URL.
struct Source {
  yaml::NodePtr Root;
  bool Remote = false;
  std::string Base;  // the folder (files) or the URL (remote) relative references resolve against
};

struct Located {
  const Source* Src = nullptr;
  NodeP Node = nullptr;
  bool Followed = false;  // reached through a `$ref` or an alias
};

// Follows `$ref`s of one side under its document configuration.
class Resolver {
 public:
  explicit Resolver(const ParsedDocument& doc) : cfg_(doc.Config) {
    entry_.Root = doc.Root;
    if (!cfg_.BaseURL.empty()) {
      entry_.Remote = true;
      entry_.Base = cfg_.BaseURL;
      if (!entry_.Base.ends_with('/')) entry_.Base += '/';
    } else {
      std::error_code ec;
      stdfs::path base = cfg_.BasePath.empty() ? stdfs::path(".") : stdfs::path(cfg_.BasePath);
      stdfs::path abs = stdfs::absolute(base, ec);
      entry_.Base = (ec ? base : abs).lexically_normal().string();
      folder_ = entry_.Base;
    }
  }

  const Source* Entry() const { return &entry_; }
  support::slog::Logger* Logger() const { return cfg_.Logger.get(); }

  Located Resolve(Located at) {
    const NodeP start = at.Node;
    at.Node = Deref(at.Node);
    if (at.Node != start) at.Followed = true;
    std::vector<NodeP> chain;
    for (int hop = 0; hop < 64; ++hop) {
      NodeP ref = Get(at.Node, "$ref");
      ref = Deref(ref);
      if (!IsScalar(ref)) return at;
      if (std::find(chain.begin(), chain.end(), at.Node) != chain.end()) {
        Report(ref->Value, "circular reference");
        return at;
      }
      chain.push_back(at.Node);
      auto next = Follow(at.Src, ref->Value);
      if (!next) {
        Report(ref->Value, next.error().Message());
        return at;
      }
      if (Deref(next->Node) == nullptr) return at;
      at = Located{next->Src, Deref(next->Node), true};
    }
    return at;
  }

 private:
  void Report(const std::string& ref, const std::string& why) {
    if (!reported_.insert(ref).second || !cfg_.Logger) return;
    cfg_.Logger->Error(support::Context{}, "unable to resolve reference",
                       {{"reference", ref}, {"error", why}});
  }

  support::Result<Located> Follow(const Source* src, std::string_view ref) {
    const auto hash = ref.find('#');
    const std::string_view docPart = ref.substr(0, hash);
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : ref.substr(hash + 1);
    const Source* target = src;
    if (!docPart.empty()) {
      auto opened = Open(src, docPart);
      if (!opened) return std::unexpected(opened.error());
      target = *opened;
    }
    NodeP node = Deref(target->Root.get());
    if (fragment.empty()) return Located{target, node, true};
    if (fragment.front() != '/') return std::unexpected(support::New("only JSON pointer fragments are followed"));
    auto decoded = support::url::PathUnescape(fragment);
    if (!decoded) return std::unexpected(decoded.error());
    std::string_view rest = *decoded;
    while (!rest.empty()) {
      rest.remove_prefix(1);
      const auto slash = rest.find('/');
      std::string token(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
      for (std::size_t p = token.find("~1"); p != std::string::npos; p = token.find("~1", p + 1)) token.replace(p, 2, "/");
      for (std::size_t p = token.find("~0"); p != std::string::npos; p = token.find("~0", p + 1)) token.replace(p, 2, "~");
      if (IsMapping(node)) {
        node = Deref(Get(node, token));
      } else if (node != nullptr && node->Kind == yaml::Kind::Sequence) {
        std::size_t index = 0;
        bool ok = !token.empty() && token.size() < 10;
        for (char c : token) ok = ok && c >= '0' && c <= '9';
        if (ok) index = std::stoul(token);
        node = ok && index < node->Content.size() ? Deref(node->Content[index].get()) : nullptr;
      } else {
        node = nullptr;
      }
      if (node == nullptr) return std::unexpected(support::Errorf("nothing found at %s", std::string(ref)));
    }
    return Located{target, node, true};
  }

  support::Result<const Source*> Open(const Source* from, std::string_view docPart) {
    auto parsed = support::url::Parse(docPart);
    const bool absoluteURL = parsed && (parsed->Scheme == "http" || parsed->Scheme == "https");
    if (absoluteURL || from->Remote) {
      std::string url;
      if (absoluteURL) {
        url = parsed->String();
      } else {
        auto base = support::url::Parse(from->Base);
        if (!base || !parsed) return std::unexpected(support::Errorf("cannot resolve %s against %s", std::string(docPart), from->Base));
        url = base->ResolveReference(*parsed).String();
      }
      if (!cfg_.AllowRemoteReferences) {
        return std::unexpected(support::Errorf("remote references are not allowed: %s", url));
      }
      return Cached(url, [&]() -> support::Result<std::string> {
        ::openapi::system::HTTPClient client({.Timeout = std::chrono::seconds(30)});
        ::openapi::system::Request request;
        request.URL = url;
        request.Addresses = ::openapi::system::AddressPolicy{};
        auto res = client.Do(request);
        if (!res) return std::unexpected(res.error());
        if (res->StatusCode < 200 || res->StatusCode > 299) {
          return std::unexpected(support::Errorf("fetching %s: status %d", url, res->StatusCode));
        }
        return std::move(res->Body);
      }, true);
    }
    if (!cfg_.AllowFileReferences) {
      return std::unexpected(support::Errorf("file references are not allowed: %s", std::string(docPart)));
    }
    std::string rel(docPart);
    if (parsed && parsed->Scheme.empty()) {
      auto unescaped = support::url::PathUnescape(parsed->Path);
      if (unescaped) rel = *unescaped;
    }
    const stdfs::path path = (stdfs::path(from->Base) / rel).lexically_normal();
    const stdfs::path inside = path.lexically_relative(folder_);
    if (folder_.empty() || inside.empty() || *inside.begin() == "..") {
      return std::unexpected(support::Errorf("%s lies outside %s", path.string(), folder_));
    }
    return Cached(path.string(), [&]() -> support::Result<std::string> {
      ::openapi::system::FileSystem fs;
      auto file = fs.OpenWithin(folder_, path.string());
      if (!file) return std::unexpected(file.error());
      return ::openapi::system::ReadAllLimited(**file, ::openapi::system::kDefaultMaxDocumentBytes);
    }, false);
  }

  support::Result<const Source*> Cached(const std::string& key, const std::function<support::Result<std::string>()>& read,
                                        bool remote) {
    if (auto it = files_.find(key); it != files_.end()) {
      if (!it->second) return std::unexpected(support::Errorf("%s could not be read before", key));
      return it->second.get();
    }
    auto& slot = files_[key];
    auto bytes = read();
    if (!bytes) return std::unexpected(bytes.error());
    auto root = yaml::Parse(*bytes);
    if (!root) return std::unexpected(root.error());
    slot = std::make_unique<Source>();
    slot->Root = std::move(*root);
    slot->Remote = remote;
    slot->Base = remote ? key : stdfs::path(key).parent_path().string();
    return slot.get();
  }

  DocumentConfiguration cfg_;
  Source entry_;
  std::string folder_;
  std::unordered_map<std::string, std::unique_ptr<Source>> files_;
  std::unordered_set<std::string> reported_;
};

// How a child key of an object is compared.
struct ChildSpec {
  std::string_view Key;      // "*": every key that is neither named here nor an extension
  std::string_view Field;    // the record's field (model.h)
  Direction Dir;             // Any: the direction of the walk goes on
  std::string_view Subject;  // of an entry or object added or removed; empty: the key
};

using D = Direction;
using K = RecordKind;

constexpr ChildSpec kDocumentSpec[] = {
    {"info", "InfoChanges", D::Any, ""},
    {"paths", "PathsChanges", D::Any, ""},
    {"tags", "TagChanges", D::Any, "tag"},
    {"externalDocs", "ExternalDocChanges", D::Any, ""},
    {"webhooks", "WebhookChanges", D::Any, "webhook"},
    {"servers", "ServerChanges", D::Any, "server"},
    {"security", "SecurityRequirementChanges", D::Any, "security"},
    {"components", "ComponentsChanges", D::Any, ""},
};
constexpr ChildSpec kInfoSpec[] = {{"contact", "ContactChanges", D::Any, ""}, {"license", "LicenseChanges", D::Any, ""}};
constexpr ChildSpec kPathsSpec[] = {{"*", "PathItemsChanges", D::Any, "path"}};
constexpr ChildSpec kPathItemSpec[] = {
    {"get", "GetChanges", D::Any, "operation"},         {"put", "PutChanges", D::Any, "operation"},
    {"post", "PostChanges", D::Any, "operation"},       {"delete", "DeleteChanges", D::Any, "operation"},
    {"options", "OptionsChanges", D::Any, "operation"}, {"head", "HeadChanges", D::Any, "operation"},
    {"patch", "PatchChanges", D::Any, "operation"},     {"trace", "TraceChanges", D::Any, "operation"},
    {"servers", "ServerChanges", D::Any, "server"},     {"parameters", "ParameterChanges", D::Request, "parameter"},
};
constexpr ChildSpec kOperationSpec[] = {
    {"externalDocs", "ExternalDocChanges", D::Any, ""},
    {"parameters", "ParameterChanges", D::Request, "parameter"},
    {"responses", "ResponsesChanges", D::Response, ""},
    {"security", "SecurityRequirementChanges", D::Any, "security"},
    {"requestBody", "RequestBodyChanges", D::Request, "requestBody"},
    {"servers", "ServerChanges", D::Any, "server"},
    {"callbacks", "CallbackChanges", D::Any, "callback"},
};
constexpr ChildSpec kParameterSpec[] = {
    {"schema", "SchemaChanges", D::Any, ""},
    {"examples", "ExamplesChanges", D::Any, "example"},
    {"content", "ContentChanges", D::Any, "mediaType"},
};
constexpr ChildSpec kRequestBodySpec[] = {{"content", "ContentChanges", D::Any, "mediaType"}};
constexpr ChildSpec kResponsesSpec[] = {
    {"default", "DefaultChanges", D::Any, "response"},
    {"*", "ResponseChanges", D::Any, "response"},
};
constexpr ChildSpec kResponseSpec[] = {
    {"headers", "HeadersChanges", D::Any, "header"},
    {"content", "ContentChanges", D::Any, "mediaType"},
    {"links", "LinkChanges", D::Any, "link"},
};
constexpr ChildSpec kMediaTypeSpec[] = {
    {"schema", "SchemaChanges", D::Any, ""},
    {"examples", "ExampleChanges", D::Any, "example"},
    {"encoding", "EncodingChanges", D::Any, "encoding"},
};
constexpr ChildSpec kEncodingSpec[] = {{"headers", "HeaderChanges", D::Any, "header"}};
constexpr ChildSpec kHeaderSpec[] = {
    {"schema", "SchemaChanges", D::Any, ""},
    {"examples", "ExamplesChanges", D::Any, "example"},
    {"content", "ContentChanges", D::Any, "mediaType"},
};
constexpr ChildSpec kSchemaSpec[] = {
    {"discriminator", "DiscriminatorChanges", D::Any, ""},
    {"allOf", "AllOfChanges", D::Any, ""},
    {"anyOf", "AnyOfChanges", D::Any, ""},
    {"oneOf", "OneOfChanges", D::Any, ""},
    {"not", "NotChanges", D::Any, ""},
    {"items", "ItemsChanges", D::Any, ""},
    {"properties", "SchemaPropertyChanges", D::Any, "property"},
    {"externalDocs", "ExternalDocChanges", D::Any, ""},
    {"xml", "XMLChanges", D::Any, ""},
    {"additionalProperties", "AdditionalPropertiesChanges", D::Any, ""},
    {"if", "IfChanges", D::Any, ""},
    {"else", "ElseChanges", D::Any, ""},
    {"then", "ThenChanges", D::Any, ""},
    {"propertyNames", "PropertyNamesChanges", D::Any, ""},
    {"contains", "ContainsChanges", D::Any, ""},
    {"unevaluatedItems", "UnevaluatedItemsChanges", D::Any, ""},
    {"unevaluatedProperties", "UnevaluatedPropertiesChanges", D::Any, ""},
    {"dependentSchemas", "DependentSchemasChanges", D::Any, "dependentSchema"},
    {"patternProperties", "PatternPropertiesChanges", D::Any, "patternProperty"},
};
constexpr ChildSpec kDiscriminatorSpec[] = {{"mapping", "MappingChanges", D::Any, "mapping"}};
constexpr ChildSpec kComponentsSpec[] = {
    {"schemas", "SchemaChanges", D::Neutral, "component"},
    {"securitySchemes", "SecuritySchemeChanges", D::Any, "securityScheme"},
};
constexpr ChildSpec kSecuritySchemeSpec[] = {{"flows", "OAuthFlowChanges", D::Any, ""}};
constexpr ChildSpec kOAuthFlowsSpec[] = {
    {"implicit", "ImplicitChanges", D::Any, ""},
    {"password", "PasswordChanges", D::Any, ""},
    {"clientCredentials", "ClientCredentialsChanges", D::Any, ""},
    {"authorizationCode", "AuthorizationCodeChanges", D::Any, ""},
};
constexpr ChildSpec kServerSpec[] = {{"variables", "ServerVariableChanges", D::Any, "variable"}};
constexpr ChildSpec kTagSpec[] = {{"externalDocs", "ExternalDocs", D::Any, ""}};
constexpr ChildSpec kCallbackSpec[] = {{"*", "ExpressionChanges", D::Any, "expression"}};
constexpr ChildSpec kLinkSpec[] = {{"server", "ServerChanges", D::Any, ""}};

std::span<const ChildSpec> SpecOf(RecordKind kind) {
  switch (kind) {
    case K::Document: return kDocumentSpec;
    case K::Info: return kInfoSpec;
    case K::Paths: return kPathsSpec;
    case K::PathItem: return kPathItemSpec;
    case K::Operation: return kOperationSpec;
    case K::Parameter: return kParameterSpec;
    case K::RequestBody: return kRequestBodySpec;
    case K::Responses: return kResponsesSpec;
    case K::Response: return kResponseSpec;
    case K::MediaType: return kMediaTypeSpec;
    case K::Encoding: return kEncodingSpec;
    case K::Header: return kHeaderSpec;
    case K::Schema: return kSchemaSpec;
    case K::Discriminator: return kDiscriminatorSpec;
    case K::Components: return kComponentsSpec;
    case K::SecurityScheme: return kSecuritySchemeSpec;
    case K::OAuthFlows: return kOAuthFlowsSpec;
    case K::Server: return kServerSpec;
    case K::Tag: return kTagSpec;
    case K::Callback: return kCallbackSpec;
    case K::Link: return kLinkSpec;
    default: return {};
  }
}

const FieldInfo* FieldNamed(RecordKind kind, std::string_view name) {
  for (const FieldInfo& f : FieldsOf(kind)) {
    if (f.Name == name) return &f;
  }
  return nullptr;
}

bool HasExtensionField(RecordKind kind) { return FieldNamed(kind, "ExtensionChanges") != nullptr; }

void SetOriginal(ChangeContext& c, NodeP n) {
  if (n == nullptr || n->Line <= 0) return;
  c.OriginalLine = n->Line;
  c.OriginalColumn = n->Column;
}
void SetNew(ChangeContext& c, NodeP n) {
  if (n == nullptr || n->Line <= 0) return;
  c.NewLine = n->Line;
  c.NewColumn = n->Column;
}

struct PairKey {
  RecordKind Kind;
  NodeP A;
  NodeP B;
  Direction Dir;
  friend bool operator==(const PairKey&, const PairKey&) = default;
};
struct PairHash {
  std::size_t operator()(const PairKey& k) const noexcept {
    std::size_t h = std::hash<const void*>{}(k.A);
    h ^= std::hash<const void*>{}(k.B) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(k.Kind) * 31 + static_cast<std::size_t>(k.Dir);
    return h;
  }
};

bool TruthyRequired(NodeP n) {
  n = Deref(n);
  return IsScalar(n) && n->Value == "true";
}

// The names of a list of texts (a schema's `required`, an operation's `tags`).
std::vector<std::pair<std::string, NodeP>> ListItems(NodeP seq) {
  std::vector<std::pair<std::string, NodeP>> out;
  seq = Deref(seq);
  if (seq == nullptr || seq->Kind != yaml::Kind::Sequence) return out;
  for (const auto& item : seq->Content) out.emplace_back(Text(item.get()), item.get());
  return out;
}

bool Contains(const std::vector<std::pair<std::string, NodeP>>& items, std::string_view name) {
  return std::any_of(items.begin(), items.end(), [&](const auto& p) { return p.first == name; });
}

class Comparer {
 public:
  Comparer(const ParsedDocument& a, const ParsedDocument& b) : left_(a), right_(b) {}

  RecordPtr Run() {
    Located a{left_.Entry(), left_.Entry()->Root.get(), false};
    Located b{right_.Entry(), right_.Entry()->Root.get(), false};
    return Object(K::Document, a, b, D::Neutral);
  }

 private:
  // The record of a matched pair, through the memo when a reference or alias was followed.
  RecordPtr Child(RecordKind kind, Located a, Located b, Direction dir) {
    // References can chain objects deeper than any document nests them; past this depth the
    // walk stops (and says so once) rather than run out of stack.
    if (depth_ >= kMaxDepth) {
      if (!deepReported_ && left_.Logger()) {
        left_.Logger()->Error(support::Context{}, "comparison stopped at the nesting limit",
                              {{"depth", std::int64_t{kMaxDepth}}});
      }
      deepReported_ = true;
      return nullptr;
    }
    ++depth_;
    RecordPtr rec = ChildAt(kind, a, b, dir);
    --depth_;
    return rec;
  }

  RecordPtr ChildAt(RecordKind kind, Located a, Located b, Direction dir) {
    a = left_.Resolve(a);
    b = right_.Resolve(b);
    // Schemas are always kept: a component's own schema is met again through the references
    // of its properties.
    if (!a.Followed && !b.Followed && kind != K::Schema) return Object(kind, a, b, dir);
    const PairKey key{kind, a.Node, b.Node, dir};
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;  // null while in progress
    memo_.emplace(key, nullptr);
    RecordPtr rec = Object(kind, a, b, dir);
    memo_[key] = rec;
    return rec;
  }

  void Add(ChangeRecord& rec, int type, std::string property, std::string original, std::string modified,
           bool breaking, NodeP origNode, NodeP newNode) {
    Change c;
    SetOriginal(c.Context, origNode);
    SetNew(c.Context, newNode);
    c.ChangeType = type;
    c.Property = std::move(property);
    c.Original = std::move(original);
    c.New = std::move(modified);
    c.Breaking = breaking;
    rec.PropertyChanges.Changes.push_back(std::move(c));
  }

  // An object added or removed under `rec` (an entry of a map or list, or a child object).
  void AddedObject(ChangeRecord& rec, std::string_view subject, const std::string& name, NodeP keyNode, Located value,
                   NodeP parentOld, Direction dir) {
    std::string s(subject.empty() ? name : subject);
    NodeP resolved = right_.Resolve(value).Node;
    if (s == "parameter" && (TruthyRequired(Get(resolved, "required")) || Text(Get(resolved, "in")) == "path")) {
      s = "required parameter";
    } else if (s == "requestBody" && TruthyRequired(Get(resolved, "required"))) {
      s = "required requestBody";
    }
    Add(rec, ObjectAdded, name, "", name, IsBreaking(s, ChangeEvent::Added, dir), parentOld,
        keyNode != nullptr ? keyNode : value.Node);
  }
  void RemovedObject(ChangeRecord& rec, std::string_view subject, const std::string& name, NodeP keyNode, NodeP value,
                     NodeP parentNew, Direction dir) {
    const std::string s(subject.empty() ? name : subject);
    Add(rec, ObjectRemoved, name, name, "", IsBreaking(s, ChangeEvent::Removed, dir),
        keyNode != nullptr ? keyNode : value, parentNew);
  }

  RecordPtr Object(RecordKind kind, Located a, Located b, Direction dir) {
    RecordPtr rec = NewRecord(kind);
    if (!IsMapping(a.Node) || !IsMapping(b.Node)) {
      if (!Equal(a.Node, b.Node)) {
        Add(*rec, Modified, "value", Text(a.Node), Text(b.Node), false, a.Node, b.Node);
      }
      return rec->PropertyChanges.Changes.empty() ? nullptr : rec;
    }
    const Entries ea(a.Node), eb(b.Node);
    const auto spec = SpecOf(kind);
    const ChildSpec* star = nullptr;
    for (const ChildSpec& s : spec) {
      if (s.Key == "*") star = &s;
    }
    auto childOf = [&](std::string_view key) -> const ChildSpec* {
      for (const ChildSpec& s : spec) {
        if (s.Key == key) return &s;
      }
      if (star != nullptr && !key.starts_with("x-")) return star;
      return nullptr;
    };
    const bool extField = HasExtensionField(kind);
    RecordPtr ext;
    auto extRecord = [&]() -> ChangeRecord& {
      if (!ext) ext = NewRecord(K::Extensions);
      return *ext;
    };

    // The children the kind's child table names, in the table's order (the record's order);
    // "*" entries form one map.
    for (const ChildSpec& s : spec) {
      const Direction childDir = s.Dir == D::Any ? dir : s.Dir;
      if (&s == star) {
        StarMap(*rec, s, ea, eb, a, b, childDir, [&](std::string_view key) { return childOf(key) == star; });
        continue;
      }
      const Entries::Entry* ka = ea.Find(s.Key);
      const Entries::Entry* kb = eb.Find(s.Key);
      if (ka == nullptr && kb == nullptr) continue;
      const FieldInfo* field = FieldNamed(kind, s.Field);
      if (field == nullptr) continue;
      // A missing list or map is an empty one: its entries are told one by one.
      const bool collection = field->Shape == FieldShape::List || field->Shape == FieldShape::Map;
      static const Entries::Entry kNone{"", nullptr, nullptr};
      if (collection && ka == nullptr) ka = &kNone;
      if (collection && kb == nullptr) kb = &kNone;
      if (ka == nullptr) {
        AddedObject(*rec, s.Subject.empty() ? s.Key : s.Subject, std::string(s.Key), kb->KeyNode,
                    {b.Src, kb->Value, b.Followed}, a.Node, childDir);
        continue;
      }
      if (kb == nullptr) {
        RemovedObject(*rec, s.Subject.empty() ? s.Key : s.Subject, std::string(s.Key), ka->KeyNode, ka->Value, b.Node,
                      childDir);
        continue;
      }
      Located ca{a.Src, ka->Value, a.Followed}, cb{b.Src, kb->Value, b.Followed};
      switch (field->Shape) {
        case FieldShape::One: {
          RecordPtr child = Child(field->Kind, ca, cb, childDir);
          if (child) rec->Field(s.Field).One = std::move(child);
          break;
        }
        case FieldShape::Map: {
          const Entries ma(Deref(ka->Value)), mb(Deref(kb->Value));
          MapEntries(*rec, s, field->Kind, ma, mb, ca, cb, childDir, [](std::string_view) { return true; },
                     kind == K::Schema && s.Key == "properties" ? Deref(Get(b.Node, "required")) : nullptr);
          break;
        }
        case FieldShape::List: ListEntries(*rec, s, field->Kind, ca, cb, childDir); break;
        case FieldShape::Plain: PlainMap(*rec, s, ka->Value, kb->Value); break;
      }
    }

    // Properties and extensions, in the order of the original, then those only in the new.
    auto property = [&](std::string_view key, const Entries::Entry* pa, const Entries::Entry* pb) {
      if (childOf(key) != nullptr) return;
      const bool isExt = key.starts_with("x-") && extField;
      ChangeRecord& target = isExt ? extRecord() : *rec;
      Property(target, kind, key, pa, pb, a.Node, b.Node, dir, isExt);
    };
    for (const auto& e : ea.List()) property(e.Key, &e, eb.Find(e.Key));
    for (const auto& e : eb.List()) {
      if (ea.Find(e.Key) == nullptr) property(e.Key, nullptr, &e);
    }
    if (ext && !ext->PropertyChanges.Changes.empty()) rec->Field("ExtensionChanges").One = ext;

    bool any = !rec->PropertyChanges.Changes.empty();
    for (const FieldValue& f : rec->Fields) {
      any = any || f.One || (f.List && !f.List->empty()) || (f.Map && !f.Map->empty()) || !f.Plain.empty();
    }
    return any ? rec : nullptr;
  }

  void Property(ChangeRecord& rec, RecordKind kind, std::string_view key, const Entries::Entry* pa,
                const Entries::Entry* pb, NodeP parentA, NodeP parentB, Direction dir, bool isExt) {
    const std::string name(key);
    const bool multi = (kind == K::Schema && (key == "enum" || key == "required")) ||
                       (kind == K::Operation && key == "tags") || (kind == K::ServerVariable && key == "enum");
    if (!isExt && multi) {
      ValueList(rec, kind, name, pa ? pa->Value : nullptr, pb ? pb->Value : nullptr, parentA, parentB, dir);
      return;
    }
    if (!isExt && kind == K::OAuthFlow && key == "scopes") {
      const Entries sa(Deref(pa ? pa->Value : nullptr)), sb(Deref(pb ? pb->Value : nullptr));
      for (const auto& e : sa.List()) {
        if (sb.Find(e.Key) == nullptr) Add(rec, PropertyRemoved, "scopes", std::string(e.Key), "", false, e.KeyNode, parentB);
      }
      for (const auto& e : sb.List()) {
        if (sa.Find(e.Key) == nullptr) Add(rec, PropertyAdded, "scopes", "", std::string(e.Key), false, parentA, e.KeyNode);
      }
      return;
    }
    // The other sections of the components (responses, parameters, ...) are compared where
    // they are used; here each entry is told once, by its section and name.
    if (!isExt && kind == K::Components &&
        (pa == nullptr || IsMapping(Deref(pa->Value))) && (pb == nullptr || IsMapping(Deref(pb->Value)))) {
      const Entries sa(Deref(pa ? pa->Value : nullptr)), sb(Deref(pb ? pb->Value : nullptr));
      for (const auto& e : sa.List()) {
        const Entries::Entry* other = sb.Find(e.Key);
        const std::string prop = name + "/" + std::string(e.Key);
        if (other == nullptr) {
          Add(rec, ObjectRemoved, prop, std::string(e.Key), "", false, e.KeyNode, pb ? Deref(pb->Value) : parentB);
        } else if (!Equal(e.Value, other->Value)) {
          Add(rec, Modified, prop, "", "", false, e.Value, other->Value);
        }
      }
      for (const auto& e : sb.List()) {
        if (sa.Find(e.Key) == nullptr) {
          Add(rec, ObjectAdded, name + "/" + std::string(e.Key), "", std::string(e.Key), false,
              pa ? Deref(pa->Value) : parentA, e.KeyNode);
        }
      }
      return;
    }
    if (!isExt && key == "required" && (kind == K::Parameter || kind == K::Header || kind == K::RequestBody)) {
      const bool was = pa != nullptr && TruthyRequired(pa->Value);
      const bool now = pb != nullptr && TruthyRequired(pb->Value);
      if (was == now) return;
      const int type = pa == nullptr ? PropertyAdded : pb == nullptr ? PropertyRemoved : Modified;
      Add(rec, type, name, was ? "true" : "false", now ? "true" : "false",
          IsBreaking("required", now ? ChangeEvent::MadeRequired : ChangeEvent::MadeOptional, dir),
          pa ? pa->Value : parentA, pb ? pb->Value : parentB);
      return;
    }
    const std::string_view subject = isExt ? std::string_view("extension") : key;
    if (pa != nullptr && pb != nullptr) {
      if (Equal(pa->Value, pb->Value)) return;
      Add(rec, Modified, name, Text(pa->Value), Text(pb->Value), IsBreaking(subject, ChangeEvent::Modified, dir),
          pa->Value, pb->Value);
    } else if (pb != nullptr) {
      Add(rec, PropertyAdded, name, "", Text(pb->Value), IsBreaking(subject, ChangeEvent::Added, dir), parentA,
          pb->KeyNode);
    } else if (pa != nullptr) {
      Add(rec, PropertyRemoved, name, Text(pa->Value), "", IsBreaking(subject, ChangeEvent::Removed, dir),
          pa->KeyNode, parentB);
    }
  }

  // Values of a list compared as a set: enum values, required property names, tags.
  void ValueList(ChangeRecord& rec, RecordKind kind, const std::string& name, NodeP la, NodeP lb, NodeP parentA,
                 NodeP parentB, Direction dir) {
    const auto va = ListItems(la), vb = ListItems(lb);
    std::unordered_set<std::string_view> inA, inB;
    for (const auto& item : va) inA.insert(item.first);
    for (const auto& item : vb) inB.insert(item.first);
    const bool requiredList = kind == K::Schema && name == "required";
    // A property added or removed together with its required mark is told once, as the
    // property's change.
    const Entries propsA(Deref(Get(parentA, "properties"))), propsB(Deref(Get(parentB, "properties")));
    for (const auto& [value, node] : va) {
      if (inB.contains(value)) continue;
      if (requiredList && propsA.Find(value) != nullptr && propsB.Find(value) == nullptr) continue;
      const bool breaking = requiredList ? IsBreaking("required", ChangeEvent::MadeOptional, dir)
                                         : IsBreaking(name, ChangeEvent::Removed, dir);
      Add(rec, PropertyRemoved, name, value, "", breaking, node, lb != nullptr ? Deref(lb) : parentB);
    }
    for (const auto& [value, node] : vb) {
      if (inA.contains(value)) continue;
      if (requiredList && propsB.Find(value) != nullptr && propsA.Find(value) == nullptr) continue;
      const bool breaking = requiredList ? IsBreaking("required", ChangeEvent::MadeRequired, dir)
                                         : IsBreaking(name, ChangeEvent::Added, dir);
      Add(rec, PropertyAdded, name, "", value, breaking, la != nullptr ? Deref(la) : parentA, node);
    }
  }

  template <class Pred>
  void StarMap(ChangeRecord& rec, const ChildSpec& s, const Entries& ea, const Entries& eb, Located a, Located b,
               Direction dir, Pred inMap) {
    const FieldInfo* field = FieldNamed(rec.Kind, s.Field);
    if (field == nullptr) return;
    MapEntries(rec, s, field->Kind, ea, eb, a, b, dir, inMap, nullptr);
  }

  template <class Pred>
  void MapEntries(ChangeRecord& rec, const ChildSpec& s, RecordKind childKind, const Entries& ma, const Entries& mb,
                  Located a, Located b, Direction dir, Pred inMap, NodeP requiredB) {
    RecordMap out;
    for (const auto& e : ma.List()) {
      if (!inMap(e.Key)) continue;
      const Entries::Entry* other = mb.Find(e.Key);
      if (other == nullptr) {
        RemovedObject(rec, s.Subject, std::string(e.Key), e.KeyNode, e.Value, b.Node, dir);
        continue;
      }
      RecordPtr child = Child(childKind, {a.Src, e.Value, a.Followed}, {b.Src, other->Value, b.Followed}, dir);
      if (child) out.emplace_back(std::string(e.Key), std::move(child));
    }
    const auto required = ListItems(requiredB);
    for (const auto& e : mb.List()) {
      if (!inMap(e.Key) || ma.Find(e.Key) != nullptr) continue;
      std::string_view subject = s.Subject;
      if (subject == "property" && Contains(required, e.Key)) subject = "required property";
      AddedObject(rec, subject, std::string(e.Key), e.KeyNode, {b.Src, e.Value, b.Followed}, a.Node, dir);
    }
    if (!out.empty()) {
      RecordMap& map = rec.Map(s.Field);
      for (auto& entry : out) map.push_back(std::move(entry));
    }
  }

  // The identity an entry of a list is matched by; empty: by position.
  std::string Identity(RecordKind kind, Resolver& side, Located item, bool withLocation) {
    NodeP n = side.Resolve(item).Node;
    switch (kind) {
      case K::Tag: return Text(Get(n, "name"));
      case K::Server: return Text(Get(n, "url"));
      case K::Parameter: {
        std::string id = Text(Get(n, "name"));
        if (withLocation) id += " in " + Text(Get(n, "in"));
        return id;
      }
      case K::SecurityRequirement: {
        std::vector<std::string> names;
        const Entries entries(n);
        for (const auto& e : entries.List()) names.emplace_back(e.Key);
        std::sort(names.begin(), names.end());
        std::string id;
        for (const auto& name : names) id += (id.empty() ? "" : ", ") + name;
        return id.empty() ? std::string("{}") : id;
      }
      default: return {};
    }
  }

  void ListEntries(ChangeRecord& rec, const ChildSpec& s, RecordKind childKind, Located la, Located lb, Direction dir) {
    NodeP sa = Deref(la.Node), sb = Deref(lb.Node);
    static const yaml::Node kEmpty = [] {
      yaml::Node n;
      n.Kind = yaml::Kind::Sequence;
      return n;
    }();
    if (sa == nullptr) sa = &kEmpty;
    if (sb == nullptr) sb = &kEmpty;
    const bool seqA = sa->Kind == yaml::Kind::Sequence;
    const bool seqB = sb->Kind == yaml::Kind::Sequence;
    if (!seqA || !seqB) {
      if (!Equal(sa, sb)) Add(rec, Modified, std::string(s.Key), Text(sa), Text(sb), false, sa, sb);
      return;
    }
    const std::size_t na = sa->Content.size(), nb = sb->Content.size();
    std::vector<RecordPtr> out;
    auto pair = [&](std::size_t i, std::size_t j) {
      RecordPtr child = Child(childKind, {la.Src, sa->Content[i].get(), la.Followed},
                              {lb.Src, sb->Content[j].get(), lb.Followed}, dir);
      if (child) out.push_back(std::move(child));
    };
    std::vector<bool> usedA(na, false), usedB(nb, false);
    const bool byIdentity = childKind == K::Tag || childKind == K::Server || childKind == K::Parameter ||
                            childKind == K::SecurityRequirement;
    if (byIdentity) {
      // Parameters are matched by name and location first, then what is left by name alone.
      for (int pass = 0; pass < (childKind == K::Parameter ? 2 : 1); ++pass) {
        const bool withLocation = childKind == K::Parameter && pass == 0;
        // Entries that share an identity are paired in their order.
        std::unordered_map<std::string, std::vector<std::size_t>> ids;
        for (std::size_t j = nb; j-- > 0;) {
          if (!usedB[j]) ids[Identity(childKind, right_, {lb.Src, sb->Content[j].get(), lb.Followed}, withLocation)].push_back(j);
        }
        for (std::size_t i = 0; i < na; ++i) {
          if (usedA[i]) continue;
          auto it = ids.find(Identity(childKind, left_, {la.Src, sa->Content[i].get(), la.Followed}, withLocation));
          if (it == ids.end() || it->second.empty()) continue;
          const std::size_t j = it->second.back();
          it->second.pop_back();
          usedA[i] = usedB[j] = true;
          pair(i, j);
        }
      }
    } else {
      for (std::size_t i = 0; i < std::min(na, nb); ++i) {
        usedA[i] = usedB[i] = true;
        pair(i, i);
      }
    }
    const std::string_view subject = s.Subject.empty() ? s.Key : s.Subject;
    for (std::size_t i = 0; i < na; ++i) {
      if (usedA[i]) continue;
      std::string id = Identity(childKind, left_, {la.Src, sa->Content[i].get(), la.Followed}, false);
      RemovedObject(rec, subject, id.empty() ? std::string(s.Key) : id, nullptr, sa->Content[i].get(), sb, dir);
    }
    for (std::size_t j = 0; j < nb; ++j) {
      if (usedB[j]) continue;
      std::string id = Identity(childKind, right_, {lb.Src, sb->Content[j].get(), lb.Followed}, false);
      AddedObject(rec, subject, id.empty() ? std::string(s.Key) : id, nullptr,
                  {lb.Src, sb->Content[j].get(), lb.Followed}, sa, dir);
    }
    if (!out.empty()) {
      auto& list = rec.List(s.Field);
      for (auto& r : out) list.push_back(std::move(r));
    }
  }

  // A map of plain texts (a discriminator's mapping): its changes are the field's own.
  void PlainMap(ChangeRecord& rec, const ChildSpec& s, NodeP ma, NodeP mb) {
    const Entries ea(Deref(ma)), eb(Deref(mb));
    std::vector<Change>& out = rec.Field(s.Field).Plain;
    auto add = [&](int type, const std::string& prop, std::string o, std::string n, NodeP on, NodeP nn) {
      Change c;
      SetOriginal(c.Context, on);
      SetNew(c.Context, nn);
      c.ChangeType = type;
      c.Property = prop;
      c.Original = std::move(o);
      c.New = std::move(n);
      out.push_back(std::move(c));
    };
    for (const auto& e : ea.List()) {
      const Entries::Entry* other = eb.Find(e.Key);
      if (other == nullptr) {
        add(PropertyRemoved, std::string(e.Key), Text(e.Value), "", e.KeyNode, Deref(mb));
      } else if (!Equal(e.Value, other->Value)) {
        add(Modified, std::string(e.Key), Text(e.Value), Text(other->Value), e.Value, other->Value);
      }
    }
    for (const auto& e : eb.List()) {
      if (ea.Find(e.Key) == nullptr) add(PropertyAdded, std::string(e.Key), "", Text(e.Value), Deref(ma), e.KeyNode);
    }
  }

  static constexpr int kMaxDepth = 300;
  Resolver left_;
  Resolver right_;
  std::unordered_map<PairKey, RecordPtr, PairHash> memo_;
  int depth_ = 0;
  bool deepReported_ = false;
};

}  // namespace

Comparison CompareDocuments(const ParsedDocument& original, const ParsedDocument& modified) {
  Comparison out;
  if (!original.Root || !modified.Root) {
    out.Errors.push_back(support::New("a document to compare is empty"));
    return out;
  }
  Comparer comparer(original, modified);
  out.Changes = comparer.Run();
  return out;
}

}  // namespace core::changes
