// The client over libcurl's multi interface: one easy handle per hop, driven by a loop that
// also watches the request's context, so cancellation ends a transfer at once. Redirects are
// followed here rather than by libcurl, which would forward custom headers to any origin.
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "support/http/http.h"
#include "support/url/url.h"

namespace support::http {
namespace {

// Both the pool's constructor and `Client::Do` call this, since either may be the first to use
// libcurl.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Error Transport(const Request& req, const std::string& url, std::string reason, bool timedOut, bool temporary,
                Error cause = {}) {
  TransportError t{.Method = req.Method, .URL = url, .Reason = std::move(reason), .TimedOut = timedOut,
                   .Temporary = temporary};
  return Typed(std::move(t), std::move(cause));
}

}  // namespace

// The pool is a libcurl share of the connection cache, locked for use from several threads.
struct ConnectionPool::Impl {
  // libcurl names the kind of shared data it wants to lock, and each kind has its own mutex. The
  // callbacks receive the `Impl` itself as user data, so it has to stay at one address for as long
  // as the share exists.
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->locks[data].unlock(); }
};

ConnectionPool::ConnectionPool(ConnectionPoolOptions options) : opts_(options), impl_(std::make_unique<Impl>()) {
  GlobalInit();
  impl_->share = curl_share_init();
  // A pool without a share is still usable as an object: `Hop` tests for null and then runs with
  // its own connections.
  if (impl_->share == nullptr) return;
  curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::Lock);
  curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::Unlock);
  curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
}

ConnectionPool::~ConnectionPool() {
  // libcurl refuses to clean up a share that an easy handle still uses, so hops must be gone
  // before their pool.
  if (impl_ && impl_->share != nullptr) curl_share_cleanup(impl_->share);
}

namespace {

bool IsTemporaryCode(CURLcode rc) { return rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR; }

// The URL as the debug log shows it: no user information, query or fragment.
std::string LoggedURL(const std::string& text) {
  auto u = url::Parse(text);
  // Text that does not parse is not logged at all, because its private parts cannot be told from
  // the rest.
  if (!u) return "<unparsable URL>";
  u->HasUserInfo = false;
  u->UserInfo.clear();
  u->HasQuery = false;
  u->Query.clear();
  u->HasFragment = false;
  u->Fragment.clear();
  return u->String();
}

struct Origin {
  std::string scheme, host, port;
  friend bool operator==(const Origin&, const Origin&) = default;
};

// Host case and a default port make no difference: under https, a host without a port equals the
// same host with port 443. A URL that does not parse gives an empty origin, whose empty scheme
// makes `Do` refuse it as a redirect target.
Origin OriginOf(const std::string& text) {
  Origin o;
  auto u = url::Parse(text);
  if (!u) return o;
  o.scheme = u->Scheme;
  o.host = u->Host;
  std::transform(o.host.begin(), o.host.end(), o.host.begin(), [](unsigned char c) { return std::tolower(c); });
  o.port = u->Port.empty() ? (o.scheme == "https" ? "443" : "80") : u->Port;
  return o;
}

// Resolves the host of `url`, passes every address to the request's check and gives the
// libcurl "host:port:address,..." entry that makes the connection go to exactly these.
Result<std::string> CheckedResolve(const Request& req, const std::string& url) {
  auto u = url::Parse(url);
  if (!u) return std::unexpected(Transport(req, url, "unparsable URL", false, false));
  std::string host = u->Host;
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string port = !u->Port.empty() ? u->Port : (u->Scheme == "https" ? "443" : "80");
  std::string bare = host;
  // The resolver and the address check take an IPv6 literal without its URL brackets.
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  if (bare.empty()) return std::unexpected(Transport(req, url, "no host", false, false));
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_UNSPEC;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(bare.c_str(), port.c_str(), &hints, &found); rc != 0) {
    return std::unexpected(Transport(req, url, Sprintf("could not resolve host %s: %s", bare, ::gai_strerror(rc)), false,
                                     rc == EAI_AGAIN));
  }
  // Owns the list from here on, so every return below releases it.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(found, ::freeaddrinfo);
  std::vector<std::string> addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* where = a->ai_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr)
                        : a->ai_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr)
                                                   : nullptr;
    // Entries of other address families, or that cannot be printed, are skipped; if none remains,
    // the host counts as unresolved below.
    if (where == nullptr || ::inet_ntop(a->ai_family, where, text, sizeof text) == nullptr) continue;
    std::string address(text);
    if (std::find(addresses.begin(), addresses.end(), address) != addresses.end()) continue;
    // One refused address fails the whole lookup, even if others passed. Skipping it instead would
    // let a host with mixed answers through.
    if (Error err = req.CheckAddress(bare, address)) return std::unexpected(err);
    addresses.push_back(std::move(address));
  }
  if (addresses.empty()) return std::unexpected(Transport(req, url, Sprintf("could not resolve host %s", bare), false, false));
  std::string entry = bare + ":" + port + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) entry += ",";
    // IPv6 addresses are bracketed so that their colons do not read as separators. Host `h`, port
    // 443, an IPv4 address A and an IPv6 address B give `h:443:A,[B]`.
    entry += addresses[i].find(':') != std::string::npos ? "[" + addresses[i] + "]" : addresses[i];
  }
  return entry;
}

// One hop: an easy handle inside its own multi handle, with what the callbacks fill in.
class Hop {
 public:
  // `opts` and `req` are kept by reference and read by the callbacks during the transfer, so both
  // must outlive the hop. The URL and method are copied, which lets `Do` change its own for the
  // next hop. If a handle cannot be created the constructor stops early, and the caller has to ask
  // `Valid()` before anything else.
  Hop(const ClientOptions& opts, const Request& req, std::string url, std::string method, const Headers& headers,
      bool withBody, bool streaming, const std::string& pinned = {})
      : opts_(opts), req_(req), url_(std::move(url)), method_(std::move(method)), streaming_(streaming) {
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (easy_ == nullptr || multi_ == nullptr) return;
    CURL* h = easy_;
    curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
    if (!pinned.empty()) {
      if (curl_slist* next = curl_slist_append(resolve_, pinned.c_str())) resolve_ = next;
      curl_easy_setopt(h, CURLOPT_RESOLVE, resolve_);
    }
    // A request without a sink limit of its own falls back to the client's body limit.
    sinkLimit_ = req.MaxSinkBytes > 0 ? req.MaxSinkBytes : opts.MaxBodyBytes;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf_);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl looks names up on a thread of its own. Without this, a hop given up while the
    // lookup still runs (time-out, cancelled context) waits for the lookup to end when the
    // handle is released: a name server that never answers would hold the caller for as long
    // as the system resolver keeps asking, whatever the time-out said. With it, the lookup
    // thread is left to end by itself.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    const char* protocols = opts.HTTPSOnly ? "https" : "http,https";
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!opts.CABundlePEM.empty()) {
      // The given bundle replaces the default certificates: the blob stands in for the default
      // file, and the null path turns off the default directory, which would otherwise be
      // consulted as well. The flag makes libcurl copy the bytes.
      curl_blob blob{.data = const_cast<char*>(opts.CABundlePEM.data()),
                     .len = opts.CABundlePEM.size(),
                     .flags = CURL_BLOB_COPY};
      curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
      curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    // An empty proxy string, unlike an unset option, makes libcurl ignore the proxy environment
    // variables.
    if (!opts.UseEnvironmentProxy) curl_easy_setopt(h, CURLOPT_PROXY, "");
    // A request with an address check never uses the pool: a kept connection may lead to an
    // address that this check has not seen.
    if (opts.Pool && opts.Pool->Get()->share != nullptr && !req.CheckAddress) {
      curl_easy_setopt(h, CURLOPT_SHARE, opts.Pool->Get()->share);
      curl_easy_setopt(h, CURLOPT_MAXCONNECTS, opts.Pool->Options().MaxIdle);
      curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(opts.Pool->Options().IdleTimeout.count()));
    }
    if (opts.ConnectTimeout.count() > 0) {
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opts.ConnectTimeout.count()));
    }
    if (!opts.UserAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, opts.UserAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);

    bool noBodyType = false;
    // Selects how the body is sent. HEAD must be announced as having no body, or libcurl would
    // wait for one. A streamed body uses the POST machinery under the request's own method name.
    // Other methods, and a GET with a body, send a string; a plain GET matches no branch and keeps
    // libcurl's default.
    if (method_ == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (withBody && req.BodyStream) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_READFUNCTION, OnRead);
      curl_easy_setopt(h, CURLOPT_READDATA, this);
      // An unknown length (-1) goes in chunks (HTTP/1.1 chunked transfer coding).
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(std::max<std::int64_t>(req.BodyLength, -1)));
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_.c_str());
    } else if (method_ != "GET" || (withBody && !req.Body.empty())) {
      const std::string& body = withBody ? req.Body : empty_;
      // libcurl labels every such body as a form; an empty one is no form and goes unlabelled.
      noBodyType = body.empty();
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_.c_str());
      // libcurl keeps this pointer without copying the bytes. The reference therefore binds to the
      // request's body or to the member `empty_`, which both live as long as the handle; a local
      // string would be gone before the transfer starts.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    auto append = [&](const std::string& line) {
      // On failure `curl_slist_append` returns null and leaves the old list intact, so the head is
      // replaced only on success and the destructor can still free it.
      if (curl_slist* next = curl_slist_append(list_, line.c_str())) list_ = next;
    };
    for (const auto& [name, value] : headers.Fields()) {
      // "Name;" is libcurl's way of sending a header with an empty value.
      append(value.empty() ? name + ";" : name + ": " + value);
    }
    // A name with a bare colon tells libcurl to leave out the header it would add by itself.
    if (noBodyType && !headers.Has("Content-Type")) append("Content-Type:");
    // libcurl adds "Expect: 100-continue" to larger bodies; servers need not support it.
    if (!headers.Has("Expect")) append("Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list_);
    curl_multi_add_handle(multi_, easy_);
    if (req.Ctx.CanBeDone()) {
      CURLM* m = multi_;
      // `curl_multi_wakeup` is the one multi call allowed from another thread. It cuts short the
      // poll in `RunUntil`, whose next pass then sees the context done.
      wake_ = AfterFunc(req.Ctx, [m] { curl_multi_wakeup(m); });
    }
  }

  ~Hop() {
    // The order matters. The wake-up is unregistered before the multi handle it captures goes
    // away, the easy handle leaves the multi handle before either is cleaned up, and the lists go
    // last because the easy handle points to them until then.
    wake_.Stop();
    if (multi_ != nullptr && easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    curl_slist_free_all(list_);
    curl_slist_free_all(resolve_);
  }
  // libcurl holds `this` and pointers to members, so a hop must stay where it was built.
  Hop(const Hop&) = delete;
  Hop& operator=(const Hop&) = delete;

  bool Valid() const { return easy_ != nullptr && multi_ != nullptr; }

  // Drives the transfer until `enough()` holds or it ends. The error, if any, is the hop's.
  // A stall is a stretch of `StallTimeout` in which no byte moves either way (the time a
  // streamed body waits for its reader does not count: the loop does not run then).
  template <class F>
  Error RunUntil(F enough, std::chrono::steady_clock::time_point deadline) {
    auto lastProgress = std::chrono::steady_clock::now();
    // No byte count equals -1, so the first pass starts the stall clock. From then on, time spent
    // on name lookup and connecting counts as well, because no bytes move.
    curl_off_t lastBytes = -1;
    while (!done_ && !enough()) {
      curl_off_t down = 0, up = 0;
      curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &down);
      curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &up);
      if (down + up != lastBytes) {
        lastBytes = down + up;
        lastProgress = std::chrono::steady_clock::now();
      } else if (opts_.StallTimeout.count() > 0 && std::chrono::steady_clock::now() - lastProgress >= opts_.StallTimeout) {
        return Transport(req_, url_, Sprintf("no data moved for %d s (stalled)", static_cast<long long>(opts_.StallTimeout.count())),
                         true, false);
      }
      if (req_.Ctx.Done()) {
        return Transport(req_, url_, req_.Ctx.Err().Message(), Is(req_.Ctx.Err(), ErrDeadlineExceeded), false,
                         req_.Ctx.Err());
      }
      // A default time point stands for no deadline.
      if (deadline != std::chrono::steady_clock::time_point{} && std::chrono::steady_clock::now() >= deadline) {
        return TimeoutError();
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          done_ = true;
          result_ = msg->data.result;
        }
      }
      // The callbacks run inside `curl_multi_perform`, so the goal may have been reached there;
      // waiting in the poll would only delay the caller.
      if (done_ || enough()) break;
      // The 100 ms limit makes the stall, context and deadline checks run regularly even when the
      // sockets are silent.
      curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
    // When a streamed transfer breaks after bytes have arrived, the error is held back so that the
    // caller gets those bytes first. `LiveBody::Read` reports it through `Failed()` once the
    // buffer is drained.
    if (done_ && result_ != CURLE_OK && !(enough() && headersDone_ && streaming_ && buffer_.size() > 0)) {
      return Failure();
    }
    return {};
  }

  // Meant for a finished transfer with a bad result. What the callbacks recorded comes first: when
  // one of them stops the transfer, libcurl itself only knows a generic write or abort error.
  // Otherwise the text in `errbuf_` is preferred, as it is more specific than the one for the
  // code.
  Error Failure() const {
    if (sinkError_) return sinkError_;
    if (tooLarge_) return Errorf("%w: more than %d bytes", ErrBodyTooLarge, static_cast<long long>(opts_.MaxBodyBytes));
    if (sinkTooLarge_) return Errorf("%w: more than %d bytes", ErrBodyTooLarge, static_cast<long long>(sinkLimit_));
    if (readError_) return readError_;
    std::string reason = errbuf_[0] != '\0' ? std::string(errbuf_) : std::string(curl_easy_strerror(result_));
    return Transport(req_, url_, std::move(reason), result_ == CURLE_OPERATION_TIMEDOUT, IsTemporaryCode(result_));
  }
  Error TimeoutError() const {
    return Transport(req_, url_, "request timed out (client time-out exceeded)", true, false);
  }

  int StatusCode() const {
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
  }
  // libcurl fills this in although it does not follow redirects itself. The target is already
  // absolute, with a relative `Location` resolved against the hop's URL; it is empty when there is
  // none.
  std::string RedirectURL() const {
    char* target = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &target);
    return target != nullptr ? std::string(target) : std::string();
  }
  bool Done() const { return done_; }
  bool Failed() const { return done_ && result_ != CURLE_OK; }
  bool HeadersDone() const { return headersDone_; }
  Headers& ResponseHeaders() { return headers_; }
  std::string& Buffer() { return buffer_; }
  const std::string& URL() const { return url_; }
  // Resuming may call `OnBody` before `curl_easy_pause` returns, so the buffer can already hold
  // data when `RunUntil` starts; its loop then ends at once.
  void Pause(bool on) {
    if (!done_) curl_easy_pause(easy_, on ? CURLPAUSE_RECV : CURLPAUSE_CONT);
  }

 private:
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new header block (after an interim 1xx answer): forget the last one's.
      hop->headers_ = Headers();
      return size * count;
    }
    if (line.empty()) {
      // The blank line after an interim answer does not count. With 100 followed by 200, only the
      // second block ends the wait of a streamed request.
      if (hop->StatusCode() >= 200) hop->headersDone_ = true;
      return size * count;
    }
    if (auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      hop->headers_.Add(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    std::string_view chunk(data, size * count);
    hop->headersDone_ = true;
    int code = hop->StatusCode();
    // Only a 2xx body goes to the sink. The text of a 404, say, is gathered in the buffer and
    // reaches the caller as the response body.
    bool sink = hop->req_.BodySink && !hop->streaming_ && code >= 200 && code < 300;
    if (sink) {
      hop->sunk_ += chunk.size();
      // Counted before the chunk is handed on, so the sink never sees bytes past the limit. With a
      // limit of 100, chunks of 60 and 40 pass, and one more byte ends the transfer.
      if (hop->sunk_ > hop->sinkLimit_) {
        hop->sinkTooLarge_ = true;
        return CURL_WRITEFUNC_ERROR;
      }
      if (Error err = hop->req_.BodySink(chunk)) {
        hop->sinkError_ = err;
        return CURL_WRITEFUNC_ERROR;
      }
      return chunk.size();
    }
    // A streamed body has no total limit here, since `LiveBody::Read` empties the buffer as the
    // caller reads. Otherwise the flag lets `Failure` report the limit instead of libcurl's write
    // error.
    if (!hop->streaming_ && hop->buffer_.size() + chunk.size() > hop->opts_.MaxBodyBytes) {
      hop->tooLarge_ = true;
      return CURL_WRITEFUNC_ERROR;
    }
    hop->buffer_.append(chunk);
    return chunk.size();
  }

  static std::size_t OnRead(char* out, std::size_t size, std::size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    auto n = hop->req_.BodyStream->Read(out, size * count);
    if (!n) {
      // Kept for `Failure`, as libcurl would report only an aborted callback. A read of 0 bytes
      // tells libcurl that the body is complete.
      hop->readError_ = n.error();
      return CURL_READFUNC_ABORT;
    }
    return *n;
  }

  const ClientOptions& opts_;
  const Request& req_;
  std::string url_;
  std::string method_;
  bool streaming_;
  std::string empty_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* list_ = nullptr;
  curl_slist* resolve_ = nullptr;
  std::uint64_t sinkLimit_ = 0;
  std::uint64_t sunk_ = 0;
  bool sinkTooLarge_ = false;
  Registration wake_;
  char errbuf_[CURL_ERROR_SIZE] = {};
  Headers headers_;
  std::string buffer_;
  bool headersDone_ = false;
  bool done_ = false;
  bool tooLarge_ = false;
  CURLcode result_ = CURLE_OK;
  Error sinkError_;
  Error readError_;
};

// The body of a streamed response: the hop (and a copy of the request it reads) lives here
// until the stream is closed or dropped.
class LiveBody final : public BodyReader {
 public:
  LiveBody(std::unique_ptr<Request> req, std::unique_ptr<ClientOptions> opts, std::unique_ptr<Hop> hop,
           std::chrono::steady_clock::time_point deadline)
      : req_(std::move(req)), opts_(std::move(opts)), hop_(std::move(hop)), deadline_(deadline) {
    hop_->Pause(true);  // a paused transfer is not judged stalled while the caller does not read
  }
  Result<std::size_t> Read(char* out, std::size_t size) override {
    std::lock_guard lock(mu_);
    // After `Close` a read looks like the end of the body, not like an error.
    if (!hop_ || size == 0) return 0;
    // The buffer is refilled only once it is fully handed out. With 10 bytes buffered, reads of 4
    // return 4, 4 and 2, and the next one clears the buffer and resumes the transfer until new
    // bytes arrive or it ends.
    if (pos_ >= hop_->Buffer().size()) {
      hop_->Buffer().clear();
      pos_ = 0;
      if (hop_->Done()) {
        if (Error err = failure_) return std::unexpected(err);
        if (hop_->Failed()) return std::unexpected(hop_->Failure());
        return 0;
      }
      hop_->Pause(false);
      Error err = hop_->RunUntil([&] { return !hop_->Buffer().empty(); }, deadline_);
      hop_->Pause(true);
      if (err && hop_->Buffer().empty()) return std::unexpected(err);
      if (err) failure_ = err;
      if (hop_->Buffer().empty()) return 0;
    }
    std::size_t n = std::min(size, hop_->Buffer().size() - pos_);
    std::memcpy(out, hop_->Buffer().data() + pos_, n);
    pos_ += n;
    return n;
  }
  void Close() override {
    std::lock_guard lock(mu_);
    hop_.reset();
  }

 private:
  std::mutex mu_;
  // Members are destroyed in reverse order, so the hop goes before the options and the request it
  // refers to. Keep it declared after them.
  std::unique_ptr<Request> req_;
  std::unique_ptr<ClientOptions> opts_;
  std::unique_ptr<Hop> hop_;
  std::chrono::steady_clock::time_point deadline_;
  std::size_t pos_ = 0;
  Error failure_;
};

// Other 3xx codes, such as 304, are returned to the caller as they are.
bool IsRedirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

}  // namespace

Result<Response> Client::Do(const Request& original) const {
  GlobalInit();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // A zero or negative time-out means the default. The deadline is computed once, so all hops
  // share it, and so does the reading of a streamed body afterwards.
  const std::chrono::milliseconds timeout = opts_.Timeout.count() > 0 ? opts_.Timeout : kDefaultTimeout;
  const Clock::time_point deadline = timeout == kNoTimeout ? Clock::time_point{} : start + timeout;
  // A streamed response outlives this call, and its hop reads the request and the options.
  auto req = std::make_unique<Request>(original);
  auto opts = std::make_unique<ClientOptions>(opts_);
  std::string url = req->URL;
  std::string method = req->Method;
  Headers headers = req->Header;
  bool withBody = true;
  const Origin first = OriginOf(url);
  bool credentialsDropped = false;

  for (int hops = 0;; ++hops) {
    // Once dropped, credentials stay dropped: on a path from A to B and back to A, the third hop
    // goes without them too.
    if (!credentialsDropped && !(OriginOf(url) == first)) {
      for (const char* name : {"Authorization", "Cookie", "Proxy-Authorization"}) headers.Del(name);
      for (const std::string& name : req->CredentialHeaders) headers.Del(name);
      credentialsDropped = true;
    }
    if (opts->DebugLog) opts->DebugLog(Sprintf("--> %s %s", method, LoggedURL(url)));
    std::string pinned;
    // Runs for every hop, so a redirect target is checked just like the first URL.
    if (req->CheckAddress) {
      auto entry = CheckedResolve(*req, url);
      if (!entry) return std::unexpected(entry.error());
      pinned = std::move(*entry);
    }
    auto hop = std::make_unique<Hop>(*opts, *req, url, method, headers, withBody, req->StreamResponse, pinned);
    if (!hop->Valid()) return std::unexpected(Transport(*req, url, "cannot create a transfer", false, false));
    // Without streaming the condition stays false and the hop runs to its end; with it, the hop
    // stops as soon as the final headers are in.
    Error err = hop->RunUntil([&] { return req->StreamResponse && hop->HeadersDone(); }, deadline);
    if (err) {
      if (opts->DebugLog) opts->DebugLog(Sprintf("<-- error %s", LoggedURL(url)));
      return std::unexpected(err);
    }
    int code = hop->StatusCode();
    if (opts->DebugLog) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      opts->DebugLog(Sprintf("<-- %s %s (%d ms)", StatusLine(code), LoggedURL(url), static_cast<long long>(ms)));
    }
    std::string target = IsRedirect(code) ? hop->RedirectURL() : std::string();
    // A body stream can be read only once. A 307 or 308 asks for the same body again, so after a
    // streamed one it is returned to the caller instead of being followed.
    bool replayable = !req->BodyStream || !withBody || code == 301 || code == 302 || code == 303;
    if (!target.empty() && replayable) {
      // `hops` counts the redirects already followed: with a limit of 3 the fourth is an error,
      // and with 0 the first one is.
      if (hops >= opts->MaxRedirects) {
        return std::unexpected(
            Transport(*req, url, Sprintf("stopped after %d redirects", opts->MaxRedirects), false, false));
      }
      Origin next = OriginOf(target);
      if (next.scheme != "http" && next.scheme != "https") {
        return std::unexpected(Transport(*req, url, Sprintf("redirect to unsupported scheme %q", next.scheme), false, false));
      }
      if ((OriginOf(url).scheme == "https" || opts->HTTPSOnly) && next.scheme == "http") {
        return std::unexpected(Transport(*req, url, "redirect from https to http refused", false, false));
      }
      // These codes turn a POST into a GET without a body, so the headers that described the body
      // go too. HEAD stays HEAD, and 307 and 308 keep method and body.
      if ((code == 301 || code == 302 || code == 303) && method != "GET" && method != "HEAD") {
        method = "GET";
        withBody = false;
        headers.Del("Content-Type");
        headers.Del("Content-Length");
      }
      url = std::move(target);
      continue;
    }

    Response res;
    res.StatusCode = code;
    res.Status = StatusLine(code);
    res.URL = url;
    res.Header = std::move(hop->ResponseHeaders());
    if (req->StreamResponse) {
      // The transfer is over and left no bytes, so no live hop is needed to serve the empty body.
      if (hop->Done() && hop->Buffer().empty()) {
        res.BodyStream = StringReader(std::string());
      } else {
        // The unique pointers hand over ownership without moving the objects, so the hop's
        // references to the request and options stay valid.
        res.BodyStream = std::make_shared<LiveBody>(std::move(req), std::move(opts), std::move(hop), deadline);
      }
    } else {
      res.Body = std::move(hop->Buffer());
    }
    return res;
  }
}

}  // namespace support::http
