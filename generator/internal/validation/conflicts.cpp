#include "generator/internal/validation/conflicts.h"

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

Conflict<enumNameReference> findEnumConflict(const sanitization::Result& r, std::span<const enumNameReference> list) {
  return FindConflict(r, list);
}

}  // namespace generator::validation
