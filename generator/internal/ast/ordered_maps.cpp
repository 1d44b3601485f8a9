// The ordered maps over AST types, instantiated once.
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fielddef.h"
#include "openapi/sequencedmap/map_impl.h"

namespace openapi::sequencedmap {
// Each line makes the compiler emit the members of one instantiation here, from the definitions in
// map_impl.h. A map type with another key or value type is a separate instantiation and is not
// covered by these lines.
template class Map<std::string, generator::ast::TypeDef*>;
template class Map<std::string, generator::ast::TypeDefs>;
template class Map<std::string, std::shared_ptr<generator::ast::TypeDefsMap>>;
template class Map<std::string, std::vector<generator::ast::Operation>>;
template class Map<std::string, std::shared_ptr<generator::ast::Servers>>;
template class Map<std::string, generator::ast::Operation>;
// The key is the pointer itself rather than a text name.
template class Map<generator::ast::TypeDef*, bool>;
template class Map<std::string, generator::ast::SubResponse>;
template class Map<std::string, generator::ast::ResponseBodyContent>;
template class Map<std::string, generator::ast::FieldDef*>;
}  // namespace openapi::sequencedmap
