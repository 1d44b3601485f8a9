// Build settings of the feedback sender (CMakeLists.txt sets them for this file alone).
#include "core/feedback/feedback.h"

#ifndef VANTOREL_ANALYTICS_ENDPOINT
#define VANTOREL_ANALYTICS_ENDPOINT ""
#endif
#ifndef VANTOREL_ANALYTICS_PROJECT_KEY
#define VANTOREL_ANALYTICS_PROJECT_KEY ""
#endif

namespace core::feedback {

AnalyticsSettings BuildAnalyticsSettings() {
  return AnalyticsSettings{.Endpoint = VANTOREL_ANALYTICS_ENDPOINT, .ProjectKey = VANTOREL_ANALYTICS_PROJECT_KEY};
}

}  // namespace core::feedback
