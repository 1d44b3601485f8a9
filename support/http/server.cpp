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
#include <sys/socket.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "support/http/http.h"

namespace support::http {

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
  out.status = status;
  out.set_header("Connection", "close");
  out.set_content(text, "text/plain");
}

void Serve(const Handler& handler, const httplib::Request& in, httplib::Response& out,
           const httplib::ContentReader* reader, std::size_t limit) {
  ServerRequest req;
  req.Method = in.method;
  req.Path = in.path;
  req.Target = in.target;
  req.Body = in.body;
  for (const auto& [k, v] : in.headers) req.Header.Add(k, v);
  for (const auto& [k, v] : in.params) req.Query.emplace(k, v);
  if (reader != nullptr) {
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
    impl->server = std::make_unique<httplib::Server>();
  }
  const std::size_t limit = options.MaxBodyBytes;
  auto route = [handler, limit](const httplib::Request& in, httplib::Response& out) {
    Serve(handler, in, out, nullptr, limit);
  };
  auto withBody = [handler, limit](const httplib::Request& in, httplib::Response& out,
                                   const httplib::ContentReader& reader) { Serve(handler, in, out, &reader, limit); };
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
    if (!precheck) return httplib::Server::HandlerResponse::Unhandled;
    ServerRequest head = Head(in);
    ServerResponse res;
    if (!precheck(head, res)) return httplib::Server::HandlerResponse::Unhandled;
    WriteResponse(res, out);
    // The body is not read: the connection cannot carry another request after it.
    out.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });
  // Called once the answer is written.
  s.set_logger([state](const httplib::Request& in, const httplib::Response&) {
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
