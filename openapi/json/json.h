// Writing a YAML node tree as JSON, in the layout the source had.
//
// A document read from JSON is kept as a YAML node tree and written back through here, so
// the text keeps its key order, its indentation unit and its one-line objects and arrays:
//
//   - mappings become objects and sequences arrays, "{}" and "[]" when empty; documents and
//     aliases are written as the node they hold or stand for;
//   - with an empty indentation unit the output is compact; otherwise each object or array is
//     spread one member per line, except a flow collection that sat on one line in the source,
//     which stays on one line, with or without blanks after its colons and commas as the
//     source had them (the source's spacing is read from the columns of the first entries
//     whose length in the source is certain);
//   - merge keys are expanded by the rule the model layer uses (openapi/yml `resolveMergeKeys`):
//     a plain "<<" (or one tagged !!merge) brings in the entries of the mapping, or of each
//     mapping of the sequence, it refers to, earlier sources winning; they come first, and a
//     key the mapping gives itself wins over a merged one; a quoted "<<" is an ordinary key;
//   - scalars by tag: "!!null" is null; "!!bool" true or false; "!!int" and "!!float" are
//     numbers, YAML-only forms converted to the JSON number they denote ("0x1F" 31, "+1" 1,
//     "!!int 1_000" 1000, ".5" 0.5, "5." 5.0), and written as strings where no exact JSON number
//     exists (".inf", ".nan", "007", an integer past 64 bits in hexadecimal, octal or binary);
//     every other scalar, any other bool text included, is a string. Keys are strings of the
//     key's text (the text of the node an alias key stands for).
//   - strings escape quotation mark, backslash and control characters, U+2028 and U+2029,
//     write invalid UTF-8 bytes as \ufffd and leave "<", ">" and "&" as they are.
//
//   std::ostringstream out;
//   if (support::Error err = openapi::json::YAMLToJSONWithConfig(doc, " ", 2, true, out)) ...
//
// Safety: aliases are followed with a budget (10000 plus 100 times the tree's size in nodes
// written through aliases or brought in by merge keys) and a nesting limit, so a document that explodes through aliases,
// or a cycle built in code, is an error instead of a flood of output or a crash.
//
// Thread-safety: reentrant; the tree must not change while it is written.
#pragma once

#include <iosfwd>
#include <string_view>

#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::json {

// Writes `node` as JSON to `out` in one write. The indentation unit is `indentation` repeated
// `count` times (a negative count counts as zero); an empty unit gives compact output. With
// `trailingNewline` the text ends with one line feed, else with none. A null node writes
// nothing. On failure nothing is written and the error is returned; a failing stream gives
// an error too.
support::Error YAMLToJSONWithConfig(const support::yaml::NodePtr& node, std::string_view indentation, int count,
                                    bool trailingNewline, std::ostream& out);

// `YAMLToJSONWithConfig` with a space as the indentation character and a trailing newline.
support::Error YAMLToJSON(const support::yaml::NodePtr& node, int indentation, std::ostream& out);

}  // namespace openapi::json
