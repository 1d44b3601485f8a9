// The script debugger: breakpoints (by source path and line, with conditions, hit conditions and
// log messages), exception stops, pausing and stepping, on top of the script runtime's debugger
// services (support/js/debug.h).
//
// A `Debugger` is made with the hook that is called at every stop, and attached to a runtime
// with `SetDebugger`. The hook runs on the script's thread with the script suspended; it gets a
// `DebugContext` (valid during the call) to look into the stopped script, and answers how the
// script goes on. Log points never stop: their formatted message goes to the log hook.
//
//   auto dbg = std::make_shared<Debugger>([](DebugContext& ctx, DebugEventKind ev, const DebugPosition& pos) {
//     auto scopes = ctx.Scopes(0);
//     return DebugAction::StepOver;
//   });
//   dbg->SetBreakpoint("templates/main.ts", 12, 0, WithCondition("i > 3"));
//   SetDebugger(rt, dbg);
//
// Breakpoints, filters and pause requests may be changed from any thread, also while the script
// is stopped in the hook. Paths are compared in canonical form (cleaned, absolute, lower-case);
// a breakpoint path that is not the position's matches a position whose source name is a
// suffix of it at a path boundary, when the two share their base name.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/js/debug.h"

namespace support::js {
class Runtime;
}

namespace templating::jsdebug {

using support::js::DebugPosition;
using support::js::DebugValue;

// Why the script stopped.
enum class DebugEventKind { Breakpoint, Step, Pause, DebuggerStatement, Exception };

// The hook's answer: how the script goes on.
enum class DebugAction : int { Continue = 0, StepOver = 1, StepIn = 2, StepOut = 3 };

struct Breakpoint {
  int ID = 0;
  std::string Filename;  // canonical path
  int Line = 0;          // from 1
  int Column = 0;        // 0: any column
  std::string Condition;
  std::string HitCondition;
  std::string LogMessage;
  int hitCount = 0;  // times execution reached the breakpoint's position
};

using BreakpointOption = std::function<void(Breakpoint&)>;
BreakpointOption WithCondition(std::string expression);
BreakpointOption WithHitCondition(std::string condition);
BreakpointOption WithLogMessage(std::string message);

struct DebugVariable {
  std::string Name;
  DebugValue Value;
};

// One scope of a frame: Type "block", "local", "closure", "with" or "global" with Name "Block",
// "Local", "Closure", "With Block" or "Global"; variables sorted by name.
struct DebugScope {
  std::string Type;
  std::string Name;
  std::vector<DebugVariable> Variables;
};

class Debugger;

// A handle on the stopped script, valid only during the hook call that received it.
class DebugContext {
 public:
  DebugContext(support::js::DebugStop& stop, support::js::Runtime& rt, const Debugger* dbg)
      : stop_(stop), rt_(rt), dbg_(dbg) {}

  // Innermost first.
  std::vector<support::js::DebugFrame> CallStack() const;
  std::vector<DebugScope> Scopes(std::size_t frame) const;
  // Evaluates an expression in a frame with the debugger out of the way (nothing stops or logs).
  support::Result<DebugValue> Eval(std::size_t frame, std::string_view expression) const;
  // Assigns a variable of a scope (by index in `Scopes(frame)`).
  support::Error SetVariable(std::size_t frame, std::size_t scope, std::string_view name, const DebugValue& value) const;
  support::js::Runtime& Runtime() const { return rt_; }
  // The exception of an exception stop; none at other stops.
  std::optional<DebugValue> Exception() const;
  // An object's own enumerable properties and a value's string form.
  std::vector<support::js::DebugBinding> Properties(const DebugValue& object) const { return stop_.Properties(object); }
  std::string Text(const DebugValue& value) const { return stop_.Text(value); }
  // Sets an own property of an object seen during this stop (a thrown value is the error).
  support::Error SetProperty(const DebugValue& object, std::string_view name, const DebugValue& value) const {
    return stop_.SetProperty(object, name, value);
  }
  // JavaScript truthiness of a value.
  bool Truthy(const DebugValue& value) const;

 private:
  // The engine environments of a frame grouped into the scopes `Scopes` shows.
  struct Group {
    DebugScope scope;
    std::vector<std::size_t> environments;
  };
  std::vector<Group> Groups(std::size_t frame) const;

  support::js::DebugStop& stop_;
  support::js::Runtime& rt_;
  const Debugger* dbg_;
};

using DebugHookFunc = std::function<DebugAction(DebugContext&, DebugEventKind, const DebugPosition&)>;
using DebugLogFunc = std::function<void(const std::string& message, const DebugPosition&)>;

class Debugger : public std::enable_shared_from_this<Debugger> {
 public:
  explicit Debugger(DebugHookFunc hook);
  ~Debugger();
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  Breakpoint SetBreakpoint(std::string_view path, int line, int column, std::vector<BreakpointOption> options = {});
  bool RemoveBreakpoint(int id);
  void ClearBreakpoints(std::string_view path);
  std::vector<Breakpoint> GetBreakpoints() const;
  // "all" and "uncaught"; other filter IDs are ignored.
  void SetExceptionBreakpoints(const std::vector<std::string>& filters);
  bool HasExceptionBreakpoints() const;
  void SetLogHook(DebugLogFunc hook);
  // Stops the running script before its next step, or the next script at its first.
  void RequestPause();

 private:
  friend class DebugContext;
  friend void SetDebugger(support::js::Runtime& rt, const std::shared_ptr<Debugger>& dbg);

  struct Decision {
    DebugEventKind event = DebugEventKind::Breakpoint;
    std::optional<Breakpoint> breakpoint;  // a copy, set for a log point or a breakpoint stop
    bool stop = false;
  };

  void Attach(support::js::Runtime* rt);
  support::js::DebugResume OnEvent(support::js::DebugStop& stop);
  Decision ShouldPause(support::js::DebugStop& stop);
  support::js::DebugResume Invoke(support::js::DebugStop& stop, DebugEventKind event);
  support::js::DebugResume Resume() const;
  std::string EvalLogMessage(support::js::DebugStop& stop, const std::string& message);
  // Hands the runtime the breakpoint lines of a canonical path (with the lock held).
  void SyncLines(const std::string& canonical);

  DebugHookFunc hook_;
  std::shared_ptr<const DebugLogFunc> logHook_;  // guarded by bpMu_

  mutable std::shared_mutex bpMu_;
  std::map<int, Breakpoint> breakpoints_;
  int nextBpID_ = 0;
  std::map<std::string, std::map<int, std::vector<int>>> bpIndex_;  // path → line → breakpoint IDs
  std::map<std::string, std::vector<std::string>> bpByBase_;
  std::map<std::string, std::string> runtimeNames_;  // canonical path → the path as first given
  std::atomic<std::int32_t> bpCount_{0};
  bool exFilterAll_ = false;
  bool exFilterUncaught_ = false;
  support::js::Runtime* rt_ = nullptr;  // guarded by bpMu_

  // The script's thread only.
  DebugAction stepAction_ = DebugAction::Continue;
  int stepDepth_ = 0;
  std::optional<DebugValue> currentException_;
};

// Attaches a debugger to a runtime (null detaches the one attached). From then on the
// runtime's debugger events go through it.
void SetDebugger(support::js::Runtime& rt, const std::shared_ptr<Debugger>& dbg);

// Path forms used for breakpoints (exposed for the server and tests).
std::string CanonicalizePath(std::string_view path);
bool PathHasSuffix(std::string_view path, std::string_view suffix);
// Whether a hit count satisfies a hit condition (">= 2", "== 3", "3" for every third, …).
bool EvalHitCondition(std::string_view condition, int hitCount);

}  // namespace templating::jsdebug
