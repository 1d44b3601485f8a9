// Small helpers of the CI action: the published package name of a target, the step-output key
// of an MCP server release, and ASCII case mapping for the labels and severities it prints.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "support/reflect/reflect.h"

namespace cli::ci::utils {

// The text with ASCII letters in upper or lower case; other bytes unchanged.
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);

// "mcp_release_" + the name without one leading "mcp-", every "-" as "_".
std::string OutputTargetMCPRelease(std::string_view name);

// java: groupID "." artifactID; terraform: author "/" packageName; others: packageName. An absent
// key renders as empty text.
std::string GetPackageName(std::string_view language,
                           const std::map<std::string, support::reflect::AnyValue>& languageConfig);

}  // namespace cli::ci::utils
