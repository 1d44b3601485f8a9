// The discriminator search: given several things, each described by a list of words (labels,
// property names), find for each thing the words that are enough to tell it apart from all
// the others. Widely shared words go first, rare ones stay, and a word is never dropped when
// the rest of a thing's words would then fit inside another thing's words.
//
//   naming::FindBestDiscriminators({{"a", "b"}, {"a", "c"}});   // {{"b"}, {"c"}}
//   naming::FindBestDiscriminators({{"a"}, {"a", "b"}});        // {{}, {"b"}}
//
// Empty words are ignored and a word repeated within one list counts once. A tie-breaker
// takes two words of equal frequency and returns the one it prefers to keep, or the empty
// text; the preferred word is considered for dropping later. Without one, among words of equal
// frequency the one first seen later is considered first.
//
// Thread-safety: a pure function; no state.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace generator::naming {

using TieBreaker = std::function<std::string(const std::string&, const std::string&)>;

// One result list per input list, at the same position, each holding words of its own input
// list in ascending byte-wise order. Only the first tie-breaker given is used.
std::vector<std::vector<std::string>> FindBestDiscriminators(const std::vector<std::vector<std::string>>& wordLists,
                                                             std::span<const TieBreaker> tieBreakers = {});

inline std::vector<std::vector<std::string>> FindBestDiscriminators(
    const std::vector<std::vector<std::string>>& wordLists, const TieBreaker& tieBreaker) {
  return FindBestDiscriminators(wordLists, std::span<const TieBreaker>(&tieBreaker, 1));
}

}  // namespace generator::naming
