// libFuzzer target for the AST's examples: any text given as JSON must become an example or fail
// with a message, and an example made from JSON must write JSON that reads back to the same
// example; any text read as YAML must give an example whose JSON and text forms succeed or fail
// with a message; the text's runtime-expression parts never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "generator/internal/ast/examples.h"
#include "openapi/expression/expression.h"
#include "support/yaml/yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ast = generator::ast;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto e = ast::NewExampleFromJSON("n", "", text)) {
    auto json = (*e)->ToJSON();
    if (!json) __builtin_trap();  // JSON input holds only values JSON can write
    auto again = ast::NewExampleFromJSON("n", "", *json);
    if (!again || (*again)->ToJSON().value_or("") != *json) __builtin_trap();
    (void)(*e)->ToString();
  } else if (e.error().Message().empty()) {
    __builtin_trap();
  }
  if (auto doc = support::yaml::Parse(text); doc && *doc && !(*doc)->Content.empty()) {
    auto ex = ast::NewExample("y", "", (*doc)->Content[0]);
    if (auto j = ex->ToJSON(); !j && j.error().Message().empty()) __builtin_trap();
    if (auto s = ex->ToString(); !s && s.error().Message().empty()) __builtin_trap();
  }
  (void)openapi::expression::Expression(std::string(text)).GetParts();
  return 0;
}
