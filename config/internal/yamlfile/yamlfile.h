// Reading and writing the project's YAML files: the pieces every loader and saver shares.
//
// - `Decode` parses a file's bytes and decodes them into a record; a value that does not fit
//   or a syntax error reads "<path>:<line>:<column>: <what is wrong>" (one line per value),
//   the path as the caller shows it, the YAML library's error kept as the cause.
// - `Encode` gives the bytes to write: a file that exists is changed in place
//   (support/reflect/codec_update.h), so comments, key order, quoting and unknown keys
//   survive, and comes out byte for byte as it was when nothing changed; otherwise the value
//   is encoded afresh with the given indentation.
// - `Write` writes atomically through the file system (a link is replaced at its target).
//
// Thread-safety: no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/fs/fs.h"
#include "support/reflect/codec.h"

namespace config::yamlfile {

// Where a file's content went wrong.
struct FileError {
  std::string Path;
  int Line = 0;
  int Column = 0;
  std::string Text;
  std::string Message() const;
};

// `path` as messages show it: relative to the working directory when inside it.
std::string DisplayPath(std::string_view path);

support::Error Decode(std::string_view path, std::string_view data, support::reflect::AnyRef out,
                      const support::reflect::DecodeOptions& options = {});
template <class T>
support::Error Decode(std::string_view path, std::string_view data, T& out, const support::reflect::DecodeOptions& options = {}) {
  return Decode(path, data, support::reflect::AnyRef::Of(out), options);
}

// `existing`: the file's current bytes, or nothing for a new file.
support::Result<std::string> Encode(const std::optional<std::string>& existing, support::reflect::AnyRef value, int indent);

// The current bytes of `path`, or nothing when it does not exist (other failures are errors).
support::Result<std::optional<std::string>> ReadExisting(support::fs::FS& fs, std::string_view path);

}  // namespace config::yamlfile
