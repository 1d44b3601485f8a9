// The maps of numbers and of the name-sanitising functions (see instantiations.h). They are
// instantiated apart from those of instantiations.cpp so that neither unit is among the slowest
// of a build.
#include "openapi/sequencedmap/instantiations.h"

#include "openapi/sequencedmap/map_impl.h"

namespace openapi::sequencedmap {

template class Map<std::string, EnumSanitizer>;
template class Map<std::string, NameSanitizer>;
template class Map<std::string, std::map<std::string, std::int64_t>>;
template class Map<std::int64_t, std::string>;
template class Map<std::string, std::vector<std::int64_t>>;
template class Map<std::string, std::int64_t>;

}  // namespace openapi::sequencedmap
