// The ordered maps of the high-level Swagger types, instantiated once (swagger.h declares them
// extern): four here, four in instantiations_2.cpp (together they were among the slowest units of
// a build).
#include <memory>
#include <string>

#include "openapi/sequencedmap/map_impl.h"
#include "openapi/swagger/swagger.h"

namespace openapi::sequencedmap {
template class Map<std::string, std::shared_ptr<sw::Header>>;
template class Map<std::string, std::shared_ptr<sw::ReferencedResponse>>;
template class Map<sw::HTTPMethod, std::shared_ptr<sw::Operation>>;
template class Map<std::string, std::shared_ptr<sw::PathItem>>;
}  // namespace openapi::sequencedmap
