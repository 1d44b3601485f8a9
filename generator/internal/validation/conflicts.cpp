#include "generator/internal/validation/conflicts.h"

#include <cstdint>

namespace generator::validation {

namespace {

template <class R>
Conflict<R> FindConflict(const sanitization::Result& r, std::span<const R> list) {
  for (const R& rec : list) {
    auto [mine, theirs] = r.GetConflicting(rec.Result);
    if (!mine.empty() && !theirs.empty()) return {std::move(mine), std::move(theirs), rec};
  }
  return {};
}

}  // namespace

Conflict<sanitizedOperationNameResult> findOperationNameConflict(const sanitization::Result& r,
                                                                 std::span<const sanitizedOperationNameResult> list) {
  return FindConflict(r, list);
}

Conflict<nameReference> findNameConflict(const sanitization::Result& r, std::span<const nameReference> list) {
  return FindConflict(r, list);
}

namespace {

std::string PredictionKey(const std::string& target, const std::string& predicted) {
  std::string key;
  key.reserve(target.size() + 1 + predicted.size());
  key += target;
  key += '\0';
  key += predicted;
  return key;
}

}  // namespace

template <class R>
Conflict<R> IndexedConflicts<R>::Find(const sanitization::Result& r) const {
  if (!r.Results || records_.empty()) return {};
  // A conflict needs a target whose predictions are equal and not empty: the first record with
  // one is the candidate; every record before it has none.
  std::size_t best = records_.size();
  for (std::int64_t i = 0, n = r.Results->Len(); i < n; ++i) {
    const auto e = r.Results->At(i);
    if (!e || e->Value.empty()) continue;
    if (auto it = first_.find(PredictionKey(e->Key, e->Value)); it != first_.end() && it->second < best) best = it->second;
  }
  if (best == records_.size()) return {};
  auto [mine, theirs] = r.GetConflicting(records_[best].Result);
  if (!mine.empty() && !theirs.empty()) return {std::move(mine), std::move(theirs), records_[best]};
  // The candidate's first equal prediction was empty, which is no conflict: look further, one
  // by one, as the plain finders do.
  return FindConflict(r, std::span<const R>(records_).subspan(best + 1));
}

template <class R>
void IndexedConflicts<R>::Add(R rec) {
  const std::size_t at = records_.size();
  if (rec.Result.Results) {
    for (std::int64_t i = 0, n = rec.Result.Results->Len(); i < n; ++i) {
      const auto e = rec.Result.Results->At(i);
      if (e && !e->Value.empty()) first_.try_emplace(PredictionKey(e->Key, e->Value), at);
    }
  }
  records_.push_back(std::move(rec));
}

template class IndexedConflicts<nameReference>;
template class IndexedConflicts<sanitizedOperationNameResult>;
template class IndexedConflicts<enumNameReference>;

Conflict<enumNameReference> findEnumConflict(const sanitization::Result& r, std::span<const enumNameReference> list) {
  return FindConflict(r, list);
}

}  // namespace generator::validation
