// A reader of version-3 source maps: from a position of generated code to the position in the
// original source it came from, and from a line of an original source to the generated
// positions that came from it (where a breakpoint on that line goes).
//
// Two conventions meet here. A map counts lines and columns from 0; the engine counts both from
// 1 (an error's `lineNumber` and `columnNumber`, the positions in stack frames and debugger
// hooks). `MapPosition` is the map's convention and `EnginePosition` the engine's; `ToMap` and
// `ToEngine` are the one place where one becomes the other. Columns are UTF-16 code units in
// both, as the engine and the transpiler count them.
//
//   auto map = support::js::SourceMap::Parse(json);         // Result<SourceMap>
//   if (auto at = map->OriginalOf(ToMap({.line = 3, .column = 7}))) {
//     EnginePosition p = ToEngine(at->position);           // line and column from 1
//   }
//
// A map without any mapping fails with a text containing "mappings are empty" (an empty file,
// a file of comments only); every other malformed map fails with an error saying what is wrong.
// A parsed map is immutable: safe to share between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::js {

// Line and column counted from 0 (a map's convention).
struct MapPosition {
  int line = 0;
  int column = 0;
  bool operator==(const MapPosition&) const = default;
  auto operator<=>(const MapPosition&) const = default;
};

// Line and column counted from 1 (the engine's convention).
struct EnginePosition {
  int line = 1;
  int column = 1;
  bool operator==(const EnginePosition&) const = default;
};

constexpr MapPosition ToMap(EnginePosition p) { return {p.line - 1, p.column - 1}; }
constexpr EnginePosition ToEngine(MapPosition p) { return {p.line + 1, p.column + 1}; }

struct OriginalPosition {
  std::size_t source_index = 0;
  std::string source;  // the source's name, with the map's source root before it
  MapPosition position;
  std::optional<std::string> name;  // the segment's original name, when it gives one
};

class SourceMap {
 public:
  static Result<SourceMap> Parse(std::string_view json);

  // The map's `file`, and its sources (each with the source root before it) and names.
  const std::string& File() const { return file_; }
  const std::vector<std::string>& Sources() const { return sources_; }
  const std::vector<std::string>& Names() const { return names_; }

  // The original position of a generated one: that of the closest segment at or before the
  // column on the same line. None when the line has no segment there, or the segment maps to
  // no source.
  std::optional<OriginalPosition> OriginalOf(MapPosition generated) const;

  // Every generated position whose segment maps to that line of the source (by index in
  // `Sources`), in generated order.
  std::vector<MapPosition> GeneratedOf(std::size_t source_index, int line) const;
  // The index of a source by its name as `Sources` gives it, or by a path ending in it
  // ("/abs/templates/x.ts" finds "x.ts" and "templates/x.ts", not "bx.ts").
  std::optional<std::size_t> SourceIndex(std::string_view name) const;

  // The same map with every original line moved by `delta` (for a source that is a part of a
  // larger file, such as a script block of a template that starts on a later line).
  SourceMap ShiftedLines(int delta) const;

  // The number of segments that map to a source.
  std::size_t NumMappings() const { return segments_.size(); }

 private:
  struct Segment {
    MapPosition generated;
    std::int32_t source = -1;  // -1: a segment that maps to no source
    MapPosition original;
    std::int32_t name = -1;
  };
  std::string file_;
  std::vector<std::string> sources_;
  std::vector<std::string> names_;
  std::vector<Segment> segments_;       // in generated order
  std::vector<std::size_t> line_start_; // first segment of each generated line; one extra at the end
};

}  // namespace support::js
