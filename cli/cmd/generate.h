// The hidden `generate` group: one-off generation without a workflow file.
//
//   vantorel generate sdk --lang typescript --schema api.yaml --out sdk   (logs in first)
//   vantorel generate usage --lang typescript --schema api.yaml --all
//   vantorel generate codeSamples --schema api.yaml --langs typescript --out samples.yaml
//   vantorel generate version --language typescript
//   vantorel generate changelog --language typescript --target core,1.0.0 --previous core,0.9.0
//   vantorel generate supported-targets
//
// Each handler gathers its flags and hands over to one service: the SDK generation of
// cli/internal/sdkgen, the usage snippets of cli/internal/usagegen, the code-samples overlay of
// cli/pkg/codesamples, the generator's own version and changelog (generator/changelog) and the
// feature changelogs of the targets (generator/changelogs). `sdk` also lists `version` and
// `changelog` under itself.
//
// Output. Products for scripts go to standard output: the overlay of `codeSamples` without
// `--out` and the target list of `supported-targets` (one line, names joined by ","). The
// version lines, the changelogs and the success box go through the context's logger to its
// writer (standard error by default). A changelog is rendered as Markdown for the terminal at 100
// columns under a "# CHANGELOG" heading, unless `--raw` is given or standard output is no
// terminal; raw text is written as it is, with no inline markers applied.
//
// Version pairs (`changelog --target/--previous` with `--language`): feature names and versions
// alternating, separated by commas ("core,3.1.0,retries,2.0.0"); nothing is trimmed, a later
// name replaces an earlier one and the unpaired last part of an odd list is warned about and
// dropped.
//
// Thread-safety: the handlers run on the command's thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/records.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct RegistrationContext;

// Registers the `generate` group on the root.
support::Error generateInit(support::cli::Command& root, const RegistrationContext& rc);

support::Error genSDKs(const support::Context& ctx, const model::commands::GenerateFlags& flags);
support::Error genUsageSnippets(const support::Context& ctx, const model::commands::GenerateUsageSnippetFlags& flags);
support::Error runCodeSamples(const support::Context& ctx, const model::commands::codeSamplesFlags& flags);
support::Error getLatestVersionInfo(const support::Context& ctx, const model::commands::GenerateSDKVersionFlags& flags);
support::Error getChangelogs(const support::Context& ctx, const model::commands::GenerateSDKChangelogFlags& flags);
support::Error runSupportedTargets(const support::Context& ctx, const model::commands::supportedTargetsFlags& flags);

// Feature name → version from a version-pair text; an odd list is warned about through `logger`.
std::map<std::string, std::string> parseVersionPairs(const log::Logger& logger, std::string_view text);

}  // namespace cli::cmd
