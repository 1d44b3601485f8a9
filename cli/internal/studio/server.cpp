// The studio server: launch, access checks, the route table and its request log, error bodies,
// and the bridge between route handlers and the HTTP server's streaming responses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <thread>

#include "cli/internal/config/config.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/source.h"
#include "cli/internal/studio/studio.h"
#include "cli/internal/utils/utils.h"
#include "core/auth/session.h"
#include "support/text/duration.h"

namespace cli::studio {

namespace http = support::http;

namespace {

// 32 shifted left by 20 bits is 33,554,432 bytes, or 32 MiB. It is both the overall limit and the
// limit for routes that carry documents.
constexpr std::size_t kMaxBodyBytes = std::size_t{32} << 20;
// Routes that read no body still take a small one (a client may send an empty JSON object).
constexpr std::size_t kMaxUnreadBodyBytes = 64 * 1024;
// Threads handed to the HTTP server. Route handlers do not run on them: serve starts a separate
// thread for each handler and waits for its output.
constexpr std::size_t kServerThreads = 16;

// Atomic because handlers on different threads draw their request numbers from it at the same
// time.
std::atomic<std::uint64_t> requestCounter{0};

// ---- handler tasks and their responses

// What a route handler has written, shared between its task and the server's worker.
struct Exchange {
  // Guards all the fields below. The condition variable is notified on a flush and at the end of
  // the handler, but not when the server stops, so waiters use timeouts.
  std::mutex mu;
  std::condition_variable cv;
  // Zero means the handler has not chosen a status; it becomes 200 when the response is committed.
  int status = 0;
  http::Headers header;
  std::deque<std::string> chunks;
  bool committed = false;  // the first flush happened: status and headers are fixed
  bool finished = false;
  bool gone = false;  // the client went away, or the server stops
};

// The writer a route handler sees. Output gathers in pending_ and reaches the exchange only on
// Flush or Finish. The first Flush fixes status and headers and turns the answer into a stream; a
// handler that never flushes is answered in one piece after Finish.
class BridgeWriter : public ResponseWriter {
 public:
  explicit BridgeWriter(std::shared_ptr<Exchange> ex, http::Headers initial) : ex_(std::move(ex)), header_(std::move(initial)) {}
  http::Headers& Header() override { return header_; }
  void WriteHeader(int status) override {
    std::lock_guard lock(ex_->mu);
    // The first status wins, and one set after the first flush is ignored. An error reported in
    // the middle of a stream therefore cannot change the status already sent.
    if (!ex_->committed && ex_->status == 0) ex_->status = status;
  }
  bool Write(std::string_view data) override {
    std::lock_guard lock(ex_->mu);
    // False tells the handler that nobody reads the output any more, so a long-running one can
    // stop early.
    if (ex_->gone) return false;
    pending_.append(data);
    return true;
  }
  bool Flush() override {
    std::lock_guard lock(ex_->mu);
    if (ex_->gone) return false;
    commitLocked();
    // With nothing pending no chunk is queued, yet the flush still commits, so a handler can send
    // its headers before it has data.
    if (!pending_.empty()) ex_->chunks.push_back(std::move(pending_));
    // A moved-from string has an unspecified value, so it is cleared before being used again.
    pending_.clear();
    ex_->committed = true;
    ex_->cv.notify_all();
    return true;
  }
  // Must be called once the handler has returned, on failure too, because serve and the stream
  // loop wait for finished. Unlike Flush it does not look at gone; leftover chunks are freed with
  // the exchange.
  void Finish() {
    std::lock_guard lock(ex_->mu);
    commitLocked();
    if (!pending_.empty()) ex_->chunks.push_back(std::move(pending_));
    pending_.clear();
    ex_->finished = true;
    ex_->cv.notify_all();
  }

 private:
  void commitLocked() {
    // Headers are copied once. Changes the handler makes through Header() after the first flush
    // have no effect.
    if (ex_->committed) return;
    ex_->header = header_;
    if (ex_->status == 0) ex_->status = 200;
  }
  std::shared_ptr<Exchange> ex_;
  http::Headers header_;
  std::string pending_;
};

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp takes one length for both buffers, so unequal sizes must be ruled out first. For
  // equal sizes its running time does not depend on where the contents differ.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// "scheme://host[:port]" of a URL.
std::string OriginOf(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const auto end = url.find_first_of("/?#", scheme + 3);
  return std::string(url.substr(0, end));
}

void SetCORSHeaders(http::Headers& h, const std::string& origin) {
  if (!origin.empty()) {
    h.Set("Access-Control-Allow-Origin", origin);
    // The allowed origin echoes the request's, so caches must keep answers for different origins
    // apart.
    h.Set("Vary", "Origin");
  }
  h.Set("Access-Control-Allow-Methods", "*");
  h.Set("Access-Control-Allow-Headers", "*");
  h.Set("Access-Control-Max-Age", "86400");
  h.Set("Content-Type", "application/json");
}

void PlainError(http::ServerResponse& res, int status, std::string_view text) {
  // Replaces status, content type and body but keeps other headers. Callers that want CORS headers
  // set them first, as SetCORSHeaders would otherwise put the JSON content type back.
  res.Status = status;
  res.Header.Set("Content-Type", "text/plain; charset=utf-8");
  res.Header.Set("X-Content-Type-Options", "nosniff");
  res.Body = std::string(text) + "\n";
}

std::string FormatElapsed(std::chrono::nanoseconds d) { return support::text::FormatDuration(d); }

// Runs the HTTP listener and one thread per routed request. A request passes precheck, then serve
// picks a handler, starts its thread and relays what it writes. The calls go Start, Wait,
// joinTasks; Shutdown may come from another thread and releases Wait. The handlers are held by
// reference and must outlive this object.
class StudioServer final : public Server {
 public:
  StudioServer(std::string secret, std::string webOrigin, StudioHandlers& handlers)
      : secret_(std::move(secret)), webOrigin_(std::move(webOrigin)), handlers_(handlers) {
    std::tie(serverCtx_, cancelServer_) = support::WithCancel(support::Background());
  }
  ~StudioServer() override { joinTasks(); }

  support::Error Start(int port) {
    // Set before the listener starts, since precheck compares the Host header with it from the
    // first request on.
    port_ = port;
    http::ServerOptions options;
    options.Port = port;
    options.MaxBodyBytes = kMaxBodyBytes;
    // Only a re-run and an overlay comparison carry documents in their bodies.
    options.BodyLimit = [](const http::ServerRequest& head) {
      const bool documents = (head.Path == "/run" && head.Method == "POST") || head.Path == "/overlays/compare";
      return documents ? kMaxBodyBytes : kMaxUnreadBodyBytes;
    };
    options.ReadTimeout = std::chrono::seconds(10);
    options.KeepAliveTimeout = std::chrono::seconds(120);
    options.Threads = kServerThreads;
    options.Precheck = [this](const http::ServerRequest& head, http::ServerResponse& res) { return precheck(head, res); };
    auto started = http::Server::Start([this](const http::ServerRequest& r, http::ServerResponse& res) { serve(r, res); },
                                       options);
    if (!started) return started.error();
    server_ = std::move(*started);
    return {};
  }

  support::Error Shutdown(const support::Context&) override {
    {
      // Only marks the stop, cancels the server context and wakes Wait. It joins nothing, so a
      // route handler can call it without waiting for itself. Later calls return at once without
      // an error.
      std::lock_guard lock(mu_);
      if (stopping_) return {};
      stopping_ = true;
    }
    cancelServer_();
    cv_.notify_all();
    return {};
  }

  // Blocks until a shutdown begins, then stops the listener and the open streams.
  void Wait() {
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_; });
    }
    if (server_) server_->Stop();
  }

  // Waits for the route handlers still running (a re-run's generation is cancelled first).
  void joinTasks() {
    // Cancelling comes before joining, as the join would otherwise last until the generation ended
    // by itself.
    if (run::Workflow* runner = handlers_.current().runner) (void)runner->CancelGeneration();
    std::vector<std::thread> tasks;
    {
      std::lock_guard lock(tasksMu_);
      // The list is taken under the lock but joined outside it. A second call, such as the
      // destructor's after LaunchStudio's, finds it empty.
      tasks.swap(tasks_);
    }
    for (auto& t : tasks) {
      if (t.joinable()) t.join();
    }
  }

  bool Stopping() override {
    std::lock_guard lock(mu_);
    return stopping_;
  }
  const support::Context& serverContext() const { return serverCtx_; }

 private:
  // Host, origin and secret checks, and preflights, before any body is read.
  bool precheck(const http::ServerRequest& r, http::ServerResponse& res) {
    const std::string host = r.Header.Get("Host");
    const std::string portText = std::to_string(port_);
    if (host != "127.0.0.1:" + portText && host != "localhost:" + portText) {
      PlainError(res, 403, "Forbidden");
      return true;
    }
    const std::string origin = r.Header.Get("Origin");
    // Clients other than browsers usually send no Origin, so a missing one passes here and is
    // still subject to the secret check below.
    if (!origin.empty() && origin != webOrigin_) {
      PlainError(res, 403, "Forbidden");
      return true;
    }
    // Browsers send a preflight without the custom header's value, so it has to be answered before
    // the secret check, or the real request would never follow.
    if (r.Method == "OPTIONS") {
      SetCORSHeaders(res.Header, origin);
      if (r.Header.Get("Access-Control-Request-Private-Network") == "true") {
        res.Header.Set("Access-Control-Allow-Private-Network", "true");
      }
      res.Status = 204;
      res.Header.Set("Content-Type", "");
      return true;
    }
    // Only the exact path "/" is served without the secret. The CORS headers on the refusal let
    // the studio page read the 401.
    if (r.Path != "/" && !ConstantTimeEquals(r.Header.Get("X-Secret-Key"), secret_)) {
      SetCORSHeaders(res.Header, origin);
      PlainError(res, 401, "Unauthorized");
      return true;
    }
    return false;
  }

  RouteHandler route(const http::ServerRequest& r, bool& methodNotAllowed) {
    // Paths not listed end at root, and only /run distinguishes methods. For any other method on
    // /run the flag is set and the returned handler is empty, so the caller must test the flag
    // before using it.
    StudioHandlers& h = handlers_;
    using M = support::Error (StudioHandlers::*)(const support::Context&, ResponseWriter&, const Request&);
    auto bind = [&h](M m) -> RouteHandler {
      return [&h, m](const support::Context& c, ResponseWriter& w, const Request& q) { return (h.*m)(c, w, q); };
    };
    if (r.Path == "/health") return bind(&StudioHandlers::health);
    if (r.Path == "/run") {
      if (r.Method == "GET") return bind(&StudioHandlers::getLastRunResult);
      if (r.Method == "POST") return bind(&StudioHandlers::reRun);
      methodNotAllowed = true;
      return {};
    }
    if (r.Path == "/overlays/compare") return bind(&StudioHandlers::compareOverlay);
    if (r.Path == "/suggest/method-names") return bind(&StudioHandlers::suggestMethodNames);
    return bind(&StudioHandlers::root);
  }

  void serve(const http::ServerRequest& r, http::ServerResponse& res) {
    http::Headers initial;
    SetCORSHeaders(initial, r.Header.Get("Origin"));
    bool methodNotAllowed = false;
    RouteHandler h = route(r, methodNotAllowed);
    if (methodNotAllowed) {
      res.Header = initial;
      PlainError(res, 405, "Method not allowed");
      return;
    }
    // Shared ownership lets the handler's thread go on after this function has returned, for
    // instance when the server stops. The request is copied for the same reason.
    auto ex = std::make_shared<Exchange>();
    // A child of the server context: a shutdown cancels every request, while cancelReq ends just
    // this one.
    auto [reqCtx, cancelReq] = support::WithCancel(serverCtx_);
    auto request = std::make_shared<http::ServerRequest>(r);
    {
      std::lock_guard lock(tasksMu_);
      tasks_.emplace_back([this, ex, initial, h, reqCtx = reqCtx, request] {
        BridgeWriter w(ex, initial);
        handler(reqCtx, w, *request, h);
        w.Finish();
      });
    }
    std::unique_lock lock(ex->mu);
    // Waits for the first flush or the end of the handler. Cancelling the server context does not
    // signal this condition variable, so the wait wakes every 200 ms to check for it.
    while (!ex->cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return ex->committed || ex->finished; })) {
      if (serverCtx_.Done()) {
        // Stopping: the handler's answer no longer goes out.
        ex->gone = true;
        lock.unlock();
        cancelReq();
        res.Header = initial;
        PlainError(res, 503, "Service Unavailable");
        return;
      }
    }
    res.Status = ex->status == 0 ? 200 : ex->status;
    res.Header = ex->header;
    // Checked before streaming: a handler that ended before this thread woke is answered whole,
    // even if it flushed along the way.
    if (ex->finished) {
      for (auto& c : ex->chunks) res.Body += c;
      if (res.Body.empty()) res.Header.Set("Content-Type", "");
      return;
    }
    lock.unlock();
    // Owns the exchange and the cancel function by copy, since serve's locals are gone once it
    // returns. It gives true when the handler's output was written to the end, and false when the
    // client left or the server is stopping.
    res.Stream = [ex, cancelReq = cancelReq, this](const std::function<bool(std::string_view)>& write) {
      auto leave = [&] {
        {
          std::lock_guard l(ex->mu);
          // Marks the exchange first so that further writes by the handler fail, then cancels its
          // context to wake it if it is waiting on that.
          ex->gone = true;
        }
        cancelReq();
        return false;
      };
      while (true) {
        std::deque<std::string> ready;
        bool finished = false;
        {
          std::unique_lock l(ex->mu);
          ex->cv.wait_for(l, std::chrono::milliseconds(200), [&] { return !ex->chunks.empty() || ex->finished; });
          // Chunks and the finished flag are read under one lock. If finished is true, ready
          // already holds the last chunks, and they are written before the loop returns.
          ready.swap(ex->chunks);
          finished = ex->finished;
        }
        for (const auto& chunk : ready) {
          if (!write(chunk)) return leave();
        }
        if (finished) return true;
        if (serverCtx_.Done()) return leave();
        if (!write(std::string_view())) return leave();  // an empty write only asks whether the client is there
      }
    };
  }

  // The request log around every route handler, and the error answer.
  void handler(const support::Context& ctx, ResponseWriter& w, const Request& r, const RouteHandler& h) {
    const log::Logger logger = log::From(ctx);
    const auto start = std::chrono::steady_clock::now();
    // The padding lines up the log columns: 21 is the length of "/suggest/method-names", the
    // longest path in the route table.
    const std::string label = support::Sprintf("%s %-6s %-21s", generateRequestID(), r.Method, r.Path);
    logger.Info(support::Sprintf("%s started", label));
    support::Error err;
    try {
      err = h(ctx, w, r);
    } catch (const std::exception& e) {
      err = support::Errorf("handler failed: %s", std::string(e.what()));
    }
    if (err) {
      logger.Error(support::Sprintf("%s failed: %v", label, err.Message()));
      respondJSONError(ctx, w, err);
      return;
    }
    logger.Info(support::Sprintf("%s completed in %s", label,
                                 FormatElapsed(std::chrono::steady_clock::now() - start)));
  }

  std::string secret_;
  std::string webOrigin_;
  StudioHandlers& handlers_;
  int port_ = 0;
  std::unique_ptr<http::Server> server_;
  support::Context serverCtx_;
  support::CancelFunc cancelServer_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::mutex tasksMu_;
  std::vector<std::thread> tasks_;
};

// SIGINT and SIGTERM while serving: the handler only writes to a pipe that a task reads.
int signalPipe[2] = {-1, -1};
void OnSignal(int) {
  // Signal handlers may call only a few functions, and write is one of them. Locking, logging and
  // cleanup are left to the thread reading the pipe.
  const char b = 1;
  [[maybe_unused]] auto n = ::write(signalPipe[1], &b, 1);
}

}  // namespace

// The increment and read are one atomic step, so two requests never share a number. Numbers are
// padded to three digits: 7 gives "007", while 1000 is printed in full.
std::string generateRequestID() { return support::Sprintf("%03d", ++requestCounter); }

support::Result<std::string> generateSecret() {
  unsigned char bytes[16];
  // The bytes are used only if the generator reports success. Sixteen bytes become 32 hex digits,
  // so with the prefix the secret has 36 characters.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::unexpected(support::New("cryptographic random source failed"));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "vst-";
  for (unsigned char b : bytes) {
    // High half first: the byte 0xaf gives "a", then "f".
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

support::Result<std::string> getOrCreateSecret() {
  // A stored secret is reused, so it stays the same from one launch to the next. A new one is
  // returned only after it was saved; a failed save is an error.
  std::string secret = config::GetString("vantorel_studio_secret");
  if (!secret.empty()) return secret;
  auto made = generateSecret();
  if (!made) return std::unexpected(made.error());
  if (auto err = config::SetStudioSecret(*made)) return std::unexpected(support::Errorf("error saving studio secret: %w", err));
  return *made;
}

support::Result<int> searchForAvailablePort(int first, int last) {
  // Both ends are included, and a range with first above last yields the error at the end. The
  // probe socket is closed before returning, so the port is not reserved and the server's own
  // start can still fail.
  for (int port = first; port <= last; ++port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) continue;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    if (ok) return port;
  }
  return std::unexpected(support::New("no available port found"));
}

void respondJSONError(const support::Context& ctx, ResponseWriter& w, const support::Error& err) {
  // The first match decides, and errors matching none of the four kinds become 500. Nothing is
  // flushed here: the body goes out when the handler's task calls Finish.
  int status = 500;
  if (support::Is(err, ErrUnauthorized)) {
    status = 401;
  } else if (support::Is(err, ErrValidation)) {
    status = 422;
  } else if (support::Is(err, ErrBadRequest)) {
    status = 400;
  } else if (support::Is(err, ErrNotFound)) {
    status = 404;
  }
  support::json::Options options;
  options.EscapeHTML = true;
  support::json::Writer jw(options);
  jw.BeginObject();
  jw.Key("message");
  jw.String(err.Message());
  jw.Key("statusCode");
  jw.Int(status);
  jw.EndObject();
  auto body = jw.Finish();
  w.WriteHeader(status);
  if (!body || !w.Write(*body + "\n")) {
    log::From(ctx).Error("failed to encode JSON error response",
                         log::Err(body ? support::New("client gone") : body.error()));
  }
}

bool CanLaunch(const support::Context&, const run::Workflow& runner) {
  std::shared_ptr<run::SourceResult> only;
  {
    // The lock covers only the look at the map. The shared pointer keeps the result alive for the
    // checks after it.
    std::lock_guard lock(runner.sourceMu);
    if (runner.SourceResults.size() != 1) return false;
    only = runner.SourceResults.begin()->second;
  }
  if (!utils::IsInteractive()) return false;
  const char* gha = std::getenv("GITHUB_ACTIONS");
  if (gha != nullptr && std::string_view(gha) == "true") return false;
  return only && only->LintResult != nullptr;
}

support::Error LaunchStudio(const support::Context& ctx, run::Workflow& runner) {
  return LaunchStudio(ctx, runner, LaunchSettings{});
}

support::Error LaunchStudio(const support::Context& ctx, run::Workflow& runner, const LaunchSettings& settings) {
  auto secret = getOrCreateSecret();
  if (!secret) return support::Errorf("error creating studio secret key: %w", secret.error());
  auto handlers = NewStudioHandlers(ctx, &runner);
  if (!handlers) return support::Errorf("error creating studio handlers: %w", handlers.error());
  auto port = searchForAvailablePort(settings.FirstPort, settings.LastPort);
  if (!port) return port.error();

  const std::string base = core::auth::GetWorkspaceBaseURL(ctx);
  // Declared after the handlers, so it is destroyed before them; its destructor still uses them to
  // join the remaining tasks.
  auto server = std::make_unique<StudioServer>(*secret, OriginOf(base), **handlers);
  if (auto err = server->Start(*port)) return support::Errorf("error starting server: %w", err);
  (*handlers)->StudioURL = support::Sprintf("%s/studio/%d#%s", base, *port, *secret);
  (*handlers)->Server = server.get();

  // The secret stands after the # sign, and browsers do not send that part in the HTTP request.
  // The page can read it without its host receiving it.
  const std::string& url = (*handlers)->StudioURL;
  const auto open = settings.OpenBrowser ? settings.OpenBrowser : [](std::string_view u) { return utils::OpenInBrowser(u); };
  const std::string listening = support::Sprintf("Listening on http://localhost:%d\n", *port);
  if (open(url)) {
    std::printf("%s %s\n", (listening + "Please open the following URL in your browser: ").c_str(), url.c_str());
  } else {
    std::printf("%s %s\n", (listening + "Opening URL in your browser: ").c_str(), url.c_str());
  }
  std::fflush(stdout);

  // The health watchdog: one check after the allowed time.
  std::mutex watchMu;
  std::condition_variable watchCv;
  bool over = false;
  std::thread watchdog([&] {
    std::unique_lock lock(watchMu);
    // True means serving ended first, so there is nothing to check. The predicate also keeps a
    // spurious wake-up from cutting the wait short.
    if (watchCv.wait_for(lock, settings.HealthWatchdog, [&] { return over; })) return;
    lock.unlock();
    if ((*handlers)->healthCheckSeen.load()) return;
    log::From(ctx).Warnf("%s", "Health check not seen, shutting down server");
    if (auto err = server->Shutdown(ctx)) std::printf("Error shutting down server: %s\n", err.Message().c_str());
  });

  // Signals: the first one removes the run's temporary folder and stops the server.
  struct sigaction previousInt {}, previousTerm {};
  std::thread signals;
  // The pipe must exist before the handlers are installed, because OnSignal writes to it. If it
  // cannot be made, or signals are not wanted, the previous signal handling stays and the thread
  // is never started.
  if (settings.HandleSignals && ::pipe(signalPipe) == 0) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &previousInt);
    ::sigaction(SIGTERM, &sa, &previousTerm);
    signals = std::thread([&, readEnd = signalPipe[0]] {
      char b = 0;
      if (::read(readEnd, &b, 1) != 1 || b == 0) return;  // 0: serving ended without a signal
      // The temporary folder is removed before Shutdown releases the main thread from Wait.
      runner.Cleanup();
      if (auto err = server->Shutdown(ctx)) log::From(ctx).Error("Server forced to shutdown", log::Err(err));
    });
  }
  if (settings.OnListening) settings.OnListening(**handlers);

  server->Wait();
  {
    // Set under the mutex so the change cannot fall between the watchdog's test and its sleep,
    // which would lose the wake-up.
    std::lock_guard lock(watchMu);
    over = true;
  }
  watchCv.notify_all();
  watchdog.join();
  if (signals.joinable()) {
    // The thread may be blocked in read; the zero byte lets it end without cleanup. If a signal
    // ended it already, the byte just stays in the pipe. The old signal handlers are restored
    // before the pipe is closed, so OnSignal is no longer installed when its descriptor goes away.
    const char zero = 0;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &zero, 1);
    signals.join();
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
  }
  // Runs once the listener has stopped, so that route handlers are finished before the server and
  // the locals here are destroyed.
  server->joinTasks();
  return {};
}

}  // namespace cli::studio
