/*
 * Scans an expression from left to right: the main loop picks a token kind from the current byte
 * and hands strings, numbers, words and legacy patterns to scanners that append to the same list.
 * Loop and scanners share pos_, line_ and column_: a scanner records its token first, then leaves
 * pos_ on the last byte it consumed, and the loop takes the final step. Two more pieces of state
 * link the tokens: illegalWhitespace_ carries a ban on whitespace into the next turn, and stack_
 * holds the brackets still open. The reports read the input and the recorded positions without
 * changing them.
 */
#include "jsonpath/token/token.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "support/format.h"

namespace jsonpath::token {
namespace {

// Indexed by the numeric value of Token, so the order must match the enum exactly. A new kind
// needs its entry at the same position, or the texts after it shift.
constexpr const char* kTokenText[] = {
    "ILLEGAL", "STRING", "INTEGER", "FLOAT", "STRING_LITERAL", "TRUE", "FALSE", "NULL", "$", "@", "*",
    "",  // PROPERTY_NAME has no text of its own: nothing prints it
    "..", ".", ":", "?", "(", ")", "[", "]", ",", "~", "&&", "||", "!", "==", "!=", ">", ">=", "<", "<=", "=~",
    "FUNCTION",
};

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Bytes from 0x80 up count as part of a word, which keeps UTF-8 names whole without decoding them.
bool IsWordByte(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c >= 0x80; }

// Whether `text` reads as a finite double; underflow to zero is a valid reading.
bool ConvertsToDouble(const std::string& text) {
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE must be
  // wiped first. With that, 1e400 is refused as infinite while 1e-400 is accepted.
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  return !(errno == ERANGE && std::isinf(v));
}

bool IsFunctionName(std::string_view w) {
  return w == "length" || w == "count" || w == "match" || w == "search" || w == "value";
}

}  // namespace

std::string String(Token t) {
  const int v = static_cast<int>(t);
  if (v < 0 || v >= static_cast<int>(std::size(kTokenText))) return "token(" + std::to_string(v) + ")";
  return kTokenText[v];
}

// Judges by token kinds alone, so the tokenizer's choice of kind decides: "$.length" ends in a
// STRING and is simple, but in "$.length[0]" the same word is a FUNCTION and the path is not. An
// empty list is not simple.
bool Tokens::IsSimple() const {
  if (empty() || front().Token != Token::ROOT) return false;
  for (const TokenInfo& t : *this) {
    switch (t.Token) {
      case Token::ROOT:
      case Token::STRING:
      case Token::INTEGER:
      case Token::STRING_LITERAL:
      case Token::CHILD:
      case Token::BRACKET_LEFT:
      case Token::BRACKET_RIGHT:
        break;
      default:
        return false;
    }
  }
  return true;
}

Tokenizer::Tokenizer(std::string input, std::span<const config::Option> options)
    : input_(std::move(input)), config_(config::Build(options)) {}

// Stamps the token with the current line_ and column_, so callers must add it before they advance
// the column, or the caret would point past the token's start.
void Tokenizer::addToken(Token kind, int len, std::string literal) {
  tokens_.push_back(TokenInfo{kind, line_, column_, std::move(literal), len});
}

// Gives a zero byte at the end of the input, which matches none of the two-byte operators, so a
// final "=" or "&" takes the single-byte branch.
char Tokenizer::peek() const { return pos_ + 1 < input_.size() ? input_[pos_ + 1] : '\0'; }

void Tokenizer::skipWhitespace() {
  // The last byte is never skipped, so trailing whitespace reaches the dispatch and is refused.
  // The legacy dialect tolerates it.
  const std::size_t stop = config_.LegacyDialect() ? input_.size() : input_.size() - 1;
  // The subtraction above cannot wrap, because Tokenize calls this while pos_ is still inside the
  // input.
  while (pos_ < stop) {
    const char c = input_[pos_];
    if (c == '\n') {
      ++line_;
      column_ = 0;
      ++pos_;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++pos_;
      ++column_;
    } else {
      break;
    }
  }
}

const Tokens& Tokenizer::Tokenize() {
  const bool legacy = config_.LegacyDialect();
  while (pos_ < input_.size()) {
    // Whitespace that is not skipped falls to the default branch below and becomes an ILLEGAL
    // token. In "$. a" the tokens are ROOT, CHILD, ILLEGAL for the space, then STRING; the space's
    // own turn lifts the ban again.
    if (legacy || (!illegalWhitespace_ && !tokens_.empty())) skipWhitespace();
    if (pos_ >= input_.size()) break;
    const unsigned char c = static_cast<unsigned char>(input_[pos_]);
    const char next = peek();
    bool flag = false;  // the new value of illegalWhitespace_
    switch (c) {
      case '$': addToken(Token::ROOT, 1); break;
      case '@': addToken(Token::CURRENT, 1); break;
      case '*': addToken(Token::WILDCARD, 1); break;
      case '~':
        if (config_.PropertyNameEnabled()) {
          addToken(Token::PROPERTY_NAME, 1);
        } else {
          addToken(Token::ILLEGAL, 1, "invalid property name token without config.PropertyNameExtension set to true");
        }
        break;
      case '.':
        if (next == '.') {
          addToken(Token::RECURSIVE, 2);
          ++pos_;
          ++column_;
        } else {
          addToken(Token::CHILD, 1);
        }
        flag = true;
        break;
      case ',': addToken(Token::COMMA, 1); break;
      case ':': addToken(Token::ARRAY_SLICE, 1); break;
      case '?': addToken(Token::FILTER, 1); break;
      case '(':
        addToken(Token::PAREN_LEFT, 1);
        stack_.push_back(Token::PAREN_LEFT);
        break;
      case ')':
        // The PAREN_RIGHT token is added either way, so an unmatched ")" leaves two tokens at the
        // same column, whereas an unmatched "]" leaves just the ILLEGAL one.
        addToken(Token::PAREN_RIGHT, 1);
        if (!stack_.empty() && stack_.back() == Token::PAREN_LEFT) {
          stack_.pop_back();
        } else {
          addToken(Token::ILLEGAL, 1, "unmatched closing parenthesis");
        }
        break;
      case '[':
        addToken(Token::BRACKET_LEFT, 1);
        stack_.push_back(Token::BRACKET_LEFT);
        break;
      case ']':
        if (!stack_.empty() && stack_.back() == Token::BRACKET_LEFT) {
          addToken(Token::BRACKET_RIGHT, 1);
          stack_.pop_back();
        } else {
          addToken(Token::ILLEGAL, 1, "unmatched closing bracket");
        }
        break;
      case '&':
        if (next == '&') {
          addToken(Token::AND, 2);
          ++pos_;
          ++column_;
        } else {
          addToken(Token::ILLEGAL, 1, "invalid token");
        }
        break;
      case '|':
        if (next == '|') {
          addToken(Token::OR, 2);
          ++pos_;
          ++column_;
        } else {
          addToken(Token::ILLEGAL, 1, "invalid token");
        }
        break;
      case '!':
        if (next == '=') {
          addToken(Token::NE, 2);
          ++pos_;
          ++column_;
        } else {
          addToken(Token::NOT, 1);
        }
        break;
      case '=':
        if (next == '=' || next == '~') {
          addToken(next == '=' ? Token::EQ : Token::MATCHES, 2);
          ++pos_;
          ++column_;
        } else {
          addToken(Token::ILLEGAL, 1, "invalid token");
        }
        break;
      case '>':
      case '<': {
        const bool less = c == '<';
        if (next == '=') {
          addToken(less ? Token::LE : Token::GE, 2);
          ++pos_;
          ++column_;
        } else {
          addToken(less ? Token::LT : Token::GT, 1);
        }
        break;
      }
      case '"':
      case '\'':
        scanString(static_cast<char>(c));
        break;
      default:
        // A minus sign belongs to a number when a digit follows directly; otherwise it ends up as
        // an ILLEGAL token.
        if (IsDigit(c) || (c == '-' && IsDigit(static_cast<unsigned char>(next)))) {
          scanNumber();
        } else if (IsLetter(c) || c == '_' || c >= 0x80) {
          scanLiteral();
          // scanLiteral sets the member itself when it finds a function name. Copying it into flag
          // keeps the assignment after the switch from wiping that out.
          flag = illegalWhitespace_;
        } else if (c == '/' && legacy && !tokens_.empty() && tokens_.back().Token == Token::MATCHES) {
          scanRegex();
        } else {
          addToken(Token::ILLEGAL, 1, std::string(1, static_cast<char>(c)));
        }
        break;
    }
    illegalWhitespace_ = flag;
    ++pos_;
    ++column_;
  }
  // Reports the innermost open bracket alone: "$[(" yields one "unmatched (" token although "[" is
  // open too.
  if (!stack_.empty()) {
    addToken(Token::ILLEGAL, 1, support::Sprintf("unmatched %s", String(stack_.back())));
  }
  return tokens_;
}

// Scans a quoted string from its opening quote and stores the decoded text without the quotes.
void Tokenizer::scanString(char quote) {
  const std::size_t start = pos_;
  std::string value;
  std::size_t i = start + 1;
  const std::size_t n = input_.size();
  while (i < n) {
    const char c = input_[i];
    if (c == quote) {
      // The length counts both quotes and the raw escapes, since it measures the source and not
      // the decoded value. For 'ab' at column 3 it is 4; column_ moves to 6 here and the main loop
      // makes it 7.
      addToken(Token::STRING_LITERAL, static_cast<int>(i - start + 1), std::move(value));
      column_ += static_cast<int>(i - start);
      pos_ = i;
      return;
    }
    if (c != '\\') {
      value.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= n) break;
    const char e = input_[i + 1];
    char decoded = 0;
    switch (e) {
      // A quote may be escaped only inside a string of its own kind. Zero doubles as the mark of a
      // bad escape, which works because no accepted escape decodes to a zero byte.
      case '"': decoded = quote == '"' ? '"' : 0; break;
      case '\'': decoded = quote == '\'' ? '\'' : 0; break;
      case '/': decoded = '/'; break;
      case '\\': decoded = '\\'; break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'n': decoded = '\n'; break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      default: break;
    }
    if (decoded == 0) break;
    value.push_back(decoded);
    i += 2;
  }
  // An unterminated string or a bad escape consumes the rest of the input.
  addToken(Token::ILLEGAL, static_cast<int>(n - (start + 1)), std::move(value));
  pos_ = n - 1;
  column_ = static_cast<int>(n - 1);
}

// Scans from a digit, or from a minus with a digit after it. The loop runs until a byte that
// cannot continue the number; reaching the end of the input is handled after it.
void Tokenizer::scanNumber() {
  const std::size_t start = pos_;
  const std::size_t n = input_.size();
  std::size_t i = start;
  Token kind = Token::INTEGER;
  bool fraction = false;
  bool exponent = false;
  if (input_[i] == '-') ++i;
  while (i < n) {
    const char c = input_[i];
    if (IsDigit(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    bool cut = false;
    if (c == '.') {
      // A second point, or a point after the exponent, cuts the number. "1.2.3" gives ILLEGAL
      // "1.2" at column 0 and INTEGER "3" at column 4, with the second point stepped over.
      if (fraction || exponent) {
        cut = true;
      } else {
        fraction = true;
        kind = Token::FLOAT;
        ++i;
        continue;
      }
    } else if (c == 'e' || c == 'E') {
      // An exponent needs a digit right before it, so "1.e5" is cut after "1.". Looking back one
      // byte stays inside the number, as its first byte was already taken.
      if (exponent || input_[i - 1] == '.') {
        cut = true;
      } else {
        // The sign is consumed together with the "e", so a "+" or "-" elsewhere ends the number.
        if (i + 1 < n && (input_[i + 1] == '+' || input_[i + 1] == '-')) ++i;
        exponent = true;
        kind = Token::FLOAT;
        ++i;
        continue;
      }
    }
    const std::string text = input_.substr(start, i - start);
    const int len = static_cast<int>(text.size());
    if (cut) {
      // The offending byte is stepped over by the main loop and yields no token.
      addToken(Token::ILLEGAL, len, text);
      pos_ = i;
      column_ += len;
      return;
    }
    const char last = text.back();
    // In "$[007]" and "$[-01]" the leading zero makes the number ILLEGAL, while 0, -0 and 0.7
    // pass: the size checks spare a lone zero and fraction spares a decimal. A number too large
    // for a double, such as 1e400, is refused as well.
    const bool bad = !ConvertsToDouble(text) || (text.size() > 1 && text[0] == '0' && !fraction) ||
                     (text.size() > 2 && text[0] == '-' && text[1] == '0' && !fraction) || last == '.' ||
                     last == 'e' || last == 'E';
    addToken(bad ? Token::ILLEGAL : kind, len, text);
    // The byte at i belongs to the next token, so pos_ stops one short and the main loop's step
    // lands on it.
    pos_ = i - 1;
    column_ += len - 1;
    return;
  }
  const std::string text = input_.substr(start);
  // The number ran to the end, so the last input byte is also its last byte; "1e" and "1e+" are
  // caught here.
  const bool bad = exponent && !IsDigit(static_cast<unsigned char>(input_.back()));
  addToken(bad ? Token::ILLEGAL : kind, static_cast<int>(text.size()), text);
  pos_ = n - 1;
  column_ = static_cast<int>(n - 1);
}

void Tokenizer::scanLiteral() {
  const std::size_t start = pos_;
  const std::size_t n = input_.size();
  const bool legacy = config_.LegacyDialect();
  std::size_t i = start;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(input_[i]);
    // In the legacy dialect "a-1" is one name. Otherwise the word ends at the minus, and the main
    // loop reads STRING "a" followed by INTEGER "-1".
    if (IsWordByte(c) || (legacy && c == '-')) {
      ++i;
    } else {
      break;
    }
  }
  std::string word = input_.substr(start, i - start);
  // Measured now because the word is moved into the token below, while its length is still needed
  // to advance the column.
  const int len = static_cast<int>(word.size());
  Token kind = Token::STRING;
  if (word == "null") kind = Token::NULL_;
  else if (word == "true") kind = Token::TRUE;
  else if (word == "false") kind = Token::FALSE;
  if (i < n) {
    // A function name counts as one when any byte follows it; no "(" is looked for. As the last
    // word of the input, as in "$.length", it stays a STRING and so a plain member name.
    if (kind == Token::STRING && IsFunctionName(word)) kind = Token::FUNCTION;
    addToken(kind, len, std::move(word));
    illegalWhitespace_ = kind == Token::FUNCTION && !legacy;
    pos_ = i - 1;
    column_ += len - 1;
    return;
  }
  addToken(kind, len, std::move(word));
  illegalWhitespace_ = false;
  pos_ = n - 1;
  column_ = static_cast<int>(n - 1);
}

// "/pattern/" after "=~" in the legacy dialect: the pattern, with "\/" for a slash, becomes a
// string literal. An unterminated pattern consumes the rest of the input like a bad string.
void Tokenizer::scanRegex() {
  const std::size_t start = pos_;
  const std::size_t n = input_.size();
  std::string value;
  std::size_t i = start + 1;
  while (i < n) {
    const char c = input_[i];
    if (c == '/') {
      addToken(Token::STRING_LITERAL, static_cast<int>(i - start + 1), std::move(value));
      column_ += static_cast<int>(i - start);
      pos_ = i;
      return;
    }
    if (c == '\\' && i + 1 < n && input_[i + 1] == '/') {
      value.push_back('/');
      i += 2;
      continue;
    }
    // Other backslashes stay in the pattern, unlike in scanString, so the escapes of the
    // expression survive: /a\/b\d/ becomes a/b\d.
    value.push_back(c);
    ++i;
  }
  addToken(Token::ILLEGAL, static_cast<int>(n - (start + 1)), std::move(value));
  pos_ = n - 1;
  column_ = static_cast<int>(n - 1);
}

// Finds a line, counted from 1, by dropping the ones before it. The result is a view into input_
// without the line break, and is empty when the input has fewer lines.
std::string_view Tokenizer::sourceLine(int line) const {
  std::string_view rest = input_;
  for (int l = 1; l < line; ++l) {
    const std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return {};
    rest.remove_prefix(nl + 1);
  }
  return rest.substr(0, rest.find('\n'));
}

std::string Tokenizer::report(const TokenInfo& target, std::string_view message) const {
  std::string out = support::Sprintf("Error at line %d, column %d: %s\n", target.Line, target.Column, message);
  out += sourceLine(target.Line);
  out += '\n';
  // The caret is indented by the byte column and followed by a dot for each further byte, so a
  // token of length 3 at column 2 shows as two spaces and "^..". Clamping keeps a negative column
  // from turning into a huge unsigned count.
  out.append(static_cast<std::size_t>(std::max(target.Column, 0)), ' ');
  out += '^';
  if (target.Len > 1) out.append(static_cast<std::size_t>(target.Len - 1), '.');
  out += '\n';
  return out;
}

std::string Tokenizer::ErrorString(const TokenInfo* target, std::string_view message) const {
  TokenInfo at;
  if (target != nullptr) {
    at = *target;
  } else if (!tokens_.empty()) {
    at = tokens_.back();
    // One column on from the last token's start, not from its end; its line and length are kept,
    // so the dots still have that token's width.
    at.Column += 1;
  } else {
    // No token to point at (an empty or untokenized input): the start of the input.
    at = TokenInfo{Token::ILLEGAL, 1, 0, {}, 0};
  }
  return report(at, message);
}

std::string Tokenizer::ErrorTokenString(const TokenInfo* target, std::string_view message) const {
  std::string out = ErrorString(target, message);
  const int line = target != nullptr ? target->Line : (tokens_.empty() ? 1 : tokens_.back().Line);
  const std::string_view source = sourceLine(line);
  for (const TokenInfo& t : tokens_) {
    out += source;
    out += '\n';
    out.append(static_cast<std::size_t>(std::max(t.Column, 0)), ' ');
    out += '^';
    if (t.Len > 1) out.append(static_cast<std::size_t>(t.Len - 1), '.');
    out += ' ';
    out += String(t.Token);
    out += '\n';
  }
  return out;
}

}  // namespace jsonpath::token
