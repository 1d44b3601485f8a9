/*
 * Describes the two globals records to the reflection layer and registers them with the type
 * factory, during static initialization or at an earlier explicit call.
 */
#include "generator/internal/extensions/globals.h"

#include <mutex>

#include "openapi/marshaller/factory.h"
#include "openapi/openapi/parameter.h"

namespace generator::extensions {

VANTOREL_RECORD(CoreGlobals, "extensions.CoreGlobals", VANTOREL_BASE(::openapi::marshaller::CoreModel, "model:globals"),
                VANTOREL_FIELD(Parameters, "key:parameters"));
VANTOREL_RECORD(Globals, "extensions.Globals", VANTOREL_BASE(::openapi::marshaller::Model<CoreGlobals>, ""),
                VANTOREL_FIELD(Parameters, "key:parameters"));

void RegisterTypes() {
  static std::once_flag once;
  // Repeated or concurrent calls are harmless: later callers wait until the first has finished.
  std::call_once(once, [] {
    ::openapi::openapi::RegisterTypes();
    ::openapi::marshaller::RegisterType<Globals>();
    ::openapi::marshaller::RegisterType<CoreGlobals>();
  });
}

namespace {
[[maybe_unused]] const bool kRegistered = (RegisterTypes(), true);
}  // namespace

}  // namespace generator::extensions
