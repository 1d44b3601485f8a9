// The text passes of the Java and PHP formatters around their plugins. The expressions are
// RE2's: leftmost-first matching, and `\s` (tab, line feed, form feed, carriage return,
// space) running across line breaks in the multi-line ones, which the passes rely on.
#include <re2/re2.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "generator/internal/format/csharp.h"
#include "generator/internal/format/format.h"

namespace generator::format {
namespace {

const RE2& EmptyTrailingComment() {
  static const RE2 re(R"(\s*//\s*$)");
  return re;
}
const RE2& AnnotationComment() {
  static const RE2 re(R"((?m)^(\s*@\w+(?:\([^)]*\))?)\s*//\s*(.+?)\s*$)");
  return re;
}
const RE2& CommaLineAfterComment() {
  static const RE2 re(R"((?m)(^[ \t]*//.+\n)[ \t]*,[ \t]*\n)");
  return re;
}

}  // namespace

std::string stripTrailingEmptyComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    std::string line(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    RE2::GlobalReplace(&line, EmptyTrailingComment(), "");
    out += line;
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

std::string javaBeforePlugin(std::string_view text) {
  std::string out = stripTrailingEmptyComments(text);
  RE2::GlobalReplace(&out, AnnotationComment(), R"(\1 /* \2 */)");
  return out;
}

std::string javaAfterPlugin(std::string_view text) {
  std::string out(text);
  RE2::GlobalReplace(&out, CommaLineAfterComment(), R"(\1)");
  return out;
}

support::Result<std::string> formatJavaWith(dprintFormatter& plugin, std::string_view path, std::string_view content,
                                            const support::Context& ctx) {
  auto formatted = plugin.Format(ctx, path, javaBeforePlugin(content));
  if (!formatted) return std::string(content);
  return javaAfterPlugin(*formatted);
}

// Java files go through the embedded clang-format program (the C# formatter's module), which
// takes the language from the file name, with a Java layout: four-space indents, eight for
// continued lines, 120 columns. The text passes around it are the ones of the Java plugin.
constexpr std::string_view kJavaStyle =
    "{BasedOnStyle: Google, IndentWidth: 4, ContinuationIndentWidth: 8, ColumnLimit: 120, "
    "AllowShortIfStatementsOnASingleLine: WithoutElse, AllowShortFunctionsOnASingleLine: Empty}";
constexpr auto kJavaFileBudget = std::chrono::seconds(60);

namespace {

// The Java servers not in use: one is taken per file and given back after it, so there are as
// many as threads formatting Java at once, each formatting file after file.
struct JavaServers {
  std::mutex mu;
  std::vector<std::unique_ptr<clangfmtServer>> free;
};
JavaServers& JavaServerPool() {
  static JavaServers* s = new JavaServers();  // lives until the process ends
  return *s;
}

std::vector<std::string> JavaArgs() { return {"clang-format-wasi", "--style=" + std::string(kJavaStyle)}; }

}  // namespace

support::Result<std::string> formatJava(std::string_view path, std::string_view content) {
  std::string name(path);
  if (!name.ends_with(".java")) name += ".java";
  const std::string input = javaBeforePlugin(content);
  auto [ctx, cancel] = support::WithTimeout(support::Background(), kJavaFileBudget);
  std::unique_ptr<clangfmtServer> server;
  {
    std::lock_guard guard(JavaServerPool().mu);
    if (!JavaServerPool().free.empty()) {
      server = std::move(JavaServerPool().free.back());
      JavaServerPool().free.pop_back();
    }
  }
  if (server == nullptr) server = std::make_unique<clangfmtServer>(JavaArgs(), ".java");
  clangfmtRun r = server->Format(ctx, input);
  if (server->Healthy()) {
    std::lock_guard guard(JavaServerPool().mu);
    JavaServerPool().free.push_back(std::move(server));
  }
  server.reset();
  // A file the server did not format cleanly (or a server that failed) goes through a fresh
  // program with the file on standard input, which gives the result of record for it.
  if (r.error || r.exit_code != 0 || !r.err.empty()) {
    r = runClangfmt(ctx, {"clang-format-wasi", "--style=" + std::string(kJavaStyle), "--assume-filename=" + name}, input);
  }
  cancel();
  // A failed run (or no output) leaves the file as it was generated.
  if (r.error || r.exit_code != 0 || r.out.empty()) return std::string(content);
  return javaAfterPlugin(r.out);
}

std::string phpKeepMissingLineFeed(std::string_view input, std::string formatted) {
  if (!input.empty() && input.back() != '\n') {
    while (!formatted.empty() && formatted.back() == '\n') formatted.pop_back();
  }
  return formatted;
}

support::Result<std::string> formatPHPWith(dprintFormatter& plugin, std::string_view path, std::string_view content,
                                           const support::Context& ctx) {
  auto formatted = plugin.Format(ctx, path, content);
  if (!formatted) return std::string(content);
  return phpKeepMissingLineFeed(content, std::move(*formatted));
}

}  // namespace generator::format
