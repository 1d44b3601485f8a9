// libFuzzer target for the jq schema executor: the input bytes choose a program from a small
// grammar of jq (paths, iteration, construction, conditionals, operators and the builtins the
// executor models) and an input schema; `RunSchema` must end (within its iteration cap, which
// widens to Top) with a result or an error that has a message, and never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "jqschema/jqschema.h"

namespace {

struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  int pick(int k) { return next() % k; }
};

std::string Program(Bytes& b, int depth) {
  static const char* const kLeaves[] = {
      ".", ".a", ".b", ".[]?", ".[0]", ".[1:]", "keys", "length", "type", "tostring", "ascii_downcase",
      "split(\",\")", "join(\"-\")", "to_entries", "from_entries", "has(\"a\")", "test(\"a\")", "sub(\"a\"; \"b\")",
      "gsub(\"[a-c]\"; \"x\"; \"i\")", "floor", "sqrt", "add", "sort", "unique", "min", "flatten", "values",
      "getpath([\"a\"])", "del(.a)", "setpath([\"a\"]; 1)", "trim", "ltrimstr(\"a\")", "utf8bytelength", "tonumber?",
      "with_entries(.)", "paths", "1", "\"a\"", "null", "true", "[]", "{}", "empty", "error"};
  if (depth > 4) return kLeaves[b.pick(sizeof kLeaves / sizeof *kLeaves)];
  const std::string x = Program(b, depth + 1);
  switch (b.pick(16)) {
    case 0: return x + " | " + Program(b, depth + 1);
    case 1: return x + ", " + Program(b, depth + 1);
    case 2: return "[" + x + "]";
    case 3: return "{a: " + x + ", (\"k\"): " + Program(b, depth + 1) + "}";
    case 4: return "if " + x + " then " + Program(b, depth + 1) + " else " + Program(b, depth + 1) + " end";
    case 5: return "(" + x + ") + (" + Program(b, depth + 1) + ")";
    case 6: return "(" + x + ") == (" + Program(b, depth + 1) + ")";
    case 7: return "select(" + x + ")";
    case 8: return "map(" + x + ")";
    case 9: return "reduce .[]? as $v (" + x + "; . + $v)";
    case 10: return "try (" + x + ") catch .";
    case 11: return x + " // " + Program(b, depth + 1);
    case 12: return ". as $d | " + x + " | $d";
    case 13: return "(" + x + ") * (" + Program(b, depth + 1) + ")";
    case 14: return "[limit(2; " + x + ")]";
    default: return kLeaves[b.pick(sizeof kLeaves / sizeof *kLeaves)];
  }
}

jqschema::SchemaPtr Schema(Bytes& b, int depth) {
  using namespace jqschema;
  switch (depth > 3 ? b.pick(6) : b.pick(10)) {
    case 0: return StringType();
    case 1: return ConstString(b.pick(2) ? "a,b" : " A ");
    case 2: return NumberType();
    case 3: return ConstInteger(b.pick(20) - 10);
    case 4: return BoolType();
    case 5: return Top();
    case 6: return ArrayType(Schema(b, depth + 1));
    case 7: return BuildArray(nullptr, {Schema(b, depth + 1), Schema(b, depth + 1)});
    case 8: return BuildObject({{"a", Schema(b, depth + 1)}, {"b", Schema(b, depth + 1)}}, {"a"});
    default: return Union({Schema(b, depth + 1), Schema(b, depth + 1)}, DefaultOptions());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes b{data, size};
  auto input = Schema(b, 0);
  const std::string program = Program(b, 0);
  auto q = support::jq::Parse(program);
  if (!q) return 0;  // the grammar writes valid jq; a refusal (nesting) is fine
  auto opts = jqschema::DefaultOptions();
  opts.LogLevel = "";
  opts.MaxDepth = 10;
  opts.StrictMode = b.pick(4) == 0;
  auto r = jqschema::RunSchema(support::Background(), *q, input, std::span(&opts, 1));
  if (!r && r.error().Message().empty()) __builtin_trap();
  return 0;
}
