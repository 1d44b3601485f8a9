// The server over cpp-httplib: one catch-all route per method, served from a thread of its own.
// The Debian library is built with these; its classes differ without them.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include <httplib.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "support/http/http.h"

namespace support::http {

namespace {

using Clock = std::chrono::steady_clock;

// Set while a connection's thread answers a request that leaves the connection unfit for
// another one (a refusal, or a body left unread); the connection is closed after the answer.
thread_local bool tCloseAfterAnswer = false;
// Set once a request reaches the routing: an answer without it is the library's own refusal of
// a malformed head.
thread_local bool tRouted = false;

// Waits until `sock` has something to read, the deadline passes or the server stops; polled in
// short slices so that a stop is heard. True when readable (or at its end).
bool WaitReadable(int sock, Clock::time_point deadline, const std::atomic<socket_t>* listener) {
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (listener != nullptr && *listener == INVALID_SOCKET) return false;
    pollfd p{.fd = sock, .events = POLLIN, .revents = 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// The connection's byte stream as the library reads and writes it. While a request's head is
// coming, every byte handed over is counted: a request line or header block over its limit, or
// a head not complete by the request's deadline, is answered here (414, 431, 408) and the read
// fails, so the library never holds more than the limits of one head. A body is read within the
// same deadline.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(int sock, std::chrono::milliseconds writeTimeout, const std::atomic<socket_t>* listener)
      : sock_(sock), writeTimeout_(writeTimeout), listener_(listener) {}

  // Waits up to `wait` for the next request to begin.
  bool WaitForRequest(std::chrono::milliseconds wait) {
    if (pos_ < len_) return true;
    if (!WaitReadable(sock_, Clock::now() + wait, listener_)) return false;
    return Fill() > 0;
  }

  void BeginRequest(Clock::time_point deadline) {
    deadline_ = deadline;
    inHead_ = true;
    inRequestLine_ = true;
    lineBytes_ = 0;
    headerBytes_ = 0;
    lastByte_ = 0;
  }

  bool Refused() const { return refused_; }

  bool is_readable() const override {
    return pos_ < len_ || WaitReadable(sock_, deadline_, listener_);
  }

  bool is_writable() const override {
    pollfd p{.fd = sock_, .events = POLLOUT, .revents = 0};
    if (::poll(&p, 1, static_cast<int>(writeTimeout_.count())) <= 0 || (p.revents & (POLLERR | POLLHUP)) != 0) return false;
    // A peer that closed its end is gone, even though its socket can still be written.
    pollfd r{.fd = sock_, .events = POLLIN, .revents = 0};
    if (pos_ == len_ && ::poll(&r, 1, 0) > 0) {
      char probe = 0;
      if (::recv(sock_, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return false;
    }
    return true;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (refused_ || size == 0) return refused_ ? -1 : 0;
    if (pos_ == len_) {
      if (!WaitReadable(sock_, deadline_, listener_)) {
        if (inHead_) Refuse(408, "Request Timeout");
        return -1;
      }
      const ssize_t n = Fill();
      if (n <= 0) return n;
    }
    std::size_t n = std::min(size, len_ - pos_);
    if (inHead_) n = CountHead(n);
    if (refused_) return -1;
    std::memcpy(ptr, buf_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  ssize_t Fill() {
    ssize_t n;
    do n = ::recv(sock_, buf_.data(), buf_.size(), 0);
    while (n < 0 && errno == EINTR);
    pos_ = 0;
    len_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
  }

  // How many of the next `n` buffered bytes belong to the head (all of them, or up to its end);
  // refuses the request when they take it over a limit.
  std::size_t CountHead(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = buf_[pos_ + i];
      ++lineBytes_;
      if (!inRequestLine_) ++headerBytes_;
      if (inRequestLine_ && lineBytes_ > kMaxRequestLineBytes) {
        Refuse(414, "URI Too Long");
        return 0;
      }
      if (headerBytes_ > kMaxRequestHeaderBytes) {
        Refuse(431, "Request Header Fields Too Large");
        return 0;
      }
      if (c == '\n') {
        // The head ends with a line that is only CR LF, as the library reads it.
        const bool blank = !inRequestLine_ && lineBytes_ == 2 && lastByte_ == '\r';
        inRequestLine_ = false;
        lineBytes_ = 0;
        if (blank) {
          inHead_ = false;
          return i + 1;
        }
      }
      lastByte_ = c;
    }
    return n;
  }

  void Refuse(int status, const char* reason) {
    refused_ = true;
    const std::string answer = Sprintf("HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s\n",
                                       status, reason, std::string_view(reason).size() + 1, reason);
    std::size_t sent = 0;
    while (sent < answer.size() && is_writable()) {
      const ssize_t n = ::send(sock_, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }

  void Address(bool peer, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* a = reinterpret_cast<sockaddr*>(&addr);
    if ((peer ? ::getpeername(sock_, a, &len) : ::getsockname(sock_, a, &len)) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      port = ntohs(in6->sin6_port);
    }
    ip = text;
  }

  const int sock_;
  const std::chrono::milliseconds writeTimeout_;
  const std::atomic<socket_t>* listener_;
  std::array<char, 4096> buf_{};
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  Clock::time_point deadline_ = Clock::now();
  bool inHead_ = false;
  bool inRequestLine_ = false;
  std::size_t lineBytes_ = 0;
  std::size_t headerBytes_ = 0;
  char lastByte_ = 0;
  bool refused_ = false;
};

// The library's server with its connection loop replaced: requests are read through a
// `GuardedStream`, and a connection ends after an answer that leaves it unfit for another request.
class GuardedServer final : public httplib::Server {
 public:
  explicit GuardedServer(std::chrono::seconds readTimeout) : readTimeout_(readTimeout) {}

 private:
  bool process_and_close_socket(socket_t sock) override {
    const auto writeTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
    GuardedStream stream(sock, writeTimeout, &svr_sock_);
    bool ok = false;
    bool answered = false;
    std::chrono::milliseconds wait = readTimeout_;  // the first request comes at once
    for (std::size_t count = keep_alive_max_count_; count > 0; --count) {
      if (!stream.WaitForRequest(wait)) break;
      stream.BeginRequest(Clock::now() + readTimeout_);
      tCloseAfterAnswer = false;
      tRouted = false;
      bool closed = false;
      ok = process_request(stream, count == 1, closed, nullptr);
      answered = true;
      if (!ok || closed || stream.Refused() || tCloseAfterAnswer) break;
      wait = std::chrono::seconds(keep_alive_timeout_sec_);
    }
    tCloseAfterAnswer = false;
    if (answered) Linger(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  // Ends the sending side and reads what the client may still be sending (a bounded amount,
  // for a short time, not once the server stops), so that closing does not reset the
  // connection before the client has read the answer.
  void Linger(int sock) {
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    std::array<char, 4096> sink{};
    for (std::size_t drained = 0; drained < 256 * 1024 && WaitReadable(sock, until, &svr_sock_);) {
      const ssize_t n = ::recv(sock, sink.data(), sink.size(), 0);
      if (n <= 0) break;
      drained += static_cast<std::size_t>(n);
    }
  }

  const std::chrono::milliseconds readTimeout_;
};

// True when the request announces a body.
bool HasBody(const httplib::Request& in) {
  if (in.has_header("Transfer-Encoding")) return true;
  const std::string length = in.get_header_value("Content-Length");
  return !length.empty() && length.find_first_not_of('0') != std::string::npos;
}

}  // namespace

struct Server::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool tls = false;
  // The client ends (address, port) of the connections whose request is being answered: from
  // the request's head until its answer is written.
  std::mutex activeMu;
  std::multiset<std::pair<std::string, int>> active;
};

namespace {

void WriteResponse(ServerResponse& res, httplib::Response& out);

void Refuse(httplib::Response& out, int status, const char* text) {
  tCloseAfterAnswer = true;
  out.status = status;
  out.set_header("Connection", "close");
  out.set_content(text, "text/plain");
}

void Serve(const Handler& handler, const httplib::Request& in, httplib::Response& out,
           const httplib::ContentReader* reader, std::size_t limit,
           const std::function<std::size_t(const ServerRequest&)>& bodyLimit) {
  ServerRequest req;
  req.Method = in.method;
  req.Path = in.path;
  req.Target = in.target;
  req.Body = in.body;
  for (const auto& [k, v] : in.headers) req.Header.Add(k, v);
  for (const auto& [k, v] : in.params) req.Query.emplace(k, v);
  if (reader != nullptr) {
    if (bodyLimit) limit = std::min(limit, bodyLimit(req));
    // A body announced larger than the limit is not read at all; one that turns out larger
    // (chunked) stops being read at the limit.
    if (in.has_header("Content-Length")) {
      const std::string declared = in.get_header_value("Content-Length");
      if (declared.size() > 19 || std::strtoull(declared.c_str(), nullptr, 10) > limit) {
        Refuse(out, 413, "request body too large\n");
        return;
      }
    }
    std::size_t read = 0;
    auto within = [&](std::size_t len) { return (read += len) <= limit; };
    bool complete = true;
    if (in.is_multipart_form_data()) {
      // cpp-httplib's own multipart reader, part by part in the order of the body.
        complete = (*reader)(
          [&](const httplib::MultipartFormData& file) {
            req.Parts.push_back(ServerPart{file.name, file.filename, file.content_type, std::string()});
            return true;
          },
          [&](const char* data, std::size_t len) {
            if (!within(len)) return false;
            if (!req.Parts.empty()) req.Parts.back().Content.append(data, len);
            return true;
          });
    } else {
      complete = (*reader)([&](const char* data, std::size_t len) {
        if (!within(len)) return false;
        req.Body.append(data, len);
        return true;
      });
    }
    if (read > limit) {
      Refuse(out, 413, "request body too large\n");
      return;
    }
    if (!complete) {
      Refuse(out, 400, "incomplete request body\n");
      return;
    }
  }
  ServerResponse res;
  handler(req, res);
  WriteResponse(res, out);
}

// The request line and headers as the handler sees them, before any body is read.
ServerRequest Head(const httplib::Request& in) {
  ServerRequest req;
  req.Method = in.method;
  req.Path = in.path;
  req.Target = in.target;
  for (const auto& [k, v] : in.headers) req.Header.Add(k, v);
  for (const auto& [k, v] : in.params) req.Query.emplace(k, v);
  return req;
}

void WriteResponse(ServerResponse& res, httplib::Response& out) {
  out.status = res.Status;
  std::string contentType = res.Header.Get("Content-Type");
  for (const auto& [k, v] : res.Header.Fields()) {
    if (k != "Content-Type") out.set_header(k, v);
  }
  if (res.Stream) {
    auto stream = std::move(res.Stream);
    out.set_chunked_content_provider(contentType.empty() ? "text/plain" : contentType,
                                     [stream](std::size_t, httplib::DataSink& sink) {
                                       bool ok = stream([&](std::string_view chunk) {
                                         return sink.is_writable() && sink.write(chunk.data(), chunk.size());
                                       });
                                       if (!ok) return false;
                                       sink.done();
                                       return true;
                                     });
    return;
  }
  if (contentType.empty() && res.Header.Has("Content-Type")) {
    out.body = res.Body;  // a Content-Type set to empty text: the response goes without one
    return;
  }
  out.set_content(res.Body, contentType.empty() ? "text/plain" : contentType);
}

// The library waits for the next request on an idle kept-alive connection for the whole
// keep-alive time without watching for a stop, so one idle client would hold `Stop` that long.
// Shutting down the reading side of every idle connection accepted on the server's port wakes
// that wait: the connection reads its end and closes. Connections with an answer in progress
// are left alone (the library stops writing to a connection it can no longer read from).
void EndIdleConnections(Server::Impl& impl) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = ::dirfd(dir);
  std::lock_guard lock(impl.activeMu);
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    const int sock = static_cast<int>(fd);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&local), &len) != 0 || len != sizeof local ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != impl.port ||
        local.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
      continue;
    }
    sockaddr_in peer{};
    len = sizeof peer;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;  // the listener itself
    char addr[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, addr, sizeof addr);
    if (impl.active.contains({addr, ntohs(peer.sin_port)})) continue;
    ::shutdown(sock, SHUT_RD);
  }
  ::closedir(dir);
}

}  // namespace

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { Stop(); }

Result<std::unique_ptr<Server>> Server::Start(Handler handler, ServerOptions options) {
  auto impl = std::make_unique<Impl>();
  if (!options.CertPEM.empty() || !options.KeyPEM.empty()) {
    BIO* certBio = BIO_new_mem_buf(options.CertPEM.data(), static_cast<int>(options.CertPEM.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO* keyBio = BIO_new_mem_buf(options.KeyPEM.data(), static_cast<int>(options.KeyPEM.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    if (cert == nullptr || key == nullptr) {
      X509_free(cert);
      EVP_PKEY_free(key);
      return std::unexpected(New("start server: unreadable certificate or key"));
    }
    auto ssl = std::make_unique<httplib::SSLServer>(cert, key);  // takes references of its own
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ssl->is_valid()) return std::unexpected(New("start server: TLS set-up failed"));
    impl->server = std::move(ssl);
    impl->tls = true;
  } else {
    impl->server = std::make_unique<GuardedServer>(options.ReadTimeout.count() > 0 ? options.ReadTimeout
                                                                                   : std::chrono::seconds(5));
  }
  const std::size_t limit = options.MaxBodyBytes;
  auto route = [handler, limit](const httplib::Request& in, httplib::Response& out) {
    Serve(handler, in, out, nullptr, limit, nullptr);
  };
  auto withBody = [handler, limit, bodyLimit = options.BodyLimit](const httplib::Request& in, httplib::Response& out,
                                                                  const httplib::ContentReader& reader) {
    Serve(handler, in, out, &reader, limit, bodyLimit);
  };
  httplib::Server& s = *impl->server;
  // The library's default shares the port with any other socket of this user that asks for
  // the same (SO_REUSEPORT): a port in use must fail instead, so that no other process can
  // take part of the requests.
  s.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s.set_payload_max_length(options.MaxBodyBytes);
  if (options.ReadTimeout.count() > 0) s.set_read_timeout(options.ReadTimeout);
  if (options.WriteTimeout.count() > 0) s.set_write_timeout(options.WriteTimeout);
  if (options.KeepAliveTimeout.count() > 0) s.set_keep_alive_timeout(options.KeepAliveTimeout.count());
  if (options.Threads > 0) {
    s.new_task_queue = [n = options.Threads] { return new httplib::ThreadPool(n); };
  }
  Impl* state = impl.get();
  s.set_pre_routing_handler([state, precheck = options.Precheck](const httplib::Request& in, httplib::Response& out) {
    {
      std::lock_guard lock(state->activeMu);
      state->active.emplace(in.remote_addr, in.remote_port);
    }
    tRouted = true;
    // Only these routes read a body; after any other request that announces one, the connection
    // cannot carry another request.
    const bool readsBody = in.method == "POST" || in.method == "PUT" || in.method == "PATCH" || in.method == "DELETE";
    if (!readsBody && HasBody(in)) {
      tCloseAfterAnswer = true;
      out.set_header("Connection", "close");
    }
    if (!precheck) return httplib::Server::HandlerResponse::Unhandled;
    ServerRequest head = Head(in);
    ServerResponse res;
    if (!precheck(head, res)) return httplib::Server::HandlerResponse::Unhandled;
    WriteResponse(res, out);
    // The body is not read: the connection cannot carry another request after it.
    out.set_header("Connection", "close");
    tCloseAfterAnswer = true;
    return httplib::Server::HandlerResponse::Handled;
  });
  // Called once the answer is written.
  s.set_logger([state](const httplib::Request& in, const httplib::Response&) {
    if (!tRouted) tCloseAfterAnswer = true;
    std::lock_guard lock(state->activeMu);
    if (auto it = state->active.find({in.remote_addr, in.remote_port}); it != state->active.end()) state->active.erase(it);
  });
  s.Get(".*", route);
  s.Post(".*", withBody);
  s.Put(".*", withBody);
  s.Delete(".*", withBody);
  s.Patch(".*", withBody);
  if (options.Port == 0) {
    impl->port = s.bind_to_any_port("127.0.0.1");
  } else {
    impl->port = s.bind_to_port("127.0.0.1", options.Port) ? options.Port : -1;
  }
  if (impl->port <= 0) return std::unexpected(New("start server: cannot listen on 127.0.0.1"));
  impl->thread = std::thread([srv = impl->server.get()] { srv->listen_after_bind(); });
  // `stop` is only heard once the accept loop runs.
  for (int i = 0; i < 5000 && !s.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

int Server::Port() const { return impl_->port; }

std::string Server::URL() const {
  return support::Sprintf("%s://127.0.0.1:%d", impl_->tls ? "https" : "http", impl_->port);
}

void Server::Stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->server->stop();
  // The listener is closed: what is left are the connections already accepted.
  EndIdleConnections(*impl_);
  impl_->thread.join();
}

}  // namespace support::http
