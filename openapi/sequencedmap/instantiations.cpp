// The maps of basic and shared types (see instantiations.h).
#include "openapi/sequencedmap/instantiations.h"

#include "openapi/sequencedmap/map_impl.h"

namespace openapi::sequencedmap {

template class Map<std::string, std::string>;
template class Map<std::string, support::yaml::NodePtr>;
template class Map<std::string, support::reflect::AnyValue>;
template class Map<std::string, std::vector<std::string>>;
template class Map<std::string, std::shared_ptr<Map<std::string, support::yaml::Node>>>;
template class Map<std::string, support::yaml::Node>;
template class Map<std::string, EnumSanitizer>;
template class Map<std::string, NameSanitizer>;
template class Map<std::string, std::map<std::string, std::int64_t>>;
template class Map<std::int64_t, std::string>;
template class Map<std::string, std::vector<std::int64_t>>;
template class Map<std::string, std::int64_t>;

}  // namespace openapi::sequencedmap
