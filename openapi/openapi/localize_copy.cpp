// Writing the localized copies and pointing references at them (the last stages of
// `Localize`).
#include <string>

#include "openapi/internal/utils/references.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/inline_fs.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/localize.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/walk.h"
#include "openapi/references/reference.h"
#include "support/fs/fs.h"
#include "support/yaml/yaml.h"

namespace openapi::openapi {

namespace oas3 = jsonschema::oas3;
namespace yaml = support::yaml;

namespace {

// `text` pointed at the local name: the name, then "#" and the decoded fragment when it has one.
std::string localized(std::string_view text, const std::string& name) {
  // With the name pet.yaml, "schemas/pet.yaml#/a%20b" becomes "pet.yaml#/a b", and a text without
  // "#" becomes the bare name.
  if (text.find('#') == std::string_view::npos) return name;
  return name + "#" + fragmentPointer(text);
}

// The localized form of `text` when its storage key was localized.
std::optional<std::string> localizedByKey(std::string_view text, const localizeStorage& storage) {
  // File keys leave the fragment out, so all references into one file share an entry; URL keys
  // keep it. A fragment-only text is looked up as "." and stays unchanged unless that key was
  // recorded.
  auto [name, found] = storage.externalRefs.Get(lookupKey(text));
  if (!found) return std::nullopt;
  return localized(text, name);
}

// Inline objects and references that were not recorded keep their content.
template <class R>
void updateGenericReference(R* ref, const localizeStorage& storage) {
  if (!ref || !ref->IsReference()) return;
  if (auto to = localizedByKey(ref->GetReference(), storage)) ref->Reference = references::Reference(*to);
}

}  // namespace

// Discovery builds the keys of nested references with this function and rewriting looks them up
// with it, so a change here must suit both. In "schemas/order.yaml", the reference
// "../common/pet.yaml#/Pet" gives "common/pet.yaml#/Pet".
std::string resolveRelativeReference(std::string_view ref, std::string_view base) {
  const std::string b = references::GetURI(references::Reference(std::string(base)));
  const std::string u = references::GetURI(references::Reference(std::string(ref)));
  std::string out;
  auto c = utils::ClassifyReference(b);
  if (!c || !c->IsURL) {
    out = support::fs::Clean(support::fs::Join(support::fs::Dir(b), u));
  } else {
    // Keeps the trailing slash, so a base ending in "/api/a.yaml" gives one ending in "/api/" and
    // the reference can be appended directly.
    auto folderOf = [&] {
      const std::size_t slash = b.rfind('/');
      return slash == std::string::npos ? b : b.substr(0, slash + 1);
    };
    if (u.starts_with("./")) {
      out = folderOf() + u.substr(2);
    } else if (u.starts_with("/")) {
      // A rooted reference replaces the whole path of the base and keeps its scheme and host. The
      // search for the path starts three characters on, past "://", or it would stop at the
      // scheme's own slashes.
      const std::size_t scheme = b.find("://");
      if (scheme == std::string::npos) {
        out = u;
      } else {
        const std::size_t slash = b.find('/', scheme + 3);
        out = (slash == std::string::npos ? b : b.substr(0, slash)) + u;
      }
    } else {
      out = folderOf() + u;
    }
  }
  // The fragment goes back on because the key of a URL includes it.
  if (ref.find('#') != std::string_view::npos) out += "#" + fragmentPointer(ref);
  return out;
}

// The resolved form must be tried first. "pet.yaml" inside "schemas/order.yaml" means the key
// "schemas/pet.yaml"; looking up the written text first could hit the root document's own
// "pet.yaml" and point at the wrong copy. Fragment-only values stay, since the copy holds the
// whole file.
std::string rewriteReferenceValue(std::string_view value, const std::string& source, const localizeStorage& storage) {
  if (value.starts_with("#")) return std::string(value);
  const std::string resolved = resolveRelativeReference(value, source);
  if (auto to = localizedByKey(resolved, storage)) return *to;
  // As written: an absolute URL, or a reference that discovery recorded by its own text.
  if (auto [name, found] = storage.externalRefs.Get(std::string(value)); found) return localized(value, name);
  // Discovery follows only what the document reaches, while rewriting covers the whole file, so
  // references in unreached parts can end up here.
  return std::string(value);
}

void rewriteYAMLReferences(yaml::Node* node, const std::string& source, const localizeStorage& storage) {
  if (!node) return;
  switch (node->Kind) {
    case yaml::Kind::Document:
    case yaml::Kind::Sequence:
      for (const auto& child : node->Content) rewriteYAMLReferences(child.get(), source, storage);
      return;
    case yaml::Kind::Mapping:
      // Content alternates keys and values, hence the step of two.
      for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
        yaml::Node* key = node->Content[i].get();
        yaml::Node* value = node->Content[i + 1].get();
        // A "$ref" key whose value is not a scalar, such as a property of that name, is searched
        // like any other value.
        if (key && value && key->Kind == yaml::Kind::Scalar && key->Value == "$ref" && value->Kind == yaml::Kind::Scalar)
          value->Value = rewriteReferenceValue(value->Value, source, storage);
        else
          rewriteYAMLReferences(value, source, storage);
      }
      return;
    // A scalar reached here is not the value of a "$ref", so it stays even if it reads like a
    // reference.
    default: return;
  }
}

support::Result<std::string> rewriteInternalReferences(std::string_view content, const std::string& source,
                                                       const localizeStorage& storage) {
  auto documents = yaml::ParseAll(content);
  if (!documents) return std::unexpected(support::Errorf("failed to parse YAML content: %w", documents.error()));
  // Writing the first of several documents would lose the others.
  if (documents->size() > 1)
    return std::unexpected(support::Errorf("failed to parse YAML content: the file holds %d YAML documents, not one",
                                           static_cast<int>(documents->size())));
  yaml::NodePtr root = documents->empty() ? nullptr : documents->front();
  // An empty file becomes a document holding null, so that there is a tree to emit.
  if (!root) {
    root = std::make_shared<yaml::Node>();
    root->Kind = yaml::Kind::Document;
    auto null = std::make_shared<yaml::Node>();
    null->Kind = yaml::Kind::Scalar;
    null->Value = "null";
    root->Content.push_back(null);
  }
  rewriteYAMLReferences(root.get(), source, storage);
  auto text = yaml::Emit(*root, {.Indent = 4});
  if (!text) return std::unexpected(support::Errorf("failed to marshal updated YAML: %w", text.error()));
  return std::move(*text);
}

// Needs the naming stage to have run, because discovery records every key with an empty name. The
// first failure ends the loop.
support::Error copyExternalFiles(const localizeStorage& storage, const LocalizeOptions& opts) {
  support::Error failed;
  storage.externalRefs.All()([&](const std::string& key, const std::string& name) {
    auto bytes = storage.resolvedContent.find(key);
    // The key doubles as the source, the base for the file's relative references.
    auto text = rewriteInternalReferences(bytes == storage.resolvedContent.end() ? "" : bytes->second, key, storage);
    if (!text) {
      failed = support::Errorf("failed to rewrite internal references in %s: %w", key, text.error());
      return false;
    }
    if (support::Error err = WriteInFolder(opts.VirtualFS.get(), opts.TargetDirectory, name, *text, 0644)) {
      failed = support::Errorf("failed to write localized file %s: %w", support::fs::Join(opts.TargetDirectory, name), err);
      return false;
    }
    return true;
  });
  return failed;
}

// Localize calls this last, so a failed copy leaves the document's references untouched. No base
// is needed, since the root document's references are keyed as written.
void rewriteReferencesToLocalized(const support::Context& ctx, OpenAPI* doc, const localizeStorage& storage) {
  if (!doc) return;
  Walk(ctx, doc, [&](const WalkItem& item) {
    switch (item.Match.Kind()) {
      case WalkKind::Schema: {
        auto* schema = static_cast<oas3::JSONSchema<oas3::Referenceable>*>(item.Match.Object());
        if (schema->IsReference()) {
          if (auto to = localizedByKey(schema->GetRef(), storage)) schema->GetSchema()->Ref = references::Reference(*to);
        }
        break;
      }
#define VANTOREL_LOCALIZE_UPDATE_(R)                                         \
  case detail::kWalkKindOf<R>:                                               \
    updateGenericReference(static_cast<R*>(item.Match.Object()), storage); \
    break;
        // Discovery takes its kinds from a shared macro, but this list is spelled out. A kind
        // added only there would have its files copied while the document's references to them
        // kept their old text.
        VANTOREL_LOCALIZE_UPDATE_(ReferencedPathItem)
        VANTOREL_LOCALIZE_UPDATE_(ReferencedParameter)
        VANTOREL_LOCALIZE_UPDATE_(ReferencedExample)
        VANTOREL_LOCALIZE_UPDATE_(ReferencedRequestBody)
        VANTOREL_LOCALIZE_UPDATE_(ReferencedResponse)
        VANTOREL_LOCALIZE_UPDATE_(ReferencedHeader)
        VANTOREL_LOCALIZE_UPDATE_(ReferencedCallback)
        VANTOREL_LOCALIZE_UPDATE_(ReferencedLink)
        VANTOREL_LOCALIZE_UPDATE_(ReferencedSecurityScheme)
#undef VANTOREL_LOCALIZE_UPDATE_
      default: break;
    }
    return true;
  });
}

}  // namespace openapi::openapi
