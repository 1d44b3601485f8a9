// Go sources get the Go toolchain's canonical layout from `gofmt` itself: no other formatter
// produces the same bytes in every case (comment placement, alignment, import sorting).
#include <chrono>
#include <string>

#include "generator/internal/format/format.h"
#include "support/process/process.h"

namespace generator::format {
namespace {

namespace process = support::process;

// A formatter that runs longer than this is stuck, not slow.
constexpr auto kGofmtTimeout = std::chrono::minutes(2);
// Below this size a child's whole heap stays small enough to never collect it.
constexpr std::size_t kNoCollectBelow = 1 << 20;

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

support::Result<std::string> formatGo(const support::Context& ctx, std::string_view content) {
  process::Command cmd;
  cmd.Program = "gofmt";
  cmd.Stdin = std::string(content);
  cmd.Timeout = kGofmtTimeout;
  // One file per child: the Go runtime's extra worker threads only cost start-up time here (the
  // callers already run in parallel), and for files of ordinary size neither does collecting
  // garbage. The output does not depend on either.
  cmd.Env = {"GOMAXPROCS=1"};
  if (content.size() < kNoCollectBelow) cmd.Env.emplace_back("GOGC=off");
  if (ctx.CanBeDone()) {
    cmd.Cancel = [ctx] { return ctx.Err(); };
  }
  auto out = process::Run(cmd);
  if (out) return std::move(out->Stdout);
  if (support::Is(out.error(), process::ErrNotFound)) {
    return std::unexpected(
        support::Errorf("format go: gofmt was not found; install the Go toolchain to format Go files: %w", out.error()));
  }
  if (const auto* failed = support::As<process::Output>(out.error()); failed != nullptr && failed->ExitCode > 0) {
    std::string message = Trimmed(failed->Stderr);
    if (!message.empty()) return std::unexpected(support::Errorf("format go: %s", message));
  }
  return std::unexpected(support::Errorf("format go: %w", out.error()));
}

}  // namespace generator::format
