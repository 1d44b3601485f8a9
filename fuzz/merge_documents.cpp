// libFuzzer target for merging documents: the input drives the making of two small OpenAPI
// documents (paths and methods from a few names, operation ids, tags, schemas that refer to
// each other, security schemes and requirements, servers) and of their namespaces. The two
// are merged as YAML and as JSON; whatever they hold, the merge ends without a crash, and
// when it gives bytes they load again as a document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/pkg/merge/internal.h"
#include "support/context.h"

namespace {

// Turns the fuzz input into a stream of small choices. It does not own the bytes, so the input
// must outlive it, and the position only moves forward.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Gives a value from 0 to n - 1, so n must not be 0: a byte of 7 with n = 5 gives 2. Once the
  // input is used up every draw is 0, which keeps the loops in Document finite.
  unsigned Next(unsigned n) { return at_ < size_ ? data_[at_++] % n : 0; }
  bool More() const { return at_ < size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr const char* kPaths[] = {"/pets", "/pets/{id}", "/users", "/a#1", "/pets#a"};
constexpr const char* kMethods[] = {"get", "post", "put", "delete"};
constexpr const char* kIds[] = {"listPets", "listPets_1", "getThing", "getThing_a", ""};
constexpr const char* kTags[] = {"pets", "Pets", "pets_1", "users"};
constexpr const char* kSchemas[] = {"Pet", "User", "Error"};
constexpr const char* kSchemes[] = {"ApiKey", "apikey", "Auth"};
constexpr const char* kIn[] = {"header", "query"};
constexpr const char* kNamespaces[] = {"", "a", "b", "a"};

// Takes the stream by reference, so a second call goes on where the first stopped. The bounds
// given to Next must match the lengths of the tables above.
std::string Document(Bytes& in) {
  std::string d = in.Next(4) == 0 ? "openapi: 3.1.0\n" : "openapi: 3.0.3\n";
  d += "info: {title: t" + std::to_string(in.Next(3)) + ", version: '1'}\n";
  if (in.Next(2)) d += "servers: [{url: 'https://s" + std::to_string(in.Next(3)) + "'}]\n";
  if (in.Next(2)) d += std::string("security: [{") + kSchemes[in.Next(3)] + ": []}]\n";
  if (in.Next(2)) {
    d += "tags:\n";
    for (unsigned n = in.Next(3) + 1; n > 0; --n)
      d += std::string("  - {name: ") + kTags[in.Next(4)] + ", externalDocs: {url: 'https://d" +
           std::to_string(in.Next(2)) + "'}}\n";
  }
  d += "paths:\n";
  // Draws are independent, so the same path can come up twice, and with no draws "paths:" is left
  // without a value.
  for (unsigned p = in.Next(4); p > 0; --p) {
    d += std::string("  '") + kPaths[in.Next(5)] + "':\n";
    // No pathItems are written below, so this reference has no target in the document.
    if (in.Next(6) == 0) {
      d += "    $ref: '#/components/pathItems/P'\n";
      continue;
    }
    d += "    parameters: [{name: id, in: " + std::string(in.Next(2) ? "path, required: true" : "query") +
         ", schema: {type: string}}]\n";
    for (unsigned m = in.Next(3) + 1; m > 0; --m) {
      d += std::string("    ") + kMethods[in.Next(4)] + ":\n";
      if (const char* id = kIds[in.Next(5)]; *id) d += std::string("      operationId: ") + id + "\n";
      d += std::string("      tags: [") + kTags[in.Next(4)] + "]\n";
      // The scheme named here may be missing from securitySchemes, whose entries are drawn
      // separately.
      if (in.Next(3) == 0) d += std::string("      security: [{") + kSchemes[in.Next(3)] + ": []}]\n";
      d += "      responses:\n        '" + std::to_string(200 + in.Next(3)) + "':\n          description: ok\n";
      d += std::string("          content: {application/json: {schema: {$ref: '#/components/schemas/") +
           kSchemas[in.Next(3)] + "'}}}\n";
    }
  }
  d += "components:\n  schemas:\n";
  // Each schema points to one of the three, itself included, so there is a reference cycle in
  // every document.
  for (const char* s : kSchemas)
    d += std::string("    ") + s + ": {type: object, properties: {next: {$ref: '#/components/schemas/" +
         kSchemas[in.Next(3)] + "'}, v: {type: " + (in.Next(2) ? "string" : "integer") + "}}}\n";
  d += "  securitySchemes:\n";
  for (const char* s : kSchemes)
    if (in.Next(2)) d += std::string("    ") + s + ": {type: apiKey, name: k, in: " + kIn[in.Next(2)] + "}\n";
  d += "  x-a: " + std::to_string(in.Next(2)) + "\n";
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One document takes at most 103 draws, so two of them and the namespaces read no more than 209
  // bytes.
  if (size > 512) return 0;
  Bytes in(data, size);
  // Braced initialisers run left to right, so the first document gets the earlier bytes.
  std::vector<std::string> docs = {Document(in), Document(in)};
  std::vector<std::string> namespaces;
  if (in.Next(2)) namespaces = {kNamespaces[in.Next(4)], kNamespaces[in.Next(4)]};
  for (bool yaml : {true, false}) {
    cli::merge::MergeOutput out = cli::merge::merge(support::Background(), docs, namespaces, yaml);
    // A merge that gives no bytes is an accepted outcome; only output that fails to load again
    // traps.
    if (!out.bytes) continue;
    if (!cli::merge::loadOpenAPIDocument(support::Background(), *out.bytes)) __builtin_trap();
  }
  return 0;
}
