// The ordered maps of the test models' value types, compiled once for the module's test
// executable in a unit of their own.
#include "openapi/marshaller/testdata/models_maps.h"
