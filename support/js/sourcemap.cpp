// The version-3 source-map reader: JSON through nlohmann, the mappings through base64 VLQ.
#include "support/js/sourcemap.h"

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>

namespace support::js {

namespace {

// The value of each base64 digit (RFC 4648's standard alphabet), -1 for other bytes.
constexpr auto kDigitValues = [] {
  // The fill with -1 has to come before the loop, because 0 is a real digit value ('A') and so
  // can't mark a byte outside the alphabet.
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

// The cast keeps bytes from 0x80 up inside the table: where `char` is signed they would otherwise
// be negative indexes.
int Base64Digit(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

// Decodes one VLQ value at `pos`; a value beyond 32 bits, a bad digit or a value cut short is
// an error naming the offset.
Result<std::int64_t> ReadVlq(std::string_view s, std::size_t& pos) {
  // Each digit carries five bits, lowest group first, and bit 32 says another digit follows. The
  // lowest bit of the assembled value is the sign: "K" is 10, which gives +5, and "D" is 3, which
  // gives -1. `pos` moves past the digits read, so the caller goes on from there.
  std::uint64_t value = 0;
  int shift = 0;
  while (true) {
    if (pos >= s.size()) return std::unexpected(Errorf("mappings: value cut short at offset %d", pos));
    int digit = Base64Digit(s[pos]);
    if (digit < 0) return std::unexpected(Errorf("mappings: invalid character %q at offset %d", std::string(1, s[pos]), pos));
    ++pos;
    // Seven digits (shifts 0 to 30) are accepted and an eighth is refused before it is shifted in.
    // Seven digits can still hold 35 bits, hence the second check after the loop.
    if (shift > 30) return std::unexpected(Errorf("mappings: value too large at offset %d", pos - 1));
    value |= static_cast<std::uint64_t>(digit & 31) << shift;
    shift += 5;
    if ((digit & 32) == 0) break;
  }
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(Errorf("mappings: value too large at offset %d", pos - 1));
  }
  auto magnitude = static_cast<std::int64_t>(value >> 1);
  return (value & 1) ? -magnitude : magnitude;
}

// Adds a delta to a running field, refusing results outside 0..2^31-1.
bool Advance(std::int64_t& field, std::int64_t delta) {
  // The field is changed even when the result is refused, so a caller has to give up on false, as
  // `Parse` does. The sum can't overflow: the field starts within 31 bits and a delta from
  // `ReadVlq` has a magnitude below 2^31.
  field += delta;
  return field >= 0 && field <= std::numeric_limits<std::int32_t>::max();
}

// True only on a path boundary: "src/a.ts" ends "/p/src/a.ts" but not "/p/xsrc/a.ts", where an 'x'
// stands before it. An empty suffix is refused, or a null source, kept as an empty name, would
// match every path.
bool PathEndsWith(std::string_view path, std::string_view suffix) {
  if (suffix.empty() || path.size() < suffix.size() || path.substr(path.size() - suffix.size()) != suffix) return false;
  return path.size() == suffix.size() || path[path.size() - suffix.size() - 1] == '/' || suffix.front() == '/';
}

}  // namespace

SourceMap SourceMap::ShiftedLines(int delta) const {
  SourceMap out = *this;
  for (auto& seg : out.segments_) {
    // Generated positions stay as they are, so the line index and the sort order of the copy
    // remain valid.
    if (seg.source >= 0) seg.original.line += delta;
  }
  return out;
}

Result<SourceMap> SourceMap::Parse(std::string_view json) {
  // The last argument turns exceptions off; a syntax error comes back as a discarded value
  // instead.
  nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (doc.is_discarded()) return std::unexpected(New("source map: not valid JSON"));
  if (!doc.is_object()) return std::unexpected(New("source map: not a JSON object"));
  auto version = doc.find("version");
  // The type is tested before `get`, which throws on a value such as a text.
  if (version == doc.end() || !version->is_number_integer() || version->get<std::int64_t>() != 3) {
    return std::unexpected(New("source map: version must be 3"));
  }
  // Tested before `sources`, so that an index map, which has no such list at its top level, gets
  // this error and not one about a missing list.
  if (doc.contains("sections")) return std::unexpected(New("source map: index maps (sections) are not supported"));
  SourceMap map;
  if (auto f = doc.find("file"); f != doc.end() && f->is_string()) map.file_ = f->get<std::string>();
  std::string root;
  if (auto r = doc.find("sourceRoot"); r != doc.end() && r->is_string()) root = r->get<std::string>();
  if (!root.empty() && root.back() != '/') root += '/';
  auto sources = doc.find("sources");
  if (sources == doc.end() || !sources->is_array()) return std::unexpected(New("source map: sources must be a list"));
  for (const auto& s : *sources) {
    if (s.is_null()) {
      // A null source keeps its place in the list, since the mappings refer to sources by index.
      // It gets no source root.
      map.sources_.emplace_back();
    } else if (s.is_string()) {
      map.sources_.push_back(root + s.get<std::string>());
    } else {
      return std::unexpected(New("source map: a source must be a text or null"));
    }
  }
  if (auto names = doc.find("names"); names != doc.end()) {
    if (!names->is_array()) return std::unexpected(New("source map: names must be a list"));
    for (const auto& n : *names) {
      if (!n.is_string()) return std::unexpected(New("source map: a name must be a text"));
      map.names_.push_back(n.get<std::string>());
    }
  }
  auto mappings = doc.find("mappings");
  if (mappings == doc.end() || !mappings->is_string()) return std::unexpected(New("source map: mappings must be a text"));
  // A reference into `doc`, which lives until the function returns, so the text isn't copied.
  const std::string& m = mappings->get_ref<const std::string&>();

  // Running totals for the whole text: unlike the generated column, they are not reset at a new
  // line.
  std::int64_t source = 0, line = 0, column = 0, name = 0;
  std::int32_t generated_line = 0;
  std::size_t pos = 0;
  map.line_start_.push_back(0);
  bool any_source = false;
  while (pos < m.size()) {
    char c = m[pos];
    if (c == ';') {
      if (generated_line == std::numeric_limits<std::int32_t>::max()) return std::unexpected(New("mappings: too many lines"));
      ++generated_line;
      // The next line starts at the segment that will be added next. An empty line therefore gets
      // the same start as the line after it.
      map.line_start_.push_back(map.segments_.size());
      ++pos;
      continue;
    }
    if (c == ',') {
      ++pos;
      continue;
    }
    // One segment: generated column (relative to the line's previous segment), then
    // optionally source, original line, original column and name (relative to the last ones).
    std::int64_t generated_column = map.segments_.size() > map.line_start_.back()
                                        ? map.segments_.back().generated.column
                                        : 0;
    std::int64_t fields[5];
    int n = 0;
    while (pos < m.size() && m[pos] != ',' && m[pos] != ';') {
      // Checked before the read, so a sixth value is never written past the end of `fields`.
      if (n == 5) return std::unexpected(Errorf("mappings: a segment has more than five fields at offset %d", pos));
      auto v = ReadVlq(m, pos);
      if (!v) return std::unexpected(v.error());
      fields[n++] = *v;
    }
    if (n != 1 && n != 4 && n != 5) return std::unexpected(Errorf("mappings: a segment has %d fields at offset %d", n, pos));
    if (!Advance(generated_column, fields[0])) return std::unexpected(Errorf("mappings: column out of range at offset %d", pos));
    Segment seg;
    seg.generated = {generated_line, static_cast<int>(generated_column)};
    if (n >= 4) {
      // `Advance` goes first: it refuses a negative index, which the cast to `size_t` would turn
      // into a huge one.
      if (!Advance(source, fields[1]) || static_cast<std::size_t>(source) >= map.sources_.size()) {
        return std::unexpected(Errorf("mappings: source index out of range at offset %d", pos));
      }
      if (!Advance(line, fields[2]) || !Advance(column, fields[3])) {
        return std::unexpected(Errorf("mappings: original position out of range at offset %d", pos));
      }
      seg.source = static_cast<std::int32_t>(source);
      seg.original = {static_cast<int>(line), static_cast<int>(column)};
      any_source = true;
      if (n == 5) {
        if (!Advance(name, fields[4]) || static_cast<std::size_t>(name) >= map.names_.size()) {
          return std::unexpected(Errorf("mappings: name index out of range at offset %d", pos));
        }
        seg.name = static_cast<std::int32_t>(name);
      }
    }
    map.segments_.push_back(seg);
  }
  if (!any_source) return std::unexpected(New("source map: mappings are empty"));
  // The extra end entry makes line l the range from `line_start_[l]` to `line_start_[l + 1]`, for
  // the last line too. It can be added only when all segments are in.
  map.line_start_.push_back(map.segments_.size());
  // Segments of one line are usually written in column order; a map that is not is sorted so
  // lookups can search it.
  for (std::size_t l = 0; l + 1 < map.line_start_.size(); ++l) {
    auto first = map.segments_.begin() + static_cast<std::ptrdiff_t>(map.line_start_[l]);
    auto last = map.segments_.begin() + static_cast<std::ptrdiff_t>(map.line_start_[l + 1]);
    // Sorting has to wait until here, because the deltas build on the written order. It is stable,
    // so of two segments at the same column the one written last stays last, and `OriginalOf`
    // picks that one.
    std::stable_sort(first, last, [](const Segment& a, const Segment& b) { return a.generated.column < b.generated.column; });
  }
  return map;
}

std::optional<OriginalPosition> SourceMap::OriginalOf(MapPosition generated) const {
  if (generated.line < 0 || static_cast<std::size_t>(generated.line) + 1 >= line_start_.size()) return std::nullopt;
  auto first = segments_.begin() + static_cast<std::ptrdiff_t>(line_start_[static_cast<std::size_t>(generated.line)]);
  auto last = segments_.begin() + static_cast<std::ptrdiff_t>(line_start_[static_cast<std::size_t>(generated.line) + 1]);
  // Finds the first segment to the right of the column; the one before it is the answer. With
  // segments at 0, 4, 10 and 15, column 3 stops at 4 and yields the segment at 0.
  auto it = std::upper_bound(first, last, generated.column,
                             [](int column, const Segment& s) { return column < s.generated.column; });
  // Covers both a line without segments and a column before the line's first one.
  if (it == first) return std::nullopt;
  const Segment& s = *(it - 1);
  // A segment without a source ends the mapping before it, so the search doesn't go further left
  // for one that has a source.
  if (s.source < 0) return std::nullopt;
  OriginalPosition out;
  out.source_index = static_cast<std::size_t>(s.source);
  out.source = sources_[out.source_index];
  out.position = s.original;
  if (s.name >= 0) out.name = names_[static_cast<std::size_t>(s.name)];
  return out;
}

std::vector<MapPosition> SourceMap::GeneratedOf(std::size_t source_index, int line) const {
  std::vector<MapPosition> out;
  // A scan over all segments, as they are indexed by generated line and not by original line. An
  // unknown source index gives an empty list.
  for (const Segment& s : segments_) {
    if (s.source >= 0 && static_cast<std::size_t>(s.source) == source_index && s.original.line == line) {
      out.push_back(s.generated);
    }
  }
  return out;
}

std::optional<std::size_t> SourceMap::SourceIndex(std::string_view name) const {
  // Exact names are tried over the whole list first, so an exact match further down wins over an
  // earlier source that is merely a suffix.
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i] == name) return i;
  }
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    // Leading "./" is dropped from the source's name only, so "./x.ts" is found by "/abs/x.ts". If
    // several sources fit, the first in the list is returned.
    std::string_view s = sources_[i];
    while (s.starts_with("./")) s.remove_prefix(2);
    if (PathEndsWith(name, s)) return i;
  }
  return std::nullopt;
}

}  // namespace support::js
