// libFuzzer target: writing a parsed document from its source. For any input the parser
// accepts, the documents written unedited are the input byte for byte (one after the other);
// and after an edit (a scalar changed, an entry removed, one added, chosen from the input's
// bytes) the written text reads back to the edited tree.
//
// fuzz/corpus/write_fidelity/ holds inputs that once failed, as seeds:
//   build/fuzz/fuzz/fuzz_write_fidelity fuzz/corpus/write_fidelity -max_total_time=60
// (keep-block-scalar-edited.yaml: a "|+" scalar followed by a line of blanks, given a new value).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/yaml/source.h"
#include "support/yaml/yaml.h"

namespace y = support::yaml;

namespace {

bool Same(const y::Node& a, const y::Node& b, int depth = 0) {
  if (depth > 2 * y::kMaxDepth) return false;
  const y::Node* x = a.Kind == y::Kind::Alias ? y::ResolveAlias(&a) : &a;
  const y::Node* z = b.Kind == y::Kind::Alias ? y::ResolveAlias(&b) : &b;
  if (x == nullptr || z == nullptr) return x == z;
  if (x->Kind != z->Kind || x->Value != z->Value || x->Content.size() != z->Content.size()) return false;
  if (x->Kind == y::Kind::Scalar && y::ShortTag(*x) != y::ShortTag(*z)) return false;
  for (std::size_t i = 0; i < x->Content.size(); ++i) {
    if (!x->Content[i] || !z->Content[i] || !Same(*x->Content[i], *z->Content[i], depth + 1)) return false;
  }
  return true;
}

// The collections and scalars of the tree, in document order (aliases not followed).
void Collect(const y::NodePtr& n, std::vector<y::Node*>& out, int depth) {
  if (!n || depth > y::kMaxDepth || n->Kind == y::Kind::Alias) return;
  out.push_back(n.get());
  for (const auto& c : n->Content) Collect(c, out, depth + 1);
}

y::NodePtr Text(std::string v) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = "!!str";
  n->Value = std::move(v);
  return n;
}

[[noreturn]] void Fail(const char* what, std::string_view input, const std::string& written) {
  std::fprintf(stderr, "%s\n--- input\n%.*s\n--- written\n%s\n", what, static_cast<int>(input.size()), input.data(),
               written.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto docs = y::ParseAll(input);
  if (!docs) return 0;
  if (!docs->empty() && y::SourceOf(*docs->front()) != nullptr) {
    std::string joined;
    for (const auto& doc : *docs) {
      auto text = y::Emit(*doc);
      if (!text) Fail("an unedited document does not write", input, "");
      joined += *text;
    }
    if (joined != input) Fail("unedited documents are not written byte for byte", input, joined);
  }
  auto doc = y::Parse(input);
  if (!doc || (*doc)->Content.empty()) return 0;
  if (y::SourceOf(**doc) != nullptr && docs->size() == 1) {
    auto text = y::Emit(**doc);
    if (!text || *text != input) Fail("an unedited document is not written byte for byte", input, text ? *text : "");
  }
  // One edit, chosen by the input's length and last byte.
  std::vector<y::Node*> nodes;
  Collect((*doc)->Content[0], nodes, 0);
  if (nodes.empty()) return 0;
  const std::size_t pick = (size * 31 + (size ? data[size - 1] : 0)) % nodes.size();
  y::Node& n = *nodes[pick];
  switch (size % 3) {
    case 0:
      if (n.Kind == y::Kind::Scalar) n.Value = "edited value";
      break;
    case 1:
      if (n.Kind == y::Kind::Mapping && n.Content.size() >= 2) n.Content.erase(n.Content.begin(), n.Content.begin() + 2);
      else if (n.Kind == y::Kind::Sequence && !n.Content.empty()) n.Content.pop_back();
      break;
    default:
      if (n.Kind == y::Kind::Mapping) n.Content.insert(n.Content.end(), {Text("added key"), Text("added")});
      else if (n.Kind == y::Kind::Sequence) n.Content.insert(n.Content.begin(), Text("added"));
      break;
  }
  auto text = y::Emit(**doc);
  if (!text) return 0;  // texts the emitter refuses (invalid UTF-8 from the parser's view)
  auto again = y::Parse(*text);
  if (!again) Fail(("the edited text does not parse: " + again.error().Message()).c_str(), input, *text);
  if (!Same(**doc, **again)) Fail("the edited text reads back differently", input, *text);
  return 0;
}
