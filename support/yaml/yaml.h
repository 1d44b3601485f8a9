// The YAML node library: text to node trees and back.
//
// `Parse` reads YAML (and JSON) into a tree of shared `Node`s (see node.h) that keeps everything
// a person wrote: key order, scalar styles, tags, anchors and aliases, and comments attached to
// the nodes they belong to. `Emit` writes a
// tree back; for a parsed tree the output reads back to the same tree, and a document that is
// already in the emitter's own layout comes out byte for byte as it went in. Typed values are
// read from and written to nodes with decode.h and encode.h.
//
//   auto doc = support::yaml::Parse("name: demo # the name\nitems: [a, b]\n");
//   if (!doc) return std::unexpected(doc.error());   // "yaml: line 3: ..."
//   support::yaml::Node& top = *(*doc)->Content[0];   // the mapping
//   top.Content[1]->Value = "renamed";                 // edit in place
//   auto text = support::yaml::Emit(**doc);            // "name: renamed # the name\n..."
//
// Resolution of plain scalars follows the YAML 1.2 core schema, decided once here:
//   - "!!null": empty, "~", "null", "Null", "NULL";
//   - "!!bool": "true", "True", "TRUE", "false", "False", "FALSE";
//   - "!!int": decimal digits with an optional sign (leading zeros allowed), "0o" octal and
//     "0x" hexadecimal;
//   - "!!float": decimal fractions and exponents, ".inf" / ".nan" in their three casings,
//     with a sign for infinity;
//   - "!!timestamp": plain dates "2001-12-14" and date-times "2001-12-14T21:59:43.10-05:00"
//     (also with a space before the time);
//   - "!!merge": the plain key "<<";
//   - everything else "!!str"; quoted and block scalars are "!!str" unless tagged.
// YAML 1.1 compatibility is kept where documents in the wild rely on it: the words y, yes,
// on, n, no, off (lower case, capitalised or capitals) stay texts in the tree, but decode into
// a bool target as booleans, and the emitter quotes those words and sexagesimal-looking texts
// ("1:20") so that older readers do not misread them either.
//
// JSON input takes a faster road to the same tree: when the first character after an optional
// byte order mark and blanks is '{' or '[', a JSON reader tries the input first, and the YAML
// parser reads it only if the reader declines. The reader takes one strictly valid JSON
// document that the YAML parser would read without complaint, and gives the tree, positions and
// texts the YAML parser gives for the same bytes (so messages and emitted text are the same). It
// declines comments, trailing commas, single quotes, unquoted keys and other YAML syntax, a
// second document, invalid UTF-8, nesting deeper than kMaxDepth, numbers and escapes outside
// JSON's grammar, lone surrogates, the characters the YAML parser refuses, tabs before or after
// the top collection, and keys whose ':' is on a later line or more than 1024 characters on.
// One thing differs, and there JSON's reading holds: a surrogate pair (two escapes \uXXXX, a
// high and a low surrogate) is the one character it encodes (the YAML parser refuses it).
//
// Ownership: parsing gives fresh trees owned by the caller through `NodePtr`; the library keeps
// no part of them, only memory that released trees gave back, kept for the parses and loads
// that follow (the process's large blocks, support/heap.h, at most 512 MiB), and in each
// thread that read JSON the JSON reader's buffers, sized for the largest document of at most
// 64 MiB it read (of which about half a byte per input byte is in use). Thread-safety: the
// functions are reentrant; a tree must not be changed while another thread reads or writes it.
//
// Limits: nesting deeper than `kMaxDepth` is an error; aliases are never copied by the
// parser, and every walk that follows aliases (decoding, the JSON view, equality) spends an
// alias budget proportional to the document's size and refuses alias cycles, so an exploding
// or self-referencing document is an error, not a hang.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/yaml/node.h"

namespace support::yaml {

// Deepest nesting of collections the parser accepts.
inline constexpr int kMaxDepth = 1000;

// The budget of one walk that follows aliases over the tree at `root`: 10000 plus 100 per node
// of the tree as it stands (aliases not followed). The count stops at 2^24 nodes, which already
// gives a budget no real walk exhausts, so a content cycle built in code cannot keep it going.
// Every node reached through an alias is paid from it.
std::int64_t AliasBudget(const Node& root);

// The payload of a syntax error from `Parse` (reach it with `support::As<SyntaxError>`): where
// the parser stopped, counted from 1, and the error's text.
struct SyntaxError {
  int Line = 0;
  int Column = 0;
  std::string Text;
  std::string Message() const { return Text; }
};

// A syntax error whose text names its line but not its column gets " at column C" added, for
// messages that send a user to a place in a file; any other error comes back unchanged.
Error WithColumn(const Error& err);

// Parses the first document of `input` and gives its document node (Kind Document). Its
// content holds the top node, or nothing for an input without a document (empty, or only
// comments, whose comments are then the document's head comment). Errors read
// "yaml: line L: what is wrong"; a fault in the bytes themselves (invalid UTF-8, a control
// character) adds " at column C". As in YAML 1.2, only LF and CR break lines: NEL, LS and PS
// are ordinary characters of values and comments.
Result<NodePtr> Parse(std::string_view input);

// Parses every document of `input`; an input without a document gives an empty list, except
// that comments alone give one empty document holding them.
Result<std::vector<NodePtr>> ParseAll(std::string_view input);

struct EmitOptions {
  // Spaces per nesting level: 0 means 4, any other value outside 2..9 means 2.
  int Indent = 2;
};

// Writes `node` as one YAML document. A parsed document node is written from its source
// (source.h): unedited, its text byte for byte; edited, its text with only the edited parts
// written anew. Otherwise: implicit markers, "\n" line breaks, text as it is, no width limit;
// a document node with its comments, any other node as a document's top node. Each node keeps
// its style where that style can hold its value; otherwise (and for nodes made in code) a safe
// style: texts that would read back as another type double-quoted, multi-line texts literal
// blocks (double-quoted in flow collections); the output ends with a line break. A document
// without content gives only its comments, one of an empty null scalar "---\n", a zero node
// "null\n". Fails on texts that are not valid UTF-8 and on nesting deeper than kMaxDepth.
Result<std::string> Emit(const Node& node, const EmitOptions& options = {});

// The tag the YAML 1.2 core schema gives a plain scalar with this text ("!!str" and so on).
std::string_view ResolvePlain(std::string_view value);

// The short tag of a node as messages show it: its own tag ("tag:yaml.org,2002:" written
// "!!"), or the tag its kind and text resolve to ("!!map", "!!seq", "!!str" for quoted and
// block scalars, the plain resolution for plain ones); an alias gives its target's; a document
// gives "".
std::string ShortTag(const Node& node);

// Follows alias links to a node that is not an alias (at most the document's depth of links,
// and never round a cycle); gives null for a broken link or a cycle. A node that is no alias
// is its own answer, given without a call: readers ask this of nearly every node.
const Node* FollowAliases(const Node* node);
inline const Node* ResolveAlias(const Node* node) {
  return node == nullptr || node->Kind != Kind::Alias ? node : FollowAliases(node);
}

}  // namespace support::yaml
