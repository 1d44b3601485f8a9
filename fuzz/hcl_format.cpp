// libFuzzer target: HCL parse -> canonical layout -> parse. Any input may fail to parse; what
// parses must give the same bytes back from its tokens, its layout must parse again and be
// its own layout (formatting twice changes nothing), and the Terraform clean-ups must never
// return a file that no longer parses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "generator/internal/format/format.h"
#include "support/hcl/hcl.h"

namespace hcl = support::hcl;

namespace {

[[noreturn]] void Die(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n--- first\n%s\n--- second\n%s\n", what, a.c_str(), b.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string src(reinterpret_cast<const char*>(data), size);
  hcl::Diagnostics lexed;
  const std::string relexed = hcl::TokensBytes(hcl::Lex(src, lexed));
  if (!lexed.HasErrors() && relexed != src) Die("tokens lost bytes", src, relexed);

  hcl::ParseResult parsed = hcl::Parse(src, "fuzz.tf");
  const std::string tfOut = generator::format::tfFormat{}.formatSourceCode(src, "fuzz.tf");
  if (parsed.Diags.HasErrors()) {
    if (tfOut != src) Die("content with errors changed", src, tfOut);
    return 0;
  }
  if (hcl::TokensBytes(parsed.Tree.AllTokens()) != src) Die("tree lost bytes", src, hcl::TokensBytes(parsed.Tree.AllTokens()));

  const std::string once = parsed.Tree.Bytes();
  if (hcl::Format(src) != once) Die("token layout differs from tree layout", hcl::Format(src), once);
  hcl::ParseResult again = hcl::Parse(once, "fuzz.tf");
  if (again.Diags.HasErrors()) Die(("layout does not parse: " + again.Diags.Items[0].String("fuzz.tf")).c_str(), src, once);
  const std::string twice = again.Tree.Bytes();
  if (twice != once) Die("layout is not stable", once, twice);

  if (hcl::Parse(tfOut, "fuzz.tf").Diags.HasErrors()) Die("clean-ups broke the file", src, tfOut);
  return 0;
}
