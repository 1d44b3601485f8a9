// libFuzzer target for the linter configuration reader (openapi/linter/config.h): any input
// parses or fails cleanly; a configuration that reads holds only the three severities, match
// patterns within the length limit that compile and can be matched, and reads again from the
// same node to the same values (a read replaces what an earlier read stored).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "openapi/linter/config.h"
#include "support/yaml/decode.h"
#include "support/yaml/yaml.h"

namespace {

namespace linter = openapi::linter;

bool KnownSeverity(const std::optional<openapi::validation::Severity>& s) {
  if (!s) return true;
  const std::string_view t = s->String();
  return t == "error" || t == "warning" || t == "hint";
}

// The values a read stored, as text, for comparing two reads.
std::string Describe(const linter::Config& cfg) {
  std::string out;
  for (const std::string& e : cfg.Extends) out += "extends " + e + "\n";
  for (const linter::RuleEntry& r : cfg.Rules) {
    out += "rule " + r.ID + " " + std::string(r.Severity ? r.Severity->String() : "-") + " " +
           (r.Disabled ? (*r.Disabled ? "off" : "on") : "-") + " " + (r.Match ? r.Match->Pattern : "-") + "\n";
  }
  for (const auto& [name, c] : cfg.Categories) {
    out += "category " + name + " " + std::string(c.Severity ? c.Severity->String() : "-") + " " +
           (c.Enabled ? (*c.Enabled ? "on" : "off") : "-") + "\n";
  }
  out += "format " + cfg.OutputFormat + "\n";
  if (cfg.CustomRules) {
    for (const std::string& p : cfg.CustomRules->Paths) out += "path " + p + "\n";
    out += "timeout " + std::to_string(cfg.CustomRules->Timeout.count()) + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = support::yaml::Parse(text);
  if (!doc) return 0;
  linter::Config cfg = linter::NewConfig();
  if (support::yaml::Decode(**doc, cfg)) return 0;
  (void)cfg.Validate();
  for (const linter::RuleEntry& r : cfg.Rules) {
    if (!KnownSeverity(r.Severity)) std::abort();
    if (r.Match) {
      if (r.Match->Re == nullptr || r.Match->Pattern.size() > linter::kMaxMatchPatternBytes) std::abort();
      (void)r.Match->Matches(text.substr(0, 256));
    }
  }
  for (const auto& [name, c] : cfg.Categories) {
    if (!KnownSeverity(c.Severity)) std::abort();
  }

  linter::Config again = linter::NewConfig();
  if (support::yaml::Decode(**doc, again)) std::abort();
  if (Describe(again) != Describe(cfg)) std::abort();
  return 0;
}
