// The ordered maps of the test models' own value types (models.h), instantiated once per
// executable, beside models_impl.h; the module's tests compile it in a unit of its own.
#pragma once

#include "openapi/marshaller/testdata/models.h"

#include "openapi/sequencedmap/map_impl.h"
namespace openapi::sequencedmap {
namespace tm = openapi::marshaller::testmodels;
template class Map<std::string, std::shared_ptr<tm::core::SchemaOrRef>>;
template class Map<std::string, std::shared_ptr<tm::SchemaOrRef>>;
template class Map<std::string, std::shared_ptr<tm::core::MediaType>>;
template class Map<std::string, std::shared_ptr<tm::MediaType>>;
template class Map<std::string, std::shared_ptr<tm::core::Response>>;
template class Map<std::string, std::shared_ptr<tm::Response>>;
template class Map<std::string, std::shared_ptr<tm::core::PathItem>>;
template class Map<std::string, std::shared_ptr<tm::PathItem>>;
template class Map<tm::VariableName, std::string>;
}  // namespace openapi::sequencedmap
