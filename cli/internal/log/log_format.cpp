// Layout of one levelled line: the message rules, the three formatters, the GitHub annotation
// attributes and the JSON of the remaining fields.
#include <map>
#include <mutex>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "support/json/json.h"
#include "support/fs/fs.h"

namespace cli::log {
namespace {

namespace styles = cli::charm::styles;
using support::term::Style;

// Carries text that is already encoded JSON. Empty text counts as no value, so FieldsToJSON writes
// the string "<skipped>" in its place rather than producing a broken object.
class JSONText final : public FieldValue {
 public:
  explicit JSONText(std::string encoded) : encoded_(std::move(encoded)) {}
  std::optional<std::string> JSON() const override {
    if (encoded_.empty()) return std::nullopt;
    return encoded_;
  }

 private:
  std::string encoded_;
};

// Holds its own error object, and AsError points into it, so that pointer is valid only while this
// value lives. GetMessage relies on AsError to tell a real error from other values.
class ErrorValue final : public FieldValue {
 public:
  explicit ErrorValue(support::Error err) : err_(std::move(err)) {}
  const support::Error* AsError() const override { return &err_; }
  std::optional<std::string> JSON() const override {
    return support::json::Quote(err_.Message());
  }

 private:
  support::Error err_;
};

// Guards the list behind Readers(). Take it before touching that list, since registration and
// lookup may run on different threads.
std::mutex g_readersMu;
// The list is built on first use, so a reader registered during static initialisation of another
// source file still finds it constructed.
std::vector<FindingReader>& Readers() {
  static std::vector<FindingReader> readers;
  return readers;
}

// Asks the readers in registration order. The first validation finding wins at once; an
// unsupported one is only remembered, and the first of those is returned when no reader reports a
// validation.
std::optional<Finding> FindFinding(const support::Error& err) {
  std::vector<FindingReader> readers;
  {
    std::lock_guard lock(g_readersMu);
    // The list is copied so that the readers run without the lock. A reader that itself registers
    // another one would otherwise deadlock on this non-recursive mutex.
    readers = Readers();
  }
  std::optional<Finding> unsupported;
  for (const auto& read : readers) {
    std::optional<Finding> f = read(err);
    if (!f) continue;
    if (f->FindingKind == Finding::Kind::Validation) return f;
    if (!unsupported) unsupported = f;
  }
  return unsupported;
}

}  // namespace

Field String(std::string key, std::string value) {
  Field f;
  f.Key = std::move(key);
  f.Kind = FieldKind::String;
  f.String = std::move(value);
  return f;
}

Field Int(std::string key, std::int64_t value) {
  Field f;
  f.Key = std::move(key);
  f.Kind = FieldKind::Int;
  f.Integer = value;
  return f;
}

Field Bool(std::string key, bool value) {
  Field f;
  f.Key = std::move(key);
  f.Kind = FieldKind::Bool;
  // Booleans share the integer slot, as 1 or 0, and leave Interface empty.
  f.Integer = value ? 1 : 0;
  return f;
}

Field Duration(std::string key, std::chrono::nanoseconds value) {
  Field f;
  f.Key = std::move(key);
  f.Kind = FieldKind::Duration;
  // Stored as a count of nanoseconds, so one second becomes 1000000000.
  f.Integer = value.count();
  return f;
}

Field Err(const support::Error& err) { return NamedError("error", err); }

Field NamedError(std::string key, const support::Error& err) {
  // An empty error gives a default Field with an empty key and no value, which FieldsToJSON
  // renders as "":null instead of leaving it out.
  if (!err) return Field();
  Field f;
  f.Key = std::move(key);
  f.Kind = FieldKind::Error;
  f.Interface = std::make_shared<ErrorValue>(err);
  return f;
}

Field JSON(std::string key, std::string encoded) {
  Field f;
  f.Key = std::move(key);
  f.Kind = FieldKind::Any;
  f.Interface = std::make_shared<JSONText>(std::move(encoded));
  return f;
}

Field Any(std::string key, std::shared_ptr<const FieldValue> value) {
  Field f;
  f.Key = std::move(key);
  f.Kind = FieldKind::Any;
  f.Interface = std::move(value);
  return f;
}

void RegisterFindingReader(FindingReader reader) {
  std::lock_guard lock(g_readersMu);
  Readers().push_back(std::move(reader));
}

// Splits the error fields from the rest and decides where the error text goes. With an empty
// message the error becomes the message; otherwise it is put back as a field. An empty message
// with errors "first" and "second" gives the message "second" and no error field.
MessageParts GetMessage(std::string_view msg, std::vector<Field> fields) {
  MessageParts out;
  out.Message = std::string(msg);
  // One extra slot leaves room for the error that may be appended after the loop.
  out.Fields.reserve(fields.size() + 1);
  for (auto& f : fields) {
    if (f.Kind == FieldKind::Error && f.Interface && f.Interface->AsError() && *f.Interface->AsError()) {
      // Each later error overwrites the one before it, so only the last reaches the output. Fields
      // holding an empty error fail the test above and stay among the ordinary fields.
      out.Err = *f.Interface->AsError();
      continue;
    }
    out.Fields.push_back(std::move(f));
  }
  if (out.Err) {
    if (out.Message.empty()) {
      out.Message = out.Err.Message();
    } else {
      // The error is added after the other fields and under the key "error", whatever key it was
      // first given.
      out.Fields.push_back(Err(out.Err));
    }
  }
  return out;
}

std::string FieldsToJSON(const std::vector<Field>& fields) {
  // Keys in ascending byte order, a later field replacing an earlier one of the same key;
  // each value is held already encoded.
  std::map<std::string, std::string> values;
  for (const auto& f : fields) {
    std::string v;
    switch (f.Kind) {
      case FieldKind::String:
        v = support::json::Quote(f.String);
        break;
      case FieldKind::Error:
        if (f.Interface && f.Interface->AsError()) {
          v = support::json::Quote(f.Interface->AsError()->Message());
        } else if (f.Interface) {
          // An error field whose value is not an error object falls back to its own JSON, and to
          // "<skipped>" when it has none.
          v = f.Interface->JSON().value_or(support::json::Quote("<skipped>"));
        } else {
          v = "null";
        }
        break;
      default:
        // This branch looks only at Interface. Int, Bool and Duration fields keep their value in
        // Integer and have no Interface, so they come out as null.
        v = f.Interface ? f.Interface->JSON().value_or(support::json::Quote("<skipped>")) : "null";
        break;
    }
    values[f.Key] = std::move(v);
  }
  // No fields means no text at all, not even the tab, so a plain message ends cleanly.
  if (values.empty()) return {};
  // Characters significant in HTML are written as Unicode escapes.
  support::json::Writer w(support::json::Options{.EscapeHTML = true});
  w.BeginObject();
  // The values are JSON already, so they go in raw; quoting them again would turn objects and
  // nulls into strings.
  for (const auto& [k, v] : values) w.Key(k).Raw(v);
  w.EndObject();
  auto out = w.Finish();
  // The leading tab separates the object from the message in front of it. If the writer fails, the
  // fields are dropped and the message still goes out.
  return out ? "\t" + *out : std::string();
}

// Workflow-command text: '%', CR and LF would end or forge the command in the data; a
// property value must also not contain ',' (which separates properties) or ':' (which ends
// them).
std::string EscapeGithub(std::string_view s, bool property) {
  std::string out;
  out.reserve(s.size());
  // One pass over the input, so the percent signs added here are not escaped again: "100%\n"
  // becomes "100%25%0A".
  for (char c : s) {
    switch (c) {
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      case ':': out += property ? "%3A" : ":"; break;
      case ',': out += property ? "%2C" : ","; break;
      default: out += c;
    }
  }
  return out;
}
std::string EscapeGithubData(std::string_view s) { return EscapeGithub(s, false); }
std::string EscapeGithubProperty(std::string_view s) { return EscapeGithub(s, true); }

// Returns the text between "::error" and the closing "::", starting with a space. It is empty when
// there is no error or no reader recognises it, which leaves a bare "::error::".
std::string GetGithubAnnotationAttributes(std::string_view file, const support::Error& err) {
  if (!err) return {};
  std::optional<Finding> f = FindFinding(err);
  if (!f) return {};
  // Zero and negative positions both become -1, the value written for an unknown line or column.
  const int line = f->Line > 0 ? f->Line : -1;
  const int col = f->Column > 0 ? f->Column : -1;
  // The path is cleaned before it is escaped, so "api//specs/./a.yaml" becomes "api/specs/a.yaml"
  // and an empty file name becomes ".".
  const std::string path = EscapeGithubProperty(support::fs::Clean(file));
  if (f->FindingKind == Finding::Kind::Validation) {
    // Any severity other than "hint" or "warn" is titled Error, including an unknown or empty one.
    std::string_view title = f->Severity == "hint" ? "Hint" : f->Severity == "warn" ? "Warning" : "Error";
    return support::Sprintf(" file=%s,line=%d,col=%d,title=%s", path, line, col,
                            EscapeGithubProperty(support::Sprintf("Validation %s", title)));
  }
  return support::Sprintf(" file=%s,line=%d,col=%d,title=Unsupported", path, line, col);
}

// Styles the whole message and adds no level word. An unknown level returns an empty string,
// unlike the other two formatters, which return the message unstyled.
std::string BasicFormatter(const Logger&, std::string_view level, std::string_view msg, const support::Error&) {
  if (level == "debug") return styles::MutedStyle.Render(msg);
  if (level == "info") return styles::InfoStyle.Render(msg);
  if (level == "warn") return styles::WarningStyle.Render(msg);
  if (level == "error") return styles::ErrorStyle.Render(msg);
  if (level == "success") return styles::SuccessStyle.Render(msg);
  return {};
}

std::string PrefixedFormatter(const Logger&, std::string_view level, std::string_view msg, const support::Error&) {
  // Only the level word, with its tab, is styled and made bold; the message follows as plain text.
  auto prefixed = [&](const Style& s, std::string_view word) {
    return Style(s).Bold().Render(word) + std::string(msg);
  };
  if (level == "debug") return prefixed(styles::MutedStyle, "DEBUG\t");
  // Success shares the INFO word and style, so the two cannot be told apart in prefixed output.
  if (level == "info" || level == "success") return prefixed(styles::InfoStyle, "INFO\t");
  if (level == "warn") return prefixed(styles::WarningStyle, "WARN\t");
  if (level == "error") return prefixed(styles::ErrorStyle, "ERROR\t");
  return std::string(msg);
}

std::string GithubFormatter(const Logger& l, std::string_view level, std::string_view msg,
                            const support::Error& err) {
  if (level == "debug") return styles::MutedStyle.Render("DEBUG\t") + std::string(msg);
  if (level == "info") return styles::InfoStyle.Render("INFO\t") + std::string(msg);
  if (level == "success") return styles::SuccessStyle.Render("SUCCESS\t") + std::string(msg);
  if (level == "warn" || level == "error") {
    std::string attrs = GetGithubAnnotationAttributes(l.GetAssociatedFile(), err);
    // Only warnings and errors become workflow commands, so only their messages need escaping. A
    // raw line break would end the command and let the rest of the message start a new one.
    return support::Sprintf(level == "warn" ? "::warning%s::" : "::error%s::", attrs) + EscapeGithubData(msg);
  }
  return std::string(msg);
}

}  // namespace cli::log
