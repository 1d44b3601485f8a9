// The scripts the engine and the templator run on every machine through the transpiling path
// (`vm::VM::Run`), by name. The build transpiles them ahead of time with the template trees'
// scripts (templating/tools/transpile_table.cpp), so no machine sends them to the service.
#pragma once

#include <array>
#include <string_view>

namespace templating::templator {

struct FixedScript {
  std::string_view name;
  std::string_view source;
};

inline constexpr FixedScript kInitComputedScript{"initCreateComputedContextObject",
                                                 "function createComputedContextObject() { return {}; }"};
inline constexpr FixedScript kGlobalComputedScript{"globalCreateComputedContextObject",
                                                   "__vtKeep(createComputedContextObject());"};
inline constexpr FixedScript kLocalComputedScript{"localCreateComputedContextObject",
                                                  "__vtBegin(createComputedContextObject());"};
inline constexpr FixedScript kRecursiveComputedScript{"recursiveCreateComputedContextObject",
                                                      "__vtTakeRecursive(createComputedContextObject());"};

inline constexpr std::array<FixedScript, 4> kFixedScripts{kInitComputedScript, kGlobalComputedScript,
                                                          kLocalComputedScript, kRecursiveComputedScript};

}  // namespace templating::templator
