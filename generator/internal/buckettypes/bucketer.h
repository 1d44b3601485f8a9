// Type bucketing: which generated model file every type is written to.
//
// After the name resolver has named every type and given it an `OutputLocation`, the
// `Bucketer` walks the AST from its roots (the main SDK's globals, every operation of every
// SDK and of the webhooks, the SDK's security, its additional types) and groups the types it
// reaches by location and, within a location, by model name: a component starts a model of its
// own name, an inline type stays in the model of the nearest enclosing component or operation.
// Each model lists the types it holds, each after the types it depends on. Models that share a
// type are then merged (`DeduplicateTypes`, not for "java", "csharp", "php" and "unity") and
// models above a threshold are cut into chunks named after their last types
// (`SplitLargeModels`). Every placed type's `ResolvedModel` names the model it ends up in.
//
//   buckettypes::Bucketer bucketer({.Config = &cfg, .Sanitizer = sanitizer.get(), .Target = "typescript"});
//   auto result = bucketer.BucketTypes(ctx, *tree);
//   if (!result) return result.error();             // "Multiple types for the same registration ID ..."
//   tree->BucketedTypes = result->first;
//   tree->OperationServers = result->second;
//
// The walks keep their own stacks (a chain of nested types can be very deep) and their costs
// grow as n log n in the number of placed types. A component reached by many operations is
// walked once, by the first walk that reaches it, when that is known to give the same result
// (see `Bucketer::Pruning` in bucketer.cpp); otherwise every operation walks all it reaches. Iteration orders are those of the AST and of
// the ordered maps; nothing depends on hash or pointer order.
//
// Skipped entries (a missing type, field, field type, member, request field or security type)
// write a debug line to standard error when VANTOREL_DEBUG is exactly "true".
//
// Thread-safety: `BucketTypes` runs on the run's task. `GetOperationModels`,
// `GetOperationModelName` and `GetDeduplicatedOperationModelName` may be called by several
// render workers at once: the operation model-name map is a concurrent map whose
// load-or-store is atomic, and everything else they touch is read-only or made per call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fwd.h"
#include "generator/internal/configuration/configuration.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/task/concurrent_map.h"

namespace generator::subsystem {
class Sanitizer;
}

namespace generator::buckettypes {

using BucketedTypes = std::shared_ptr<ast::BucketedTypesMap>;
using OperationServers = std::shared_ptr<ast::OperationServersMap>;

inline constexpr std::int64_t kDefaultSplitThreshold = 200;
inline constexpr std::int64_t kDefaultSplitChunkSize = 150;

// A new, empty result.
BucketedTypes NewBucketedTypes();

// Places the type alone under the model name in its location (replacing what was there) and
// sets its `ResolvedModel`; returns the same map.
BucketedTypes AddTypeToBucket(BucketedTypes bucketed, const std::string& modelName, ast::TypeDef* type);
// The registration IDs of types, each built once: building one walks the type's context stack,
// and bucketing asks for the IDs of the same types many times. The types must not change their
// identity (scope, frames, original name) while the cache is in use. One per task.
class RegistrationIDs {
 public:
  const std::string& Of(ast::TypeDef* type);

 private:
  std::unordered_map<const ast::TypeDef*, std::string> ids_;
};

// Merges the source into the target: an existing model's list becomes the incoming list
// followed by the held one, each registration ID once (the first kept). `ids` may be given to
// keep the IDs across calls.
BucketedTypes mergeTypes(BucketedTypes target, const BucketedTypes& source, RegistrationIDs* ids = nullptr);
// Makes every type appear in one model of its location, merging the models that share one.
BucketedTypes DeduplicateTypes(const BucketedTypes& bucketed, RegistrationIDs* ids = nullptr);
// The list cut into consecutive pieces of `size` (the last one shorter).
std::vector<ast::TypeDefs> chunkTypeDefs(const ast::TypeDefs& list, std::size_t size);

class Bucketer {
 public:
  struct Options {
    // The run's configuration: the `imports` setting (overlay first, then the target's section).
    const configuration::Config* Config = nullptr;
    // The target's file names of models; without one a model name is its own file name.
    subsystem::Sanitizer* Sanitizer = nullptr;
    std::string Target{};
    // The target feature script's answer to `collectGlobalsAndServersModels`; true when absent.
    std::function<bool(const support::Context&)> CollectGlobalsAndServersModels{};
  };

  explicit Bucketer(Options options);

  void SetReservedModelFileNames(const std::vector<std::string>& names);
  // 0 or below means the default (200 types, chunks of 150).
  void SetSplitThresholds(std::int64_t threshold, std::int64_t chunkSize);

  // The bucketed types and the operation servers by model name.
  support::Result<std::pair<BucketedTypes, OperationServers>> BucketTypes(const support::Context& ctx, ast::AST& tree);

  // The operation's ID, with "Op" appended when operations and shared models share a folder.
  support::Result<std::string> GetOperationModelName(const ast::Operation& op) const;
  // The model name, unified across operations whose model file names coincide (the first
  // operation to ask claims the file name).
  support::Result<std::string> GetDeduplicatedOperationModelName(const ast::Operation& op);
  // The types one operation needs, in a fresh map.
  support::Result<BucketedTypes> GetOperationModels(const ast::Operation& op, bool ignoreResponseSubTypes,
                                                    bool ignoreResponseTypes, bool considerFlattening);

  bool isReservedFileName(const std::string& name) const;
  // Cuts the models above the threshold into chunks; moves a split operation model's servers
  // entry to its first chunk.
  BucketedTypes SplitLargeModels(const BucketedTypes& bucketed, ast::OperationServersMap& servers) const;

  // One walk from a type under a model name; `visited` (registration ID -> type) is shared by
  // the walks of one operation or root.
  support::Result<BucketedTypes> getModelTypes(const std::string& modelName, ast::TypeDef* type,
                                               std::map<std::string, ast::TypeDef*>& visited,
                                               RegistrationIDs* ids = nullptr) const;

  // What the walks of one `BucketTypes` run share when a component is walked only the first
  // time any walk reaches it (bucketer.cpp explains when that gives the same result).
  struct Pruning;

 private:
  support::Result<BucketedTypes> modelTypes(const std::string& modelName, ast::TypeDef* type,
                                            std::map<std::string, ast::TypeDef*>& visited, RegistrationIDs* ids,
                                            Pruning* pruning) const;
  support::Result<BucketedTypes> operationModels(const ast::Operation& op, bool ignoreResponseSubTypes,
                                                 bool ignoreResponseTypes, bool considerFlattening,
                                                 RegistrationIDs& ids, Pruning* pruning = nullptr);
  support::Result<std::pair<BucketedTypes, OperationServers>> bucketTypes(const support::Context& ctx, ast::AST& tree,
                                                                          Pruning* pruning);
  support::Result<configuration::ImportConfig> imports() const;
  std::string fileName(const std::string& name) const;

  Options options_;
  support::task::ConcurrentMap<std::string, std::string, support::task::TextHash, std::equal_to<>> operationModelsMap_;
  std::int64_t splitThreshold_ = 0;
  std::int64_t splitChunkSize_ = 0;
  std::set<std::string, std::less<>> reservedModelFileNames_;
};

}  // namespace generator::buckettypes
