// The CLI's console logger, carried in the call context.
//
// Every command writes its console output through `Logger`: levelled messages (debug, info,
// warn, error, success) with structured fields, plain and styled prints, GitHub Actions
// workflow commands and progress steps. A `Logger` is a small value: take it from the context
// with `From`, derive variants with the `With...` builders (each returns a changed copy and
// leaves the receiver alone), and store it back under `LoggerContextKey` for callees.
//
//   log::Logger l = log::From(ctx).WithAssociatedFile(path);
//   l.Warn("unused component", log::String("name", name));   // "unused component\t{...}"
//   l.Error("", log::Err(err));                               // the error's text alone
//   auto step = l.Scope("sources").StartStep("Fetch");  ...  step->Succeed();
//
// Output goes to standard error unless `WithWriter` says otherwise. The line of a levelled
// message is laid out by the logger's formatter (`BasicFormatter` outside GitHub Actions,
// `GithubFormatter` when GITHUB_ACTIONS is "true" when the logger is made, `PrefixedFormatter`
// on request), followed by the remaining fields as one JSON object after a tab. Every written
// text goes through the inline Markdown markers (*bold*, ^italic^, `code`), except an error's
// own text standing for the message and the field values, which are shown as they are. In GitHub
// annotations, messages and attribute values are escaped as workflow commands require, so a
// text from a document can never start a workflow command of its own.
//
// Thread-safety: copies may be used from any number of threads; nothing here takes a lock.
// The listener queue is safe for several senders; a capture list is appended to without a
// lock, so a logger with a capture list belongs to one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/format.h"
#include "support/term/term.h"

namespace support::task {
template <class T>
class Channel;
}

namespace cli::log {

using Level = std::string;

// Value slot of a structured field holding something other than a text or an integer.
class FieldValue {
 public:
  virtual ~FieldValue() = default;
  // The error it holds, if it is one.
  virtual const support::Error* AsError() const { return nullptr; }
  // Its JSON encoding, or nothing when it cannot be encoded.
  virtual std::optional<std::string> JSON() const = 0;
};

enum class FieldKind : std::uint8_t { String, Error, Skip, Int, Bool, Duration, Any };

// A structured field: key, kind and the slot its kind uses.
struct Field {
  std::string Key;
  FieldKind Kind = FieldKind::Skip;
  std::int64_t Integer = 0;
  std::string String;
  std::shared_ptr<const FieldValue> Interface;
};

Field String(std::string key, std::string value);
Field Int(std::string key, std::int64_t value);
Field Bool(std::string key, bool value);
Field Duration(std::string key, std::chrono::nanoseconds value);
// An error under the key "error"; an absent error gives a field of the skip kind.
Field Err(const support::Error& err);
Field NamedError(std::string key, const support::Error& err);
// An arbitrary value given by its JSON text (an empty text cannot be encoded).
Field JSON(std::string key, std::string encoded);
Field Any(std::string key, std::shared_ptr<const FieldValue> value);

inline constexpr std::string_view LoggerContextKeyName = "cli-logger-context";

enum class MsgType : std::uint8_t { Github, StepSkipped, Step, Studio };
std::string_view MsgTypeText(MsgType t);  // "github", "step_skipped", "step", "studio"

enum class StepStatus : std::uint8_t { Pending, Success, Failed, Skipped };
std::string_view StepStatusText(StepStatus s);  // "pending", "success", "failed", "skipped"

struct StepMsg {
  std::string ID;
  std::vector<std::string> Path;
  StepStatus Status = StepStatus::Pending;
};

struct Msg {
  std::string Msg;
  MsgType Type = MsgType::Github;
  std::shared_ptr<const StepMsg> Step;
};

// A progress step; only the first of its three operations reports anything.
class Step {
 public:
  virtual ~Step() = default;
  virtual void Succeed() = 0;
  virtual void Fail() = 0;
  virtual void Skip() = 0;
};

// Where output goes; an empty writer discards everything.
using Writer = std::function<void(std::string_view)>;
Writer StderrWriter();

class Logger;
// Builds the line of a levelled message (without the newline and the field JSON).
using Formatter =
    std::function<std::string(const Logger&, std::string_view level, std::string_view msg, const support::Error& err)>;

class Logger {
 public:
  // Use `New` or `NewNoop`; a default-made logger writes nowhere.
  Logger() = default;

  Logger WithLevel(Level level) const;
  Logger WithAssociatedFile(std::string_view path) const;
  Logger WithInteractiveOnly() const;
  Logger WithStyle(const support::term::Style& style) const;
  Logger WithFormatter(Formatter formatter) const;
  Logger WithWriter(Writer writer) const;
  Logger WithWarnCapture(std::shared_ptr<std::vector<std::string>> list) const;
  Logger WithListener(const support::task::Channel<Msg>& queue) const;
  Logger With(std::vector<Field> fields) const;
  Logger Scope(std::string name) const;
  Logger Copy() const { return *this; }

  const Level& GetLevel() const { return level_; }
  const std::string& GetAssociatedFile() const { return associatedFile_; }
  const std::vector<Field>& GetFields() const { return fields_; }
  const std::vector<std::string>& GetPathPrefix() const { return pathPrefix_; }

  template <class... F>
  void Debug(std::string_view msg, F&&... fields) const { Levelled(Lvl::Debug, msg, {std::forward<F>(fields)...}); }
  template <class... F>
  void Info(std::string_view msg, F&&... fields) const { Levelled(Lvl::Info, msg, {std::forward<F>(fields)...}); }
  template <class... F>
  void Warn(std::string_view msg, F&&... fields) const { Levelled(Lvl::Warn, msg, {std::forward<F>(fields)...}); }
  template <class... F>
  void Error(std::string_view msg, F&&... fields) const { Levelled(Lvl::Error, msg, {std::forward<F>(fields)...}); }
  template <class... F>
  void Success(std::string_view msg, F&&... fields) const { Levelled(Lvl::Success, msg, {std::forward<F>(fields)...}); }

  template <class... A>
  void Infof(std::string_view format, const A&... args) const { Info(support::Sprintf(format, args...)); }
  template <class... A>
  void Warnf(std::string_view format, const A&... args) const { Warn(support::Sprintf(format, args...)); }
  template <class... A>
  void Errorf(std::string_view format, const A&... args) const { Error(support::Sprintf(format, args...)); }
  template <class... A>
  void Successf(std::string_view format, const A&... args) const { Success(support::Sprintf(format, args...)); }

  void Print(std::string_view text) const { Fprint(writer_, text); }
  void Println(std::string_view text) const;
  template <class... A>
  void Printf(std::string_view format, const A&... args) const { Println(support::Sprintf(format, args...)); }
  void PrintStyled(const support::term::Style& style, std::string_view text) const;
  template <class... A>
  void PrintfStyled(const support::term::Style& style, std::string_view format, const A&... args) const {
    PrintStyled(style, support::Sprintf(format, args...));
  }
  void Fprintln(const Writer& w, std::string_view text) const;
  // The one output path: filters interactive-only loggers, applies the style and the markers.
  void Fprint(const Writer& w, std::string_view text) const;
  // The value's default text and "\n", straight to the writer: no style, no markers.
  template <class V>
  void PrintlnUnstyled(const V& value) const { WriteUnstyled(support::Sprintf("%v\n", value)); }

  // A GitHub Actions workflow command: sent to the listener, written only under GitHub Actions.
  void Github(std::string_view text) const;
  std::unique_ptr<Step> StartStep(std::string name) const;

 private:
  friend Logger New();
  friend Logger NewNoop();
  enum class Lvl : std::uint8_t { Debug, Info, Warn, Error, Success };
  void Levelled(Lvl lvl, std::string_view msg, std::vector<Field> fields) const;
  void WriteUnstyled(std::string_view text) const;

  Level level_ = "info";
  std::string associatedFile_;
  std::vector<Field> fields_;
  bool interactiveOnly_ = false;
  std::shared_ptr<const support::term::Style> style_;
  Formatter formatter_;
  Writer writer_;
  std::shared_ptr<std::vector<std::string>> warnCapture_;
  std::shared_ptr<support::task::Channel<Msg>> listener_;
  std::vector<std::string> pathPrefix_;
};

Logger New();
Logger NewNoop();

// The logger stored in the context under "cli-logger-context", else a fresh `New()`.
Logger From(const support::Context& ctx);
support::Context WithLogger(const support::Context& parent, Logger logger);

// Formatters (see log_format.cpp for the layout of each level).
std::string BasicFormatter(const Logger& l, std::string_view level, std::string_view msg, const support::Error& err);
std::string PrefixedFormatter(const Logger& l, std::string_view level, std::string_view msg,
                              const support::Error& err);
std::string GithubFormatter(const Logger& l, std::string_view level, std::string_view msg, const support::Error& err);

// What the GitHub annotations read from a finding of the generator found along an error's
// chain of causes. The generator's error types register a reader at start-up; the log package
// cannot name them, as the generator builds on it.
struct Finding {
  enum class Kind : std::uint8_t { Validation, Unsupported };
  Kind FindingKind = Kind::Validation;
  std::string Severity;  // validation findings: "hint", "warn", "error"
  int Line = 0;          // 0 when unknown
  int Column = 0;
};
using FindingReader = std::function<std::optional<Finding>(const support::Error&)>;
// Registered before commands run; read-only afterwards.
void RegisterFindingReader(FindingReader reader);

// Internals exposed for the formatters' tests.
struct MessageParts {
  std::string Message;
  std::vector<Field> Fields;
  support::Error Err;
};
MessageParts GetMessage(std::string_view msg, std::vector<Field> fields);
std::string FieldsToJSON(const std::vector<Field>& fields);
std::string GetGithubAnnotationAttributes(std::string_view file, const support::Error& err);
// Escaping of workflow-command data and property values.
std::string EscapeGithubData(std::string_view s);
std::string EscapeGithubProperty(std::string_view s);

}  // namespace cli::log
