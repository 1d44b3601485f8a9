/*
 * Walks the entry document's tree for external `$ref`s and loads the remote documents they name,
 * one level of references at a time. Worker threads fetch and parse into a result list; after they
 * are joined, the calling thread alone writes the root document's caches and the memo's failed
 * fetches. The documents loaded in one level supply the references of the next.
 */
#include "openapi/references/prefetch.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "openapi/marshaller/model.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/yaml.h"

namespace openapi::references {

namespace {

namespace rf = support::reflect;
using support::yaml::Kind;
using support::yaml::Node;
using support::yaml::NodePtr;

// The `$ref` texts of a tree that name another document, in document order. Aliases are not
// followed: a document's own references are all written somewhere in it.
std::vector<std::string> ExternalRefs(const NodePtr& tree) {
  std::vector<std::string> out;
  std::vector<const Node*> stack{tree.get()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!n || n->Kind == Kind::Alias) continue;
    if (n->Kind == Kind::Mapping) {
      // A mapping's content alternates keys and values, so the walk goes in pairs; `i + 1` keeps a
      // key without a value from being read past the end.
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
        const Node* k = n->Content[i].get();
        const Node* v = n->Content[i + 1].get();
        if (k && v && k->Kind == Kind::Scalar && k->Value == "$ref" && v->Kind == Kind::Scalar && !v->Value.empty() &&
            v->Value.front() != '#')
          out.push_back(v->Value);
      }
    }
    // The stack pops the last entry first, so children are pushed in reverse to be visited in
    // document order.
    for (auto it = n->Content.rbegin(); it != n->Content.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

// One download's outcome. With neither `tree` nor `err` set, the body did not parse, and nothing
// is recorded for it.
struct Fetched {
  std::string url;
  NodePtr tree;
  std::string bytes;
  support::Error err;
};

}  // namespace

void PrefetchRemoteDocuments(const support::Context& ctx, const NodePtr& tree, const ResolveOptions& opts,
                             const PrefetchOptions& limits) {
  if (!tree || opts.DisableExternalRefs) return;
  rf::AnyRef root = DocumentRef(opts.RootDocument);
  if (!root.Valid()) return;
  const auto* caches = root.Type().Ops<marshaller::ResolutionTarget>(true);
  if (!caches) return;
  const std::shared_ptr<system::Client> client = opts.HTTPClient ? opts.HTTPClient : DefaultHTTPClient();
  // Null without a memo; failures are then dropped.
  FailedFetches* failed = opts.Memo ? &opts.Memo->Extend<FailedFetches>() : nullptr;
  caches->InitCache(root.Address());

  std::set<std::string> seen;
  int fetchedCount = 0;
  std::vector<std::pair<NodePtr, std::string>> level{{tree, opts.TargetLocation.empty() ? "." : opts.TargetLocation}};
  for (int depth = 0; depth < limits.MaxLevels && !level.empty() && !ctx.Done(); ++depth) {
    std::vector<std::string> urls;
    for (const auto& [doc, base] : level) {
      for (const std::string& text : ExternalRefs(doc)) {
        auto abs = FindAbsoluteReference(Reference(text), base);
        if (!abs || (*abs)->Classification->Type != utils::ReferenceType::URL) continue;
        const std::string& url = (*abs)->AbsoluteReference;
        // Recorded before the checks below, so a URL that is skipped or refused is not considered
        // again at a deeper level.
        if (!seen.insert(url).second) continue;
        if (caches->GetCachedReferenceDocument(root.Address(), url).second) continue;
        if (CheckURLAccess(opts, url)) continue;  // the resolution reports the refusal itself
        // Counts the URLs queued in this level too: with 998 fetched and a limit of 1000, two more
        // are queued and the third stops the loop.
        if (fetchedCount + static_cast<int>(urls.size()) >= limits.MaxDocuments) break;
        urls.push_back(url);
      }
    }
    if (urls.empty()) break;
    fetchedCount += static_cast<int>(urls.size());

    // Sized before the threads start, so the vector never reallocates and each worker writes only
    // the slots whose index it drew from `next`.
    std::vector<Fetched> results(urls.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < urls.size();) {
        Fetched& f = results[i];
        f.url = urls[i];
        // An exception that left a thread's function would end the process, so it becomes this
        // URL's error instead.
        try {
          system::Request req;
          req.URL = f.url;
          req.Ctx = ctx;
          req.Addresses = system::AddressPolicy{.Private = opts.Access.PrivateAddresses,
                                                .AllowedHosts = opts.Access.AllowedHosts};
          auto res = client->Do(req);
          if (!res) {
            f.err = res.error();
            continue;
          }
          if (res->StatusCode < 200 || res->StatusCode > 299) {
            f.err = support::Errorf("HTTP request failed with status %d", res->StatusCode);
            continue;
          }
          auto parsed = support::yaml::Parse(res->Body);
          if (!parsed) continue;  // left to the resolution, which reports it where it is used
          f.tree = *parsed;
          f.bytes = std::move(res->Body);
        } catch (const std::exception& e) {
          f.err = support::Errorf("fetching %s: %s", f.url, e.what());
        }
      }
    };
    // The calling thread works too: 10 URLs with `MaxParallel` 4 start three extra threads, and a
    // limit of 0 still leaves one worker.
    const int n = std::max(1, std::min<int>(limits.MaxParallel, static_cast<int>(urls.size())));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(n - 1));
    for (int i = 1; i < n; ++i) threads.emplace_back(worker);
    worker();
    // The workers hold references to locals of this round, and their results may be read only once
    // they have finished.
    for (std::thread& t : threads) t.join();

    std::vector<std::pair<NodePtr, std::string>> deeper;
    for (Fetched& f : results) {
      if (f.err) {
        if (failed) failed->ByURL.emplace(f.url, f.err);
        continue;
      }
      if (!f.tree) continue;
      // The tree before the bytes, as the resolver keeps them.
      caches->StoreExternalDocumentInCache(root.Address(), f.url, rf::AnyValue(f.tree));
      caches->StoreReferenceDocumentInCache(root.Address(), f.url, std::make_shared<const std::string>(std::move(f.bytes)));
      // The document's own URL becomes the base for the relative references inside it.
      deeper.emplace_back(f.tree, f.url);
    }
    level = std::move(deeper);
  }
}

}  // namespace openapi::references
