// libFuzzer target for JSON examples as HCL expressions: any text gives an expression without
// crashing; what converts must read back as HCL and already be in the canonical layout, and
// what does not convert must come back as the quoted text.
// fuzz-sources: generator/internal/terraform/terraform.cpp
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generator/internal/terraform/terraform.h"
#include "support/hcl/hcl.h"
#include "support/text/utf8.h"

namespace hcl = support::hcl;
namespace tf = generator::terraform;

namespace {

[[noreturn]] void Die(const char* what, const std::string& input, const std::string& output) {
  std::fprintf(stderr, "%s\n--- input\n%s\n--- output\n%s\n", what, input.c_str(), output.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string out = tf::JSONToHCLExpression(input);
  auto converted = tf::ConvertJSONToHCL(input);
  if (!converted) {
    if (out != tf::QuoteLiteral(input)) Die("fallback is not the quoted text", input, out);
    if (out.size() < 2 || out.front() != '"' || out.back() != '"') Die("fallback is not quoted", input, out);
    if (!support::text::ValidUTF8(out)) Die("fallback is not UTF-8", input, out);
    return 0;
  }
  if (*converted != out) Die("conversion differs between the two entry points", input, out);
  const std::string src = "v = " + out + "\n";
  hcl::ParseResult parsed = hcl::Parse(src, "fuzz.tf");
  if (parsed.Diags.HasErrors()) Die(("expression does not parse: " + parsed.Diags.Items[0].String("fuzz.tf")).c_str(), input, out);
  if (hcl::Format(src) != src) Die("expression is not in the canonical layout", input, out);
  return 0;
}
