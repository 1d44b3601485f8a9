/*
 * Reads a version text, works out the one that should follow it, and stores the result in one
 * section of the configuration. bumpInit registers the command, whose Run hands over to bumpExec.
 * That function checks the request, then picks the section, then computes the new text, and saves
 * only after all three have succeeded. bump and validateBumpVersion share one parser, so a version
 * typed by the user and one stored in the file are held to the same grammar.
 */
#include "cli/cmd/bump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <limits>
#include <memory>
#include <vector>

#include "cli/cmd/pickers.h"
#include "config/io.h"
#include "support/cli/command.h"
#include "support/format.h"

namespace cli::cmd {

namespace {

namespace scli = support::cli;

// Records only that a pre-release was present, not its text, and keeps no trace of build metadata,
// so neither can be printed back from here.
struct BumpVersion {
  std::int64_t major = 0, minor = 0, patch = 0;
  bool preRelease = false;
};

bool IdentChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '~';
}
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Dot-separated non-empty identifiers from `at`; the position after them, or npos.
std::size_t Identifiers(std::string_view s, std::size_t at) {
  // Each turn must consume at least one identifier character, which rules out empty identifiers.
  // For "beta.1" the first turn stops at 4 and steps over the dot, and the second returns 6; for
  // "beta." the second finds nothing and returns npos.
  for (;;) {
    std::size_t start = at;
    while (at < s.size() && IdentChar(s[at])) ++at;
    if (at == start) return std::string_view::npos;
    if (at < s.size() && s[at] == '.') {
      ++at;
      continue;
    }
    return at;
  }
}

support::Result<BumpVersion> ParseBumpVersion(std::string_view text) {
  auto malformed = [&] { return std::unexpected(support::Errorf("Malformed version: %s", std::string(text))); };
  std::string_view s = text;
  std::size_t at = 0;
  // Only a lower-case "v" is skipped; "V1.2.3" fails below for want of a digit.
  if (at < s.size() && s[at] == 'v') ++at;
  std::vector<std::string_view> numbers;
  for (;;) {
    std::size_t start = at;
    while (at < s.size() && Digit(s[at])) ++at;
    if (at == start) return malformed();
    numbers.push_back(s.substr(start, at - start));
    // A dot is taken only when a digit follows it. In "1..2" the loop ends at the first dot, which
    // no later step accepts, so the final length check refuses the text.
    if (at + 1 < s.size() && s[at] == '.' && Digit(s[at + 1])) {
      ++at;
      continue;
    }
    break;
  }
  BumpVersion v;
  if (at < s.size() && (s[at] == '-' || (s[at] != '+' && IdentChar(s[at]) && !Digit(s[at])))) {
    // "-" then a list beginning with a digit, or an optional "-" then one beginning otherwise.
    std::size_t from = s[at] == '-' ? at + 1 : at;
    if (from >= s.size()) return malformed();
    std::size_t end = Identifiers(s, from);
    if (end == std::string_view::npos) return malformed();
    v.preRelease = true;
    at = end;
  }
  // IdentChar leaves out "+", so the pre-release scan stops here. In "0.9.9-rc~1+x-y" this block
  // checks "x-y", where the hyphen is an ordinary identifier character.
  if (at < s.size() && s[at] == '+') {
    std::size_t end = Identifiers(s, at + 1);
    if (end == std::string_view::npos) return malformed();
    at = end;
  }
  // Anything left over, such as the trailing space in "1.2.3 ", makes the whole text malformed.
  if (at != s.size()) return malformed();
  std::int64_t parsed[3] = {0, 0, 0};
  // Numbers past the third are converted too, so a fourth one that overflows is refused although
  // its value would be dropped.
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    std::int64_t n = 0;
    for (char c : numbers[i]) {
      // Tested before multiplying, because signed overflow is undefined. After 922337203685477580,
      // a digit 7 gives the limit 922337203685477580 and passes, while 8 gives 922337203685477579
      // and is refused.
      if (n > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
        return std::unexpected(support::Errorf("Error parsing version: %s", std::string(text)));
      }
      n = n * 10 + (c - '0');
    }
    if (i < 3) parsed[i] = n;
  }
  v.major = parsed[0];
  v.minor = parsed[1];
  v.patch = parsed[2];
  return v;
}

bool ValidBumpType(std::string_view t) { return t == "patch" || t == "minor" || t == "major" || t == "graduate"; }

}  // namespace

// Success is a default Error, which tests false, so callers can write `if (support::Error err =
// ...)`.
support::Error validateBumpVersion(std::string_view version) {
  auto v = ParseBumpVersion(version);
  return v ? support::Error() : v.error();
}

support::Result<std::string> bump(std::string_view version, std::string_view bumpType) {
  auto v = ParseBumpVersion(version);
  if (!v) return std::unexpected(v.error());
  // "graduate" is let through because it drops the suffix: no branch below changes a number for
  // it, so "1.2.3-beta.1" comes out as "1.2.3".
  if (v->preRelease && bumpType != "graduate") {
    return std::unexpected(support::Errorf(
        "cannot bump a set prerelease version with %s try `vantorel bump graduate` or setting the version via `vantorel bump -v` ",
        std::string(bumpType)));
  }
  if (bumpType == "major") {
    ++v->major;
    v->minor = 0;
    v->patch = 0;
  } else if (bumpType == "minor") {
    ++v->minor;
    v->patch = 0;
  } else if (bumpType == "patch") {
    ++v->patch;
  }
  return support::Sprintf("%d.%d.%d", v->major, v->minor, v->patch);
}

support::Error bumpExec(scli::Command& command, std::span<const std::string> args) {
  auto target = command.Flags().GetString("target");
  if (!target) return target.error();
  auto version = command.Flags().GetString("version");
  if (!version) return version.error();
  std::string bumpType;
  // With --version given, the positional argument is ignored and bumpType stays empty, which also
  // leaves the type out of the final message.
  if (version->empty() && !args.empty()) bumpType = args[0];
  if (version->empty() && !ValidBumpType(bumpType)) {
    return support::New("bump type must be one of patch, minor, major, or graduate");
  }
  if (!version->empty()) {
    if (support::Error err = validateBumpVersion(*version)) {
      return support::Errorf("specified version %s is not a valid semantic version: %w", *version, err);
    }
  }
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return support::Errorf("getwd: %s", ec.message());
  const std::optional<std::string> wd = cwd.string();
  auto cfg = ::config::Load(*wd);
  if (!cfg) return cfg.error();

  std::vector<std::string> candidates;
  // A section without a version has nothing to bump, so it can be neither named with --target nor
  // offered in the picker.
  for (const auto& [name, section] : cfg->Config.Languages) {
    if (!section.Version.empty()) candidates.push_back(name);
  }
  std::sort(candidates.begin(), candidates.end());
  if (candidates.empty()) return support::New("no targets found in the gen.yaml");
  if (!target->empty() && std::find(candidates.begin(), candidates.end(), *target) == candidates.end()) {
    return support::Errorf("target %s not found in the gen.yaml", *target);
  }
  std::string chosen = *target;
  // The picker is reached only when no target was named and several sections qualify.
  if (chosen.empty() && candidates.size() == 1) chosen = candidates[0];
  if (chosen.empty()) {
    auto picked = askForTarget("Select the target you want to bump", "We will bump the version of the selected target",
                               "Lets bump your target's version", candidates, false);
    if (!picked) return picked.error();
    // Off a terminal the picker answers "all", which names no section: nothing is written.
    if (std::find(candidates.begin(), candidates.end(), *picked) == candidates.end()) {
      return support::New("several targets found in the gen.yaml: choose one with --target");
    }
    chosen = *picked;
  }
  ::config::LanguageConfig& section = cfg->Config.Languages.at(chosen);
  // A version from the flag is stored as typed, "v" and suffix included. The section's present
  // text is not parsed in that case, so even a malformed one can be replaced.
  std::string next = *version;
  if (next.empty()) {
    // bump would refuse the same text; checking first lets the error name the stored version that
    // failed.
    if (support::Error err = validateBumpVersion(section.Version)) {
      return support::Errorf("failed to parse version %s: %w", section.Version, err);
    }
    auto bumped = bump(section.Version, bumpType);
    if (!bumped) return bumped.error();
    next = *bumped;
  }
  // `section` refers into cfg->Config, so this assignment is what SaveConfig writes out.
  section.Version = next;
  if (support::Error err = ::config::SaveConfig(*wd, cfg->Config)) return err;
  std::string line = support::Sprintf("Bumped target %s's%s version to %s\n", chosen,
                                      bumpType.empty() ? std::string() : " " + bumpType, next);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return {};
}

support::Error bumpInit(scli::Command& root, const RegistrationContext&) {
  auto cmd = std::make_unique<scli::Command>("bump [patch|minor|major|graduate]");
  cmd->Short = "Bumps the version of a Vantorel Generation Target";
  cmd->Flags().String("target", "t", "", "The target to bump the version of, if more than one target is found in the gen.yaml");
  cmd->Flags().String("version", "v", "", "The version to bump to, if you want to specify a specific version.");
  cmd->Args = scli::ArbitraryArgs();
  cmd->Run = [](scli::Command& self, std::span<const std::string> args) { return bumpExec(self, args); };
  if (support::Error err = cmd->Flags().DefinitionError()) return err;
  root.AddCommand(std::move(cmd));
  return {};
}

}  // namespace cli::cmd
