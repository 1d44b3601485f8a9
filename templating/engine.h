// The template engine: renders a target's text templates and runs its TypeScript/JavaScript
// scripts. One engine owns one script machine (`vm::VM`) and one `Templator` and ties them
// together: templates and scripts are found through search locations on a read file system,
// scripts render templates and load other scripts through global functions, add template
// functions of their own, and failures of host code called from scripts reach the scripts as
// errors they can catch.
//
//   auto engine = templating::Engine::New(templating::WithSearchLocations({"templates/go"}),
//                                         templating::WithReadFileSystem(tree));
//   if (!engine) ...;
//   if (auto err = (*engine)->Init(ctx, globalData)) ...;
//   if (auto err = (*engine)->RunScript(ctx, "main.ts")) ...;
//   auto jobs = (*engine)->RunFunction(ctx, "getJobs", {});
//
// Script-side globals: `require`, `recurse`, `templateFile`, `templateString`,
// `templateStringInput`, `registerTemplateFunc`, `unregisterTemplateFunc` (reserved), the host's
// own functions, `context` and `createComputedContextObject`, and inside inline blocks
// `render`; the machine adds `_` and `console`. Template functions: the language's built-ins,
// the host's, `templateFile`, `templateString`, `templateStringInput` and `recurse`.
//
// Host records reach scripts as live objects and templates as references; the methods
// registered for a record type with support::js::RegisterHostMethods are callable from both
// ({{.Local.IsPrimitive}} in a template, context.Local.IsPrimitive() in a script).
//
// Reads go through the read file system when one is given, and stay inside it: an absolute
// path or one that climbs out with ".." is refused there. Without one the process's file system
// is read. Rendered files are written with mode 0644 unless the host gives its own write
// function.
//
// Thread-safety: an engine is used by one task at a time (nested runs from script functions
// run inline on that task); hosts that render in parallel keep one engine per worker.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/js/js.h"
#include "templating/internal/templator/templator.h"
#include "templating/internal/texttemplate/texttemplate.h"
#include "templating/internal/vm/vm.h"

namespace support::fs {
class FS;
}

namespace templating {

inline const support::Error ErrAlreadyInitialized = support::New("engine has already been initialized");
inline const support::Error ErrNotInitialized = support::New("engine has not been initialized");
inline const support::Error ErrReserved = support::New("function is a reserved function and can't be overridden");
inline const support::Error ErrInvalidArg = support::New("invalid argument");
// The engine layer's own sentinel, so that failures it converts and ours match one test.
inline const support::Error& ErrFunctionPanic = support::js::ErrFunctionPanic;

// The payload of a converted failure of host code called from a script (`support::As`).
struct PanicError {
  support::Error Cause;
  std::string HostStack;               // at most 4096 bytes
  std::vector<std::string> JSStack;    // the script call stack at the failure
  std::string Message() const { return Cause.Message(); }
};

// What a script function receives.
class CallContext {
 public:
  CallContext(support::js::CallContext& call, vm::VM& machine, support::Context ctx)
      : call_(call), vm_(machine), ctx_(std::move(ctx)) {}
  support::js::CallContext& Call() const { return call_; }
  vm::VM& VM() const { return vm_; }
  // The context given to `Init`.
  const support::Context& Ctx() const { return ctx_; }
  // Argument i, or undefined past the end.
  support::js::HostValue Argument(std::size_t i) const { return call_.Argument(i); }

 private:
  support::js::CallContext& call_;
  vm::VM& vm_;
  support::Context ctx_;
};

using JSFunc = std::function<support::Result<support::js::HostValue>(CallContext&)>;

// Spans reported to the host's tracer: started with a name and text attributes; `fail` records
// an error (status Error with its text), `end` ends the span.
struct Span {
  std::function<void(const support::Error&)> fail;
  std::function<void()> end;
};
using Tracer = std::function<Span(const support::Context& ctx, const std::string& name,
                                  const std::vector<std::pair<std::string, std::string>>& attributes)>;

// A debugger attached to the engine's runtime, waiting for or serving a client.
class AttachSession {
 public:
  virtual ~AttachSession() = default;
  virtual std::string Address() const = 0;
  // Blocks until a client has attached and configured; a cancelled context ends the wait.
  virtual support::Error Ready(const support::Context& ctx) = 0;
  virtual support::Error Close() = 0;
};
using DebuggerAttach =
    std::function<support::Result<std::unique_ptr<AttachSession>>(support::js::Runtime& rt, const std::string& address)>;
// Installed by the debugger package at start-up; without it `WithDebugger` makes `Init` fail
// with "failed to start debugger: ...".
void SetDebuggerAttach(DebuggerAttach attach);

class Engine;
using Opt = std::function<support::Error(Engine&)>;

Opt WithSearchLocations(std::vector<std::string> locations);
Opt WithReadFileSystem(std::shared_ptr<support::fs::FS> fs);
Opt WithWriteFunc(templator::WriteFunc fn);
Opt WithTemplateFuncs(texttemplate::FuncMap funcs);
Opt WithJSFuncs(std::map<std::string, JSFunc> funcs);
Opt WithJSFiles(std::map<std::string, std::string> files);
Opt WithTracer(Tracer tracer);
Opt WithRandSource(vm::RandSource rand);
Opt WithDebug();
Opt WithDebugger(int port);

class Engine {
 public:
  // A new engine with the options applied in order; a name that WithTemplateFuncs or
  // WithJSFuncs gives twice (or a reserved one) is the error "NAME is reserved: ...".
  static support::Result<std::unique_ptr<Engine>> New(std::span<const Opt> options);
  template <class... O>
  static support::Result<std::unique_ptr<Engine>> New(O&&... options) {
    std::vector<Opt> list{Opt(std::forward<O>(options))...};
    return New(std::span<const Opt>(list));
  }
  ~Engine();

  support::Error Init(const support::Context& ctx, const support::js::HostValue& data);
  support::Error RunScript(const support::Context& ctx, const std::string& scriptFile);
  support::Result<support::js::HostValue> RunFunction(const support::Context& ctx, std::string_view name,
                                                      std::span<const support::js::HostValue> args);
  support::Error TemplateFile(const support::Context& ctx, const std::string& templateFile, const std::string& outFile,
                              const support::js::HostValue& data);
  support::Result<std::string> TemplateString(const support::Context& ctx, const std::string& templateFile,
                                              const support::js::HostValue& data);
  support::Result<std::string> TemplateStringInput(const support::Context& ctx, const std::string& name,
                                                   const std::string& text, const support::js::HostValue& data);
  // The script runtime, or null before `Init`.
  support::js::Runtime* Runtime();
  support::Error Close();

  // File lookup through the search locations (also the templator's reader).
  support::Result<std::string> ReadFile(const std::string& path);

 private:
  friend Opt WithSearchLocations(std::vector<std::string>);
  friend Opt WithReadFileSystem(std::shared_ptr<support::fs::FS>);
  friend Opt WithWriteFunc(templator::WriteFunc);
  friend Opt WithTemplateFuncs(texttemplate::FuncMap);
  friend Opt WithJSFuncs(std::map<std::string, JSFunc>);
  friend Opt WithJSFiles(std::map<std::string, std::string>);
  friend Opt WithTracer(Tracer);
  friend Opt WithRandSource(vm::RandSource);
  friend Opt WithDebug();
  friend Opt WithDebugger(int);
  Engine();

  support::Result<std::unique_ptr<vm::VM>> InitMachine(const support::Context& ctx, const support::js::HostValue& data);
  void DefineEngineFunctions();
  void AddTemplateFunctions(vm::VM& machine);
  support::Result<support::js::HostValue> Require(CallContext& c);
  support::Result<support::js::HostValue> RegisterTemplateFunc(CallContext& c);
  support::Result<support::js::HostValue> UnregisterTemplateFunc(CallContext& c);
  Span StartSpan(const std::string& name, std::vector<std::pair<std::string, std::string>> attrs);

  std::vector<std::string> searchLocations_;
  std::shared_ptr<support::fs::FS> readFS_;
  templator::Templator templator_;
  std::map<std::string, JSFunc> jsFuncs_;
  std::map<std::string, std::string> jsFiles_;
  Tracer tracer_;
  vm::RandSource randSource_;
  int debugPort_ = 0;
  std::unique_ptr<AttachSession> debugSession_;
  support::Context initCtx_ = support::Background();
  std::unique_ptr<vm::VM> vm_;
};

}  // namespace templating
