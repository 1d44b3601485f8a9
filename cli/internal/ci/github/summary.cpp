/*
 * Builds Markdown texts about a run, appends them to the job's step summary and files matching
 * version reports. Each of the three summaries runs its body inside `Guarded`, which skips it
 * outside GitHub Actions and stops exceptions; the body composes the text, hands it to
 * `AppendOrWarn` and, for linting and changes, ends with a version report built by `DetailsBlock`.
 * Linting findings pass through `SortErrors` before `LintingRows`, so the table follows that
 * order. The functions share no mutable state beyond the files and environment they are given.
 */
#include "cli/internal/ci/github/summary.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <tuple>

#include "cli/internal/ci/github/findings.h"
#include "cli/internal/log/log.h"
#include "cli/internal/markdown/markdown.h"
#include "support/format.h"
#include "support/text/strings.h"
#include "versioning/version_report.h"

namespace cli::ci::github {
namespace {

// The comparison is exact: "TRUE" or "1" counts as outside.
bool InGitHubActions(const EnvLookup& env) { return env("GITHUB_ACTIONS") == "true"; }

// Runs one summary: nothing outside GitHub Actions, and nothing it raises gets out.
void Guarded(const EnvLookup& env, const std::function<void()>& body) {
  if (!InGitHubActions(env)) return;
  auto debug = [&](std::string_view what) {
    if (env("RUNNER_DEBUG") != "true") return;
    std::string line = support::Sprintf("::debug::%v\n", what);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  };
  try {
    body();
  } catch (const std::exception& e) {
    debug(e.what());
  } catch (...) {
    debug("unknown failure");
  }
}

// Turns the failure into a warning so that the caller carries on: a linting run with an unwritable
// summary still files its version report.
void AppendOrWarn(const log::Logger& logger, std::string_view text, const EnvLookup& env) {
  if (support::Error err = AppendStepSummary(text, env)) logger.Warnf("failed to write step summary: %s", err);
}

// Reads `errno`, so it must run straight after the failing system call, before anything else can
// change it.
support::Error Errno(std::string_view what, const std::string& path) {
  return support::Errorf("%s %s: %s", what, path, std::string(std::strerror(errno)));
}

// Writes all of `text` to `fd`, resuming after partial writes and signals.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    // A signal arrived before any byte was written; the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could spin without progress.
    if (n <= 0) return false;
    // With 10 bytes left and 4 written, the next round starts at the fifth byte with 6 to go.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string DetailsBlock(std::string_view summaryTitle, std::string_view body, std::string_view reportLink) {
  std::string out = "<details>\n<summary>";
  out += summaryTitle;
  out += "</summary>\n";
  out += body;
  // The blank line ends the body's paragraph, so the link renders as Markdown on its own.
  if (!reportLink.empty()) out += support::Sprintf("\n\n[View full report](%s)", reportLink);
  out += "\n</details>\n";
  return out;
}

// The rows of the linting table, header first.
std::vector<std::vector<std::string>> LintingRows(const std::vector<support::Error>& findings) {
  // Rows keep the order of `findings`, so callers sort first. Line breaks are replaced here but
  // "|" is left for `CreateMarkdownTable` to escape; using `EscapeCell` would escape it twice.
  std::vector<std::vector<std::string>> rows;
  rows.reserve(findings.size() + 1);
  rows.push_back({"Severity", "Type", "Error", "Line"});
  for (const support::Error& err : findings) {
    const Finding f = Classify(err);
    switch (f.kind) {
      case FindingKind::Validation:
        rows.push_back({utils::ToUpper(f.validation->Severity), "validation", CellText(f.validation->Error()),
                        std::to_string(f.line)});
        break;
      case FindingKind::Unsupported:
        rows.push_back({"warn", "unsupported", CellText(f.unsupported->Error()), std::to_string(f.line)});
        break;
      case FindingKind::Other:
        rows.push_back({"UNKNOWN", "unknown", CellText(err.Message()), ""});
        break;
    }
  }
  return rows;
}

// Case is ignored because validation rows hold "WARN" while unsupported rows hold "warn": dropping
// "warn" removes both. "UNKNOWN" rows match neither severity dropped by the caller and stay.
void DropSeverity(std::vector<std::vector<std::string>>& rows, std::string_view severity) {
  // The header's first cell never reads a severity.
  std::erase_if(rows, [&](const std::vector<std::string>& row) { return support::text::EqualFold(row[0], severity); });
}

}  // namespace

const Settings& DefaultSettings() {
  // Built on the first call and kept for the rest of the program, so the reference may serve as a
  // default argument.
  static const Settings settings;
  return settings;
}

// Only 1 is singular, and the plural is a bare "s", so `word` must be one that forms it that way.
std::string pluralize(int count, std::string_view word) {
  return count == 1 ? support::Sprintf("%d %s", count, word) : support::Sprintf("%d %ss", count, word);
}

support::Error AppendStepSummary(std::string_view markdown, const EnvLookup& env) {
  const std::string path = env("GITHUB_STEP_SUMMARY");
  if (path.empty()) return support::New("GITHUB_STEP_SUMMARY is not set");
  // O_APPEND keeps what is already in the file, and O_CLOEXEC keeps the descriptor out of programs
  // started meanwhile.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Errno("open", path);
  std::string text(markdown);
  text += '\n';
  bool ok = WriteAll(fd, text);
  // The write error is captured before `close`, which may overwrite `errno`.
  support::Error err = ok ? support::Error() : Errno("write", path);
  // A failed close is reported only when the write succeeded, so the first cause wins.
  if (::close(fd) != 0 && !err) err = Errno("close", path);
  return err;
}

// `findings` comes by value, so sorting it leaves the caller's list alone.
void GenerateLintingSummary(const support::Context& ctx, std::string_view titlePrefix, std::string_view statusLine,
                            std::vector<support::Error> findings, std::string_view reportLink, const EnvLookup& env) {
  Guarded(env, [&] {
    const log::Logger logger = log::From(ctx);
    std::string text;
    text.reserve(kStepSummaryLimit);
    text += "# ";
    if (!titlePrefix.empty()) {
      text += titlePrefix;
      text += ' ';
    }
    text += "Linting Summary\n\n";
    if (!reportLink.empty()) text += support::Sprintf("Linting report available at <%s>\n\n", reportLink);
    text += statusLine;
    text += "\n\n";

    SortErrors(findings);
    std::vector<std::vector<std::string>> rows = LintingRows(findings);
    std::string table = markdown::CreateMarkdownTable(rows);
    // Sizes are in bytes. The notice goes in before the rows are thinned and so counts towards the
    // later checks. Hints go first, then warnings and unsupported findings.
    if (text.size() + table.size() > kStepSummaryLimit) {
      text += "*The full linting report has been truncated from this summary due to size limits.*\n\n";
      DropSeverity(rows, "hint");
      table = markdown::CreateMarkdownTable(rows);
      if (text.size() + table.size() > kStepSummaryLimit) {
        DropSeverity(rows, "warn");
        table = markdown::CreateMarkdownTable(rows);
      }
    }
    // If errors and unknown rows alone are still too long, the table is left out, but heading,
    // status and notice are written.
    if (text.size() + table.size() <= kStepSummaryLimit) text += table;
    AppendOrWarn(logger, text, env);

    // Counted from `findings`, not from the thinned rows, so dropped hints still show in the
    // report. Unsupported findings count as warnings; other errors, and validation findings of an
    // unknown severity, are not counted.
    int errors = 0, warnings = 0, hints = 0;
    for (const support::Error& err : findings) {
      const Finding f = Classify(err);
      if (f.kind == FindingKind::Unsupported) {
        ++warnings;
      } else if (f.kind == FindingKind::Validation) {
        const std::string& severity = f.validation->Severity;
        if (severity == "hint") ++hints;
        if (severity == "warn") ++warnings;
        if (severity == "error") ++errors;
      }
    }
    const std::string counts = support::Sprintf("%d errors, %d warnings, %d hints", errors, warnings, hints);
    (void)versioning::AddVersionReport(
        versioning::VersionReport{.Key = "linting_report",
                                  .Priority = 4,
                                  .MustGenerate = false,
                                  .PRReport = DetailsBlock("Linting Report", counts, reportLink)},
        env);
  });
}

void GenerateChangesSummary(const support::Context& ctx, std::string_view reportLink,
                            const changes::Summary& summary, const EnvLookup& env) {
  Guarded(env, [&] {
    const log::Logger logger = log::From(ctx);
    std::string text;
    text.reserve(kStepSummaryLimit);
    text += "# API Changes Summary\n\n";
    if (!reportLink.empty()) text += support::Sprintf("Changes report available at <%s>\n\n", reportLink);
    // Measured with the escapes still in; removing them afterwards can only shorten the text.
    if (text.size() + summary.Text.size() <= kStepSummaryLimit) {
      text += summary.Text;
      text += "\n\n";
    } else {
      text += "*The full changes report has been truncated from this summary due to size limits.*\n\n";
    }
    RE2::GlobalReplace(&text, TerminalEscapePattern(), "");
    AppendOrWarn(logger, text, env);

    // The file keeps the text as it came, escapes and all; it is closed when the summary ends.
    int fd = -1;
    // Holds `fd` by reference and thus sees the descriptor opened further down. It closes on every
    // way out, including the early returns and exceptions; -1 means nothing was opened.
    struct Closer {
      int& fd;
      const log::Logger& logger;
      const std::string path;
      ~Closer() {
        if (fd >= 0 && ::close(fd) != 0) {
          logger.Warnf("failed to close file %s: %s", path, std::string(std::strerror(errno)));
        }
      }
    } closer{fd, logger, env("VANTOREL_OPENAPI_CHANGE_SUMMARY")};
    if (const std::string& path = closer.path; !path.empty()) {
      // O_TRUNC replaces the text of an earlier run, where the step summary is appended to.
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) {
        logger.Warnf("failed to open file %s: %s", path, std::string(std::strerror(errno)));
        // Leaves the whole body, so no version report is filed either; the step summary is already
        // written by then.
        return;
      }
      if (!WriteAll(fd, summary.Text)) {
        logger.Warnf("failed to write file %s: %s", path, std::string(std::strerror(errno)));
        return;
      }
      logger.Infof("wrote changes summary to %q", path);
    }

    // An empty text still files a report, with this sentence as its body.
    const std::string body = summary.Text.empty() ? std::string("No OpenAPI document changes") : summary.Text;
    (void)versioning::AddVersionReport(
        versioning::VersionReport{.Key = "openapi_change_summary",
                                  .Priority = 5,
                                  .MustGenerate = summary.Bump != versioning::BumpNone,
                                  .PRReport = DetailsBlock("OpenAPI Change Summary", body, reportLink)},
        env);
  });
}

void GenerateWorkflowSummary(const support::Context& ctx, const WorkflowSummary& summary, const EnvLookup& env,
                             const Settings& settings) {
  Guarded(env, [&] {
    const log::Logger logger = log::From(ctx);
    support::Result<std::string> diagram = summary.ToMermaidDiagram();
    std::string text;
    if (diagram) {
      text = support::Sprintf(
          "# Generation Workflow Summary\n\n_This is a breakdown of the 'Generate Target' step above_\n%s", *diagram);
    } else {
      // The cause goes to the log only; the page shows the general notice.
      logger.Error("failed to generate github workflow summary", log::Err(diagram.error()));
      text = "# Generation Workflow Summary\n\n:stop_sign: Failed to generate workflow summary. Please try again or "
             "[contact support](mailto:" + settings.SupportEmail + ").";
    }
    AppendOrWarn(logger, text, env);
  });
}

void SortErrors(std::vector<support::Error>& findings) {
  // Sort keys once: group (validation, unsupported, other), severity rank, line, column.
  using Key = std::tuple<int, int, int, int>;
  std::vector<std::pair<Key, support::Error>> keyed;
  keyed.reserve(findings.size());
  for (support::Error& err : findings) {
    const Finding f = Classify(err);
    // Errors of the last group all share this key, so the stable sort leaves them in their given
    // order.
    Key key{2, 0, 0, 0};
    // A hint at 1:2 gets {0, 2, 1, 2} and an error at 40:2 gets {0, 0, 40, 2}: severity is
    // compared before line, so the error comes first.
    if (f.kind == FindingKind::Validation) key = {0, SeverityRank(f.validation->Severity), f.line, f.column};
    if (f.kind == FindingKind::Unsupported) key = {1, 0, f.line, f.column};
    keyed.emplace_back(key, std::move(err));
  }
  // Only keys are compared, and findings with equal keys must keep their order, which plain
  // `std::sort` would not promise.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) findings[i] = std::move(keyed[i].second);
}

const RE2& ExecutionIDPattern() {
  // The greedy `\S+` gives back the closing "-->", so "<!--execution_id:x9-->" yields "x9" even
  // without spaces.
  static const RE2 pattern(R"(<!--\s*execution_id:\s*(\S+)\s*-->)");
  return pattern;
}

// For "\x1b[31m" the intermediates take "[", the parameters "31" and the final character "m". For
// "\x1b]0;title\x07" the first branch takes "0;title" up to BEL.
const RE2& TerminalEscapePattern() {
  // ESC or CSI, intermediates, then an OSC-like run ended by BEL, or numeric parameters and a
  // final character.
  static const RE2 pattern(R"([\x{1B}\x{9B}][\[\]()#;?]*)"
                           R"((?:(?:(?:[a-zA-Z\d]*(?:;[a-zA-Z\d]*)*)?\x{07}))"
                           R"(|(?:(?:\d{1,4}(?:;\d{0,4})*)?[\dA-PRZcf-ntqry=><~])))");
  return pattern;
}

}  // namespace cli::ci::github
