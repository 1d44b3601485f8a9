// Formatting of generated files, just before they are written.
//
// `Format` picks a formatter from the run's target name and the file's path ending (the
// table in `formatterFor`), runs it and returns the bytes to write. Content that begins with
// the no-format marker "__VANTOREL_NO_FORMAT__" is returned without it, unformatted.
//
//   auto out = format::Format(ctx, "go", "pkg/models/pet.go", content);
//   if (!out) { log the error; write `content` unformatted; }
//
// Formatters:
//   - Go: gofmt's own steps from the Go standard library, so the output is the canonical
//     layout byte for byte: `vantorel-gofmt`, a server program beside the executable
//     (VANTOREL_GOFMT_SERVER names another; empty: none), kept running for the process, one
//     per formatting thread; where it is missing or fails, `gofmt` as a child process
//     (content on its standard input, no shell). A file that does not parse yields gofmt's
//     message; without the server and gofmt, an error saying so, for each Go file.
//   - HCL (Terraform files): `tfFormat`, over the token-keeping reader and writer of
//     support/hcl; it never fails.
//   - TypeScript/JavaScript: the dprint TypeScript plugin (WebAssembly, embedded; dprint.h),
//     from a small pool of instances, one per thread formatting at once. A syntax error yields
//     "format: " and the plugin's message; a trap or a file over its time budget is an error too.
//   - Python: npm `@wasm-fmt/ruff_fmt` and PHP: npm `@wasm-fmt/mago_fmt`, WebAssembly modules
//     (embedded; dprint.h, bindgen.h), pooled and budgeted as the TypeScript plugin. A Python file
//     that does not parse yields "format: " and the formatter's message; a PHP file the formatter
//     rejects, or any failure of its module, comes back unchanged with no error.
//   - Java: no Java plugin is embedded (none is published), so `formatJava` runs the C#
//     formatter's clang-format program with a Java style and the file's ".java" name, between
//     the Java text passes (`javaBeforePlugin`, `javaAfterPlugin`): a running program per
//     formatting thread takes file after file (`clangfmtServer`, csharp.h); a file it does not
//     format cleanly goes through a fresh program, and a failed run keeps the content.
//     `formatJavaWith` is the same passes around a dprint plugin instance.
//   - C#: clang-format's command-line program (npm `@wasm-fmt/clang-format`, an Emscripten
//     build; csharp.cpp), one fresh instance per file, so C# files format in parallel. A run
//     that fails is logged as the warning "clangfmt formatting failed" and the content is kept.
//   - Ruby: the project's own layout formatter, in process (ruby.cpp): indentation, blank
//     lines, trailing blanks and the final line feed, the text of literals kept byte for byte.
//     A file it cannot follow is kept with the warning "rubyfmt formatting failed".
//   A module that traps, exceeds its memory bound or runs past the per-file budget (60 s) is a
//   formatter failure, as above; its instance is dropped, never reused.
//
// Java, Ruby and C# formatting is off unless `SetFormattingEnabled` switched it on for the
// key "java", "ruby", "csharp" or "unity".
//
// Thread-safety: `Format` may be called from any number of threads at once. The Go and HCL
// formatters share no state; a plugin instance serves one caller at a time; the switch table
// is read under a reader lock and written under the writer lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/hcl/hcl.h"

namespace generator::format {

// The bytes that keep a generated file from being formatted, when they begin it.
inline constexpr std::string_view kNoFormatMarker = "__VANTOREL_NO_FORMAT__";

// Formats `content` for the target named `target`; `path` is the file's path as the caller
// writes it. Errors come only from the Go formatter and the TypeScript and Python formatters.
support::Result<std::string> Format(const support::Context& ctx, std::string_view target, std::string_view path,
                                    std::string_view content);

// What `Format` has done in this process: the files that went to a formatter, and the time
// spent formatting them, summed over the threads that called it.
struct FormatStats {
  std::uint64_t files = 0;
  std::uint64_t nanoseconds = 0;
};
FormatStats GetFormatStats();

// Switches formatting for `key` (a target name) on or off, for the rest of the process.
void SetFormattingEnabled(std::string_view key, bool enabled);
// True only when the key was switched on.
bool isFormattingEnabled(std::string_view key);

// Which formatter a file gets.
enum class Formatter { None, Go, HCL, TypeScript, Python, PHP, Java, Ruby, CSharp };
// The dispatch by target name and path ending, with the switches consulted.
Formatter formatterFor(std::string_view target, std::string_view path);

// The Go toolchain's canonical layout of a Go source file, as `gofmt` prints its standard input.
support::Result<std::string> formatGo(const support::Context& ctx, std::string_view content);

// One dprint formatter instance (a plugin for one language).
class dprintFormatter {
 public:
  virtual ~dprintFormatter() = default;
  virtual support::Result<std::string> Format(const support::Context& ctx, std::string_view path,
                                              std::string_view content) = 0;
  // Ends the instance; nothing may be called on it afterwards.
  virtual support::Error Close(const support::Context& /*ctx*/) { return {}; }
};

// Prepares the plugins once per process (each module compiled, a first instance made), on
// first use; a call made while the preparation runs waits for it. The error of a failed preparation is returned to every call.
support::Error ensureDPrint();

support::Result<std::string> formatTypeScript(std::string_view path, std::string_view content);
support::Result<std::string> formatPython(std::string_view path, std::string_view content);
support::Result<std::string> formatJava(std::string_view path, std::string_view content);
support::Result<std::string> formatPHP(std::string_view path, std::string_view content);
support::Result<std::string> formatCSharp(const support::Context& ctx, std::string_view path, std::string_view content);
// Prepares the C# formatter once per process (its module inflated and compiled); the error of a
// failed preparation is returned to every call, and `formatCSharp` gives "clangfmt init: %w".
support::Error ensureClangfmt();
// How many C# formatter instances this process has started ("clangfmt-%d" names the n-th).
std::uint64_t clangfmtInstancesStarted();
support::Result<std::string> formatRuby(const support::Context& ctx, std::string_view path, std::string_view content);

// The Java passes around the plugin: trailing empty `//` comments dropped, line comments after
// annotations made block comments, the plugin run, comma lines after line comments dropped.
// A plugin error returns the content passed in, with no error.
// `ctx` bounds the plugin's run (the per-file budget).
support::Result<std::string> formatJavaWith(dprintFormatter& plugin, std::string_view path, std::string_view content,
                                            const support::Context& ctx = support::Context());
// Each line's trailing `//` with nothing after it removed; the number of lines is kept.
std::string stripTrailingEmptyComments(std::string_view text);
// The two text passes before the plugin (steps one and two of `formatJavaWith`).
std::string javaBeforePlugin(std::string_view text);
// The pass after the plugin.
std::string javaAfterPlugin(std::string_view text);

// The PHP plugin run, with its failure rule (content back, no error) and the line feed rule.
support::Result<std::string> formatPHPWith(dprintFormatter& plugin, std::string_view path, std::string_view content,
                                           const support::Context& ctx = support::Context());
// Input that had no final line feed gets none back.
std::string phpKeepMissingLineFeed(std::string_view input, std::string formatted);

// The HCL formatter for Terraform configuration files. It has no fields.
struct tfFormat {
  // The file in the canonical layout with older syntax brought up to date; content that does
  // not parse comes back untouched.
  std::string formatSourceCode(std::string_view content, std::string_view fileName) const;
  void formatBody(support::hcl::Body& body, const std::vector<std::string>& blockTypes) const;
  // A string that holds nothing but one interpolation becomes the bare expression.
  support::hcl::Tokens formatValueExpr(const support::hcl::Tokens& tokens) const;
  // Older type spellings ("string", bare list) in their current form.
  support::hcl::Tokens formatTypeExpr(const support::hcl::Tokens& tokens) const;
};

}  // namespace generator::format
