// Request reconciliation of a managed resource: the read and update requests checked against
// what create and read provide, on copies of the schema so that the working marks never reach
// the real one.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/terraform_finalize.h"
#include "generator/internal/ast/terraform_marking.h"
#include "generator/internal/ast/terraform_resources.h"

namespace generator::ast {
namespace terraform_reconciliation_detail {

using Value = support::reflect::AnyValue;

// Answers false when the type, its extension record or the raw map is missing. The helpers below
// rely on this before they call at(), which throws for an absent key.
bool HasRaw(const TypeDef* t, std::string_view key) {
  return t != nullptr && t->Extensions && t->Extensions->All && t->Extensions->All->contains(std::string(key));
}

// The mark is present and not the boolean false.
bool MarkSet(const TypeDef* t, std::string_view key) {
  if (!HasRaw(t, key)) return false;
  const Value& v = t->Extensions->All->at(std::string(key));
  // A value of another kind counts as set: true and the string "no" are both set, false is not.
  const bool* b = v.As<bool>();
  return b == nullptr || *b;
}

// The mark is absent or the boolean false.
bool MarkClear(const TypeDef* t, std::string_view key) {
  // The exact opposite of MarkSet: for any type and key, one of the two holds.
  if (!HasRaw(t, key)) return true;
  const bool* b = t->Extensions->All->at(std::string(key)).As<bool>();
  return b != nullptr && !*b;
}

// Indents each path by two spaces and puts line breaks between them, none at the end: a and b give
// "  a\n  b". An empty list gives an empty string.
std::string JoinPaths(const std::vector<std::string>& paths) {
  std::string out;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += "\n";
    out += "  " + paths[i];
  }
  return out;
}

// The types of `t`'s fields, at any depth, whose parameter annotation says that the operation
// requires them.
void CollectRequiredForOperation(const TypeDef* t, std::set<const TypeDef*>& out, std::size_t depth) {
  // The depth limit also ends the recursion on types that contain themselves, as no visited set is
  // kept.
  if (t == nullptr || depth >= kTerraformMaxDepth) return;
  for (const FieldDef* f : t->FieldList()) {
    if (f == nullptr || f->Type == nullptr) continue;
    if (f->Annotations) {
      const ParamAnnotation* p = GetParam(*f->Annotations);
      // Stores the address of the field's type in this shard. The read check looks up the
      // counterparts of its walk in the set, so both must use the same shard object.
      if (p != nullptr && p->RequiredForOperation) out.insert(f->Type);
    }
    CollectRequiredForOperation(f->Type, out, depth + 1);
  }
}

}  // namespace terraform_reconciliation_detail

namespace trc = terraform_reconciliation_detail;

// Checks that everything the read sends can be known after create. The request is merged into a
// copy, so that parameters the schema lacks have a place there too; those absent from the create
// shard are then marked and sorted into warnings and errors. The schema itself stays as it was.
// Without a request shard or a schema there is nothing to check.
support::Error TerraformManagedResource::validateReadRequestResolvable(Arena& arena, TerraformOperation* op) {
  if (op == nullptr || op->RequestShard == nullptr || SchemaTypeDef == nullptr) return {};
  TypeDef* copy = SchemaTypeDef->Clone(arena);
  if (auto err = copy->TerraformMerge(arena, op->RequestShard))
    return support::Errorf("assembling managed resource %s schema: read request resolvable validation merge: %w", Name, err);
  SetExtensionOnExclusiveTypes(copy, op->RequestShard, Operations ? Operations->CreateShard : nullptr, "not-in-create",
                               trc::Value(true));
  // A parameter the operation requires (a path parameter) must be sent even when its schema is
  // nullable; it is not one the read can do without.
  std::set<const TypeDef*> sent;
  trc::CollectRequiredForOperation(op->RequestShard, sent, 0);
  std::vector<std::string> required;
  TerraformWalkEquivalent(copy, op->RequestShard, op->EntityOperation + ".request",
                          [&](const std::string& path, TypeDef* t, TypeDef* counterpart, bool optional) {
                            // A type with a match configuration passes even when it is marked.
                            if (!trc::HasRaw(t, "not-in-create") || t->Extensions->MatchConfig) return false;
                            // An optional query parameter missing from create ends up as a
                            // warning, while a nullable path parameter id is in the set and is
                            // reported as required.
                            if (optional && !sent.contains(counterpart)) {
                              SchemaWarnings.push_back(path + " ignored as it is not in the create operation, and is optional");
                              return true;
                            }
                            required.push_back(path);
                            return false;
                          });
  // Reported after the walk, so a single error lists all the paths.
  if (!required.empty()) {
    return support::Errorf(
        "found parameters in %s request that are required, but not defined in create operation: \n%s.\n\n"
        "Consider using x-vantorel-match, x-vantorel-name-override, x-vantorel-ignore extensions to align the create "
        "and get operations such that the GET can be invoked from the create request/response",
        op->EntityOperation, trc::JoinPaths(required));
  }
  return {};
}

// Fits the update request into the schema. Unlike the read check it keeps its merged copy, but
// installs it at the very end, so an error leaves the old schema in place. Optional attributes
// unknown to the schema are ignored with a warning; required ones make it fail.
support::Error TerraformManagedResource::resolveUpdateRequestShard(Arena& arena, TerraformOperation* op) {
  if (op == nullptr || op->RequestShard == nullptr || SchemaTypeDef == nullptr) return {};
  TypeDef* copy = SchemaTypeDef->Clone(arena);
  if (auto err = copy->TerraformMerge(arena, op->RequestShard))
    return support::Errorf("assembling managed resource %s schema: update request shard resolution merge: %w", Name, err);
  // The comparison is with the schema before the merge. Compared with the merged copy, which
  // already contains the request, nothing would stand out.
  SetExtensionOnExclusiveTypes(copy, op->RequestShard, SchemaTypeDef, "not-available", trc::Value(true));
  std::vector<std::string> unknown;
  TerraformWalkEquivalent(copy, op->RequestShard, op->EntityOperation + ".request",
                          [&](const std::string& path, TypeDef* t, TypeDef* counterpart, bool optional) {
                            if (!trc::HasRaw(t, "not-available")) return false;
                            // Collected instead of returned at once, so the error can name every
                            // such path.
                            if (!optional) {
                              unknown.push_back(path);
                              return false;
                            }
                            SchemaWarnings.push_back("Unexpected attribute " + path +
                                                     ": marking as ignored as this isn't available in the create/get requests");
                            // A new record: the old one may be shared with the schema being resolved.
                            auto ignore = std::make_shared<ast::TerraformIgnore>();
                            ignore->DataModel = true;
                            // An earlier choice for the schema is carried over; with no earlier
                            // record the attribute is left out of the schema as well.
                            ignore->Schema = t->Extensions->TerraformIgnore ? t->Extensions->TerraformIgnore->Schema : true;
                            t->Extensions->TerraformIgnore = ignore;
                            // The request shard has to agree with the schema, so its type is
                            // marked as ignored too. Either the record or its raw map may be
                            // absent and is created first.
                            counterpart->EnsureExtensions();
                            if (!counterpart->Extensions->All) counterpart->Extensions->All.emplace();
                            counterpart->Extensions->Ignore = true;
                            // This copy becomes the real schema, so the working mark has to go.
                            // Required types keep theirs, but then the error below discards the
                            // copy.
                            t->Extensions->Remove("not-available");
                            return true;
                          });
  if (!unknown.empty()) {
    return support::Errorf(
        "found parameters in %s request that are not defined in create or get operations:\n%s\n\n"
        "Consider using x-vantorel-match, x-vantorel-name-override, x-vantorel-ignore, const, input/output or other "
        "extensions to align the create and get operations such that the GET can be invoked from the create "
        "request/response",
        op->EntityOperation, trc::JoinPaths(unknown));
  }
  // Runs after the walk has set the ignore records and before the copy is installed, so the new
  // schema no longer holds the ignored attributes.
  TerraformDeleteIgnored(copy);
  SchemaTypeDef = copy;
  return {};
}

// Looks for attributes that a user can set through update but not through create, where a second
// call after create may be needed. It adds at most one warning and changes neither the schema nor
// the shards' role in it: all marks go to a copy that is dropped at the end.
void TerraformManagedResource::warnUpdateFieldsNotInCreate(Arena& arena, TerraformOperation* op) {
  if (op == nullptr || op->RequestShard == nullptr || SchemaTypeDef == nullptr || !Operations) return;
  const auto& ops = *Operations;
  TypeDef* copy = SchemaTypeDef->Clone(arena);
  const trc::Value yes(true);
  SetExtensionOnExclusiveTypes(copy, op->RequestShard, ops.CreateRequestShard, "not-in-create-request", yes);
  SetExtensionOnEquivalentTypes(copy, op->RequestShard, "in-update-request", yes);
  if (ops.DeleteRequestShard != nullptr) SetExtensionOnEquivalentTypes(copy, ops.DeleteRequestShard, "in-delete-request", yes);
  if (ops.ReadRequestShard != nullptr) SetExtensionOnEquivalentTypes(copy, ops.ReadRequestShard, "in-get-request", yes);
  SetExtensionOnExclusiveTypes(copy, op->RequestShard, ops.CreateResponseShard, "not-in-create-response", yes);
  SetExtensionOnExclusiveTypes(copy, op->ResponseShard, op->RequestShard, "in-update-response-only", yes);

  std::vector<std::string> paths;
  std::set<std::string> seen;
  TerraformWalkTypes(copy, SanitizedFieldName(Name), [&](const std::string& path, TypeDef* t, bool) {
    // Both marks are needed, and none of those in the list below may be set. A tag sent by update
    // and returned by create, but missing from the create request, is reported; if the create
    // response lacks it too, not-in-create-response is set and it is passed over.
    if (!trc::MarkSet(t, "not-in-create-request") || !trc::MarkSet(t, "in-update-request")) return;
    for (std::string_view key : {"in-delete-request", "in-get-request", "x-vantorel-manual-param-readonly",
                                 "in-update-response-only", "not-in-create-response"})
      if (!trc::MarkClear(t, key)) return;
    // The walk can reach a path more than once; the first visit adds it.
    if (seen.insert(path).second) paths.push_back(path);
  });
  if (paths.empty()) return;
  // Shorter paths come first and equal lengths go by bytes, so pet.b precedes pet.aa. A parent
  // always comes before its children, whose paths are longer, and the text does not depend on the
  // order of the walk.
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::string list =
      "may want to invoke update request additionally due to these attributes being available in the update request, "
      "but not the create request:\n";
  for (const auto& p : paths) list += "  " + p + "\n";
  // One message carries the whole list and the configuration to copy: for Pet it suggests
  // Pet#create#2 next to Pet#update, which makes the update operation the second step of create.
  SchemaWarnings.push_back(Name + "#update " + list + "Mark the object as:\nx-vantorel-entity-operation:\n  - " + Name +
                           "#create#2\n  - " + Name +
                           "#update\n if these attributes are mutable\nElse mark the types with \"x-vantorel-param-readonly: "
                           "true\" to make this message go away\n");
}

}  // namespace generator::ast
