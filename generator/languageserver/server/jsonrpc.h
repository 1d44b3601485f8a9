// JSON-RPC 2.0 over the LSP base-protocol framing: the byte stream, the framing and the
// connection that reads requests, dispatches them and writes responses and notifications.
//
// Framing: a header block of CRLF-terminated lines, one of them "Content-Length: n", an empty
// line, then n bytes of JSON. Other header fields are ignored. The header block is bounded
// (`kMaxHeaderBytes`) and so is the body (`kMaxContentLength`): a missing, malformed or
// oversized length, a bare LF, or a stream that ends inside a message is a framing error, which
// ends the connection (it cannot be resynchronised); a stream that ends between messages is
// `ErrEOF`.
//
// Bodies: a body that is not JSON is answered with -32700 (id null) and serving goes on, as is
// one nested deeper than `kMaxMessageDepth` with -32600; JSON that is no request object (no
// "method" text, a bad "id") gets -32600. Requests with an id get exactly one response;
// notifications get none.
//
// Calls: the server sends requests of its own (`Call`) with integer ids counted by the
// connection. Objects with a result or an error and no method are the client's answers: the
// read loop matches them to the waiting call by id and never dispatches them; an answer that no
// call waits for is reported to the error hook and dropped. A call made on the serving thread
// (from a handler) reads the stream itself while it waits: answers are matched, and requests
// and notifications that arrive meanwhile are kept, in order, and dispatched after the handler
// returns. The end of the input, a framing error or `Close` wakes every waiting call.
//
//   jsonrpc::Conn conn(stream);
//   conn.Serve([&](const jsonrpc::Request& r) { return Reply{...}; });   // until EOF or Close
//   auto answer = conn.Call(ctx, "workspace/configuration", R"({"items":[]})");  // from a handler
//
// Thread-safety: `Serve` runs on one thread; `Notify`, `Call` and `Close` may be called from any
// thread at once (writes are serialised, and nothing is written after `Close`).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/context.h"
#include "support/errors.h"

namespace generator::languageserver::server::jsonrpc {

inline const support::Error ErrEOF = support::New("EOF");

inline constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
inline constexpr std::size_t kMaxContentLength = std::size_t{256} << 20;
// The deepest nesting of arrays and objects a message may have, the bound documents have: a
// deeper one is answered -32600 (id null) unread, and serving goes on.
inline constexpr int kMaxMessageDepth = 1000;
// Messages kept for later dispatch while a handler waits for an answer; past it the call fails
// (the kept messages are still dispatched).
inline constexpr std::size_t kMaxKeptWhileCalling = 4096;

// JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;

// A byte stream in both directions.
class Stream {
 public:
  virtual ~Stream() = default;
  // At most n bytes into p; 0 at the end of the stream.
  virtual support::Result<std::size_t> Read(char* p, std::size_t n) = 0;
  // All of the bytes.
  virtual support::Error Write(std::string_view bytes) = 0;
  virtual support::Error Close() = 0;
};

// A stream over two file descriptors (read from `in`, write to `out`), closing both when
// `ownsFds`. Interrupted calls are retried; a short write continues.
std::shared_ptr<Stream> FdStream(int in, int out, bool ownsFds);

// Reads framed bodies from a stream with a buffer of its own.
class FrameReader {
 public:
  explicit FrameReader(Stream& stream) : stream_(stream) {}
  // The body of the next message.
  support::Result<std::string> Next();

 private:
  support::Error Fill();
  support::Result<std::string> ReadLine();
  Stream& stream_;
  std::string buf_;
  std::size_t pos_ = 0;
};

// The wire form of a body.
std::string Frame(std::string_view body);

// A request or notification as the dispatcher sees it.
struct Request {
  std::string Method;
  std::optional<std::string> Params;  // the raw JSON of "params", absent when the message has none
  bool IsNotification = true;
};

// What the dispatcher answers: a JSON result text ("null" by default) or an error.
struct Reply {
  std::string ResultJSON = "null";
  bool IsError = false;
  int Code = 0;
  std::string Message;
};

// The client's answer to a call: the result's JSON text, or the error object.
struct CallAnswer {
  std::string ResultJSON = "null";
  bool IsError = false;
  int Code = 0;
  std::string Message;
  std::string ErrorJSON;  // the whole error object, for an error answer
};

class Conn {
 public:
  explicit Conn(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {}
  ~Conn();

  using Dispatcher = std::function<Reply(const Request&)>;
  // Reads and dispatches messages one at a time until the end of the input, a framing error or
  // `Close`; the error that ended it (none for the end of input or a close).
  support::Error Serve(const Dispatcher& dispatch);
  // Sends a notification whose params are the given JSON text.
  support::Error Notify(std::string_view method, std::string_view paramsJSON);
  // Sends a request whose params are the given JSON text (none when empty) and waits for the
  // client's answer, until `ctx` is done or the connection ends (then the error says which).
  // On the serving thread the wait ends at a message boundary: a context cancelled by another
  // thread is seen when the next message arrives.
  support::Result<CallAnswer> Call(const support::Context& ctx, std::string_view method, std::string_view paramsJSON);
  // Receives the failures the connection drops: answers with an unknown id. Set before `Serve`.
  void SetErrorHook(std::function<void(const support::Error&)> hook) { errorHook_ = std::move(hook); }
  // Sees the method of every request or notification kept while a handler waits in `Call`
  // (before the wait goes on). Set before `Serve`.
  void SetKeptHook(std::function<void(std::string_view method)> hook) { keptHook_ = std::move(hook); }
  // Closes the stream once; later writes are refused. The close's error.
  support::Error Close();
  bool Closed() const { return closed_.load(); }

 private:
  struct Waiting {
    bool Done = false;
    support::Error Err;
    CallAnswer Answer;
  };
  // The calls waiting for answers; shared with the wake-ups registered on their contexts.
  struct Calls {
    std::mutex Mu;
    std::condition_variable Cv;
    std::map<std::int64_t, std::shared_ptr<Waiting>> Pending;
    bool Ended = false;
  };
  struct Message;  // a parsed body (jsonrpc.cpp)
  struct MessageDeleter {
    void operator()(Message* m) const;
  };
  using MessagePtr = std::unique_ptr<Message, MessageDeleter>;
  support::Error Send(const std::string& body);
  // The next message to dispatch, read from the stream (answers are matched on the way, bodies
  // that are not JSON answered); none at the end of the stream, which is then recorded, or
  // after an answer when `stopAtAnswer`.
  MessagePtr ReadMessage(bool stopAtAnswer);
  void Answered(const Message& message);
  void EndCalls(const support::Error& why);
  void Dispatch(const Message& message, const Dispatcher& dispatch);

  std::shared_ptr<Stream> stream_;
  std::mutex writeMu_;
  std::atomic<bool> closed_{false};
  support::Error closeErr_;
  std::atomic<std::int64_t> nextID_{0};
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
  std::function<void(const support::Error&)> errorHook_;
  std::function<void(std::string_view)> keptHook_;
  // Owned by the serving thread.
  std::atomic<std::thread::id> serveThread_{};
  std::unique_ptr<FrameReader> reader_;
  std::deque<MessagePtr> kept_;
  bool ended_ = false;
  support::Error endErr_;
};

}  // namespace generator::languageserver::server::jsonrpc
