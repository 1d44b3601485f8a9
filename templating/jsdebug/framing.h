// The base framing of the Debug Adapter Protocol: each message is a header block of
// "Name: value" lines ended by CRLF, an empty line, then a JSON body of exactly
// `Content-Length` bytes.
//
// Reading is bounded: a header block longer than `kMaxHeaderBytes`, a `Content-Length` above
// `kMaxContentLength`, a missing or malformed length and a stream that ends inside a message
// are errors, never an unbounded read. A stream that ends between messages is `ErrEOF`.
//
//   BufferedReader in([fd](char* p, std::size_t n) { return ReadSome(fd, p, n); });
//   auto body = ReadMessage(in);          // the JSON text of the next message
//   auto head = DecodeMessage(*body);     // its seq, type and command
//   std::string wire = FrameMessage(json);
//
// Thread-safety: a `BufferedReader` is used by one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace templating::jsdebug {

inline const support::Error ErrEOF = support::New("EOF");
inline const support::Error ErrUnexpectedEOF = support::New("unexpected EOF");

inline constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
inline constexpr std::size_t kMaxContentLength = 16 * 1024 * 1024;

// A reader with its own buffer over a function that reads at most n bytes into p and returns
// how many (0 at the end of the stream) or an error.
class BufferedReader {
 public:
  using ReadFunc = std::function<support::Result<std::size_t>(char* p, std::size_t n)>;
  explicit BufferedReader(ReadFunc read, std::size_t size = 4096);

  // The next byte without consuming it (`ErrEOF` at the end of the stream).
  support::Result<char> Peek();
  // One line through its "\n" (the "\n" included), at most `limit` bytes; longer lines are an
  // error. A stream that ends inside a line is `ErrUnexpectedEOF`, one that ends before it `ErrEOF`.
  support::Result<std::string> ReadLine(std::size_t limit);
  // At most n bytes: what the buffer holds, else one read (0 at the end of the stream).
  support::Result<std::size_t> Read(char* p, std::size_t n);
  // Exactly n bytes.
  support::Error ReadFull(std::string& out, std::size_t n);
  std::size_t BufferSize() const { return buf_.size(); }

 private:
  support::Error Fill();
  ReadFunc read_;
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;
};

// The body of the next message.
support::Result<std::string> ReadMessage(BufferedReader& in);
// The wire form of a body: its header block and the body.
std::string FrameMessage(std::string_view body);

// What the server needs of a decoded message before it looks at the arguments.
struct MessageHead {
  long long seq = 0;
  std::string type;     // "request", "response", "event"
  std::string command;  // requests only
};
// Decodes a body: it must be a JSON object; `seq`, `type` and `command` are read when they
// have the right JSON types.
support::Result<MessageHead> DecodeMessage(std::string_view body);

}  // namespace templating::jsdebug
