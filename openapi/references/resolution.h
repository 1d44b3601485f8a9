// Turning a `$ref` into an object: the one resolver under every reference of a document.
//
// `Resolve<T>` makes the reference absolute (resolution_cache.h), serves it from the root
// document's caches when it can, and otherwise follows it into the same in-memory document,
// a file (through `VirtualFS`) or a URL (through `HTTPClient`), walks the JSON pointer of its
// fragment, and builds the object from the YAML node found with the caller's unmarshaller. It
// resolves one step: an object that is itself a reference is the caller's to follow, with the
// result's `AbsoluteDocumentPath` and `ResolvedDocument` as the next base.
//
//   references::ResolveOptions opts{.RootDocument = support::reflect::AnyValue(doc.get()),
//                                   .TargetLocation = "specs/openapi.yaml"};
//   auto out = references::Resolve<Thing>(ctx, references::Reference("common.yaml#/Thing"),
//                                         unmarshalThing, opts);
//   if (out.Err) return out.Err;   // findings in out.Findings either way
//   out.Result->Object;            // std::shared_ptr<Thing>
//
// Caches (in the root document, see marshaller/model.h): the built objects by absolute
// reference with decoded fragment, the bytes of each external document and its parsed tree by
// absolute location. An external document is read and parsed once per root document, and
// every target built from it is kept, so one shared components file referenced from
// everywhere costs one read, one parse and one build per distinct target.
//
// Safety: files are read through `VirtualFS` (default: regular files only, size-limited),
// URLs through `HTTPClient` (default: time-outs, redirect limit, http and https only, body
// limit), each bound to the caller's context; where they may lead is `ResolveOptions::Access`
// (by default files inside the entry document's folder and public addresses only).
//
// Thread-safety: `Resolve` takes no lock of its own; the caches it uses are concurrent, so it
// may run on many tasks against one root document. Two tasks resolving one reference at once
// may both build it; the last store wins.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/references/reference.h"
#include "openapi/references/resolution_cache.h"
#include "openapi/references/resolve_result.h"
#include "openapi/system/system.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/slog/slog.h"
#include "support/yaml/node.h"

namespace openapi::references {

namespace detail {
class ResolveMemo;
}  // namespace detail

// Where the references of a resolution may lead. The default is the safe one: file references
// stay inside the folder of the document the resolution starts from (and below it; a link that
// leads out is refused too), and remote references never reach loopback, link-local or
// private addresses (checked for every address a host name resolves to, and for every
// redirect). Callers that must read more say so here.
struct ReferenceAccess {
  // The folder file references must stay inside; empty: the folder of the entry document (the
  // first `TargetLocation` of the resolution, fixed by `PinAccess` before the base moves).
  std::string Folder{};
  // File references may read any file.
  bool AnyFile = false;
  // Remote references may reach loopback, link-local and private addresses.
  bool PrivateAddresses = false;
  // Hosts (names or addresses, such as "127.0.0.1") that remote references may reach although
  // they are loopback, link-local or private.
  std::vector<std::string> AllowedHosts{};
};

struct ResolveOptions {
  // The root document (a borrowed pointer to a model): its caches serve the resolution.
  support::reflect::AnyValue RootDocument{};
  // Location (file path or URL) of the document that holds the reference; empty means ".".
  std::string TargetLocation{};
  // The in-memory document that holds the reference (a model or a YAML node tree).
  support::reflect::AnyValue TargetDocument{};
  bool DisableExternalRefs = false;
  // Null: the operating system's file system, regular files only.
  std::shared_ptr<system::VirtualFS> VirtualFS{};
  // The largest referenced file read; a larger one fails with "<path>: file is larger than <n>
  // bytes". (The operating system's file system also applies its own limit.)
  std::int64_t MaxDocumentBytes = system::kDefaultMaxDocumentBytes;
  // Null: the process's default client.
  std::shared_ptr<system::Client> HTTPClient{};
  bool SkipValidation = false;
  // Where references may lead (see `ReferenceAccess`).
  ReferenceAccess Access{};
  // Set by a pass over a whole document for its length (see `detail::ResolveMemo`); null
  // elsewhere.
  detail::ResolveMemo* Memo = nullptr;
};

// What an unmarshaller gives: the object built (null when none), its findings and an error.
template <class T>
struct Unmarshaled {
  std::shared_ptr<T> Object;
  std::vector<support::Error> Findings;
  support::Error Err;
};
template <class T>
using Unmarshal = std::function<Unmarshaled<T>(const support::Context&, const support::yaml::NodePtr&, bool)>;

// The result (null on failure), the unmarshaller's findings (also beside an error) and the
// error.
//
// `Built` tells whether this call built the object. An object not built here lives in the
// target document's tree or in the root document's caches; holders that keep the result next
// to that document (a wrapper's or schema's stored result) keep it through a non-owning
// handle, so that references that lead round in a circle never keep each other alive.
template <class T>
struct ResolveOutcome {
  std::shared_ptr<ResolveResult<T>> Result;
  std::vector<support::Error> Findings;
  support::Error Err;
  bool Built = false;
};

// What resolving a reference through its holder gives: the findings of the target(s) read
// and one error (empty on success).
struct Outcome {
  std::vector<support::Error> Findings;
  support::Error Err;
};

// The most references one resolution follows in a chain: a chain of distinct documents can be
// endless (a server that makes up documents), so it ends with an error instead.
inline constexpr int kMaxReferenceHops = 1000;
support::Error TooManyHops(const std::string& ref);

// Fixes the confinement folder of `opts.Access` to the folder of `opts.TargetLocation` when none
// is set yet: called where a resolution moves its base on to another document, so that the
// folder stays the entry document's.
void PinAccess(ResolveOptions& opts);

// Whether the resolution may read the file at `location` (an absolute reference of a file):
// empty, or the error that refuses it. `base` stands for the entry document when no folder is
// pinned.
support::Error CheckFileAccess(const ResolveOptions& opts, std::string_view base, std::string_view location);
// Whether the resolution may fetch `url`: the address policy of `opts.Access` applied to a host
// written as an address or "localhost" (host names are checked when they are resolved, see
// `system::AddressPolicy`).
support::Error CheckURLAccess(const ResolveOptions& opts, std::string_view url);
// The folder file references of a resolution are confined to (cleaned, absolute), given the
// base location used when none is pinned.
std::string ConfinementFolder(const ResolveOptions& opts, std::string_view base);

// "a -> b -> c".
std::string JoinChain(const std::vector<std::string>& chain);

// Debug lines of the resolution (such as the base a document's `$self` sets) go to the logger
// stored in the context under this key, when there is one.
inline constexpr support::ContextKey<support::slog::Logger> LoggerContextKey{"references.logger"};
void DebugLog(const support::Context& ctx, std::string_view message, std::vector<support::slog::Attr> attrs = {});

// The value a document handle refers to (through pointers, shared references and optionals);
// invalid for an empty or null handle.
support::reflect::AnyRef DocumentRef(const support::reflect::AnyValue& document);

// The process's default file system and HTTP client for references.
std::shared_ptr<system::VirtualFS> DefaultVirtualFS();
std::shared_ptr<system::Client> DefaultHTTPClient();

// The root document's referenced-object cache, keyed by a target's absolute reference and its
// type: wrappers of different kinds whose `$ref`s lead to one place each get their own entry.
// An entry, once stored, is never replaced, so handles that borrow a cached object stay valid
// as long as the root document lives.
//
// The cached object of `type` under `key`, if any.
std::pair<support::reflect::AnyValue, bool> CachedReferencedObject(const support::reflect::AnyValue& root,
                                                                   const support::reflect::TypeInfo& type,
                                                                   std::string_view key);
// Whether `root` offers the caches (else nothing is kept and every lookup misses).
bool HasReferenceCaches(const support::reflect::AnyValue& root);
// Stores `value` (of `type`) unless the entry exists; the object the cache holds afterwards
// (`value`, or the one stored before), or `value` itself when the root offers no caches.
support::reflect::AnyValue KeepReferencedObject(const support::reflect::AnyValue& root,
                                                const support::reflect::TypeInfo& type, std::string_view key,
                                                support::reflect::AnyValue value);

namespace detail {
struct ErasedUnmarshaled {
  support::reflect::AnyValue Object;  // a std::shared_ptr<T>, empty when none was built
  std::vector<support::Error> Findings;
  support::Error Err;
};
struct ErasedTarget {
  const support::reflect::TypeInfo* Type = nullptr;  // of std::shared_ptr<T>
  std::string_view Name;                              // "*T", as messages print it (static text)
  support::Result<support::reflect::AnyValue> (*Cast)(const support::reflect::AnyValue&) = nullptr;
  // Runs the caller's unmarshaller `fn` (an `Unmarshal<T>`).
  ErasedUnmarshaled (*Unmarshal)(const void* fn, const support::Context&, const support::yaml::NodePtr&, bool) = nullptr;
  const void* UnmarshalFn = nullptr;
};
struct ErasedOutcome {
  bool Found = false;
  bool Built = false;
  support::reflect::AnyValue Object;
  std::string AbsoluteDocumentPath;
  Reference AbsoluteReference;
  support::reflect::AnyValue ResolvedDocument;
  std::vector<support::Error> Findings;
  support::Error Err;
};
// `head`, `separator` and `tail` as one text, in one allocation.
inline std::string JoinKey(std::string_view head, char separator, std::string_view tail) {
  std::string key;
  key.reserve(head.size() + 1 + tail.size());
  key += head;
  key += separator;
  key += tail;
  return key;
}
// The key a target is known by in the chain and the caches: the absolute reference, then "#"
// and the decoded fragment when there is one.
inline std::string TargetKey(const std::string& absolute, std::string_view fragment) {
  return fragment.empty() ? absolute : JoinKey(absolute, '#', fragment);
}
// What a caller that has already worked out a reference's absolute form against the options'
// `TargetLocation` hands on, so that it is not worked out again: the absolute result, the
// decoded fragment and the target's key (`TargetKey`).
//
// `Known` (optional, instead of the rest): the answer the options' memo gave for this very
// question (`ResolveMemo::Find` with the same options), which then stands as the answer.
struct PreparedReference {
  const AbsoluteReferenceResult* Absolute = nullptr;
  std::string_view Fragment;
  std::string_view Key;
  const ErasedOutcome* Known = nullptr;
};
ErasedOutcome ResolveErased(const support::Context& ctx, const Reference& ref, const ErasedTarget& target,
                            const ResolveOptions& opts, const PreparedReference* prepared = nullptr);

// What one pass over a whole document remembers of the resolutions it made, so that a
// resolution asked again (the same target type, `$ref` text, base location and target
// document) is answered without working out the reference again or looking into the caches.
//
// Only answers that a repeat would find in the root document's caches are remembered: after a
// successful resolution the target is kept in the referenced-object cache, and an external
// document's bytes and tree in theirs, and the resolver never replaces any of them, so a
// repeat would be a cache hit giving exactly that target, location, key and document. The
// memo serves one root document with one setting of `DisableExternalRefs` (the ones it was
// made for; other options are passed by) and lives no longer than the pass that made it, on
// the task that made it: it takes no lock.
class ResolveMemo {
 public:
  ResolveMemo(const support::reflect::AnyValue& root, bool disable_external_refs);
  ~ResolveMemo();
  ResolveMemo(const ResolveMemo&) = delete;
  ResolveMemo& operator=(const ResolveMemo&) = delete;

  // The remembered answer, or null (also when the memo does not serve `opts`). The answer
  // stays where it is while the memo lives.
  const ErasedOutcome* Find(const support::reflect::TypeInfo& type, const Reference& ref,
                            const ResolveOptions& opts) const;
  // Remembers `answer` (found, with the cached object and no findings) for this question;
  // nothing when the memo does not serve `opts`. `type` names the kind of answer: the target
  // type for the generic resolver's, another type for a caller's own kind of answer.
  void Keep(const support::reflect::TypeInfo& type, const Reference& ref, const ResolveOptions& opts,
            const ErasedOutcome& answer);
  // Whether the memo serves resolutions with these options.
  bool Serves(const ResolveOptions& opts) const;

  // What another layer remembers for the length of the pass, one record per type `E` (which
  // derives from `Extension`), made empty on first use and dropped with the memo. Like the
  // memo it serves only the task that made it.
  struct Extension {
    virtual ~Extension() = default;
  };
  template <class E>
  E& Extend() {
    static const char tag = 0;
    Extension* found = FindExtension(&tag);
    if (!found) found = &AddExtension(&tag, std::make_unique<E>());
    return static_cast<E&>(*found);
  }

 private:
  Extension* FindExtension(const void* tag) const;
  Extension& AddExtension(const void* tag, std::unique_ptr<Extension> made);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
// The JSON pointer options of navigations in a pass: the default ones with, when the pass has
// a memo, an index of the large mappings navigated (kept by the memo, see
// `jsonpointer::MappingIndex`).
const jsonpointer::Options& PointerOptions(ResolveMemo* memo);
// The found value as JSON for messages; empty when it cannot be written.
std::string DescribeValue(const support::reflect::AnyValue& value);
std::string TypeNameOf(const support::reflect::AnyValue& value);
}  // namespace detail

// A found value as an object of type T: the object itself when it is one (no copy), a copy
// when it is held by value, else "expected %T, got %T (value: %s)".
template <class T>
support::Result<std::shared_ptr<T>> cast(const support::reflect::AnyValue& found) {
  if (const auto* p = found.As<std::shared_ptr<T>>()) return *p;
  if (const auto* p = found.As<T*>()) return Borrowed(*p);
  if (const auto* p = found.As<T>()) return std::make_shared<T>(*p);
  return std::unexpected(support::Errorf("expected %s, got %s (value: %s)", "*" + support::reflect::TypeOf<T>().Name(),
                                         detail::TypeNameOf(found), detail::DescribeValue(found)));
}

// `prepared` (optional): the reference's absolute form against `opts.TargetLocation`, when the
// caller has it already.
template <class T>
ResolveOutcome<T> Resolve(const support::Context& ctx, const Reference& ref, const Unmarshal<T>& unmarshal,
                          const ResolveOptions& opts, const detail::PreparedReference* prepared = nullptr) {
  namespace rf = support::reflect;
  static const std::string name = "*" + rf::TypeOf<T>().Name();
  detail::ErasedTarget target;
  target.Type = &rf::TypeOf<std::shared_ptr<T>>();
  target.Name = name;
  target.Cast = [](const rf::AnyValue& found) -> support::Result<rf::AnyValue> {
    auto object = cast<T>(found);
    if (!object) return std::unexpected(object.error());
    return rf::AnyValue(std::move(*object));
  };
  target.Unmarshal = [](const void* fn, const support::Context& c, const support::yaml::NodePtr& node, bool skip) {
    Unmarshaled<T> u = (*static_cast<const Unmarshal<T>*>(fn))(c, node, skip);
    detail::ErasedUnmarshaled out;
    if (u.Object) out.Object = rf::AnyValue(std::move(u.Object));
    out.Findings = std::move(u.Findings);
    out.Err = std::move(u.Err);
    return out;
  };
  target.UnmarshalFn = &unmarshal;
  if (prepared && prepared->Known) {
    // An answer remembered by the options' memo: a target the caches hold, found before.
    const detail::ErasedOutcome& known = *prepared->Known;
    ResolveOutcome<T> out;
    out.Result = std::make_shared<ResolveResult<T>>();
    if (const auto* p = known.Object.As<std::shared_ptr<T>>()) out.Result->Object = *p;
    out.Result->AbsoluteDocumentPath = known.AbsoluteDocumentPath;
    out.Result->AbsoluteReference = known.AbsoluteReference;
    out.Result->ResolvedDocument = known.ResolvedDocument;
    return out;
  }
  detail::ErasedOutcome e = detail::ResolveErased(ctx, ref, target, opts, prepared);
  ResolveOutcome<T> out;
  out.Findings = std::move(e.Findings);
  out.Err = std::move(e.Err);
  if (out.Err || !e.Found) return out;
  out.Built = e.Built;
  out.Result = std::make_shared<ResolveResult<T>>();
  if (const auto* p = e.Object.As<std::shared_ptr<T>>()) out.Result->Object = *p;
  out.Result->AbsoluteDocumentPath = std::move(e.AbsoluteDocumentPath);
  out.Result->AbsoluteReference = std::move(e.AbsoluteReference);
  out.Result->ResolvedDocument = std::move(e.ResolvedDocument);
  return out;
}

}  // namespace openapi::references
