// The maps of texts, nodes and values (see instantiations.h); those of numbers and functions are
// in instantiations_numbers.cpp.
#include "openapi/sequencedmap/instantiations.h"

#include "openapi/sequencedmap/map_impl.h"

namespace openapi::sequencedmap {

template class Map<std::string, std::string>;
template class Map<std::string, support::yaml::NodePtr>;
template class Map<std::string, support::reflect::AnyValue>;
template class Map<std::string, std::vector<std::string>>;
template class Map<std::string, std::shared_ptr<Map<std::string, support::yaml::Node>>>;
template class Map<std::string, support::yaml::Node>;

}  // namespace openapi::sequencedmap
