// The `openapi` command group: `lint` (the `lint openapi` command, cli/cmd/lint), `diff` (the
// raw changes between two documents: a summary, an HTML report or the change explorer of
// cli/internal/changes), `transform`
// (remove-unused, filter-operations, cleanup, format, convert-swagger, normalize) and `snip`,
// over cli/pkg/transform.
//
// Output: the document goes to standard output (JSON), or with `--out` to that file (YAML
// when its name ends in ".yaml" or ".yml", JSON otherwise). The file is replaced atomically
// once the whole result is ready: a failed run leaves an existing file as it was, and `--out`
// may name the input. `snip` writes in the input's format and `convert-swagger` YAML, whatever
// `--out` is named. Messages go to standard error.
//
//   vantorel openapi transform remove-unused -s openapi.yaml -o openapi.yaml
//   vantorel openapi snip -s openapi.yaml --operation /users/{id}:DELETE
//
// Thread-safety: the handlers run on the command's thread.
#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {
struct RegistrationContext;
}
namespace cli::changes {
class Changes;
}

namespace cli::cmd::openapi {

struct OpenAPIDiffFlags {
  std::string OldSchema;
  std::string NewSchema;
  std::string Format;
  std::string Output;
};
VANTOREL_DECLARE(OpenAPIDiffFlags);

struct snipFlags {
  std::string Schema;
  std::string Out;
  std::vector<std::string> OperationIDs;
  std::vector<std::string> Operations;
  bool Keep = false;
};
VANTOREL_DECLARE(snipFlags);

struct basicFlagsI {
  std::string Schema;
  std::string Out;
};
VANTOREL_DECLARE(basicFlagsI);

struct convertSwaggerFlags {
  std::string Schema;
  std::string Out;
};
VANTOREL_DECLARE(convertSwaggerFlags);

struct filterOperationsFlags {
  std::string Schema;
  std::string Out;
  std::vector<std::string> OperationIDs;
  bool Exclude = false;
};
VANTOREL_DECLARE(filterOperationsFlags);

struct normalizeFlags {
  std::string Schema;
  std::string Out;
  bool PrefixItems = false;
};
VANTOREL_DECLARE(normalizeFlags);

// Registers the `openapi` group on the root.
support::Error openapiInit(support::cli::Command& root, const RegistrationContext& rc);

// `openapi diff`. The plain handler refuses "console" (it needs a terminal) before reading
// anything. Locations are local paths, http(s) URLs or registry references
// ("registry.vantorel.dev/org/workspace/namespace@digest" or ":tag"), which are downloaded into
// a folder of the workflow's temporary directory that is removed when the command ends.
support::Error diffOpenapi(const support::Context& ctx, const OpenAPIDiffFlags& flags);
support::Error diffOpenapiInteractive(const support::Context& ctx, const OpenAPIDiffFlags& flags);

// The downloaded copies of registry references, removed (with the workflow's temporary
// directory when nothing else is left in it) by `Cleanup`.
struct RegistryBundles {
  bool Used = false;
  std::string OldPath;
  std::string NewPath;
  std::string Folder;  // the private folder the bundles were downloaded into
  void Cleanup() const;
};
support::Result<RegistryBundles> processRegistryBundles(const support::Context& ctx, const OpenAPIDiffFlags& flags);

// The report on standard output (output "-"), or written atomically to the output path
// ("report.html" when empty), "Report saved to <path>" printed and, with `openInBrowser`,
// the file opened in the browser.
support::Error runHTML(const ::cli::changes::Changes& changes, bool openInBrowser, const std::string& output);
// The summary's Markdown on standard output.
support::Error runSummary(const ::cli::changes::Changes& changes);
// The change explorer, full screen.
support::Error runConsole(const support::Context& ctx, const ::cli::changes::Changes& changes);

support::Error runSnip(const support::Context& ctx, const snipFlags& flags);
support::Error runRemoveUnused(const support::Context& ctx, const basicFlagsI& flags);
support::Error runCleanup(const support::Context& ctx, const basicFlagsI& flags);
support::Error runFormat(const support::Context& ctx, const basicFlagsI& flags);
support::Error runConvertSwagger(const support::Context& ctx, const convertSwaggerFlags& flags);
support::Error runFilterOperations(const support::Context& ctx, const filterOperationsFlags& flags);
support::Error runNormalize(const support::Context& ctx, const normalizeFlags& flags);

// Where a command's product goes: standard output, or a buffer that replaces the file at
// `Commit` (mode 0666 before the file-creation mask for a new file).
class Output {
 public:
  explicit Output(std::string path);
  std::ostream& Stream();
  // Whether the file's name asks for YAML.
  bool YAML() const { return yaml_; }
  support::Error Commit();

 private:
  std::string path_;
  bool yaml_ = false;
  std::ostringstream buffer_;
};

// The output for `--out` (empty: standard output) with its YAML switch.
support::Result<std::unique_ptr<Output>> setupOutput(const support::Context& ctx, const std::string& path);

}  // namespace cli::cmd::openapi
