// The template engine of one target: the core engine (templating/engine.h) built from a
// `Config` with the target's search locations, read file system, template functions, write
// hook, script libraries and random source.
//
//   auto engine = jstemplate::New(ctx, "typescript", "typescriptv2", "", cfg);
//   if (!engine) ...;
//   (*engine)->Init(ctx, globals); (*engine)->RunScript(ctx, "main.ts"); ...
//
// Search locations: `TemplateDir`, the additional ones, then "templates/common" and the empty
// location unless the list holds them already. Templates and scripts are read from the
// embedded template tree (the built-in one unless `SetEmbeddedTemplateFS` installed another),
// whose scripts and inline blocks the build has transpiled (cmake/transpile.cmake), or from the
// local copy at
// `WatchTemplatesLocation`; reads of that folder stay inside it (no absolute paths, no ".."
// that climbs out, no symbolic link that leads out).
//
// Every file a template writes goes through the write hook: custom code regions are carried
// over from the existing output file, the content is formatted for the target, and the result
// goes to `WriteFileFunc` with mode 0644, under its cleaned path (a path that leaves the output
// folder is refused, see filetracking/safe_path.h). When merging or formatting fails, the unprocessed
// content is still written and the error is returned to the template — or, when the
// configuration has an output queue (`Config::Outputs`), the hook only queues the file and the
// error is the queue's.
//
// `Math.random` comes from a generator seeded with 0 in every engine, so each engine starts
// the same sequence. Every engine defines the globals `faker` (fake data from an English data
// bundle of our own, deterministic: scripts/faker.js) and `jsonpointer` (`get` and `set` over
// RFC 6901 pointers); both are compiled once per process.
//
// Thread-safety: an engine is used by one thread at a time; the write hook calls the shared
// writer, formatter and feature service, which accept calls from several threads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "generator/pkg/jstemplate/config.h"
#include "support/context.h"
#include "support/errors.h"
#include "templating/engine.h"

namespace support::fs {
class FS;
}
namespace generator::types {
struct Target;
}

namespace generator::jstemplate {

using Engine = templating::Engine;

// The embedded template tree the engines read when no watch folder is set: the built-in tree
// (tree_fs.h over templates::TemplateFileSystem) until another is installed.
void SetEmbeddedTemplateFS(std::shared_ptr<support::fs::FS> tree);

// The folder `root` of the process's file system as a read-only file system whose paths are
// relative to it and may not leave it.
std::shared_ptr<support::fs::FS> NewConfinedDirFS(std::string root);

// The search locations for a configuration.
std::vector<std::string> SearchLocations(const Config& cfg);

// The write hook of an engine: regions, formatting, then the configuration's writer.
templating::templator::WriteFunc getWriteFileFunc(const support::Context& ctx, std::shared_ptr<const Config> cfg,
                                                  std::string target);

// The JSON Pointer script defining the global `jsonpointer`, and the fake-data script defining
// the global `faker`.
std::string_view JSONPointerScript();
std::string_view FakerScript();

// A new engine for the target. It offers the script function catalogue built for this target
// and configuration (script_catalogue.h); `scriptFuncs` are added to it and replace catalogue
// entries of the same names. A reserved name among them or among the template functions is the
// programming error "NAME is reserved: ...".
support::Result<std::unique_ptr<Engine>> New(const support::Context& ctx, std::string_view targetName,
                                             std::string_view templateName, std::string_view maturity,
                                             const Config& cfg,
                                             std::map<std::string, templating::JSFunc> scriptFuncs = {});

}  // namespace generator::jstemplate
