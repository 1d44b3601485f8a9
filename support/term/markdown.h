// Markdown rendered for the terminal: a CommonMark document with the GitHub extensions
// (tables, strikethrough, autolinks, task lists) turned into styled, word-wrapped text.
//
// Parsing is cmark-gfm's; the layout and the looks are ours. Headings, emphasis, code,
// links, lists (bullets "•", numbers, task boxes), block quotes ("│ "), code blocks, rules
// and tables are drawn with a `MarkdownStyleSheet`, dark or light, and paragraphs wrap at the
// renderer's width (every line is indented by the margin, two columns unless set, within that
// width). The output begins and ends with a line break.
//
//   auto r = support::term::MarkdownRenderer::New({.Sheet = support::term::DarkMarkdownStyle(),
//                                                  .WordWrap = 120});
//   if (!r) return r.error();
//   support::Result<std::string> text = r->Render("# Title\n\nSome *words*.");
//
// A renderer's styles are turned into escape sequences once, when it is made, under the
// renderer it was given; without colours the text is laid out the same with no sequence.
//
// Thread-safety: `Render` is const and may be called from several threads at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/term/term.h"

namespace support::term {

struct MarkdownStyleSheet {
  Style Text, Heading1, Heading, Emph, Strong, Strike, Code, CodeBlock, Link, LinkText, Image, Quote, Rule,
      Bullet, TableHeader, TableBorder, Html;
};
MarkdownStyleSheet DarkMarkdownStyle();
MarkdownStyleSheet LightMarkdownStyle();

struct MarkdownOptions {
  MarkdownStyleSheet Sheet = DarkMarkdownStyle();
  int WordWrap = 80;  // columns, the margin included; 0: no wrapping
  int Margin = 2;     // columns of blanks before every line of the document
  Renderer Colors = DefaultRenderer();
};

class MarkdownRenderer {
 public:
  // Fails when the Markdown extensions cannot be loaded.
  static Result<MarkdownRenderer> New(MarkdownOptions options);
  Result<std::string> Render(std::string_view markdown) const;

  struct Impl;

 private:
  explicit MarkdownRenderer(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace support::term
