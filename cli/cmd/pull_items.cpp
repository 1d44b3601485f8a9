/*
 * Draws one numbered list line, using two styles that are built once and reused, and a renderer
 * that decides whether colour is written.
 */
#include "cli/cmd/pull_items.h"

#include "cli/internal/charm/styles/styles.h"
#include "support/format.h"

namespace cli::cmd {

const support::term::Style& PullItemStyle() {
  static const support::term::Style style = support::term::Style().Margin(0, 2);
  return style;
}

const support::term::Style& PullSelectedItemStyle() {
  // Extends a copy, so both styles share one margin and the plain one gains no colour.
  static const support::term::Style style = support::term::Style(PullItemStyle()).Foreground(charm::styles::Palette.Yellow);
  return style;
}

std::string RenderPullItem(std::size_t index, std::string_view title, bool selected) {
  return RenderPullItem(support::term::DefaultRenderer(), index, title, selected);
}

std::string RenderPullItem(const support::term::Renderer& r, std::size_t index, std::string_view title,
                           bool selected) {
  const std::string text = support::Sprintf("%d. %s", index + 1, title);
  // The mark is part of the styled text, so it is coloured too, unlike the margin.
  if (selected) return PullSelectedItemStyle().Render(r, "> " + text);
  return PullItemStyle().Render(r, text);
}

}  // namespace cli::cmd
