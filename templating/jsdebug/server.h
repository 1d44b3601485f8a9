// The Debug Adapter Protocol server of the script debugger: an editor attaches over a loopback
// TCP port and debugs the template engine's scripts (breakpoints, stepping, stack traces,
// scopes, evaluation, assignment).
//
// `ListenTCP` listens on 127.0.0.1 (no other address is accepted) and serves exactly one
// client: connections that send nothing within 5 seconds are dropped, a connection made while
// a client is served waits unanswered, and once the session has ended the port is closed.
// `AttachTCP` is what the template engine uses: `Ready` returns once the client has finished
// configuring (or the session has ended, or the context is cancelled), the host then runs its
// scripts, and `Close` ends the session (the client receives "terminated").
//
// Anyone on this machine who connects to the port while the host waits can run script code
// with the host functions of the engine: the port is for local debugging only.
//
//   auto session = AttachTCP(runtime, "127.0.0.1:0");
//   if (!session) return session.error();
//   std::fprintf(stderr, "listening on %s\n", (*session)->Addr.c_str());
//   if (auto err = (*session)->Ready(ctx)) return err;
//   ... run scripts ...
//   return (*session)->Close();
//
// A `Server` serves one connection (`Run`): the message loop runs on the calling thread, a
// reader thread reads messages, the run function runs on a thread of its own once the client
// sent configurationDone, and every stop of the script blocks the script's thread in the stop
// hook while the loop answers requests. Inspection requests (stack, scopes, variables of
// objects, evaluation, assignment) are carried out on the stopped script's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"
#include "templating/jsdebug/framing.h"

namespace support::js {
class Runtime;
}

namespace templating::jsdebug {

// The debuggee: called once after configurationDone; its end means the debuggee has finished.
using RunFunc = std::function<support::Error()>;
// Writes bytes to the client.
using WriteFunc = std::function<support::Error(std::string_view bytes)>;

class Server {
 public:
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves the connection until the client disconnects (no error) or reading fails (that
  // error). The debugger is attached to the runtime while it runs and detached when it ends.
  support::Error Run();

  struct Impl;

 private:
  friend std::unique_ptr<Server> NewServer(support::js::Runtime&, std::shared_ptr<BufferedReader>, WriteFunc, RunFunc);
  explicit Server(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// A server over a connection. The reader is used as it is when its buffer has at least 4096
// bytes. Destroying the server waits for its reader and run-function threads: the connection
// must be shut down first (a blocked read must end) and the run function must be able to end.
std::unique_ptr<Server> NewServer(support::js::Runtime& rt, std::shared_ptr<BufferedReader> reader, WriteFunc writer,
                                  RunFunc run);

// A listening port that serves one client.
class TCPSession {
 public:
  ~TCPSession();
  TCPSession(const TCPSession&) = delete;
  TCPSession& operator=(const TCPSession&) = delete;

  std::string Addr;  // the listening address with the actual port, "127.0.0.1:PORT"

  // Waits until the session has ended and returns its result (every call the same).
  support::Error Wait();
  // As `Wait`, or the context's error once it is done first.
  support::Error Wait(const support::Context& ctx);
  // True once the session has ended.
  bool Ended() const;
  // Stops listening: a client not yet accepted is not served.
  support::Error Close();

  struct State;

 private:
  friend support::Result<std::shared_ptr<TCPSession>> ListenTCP(support::js::Runtime&, std::string_view, RunFunc);
  TCPSession() = default;
  std::shared_ptr<State> state_;
};

// Listens at `address` ("127.0.0.1:PORT", port 0 for any free one) and starts the accept task.
// "debugger: listen on %s: %w" when that fails.
support::Result<std::shared_ptr<TCPSession>> ListenTCP(support::js::Runtime& rt, std::string_view address, RunFunc run);

// The session the template engine holds: the client configures, the host runs, `Close` ends.
class AttachSession {
 public:
  ~AttachSession();
  AttachSession(const AttachSession&) = delete;
  AttachSession& operator=(const AttachSession&) = delete;

  std::string Addr;

  // Waits until the client has sent configurationDone. Also returns when the session ended
  // before that (its result, or "debugger: client left before configuring") and with the
  // context's error when it is cancelled first.
  support::Error Ready(const support::Context& ctx = support::Background());
  // Ends the session (the run function returns; the client receives "terminated") and returns
  // its result: none after a disconnect request, the read error after a dropped connection.
  // When no client is being served, listening stops and the result is "debugger: accept: ...".
  support::Error Close();
  support::Error Wait() { return session_->Wait(); }

  struct Signals;

 private:
  friend support::Result<std::unique_ptr<AttachSession>> AttachTCP(support::js::Runtime&, std::string_view);
  AttachSession() = default;
  std::shared_ptr<TCPSession> session_;
  std::shared_ptr<Signals> signals_;
};

support::Result<std::unique_ptr<AttachSession>> AttachTCP(support::js::Runtime& rt, std::string_view address);

// Makes the template engine's `WithDebugger` option start sessions through `AttachTCP`.
void InstallDebugger();

// A breakpoint source path as a client sends it: the path component of a URL ("file:///a/b.ts"
// → "/a/b.ts"), other texts unchanged.
std::string normalizeSourcePath(std::string_view path);

}  // namespace templating::jsdebug
