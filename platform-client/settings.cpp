// Build settings of the platform client (CMakeLists.txt sets them for this file alone).
#include "platform-client/vantorel.h"

#ifndef VANTOREL_PLATFORM_SERVER_URL
#define VANTOREL_PLATFORM_SERVER_URL "https://api.prod.vantorel.dev"
#endif
#ifndef VANTOREL_PLATFORM_LANGUAGE
#define VANTOREL_PLATFORM_LANGUAGE "cpp"
#endif
#ifndef VANTOREL_PLATFORM_MODULE_PATH
#define VANTOREL_PLATFORM_MODULE_PATH "vantorel/platform-client"
#endif

namespace platform_client {
const std::string kProductionServerURL = VANTOREL_PLATFORM_SERVER_URL;
const std::string kLanguage = VANTOREL_PLATFORM_LANGUAGE;
const std::string kModulePath = VANTOREL_PLATFORM_MODULE_PATH;
}  // namespace platform_client
