// The name resolver: the naming pass that gives every registered type its final name and its
// output location, once the AST is built and post-processed.
//
// Two types may share a name when they are written to different places, so the resolver sorts
// the types into buckets, one per output path (`OutputLocation`), keyed by their normalized
// class names (`normalizeClassName`: sanitised, Title-cased without initialisms, lower-cased),
// and settles the collisions bucket by bucket:
//   - without the fix flag `nameResolutionFeb2025`, two types at a time by the pairwise rule
//     table (`renameConflictingTypesDec2023`): one keeps its name, the other is renamed from its
//     own context frames, by its kind and the kind of the winner, or counted up;
//   - with it, every group of colliding types at once from their labels
//     (`RenameTypesWithDuplicateNames`): words taken from names, scopes, data types and frames,
//     of which the fewest that tell the types apart are joined into the new names, then field
//     names and finally counters separate what is still equal. The same flag turns on fixed
//     conventions for inline bodies (createPet_RequestBody) and error types (NotFound_error).
// Names of enum constants count as names in the second of the two passes when an enum namer
// is given (the Go-style targets). Finally the configured base and default error class names
// are moved off any error type of the document and stored in the target's language section.
//
//   naming::Resolver resolver(cfg, std::make_unique<naming::goEnumNamer>());
//   resolver.ResolveNames(ctx, *reg, imports, cfg.MaintainOpenAPIOrder(), false);
//
// Determinism: types are visited by ascending registration ID (or in registration order with
// `maintainOpenAPIOrder`), buckets and keys in the order first met; nothing depends on hash or
// pointer order. Log lines go to the context's logger (the generator points it at
// "naming.log"); VANTOREL_DEBUG "true" adds debug lines and turns two conditions into stops.
//
// Failures stop the run: they are thrown as `support::Error` ("unknown import option %s",
// "%s import path is not configured in gen.yaml file", "unexpected scope %s", "type %q has no
// name" in debug mode, "shouldn't be possible", "component type %s is missing its
// ContextTypeRefName context frame", "multiple labels found for source %q: %v" in debug mode);
// the generator's run wrapper turns them into the run's error.
//
// Thread-safety: none; one task runs the whole pass and owns the resolver.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/ast/fwd.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/naming/enum_names.h"
#include "support/context.h"

namespace generator::register_ {
class Register;
}

namespace generator::naming {

// Two names collide when these are equal.
std::string normalizeClassName(std::string_view name);

// --- labels ----------------------------------------------------------------------------------

struct LabelWithSource {
  std::string Label{};
  std::string LabelNormalized{};
  std::string Source{};
};

// The labels of one type: `All` in the order added, `Selected` pointing into `All` in the order
// selected (the parts of the type's name). A list keeps the references valid as labels come
// and go.
class TypeDefLabels {
 public:
  std::list<LabelWithSource> All{};
  std::vector<const LabelWithSource*> Selected{};

  void addLabel(const std::string& text, const std::string& source);
  void selectLabel(const std::string& text);
  void selectDuplicateLabel(const std::string& text, const std::string& source);
  // The first label of the source, or empty; several stop the run in debug mode.
  std::string getLabelForSource(const std::string& source) const;
  std::string allLabelsString() const;
  // Removes the first label with this text from `All` and from `Selected`, so that a removed
  // counter never names the type again.
  void deleteLabel(const std::string& text);
  std::vector<std::string> availableLabels() const;
};

// The orders of label sources: for collecting and ranking, and for the parts of a rebuilt name.
const std::vector<std::string>& labelSourcePriority();
const std::vector<std::string>& labelNameOrder();

// --- the resolver ----------------------------------------------------------------------------

class Resolver {
 public:
  // `config` is the run's configuration (its language section receives the error class names);
  // `enumNamer` is given for the targets whose enum constants share the type namespace.
  explicit Resolver(configuration::Config& config, std::unique_ptr<EnumNamer> enumNamer = nullptr);

  void ResolveNames(const support::Context& ctx, register_::Register& reg, const configuration::ImportConfig& imports,
                    bool maintainOpenAPIOrder, bool secondPass);

  // One bucket: normalized class name -> the types that carry it, keys in first-added order.
  struct Bucket {
    std::vector<std::string> order{};
    std::unordered_map<std::string, ast::TypeDefs> lists{};
    void Append(const std::string& key, ast::TypeDef* t);
    bool Has(const std::string& key) const { return lists.contains(key); }
  };
  struct Buckets {
    std::vector<std::string> order{};
    std::unordered_map<std::string, Bucket> byPath{};
    Bucket& At(const std::string& path);
    const Bucket* Find(const std::string& path) const;
  };

  // --- steps of the pass (public for tests) -------------------------------------------------
  std::string getBucketPathFromScope(const configuration::ImportConfig& imports, std::string_view scope) const;
  std::string getBucketPathForType(const configuration::ImportConfig& imports, const ast::TypeDef* t) const;
  Buckets getOpenAPIBuckets(const support::Context& ctx, const std::vector<ast::TypeDef*>& types,
                            const configuration::ImportConfig& imports, bool secondPass);
  void resolveBucket(const support::Context& ctx, Bucket& bucket, bool secondPass);
  static void preProcessStructurallyDeduplicatedTypes(ast::TypeDef* t);
  void ensureNamingConventions(const support::Context& ctx, ast::TypeDef* t);
  void fixBuiltInErrorNameConflicts(const configuration::ImportConfig& imports, const Buckets& buckets);
  std::string resolveErrorConflict(const std::string& name, const std::string& marker) const;

  // --- labels (with nameResolutionFeb2025, and for nameless types) ---------------------------
  TypeDefLabels& getOrCollectLabels(ast::TypeDef* t);
  TypeDefLabels collectLabels(const ast::TypeDef* t) const;
  void renameTypeDef(const support::Context& ctx, ast::TypeDef* t, const std::string& reason);
  void RenameTypesWithDuplicateNames(const support::Context& ctx, const ast::TypeDefs& types);
  void renameConflictingChildren(const support::Context& ctx, const ast::TypeDefs& types);
  void incrementDuplicateNames(const support::Context& ctx, const ast::TypeDefs& types);
  void handleTypeWithNoName(const support::Context& ctx, ast::TypeDef* t);

  // --- pairwise rules (without nameResolutionFeb2025) ----------------------------------------
  // Renames exactly one of the two; true when `p` was renamed.
  bool renameConflictingTypesDec2023(const support::Context& ctx, ast::TypeDef* p, ast::TypeDef* q, bool secondPass);
  bool isEnum(const ast::TypeDef* a, const ast::TypeDef* b) const;
  static int compareReferenceTypes(const ast::TypeDef* a, const ast::TypeDef* b);
  static int compareOperationTags(const ast::TypeDef* a, const ast::TypeDef* b);
  void namespaceName(const support::Context& ctx, ast::TypeDef* t, const ast::TypeDef* other);
  bool renameWithInputOutput(ast::TypeDef* t);
  void renameWithContextStack(const support::Context& ctx, ast::TypeDef* t);
  void renameWithMustFrames(ast::TypeDef* t) const;
  static void incrementName(const support::Context& ctx, ast::TypeDef* t);

  const config::FixFlags& Fixes() const { return fixes_; }

 private:
  bool compareEnums(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b);
  bool compareMainSDKs(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b);
  bool compareSharedComponent(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b);
  bool compareSubSDK(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b);
  bool compareSharedModel(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b);
  bool compareRequestOrResponseType(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b);
  bool compareOperationsModels(const support::Context& ctx, ast::TypeDef* a, ast::TypeDef* b);
  // Renames the loser against the winner; true when `a` lost.
  bool lose(const support::Context& ctx, ast::TypeDef* loser, ast::TypeDef* winner, ast::TypeDef* a);
  void renameSharedComponent(const support::Context& ctx, ast::TypeDef* t, const ast::TypeDef* other);
  void renameSDK(const support::Context& ctx, ast::TypeDef* t, const ast::TypeDef* other);
  void renameSharedModel(const support::Context& ctx, ast::TypeDef* t, const ast::TypeDef* other);
  void renameOperationModel(const support::Context& ctx, ast::TypeDef* t, const ast::TypeDef* other);
  std::string dataTypeLabel(const ast::TypeDef* t) const;

  configuration::Config& config_;
  std::unique_ptr<EnumNamer> enumNamer_;
  config::FixFlags fixes_;
  std::string target_;
  std::unordered_map<const ast::TypeDef*, TypeDefLabels> labelsByType_;
};

}  // namespace generator::naming
