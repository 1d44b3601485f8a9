/*
 * Expands a schema into a self-contained copy in two passes that share one `Run`: its counters,
 * its limits and the table of references met. The first pass resolves each reference it meets,
 * follows it, and marks those that close a loop, giving each a "$defs" name. The second pass
 * copies the tree, puts copies of the targets in place of references and keeps the marked ones as
 * rewritten references. It depends on the first for the resolution results and for a table entry
 * under each key, and fails when either is absent. Last, the expanded targets of the kept
 * references are stored in the result's "$defs", and unused definitions are dropped on request.
 */
#include "openapi/jsonschema/oas3/inline.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/core_model.h"
#include "support/yaml/node.h"

namespace openapi::jsonschema::oas3 {

namespace rf = support::reflect;
using JSONSchemaR = JSONSchema<Referenceable>;

namespace {

constexpr std::string_view kDefsRef = "#/$defs/";

// The references met, in the order first met; further keys may name the same record.
class RefMap {
 public:
  std::shared_ptr<refInfo> Get(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : it->second;
  }
  // The index and the ordered list hold the same shared record, so a change made through one is
  // seen through the other.
  std::shared_ptr<refInfo> GetOrAdd(const std::string& key) {
    if (auto found = Get(key)) return found;
    auto info = std::make_shared<refInfo>();
    index_.emplace(key, info);
    order_.emplace_back(key, info);
    return info;
  }
  // Adds a second key for an existing record; a key already present keeps its record. `Entries`
  // then yields the record twice, so code that walks it has to cope with repeats.
  void Alias(const std::string& key, std::shared_ptr<refInfo> info) {
    if (index_.emplace(key, info).second) order_.emplace_back(key, std::move(info));
  }
  bool Empty() const { return order_.empty(); }
  const std::vector<std::pair<std::string, std::shared_ptr<refInfo>>>& Entries() const { return order_; }

 private:
  std::unordered_map<std::string, std::shared_ptr<refInfo>> index_;
  std::vector<std::pair<std::string, std::shared_ptr<refInfo>>> order_;
};

// One reference that is being followed on the current path. The flag tells whether the child edge
// last taken out of its target, among those that set it, lets an instance stop there.
struct loopFrame {
  std::string ref;
  bool detectedEscapeRoute = false;
};

class cycleCounter {
 public:
  explicit cycleCounter(std::int64_t limit) : limit_(limit) {}
  // Counts before it compares: with a limit of 3 the third visit passes and the fourth fails. The
  // one counter runs on through both passes.
  support::Error increment() {
    if (++visits_ > limit_) return support::Errorf("%w: %d cycles exceeded limit of %d", support::Error(ErrInlineTimeout), visits_, limit_);
    return {};
  }

 private:
  std::int64_t visits_ = 0;
  std::int64_t limit_;
};

struct Run {
  // Both are held by reference, so the caller's context and options must outlive the run.
  const support::Context& ctx;
  const InlineOptions& opts;
  RefMap refs;
  cycleCounter counter;
  std::int64_t copies = 0;
  std::int64_t maxCopies;

  // Both passes call this before any work on a schema, so cancellation and the limits are noticed
  // at each step. Depth 1000 still passes and 1001 fails, which also bounds the recursion on the
  // call stack.
  support::Error VisitStart(int depth) {
    if (ctx.Done()) return support::Errorf("%w: %w", support::Error(ErrInlineTimeout), ctx.Err());
    if (depth > kMaxInlineDepth)
      return support::Errorf("%w: schemas nested deeper than %d", support::Error(ErrInlineTimeout), kMaxInlineDepth);
    return counter.increment();
  }
  // Inlining a reference takes two of these copies, one of the reference and one of its target, so
  // the limit can be reached with fewer schemas than its number.
  support::Result<JSONSchemaRef> Copy(const JSONSchemaR& s) {
    if (++copies > maxCopies)
      return std::unexpected(support::Errorf("%w: %d schema copies exceeded limit of %d",
                                             support::Error(ErrInlineTimeout), copies, maxCopies));
    return s.ShallowCopy();
  }
};

// How a child edge affects loop detection: True means an instance can do without the child, False
// means it cannot, and Unchanged leaves the flag of the current frame as it was.
enum class Escape { Unchanged, True, False };

// Calls `fn(slot, escape)` for each child of `s` in the fixed order; the first error ends it.
// Map entries are taken over a snapshot of the keys, skipping keys deleted meanwhile; a
// changed slot is stored back under its key.
template <class Fn>
support::Error ForEachChild(Schema& s, Fn&& fn) {
  auto list = [&](values::Box<JSONSchemaList>& l, Escape e) -> support::Error {
    if (!l) return {};
    for (std::size_t i = 0; i < l->size(); ++i)
      if (support::Error err = fn((*l)[i], e)) return err;
    return {};
  };
  auto single = [&](JSONSchemaRef& slot, Escape e) -> support::Error { return slot ? fn(slot, e) : support::Error(); };
  auto map = [&](const std::shared_ptr<JSONSchemaMap>& m, auto escapeFor) -> support::Error {
    if (!m) return {};
    // The keys are gathered first because `fn` may lead to changes of this map, and the walk
    // should not run over a map that is being altered.
    std::vector<std::string> keys;
    m->All()([&](const std::string& k, const JSONSchemaRef&) {
      keys.push_back(k);
      return true;
    });
    for (const std::string& k : keys) {
      auto [value, present] = m->Get(k);
      if (!present) continue;
      JSONSchemaRef slot = value;
      if (support::Error err = fn(slot, escapeFor(k))) return err;
      // Analysis leaves its slots alone, so this store happens only in the copying pass, where
      // each child is replaced by its copy.
      if (slot != value) m->Set(k, std::move(slot));
    }
    return {};
  };
  // With two or more alternatives an instance may pick another branch, so a loop through one of
  // them can end; a single alternative has to be taken.
  const auto several = [](const values::Box<JSONSchemaList>& l) {
    return l && l->size() > 1 ? Escape::True : Escape::False;
  };
  if (support::Error err = list(s.AllOf, Escape::Unchanged)) return err;
  if (support::Error err = list(s.OneOf, several(s.OneOf))) return err;
  if (support::Error err = list(s.AnyOf, several(s.AnyOf))) return err;
  if (support::Error err = list(s.PrefixItems, Escape::Unchanged)) return err;
  for (JSONSchemaRef* slot : {&s.Contains, &s.If, &s.Then, &s.Else})
    if (support::Error err = single(*slot, Escape::Unchanged)) return err;
  if (support::Error err = map(s.DependentSchemas, [](const std::string&) { return Escape::True; })) return err;
  if (support::Error err = map(s.PatternProperties, [](const std::string&) { return Escape::Unchanged; })) return err;
  for (JSONSchemaRef* slot : {&s.PropertyNames, &s.UnevaluatedItems, &s.UnevaluatedProperties})
    if (support::Error err = single(*slot, Escape::Unchanged)) return err;
  // With no minItems, or with 0, an empty array is valid and ends the loop. With minItems 1 an
  // item is needed, so the edge gives no way out.
  if (support::Error err = single(s.Items, s.MinItems.value_or(0) == 0 ? Escape::True : Escape::False)) return err;
  for (JSONSchemaRef* slot : {&s.ContentSchema, &s.Not})
    if (support::Error err = single(*slot, Escape::Unchanged)) return err;
  const std::vector<std::string> required = s.Required.value_or(std::vector<std::string>{});
  // A property missing from `required` may be left out. With required ["id"], a loop through
  // "child" can end, while one through "id" cannot.
  if (support::Error err = map(s.Properties, [&](const std::string& k) {
        return std::find(required.begin(), required.end(), k) == required.end() ? Escape::True : Escape::False;
      }))
    return err;
  return single(s.AdditionalProperties, Escape::True);
}

// Builds the key under which both passes file a reference, so it has to come out the same in each.
// A text without a document part gets the target location in front: "#/$defs/X" with target
// "api.yaml" becomes "api.yaml#/$defs/X".
std::string getAbsRef(const JSONSchemaR& s, const InlineOptions& opts) {
  const std::string abs = s.GetAbsRef();
  if (!references::GetURI(references::Reference(abs)).empty()) return abs;
  return opts.ResolveOptions.TargetLocation + abs;
}

std::string PointerPart(const std::string& ref) {
  const auto hash = ref.find('#');
  return hash == std::string::npos ? std::string() : references::GetJSONPointer(references::Reference(ref));
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contained `from` would not
  // be replaced again without end.
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

// Turns a pointer into a name without slashes: "paths/~1pets/get" becomes "paths_~1pets_get" and
// then "paths__slash_pets_get".
std::string EscapeName(std::string name) {
  ReplaceAll(name, "/", "_");
  ReplaceAll(name, "~0", "_tilde_");
  ReplaceAll(name, "~1", "_slash_");
  return name;
}

// Joins the names in `reserved` with those already given to references. A rewritten text with a
// document before the "#" does not count, as it takes no name in the result.
std::set<std::string> TakenNames(const RefMap& refs, const std::set<std::string>& reserved) {
  std::set<std::string> taken = reserved;
  for (const auto& [key, info] : refs.Entries())
    if (info->rewrittenRef.rfind(kDefsRef, 0) == 0) taken.insert(info->rewrittenRef.substr(kDefsRef.size()));
  return taken;
}

// The `$ref` a kept reference gets. A reference from the result's own document already into
// its "$defs" keeps its text; a name made up here avoids every name taken so far and the
// definitions the result already has, and a "$defs" name taken later makes an earlier
// made-up holder of it move on. `ownDocument` tells whether the reference was met in the
// document the result belongs to: the same "#/$defs/X" in another document names another
// schema, which gets a name of its own.
std::string rewriteExternalReference(const JSONSchemaR& s, RefMap& refs, refInfo& self,
                                     const std::set<std::string>& reserved, bool ownDocument) {
  if (!s.IsReference()) return {};
  const std::string r = s.GetRef();
  const std::string pointer = PointerPart(r);
  const bool intoDefs = r.find('#') != std::string::npos && pointer.size() > 6 && pointer.rfind("/$defs/", 0) == 0;
  if (intoDefs && !ownDocument && references::GetURI(references::Reference(r)).empty()) {
    // Marked as made up so that a reference from the own document can still claim the name later.
    // If "Node" is taken, "#/$defs/Node" from another document becomes "#/$defs/Node_1".
    self.generatedName = true;
    return std::string(kDefsRef) + generateUniqueDefName(pointer.substr(std::string_view("/$defs/").size()),
                                                         TakenNames(refs, reserved));
  }
  if (intoDefs) {
    if (references::GetURI(references::Reference(r)).empty()) {
      // The text of this reference is fixed, so an earlier made-up holder of the same name gives
      // way: it moves from "#/$defs/Node" to "#/$defs/Node_1". That is possible only during
      // analysis, before any copy carries the old text.
      const std::string claimed = r.substr(r.find('#'));
      for (const auto& [key, info] : refs.Entries()) {
        if (info.get() == &self || !info->generatedName || info->rewrittenRef != claimed) continue;
        std::set<std::string> taken = TakenNames(refs, reserved);
        // The claimed name is added by hand because `self` has not stored it yet; without it a
        // later holder could be given the same name again.
        taken.insert(claimed.substr(kDefsRef.size()));
        info->rewrittenRef = std::string(kDefsRef) + generateUniqueDefName(claimed.substr(kDefsRef.size()), taken);
      }
    }
    return r;
  }
  std::string name;
  const std::string uri = references::GetURI(references::Reference(r));
  if (!uri.empty()) {
    // Builds the name from document and pointer: "common/pet.yaml#/Pet" gives "common_pet_yaml"
    // and then "common_pet_yaml_Pet".
    name = uri;
    for (char& c : name)
      if (c == '/' || c == ':' || c == '.' || c == '-') c = '_';
    if (r.find('#') != std::string::npos) name += EscapeName(pointer);
    if (name.empty()) name = "ExternalRef";
  } else if (r.find('#') != std::string::npos) {
    // A component keeps its plain name, so "#/components/schemas/Pet" becomes "Pet". Other
    // pointers lose the leading slash and are escaped whole; a bare "#" leaves nothing and falls
    // back to "InternalRef".
    if (pointer.rfind("/components/schemas/", 0) == 0) {
      name = pointer.substr(std::string_view("/components/schemas/").size());
    } else {
      name = pointer.empty() || pointer.front() != '/' ? pointer : pointer.substr(1);
      name = EscapeName(name);
    }
    if (name.empty()) name = "InternalRef";
  } else {
    name = "UnknownRef";
  }
  self.generatedName = true;
  return std::string(kDefsRef) + generateUniqueDefName(name, TakenNames(refs, reserved));
}

// The first pass, a depth-first walk that follows references into their targets. It leaves its
// findings in the records of `run.refs`, which the copying pass reads.
struct Analyzer {
  Run& run;
  // Definition names the result already has. They must be filled in before the walk, since names
  // are made up as soon as a loop is found.
  std::set<std::string> reserved;
  // The document part of the result's own references ("api.yaml" of "api.yaml#/$defs/X").
  std::string ownDocument;

  bool InOwnDocument(const std::string& key) const {
    return references::GetURI(references::Reference(key)) == ownDocument;
  }

  // `stack` holds the references being followed on this path, not all those seen. A target reached
  // over two separate branches is therefore walked twice, and the visit limit bounds that growth.
  support::Error analyze(JSONSchemaR* s, std::vector<loopFrame>& stack, int depth) {
    if (!s) return {};
    if (support::Error err = run.VisitStart(depth)) return err;
    // The result is written into the schema itself; the copies made in the second pass carry it
    // along and read their targets from it.
    references::Outcome resolved = s->Resolve(run.ctx, run.opts.ResolveOptions);
    if (resolved.Err) return support::Errorf("failed to resolve schema %s: %w", s->GetAbsRef(), resolved.Err);
    JSONSchema<Concrete> target = s->GetResolvedSchema();
    if (s->IsReference()) {
      const std::string key = getAbsRef(*s, run.opts);
      std::shared_ptr<refInfo> info = run.refs.GetOrAdd(key);
      auto on = std::find_if(stack.begin(), stack.end(), [&](const loopFrame& f) { return f.ref == key; });
      if (on == stack.end()) {
        stack.push_back({key, false});
        support::Error err = analyze(target.Get(), stack, depth + 1);
        stack.pop_back();
        return err;
      }
      // From the earlier meeting up to the top of the stack, one frame with a way out is enough.
      // If A needs B but B's link back to A is optional, the frames are A false and B true, and
      // the loop is accepted.
      if (std::none_of(on, stack.end(), [](const loopFrame& f) { return f.detectedEscapeRoute; }))
        return support::Errorf("invalid circular reference %s", key);
      info->isCircular = true;
      info->preserve = true;
      // The name is chosen at the first loop found for this key; later meetings reuse it, so all
      // references to the target agree.
      if (info->rewrittenRef.empty())
        info->rewrittenRef = rewriteExternalReference(*s, run.refs, *info, reserved, InOwnDocument(key));
      return {};
    }
    if (!target || target->IsBool() || !target->Left) return {};
    // Takes the flags while no reference is being followed, where no loop could use them.
    loopFrame scratch;
    return ForEachChild(*target->Left, [&](JSONSchemaRef& child, Escape e) -> support::Error {
      // Fetched anew for each child and not used after the call below, because following a
      // reference grows the vector and may move its frames.
      loopFrame& top = stack.empty() ? scratch : stack.back();
      if (e != Escape::Unchanged) top.detectedEscapeRoute = e == Escape::True;
      return analyze(child.get(), stack, depth + 1);
    });
  }
};

// Replaces only the schema-or-boolean part of a reference and leaves other schemas alone. The
// resolution state has to be cleared too: `GetResolvedSchema` looks at its cache first and would
// go on answering with the old target.
void inlineSchemaInPlace(JSONSchemaR& dest, const JSONSchemaR& src) {
  if (!dest.IsReference()) return;
  static_cast<SchemaOrBool&>(dest) = static_cast<const SchemaOrBool&>(src);
  dest.referenceResolutionCache = nullptr;
  dest.resolvedSchemaCache = {};
  dest.circularErrorFound = false;
  dest.parent = nullptr;
  dest.topLevelParent = nullptr;
}

struct Inliner {
  Run& run;

  // Gives a kept reference its new text and files that text, behind the target location, as
  // another key of the same record. With no new text the reference stays as written.
  void Rewrite(JSONSchemaR& copy, const std::shared_ptr<refInfo>& info) {
    if (info->rewrittenRef.empty()) return;
    copy.Left->Ref = references::Reference(info->rewrittenRef);
    run.refs.Alias(run.opts.ResolveOptions.TargetLocation + info->rewrittenRef, info);
  }

  // Returns a fresh copy of `s` with everything below it expanded, and null for null. `path` holds
  // the keys of kept references whose targets are being expanded around this call.
  support::Result<JSONSchemaRef> inline_(const JSONSchemaRef& s, std::vector<std::string>& path, int depth) {
    if (!s) return JSONSchemaRef();
    if (support::Error err = run.VisitStart(depth)) return std::unexpected(err);
    auto copied = run.Copy(*s);
    if (!copied) return copied;
    JSONSchemaRef copy = std::move(*copied);
    // For a plain schema target and copy are one object, so replacing the target's children fills
    // in the copy that is returned.
    JSONSchemaRef target = copy;
    std::string key;
    bool pushed = false;
    if (copy->IsReference()) {
      auto resolved = copy->MustGetResolvedSchema();
      if (!resolved) return std::unexpected(resolved.error());
      // The target is copied as well, since its children are replaced below and the resolved
      // original belongs to the input.
      auto t = run.Copy(*resolved->Get());
      if (!t) return t;
      target = std::move(*t);
      key = getAbsRef(*copy, run.opts);
      std::shared_ptr<refInfo> info = run.refs.Get(key);
      if (!info) return std::unexpected(support::Errorf("reference %s not found in analysis phase", key));
      // Stored before its children are expanded. The record shares the object, so the definition
      // is complete once the loop below has run.
      if (!info->schema) info->schema = target;
      const bool onPath = std::find(path.begin(), path.end(), key) != path.end();
      // The reference closes a loop here: its target is already being expanded further up, so only
      // the rewritten reference is returned and the recursion ends.
      if (info->preserve && onPath) {
        Rewrite(*copy, info);
        return copy;
      }
      // Only kept references go on the path. The analysis walked the same edges and marked a key
      // in each loop, so this is enough to stop.
      if (info->preserve) {
        path.push_back(key);
        pushed = true;
      }
    }
    if (!target->IsBool() && target->Left) {
      support::Error err = ForEachChild(*target->Left, [&](JSONSchemaRef& child, Escape) -> support::Error {
        auto done = inline_(child, path, depth + 1);
        if (!done) return done.error();
        child = std::move(*done);
        return {};
      });
      // Popped before the error is looked at, so the path is balanced on both ways out.
      if (pushed) path.pop_back();
      if (err) return std::unexpected(err);
      if (copy->IsReference()) {
        std::shared_ptr<refInfo> info = run.refs.Get(key);
        if (!info) return std::unexpected(support::Errorf("reference %s not found in analysis phase", key));
        // A kept reference stays one even where it is first met, and its target is reached through
        // "$defs". A recursive Node at the top thus yields a reference to "#/$defs/Node" beside a
        // "$defs" that holds the expanded Node.
        if (!info->preserve) inlineSchemaInPlace(*copy, *target);
        else Rewrite(*copy, info);
      }
    } else {
      // A boolean or empty target has no children and cannot be part of a loop, so it replaces the
      // reference at once.
      if (pushed) path.pop_back();
      inlineSchemaInPlace(*copy, *target);
    }
    return copy;
  }
};

// Stores the expanded target of each kept reference in the result's "$defs". It runs after
// copying, when the records hold their schemas.
support::Error consolidateDefinitions(const JSONSchemaRef& result, const RefMap& refs) {
  if (!result || refs.Empty()) return {};
  if (result->IsBool() || !result->Left) return support::New("cannot add definitions to a boolean schema");
  std::vector<std::pair<std::string, JSONSchemaRef>> defs;
  for (const auto& [key, info] : refs.Entries()) {
    if (!info->preserve) continue;
    const std::string& text = info->rewrittenRef.empty() ? key : info->rewrittenRef;
    const auto at = text.find(kDefsRef);
    // A rewritten text must begin with "#/$defs/", while a key may have its document part in front
    // of it.
    if (info->rewrittenRef.empty() ? at == std::string::npos : at != 0) continue;
    const std::string name = text.substr(at + kDefsRef.size());
    if (name.empty() || !info->schema) continue;
    // A record with an alias comes by twice under one name; the later entry replaces the earlier,
    // so each name is set once.
    auto same = std::find_if(defs.begin(), defs.end(), [&](const auto& d) { return d.first == name; });
    if (same != defs.end()) same->second = info->schema;
    else defs.emplace_back(name, info->schema);
  }
  if (defs.empty()) return {};
  Schema& schema = *result->Left;
  if (!schema.Defs) {
    schema.Defs = std::make_shared<JSONSchemaMap>();
    schema.Defs->Init();
  }
  // A definition the result already had under this name is replaced by the expanded one.
  for (auto& [name, def] : defs) schema.Defs->Set(name, def);
  return {};
}

// A definition counts as used when a rewritten reference names it. References that were inlined
// have no rewritten text, so the definitions they pointed to go away.
void removeUnusedDefs(const JSONSchemaRef& result, const RefMap& refs) {
  if (!result || result->IsBool() || !result->Left || !result->Left->Defs) return;
  JSONSchemaMap& defs = *result->Left->Defs;
  if (defs.Len() == 0) return;
  std::set<std::string> used;
  for (const auto& [key, info] : refs.Entries()) used.insert(info->rewrittenRef);
  std::vector<std::string> unused;
  defs.All()([&](const std::string& name, const JSONSchemaRef&) {
    if (!used.contains(std::string(kDefsRef) + name)) unused.push_back(name);
    return true;
  });
  // Deleted in a second step, so the map is not altered while it is being walked.
  for (const std::string& name : unused) defs.Delete(name);
  if (defs.Len() == 0) result->Left->Defs = nullptr;
}

// The node that `pointer` names in `root` by plain mapping keys and sequence indexes; null when
// it names none, passes an alias or an empty key (the tree search skips both).
const support::yaml::Node* FollowPointer(const support::yaml::Node* root, std::string_view pointer) {
  namespace y = support::yaml;
  const y::Node* n = root;
  if (n && n->Kind == y::Kind::Document) n = n->Content.empty() ? nullptr : n->Content.front().get();
  if (!pointer.starts_with("/")) return nullptr;
  std::string token;
  // Running up to and including the end lets a trailing slash produce an empty token: "/a/" reads
  // "a", then "", and is turned down.
  for (std::size_t at = 1; n && at <= pointer.size();) {
    const std::size_t end = std::min(pointer.find('/', at), pointer.size());
    token.clear();
    for (std::size_t i = at; i < end; ++i) {
      // Decoded in one pass, so the result of one escape is not read as the start of another:
      // "~1pets" gives "/pets" and "~01" gives "~1".
      if (pointer[i] == '~' && i + 1 < end && (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
        token += pointer[++i] == '0' ? '~' : '/';
      } else {
        token += pointer[i];
      }
    }
    at = end + 1;
    if (token.empty() || n->Kind == y::Kind::Alias) return nullptr;
    const y::Node* next = nullptr;
    if (n->Kind == y::Kind::Mapping) {
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
        const y::Node* key = n->Content[i].get();
        if (key && key->Kind == y::Kind::Scalar && key->Value == token) {
          next = n->Content[i + 1].get();
          break;
        }
      }
    } else if (n->Kind == y::Kind::Sequence && token.find_first_not_of("0123456789") == std::string::npos &&
               token.size() < 10) {
      // At most nine digits get this far, so the conversion cannot overflow.
      const std::size_t index = std::stoul(token);
      if (index < n->Content.size()) next = n->Content[index].get();
    }
    n = next;
  }
  return n && n->Kind != support::yaml::Kind::Alias ? n : nullptr;
}

}  // namespace

support::Result<JSONSchemaRef> Inline(const support::Context& ctx, const JSONSchemaRef& input,
                                      const InlineOptions& options) {
  if (!input) return JSONSchemaRef();
  JSONSchemaRef schema = input;
  if (!schema->IsReference()) {
    // A schema found inside the root document becomes a reference to its own place, so that
    // a recursion back to it is recognised as a loop at the top.
    rf::AnyRef root = references::DocumentRef(options.ResolveOptions.RootDocument);
    // Without a root node there is no place to point to, and the schema is then processed as it
    // stands.
    const auto* roots = root.Valid() ? root.Type().Ops<marshaller::RootNodeAccessor>(true) : nullptr;
    support::yaml::NodePtr node = roots ? roots->GetRootNode(root.Address()) : nullptr;
    const auto* core = schema->GetCore();
    std::string pointer;
    // The caller's pointer is trusted only when it leads to the very node of this schema; equal
    // content elsewhere does not count.
    if (node && core && core->RootNode && !options.Pointer.empty() &&
        FollowPointer(node.get(), options.Pointer) == core->RootNode.get())
      pointer = options.Pointer;
    else if (node && core)
      pointer = core->GetJSONPointer(node);
    if (!pointer.empty())
      schema = NewReferencedScheme(ctx, references::Reference("#" + pointer), ConcreteView(input.get()));
  }
  Run run{ctx, options, {}, cycleCounter(options.MaxCycles > 0 ? options.MaxCycles : kDefaultInlineMaxCycles), 0,
          options.MaxSchemas > 0 ? options.MaxSchemas : kDefaultInlineMaxSchemas};
  // The result's own document is where its references resolve from: the target location, else
  // the root document's base.
  const std::string& location = options.ResolveOptions.TargetLocation;
  Analyzer analyzer{run, {},
                    references::GetURI(references::Reference(
                        !location.empty() ? location : ProviderOf(options.ResolveOptions.RootDocument).GetDocumentBaseURI()))};
  if (JSONSchemaR* top = schema->IsReference() ? schema->GetResolvedSchema().Get() : schema.get();
      top && !top->IsBool() && top->Left && top->Left->Defs)
    top->Left->Defs->All()([&](const std::string& name, const JSONSchemaRef&) {
      analyzer.reserved.insert(name);
      return true;
    });
  std::vector<loopFrame> stack;
  // The analysis has to finish before any copy is made: a later loop can still mark a reference
  // passed earlier or move a made-up name.
  if (support::Error err = analyzer.analyze(schema.get(), stack, 0))
    return std::unexpected(support::Errorf("failed to analyze references: %w", err));
  Inliner inliner{run};
  std::vector<std::string> path;
  auto result = inliner.inline_(schema, path, 0);
  if (!result) return std::unexpected(support::Errorf("failed to inline schema: %w", result.error()));
  if (support::Error err = consolidateDefinitions(*result, run.refs))
    return std::unexpected(support::Errorf("failed to consolidate definitions: %w", err));
  if (options.RemoveUnusedDefs) removeUnusedDefs(*result, run.refs);
  return *result;
}

}  // namespace openapi::jsonschema::oas3
