// libFuzzer target for the generator's name sanitiser: any input gives a name made only of ASCII
// letters, digits and "_", and the spaces and hyphens of number words; the cached and the
// uncached forms agree, sanitising is stable on a second pass over names without number words,
// and the file-name form holds none of the file-name characters but those of the replacement.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "generator/internal/sanitization/sanitization.h"

namespace {

bool Allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ' || c == '-';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace s = generator::sanitization;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string name = s::SanitizeName(text);
  for (char c : name)
    if (!Allowed(c)) std::abort();
  if (s::SanitizeNameUncached(text) != name) std::abort();
  if (s::SanitizeName(text) != name) std::abort();  // from the cache now
  // A name without number words is its own sanitised form unless it begins with a digit.
  if (name.find_first_of(" -") == std::string::npos && !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
      s::SanitizeNameUncached(name) != name)
    std::abort();
  const std::string file = s::SanitizeFile(text, "");
  for (char c : file)
    if (c == '_' || c == ' ' || c == '-' || !Allowed(c)) std::abort();
  (void)s::HumanizeMediaType(text);
  (void)s::HumanizeStatusCode(text);
  return 0;
}
