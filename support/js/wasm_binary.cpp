/*
 * Parses the binary form of a WebAssembly module far enough to list its function imports and
 * exports with their signatures, and can rewrite a module so that the memories it defines have a
 * bounded maximum. Both jobs walk the sections with the same bounds-checked cursor, which reports
 * failure as false and leaves the wording of the error to the caller. The rewrite first runs the
 * full read to reject malformed input, then makes a second pass that copies sections and
 * re-encodes the memory section.
 */
#include "support/js/wasm_binary.h"

#include <algorithm>
#include <optional>

namespace support::js::wasm_binary {

namespace {

// Cursor over borrowed bytes, which must outlive it. After a method returns false the position may
// already have moved, so callers give up rather than retry.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
  bool Done() const { return pos_ >= b_.size(); }
  std::size_t pos() const { return pos_; }
  // Not checked against the size; callers pass only offsets they have already compared with it.
  void Seek(std::size_t p) { pos_ = p; }
  bool Byte(std::uint8_t& out) {
    if (pos_ >= b_.size()) return false;
    out = b_[pos_++];
    return true;
  }
  // Decodes unsigned LEB128, seven bits a byte with the lowest first: 0xAC 0x02 is 0x2C + (2 << 7)
  // = 300. Five bytes can carry 35 bits, so the value is gathered in 64 bits and refused if it
  // exceeds 32.
  bool U32(std::uint32_t& out) {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      std::uint8_t byte;
      if (!Byte(byte)) return false;
      v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) {
        if (v > UINT32_MAX) return false;
        out = static_cast<std::uint32_t>(v);
        return true;
      }
    }
    return false;
  }
  bool Skip(std::size_t n) {
    if (n > b_.size() - pos_) return false;
    pos_ += n;
    return true;
  }
  bool Name(std::string& out) {
    std::uint32_t n;
    // Comparing with the bytes left, instead of adding n to the position, cannot overflow.
    if (!U32(n) || n > b_.size() - pos_) return false;
    out.assign(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return true;
  }
  // A limits record (of a table or a memory).
  bool Limits() {
    std::uint8_t flags;
    std::uint32_t v;
    if (!Byte(flags) || !U32(v)) return false;
    // Bit 0 of the flags says that a maximum follows the minimum. The values are dropped; only the
    // position matters here.
    if (flags & 1) return U32(v);
    return true;
  }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
};

// Maps a value type's code to one letter: lower case for the 32-bit numbers, upper case for the
// 64-bit ones, 'v' for vectors and 'r' for both kinds of reference.
std::optional<char> ValueType(std::uint8_t t) {
  switch (t) {
    case 0x7F: return 'i';
    case 0x7E: return 'I';
    case 0x7D: return 'f';
    case 0x7C: return 'F';
    case 0x7B: return 'v';
    case 0x70:
    case 0x6F: return 'r';
    default: return std::nullopt;
  }
}

Error Malformed(std::string_view what) { return Errorf("malformed WebAssembly module: %s", what); }

}  // namespace

// Sections other than types, imports, functions and exports are stepped over by their length.
Result<Layout> Read(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kMagic[] = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
  if (bytes.size() < 8 || !std::equal(kMagic, kMagic + 8, bytes.begin())) {
    return std::unexpected(New("not a WebAssembly module (bad header)"));
  }
  Reader r(bytes);
  r.Seek(8);
  std::vector<Signature> types;
  std::vector<std::uint32_t> function_types;  // imported functions first
  Layout layout;
  std::vector<std::pair<std::string, std::uint32_t>> exports;
  while (!r.Done()) {
    std::uint8_t id;
    std::uint32_t size;
    if (!r.Byte(id) || !r.U32(size)) return std::unexpected(Malformed("section header"));
    std::size_t end = r.pos() + size;
    if (end > bytes.size()) return std::unexpected(Malformed("section length"));
    if (id == 1) {
      std::uint32_t n;
      if (!r.U32(n)) return std::unexpected(Malformed("type section"));
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t form;
        if (!r.Byte(form) || form != 0x60) return std::unexpected(Malformed("function type"));
        Signature sig;
        // Parameters and results are encoded alike, one counted list after the other, so one loop
        // body fills both.
        for (auto* list : {&sig.params, &sig.results}) {
          std::uint32_t count;
          if (!r.U32(count)) return std::unexpected(Malformed("function type"));
          for (std::uint32_t k = 0; k < count; ++k) {
            std::uint8_t t;
            if (!r.Byte(t) || !ValueType(t)) return std::unexpected(Malformed("value type"));
            list->push_back(*ValueType(t));
          }
        }
        types.push_back(std::move(sig));
      }
    } else if (id == 2) {
      std::uint32_t n;
      if (!r.U32(n)) return std::unexpected(Malformed("import section"));
      for (std::uint32_t i = 0; i < n; ++i) {
        FunctionImport imp;
        std::uint8_t kind;
        if (!r.Name(imp.module) || !r.Name(imp.name) || !r.Byte(kind)) return std::unexpected(Malformed("import"));
        if (kind == 0) {
          std::uint32_t type;
          // The index is checked against the types read so far, so the type section has to come
          // before any section that refers to it.
          if (!r.U32(type) || type >= types.size()) return std::unexpected(Malformed("import type"));
          imp.signature = types[type];
          function_types.push_back(type);
          layout.imports.push_back(std::move(imp));
        } else if (kind == 1) {
          std::uint8_t elem;
          // Imports other than functions are decoded only to find where the next entry starts,
          // since entries carry no length.
          if (!r.Byte(elem) || !r.Limits()) return std::unexpected(Malformed("table import"));
        } else if (kind == 2) {
          if (!r.Limits()) return std::unexpected(Malformed("memory import"));
        } else if (kind == 3) {
          std::uint8_t t, mut;
          if (!r.Byte(t) || !r.Byte(mut)) return std::unexpected(Malformed("global import"));
        } else if (kind == 4) {
          std::uint8_t attr;
          std::uint32_t type;
          if (!r.Byte(attr) || !r.U32(type)) return std::unexpected(Malformed("tag import"));
        } else {
          return std::unexpected(Malformed("import kind"));
        }
      }
    } else if (id == 3) {
      std::uint32_t n;
      if (!r.U32(n)) return std::unexpected(Malformed("function section"));
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t type;
        if (!r.U32(type) || type >= types.size()) return std::unexpected(Malformed("function type index"));
        // Appending after the imports reproduces WebAssembly's function numbering: with 2 imported
        // functions, index 3 is the second one the module defines.
        function_types.push_back(type);
      }
    } else if (id == 7) {
      std::uint32_t n;
      if (!r.U32(n)) return std::unexpected(Malformed("export section"));
      for (std::uint32_t i = 0; i < n; ++i) {
        std::string name;
        std::uint8_t kind;
        std::uint32_t index;
        if (!r.Name(name) || !r.Byte(kind) || !r.U32(index)) return std::unexpected(Malformed("export"));
        // Function exports wait with their index until every section is read; of several exported
        // memories the first non-empty name is kept.
        if (kind == 0) exports.emplace_back(std::move(name), index);
        else if (kind == 2 && layout.memory_export.empty()) layout.memory_export = std::move(name);
      }
    }
    // Continues at the declared end, whatever part of the section was decoded.
    r.Seek(end);
  }
  for (auto& [name, index] : exports) {
    if (index >= function_types.size()) return std::unexpected(Malformed("export index"));
    layout.exports.push_back(FunctionExport{std::move(name), types[function_types[index]]});
  }
  return layout;
}

}  // namespace support::js::wasm_binary

namespace support::js::wasm_binary {

namespace {

// Inverse of Reader::U32, in the shortest form. The do loop makes 0 come out as one byte instead
// of none.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  do {
    std::uint8_t byte = v & 0x7F;
    v >>= 7;
    if (v) byte |= 0x80;
    out.push_back(byte);
  } while (v);
}

}  // namespace

// Returns a copy of the module in which each memory of the memory section has a maximum of at most
// maxPages. A memory whose minimum is already above that is an error, not cut down.
Result<std::vector<std::uint8_t>> WithMemoryMaximum(std::span<const std::uint8_t> bytes, std::uint32_t maxPages) {
  // Only the verdict is used. It also guarantees the 8 header bytes copied next.
  if (auto layout = Read(bytes); !layout) return std::unexpected(layout.error());
  std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + 8);
  Reader r(bytes);
  r.Seek(8);
  while (!r.Done()) {
    std::size_t start = r.pos();
    std::uint8_t id;
    std::uint32_t size;
    if (!r.Byte(id) || !r.U32(size) || size > bytes.size() - r.pos()) return std::unexpected(Malformed("section"));
    std::size_t body = r.pos(), end = body + size;
    if (id != 5) {
      // Copied from the section's id byte on, so the header and body stay byte for byte the same.
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(end));
      r.Seek(end);
      continue;
    }
    std::vector<std::uint8_t> section;
    std::uint32_t count;
    if (!r.U32(count)) return std::unexpected(Malformed("memory section"));
    PutU32(section, count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t flags;
      // A memory without a maximum keeps this value, so the later std::min yields maxPages.
      std::uint32_t min, max = UINT32_MAX;
      if (!r.Byte(flags) || !r.U32(min) || ((flags & 1) && !r.U32(max))) return std::unexpected(Malformed("memory limits"));
      // Bits 0 (has a maximum) and 1 (shared) are accepted; any other bit is refused.
      if (flags & ~std::uint8_t{3}) return std::unexpected(Malformed("memory limits of a 64-bit memory"));
      if (min > maxPages) return std::unexpected(Errorf("the module needs %d pages of memory, more than %d", min, maxPages));
      // Sets the maximum bit, as a maximum is now written in every case, and keeps the shared bit.
      section.push_back(static_cast<std::uint8_t>(flags | 1));
      PutU32(section, min);
      PutU32(section, std::min(max, maxPages));
    }
    // Guards against entries that stop short of the declared length or run past it, since the new
    // section replaces the old one whole.
    if (r.pos() != end) return std::unexpected(Malformed("memory section size"));
    out.push_back(id);
    // The length is computed anew because the body can grow: one memory with minimum 1 and no
    // maximum is 01 00 01, and with maxPages 256 it becomes 01 01 01 80 02, five bytes instead of
    // three.
    PutU32(out, static_cast<std::uint32_t>(section.size()));
    out.insert(out.end(), section.begin(), section.end());
  }
  return out;
}

}  // namespace support::js::wasm_binary
