#include "support/mail/address.h"

#include <cstddef>

namespace support::mail {

namespace {

// RFC 5322 `atext`: the characters of an atom. Bytes from 0x80 on are taken as UTF-8 text
// (RFC 6532).
bool IsAtext(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '/':
    case '=': case '?': case '^': case '_': case '`': case '{': case '|': case '}': case '~':
      return true;
    default:
      return false;
  }
}
bool IsWsp(char c) { return c == ' ' || c == '\t'; }
// Printable US-ASCII or UTF-8 text: what quoted strings, comments and domain literals hold.
bool IsVchar(unsigned char c) { return (c >= 0x21 && c <= 0x7e) || c >= 0x80; }

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Result<Address> Mailbox() {
    Address out;
    if (auto e = SkipCFWS()) return std::unexpected(e);
    if (AtEnd()) return Fail("no address");
    const std::size_t start = i_;
    // An address in angle brackets, with or without a display name before it.
    std::string phrase;
    bool gap = false;
    while (!AtEnd() && s_[i_] != '<') {
      std::string word;
      if (s_[i_] == '"') {
        auto q = QuotedString();
        if (!q) return std::unexpected(q.error());
        word = *q;
      } else if (IsAtext(static_cast<unsigned char>(s_[i_]))) {
        word = Atom();
      } else if (s_[i_] == '.') {
        // An unquoted "." in a display name ("Joe Q. Public"), which receivers accept.
        ++i_;
        word = ".";
      } else {
        break;
      }
      // Words are joined by one space where white space or a comment stood between them.
      if (gap && !phrase.empty()) phrase += ' ';
      phrase += word;
      const std::size_t before = i_;
      if (auto e = SkipCFWS()) return std::unexpected(e);
      gap = i_ != before;
    }
    if (!AtEnd() && s_[i_] == '<') {
      out.Name = phrase;
      ++i_;
      auto spec = AddrSpec();
      if (!spec) return std::unexpected(spec.error());
      if (AtEnd() || s_[i_] != '>') return Fail("unclosed angle-addr");
      ++i_;
      out.Address = *spec;
    } else {
      // A bare address: read again from the start as an addr-spec.
      i_ = start;
      auto spec = AddrSpec();
      if (!spec) return std::unexpected(spec.error());
      out.Address = *spec;
    }
    if (auto e = SkipCFWS()) return std::unexpected(e);
    if (!AtEnd()) {
      if (s_[i_] == ',' || s_[i_] == ';') return Fail("expected single address");
      return Fail("expected end of address, got " + std::string(1, s_[i_]));
    }
    return out;
  }

 private:
  bool AtEnd() const { return i_ >= s_.size(); }
  static std::unexpected<Error> Fail(const std::string& what) { return std::unexpected(New("mail: " + what)); }

  // Folding white space and comments (nested, with quoted pairs).
  Error SkipCFWS() {
    for (;;) {
      while (!AtEnd() && (IsWsp(s_[i_]) || s_[i_] == '\r' || s_[i_] == '\n')) {
        if (s_[i_] == '\r' || s_[i_] == '\n') {
          // A line break only folds when white space follows it.
          std::size_t j = i_;
          if (s_[j] == '\r' && j + 1 < s_.size() && s_[j + 1] == '\n') ++j;
          if (j + 1 >= s_.size() || !IsWsp(s_[j + 1])) return New("mail: invalid line break");
          i_ = j + 1;
        } else {
          ++i_;
        }
      }
      if (AtEnd() || s_[i_] != '(') return {};
      int depth = 0;
      do {
        if (AtEnd()) return New("mail: unclosed comment");
        const char c = s_[i_];
        if (c == '\\') {
          if (i_ + 1 >= s_.size()) return New("mail: unclosed comment");
          i_ += 2;
          continue;
        }
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (!IsVchar(static_cast<unsigned char>(c)) && !IsWsp(c)) return New("mail: invalid character in comment");
        ++i_;
      } while (depth > 0);
    }
  }

  std::string Atom() {
    const std::size_t b = i_;
    while (!AtEnd() && IsAtext(static_cast<unsigned char>(s_[i_]))) ++i_;
    return std::string(s_.substr(b, i_ - b));
  }

  // `atom *("." atom)` with no white space inside; empty when none starts here.
  Result<std::string> DotAtom() {
    std::string out = Atom();
    if (out.empty()) return Fail("missing word in address");
    while (!AtEnd() && s_[i_] == '.') {
      ++i_;
      std::string next = Atom();
      if (next.empty()) return Fail("invalid dot-atom");
      out += '.';
      out += next;
    }
    return out;
  }

  // A quoted string, unquoted (quoted pairs unescaped).
  Result<std::string> QuotedString() {
    ++i_;  // the opening quote
    std::string out;
    while (!AtEnd() && s_[i_] != '"') {
      char c = s_[i_];
      if (c == '\\') {
        if (i_ + 1 >= s_.size()) break;
        c = s_[++i_];
        if (!IsVchar(static_cast<unsigned char>(c)) && !IsWsp(c)) return Fail("invalid quoted pair");
      } else if (!IsVchar(static_cast<unsigned char>(c)) && !IsWsp(c)) {
        return Fail("invalid character in quoted string");
      }
      out += c;
      ++i_;
    }
    if (AtEnd()) return Fail("unclosed quoted string");
    ++i_;
    return out;
  }

  Result<std::string> AddrSpec() {
    if (auto e = SkipCFWS()) return std::unexpected(e);
    std::string local;
    if (!AtEnd() && s_[i_] == '"') {
      const std::size_t b = i_;
      auto q = QuotedString();
      if (!q) return std::unexpected(q.error());
      local = std::string(s_.substr(b, i_ - b));
    } else {
      auto d = DotAtom();
      if (!d) return std::unexpected(d.error());
      local = *d;
    }
    if (auto e = SkipCFWS()) return std::unexpected(e);
    if (AtEnd() || s_[i_] != '@') return Fail("missing @ in addr-spec");
    ++i_;
    if (auto e = SkipCFWS()) return std::unexpected(e);
    std::string domain;
    if (!AtEnd() && s_[i_] == '[') {
      const std::size_t b = i_++;
      while (!AtEnd() && s_[i_] != ']') {
        const char c = s_[i_];
        if (c == '[' || c == '\\' || (!IsVchar(static_cast<unsigned char>(c)) && !IsWsp(c)))
          return Fail("invalid domain literal");
        ++i_;
      }
      if (AtEnd()) return Fail("unclosed domain literal");
      ++i_;
      domain = std::string(s_.substr(b, i_ - b));
    } else {
      auto d = DotAtom();
      if (!d) return Fail("invalid domain");
      domain = *d;
    }
    if (auto e = SkipCFWS()) return std::unexpected(e);
    return local + "@" + domain;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

Result<Address> ParseAddress(std::string_view text) { return Parser(text).Mailbox(); }

}  // namespace support::mail
