// The component schemas that `x-vantorel-include` brings into the SDK even when no operation
// uses them.
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/generate/ast_builder.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/references/reference.h"

namespace generator::generate {

// Adds the type of each component schema marked for inclusion to the main SDK's additional types.
// Each one is handled as if something referred to it by name, and the first error ends the whole
// call.
support::Error Builder::handleComponents(const support::Context& ctx, const document::DocumentInfo& doc,
                                         ast::AST& tree) {
  namespace oas3 = ::openapi::jsonschema::oas3;
  if (!doc.Doc || !doc.Doc->Components || !doc.Doc->Components->Schemas) return {};
  ensureConverter();
  const oas3::JSONSchemaMap& schemaMap = *doc.Doc->Components->Schemas;
  // Collected first because the iteration callback can only answer whether to go on; the plain
  // loop below can return errors.
  std::vector<std::pair<std::string, oas3::JSONSchemaRef>> entries;
  schemaMap.AllOrdered(config().GetSequencedMapIterationOrder())([&](const std::string& name,
                                                                     const oas3::JSONSchemaRef& schema) {
    entries.emplace_back(name, schema);
    return true;
  });
  for (const auto& [name, schema] : entries) {
    if (!schema) continue;
    auto resolved = resolution::Resolve(ctx, schema.get(), &doc);
    if (!resolved) return resolved.error();
    // The mark is looked up on the resolved schema, so a component that is itself a reference
    // follows its target. Without a resolved schema the component itself is asked.
    auto include = sub().Extensions->IncludeSchema(*resolved ? *resolved : schema.get());
    if (!include) return include.error();
    if (!*include) continue;
    // Wraps the schema in a reference to its component, for example "#/components/schemas/Apple",
    // so that naming and conversion see where it comes from.
    oas3::JSONSchemaRef wrapped = oas3::NewReferencedScheme(
        ctx, ::openapi::references::Reference("#/components/schemas/" + name),
        oas3::ConcreteView(*resolved ? *resolved : schema.get()));
    // Params takes a raw pointer to the wrapper. The builder keeps a reference so the wrapper
    // outlives this loop pass.
    keepAlive.push_back(wrapped);
    record(ctx, "includes");
    auto typeName = namer->GetTypeName(ctx, wrapped.get(), std::make_shared<ast::ContextStack>(), "", false);
    if (!typeName) return typeName.error();
    // The name was asked for with an empty stack; the conversion gets a new one that already holds
    // the resulting reference kind and name.
    auto stack = std::make_shared<ast::ContextStack>();
    ast::AppendRefType(*stack, typeName->RefKind);
    ast::Append(*stack, ast::contexttypes::RefName, typeName->Name);
    schemas::Params p;
    p.ContextStack = stack;
    p.Schema = wrapped.get();
    p.DocInfo = &doc;
    // The lookup is given p itself, so it follows the other assignments.
    p.TypeDefCache = typeCacheFor(p);
    auto field = schemas->HandleSchema(ctx, p);
    if (!field) return field.error();
    // A conversion may succeed without a field or a type, and then nothing is added.
    if (tree.MainSDK && *field && (*field)->Type) tree.MainSDK->AdditionalTypes.push_back((*field)->Type);
  }
  return {};
}

}  // namespace generator::generate
