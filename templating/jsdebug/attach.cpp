/*
 * Connects the engine's debugger hook to the TCP debug server: the installed function opens a
 * session with AttachTCP and wraps it in an adapter that owns it and forwards the engine's calls
 * to it.
 */
#include <memory>
#include <string>

#include "support/context.h"
#include "support/errors.h"
#include "templating/engine.h"
#include "templating/jsdebug/server.h"

namespace templating::jsdebug {

namespace {

// The engine's view of a debugger session.
class EngineSession final : public templating::AttachSession {
 public:
  explicit EngineSession(std::unique_ptr<jsdebug::AttachSession> s) : session_(std::move(s)) {}
  std::string Address() const override { return session_->Addr; }
  support::Error Ready(const support::Context& ctx) override { return session_->Ready(ctx); }
  support::Error Close() override { return session_->Close(); }

 private:
  std::unique_ptr<jsdebug::AttachSession> session_;
};

}  // namespace

void InstallDebugger() {
  templating::SetDebuggerAttach(
      [](support::js::Runtime& rt, const std::string& address) -> support::Result<std::unique_ptr<templating::AttachSession>> {
        auto session = AttachTCP(rt, address);
        // A failed attach passes its error on unchanged; the adapter is made only once a session
        // exists.
        if (!session) return std::unexpected(session.error());
        return std::make_unique<EngineSession>(std::move(*session));
      });
}

}  // namespace templating::jsdebug
