/*
 * Builds console lines from levelled messages, passes prints to a writer and sends progress
 * messages to an optional listener queue. Loggers are values: each builder copies the receiver and
 * changes one setting, though copies share the capture list and the queue. Levelled messages are
 * filtered, merged with the logger's fields, formatted and passed to `Fprint`, which applies style
 * and markers; `WriteUnstyled` goes round it. Steps report through the queue alone, workflow
 * commands through the queue and, under GitHub Actions, the writer.
 */
#include "cli/internal/log/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/utils/utils.h"
#include "support/task/channel.h"
#include "support/text/strings.h"
#include "support/text/uuid.h"

namespace cli::log {
namespace {

constexpr support::ContextKey<Logger> kLoggerKey{LoggerContextKeyName};

// Only the exact text `true` counts, not `1` or `TRUE`. The variable is read on every call, while
// the formatter that `New` picks from it stays with the logger.
bool GithubActions() {
  const char* v = std::getenv("GITHUB_ACTIONS");
  return v != nullptr && std::string_view(v) == "true";
}

class NoopStep final : public Step {
 public:
  void Succeed() override {}
  void Fail() override {}
  void Skip() override {}
};

class LoggerStep final : public Step {
 public:
  LoggerStep(std::string id, std::vector<std::string> path, std::shared_ptr<support::task::Channel<Msg>> listener)
      : id_(std::move(id)), path_(std::move(path)), listener_(std::move(listener)) {}
  void Succeed() override { Finish(StepStatus::Success); }
  void Fail() override { Finish(StepStatus::Failed); }
  void Skip() override { Finish(StepStatus::Skipped); }

 private:
  void Finish(StepStatus status) {
    // The first outcome wins: `Succeed` followed by a clean-up `Fail` sends only the success. This
    // also holds when several threads finish the step at once.
    std::call_once(once_, [&] {
      // Carries the same id and path as the pending message, so a listener can pair the two.
      auto step = std::make_shared<StepMsg>(StepMsg{id_, path_, status});
      (void)listener_->Send(Msg{"", MsgType::Step, std::move(step)});
    });
  }
  std::string id_;
  std::vector<std::string> path_;
  std::shared_ptr<support::task::Channel<Msg>> listener_;
  std::once_flag once_;
};

}  // namespace

std::string_view MsgTypeText(MsgType t) {
  switch (t) {
    case MsgType::Github: return "github";
    case MsgType::StepSkipped: return "step_skipped";
    case MsgType::Step: return "step";
    case MsgType::Studio: return "studio";
  }
  return "";
}

std::string_view StepStatusText(StepStatus s) {
  switch (s) {
    case StepStatus::Pending: return "pending";
    case StepStatus::Success: return "success";
    case StepStatus::Failed: return "failed";
    case StepStatus::Skipped: return "skipped";
  }
  return "";
}

Writer StderrWriter() {
  return [](std::string_view text) {
    // `write` may take only part of the text: if 4 of 10 bytes went out, the next round sends the
    // other 6. An interrupted call is repeated.
    while (!text.empty()) {
      ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // write errors are ignored
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  };
}

Logger New() {
  Logger l;
  l.formatter_ = GithubActions() ? Formatter(GithubFormatter) : Formatter(BasicFormatter);
  l.writer_ = StderrWriter();
  return l;
}

Logger NewNoop() {
  Logger l;
  // The level alone would not silence this logger, as errors and successes are written at every
  // level; the writer that does nothing does.
  l.level_ = "error";
  l.formatter_ = BasicFormatter;
  l.writer_ = [](std::string_view) {};
  return l;
}

Logger From(const support::Context& ctx) {
  if (const Logger* l = ctx.Value(kLoggerKey)) return *l;
  return New();
}

support::Context WithLogger(const support::Context& parent, Logger logger) {
  return support::WithValue(parent, kLoggerKey, std::move(logger));
}

Logger Logger::WithLevel(Level level) const {
  Logger l = *this;
  l.level_ = std::move(level);
  return l;
}

Logger Logger::WithAssociatedFile(std::string_view path) const {
  Logger l = *this;
  constexpr std::string_view kRepo = "/repo/";
  // `/repo/api/openapi.yaml` becomes `api/openapi.yaml`; a path without the prefix is kept whole.
  if (path.starts_with(kRepo)) path.remove_prefix(kRepo.size());
  l.associatedFile_ = std::string(path);
  return l;
}

Logger Logger::WithInteractiveOnly() const {
  Logger l = *this;
  l.interactiveOnly_ = true;
  return l;
}

Logger Logger::WithStyle(const support::term::Style& style) const {
  Logger l = *this;
  l.style_ = std::make_shared<const support::term::Style>(style);
  return l;
}

Logger Logger::WithFormatter(Formatter formatter) const {
  Logger l = *this;
  l.formatter_ = std::move(formatter);
  return l;
}

Logger Logger::WithWriter(Writer writer) const {
  Logger l = *this;
  l.writer_ = std::move(writer);
  return l;
}

Logger Logger::WithWarnCapture(std::shared_ptr<std::vector<std::string>> list) const {
  Logger l = *this;
  l.warnCapture_ = std::move(list);
  return l;
}

Logger Logger::WithListener(const support::task::Channel<Msg>& queue) const {
  Logger l = *this;
  // log.h only declares `Channel`, so it is held by pointer; a step shares that pointer and can
  // report after its logger is gone.
  l.listener_ = std::make_shared<support::task::Channel<Msg>>(queue);
  return l;
}

Logger Logger::With(std::vector<Field> fields) const {
  Logger l = *this;
  std::vector<Field> merged;
  // New fields go after the existing ones, and a repeated key is not replaced here.
  merged.reserve(fields_.size() + fields.size());
  merged.insert(merged.end(), fields_.begin(), fields_.end());
  for (auto& f : fields) merged.push_back(std::move(f));
  l.fields_ = std::move(merged);
  return l;
}

Logger Logger::Scope(std::string name) const {
  Logger l = *this;
  std::vector<std::string> prefix = pathPrefix_;
  prefix.push_back(std::move(name));
  l.pathPrefix_ = std::move(prefix);
  return l;
}

void Logger::Levelled(Lvl lvl, std::string_view msg, std::vector<Field> fields) const {
  std::string_view levelText;
  bool write = false;
  switch (lvl) {
    case Lvl::Debug:
      write = level_ == "debug";
      levelText = "debug";
      break;
    case Lvl::Info:
      write = level_ == "info";
      levelText = "info";
      break;
    case Lvl::Warn:
      write = level_ == "info" || level_ == "warn";
      levelText = "warn";
      break;
    case Lvl::Error:
      write = true;
      levelText = "error";
      break;
    case Lvl::Success:
      write = true;
      levelText = "success";
      break;
  }
  // A filtered message ends here, so a warning that is not written is not captured either.
  if (!write) return;

  std::vector<Field> all;
  all.reserve(fields_.size() + fields.size());
  all.insert(all.end(), fields_.begin(), fields_.end());
  for (auto& f : fields) all.push_back(std::move(f));
  MessageParts parts = GetMessage(msg, std::move(all));
  // An error's text and the field values are data, never markup: their markers stay as they are.
  if (msg.empty() && parts.Err) parts.Message = charm::styles::EscapeMarkdown(parts.Message);
  std::string line = formatter_ ? formatter_(*this, levelText, parts.Message, parts.Err) : std::string();
  line += charm::styles::EscapeMarkdown(FieldsToJSON(parts.Fields));
  Fprint(writer_, line + "\n");
  // Captured without the newline and before `Fprint` applies style and markers, so the list holds
  // the line as the formatter and the fields made it.
  if (lvl == Lvl::Warn && warnCapture_) warnCapture_->push_back(line);
}

void Logger::Println(std::string_view text) const {
  std::string s(text);
  // Joined first, so that the writer gets the text and its newline in one call.
  s += '\n';
  Fprint(writer_, s);
}

void Logger::PrintStyled(const support::term::Style& style, std::string_view text) const {
  Println(style.Render(text));
}

void Logger::Fprintln(const Writer& w, std::string_view text) const {
  std::string s(text);
  s += '\n';
  Fprint(w, s);
}

void Logger::Fprint(const Writer& w, std::string_view text) const {
  if (!w) return;
  // An interactive-only logger stays silent under GitHub Actions even if the terminal check
  // passes.
  if (interactiveOnly_ && (!utils::IsInteractive() || GithubActions())) return;
  // The style is applied first and the markers are resolved last, on the styled text.
  std::string s = style_ ? style_->Render(text) : std::string(text);
  w(charm::styles::InjectMarkdownStyles(s));
}

void Logger::WriteUnstyled(std::string_view text) const {
  if (!writer_) return;
  if (interactiveOnly_ && !utils::IsInteractive()) return;
  writer_(text);
}

void Logger::Github(std::string_view text) const {
  if (listener_) {
    std::string_view trimmed = support::text::TrimSpace(text);
    constexpr std::string_view kGroup = "::group::";
    constexpr std::string_view kSkipped = "(skipped)";
    // `::group::Fetch (skipped)` is sent as `StepSkipped` with the text `::group::Fetch`; the
    // group prefix stays. Other text is sent untrimmed.
    if (trimmed.starts_with(kGroup) && trimmed.ends_with(kSkipped)) {
      std::string_view rest = support::text::TrimSpace(trimmed.substr(0, trimmed.size() - kSkipped.size()));
      (void)listener_->Send(Msg{std::string(rest), MsgType::StepSkipped, nullptr});
    } else {
      (void)listener_->Send(Msg{std::string(text), MsgType::Github, nullptr});
    }
  }
  // Happens with or without a listener. No newline is added, so the caller has to supply it.
  if (GithubActions()) Fprint(writer_, text);
}

std::unique_ptr<Step> Logger::StartStep(std::string name) const {
  // Without a listener the caller still gets a step to finish, so it needs no null check.
  if (!listener_) return std::make_unique<NoopStep>();
  std::vector<std::string> path = pathPrefix_;
  path.push_back(std::move(name));
  std::string id;
  // If no id can be made, it stays empty and the step is still reported.
  if (auto uuid = support::text::NewUUIDv4()) id = uuid->String();
  // `id` and `path` are copied here because the returned step takes them over below. Sending
  // before returning puts the pending message ahead of the outcome.
  auto pending = std::make_shared<StepMsg>(StepMsg{id, path, StepStatus::Pending});
  (void)listener_->Send(Msg{"", MsgType::Step, std::move(pending)});
  return std::make_unique<LoggerStep>(std::move(id), std::move(path), listener_);
}

}  // namespace cli::log
