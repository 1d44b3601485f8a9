// Test helpers of the studio's tests: a raw HTTP/1.1 client over a loopback socket that reads
// an answer as it arrives, so a test sees each event of a stream before the stream ends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace cli::studio::testing {

// Status stays 0 when no complete head arrived, because ReadHead writes nothing into the struct
// before it has seen the blank line.
struct RawResponse {
  int Status = 0;
  // A header that occurs twice keeps its last value.
  std::map<std::string, std::string> Header;  // names in lower case
  std::string Body;                            // chunked bodies decoded
};

// One connection, one request; `Events` and `ReadAll` read the answer.
class Conn {
 public:
  explicit Conn(int port) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket call leaves fd_ at -1, so connect fails as well and ok_ alone tells Send
    // whether a connection exists.
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Conn() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool Send(const std::string& method, const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers,
            const std::string& body = "", const std::string& host = "") {
    if (!ok_) return false;
    std::string req = method + " " + path + " HTTP/1.1\r\n";
    bool hasHost = false;
    for (const auto& [k, v] : headers) {
      req += k + ": " + v + "\r\n";
      // The match is case-sensitive, so a caller that supplies its own host header has to spell it
      // "Host" to suppress the default one.
      if (k == "Host") hasHost = true;
    }
    if (!hasHost) req += "Host: " + (host.empty() ? "127.0.0.1:" + std::to_string(port_) : host) + "\r\n";
    // A POST states its length even when the body is empty, so the server knows that no body
    // follows.
    if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    return ::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size());
  }
  // Reads the status line and headers.
  bool ReadHead(RawResponse& out, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // The limit applies to each wait for bytes, not to the whole head, so an answer that trickles
    // in can take longer in total.
    while (buf_.find("\r\n\r\n") == std::string::npos) {
      if (!Fill(limit)) return false;
    }
    const auto end = buf_.find("\r\n\r\n");
    const std::string head = buf_.substr(0, end);
    // Only the head and its blank line are removed; body bytes that came in the same read stay in
    // buf_ for NextPiece.
    buf_.erase(0, end + 4);
    // In "HTTP/1.1 200 OK" the three digits start at offset 9.
    out.Status = std::stoi(head.substr(9, 3));
    std::size_t pos = head.find("\r\n");
    while (pos != std::string::npos) {
      const std::size_t next = head.find("\r\n", pos + 2);
      const std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        out.Header[name] = value;
      }
      pos = next;
    }
    // NextPiece depends on the framing chosen here, so ReadHead has to succeed first. Looking up
    // with [] also leaves an empty entry for an absent header, so tests should compare values
    // rather than presence.
    chunked_ = out.Header["transfer-encoding"] == "chunked";
    if (!chunked_) {
      const std::string len = out.Header["content-length"];
      // With neither chunked encoding nor a length, the body counts as empty.
      remaining_ = len.empty() ? 0 : std::stoul(len);
    }
    return true;
  }
  // The next piece of the body: one chunk, or the whole fixed-length body; false at the end.
  bool NextPiece(std::string& piece, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    if (!chunked_) {
      if (remaining_ == 0) return false;
      while (buf_.size() < remaining_) {
        if (!Fill(limit)) return false;
      }
      piece = buf_.substr(0, remaining_);
      buf_.erase(0, remaining_);
      remaining_ = 0;
      return true;
    }
    while (buf_.find("\r\n") == std::string::npos) {
      if (!Fill(limit)) return false;
    }
    const auto eol = buf_.find("\r\n");
    const std::size_t size = std::stoul(buf_.substr(0, eol), nullptr, 16);
    // The whole chunk must be buffered, including the CRLF after its data. For "5\r\nhello\r\n",
    // eol is 1 and size is 5, so 10 bytes are needed and the data starts at offset 3.
    while (buf_.size() < eol + 2 + size + 2) {
      if (!Fill(limit)) return false;
    }
    piece = buf_.substr(eol + 2, size);
    buf_.erase(0, eol + 2 + size + 2);
    // The zero-size chunk ends the body; it is consumed like the others but reported as false.
    return size > 0;
  }
  // NextPiece also returns false on a timeout or a closed connection, so Body then holds just the
  // pieces completed until that point.
  RawResponse ReadAll() {
    RawResponse r;
    if (!ReadHead(r)) return r;
    std::string piece;
    while (NextPiece(piece)) r.Body += piece;
    return r;
  }

 private:
  // Appends whatever one recv delivers, which may be part of a chunk or several chunks; callers
  // loop until buf_ holds what they need. Timeout, error and end of stream all give false.
  bool Fill(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char tmp[65536];
    const ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<std::size_t>(n));
    return true;
  }
  int port_ = 0;
  int fd_ = -1;
  bool ok_ = false;
  bool chunked_ = false;
  std::size_t remaining_ = 0;
  std::string buf_;
};

// The JSON texts of the "data: " lines of the events in `body`.
inline std::vector<std::string> EventData(const std::string& body) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = body.find("event: message\ndata: ", pos)) != std::string::npos) {
    // 21 is the length of the marker "event: message\ndata: ", so pos now stands on the first
    // character of the payload.
    pos += 21;
    const auto end = body.find("\n\n", pos);
    out.push_back(body.substr(pos, end - pos));
    // An event without its closing blank line is still returned, up to the end of the body, and
    // ends the search.
    if (end == std::string::npos) break;
    pos = end;
  }
  return out;
}

}  // namespace cli::studio::testing
