// Validation of schema objects against the OpenAPI meta-schemas, and the structural checks of
// the discriminator, XML and external-documentation objects.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/json/json.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/validation/validation.h"
#include "openapi/yml/nodes.h"
#include "support/embed.h"
#include "support/jsonschema/jsonschema.h"
#include "support/url/url.h"
#include "support/yaml/yaml.h"

namespace openapi::jsonschema::oas3 {

// The meta-schema files embedded by the build (cmake/embed.cmake).
std::span<const support::EmbeddedFile> OASMetaSchemaFiles();

namespace {

namespace js = support::jsonschema;
namespace v = openapi::validation;
using support::Error;
using support::Errorf;

std::string_view EmbeddedFile(std::string_view name) {
  for (const support::EmbeddedFile& f : OASMetaSchemaFiles())
    if (f.Name == name) return f.Data;
  return {};
}

struct Resource {
  std::string_view uri;
  std::string_view file;
};

// The resources of each dialect, in the order they are added; "schema.json" is compiled.
const std::map<std::string_view, std::vector<Resource>>& DialectResources() {
  static const auto* table = new std::map<std::string_view, std::vector<Resource>>{
      {kDialect30, {{"schema.json", "3.0/schema.json"}}},
      {kDialect31, {{kDialect31, "3.1/meta.json"}, {"schema.json", "3.1/dialect.json"}}},
      {kDialect32, {{kDialect32, "3.2/meta.json"}, {"schema.json", "3.2/dialect.json"}}},
  };
  return *table;
}

// The compiled validator of each dialect, made once under one lock. A built-in document that
// fails to compile is reported to every caller instead of stopping the process. The entries are
// never removed, so the result stays valid for the life of the process.
const support::Result<js::Schema>& initValidation(std::string_view dialect) {
  static std::mutex mu;
  static auto* compiled = new std::map<std::string_view, support::Result<js::Schema>>();
  std::lock_guard lock(mu);
  if (auto it = compiled->find(dialect); it != compiled->end()) return it->second;
  auto build = [&]() -> support::Result<js::Schema> {
    auto it = DialectResources().find(dialect);
    if (it == DialectResources().end()) return std::unexpected(support::New("unsupported schema"));
    js::Compiler compiler;
    for (const Resource& r : it->second) {
      if (Error err = compiler.AddResource(r.uri, EmbeddedFile(r.file))) return std::unexpected(err);
    }
    return compiler.Compile("schema.json");
  };
  auto [it, inserted] = compiled->emplace(dialect, build());
  return it->second;
}

std::string_view ChooseDialect(const Schema& s, const ParentDocumentVersion* version) {
  if (s.SchemaKeyword && (*s.SchemaKeyword == kDialect31 || *s.SchemaKeyword == kDialect30))
    return *s.SchemaKeyword == kDialect31 ? kDialect31 : kDialect30;
  if (version && version->OpenAPI && version->OpenAPI->size() >= 3) {
    const std::string_view v = *version->OpenAPI;
    if (v.starts_with("3.2")) return kDialect32;
    if (v.starts_with("3.1")) return kDialect31;
    if (v.starts_with("3.0")) return kDialect30;
  }
  return kDialect31;
}

// The value of `key` in `mapping` as the model reads it: the mapping's own entry, else the one
// its merge keys bring in (the first source that has the key wins).
support::yaml::NodePtr ValueAt(const support::Context& ctx, const support::yaml::NodePtr& mapping, std::string_view key) {
  if (yml::MapElement own = yml::GetMapElementNodes(ctx, mapping, key); own.Found) return own.ValueNode;
  std::vector<support::yaml::NodePtr> storage;
  const auto pairs = yml::resolveMergeKeys(mapping->Content, storage);
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const support::yaml::NodePtr k = yml::ResolveAlias(pairs[i]);
    if (k && k->Value == key) return pairs[i + 1];
  }
  return nullptr;
}

// The YAML node at the instance location, aliases and merge keys followed; null when the path
// leaves the tree.
support::yaml::NodePtr NodeAt(const support::Context& ctx, support::yaml::NodePtr node,
                              const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    node = yml::ResolveAlias(node);
    if (!node) return nullptr;
    if (node->Kind == support::yaml::Kind::Mapping) {
      node = ValueAt(ctx, node, part);
    } else if (node->Kind == support::yaml::Kind::Sequence) {
      std::size_t i = 0;
      try {
        i = std::stoul(part);
      } catch (...) {
        return nullptr;
      }
      if (i >= node->Content.size()) return nullptr;
      node = node->Content[i];
    } else {
      return nullptr;
    }
  }
  return node;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep, bool quote) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += quote ? "`" + parts[i] + "`" : parts[i];
  }
  return out;
}

void getRootCauses(const support::Context& ctx, const js::ValidationError& tree, const support::yaml::NodePtr& root,
                   std::vector<Error>& out) {
  for (const js::ValidationError& child : tree.Causes) {
    if (!child.Causes.empty()) {
      getRootCauses(ctx, child, root, out);
      continue;
    }
    const std::vector<std::string>& location =
        child.InstanceLocation.empty() ? child.ErrorKind.KeywordPath : child.InstanceLocation;
    support::yaml::NodePtr node = NodeAt(ctx, root, location);
    // An error at the schema itself whose keyword is not written there is the root's.
    if (!node && child.InstanceLocation.empty()) node = root;
    if (!node) {
      out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationInvalidTarget,
                                    Errorf("failed to locate %s", jsonpointer::PartsToJSONPointer(location)), root));
      continue;
    }
    const std::string path = "schema." + Join(child.InstanceLocation, ".", false);
    const js::ErrorKind& kind = child.ErrorKind;
    if (kind.Kind == js::Kind::Type) {
      const std::string want =
          kind.Want.size() == 1 ? "`" + kind.Want[0] + "`" : "one of [" + Join(kind.Want, ", ", true) + "]";
      out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationTypeMismatch,
                                    v::NewTypeMismatchError(path, "expected %s, got `%s`", want, kind.Got), node));
    } else if (kind.Kind == js::Kind::Required) {
      std::string message = kind.Message;
      for (char& c : message)
        if (c == '\'') c = '`';
      out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationRequiredField,
                                    Errorf("`%s` %s", path, message), node));
    } else {
      out.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationInvalidSchema,
                                    Errorf("%s %s", path, kind.Message), node));
    }
  }
}

// The JSON value of a YAML tree built directly, for the common shapes: mappings, sequences and
// scalars of the core tags, as the JSON writer renders them. False for anything the writer
// treats specially (aliases, merge keys, numbers it rewrites, deep nesting): those take the
// text path.
bool ValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {  // the common case: a run of ASCII
      ++i;
      continue;
    }
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    if (len == 2 && c < 0xC2) return false;
    if (len == 3) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;
    }
    if (len == 4) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90)) return false;
    }
    i += len;
  }
  return true;
}

// `text` equals the lower-case `word` once its ASCII capitals are lowered.
bool EqualsLower(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

// A JSON number (RFC 8259 grammar) read as the JSON reader would: integers without fraction or
// exponent as unsigned (or signed when negative) when they fit, anything else as a double.
// False for text that is no JSON number, and for a double out of range, which the reader
// handles.
bool NumberJSON(std::string_view text, nlohmann::json& out) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t int_from = i;
  if (!digits() || (text[int_from] == '0' && i - int_from > 1)) return false;
  bool integral = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
    integral = false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
    integral = false;
  }
  if (i != text.size()) return false;
  const char* end = text.data() + text.size();
  if (integral) {
    if (text[0] == '-') {
      std::int64_t value = 0;
      if (const auto r = std::from_chars(text.data(), end, value); r.ec == std::errc() && r.ptr == end) {
        out = value;
        return true;
      }
    } else {
      std::uint64_t value = 0;
      if (const auto r = std::from_chars(text.data(), end, value); r.ec == std::errc() && r.ptr == end) {
        out = value;
        return true;
      }
    }
  }
  double value = 0;
  const auto r = std::from_chars(text.data(), end, value);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// Asks for a node's fields that `DirectJSON` reads (kind, tag, text and children all lie in its
// first 96 bytes).
void PrefetchNode(const support::yaml::Node* n) {
  __builtin_prefetch(n);
  __builtin_prefetch(reinterpret_cast<const char*>(n) + 95);
}

// Brings a tree into the cache level by level before it is read: a loaded tree lies scattered
// in memory, and reading it node by node waits on each node, its children's list and its text
// in turn, where asking for a whole level at once waits about once per level. Only a hint: it
// stops after the first `kWarmNodes` nodes, which is about what the cache keeps anyway, so a
// large tree (or one that shares nodes many times over) costs no more than a small one.
constexpr std::size_t kWarmNodes = 1024;

void WarmTree(const support::yaml::Node* root) {
  thread_local std::vector<const support::yaml::Node*> level, next;
  level.assign(1, root);
  PrefetchNode(root);
  std::size_t asked = 1;
  while (!level.empty()) {
    for (const support::yaml::Node* n : level) {
      const auto& content = n->Content;
      const char* first = reinterpret_cast<const char*>(content.data());
      const char* last = reinterpret_cast<const char*>(content.data() + content.size());
      for (const char* p = first; p < last; p += 64) __builtin_prefetch(p);
      if (n->Value.size() > 15) __builtin_prefetch(n->Value.data());
    }
    next.clear();
    for (const support::yaml::Node* n : level) {
      if (n->Kind != support::yaml::Kind::Mapping && n->Kind != support::yaml::Kind::Sequence &&
          n->Kind != support::yaml::Kind::Document)
        continue;
      for (const support::yaml::NodePtr& c : n->Content) {
        if (!c || asked == kWarmNodes) continue;
        PrefetchNode(c.get());
        next.push_back(c.get());
        ++asked;
      }
    }
    level.swap(next);
  }
}

// The tag is one of the shared standard texts; compared with a fixed length, without a call.
template <std::size_t N>
bool TagIs(std::string_view tag, const char (&name)[N]) {
  return tag.size() == N - 1 && std::memcmp(tag.data(), name, N - 1) == 0;
}

bool DirectJSON(const support::yaml::Node* n, nlohmann::json& out, int depth) {
  if (!n || depth > 2 * support::yaml::kMaxDepth) return false;
  switch (n->Kind) {
    case support::yaml::Kind::Document:
      return n->Content.size() == 1 && DirectJSON(n->Content[0].get(), out, depth);
    case support::yaml::Kind::Mapping: {
      out = nlohmann::json::object();
      auto& members = out.get_ref<nlohmann::json::object_t&>();
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
        const support::yaml::Node* key = n->Content[i].get();
        if (!key || key->Kind != support::yaml::Kind::Scalar || yml::IsMergeKey(key) || !ValidUTF8(key->Value))
          return false;
        // A repeated key keeps its first place and takes the later value, as `operator[]` would.
        if (!DirectJSON(n->Content[i + 1].get(), members.try_emplace(key->Value).first->second, depth + 1))
          return false;
      }
      return true;
    }
    case support::yaml::Kind::Sequence: {
      out = nlohmann::json::array();
      for (const auto& e : n->Content) {
        out.emplace_back();
        if (!DirectJSON(e.get(), out.back(), depth + 1)) return false;
      }
      return true;
    }
    case support::yaml::Kind::Scalar: {
      const std::string_view tag = n->Tag;
      const std::string& text = n->Value;
      if (!ValidUTF8(text)) return false;
      if (TagIs(tag, "!!null")) {
        out = nullptr;
      } else if (TagIs(tag, "!!bool")) {
        if (EqualsLower(text, "true")) out = true;
        else if (EqualsLower(text, "false")) out = false;
        else out = text;
      } else if (TagIs(tag, "!!int") || TagIs(tag, "!!float")) {
        // JSON numbers only (no plus sign, leading zero, hexadecimal or special values).
        if (!NumberJSON(text, out)) return false;
      } else {
        out = text;
      }
      return true;
    }
    default:
      return false;
  }
}

// The model's core for reading: a core shared with the core layer is read in place (the
// writable `GetCore()` would copy it first); a model without a core gets an empty one, as
// `GetCore()` gives it.
template <class M>
const typename M::CoreType* CoreOf(M& model) {
  if (const auto* c = std::as_const(model).GetCore()) return c;
  return model.GetCore();
}

void SetValidity(bool& valid, const marshaller::CoreModel* core, const std::vector<Error>& findings) {
  valid = findings.empty() && core && core->GetValid();
}

}  // namespace

std::vector<Error> Schema::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  // Read through the const view: the writable one would copy a core shared with the core layer.
  const core::Schema* c = std::as_const(*this).GetCore();
  const support::yaml::NodePtr root = c ? c->GetRootNode() : nullptr;
  // The tree is read last but asked for first, so that it arrives while the options are read.
  if (root) PrefetchNode(root.get());
  const v::Options options = v::MakeOptions(opts);
  const ParentDocumentVersion* version = v::GetContextObject<ParentDocumentVersion>(options);
  std::vector<Error> findings;
  if (IsReference()) {
    if (Error err = references::Validate(*Ref)) {
      const support::yaml::NodePtr key =
          c && c->Ref && c->Ref->Present && c->Ref->KeyNode ? c->Ref->KeyNode.shared() : root;
      findings.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationInvalidReference, err, key));
    }
  }
  const std::string_view dialect = ChooseDialect(*this, version);
  const auto syntax = [&](const Error& cause) {
    return std::vector<Error>{v::NewNodeError(v::SeverityError, v::RuleValidationInvalidSyntax,
                                              Errorf("schema is not valid json: %w", cause), root)};
  };
  // The instance is built straight from the tree when it can be, else through the JSON text.
  nlohmann::json direct;
  support::Result<js::Value> parsed = js::Value();
  const nlohmann::json* instance = &direct;
  if (root) WarmTree(root.get());
  if (!root || !DirectJSON(root.get(), direct, 0)) {
    std::ostringstream buffer;
    if (root) {
      if (Error err = json::YAMLToJSONWithConfig(root, "", 0, true, buffer)) return syntax(err);
    }
    parsed = js::ParseJSON(buffer.str());
    if (!parsed) return syntax(parsed.error());
    instance = &parsed->Json();
  }
  const support::Result<js::Schema>& compiled = initValidation(dialect);
  if (!compiled) {
    findings.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationInvalidSchema,
                                       Errorf("schema invalid: %s", compiled.error().Message()), root));
  } else if (compiled->IsValid(*instance)) {
    // The verdict alone is cheaper than the error tree; the tree is built only for failures.
  } else if (Error err = compiled->Validate(*instance)) {
    if (const auto* tree = support::As<js::ValidationError>(err)) {
      getRootCauses(ctx, *tree, root, findings);
    } else {
      findings.push_back(v::NewNodeError(v::SeverityError, v::RuleValidationInvalidSchema,
                                         Errorf("schema invalid: %s", err.Message()), root));
    }
  }
  SetValidity(Valid, c, findings);
  return findings;
}

std::vector<Error> JSONSchema<Referenceable>::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  if (IsBool() || !Left) return {};
  return Left->Validate(ctx, opts);
}

std::vector<Error> Discriminator::Validate(const support::Context&, std::span<const v::Option>) {
  std::vector<Error> findings;
  const core::Discriminator* c = CoreOf(*this);
  if (c && c->DefaultMapping.Present && DefaultMapping.value_or("").empty())
    findings.push_back(v::NewValueError(v::SeverityError, v::RuleValidationEmptyValue,
                                        support::New("discriminator.defaultMapping cannot be empty"), *c,
                                        c->DefaultMapping));
  SetValidity(Valid, c, findings);
  return findings;
}

std::vector<Error> XML::Validate(const support::Context&, std::span<const v::Option>) {
  std::vector<Error> findings;
  const core::XML* c = CoreOf(*this);
  if (c && Namespace) {
    auto parsed = support::url::Parse(*Namespace);
    if (!parsed) {
      findings.push_back(v::NewValueError(v::SeverityWarning, v::RuleValidationInvalidFormat,
                                          Errorf("xml.namespace is not a valid uri: %w", parsed.error()), *c,
                                          c->Namespace));
    } else if (!parsed->IsAbs()) {
      findings.push_back(v::NewValueError(v::SeverityWarning, v::RuleValidationInvalidFormat,
                                          Errorf("xml.namespace must be an absolute uri: %s", *Namespace), *c,
                                          c->Namespace));
    }
  }
  SetValidity(Valid, c, findings);
  return findings;
}

std::vector<Error> ExternalDocumentation::Validate(const support::Context&, std::span<const v::Option>) {
  std::vector<Error> findings;
  const core::ExternalDocumentation* c = CoreOf(*this);
  if (c && c->URL.Present) {
    // Given with an empty text the key is given (an empty reference is a valid one).
    if (c->URL.Value.empty()) {
    } else if (auto parsed = support::url::Parse(c->URL.Value); !parsed) {
      findings.push_back(v::NewValueError(v::SeverityWarning, v::RuleValidationInvalidFormat,
                                          Errorf("externalDocumentation.url is not a valid uri: %w", parsed.error()),
                                          *c, c->URL));
    }
  }
  SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::jsonschema::oas3
