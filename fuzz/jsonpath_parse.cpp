// libFuzzer target for the JSONPath parser: any input must parse or fail with a report, never
// crash, hang or overflow the stack. Parsed queries are printed and run over a small tree, in
// both the RFC 9535 and the legacy dialect.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "jsonpath/jsonpath.h"
#include "jsonpath/token/token.h"
#include "support/yaml/yaml.h"

namespace {

const support::yaml::NodePtr& Tree() {
  static const support::yaml::NodePtr tree = [] {
    auto doc = support::yaml::Parse(
        "a: {b: [1, 2.5, x, true, null, {c: d}], '1': one}\n"
        "list: [[0], {k: v, n: 3}, 'text', -7]\n"
        "paths: {/pets: {get: {operationId: list}}}\n");
    return doc ? *doc : support::yaml::NodePtr();
  }();
  return tree;
}

void Run(std::string_view text, std::initializer_list<jsonpath::config::Option> options) {
  auto path = jsonpath::NewPath(text, options);
  if (!path) {
    (void)path.error().Message();
    return;
  }
  (void)path->String();
  if (Tree()) (void)path->Query(Tree());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  jsonpath::token::Tokenizer tz{std::string(text)};
  const auto& tokens = tz.Tokenize();
  (void)tokens.IsSimple();
  (void)tz.ErrorString(nullptr, "fuzz");
  Run(text, {});
  Run(text, {jsonpath::config::WithPropertyNameExtension()});
  Run(text, {jsonpath::config::WithPropertyNameExtension(), jsonpath::config::WithLegacyDialect()});
  return 0;
}
