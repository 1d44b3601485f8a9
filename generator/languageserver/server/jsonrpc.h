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
// Bodies: a body that is not JSON is answered with -32700 (id null) and serving goes on; JSON
// that is no request object (no "method" text, a bad "id") gets -32600. Objects with a result
// or an error and no method are responses of the client and are dropped (the server sends no
// requests). Requests with an id get exactly one response; notifications get none.
//
//   jsonrpc::Conn conn(stream);
//   conn.Serve([&](const jsonrpc::Request& r) { return Reply{...}; });   // until EOF or Close
//
// Thread-safety: `Serve` runs on one thread; `Notify` and `Close` may be called from any
// thread at once (writes are serialised, and nothing is written after `Close`).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/errors.h"

namespace generator::languageserver::server::jsonrpc {

inline const support::Error ErrEOF = support::New("EOF");

inline constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
inline constexpr std::size_t kMaxContentLength = std::size_t{256} << 20;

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
  // Closes the stream once; later writes are refused. The close's error.
  support::Error Close();
  bool Closed() const { return closed_.load(); }

 private:
  support::Error Send(const std::string& body);
  std::shared_ptr<Stream> stream_;
  std::mutex writeMu_;
  std::atomic<bool> closed_{false};
  support::Error closeErr_;
};

}  // namespace generator::languageserver::server::jsonrpc
