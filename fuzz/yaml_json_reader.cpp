// libFuzzer target: the JSON reader against the YAML parser. Any input either is declined by the
// reader or gives exactly the YAML parser's tree (positions included) and emits the same text;
// the documented differences (a surrogate pair escape, which the YAML parser refuses, and a raw
// NEL, LINE SEPARATOR or PARAGRAPH SEPARATOR in a string, which it folds) are allowed and nothing
// else. Seeds worth starting from: any JSON file, e.g. ../shared/testdata/oas-examples.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/yaml/json_compare_test.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto got = support::yaml::testutil::CompareJsonReader(input);
  if (!got.problem.empty()) {
    std::fprintf(stderr, "the JSON reader and the YAML parser differ: %s\n", got.problem.c_str());
    std::abort();
  }
  return 0;
}
