/*
 * Splits runtime expressions into their parts, finds them in longer texts and checks them against
 * the rules of their type. GetParts does the splitting for both IsExpression and Validate, which
 * first run ExtractExpressions to see whether the text holds an expression at all.
 * GetValueOrExpressionValue builds on IsExpression to sort YAML scalars into literals and
 * expressions. The patterns and tables are constant after start-up, so no operation leaves state
 * behind for the next.
 */
#include "openapi/expression/expression.h"

#include <re2/re2.h>

#include <array>
#include <cstdint>

#include "openapi/marshaller/factory.h"
#include "support/yaml/decode.h"

namespace openapi::expression {

using support::Error;
using support::Errorf;

namespace {

// The characters of a header name, and ASCII without NUL. The sources are shown in messages
// as they stand (the name pattern holds the characters U+0001 and U+007F themselves).
constexpr std::string_view kHeaderToken = "^[!#$%&'*+\\-.^_`|~\\dA-Za-z]+$";
constexpr char kNameSource[] = "^[\x01-\x7F]+$";
// The length comes from the array, less one for the terminating NUL.
constexpr std::string_view kName(kNameSource, sizeof(kNameSource) - 1);

// Compiled on the first call and kept; C++ makes this initialization of a local static happen
// once, even with several threads.
const re2::RE2& HeaderTokenPattern() {
  static const re2::RE2 re(re2::StringPiece(kHeaderToken.data(), kHeaderToken.size()));
  return re;
}
const re2::RE2& NamePattern() {
  static const re2::RE2 re(re2::StringPiece(kName.data(), kName.size()));
  return re;
}

// The known types, in the order messages list them, and the references of request and response.
constexpr std::array<std::string_view, 11> kTypes = {"url",   "method", "statusCode", "request",
                                                     "response", "inputs", "outputs",   "steps",
                                                     "workflows", "sourceDescriptions", "components"};
constexpr std::array<std::string_view, 4> kReferenceTypes = {"header", "query", "path", "body"};

// Gives "header, query, path, body" for the reference types; an empty list gives an empty text.
std::string Joined(std::span<const std::string_view> items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  return out;
}

// Runs during static initialization, so the patterns are compiled and the type is registered
// before ordinary use. Nothing reads the value; it exists for the effects of its initializer.
[[maybe_unused]] const bool kStarted = [] {
  (void)HeaderTokenPattern();
  (void)NamePattern();
  marshaller::RegisterType<Expression>();
  return true;
}();

bool Matches(std::string_view text, const re2::RE2& re) {
  return re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), re);
}

bool IsKnownType(std::string_view type) {
  for (std::string_view t : kTypes)
    if (t == type) return true;
  return false;
}

// Returns at least one piece, so callers may use front() unchecked. Empty pieces are kept: "a..b"
// gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t at = text.find(sep);
    out.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text = text.substr(at + 1);
  }
}

// The type and the remaining components of the text before the first "#".
std::pair<std::string, std::vector<std::string>> getType(std::string_view text) {
  // At most one of each mark is removed: "{$steps.create.outputs.pet}" leaves type "steps" and the
  // components "create", "outputs" and "pet".
  if (text.starts_with('{')) text.remove_prefix(1);
  if (text.starts_with('$')) text.remove_prefix(1);
  if (text.ends_with('}')) text.remove_suffix(1);
  std::vector<std::string> components = Split(text, '.');
  std::string type = std::move(components.front());
  components.erase(components.begin());
  return {std::move(type), std::move(components)};
}

// Checks each segment between dots by itself. The pattern needs at least one character, so "a..b"
// fails on its empty middle segment.
Error validateName(std::string_view expression, std::string_view name, std::string_view label) {
  for (const std::string& segment : Split(name, '.')) {
    if (!Matches(segment, NamePattern()))
      return Errorf("%s must be a valid name [%s]: %s", label, kName, expression);
  }
  return {};
}

// The length of the UTF-8 sequence that starts at text[i] (1 for a byte that starts none), and
// its code point (U+FFFD for such a byte).
std::pair<std::size_t, std::uint32_t> CodePoint(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  // The leading bits of the first byte give the length; 0 marks a byte that cannot start a
  // sequence.
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  // A bad or cut-off sequence uses up a single byte, so the caller's loop always advances and
  // tries again at the next byte.
  if (len == 0 || i + len > text.size()) return {1, 0xFFFD};
  // The shift leaves just the payload bits of the first byte. For E2 82 AC the length is 3 and the
  // mask 0x0F, so the value goes from 0x2 to 0x82 to 0x20AC.
  std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c >> 6) != 2) return {1, 0xFFFD};
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters either.
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // kLeast is indexed by length: C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach,
  // and is refused.
  if (cp < kLeast[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {1, 0xFFFD};
  return {len, cp};
}

}  // namespace

std::string_view HeaderTokenPatternSource() { return kHeaderToken; }
std::string_view NamePatternSource() { return kName; }

Expression::ExpressionParts Expression::GetParts() const {
  // Only the first two pieces count; whatever follows a second "#" is dropped.
  const std::vector<std::string> pieces = Split(str(), '#');
  auto [type, components] = getType(pieces.front());
  ExpressionParts out;
  out.Type = ExpressionType(type);
  // The first component becomes the reference and the rest the parts:
  // "$request.header.X-Rate-Limit" gives "header" and one part, while "$url" leaves both empty.
  if (!components.empty()) {
    out.Reference = std::move(components.front());
    components.erase(components.begin());
  }
  out.Parts = std::move(components);
  if (pieces.size() > 1) out.JSONPointer = jsonpointer::JSONPointer(pieces[1]);
  return out;
}

// One pass with two flags: `open` while an expression is being collected, `pointer` once its JSON
// pointer has begun. A character that cannot continue the expression discards what was collected
// so far.
std::vector<Expression> ExtractExpressions(std::string_view text) {
  // Code points with their byte ranges, so that what is collected keeps the text's own bytes.
  struct Char {
    std::size_t pos, len;
    std::uint32_t cp;
  };
  std::vector<Char> chars;
  for (std::size_t i = 0; i < text.size();) {
    auto [len, cp] = CodePoint(text, i);
    chars.push_back({i, len, cp});
    i += len;
  }
  std::vector<Expression> out;
  bool open = false, pointer = false;
  std::string collected;
  const auto reset = [&] {
    open = false;
    pointer = false;
    collected.clear();
  };
  const auto emit = [&] {
    out.emplace_back(collected);
    reset();
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::uint32_t c = chars[i].cp;
    // Zero stands for a missing neighbour at either end of the text.
    const std::uint32_t prev = i > 0 ? chars[i - 1].cp : 0;
    const std::uint32_t next = i + 1 < chars.size() ? chars[i + 1].cp : 0;
    if (c == ' ') {
      // A space completes an expression only after its pointer has begun: "$request.body#/id now"
      // yields "$request.body#/id", while "$url now" yields nothing.
      if (open && pointer && !collected.empty()) emit();
      reset();
      continue;
    }
    if (c == '#') {
      if (open) pointer = true;
    } else if (c == '$') {
      if (!open) {
        // Inside an open expression "$" may only follow the "{" that opened it; otherwise the
        // collected text is dropped.
        open = true;
      } else if (prev != '{') {
        reset();
        continue;
      }
    } else if (c == '{') {
      if (open && !pointer) {
        reset();
        continue;
      }
      // Opens on the brace, ahead of the "$", so that the brace becomes part of the result.
      if (!open && next == '$') open = true;
    } else if (c == '}') {
      if (open && !pointer) {
        // A "#" right after the brace continues the expression, so "{$steps.a.outputs.b}#/id"
        // stays whole. Otherwise the brace is added and the expression ends there: "Hello
        // {$inputs.name}!" yields "{$inputs.name}".
        if (next == '#') {
          pointer = true;
        } else {
          collected.append(text.substr(chars[i].pos, chars[i].len));
          emit();
          continue;
        }
      }
    }
    if (open) collected.append(text.substr(chars[i].pos, chars[i].len));
  }
  // The end of the text also completes an expression, with or without a pointer, so "see $url"
  // yields "$url".
  if (open && !collected.empty()) emit();
  return out;
}

bool Expression::IsExpression() const {
  const std::vector<Expression> found = ExtractExpressions(str());
  // Equal length means nothing lies outside the expression: " $url" gives a four-byte result from
  // five bytes and fails. Rules of the type are not applied, so "$inputs" passes here although
  // Validate asks for a name.
  return found.size() == 1 && found.front().str().size() == str().size() && IsKnownType(GetType().str());
}

Error Expression::Validate() const {
  const std::string& e = str();
  if (ExtractExpressions(e).empty()) return Errorf("expression is not valid, must begin with $: %s", e);
  const ExpressionParts p = GetParts();
  const std::string& type = p.Type.str();
  // Each branch decides whether a pointer may follow, but the test comes last, so faults in the
  // name are reported before a misplaced pointer.
  bool pointer_allowed = false;
  if (type == "url" || type == "method" || type == "statusCode") {
    if (!p.Reference.empty() || !p.Parts.empty())
      return Errorf("expression is not valid, extra characters after $%s: %s", type, e);
  } else if (type == "request" || type == "response") {
    const auto expected_one_of = [&] {
      return Errorf("expression is not valid, expected one of [%s] after $%s: %s", Joined(kReferenceTypes), type, e);
    };
    if (p.Reference.empty()) return expected_one_of();
    if (p.Reference == "body") {
      if (!p.Parts.empty())
        return Errorf("expression is not valid, only json pointers are allowed after $%s.%s: %s", type, p.Reference, e);
      pointer_allowed = true;
    } else if (p.Reference == "path" || p.Reference == "query") {
      // Exactly one part is accepted, so a dotted name such as "$request.query.a.b" is refused
      // here.
      if (p.Parts.size() != 1)
        return Errorf("expression is not valid, expected name after $%s.%s: %s", type, p.Reference, e);
      if (Error err = validateName(e, p.Parts.front(), p.Reference == "path" ? "path reference" : "query reference"))
        return err;
    } else if (p.Reference == "header") {
      if (p.Parts.size() != 1)
        return Errorf("expression is not valid, expected token after $%s.%s: %s", type, p.Reference, e);
      if (!Matches(p.Parts.front(), HeaderTokenPattern()))
        return Errorf("header reference must be a valid token [%s]: %s", kHeaderToken, e);
    } else {
      return expected_one_of();
    }
  } else if (IsKnownType(type)) {
    if (p.Reference.empty()) return Errorf("expression is not valid, expected name after $%s: %s", type, e);
    // Rejoined with dots so that validateName sees every component, including empty ones:
    // "$inputs.a." ends in an empty segment and fails.
    std::string name = p.Reference;
    for (const std::string& part : p.Parts) name += "." + part;
    if (Error err = validateName(e, name, "name reference")) return err;
    if (type == "sourceDescriptions" && name.size() >= 3 && name.ends_with("url")) pointer_allowed = true;
    else if (type == "steps" || type == "workflows") pointer_allowed = !p.Parts.empty() && p.Parts.front() == "outputs";
    else pointer_allowed = type == "outputs";
  } else {
    return Errorf("expression is not valid, must begin with one of [%s]: %s", Joined(kTypes), e);
  }
  // An empty pointer counts as none.
  if (!p.JSONPointer.empty()) {
    if (!pointer_allowed) return Errorf("expression is not valid, json pointers are not allowed in current context: %s", e);
    return p.JSONPointer.Validate();
  }
  return {};
}

support::Result<ValueOrExpression> GetValueOrExpressionValue(const support::yaml::NodePtr& node) {
  if (!node) return ValueOrExpression{};
  // Maps and lists are literals as they stand; their contents are not searched for expressions.
  if (node->Kind != support::yaml::Kind::Scalar) return ValueOrExpression{node, nullptr};
  const std::string_view tag = node->Tag.str();
  Error failed;
  if (tag == "!!int") {
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    // Each wider type is tried only after the one before it fails, and only the last error counts.
    // 18446744073709551615 is too large for int64 but fits uint64, so it passes without reaching
    // double.
    if (support::yaml::Decode(*node, i) && support::yaml::Decode(*node, u)) failed = support::yaml::Decode(*node, d);
  } else if (tag == "!!float") {
    double d = 0;
    failed = support::yaml::Decode(*node, d);
  } else if (tag == "!!bool") {
    bool b = false;
    failed = support::yaml::Decode(*node, b);
  } else if (tag == "!!str" || tag == "!!binary") {
    std::string text;
    if (Error err = support::yaml::Decode(*node, text)) return std::unexpected(err);
    // The decoded text must be one whole expression; a string that merely contains one stays a
    // literal.
    if (Expression expr(text); expr.IsExpression())
      return ValueOrExpression{nullptr, std::make_shared<Expression>(std::move(expr))};
  }
  if (failed) return std::unexpected(failed);
  // The original node is returned, as the decoded numbers served only as a check. Scalars with
  // other tags arrive here undecoded.
  return ValueOrExpression{node, nullptr};
}

}  // namespace openapi::expression
