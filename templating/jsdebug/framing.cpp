/*
 * Turns a byte source into framed messages and back. ReadMessage takes the header through ReadLine
 * and the body through ReadFull, and both refill the buffer with Fill. Bytes read beyond one
 * message stay between begin_ and end_, so the next message must come from the same
 * BufferedReader. DecodeMessage works on a finished body and does no reading.
 */
#include "templating/jsdebug/framing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <utility>

namespace templating::jsdebug {

BufferedReader::BufferedReader(ReadFunc read, std::size_t size) : read_(std::move(read)), buf_(std::max<std::size_t>(size, 16)) {}

// Moves unread bytes to the front, then calls read_ once for the space behind them. A full buffer
// is success with nothing read, so the callers here first use up what is buffered.
support::Error BufferedReader::Fill() {
  if (begin_ > 0) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buf_.size()) return {};
  auto n = read_(buf_.data() + end_, buf_.size() - end_);
  if (!n) return n.error();
  if (*n == 0) return ErrEOF;
  // Keeps end_ inside the buffer even if read_ reports more bytes than it was offered room for.
  end_ += std::min(*n, buf_.size() - end_);
  return {};
}

support::Result<char> BufferedReader::Peek() {
  if (begin_ == end_) {
    if (auto err = Fill()) return std::unexpected(err);
  }
  return buf_[begin_];
}

support::Result<std::string> BufferedReader::ReadLine(std::size_t limit) {
  std::string line;
  for (;;) {
    const char* start = buf_.data() + begin_;
    const void* nl = std::memchr(start, '\n', end_ - begin_);
    std::size_t take = nl ? static_cast<const char*>(nl) - start + 1 : end_ - begin_;
    // Checked before appending and also for a piece without a newline, so an endless line stops at
    // the limit. The "\n" counts: a limit of 10 allows nine characters before it.
    if (line.size() + take > limit) return std::unexpected(support::Errorf("header line longer than %d bytes", static_cast<long long>(limit)));
    line.append(start, take);
    begin_ += take;
    if (nl) return line;
    if (auto err = Fill()) {
      if (support::Is(err, ErrEOF) && !line.empty()) return std::unexpected(ErrUnexpectedEOF);
      return std::unexpected(err);
    }
  }
}

support::Result<std::size_t> BufferedReader::Read(char* p, std::size_t n) {
  if (n == 0) return std::size_t{0};
  if (begin_ == end_) {
    if (auto err = Fill()) {
      if (support::Is(err, ErrEOF)) return std::size_t{0};
      return std::unexpected(err);
    }
  }
  std::size_t take = std::min(n, end_ - begin_);
  std::memcpy(p, buf_.data() + begin_, take);
  begin_ += take;
  return take;
}

support::Error BufferedReader::ReadFull(std::string& out, std::size_t n) {
  // n is reserved at once, so the caller has to bound it first, as ReadMessage does. After an
  // error, out holds the part that arrived.
  out.clear();
  out.reserve(n);
  while (out.size() < n) {
    if (begin_ == end_) {
      if (auto err = Fill()) return support::Is(err, ErrEOF) ? ErrUnexpectedEOF : err;
    }
    std::size_t take = std::min(n - out.size(), end_ - begin_);
    out.append(buf_.data() + begin_, take);
    begin_ += take;
  }
  return {};
}

namespace {

// Line ends are stripped at the back only, so a bare "\r\n" becomes empty and ends the header
// block.
std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

support::Result<std::string> ReadMessage(BufferedReader& in) {
  std::size_t header_bytes = 0;
  long long length = -1;
  bool first = true;
  for (;;) {
    if (header_bytes >= kMaxHeaderBytes) {
      return std::unexpected(support::Errorf("header block longer than %d bytes", static_cast<long long>(kMaxHeaderBytes)));
    }
    // Each line gets what is left of the budget: after 8000 header bytes the next may have 192.
    auto line = in.ReadLine(kMaxHeaderBytes - header_bytes);
    if (!line) {
      // End of stream before the first line is a normal end; after it, the message is cut off.
      if (!first && support::Is(line.error(), ErrEOF)) return std::unexpected(ErrUnexpectedEOF);
      return std::unexpected(line.error());
    }
    first = false;
    header_bytes += line->size();
    std::string_view text = TrimSpace(*line);
    if (text.empty()) break;
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::unexpected(support::Errorf("malformed header line %q", text));
    if (!EqualFold(TrimSpace(text.substr(0, colon)), "Content-Length")) continue;
    std::string_view value = TrimSpace(text.substr(colon + 1));
    long long n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole value must be a number, so "12x" fails although from_chars reads 12 from it.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 0) {
      return std::unexpected(support::Errorf("malformed Content-Length %q", value));
    }
    if (static_cast<unsigned long long>(n) > kMaxContentLength) {
      return std::unexpected(support::Errorf("Content-Length %d exceeds the limit of %d bytes", n,
                                             static_cast<long long>(kMaxContentLength)));
    }
    // A repeated header replaces the earlier length. Zero is valid and gives an empty body, which
    // is why -1 marks a missing one.
    length = n;
  }
  if (length < 0) return std::unexpected(support::New("missing Content-Length header"));
  std::string body;
  if (auto err = in.ReadFull(body, static_cast<std::size_t>(length))) return std::unexpected(err);
  return body;
}

std::string FrameMessage(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

support::Result<MessageHead> DecodeMessage(std::string_view body) {
  // With exceptions off, bad input comes back as a discarded value.
  nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded()) return std::unexpected(support::New("message is not valid JSON"));
  if (!j.is_object()) return std::unexpected(support::New("message is not a JSON object"));
  MessageHead head;
  if (auto it = j.find("seq"); it != j.end() && it->is_number_integer()) head.seq = it->get<long long>();
  if (auto it = j.find("type"); it != j.end() && it->is_string()) head.type = it->get<std::string>();
  if (auto it = j.find("command"); it != j.end() && it->is_string()) head.command = it->get<std::string>();
  return head;
}

}  // namespace templating::jsdebug
