/*
 * Speaks JSON-RPC over a byte stream, with messages framed by a Content-Length header. Serve reads
 * messages one after another on its own thread and hands requests to the dispatcher, whose answers
 * go out through Send. Call sends a request to the other side and waits: other threads sleep until
 * the reader delivers the answer, while the serving thread has to read on itself and keeps what
 * else arrives for later. writeMu_ guards writing and closing, and the mutex in calls_ guards the
 * waiting calls; the two are not held together.
 */
#include "generator/languageserver/server/jsonrpc.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "support/json/depth.h"
#include "support/yaml/yaml.h"

namespace generator::languageserver::server::jsonrpc {

static_assert(kMaxMessageDepth == support::yaml::kMaxDepth, "messages and documents nest alike");

namespace {

using json = nlohmann::json;

// A stream over two file descriptors. Only an owning stream closes them; otherwise Close does
// nothing and the caller remains responsible.
class FdStreamImpl final : public Stream {
 public:
  FdStreamImpl(int in, int out, bool owns) : in_(in), out_(out), owns_(owns) {}
  ~FdStreamImpl() override { (void)Close(); }

  // Returns what one read delivers, which may be less than n; 0 means the end of the input. A read
  // interrupted by a signal is repeated.
  support::Result<std::size_t> Read(char* p, std::size_t n) override {
    for (;;) {
      ssize_t got = ::read(in_, p, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      return std::unexpected(support::Errorf("read: %s", std::string(std::strerror(errno))));
    }
  }
  support::Error Write(std::string_view bytes) override {
    // write may take only part of the bytes, so the rest is offered again until nothing is left.
    while (!bytes.empty()) {
      ssize_t put = ::write(out_, bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        return support::Errorf("write: %s", std::string(std::strerror(errno)));
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
  }
  support::Error Close() override {
    if (!owns_ || closed_) return {};
    // Set before closing, so the destructor's call after an explicit Close cannot close a
    // descriptor number that has since been given to something else.
    closed_ = true;
    support::Error a, b;
    if (::close(in_) != 0) a = support::Errorf("close input: %s", std::string(std::strerror(errno)));
    // The output is closed even if closing the input failed, and both errors are reported. A
    // single descriptor used for both directions is closed once.
    if (out_ != in_ && ::close(out_) != 0) b = support::Errorf("close output: %s", std::string(std::strerror(errno)));
    return support::Join({a, b});
  }

 private:
  int in_, out_;
  bool owns_;
  bool closed_ = false;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Header names are compared without regard to case, so "content-length" is accepted too.
bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}


std::string ErrorBody(const json& id, int code, std::string_view message) {
  json out = {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
  // Bytes that are not valid UTF-8 are replaced; the default would throw from dump.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::shared_ptr<Stream> FdStream(int in, int out, bool ownsFds) { return std::make_shared<FdStreamImpl>(in, out, ownsFds); }

// The length counts bytes of the body, not characters. The body "{}" becomes "Content-Length: 2",
// two CRLF pairs and the body.
std::string Frame(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

// Removes the bytes already consumed, then appends up to 64 KiB from the stream. This moves the
// remaining data and sets pos_ to 0, so callers may keep distances from pos_ across a call but no
// absolute offsets.
support::Error FrameReader::Fill() {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t old = buf_.size();
  buf_.resize(old + 65536);
  auto n = stream_.Read(buf_.data() + old, 65536);
  if (!n) {
    // Takes back the enlargement, so that a failed read leaves no filler bytes behind the real
    // data.
    buf_.resize(old);
    return n.error();
  }
  buf_.resize(old + *n);
  if (*n == 0) return ErrEOF;
  return {};
}

support::Result<std::string> FrameReader::ReadLine() {
  // Counts the bytes after pos_ already known to hold no newline, so each round searches only what
  // Fill added.
  std::size_t scanned = 0;
  for (;;) {
    const std::size_t nl = buf_.find('\n', pos_ + scanned);
    if (nl != std::string::npos) {
      if (nl - pos_ + 1 > kMaxHeaderBytes) break;
      std::string line = buf_.substr(pos_, nl - pos_ + 1);
      pos_ = nl + 1;
      return line;
    }
    scanned = buf_.size() - pos_;
    if (scanned > kMaxHeaderBytes) break;
    if (auto err = Fill()) {
      // An end in the middle of a line is an error. An end with nothing buffered is passed on as
      // ErrEOF, and Next decides whether it was a clean one.
      if (support::Is(err, ErrEOF) && buf_.size() > pos_) return std::unexpected(support::New("unexpected EOF in header"));
      return std::unexpected(err);
    }
  }
  return std::unexpected(support::Errorf("header line longer than %d bytes", static_cast<long long>(kMaxHeaderBytes)));
}

// Reads one header block and its body. The end of input is clean, reported as ErrEOF, only before
// the first header line; anywhere later it is an unexpected end. The limit applies to each line
// and to the block as a whole, so many short lines cannot go past it.
support::Result<std::string> FrameReader::Next() {
  std::size_t headerBytes = 0;
  long long length = -1;
  bool first = true;
  for (;;) {
    auto line = ReadLine();
    if (!line) {
      if (!first && support::Is(line.error(), ErrEOF)) return std::unexpected(support::New("unexpected EOF in header"));
      return std::unexpected(line.error());
    }
    first = false;
    headerBytes += line->size();
    if (headerBytes > kMaxHeaderBytes) {
      return std::unexpected(support::Errorf("header block longer than %d bytes", static_cast<long long>(kMaxHeaderBytes)));
    }
    // The line includes its newline, so the carriage return is the second byte from the end.
    if (line->size() < 2 || (*line)[line->size() - 2] != '\r') {
      return std::unexpected(support::New("header line does not end in CRLF"));
    }
    std::string_view text(line->data(), line->size() - 2);
    if (text.empty()) break;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::unexpected(support::Errorf("malformed header line %q", std::string(text)));
    // Other headers, such as Content-Type, are allowed and passed over, though each still needs a
    // colon.
    if (!EqualFold(Trim(text.substr(0, colon)), "Content-Length")) continue;
    if (length >= 0) return std::unexpected(support::New("more than one Content-Length header"));
    std::string_view value = Trim(text.substr(colon + 1));
    unsigned long long n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // A number too big for the type, like 99999999999999999999, consists of digits only, so it is
    // reported as over the limit and not as malformed. "12x" and "-5" fail the check after this
    // one.
    if (ec == std::errc::result_out_of_range && end == value.data() + value.size()) {
      return std::unexpected(support::Errorf("Content-Length exceeds the limit of %d bytes",
                                             static_cast<long long>(kMaxContentLength)));
    }
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
      return std::unexpected(support::Errorf("malformed Content-Length %q", std::string(value)));
    }
    // Checked before any of the body is read, so an announced size cannot make the buffer grow
    // beyond the limit. It also comes before the conversion to a signed type.
    if (n > kMaxContentLength) {
      return std::unexpected(support::Errorf("Content-Length exceeds the limit of %d bytes",
                                             static_cast<long long>(kMaxContentLength)));
    }
    length = static_cast<long long>(n);
  }
  if (length < 0) return std::unexpected(support::New("missing Content-Length header"));
  const auto need = static_cast<std::size_t>(length);
  // The difference is worked out anew each round because Fill may move pos_. A length of 0 skips
  // the loop and gives an empty body.
  while (buf_.size() - pos_ < need) {
    if (auto err = Fill()) {
      if (support::Is(err, ErrEOF)) return std::unexpected(support::New("unexpected EOF in body"));
      return std::unexpected(err);
    }
  }
  std::string body = buf_.substr(pos_, need);
  pos_ += need;
  return body;
}

struct Conn::Message {
  json Body;
};

// Defined here because delete needs the complete Message type.
void Conn::MessageDeleter::operator()(Message* m) const { delete m; }

Conn::~Conn() { (void)Close(); }

support::Error Conn::Send(const std::string& body) {
  // The lock covers the whole frame, so messages from different threads do not mix on the stream.
  // closed_ is tested under the same lock that Close takes, so no write starts after the stream
  // was closed.
  std::lock_guard lock(writeMu_);
  if (closed_) return support::New("connection closed");
  return stream_->Write(Frame(body));
}

// The method name is quoted by the library, but paramsJSON goes in as it is and has to be one
// complete JSON value.
support::Error Conn::Notify(std::string_view method, std::string_view paramsJSON) {
  std::string body = R"({"jsonrpc":"2.0","method":)";
  body += json(std::string(method)).dump();
  body += R"(,"params":)";
  body += paramsJSON;
  body += "}";
  return Send(body);
}

support::Error Conn::Close() {
  support::Error err;
  {
    std::lock_guard lock(writeMu_);
    // The first caller closes the stream; later ones get the stored result.
    if (closed_.exchange(true)) return closeErr_;
    closeErr_ = stream_->Close();
    err = closeErr_;
  }
  // Runs after writeMu_ is released, and wakes callers who would otherwise wait for an answer that
  // cannot come.
  EndCalls(support::New("connection closed"));
  return err;
}

void Conn::EndCalls(const support::Error& why) {
  {
    std::lock_guard lock(calls_->Mu);
    // Set under the same lock that Call registers with, so no call can be added after this sweep
    // and wait forever.
    calls_->Ended = true;
    for (auto& [id, w] : calls_->Pending) {
      w->Done = true;
      w->Err = why;
    }
    calls_->Pending.clear();
  }
  calls_->Cv.notify_all();
}

// Matches an answer to its call by id. Only integer ids can match, as Call sends no others. The
// entry leaves Pending under the lock, so a second answer with the same id is treated as unknown.
void Conn::Answered(const Message& message) {
  const json& m = message.Body;
  auto id = m.find("id");
  std::shared_ptr<Waiting> w;
  if (id != m.end() && (id->is_number_integer() || id->is_number_unsigned())) {
    std::lock_guard lock(calls_->Mu);
    if (auto it = calls_->Pending.find(id->get<std::int64_t>()); it != calls_->Pending.end()) {
      w = std::move(it->second);
      calls_->Pending.erase(it);
      w->Done = true;
      if (auto e = m.find("error"); e != m.end()) {
        w->Answer.IsError = true;
        w->Answer.ErrorJSON = e->dump(-1, ' ', false, json::error_handler_t::replace);
        if (e->is_object()) {
          if (auto c = e->find("code"); c != e->end() && c->is_number_integer()) w->Answer.Code = c->get<int>();
          if (auto t = e->find("message"); t != e->end() && t->is_string()) w->Answer.Message = t->get<std::string>();
        }
      } else {
        // ReadMessage passes on only messages with a result or an error, so without an error the
        // result exists and at() does not throw.
        w->Answer.ResultJSON = m.at("result").dump(-1, ' ', false, json::error_handler_t::replace);
      }
    }
  }
  if (w) {
    calls_->Cv.notify_all();
    return;
  }
  // Reached also by answers that come after their call was cancelled, since its entry is gone by
  // then.
  if (errorHook_) {
    const std::string shown = id == m.end() ? std::string("none") : id->dump(-1, ' ', false, json::error_handler_t::replace);
    errorHook_(support::Errorf("answer with unknown id %s dropped", shown));
  }
}

// Returns the next message for Dispatch and handles answers itself. With stopAtAnswer it also
// returns null after any answer, so that a waiting Call can check whether it was its own; without
// it, null means the end. Bad JSON and messages nested too deep are answered with an error and
// reading goes on.
Conn::MessagePtr Conn::ReadMessage(bool stopAtAnswer) {
  while (!ended_ && !closed_) {
    auto body = reader_->Next();
    if (!body) {
      ended_ = true;
      // A clean end, or one caused by our own Close, leaves endErr_ empty, and Serve then returns
      // no error.
      if (!closed_ && !support::Is(body.error(), ErrEOF)) endErr_ = body.error();
      EndCalls(support::New("connection closed"));
      return nullptr;
    }
    // Measured on the text before it is parsed, so a message that is too deep is never built as a
    // tree.
    if (support::json::NestingDepth(*body, kMaxMessageDepth) > kMaxMessageDepth) {
      (void)Send(ErrorBody(nullptr, kInvalidRequest,
                           "invalid request: the message nests deeper than " + std::to_string(kMaxMessageDepth) +
                               " levels"));
      continue;
    }
    MessagePtr msg(new Message{json::parse(*body, nullptr, false)});
    if (msg->Body.is_discarded()) {
      (void)Send(ErrorBody(nullptr, kParseError, "parse error: the message is not valid JSON"));
      continue;
    }
    const json& m = msg->Body;
    // An answer has no method but a result or an error. Everything else goes back to the caller,
    // even values that are no objects, and Dispatch rejects those.
    if (m.is_object() && !m.contains("method") && (m.contains("result") || m.contains("error"))) {
      Answered(*msg);
      if (stopAtAnswer) return nullptr;
      continue;
    }
    return msg;
  }
  return nullptr;
}

// Sends a request and blocks until its answer, the end of the connection or the end of ctx. An
// error answer is still a successful result with IsError set; only failures to get an answer are
// returned as errors.
support::Result<CallAnswer> Conn::Call(const support::Context& ctx, std::string_view method, std::string_view paramsJSON) {
  const std::int64_t id = ++nextID_;
  auto w = std::make_shared<Waiting>();
  {
    std::lock_guard lock(calls_->Mu);
    if (calls_->Ended || closed_) return std::unexpected(support::New("connection closed"));
    // Registered before sending, because the answer may be read by another thread before Send has
    // returned.
    calls_->Pending.emplace(id, w);
  }
  auto forget = [&] {
    std::lock_guard lock(calls_->Mu);
    calls_->Pending.erase(id);
  };
  std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":)" + json(std::string(method)).dump();
  if (!paramsJSON.empty()) {
    body += R"(,"params":)";
    body += paramsJSON;
  }
  body += "}";
  if (auto err = Send(body)) {
    forget();
    return std::unexpected(err);
  }
  // Needs no lock: whoever set Done had already taken the entry out of Pending or clears it in the
  // same step, so nobody writes to it any more.
  auto finish = [&]() -> support::Result<CallAnswer> {
    if (w->Err) return std::unexpected(w->Err);
    return std::move(w->Answer);
  };
  // Sleeping here would block forever, as no other thread reads the stream that brings the answer.
  if (std::this_thread::get_id() == serveThread_.load() && reader_) {
    // The reader is this thread, busy in a handler: read on until the answer comes.
    for (;;) {
      {
        std::lock_guard lock(calls_->Mu);
        if (w->Done) break;
      }
      if (ctx.Done()) {
        forget();
        return std::unexpected(ctx.Err());
      }
      // Limits the memory used when the other side keeps sending requests but no answer.
      if (kept_.size() >= kMaxKeptWhileCalling) {
        forget();
        return std::unexpected(support::Errorf("more than %d messages arrived while waiting for the answer to %s",
                                               static_cast<long long>(kMaxKeptWhileCalling), std::string(method)));
      }
      MessagePtr next = ReadMessage(true);
      if (!next) continue;  // an answer (maybe this one's), or the end, which woke every call
      std::string_view kept;
      if (next->Body.is_object()) {
        if (auto m = next->Body.find("method"); m != next->Body.end() && m->is_string()) kept = m->get_ref<const std::string&>();
      }
      std::string keptMethod(kept);
      // Kept in order of arrival and dispatched by Serve once the current handler is done, so
      // handlers are not nested inside each other by this wait.
      kept_.push_back(std::move(next));
      if (keptHook_) keptHook_(keptMethod);
    }
    return finish();
  }
  // The callback holds its own share of the calls, so it may still run after the connection is
  // gone.
  std::shared_ptr<Calls> calls = calls_;
  // The callback takes and releases the mutex before notifying. Without that, ctx could end
  // between a waiter's check and its sleep, and the wake-up would be lost.
  support::Registration wake = support::AfterFunc(ctx, [calls] {
    { std::lock_guard lock(calls->Mu); }
    calls->Cv.notify_all();
  });
  std::unique_lock lock(calls_->Mu);
  calls_->Cv.wait(lock, [&] { return w->Done || ctx.Done(); });
  // An answer that arrived together with the end of ctx still counts. Otherwise the entry is
  // removed, and a late answer is dropped as unknown.
  const bool done = w->Done;
  if (!done) calls_->Pending.erase(id);
  // Released before Stop, because the callback takes the same mutex.
  lock.unlock();
  wake.Stop();
  if (!done) return std::unexpected(ctx.Err());
  return finish();
}

// Checks one message, runs the handler and sends the reply. The id goes back exactly as it came,
// so 7 stays a number and "7" a string. Ids of other types, such as 1.5 or an object, are refused
// with a null id.
void Conn::Dispatch(const Message& message, const Dispatcher& dispatch) {
  const json& msg = message.Body;
  json id = nullptr;
  bool hasID = false;
  if (msg.is_object()) {
    if (auto it = msg.find("id"); it != msg.end()) {
      if (it->is_string() || it->is_number_integer() || it->is_number_unsigned() || it->is_null()) {
        id = *it;
        // A null id is treated like a missing one: the handler runs, but no reply is sent.
        hasID = !it->is_null();
      } else {
        (void)Send(ErrorBody(nullptr, kInvalidRequest, "invalid request: the id must be a number or a string"));
        return;
      }
    }
  }
  auto method = msg.is_object() ? msg.find("method") : msg.end();
  if (!msg.is_object() || method == msg.end() || !method->is_string()) {
    (void)Send(ErrorBody(id, kInvalidRequest, "invalid request: not a JSON-RPC request object"));
    return;
  }
  Request req{.Method = method->get<std::string>(), .Params = std::nullopt, .IsNotification = !hasID};
  // Params that are null count as absent, so handlers see a single form of "no parameters".
  if (auto p = msg.find("params"); p != msg.end() && !p->is_null()) {
    req.Params = p->dump(-1, ' ', false, json::error_handler_t::replace);
  }
  Reply reply = dispatch(req);
  if (req.IsNotification || closed_) return;
  if (reply.IsError) {
    (void)Send(ErrorBody(id, reply.Code, reply.Message));
  } else {
    std::string out = R"({"jsonrpc":"2.0","id":)";
    out += id.dump();
    out += R"(,"result":)";
    // The handler's result is inserted without a check, so it has to be one complete JSON value.
    out += reply.ResultJSON;
    out += "}";
    (void)Send(out);
  }
}

support::Error Conn::Serve(const Dispatcher& dispatch) {
  reader_ = std::make_unique<FrameReader>(*stream_);
  // Tells Call which thread is the reader. It is cleared at the end, after which calls from this
  // thread no longer try to read.
  serveThread_ = std::this_thread::get_id();
  while (!closed_) {
    MessagePtr msg;
    // Kept messages arrived before anything still on the stream, so they go first. They are also
    // served after the input has ended, as long as the connection is not closed.
    if (!kept_.empty()) {
      msg = std::move(kept_.front());
      kept_.pop_front();
    } else {
      msg = ReadMessage(false);
      if (!msg) break;
    }
    Dispatch(*msg, dispatch);
  }
  serveThread_ = std::thread::id{};
  return endErr_;
}

}  // namespace generator::languageserver::server::jsonrpc
