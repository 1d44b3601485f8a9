// libFuzzer target for the login callback's handling of requests: every input is sent as raw
// bytes over a connection to one running callback server (on 127.0.0.1, started once), with
// the text "STATE" replaced by the server's real login state so that inputs can reach past
// the state check. The server must answer or close every connection, never crash, hang or
// read a body it was not meant to read; the login itself may complete (then a new server is
// started for the inputs that follow). Every other input goes as the middle of a kept-alive
// sequence: an answered request before it and another after it on the same connection, so that
// what the server does with bytes left over after an answer or a refusal (a body it did not
// read, a request line without end) is fuzzed too; the server answers what follows or closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/auth/login.h"

namespace {

struct Running {
  std::unique_ptr<core::auth::CallbackServer> server;
  int port = 0;
  std::string state;
};

Running Start() {
  Running r;
  auto s = core::auth::startServer([](const std::string&) { return std::string("http://127.0.0.1/done"); });
  if (!s) std::abort();
  r.server = std::move(*s);
  const std::string& url = r.server->CallbackURL();  // "http://127.0.0.1:<port>/callback?state=<state>"
  r.port = std::atoi(url.c_str() + url.find(':', 7) + 1);
  r.state = url.substr(url.find("state=") + 6);
  return r;
}

void Send(int port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    timeval tv{.tv_sec = 0, .tv_usec = 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Running running = Start();
  std::string input(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = input.find("STATE"); at != std::string::npos; at = input.find("STATE", at + running.state.size()))
    input.replace(at, 5, running.state);
  if (size % 2 == 1) {
    // The keep-alive sequence: an answered request, the input, and a request after it.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(running.port) + "\r\n";
    input = "GET /other HTTP/1.1\r\n" + host + "\r\n" + input + "GET /complete?state=" + running.state + "x HTTP/1.1\r\n" +
            host + "Connection: close\r\n\r\n";
  }
  Send(running.port, input);
  // A login that completed leaves a spent server: start a fresh one for what follows.
  const support::Context done = [] {
    auto [ctx, cancel] = support::WithCancel(support::Context());
    cancel();
    return ctx;
  }();
  if (running.server->Wait(done)) {
    running.server->Shutdown();
    running = Start();
  }
  return 0;
}
