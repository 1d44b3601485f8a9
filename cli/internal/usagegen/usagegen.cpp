/*
 * Runs the SDK generator against a file system that diverts snippet files into a buffer, then
 * delivers or parses the collected text. Generate picks which operations to render, waits for the
 * generator to finish, and sends the buffer's text to a directory, a file or standard output. For
 * a directory, the text is cut at its heading lines into one record per snippet, and each record
 * becomes a folder holding one example file. The marker text ties the stages together: it decides
 * which writes are kept, and the heading pattern that cuts the text contains it.
 */
#include "cli/internal/usagegen/usagegen.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <tuple>

#include <re2/re2.h>

#include "cli/internal/log/generator_adapter.h"
#include "cli/internal/log/log.h"
#include "config/workflow/workflow.h"
#include "core/openapi/openapi.h"
#include "generator/changelog/changelog.h"
#include "generator/pkg/generate/generator.h"
#include "support/text/strings.h"

namespace cli::usagegen {

namespace fs = support::fs;
namespace gen = generator::generate;

namespace {

// Has to stay part of the heading pattern in ParseUsageOutput: a write without this text never
// reaches the buffer, and text without the full heading cannot be cut into sections.
constexpr std::string_view kSnippetMarker = "Usage snippet provided";

// The example file of each language with one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kExampleFiles = {{
    {"go", "main.go"},
    {"php", "main.php"},
    {"java", "main.java"},
    {"ruby", "app.rb"},
    {"unity", "Program.cs"},
    {"csharp", "Program.cs"},
    {"python", "main.py"},
    {"typescript", "index.ts"},
}};

bool Supported(std::string_view language) {
  auto langs = SupportedLanguages();
  return std::find(langs.begin(), langs.end(), language) != langs.end();
}

// Strips one leading "/repo/", so "/repo/specs/api.yaml" is logged as "specs/api.yaml"; other
// paths come back unchanged.
std::string WithoutRepoPrefix(std::string_view path) {
  if (path.starts_with("/repo/")) path.remove_prefix(6);
  return std::string(path);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 become where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An operation id names one folder below the output directory.
support::Error PlainElement(std::string_view id) {
  // writeExampleCode deletes the folder it is given, so an empty id or "." would clear the output
  // directory itself and ".." its parent. A NUL byte would end the path early in system calls.
  if (id.empty() || id == "." || id == ".." || id.find('/') != std::string_view::npos ||
      id.find('\\') != std::string_view::npos || id.find('\0') != std::string_view::npos) {
    return support::Errorf("operation id %q cannot name a folder of the output directory", id);
  }
  return {};
}

// Replaces the file's content in place: O_TRUNC empties an existing file on opening, so a failed
// write leaves it short or empty.
support::Error WriteWholeFile(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fs::MakePathError("open", path, errno);
  support::Error err;
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked. With 10 bytes to go and 4 taken, done becomes 4 and
    // the next turn sends the remaining 6.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // A signal arrived before anything was written, so the same range is tried again.
      if (errno == EINTR) continue;
      err = fs::MakePathError("write", path, errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The descriptor is closed on the failure path too. A close error is reported only if no write
  // error came first, so the original cause is kept.
  if (::close(fd) != 0 && !err) err = fs::MakePathError("close", path, errno);
  return err;
}

}  // namespace

// ---- the buffer and the file system

void SnippetBuffer::Append(std::string_view data) {
  std::lock_guard lock(mu_);
  text_.append(data);
}

std::string SnippetBuffer::String() const {
  // The copy is made under the lock, so it holds whole appends only and stays valid while others
  // go on appending.
  std::lock_guard lock(mu_);
  return text_;
}

// Reads come from the disk, so the generator cannot read back what it wrote through WriteFile:
// that text went to the buffer or was dropped.
support::Result<std::unique_ptr<fs::File>> SnippetFileSystem::Open(std::string_view path) { return fs::OS().Open(path); }
support::Result<std::string> SnippetFileSystem::ReadFile(std::string_view path) { return fs::OS().ReadFile(path); }
support::Error SnippetFileSystem::WriteFile(std::string_view, std::string_view data, std::uint32_t) {
  // The path plays no part: data is kept for its content alone. A dropped write still reports
  // success, so the generator carries on as if the file existed.
  if (data.find(kSnippetMarker) != std::string_view::npos) buf_.Append(data);
  return {};
}
support::Error SnippetFileSystem::WriteFileAtomic(std::string_view path, std::string_view data, std::uint32_t mode) {
  // Nothing reaches the disk, so there is no half-written file to guard against and the plain
  // write will do.
  return WriteFile(path, data, mode);
}
support::Result<fs::FileInfo> SnippetFileSystem::Stat(std::string_view path) { return fs::OS().Stat(path); }
support::Result<fs::FileInfo> SnippetFileSystem::Lstat(std::string_view path) { return fs::OS().Lstat(path); }
support::Result<std::vector<fs::FileInfo>> SnippetFileSystem::ReadDir(std::string_view path) {
  return fs::OS().ReadDir(path);
}
support::Error SnippetFileSystem::Mkdir(std::string_view, std::uint32_t) { return {}; }
support::Error SnippetFileSystem::Remove(std::string_view path) { return fs::OS().Remove(path); }
support::Error SnippetFileSystem::RemoveAll(std::string_view path) { return fs::OS().RemoveAll(path); }
support::Error SnippetFileSystem::Rename(std::string_view from, std::string_view to) { return fs::OS().Rename(from, to); }
support::Error SnippetFileSystem::Symlink(std::string_view target, std::string_view link) {
  return fs::OS().Symlink(target, link);
}
support::Result<std::string> SnippetFileSystem::Readlink(std::string_view path) { return fs::OS().Readlink(path); }
std::string SnippetFileSystem::TempDir() { return fs::OS().TempDir(); }

std::span<const std::string_view> SupportedLanguages() { return ::config::workflow::SupportedLanguagesUsageSnippets(); }

// ---- generation

support::Error Generate(const support::Context& ctx, const GenerateOptions& o) {
  // Checked before the schema is fetched, so an unsupported language costs no download.
  if (!Supported(o.Language)) return support::Errorf("language not supported: %s", o.Language);
  auto contents = core::openapi::GetSchemaContents(ctx, o.SchemaPath, o.Header, o.Token);
  if (!contents) return support::Errorf("failed to get schema contents: %w", contents.error());

  const log::Logger logger = log::From(ctx).WithAssociatedFile(WithoutRepoPrefix(o.SchemaPath));
  SnippetBuffer own;
  // With a caller's buffer the snippets are appended to whatever it already holds, and the
  // String() call below returns that earlier text as well.
  SnippetBuffer& buf = o.OutputBuffer ? *o.OutputBuffer : own;
  SnippetFileSystem files(buf);

  std::string genVersion = generator::changelog::GetLatestVersion();
  if (genVersion.starts_with("v")) genVersion.erase(0, 1);
  std::vector<gen::GeneratorOptions> options = {
      gen::WithLogger(log::GeneratorLogger(logger)),
      gen::WithCustomerID(o.CustomerID),
      gen::WithFileSystem(&files),
      gen::WithRunLocation("cli"),
      gen::WithGenVersion(genVersion),
      gen::WithForceGeneration(),
  };
  // Exactly one selection is passed on, the widest request first: All beats OperationIDs, which
  // beats Namespace, and with none of them set the root example is rendered.
  if (o.All) {
    options.push_back(gen::WithUsageSnippetArgsGenerateAll());
  } else if (!o.OperationIDs.empty()) {
    options.push_back(gen::WithUsageSnippetArgsByOperationID(o.OperationIDs));
  } else if (o.Namespace.empty()) {
    options.push_back(gen::WithUsageSnippetArgsByRootExample());
  } else {
    options.push_back(gen::WithUsageSnippetArgsByNamespace(o.Namespace));
  }
  // ExampleParams take effect only together with a request body; without one they are not passed
  // on.
  if (o.ExampleRequestBody) {
    options.push_back(gen::WithUsageSnippetExampleParams(o.ExampleParams));
    options.push_back(gen::WithUsageSnippetExampleRequestBody(*o.ExampleRequestBody));
  }
  auto g = gen::New(std::move(options));
  if (!g) return g.error();

  gen::Errors errs =
      (*g)->Generate(ctx, contents->Contents, o.SchemaPath, contents->Downloaded, o.Language, o.ConfigPath, false);
  // Every error is logged before returning, and one validation error among them is enough to blame
  // the spec. Out is not touched on this path, but a caller's buffer may already hold some
  // snippets.
  if (!errs.empty()) {
    bool invalid = false;
    for (const support::Error& e : errs) {
      logger.Error("", log::Err(e));
      invalid = invalid || e.Message().find("validation error:") != std::string::npos;
    }
    if (invalid) {
      return support::New("failed to generate usage snippets: the provided openapi spec is not valid for sdk generation");
    }
    return support::Errorf("failed to generate usage snippets for %s ✖", o.Language);
  }

  const std::string text = buf.String();
  // The directory test comes first because an existing directory cannot be opened as a file. A
  // path that does not exist yet fails the test and is created as a file below.
  if (!o.Out.empty() && isDirectory(o.Out)) return writeFormattedDirectory(o.Language, o.Out, text);
  if (!o.Out.empty()) {
    if (support::Error err = WriteWholeFile(o.Out, text)) {
      return support::Errorf("cannot write to provided file: %w", err);
    }
    return {};
  }
  // A caller who passed a buffer has the text already, so standard output stays quiet.
  if (!o.OutputBuffer) {
    (void)std::fwrite(text.data(), 1, text.size(), stdout);
    (void)std::fputc('\n', stdout);
    (void)std::fflush(stdout);
  }
  return {};
}

// ---- parsing

support::Result<std::vector<UsageSnippet>> ParseUsageOutput(std::string_view language, std::string_view output) {
  // The leading \s* takes in the blank lines before a heading, so they do not end up in the
  // section before it.
  static const re2::RE2 heading(R"(\s*(?://|#) Usage snippet provided for )");
  std::vector<UsageSnippet> out;
  re2::StringPiece text(output.data(), output.size());
  std::vector<std::string_view> sections;
  std::size_t pos = 0;
  std::optional<std::size_t> sectionStart;
  re2::StringPiece match;
  // Text before the first heading is ignored, and output with no heading at all gives an empty
  // list, not an error.
  while (pos <= output.size() && heading.Match(text, pos, output.size(), re2::RE2::UNANCHORED, &match, 1)) {
    const std::size_t begin = static_cast<std::size_t>(match.data() - output.data());
    const std::size_t end = begin + match.size();
    // A heading closes the section before it. In "# Usage snippet provided for a (GET
    // /x)\nfoo\n\n\n# Usage snippet provided for b ..." the first match ends at 29 and the second
    // begins at 43, so the section is "a (GET /x)\nfoo".
    if (sectionStart) sections.push_back(output.substr(*sectionStart, begin - *sectionStart));
    sectionStart = end;
    // A match is never empty (it holds the fixed text), so the search always moves on.
    pos = end;
  }
  // The last section has no following heading to close it and runs to the end of the text.
  if (sectionStart) sections.push_back(output.substr(*sectionStart));
  for (std::string_view section : sections) {
    auto parsed = parseOperationInfoAndCodeSample(language, section);
    // One section that cannot be parsed fails the whole call; no partial list is returned.
    if (!parsed) return std::unexpected(parsed.error());
    out.push_back(std::move(*parsed));
  }
  // The key covers all the fields of a snippet, so the order in which the generator wrote its
  // files does not show in the result.
  std::stable_sort(out.begin(), out.end(), [](const UsageSnippet& a, const UsageSnippet& b) {
    return std::tie(a.Path, a.Method, a.OperationId, a.Language, a.Snippet) <
           std::tie(b.Path, b.Method, b.OperationId, b.Language, b.Snippet);
  });
  return out;
}

support::Result<UsageSnippet> parseOperationInfoAndCodeSample(std::string_view language, std::string_view section) {
  // "listPets (GET /pets)" gives "listPets", "GET" and "/pets". The last group is greedy up to the
  // final ")", so a path that itself holds parentheses stays whole.
  static const re2::RE2 details(R"(([\w{}_/-]+)\s+\((\w+)\s+(.*)\))");
  const std::size_t nl = section.find('\n');
  if (nl == std::string_view::npos) return std::unexpected(support::Errorf("expected at least two lines: %s", section));
  const std::string_view head = section.substr(0, nl);
  UsageSnippet s;
  if (!re2::RE2::PartialMatch(re2::StringPiece(head.data(), head.size()), details, &s.OperationId, &s.Method, &s.Path)) {
    return std::unexpected(support::Errorf("failed to extract API details from usage output section: %s", head));
  }
  s.Language = std::string(language);
  // Trimming removes the line ends the generator puts after each snippet.
  s.Snippet = std::string(support::text::TrimSpace(section.substr(nl + 1)));
  return s;
}

// ---- directory output

support::Error writeFormattedDirectory(std::string_view language, const std::string& directory, std::string_view output) {
  auto snippets = ParseUsageOutput(language, output);
  if (!snippets) return snippets.error();
  // Every folder name is checked before the first folder is replaced.
  for (const UsageSnippet& s : *snippets) {
    if (support::Error err = PlainElement(s.OperationId)) return err;
  }
  for (const UsageSnippet& s : *snippets) {
    if (support::Error err = writeExampleCode(language, directory + "/" + Lower(s.OperationId), s.Snippet)) return err;
  }
  return {};
}

support::Error writeExampleCode(std::string_view language, const std::string& directory, std::string_view code) {
  // The language is looked up before anything is removed, so an unknown one leaves the folder
  // untouched.
  auto it = std::find_if(kExampleFiles.begin(), kExampleFiles.end(), [&](const auto& e) { return e.first == language; });
  if (it == kExampleFiles.end()) return support::Errorf("language not supported: %s", language);
  // The old folder goes first, so files left from an earlier run do not stay beside the new
  // example.
  if (support::Error err = fs::OS().RemoveAll(directory)) return err;
  if (support::Error err = fs::OS().MkdirAll(directory, 0755)) return err;
  return fs::OS().WriteFile(directory + "/" + std::string(it->second), code, 0644);
}

bool isDirectory(const std::string& path) {
  // A failed Stat, as for a missing path, counts as "not a directory" and is not reported.
  auto info = fs::OS().Stat(path);
  return info && info->IsDir();
}

}  // namespace cli::usagegen
