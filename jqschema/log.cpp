// The executor's logger and the schema summaries of its records (log.h).
#include "jqschema/log.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <ostream>

namespace jqschema {

// There is no default case, so a compiler can point out an enumerator left unhandled, and a value
// outside the enum still reaches the final return.
std::string String(LogLevel l) {
  switch (l) {
    case LogLevelError: return "ERROR";
    case LogLevelWarn: return "WARN";
    case LogLevelInfo: return "INFO";
    case LogLevelDebug: return "DEBUG";
  }
  return "UNKNOWN";
}

LogLevel ParseLogLevel(std::string_view t) {
  std::string u;
  // The cast matters because `toupper` is undefined for negative values, which a plain char can
  // hold. Nothing is trimmed: "debug" matches, but " debug" gives the warn level, as does an empty
  // text.
  for (char c : t) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (u == "INFO") return LogLevelInfo;
  if (u == "DEBUG") return LogLevelDebug;
  if (u == "ERROR") return LogLevelError;
  return LogLevelWarn;
}

namespace {

bool needsQuoting(std::string_view s) {
  // Compared as unsigned, since bytes of non-ASCII UTF-8 text may be negative as plain chars and
  // would then count as control characters. An empty text is not quoted.
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

std::string rfc3339Nano(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  auto secs = static_cast<std::time_t>(ns / 1000000000);
  long frac = static_cast<long>(ns % 1000000000);
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder. For -1 ns
  // the seconds are 0 and the remainder -1, which becomes 999999999 with the seconds at -1.
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  std::tm tm{};
  // Converts to UTC, which the closing "Z" promises, and uses the caller's buffer, so threads may
  // log at once.
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  // Zeros are trimmed from the end: 250000000 ns prints as ".25". A nonzero fraction has a digit
  // that stops the loop, and a zero one is left out along with its dot.
  if (frac) {
    char f[16];
    std::snprintf(f, sizeof f, ".%09ld", frac);
    std::string fs = f;
    while (fs.back() == '0') fs.pop_back();
    out += fs;
  }
  return out + "Z";
}

// With every level disabled, the logging calls return before formatting, so `emit` is never
// reached through them. Since it holds no fields, `With` can hand back the same object.
class noopLogger final : public Logger {
 public:
  bool IsEnabled(LogLevel) const override { return false; }
  std::shared_ptr<Logger> With(const LogFields&) override { return shared_from_this(); }

 protected:
  void emit(LogLevel, std::string) override {}
};

// The level, formatter and fields do not change after construction, so threads can read them
// without the lock. The mutex guards only the stream.
class defaultLogger final : public Logger {
 public:
  defaultLogger(std::ostream* out, LogLevel level, std::shared_ptr<const textFormatter> formatter, LogFields baseFields,
                std::shared_ptr<std::mutex> mu)
      : out_(out), level_(level), formatter_(std::move(formatter)), baseFields_(std::move(baseFields)),
        mu_(std::move(mu)) {}

  // Lower numbers are more severe, so a logger at info (2) lets error, warn and info through and
  // drops debug (3).
  bool IsEnabled(LogLevel l) const override { return l <= level_; }

  std::shared_ptr<Logger> With(const LogFields& fields) override {
    if (fields.empty()) return shared_from_this();
    LogFields merged = baseFields_;
    // A field given here replaces a base field of the same key. The merge works on a copy, so the
    // parent's records stay as they were.
    for (auto& [k, v] : fields) merged[k] = v;
    return std::make_shared<defaultLogger>(out_, level_, formatter_, std::move(merged), mu_);
  }

 protected:
  void emit(LogLevel l, std::string message) override {
    LogFields fields = baseFields_;
    auto now = std::chrono::system_clock::now();
    // Rendering stays outside the lock to keep the locked part short. The time is taken before the
    // lock too, so records from several threads may be written slightly out of time order.
    std::string record = formatter_->format(now, l, message, fields);
    std::lock_guard<std::mutex> lock(*mu_);
    out_->write(record.data(), static_cast<std::streamsize>(record.size()));
    out_->flush();
    // Without the reset, the stream's error state would persist and block every later write.
    out_->clear();  // a failed write is ignored
  }

 private:
  std::ostream* out_;
  LogLevel level_;
  std::shared_ptr<const textFormatter> formatter_;
  LogFields baseFields_;
  // Shared with the loggers made by `With`, and kept alive by whichever of them lasts longest.
  // Separate `NewLogger` calls create separate mutexes, even for the same stream.
  std::shared_ptr<std::mutex> mu_;
};

}  // namespace

std::string safeSprint(const LogValue& v) {
  if (auto s = std::get_if<std::string>(&v)) return needsQuoting(*s) ? support::Sprintf("%q", *s) : *s;
  if (auto l = std::get_if<LogLevel>(&v)) return String(*l);
  if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) return support::Sprintf("%v", *d);
  // Bool is the one alternative left at this point; a type added to `LogValue` needs its own
  // branch above, or `std::get` throws.
  return std::get<bool>(v) ? "true" : "false";
}

std::string textFormatter::format(std::chrono::system_clock::time_point t, LogLevel l, const std::string& message,
                                  const LogFields& fields) const {
  std::string out;
  out.reserve(128);
  out += "[" + String(l) + "] ";
  if (includeTimestamp) out += rfc3339Nano(t) + " ";
  out += message;
  // The map's order is unspecified, so the fields are sorted by key to keep records stable.
  // Sorting pointers avoids copying the values, and they stay valid because the map is not
  // changed.
  std::vector<const std::pair<const std::string, LogValue>*> sorted;
  for (auto& f : fields) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (auto* f : sorted) out += " " + f->first + "=" + safeSprint(f->second);
  out += "\n";
  return out;
}

textFormatter newTextFormatter() { return textFormatter{true}; }

std::shared_ptr<Logger> NewLogger(std::ostream& out, LogLevel level) {
  return std::make_shared<defaultLogger>(&out, level, std::make_shared<const textFormatter>(newTextFormatter()),
                                         LogFields{}, std::make_shared<std::mutex>());
}

std::shared_ptr<Logger> newNoopLogger() {
  static const std::shared_ptr<Logger> kNoop = std::make_shared<noopLogger>();
  return kNoop;
}

// ---- schema summaries

std::string truncateList(const std::vector<std::string>& texts, int limit) {
  auto join = [](auto b, auto e) {
    std::string out;
    for (auto it = b; it != e; ++it) out += (out.empty() ? "" : ",") + *it;
    return out;
  };
  // A limit of zero or less means no limit. With a limit of 2, the texts a, b, c give "a,b,+1".
  if (limit <= 0 || static_cast<std::size_t>(limit) >= texts.size()) return join(texts.begin(), texts.end());
  return join(texts.begin(), texts.begin() + limit) + ",+" + std::to_string(texts.size() - static_cast<std::size_t>(limit));
}

std::string previewPropertyKeys(const SchemaPtr& s, int limit) {
  if (!s || !s->Properties) return "";
  std::vector<std::string> keys;
  s->Properties->All()([&](const std::string& k, const JSONSchemaRef&) {
    keys.push_back(k);
    return true;
  });
  // All keys are collected before the cut, so the ones shown are the first in sorted order,
  // whatever order the schema declares.
  std::sort(keys.begin(), keys.end());
  return truncateList(keys, limit);
}

std::string prettyYAMLScalar(const NodePtr& n) {
  if (!n) return "null";
  if (n->Kind == support::yaml::Kind::Scalar) {
    if (n->Tag == "!!int" || n->Tag == "!!bool" || n->Tag == "!!null" || n->Tag == "!!float") return n->Value;
    if (n->Tag == "!!str") {
      // Commas and quotes force quoting here because the values end up in a comma-separated list,
      // where a bare comma would look like two entries.
      bool quote = std::any_of(n->Value.begin(), n->Value.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 32 || c == '"' || c == '\'' || c == ',' || c == '\\';
      });
      return quote ? support::Sprintf("%q", n->Value) : n->Value;
    }
  }
  return canonicalizeYAMLNode(n);
}

std::string previewEnumStrings(const std::vector<NodePtr>& entries, int limit) {
  if (entries.empty()) return "";
  std::size_t n = std::min(entries.size(), static_cast<std::size_t>(std::max(limit, 0)));
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + prettyYAMLScalar(entries[i]);
  // When all entries fit, the list closes without a count. Seven entries with a limit of 5 show
  // five and then "+2".
  if (static_cast<std::size_t>(limit) >= entries.size()) return "(" + text + ")";
  return "(" + text + ",+" + std::to_string(entries.size() - n) + ")";
}

// Each step into array items or a tuple's head spends one level of `depth`. An array of strings
// gives "array[string]" at depth 1 and "array[...]" at depth 0.
std::string schemaTypeSummary(const SchemaPtr& s, int depth) {
  if (!s) return "Bottom";
  std::string t = getType(s);
  // The arms are an existing list and a temporary, so the result is a copy, which the reference
  // keeps alive until the function returns.
  const auto& any = s->AnyOf ? *s->AnyOf : oas3::JSONSchemaList{};
  if (t.empty()) {
    if (!any.empty()) return "anyOf(" + std::to_string(any.size()) + ")";
    if (s->Properties) return "object{~" + std::to_string(s->Properties->Len()) + " props}";
    if (s->Items || s->PrefixItems) return "array";
    return "Top";
  }
  if (t == "array") {
    if (s->PrefixItems && !s->PrefixItems->empty()) {
      auto n = std::to_string(s->PrefixItems->size());
      if (depth <= 0) return "tuple[len=" + n + "]";
      // Only the first element is described, to keep the record on one line; a head without an
      // object form reads as Top.
      auto head = objectForm((*s->PrefixItems)[0]);
      return "tuple[len=" + n + ", head=" + (head ? schemaTypeSummary(head, depth - 1) : "Top") + "]";
    }
    if (auto items = objectForm(s->Items)) return depth > 0 ? "array[" + schemaTypeSummary(items, depth - 1) + "]" : "array[...]";
    return "array";
  }
  if (t == "object") {
    auto keys = previewPropertyKeys(s, 5);
    return keys.empty() ? "object" : "object{" + keys + "}";
  }
  if (t == "null" || t == "number" || t == "string" || t == "boolean" || t == "integer") {
    if (s->Enum && !s->Enum->empty()) return t + "(enum:" + previewEnumStrings(*s->Enum, 5) + ")";
    if (t == "string" && s->Format && !s->Format->empty()) return "string(" + *s->Format + ")";
    return t;
  }
  if (any.empty()) return t;
  std::vector<std::string> parts;
  // At most three alternatives are described, and those without an object form are skipped. The
  // remainder is counted from the full list, so five alternatives end in "+2". Clamping the depth
  // at zero keeps it from going negative.
  for (std::size_t i = 0; i < any.size() && i < 3; ++i)
    if (auto f = objectForm(any[i])) parts.push_back(schemaTypeSummary(f, std::max(depth - 1, 0)));
  std::string out = "anyOf(";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "|" : "") + parts[i];
  if (any.size() > 3) out += ",+" + std::to_string(any.size() - 3);
  return out + ")";
}

}  // namespace jqschema
