/*
 * Looks variables up by name through one helper and turns their text into switches and numbers;
 * GetMap walks the raw environment array instead. Unset and empty variables look alike to the
 * named readers, since the helper gives an empty view for both. Numeric readers settle empty
 * values and special words first and leave the rest to a shared parser, which falls back to 0.
 */
#include "generator/internal/env/env.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace generator::env {
namespace {

// The view points into the environment's own storage, so it must be used before anything changes
// that variable.
std::string_view Get(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

// The reasons a decimal parse fails, worded as the number parser of the original tool words
// them, so that the printed line reads the same.
std::string ParseFailure(std::string_view value, std::errc ec) {
  const char* why = ec == std::errc::result_out_of_range ? "value out of range" : "invalid syntax";
  return "strconv.Atoi: parsing \"" + std::string(value) + "\": " + why;
}

// A decimal integer with an optional sign, the whole text; prints the failure as
// "Error parsing NAME: <why>".
int ParseInt(const char* name, std::string_view value) {
  std::string_view digits = value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int out = 0;
  std::errc ec = std::errc::invalid_argument;
  // from_chars accepts a minus sign but no plus, hence the strip above. This flag keeps "+-3" from
  // passing as -3 once its plus is gone.
  bool signed_plus = digits.size() != value.size();
  if (!digits.empty() && !(signed_plus && digits.front() == '-')) {
    auto [ptr, e] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    ec = e;
    // from_chars reports success after a partial read: "12a" gives 12 and a pointer at "a", so
    // leftover text has to be turned into a failure here.
    if (ec == std::errc() && ptr != digits.data() + digits.size()) ec = std::errc::invalid_argument;
  }
  if (ec != std::errc()) {
    std::printf("Error parsing %s: %s\n", name, ParseFailure(value, ec).c_str());
    std::fflush(stdout);
    return 0;
  }
  return out;
}

}  // namespace

bool ExactTrue(const char* name) { return Get(name) == "true"; }

bool Lenient(const char* name) {
  std::string_view v = Get(name);
  return !v.empty() && v != "false";
}

bool IsDebug() { return ExactTrue(kDebug); }
bool DebugCycles() { return Lenient(kDebugCycles); }
bool DebugWriteFiles() { return Lenient(kDebugWriteFiles); }
bool DebugDisableMockServer() { return Lenient(kDebugDisableMockServer); }
bool DebugInferDiscriminators() { return Lenient(kDebugInferDiscriminators); }
bool DebugPreApplyUnionDiscriminators() { return Lenient(kDebugPreApplyUnionDiscriminators); }

int DebugConcurrency() {
  std::string_view v = Get(kDebugConcurrency);
  if (v.empty()) return 0;
  return ParseInt(kDebugConcurrency, v);
}

bool DebugMemory() { return Lenient(kDebugMemory); }

int ScriptMemoryLimitMB() {
  std::string_view v = Get(kScriptMemoryLimit);
  if (v.empty()) return 0;
  // A negative value such as -3 is raised to 0, the same result as an unset variable.
  return std::max(ParseInt(kScriptMemoryLimit, v), 0);
}

int DebugScriptPort() {
  std::string_view v = Get(kDebugScript);
  // The words are settled before parsing, because ParseInt would print an error for them.
  if (v.empty() || v == "false") return 0;
  if (v == "true") return kDefaultDebugScriptPort;
  return ParseInt(kDebugScript, v);
}

std::map<std::string, std::string> GetMap() {
  std::map<std::string, std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      out[std::string(entry)] = "";
    } else {
      out[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
    }
  }
  return out;
}

}  // namespace generator::env
