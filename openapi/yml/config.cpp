#include "openapi/yml/config.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/text/strings.h"
#include "support/yaml/yaml.h"

namespace openapi::yml {
namespace y = support::yaml;

namespace {

// The key's text form is what a debugger or a log of context keys shows.
inline constexpr support::ContextKey<std::shared_ptr<Config>> kConfigKey{"yml-context-key-config"};

// Unicode white space, as UTF-8: the ASCII set, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
constexpr std::string_view kUnicodeSpace =
    " \t\n\v\f\r\u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
    "\u2028\u2029\u202f\u205f\u3000";

std::string_view TrimUnicodeSpace(std::string_view s) {
  // Most lines start and end in ASCII; the Unicode cut only runs when a byte may start one.
  s = support::text::TrimSpace(s);
  if (s.empty() || (static_cast<unsigned char>(s.front()) < 0x80 && static_cast<unsigned char>(s.back()) < 0x80)) {
    return s;
  }
  return support::text::Trim(s, kUnicodeSpace);
}

struct Layout {
  OutputFormat format = OutputFormatYAML;
  int width = 2;
  IndentationStyle style = IndentationStyleSpace;
};

// Format and indentation from the bytes. Only the first significant line (neither blank nor a
// comment) can make a document JSON: a YAML document may well have a flow mapping starting a
// later line, and reading that as JSON would write a YAML source back as JSON. A first line
// that opens a list counts when the document is one flow sequence (`flow_list`): "[" may also
// open a flow key of a block mapping.
Layout InspectBytes(std::string_view bytes, bool flow_list) {
  Layout out;
  const std::string_view text = TrimUnicodeSpace(bytes);
  bool found = false;
  bool first = true;
  std::size_t smallest = std::string_view::npos;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;

    const std::string_view trimmed = TrimUnicodeSpace(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const bool opens_json = first && (trimmed.front() == '{' || (trimmed.front() == '[' && flow_list));
    first = false;
    if (opens_json) {
      out.format = OutputFormatJSON;
    } else {
      std::size_t indent = 0;
      while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
      if (smallest == std::string_view::npos || indent < smallest) smallest = indent;
      if (indent > smallest && !found) {
        const char unit = line[smallest];
        std::size_t run = 0;
        while (smallest + run < indent && line[smallest + run] == unit) ++run;
        out.width = static_cast<int>(run);
        out.style = unit == '\t' ? IndentationStyleTab : IndentationStyleSpace;
        found = true;
      }
    }
    // Once the indentation is known nothing later can change the result: past its first
    // significant line a document can no longer turn out to be JSON.
    if (found) break;
  }
  return out;
}

// Go-style float syntax: optional sign, then "inf", "infinity" (any case; "nan" without a
// sign), or decimal digits with an optional fraction and exponent, or "0x" hexadecimal digits
// with an optional fraction and optional "p" exponent. A value out of range does not count.
bool ReadsAsFloat(std::string_view s) {
  if (s.empty()) return false;
  std::string_view body = s;
  bool signed_text = false;
  if (body[0] == '+' || body[0] == '-') {
    body.remove_prefix(1);
    signed_text = true;
  }
  if (support::text::EqualFold(body, "inf") || support::text::EqualFold(body, "infinity")) return true;
  if (!signed_text && support::text::EqualFold(body, "nan")) return true;
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  auto is_hex = [&](char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  std::size_t i = 0;
  bool hex = false;
  if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    hex = true;
    i = 2;
  }
  auto digit = [&](char c) { return hex ? is_hex(c) : is_digit(c); };
  std::size_t digits = 0;
  while (i < body.size() && digit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && digit(body[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  const char exp_mark = hex ? 'p' : 'e';
  if (i < body.size() && (body[i] == exp_mark || body[i] == exp_mark - 'a' + 'A')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  if (i != body.size()) return false;
  const std::string copy(s);
  const double v = std::strtod(copy.c_str(), nullptr);
  return !std::isinf(v);
}

struct StyleWalk {
  std::vector<y::Style> keys;
  std::vector<y::Style> values;
  int depth = 0;

  bool Full() const { return keys.size() >= 5 && values.size() >= 5; }

  void Walk(const y::Node* n) {
    // Parsed trees are acyclic and bounded in depth; the limit only guards trees made in code.
    if (n == nullptr || Full() || depth > 2 * y::kMaxDepth) return;
    ++depth;
    switch (n->Kind) {
      case y::Kind::Document:
        if (!n->Content.empty()) Walk(n->Content[0].get());
        break;
      case y::Kind::Sequence:
        for (const auto& c : n->Content) {
          if (Full()) break;
          Walk(c.get());
        }
        break;
      case y::Kind::Alias:
        Walk(n->Alias().get());
        break;
      case y::Kind::Mapping:
        for (std::size_t i = 0; i + 1 < n->Content.size() && !Full(); i += 2) {
          const y::Node* k = n->Content[i].get();
          if (k != nullptr && k->Kind == y::Kind::Scalar && k->Tag == "!!str" && keys.size() < 5) {
            keys.push_back(k->Style);
          }
          Walk(n->Content[i + 1].get());
        }
        break;
      case y::Kind::Scalar:
        if (n->Tag == "!!str" && values.size() < 5 && (n->Value.empty() || !ReadsAsFloat(n->Value))) {
          values.push_back(n->Style);
        }
        break;
      default:
        break;
    }
    --depth;
  }
};

// The most frequent style, the first one seen winning a tie.
y::Style MostFrequent(const std::vector<y::Style>& styles) {
  y::Style best = styles.front();
  int best_count = 0;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    int count = 0;
    for (y::Style s : styles) count += s == styles[i] ? 1 : 0;
    if (count > best_count) {
      best = styles[i];
      best_count = count;
    }
  }
  return best;
}

// Whether the parsed document is one flow sequence.
bool IsFlowList(const y::NodePtr& root) {
  const y::Node* top = root.get();
  if (top != nullptr && top->Kind == y::Kind::Document) top = top->Content.empty() ? nullptr : top->Content[0].get();
  return top != nullptr && top->Kind == y::Kind::Sequence && y::HasStyle(top->Style, y::Style::Flow);
}

}  // namespace

std::string_view IndentationStyle::ToIndent() const {
  if (text_ == "tab") return "\t";
  if (text_ == "space") return " ";
  return "";
}

const Config& DefaultConfig() {
  static const Config config;
  return config;
}

support::Context ContextWithConfig(const support::Context& ctx, std::shared_ptr<Config> config) {
  if (!config) return ctx;
  return support::WithValue(ctx, kConfigKey, std::move(config));
}

std::shared_ptr<Config> GetConfigFromContext(const support::Context& ctx) {
  if (const auto* held = ctx.Value(kConfigKey); held != nullptr && *held) return *held;
  return std::make_shared<Config>(DefaultConfig());
}

std::shared_ptr<Config> GetConfigFromDoc(std::string_view bytes, const y::NodePtr& root) {
  auto config = std::make_shared<Config>(DefaultConfig());
  const Layout layout = InspectBytes(bytes, IsFlowList(root));
  config->OutputFormat = layout.format;
  config->OriginalFormat = layout.format;
  config->Indentation = layout.width;
  config->IndentationStyle = layout.style;
  config->TrailingNewline = !bytes.empty() && bytes.back() == '\n';
  if (layout.format == OutputFormatYAML) {
    StyleWalk walk;
    walk.Walk(root.get());
    if (!walk.keys.empty()) config->KeyStringStyle = MostFrequent(walk.keys);
    if (!walk.values.empty()) config->ValueStringStyle = MostFrequent(walk.values);
  }
  return config;
}

}  // namespace openapi::yml
