// Parameters and responses that a Swagger document takes from other files: read, converted and
// made components of the new document (upgrade.h).
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/marshaller/load.h"
#include "openapi/swagger/upgrade_internal.h"
#include "openapi/yml/nodes.h"
#include "support/yaml/yaml.h"

namespace openapi::swagger {

namespace {

namespace stdfs = std::filesystem;
namespace y = support::yaml;

// Resolves a reference into another file to a parameter or response and gives it a component name
// in the new document. Both entry points at the end run `importObject`, which splits the
// reference, reads and parses the file, walks the pointer, decodes the node into a Swagger object,
// rebases its schema references and claims a name. The mutable caches of the scope carry the state
// between calls: parsed files by path, imported objects by canonical reference, and the names in
// use. A step that fails gives null, and the caller then keeps the reference as written.
bool HasScheme(std::string_view ref) {
  if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref[0]))) return false;
  for (char c : ref.substr(1)) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// The two halves of a reference: "common.yaml#/parameters/Limit" gives file "common.yaml" and
// pointer "/parameters/Limit". Without a "#" the pointer is empty and stands for the whole file.
struct ExternalRef {
  std::string file;     // as written, relative to the document's folder
  std::string pointer;  // the fragment without "#", canonical
};

// A reference into another file on disk ("common.yaml#/parameters/Limit"); nullopt for local
// references, URLs and absolute paths.
std::optional<ExternalRef> splitExternal(std::string_view ref) {
  if (ref.empty() || ref.front() == '#' || ref.front() == '/' || HasScheme(ref)) return std::nullopt;
  const std::size_t hash = ref.find('#');
  ExternalRef out;
  out.file = std::string(ref.substr(0, hash));
  if (out.file.empty()) return std::nullopt;
  out.pointer = hash == std::string_view::npos ? std::string() : canonicalPointer(ref.substr(hash + 1));
  return out;
}

// A bare "main.yaml" has an empty parent path, so "." stands in for it; "api/main.yaml" gives
// "api".
std::string folderOf(const std::string& location) {
  const stdfs::path parent = stdfs::path(location).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// A file that cannot be read or parsed is cached as a null node too, so several references into it
// cost one read. The caller must have checked that `ReadFile` is set.
y::NodePtr loadFile(const upgradeScope& scope, const std::string& path) {
  if (auto it = scope.files.find(path); it != scope.files.end()) return it->second;
  y::NodePtr root;
  if (auto text = scope.options->ReadFile(path))
    if (auto parsed = y::Parse(*text)) root = *parsed;
  scope.files.emplace(path, root);
  return root;
}

// The node at a canonical pointer below a document node.
y::NodePtr nodeAt(y::NodePtr node, std::string_view pointer) {
  // A parsed text may come as a document node around its content, and pointers count from the
  // content.
  if (node && node->Kind == y::Kind::Document) node = node->Content.empty() ? nullptr : node->Content[0];
  // Position 1 skips the leading "/" that a canonical pointer has. An empty pointer never enters
  // the loop and yields the root.
  std::size_t start = 1;
  while (node && start <= pointer.size() && !pointer.empty()) {
    const std::size_t slash = pointer.find('/', start);
    const std::string token =
        decodePointerToken(pointer.substr(start, slash == std::string_view::npos ? slash : slash - start));
    y::NodePtr next;
    if (node->Kind == y::Kind::Mapping) {
      for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2)
        if (node->Content[i] && node->Content[i]->Value == token) next = node->Content[i + 1];
    } else if (node->Kind == y::Kind::Sequence) {
      std::size_t index = 0;
      bool digits = !token.empty();
      for (char c : token) digits = digits && c >= '0' && c <= '9';
      if (digits) index = std::stoul(token);
      if (digits && index < node->Content.size()) next = node->Content[index];
    }
    node = next;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (node && node->Kind == y::Kind::Alias) node = yml::ResolveAlias(node);
  return node;
}

// Whether the mapping is itself a reference: such an entry is not read further.
bool isReferenceNode(const y::NodePtr& node) {
  if (!node || node->Kind != y::Kind::Mapping) return true;
  for (std::size_t i = 0; i < node->Content.size(); i += 2)
    if (node->Content[i] && node->Content[i]->Value == "$ref") return true;
  return false;
}

template <class T>
std::shared_ptr<T> decode(const y::NodePtr& node) {
  // The node goes back to text and through the ordinary loader, so the object is filled just as
  // one of a whole document is. A failure of either step gives null.
  auto text = y::Emit(*node);
  if (!text) return nullptr;
  auto out = support::reflect::detail::MakeShared<T>();
  if (!marshaller::UnmarshalBytes(support::Context(), *text, support::reflect::AnyRef::Of(*out))) return nullptr;
  return out;
}

// The references inside a schema read from `file` (relative to the document's folder) as
// references from the document: "#/definitions/Pet" → "common.yaml#/definitions/Pet",
// "pet.yaml" → "sub/pet.yaml" for a file in "sub/".
void rebaseSchema(const JSONSchemaRef& schema, const std::string& file) {
  if (!schema) return;
  const stdfs::path dir = stdfs::path(file).parent_path();
  // Returning true keeps the walk going, so nested schemas are visited as well.
  jsonschema::oas3::ForEachSchema(schema.get(), [&](jsonschema::oas3::JSONSchema<jsonschema::oas3::Referenceable>* s) {
    if (!s || !s->IsSchema() || !s->GetSchema() || !s->GetSchema()->IsReference()) return true;
    const std::string ref = s->GetSchema()->GetRef();
    if (ref.starts_with('#')) {
      s->GetSchema()->Ref = references::Reference(file + ref);
    } else if (auto other = splitExternal(ref)) {
      // The fragment is put back as written. With file "sub/common.yaml", "../pet.yaml#/Pet" joins
      // to "sub/../pet.yaml" and becomes "pet.yaml#/Pet".
      const std::size_t hash = ref.find('#');
      const std::string joined = (dir / other->file).lexically_normal().generic_string();
      s->GetSchema()->Ref = references::Reference(joined + (hash == std::string::npos ? "" : ref.substr(hash)));
    }
    return true;
  });
}

std::string componentBase(std::string_view name) {
  std::string base;
  for (unsigned char c : name) {
    // Skips UTF-8 continuation bytes, so a character of several bytes gives one "_" instead of one
    // per byte: "Größe" becomes "Gr__e".
    if ((c & 0xC0) == 0x80) continue;
    const char ch = static_cast<char>(c);
    base.push_back(isComponentName(std::string_view(&ch, 1)) ? ch : '_');
  }
  return base.empty() ? "_" : base;
}

// Claims the name as it returns it: with "Limit" and "Limit_2" taken, the next "Limit" becomes
// "Limit_3".
std::string claimName(std::unordered_set<std::string>& taken, std::string_view name) {
  const std::string base = componentBase(name);
  std::string candidate = base;
  for (int n = 2; taken.contains(candidate); ++n) candidate = base + "_" + std::to_string(n);
  taken.insert(candidate);
  return candidate;
}

// Reads the object a reference into another file names, once per canonical reference.
template <class T>
const upgradeScope::Imported* importObject(const upgradeScope& scope, std::string_view ref,
                                           std::unordered_set<std::string>& taken) {
  if (!scope.options || !scope.options->ReadFile) return nullptr;
  auto external = splitExternal(ref);
  if (!external) return nullptr;
  // Normalising first lets "./common.yaml" and "common.yaml" share one key, hence one component.
  const std::string file = stdfs::path(external->file).lexically_normal().generic_string();
  const std::string key = file + "#" + external->pointer;
  // An entry with an empty name marks an earlier attempt that failed, which is not repeated.
  if (auto it = scope.imported.find(key); it != scope.imported.end())
    return it->second.name.empty() ? nullptr : &it->second;
  // The entry is stored before any work that can fail, and its name is set last. The reference
  // stays valid because a `std::map` does not move its elements on later inserts.
  upgradeScope::Imported& entry = scope.imported[key];
  const std::string path = (stdfs::path(folderOf(scope.options->Location)) / file).lexically_normal().string();
  y::NodePtr node = nodeAt(loadFile(scope, path), external->pointer);
  if (!node || isReferenceNode(node)) return nullptr;
  auto object = decode<T>(node);
  if (!object) return nullptr;
  // Gets the path relative to the document's folder, not the joined `path`, because the rewritten
  // references are read from the document.
  rebaseSchema(object->Schema, file);
  if constexpr (std::is_same_v<T, Parameter>) entry.parameter = std::move(object);
  else entry.response = std::move(object);
  const std::size_t slash = external->pointer.rfind('/');
  const std::string last = slash == std::string::npos ? std::string() : external->pointer.substr(slash + 1);
  // A reference to a whole file has no last token, so the file name serves: "limit.yaml" becomes
  // "limit".
  entry.name = claimName(taken, last.empty() ? stdfs::path(file).stem().string() : decodePointerToken(last));
  return &entry;
}

}  // namespace

// Parameters and responses claim names from separate sets, since component keys need to be unique
// only within their kind.
const upgradeScope::Imported* importedParameter(const upgradeScope& scope, std::string_view ref) {
  return importObject<Parameter>(scope, ref, scope.takenParameters);
}

const upgradeScope::Imported* importedResponse(const upgradeScope& scope, std::string_view ref) {
  return importObject<Response>(scope, ref, scope.takenResponses);
}

}  // namespace openapi::swagger
