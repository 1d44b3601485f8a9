// Zip archives held in memory: a writer whose bytes depend only on names, modes and contents,
// and a checked reader for archives that come from outside.
//
// Writer. Entries are written in the order given: directories (names ending in "/", stored,
// no data) and regular files (deflated at one fixed level). Every entry carries the earliest
// time a zip can hold (1980-01-01 00:00), the Unix mode in its external attributes and no
// extra fields, so equal input gives equal bytes. Names must be relative and clean: no leading
// "/", no "." or ".." element, no empty element, no backslash. Archives that would need the
// 64-bit extensions (65535 entries or 4 GiB) are refused.
//
//   support::zip::Writer w;
//   w.AddDir("openapi/", 0555);
//   w.AddFile("openapi/openapi.yaml", 0444, bytes);
//   auto archive = std::move(w).Finish();   // Result<std::string>
//
// Reader. `Read` parses an archive through its central directory and inflates every entry,
// refusing entry names that are absolute, unclean or climb out (".."), entries other than
// directories and regular files (links, devices), encrypted entries, methods other than
// stored and deflate, CRC mismatches, and archives beyond the limits given.
//
// Extract. `Extract` unpacks what `Read` accepts into a folder: directories (0755) and regular
// files with their recorded permissions (owner read and write always added), every one below
// the folder. Nothing is followed or replaced through a link: an entry whose path meets an
// existing symbolic link, or an existing file where a folder belongs, fails the extraction, and
// files are created anew without following links. An existing regular file is replaced.
//
//   if (auto err = support::zip::Extract(layer, dir)) return err;
//
// Thread-safety: a `Writer` belongs to one thread; `Read` and `Extract` are reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::zip {

class Writer {
 public:
  // `perm`: the permission bits (0777).
  Error AddDir(std::string_view name, std::uint32_t perm);
  Error AddFile(std::string_view name, std::uint32_t perm, std::string_view content);
  // The archive: entries, central directory and its end record.
  Result<std::string> Finish() &&;

 private:
  struct Central {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc, compressed, size, offset, external;
  };
  Error Add(std::string_view name, bool dir, std::uint32_t perm, std::string_view content);
  std::string out_;
  std::vector<Central> central_;
  Error err_;
};

struct Entry {
  std::string Name{};  // as stored; directories end in "/"
  bool Dir = false;
  std::uint32_t Perm = 0;  // permission bits when the archive records Unix modes, else 0644/0755
  std::string Content{};
};

struct Limits {
  std::size_t MaxEntries = 100000;
  std::uint64_t MaxTotalBytes = std::uint64_t{1} << 30;
  // False: `Read` hands back names as stored (even absolute or climbing out, never empty or
  // with a NUL) for a caller that checks them against its own destination. `Extract` always
  // checks.
  bool CheckNames = true;
};

Result<std::vector<Entry>> Read(std::string_view archive, Limits limits = {});

Error Extract(std::string_view archive, std::string_view dir, Limits limits = {});

// A relative, clean slash path without "." or ".." elements (a trailing "/" allowed).
bool ValidEntryName(std::string_view name);

}  // namespace support::zip
