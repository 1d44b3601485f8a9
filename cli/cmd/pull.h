// `vantorel pull`: downloads an API source bundle from the registry and unpacks it, or lists the
// workspace's specs (registry namespaces). A plain command: its only credential is the API key
// of the environment or the user configuration. Without --spec, on a terminal, the registry
// browser (pull_browser.h) picks the spec, the tag and the folder; off a terminal the command
// fails, asking for --spec, and nothing waits for input.
//
// Unpacking is guarded: the output folder is made absolute first, every entry must land inside
// it, links and other special entries are refused (nothing is ever written through a link), and
// the bundle's entry count and uncompressed size are capped (`PullLimits`). Folders are
// created 0755 and files 0644, before the process's file-creation mask.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cmd/registration.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {

struct PullLimits {
  std::int64_t MaxUncompressedBytes = std::int64_t{1} << 30;
  std::int64_t MaxEntries = 100000;
};
// The limits in force: the defaults, or VANTOREL_PULL_MAX_BYTES / VANTOREL_PULL_MAX_ENTRIES.
PullLimits CurrentPullLimits();

support::Error pullInit(support::cli::Command& root, const RegistrationContext& rc);
support::Error pullExec(support::cli::Command& command, std::span<const std::string> args);
support::Error runListSpecs(const support::Context& ctx, const std::string& format);
support::Error runPull(const support::Context& ctx, const std::string& spec, const std::string& revision,
                       const std::string& outputDir);
// Unpacks the zip bytes of a bundle into `outputDir`.
support::Error extractBundle(std::string_view zip, const std::string& outputDir, const PullLimits& limits);
support::Result<std::vector<std::string>> getNamespaces(const support::Context& ctx);
support::Result<std::vector<std::string>> getTags(const support::Context& ctx, const std::string& ns);
support::Error runListTags(const support::Context& ctx, const std::string& spec, const std::string& format);

}  // namespace cli::cmd
