// The generator's environment switches: verbose diagnostics, cycle dumps, logging of written
// files, a fixed worker count, a script debugger, switches that turn a stage off.
//
// Every accessor reads its variable at the moment it is called; nothing is cached, so a change
// of the environment takes effect at the next read. Two parsing rules are used:
//   - exact: on only when the value is exactly "true" (`IsDebug`);
//   - lenient: on when the variable is set to a non-empty value other than exactly "false"
//     (so "1", "yes" and "FALSE" turn it on).
//
//   if (env::IsDebug()) log->Debug("extra checks");
//   int workers = env::DebugConcurrency();   // 0: the engine's own choice
//
// `GetMap` hands the whole process environment to the target configuration script; the map
// may hold secrets and is never logged.
//
// Thread-safety: the accessors read the process environment; they may be called from any
// thread while nothing changes the environment.
#pragma once

#include <map>
#include <string>

namespace generator::env {

inline constexpr const char* kDebug = "VANTOREL_DEBUG";
inline constexpr const char* kDebugCycles = "VANTOREL_DEBUG_CYCLES";
inline constexpr const char* kDebugConcurrency = "VANTOREL_DEBUG_CONCURRENCY";
inline constexpr const char* kDebugWriteFiles = "VANTOREL_DEBUG_WRITE_FILES";
inline constexpr const char* kDebugDisableMockServer = "VANTOREL_DEBUG_DISABLE_MOCK_SERVER";
inline constexpr const char* kDebugInferDiscriminators = "VANTOREL_DEBUG_INFER_DISCRIMINATORS";
inline constexpr const char* kDebugPreApplyUnionDiscriminators = "VANTOREL_DEBUG_PRE_APPLY_UNION_DISCRIMINATORS";
inline constexpr const char* kDebugScript = "VANTOREL_DEBUG_SCRIPT";
inline constexpr const char* kDebugMemory = "VANTOREL_DEBUG_MEMORY";
inline constexpr const char* kScriptMemoryLimit = "VANTOREL_SCRIPT_MEMORY_LIMIT";

// The port `DebugScriptPort` gives for the value "true".
inline constexpr int kDefaultDebugScriptPort = 4711;

bool IsDebug();
bool DebugCycles();
// The value as a decimal integer (an optional sign accepted); 0 when unset or empty. A value
// that is not a number prints "Error parsing VANTOREL_DEBUG_CONCURRENCY: <why>" to standard
// output and gives 0.
int DebugConcurrency();
bool DebugWriteFiles();
bool DebugDisableMockServer();
bool DebugInferDiscriminators();
bool DebugPreApplyUnionDiscriminators();
// Lenient: each stage of a generation prints the process's memory to standard error.
bool DebugMemory();
// The script memory limit in MB; 0 when unset, empty or not above zero (a value that is not a
// number prints "Error parsing VANTOREL_SCRIPT_MEMORY_LIMIT: <why>" and gives 0).
int ScriptMemoryLimitMB();
// 0 when unset, empty or "false"; 4711 for "true"; otherwise the decimal port (a value that is
// not a number prints "Error parsing VANTOREL_DEBUG_SCRIPT: <why>" and gives 0).
int DebugScriptPort();
// The process environment: the part before the first "=" of each entry is its key, the rest
// its value; a later entry of the same key wins; an entry without "=" has an empty value.
std::map<std::string, std::string> GetMap();

// The parsing rules, for other switches of the generator.
bool ExactTrue(const char* name);
bool Lenient(const char* name);

}  // namespace generator::env
