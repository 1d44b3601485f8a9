// The maps of basic and shared types that this package instantiates (instantiations*.cpp).
// Maps over types of other subsystems are instantiated with those types.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "openapi/sequencedmap/func_type.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/reflect/reflect.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/node.h"

namespace openapi::sequencedmap {

// Value types of the name-sanitising tables.
using EnumSanitizer = std::function<std::string(const std::string&, int)>;
using NameSanitizer = std::function<std::string(const std::string&)>;

extern template class Map<std::string, std::string>;
extern template class Map<std::string, support::yaml::NodePtr>;
extern template class Map<std::string, support::reflect::AnyValue>;
extern template class Map<std::string, std::vector<std::string>>;
extern template class Map<std::string, std::shared_ptr<Map<std::string, support::yaml::Node>>>;
extern template class Map<std::string, support::yaml::Node>;
extern template class Map<std::string, EnumSanitizer>;
extern template class Map<std::string, NameSanitizer>;
extern template class Map<std::string, std::map<std::string, std::int64_t>>;
extern template class Map<std::int64_t, std::string>;
extern template class Map<std::string, std::vector<std::int64_t>>;
extern template class Map<std::string, std::int64_t>;

}  // namespace openapi::sequencedmap
