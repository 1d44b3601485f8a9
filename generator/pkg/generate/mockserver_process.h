// The running mock server of a target's tests: a container built from the mock server's
// folder, or, when no container can be had, the folder's program run with `go run main.go`.
//
// Both forms wait until the server prints "starting server". The container publishes its port
// 18080 on 127.0.0.1 only; the container engine is the `docker` executable, driven with
// argument vectors (no shell). The child runs in a process group of its own, so that stopping
// it also stops the server `go run` starts; while it runs, an interruption of this process
// stops that group too (support/fs/interrupt.h).
//
//   auto server = generate::newMockServerProcess(ctx, dir, {});
//   if (!server) return server.error();
//   auto url = (*server)->URL(ctx);         // "http://localhost:18080"
//   ...
//   support::Error err = (*server)->Close(ctx);
//
// Thread-safety: a `mockServerProcess` is used by one task.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"

namespace generator::generate {

// The mock server's port inside its container, and the child's port unless a test sets another.
inline constexpr int kMockServerPort = 18080;

struct MockServerProcessOptions {
  // How long the server may take to print its readiness line.
  std::chrono::milliseconds StartTimeout{std::chrono::seconds(300)};
  // The port the child listens on (its URL is "http://localhost:<Port>").
  int Port = kMockServerPort;
};

// A started container.
class Container {
 public:
  virtual ~Container() = default;
  // "host:port" of the container's first exposed port (for the empty protocol) or of the
  // exposed port named by `protocol` ("18080/tcp").
  virtual support::Result<std::string> Endpoint(const support::Context& ctx, std::string_view protocol) = 0;
  // Stops and removes the container and the image built for it.
  virtual support::Error Terminate(const support::Context& ctx) = 0;
};

class ChildServer;

// A running mock server: exactly one of a container and a child process.
class mockServerProcess {
 public:
  explicit mockServerProcess(std::unique_ptr<Container> container);
  explicit mockServerProcess(std::unique_ptr<ChildServer> child);
  ~mockServerProcess();  // closes what is still open
  mockServerProcess(const mockServerProcess&) = delete;
  mockServerProcess& operator=(const mockServerProcess&) = delete;

  support::Result<std::string> URL(const support::Context& ctx);
  // Terminates the container (its error is returned), or kills the child's process group and
  // waits for the child. A second call does nothing.
  support::Error Close(const support::Context& ctx);

  bool IsContainer() const { return container_ != nullptr; }
  // The child's process group (its pid), or 0.
  int ProcessGroup() const;

 private:
  std::unique_ptr<Container> container_;
  std::unique_ptr<ChildServer> child_;
};
using MockServerProcessPtr = std::unique_ptr<mockServerProcess>;

// The container form, else (after a warn line with its error and ", falling back to go run")
// the child form.
support::Result<MockServerProcessPtr> newMockServerProcess(const support::Context& ctx, const std::string& dir,
                                                           const MockServerProcessOptions& options);
support::Result<MockServerProcessPtr> newMockServerDockerProcess(const support::Context& ctx, const std::string& dir,
                                                                 const MockServerProcessOptions& options);
support::Result<MockServerProcessPtr> newMockServerGoProcess(const support::Context& ctx, const std::string& dir,
                                                             const MockServerProcessOptions& options);

}  // namespace generator::generate
