/*
 * Compares an old and a new type definition level by level and merges what it finds into one
 * difference tree. diffTypeDefs drives the walk: it asks diffTypeDefsShallow for the elements of a
 * type pair, descends into those that carry a deeper pair, and folds the results upwards with
 * mergeTypeDefDiffResult. The shallow functions rely on diffTypeDefs having ruled out null types
 * and differing kinds beforehand. All levels of one walk share a seen set of type pairs, which is
 * what ends recursion.
 */
#include "generator/pkg/changes/typedefs.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "support/format.h"

namespace generator::changes {

namespace {

const std::string& KindOf(const ast::TypeDef* t) { return t->Type.str(); }

TypeDefDiffResult Diff(PathSegments path, std::string_view reason, bool breaking) {
  return TypeDefDiffResult{.Equal = false, .Path = std::move(path), .Reason = std::string(reason), .IsBreaking = breaking,
                           .Children = {}};
}

shallowDiffResult Element(TypeDefDiffResult diff) { return shallowDiffResult{std::move(diff), std::nullopt}; }

// Passes on the same seen set, not a copy, so a pair met in one branch is known in the others.
DiffTypeDefsParams Deeper(const DiffTypeDefsParams& p, const ast::TypeDef* a, const ast::TypeDef* b, PathSegments path) {
  return DiffTypeDefsParams{.A = a, .B = b, .Path = std::move(path), .IsRequest = p.IsRequest, .seen = p.seen};
}

// Option ID → option index (a repeated ID keeps the later index), in first-seen order of IDs.
std::vector<std::pair<std::string, std::size_t>> OptionIDs(const ast::TypeDef& u) {
  std::vector<std::pair<std::string, std::size_t>> out;
  std::unordered_map<std::string, std::size_t> at;
  std::size_t n = u.AssociatedTypes ? u.AssociatedTypes->size() : 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::string id = getUnionOptionId(u, i);
    if (auto it = at.find(id); it != at.end()) {
      out[it->second].second = i;
      continue;
    }
    at.emplace(id, out.size());
    out.emplace_back(std::move(id), i);
  }
  return out;
}

const std::size_t* FindID(const std::vector<std::pair<std::string, std::size_t>>& ids, const std::string& id) {
  for (const auto& [k, v] : ids) {
    if (k == id) return &v;
  }
  return nullptr;
}

bool SamePath(const PathSegments& a, const PathSegments& b) { return a.Segments == b.Segments; }

}  // namespace

PathSegments PathSegments::Append(std::string_view type, std::string_view name) const {
  PathSegments out{Segments};
  out.Segments.push_back(PathSegment{std::string(type), std::string(name)});
  return out;
}

namespace {

// The field map of `makeFieldMap` with its index: names in first-seen order, each holding the
// name's last field. The names point into the fields, which outlive the comparison. Most types
// have a handful of fields, which are searched in place; larger ones get a hash index.
class FieldMap {
 public:
  explicit FieldMap(const ast::Fields& fields) {
    entries_.reserve(fields.size());
    const bool indexed = fields.size() > kScan;
    if (indexed) index_.reserve(fields.size());
    for (const ast::FieldDef* f : fields) {
      if (!f) continue;
      if (indexed) {
        auto [it, added] = index_.try_emplace(f->Name, entries_.size());
        if (!added) {
          entries_[it->second].second = f;
          continue;
        }
      } else if (auto* e = Entry(f->Name)) {
        e->second = f;
        continue;
      }
      entries_.emplace_back(f->Name, f);
    }
  }
  const std::vector<std::pair<std::string_view, const ast::FieldDef*>>& Entries() const { return entries_; }
  const ast::FieldDef* Find(std::string_view name) const {
    // An empty index means scan mode, or a map with no entries, where the scan finds nothing
    // either.
    if (!index_.empty()) {
      auto it = index_.find(name);
      return it == index_.end() ? nullptr : entries_[it->second].second;
    }
    for (const auto& [n, f] : entries_) {
      if (n == name) return f;
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kScan = 16;
  std::pair<std::string_view, const ast::FieldDef*>* Entry(std::string_view name) {
    for (auto& e : entries_) {
      if (e.first == name) return &e;
    }
    return nullptr;
  }
  std::vector<std::pair<std::string_view, const ast::FieldDef*>> entries_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace

std::vector<std::pair<std::string, const ast::FieldDef*>> makeFieldMap(const ast::Fields& fields) {
  FieldMap map(fields);
  std::vector<std::pair<std::string, const ast::FieldDef*>> out;
  out.reserve(map.Entries().size());
  for (const auto& [name, f] : map.Entries()) out.emplace_back(std::string(name), f);
  return out;
}

std::pair<bool, bool> diffFieldDefs(const ast::FieldDef* a, const ast::FieldDef* b, const DiffTypeDefsParams& params) {
  if (!a || !b) return {a == b, false};
  if (a->Name != b->Name) return {false, true};
  bool equal = true, breaking = false;
  if (a->Nullable != b->Nullable) {
    equal = false;
    // Becoming nullable does not break a request, where the old values still fit. A request field
    // that loses nullability, and a change in either direction in a response, counts as breaking.
    if (!(params.IsRequest && !a->Nullable)) breaking = true;
  }
  if (a->Optional != b->Optional) {
    equal = false;
    // The flags differ, so a->Optional means the field has become required, which breaks requests
    // that leave it out. In a response neither direction counts as breaking.
    if (params.IsRequest && a->Optional) breaking = true;
  }
  // From here on differences make the fields unequal but leave breaking as it is. Default and
  // Const count by presence alone; annotations are compared by position, so their order matters.
  if ((a->Default != nullptr) != (b->Default != nullptr)) equal = false;
  if ((a->Const != nullptr) != (b->Const != nullptr)) equal = false;
  std::size_t na = a->Annotations ? a->Annotations->size() : 0;
  std::size_t nb = b->Annotations ? b->Annotations->size() : 0;
  if (na != nb) {
    equal = false;
  } else {
    for (std::size_t i = 0; i < na; ++i) {
      if (!ast::IsEqual((*a->Annotations)[i], (*b->Annotations)[i])) {
        equal = false;
        break;
      }
    }
  }
  return {equal, breaking};
}

std::vector<shallowDiffResult> diffFieldsShallow(const DiffTypeDefsParams& p) {
  static const ast::Fields kNone;
  const FieldMap olds(p.A->Fields ? *p.A->Fields : kNone);
  const FieldMap news(p.B->Fields ? *p.B->Fields : kNone);
  std::vector<shallowDiffResult> out;
  out.reserve(olds.Entries().size() + 1);
  for (const auto& [name, f] : news.Entries()) {
    if (!olds.Find(name)) {
      // An added field breaks only requests, and only when it is required, since existing calls do
      // not send it.
      out.push_back(Element(Diff(p.Path.Append(SegmentField, name), ReasonFieldAdded, p.IsRequest && !f->Optional)));
    }
  }
  for (const auto& [name, f] : olds.Entries()) {
    if (!news.Find(name)) out.push_back(Element(Diff(p.Path.Append(SegmentField, name), ReasonFieldRemoved, true)));
  }
  for (const auto& [name, before] : olds.Entries()) {
    const ast::FieldDef* after = news.Find(name);
    if (!after) continue;
    auto [equal, breaking] = diffFieldDefs(before, after, p);
    PathSegments path = p.Path.Append(SegmentField, name);
    // A kept field yields an element even when its own attributes match, because its type may
    // differ further down. Diff has to copy the path, as the next statement moves it into the
    // params.
    TypeDefDiffResult diff = equal ? TypeDefDiffResult::EqualResult() : Diff(path, ReasonFieldChanged, breaking);
    out.push_back(shallowDiffResult{std::move(diff), Deeper(p, before->Type, after->Type, std::move(path))});
  }
  return out;
}

std::vector<shallowDiffResult> diffUnionsShallow(const DiffTypeDefsParams& p) {
  std::vector<shallowDiffResult> out;
  // The discriminator also feeds the option IDs. If the new union gains one that maps cat to the
  // type Cat, the ID Cat becomes cat, so the option shows up as added and removed besides the
  // discriminator itself.
  if (!p.A->Discriminator && p.B->Discriminator) out.push_back(Element(Diff(p.Path, ReasonUnionDiscriminatorAdded, true)));
  if (p.A->Discriminator && !p.B->Discriminator) out.push_back(Element(Diff(p.Path, ReasonUnionDiscriminatorRemoved, true)));
  auto a = OptionIDs(*p.A);
  auto b = OptionIDs(*p.B);
  for (const auto& [id, i] : b) {
    if (!FindID(a, id)) {
      // A new option breaks readers of a response unless the old union was open; in a request it
      // only widens what may be sent.
      out.push_back(Element(Diff(p.Path.Append(SegmentUnionOption, id), ReasonUnionOptionAdded,
                                 !p.IsRequest && !p.A->IsUnionOpen)));
    }
  }
  for (const auto& [id, i] : a) {
    if (!FindID(b, id)) out.push_back(Element(Diff(p.Path.Append(SegmentUnionOption, id), ReasonUnionOptionRemoved, true)));
  }
  for (const auto& [id, i] : a) {
    const std::size_t* j = FindID(b, id);
    if (!j) continue;
    // A shared ID proves that both option lists exist, so neither needs a null check here.
    const ast::TypeDef* oldOpt = (*p.A->AssociatedTypes)[i];
    const ast::TypeDef* newOpt = (*p.B->AssociatedTypes)[*j];
    out.push_back(shallowDiffResult{TypeDefDiffResult::EqualResult(),
                                    Deeper(p, oldOpt, newOpt, p.Path.Append(SegmentUnionOption, id))});
  }
  return out;
}

std::vector<shallowDiffResult> diffContainerShallow(const DiffTypeDefsParams& p) {
  bool a = p.A->ItemType != nullptr, b = p.B->ItemType != nullptr;
  if (a != b) return {Element(Diff(p.Path, ReasonKind, true))};
  if (!a) return {};
  // Containers other than maps share the array_item segment. The name is that of the new item
  // type, so an array of string that becomes an array of integer is reported at
  // array_item:integer.
  std::string_view segment = KindOf(p.A) == "map" ? SegmentMapItem : SegmentArrayItem;
  std::vector<shallowDiffResult> out;
  out.push_back(shallowDiffResult{TypeDefDiffResult::EqualResult(),
                                  Deeper(p, p.A->ItemType, p.B->ItemType,
                                         p.Path.Append(segment, getTypeDisplayName(p.B->ItemType)))});
  return out;
}

// Needs Enum on both sides. The sets answer membership while the loops keep declaration order, and
// `done` stops a repeated value from being reported twice.
std::vector<shallowDiffResult> diffEnumsShallow(const DiffTypeDefsParams& p) {
  const auto& av = p.A->Enum->Values;
  const auto& bv = p.B->Enum->Values;
  std::set<std::string_view> as(av.begin(), av.end()), bs(bv.begin(), bv.end());
  std::vector<shallowDiffResult> out;
  std::set<std::string_view> done;
  for (const std::string& v : bv) {
    if (!as.contains(v) && done.insert(v).second) {
      out.push_back(Element(Diff(p.Path.Append(SegmentEnumValue, v), ReasonEnumValueAdded, !p.IsRequest && !p.A->Enum->Open)));
    }
  }
  done.clear();
  for (const std::string& v : av) {
    if (!bs.contains(v) && done.insert(v).second) {
      out.push_back(Element(Diff(p.Path.Append(SegmentEnumValue, v), ReasonEnumValueRemoved, true)));
    }
  }
  return out;
}

// Chooses by the structure of the old type, since the walk passes only pairs of equal kind. A pair
// that matches no branch, such as two plain strings, has no elements and so compares as equal.
std::vector<shallowDiffResult> diffTypeDefsShallow(const DiffTypeDefsParams& p) {
  if (p.A->AssociatedTypes) return diffUnionsShallow(p);
  if (p.A->ItemType) return diffContainerShallow(p);
  if (p.A->Enum && p.B->Enum) return diffEnumsShallow(p);
  const std::string& kind = KindOf(p.A);
  if (kind == "class" || kind == "error") return diffFieldsShallow(p);
  return {};
}

// An equal side simply yields the other. Differences at field:x and field:y give a node at the
// empty path with two children; merging in field:z then adds a third child to that node instead of
// nesting it.
TypeDefDiffResult mergeTypeDefDiffResult(std::string_view kindName, TypeDefDiffResult a, TypeDefDiffResult b) {
  if (a.Equal) return b;
  if (b.Equal) return a;
  if (SamePath(a.Path, b.Path)) {
    TypeDefDiffResult out = std::move(b);
    if (a.Reason != out.Reason) out.Reason = std::string(kindName == "union" ? ReasonUnionChanged : ReasonFieldChanged);
    out.IsBreaking = a.IsBreaking || out.IsBreaking;
    // A changed field has no children of its own, while the result of its type at the same path
    // may have some; these are kept.
    if (a.Children.size() > out.Children.size()) out.Children = std::move(a.Children);
    return out;
  }
  std::size_t common = 0;
  while (common < a.Path.Segments.size() && common < b.Path.Segments.size() &&
         a.Path.Segments[common] == b.Path.Segments[common]) {
    ++common;
  }
  // Only the shorter path can itself be the common prefix, so it goes into a. The count in
  // `common` is the same for either order.
  if (a.Path.Segments.size() > b.Path.Segments.size()) std::swap(a, b);
  TypeDefDiffResult out;
  out.Equal = false;
  out.Path.Segments.assign(a.Path.Segments.begin(), a.Path.Segments.begin() + static_cast<std::ptrdiff_t>(common));
  out.IsBreaking = a.IsBreaking || b.IsBreaking;
  out.Reason = std::string(a.Reason == ReasonUnionChanged || a.Reason == ReasonUnionOptionAdded ||
                                   a.Reason == ReasonUnionOptionRemoved
                               ? ReasonUnionChanged
                               : ReasonFieldsChanged);
  if (a.Path.Segments.size() == common) {
    out.Children = std::move(a.Children);
    out.Children.push_back(std::move(b));
  } else {
    out.Children.push_back(std::move(a));
    out.Children.push_back(std::move(b));
  }
  return out;
}

TypeDefDiffResult diffTypeDefs(const DiffTypeDefsParams& root) {
  // One frame per type pair being expanded; a child's result is merged into its element when
  // the frame above it finishes.
  struct Frame {
    const ast::TypeDef* B;
    std::vector<shallowDiffResult> elements;
    std::size_t next = 0;
    TypeDefDiffResult acc = TypeDefDiffResult::EqualResult();
  };
  std::vector<Frame> stack;
  // Returns a result at once for a pair that needs no expansion; otherwise pushes a frame, whose
  // result arrives later through `returned`.
  auto begin = [&stack](const DiffTypeDefsParams& p) -> std::optional<TypeDefDiffResult> {
    if (!p.A || !p.B) return TypeDefDiffResult::EqualResult();
    // The pair is recorded before it is expanded, so a type that contains itself meets its own
    // pair and gets an equal result there. Differences inside a shared pair are reported only
    // under the first path that reaches it.
    if (!p.seen->insert(pair{p.A, p.B}).second) return TypeDefDiffResult::EqualResult();
    if (KindOf(p.A) != KindOf(p.B)) return Diff(p.Path, ReasonKind, true);
    stack.push_back(Frame{p.B, diffTypeDefsShallow(p)});
    return std::nullopt;
  };
  // Pairs left in a seen set by an earlier walk come back as equal, so each top-level call needs a
  // new set.
  DiffTypeDefsParams start = root;
  if (!start.seen) start.seen = std::make_shared<std::set<pair>>();
  std::optional<TypeDefDiffResult> returned = begin(start);
  if (returned) return std::move(*returned);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (returned) {
      // `next` was not advanced when the walk descended, so it still names the element this result
      // belongs to.
      shallowDiffResult& e = f.elements[f.next];
      std::string kind = e.params->B ? KindOf(e.params->B) : std::string("any");
      // If field id changes both nullability and type, e.diff holds field_changed and the type's
      // result holds kind, both at field:id. They become one field_changed that is breaking if
      // either was.
      e.diff = mergeTypeDefDiffResult(kind, std::move(e.diff), std::move(*returned));
      returned.reset();
      f.acc = mergeTypeDefDiffResult(KindOf(f.B), std::move(f.acc), std::move(e.diff));
      ++f.next;
      continue;
    }
    if (f.next == f.elements.size()) {
      // The accumulated result must be moved out before the pop destroys the frame `f` refers to.
      // After the root frame it is the final result.
      returned = std::move(f.acc);
      stack.pop_back();
      continue;
    }
    shallowDiffResult& e = f.elements[f.next];
    if (e.params) {
      returned = begin(*e.params);  // may grow the stack: `f` and `e` are not used after this
      continue;
    }
    f.acc = mergeTypeDefDiffResult(KindOf(f.B), std::move(f.acc), std::move(e.diff));
    ++f.next;
  }
  return std::move(*returned);
}

// Tries the discriminator mapping, then the display name, then kind and position. An unnamed class
// at index 2 gets class (2), so reordering such options changes their IDs.
std::string getUnionOptionId(const ast::TypeDef& u, std::size_t index) {
  if (!u.AssociatedTypes || index >= u.AssociatedTypes->size()) return {};
  const ast::TypeDef* opt = (*u.AssociatedTypes)[index];
  if (u.Discriminator) {
    for (const auto& m : u.Discriminator->Mapping) {
      if (!m) continue;
      if (m->Type == opt || (m->Type && opt && !opt->Name.empty() && m->Type->Name == opt->Name)) return m->Name;
    }
  }
  std::string display = getTypeDisplayName(opt);
  if (!display.empty()) return display;
  return support::Sprintf("%s (%d)", opt ? KindOf(opt) : std::string(), static_cast<std::int64_t>(index));
}

// Explicit names win over a text built from the structure, where an unnamed map of arrays of
// strings gives Map<Array<string>>. The result is empty for a null type or, for example, an
// unnamed class, so callers need a fallback.
std::string getTypeDisplayName(const ast::TypeDef* t) {
  if (!t) return {};
  if (!t->Name.empty()) return t->Name;
  if (!t->OriginalName.empty()) return t->OriginalName;
  const std::string& kind = KindOf(t);
  static const std::set<std::string_view> kScalars{"any",     "date",    "int32",   "bigint",  "number",   "string",
                                                   "float32", "integer", "boolean", "decimal", "date-time"};
  if (kScalars.contains(kind)) return kind;
  static const std::map<std::string_view, std::string_view> kContainers{
      {"map", "Map<%s>"}, {"set", "Set<%s>"}, {"array", "Array<%s>"}, {"jsonl", "JsonL<%s>"}, {"event-stream", "EventStream<%s>"}};
  if (auto it = kContainers.find(kind); it != kContainers.end()) {
    return support::Sprintf(std::string(it->second), getTypeDisplayName(t->ItemType));
  }
  if (kind == "enum") {
    if (!t->Enum || t->Enum->Values.empty()) return "enum";
    bool quote = t->Enum->Type && KindOf(t->Enum->Type) == "string";
    auto show = [&](const std::string& v) { return quote ? support::Sprintf("%q", v) : v; };
    const auto& values = t->Enum->Values;
    if (values.size() == 1) return show(values[0]);
    // At most two values are shown: a, b, c, d gives the first two and "2 more". Adding a value to
    // an unnamed enum of three thus changes its name, and with it an option ID that falls back on
    // the name.
    std::string two = show(values[0]) + "," + show(values[1]);
    if (values.size() == 2) return two;
    return support::Sprintf("%s and %d more", two, static_cast<std::int64_t>(values.size() - 2));
  }
  return {};
}

}  // namespace generator::changes
