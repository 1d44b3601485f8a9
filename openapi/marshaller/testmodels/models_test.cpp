// The descriptions, hooks and ordered-map instances of the test models, compiled once for the
// module's test executable, apart from the tests that use them.
#include "openapi/marshaller/testdata/models_impl.h"
