// The Terraform provider model: the part of the AST from which the Terraform target's
// templates render a provider. It gathers the API operations that carry
// `x-vantorel-entity-operation` into managed resources, data sources, ephemeral resources and
// actions (terraform_resources.h), has every valid resource assemble its schema in a task of
// its own, and gives every object and union type of the schemas a unique symbol.
//
//   auto provider = ast::NewTerraformProvider(arena);
//   provider->TerraformTypeName = "mycloud";
//   for (auto& [id, op] : operations) if (auto err = provider->AddOperation(settings, op)) return err;
//   if (auto err = provider->AssembleSchemas(ctx, false)) return err;
//   if (auto err = provider->AnnotateTerraformSymbols(ctx, false)) return err;
//
// The provider owns its resources; a resource is in its kind's map from its first mention and
// in its kind's public list (sorted by name) only after an assembly that found it valid.
//
// Thread-safety: everything but the assembly tasks runs on the caller's thread. Before the
// tasks start, every type the API operations reach gets its extension record (the walks of
// the assembly would otherwise create them on shared types); each task then writes only its own
// resource, that resource's operations and shards, and copies. The public lists are sized
// before the first task and each task writes its own slot.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/terraform_resources.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/task/once.h"

namespace generator::ast {

// The once-flag of the missing-event message; opaque to scripts.
struct TerraformOnce {
  std::shared_ptr<support::task::OnceFlag> flag = std::make_shared<support::task::OnceFlag>();
};
VANTOREL_OPAQUE(TerraformOnce, "ast.TerraformOnce");

struct TerraformProvider {
  std::vector<std::shared_ptr<TerraformAction>> Actions{};
  std::vector<std::shared_ptr<TerraformDataResource>> DataResources{};
  std::vector<std::shared_ptr<TerraformEphemeralResource>> EphemeralResources{};
  std::vector<std::shared_ptr<TerraformManagedResource>> ManagedResources{};
  std::string TerraformTypeName{};

  std::map<std::string, std::shared_ptr<TerraformAction>> actions{};
  std::map<std::string, std::shared_ptr<TerraformDataResource>> dataResources{};
  std::map<std::string, std::shared_ptr<TerraformEphemeralResource>> ephemeralResources{};
  std::map<std::string, std::shared_ptr<TerraformManagedResource>> managedResources{};
  TerraformOnce logMissingTelemetryEventOnce{};
  // The run's arena (new types are made there) and the API operations the resources refer to.
  ArenaHandle arena{};
  std::vector<std::shared_ptr<Operation>> apiOperations{};

  support::Result<std::shared_ptr<TerraformAction>> AddOrGetAction(std::string_view name);
  support::Result<std::shared_ptr<TerraformDataResource>> AddOrGetDataResource(std::string_view name);
  support::Result<std::shared_ptr<TerraformEphemeralResource>> AddOrGetEphemeralResource(std::string_view name);
  support::Result<std::shared_ptr<TerraformManagedResource>> AddOrGetManagedResource(std::string_view name);

  // Routes the operation's entity-operation configurations to their resources. The provider
  // keeps the operation (a copy when it holds none yet) for as long as it lives.
  support::Error AddOperation(const TerraformSettings& settings, const Operation& operation);
  support::Error AddOperation(const TerraformSettings& settings, std::shared_ptr<Operation> operation);
  support::Error AssembleSchemas(const support::Context& ctx, bool excludeEmptyObjectSchemas);
  support::Error AnnotateTerraformSymbols(const support::Context& ctx, bool enableTypeDeduplication);
  void updateTelemetryEvent(const support::Context& ctx);
};
VANTOREL_DECLARE(TerraformProvider);

std::shared_ptr<TerraformProvider> NewTerraformProvider(std::shared_ptr<Arena> arena);

// The provider of an AST (the generator's `generateTerraformAST` builds it for the target
// "terraform" and attaches it): every entity operation routed, the schemas assembled and the
// symbols annotated. Operations with circular data, or nesting deeper than
// `kTerraformMaxDepth`, are refused before anything is routed.
support::Result<std::shared_ptr<TerraformProvider>> BuildTerraformProvider(const support::Context& ctx, AST& tree,
                                                                           const TerraformSettings& settings);

// The operations that carry an entity-operation record, in the order of the AST's walk (every
// SDK's sub-SDKs before its own operations, then the webhooks); a repeated ID keeps its first
// place and takes the later operation. Copies, which the provider keeps.
std::vector<std::shared_ptr<Operation>> TerraformEntityOperations(AST& tree);

// The 31 reserved words of the provider's language.
const std::vector<std::string>& TerraformReservedWords();

}  // namespace generator::ast
