// Usage snippets: short examples, one per operation, of how to call an API with the generated
// SDK of one language.
//
// `Generate` renders nothing itself: it runs the SDK generator in its usage-snippet mode with a
// file system (`SnippetFileSystem`) that keeps the snippet files in memory and throws every
// other generated file away, then delivers the collected text to the caller's buffer, standard
// output, one file, or a directory of example files (one folder per operation, named after its
// operation id in lower case). `ParseUsageOutput` cuts that text into one `UsageSnippet` per
// snippet, sorted by path, method, operation id, language and snippet.
//
// The text the generator writes is, per operation, a heading line — the language's comment
// prefix, " Usage snippet provided for ", the operation id and "(<method> <path>)" — then the
// snippet and three line ends.
//
//   usagegen::SnippetBuffer buf;
//   if (auto err = usagegen::Generate(ctx, {.Language = "typescript", .SchemaPath = "api.yaml",
//                                          .All = true, .ConfigPath = dir, .OutputBuffer = &buf})) ...
//   auto snippets = usagegen::ParseUsageOutput("typescript", buf.String());
//
// Directory output removes and rewrites `<out>/<operation id in lower case>`: an operation id
// that is not one plain path element (empty, ".", "..", holding "/" or "\") is refused before
// anything is touched.
//
// Thread-safety: a `SnippetBuffer` may be appended to from several tasks at once (each append
// is whole); a `Generate` call belongs to its caller's task.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/fs/fs.h"

namespace cli::usagegen {

struct UsageSnippet {
  std::string Language;
  std::string OperationId;
  std::string Method;
  std::string Path;
  std::string Snippet;
  friend bool operator==(const UsageSnippet&, const UsageSnippet&) = default;
};

// A growable text buffer whose appends never interleave.
class SnippetBuffer {
 public:
  void Append(std::string_view data);
  std::string String() const;

 private:
  mutable std::mutex mu_;
  std::string text_;
};

// The file system handed to the generator: writes whose data holds "Usage snippet provided"
// are appended to the buffer whole, every other write is dropped; making folders does nothing;
// reads, removals and the other operations act on the real file system.
class SnippetFileSystem final : public support::fs::FS {
 public:
  explicit SnippetFileSystem(SnippetBuffer& buf) : buf_(buf) {}

  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) override;
  support::Result<std::string> ReadFile(std::string_view path) override;
  support::Error WriteFile(std::string_view path, std::string_view data, std::uint32_t mode) override;
  support::Error WriteFileAtomic(std::string_view path, std::string_view data, std::uint32_t mode) override;
  support::Result<support::fs::FileInfo> Stat(std::string_view path) override;
  support::Result<support::fs::FileInfo> Lstat(std::string_view path) override;
  support::Result<std::vector<support::fs::FileInfo>> ReadDir(std::string_view path) override;
  support::Error Mkdir(std::string_view path, std::uint32_t mode) override;
  support::Error Remove(std::string_view path) override;
  support::Error RemoveAll(std::string_view path) override;
  support::Error Rename(std::string_view from, std::string_view to) override;
  support::Error Symlink(std::string_view target, std::string_view link) override;
  support::Result<std::string> Readlink(std::string_view path) override;
  std::string TempDir() override;
  // The generator asks for the generated-file ids of the tree: there are none here.
  std::vector<std::string> ScanForGeneratedIDs() const { return {}; }

 private:
  SnippetBuffer& buf_;
};

// The languages that have usage snippets, in order (the workflow's code-sample languages).
std::span<const std::string_view> SupportedLanguages();

struct GenerateOptions {
  std::string CustomerID{};
  std::string Language{};
  std::string SchemaPath{};  // a local path or a URL
  bool All = false;
  std::string Header{};  // header name and value for a URL download
  std::string Token{};
  std::string Out{};           // empty, a file, or an existing directory
  std::string OperationIDs{};  // comma-separated, not trimmed
  std::string Namespace{};
  std::string ConfigPath{};  // where the generator finds gen.yaml
  SnippetBuffer* OutputBuffer = nullptr;
  std::map<std::string, std::string> ExampleParams{};
  std::optional<std::string> ExampleRequestBody{};
};

support::Error Generate(const support::Context& ctx, const GenerateOptions& options);

support::Result<std::vector<UsageSnippet>> ParseUsageOutput(std::string_view language, std::string_view output);

// ---- internals, for tests
support::Result<UsageSnippet> parseOperationInfoAndCodeSample(std::string_view language, std::string_view section);
support::Error writeFormattedDirectory(std::string_view language, const std::string& directory, std::string_view output);
support::Error writeExampleCode(std::string_view language, const std::string& directory, std::string_view code);
bool isDirectory(const std::string& path);

}  // namespace cli::usagegen
