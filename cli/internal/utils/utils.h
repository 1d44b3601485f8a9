// Small CLI utilities shared by commands: the interactive test, the command line rebuilt from
// a parsed command, text and path helpers, file helpers, the browser opener and the terminal
// Markdown renderer of the help texts.
//
// `IsInteractive` decides whether prompts, menus and styled progress may be shown: it is true
// only when standard output is a terminal, so output sent to a file or a pipe makes the CLI
// non-interactive while input from a pipe does not.
//
//   utils::GetFullCommandString(cmd);   // "vantorel run --target=sdk --skip=a,b"
//   if (support::Error err = utils::WriteStringToFile("out/report.md", text)) ...
//   support::Result<std::string> help = utils::RenderMarkdown("# Run\n\nRuns the workflow.");
//
// Errors are returned unwrapped, as the operating system reported them ("open x.yaml: no such
// file or directory", matching support::fs::ErrNotExist). Nothing here logs.
//
// Thread-safety: every function may be called from any thread; `RenderMarkdown` shares one
// renderer, made on first use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::utils {

bool IsInteractive();

// The command's path split at its spaces, then "--NAME=VALUE" for every flag set on the
// command line, in the flag set's order; a list flag's value is its items joined by commas.
std::vector<std::string> GetCommandParts(support::cli::Command& cmd);
// The parts joined by single spaces.
std::string GetFullCommandString(support::cli::Command& cmd);

// The first code point upper-cased, the rest unchanged.
std::string CapitalizeFirst(std::string_view text);

// True only for an existing path that is not a directory.
bool FileExists(const std::string& path);
// "~/" expanded to the home directory, then made absolute (each step skipped when it fails).
std::string SanitizeFilePath(const std::string& path);
// True when the last path element ends in ".yaml" or ".yml" (exactly, case-sensitive).
bool HasYAMLExt(std::string_view path);

// Creates the parent directory of `filePath` with its missing parents (mode 0755) when it
// does not exist.
support::Error CreateDirectory(const std::string& filePath);
// Writes the text (mode 0644), creating the parent directory first.
support::Error WriteStringToFile(const std::string& path, std::string_view text);
support::Result<std::string> ReadFileToString(const std::string& path);
// Copies the bytes of `src` into `dst` (created or truncated, mode 0666 before the umask).
support::Error CopyFile(const std::string& src, const std::string& dst);
// Copies, then removes the source; a failed copy leaves the source in place.
support::Error MoveFile(const std::string& src, const std::string& dst);

// Opens an http or https URL in the user's browser, without waiting for it.
support::Error OpenInBrowser(std::string_view url);

// The Markdown text rendered for the terminal (wrapped at 120 columns, dark or light styles
// after the terminal's background, colours only when standard output is a terminal), or the
// text unchanged when CLI_RUNTIME is "docs". Fails when the renderer cannot be made or the
// text cannot be rendered.
support::Result<std::string> RenderMarkdown(std::string_view text);

}  // namespace cli::utils
