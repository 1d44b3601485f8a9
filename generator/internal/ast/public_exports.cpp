/*
 * Decides which types are exported under which dotted group and alias, and returns them as a
 * sorted tree of groups. The bucketed types are recorded first, so that the exports named in type
 * and operation extensions can be matched to them during a walk. Those exports then serve as
 * roots, from which nested exports are inferred through fields and union members, and the
 * remaining bucketed types are added last under their own names. The phases share one Build
 * object, and their order decides which type gets an alias. Singular forms of field names come
 * from a process-wide cache guarded by a mutex.
 */
#include "generator/internal/ast/public_exports.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/ast/walk.h"
#include "generator/internal/casing/casing.h"
#include "generator/pkg/logging/logging.h"
#include "support/text/plural.h"
#include "support/text/strings.h"

namespace generator::ast {

VANTOREL_RECORD(PublicExportTarget, "ast.PublicExportTarget", VANTOREL_FIELD(Name, "yaml:\",omitempty\""),
                VANTOREL_FIELD(Target, "yaml:\",omitempty\""), VANTOREL_FIELD(Input, "yaml:\",omitempty\""),
                VANTOREL_FIELD(Implicit, "yaml:\",omitempty\""));
VANTOREL_RECORD(PublicExportChild, "ast.PublicExportChild", VANTOREL_FIELD(Name, "yaml:\",omitempty\""),
                VANTOREL_FIELD(Group, "yaml:\",omitempty\""), VANTOREL_FIELD(Parts, "yaml:\",omitempty\""));
VANTOREL_RECORD(PublicExportGroup, "ast.PublicExportGroup", VANTOREL_FIELD(Group, "yaml:\",omitempty\""),
                VANTOREL_FIELD(Parts, "yaml:\",omitempty\""), VANTOREL_FIELD(Exports, "yaml:\",omitempty\""),
                VANTOREL_FIELD(Children, "yaml:\",omitempty\""));
VANTOREL_RECORD(PublicExports, "ast.PublicExports", VANTOREL_FIELD(RootChildren, "yaml:\",omitempty\""),
                VANTOREL_FIELD(Groups, "yaml:\",omitempty\""));

// An export counts as explicit unless RegisterImplicit added it, so exports inferred from fields
// and union members count too.
bool PublicExports::HasExplicitExports() const {
  for (const auto& g : Groups)
    if (g)
      for (const auto& e : g->Exports)
        if (e && !e->Implicit) return true;
  return false;
}

// Accepts null because BuildPublicExports returns null when there is nothing to export.
bool HasExplicitExports(const PublicExports* exports) { return exports && exports->HasExplicitExports(); }

// ---- singular forms ----------------------------------------------------------------------------

namespace public_exports_detail {

struct SingularCache {
  std::mutex mu;
  std::unordered_map<std::string, std::string> words;
  // The number of words kept, not bytes. It is read and changed under `mu`.
  std::size_t limit = 65536;
};

SingularCache& Cache() {
  // Allocated once and not deleted, so code that runs during static destruction can still use it.
  static SingularCache* cache = new SingularCache();  // lives for the process
  return *cache;
}

}  // namespace public_exports_detail

// The singular form is computed outside the lock, so a slow word does not hold up other threads.
// Two threads may compute the same word at once; emplace then keeps the first entry. Once the
// cache is full, new words are still answered but no longer stored.
std::string publicExportAmbientCachedSingularize(std::string_view word) {
  auto& cache = public_exports_detail::Cache();
  const std::string key(word);
  {
    std::lock_guard lock(cache.mu);
    if (auto it = cache.words.find(key); it != cache.words.end()) return it->second;
  }
  std::string singular = support::text::Singular(word);
  std::lock_guard lock(cache.mu);
  if (cache.words.size() < cache.limit) cache.words.emplace(key, singular);
  return singular;
}

// Lowering the limit below the current size empties the cache instead of trimming it: with 10
// words held, a limit of 10 keeps them and a limit of 9 drops them all. A limit of 0 turns caching
// off.
void SetPublicExportSingularCacheLimit(std::size_t words) {
  auto& cache = public_exports_detail::Cache();
  std::lock_guard lock(cache.mu);
  cache.limit = words;
  if (cache.words.size() > words) cache.words.clear();
}

namespace public_exports_detail {

// ---- terms -------------------------------------------------------------------------------------

bool Exposable(const TypeDef* t) {
  if (!t) return false;
  const std::string& k = t->Type.str();
  return k == "class" || k == "error" || k == "union" || k == "enum";
}

// The form in which names are compared: underscores go and ASCII capitals become small, so
// `User_ID` and `userId` both give `userid`. Other bytes pass unchanged.
std::string Normalized(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '_') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// Pieces are trimmed and empty ones dropped, so `a. b..c` gives a, b, c. A group made only of dots
// and spaces gives an empty list, which callers treat as no group.
std::vector<std::string> GroupParts(std::string_view group) {
  std::vector<std::string> out;
  for (const std::string& piece : support::text::Split(group, ".")) {
    std::string_view t = support::text::TrimSpace(piece);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  return support::text::Join(std::span<const std::string>(parts), sep);
}

// The view needs its explicit length of 1; built from the literal alone it would stop at the NUL
// and join the parts with nothing, making [ab, c] and [a, bc] the same key.
std::string GroupKey(const std::vector<std::string>& parts) { return Join(parts, std::string_view("\0", 1)); }

std::string Trim(std::string_view s) { return std::string(support::text::TrimSpace(s)); }

// A type without a context stack gets 1 << 30 (1,073,741,824), so it loses a depth comparison
// against a type with a stack of ordinary size.
std::int64_t Depth(const TypeDef* t) {
  if (!t || !t->ContextStack) return std::int64_t{1} << 30;
  return static_cast<std::int64_t>(t->ContextStack->size());
}

std::string Pascal(std::string_view s) { return casing::Casing().ToPascal(s); }

// Null for a missing field, a field without a const, and a const that is not a string.
const std::string* ConstString(const FieldDef* f) {
  if (!f || !f->Const) return nullptr;
  return f->Const->Value.As<std::string>();
}

bool IsContainer(const TypeDef* t) {
  if (!t) return false;
  const std::string& k = t->Type.str();
  return k == "array" || k == "map" || k == "set";
}

// Strips nested containers down to the element: an array of maps of T gives T. A container without
// an item type is returned as it is.
TypeDef* Unwrap(TypeDef* t) {
  while (t && IsContainer(t) && t->ItemType) t = t->ItemType;
  return t;
}

// ---- one build ---------------------------------------------------------------------------------

struct GroupBuilder {
  std::vector<std::string> parts;
  // Ordered maps: aliases are examined in ascending byte order wherever the order matters.
  std::map<std::string, TypeDef*> targets;
  std::map<std::string, bool> inputs;
  std::map<std::string, bool> implicit;
  // Lookups with operator[] leave false entries behind, so test the value; the presence of a key
  // does not mean a conflict.
  std::map<std::string, bool> conflicting;
  std::map<std::string, PublicExportChild> children;
};

struct AmbientRoot {
  std::string Group;
  std::string Name;
  TypeDef* Target = nullptr;
  bool Input = false;
};

struct AmbientExport {
  std::string Group;
  std::string Name;
  TypeDef* Target = nullptr;
  std::string Via;
};

enum class EdgeKind { Field, Associated };

// One candidate step from an owner type to a child type, with the facts CanAdd needs worked out
// beforehand. `rootExport` is borrowed from the list of roots, which must stay alive and unmoved
// while edges are in use.
struct Edge {
  const AmbientRoot* rootExport = nullptr;
  TypeDef* ownerType = nullptr;
  TypeDef* childType = nullptr;
  EdgeKind edgeKind = EdgeKind::Field;
  std::string childAlias;
  std::string ownerFieldName;
  std::vector<std::string> exportPath;
  bool ownerIsParent = false;
  bool atOperationalRoot = false;
  bool atModelRoot = false;
  bool childIsRoot = false;
  bool aliasIsRootName = false;
  std::string ownerConstAlias;
};

using Visited = std::set<const TypeDef*>;

class Build {
 public:
  explicit Build(const support::Context& ctx) : ctx_(ctx) {}

  // -- identities --
  const std::string& RegistrationID(TypeDef* t) {
    static const std::string kEmpty;
    if (!Exposable(t) || !t->ContextStack) return kEmpty;
    // The ID is computed once per type. A failed lookup is remembered as an empty ID and not tried
    // again.
    auto [it, fresh] = ids_.try_emplace(t);
    if (fresh) {
      auto id = t->GetRegistrationID();
      if (id) it->second = *id;
    }
    return it->second;
  }

  // -- rendered types --
  void AddRendered(TypeDef* t) {
    if (!Exposable(t)) return;
    byPointer_.insert(t);
    const std::string& id = RegistrationID(t);
    // When two bucketed types share an ID, the later one replaces the earlier here, while both
    // remain known by pointer.
    if (!id.empty()) byRegistrationID_[id] = t;
  }
  // Maps a type to its bucketed counterpart: the type itself if it was bucketed, otherwise the
  // bucketed type with the same registration ID. Complete only after AddRendered has run for all
  // buckets.
  TypeDef* RenderedTarget(TypeDef* t) {
    if (!Exposable(t)) return nullptr;
    if (byPointer_.contains(t)) return t;
    const std::string& id = RegistrationID(t);
    if (id.empty()) return nullptr;
    auto it = byRegistrationID_.find(id);
    return it == byRegistrationID_.end() ? nullptr : it->second;
  }
  // Used for a type that carries an export but may not be bucketed itself. It searches item types,
  // fields and associated types for bucketed ones and answers only when exactly one is found; with
  // none or several the choice would be arbitrary, so the result is null.
  TypeDef* TargetForType(TypeDef* t) {
    if (TypeDef* r = RenderedTarget(t)) return r;
    std::map<std::string, TypeDef*> found;
    Visited visited;
    std::vector<TypeDef*> stack{t};
    bool first = true;
    // Depth first, each type once; a rendered type is collected and not entered.
    while (!stack.empty()) {
      TypeDef* u = stack.back();
      stack.pop_back();
      if (!u || !visited.insert(u).second) continue;
      if (!first) {
        if (TypeDef* r = RenderedTarget(u)) {
          found.emplace(RegistrationID(r), r);
          continue;
        }
      }
      first = false;
      std::vector<TypeDef*> next;
      next.push_back(u->ItemType);
      for (const FieldDef* f : u->FieldList())
        if (f) next.push_back(f->Type);
      if (u->AssociatedTypes)
        for (TypeDef* a : *u->AssociatedTypes) next.push_back(a);
      // Pushed in reverse so that the item type is popped first, then the fields in order, then
      // the associated types. For types sharing an ID, the first one met is kept.
      for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
    }
    return found.size() == 1 ? found.begin()->second : nullptr;
  }

  // -- registration --
  GroupBuilder& BuilderOf(const std::vector<std::string>& parts) {
    auto [it, fresh] = builders_.try_emplace(GroupKey(parts));
    if (fresh) it->second.parts = parts;
    return it->second;
  }

  // Stores the winner of a clash and keeps the input flag tied to it. If the existing type wins,
  // its flag is merged with the new one; if the added type wins, the flag starts afresh, so an
  // input mark of the loser is not inherited.
  void SetPreferred(GroupBuilder& b, const std::string& alias, TypeDef* existing, TypeDef* added, TypeDef* preferred,
                    bool input) {
    b.targets[alias] = preferred;
    const std::string& pid = RegistrationID(preferred);
    if (pid == RegistrationID(existing)) {
      b.inputs[alias] = b.inputs[alias] || input;
    } else if (pid == RegistrationID(added)) {
      b.inputs[alias] = input;
    }
  }

  // Registers one alias. When the alias already belongs to a type with another ID, three
  // tie-breaks run in order: for inputs, the type used in a request; then the type whose name
  // equals the alias; then the type with the shorter context stack. If all tie, the alias is
  // dropped for good.
  void Register(TypeDef* t, std::string_view group, std::string_view name, std::string_view representation) {
    const std::string alias = Trim(name);
    const std::vector<std::string> parts = GroupParts(group);
    if (alias.empty() || parts.empty()) return;
    GroupBuilder& b = BuilderOf(parts);
    const bool input = representation == "input";
    auto existingIt = b.targets.find(alias);
    TypeDef* existing = existingIt == b.targets.end() ? nullptr : existingIt->second;
    if (existingIt != b.targets.end() && RegistrationID(existing) != RegistrationID(t)) {
      if (input) {
        const bool a = existing && existing->UsedInRequest, n = t && t->UsedInRequest;
        if (a != n) {
          SetPreferred(b, alias, existing, t, n ? t : existing, true);
          return;
        }
      }
      const std::string na = Normalized(alias);
      // With alias `User`, existing type `UserInput` and new type `User`, only the new one matches
      // and takes the alias. When both or neither match, the depth decides.
      const bool ea = existing && Normalized(existing->Name) == na, nm = t && Normalized(t->Name) == na;
      if (ea != nm) {
        SetPreferred(b, alias, existing, t, nm ? t : existing, input);
        return;
      }
      const std::int64_t de = Depth(existing), dn = Depth(t);
      if (de != dn) {
        SetPreferred(b, alias, existing, t, dn < de ? t : existing, input);
        return;
      }
      b.targets.erase(alias);
      // Erasing the target alone would let the next registration take the alias as if it were
      // free. The mark stops that, both here and in RegisterImplicit.
      b.conflicting[alias] = true;
      logging::From(ctx_)->Warn("x-vantorel-exports: conflicting types registered for the same alias; the export is dropped",
                                {logging::String("group", Join(b.parts, ".")), logging::String("name", alias)});
      return;
    }
    if (b.conflicting[alias]) return;
    // Reached for a free alias or for a type with the same ID as the existing one. The newest
    // pointer is kept, and an input mark once set stays set.
    b.targets[alias] = t;
    b.inputs[alias] = b.inputs[alias] || input;
  }

  // Adds a type under its own name in its model namespace, provided no alias there has the same
  // normalized name. Registered exports therefore keep their place, and an alias dropped for a
  // conflict is not refilled.
  void RegisterImplicit(TypeDef* t) {
    if (!Exposable(t) || t->Name.empty() || t->Scope == scopes::Utils) return;
    if (!t->Extensions || !t->Extensions->ModelNamespace || t->Extensions->ModelNamespace->empty()) return;
    const std::vector<std::string> parts = GroupParts(Trim(*t->Extensions->ModelNamespace));
    if (parts.empty()) return;
    GroupBuilder& b = BuilderOf(parts);
    const std::string n = Normalized(t->Name);
    for (auto& [alias, registered] : b.targets) {
      if (Normalized(alias) != n) continue;
      if (alias == t->Name && b.implicit[alias]) {
        // Between two implicit types with the same exact name, the one with the shorter context
        // stack is kept, so the outcome does not rest on bucket order alone.
        if (RegistrationID(registered) != RegistrationID(t) && Depth(t) < Depth(registered)) registered = t;
      }
      return;
    }
    for (const auto& [alias, blocked] : b.conflicting)
      if (blocked && Normalized(alias) == n) return;
    b.targets[t->Name] = t;
    b.implicit[t->Name] = true;
  }

  // -- ambient inference --
  std::vector<AmbientRoot> Roots() {
    std::vector<AmbientRoot> out;
    for (auto& [key, b] : builders_) {
      for (const auto& [alias, t] : b.targets) {
        if (!t) continue;
        if (auto it = b.conflicting.find(alias); it != b.conflicting.end() && it->second) continue;
        const std::string trimmed = Trim(alias);
        // Only aliases already in Pascal case act as starting points for inference; the others
        // stay exported but nothing is inferred below them.
        if (trimmed.empty() || trimmed != Pascal(trimmed)) continue;
        auto in = b.inputs.find(alias);
        out.push_back(AmbientRoot{Join(b.parts, "."), alias, t, in != b.inputs.end() && in->second});
      }
    }
    // A fixed order matters because Infer lets a later root overwrite an export of the same full
    // name.
    std::sort(out.begin(), out.end(), [](const AmbientRoot& a, const AmbientRoot& b) {
      return a.Group + "." + a.Name < b.Group + "." + b.Name;
    });
    return out;
  }

  // The prefixes keep IDs and names apart in one set. Names are normalized, so a type that merely
  // shares a root's name counts as a root too.
  std::vector<std::string> RootKeys(TypeDef* t) {
    std::vector<std::string> out;
    if (!t) return out;
    if (const std::string& id = RegistrationID(t); !id.empty()) out.push_back("id:" + id);
    if (std::string n = Normalized(t->Name); !n.empty()) out.push_back("name:" + n);
    if (std::string n = Normalized(t->OriginalName); !n.empty()) out.push_back("name:" + n);
    return out;
  }
  bool AnyRootKey(TypeDef* t) {
    for (const std::string& k : RootKeys(t))
      if (rootKeys_.contains(k)) return true;
    return false;
  }

  // Says whether a type may appear as a nested export. Enums and classes without fields may not,
  // nor may deprecated types or types named `anonymous` in either name.
  bool Nestable(const TypeDef* t) {
    if (!t) return false;
    const std::string& k = t->Type.str();
    const bool shape = (k == "class" && !t->FieldList().empty()) || k == "error" || k == "union";
    if (!shape) return false;
    if (t->Comments && t->Comments->Deprecated) return false;
    return Normalized(t->Name) != "anonymous" && Normalized(t->OriginalName) != "anonymous";
  }
  static bool HasAssociated(const TypeDef* t) { return t->AssociatedTypes && !t->AssociatedTypes->empty(); }
  // Such a union has no fields of its own and is no root, so its members are considered in its
  // place.
  bool TransparentUnion(TypeDef* t) {
    return t && t->Type == datatypes::Union && !AnyRootKey(t) && t->FieldList().empty() && HasAssociated(t);
  }
  static bool AliasMatchesTarget(const std::string& alias, const TypeDef* t) {
    if (!t) return false;
    const std::string a = Normalized(alias);
    return !a.empty() && (a == Normalized(t->Name) || a == Normalized(t->OriginalName));
  }
  // A field whose type is a plain union is replaced by the union's members, unless the union is a
  // root and the alias is its own name. For a root union `Pet`, a field alias `Owner` is expanded
  // and `Pet` is not.
  bool ShouldExpandFieldUnion(const std::string& alias, TypeDef* t) {
    if (!t || t->Type != datatypes::Union || !t->FieldList().empty() || !HasAssociated(t)) return false;
    return !AnyRootKey(t) || !AliasMatchesTarget(alias, t);
  }
  // The path must begin with the child's namespace. For namespace `models.shared`, the path
  // models, shared, User fits and models, User does not. A child without a namespace fits
  // anywhere.
  bool MatchesGroup(const TypeDef* child, const std::vector<std::string>& path) {
    if (path.empty() || !child) return true;
    if (!child->Extensions || !child->Extensions->ModelNamespace) return true;
    const std::vector<std::string> ns = GroupParts(*child->Extensions->ModelNamespace);
    if (path.size() < ns.size()) return false;
    return std::equal(ns.begin(), ns.end(), path.begin());
  }
  static bool Operational(const AmbientRoot& r) {
    if (r.Input) return true;
    if (!r.Target || !r.Target->ContextStack) return false;
    for (const auto& f : *r.Target->ContextStack)
      if (f.Type == contexttypes::Operation) return true;
    return false;
  }
  // True only before any descent: for group `models.shared` the path must have 2 + 1 = 3 parts,
  // and the owner must be the root's target or share its ID.
  bool IsCurrentRoot(const AmbientRoot& r, TypeDef* owner, const std::vector<std::string>& path) {
    if (!owner || !r.Target) return false;
    if (path.size() != GroupParts(r.Group).size() + 1) return false;
    if (owner == r.Target) return true;
    const std::string& id = RegistrationID(owner);
    return !id.empty() && id == RegistrationID(r.Target);
  }

  // Decides whether a const field tells which variant the type is. With a named discriminator
  // property the field must be that property; without one it must be the type's only string const,
  // since with two it would be unclear which one counts.
  bool ConstIdentifiesParent(const TypeDef* t, const FieldDef* f) {
    if (!f || !f->Const) return false;
    if (t->Discriminator && !t->Discriminator->TypePropertyName.empty())
      return Normalized(f->Name) == Normalized(t->Discriminator->TypePropertyName);
    if (!ConstString(f)) return false;
    int strings = 0;
    for (const FieldDef* g : t->FieldList())
      if (ConstString(g)) ++strings;
    return strings == 1;
  }
  // Order matters, as NewEdge takes the first entry: names from the context stack come before
  // those from const fields. Duplicates and names that normalize to nothing are left out.
  std::vector<std::string> ConstAliases(const TypeDef* t) {
    std::vector<std::string> out;
    if (!t) return out;
    auto add = [&](std::string_view candidate) {
      std::string p = Pascal(Trim(candidate));
      if (Normalized(p).empty() || std::find(out.begin(), out.end(), p) != out.end()) return;
      out.push_back(std::move(p));
    };
    if (t->ContextStack) {
      for (const auto& f : *t->ContextStack) {
        if (f.Type != contexttypes::ConstProperty) continue;
        add(f.IdentifierForNaming ? *f.IdentifierForNaming : f.Identifier);
        add(f.Identifier);
      }
    }
    for (const FieldDef* f : t->FieldList())
      if (ConstIdentifiesParent(t, f))
        if (const std::string* s = ConstString(f)) add(*s);
    return out;
  }

  // Cuts the longest word-aligned ending that the owner and the name share. Owner
  // `ChatStreamEvent` and name `DeltaStreamEvent` share `StreamEvent`, which gives `Delta`. The
  // search starts at index 1, so the whole owner name is not tried, and a name equal to the suffix
  // is left alone.
  static std::string TrimParentSuffix(const std::string& owner, const std::string& name) {
    for (std::size_t i = 1; i < owner.size(); ++i) {
      if (owner[i] < 'A' || owner[i] > 'Z') continue;
      const std::string_view suffix = std::string_view(owner).substr(i);
      if (suffix == name || !std::string_view(name).ends_with(suffix) || name.size() == suffix.size()) continue;
      return name.substr(0, name.size() - suffix.size());
    }
    return "";
  }
  // Takes the alias from the member's identifying const but prefers the spelling of its type name.
  // For const `created`, owner `ResponseEvent` and member `CreatedEvent`, trimming gives
  // `Created`, which matches the const and is returned. If no name matches, the const in Pascal
  // case is used.
  std::string DiscriminantAlias(const std::string& owner, const TypeDef* m) {
    std::string text;
    for (const FieldDef* f : m->FieldList()) {
      if (!ConstIdentifiesParent(m, f)) continue;
      if (const std::string* s = ConstString(f)) {
        text = Pascal(*s);
        break;
      }
    }
    if (text.empty()) return "";
    const std::string nt = Normalized(text);
    for (const std::string* name : {&m->Name, &m->OriginalName}) {
      if (name->empty()) continue;
      if (Normalized(*name) == nt) return *name;
      std::string trimmed = TrimParentSuffix(owner, *name);
      if (!trimmed.empty() && Normalized(trimmed) == nt) return trimmed;
    }
    return text;
  }
  // Tries the discriminant first, then the name without the ending shared with the owner, then the
  // full name in Pascal case. Empty means the member has no name to use.
  std::string AssociatedAlias(const std::string& owner, const TypeDef* m) {
    if (std::string d = DiscriminantAlias(owner, m); !d.empty()) return d;
    const std::string& name = !m->Name.empty() ? m->Name : m->OriginalName;
    if (name.empty()) return "";
    if (std::string trimmed = TrimParentSuffix(owner, name); !trimmed.empty()) return trimmed;
    return Pascal(name);
  }
  // An array or set field names many things while the export names one, so the field name is made
  // singular, except for `data`. If the alias equals the type's name apart from case and
  // underscores, the type's spelling is used.
  static std::string FieldAlias(const FieldDef* f, const TypeDef* t) {
    std::string base = !f->OriginalName.empty() ? f->OriginalName : f->Name;
    if (f->Type && (f->Type->Type == datatypes::Array || f->Type->Type == datatypes::Set) && base != "data")
      base = publicExportAmbientCachedSingularize(base);
    std::string alias = Pascal(base);
    if (t && Normalized(alias) == Normalized(t->Name)) return t->Name;
    return alias;
  }
  static bool NameMatches(const TypeDef* child, const std::string& prefix, const std::string& suffix) {
    const std::string want = prefix + suffix;
    for (const std::string* n : {&child->Name, &child->OriginalName}) {
      const std::string norm = Normalized(*n);
      if (!norm.empty() && norm == want) return true;
    }
    return false;
  }
  // Recognises a child named after its parent and field: owner `Order` with field `line_item` owns
  // `OrderLineItem`, since `order` + `lineitem` equals the child's normalized name.
  bool OwnedByParent(const TypeDef* owner, const TypeDef* child, const std::string& alias, const FieldDef* f) {
    if (!owner || !child) return false;
    for (const std::string* p : {&owner->Name, &owner->OriginalName}) {
      const std::string np = Normalized(*p);
      if (np.empty()) continue;
      for (const std::string& s : {Normalized(alias), Normalized(Pascal(f ? f->Name : std::string()))}) {
        if (s.empty()) continue;
        if (NameMatches(child, np, s)) return true;
      }
    }
    return false;
  }
  // True for a class whose fields hold plain values only.
  static bool LeafValueObject(const TypeDef* t) {
    if (!t || t->Type != datatypes::Class || t->FieldList().empty()) return false;
    for (const FieldDef* f : t->FieldList()) {
      if (!f) continue;
      const TypeDef* x = f->Type;
      while (x && (x->Type == datatypes::Array || x->Type == datatypes::Set)) x = x->ItemType;
      // Arrays and sets are stripped first but maps are not, so a map without a definite item type
      // is still visible here and rules the class out. Unwrap below would step through the map and
      // hide it.
      if (x && x->Type == datatypes::Map && (!x->ItemType || x->ItemType->Type == datatypes::Any)) return false;
      const TypeDef* u = Unwrap(f->Type);
      if (u && (u->Type == datatypes::EnumT || u->Type == datatypes::Class || u->Type == datatypes::Error ||
                u->Type == datatypes::Union))
        return false;
    }
    return true;
  }
  // Directly under the root, any field child may be shown. Deeper down it must be a root itself,
  // be named after its owner, or be a leaf value object, which limits how far the export tree
  // spreads.
  bool CanExposeFieldChild(const AmbientRoot& r, TypeDef* owner, TypeDef* child, const std::vector<std::string>& path,
                           const std::string& alias, const FieldDef* f) {
    if (IsCurrentRoot(r, owner, path)) return true;
    if (!child) return true;
    if (AnyRootKey(child)) return true;
    if (OwnedByParent(owner, child, alias, f)) return true;
    return LeafValueObject(child);
  }
  // Accepts a root type as a field child when its name ties it to the owner's const. With const
  // alias `Created` and field alias `Data`, a child named `CreatedData` passes. So does a child
  // `OrderData` whose const alias is `OrderData`, because that already ends with the field alias.
  bool FieldRootTargetOwned(const Edge& e) {
    if (!e.ownerType || !e.childType || e.childAlias.empty()) return false;
    std::vector<std::string> candidates;
    if (!e.ownerConstAlias.empty()) candidates.push_back(e.ownerConstAlias);
    for (std::string& c : ConstAliases(e.ownerType)) candidates.push_back(std::move(c));
    const std::string a = Normalized(e.childAlias);
    std::set<std::string> seen;
    for (const std::string& c : candidates) {
      const std::string n = Normalized(c);
      if (n.empty() || !seen.insert(n).second) continue;
      for (const std::string* name : {&e.childType->Name, &e.childType->OriginalName}) {
        const std::string norm = Normalized(*name);
        if (norm.empty()) continue;
        if (norm == n + a || (norm == n && n.ends_with(a))) return true;
      }
    }
    return false;
  }

  Edge NewEdge(const AmbientRoot& r, TypeDef* owner, TypeDef* parent, TypeDef* child, EdgeKind kind,
               const std::string& alias, const std::string& fieldName, const std::vector<std::string>& path) {
    Edge e;
    e.rootExport = &r;
    e.ownerType = owner;
    e.childType = child;
    e.edgeKind = kind;
    e.childAlias = alias;
    e.ownerFieldName = fieldName;
    e.exportPath = path;
    e.ownerIsParent = owner && owner == parent;
    const bool current = IsCurrentRoot(r, owner, path);
    e.atOperationalRoot = current && Operational(r);
    e.atModelRoot = current && !Operational(r);
    // The root facts depend on `rootKeys_` and `rootNames_`, so no edge may be made before Infer
    // has filled both.
    e.childIsRoot = AnyRootKey(child);
    e.aliasIsRootName = rootNames_.contains(Normalized(alias));
    if (auto aliases = ConstAliases(owner); !aliases.empty()) e.ownerConstAlias = aliases.front();
    return e;
  }
  bool CanAdd(const Edge& e) {
    if (!e.childType || !MatchesGroup(e.childType, e.exportPath)) return false;
    // Roots tied to an operation get few children: only direct union members at the root itself
    // that are roots too and whose alias is a root's name. Field children are refused there.
    if (Operational(*e.rootExport)) {
      return e.edgeKind == EdgeKind::Associated && e.ownerIsParent && e.atOperationalRoot && e.childIsRoot &&
             e.aliasIsRootName;
    }
    // A child that is no root must not take an alias equal to the name of a root's type, which
    // would make two different types look like one.
    if (e.edgeKind == EdgeKind::Field && !e.childIsRoot && rootKeys_.contains("name:" + Normalized(e.childAlias)))
      return false;
    if (!e.childIsRoot) return true;
    // A union member that is a root already has its own export, so it is not repeated under a
    // model root. A root reached through a field gets in only by the naming test below.
    if (e.edgeKind == EdgeKind::Associated) return false;
    return FieldRootTargetOwned(e);
  }
  void AddExport(const Edge& e, const std::string& via, bool exploreFurther, const Visited& visited) {
    if (!e.childType || !CanAdd(e)) return;
    const std::string group = Join(e.exportPath, ".");
    // Keyed by the full dotted name, so a later edge with the same group and alias replaces the
    // earlier one.
    results_[group + "." + e.childAlias] = AmbientExport{group, e.childAlias, e.childType, via};
    if (exploreFurther) {
      // The child's alias becomes a part of the group for what lies below it: exporting `Item` in
      // `models.Order` puts its children in `models.Order.Item`. A refused child is not explored
      // at all.
      std::vector<std::string> path = e.exportPath;
      path.push_back(e.childAlias);
      Explore(*e.rootExport, e.childType, e.childType->Name, path, visited);
    }
  }

  void ConsiderAssociated(const AmbientRoot& r, const std::string& ownerName, TypeDef* owner,
                          const std::vector<std::string>& path, TypeDef* parent, TypeDef* associated,
                          const Visited& visited, int depth = 0) {
    TypeDef* m = Unwrap(associated);
    if (!m || !Nestable(m)) return;
    if (TransparentUnion(m)) {
      // A union of unions that contains itself would never end: one level per member chain is
      // bounded by the members met on this chain.
      if (depth > 64) return;
      // The owner and path stay the same while the inner union becomes the parent. Members found
      // this way have `ownerIsParent` false, so they do not pass the rule for operation roots.
      for (TypeDef* a : *m->AssociatedTypes) ConsiderAssociated(r, ownerName, owner, path, m, a, visited, depth + 1);
      return;
    }
    const std::string alias = AssociatedAlias(ownerName, m);
    if (alias.empty()) return;
    Edge e = NewEdge(r, owner, parent, m, EdgeKind::Associated, alias, "", path);
    // Exploration continues below the member only when the alias is its own name. A member
    // exported under a shortened alias, such as `Created` for `CreatedEvent`, gets no nested
    // exports.
    AddExport(e, parent ? "oneOf " + parent->Name : std::string("oneOf "), AliasMatchesTarget(alias, m), visited);
  }

  void Explore(const AmbientRoot& r, TypeDef* t, const std::string& ownerName, const std::vector<std::string>& path,
               const Visited& visited) {
    if (!t || visited.contains(t)) return;
    // The set is copied for each chain: a type cannot appear twice on one path down, which ends
    // recursive types, but it may appear again on a sibling branch.
    Visited here = visited;
    here.insert(t);
    for (FieldDef* f : t->FieldList()) {
      if (!f) continue;
      TypeDef* u = Unwrap(f->Type);
      if (!u || !Nestable(u)) continue;
      // A type without a registration ID is passed over, unless it is a union that only stands for
      // its members.
      if (RegistrationID(u).empty() && !TransparentUnion(u)) continue;
      const std::string alias = FieldAlias(f, u);
      if (alias.empty()) continue;
      if (ShouldExpandFieldUnion(alias, u)) {
        // The type holding the field stays the owner, while the union becomes the parent.
        for (TypeDef* a : *u->AssociatedTypes) ConsiderAssociated(r, ownerName, t, path, u, a, here);
      } else if (CanExposeFieldChild(r, t, u, path, alias, f)) {
        Edge e = NewEdge(r, t, t, u, EdgeKind::Field, alias, f->Name, path);
        AddExport(e, "field " + f->Name, true, here);
      }
    }
    if (t->AssociatedTypes)
      for (TypeDef* a : *t->AssociatedTypes) ConsiderAssociated(r, ownerName, t, path, t, a, here);
  }

  std::vector<AmbientExport> Infer(const std::vector<AmbientRoot>& roots) {
    // All roots are recorded before the first is explored, because the checks along the way ask
    // whether a child is any root, not just one already visited.
    for (const AmbientRoot& r : roots) {
      for (std::string& k : RootKeys(r.Target)) rootKeys_.insert(std::move(k));
      if (std::string n = Normalized(r.Name); !n.empty()) rootNames_.insert(n);
    }
    for (const AmbientRoot& r : roots) {
      const std::string group = Trim(r.Group), name = Trim(r.Name);
      if (group.empty() || name.empty() || !r.Target) continue;
      std::vector<std::string> path = GroupParts(group);
      path.push_back(name);
      Explore(r, r.Target, r.Target->Name, path, Visited{});
    }
    std::vector<AmbientExport> out;
    for (auto& [key, e] : results_) out.push_back(e);
    std::sort(out.begin(), out.end(), [](const AmbientExport& a, const AmbientExport& b) {
      return a.Group + "." + a.Name < b.Group + "." + b.Name;
    });
    return out;
  }

  std::map<std::string, GroupBuilder>& Builders() { return builders_; }

 private:
  const support::Context& ctx_;
  // Callers hold references to these strings while further IDs are added; unordered_map keeps
  // references to its elements valid when it grows.
  std::unordered_map<const TypeDef*, std::string> ids_;
  std::set<const TypeDef*> byPointer_;
  std::map<std::string, TypeDef*> byRegistrationID_;
  std::map<std::string, GroupBuilder> builders_;
  std::set<std::string> rootKeys_;
  std::set<std::string> rootNames_;
  std::map<std::string, AmbientExport> results_;
};

// `parts` must not be empty, as the last part becomes the name.
std::shared_ptr<PublicExportChild> Child(const std::vector<std::string>& parts) {
  auto c = std::make_shared<PublicExportChild>();
  c->Name = parts.back();
  c->Group = Join(parts, ".");
  c->Parts = parts;
  return c;
}

}  // namespace public_exports_detail

std::shared_ptr<PublicExports> BuildPublicExports(const support::Context& ctx, AST* tree) {
  namespace d = public_exports_detail;
  // 1.
  if (!tree || !tree->BucketedTypes) return nullptr;
  d::Build b(ctx);
  // 2.
  std::vector<TypeDef*> bucketed;
  tree->BucketedTypes->All()([&](const std::string&, const std::shared_ptr<TypeDefsMap>& bucket) {
    if (bucket)
      bucket->All()([&](const std::string&, const TypeDefs& list) {
        for (TypeDef* t : list) {
          bucketed.push_back(t);
          // All buckets are recorded before the walk starts, so a lookup does not depend on where
          // a type stands in the tree.
          b.AddRendered(t);
        }
        return true;
      });
    return true;
  });
  // 3. (One set of matchers for the whole walk: it visits every node.)
  Matchers m;
  m.TypeDef = [&](TypeDef* t) -> support::Error {
    if (!t || !t->Extensions || t->Extensions->PublicExports.empty()) return {};
    // A type's exports may fall back to the single bucketed type it contains. An operation's
    // exports, below, apply only when the request type itself has a bucketed counterpart.
    if (TypeDef* target = b.TargetForType(t))
      for (const PublicExport& e : t->Extensions->PublicExports) b.Register(target, e.Group, e.Name, e.Representation);
    return {};
  };
  m.Operation = [&](Operation* op) -> support::Error {
    if (!op || !op->Extensions || op->Extensions->PublicExports.empty()) return {};
    if (!op->Request || !op->Request->Field || !op->Request->Field->Type) return {};
    if (TypeDef* target = b.RenderedTarget(op->Request->Field->Type))
      for (const PublicExport& e : op->Extensions->PublicExports) b.Register(target, e.Group, e.Name, e.Representation);
    return {};
  };
  (void)Walk(*tree, [&](Node node, const Ancestors&, AST&) -> support::Error { return node.Match(m); });
  // 4., 5.
  const std::vector<d::AmbientRoot> roots = b.Roots();
  const std::vector<d::AmbientExport> ambient = b.Infer(roots);
  // 6.
  // A root's group is suppressed when an export's group is that group or lies below it: look
  // each export group's dotted prefixes up among the roots' groups (linear, not exports × roots).
  std::set<std::string> suppressed;
  std::map<std::string, std::string> rootGroups;  // group text → group key
  for (const d::AmbientRoot& r : roots) rootGroups.try_emplace(r.Group, d::GroupKey(d::GroupParts(r.Group)));
  std::set<std::string> exportGroups;
  for (const d::AmbientExport& e : ambient) exportGroups.insert(e.Group);
  for (const std::string& g : exportGroups) {
    for (std::size_t pos = 0;;) {
      const std::size_t dot = g.find('.', pos);
      // For the export group `models.User` the prefixes are `models` and `models.User`. If a root
      // sits in `models`, that group is suppressed, and types in that namespace are not added
      // implicitly in step 8.
      const std::string prefix = dot == std::string::npos ? g : g.substr(0, dot);
      if (auto it = rootGroups.find(prefix); it != rootGroups.end()) suppressed.insert(it->second);
      if (dot == std::string::npos) break;
      pos = dot + 1;
    }
  }
  // 7.
  for (const d::AmbientExport& e : ambient) b.Register(e.Target, e.Group, e.Name, "");
  // 8.
  for (TypeDef* t : bucketed) {
    if (t && t->Extensions && t->Extensions->ModelNamespace &&
        suppressed.contains(d::GroupKey(d::GroupParts(d::Trim(*t->Extensions->ModelNamespace)))))
      continue;
    // Runs after the declared and inferred exports so that those claim their aliases first.
    b.RegisterImplicit(t);
  }
  // 9.
  auto& builders = b.Builders();
  // Removes groups whose aliases all ended in conflict or that were created without receiving a
  // target. This must come before step 10, which adds parent groups that are empty on purpose.
  std::erase_if(builders, [](const auto& kv) { return kv.second.targets.empty(); });
  if (builders.empty()) return nullptr;
  // 10.
  std::vector<std::vector<std::string>> prefixes;
  // Collects the missing ancestors: parts a, b, c yield [a] and [a, b]. They are added after the
  // loop, so the map does not grow while it is being iterated.
  for (const auto& [key, g] : builders)
    for (std::size_t n = 1; n < g.parts.size(); ++n) prefixes.emplace_back(g.parts.begin(), g.parts.begin() + n);
  for (const auto& p : prefixes) b.BuilderOf(p);
  // 11.
  for (auto& [key, g] : builders) {
    if (g.parts.size() < 2) continue;
    std::vector<std::string> parent(g.parts.begin(), g.parts.end() - 1);
    auto it = builders.find(d::GroupKey(parent));
    if (it == builders.end()) continue;
    auto child = d::Child(g.parts);
    // Stored by dotted group name, so a parent lists each child group once and in name order.
    it->second.children[child->Group] = *child;
  }
  // 12.
  auto out = std::make_shared<PublicExports>();
  for (const auto& [key, g] : builders) {
    auto group = std::make_shared<PublicExportGroup>();
    group->Group = d::Join(g.parts, ".");
    group->Parts = g.parts;
    for (const auto& [alias, t] : g.targets) {  // a std::map: already sorted by Name
      auto e = std::make_shared<PublicExportTarget>();
      e->Name = alias;
      e->Target = t;
      auto in = g.inputs.find(alias);
      e->Input = in != g.inputs.end() && in->second;
      auto im = g.implicit.find(alias);
      e->Implicit = im != g.implicit.end() && im->second;
      group->Exports.push_back(std::move(e));
    }
    for (const auto& [name, c] : g.children) group->Children.push_back(std::make_shared<PublicExportChild>(c));
    // Only groups of a single part hang directly from the top; deeper ones are reached through
    // `Children`.
    if (g.parts.size() == 1) out->RootChildren.push_back(d::Child(g.parts));
    out->Groups.push_back(std::move(group));
  }
  // 13.
  auto byGroup = [](const auto& a, const auto& b) { return a->Group < b->Group; };
  // The builders were ordered by NUL-joined keys, which differs from the order of the dotted text:
  // the group of parts a, b sorts before `a-b` by key, but `a.b` sorts after `a-b` as text.
  std::sort(out->Groups.begin(), out->Groups.end(), byGroup);
  std::sort(out->RootChildren.begin(), out->RootChildren.end(), byGroup);
  // 14.
  if (out->RootChildren.empty() || out->Groups.empty()) return nullptr;
  return out;
}

}  // namespace generator::ast
