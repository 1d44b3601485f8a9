// The JSON reader: a JSON document read straight into the node tree, without the YAML parser
// (internal to the package; `Parse` and `ParseAll` use it, see yaml.h).
//
// It builds the very tree the YAML parser builds for the same bytes: a flow mapping or
// sequence for each object and array ("!!map", "!!seq"), a double-quoted "!!str" scalar for each
// string and key (unescaped, a surrogate pair read as the one character it encodes), a plain
// scalar for each number and for true, false and null (its text as written, its tag resolved as
// for any plain scalar), duplicate keys kept in order, and every node's line and column counted
// as the YAML parser counts them. Nodes are carved from the same blocks.
//
// It takes only what it can read exactly so: an input whose first character after an optional
// byte order mark and blanks is '{' or '[', that is one strictly valid JSON document, and that
// the YAML parser would read without complaint. Anything else it declines, and the caller gives
// the input to the YAML parser whole; see `ReadJson`.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/yaml/node.h"

namespace support::yaml {

// Reads `input` as one JSON document and gives its document node, or nothing when the input is
// not such a document. It declines, among others: any other first character; comments,
// trailing commas, single quotes, unquoted keys and other YAML flow syntax; a second document
// or anything after the first; invalid UTF-8; nesting deeper than kMaxDepth; numbers outside
// JSON's grammar; escapes JSON does not know and lone surrogates; characters the YAML parser
// refuses (DEL, U+FFFE, U+FFFF); tabs before or after the top
// collection; and a key whose ':' the YAML parser would not find (on a later line, or more
// than 1024 characters after the key's start).
//
// Where the two readers differ, on input this reader takes: a surrogate pair escape is one
// character here, an error to the YAML parser; a raw NEL, LINE SEPARATOR or PARAGRAPH SEPARATOR
// inside a string is kept as written here, where the YAML parser folds it like a line break
// (both count it as one for the lines of what follows).
std::optional<NodePtr> ReadJson(std::string_view input);

// The YAML parser alone, without the JSON reader (parse.cpp): for tests and benchmarks that
// compare the two.
Result<NodePtr> ParseWithLibyaml(std::string_view input);
Result<std::vector<NodePtr>> ParseAllWithLibyaml(std::string_view input);

}  // namespace support::yaml
