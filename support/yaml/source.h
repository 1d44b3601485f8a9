// The source a parsed tree came from, so that a write can give back what the user wrote.
//
// `Parse` and `ParseAll` keep the text they read once per call, in one `Source` shared by the
// documents of the input, together with one `SourceRecord` per parsed node in document order
// (pre-order: a collection before what it holds, a key before its value): the node, the byte
// range of its text in the source, and a check value of the node's state as parsed (kind,
// style, tag, value, anchor, alias target, comments and which nodes it holds). The document
// node holds the source; its other nodes hold nothing more than before, so an edit anywhere in
// the tree is found by comparing each node with its record: a node is unedited when it is the
// node recorded at its place and its check value is the same.
//
// The writers use this: `Emit` of a document node whose tree is wholly unedited gives the
// document's source text byte for byte (blank lines, comments, indentation, quoting and
// block-scalar headers as the user wrote them), and an edited tree keeps the text of every
// unedited part (see emit.cpp); openapi/json does the same for JSON sources.
//
//   auto doc = support::yaml::Parse(text);
//   if (auto same = support::yaml::UneditedText(**doc)) out << *same;  // == text
//
// Ownership: the source lives as long as its document node (or a copy of it); a node moved
// into another document is no longer found in that document's records and is written fresh.
// Thread-safety: the source is immutable once parsed; the checks read the tree, which must not
// change meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/yaml/node.h"

namespace support::yaml {

struct SourceRecord {
  // A pointer, two offsets, a check and a few small fields: 32 bytes a node.
  const Node* node = nullptr;
  std::uint32_t start = 0;  // byte range of the node's text in the source
  std::uint32_t end = 0;
  std::uint64_t check = 0;  // `NodeCheck` as parsed
  std::uint32_t size = 0;   // records of its subtree, its own included
  std::uint8_t kind = 0;    // its `Kind` as parsed
  bool flow = false;        // a flow collection as parsed
  Kind ParsedKind() const { return static_cast<Kind>(kind); }
};

struct Source {
  std::string text;  // the bytes as read, byte order mark included
  std::vector<SourceRecord> records;
  // For each document of the input: its node, its first record, and its text's range (from
  // where the previous document ended, or the input's start, to where it ends, or the input's
  // end for the last one).
  struct Document {
    const Node* node = nullptr;
    std::uint32_t first = 0;  // index of its record (the document node's own)
    std::uint32_t last = 0;   // one past its last record
  };
  std::vector<Document> documents;
  bool json = false;  // read by the JSON reader
};

// The check value of a node's state (not of the nodes it holds: those by identity).
std::uint64_t NodeCheck(const Node& node);

// The source of a parsed document node, or null (a node made in code, a document read from
// UTF-16, or a node of another kind).
const Source* SourceOf(const Node& document);

// Gives the documents of `source` their source: it must hold their records in pre-order and
// the text; computes the check values. Called by the readers once the trees are complete; a
// record list that does not follow the trees is dropped (the trees are then written as trees
// made in code).
void AttachSource(Source source);

// Forgets the source of `document`: from now on it is written by the emitter's own layout, as
// a tree made in code (for a command that reformats, and for tests of the emitter).
void DetachSource(Node& document);

// The index in `source.documents` of `document`, or -1.
int DocumentIndex(const Source& source, const Node& document);

// Whether the subtree at `node` is unedited, its record expected at `records[at]`; on success
// `at` is one past the subtree's last record.
bool SubtreeUnedited(const Source& source, const Node& node, std::size_t& at);

// The source text of `document` when its whole tree is unedited, else nothing.
std::optional<std::string_view> UneditedText(const Node& document);

}  // namespace support::yaml
