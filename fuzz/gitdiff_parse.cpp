// libFuzzer target for the unified-diff parser and the appliers: any input must parse into files
// and errors, never crash, hang or read out of bounds. The input is also applied as a patch, to a
// fixed text and to the text before its first NUL byte, in both modes and as a patch set.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gitdiff/apply.h"
#include "gitdiff/diff.h"
#include "gitdiff/patchset.h"

namespace {

constexpr std::string_view kContent = "a\nb\n\nc\r\n{\n}\nlast";

void ApplyBoth(std::string_view content, std::string_view patch) {
  (void)gitdiff::ApplyFileWithConflicts(content, patch);
  gitdiff::applyOptions direct;
  (void)gitdiff::applyFileWithOptions(content, patch, direct);
  gitdiff::applyOptions loose;
  loose.IgnoreWhitespace = true;
  loose.MinContext = 0;
  loose.MinContextSet = true;
  (void)gitdiff::applyFileWithOptions(content, patch, loose);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  gitdiff::parseResult parsed = gitdiff::parse(input);
  for (const auto& f : parsed.Files) (void)gitdiff::GoString(f);
  for (const auto& e : parsed.Errors) (void)e.Message();
  (void)gitdiff::SignificantChange(input, [](gitdiff::fileDiff&, gitdiff::contentChange& c) {
    return gitdiff::significance{c.Type == "never", {}};
  });

  std::string_view patch = input;
  std::string_view content = kContent;
  if (size_t nul = input.find('\0'); nul != std::string_view::npos) {
    content = input.substr(0, nul);
    patch = input.substr(nul + 1);
  }
  ApplyBoth(content, patch);

  if (auto ops = gitdiff::ParsePatchOperations(patch)) {
    gitdiff::FileSet files;
    for (const auto& op : *ops) {
      if (!op.SourcePath.empty()) files[op.SourcePath] = std::string(content);
    }
    (void)gitdiff::ApplyPatchOperations(files, *ops);
  }
  return 0;
}
