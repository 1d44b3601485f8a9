// The SDK change report as text: Markdown in two formats, "full" (every leaf change listed) and
// "compact" (one line per changed request or response group, replaced by a short summary
// above 100000 bytes), and a complete HTML page made from the full Markdown. Method and field
// names are spelt as the target language's SDK spells them.
//
//   std::string md = changes::ToMarkdown(result, "full");
//   std::string page = changes::ToHTML(result);
//
// The page escapes every text that came from the documents (names sit in code spans, raw HTML
// is not passed through), and loads nothing: no scripts, no remote resources.
//
// Thread-safety: pure functions of their arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generator/pkg/changes/changes.h"

namespace generator::changes {

inline constexpr std::size_t kCompactLimit = 100000;

// The format is "compact" unless "full" is named.
std::string ToMarkdown(const DiffResult& result, std::string_view format = "compact");
std::string ToHTML(const DiffResult& result);

std::string summarizeChanges(const std::vector<MethodDiff>& diffs);
std::string formatDiffCompact(std::string_view prefix, std::string_view target, std::string_view format,
                              const TypeDefDiffResult& diff);
std::string formatDiffPath(const std::vector<PathSegment>& path, std::string_view target);
std::string FormatFieldPath(const std::vector<std::string>& parts, std::string_view target);
std::string FormatMethodNameWithSDK(const std::vector<std::string>& parts, std::string_view target,
                                    std::string_view sdkClassName);

}  // namespace generator::changes
