/*
 * Joins one script machine and one template engine so that each can call the other. New fills the
 * function tables and applies the options, Init builds the machine and binds the functions to it,
 * and only then do the running and rendering methods work; before that they return
 * ErrNotInitialized. Scripts reach the host through jsFuncs_ and templates through
 * templator_.tmplFuncs, and a script can add to the latter while it runs. Engine methods load
 * scripts through ReadFile, which is also the default reader given to the templator. Many closures
 * hold raw pointers to the engine or its machine, so neither may be moved to another address or
 * outlived by them.
 */
#include "templating/engine.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "support/format.h"
#include "support/fs/fs.h"
#include "templating/internal/templator/fixed_scripts.h"
#include "templating/internal/utils/values.h"

namespace templating {
namespace js = support::js;
namespace tt = texttemplate;
namespace fs = support::fs;

namespace {

// Guards g_debugger, which all engines in the process share.
std::mutex g_debugger_mu;
DebuggerAttach g_debugger;

// The host stack of the current thread, at most 4096 bytes.
std::string HostStack() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  std::string out;
  // The names come as one malloc'ed block, so a single free releases them all. A null result
  // leaves the text empty.
  if (char** names = ::backtrace_symbols(frames, n)) {
    for (int i = 0; i < n && out.size() < 4096; ++i) {
      out += names[i];
      out += '\n';
    }
    std::free(names);
  }
  // The loop checks the size only before adding a name, so the last one can overshoot the bound.
  if (out.size() > 4096) out.resize(4096);
  return out;
}

// The source name of a stack line "NAME (FILE:LINE:COL(N))".
std::string FrameFile(const std::string& frame) {
  // Takes the last " (", so a function name containing one does no harm. For "f
  // (lib/a.js:3:7(12))" the inner text is "lib/a.js:3:7(12)" once the closing bracket is gone; the
  // two cuts below leave "lib/a.js:3", then "lib/a.js".
  std::size_t open = frame.rfind(" (");
  if (open == std::string::npos) return "<native>";
  std::string inner = frame.substr(open + 2);
  if (!inner.empty() && inner.back() == ')') inner.pop_back();
  // Drop ":LINE:COL(N)".
  for (int i = 0; i < 2; ++i) {
    // Cutting from the right keeps any colon that belongs to the file name itself.
    std::size_t colon = inner.rfind(':');
    if (colon == std::string::npos) return "<native>";
    inner.resize(colon);
  }
  return inner.empty() ? "<native>" : inner;
}

// Whether a cleaned path stays inside the file system it names (no root, no climbing out).
bool Confined(const std::string& clean) {
  // Relies on cleaning having moved any climbing ".." to the front: "a/../../b" arrives as "../b"
  // and is refused, while a name such as "..data/x" passes.
  return !clean.starts_with("/") && clean != ".." && !clean.starts_with("../");
}

// Reads the value without a check, so callers must have returned on an error first.
tt::Value StringResult(const support::Result<std::string>& r) { return tt::Value(*r); }

}  // namespace

void SetDebuggerAttach(DebuggerAttach attach) {
  std::lock_guard lock(g_debugger_mu);
  g_debugger = std::move(attach);
}

// Like the other options, this copies its captured value into the engine instead of moving it, so
// the same Opt can configure several engines.
Opt WithSearchLocations(std::vector<std::string> locations) {
  return [l = std::move(locations)](Engine& e) {
    e.searchLocations_ = l;
    return support::Error();
  };
}
Opt WithReadFileSystem(std::shared_ptr<fs::FS> f) {
  return [f = std::move(f)](Engine& e) {
    e.readFS_ = f;
    return support::Error();
  };
}
// Replaces the default set in New, which writes to the host file system with mode 0644. A file
// system given for reading does not affect writes.
Opt WithWriteFunc(templator::WriteFunc fn) {
  return [fn = std::move(fn)](Engine& e) {
    e.templator_.writeFunc = fn;
    return support::Error();
  };
}
// A name already in the table is refused, whether New put it there or an earlier option did. Names
// added before the clash stay in the table, but New then fails and discards the engine.
Opt WithTemplateFuncs(tt::FuncMap funcs) {
  return [funcs = std::move(funcs)](Engine& e) {
    for (const auto& [name, fn] : funcs) {
      if (e.templator_.tmplFuncs.contains(name)) return support::Errorf("%s is reserved: %w", name, ErrReserved);
      e.templator_.tmplFuncs[name] = fn;
    }
    return support::Error();
  };
}
// The engine's own functions, such as "require", are defined before options run, so they cannot be
// replaced here.
Opt WithJSFuncs(std::map<std::string, JSFunc> funcs) {
  return [funcs = std::move(funcs)](Engine& e) {
    for (const auto& [name, fn] : funcs) {
      if (e.jsFuncs_.contains(name)) return support::Errorf("%s is reserved: %w", name, ErrReserved);
      e.jsFuncs_[name] = fn;
    }
    return support::Error();
  };
}
// Replaces the whole set, so the last use of this option wins. InitMachine runs the files in the
// order of their map keys, not in the order they were given.
Opt WithJSFiles(std::map<std::string, std::string> files) {
  return [files = std::move(files)](Engine& e) {
    e.jsFiles_ = files;
    return support::Error();
  };
}
Opt WithTracer(Tracer tracer) {
  return [tracer = std::move(tracer)](Engine& e) {
    e.tracer_ = tracer;
    return support::Error();
  };
}
Opt WithRandSource(vm::RandSource rand) {
  return [rand = std::move(rand)](Engine& e) {
    e.randSource_ = rand;
    return support::Error();
  };
}
Opt WithDebug() {
  return [](Engine& e) {
    e.templator_.debug = true;
    return support::Error();
  };
}
// Only records the port. Init opens the session, and a port of zero or below leaves the debugger
// off.
Opt WithDebugger(int port) {
  return [port](Engine& e) {
    e.debugPort_ = port;
    return support::Error();
  };
}

Engine::Engine() = default;
// A destructor has no way to report the error, so it is dropped; call Close first to see it.
Engine::~Engine() { (void)Close(); }

// The order matters: reserved names and defaults go in first, so that options can be checked
// against the names and can override the defaults.
support::Result<std::unique_ptr<Engine>> Engine::New(std::span<const Opt> options) {
  utils::UseScriptMethodsInTemplates();
  std::unique_ptr<Engine> e(new Engine());
  // Placeholders until Init puts the real functions in.
  auto placeholder = [](std::span<const tt::Value>) -> support::Result<tt::Value> { return tt::Value(""); };
  // Besides standing in until Init, these entries make WithTemplateFuncs refuse the three names.
  for (const char* name : {"templateFile", "templateString", "templateStringInput"}) e->templator_.tmplFuncs[name] = placeholder;
  e->templator_.writeFunc = [](const std::string& path, std::string_view bytes) {
    return fs::OS().WriteFile(path, bytes, 0644);
  };
  // The engine lives on the heap behind the unique_ptr, so this address stays valid when the
  // pointer is returned to the caller.
  Engine* self = e.get();
  e->templator_.readFunc = [self](const std::string& path) { return self->ReadFile(path); };
  e->DefineEngineFunctions();
  for (const auto& o : options)
    if (auto err = o(*e)) return std::unexpected(err);
  // With a fallback in place, StartSpan can call tracer_ without testing it. The empty Span has
  // neither `fail` nor `end`, which EndSpan allows for.
  if (!e->tracer_) {
    e->tracer_ = [](const support::Context&, const std::string&, const std::vector<std::pair<std::string, std::string>>&) {
      return Span{};
    };
  }
  return e;
}

// Spans start from the context given to Init, even when the call being traced runs under another
// one.
Span Engine::StartSpan(const std::string& name, std::vector<std::pair<std::string, std::string>> attrs) {
  return tracer_(initCtx_, name, attrs);
}

namespace {
// The failure is recorded before the span is ended. Either callback may be unset.
void EndSpan(Span& span, const support::Error& err) {
  if (err && span.fail) span.fail(err);
  if (span.end) span.end();
}
}  // namespace

// These closures take the machine and context from the CallContext of each call, so they can be
// defined before any machine exists. The template-side versions in AddTemplateFunctions get no
// such context and have to wait for Init.
void Engine::DefineEngineFunctions() {
  jsFuncs_["require"] = [this](CallContext& c) { return Require(c); };
  jsFuncs_["recurse"] = [](CallContext& c) -> support::Result<js::HostValue> {
    auto r = templator::Templator::Recurse(static_cast<int>(c.Argument(0).AsInt()));
    if (!r) return std::unexpected(r.error());
    return js::HostValue(*r);
  };
  jsFuncs_["templateFile"] = [this](CallContext& c) -> support::Result<js::HostValue> {
    std::string tmpl = c.Argument(0).ToString(), out = c.Argument(1).ToString();
    Span span = StartSpan("js:templateFile", {{"templateFile", tmpl}, {"outFile", out}});
    auto err = templator_.TemplateFile(c.Ctx(), c.VM(), tmpl, out, c.Argument(2));
    // The span is ended before the error check, so that a failed rendering closes it too.
    EndSpan(span, err);
    if (err) return std::unexpected(err);
    return js::HostValue();
  };
  jsFuncs_["templateString"] = [this](CallContext& c) -> support::Result<js::HostValue> {
    std::string tmpl = c.Argument(0).ToString();
    Span span = StartSpan("js:templateString", {{"templateFile", tmpl}});
    auto r = templator_.TemplateString(c.Ctx(), c.VM(), tmpl, c.Argument(1));
    EndSpan(span, r ? support::Error() : r.error());
    if (!r) return std::unexpected(r.error());
    return js::HostValue(*r);
  };
  jsFuncs_["templateStringInput"] = [this](CallContext& c) -> support::Result<js::HostValue> {
    std::string name = c.Argument(0).ToString();
    Span span = StartSpan("js:templateStringInput", {{"name", name}});
    auto r = templator_.TemplateStringInput(c.Ctx(), c.VM(), name, c.Argument(1).ToString(), c.Argument(2));
    EndSpan(span, r ? support::Error() : r.error());
    if (!r) return std::unexpected(r.error());
    return js::HostValue(*r);
  };
  jsFuncs_["registerTemplateFunc"] = [this](CallContext& c) { return RegisterTemplateFunc(c); };
  jsFuncs_["unregisterTemplateFunc"] = [this](CallContext& c) { return UnregisterTemplateFunc(c); };
}

// Tries the path as given, search locations included, and only then beside the calling script. If
// "lib/a.js" requires "b.js" and no such file is found, the second attempt reads "lib/b.js". Any
// failure of the first read leads to the second, whose error is the one reported. The result of
// the run is dropped and the caller gets an empty value.
support::Result<js::HostValue> Engine::Require(CallContext& c) {
  std::string path = c.Argument(0).ToString();
  auto text = ReadFile(path);
  if (!text) {
    // Relative to the script that called require.
    auto stack = c.Call().Stack();
    std::string caller = stack.empty() ? "<native>" : FrameFile(stack[0]);
    text = ReadFile(fs::Join(fs::Dir(caller), path));
  }
  if (!text) return std::unexpected(text.error());
  auto r = c.VM().Run(c.Ctx(), path, *text);
  if (!r) return std::unexpected(r.error());
  return js::HostValue();
}

support::Result<js::HostValue> Engine::RegisterTemplateFunc(CallContext& c) {
  std::string name = c.Argument(0).ToString();
  js::HostValue fnv = c.Argument(1);
  if (!fnv.AsFunction()) return std::unexpected(support::Errorf("%w: second argument must be a function", ErrInvalidArg));
  // Refuses every name in the table, so a script must unregister a function before it can register
  // another under that name.
  if (templator_.tmplFuncs.contains(name))
    return std::unexpected(support::Errorf("%w: template function %s already exists", ErrReserved, name));
  js::Function fn = *fnv.AsFunction();
  vm::VM* machine = &c.VM();
  // A template function receives only its arguments, so the context for the later call into the
  // script is captured now.
  support::Context ctx = initCtx_;
  templator_.tmplFuncs[name] = [fn, machine, ctx](std::span<const tt::Value> args) -> support::Result<tt::Value> {
    std::vector<js::HostValue> in;
    in.reserve(args.size());
    // Arguments are converted to script values on the way in and the result to a template value on
    // the way out.
    for (const auto& a : args) in.push_back(utils::ToHostValue(a));
    auto r = machine->GetRuntime().Call(ctx, fn, in);
    if (!r) return std::unexpected(r.error());
    return utils::ToTemplateValue(*r, &machine->GetRuntime(), ctx);
  };
  // Every change to the table made once a machine exists is followed by a rebuild; keep this order
  // when adding another.
  templator_.RebuildBaseTemplate();
  return js::HostValue();
}

support::Result<js::HostValue> Engine::UnregisterTemplateFunc(CallContext& c) {
  std::string name = c.Argument(0).ToString();
  // Removing an unknown name is an error, not a silent success.
  if (!templator_.tmplFuncs.contains(name))
    return std::unexpected(support::Errorf("%w: template function %s does not exist", ErrReserved, name));
  templator_.tmplFuncs.erase(name);
  templator_.RebuildBaseTemplate();
  return js::HostValue();
}

// Overwrites the placeholders from New with functions bound to this machine. Missing arguments are
// tolerated: absent names or texts become empty strings and absent data an empty HostValue, while
// surplus arguments are ignored.
void Engine::AddTemplateFunctions(vm::VM& machine) {
  vm::VM* m = &machine;
  templator_.tmplFuncs["templateFile"] = [this, m](std::span<const tt::Value> a) -> support::Result<tt::Value> {
    std::string tmpl = a.size() > 0 ? tt::PrintValue(a[0]) : "", out = a.size() > 1 ? tt::PrintValue(a[1]) : "";
    Span span = StartSpan("templateFile", {{"templateFile", tmpl}, {"outFile", out}});
    auto err = templator_.TemplateFile(initCtx_, *m, tmpl, out, a.size() > 2 ? utils::ToHostValue(a[2]) : js::HostValue());
    EndSpan(span, err);
    if (err) return std::unexpected(err);
    // The rendered text went to the output file, so the call itself adds nothing to the calling
    // template.
    return tt::Value("");
  };
  templator_.tmplFuncs["templateString"] = [this, m](std::span<const tt::Value> a) -> support::Result<tt::Value> {
    auto r = templator_.TemplateString(initCtx_, *m, a.size() > 0 ? tt::PrintValue(a[0]) : "",
                                       a.size() > 1 ? utils::ToHostValue(a[1]) : js::HostValue());
    if (!r) return std::unexpected(r.error());
    return StringResult(r);
  };
  templator_.tmplFuncs["templateStringInput"] = [this, m](std::span<const tt::Value> a) -> support::Result<tt::Value> {
    auto r = templator_.TemplateStringInput(initCtx_, *m, a.size() > 0 ? tt::PrintValue(a[0]) : "",
                                            a.size() > 1 ? tt::PrintValue(a[1]) : "",
                                            a.size() > 2 ? utils::ToHostValue(a[2]) : js::HostValue());
    if (!r) return std::unexpected(r.error());
    return StringResult(r);
  };
  templator_.tmplFuncs["recurse"] = [](std::span<const tt::Value> a) -> support::Result<tt::Value> {
    // Without an argument the limit passed on is 0.
    auto r = templator::Templator::Recurse(a.empty() ? 0 : static_cast<int>(a[0].AsInt()));
    if (!r) return std::unexpected(r.error());
    return tt::Value(*r);
  };
}

// Builds the machine in a fixed order and returns it only if every step succeeds; on an error the
// unique_ptr destroys the half-built one. The library files run before the host functions are set,
// so their top-level code cannot call them.
support::Result<std::unique_ptr<vm::VM>> Engine::InitMachine(const support::Context& ctx, const js::HostValue& data) {
  auto made = vm::VM::New(randSource_);
  if (!made) return std::unexpected(support::Errorf("failed to create vm: %w", made.error()));
  std::unique_ptr<vm::VM> machine = std::move(*made);
  for (const auto& [name, source] : jsFiles_) {
    if (auto r = machine->RunLibrary(ctx, "", source); !r)
      return std::unexpected(support::Errorf("failed to init %s: %w", name, r.error()));
  }
  // The pointer stays good after the return, because Init moves only the unique_ptr into vm_ and
  // not the machine itself.
  vm::VM* m = machine.get();
  for (const auto& [name, fn] : jsFuncs_) {
    // Copies the function, so the machine does not depend on the entry in jsFuncs_.
    JSFunc f = fn;
    auto err = machine->GetRuntime().SetGlobalFunction(name, [f, m, ctx](js::CallContext& call) -> support::Result<js::HostValue> {
      CallContext c(call, *m, ctx);
      // A failure raised in host code becomes a script error carrying a PanicError; errors the
      // function returns pass through as they are.
      support::Error cause;
      // Exceptions are stopped here so that none unwinds through the script runtime that made the
      // call.
      try {
        return f(c);
      } catch (const std::exception& e) {
        cause = support::Errorf("%w: %s", ErrFunctionPanic, e.what());
      } catch (...) {
        cause = support::Errorf("%w: %v", ErrFunctionPanic, "unknown failure");
      }
      return std::unexpected(support::Typed(PanicError{cause, HostStack(), call.Stack()}, cause));
    });
    if (err) return std::unexpected(support::Errorf("failed to set js function %s: %w", name, err));
  }
  AddTemplateFunctions(*machine);
  if (auto r = machine->Run(ctx, templator::kInitComputedScript.name, templator::kInitComputedScript.source); !r)
    return std::unexpected(vm::HandleJSError("failed to init createComputedContextObject", r.error()));
  if (auto err = templator_.SetContextData(ctx, *machine, data)) return std::unexpected(err);
  // Comes after AddTemplateFunctions, so the rebuild works from the real functions and not the
  // placeholders.
  templator_.RebuildBaseTemplate();
  return machine;
}

// Succeeds at most once per engine. If InitMachine fails, vm_ stays null and Init may be called
// again; a debugger failure comes after vm_ is set, so a further call then returns
// ErrAlreadyInitialized.
support::Error Engine::Init(const support::Context& ctx, const js::HostValue& data) {
  if (vm_) return ErrAlreadyInitialized;
  // Set before the machine is built, because the functions bound there read it for spans and
  // template calls.
  initCtx_ = ctx;
  auto machine = InitMachine(ctx, data);
  if (!machine) return machine.error();
  vm_ = std::move(*machine);
  if (debugPort_ > 0) {
    // Binds to the loopback address, so only clients on the same host can attach.
    std::string address = support::Sprintf("127.0.0.1:%d", debugPort_);
    DebuggerAttach attach;
    {
      std::lock_guard lock(g_debugger_mu);
      // Works on a copy so that the lock is not held while the debugger starts.
      attach = g_debugger;
    }
    if (!attach)
      return support::Errorf("failed to start debugger: %w", support::New("no debugger in this build"));
    auto session = attach(vm_->GetRuntime(), address);
    if (!session) return support::Errorf("failed to start debugger: %w", session.error());
    debugSession_ = std::move(*session);
    // Printed before Ready is called, so the user knows where to attach. The address comes from
    // the session, not from the requested string.
    std::fprintf(stderr, "Debugger listening on %s — waiting for client to attach...\n", debugSession_->Address().c_str());
    if (auto err = debugSession_->Ready(ctx)) return err;
  }
  return {};
}

// The first search location where the file exists wins, even if reading it then fails; the bare
// path is the last resort. With a custom file system every path must stay inside its tree, judged
// after joining: location "templates" with "../x" gives "x" and is allowed, with "../../x" it
// gives "../x" and is not. Host file system paths are not confined.
support::Result<std::string> Engine::ReadFile(const std::string& path) {
  fs::FS& f = readFS_ ? *readFS_ : fs::OS();
  auto confine = [&](const std::string& p) -> support::Error {
    if (readFS_ && !Confined(fs::Clean(p)))
      return support::Errorf("open %s: path is outside the template tree", p);
    return {};
  };
  for (const auto& loc : searchLocations_) {
    std::string joined = fs::Clean(fs::Join(loc, path));
    // A location that leads outside is passed over, not reported, so a later one can still supply
    // the file.
    if (confine(joined)) continue;
    if (f.Stat(joined)) return f.ReadFile(joined);
  }
  if (auto err = confine(path)) return std::unexpected(err);
  // The custom file system gets the cleaned form, the same one that was checked; the host gets the
  // path untouched.
  return f.ReadFile(readFS_ ? fs::Clean(path) : path);
}

support::Error Engine::RunScript(const support::Context& ctx, const std::string& scriptFile) {
  if (!vm_) return ErrNotInitialized;
  auto text = ReadFile(scriptFile);
  if (!text) return support::Errorf("failed to read script file: %w", text.error());
  // The script runs under the name it was asked for by, which is what Require later finds in the
  // stack to resolve neighbouring files. Its own errors are returned unwrapped, unlike read
  // errors.
  auto r = vm_->Run(ctx, scriptFile, *text);
  if (!r) return r.error();
  return {};
}

support::Result<js::HostValue> Engine::RunFunction(const support::Context& ctx, std::string_view name,
                                                   std::span<const js::HostValue> args) {
  if (!vm_) return std::unexpected(ErrNotInitialized);
  return vm_->RunFunction(ctx, name, args);
}

// Uses the caller's context for this rendering, whereas template functions called inside it use
// the one from Init.
support::Error Engine::TemplateFile(const support::Context& ctx, const std::string& templateFile,
                                    const std::string& outFile, const js::HostValue& data) {
  if (!vm_) return ErrNotInitialized;
  return templator_.TemplateFile(ctx, *vm_, templateFile, outFile, data);
}

support::Result<std::string> Engine::TemplateString(const support::Context& ctx, const std::string& templateFile,
                                                    const js::HostValue& data) {
  if (!vm_) return std::unexpected(ErrNotInitialized);
  return templator_.TemplateString(ctx, *vm_, templateFile, data);
}

support::Result<std::string> Engine::TemplateStringInput(const support::Context& ctx, const std::string& name,
                                                         const std::string& text, const js::HostValue& data) {
  if (!vm_) return std::unexpected(ErrNotInitialized);
  return templator_.TemplateStringInput(ctx, *vm_, name, text, data);
}

// Null until Init has built the machine. The engine keeps ownership, so the pointer must not
// outlive it.
js::Runtime* Engine::Runtime() { return vm_ ? &vm_->GetRuntime() : nullptr; }

// Ends only the debugger session; the machine stays usable. The session is released even if
// closing it fails, so a second call does nothing and returns success, as does a call without a
// session.
support::Error Engine::Close() {
  if (!debugSession_) return {};
  auto err = debugSession_->Close();
  debugSession_.reset();
  return err;
}

}  // namespace templating
