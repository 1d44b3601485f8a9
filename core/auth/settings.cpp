// Build settings of the platform session (CMakeLists.txt sets them for this file alone).
#include "core/auth/session.h"

#ifndef VANTOREL_WEB_URL
#define VANTOREL_WEB_URL "https://app.vantorel.dev"
#endif
#ifndef VANTOREL_WEB_STAGING_URL
#define VANTOREL_WEB_STAGING_URL "https://app.stg.vantorel.dev"
#endif
#ifndef VANTOREL_WEB_DEVELOPMENT_URL
#define VANTOREL_WEB_DEVELOPMENT_URL "https://app.dev.vantorel.dev"
#endif

namespace core::auth {

ServerURLs BuildServerURLs() {
  return ServerURLs{.Production = VANTOREL_WEB_URL, .Staging = VANTOREL_WEB_STAGING_URL,
                    .Development = VANTOREL_WEB_DEVELOPMENT_URL};
}

}  // namespace core::auth
