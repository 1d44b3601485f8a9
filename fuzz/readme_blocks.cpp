// Fuzzes the README block parsing and editing: any text, split into marker pieces and
// contents, must be handled without a crash, and editing must keep its documented shape.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "generator/internal/readme/readme.h"

namespace rd = generator::readme;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line (up to 64 bytes) chooses the id and title; the rest is the README.
  std::string_view head = input.substr(0, input.find('\n'));
  if (head.size() > 64) head = head.substr(0, 64);
  const std::string_view contents = input.substr(std::min(input.size(), head.size() + 1));
  const std::string_view id = head.substr(0, head.size() / 2);
  const std::string_view title = head.substr(head.size() / 2);

  (void)rd::ParseBlockIDs("<!--", "-->", contents);
  const std::string body = rd::ParseBlockWithID("<!--", id, "-->", contents);
  if (body.size() > contents.size()) std::abort();
  (void)rd::IsBlockDisabled("<!--", title, id, "-->", contents);
  auto [edited, found] = rd::ReplaceBlock("<!--", title, id, "-->", contents, title, "generated");
  if (!found && edited != contents) std::abort();
  auto [removed, foundAgain] = rd::ReplaceBlock("<!--", title, id, "-->", contents, title, "");
  if (!contents.empty() && foundAgain && removed.size() >= contents.size()) std::abort();
  (void)rd::GenerateTableOfContents(contents, 1, 6, {std::string(title)});
  return 0;
}
