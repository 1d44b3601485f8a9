// The renderer of target templates: text-template files with inline script blocks, rendered
// over host data with the engine's script machine.
//
// Before a template's text is parsed, its inline blocks run in order, in the machine's global
// scope, and each block is replaced by what it rendered:
//
//   ```sjs
//   context.LocalComputed.names = context.Local.Params.map((p) => p.Name);
//   render("// generated");
//   sjs```
//   {{range .LocalComputed.names}}{{.}} {{end}}
//
// Scripts see the global `context` (Global, Local, GlobalComputed, LocalComputed,
// RecursiveComputed, OutFile); templates see the same six names on their dot, the computed
// objects as maps read at execution. A first line `{{- recurse N -}}` renders the template N+1
// times, each pass rendering the previous pass's output as a template. Errors of blocks and of
// template execution carry line numbers of the template file.
//
// The global computed object, and every local and recursive one, are script objects held on
// the script side (by the helper `__vantorelTemplator` the first render installs), so scripts
// that fill them and templates that read them see one object.
//
// Thread-safety: one task at a time, with its engine's script machine; calls nest through
// script functions and template functions on that task.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/js/js.h"
#include "templating/internal/templator/inline_blocks.h"
#include "templating/internal/texttemplate/texttemplate.h"
#include "templating/internal/vm/vm.h"

namespace templating::templator {

inline constexpr std::string_view kRecurseCanary = "~-~VANTOREL_RECURSE_CANARY_%s~-~";
inline constexpr std::string_view kBlockReplacement = "~-~BLOCK_REPLACEMENT~-~";

using WriteFunc = std::function<support::Error(const std::string& path, std::string_view bytes)>;
using ReadFunc = std::function<support::Result<std::string>(const std::string& path)>;

class Templator {
 public:
  WriteFunc writeFunc;
  ReadFunc readFunc;
  texttemplate::FuncMap tmplFuncs;
  bool debug = false;

  support::Error TemplateFile(const support::Context& ctx, vm::VM& machine, const std::string& templateFile,
                              const std::string& outFile, const support::js::HostValue& data);
  support::Result<std::string> TemplateString(const support::Context& ctx, vm::VM& machine,
                                              const std::string& templateFile, const support::js::HostValue& data);
  support::Result<std::string> TemplateStringInput(const support::Context& ctx, vm::VM& machine, const std::string& name,
                                                   const std::string& text, const support::js::HostValue& data);

  // The marker pass n writes: n <= 0 fails.
  static support::Result<std::string> Recurse(int n);

  // Keeps the engine's global data, and makes the global computed object the machine holds
  // (by running the global script function `createComputedContextObject`); "failed to init
  // globalComputed" when that fails.
  support::Error SetContextData(const support::Context& ctx, vm::VM& machine, const support::js::HostValue& data);
  // A new, empty template set "__base__" carrying all of `tmplFuncs`.
  void RebuildBaseTemplate();

  const std::string& OutFile() const { return outFile_; }

 private:
  support::Result<std::string> EvaluateInlineScripts(const support::Context& ctx, vm::VM& machine,
                                                     const std::string& name, const std::string& text, int& removed,
                                                     bool& any);
  // Calls a function of the script-side helper (handles kept per machine).
  support::Result<support::js::HostValue> Call(const support::Context& ctx, vm::VM& machine, std::string_view fn,
                                               std::vector<support::js::HostValue> args = {});
  support::Result<std::string> ExecSJSBlock(const support::Context& ctx, vm::VM& machine, const std::string& code,
                                            const std::string& name, int line);
  support::Result<std::string> ExecTemplate(const std::string& name, const std::string& text,
                                            const texttemplate::Value& data, int removed);

  support::js::HostValue contextData_;
  std::shared_ptr<texttemplate::Template> baseTemplate_;
  std::string outFile_;
  vm::VM* helperVM_ = nullptr;
  std::map<std::string, support::js::Function, std::less<>> helperFns_;
};


// Exposed for tests: the recursion count the first line declares (-1 when none), the line of
// a block's code, the marker number found in a text (-1 when none).
support::Result<int> IsRecursiveTemplate(std::string_view text);
int FindJSBlockLineNumber(std::string_view text, std::string_view code);
support::Result<int> GetCanaryNum(std::string_view text);

// Installs the script-side helper that holds computed objects and `render` collectors.
support::Error InstallHelper(const support::Context& ctx, vm::VM& machine);

}  // namespace templating::templator
