// `DiscardHandler`: the structured-logging handler that drops every record, the logger of
// routines whose caller gave none.
//
//   support::slog::Logger quiet(std::make_shared<core::log::DiscardHandler>());
//
// Thread-safety: stateless.
#pragma once

#include <memory>

#include "support/slog/slog.h"

namespace core::log {

class DiscardHandler final : public support::slog::Handler, public std::enable_shared_from_this<DiscardHandler> {
 public:
  bool Enabled(const support::Context&, support::slog::Level) const override { return false; }
  support::Error Handle(const support::Context&, const support::slog::Record&) override { return {}; }
  // The same handler: there is nothing to add attributes or groups to.
  support::slog::HandlerPtr WithAttrs(std::vector<support::slog::Attr>) override { return Self(); }
  support::slog::HandlerPtr WithGroup(std::string_view) override { return Self(); }

 private:
  support::slog::HandlerPtr Self();
};

// A logger on a `DiscardHandler`.
support::slog::Logger DiscardLogger();

}  // namespace core::log
