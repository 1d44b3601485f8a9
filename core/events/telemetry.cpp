#include "core/events/telemetry.h"

#include <string>

namespace core::events {

support::Error Telemetry(const support::Context& ctx, std::string_view interactionType, const Action& action) {
  CliEvent event;
  event.InteractionType = platform_client::shared::InteractionType(std::string(interactionType));
  return action(ctx, event);
}

}  // namespace core::events
