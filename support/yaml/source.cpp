#include "support/yaml/source.h"

#include <cstring>

#include "support/yaml/yaml.h"

namespace support::yaml {
namespace {

// A fast mixing hash, eight bytes at a time; the checks run over every node of a tree, at
// parse time and again before each write.
class Hasher {
 public:
  void Mix(std::uint64_t v) {
    h_ ^= v + 0x9E3779B97F4A7C15ull + (h_ << 6) + (h_ >> 2);
    h_ *= 0xBF58476D1CE4E5B9ull;
    h_ ^= h_ >> 31;
  }
  void Text(std::string_view s) {
    Mix(s.size());
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      Mix(w);
    }
    if (i < s.size()) {
      std::uint64_t w = 0;
      std::memcpy(&w, s.data() + i, s.size() - i);
      Mix(w);
    }
  }
  void Optional(const CompactText& t) {
    if (t.empty()) Mix(0);
    else Text(t.str());
  }
  std::uint64_t Value() const { return h_; }

 private:
  std::uint64_t h_ = 0x84222325CBF29CE4ull;
};

// The deleter of the shared source, found again through the document node's `Alias` field
// (which documents do not use otherwise: it points at no node and shares ownership of the
// source), by `std::get_deleter`.
struct SourceDeleter {
  Source* self = nullptr;
  void operator()(Source* s) const { delete s; }
};

bool WalkUnedited(const Source& source, const Node& n, std::size_t& at, std::size_t end, int depth) {
  if (at >= end || depth > kMaxDepth) return false;
  const SourceRecord& r = source.records[at];
  if (r.node != &n || r.check != NodeCheck(n)) return false;
  ++at;
  for (const NodePtr& c : n.Content) {
    if (!c || !WalkUnedited(source, *c, at, end, depth + 1)) return false;
  }
  return true;
}

// Fills the check values of one document's records, walking its tree in pre-order; false when
// the records do not follow the tree.
bool FillChecks(Source& source, const Node& n, std::size_t& at, std::size_t end, int depth) {
  if (at >= end || depth > kMaxDepth) return false;
  const std::size_t own = at;
  {
    SourceRecord& r = source.records[at];
    if (r.node != &n) return false;
    r.check = NodeCheck(n);
    r.kind = static_cast<std::uint8_t>(n.Kind);
    r.flow = HasStyle(n.Style, Style::Flow);
  }
  ++at;
  for (const NodePtr& c : n.Content) {
    if (!c || !FillChecks(source, *c, at, end, depth + 1)) return false;
  }
  source.records[own].size = static_cast<std::uint32_t>(at - own);
  return true;
}

}  // namespace

std::uint64_t NodeCheck(const Node& n) {
  Hasher h;
  h.Mix(static_cast<std::uint64_t>(n.Kind) | (static_cast<std::uint64_t>(n.Style) << 8));
  h.Optional(n.Tag);
  h.Text(n.Value);
  h.Optional(n.Anchor());
  if (n.Kind == Kind::Alias) h.Mix(reinterpret_cast<std::uintptr_t>(n.Alias().get()));
  h.Mix(n.Content.size());
  for (const NodePtr& c : n.Content) h.Mix(reinterpret_cast<std::uintptr_t>(c.get()));
  h.Optional(n.HeadComment());
  h.Optional(n.LineComment());
  h.Optional(n.FootComment());
  return h.Value();
}

const Source* SourceOf(const Node& document) {
  if (document.Kind != Kind::Document || document.Alias().get() != nullptr) return nullptr;
  const SourceDeleter* d = std::get_deleter<SourceDeleter>(document.Alias());
  return d ? d->self : nullptr;
}

void AttachSource(Source source) {
  for (const Source::Document& d : source.documents) {
    std::size_t at = d.first;
    if (d.node == nullptr || !FillChecks(source, *d.node, at, d.last, 0) || at != d.last) return;
  }
  // The source is shared through a pointer whose deleter can name it (see SourceDeleter).
  std::shared_ptr<Source> held(new Source(std::move(source)), SourceDeleter{});
  std::get_deleter<SourceDeleter>(held)->self = held.get();
  for (const Source::Document& d : held->documents) const_cast<Node*>(d.node)->SetAlias(NodePtr(held, nullptr));
}

void DetachSource(Node& document) {
  if (SourceOf(document) != nullptr) document.SetAlias(nullptr);
}

int DocumentIndex(const Source& source, const Node& document) {
  for (std::size_t i = 0; i < source.documents.size(); ++i)
    if (source.documents[i].node == &document) return static_cast<int>(i);
  // A copy of a document node shares its source; with one document there is no doubt which.
  return source.documents.size() == 1 ? 0 : -1;
}

bool SubtreeUnedited(const Source& source, const Node& node, std::size_t& at) {
  return WalkUnedited(source, node, at, source.records.size(), 0);
}

std::optional<std::string_view> UneditedText(const Node& document) {
  const Source* source = SourceOf(document);
  if (source == nullptr) return std::nullopt;
  const int index = DocumentIndex(*source, document);
  if (index < 0) return std::nullopt;
  const Source::Document& d = source->documents[static_cast<std::size_t>(index)];
  const SourceRecord& own = source->records[d.first];
  // The document node itself may be a copy: its check, not its identity, counts.
  if (own.check != NodeCheck(document)) return std::nullopt;
  std::size_t at = d.first + 1;
  for (const NodePtr& c : document.Content) {
    if (!c || !WalkUnedited(*source, *c, at, d.last, 1)) return std::nullopt;
  }
  if (at != d.last) return std::nullopt;
  return std::string_view(source->text).substr(own.start, own.end - own.start);
}

}  // namespace support::yaml
