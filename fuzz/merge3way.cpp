// libFuzzer target for the three-way merge: any three texts (the input split at its first two
// NUL bytes into base, ours and theirs) must merge without a crash, within the diff budget,
// and the merge of a text against itself must give the other side back unchanged.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "generator/pkg/merge/merge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t a = input.find('\0');
  std::size_t b = a == std::string_view::npos ? std::string_view::npos : input.find('\0', a + 1);
  std::string_view base = input.substr(0, a);
  std::string_view ours = a == std::string_view::npos ? std::string_view() : input.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
  std::string_view theirs = b == std::string_view::npos ? std::string_view() : input.substr(b + 1);
  const auto budget = std::chrono::milliseconds(50);
  const auto start = std::chrono::steady_clock::now();
  auto merged = generator::merge::merge3Way(base, ours, theirs, budget);
  (void)merged;
  // Two diffs, each given the budget, plus the linear work around them.
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) std::abort();
  if (generator::merge::merge3Way(base, base, theirs, budget).Content != theirs) std::abort();
  if (generator::merge::merge3Way(base, ours, base, budget).Content != ours) std::abort();
  return 0;
}
