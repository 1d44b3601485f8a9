// Detecting the CI system a process runs in.
//
// The vendor table is a JSON list built into the executable, decoded once on first use, in
// table order; the first vendor whose environment rule holds is the CI system. A rule is a JSON
// value:
//   "NAME"                              the variable NAME is set to a non-empty value;
//   [rule, ...]                         any element holds;
//   {"env": "NAME", "includes": "txt"}  the value of NAME contains "txt";
//   {"any": [rule, ...]}                any element holds;
//   {"NAME": "value", ...}              some variable equals its value exactly;
// anything else (number, boolean, null) never holds. Each vendor also carries a pull-request
// rule, which is kept but not evaluated.
//
//   if (core::utils::IsRunningInCI()) { ... }
//   std::string vendor = core::utils::GetCIEnvironment();  // "GITHUB_ACTIONS", or ""
//
// The environment is read through an `EnvLookup` (the process environment by default), so
// callers and tests can evaluate the rules against any set of variables.
//
// Thread-safety: the table is immutable once decoded; every function may run on any thread as
// long as nobody changes the process environment meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace core::utils {

// The value of an environment variable; empty when it is unset.
using EnvLookup = std::function<std::string(const std::string& name)>;

// The process environment.
std::string ProcessEnv(const std::string& name);

struct Vendor {
  std::string Name;      // display name
  std::string Constant;  // the vendor's identifier, never empty
  std::shared_ptr<const nlohmann::json> Env;  // the detection rule
  std::shared_ptr<const nlohmann::json> PR;   // the pull-request rule (carried, not evaluated)
};

// The vendor table in its order. A table that fails to decode is a build fault: the process
// stops with a message on standard error.
const std::vector<Vendor>& Vendors();

// Whether the environment satisfies one detection rule.
bool checkEnv(const nlohmann::json& rule, const EnvLookup& env = ProcessEnv);

// The constant of the first vendor whose rule holds, or "" when none does.
std::string GetCIEnvironment(const EnvLookup& env = ProcessEnv);

bool IsRunningInCI(const EnvLookup& env = ProcessEnv);

}  // namespace core::utils
