#include "openapi/openapi/localize.h"

#include <cctype>
#include <unordered_set>
#include <utility>

#include "openapi/internal/utils/references.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/inline_fs.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/referenced_kinds.h"
#include "openapi/openapi/walk.h"
#include "support/fs/fs.h"

namespace openapi::openapi {

namespace oas3 = jsonschema::oas3;
namespace rf = support::reflect;

namespace {

using SchemaValue = oas3::JSONSchema<oas3::Referenceable>;

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One discovery run: the storage, and the schema targets searched or being searched (by
// absolute reference), so that schemas in two files that refer to each other end.
struct discovery {
  localizeStorage& storage;
  OpenAPI* root;
  std::unordered_set<std::string> searched;
};

// Where a search stands: the resolve options of the document searched and that document's
// storage key (empty for the root document).
struct searchAt {
  const references::ResolveOptions& opts;
  const std::string& base;
};

support::Error discoverSchemaReference(const support::Context& ctx, SchemaValue* schema, discovery& run,
                                       const searchAt& at);
template <class R>
support::Error discoverGenericReference(const support::Context& ctx, R* ref, discovery& run, const searchAt& at);

// The storage key of `ref` written in the document keyed `base`. References of the root
// document are keyed as written; one inside another file is first based on that file's key, so
// that equal texts in files of different folders never share a key, and one file reached
// along two relative paths has one.
std::optional<std::string> keyIn(std::string_view ref, const std::string& base) {
  auto key = storageKey(ref);
  if (!key || base.empty()) return key;
  if (auto c = utils::ClassifyReference(ref); c && c->IsURL) return key;
  return lookupKey(resolveRelativeReference(ref, base));
}

// A reference within the external file keyed `base`: what it leads to is copied with that
// file, but may refer on to other files, so it is followed (the root document's own are met by
// the walk of the whole document).
bool isLocalIn(std::string_view ref, const std::string& base) { return !base.empty() && ref.starts_with('#'); }

// The options for references inside a target: its document and location as the base.
template <class Info>
references::ResolveOptions nestedOptions(const references::ResolveOptions& opts, const Info& info) {
  references::ResolveOptions nested;
  nested.RootDocument = opts.RootDocument;
  nested.VirtualFS = opts.VirtualFS;
  nested.HTTPClient = opts.HTTPClient;
  nested.MaxDocumentBytes = opts.MaxDocumentBytes;
  nested.Access = opts.Access;
  nested.TargetLocation = info.AbsoluteDocumentPath;
  nested.TargetDocument = info.ResolvedDocument;
  return nested;
}

// Records `key` with the bytes of the document the resolution read.
support::Error record(discovery& run, const std::string& key, const std::string& documentPath) {
  run.storage.externalRefs.Set(key, "");
  auto [bytes, found] = run.root->GetCachedReferenceDocument(documentPath);
  if (!found || !bytes) return support::Errorf("failed to get cached content for reference %s", key);
  run.storage.resolvedContent.emplace(key, *bytes);
  return {};
}

// The discovery hooks for one walk item; the walk's own kinds other than these do nothing.
support::Error discoverItem(const support::Context& ctx, const MatchFunc& match, discovery& run, const searchAt& at) {
  switch (match.Kind()) {
    case WalkKind::Schema:
      return discoverSchemaReference(ctx, static_cast<SchemaValue*>(match.Object()), run, at);
#define VANTOREL_LOCALIZE_CASE_(R) \
  case detail::kWalkKindOf<R>:     \
    return discoverGenericReference(ctx, static_cast<R*>(match.Object()), run, at);
      VANTOREL_REFERENCED_OBJECT_KINDS(VANTOREL_LOCALIZE_CASE_)
#undef VANTOREL_LOCALIZE_CASE_
    default: return {};
  }
}

support::Error discoverSchemaReference(const support::Context& ctx, SchemaValue* schema, discovery& run,
                                       const searchAt& at) {
  if (!schema || !schema->IsReference()) return {};
  const std::string text = schema->GetRef();
  const auto key = keyIn(text, at.base);
  const bool local = !key && isLocalIn(text, at.base);
  if (!key && !local) return {};
  if (support::Error err = schema->Resolve(ctx, at.opts).Err)
    return support::Errorf("failed to resolve external schema reference %s: %w", text, err);
  auto info = schema->GetReferenceResolutionInfo();
  if (key && !run.storage.externalRefs.Has(*key)) {
    if (!info) return support::Errorf("failed to get resolution info for reference %s", *key);
    if (support::Error err = record(run, *key, info->AbsoluteDocumentPath)) return err;
  }
  if (!info || !info->Object) return {};
  // Each target is searched once: a second reference to it, or one back to it from inside it,
  // would find nothing new. The search starts at the target of this hop, in its own file, so
  // the next hop of a chain is found where it is written.
  if (!run.searched.insert(std::string(info->AbsoluteReference)).second) return {};
  const references::ResolveOptions nested = nestedOptions(at.opts, *info);
  const searchAt inside{nested, key ? *key : at.base};
  support::Error failed;
  oas3::ForEachSchema(info->Object.get(), [&](SchemaValue* s) {
    if (support::Error err = discoverSchemaReference(ctx, s, run, inside)) {
      failed = support::Errorf("failed to discover nested schema reference: %w", err);
      return false;
    }
    return true;
  });
  return failed;
}

template <class R>
support::Error discoverGenericReference(const support::Context& ctx, R* ref, discovery& run, const searchAt& at) {
  if (!ref || !ref->IsReference()) return {};
  const std::string text = ref->GetReference();
  const auto key = keyIn(text, at.base);
  const bool local = !key && isLocalIn(text, at.base);
  if (!key && !local) return {};
  const bool known = key && run.storage.externalRefs.Has(*key);
  if (support::Error err = ref->Resolve(ctx, at.opts).Err) {
    // A file already recorded is copied whole whatever this reference's fragment names.
    if (known) return {};
    return support::Errorf("failed to resolve external reference %s: %w", text, err);
  }
  auto info = ref->GetReferenceResolutionInfo();
  if (!info) return support::Errorf("failed to get resolution info for reference %s", *key);
  if (key && !known) {
    if (support::Error err = record(run, *key, info->AbsoluteDocumentPath)) return err;
  }
  if (!info->Object) return {};
  // Another target of a recorded file is searched too: what it refers to must be copied.
  if (!run.searched.insert(std::string(info->AbsoluteReference)).second) return {};
  const references::ResolveOptions nested = nestedOptions(at.opts, *info);
  const searchAt inside{nested, key ? *key : at.base};
  support::Error failed;
  Walk(ctx, info->Object.get(), [&](const WalkItem& item) {
    if (support::Error err = discoverItem(ctx, item.Match, run, inside)) {
      failed = support::Errorf("failed to discover nested reference: %w", err);
      return false;
    }
    return true;
  });
  return failed;
}

}  // namespace

std::string normalizeFilePath(std::string_view path) {
  std::string clean = support::fs::Clean(path);
  if (clean.starts_with("./")) clean.erase(0, 2);
  return clean;
}

std::optional<std::string> storageKey(std::string_view ref) {
  auto c = utils::ClassifyReference(ref);
  if (!c || c->IsFragment) return std::nullopt;
  if (c->IsURL) return std::string(ref);
  return normalizeFilePath(trim(ref.substr(0, ref.find('#'))));
}

std::string lookupKey(std::string_view ref) {
  auto c = utils::ClassifyReference(ref);
  if (c && c->IsURL) return std::string(ref);
  return normalizeFilePath(trim(ref.substr(0, ref.find('#'))));
}

std::string fragmentPointer(std::string_view ref) {
  const std::size_t hash = ref.find('#');
  if (hash == std::string_view::npos) return {};
  std::string_view piece = ref.substr(hash + 1);
  piece = trim(piece.substr(0, piece.find('#')));
  std::string out;
  out.reserve(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != '%') {
      out.push_back(piece[i]);
      continue;
    }
    const int hi = i + 2 < piece.size() ? hexValue(piece[i + 1]) : -1;
    const int lo = i + 2 < piece.size() ? hexValue(piece[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::string(piece);
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

support::Error discoverExternalReferences(const support::Context& ctx, OpenAPI* doc, localizeStorage& storage,
                                          const references::ResolveOptions& opts) {
  if (!doc) return {};
  discovery run{storage, doc, {}};
  const std::string root;
  const searchAt at{opts, root};
  support::Error failed;
  Walk(ctx, doc, [&](const WalkItem& item) {
    if (support::Error err = discoverItem(ctx, item.Match, run, at)) {
      failed = support::Errorf("failed to discover references at %s: %w", item.Location.ToJSONPointer(), err);
      return false;
    }
    return true;
  });
  return failed;
}

support::Error Localize(const support::Context& ctx, OpenAPI* doc, LocalizeOptions opts) {
  if (!doc) return {};
  if (!opts.VirtualFS) opts.VirtualFS = std::make_shared<system::FileSystem>();
  if (opts.TargetDirectory.empty()) return support::New("target directory is required");
  localizeStorage storage;
  storage.externalRefs.Init();
  references::ResolveOptions resolve;
  resolve.RootDocument = rf::AnyValue(doc);
  resolve.TargetLocation = opts.DocumentLocation;
  resolve.TargetDocument = rf::AnyValue(doc);
  resolve.VirtualFS = confinedReader(confinementFolder(opts.DocumentLocation, opts.ReadRoot), opts.VirtualFS);
  // As in Inline: the confined reader is what keeps reads inside the read root.
  resolve.Access = opts.Access;
  resolve.Access.AnyFile = true;
  resolve.HTTPClient = opts.HTTPClient;
  if (support::Error err = discoverExternalReferences(ctx, doc, storage, resolve))
    return support::Errorf("failed to discover external references: %w", err);
  if (support::Error err = generateLocalizedFilenames(storage, opts.NamingStrategy, opts.CustomNamingFunc))
    return support::Errorf("failed to name localized files: %w", err);
  if (support::Error err = copyExternalFiles(storage, opts))
    return support::Errorf("failed to copy external files: %w", err);
  rewriteReferencesToLocalized(ctx, doc, storage);
  return {};
}

}  // namespace openapi::openapi
