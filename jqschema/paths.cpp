// Path operations on schemas: the schema of a list of paths read back as concrete paths, and
// reading, assigning and deleting along a path inside an object or array schema (builtins.h).
// All are pure: a schema that changes is copied first; untouched children are shared.
#include <charconv>

#include "jqschema/builtin_support.h"
#include "jqschema/builtins.h"

namespace jqschema {

using bsupport::members;

namespace {

// The map is new but its wrappers are shared with s, so a caller may set or replace entries
// without touching s. A schema without properties gives an empty, initialised map, which spares
// callers a null check.
std::shared_ptr<oas3::JSONSchemaMap> copyProperties(const SchemaPtr& s) {
  auto map = std::make_shared<oas3::JSONSchemaMap>();
  map->Init();
  if (s->Properties)
    s->Properties->All()([&](const std::string& k, const JSONSchemaRef& w) {
      map->Set(k, w);
      return true;
    });
  return map;
}

// After an assignment the key is certainly present, so it also joins the required list: setting b
// on an object that requires [a] gives [a, b]. A key that is already listed is not added twice. A
// schema that is not an object comes back as the same pointer.
SchemaPtr setProperty(const SchemaPtr& s, const std::string& key, const SchemaPtr& value) {
  if (getType(s) != "object") return s;
  auto copy = bsupport::changedCopy(s);
  copy->Properties = copyProperties(s);
  copy->Properties->Set(key, Wrap(value));
  std::vector<std::string> req = s->Required ? *s->Required : std::vector<std::string>{};
  if (std::find(req.begin(), req.end(), key) == req.end()) {
    req.push_back(key);
    copy->Required = std::move(req);
  }
  return copy;
}

// Only a known string key changes the schema; symbolic and integer segments return s itself.
SchemaPtr setSegment(const SchemaPtr& s, const PathSegment& seg, const SchemaPtr& value) {
  if (seg.IsSymbolic) return s;
  if (auto k = std::get_if<std::string>(&seg.Key)) return setProperty(s, *k, value);
  return s;
}

// Takes one step down and rebuilds the level around whatever f returns. The set and delete
// functions pass themselves in as f with the rest of the path, so copies are made only along that
// path. f runs only on a child that has an object form; anything else at this level keeps its
// wrapper.
template <class F>
SchemaPtr navigateAndModify(const SchemaPtr& s, const PathSegment& seg, F f) {
  if (seg.IsSymbolic) {
    if (getType(s) == "array")
      if (auto items = objectForm(s->Items)) {
        auto copy = bsupport::changedCopy(s);
        copy->Items = Wrap(f(items));
        return copy;
      }
    return s;
  }
  if (auto k = std::get_if<std::string>(&seg.Key)) {
    if (getType(s) != "object" || !s->Properties) return s;
    auto copy = bsupport::changedCopy(s);
    auto map = std::make_shared<oas3::JSONSchemaMap>();
    map->Init();
    s->Properties->All()([&](const std::string& name, const JSONSchemaRef& w) {
      auto f0 = objectForm(w);
      map->Set(name, name == *k && f0 ? Wrap(f(f0)) : w);
      return true;
    });
    copy->Properties = std::move(map);
    return copy;
  }
  return s;
}

// The key has to leave both the properties and the required list; otherwise the result would
// demand a property that was just deleted. Deleting a from {a, b} with required [a, b] leaves {b}
// with required [b].
SchemaPtr deleteProperty(const SchemaPtr& s, const std::string& key) {
  if (getType(s) != "object") return s;
  auto copy = bsupport::changedCopy(s);
  if (s->Properties) {
    auto map = std::make_shared<oas3::JSONSchemaMap>();
    map->Init();
    s->Properties->All()([&](const std::string& k, const JSONSchemaRef& w) {
      if (k != key) map->Set(k, w);
      return true;
    });
    copy->Properties = std::move(map);
  }
  if (s->Required) {
    std::vector<std::string> req;
    for (auto& r : *s->Required)
      if (r != key) req.push_back(r);
    copy->Required = std::move(req);
  }
  return copy;
}

SchemaPtr deleteSegment(const SchemaPtr& s, const PathSegment& seg, const SchemaExecOptions& opts) {
  if (seg.IsSymbolic) {
    if (getType(s) != "array") return s;
    // The index is unknown, so the result is a new plain array with no item schema; prefix items
    // and length bounds of the input are not carried over.
    auto a = ArrayType(nullptr);
    a->Items = nullptr;
    return a;
  }
  if (auto k = std::get_if<std::string>(&seg.Key)) return deleteProperty(s, *k);
  if (std::holds_alternative<std::int64_t>(seg.Key)) {
    // Removing one element shifts the later ones and shortens the array: positions and a lower
    // length bound do not survive.
    if (getType(s) != "array") return s;
    // Without prefix items, a lower bound or an enumeration, nothing in the schema depends on
    // position or exact length, so it still describes the shortened array.
    if (!s->PrefixItems && !s->MinItems && !s->Enum) return s;
    // No index is passed, because after the shift one item schema has to cover every position.
    auto a = ArrayType(getArrayElement(s, std::nullopt, opts));
    // The upper bound may stay, since deletion only shortens: an array of at most 5 elements still
    // has at most 5.
    if (s->MaxItems) a->MaxItems = *s->MaxItems;
    return a;
  }
  return s;
}

}  // namespace

// A single-valued string or integer schema becomes a concrete step, and anything else becomes the
// symbolic wildcard. A nullable schema is excluded because null would be a second possible value.
PathSegment extractSegmentFromSchema(const SchemaPtr& s) {
  const std::string t = getType(s);
  // Only a single value is one step: an enumeration of several keys may take any of them.
  if (s && s->Enum && s->Enum->size() == 1 && (*s->Enum)[0] && (*s->Enum)[0]->Kind == support::yaml::Kind::Scalar &&
      !s->Nullable.value_or(false)) {
    const std::string& text = (*s->Enum)[0]->Value;
    if (t == "string") return PathSegment{text, false};
    if (t == "integer") {
      std::int64_t v = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      // The whole text must be consumed: "12" gives index 12, while "1.0" stops at the point and a
      // number beyond 64 bits reports an error, so both fall through to the wildcard.
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return PathSegment{v, false};
    }
  }
  return PathSegment{PathWildcard{}, true};
}

std::optional<SchemaPath> extractSinglePath(const SchemaPtr& tuple) {
  if (!tuple || !tuple->PrefixItems) return std::nullopt;
  SchemaPath p;
  for (auto& m : *tuple->PrefixItems)
    if (auto f = objectForm(m)) p.push_back(extractSegmentFromSchema(f));
  return p;
}

// Two shapes are read. An array with prefix items is itself one path, its members being the steps.
// Otherwise the item schema must be an array: each tuple in its anyOf gives a path, and if none
// does, the item schema is tried as a tuple. An empty result means that no path could be read.
std::vector<SchemaPath> extractPathsFromSchema(const SchemaPtr& s) {
  if (!s || getType(s) != "array") return {};
  if (!members(s->PrefixItems).empty()) {
    auto p = extractSinglePath(s);
    return p ? std::vector<SchemaPath>{*p} : std::vector<SchemaPath>{};
  }
  auto items = objectForm(s->Items);
  if (items && getType(items) == "array") {
    std::vector<SchemaPath> out;
    for (auto& m : members(items->AnyOf)) {
      auto f = objectForm(m);
      if (!f || getType(f) != "array") continue;
      if (auto p = extractSinglePath(f)) out.push_back(*p);
    }
    if (!out.empty()) return out;
    if (auto p = extractSinglePath(items)) return {*p};
  }
  return {};
}

// Each call resolves one segment and recurses on the rest. A step that finds nothing leaves child
// null, and the next call returns that null at once, so a dead end needs no check here.
SchemaPtr navigatePathInSchema(const SchemaPtr& s, const SchemaPath& path, const SchemaExecOptions& opts) {
  if (!s || path.empty()) return s;
  const auto& seg = path[0];
  SchemaPtr child;
  // An unknown step may reach any element or value, so an array answers with its item schema and
  // an object with the union of its values.
  if (seg.IsSymbolic) {
    if (getType(s) == "array" && objectForm(s->Items)) child = objectForm(s->Items);
    else if (getType(s) == "object") child = unionAllObjectValues(s, opts);
  } else if (auto k = std::get_if<std::string>(&seg.Key)) {
    child = GetProperty(s, *k, opts);
  } else if (auto i = std::get_if<std::int64_t>(&seg.Key)) {
    child = getArrayElement(s, *i, opts);
  }
  if (path.size() == 1) return child;
  return navigatePathInSchema(child, SchemaPath(path.begin() + 1, path.end()), opts);
}

// For the path [a, b], navigateAndModify descends into a, the inner call sets b there, and the
// changed copies are then built outwards. An empty path replaces the whole schema with value.
SchemaPtr setPathInSchema(const SchemaPtr& s, const SchemaPath& path, const SchemaPtr& value,
                          const SchemaExecOptions& opts) {
  if (!s || path.empty()) return value;
  if (path.size() == 1) return setSegment(s, path[0], value);
  SchemaPath rest(path.begin() + 1, path.end());
  return navigateAndModify(s, path[0], [&](const SchemaPtr& c) { return setPathInSchema(c, rest, value, opts); });
}

SchemaPtr deletePathFromSchema(const SchemaPtr& s, const SchemaPath& path, const SchemaExecOptions& opts) {
  if (!s || path.empty()) return s;
  if (path.size() == 1) return deleteSegment(s, path[0], opts);
  SchemaPath rest(path.begin() + 1, path.end());
  // The lambda holds rest by reference, which works because navigateAndModify calls it before
  // returning and does not keep it.
  return navigateAndModify(s, path[0], [&](const SchemaPtr& c) { return deletePathFromSchema(c, rest, opts); });
}

}  // namespace jqschema
