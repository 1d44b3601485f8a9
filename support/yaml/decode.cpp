/*
 * The non-template half of decoding: the templates in the header choose a reader by target type,
 * and the code here tracks the walk, converts scalar text and collects errors. Each visited node
 * goes through Enter, which pays for the visit and resolves documents and aliases, then one of the
 * scalar readers, then Leave. A reader returns false when the value does not fit, and the caller
 * turns that into a Mismatch. Decoders on one thread form a chain through `current`, so that a
 * decoding started inside a hook spends the outermost one's budget. Result comes last, once every
 * Enter has had its Leave.
 */
#include "support/yaml/decode.h"

#include <charconv>
#include <cmath>

#include "support/yaml/yaml.h"

namespace support::yaml {

// Counts nodes by following Content only, not alias targets, so the budget grows with the tree as
// written rather than as expanded: 5 nodes give 10500. The count stops at 2^24, which bounds this
// walk itself. An explicit stack replaces recursion, so a deep tree costs heap, not call stack.
std::int64_t AliasBudget(const Node& root) {
  std::int64_t count = 0;
  std::vector<const Node*> todo{&root};
  while (!todo.empty() && count < (std::int64_t{1} << 24)) {
    const Node* n = todo.back();
    todo.pop_back();
    ++count;
    for (const auto& c : n->Content) {
      if (c) todo.push_back(c.get());
    }
  }
  return 10000 + 100 * count;
}

std::vector<std::string> TypeError::Messages() const {
  std::vector<std::string> out;
  out.reserve(Errors.size());
  for (const auto& e : Errors) out.push_back(e.Message);
  return out;
}

std::string TypeError::Message() const {
  std::string out = (Format.empty() ? std::string("yaml") : Format) + ": unmarshal errors:";
  for (const auto& e : Errors) {
    out += e.Line > 0 ? Sprintf("\n  line %d: %s", e.Line, e.Message) : "\n  " + e.Message;
  }
  return out;
}

namespace decode_detail {
namespace {

// The innermost live Decoder on this thread, or null outside any decoding.
thread_local Decoder* current = nullptr;

// Effective nesting with aliases expanded; deeper is refused before the stack runs out.
constexpr std::size_t kMaxDecodeDepth = 2 * kMaxDepth;

// Splits the text into sign and magnitude, so the full unsigned range and the lowest negative
// value both fit: "-0x1F" gives negative and 31. The whole text must be consumed; a second sign,
// trailing characters or a magnitude beyond 64 bits return false.
bool ParseSignedText(std::string_view v, bool& negative, std::uint64_t& magnitude) {
  negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  int base = 10;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'o')) {
    base = v[1] == 'x' ? 16 : 8;
    v.remove_prefix(2);
  }
  if (v.empty()) return false;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), magnitude, base);
  return ec == std::errc() && end == v.data() + v.size();
}

bool ParseDouble(std::string_view v, double& out) {
  std::string_view body = v;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    out = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  // Compared with the sign still on, so a signed ".nan" is not accepted.
  if (v == ".nan" || v == ".NaN" || v == ".NAN") {
    out = std::nan("");
    return true;
  }
  // from_chars reads no leading '+' nor a bare leading '.'; normalise those.
  std::string text(body);
  if (!text.empty() && text[0] == '.') text.insert(text.begin(), '0');
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec == std::errc::result_out_of_range) {
    out = HUGE_VAL;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return false;
  }
  if (negative) out = -out;
  return true;
}

// Gathers 6 bits per character and emits a byte whenever 8 are ready: "TWE=" yields "Ma", and the
// 2 bits left over are dropped. Whitespace is skipped, and no data may follow a '='. `out` is
// written only on success.
bool Base64Decode(std::string_view in, std::string& out) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string result;
  std::uint32_t acc = 0;
  int bits = 0, pad = 0;
  for (char c : in) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    const int v = value(c);
    if (v < 0 || pad > 0) return false;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      result += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  if (pad > 2) return false;
  out = std::move(result);
  return true;
}

}  // namespace

// Only the outermost decoder measures its tree; a nested one leaves its own budget_ at 0 and draws
// on the chain.
Decoder::Decoder(const Node& root) : parent_(current) {
  current = this;
  if (parent_ == nullptr) budget_ = AliasBudget(root);
}

// Restoring the parent requires decoders to be destroyed on their own thread, in reverse order of
// creation.
Decoder::~Decoder() { current = parent_; }

std::int64_t& Decoder::Budget() {
  Decoder* d = this;
  while (d->parent_ != nullptr) d = d->parent_;
  return d->budget_;
}

const Node* Decoder::Enter(const Node* node) {
  // Pushed before any early return, because callers run Leave even when Enter gives null.
  frames_.push_back(aliases_.size());
  if (hard_) return nullptr;
  if (frames_.size() > kMaxDecodeDepth) {
    Fail(Errorf("yaml: exceeded max depth of %d", static_cast<int>(kMaxDecodeDepth)));
    return nullptr;
  }
  if (--Budget() < 0) {
    Fail(New("yaml: document contains excessive aliasing"));
    return nullptr;
  }
  if (node->Kind == Kind::Document) {
    if (node->Content.empty() || !node->Content[0]) return nullptr;
    node = node->Content[0].get();
  }
  while (node != nullptr && node->Kind == Kind::Alias) {
    const Node* target = node->Alias().get();
    // aliases_ holds just the targets open on the path down to here, so meeting one again means it
    // contains itself. Siblings may share a target, since Leave drops it between them.
    for (const Node* open : aliases_) {
      if (open == target) {
        Fail(New("yaml: alias cycle"));
        return nullptr;
      }
    }
    aliases_.push_back(target);
    node = target;
  }
  return node;
}

void Decoder::Leave() {
  aliases_.resize(frames_.back());
  frames_.pop_back();
}

// Text of 11 bytes or more is shortened: "abcdefghijk" shows as `abcdefg...`, while 10 bytes
// appear whole.
void Decoder::Mismatch(const Node& node, const std::string& type_name) {
  const std::string tag = ShortTag(node);
  std::string value;
  if (node.Kind == Kind::Scalar) {
    value = node.Value.size() > 10 ? " `" + node.Value.substr(0, 7) + "...`" : " `" + node.Value + "`";
  }
  errors_.push_back({"cannot unmarshal " + tag + value + " into " + type_name, node.Line, node.Column});
}

void Decoder::Report(const Node& node, std::string message) {
  errors_.push_back({std::move(message), node.Line, node.Column});
}

void Decoder::HookError(Error err) {
  // Only a TypeError as it stands: one wrapped by the hook ("decode value: %w") is the hook's
  // own failure and keeps its text.
  if (const void* p = err.impl()->Payload(typeid(TypeError))) {
    const auto& te = *static_cast<const TypeError*>(p);
    errors_.insert(errors_.end(), te.Errors.begin(), te.Errors.end());
    return;
  }
  Fail(std::move(err));
}

// A hard error outranks the collected mismatches, which are then not reported. The messages are
// moved out, so call this once.
Error Decoder::Result() {
  if (hard_) return hard_;
  if (errors_.empty()) return {};
  return Typed(TypeError{std::move(errors_)});
}

bool Decoder::IsNull(const Node& node) { return node.Kind == Kind::Scalar && ShortTag(node) == "!!null"; }

bool Decoder::Bool(const Node& node, bool& out) {
  if (node.Kind != Kind::Scalar) return false;
  const std::string tag = ShortTag(node);
  const std::string& v = node.Value;
  if (tag == "!!bool") {
    out = v == "true" || v == "True" || v == "TRUE";
    return true;
  }
  // Only plain text counts as a word here: a quoted "yes" stays a string and does not fit a bool.
  if (tag == "!!str" && node.Style == Style::Default) {
    static constexpr std::string_view yes[] = {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"};
    static constexpr std::string_view no[] = {"n", "N", "no", "No", "NO", "off", "Off", "OFF"};
    for (auto w : yes) {
      if (v == w) return out = true, true;
    }
    for (auto w : no) {
      if (v == w) return out = false, true;
    }
  }
  return false;
}

// `out` may be written even when the result is false (a whole float outside min..max), so pass a
// temporary.
bool Decoder::Int(const Node& node, std::int64_t& out, std::int64_t min, std::int64_t max) {
  if (node.Kind != Kind::Scalar) return false;
  const std::string tag = ShortTag(node);
  if (tag == "!!int") {
    bool negative = false;
    std::uint64_t m = 0;
    if (!ParseSignedText(node.Value, negative, m)) return false;
    if (negative) {
      // The magnitude of `min` is -(min + 1) + 1, computed without overflow.
      const std::uint64_t limit = static_cast<std::uint64_t>(-(min + 1)) + 1;
      if (m > limit) return false;
      // Subtracting 1 before the cast keeps 2^63 representable: it becomes -(2^63 - 1) - 1, the
      // lowest int64. Zero is handled apart because m - 1 would wrap.
      out = m == 0 ? 0 : -static_cast<std::int64_t>(m - 1) - 1;
    } else {
      if (m > static_cast<std::uint64_t>(max)) return false;
      out = static_cast<std::int64_t>(m);
    }
    return true;
  }
  if (tag == "!!float") {
    double d = 0;
    if (!ParseDouble(node.Value, d) || !std::isfinite(d) || d != std::trunc(d)) return false;
    // Converting a double outside int64 is undefined, so this comes before the cast. The upper
    // bound is exclusive because 2^63 itself does not fit.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    out = static_cast<std::int64_t>(d);
    return out >= min && out <= max;
  }
  return false;
}

bool Decoder::Uint(const Node& node, std::uint64_t& out, std::uint64_t max) {
  if (node.Kind != Kind::Scalar) return false;
  const std::string tag = ShortTag(node);
  if (tag == "!!int") {
    bool negative = false;
    std::uint64_t m = 0;
    if (!ParseSignedText(node.Value, negative, m)) return false;
    if ((negative && m != 0) || m > max) return false;
    out = m;
    return true;
  }
  if (tag == "!!float") {
    double d = 0;
    if (!ParseDouble(node.Value, d) || !std::isfinite(d) || d != std::trunc(d) || d < 0) return false;
    // For a 64-bit `max` the cast to double rounds up to 2^64, so the second test alone would let
    // 2^64 through to an undefined conversion.
    if (d >= 18446744073709551616.0 || d > static_cast<double>(max)) return false;
    out = static_cast<std::uint64_t>(d);
    return out <= max;
  }
  return false;
}

bool Decoder::Float(const Node& node, double& out) {
  if (node.Kind != Kind::Scalar) return false;
  const std::string tag = ShortTag(node);
  if (tag == "!!float") return ParseDouble(node.Value, out);
  if (tag == "!!int") {
    bool negative = false;
    std::uint64_t m = 0;
    // Tried first because it understands the 0x and 0o prefixes, which ParseDouble does not:
    // "0x10" gives 16.
    if (ParseSignedText(node.Value, negative, m)) {
      out = negative ? -static_cast<double>(m) : static_cast<double>(m);
      return true;
    }
    return ParseDouble(node.Value, out);  // a decimal beyond 64 bits
  }
  return false;
}

bool Decoder::String(const Node& node, std::string& out) {
  if (node.Kind != Kind::Scalar) return false;
  // Malformed base64 returns false and so becomes a mismatch, with `out` unchanged.
  if (ShortTag(node) == "!!binary") return Base64Decode(node.Value, out);
  out = node.Value;
  return true;
}

}  // namespace decode_detail
}  // namespace support::yaml
