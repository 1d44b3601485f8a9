// The AST root: the language-neutral model of one generation run, and its YAML dump.
//
//   auto arena = std::make_shared<ast::Arena>();
//   auto tree = ast::NewAST(arena);
//   tree->MainSDK = std::make_shared<ast::SDK>();
//   auto node = tree->MarshalYAML();   // astversion, mainsdk, webhooks, components, usedfeatures
//
// The AST keeps its arena alive (`GetArena`), so a script host object that shares the AST keeps
// every type definition it can reach. References inside are shared, not owned: one type
// definition is reached from fields, responses and `Components` alike.
//
// The dump writes each component in full once, under "components" sorted by registration ID,
// and as its reference form everywhere else. It marks nothing on the shared records (the
// components it references are looked up in a table of its own), so render workers may read
// the AST while a dump runs.
//
// Thread-safety: none of its own; see the Parts' records.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::ast {

// A constant or default value of a field definition: a JSON-like value (null, bool, number,
// text, list or text-keyed map).
struct AnyValue {
  support::reflect::AnyValue Value{};
  // Maps and lists are copied one level deep; other values are shared.
  static std::shared_ptr<AnyValue> Clone(const std::shared_ptr<AnyValue>& v);
};
VANTOREL_DECLARE(AnyValue);

using ComponentsMap = ::openapi::sequencedmap::Map<std::string, TypeDef*>;
using TypeDefsMap = ::openapi::sequencedmap::Map<std::string, TypeDefs>;
using BucketedTypesMap = ::openapi::sequencedmap::Map<std::string, std::shared_ptr<TypeDefsMap>>;
using WebhooksMap = ::openapi::sequencedmap::Map<std::string, std::vector<Operation>>;
using OperationServersMap = ::openapi::sequencedmap::Map<std::string, std::shared_ptr<Servers>>;
using OperationsMap = ::openapi::sequencedmap::Map<std::string, Operation>;
using TypeDefSet = ::openapi::sequencedmap::Map<TypeDef*, bool>;
using SubResponsesMap = ::openapi::sequencedmap::Map<std::string, SubResponse>;
using ContentsMap = ::openapi::sequencedmap::Map<std::string, ResponseBodyContent>;
using FieldsMap = ::openapi::sequencedmap::Map<std::string, FieldDef*>;

// Keeps the run's arena alive beside the records it owns; opaque to generic code.
struct ArenaHandle {
  std::shared_ptr<ast::Arena> arena{};
};
VANTOREL_OPAQUE(ArenaHandle, "ast.arena");

struct AST {
  std::string ASTVersion{};
  support::reflect::AnyValue OpenAPIDocument;  // the validated document
  std::shared_ptr<SDK> MainSDK{};
  std::shared_ptr<WebhooksMap> Webhooks{};
  support::reflect::AnyValue Arazzo;  // the test-workflow record
  support::reflect::AnyValue Tests;   // the test groups
  std::shared_ptr<ComponentsMap> Components{};
  std::map<std::string, bool> UsedFeatures{};
  std::map<std::string, bool> UsedTypes{};
  std::shared_ptr<BucketedTypesMap> BucketedTypes{};
  std::shared_ptr<OperationServersMap> OperationServers{};
  support::reflect::AnyValue PublicExports{};
  support::reflect::AnyValue TerraformProvider;  // the Terraform provider model, when any
  ArenaHandle arena_{};

  Arena& GetArena() const { return *arena_.arena; }
  support::Result<support::yaml::NodePtr> MarshalYAML() const;
  // The operations carrying an entity-operation record, by ID, and the walk's error.
  std::pair<std::shared_ptr<OperationsMap>, support::Error> EntityOperations();
  // Replaces dumped references by their components and restores what the dump leaves out.
  support::Error Resolve();
  support::Result<TypeDef*> ResolveTypeDef(TypeDef* t) const;
};
VANTOREL_DECLARE(AST);

// A new AST on the arena, with an empty webhooks map.
std::shared_ptr<AST> NewAST(std::shared_ptr<Arena> arena);

}  // namespace generator::ast

namespace openapi::sequencedmap {
extern template class Map<std::string, generator::ast::TypeDef*>;
extern template class Map<std::string, generator::ast::TypeDefs>;
extern template class Map<std::string, std::shared_ptr<generator::ast::TypeDefsMap>>;
extern template class Map<std::string, std::vector<generator::ast::Operation>>;
extern template class Map<std::string, std::shared_ptr<generator::ast::Servers>>;
extern template class Map<std::string, generator::ast::Operation>;
extern template class Map<generator::ast::TypeDef*, bool>;
extern template class Map<std::string, generator::ast::SubResponse>;
extern template class Map<std::string, generator::ast::ResponseBodyContent>;
extern template class Map<std::string, generator::ast::FieldDef*>;
}  // namespace openapi::sequencedmap
