/*
 * Writes transpiled scripts into one byte string, reads them back and answers lookups. Encode and
 * Parse mirror each other field by field, so a change to the layout must be made in both. Parse
 * moves a single position through the input and fills the entry list and its index together. Find
 * hashes the source and hands over to FindDigest, which reduces the name with the same function
 * Parse used for the index keys.
 */
#include "templating/internal/vm/transpile_table.h"

#include <charconv>
#include <string>
#include <utility>

#include "support/format.h"
#include "support/hash/sha256.h"

namespace templating::vm {

namespace {

constexpr std::string_view kMagic = "VTT1\n";

// Reads one line (without its "\n") from `in` at `pos`.
bool Line(std::string_view in, std::size_t& pos, std::string_view& line) {
  // On failure `pos` and `line` are left as they were; on success `line` is a view into `in`, not
  // a copy.
  std::size_t end = in.find('\n', pos);
  if (end == std::string_view::npos) return false;
  line = in.substr(pos, end - pos);
  pos = end + 1;
  return true;
}

// A decimal number as Encode writes it (no sign, no leading zeros).
bool Number(std::string_view text, std::size_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  // Overflow is reported through `ec`, and the pointer check refuses leftovers such as the "x" in
  // "12x".
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// Digests are compared as text, so just one spelling, lower case, is accepted.
bool Hex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::string SourceDigest(std::string_view source) {
  auto hex = support::hash::Sha256Hex(source);
  // OpenSSL fails only without memory; an empty digest then finds nothing.
  return hex ? *hex : std::string();
}

std::string_view ScriptFileName(std::string_view name) {
  std::size_t slash = name.rfind('/');
  // The result is a view into `name`; a name ending in a slash gives an empty one.
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string TranspileTable::Encode(std::string_view compilerDigest, const std::vector<TranspiledEntry>& entries) {
  std::string out(kMagic);
  // Must not contain a newline, since Parse ends the digest at the first one.
  out += compilerDigest;
  out += '\n';
  out += std::to_string(entries.size());
  out += '\n';
  for (const auto& e : entries) {
    // Lengths come first, so the contents need no escaping: a 4-byte name with 10 bytes of code
    // and no map gives "4 <digest> 10 0". `errors` is not written.
    out += support::Sprintf("%d %s %d %d\n", e.name.size(), e.digest, e.result.code.size(), e.result.source_map.size());
    out += e.name;
    out += e.result.code;
    out += e.result.source_map;
  }
  return out;
}

support::Result<TranspileTable> TranspileTable::Parse(std::string_view in) {
  auto bad = [](std::string_view what) {
    return std::unexpected(support::Errorf("damaged table of transpiled scripts: %s", what));
  };
  if (!in.starts_with(kMagic)) return bad("no header");
  std::size_t pos = kMagic.size();
  TranspileTable table;
  std::string_view line;
  if (!Line(in, pos, line)) return bad("no compiler digest");
  table.compilerDigest_ = std::string(line);
  std::size_t count = 0;
  if (!Line(in, pos, line) || !Number(line, count)) return bad("no entry count");
  // The count reserves no memory; one that is too large ends at the first missing header.
  for (std::size_t i = 0; i < count; ++i) {
    if (!Line(in, pos, line)) return bad("entry header missing");
    std::size_t sizes[3];
    std::string_view digest;
    std::size_t field = 0, start = 0;
    bool ok = true;
    // Runs one step past the last character so that the final field, which has no space after it,
    // is handled too. Two spaces in a row give an empty field, which is refused.
    for (std::size_t p = 0; p <= line.size() && ok; ++p) {
      if (p < line.size() && line[p] != ' ') continue;
      std::string_view part = line.substr(start, p - start);
      if (field == 0) ok = Number(part, sizes[0]);
      else if (field == 1) digest = part, ok = Hex64(part);
      else if (field <= 3) ok = Number(part, sizes[field - 1]);
      else ok = false;
      ++field;
      start = p + 1;
    }
    if (!ok || field != 4) return bad("entry header malformed");
    std::size_t total = sizes[0] + sizes[1] + sizes[2];
    if (total < sizes[0] || in.size() - pos < total) return bad("entry truncated");
    TranspiledEntry e;
    e.name = std::string(in.substr(pos, sizes[0]));
    e.digest = std::string(digest);
    e.result.code = std::string(in.substr(pos + sizes[0], sizes[1]));
    e.result.source_map = std::string(in.substr(pos + sizes[0] + sizes[1], sizes[2]));
    pos += total;
    // Must come before the push_back, while size() is still the new entry's position and `e` has
    // not been moved from. emplace keeps the first of equal keys: with "a/x.ts" and "b/x.ts" of
    // the same source, both are stored but lookups give "a/x.ts".
    table.index_.emplace(std::pair{std::string(ScriptFileName(e.name)), e.digest}, table.entries_.size());
    table.entries_.push_back(std::move(e));
  }
  if (pos != in.size()) return bad("trailing bytes");
  return table;
}

const Transpiled* TranspileTable::FindDigest(std::string_view name, std::string_view digest) const {
  auto it = index_.find(std::pair{std::string(ScriptFileName(name)), std::string(digest)});
  // The pointer leads into the table's own entries, so it must not be used after the table is
  // destroyed.
  return it == index_.end() ? nullptr : &entries_[it->second].result;
}

const Transpiled* TranspileTable::Find(std::string_view name, std::string_view source) const {
  // Saves hashing the source when there is nothing to find.
  if (index_.empty()) return nullptr;
  return FindDigest(name, SourceDigest(source));
}

}  // namespace templating::vm
