/*
 * Starts a mock server from its folder and hands back an object that gives its address and ends
 * it. A Docker container is tried first; if that fails, the server runs as a child process through
 * "go run". Either way it counts as ready once its output contains a fixed text, found by polling
 * the container's log or by reading lines that the child's output hooks put into a locked queue.
 * Closing or destroying the object removes the container or kills the child.
 */
#include "generator/pkg/generate/mockserver_process.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "generator/pkg/logging/logging.h"
#include "support/fs/fs.h"
#include "support/fs/interrupt.h"
#include "support/process/process.h"
#include "support/task/panic.h"
#include "support/text/strings.h"

namespace generator::generate {

namespace proc = support::process;
namespace fs = support::fs;

namespace {

// Searched for as part of the output, upper and lower case as written. If the server's start
// message changes, both ways of starting run into their time-out.
constexpr std::string_view kReadyText = "starting server";
constexpr std::string_view kRecipe = "Dockerfile";
constexpr std::string_view kTestData = "testdata";
constexpr std::string_view kEntryFile = "main.go";
constexpr auto kLogPoll = std::chrono::milliseconds(100);
// A single engine call that is not the image build (which may take as long as the start).
constexpr auto kEngineCallTimeout = std::chrono::seconds(60);

std::string Trimmed(std::string_view text) { return std::string(support::text::TrimSpace(text)); }

// Runs `docker` with the arguments; the trimmed standard output, or an error carrying the
// engine's own message.
// With `withStderr`, the engine's standard error follows its output (the container log of
// `docker logs` comes on both).
support::Result<std::string> Engine(const support::Context& ctx, const std::string& dir, std::vector<std::string> args,
                                    std::chrono::milliseconds timeout, bool withStderr = false) {
  // The engine runs inside the mock server's folder, so "." and the Dockerfile name given to the
  // build refer to that folder.
  proc::Command cmd{.Program = "docker", .Args = std::move(args), .Dir = dir};
  cmd.Timeout = timeout;
  // The hook holds its own copy of the context and ends the call with the context's error. A
  // context that can never be done gets no hook.
  if (ctx.CanBeDone()) cmd.Cancel = [ctx] { return ctx.Err(); };
  auto out = proc::Run(cmd);
  if (!out) {
    // A command that ran and failed carries its output in the error. Its standard error usually
    // holds the real reason, so it is appended; if it is blank, the plain error is returned.
    if (const auto* partial = support::As<proc::Output>(out.error()); partial && !Trimmed(partial->Stderr).empty()) {
      return std::unexpected(support::Errorf("%w: %s", out.error(), Trimmed(partial->Stderr)));
    }
    return std::unexpected(out.error());
  }
  if (withStderr) return Trimmed(out->Stdout + "\n" + out->Stderr);
  return Trimmed(out->Stdout);
}

// A started container with the image built for it. The class has no destructor that cleans up, so
// its owner must call Terminate or both stay behind in the engine.
class DockerContainer final : public Container {
 public:
  DockerContainer(std::string dir, std::string image, std::string id)
      : dir_(std::move(dir)), image_(std::move(image)), id_(std::move(id)) {}

  support::Result<std::string> Endpoint(const support::Context& ctx, std::string_view protocol) override {
    std::string port = protocol.empty() ? support::Sprintf("%d/tcp", kMockServerPort) : std::string(protocol);
    auto out = Engine(ctx, dir_, {"port", id_, port}, kEngineCallTimeout);
    if (!out) return std::unexpected(support::Errorf("port of container %s: %w", id_, out.error()));
    // One "host:port" line per published address; the first is the one.
    std::string first = out->substr(0, out->find('\n'));
    first = Trimmed(first);
    if (first.empty()) return std::unexpected(support::Errorf("container %s publishes no port %s", id_, port));
    return first;
  }

  support::Error Terminate(const support::Context& ctx) override {
    if (terminated_) return {};
    // Set before the engine is called, so removal is attempted once, whatever its result.
    terminated_ = true;
    // The container goes first, because Docker refuses to remove an image that a container still
    // uses. A leftover image is only logged, as the server itself is gone by then.
    auto removed = Engine(ctx, dir_, {"rm", "--force", "--volumes", id_}, kEngineCallTimeout);
    if (!removed) return support::Errorf("remove container %s: %w", id_, removed.error());
    auto image = Engine(ctx, dir_, {"image", "rm", image_}, kEngineCallTimeout);
    if (!image) logging::From(ctx)->Debug(support::Sprintf("could not remove mock server image %s: %s", image_,
                                                           image.error().Message()));
    return {};
  }

 private:
  std::string dir_;
  std::string image_;
  std::string id_;
  bool terminated_ = false;
};

// Builds the image, starts the container and waits for its readiness line; whatever was made
// is removed again when a later step fails.
support::Result<std::unique_ptr<Container>> StartContainer(const support::Context& ctx, const std::string& dir,
                                                           const MockServerProcessOptions& options) {
  // One deadline spans the image build and the wait for readiness: after a build of 50 seconds, a
  // limit of 60 leaves about 10 for the log.
  const auto deadline = std::chrono::steady_clock::now() + options.StartTimeout;
  auto left = [&] {
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Never zero or negative, so a deadline that has passed still gives the engine call a real,
    // very short limit.
    return rest.count() > 0 ? rest : std::chrono::milliseconds(1);
  };
  auto image = Engine(ctx, dir, {"build", "--quiet", "--file", std::string(kRecipe), "."}, left());
  if (!image) return std::unexpected(support::Errorf("build image: %w", image.error()));
  if (image->empty()) return std::unexpected(support::New("build image: the engine named no image"));
  // Keeps the last line, where the quiet build prints the image's name: "note\nsha256:ab" has its
  // newline at 4 and gives "sha256:ab". A single line is used whole.
  std::string imageID = image->substr(image->rfind('\n') == std::string::npos ? 0 : image->rfind('\n') + 1);
  // The port is published on the loopback interface only, at a port the engine picks.
  auto id = Engine(ctx, dir,
                   {"run", "--detach", "--publish", support::Sprintf("127.0.0.1::%d/tcp", kMockServerPort), imageID},
                   kEngineCallTimeout);
  // No DockerContainer exists yet to clean up, so the image is removed by hand; from the next step
  // on Terminate takes care of both.
  if (!id || id->empty()) {
    (void)Engine(ctx, dir, {"image", "rm", imageID}, kEngineCallTimeout);
    if (!id) return std::unexpected(support::Errorf("start container: %w", id.error()));
    return std::unexpected(support::New("start container: the engine named no container"));
  }
  auto container = std::make_unique<DockerContainer>(dir, imageID, *id);
  // The whole log is read anew each time, so the ready text cannot be missed by falling between
  // two polls. It is looked for before the deadline is checked, so a server that became ready at
  // the last moment still counts.
  for (;;) {
    // The engine writes the container's standard error to its own: both count.
    auto logs = Engine(ctx, dir, {"logs", *id}, kEngineCallTimeout, true);
    if (!logs) {
      (void)container->Terminate(ctx);
      return std::unexpected(support::Errorf("read container log: %w", logs.error()));
    }
    if (logs->find(kReadyText) != std::string::npos) break;
    if (std::chrono::steady_clock::now() >= deadline || ctx.Done()) {
      (void)container->Terminate(ctx);
      // A cancelled caller gets the context's error and not the message about the log.
      if (ctx.Err()) return std::unexpected(ctx.Err());
      return std::unexpected(support::Errorf("container did not log %q in time", kReadyText));
    }
    ctx.WaitFor(kLogPoll);
  }
  return std::unique_ptr<Container>(std::move(container));
}

}  // namespace

// The child process with the task that waits for it and gathers its combined output.
class ChildServer {
 public:
  // `group_` is built from `process_`, not from the parameter, which is empty after the move. This
  // works because `process_` is declared first and members are initialised in the order of
  // declaration.
  ChildServer(std::unique_ptr<proc::Process> process, std::shared_ptr<std::atomic<bool>> stop, int port)
      : process_(std::move(process)), stop_(std::move(stop)), port_(port), group_(process_->Pid()) {}
  ~ChildServer() { Stop(); }

  // Starts the waiting task; the line hooks of the command call `Line`.
  void Run() {
    // An exception leaving a thread ends the whole program, so each kind is turned into an error
    // here. The end is then recorded under the lock and Next is woken.
    waiter_ = std::thread([this] {
      support::Error err;
      try {
        auto out = process_->Wait();
        if (!out) err = out.error();
      } catch (const std::exception& e) {
        err = support::Errorf("wait for mockserver: %s", e.what());
      } catch (...) {
        err = support::New("wait for mockserver: unknown failure");
      }
      std::lock_guard lock(mu_);
      ended_ = true;
      endErr_ = err;
      cv_.notify_all();
    });
  }

  void Line(std::string_view line) {
    std::lock_guard lock(mu_);
    // Once the server is ready nobody reads the queue; dropping later lines keeps it from growing
    // as long as the server runs.
    if (!collecting_) return;
    lines_.emplace_back(line);
    cv_.notify_all();
  }

  // The next line of output before `deadline`; nullopt on time-out; an error once the child
  // ended and every line was handed over.
  support::Result<std::optional<std::string>> Next(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    cv_.wait_until(lock, deadline, [&] { return !lines_.empty() || ended_; });
    // Queued lines are handed over before the end is reported, so what the child printed just
    // before it exited, often the reason, still reaches the log.
    if (!lines_.empty()) {
      std::string line = std::move(lines_.front());
      lines_.pop_front();
      return std::optional<std::string>(std::move(line));
    }
    // An end without an error is reported as a failure too, since the server is expected to keep
    // running.
    if (ended_) {
      return std::unexpected(endErr_ ? support::Errorf("mockserver exited: %w", endErr_)
                                     : support::New("mockserver exited"));
    }
    return std::optional<std::string>();
  }

  // Output after readiness is not kept.
  void StopCollecting() {
    std::lock_guard lock(mu_);
    collecting_ = false;
    lines_.clear();
  }

  // Kills the child's process group and waits for the child.
  void Stop() {
    // Called directly and again by the destructor; the second call does nothing. The flag has no
    // lock, so calls must not overlap.
    if (stopped_) return;
    stopped_ = true;
    stop_->store(true);
    process_->Kill();
    // The waiter uses the lock, the condition and the process, so it must be finished before these
    // members are destroyed. Destroying a thread that was not joined would end the program.
    if (waiter_.joinable()) waiter_.join();
  }

  int Port() const { return port_; }
  int Group() const { return process_->Pid(); }

 private:
  std::unique_ptr<proc::Process> process_;
  std::shared_ptr<std::atomic<bool>> stop_;
  int port_;
  fs::InterruptStopGroup group_;
  std::thread waiter_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> lines_;
  bool collecting_ = true;
  bool ended_ = false;
  support::Error endErr_;
  bool stopped_ = false;
};

mockServerProcess::mockServerProcess(std::unique_ptr<Container> container) : container_(std::move(container)) {}
mockServerProcess::mockServerProcess(std::unique_ptr<ChildServer> child) : child_(std::move(child)) {}
// The destructor closes with a fresh context, so cleaning up does not depend on one the caller has
// already cancelled, and an error is dropped.
mockServerProcess::~mockServerProcess() { (void)Close(support::Context()); }

// Zero stands for no group: the server runs in a container or is already closed.
int mockServerProcess::ProcessGroup() const { return child_ ? child_->Group() : 0; }

// The container's port is chosen by the engine, so it is looked up on each call; the child's port
// is the one given at the start.
support::Result<std::string> mockServerProcess::URL(const support::Context& ctx) {
  if (container_) {
    auto endpoint = container_->Endpoint(ctx, "");
    if (!endpoint) return std::unexpected(endpoint.error());
    return "http://" + *endpoint;
  }
  if (child_) return support::Sprintf("http://localhost:%d", child_->Port());
  return std::unexpected(support::New("mock server is closed"));
}

support::Error mockServerProcess::Close(const support::Context& ctx) {
  if (container_) {
    support::Error err = container_->Terminate(ctx);
    // Released even if Terminate failed, so a second Close does nothing and URL reports the server
    // as closed.
    container_.reset();
    return err;
  }
  if (child_) {
    child_->Stop();
    child_.reset();
  }
  return {};
}

// Any failure of the container way leads to the fallback, a time-out included, and "go run" then
// gets the full start time again. The total wait can therefore be well over StartTimeout.
support::Result<MockServerProcessPtr> newMockServerProcess(const support::Context& ctx, const std::string& dir,
                                                           const MockServerProcessOptions& options) {
  auto container = newMockServerDockerProcess(ctx, dir, options);
  if (container) return container;
  logging::From(ctx)->Warn(container.error().Message() + ", falling back to go run");
  return newMockServerGoProcess(ctx, dir, options);
}

support::Result<MockServerProcessPtr> newMockServerDockerProcess(const support::Context& ctx, const std::string& dir,
                                                                 const MockServerProcessOptions& options) {
  if (!proc::LookPath("docker")) return std::unexpected(support::New("docker is not installed"));
  fs::FS& files = fs::OS();
  const std::string testData = fs::Join(dir, std::string(kTestData));
  // Made before the build, so the folder is part of the build context even if there were no test
  // files to copy.
  if (!files.Exists(testData)) {
    if (support::Error err = files.MkdirAll(testData, 0755)) {
      return std::unexpected(support::Errorf("could not create mockserver testdata directory: %w", err));
    }
  }
  // A placeholder that the call below replaces; if that call throws, `caught` is reported and this
  // text is not shown.
  support::Result<std::unique_ptr<Container>> started = std::unexpected(support::New("not started"));
  support::Error caught = support::task::RunProtected([&]() -> support::Error {
    started = StartContainer(ctx, dir, options);
    return {};
  });
  if (caught) {
    support::Error cause = caught.Unwrap() ? caught.Unwrap() : caught;
    return std::unexpected(support::Errorf("failed to start mock server: %w", cause));
  }
  if (!started) return std::unexpected(support::Errorf("could not construct mock server container: %w", started.error()));
  return std::make_unique<mockServerProcess>(std::move(*started));
}

support::Result<MockServerProcessPtr> newMockServerGoProcess(const support::Context& ctx, const std::string& dir,
                                                             const MockServerProcessOptions& options) {
  if (!proc::LookPath("go")) return std::unexpected(support::New("go is not installed"));
  auto log = logging::From(ctx);
  // Shared by the cancel hook and the ChildServer, because the hook is created before the child
  // object exists.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Set once the child is made; the line hooks run only after that.
  auto holder = std::make_shared<std::atomic<ChildServer*>>(nullptr);
  // The same hook takes both output streams, so the ready text is found on either one.
  auto hook = [holder](std::string_view line) {
    if (ChildServer* child = holder->load()) child->Line(line);
  };
  proc::Command cmd{.Program = "go", .Args = {"run", std::string(kEntryFile)}, .Dir = dir};
  cmd.OnStdout = hook;
  cmd.OnStderr = hook;
  // A stop hook gives the child a process group of its own, which `Kill` ends as a whole.
  cmd.Cancel = [stop, ctx]() -> support::Error {
    if (stop->load()) return support::New("mock server stopped");
    return ctx.Err();
  };
  auto process = proc::Start(std::move(cmd));
  if (!process) return std::unexpected(support::Errorf("failed to start mockserver: %w", process.error()));
  // The port is only recorded for URL and is not passed on the command line, so the server has to
  // listen on it by its own settings.
  auto child = std::make_unique<ChildServer>(std::move(*process), stop, options.Port);
  holder->store(child.get());
  child->Run();

  // "go run" compiles before it starts the program, so this time has to cover the compilation as
  // well.
  const auto deadline = std::chrono::steady_clock::now() + options.StartTimeout;
  for (;;) {
    auto next = child->Next(deadline);
    if (!next) {
      child->Stop();
      return std::unexpected(support::Errorf("failed to read mockserver stdout: %w", next.error()));
    }
    if (!*next) {
      // An empty result means that no line came in time; the clock is read again so that an early
      // wake-up does not count as a time-out.
      if (std::chrono::steady_clock::now() < deadline) continue;
      child->Stop();
      return std::unexpected(support::New("timeout waiting for server to start"));
    }
    log->Info(**next);
    if ((*next)->find(kReadyText) != std::string::npos) break;
  }
  // From here on nobody calls Next, so the queue is emptied and closed before the child is handed
  // to its owner.
  child->StopCollecting();
  return std::make_unique<mockServerProcess>(std::move(child));
}

}  // namespace generator::generate
