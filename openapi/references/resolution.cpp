/*
 * Turns a reference into an object of a requested type. `ResolveErased` tries prepared and
 * remembered answers first, then works out the absolute location, checks where it may lead and
 * looks in the root document's caches before it opens a file or sends a request. Loaded text is
 * parsed, navigated by the fragment and unmarshaled; the object goes into the root's object cache
 * and, when a memo serves the pass, the answer goes into the memo. The caches are reached through
 * a raw pointer to the root document, which must therefore outlive the call.
 */
#include "openapi/references/resolution.h"

#include "openapi/references/prefetch.h"

#include <unistd.h>

#include <climits>
#include <span>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "openapi/json/json.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/marshaller/model.h"
#include "support/fs/fs.h"
#include "support/http/http.h"
#include "support/json/json.h"
#include "support/reflect/yaml_node.h"
#include "support/text/strings.h"
#include "support/url/url.h"
#include "support/yaml/yaml.h"

namespace openapi::references {

namespace rf = support::reflect;
using marshaller::ResolutionTarget;

// Without a logger in the context the message is dropped.
void DebugLog(const support::Context& ctx, std::string_view message, std::vector<support::slog::Attr> attrs) {
  if (const support::slog::Logger* log = ctx.Value(LoggerContextKey)) log->Debug(ctx, message, std::move(attrs));
}

support::Error TooManyHops(const std::string& ref) {
  return support::Errorf("reference chain is longer than %d hops at %s", kMaxReferenceHops, ref);
}

std::string JoinChain(const std::vector<std::string>& chain) { return support::text::Join(chain, " -> "); }

namespace {

// A location that cannot be classified counts as not being a URL.
bool IsURLLocation(std::string_view location) {
  auto c = utils::ClassifyReference(location);
  return c && c->Type == utils::ReferenceType::URL;
}

// `path` made absolute against the working folder, and cleaned.
std::string AbsoluteClean(std::string_view path) {
  // Cleaning removes "." and ".." parts, which `InsideFolder` relies on, as it compares plain
  // text.
  if (!path.empty() && path.front() == '/') return support::fs::Clean(path);
  char buf[PATH_MAX];
  // When the working folder cannot be read, "/" stands in for it.
  const char* cwd = ::getcwd(buf, sizeof buf);
  return support::fs::Clean(support::fs::Join(cwd ? cwd : "/", path.empty() ? "." : path));
}

// Both paths must be absolute and cleaned. The separator test keeps siblings out: for the folder
// "/api", "/api/a" passes, while "/apikeys/a" has "k" at index 4 and fails. The folder itself is
// not inside. "/" needs its own case because it already ends in the separator.
bool InsideFolder(const std::string& folder, const std::string& path) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

// Fixes the folder while `TargetLocation` still names the entry document. Later steps may resolve
// against other base locations, and `ConfinementFolder` would otherwise derive a different folder
// from each. An explicit folder, `AnyFile` or a URL base leaves the options as they are.
void PinAccess(ResolveOptions& opts) {
  if (!opts.Access.Folder.empty() || opts.Access.AnyFile) return;
  const std::string base = opts.TargetLocation.empty() ? std::string(".") : opts.TargetLocation;
  if (IsURLLocation(base)) return;
  opts.Access.Folder = AbsoluteClean(support::fs::Dir(base));
}

// A folder set in the options wins over the one derived from `base`.
std::string ConfinementFolder(const ResolveOptions& opts, std::string_view base) {
  if (!opts.Access.Folder.empty()) return AbsoluteClean(opts.Access.Folder);
  return AbsoluteClean(support::fs::Dir(base.empty() ? std::string_view(".") : base));
}

// With the folder "/api", the location "/api/../etc/x" is cleaned to "/etc/x" first and then
// refused.
support::Error CheckFileAccess(const ResolveOptions& opts, std::string_view base, std::string_view location) {
  if (opts.Access.AnyFile) return {};
  const std::string folder = ConfinementFolder(opts, base);
  if (InsideFolder(folder, AbsoluteClean(location))) return {};
  return support::Errorf("refusing to read %q: file references may only lead inside %s, the folder of the entry document",
                         std::string(location), folder);
}

support::Error CheckURLAccess(const ResolveOptions& opts, std::string_view url) {
  if (opts.Access.PrivateAddresses) return {};
  auto u = support::url::Parse(url);
  if (!u) return {};  // the client reports what it cannot parse
  std::string host = u->Host;
  // Lower-cased because host names ignore case and the "localhost" comparisons below are exact.
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The allowed hosts are tried before the private address test, so an entry can open one local
  // host. An IPv6 entry may be written without brackets: "::1" matches the host "[::1]".
  for (const std::string& allowed : opts.Access.AllowedHosts)
    if (support::text::EqualFold(allowed, host) || "[" + allowed + "]" == host) return {};
  const bool local = host == "localhost" || host.ends_with(".localhost") ||
                     (support::http::IsAddress(host) && support::http::IsPrivateAddress(host));
  if (!local) return {};
  return support::Errorf("refusing to fetch %q: remote references may not reach loopback, link-local or private addresses",
                         support::http::RedactQueryValues(url));
}

// Follows nested optionals and dynamic values down to the concrete document, and gives an invalid
// reference when a nil is met on the way.
rf::AnyRef DocumentRef(const rf::AnyValue& value) {
  if (value.IsNil()) return {};
  rf::AnyRef r = value.Ref();
  while (r.Valid() && (r.Kind() == rf::Kind::Optional || r.Kind() == rf::Kind::Any) && !r.IsNil()) r = r.Elem();
  // The loop stops at a wrapper only when that wrapper is nil, so one left here means there is no
  // document.
  if (!r.Valid() || r.Kind() == rf::Kind::Optional || r.Kind() == rf::Kind::Any) return {};
  return r;
}

// One instance serves the whole process; the initialisation of a function-local static is
// thread-safe.
std::shared_ptr<system::VirtualFS> DefaultVirtualFS() {
  static const auto fs = std::make_shared<system::FileSystem>();
  return fs;
}

std::shared_ptr<system::Client> DefaultHTTPClient() {
  static const auto client = std::make_shared<system::HTTPClient>();
  return client;
}

namespace detail {

namespace {

// The root document's cache operations.
struct Caches {
  // Borrowed from the root handle; this struct does not keep the document alive.
  void* self = nullptr;
  const ResolutionTarget::Ops* ops = nullptr;
  explicit operator bool() const { return self && ops; }
  std::pair<rf::AnyValue, bool> Object(const rf::TypeInfo& type, std::string_view key) const {
    return ObjectAt(type, TypedKey(type, key));
  }
  // As `Object`, with the key already made by `TypedKey`.
  std::pair<rf::AnyValue, bool> ObjectAt(const rf::TypeInfo& type, std::string_view typed_key) const {
    auto found = ops->GetCachedReferencedObject(self, typed_key);
    // An entry of another type counts as a miss, so callers can rely on the type they asked for.
    if (found.second && found.first.Type() != &type) return {};
    return found;
  }
  // Bytes and trees are keyed by location alone; only objects also carry their type in the key.
  std::pair<marshaller::DocumentBytes, bool> Bytes(std::string_view key) const {
    return ops->GetCachedReferenceDocument(self, key);
  }
  std::pair<rf::AnyValue, bool> Tree(std::string_view key) const { return ops->GetCachedExternalDocument(self, key); }
  void Init() const { ops->InitCache(self); }
  // Never replaces: an object stored may be borrowed by handles that rely on the cache.
  rf::AnyValue KeepObject(const rf::TypeInfo& type, std::string_view key, rf::AnyValue v) const {
    return KeepObjectAt(type, TypedKey(type, key), std::move(v));
  }
  // Callers must go on with the returned value, which is the earlier object when the key was
  // already taken, and not the one passed in.
  rf::AnyValue KeepObjectAt(const rf::TypeInfo& type, std::string_view typed_key, rf::AnyValue v) const {
    if (auto [cached, found] = ObjectAt(type, typed_key); found) return cached;
    Init();
    ops->StoreReferencedObjectInCache(self, typed_key, v);
    return v;
  }
  // The type name is part of the key because the same place can be read as different types, each
  // with an object of its own.
  static std::string TypedKey(const rf::TypeInfo& type, std::string_view key) { return JoinKey(type.Name(), ' ', key); }
  void StoreBytes(std::string_view key, marshaller::DocumentBytes b) const {
    ops->StoreReferenceDocumentInCache(self, key, std::move(b));
  }
  void StoreTree(std::string_view key, rf::AnyValue v) const { ops->StoreExternalDocumentInCache(self, key, std::move(v)); }
};

// The result tests false for a nil root and for a document type without cache operations.
Caches CachesOf(const rf::AnyValue& root) {
  rf::AnyRef r = DocumentRef(root);
  if (!r.Valid()) return {};
  return Caches{r.Address(), r.Type().Ops<ResolutionTarget>(true)};
}

// What one way of resolving hands back. `Built` is set when the object was unmarshaled here and
// not found ready-made, and `Document` is filled only for external documents. When `Err` is set,
// just the findings are still of use.
struct Step {
  bool Built = false;
  rf::AnyValue Object;
  rf::AnyValue Document;
  std::vector<support::Error> Findings;
  support::Error Err;
};

Step Fail(support::Error err, std::vector<support::Error> findings = {}) {
  Step s;
  s.Err = std::move(err);
  s.Findings = std::move(findings);
  return s;
}

// Findings travel with a failure as well as with a success. `null_is_error` tells the two callers
// apart: a nil object from an external document is an error, while one from the target document is
// passed on.
Step Unmarshal(const support::Context& ctx, const ErasedTarget& target, const support::yaml::NodePtr& node,
               const ResolveOptions& opts, bool null_is_error) {
  ErasedUnmarshaled u = target.Unmarshal(target.UnmarshalFn, ctx, node, opts.SkipValidation);
  if (u.Err) return Fail(std::move(u.Err), std::move(u.Findings));
  if (u.Object.IsNil() && null_is_error)
    return Fail(support::Errorf("nil %s returned from unmarshaler", std::string(target.Name)), std::move(u.Findings));
  Step s;
  s.Built = true;
  s.Object = std::move(u.Object);
  s.Findings = std::move(u.Findings);
  return s;
}

// Pointers name the fields of models by their document keys: the pointer's own default (the
// `key` annotation), with the pass's index of large mappings when there is one, and no options
// record made for every navigation.
const jsonpointer::Options& KeyTags(const ResolveOptions& opts) { return PointerOptions(opts.Memo); }

// A reference whose pointer reaches nothing, said in the document's terms: the deepest place of
// the pointer that exists and the key it lacks (`found` tells whether a pointer reaches something).
template <class Found>
support::Error TargetNotFound(std::string_view fragment, const Found& found) {
  // Drops one segment per round until a parent exists. For "/components/schemas/Pet" in a document
  // that has "/components" but no "schemas", the second round finds "/components" and reports the
  // missing key "schemas".
  std::string_view at = fragment;
  while (!at.empty()) {
    const std::size_t slash = at.rfind('/');
    const std::string_view parent = at.substr(0, slash == std::string_view::npos ? 0 : slash);
    if (parent.empty() || found(parent)) {
      // Skips the parent and the slash after it, then undoes the pointer escapes so that the key
      // reads as it does in the document.
      const std::string key = jsonpointer::detail::Unescape(at.substr(parent.size() + (at.size() > parent.size())));
      return support::Errorf("reference target #%s not found: %s has no %q", std::string(fragment),
                             parent.empty() ? std::string("the document's top level") : std::string(parent), key);
    }
    at = parent;
  }
  return support::Errorf("reference target #%s not found", std::string(fragment));
}

// Serves references into the target document itself. The pointer may reach a model object, which
// is cast and so not marked as built, or a raw YAML node, which has to be unmarshaled first.
Step resolveAgainstDocument(const support::Context& ctx, const ErasedTarget& target, std::string_view fragment,
                            const ResolveOptions& opts) {
  // An empty fragment means the document as a whole, which must itself be castable to the target
  // type.
  if (fragment.empty()) {
    auto object = target.Cast(opts.TargetDocument);
    if (!object) return Fail(object.error());
    Step s;
    s.Object = std::move(*object);
    return s;
  }
  rf::AnyRef source = DocumentRef(opts.TargetDocument);
  const rf::AnyRef from = source.Valid() ? source : opts.TargetDocument.Ref();
  auto found = jsonpointer::GetTarget(from, jsonpointer::JSONPointer(std::string(fragment)), KeyTags(opts));
  if (!found) {
    // The navigation is repeated for shorter prefixes only once it has failed, to find the deepest
    // place worth naming.
    return Fail(TargetNotFound(fragment, [&](std::string_view prefix) {
      auto reached = jsonpointer::GetTarget(from, jsonpointer::JSONPointer(std::string(prefix)), KeyTags(opts));
      return reached && !reached->IsNil();
    }));
  }
  if (const auto* node = found->As<support::yaml::NodePtr>()) return Unmarshal(ctx, target, *node, opts, false);
  auto object = target.Cast(*found);
  if (!object) return Fail(object.error());
  Step s;
  s.Object = std::move(*object);
  return s;
}

// Navigates a parsed external document and builds the target from the node found.
Step BuildFromTree(const support::Context& ctx, const ErasedTarget& target, const support::yaml::NodePtr& tree,
                   std::string_view fragment, const ResolveOptions& opts) {
  support::yaml::NodePtr node = tree;
  if (!fragment.empty()) {
    auto found = jsonpointer::GetTarget(rf::AnyRef::Of(tree), jsonpointer::JSONPointer(std::string(fragment)), KeyTags(opts));
    const auto reaches = [&](std::string_view prefix) {
      auto reached = jsonpointer::GetTarget(rf::AnyRef::Of(tree), jsonpointer::JSONPointer(std::string(prefix)), KeyTags(opts));
      return reached && !reached->IsNil();
    };
    // A nil target in an external tree is reported as not found, with the same wording as a
    // missing key.
    if (!found || found->IsNil()) return Fail(TargetNotFound(fragment, reaches));
    const auto* n = found->As<support::yaml::NodePtr>();
    if (!n) return Fail(support::Errorf("expected a YAML node, got %s", TypeNameOf(*found)));
    node = *n;
  }
  if (!node) return Fail(support::New("target not found"));
  Step s = Unmarshal(ctx, target, node, opts, true);
  // Set for the caller, which returns the tree as the resolved document and as the base for
  // references further on.
  s.Document = rf::AnyValue(tree);
  return s;
}

Step resolveAgainstData(const support::Context& ctx, const ErasedTarget& target, const Caches& caches,
                        const std::string& location, std::string bytes, std::string_view fragment,
                        const ResolveOptions& opts) {
  // The caches have to exist before the lookup and the stores below.
  caches.Init();
  support::yaml::NodePtr tree;
  // A tree parsed earlier for this location is reused, so `bytes` is parsed only when there is
  // none.
  if (auto [cached, found] = caches.Tree(location); found)
    if (const auto* t = cached.As<support::yaml::NodePtr>()) tree = *t;
  if (!tree) {
    auto parsed = support::yaml::Parse(bytes);
    if (!parsed) return Fail(parsed.error());
    tree = *parsed;
    // Stored before the target is built, so the parse survives even when this fragment is not
    // found.
    caches.StoreTree(location, rf::AnyValue(tree));
  }
  Step s = BuildFromTree(ctx, target, tree, fragment, opts);
  if (s.Err) return s;
  // Reached only after a successful build. Stored bytes are what makes `ResolveErased` treat the
  // document as already read, so after a failure the next reference to it loads the text again but
  // finds the tree.
  caches.StoreBytes(location, std::make_shared<const std::string>(std::move(bytes)));
  return s;
}

// `base` matters only for the folder the file must lie in; `location` is already absolute. The
// read stops at `MaxDocumentBytes`, and its error becomes this step's failure.
Step resolveAgainstFilePath(const support::Context& ctx, const ErasedTarget& target, const Caches& caches,
                            const std::string& location, std::string_view fragment, const ResolveOptions& opts,
                            std::string_view base) {
  const std::shared_ptr<system::VirtualFS> fs = opts.VirtualFS ? opts.VirtualFS : DefaultVirtualFS();
  auto file = opts.Access.AnyFile ? fs->Open(location) : fs->OpenWithin(ConfinementFolder(opts, base), location);
  if (!file) return Fail(file.error());
  auto bytes = system::ReadAllLimited(**file, opts.MaxDocumentBytes);
  if (!bytes) return Fail(bytes.error());
  return resolveAgainstData(ctx, target, caches, location, std::move(*bytes), fragment, opts);
}

// Fetches the document with the access settings passed along in the request. Transport errors and
// statuses outside 200 to 299 are remembered by URL; a body that does not parse is not, since the
// fetch itself worked.
Step resolveAgainstURL(const support::Context& ctx, const ErasedTarget& target, const Caches& caches,
                       const std::string& location, std::string_view fragment, const ResolveOptions& opts) {
  // A URL the pass failed to fetch already is not asked again: the failure stands for it.
  if (opts.Memo) {
    // Entries come from the prefetch or from an earlier reference to the same URL in this pass.
    const FailedFetches& failed = opts.Memo->Extend<FailedFetches>();
    if (auto it = failed.ByURL.find(location); it != failed.ByURL.end()) return Fail(it->second);
  }
  const std::shared_ptr<system::Client> client = opts.HTTPClient ? opts.HTTPClient : DefaultHTTPClient();
  system::Request req;
  req.Method = "GET";
  req.URL = location;
  req.Ctx = ctx;
  req.Addresses = system::AddressPolicy{.Private = opts.Access.PrivateAddresses, .AllowedHosts = opts.Access.AllowedHosts};
  auto res = client->Do(req);
  support::Error failure;
  if (!res) failure = res.error();
  else if (res->StatusCode < 200 || res->StatusCode > 299)
    failure = support::Errorf("HTTP request failed with status %d", res->StatusCode);
  if (failure) {
    // Copied into the memo before the same error is moved into the result.
    if (opts.Memo) opts.Memo->Extend<FailedFetches>().ByURL.emplace(location, failure);
    return Fail(std::move(failure));
  }
  return resolveAgainstData(ctx, target, caches, location, std::move(res->Body), fragment, opts);
}

// Turns a step into the public outcome. On an error, only the error and the findings are carried
// over, and `Found` stays unset.
ErasedOutcome Done(Step s, std::string path, std::string key, rf::AnyValue document) {
  ErasedOutcome out;
  out.Findings = std::move(s.Findings);
  if (s.Err) {
    out.Err = std::move(s.Err);
    return out;
  }
  out.Found = true;
  out.Built = s.Built;
  out.Object = std::move(s.Object);
  out.AbsoluteDocumentPath = std::move(path);
  out.AbsoluteReference = Reference(std::move(key));
  out.ResolvedDocument = std::move(document);
  return out;
}

ErasedOutcome Failed(support::Error err, std::vector<support::Error> findings = {}) {
  ErasedOutcome out;
  out.Err = std::move(err);
  out.Findings = std::move(findings);
  return out;
}

}  // namespace

std::string TypeNameOf(const rf::AnyValue& value) { return value.Type() ? value.Type()->Name() : std::string("<nil>"); }

// YAML nodes, and models that offer a root node, are written as JSON; strings are quoted and a
// missing value reads "null". An empty text means that there is nothing to show, which includes a
// failed conversion.
static std::string DescribeWholeValue(const rf::AnyValue& value) {
  if (const auto* node = value.As<support::yaml::NodePtr>()) {
    std::ostringstream out;
    if (json::YAMLToJSONWithConfig(*node, "", 0, false, out)) return {};
    return out.str();
  }
  rf::AnyRef r = DocumentRef(value);
  if (!r.Valid()) return "null";
  if (const auto* ops = r.Type().Ops<marshaller::RootNodeAccessor>(true)) {
    support::yaml::NodePtr node = ops->GetRootNode(r.Address());
    if (!node) return {};
    std::ostringstream out;
    if (json::YAMLToJSONWithConfig(node, "", 0, false, out)) return {};
    return out.str();
  }
  if (const auto* s = r.As<std::string>()) return support::json::Quote(*s);
  return {};
}

// Messages quote the start of a value only: a value read from a file or a server the
// document named must not be copied into findings and logs whole.
std::string DescribeValue(const rf::AnyValue& value) {
  constexpr std::size_t kShown = 40;
  std::string text = DescribeWholeValue(value);
  if (text.size() <= kShown) return text;
  // Steps back when the cut would split a UTF-8 character. If a two-byte character fills bytes 39
  // and 40, `text[40]` is a continuation byte, so `keep` drops to 39 and the whole character is
  // left out.
  std::size_t keep = kShown;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  text.resize(keep);
  return text + "...";
}

// A document handle's identity: its type and the address of the document it refers to. (Not
// in an unnamed namespace: the memo's records, which have linkage, hold it.)
struct MemoIdentity {
  const rf::TypeInfo* type = nullptr;
  // Null when the handle leads to no document; such an identity is not used for lookups.
  const void* address = nullptr;
  friend bool operator==(const MemoIdentity&, const MemoIdentity&) = default;
};
// Pairs the handle's own type with the address of the document behind it, so two kinds of handle
// to one document are kept apart.
static MemoIdentity IdentityOf(const rf::AnyValue& handle) {
  rf::AnyRef r = DocumentRef(handle);
  if (!r.Valid()) return {};
  return {handle.Type(), r.Address()};
}

// Holds the answers of one pass, valid for a single root document and one setting of
// `DisableExternalRefs`; `Serves` compares both before answers are read or written.
struct ResolveMemo::Impl {
  MemoIdentity root;
  bool disable_external_refs = false;
  // The key keeps a copy of the target document's handle: a handle that refers to a document
  // (a pointer or a shared reference) names that document, which lives at least as long as
  // the pass; a handle that holds its document by value names the copy, which no other
  // question can name while the memo lives.
  struct Key {
    const rf::TypeInfo* type = nullptr;
    std::string ref;
    std::string base;
    rf::AnyValue handle;
    MemoIdentity document;
  };
  // The same key over texts held elsewhere, for lookups that copy nothing.
  struct KeyView {
    const rf::TypeInfo* type = nullptr;
    std::string_view ref;
    std::string_view base;
    MemoIdentity document;
  };
  // The view borrows the key's strings and must not outlive it.
  static KeyView View(const Key& k) { return {k.type, k.ref, k.base, k.document}; }
  struct Hash {
    using is_transparent = void;
    // Leaves out the type of the document's handle, which `Eq` does compare: equal keys still hash
    // alike, and a collision costs only one more comparison.
    std::size_t operator()(const KeyView& k) const noexcept {
      std::size_t h = std::hash<std::string_view>{}(k.ref);
      h = h * 31 + std::hash<std::string_view>{}(k.base);
      h ^= std::hash<const void*>{}(k.type) + (h << 6);
      h ^= std::hash<const void*>{}(k.document.address) + (h << 6);
      return h;
    }
    // Goes through `View` so that a stored key and a lookup view over the same texts hash alike,
    // which the copy-free lookup depends on.
    std::size_t operator()(const Key& k) const noexcept { return (*this)(View(k)); }
  };
  struct Eq {
    using is_transparent = void;
    // Compares the pointers before the strings. The stored handle is not compared, since
    // `document` stands for it.
    static bool Same(const KeyView& a, const KeyView& b) {
      return a.type == b.type && a.document == b.document && a.ref == b.ref && a.base == b.base;
    }
    bool operator()(const Key& a, const Key& b) const { return Same(View(a), View(b)); }
    bool operator()(const KeyView& a, const Key& b) const { return Same(a, View(b)); }
    bool operator()(const Key& a, const KeyView& b) const { return Same(View(a), b); }
  };
  // `Find` hands out pointers into this map; they survive later insertions, because an unordered
  // map does not move its elements when it grows.
  std::unordered_map<Key, ErasedOutcome, Hash, Eq> answers;
  // Few (one per layer that extends the memo): a list searched in order.
  std::vector<std::pair<const void*, std::unique_ptr<Extension>>> extensions;
};

namespace {
struct PointerIndex final : ResolveMemo::Extension {
  // `options` points at this object's own `index`, so a copy or move would leave it pointing at
  // the wrong object. The memo holds extensions by unique_ptr, which keeps the address fixed.
  PointerIndex() { options.Index = &index; }
  jsonpointer::MappingIndex index;
  jsonpointer::Options options;
};
}  // namespace

// With a memo, navigations of the pass share one mapping index; without one, the shared defaults
// apply, which carry no index.
const jsonpointer::Options& PointerOptions(ResolveMemo* memo) {
  static const jsonpointer::Options defaults;
  return memo ? memo->Extend<PointerIndex>().options : defaults;
}

ResolveMemo::Extension* ResolveMemo::FindExtension(const void* tag) const {
  for (const auto& [t, e] : impl_->extensions)
    if (t == tag) return e.get();
  return nullptr;
}

// Does not look for an existing entry, so the tag should have been searched with `FindExtension`
// first; with duplicates, the earlier one would be found. The returned reference stays valid as
// the list grows, because only the owning pointers move.
ResolveMemo::Extension& ResolveMemo::AddExtension(const void* tag, std::unique_ptr<Extension> made) {
  impl_->extensions.emplace_back(tag, std::move(made));
  return *impl_->extensions.back().second;
}

ResolveMemo::ResolveMemo(const rf::AnyValue& root, bool disable_external_refs) : impl_(std::make_unique<Impl>()) {
  impl_->root = IdentityOf(root);
  impl_->disable_external_refs = disable_external_refs;
}

// Defined here because unique_ptr needs the complete `Impl` to destroy it.
ResolveMemo::~ResolveMemo() = default;

// A memo whose root leads to no document serves nothing, and neither does one made for another
// root or for the other setting of external references.
bool ResolveMemo::Serves(const ResolveOptions& opts) const {
  return impl_->root.address && opts.DisableExternalRefs == impl_->disable_external_refs &&
         IdentityOf(opts.RootDocument) == impl_->root;
}

const ErasedOutcome* ResolveMemo::Find(const rf::TypeInfo& type, const Reference& ref,
                                       const ResolveOptions& opts) const {
  // An empty memo is dismissed before identities are worked out.
  if (impl_->answers.empty() || !Serves(opts)) return nullptr;
  const MemoIdentity document = IdentityOf(opts.TargetDocument);
  if (!document.address) return nullptr;
  // The base is used as the options give it, here and in `Keep`, so an empty location and "." are
  // separate questions.
  auto it = impl_->answers.find(Impl::KeyView{&type, ref.str(), opts.TargetLocation, document});
  return it == impl_->answers.end() ? nullptr : &it->second;
}

void ResolveMemo::Keep(const rf::TypeInfo& type, const Reference& ref, const ResolveOptions& opts,
                       const ErasedOutcome& answer) {
  if (!Serves(opts)) return;
  Impl::Key key{&type, ref.str(), opts.TargetLocation, opts.TargetDocument, {}};
  // Taken from the copy inside the key: when a handle holds its document by value, the copy has an
  // address of its own.
  key.document = IdentityOf(key.handle);
  if (!key.document.address) return;
  // An answer already present stays, so pointers given out by `Find` keep their meaning.
  impl_->answers.try_emplace(std::move(key), answer);
}

ErasedOutcome ResolveErased(const support::Context& ctx, const Reference& ref, const ErasedTarget& target,
                            const ResolveOptions& in, const PreparedReference* prepared) {
  if (in.RootDocument.IsNil()) return Failed(support::New("root document is required"));
  static const std::string kDot = ".";
  // Both branches are named strings, so this binds to one of them without a temporary; that is why
  // "." is a static.
  const std::string& base = in.TargetLocation.empty() ? kDot : in.TargetLocation;
  if (in.TargetDocument.IsNil()) return Failed(support::New("target document is required"));
  if (prepared && prepared->Known) return *prepared->Known;
  ResolveMemo* memo = nullptr;
  if (in.Memo) {
    if (const ErasedOutcome* known = in.Memo->Find(*target.Type, ref, in)) return *known;
    // Stays null when the memo belongs to another root or setting, so this answer is not recorded
    // there.
    if (in.Memo->Serves(in)) memo = in.Memo;
  }
  const Caches caches = CachesOf(in.RootDocument);
  if (!caches) return Failed(support::Errorf("root document %s offers no reference caches", TypeNameOf(in.RootDocument)));

  // Only the document part decides: "#/a" stays inside the target document, whatever its fragment.
  const bool external = !GetURIView(ref).empty();
  // The absolute form, fragment and key: the caller's when it has worked them out already.
  std::string own_fragment, own_key;
  const AbsoluteReferenceResult* absolute = nullptr;
  // Views into the prepared reference or into the two strings above, which is why those are
  // declared outside the branch.
  std::string_view fragment, key;
  if (prepared && prepared->Absolute) {
    absolute = prepared->Absolute;
    fragment = prepared->Fragment;
    key = prepared->Key;
  } else {
    own_fragment = GetJSONPointer(ref);
    auto found = FindAbsoluteReference(ref, base);
    if (!found) return Failed(found.error());
    absolute = *found;
    own_key = TargetKey(absolute->AbsoluteReference, own_fragment);
    fragment = own_fragment;
    key = own_key;
  }
  const std::string& location = absolute->AbsoluteReference;
  // The object cache's key for this target type, made once for the lookup and the store.
  const std::string typed_key = Caches::TypedKey(*target.Type, key);

  // The answer, remembered (when there is a memo) as a repeat would get it from the caches:
  // with the object the cache holds, not built by that repeat, and no findings.
  auto answer = [&](Step s, const std::string& path, rf::AnyValue kept, rf::AnyValue document) {
    ErasedOutcome out = Done(std::move(s), path, std::string(key), std::move(document));
    // An entry of another type (or none) would be a miss for the repeat.
    if (memo && kept.Type() == target.Type) {
      // `Built` and the findings keep their defaults, so findings are reported once and not again
      // for repeats. The path is `location` even where the first answer gave `base`, because a
      // cache hit reports `location`.
      ErasedOutcome repeat;
      repeat.Found = true;
      repeat.Object = std::move(kept);
      repeat.AbsoluteDocumentPath = location;
      repeat.AbsoluteReference = out.AbsoluteReference;
      repeat.ResolvedDocument = out.ResolvedDocument;
      memo->Keep(*target.Type, ref, in, repeat);
    }
    return out;
  };
  auto hit = [&]() -> std::optional<rf::AnyValue> {
    auto [cached, found] = caches.ObjectAt(*target.Type, typed_key);
    if (found) return cached;
    return std::nullopt;
  };

  if (!external) {
    if (auto cached = hit()) {
      Step s;
      // Copied before the cached value is moved into the step, and only when there is a memo to
      // receive it.
      rf::AnyValue kept = memo ? *cached : rf::AnyValue();
      s.Object = std::move(*cached);
      return answer(std::move(s), location, std::move(kept), in.TargetDocument);
    }
    Step s = resolveAgainstDocument(ctx, target, fragment, in);
    if (s.Err) return Failed(std::move(s.Err), std::move(s.Findings));
    // What gets remembered is the object the cache ended up with, which a repeat would receive
    // too.
    rf::AnyValue kept = caches.KeepObjectAt(*target.Type, typed_key, s.Object);
    return answer(std::move(s), base, std::move(kept), in.TargetDocument);
  }

  // Placed after the branch for internal references, which keep working when external ones are
  // disabled.
  if (in.DisableExternalRefs) return Failed(support::New("external reference not allowed"));
  // Where the reference may lead is checked before anything is read, cached bytes included.
  switch (absolute->Classification->Type) {
    case utils::ReferenceType::URL:
      if (support::Error err = CheckURLAccess(in, location)) return Failed(std::move(err));
      break;
    case utils::ReferenceType::FilePath:
      if (support::Error err = CheckFileAccess(in, base, location)) return Failed(std::move(err));
      break;
    default:
      break;
  }
  // Called again after a load, since `resolveAgainstData` may have stored the tree in the
  // meantime.
  auto tree_of = [&]() -> rf::AnyValue {
    auto [tree, found] = caches.Tree(location);
    return found ? tree : rf::AnyValue();
  };
  auto [bytes, have_bytes] = caches.Bytes(location);
  std::optional<rf::AnyValue> cached = hit();
  // An object without its document's bytes is not enough: the document is then loaded again,
  // though `KeepObjectAt` keeps the older object in the cache.
  if (cached && have_bytes) {
    Step s;
    rf::AnyValue kept = memo ? *cached : rf::AnyValue();
    s.Object = std::move(*cached);
    return answer(std::move(s), location, std::move(kept), tree_of());
  }
  if (have_bytes) {
    // A further target of a document already read: built from the cached parse, and kept, so
    // that every later reference to it shares this object.
    rf::AnyValue tree = tree_of();
    Step s;
    if (const auto* t = tree.As<support::yaml::NodePtr>(); t && *t) {
      s = BuildFromTree(ctx, target, *t, fragment, in);
    } else {
      // The bytes are there but no usable tree, so they are parsed again, which also stores the
      // tree that the next line picks up.
      s = resolveAgainstData(ctx, target, caches, location, bytes ? *bytes : std::string(), fragment, in);
      tree = tree_of();
    }
    if (s.Err) return Failed(std::move(s.Err), std::move(s.Findings));
    rf::AnyValue kept = caches.KeepObjectAt(*target.Type, typed_key, s.Object);
    return answer(std::move(s), location, std::move(kept), std::move(tree));
  }
  Step s;
  // First contact with this document. Files and URLs can be loaded; another kind of reference ends
  // as an error.
  switch (absolute->Classification->Type) {
    case utils::ReferenceType::URL:
      s = resolveAgainstURL(ctx, target, caches, location, fragment, in);
      break;
    case utils::ReferenceType::FilePath:
      s = resolveAgainstFilePath(ctx, target, caches, location, fragment, in, base);
      break;
    default:
      return Failed(support::Errorf("unsupported reference type: %d", static_cast<int>(absolute->Classification->Type)));
  }
  if (s.Err) return Failed(std::move(s.Err), std::move(s.Findings));
  rf::AnyValue kept = caches.KeepObjectAt(*target.Type, typed_key, s.Object);
  // Taken out before the step itself is moved into `answer`.
  rf::AnyValue document = std::move(s.Document);
  return answer(std::move(s), location, std::move(kept), std::move(document));
}

}  // namespace detail

// Takes the key without its type prefix, which `Object` adds. A root without caches gives the same
// result as a miss.
std::pair<rf::AnyValue, bool> CachedReferencedObject(const rf::AnyValue& root, const rf::TypeInfo& type,
                                                     std::string_view key) {
  const detail::Caches caches = detail::CachesOf(root);
  if (!caches) return {};
  return caches.Object(type, key);
}

bool HasReferenceCaches(const rf::AnyValue& root) { return static_cast<bool>(detail::CachesOf(root)); }

// Returns the object to use from now on: the one already cached under this type and key if there
// is one, else `value`. Without caches, `value` comes back and is stored nowhere.
rf::AnyValue KeepReferencedObject(const rf::AnyValue& root, const rf::TypeInfo& type, std::string_view key,
                                  rf::AnyValue value) {
  const detail::Caches caches = detail::CachesOf(root);
  if (!caches) return value;
  return caches.KeepObject(type, key, std::move(value));
}

}  // namespace openapi::references
