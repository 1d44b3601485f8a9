// Uploading a large function archive to the tool platform, against curl doing the same.
//
// A 256 MiB file goes to a sink on 127.0.0.1 (a thread of this process that reads every byte
// and answers with an asset) once through `AssetsClient` (deploy::Upload: the file streamed
// with its declared length over the shared HTTP client) and once with
// `curl --data-binary @file`. Best of three runs each, sides alternating. Prints
//   ratio upload/curl: X          our wall time over curl's
//   ratio upload-rss/size: X      our peak resident growth during the upload over the file size
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/context.h"
#include "tool-platform/cli/internal/api/assets.h"
#include "tool-platform/cli/internal/deploy/deploy.h"

namespace {

namespace fs = std::filesystem;
// Keep this a whole number of MiB: main writes the file in 1 MiB blocks and then expects the sink
// to have counted exactly this many bytes.
constexpr std::int64_t kSize = std::int64_t{256} << 20;

// Reads one request per connection (headers, then the declared number of bytes) and answers.
class Sink {
 public:
  // The socket is already listening when the thread starts, so a client can connect as soon as the
  // constructor returns.
  Sink() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Zeroed, so the port is 0 and the kernel picks a free one; getsockname reads it back below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Setting the flag alone would not wake a thread blocked in accept; the shutdown makes accept
  // fail, Serve returns and the join can finish.
  ~Sink() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int Port() const { return port_; }
  std::int64_t LastBytes() const { return last_; }

 private:
  void Serve() {
    // One buffer is enough because a single thread serves the connections one after another.
    static char buf[1 << 16];
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string head;
      // A negative `want` means the end of the headers has not been seen yet.
      std::int64_t body = 0, want = -1;
      for (;;) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        if (want < 0) {
          head.append(buf, static_cast<std::size_t>(n));
          // Searches everything received so far, since the blank line may be split between two
          // reads.
          auto end = head.find("\r\n\r\n");
          if (end == std::string::npos) continue;
          std::string lower = head.substr(0, end);
          std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
          auto at = lower.find("content-length:");
          // 15 is the length of "content-length:"; atoll skips the space after it and stops at the
          // line end. Without the header the body counts as empty.
          want = at == std::string::npos ? 0 : std::atoll(lower.c_str() + at + 15);
          // The read that completes the headers may already carry body bytes: with 1000 bytes held
          // and the blank line at 196, 800 belong to the body.
          body = static_cast<std::int64_t>(head.size() - end - 4);
        } else {
          body += n;
        }
        // Stops on the count, not on end of stream, because the client keeps the connection open
        // while it waits for the reply.
        if (want >= 0 && body >= want) break;
      }
      // Stored before the reply goes out, so a client that has its answer finds its own count in
      // LastBytes.
      last_ = body;
      std::string json = R"({"asset":{"id":"a1","kind":"functions","sha256":"00","content_type":"application/zip",)"
                         R"("content_length":1,"created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-01T00:00:00Z"}})";
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                          std::to_string(json.size()) + "\r\n\r\n" + json;
      ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> last_{0};
  std::thread thread_;
};

// The number after `key` in this process's status, in kB ("VmRSS:   5120 kB" gives 5120), or 0
// when no line starts with it.
long StatusKB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string_view(key).size());
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  // A proxy between client and sink would be timed along with the upload.
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  fs::path file = fs::temp_directory_path() / ("bench-upload-" + std::to_string(::getpid()) + ".zip");
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, 'z');
    for (std::int64_t i = 0; i < kSize / (1 << 20); ++i) {
      // Gives the 256 blocks distinct first bytes, 0 to 255, so no two are equal.
      block[0] = static_cast<char>(i);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  Sink sink;
  std::string host = "127.0.0.1:" + std::to_string(sink.Port());
  auto assets = tool_platform::cli::api::NewAssetsClient({"http", host});
  namespace deploy = tool_platform::cli::deploy;
  deploy::Source src{.Type = "function", .Location = file.string(), .Name = "bench", .Slug = "bench", .Runtime = "nodejs:22"};

  double ours = 1e9, theirs = 1e9;
  long growthKB = 0;
  for (int run = 0; run < 3; ++run) {
    {
      // The temporary stream closes at the end of this statement, so the peak is reset before the
      // resident size is read; otherwise an earlier, higher peak would count as growth.
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
      long before = StatusKB("VmRSS:");
      auto start = std::chrono::steady_clock::now();
      auto up = deploy::Upload(support::Background(), assets,
                               {.APIKey = "k", .ProjectSlug = "bench", .SourceReader = deploy::NewSourceReader(src)});
      double s = Seconds(start);
      if (!up || sink.LastBytes() != kSize) {
        std::printf("upload failed: %s\n", up ? "short body" : up.error().Message().c_str());
        return 1;
      }
      ours = std::min(ours, s);
      // Times keep the best run, memory the worst.
      growthKB = std::max(growthKB, StatusKB("VmHWM:") - before);
    }
    {
      std::string cmd = "curl -s -o /dev/null --noproxy '*' -H 'Content-Type: application/zip' --data-binary @'" +
                        file.string() + "' http://" + host + "/rpc/assets.uploadFunctions";
      auto start = std::chrono::steady_clock::now();
      // This time includes starting the shell and curl, while our side runs inside this process.
      int rc = std::system(cmd.c_str());
      double s = Seconds(start);
      // `rc` is a wait status, not the bare exit code: curl exiting with 7 shows as 1792.
      if (rc != 0 || sink.LastBytes() != kSize) {
        std::printf("curl failed (%d)\n", rc);
        return 1;
      }
      theirs = std::min(theirs, s);
    }
  }
  fs::remove(file);
  std::printf("upload %lld MiB: ours %.3f s, curl %.3f s, peak resident growth %ld KiB\n",
              static_cast<long long>(kSize >> 20), ours, theirs, growthKB);
  std::printf("ratio upload/curl: %.3f\n", ours / theirs);
  // Growth is in KiB and the size in bytes, hence the 1024: 16384 KiB over 256 MiB gives 0.0625.
  std::printf("ratio upload-rss/size: %.4f\n", static_cast<double>(growthKB) * 1024.0 / static_cast<double>(kSize));
  return 0;
}
