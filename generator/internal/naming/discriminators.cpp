#include "generator/internal/naming/discriminators.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "generator/internal/naming/bitset.h"

namespace generator::naming {

namespace {

struct Word {
  std::string text;
  std::size_t firstSeen = 0;  // position in the order of first appearance
  std::size_t lists = 0;      // how many lists hold it
};

// Whether `a` goes before `b` in the order in which words are considered for dropping.
bool Before(const Word& a, const Word& b, const TieBreaker* tie) {
  if (a.lists != b.lists) return a.lists > b.lists;
  if (tie != nullptr && *tie) {
    const std::string preferred = (*tie)(a.text, b.text);
    if (!preferred.empty() && preferred == a.text) return false;  // the preferred word goes after
    if (!preferred.empty() && preferred == b.text) return true;
  }
  return a.firstSeen > b.firstSeen;
}

}  // namespace

std::vector<std::vector<std::string>> FindBestDiscriminators(const std::vector<std::vector<std::string>>& wordLists,
                                                             std::span<const TieBreaker> tieBreakers) {
  const TieBreaker* tie = tieBreakers.empty() ? nullptr : &tieBreakers.front();

  // Counting, in input order.
  std::vector<Word> words;
  std::map<std::string, std::size_t, std::less<>> seenAt;  // word -> index into `words`
  std::vector<std::vector<std::size_t>> listWords(wordLists.size());
  for (std::size_t i = 0; i < wordLists.size(); ++i) {
    for (const std::string& w : wordLists[i]) {
      if (w.empty()) continue;
      auto [it, fresh] = seenAt.try_emplace(w, words.size());
      if (fresh) words.push_back(Word{w, words.size(), 0});
      auto& mine = listWords[i];
      if (std::find(mine.begin(), mine.end(), it->second) != mine.end()) continue;
      mine.push_back(it->second);
      ++words[it->second].lists;
    }
  }

  // Ordering: a stable insertion sort, which stays well-defined even for a tie-breaker that
  // contradicts itself.
  std::vector<std::size_t> order(words.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::size_t j = k;
    while (j > 0 && Before(words[k], words[order[j - 1]], tie)) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = k;
  }
  std::vector<std::size_t> position(words.size());
  for (std::size_t p = 0; p < order.size(); ++p) position[order[p]] = p;

  // Word sets by sorted position.
  const std::size_t n = wordLists.size();
  std::vector<BitSet> full(n, BitSet(words.size()));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t w : listWords[i]) full[i].Set(position[w]);
  }
  // contained[i][j]: list j's words hold all of list i's words.
  std::vector<std::vector<char>> contained(n, std::vector<char>(n, 0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (i != j) contained[i][j] = full[j].Contains(full[i]) ? 1 : 0;
    }
  }

  // Reduction: most shared words first, lists in input order.
  std::vector<BitSet> chosen = full;
  for (std::size_t p = 0; p < order.size(); ++p) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!chosen[i].Test(p)) continue;  // the candidate would be unchanged
      BitSet candidate = chosen[i];
      candidate.Clear(p);
      bool rejected = false;
      for (std::size_t j = 0; j < n && !rejected; ++j) {
        rejected = j != i && contained[i][j] == 0 && full[j].Contains(candidate);
      }
      if (!rejected) chosen[i] = std::move(candidate);
    }
  }

  std::vector<std::vector<std::string>> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t p : chosen[i].Members()) out[i].push_back(words[order[p]].text);
    std::sort(out[i].begin(), out[i].end());
  }
  return out;
}

}  // namespace generator::naming
