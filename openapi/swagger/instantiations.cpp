// The ordered maps of the high-level Swagger types, instantiated once (swagger.h declares them
// extern).
#include <memory>
#include <string>

#include "openapi/sequencedmap/map_impl.h"
#include "openapi/swagger/swagger.h"

namespace openapi::sequencedmap {
template class Map<std::string, std::shared_ptr<sw::Header>>;
template class Map<std::string, std::shared_ptr<sw::ReferencedResponse>>;
template class Map<sw::HTTPMethod, std::shared_ptr<sw::Operation>>;
template class Map<std::string, std::shared_ptr<sw::PathItem>>;
template class Map<std::string, std::shared_ptr<sw::Parameter>>;
template class Map<std::string, std::shared_ptr<sw::Response>>;
template class Map<std::string, std::shared_ptr<sw::SecurityScheme>>;
template class Map<std::string, std::shared_ptr<sw::ReferencedParameter>>;
}  // namespace openapi::sequencedmap
