// Terminal Markdown: every built-in help text rendered for a colour terminal at 120 columns,
// against cmark-gfm's own HTML rendering of the same texts (parse and render both, with the
// same extensions). The help texts are rendered at every start of the CLI.
//
// After the Google Benchmark runs, one line gives the ratio measured in the same run:
//   markdown_render: terminal 41.2 us, html 19.8 us per pass over 12 texts: ratio 2.08 (limit 3.00)
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cmd/help_texts.h"
#include "cli/cmd/root.h"
#include "cli/internal/model/commands/declarations.h"
#include "support/term/markdown.h"

namespace {

// The Markdown sources: under CLI_RUNTIME=docs the CLI keeps its texts as written.
const std::vector<std::string>& HelpTexts() {
  static const std::vector<std::string> texts = [] {
    ::setenv("CLI_RUNTIME", "docs", 1);
    std::vector<std::string> out;
    cli::model::commands::Declare({.RenderMarkdown = [&out](std::string_view md) {
      out.emplace_back(md);
      return std::string(md);
    }});
    out.push_back(cli::cmd::RootLongHelp());
    const cli::cmd::HelpTexts& g = cli::cmd::GroupHelpTexts();
    for (const std::string* t : {&g.Bump, &g.BumpExample, &g.Configure, &g.Diff, &g.Overlay, &g.Suggest}) {
      out.push_back(*t);
    }
    ::unsetenv("CLI_RUNTIME");
    return out;
  }();
  return texts;
}

const support::term::MarkdownRenderer& Terminal() {
  static const support::term::MarkdownRenderer r =
      *support::term::MarkdownRenderer::New({.Sheet = support::term::DarkMarkdownStyle(),
                                             .WordWrap = 120,
                                             .Colors = {support::term::Profile::TrueColor, true}});
  return r;
}

std::size_t TerminalPass() {
  std::size_t bytes = 0;
  for (const std::string& t : HelpTexts()) bytes += Terminal().Render(t)->size();
  return bytes;
}

std::size_t HtmlPass() {
  static const std::vector<cmark_syntax_extension*> extensions = [] {
    cmark_gfm_core_extensions_ensure_registered();
    std::vector<cmark_syntax_extension*> out;
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) out.push_back(cmark_find_syntax_extension(name));
    return out;
  }();
  std::size_t bytes = 0;
  for (const std::string& t : HelpTexts()) {
    cmark_parser* p = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (cmark_syntax_extension* e : extensions) cmark_parser_attach_syntax_extension(p, e);
    cmark_parser_feed(p, t.data(), t.size());
    cmark_node* doc = cmark_parser_finish(p);
    char* html = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(p));
    bytes += std::strlen(html);
    std::free(html);
    cmark_node_free(doc);
    cmark_parser_free(p);
  }
  return bytes;
}

void BM_TerminalMarkdown(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TerminalPass());
}
BENCHMARK(BM_TerminalMarkdown);

void BM_CmarkHtml(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HtmlPass());
}
BENCHMARK(BM_CmarkHtml);

// Microseconds per pass of each renderer: rounds of a tenth of a second each, taken in
// turns so that both see the same machine, and the best round of each counts.
std::pair<double, double> PerPass() {
  auto round = [](std::size_t (*pass)()) {
    const auto start = std::chrono::steady_clock::now();
    int n = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(100)) {
      benchmark::DoNotOptimize(pass());
      ++n;
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
  };
  double terminal = 1e300, html = 1e300;
  for (int i = 0; i < 10; ++i) {
    terminal = std::min(terminal, round(TerminalPass));
    html = std::min(html, round(HtmlPass));
  }
  return {terminal, html};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto [terminal, html] = PerPass();
  std::printf("markdown_render: terminal %.1f us, html %.1f us per pass over %zu texts: ratio %.2f (limit 3.00)\n",
              terminal, html, HelpTexts().size(), terminal / html);
  return 0;
}
