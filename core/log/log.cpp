#include "core/log/log.h"

namespace core::log {

support::slog::HandlerPtr DiscardHandler::Self() {
  // A handler made on the stack has no owner to share; a fresh one behaves the same.
  if (auto self = weak_from_this().lock()) return self;
  return std::make_shared<DiscardHandler>();
}

support::slog::Logger DiscardLogger() { return support::slog::Logger(std::make_shared<DiscardHandler>()); }

}  // namespace core::log
