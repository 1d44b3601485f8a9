/*
 * Checks match paths in request types against an assembled schema, rewrites read-only marks along
 * dotted paths, and cuts a read request down to the fields an import needs. The checks walk a tree
 * with TerraformWalkTypes, take the path from a type's MatchConfig, look it up in the schema's
 * field list and gather messages, so one returned error can report several problems. Clearing and
 * reduction change the tree they are given, while the import-type and soft-delete queries return
 * their findings.
 */
#include "generator/internal/ast/terraform_import.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "support/format.h"

namespace generator::ast {
namespace {

using Value = support::reflect::AnyValue;

const MatchConfig* MatchOf(const TypeDef* t) {
  return t != nullptr && t->Extensions ? t->Extensions->MatchConfig.get() : nullptr;
}
// A missing config, a missing path and an empty path all come back as "", so callers have a single
// case to test.
std::string PathOf(const MatchConfig* m) { return m != nullptr && m->Path ? *m->Path : std::string(); }

// An enum whose underlying type is string reads "string(enum)" in messages. The type itself must
// not be null.
std::string Describe(const TypeDef* t) {
  if (t->Enum && t->Enum->Type != nullptr) return t->Enum->Type->Type.str() + "(enum)";
  return t->Type.str();
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// Only a stored bool of true counts; an absent key or a value of another type gives false.
bool ImportRawTrue(const TypeDef* t, std::string_view key) {
  if (!t->Extensions || !t->Extensions->All) return false;
  auto it = t->Extensions->All->find(std::string(key));
  if (it == t->Extensions->All->end()) return false;
  const bool* b = it->second.As<bool>();
  return b != nullptr && *b;
}

// The depth limit ends the recursion on types that contain themselves; anything below it keeps its
// fields. Union members stay in place and have their own fields filtered.
void ImportRequired(TypeDef* t, std::size_t depth) {
  if (t == nullptr || depth >= kTerraformMaxDepth) return;
  if (t->Fields) {
    Fields kept;
    for (FieldDef* f : *t->Fields)
      if (IsTerraformImportRequired(f)) kept.push_back(f);
    std::stable_sort(kept.begin(), kept.end(), [](const FieldDef* a, const FieldDef* b) { return a->Name < b->Name; });
    // The filtered list is a new object, so a type that shares the old Fields pointer keeps its
    // complete list.
    t->Fields = std::make_shared<Fields>(std::move(kept));
    for (const FieldDef* f : *t->Fields)
      if (f->Type != nullptr) ImportRequired(f->Type, depth + 1);
  }
  for (TypeDef* m : t->Members()) ImportRequired(m, depth + 1);
  ImportRequired(t->ItemType, depth + 1);
}

}  // namespace

const std::vector<std::string>& TerraformImportableDataTypes() {
  static const std::vector<std::string> kTypes{"boolean", "class", "enum", "float32",
                                               "int32",   "integer", "number", "string"};
  return kTypes;
}

// With prefix "", a boolean field `b` matched to an integer `count` is reported at ".request.B". A
// null tree is no error, and neither is a config without a path, which ValidateAliasNodes judges
// instead.
support::Error ValidateMatchConfigTypes(TypeDef* schema, TypeDef* request, std::string_view pathPrefix) {
  if (schema == nullptr || request == nullptr) return {};
  std::vector<std::string> messages;
  TerraformWalkTypes(request, std::string(pathPrefix) + ".request", [&](const std::string& path, TypeDef* y, bool) {
    const std::string p = PathOf(MatchOf(y));
    if (p.empty()) return;
    TerraformEquivalentField target = FindTerraformMatchPath(schema->FieldList(), p);
    if (target.Field == nullptr) {
      messages.push_back(support::Sprintf("x-vantorel-match error at %q: unable to resolve path %q", path, p));
      return;
    }
    // A target without a type cannot be compared and passes. The merge is tried just to learn
    // whether the two types fit.
    if (target.Field->Type != nullptr && !y->TerraformMergeDataType(target.Field->Type).has_value())
      messages.push_back(support::Sprintf("x-vantorel-match type mismatch at %q:\n  parameter type: %s\n  match target %q: %s",
                                          path, Describe(y), p, Describe(target.Field->Type)));
  });
  if (messages.empty()) return {};
  return support::New(Join(messages, "\n\n"));
}

support::Error ValidateAliasNodes(TypeDef* schema, const std::vector<TypeDef*>& sources) {
  if (schema == nullptr) return {};
  std::vector<std::string> messages;
  for (TypeDef* s : sources) {
    if (s == nullptr) continue;
    TerraformWalkTypes(s, "", [&](const std::string&, TypeDef* y, bool) {
      const MatchConfig* m = MatchOf(y);
      if (m == nullptr) return;
      const std::string p = PathOf(m);
      if (p.empty()) {
        // Without a path the value can come from prior state alone, so a config that has neither
        // is an error.
        if (!m->UsePriorState)
          messages.emplace_back(
              "unable to process x-vantorel-match: configuration must specify either 'path' or 'usePriorState: true'");
        return;
      }
      TerraformEquivalentField target = FindTerraformMatchPath(schema->FieldList(), p);
      if (target.Field == nullptr) {
        // The message names the attributes that could serve as targets, so fields that carry a
        // match of their own are left out.
        std::vector<std::string> names;
        for (const FieldDef* f : schema->FieldList())
          if (f != nullptr && MatchOf(f->Type) == nullptr) names.push_back(SanitizedFieldName(f->Name));
        messages.push_back(support::Sprintf(
            "unable to resolve x-vantorel-match path %q: %q not in %q. Any x-vantorel-match used during update must also "
            "be used during creation.",
            p, p, Join(names, ",")));
        return;
      }
      if (target.Field->Type == nullptr) return;
      const std::string segments = target.Segments ? Join(*target.Segments, ".") : std::string();
      // A matched target would itself need another lookup, so it is rejected before the types are
      // compared.
      if (MatchOf(target.Field->Type) != nullptr) {
        messages.push_back(support::Sprintf(
            "unable to resolve x-vantorel-match path %q: target field %q also has x-vantorel-match (nested aliases not "
            "supported)",
            p, segments));
        return;
      }
      auto merged = y->TerraformMergeDataType(target.Field->Type);
      if (!merged)
        messages.push_back(support::Sprintf("unable to resolve x-vantorel-match path %q: type mismatch at %q - %s", p,
                                            segments, merged.error().Message()));
    });
  }
  std::vector<std::string> unique;
  std::unordered_set<std::string> seen;
  // The insert copies the text into `seen` before the move empties it, so duplicates drop out and
  // the order of first appearance stays.
  for (auto& m : messages)
    if (seen.insert(m).second) unique.push_back(std::move(m));
  if (unique.empty()) return {};
  return support::New(Join(unique, "\n"));
}

// For "outer.inner", `outer` and `inner` both lose a true read-only mark and become computed, and
// `outer` also becomes optional. If a segment does not resolve, the walk along that path stops and
// the segments before it stay changed.
void TerraformClearReadonlyOnMatchPaths(TypeDef* schema, TypeDef* request) {
  if (schema == nullptr || request == nullptr) return;
  TerraformWalkTypes(request, "match-path-clear", [&](const std::string&, TypeDef* y, bool) {
    const std::string p = PathOf(MatchOf(y));
    // Paths with a single segment, and types without a path, are left alone.
    if (p.find('.') == std::string::npos) return;
    std::vector<std::string> segments;
    // "meta.owner" gives "meta" up to the dot at 4, then "owner" from 5 to the end, where no
    // further dot ends the loop.
    for (std::size_t start = 0;;) {
      const std::size_t dot = p.find('.', start);
      segments.push_back(p.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    const Fields* current = &schema->FieldList();
    for (std::size_t i = 0; i < segments.size(); ++i) {
      // Both names are sanitized before comparing, so the spelling in the path need not equal the
      // raw field name.
      const std::string wanted = SanitizedFieldName(segments[i]);
      FieldDef* f = nullptr;
      for (FieldDef* c : *current)
        if (c != nullptr && SanitizedFieldName(c->Name) == wanted) {
          f = c;
          break;
        }
      if (f == nullptr || f->Type == nullptr) return;
      f->Type->EnsureExtensions();
      if (!f->Type->Extensions->All) f->Type->Extensions->All.emplace();
      if (ImportRawTrue(f->Type, "x-vantorel-param-readonly")) {
        auto& all = *f->Type->Extensions->All;
        all["x-vantorel-param-readonly"] = Value(false);
        all["x-vantorel-param-computed"] = Value(true);
        // The last segment is the matched value itself, so the optional mark goes to its parents
        // alone.
        if (i + 1 < segments.size()) all["x-vantorel-param-optional"] = Value(true);
      }
      current = &f->Type->FieldList();
    }
  });
}

// The operation's own requirement wins over the field's flags: an optional parameter with
// RequiredForOperation set is still kept.
bool IsTerraformImportRequired(const FieldDef* f) {
  if (f == nullptr) return false;
  if (f->Annotations)
    if (const ParamAnnotation* p = GetParam(*f->Annotations); p != nullptr && p->RequiredForOperation) return true;
  return !f->Optional && !f->Nullable;
}

void TerraformImportRequiredFields(TypeDef* t) { ImportRequired(t, 0); }

// The result is either nullopt or a list with at least one entry. An array of strings at the root
// gives one entry with an empty Hierarchy, since its string items are allowed.
std::optional<std::vector<TerraformInvalidImportType>> TerraformInvalidImportTypes(TypeDef* t) {
  if (t == nullptr) return std::nullopt;
  const auto& allowed = TerraformImportableDataTypes();
  std::vector<TerraformInvalidImportType> out;
  TerraformWalkTypes(t, "", [&](const std::string& path, TypeDef* y, bool) {
    if (std::find(allowed.begin(), allowed.end(), y->Type.str()) == allowed.end()) out.push_back({path, y->Type.str()});
  });
  if (out.empty()) return std::nullopt;
  return out;
}

bool TerraformHasInvalidImportTypes(TypeDef* t) { return TerraformInvalidImportTypes(t).has_value(); }

// Looks at the direct fields of the members and of the type itself, no deeper, and lists the
// members' fields first. The pointers refer to the fields in the tree, not to copies.
std::vector<FieldDef*> CollectSoftDeleteProperties(const TypeDef* t) {
  std::vector<FieldDef*> out;
  if (t == nullptr) return out;
  auto collect = [&](const TypeDef* from) {
    for (FieldDef* f : from->FieldList())
      if (f != nullptr && f->Type != nullptr && ImportRawTrue(f->Type, "x-vantorel-soft-delete-property")) out.push_back(f);
  };
  for (const TypeDef* m : t->Members())
    if (m != nullptr) collect(m);
  collect(t);
  return out;
}

}  // namespace generator::ast
