// The engine's debugger services, for a script debugger built on them: events at new lines, at
// `debugger` statements, at throws (with whether a catch clause handles them) and at pause
// requests; the call depth; the call stack with source-mapped positions; each frame's scopes;
// evaluation and assignment in a frame.
//
// `Runtime::SetDebugHooks` attaches hooks (from any thread, also while the runtime's thread is
// stopped in a hook; the change takes effect at the runtime's next entry or interrupt). Without
// hooks nothing of this costs anything. With hooks but no breakpoint line, step or pause pending,
// no per-line work is done: only frames that need it are watched step by step.
//
// A hook runs on the runtime's thread with the script suspended; it may block. It gets a
// `DebugStop`, valid only during the call, and answers how the script goes on:
// `DebugResume::Continue()` (events only at breakpoint lines, `debugger` statements, throws and
// pauses) or `DebugResume::LinesUpTo(depth)` (also every new line of frames whose call depth is
// at most `depth`; a step over is the current depth, a step in a large depth, a step out one
// less than the current depth).
//
// Positions are the engine's (line and column from 1). Where the script machine registered a
// source map for a script's name (`Runtime::SetSourceMap`), positions of that script are those
// of its source, and breakpoint lines are lines of that source.
//
//   auto hooks = std::make_shared<DebugHooks>();
//   hooks->on_event = [](DebugStop& stop) {
//     if (stop.event == DebugEvent::NewLine && stop.position.line == 3) inspect(stop.Scopes(0));
//     return DebugResume::Continue();
//   };
//   rt.SetBreakpointLines("templates/main.ts", {3});
//   rt.SetDebugHooks(hooks);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/errors.h"

namespace support::js {

class HostValue;

enum class DebugEvent { NewLine, DebuggerStatement, Exception, Pause };

struct DebugPosition {
  std::string file;  // empty when the code has no source information
  int line = 0;
  int column = 0;
  bool operator==(const DebugPosition&) const = default;
};

// A value seen from a stop: a primitive as a host value, or a handle on an object (valid during
// the stop) with its class name ("Object", "Array", "Function", "Error", "Date", …).
struct DebugValue {
  std::shared_ptr<const HostValue> primitive;  // set when the value is not an object
  std::uint64_t object = 0;                    // nonzero for an object
  std::string class_name;
  bool callable = false;
  bool IsObject() const { return object != 0; }
  // The primitive, or undefined for an object.
  const HostValue& Primitive() const;
};

struct DebugBinding {
  std::string name;
  DebugValue value;  // undefined for bindings not yet initialised or optimised out
};

// One environment of a frame's scope chain, innermost first. Kinds: "with" (a with
// statement's object), "block", "function-lexical" (a function body's own lexical names),
// "function" (parameters and var names), "function-name" (the name a named function expression
// sees itself by), "global-lexical" (top-level let, const and class), and "global" (the global
// object's own enumerable properties).
struct DebugEnvironment {
  std::string kind;
  std::vector<DebugBinding> bindings;  // in the engine's order
};

struct DebugFrame {
  std::string function;  // empty for top-level code and anonymous functions
  DebugPosition position;
};

class DebugStop {
 public:
  DebugEvent event = DebugEvent::NewLine;
  DebugPosition position;
  int depth = 0;  // call depth: frames below the stopped one
  // Exception events: whether a catch clause of an active frame handles the throw, and the
  // value thrown.
  bool caught = false;
  DebugValue exception;

  // Innermost first; scripted frames only (the engine shows none for native functions).
  std::vector<DebugFrame> CallStack();
  std::vector<DebugEnvironment> Scopes(std::size_t frame);
  // Evaluates an expression in a frame's scope with every hook suppressed; a syntax error, a
  // thrown value and an interruption are errors (the thrown value's text). The frame is left as
  // it was (the expression's own effects aside).
  Result<DebugValue> Eval(std::size_t frame, std::string_view expression);
  // Assigns a variable of an environment (by index in `Scopes(frame)`), or a property of a with
  // or global object. "variable %q not found" when the environment has no such name.
  Error SetVariable(std::size_t frame, std::size_t environment, std::string_view name, const DebugValue& value);
  // Sets an own property of an object (the engine's throwing assignment: a setter runs, a
  // thrown value or a refused assignment is the error).
  Error SetProperty(const DebugValue& object, std::string_view name, const DebugValue& value);
  // An object's own enumerable string-keyed properties (getters run, hooks suppressed).
  std::vector<DebugBinding> Properties(const DebugValue& object);
  // The value's string form (String(value)); an object's text runs its toString.
  std::string Text(const DebugValue& value);

  struct Impl;
  Impl* impl = nullptr;
};

struct DebugResume {
  int max_depth = -1;  // -1: no line events beyond breakpoint lines
  static DebugResume Continue() { return {}; }
  static DebugResume LinesUpTo(int depth) { return {depth < 0 ? -1 : depth}; }
};

struct DebugHooks {
  std::function<DebugResume(DebugStop&)> on_event;
};

}  // namespace support::js
