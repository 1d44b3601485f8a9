// How the `pull` command draws its list of specs and tags: one line per item, "N. title"
// (N from 1), with a margin of two cells on either side; the selected line is prefixed with
// "> " and drawn in the palette's first colour.
//
//   std::string line = cli::cmd::RenderPullItem(0, "petstore", /*selected=*/true);
//
// Thread-safety: the styles are constants after start-up.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/term/term.h"

namespace cli::cmd {

const support::term::Style& PullItemStyle();
const support::term::Style& PullSelectedItemStyle();

std::string RenderPullItem(std::size_t index, std::string_view title, bool selected);
std::string RenderPullItem(const support::term::Renderer& r, std::size_t index, std::string_view title,
                           bool selected);

}  // namespace cli::cmd
