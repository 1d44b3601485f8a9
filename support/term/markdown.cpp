/*
 * Turns Markdown into terminal text by walking the tree that cmark-gfm builds. New resolves the
 * style sheet to escape sequences and keeps them, with width and margin, in an Impl that Render
 * only reads. Block lays out one block, Children joins the blocks of a parent, and Inlines
 * flattens the text inside a block into styled runs. Quotes and lists lay out their content at a
 * width reduced by their prefix and let Indent add that prefix afterwards, so nested paragraphs
 * wrap where the prefix leaves room. Render adds the margin last in the same way.
 */
#include "support/term/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/term/width.h"

namespace support::term {
namespace markdown_detail {

// A style turned into its opening sequence once.
struct Seq {
  // Empty when the style yields no sequence; Append then writes the bare text without a reset.
  std::string open;
  // The reset after a run ends every look, not just this one. A look meant to span several runs
  // has to be opened again in each, which is why Nested joins sequences.
  void Append(std::string& out, std::string_view text) const {
    if (open.empty() || text.empty()) {
      out += text;
      return;
    }
    out += open;
    out += text;
    out += kReset;
  }
};

}  // namespace markdown_detail

namespace {
using markdown_detail::Seq;

constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink", "tasklist"};

// Both sides of each AdaptiveColor get the same value, so the chosen sheet keeps its colours
// whichever side is picked when the sequence is made.
MarkdownStyleSheet Sheet(bool dark) {
  auto pick = [dark](const char* l, const char* d) { return dark ? AdaptiveColor{d, d} : AdaptiveColor{l, l}; };
  MarkdownStyleSheet s;
  s.Text = Style().Foreground(pick("#2A2A2A", "#D6D6D6"));
  s.Heading1 = Style().Bold().Foreground(pick("#FFFDF5", "#1C1B16")).Background(pick("#4E7CBF", "#E8C547"));
  s.Heading = Style().Bold().Foreground(pick("#3E68A8", "#E8C547"));
  s.Emph = Style().Italic();
  s.Strong = Style().Bold();
  s.Strike = Style().Foreground(pick("#8A8A8A", "#8A8A8A"));
  s.Code = Style().Foreground(pick("#A3521E", "#F2A65A"));
  s.CodeBlock = Style().Foreground(pick("#5A5A5A", "#B8B8B8"));
  s.Link = Style().Foreground(pick("#2F6FB0", "#6FA8E8"));
  s.LinkText = Style().Bold().Foreground(pick("#1F5A95", "#8BBCF0"));
  s.Image = Style().Foreground(pick("#7A4FA0", "#B894DC"));
  s.Quote = Style().Foreground(pick("#777777", "#9A9A9A"));
  s.Rule = Style().Foreground(pick("#B0B0B0", "#5A5A5A"));
  s.Bullet = Style().Foreground(pick("#A3521E", "#E8C547"));
  s.TableHeader = Style().Bold();
  s.TableBorder = Style().Foreground(pick("#B0B0B0", "#5A5A5A"));
  s.Html = Style().Foreground(pick("#777777", "#9A9A9A"));
  return s;
}

// The width left inside an indentation (0 stays "no wrapping").
int Narrow(int w, int by) { return w == 0 ? 0 : std::max(1, w - by); }

// True when the node's type (an extension's, such as "table") has that name.
bool IsType(cmark_node* n, const char* name) {
  // Extension node types get their numbers at run time, when the extension is registered, so they
  // cannot be case labels and are compared by name.
  const char* t = cmark_node_get_type_string(n);
  return t != nullptr && std::strcmp(t, name) == 0;
}

// The view points into the node's own memory and ends with the tree, so callers copy it into their
// output before Render frees the document. A node without a literal gives an empty view.
std::string_view Literal(cmark_node* n) {
  const char* l = cmark_node_get_literal(n);
  return l ? std::string_view(l) : std::string_view();
}

}  // namespace

MarkdownStyleSheet DarkMarkdownStyle() { return Sheet(true); }
MarkdownStyleSheet LightMarkdownStyle() { return Sheet(false); }

// The resolved looks and layout settings. MarkdownRenderer holds it as a shared pointer to const,
// so copies of a renderer use the same one.
struct MarkdownRenderer::Impl {
  Seq text, h1, heading, emph, strong, strike, code, codeBlock, link, linkText, image, quote, rule, bullet, tableHeader,
      tableBorder, html;
  // Columns left for content once the margin is taken off; 0 turns wrapping off. New replaces this
  // default.
  int width = 80;
  std::string margin = "  ";  // the indentation of the whole document
  // Pointers into cmark's registry, which owns the extensions; they are attached to each new
  // parser and not freed here.
  std::vector<cmark_syntax_extension*> extensions;

  // Inline content of a block as one styled line (soft breaks as blanks).
  void Inlines(cmark_node* parent, std::string& out, const Seq* around) const {
    // A null around means no emphasis is open, and Span falls back to the plain text look. Code,
    // inline HTML and links use their own look whatever surrounds them.
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT: Span(out, Literal(n), around); break;
        case CMARK_NODE_SOFTBREAK: Span(out, " ", around); break;
        case CMARK_NODE_LINEBREAK: out += '\n'; break;
        case CMARK_NODE_CODE: code.Append(out, Literal(n)); break;
        case CMARK_NODE_HTML_INLINE: html.Append(out, Literal(n)); break;
        case CMARK_NODE_EMPH: Nested(n, out, emph, around); break;
        case CMARK_NODE_STRONG: Nested(n, out, strong, around); break;
        case CMARK_NODE_LINK: {
          std::string inner;
          // The label is rendered with the link look in place of around, so emphasis outside the
          // link does not carry into it, while emphasis inside it adds to linkText.
          Inlines(n, inner, &linkText);
          const char* url = cmark_node_get_url(n);
          std::string_view u = url ? url : "";
          std::string plain = PlainText(n);
          out += inner;
          // The url is left out when the label already shows it, as with an autolink. Mail
          // autolinks get a "mailto:" in the url that the label lacks, hence the second
          // comparison. A label "site" differs from its url, so both are printed.
          if (!u.empty() && plain != u && "mailto:" + plain != u) {
            out += ' ';
            link.Append(out, u);
          }
          break;
        }
        case CMARK_NODE_IMAGE: {
          const char* url = cmark_node_get_url(n);
          image.Append(out, "Image: " + PlainText(n));
          if (url && *url) {
            out += " → ";
            link.Append(out, url);
          }
          break;
        }
        // An inline node of another kind passes its children through in the current look, so its
        // text is kept.
        default:
          if (IsType(n, "strikethrough")) {
            Nested(n, out, strike, around);
          } else {
            Inlines(n, out, around);
          }
      }
    }
  }

  void Span(std::string& out, std::string_view s, const Seq* around) const { (around ? *around : text).Append(out, s); }

  // Emphasis inside emphasis: the inner runs carry both looks.
  void Nested(cmark_node* n, std::string& out, const Seq& style, const Seq* around) const {
    // For strong text inside emphasis this gives the strong sequence followed by the emphasis one.
    // The inner run then opens both by itself, and the outer look is opened again by the next run
    // after it.
    Seq combined{style.open + (around ? around->open : std::string())};
    Inlines(n, out, &combined);
  }

  // Gives the text without any sequences, for places that style the whole string as one run or
  // compare it with a url. Inline HTML has no children and adds nothing.
  static std::string PlainText(cmark_node* parent) {
    std::string out;
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE: out += Literal(n); break;
        case CMARK_NODE_SOFTBREAK: out += ' '; break;
        default: out += PlainText(n);
      }
    }
    return out;
  }

  // Puts first before the first line and rest before the others: "a\nb" with "• " and two blanks
  // becomes "• a\n  b". The block must already be wrapped to the narrower width, since lines are
  // not measured again here.
  static void Indent(std::string& block, std::string_view first, std::string_view rest) {
    std::string out;
    out.reserve(block.size() + 16);
    bool start = true;
    for (std::string_view line : SplitLines(block)) {
      if (!start) out += '\n';
      // Blank lines take no indentation of blanks.
      std::string_view prefix = start ? first : rest;
      // A prefix with something visible in it, such as the quote bar, is kept on blank lines too,
      // so the bar runs unbroken between two quoted paragraphs.
      if (!line.empty() || prefix.find_first_not_of(' ') != std::string_view::npos) out += prefix;
      out += line;
      start = false;
    }
    block = std::move(out);
  }

  std::string Children(cmark_node* parent, int w, bool tight) const {
    std::string out;
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      std::string b = Block(n, w, tight);
      // A block that renders to nothing is skipped before the separator is written, so it leaves
      // no double gap.
      if (b.empty() && cmark_node_get_type(n) != CMARK_NODE_PARAGRAPH) continue;
      if (!out.empty()) out += tight ? "\n" : "\n\n";
      out += b;
    }
    return out;
  }

  // Returns the block without a closing line break; separators belong to the caller. A w of 0
  // means no wrapping, and tight is handed down to the children of containers.
  std::string Block(cmark_node* n, int w, bool tight) const {
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_PARAGRAPH: {
        std::string line;
        Inlines(n, line, nullptr);
        return Wrap(line, w);
      }
      case CMARK_NODE_HEADING: {
        const int level = cmark_node_get_heading_level(n);
        std::string line;
        if (level == 1) {
          // The blanks are inside the styled run, so the background reaches one column past the
          // title on both sides. PlainText keeps inner runs from resetting the heading's look
          // halfway.
          h1.Append(line, " " + PlainText(n) + " ");
          return line;
        }
        // The level is shown by the number of signs: level 3 gives "### " before the text.
        heading.Append(line, std::string(static_cast<std::size_t>(level), '#') + " " + PlainText(n));
        return Wrap(line, w);
      }
      case CMARK_NODE_THEMATIC_BREAK: {
        std::string line;
        std::string bar;
        for (int i = 0; i < std::min(w, 40); ++i) bar += "─";
        rule.Append(line, bar);
        return line;
      }
      case CMARK_NODE_CODE_BLOCK: {
        std::string_view lit = Literal(n);
        // cmark ends the literal with a line break, which would split off an extra empty line.
        // Only one is removed, so blank lines at the end of the code survive.
        if (!lit.empty() && lit.back() == '\n') lit.remove_suffix(1);
        std::string out;
        bool first = true;
        for (std::string_view line : SplitLines(lit)) {
          if (!first) out += '\n';
          first = false;
          // The indentation is written outside the styled run, and each line is a run of its own.
          // Lines keep their length whatever w is, since wrapping would change the code.
          out += "  ";
          codeBlock.Append(out, line);
        }
        return out;
      }
      case CMARK_NODE_HTML_BLOCK: {
        std::string_view lit = Literal(n);
        while (!lit.empty() && lit.back() == '\n') lit.remove_suffix(1);
        std::string out;
        html.Append(out, lit);
        return out;
      }
      case CMARK_NODE_BLOCK_QUOTE: {
        // The bar and its blank take two columns, so a quote at width 38 lays out its content at
        // 36. Blocks in a quote are set apart by a blank line even inside a tight list.
        std::string body = Children(n, Narrow(w, 2), false);
        std::string bar;
        quote.Append(bar, "│ ");
        Indent(body, bar, bar);
        return body;
      }
      case CMARK_NODE_LIST: {
        const bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
        const bool isTight = cmark_node_get_list_tight(n) != 0;
        // Only the start comes from the source; later items count up from it, whatever numbers
        // were written.
        int number = cmark_node_get_list_start(n);
        std::string out;
        for (cmark_node* item = cmark_node_first_child(n); item; item = cmark_node_next(item)) {
          std::string marker = ordered ? std::to_string(number++) + ". " : "• ";
          if (IsType(item, "tasklist")) {
            marker += cmark_gfm_extensions_get_tasklist_item_checked(item) ? "[✓] " : "[ ] ";
          }
          // Measured on the unstyled marker and for each item: "9. " takes 3 columns and "10. "
          // takes 4, while "• [ ] " takes 6 and leaves 32 of 38 for the body.
          const int mw = static_cast<int>(StringWidth(marker));
          // The items are walked here rather than through Children so that each body gets this
          // list's own tightness, not that of an enclosing list.
          std::string body = Children(item, Narrow(w, mw), isTight);
          std::string styled;
          bullet.Append(styled, marker);
          // Later lines get blanks as wide as the marker, which lines up wrapped text and nested
          // lists under the first word.
          Indent(body, styled, std::string(static_cast<std::size_t>(mw), ' '));
          if (!out.empty()) out += isTight ? "\n" : "\n\n";
          out += body;
        }
        return out;
      }
      case CMARK_NODE_ITEM: return Children(n, w, tight);
      default:
        if (IsType(n, "table")) return Table(n);
        return Children(n, w, tight);
    }
  }

  // Cells are rendered in a first pass because a column's width is known only after its last row.
  // Columns take their natural width and are not fitted to the page.
  std::string Table(cmark_node* table) const {
    std::vector<std::vector<std::string>> rows;
    // Counts the rows up to and including the header, so 0 means no header. A header in first
    // place sets it to 1, making row 0 bold and placing the line after it.
    std::size_t header = 0;
    for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
      std::vector<std::string> cells;
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
        std::string c;
        Inlines(cell, c, nullptr);
        cells.push_back(std::move(c));
      }
      if (cmark_gfm_extensions_get_table_row_is_header(row)) header = rows.size() + 1;
      rows.push_back(std::move(cells));
    }
    std::vector<std::size_t> widths;
    for (const auto& r : rows) {
      // Rows may differ in length; the longest one sets the number of columns, and shorter rows
      // are filled with empty cells below.
      if (widths.size() < r.size()) widths.resize(r.size(), 0);
      for (std::size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], StringWidth(r[i]));
    }
    std::string sep;
    tableBorder.Append(sep, " │ ");
    std::string out;
    for (std::size_t ri = 0; ri < rows.size(); ++ri) {
      if (ri > 0) out += '\n';
      for (std::size_t i = 0; i < widths.size(); ++i) {
        if (i > 0) out += sep;
        std::string cell = i < rows[ri].size() ? rows[ri][i] : std::string();
        // Cannot go below zero, because widths[i] is the maximum over this column and a lacking
        // cell has width 0. A "2" under "Bee" gets 3 - 1 = 2 blanks.
        const std::size_t pad = widths[i] - StringWidth(cell);
        if (ri < header) {
          tableHeader.Append(out, cell);
        } else {
          out += cell;
        }
        out.append(pad, ' ');
      }
      if (ri + 1 == header) {
        std::string line;
        for (std::size_t i = 0; i < widths.size(); ++i) {
          // Three columns wide like the " │ " between cells, so the crossing sits under the bar.
          // Widths 1 and 3 give "──┼────".
          if (i > 0) line += "─┼─";
          for (std::size_t k = 0; k < widths[i]; ++k) line += "─";
        }
        out += '\n';
        tableBorder.Append(out, line);
      }
    }
    return out;
  }
};

Result<MarkdownRenderer> MarkdownRenderer::New(MarkdownOptions options) {
  // Has to come before the lookups below, which find only registered extensions.
  cmark_gfm_core_extensions_ensure_registered();
  auto impl = std::make_shared<Impl>();
  for (const char* name : kExtensions) {
    cmark_syntax_extension* ext = cmark_find_syntax_extension(name);
    if (ext == nullptr) return std::unexpected(Errorf("markdown renderer: the %q extension is not available", name));
    impl->extensions.push_back(ext);
  }
  const Renderer& r = options.Colors;
  const MarkdownStyleSheet& s = options.Sheet;
  auto seq = [&r](const Style& st) { return Seq{st.Sequence(r)}; };
  impl->text = seq(s.Text);
  impl->h1 = seq(s.Heading1);
  impl->heading = seq(s.Heading);
  impl->emph = seq(s.Emph);
  impl->strong = seq(s.Strong);
  impl->strike = seq(s.Strike);
  impl->code = seq(s.Code);
  impl->codeBlock = seq(s.CodeBlock);
  impl->link = seq(s.Link);
  impl->linkText = seq(s.LinkText);
  impl->image = seq(s.Image);
  impl->quote = seq(s.Quote);
  impl->rule = seq(s.Rule);
  impl->bullet = seq(s.Bullet);
  impl->tableHeader = seq(s.TableHeader);
  impl->tableBorder = seq(s.TableBorder);
  impl->html = seq(s.Html);
  const int margin = std::max(0, options.Margin);
  impl->margin.assign(static_cast<std::size_t>(margin), ' ');
  // The margin is part of WordWrap: 120 with a margin of 2 leaves 118. The result is kept at 1 or
  // more, because 0 would switch wrapping off.
  impl->width = options.WordWrap > 0 ? std::max(1, options.WordWrap - margin) : 0;
  return MarkdownRenderer(std::move(impl));
}

Result<std::string> MarkdownRenderer::Render(std::string_view markdown) const {
  // A parser holds the state of one document, so each call makes its own and shares nothing but
  // the constant Impl with other calls.
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  if (parser == nullptr) return std::unexpected(support::New("markdown renderer: out of memory"));
  // Extensions take part in parsing, so they are attached before any text is fed.
  for (cmark_syntax_extension* ext : impl_->extensions) cmark_parser_attach_syntax_extension(parser, ext);
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* doc = cmark_parser_finish(parser);
  // The finished tree belongs to the caller and outlives the parser, so the parser can go before
  // the result is checked.
  cmark_parser_free(parser);
  if (doc == nullptr) return std::unexpected(support::New("markdown renderer: the text could not be parsed"));
  // The body is a string of its own, so the tree and the views into it can be freed right after.
  std::string body = impl_->Children(doc, impl_->width, false);
  cmark_node_free(doc);
  if (!impl_->margin.empty()) Impl::Indent(body, impl_->margin, impl_->margin);
  std::string out;
  out.reserve(body.size() + 2);
  out += '\n';
  out += body;
  out += '\n';
  return out;
}

}  // namespace support::term
