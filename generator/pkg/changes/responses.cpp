/*
 * Compares the responses that two generations of an operation declare and folds the differences
 * into one result tree. diffResponsesInner maps status codes to sub-responses for each side,
 * reports codes found on one side alone, and hands matching codes to diffContentTypes, which
 * repeats the scheme for content types and passes matching bodies to diffTypeDefs. The maps hold
 * pointers into the operations, so both operations must stay alive and unchanged during a
 * comparison.
 */
#include "generator/pkg/changes/responses.h"

#include <unordered_map>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"

namespace generator::changes {

namespace {

// `at` remembers the slot of each key, so the keys 200, 404, 200 leave two entries, with 200 first
// and holding the last value.
template <typename V>
void Put(std::vector<std::pair<std::string, V>>& map, std::unordered_map<std::string, std::size_t>& at,
         const std::string& key, V value) {
  if (auto it = at.find(key); it != at.end()) {
    map[it->second].second = value;
    return;
  }
  at.emplace(key, map.size());
  map.emplace_back(key, value);
}

// Null means the key is absent. The values stored here are pointers themselves, so callers get a
// pointer to a pointer, valid while the map is unchanged.
template <typename V>
const V* Lookup(const std::vector<std::pair<std::string, V>>& map, const std::string& key) {
  for (const auto& [k, v] : map) {
    if (k == key) return &v;
  }
  return nullptr;
}

TypeDefDiffResult At(PathSegments path, std::string_view reason, bool breaking) {
  return TypeDefDiffResult{.Equal = false, .Path = std::move(path), .Reason = std::string(reason), .IsBreaking = breaking,
                           .Children = {}};
}

// With the kind "any", two different reasons at one path become field_changed rather than
// union_changed.
TypeDefDiffResult Merge(TypeDefDiffResult acc, TypeDefDiffResult next) {
  return mergeTypeDefDiffResult("any", std::move(acc), std::move(next));
}

}  // namespace

std::vector<std::pair<std::string, const ast::SubResponse*>> getStatusCodes(const ast::BaseOperation* op, bool errors) {
  std::vector<std::pair<std::string, const ast::SubResponse*>> out;
  if (!op) return out;
  std::unordered_map<std::string, std::size_t> at;
  for (const ast::SubResponse& r : op->Response.Responses) {
    if (r.Error != errors) continue;
    for (const std::string& code : r.Code) Put(out, at, code, &r);
  }
  return out;
}

std::vector<std::pair<std::string, const ast::ResponseBodyContent*>> buildContentTypeMap(const ast::SubResponse& r) {
  std::vector<std::pair<std::string, const ast::ResponseBodyContent*>> out;
  std::unordered_map<std::string, std::size_t> at;
  for (const ast::ResponseBodyContent& c : r.Content) Put(out, at, c.ContentType, &c);
  return out;
}

TypeDefDiffResult diffContentTypes(const std::string& code, const ast::SubResponse& oldResponse,
                                   const ast::SubResponse& newResponse) {
  PathSegments status = PathSegments{}.Append(SegmentResponseStatus, code);
  auto olds = buildContentTypeMap(oldResponse);
  auto news = buildContentTypeMap(newResponse);
  TypeDefDiffResult acc = TypeDefDiffResult::EqualResult();
  for (const auto& [ct, c] : olds) {
    if (!Lookup(news, ct)) acc = Merge(std::move(acc), At(status.Append(SegmentResponseContentType, ct), ReasonFieldRemoved, true));
  }
  for (const auto& [ct, c] : news) {
    if (!Lookup(olds, ct)) acc = Merge(std::move(acc), At(status.Append(SegmentResponseContentType, ct), ReasonFieldAdded, false));
  }
  for (const auto& [ct, c] : olds) {
    const ast::ResponseBodyContent* const* n = Lookup(news, ct);
    if (!n) continue;
    const ast::FieldDef* a = c->Content;
    const ast::FieldDef* b = (*n)->Content;
    // A missing body or body type on either side counts as no difference, as there is nothing to
    // descend into.
    if (!a || !b || !a->Type || !b->Type) continue;
    // No seen set is passed, so each body starts with a fresh one, and a type shared by two
    // content types is compared and reported under both.
    auto d = diffTypeDefs(DiffTypeDefsParams{.A = a->Type, .B = b->Type,
                                             .Path = status.Append(SegmentResponseContentType, ct), .IsRequest = false});
    if (!d.Equal) acc = Merge(std::move(acc), std::move(d));
  }
  return acc;
}

TypeDefDiffResult diffResponsesInner(const ast::BaseOperation* oldOp, const ast::BaseOperation* newOp, bool errors) {
  auto olds = getStatusCodes(oldOp, errors);
  auto news = getStatusCodes(newOp, errors);
  if (olds.empty() && news.empty()) return TypeDefDiffResult::EqualResult();
  // A group that exists on one side alone is reported once, at the empty path and as not breaking,
  // instead of code by code.
  if (olds.empty() != news.empty()) return At({}, ReasonKind, false);
  TypeDefDiffResult acc = TypeDefDiffResult::EqualResult();
  for (const auto& [code, r] : olds) {
    if (!Lookup(news, code)) acc = Merge(std::move(acc), At(PathSegments{}.Append(SegmentResponseStatus, code), ReasonFieldRemoved, true));
  }
  for (const auto& [code, r] : news) {
    if (!Lookup(olds, code)) acc = Merge(std::move(acc), At(PathSegments{}.Append(SegmentResponseStatus, code), ReasonFieldAdded, !errors));
  }
  for (const auto& [code, r] : olds) {
    const ast::SubResponse* const* n = Lookup(news, code);
    if (n) acc = Merge(std::move(acc), diffContentTypes(code, *r, **n));
  }
  return acc;
}

}  // namespace generator::changes
