/*
 * Decides at each script event whether to stop, calls the user's hook if so, and turns the hook's
 * answer into the way the runtime goes on. `SetDebugger` routes runtime events to `OnEvent`; new
 * lines pass through `ShouldPause`, which weighs breakpoints before steps, and stops go through
 * `Invoke`. The breakpoint tables may change from other threads under `bpMu_`, while the step
 * state belongs to the script's thread. The lock is released before a script expression, the hook
 * or the log hook runs, so those may call back into methods that take it.
 */
#include "templating/jsdebug/debugger.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "support/js/js.h"

namespace templating::jsdebug {

namespace js = support::js;

namespace {

// The depth limit `Resume` hands the runtime for a step in: 1048576 frames, far beyond the depth
// of ordinary call chains.
constexpr int kStepInDepth = 1 << 20;

// The casts matter: `std::isspace` is undefined for negative values, which a plain char can hold
// for non-ASCII bytes.
std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// A decimal integer with an optional sign, and nothing else.
std::optional<long long> ParseInt(std::string_view s) {
  // `std::from_chars` reads a "-" itself but rejects a leading "+", so the plus is dropped first:
  // "+3" gives 3.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // All of the text must be used up: "3x" stops early and gives nothing, as does a number too
  // large for long long.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Expects forward slashes; a path without any is its own base name.
std::string BaseName(std::string_view path) {
  auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Slashes(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The path as the runtime is told it: cleaned and absolute, in its own case.
std::string RuntimeName(std::string_view path) {
  // URLs and names in angle brackets are not file paths; normalizing would damage them, for
  // instance by folding the "//" after the scheme.
  if (path.empty() || path.starts_with("http://") || path.starts_with("https://") || path.starts_with("data:") ||
      path.front() == '<') {
    return std::string(path);
  }
  std::filesystem::path p = std::filesystem::path(std::string(path)).lexically_normal();
  if (p.is_relative()) {
    // With the error code overload a failing lookup of the working directory does not throw; the
    // path then stays relative.
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) p = (cwd / p).lexically_normal();
  }
  return p.generic_string();
}

}  // namespace

std::string CanonicalizePath(std::string_view path) {
  if (path.empty() || path.starts_with("http://") || path.starts_with("https://") || path.starts_with("data:") ||
      path.front() == '<') {
    return std::string(path);
  }
  std::string out = RuntimeName(path);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool PathHasSuffix(std::string_view path, std::string_view suffix) {
  std::string p = Slashes(path), s = Slashes(suffix);
  if (!std::string_view(p).ends_with(s)) return false;
  // Equal sizes are tested first, so the index below cannot fall before the start. The character
  // ahead of the suffix must be a slash: "/a/bx.ts" ends with "x.ts", but "b" stands before it, so
  // it does not match.
  return p.size() == s.size() || p[p.size() - s.size() - 1] == '/';
}

// A condition that cannot be read counts as met, so a mistyped one stops at each hit rather than
// at none.
bool EvalHitCondition(std::string_view condition, int hitCount) {
  std::string text = Trim(condition);
  if (text.empty()) return true;
  // Two-character operators come first: were ">" tried before ">=", the text ">= 2" would leave "=
  // 2", which is no number.
  static constexpr std::string_view kOps[] = {">=", "<=", "!=", "==", ">", "<"};
  for (std::string_view op : kOps) {
    if (!std::string_view(text).starts_with(op)) continue;
    auto n = ParseInt(Trim(std::string_view(text).substr(op.size())));
    if (!n) return true;
    long long h = hitCount;
    if (op == ">=") return h >= *n;
    if (op == "<=") return h <= *n;
    if (op == "!=") return h != *n;
    if (op == "==") return h == *n;
    if (op == ">") return h > *n;
    return h < *n;
  }
  auto n = ParseInt(text);
  // A bare number stops at its multiples: "3" at hits 3, 6 and 9. Zero and negative numbers skip
  // this, which also keeps the modulus from dividing by zero.
  if (n && *n > 0) return hitCount % *n == 0;
  return true;
}

// The option owns its text and copies it on each call, so one option can be applied to several
// breakpoints.
BreakpointOption WithCondition(std::string expression) {
  return [e = std::move(expression)](Breakpoint& bp) { bp.Condition = e; };
}
BreakpointOption WithHitCondition(std::string condition) {
  return [c = std::move(condition)](Breakpoint& bp) { bp.HitCondition = c; };
}
BreakpointOption WithLogMessage(std::string message) {
  return [m = std::move(message)](Breakpoint& bp) { bp.LogMessage = m; };
}

// ---- DebugContext ----

std::vector<js::DebugFrame> DebugContext::CallStack() const { return stop_.CallStack(); }

support::Result<DebugValue> DebugContext::Eval(std::size_t frame, std::string_view expression) const {
  return stop_.Eval(frame, expression);
}

// Reads the value `OnEvent` keeps in the debugger for the length of the hook call at an exception
// stop.
std::optional<DebugValue> DebugContext::Exception() const {
  if (dbg_ == nullptr) return std::nullopt;
  return dbg_->currentException_;
}

bool DebugContext::Truthy(const DebugValue& value) const {
  if (value.IsObject()) return true;
  const js::HostValue& v = value.Primitive();
  switch (v.kind()) {
    case js::HostValue::Kind::Undefined:
    case js::HostValue::Kind::Null: return false;
    case js::HostValue::Kind::Bool: return v.AsBool();
    case js::HostValue::Kind::Int64:
    case js::HostValue::Kind::Float64: {
      double d = v.AsNumber();
      // Zero, negative zero and NaN are false; the first two compare equal to 0.
      return d != 0 && !std::isnan(d);
    }
    case js::HostValue::Kind::String: return !v.AsString().empty();
    // A BigInt is judged by its printed form, "0" being its one false value.
    case js::HostValue::Kind::BigInt: return stop_.Text(value) != "0";
    default: return true;
  }
}

// The engine lists a frame's environments innermost first by kind. They become the scopes a
// user knows: blocks of the running function on their own, the running function's own
// environments together as "Local", each enclosing function's environments (its blocks and
// the name it sees itself by included) as one "Closure", with objects as "With Block", and the
// global lexical names with the global object's properties as "Global".
std::vector<DebugContext::Group> DebugContext::Groups(std::size_t frame) const {
  std::vector<Group> groups;
  auto envs = stop_.Scopes(frame);
  // Groups are held by index, not by reference, since `push_back` on `groups` may move the
  // elements.
  std::optional<std::size_t> open;    // the local or closure group being filled
  bool local_done = false;
  std::optional<std::size_t> global;
  auto add = [&](std::size_t g, std::size_t i) {
    groups[g].environments.push_back(i);
    for (const auto& b : envs[i].bindings) groups[g].scope.Variables.push_back({b.name, b.value});
  };
  auto start = [&](std::string type, std::string name) {
    groups.push_back({DebugScope{std::move(type), std::move(name), {}}, {}});
    return groups.size() - 1;
  };
  for (std::size_t i = 0; i < envs.size(); ++i) {
    const std::string& kind = envs[i].kind;
    if (kind == "global" || kind == "global-lexical") {
      if (!global) global = start("global", "Global");
      add(*global, i);
      continue;
    }
    if (kind == "with") {
      // A with block ends the group being filled, so environments on its two sides do not merge
      // across it.
      open.reset();
      add(start("with", "With Block"), i);
      continue;
    }
    bool function_env = kind == "function" || kind == "function-lexical" || kind == "function-name";
    // A block met before any environment of the running function is a scope of its own. Once the
    // local group is open, or the running function is done, other kinds join the open group or
    // start a closure.
    if (!local_done && !function_env && !open) {
      add(start("block", "Block"), i);
      continue;
    }
    if (!open) open = local_done ? start("closure", "Closure") : start("local", "Local");
    add(*open, i);
    // The "function" environment is the outermost of its function, so it closes the group; what
    // follows belongs to an enclosing function.
    if (kind == "function") {
      open.reset();
      local_done = true;
    }
  }
  for (auto& g : groups) {
    // The sort is stable, so variables of the same name stay in engine order, innermost first.
    std::stable_sort(g.scope.Variables.begin(), g.scope.Variables.end(),
                     [](const DebugVariable& a, const DebugVariable& b) { return a.Name < b.Name; });
  }
  return groups;
}

std::vector<DebugScope> DebugContext::Scopes(std::size_t frame) const {
  std::vector<DebugScope> out;
  for (auto& g : Groups(frame)) out.push_back(std::move(g.scope));
  return out;
}

// `scope` counts the grouped scopes, while the runtime wants the index of a single environment.
// The group's environments are searched innermost first, so of two variables with one name the
// inner one is assigned.
support::Error DebugContext::SetVariable(std::size_t frame, std::size_t scope, std::string_view name,
                                         const DebugValue& value) const {
  auto groups = Groups(frame);
  if (scope >= groups.size()) {
    // The frame is checked once the scope index has failed, so that a bad frame is reported as
    // such and not as a bad scope.
    if (frame >= stop_.CallStack().size()) return support::Errorf("invalid frame index: %d", static_cast<long long>(frame));
    return support::Errorf("invalid scope index: %d", static_cast<long long>(scope));
  }
  const Group& g = groups[scope];
  auto envs = stop_.Scopes(frame);
  for (std::size_t env : g.environments) {
    if (env >= envs.size()) continue;
    for (const auto& b : envs[env].bindings) {
      if (b.name == name) return stop_.SetVariable(frame, env, name, value);
    }
  }
  if (g.scope.Type == "block") return support::Errorf("variable %q not found in block scope", name);
  if (g.scope.Type == "with") return support::Errorf("variable %q not found in with scope", name);
  return support::Errorf("variable %q not found", name);
}

// ---- Debugger ----

Debugger::Debugger(DebugHookFunc hook) : hook_(std::move(hook)) {}

Debugger::~Debugger() = default;

// Does nothing until a runtime is attached; `Attach` then sends the lines for all known paths.
void Debugger::SyncLines(const std::string& canonical) {
  if (rt_ == nullptr) return;
  std::vector<int> lines;
  if (auto it = bpIndex_.find(canonical); it != bpIndex_.end()) {
    for (const auto& [line, ids] : it->second) lines.push_back(line);
  }
  // A path without breakpoints sends an empty list, which clears its lines. This works because
  // `runtimeNames_` keeps its entry when the breakpoints go.
  if (auto it = runtimeNames_.find(canonical); it != runtimeNames_.end()) rt_->SetBreakpointLines(it->second, lines);
}

// Fills all lookup tables under one exclusive lock, then passes the lines on. The returned
// breakpoint is a copy, so its hit count does not grow; `GetBreakpoints` gives the current one.
Breakpoint Debugger::SetBreakpoint(std::string_view path, int line, int column, std::vector<BreakpointOption> options) {
  std::string canonical = CanonicalizePath(path);
  std::unique_lock lock(bpMu_);
  Breakpoint bp;
  bp.ID = ++nextBpID_;
  bp.Filename = canonical;
  bp.Line = line;
  bp.Column = column;
  for (const auto& opt : options) {
    if (opt) opt(bp);
  }
  breakpoints_[bp.ID] = bp;
  bpIndex_[canonical][line].push_back(bp.ID);
  auto& paths = bpByBase_[BaseName(canonical)];
  // Each path is listed once under its base name, however many breakpoints it has.
  if (std::find(paths.begin(), paths.end(), canonical) == paths.end()) paths.push_back(canonical);
  // The first spelling of a path is kept: "/A/C.ts" followed by "/a/c.ts" shares one canonical key
  // and stays "/A/C.ts" for the runtime.
  runtimeNames_.try_emplace(canonical, RuntimeName(path));
  bpCount_.fetch_add(1);
  SyncLines(canonical);
  return bp;
}

bool Debugger::RemoveBreakpoint(int id) {
  std::unique_lock lock(bpMu_);
  auto it = breakpoints_.find(id);
  if (it == breakpoints_.end()) return false;
  // Copied out because erasing the entry destroys the string it refers to.
  std::string file = it->second.Filename;
  int line = it->second.Line;
  breakpoints_.erase(it);
  if (auto f = bpIndex_.find(file); f != bpIndex_.end()) {
    if (auto l = f->second.find(line); l != f->second.end()) {
      auto& ids = l->second;
      // The last ID takes the freed place, so order may change: removing 1 from 1, 2, 3 leaves 3,
      // 2. Order matters, as `ShouldPause` lets the first matching ID decide.
      if (auto pos = std::find(ids.begin(), ids.end(), id); pos != ids.end()) {
        *pos = ids.back();
        ids.pop_back();
      }
      // Empty entries are dropped, so `SyncLines` does not send a line that has no breakpoint.
      if (ids.empty()) f->second.erase(l);
    }
    if (f->second.empty()) bpIndex_.erase(f);
  }
  bpCount_.fetch_sub(1);
  SyncLines(file);
  return true;
}

void Debugger::ClearBreakpoints(std::string_view path) {
  std::string canonical = CanonicalizePath(path);
  std::unique_lock lock(bpMu_);
  auto f = bpIndex_.find(canonical);
  if (f == bpIndex_.end()) return;
  int removed = 0;
  // Counts what was really erased, so that `bpCount_` stays equal to the size of `breakpoints_`.
  for (const auto& [line, ids] : f->second) {
    for (int id : ids) removed += static_cast<int>(breakpoints_.erase(id));
  }
  bpIndex_.erase(f);
  bpCount_.fetch_sub(removed);
  SyncLines(canonical);
}

std::vector<Breakpoint> Debugger::GetBreakpoints() const {
  std::shared_lock lock(bpMu_);
  std::vector<Breakpoint> out;
  out.reserve(breakpoints_.size());
  for (const auto& [id, bp] : breakpoints_) {
    Breakpoint copy = bp;
    // `ShouldPause` raises the count under a shared lock, which can be held at the same time as
    // this one, so the count is read atomically.
    copy.hitCount = std::atomic_ref<int>(const_cast<int&>(bp.hitCount)).load();
    out.push_back(std::move(copy));
  }
  return out;
}

// Replaces the earlier filters; an empty list turns exception stops off.
void Debugger::SetExceptionBreakpoints(const std::vector<std::string>& filters) {
  std::unique_lock lock(bpMu_);
  exFilterAll_ = exFilterUncaught_ = false;
  for (const auto& f : filters) {
    if (f == "all") exFilterAll_ = true;
    if (f == "uncaught") exFilterUncaught_ = true;
  }
}

bool Debugger::HasExceptionBreakpoints() const {
  std::shared_lock lock(bpMu_);
  return exFilterAll_ || exFilterUncaught_;
}

// The hook sits behind a shared pointer so that `OnEvent` can take a reference under the lock and
// call it afterwards, even if another thread swaps the hook meanwhile.
void Debugger::SetLogHook(DebugLogFunc hook) {
  auto h = hook ? std::make_shared<const DebugLogFunc>(std::move(hook)) : nullptr;
  std::unique_lock lock(bpMu_);
  logHook_ = std::move(h);
}

void Debugger::RequestPause() {
  std::shared_lock lock(bpMu_);
  if (rt_ != nullptr) rt_->RequestPause();
}

// Moving to another runtime first clears the lines in the old one, then sends the new one all
// breakpoints set so far.
void Debugger::Attach(js::Runtime* rt) {
  std::unique_lock lock(bpMu_);
  if (rt_ != nullptr && rt_ != rt) {
    for (const auto& [canonical, name] : runtimeNames_) rt_->SetBreakpointLines(name, {});
  }
  rt_ = rt;
  for (const auto& [canonical, name] : runtimeNames_) SyncLines(canonical);
}

// Translates the last answer into the line events needed next. With a step begun at depth 3, step
// over asks for lines up to depth 3 and step out for lines up to 2.
js::DebugResume Debugger::Resume() const {
  switch (stepAction_) {
    case DebugAction::Continue: return js::DebugResume::Continue();
    case DebugAction::StepOver: return js::DebugResume::LinesUpTo(stepDepth_);
    case DebugAction::StepIn: return js::DebugResume::LinesUpTo(kStepInDepth);
    case DebugAction::StepOut: return js::DebugResume::LinesUpTo(stepDepth_ - 1);
  }
  return js::DebugResume::Continue();
}

// Calls the hook without holding `bpMu_`: a hook that sets a breakpoint locks it exclusively on
// this same thread and would otherwise deadlock.
js::DebugResume Debugger::Invoke(js::DebugStop& stop, DebugEventKind event) {
  js::Runtime* rt;
  {
    std::shared_lock lock(bpMu_);
    rt = rt_;
  }
  if (rt == nullptr) return js::DebugResume::Continue();
  DebugContext ctx(stop, *rt, this);
  DebugAction action = hook_(ctx, event, stop.position);
  stepAction_ = action;
  // The depth of this stop is the base that later steps are measured against; continuing does not
  // need it.
  if (action != DebugAction::Continue) stepDepth_ = stop.depth;
  return Resume();
}

// Replaces each "{expression}" by its value in the innermost frame. An expression ends at the
// first "}", and an opening brace that is never closed is copied with the rest of the text.
std::string Debugger::EvalLogMessage(js::DebugStop& stop, const std::string& message) {
  std::string out;
  std::size_t i = 0;
  while (i < message.size()) {
    std::size_t open = message.find('{', i);
    if (open == std::string::npos) break;
    std::size_t close = message.find('}', open + 1);
    if (close == std::string::npos) break;
    if (close == open + 1) {  // "{}" is no match; the text goes on after the "{"
      out.append(message, i, open + 1 - i);
      i = open + 1;
      continue;
    }
    out.append(message, i, open - i);
    auto v = stop.Eval(0, std::string_view(message).substr(open + 1, close - open - 1));
    if (v) {
      out += stop.Text(*v);
    } else {
      // An expression that fails stays in the message as written, braces included.
      out.append(message, open, close + 1 - open);
    }
    i = close + 1;
  }
  out.append(message, std::min(i, message.size()));
  return out;
}

// A matching breakpoint decides the line alone: if its conditions fail or it is a log point, the
// step check at the end is not reached.
Debugger::Decision Debugger::ShouldPause(js::DebugStop& stop) {
  // The atomic count spares a script without breakpoints the path work and the lock on each line.
  if (bpCount_.load() > 0 && !stop.position.file.empty()) {
    std::string path = CanonicalizePath(stop.position.file);
    std::optional<Breakpoint> taken;
    Breakpoint* stored = nullptr;
    {
      std::shared_lock lock(bpMu_);
      auto file = bpIndex_.find(path);
      // No exact match, so paths with the same base name are tried. Source "templates/x.ts" run in
      // "/w" becomes "/w/templates/x.ts", yet still finds a breakpoint path
      // "/abs/proj/templates/x.ts", which ends in the source name.
      if (file == bpIndex_.end()) {
        std::string source = Slashes(stop.position.file);
        if (auto b = bpByBase_.find(BaseName(path)); b != bpByBase_.end()) {
          const std::string* chosen = nullptr;
          for (const auto& candidate : b->second) {
            if (candidate != path && !source.empty() && PathHasSuffix(candidate, source)) {
              chosen = &candidate;
              break;
            }
          }
          if (chosen == nullptr && source.empty() && b->second.size() == 1 && b->second[0] != path) {
            chosen = &b->second[0];
          }
          if (chosen != nullptr) file = bpIndex_.find(*chosen);
        }
      }
      if (file != bpIndex_.end()) {
        if (auto line = file->second.find(stop.position.line); line != file->second.end()) {
          // The first breakpoint whose column fits is taken; later ones on the line are neither
          // counted nor evaluated.
          for (int id : line->second) {
            auto bp = breakpoints_.find(id);
            if (bp == breakpoints_.end()) continue;
            if (bp->second.Column == 0 || bp->second.Column == stop.position.column) {
              stored = &bp->second;
              std::atomic_ref<int>(stored->hitCount).fetch_add(1);
              // A copy is taken, since the conditions are evaluated after the lock is released,
              // when another thread may remove the stored breakpoint.
              taken = *stored;
              break;
            }
          }
        }
      }
    }
    if (taken) {
      // The count already includes this hit, so the first arrival is tested as 1.
      if (!taken->HitCondition.empty() && !EvalHitCondition(taken->HitCondition, taken->hitCount)) return {};
      if (!taken->Condition.empty()) {
        auto v = stop.Eval(0, taken->Condition);
        js::Runtime* rt;
        {
          std::shared_lock lock(bpMu_);
          rt = rt_;
        }
        // A condition that fails to evaluate counts as false.
        if (!v || rt == nullptr || !DebugContext(stop, *rt, this).Truthy(*v)) return {};
      }
      if (!taken->LogMessage.empty()) return {DebugEventKind::Breakpoint, std::move(taken), false};
      return {DebugEventKind::Breakpoint, std::move(taken), true};
    }
  }
  int depth = stop.depth;
  // With a step begun at depth 2, step over stops at depth 2 or 1 but not 3, and step out stops at
  // depth 1 or less.
  if ((stepAction_ == DebugAction::StepOver && stepDepth_ >= depth) || stepAction_ == DebugAction::StepIn ||
      (stepAction_ == DebugAction::StepOut && depth < stepDepth_)) {
    return {DebugEventKind::Step, std::nullopt, true};
  }
  return {};
}

js::DebugResume Debugger::OnEvent(js::DebugStop& stop) {
  switch (stop.event) {
    case js::DebugEvent::Pause: return Invoke(stop, DebugEventKind::Pause);
    case js::DebugEvent::DebuggerStatement: return Invoke(stop, DebugEventKind::DebuggerStatement);
    case js::DebugEvent::Exception: {
      bool all, uncaught;
      {
        std::shared_lock lock(bpMu_);
        all = exFilterAll_;
        uncaught = exFilterUncaught_;
      }
      // An exception the filters let pass returns `Resume` rather than a plain continue, so a step
      // in progress is not lost.
      if (!all && !(uncaught && !stop.caught)) return Resume();
      currentException_ = stop.exception;
      auto resume = Invoke(stop, DebugEventKind::Exception);
      // Cleared right after the hook, so that `DebugContext::Exception` finds nothing at other
      // stops.
      currentException_.reset();
      return resume;
    }
    case js::DebugEvent::NewLine: {
      Decision d = ShouldPause(stop);
      if (d.stop) return Invoke(stop, d.event);
      if (d.breakpoint && !d.breakpoint->LogMessage.empty()) {
        std::shared_ptr<const DebugLogFunc> log;
        {
          std::shared_lock lock(bpMu_);
          log = logHook_;
        }
        std::string message = EvalLogMessage(stop, d.breakpoint->LogMessage);
        if (log && *log) (*log)(message, stop.position);
      }
      // The step state is unchanged after a log point or a line without a stop, so stepping
      // carries on.
      return Resume();
    }
  }
  return Resume();
}

void SetDebugger(js::Runtime& rt, const std::shared_ptr<Debugger>& dbg) {
  if (!dbg) {
    rt.SetDebugHooks(nullptr);
    return;
  }
  dbg->Attach(&rt);
  auto hooks = std::make_shared<js::DebugHooks>();
  // The runtime's hooks hold the debugger weakly and so do not keep it alive; once it is gone,
  // events just continue. During an event the locked pointer keeps it in existence until `OnEvent`
  // returns.
  std::weak_ptr<Debugger> weak = dbg;
  hooks->on_event = [weak](js::DebugStop& stop) {
    auto d = weak.lock();
    return d ? d->OnEvent(stop) : js::DebugResume::Continue();
  };
  rt.SetDebugHooks(std::move(hooks));
}

}  // namespace templating::jsdebug
