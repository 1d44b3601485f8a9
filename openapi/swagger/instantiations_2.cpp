// The rest of the ordered maps of the high-level Swagger types (see instantiations.cpp).
#include <memory>
#include <string>

#include "openapi/sequencedmap/map_impl.h"
#include "openapi/swagger/swagger.h"

namespace openapi::sequencedmap {
template class Map<std::string, std::shared_ptr<sw::Parameter>>;
template class Map<std::string, std::shared_ptr<sw::Response>>;
template class Map<std::string, std::shared_ptr<sw::SecurityScheme>>;
template class Map<std::string, std::shared_ptr<sw::ReferencedParameter>>;
}  // namespace openapi::sequencedmap
