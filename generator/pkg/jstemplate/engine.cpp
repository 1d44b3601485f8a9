#include "generator/pkg/jstemplate/engine.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/format/format.h"
#include "generator/internal/instrument/instrument.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/filetracking/safe_path.h"
#include "generator/internal/types/target.h"
#include "generator/pkg/jstemplate/output_queue.h"
#include "generator/pkg/jstemplate/regions.h"
#include "generator/pkg/jstemplate/script_catalogue.h"
#include "generator/pkg/jstemplate/tmpl_funcs.h"
#include "generator/pkg/jstemplate/tree_fs.h"
#include "generator/pkg/templates/filesystem.h"
#include "generator/pkg/logging/logging.h"
#include "support/embed.h"
#include "support/fs/fs.h"
#include "templating/internal/vm/vm.h"
#include "templating/jsdebug/server.h"

extern "C" const char vantorel_templates_transpiled[];
extern "C" const char vantorel_templates_transpiled_end[];

namespace generator::jstemplate {

std::span<const support::EmbeddedFile> FakerFiles();

namespace {

namespace fs = support::fs;

std::mutex& EmbeddedMu() {
  static std::mutex mu;
  return mu;
}
// The built-in tree until another is installed.
std::shared_ptr<fs::FS>& Embedded() {
  static std::shared_ptr<fs::FS> tree = NewTemplateTreeFS(templates::TemplateFileSystem());
  return tree;
}

// The built-in tree's scripts and inline blocks, transpiled by the build (cmake/transpile.cmake).
void RegisterBuiltinScripts() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string_view table(vantorel_templates_transpiled,
                           static_cast<std::size_t>(vantorel_templates_transpiled_end - vantorel_templates_transpiled));
    // A damaged table only costs speed: the scripts then go to the transpiler service.
    if (auto err = templating::vm::RegisterTranspiledScripts(table))
      logging::From(support::Background())->Warn("built-in transpiled scripts unusable", {logging::Err(err)});
  });
}

std::shared_ptr<fs::FS> EmbeddedFS() {
  std::lock_guard lock(EmbeddedMu());
  return Embedded();
}

// A folder of the disk as a read-only file system rooted there.
class ConfinedDirFS final : public fs::FS {
 public:
  explicit ConfinedDirFS(std::string root) : root_(fs::Clean(root)) {
    char buf[PATH_MAX];
    if (::realpath(root_.c_str(), buf) != nullptr) real_ = buf;
  }

  support::Result<std::unique_ptr<fs::File>> Open(std::string_view path) override {
    auto p = Resolve("open", path);
    if (!p) return std::unexpected(p.error());
    return fs::OS().Open(*p);
  }
  support::Result<fs::FileInfo> Stat(std::string_view path) override {
    auto p = Resolve("stat", path);
    if (!p) return std::unexpected(p.error());
    return fs::OS().Stat(*p);
  }
  support::Result<fs::FileInfo> Lstat(std::string_view path) override {
    auto p = Resolve("lstat", path);
    if (!p) return std::unexpected(p.error());
    return fs::OS().Lstat(*p);
  }
  support::Result<std::vector<fs::FileInfo>> ReadDir(std::string_view path) override {
    auto p = Resolve("open", path);
    if (!p) return std::unexpected(p.error());
    return fs::OS().ReadDir(*p);
  }
  support::Result<std::string> Readlink(std::string_view path) override { return std::unexpected(ReadOnly("readlink", path)); }
  support::Error WriteFile(std::string_view path, std::string_view, std::uint32_t) override { return ReadOnly("open", path); }
  support::Error WriteFileAtomic(std::string_view path, std::string_view, std::uint32_t) override {
    return ReadOnly("open", path);
  }
  support::Error Mkdir(std::string_view path, std::uint32_t) override { return ReadOnly("mkdir", path); }
  support::Error Remove(std::string_view path) override { return ReadOnly("remove", path); }
  support::Error RemoveAll(std::string_view path) override { return ReadOnly("unlinkat", path); }
  support::Error Rename(std::string_view from, std::string_view) override { return ReadOnly("rename", from); }
  support::Error Symlink(std::string_view, std::string_view link) override { return ReadOnly("symlink", link); }
  std::string TempDir() override { return "/tmp"; }

 private:
  static support::Error ReadOnly(std::string op, std::string_view path) {
    return fs::MakePathError(std::move(op), std::string(path), EROFS);
  }

  // The disk path of `path`, when it is relative, does not climb out and (once it exists)
  // does not lead out of the root through a link.
  support::Result<std::string> Resolve(std::string op, std::string_view path) const {
    const std::string clean = fs::Clean(path);
    if (clean.starts_with("/") || clean == ".." || clean.starts_with("../") || clean.find('\0') != std::string::npos) {
      return std::unexpected(fs::MakePathError(std::move(op), std::string(path), fs::ErrPermission));
    }
    std::string disk = clean == "." ? root_ : fs::Join(root_, clean);
    char buf[PATH_MAX];
    if (::realpath(disk.c_str(), buf) != nullptr) {
      std::string_view real(buf);
      if (real_.empty() || (real != real_ && !(real.starts_with(real_) && real[real_.size()] == '/'))) {
        return std::unexpected(fs::MakePathError(std::move(op), std::string(path), fs::ErrPermission));
      }
      return std::string(real);
    }
    // Missing: the operation reports it.
    return disk;
  }

  std::string root_;
  std::string real_;
};

}  // namespace

void SetEmbeddedTemplateFS(std::shared_ptr<fs::FS> tree) {
  std::lock_guard lock(EmbeddedMu());
  Embedded() = std::move(tree);
}

std::string_view FakerScript() {
  auto files = FakerFiles();
  return files.empty() ? std::string_view() : files[0].Data;
}

std::shared_ptr<fs::FS> NewConfinedDirFS(std::string root) { return std::make_shared<ConfinedDirFS>(std::move(root)); }

std::vector<std::string> SearchLocations(const Config& cfg) {
  std::vector<std::string> locations;
  locations.push_back(cfg.TemplateDir);
  for (const auto& l : cfg.AdditionalSearchLocations) locations.push_back(l);
  auto has = [&](std::string_view l) {
    for (const auto& x : locations) if (x == l) return true;
    return false;
  };
  if (!has("templates/common")) locations.emplace_back("templates/common");
  if (!has("")) locations.emplace_back("");
  return locations;
}

namespace {

// One output file: the custom code regions of the file already there carried over, formatted
// for the target, then written; when merging or formatting fails, the content as it came.
support::Error writeOutput(const support::Context& ctx, const Config& cfg, const std::string& target,
                           const std::string& path, std::string_view content) {
  auto write = [&](std::string_view bytes) -> support::Error {
    if (!cfg.WriteFileFunc) return support::New("no write function configured");
    return cfg.WriteFileFunc(ctx, path, bytes, 0644, true);
  };
  auto merged = copyCustomContent(ctx, path, content, cfg);
  if (!merged) {
    logging::From(ctx)->Warn("failed to copy custom content, writing unformatted content",
                             {logging::String("file", path), logging::Err(merged.error())});
    (void)write(content);
    return support::Errorf("failed to copy custom content: %w", merged.error());
  }
  auto formatted = format::Format(ctx, target, path, *merged);
  if (!formatted) {
    logging::From(ctx)->Warn("failed to format file, writing unformatted content",
                             {logging::String("file", path), logging::Err(formatted.error())});
    (void)write(*merged);
    return support::Errorf("failed to format file: %w", formatted.error());
  }
  return write(*formatted);
}

}  // namespace

templating::templator::WriteFunc getWriteFileFunc(const support::Context& ctx, std::shared_ptr<const Config> cfg,
                                                  std::string target) {
  return [ctx, cfg, target](const std::string& given, std::string_view content) -> support::Error {
    // Templates name output files relative to the output folder; nothing may be written
    // outside it.
    auto clean = filetracking::CleanOutputRelative(given);
    if (!clean) return clean.error();
    if (cfg->Outputs) {
      return cfg->Outputs->Submit(ctx, *clean, [cfg, target, path = *clean, text = std::string(content)](const support::Context& c) {
        return writeOutput(c, *cfg, target, path, text);
      });
    }
    return writeOutput(ctx, *cfg, target, *clean, content);
  };
}

support::Result<std::unique_ptr<Engine>> New(const support::Context& ctx, std::string_view targetName,
                                             std::string_view templateName, std::string_view maturity,
                                             const Config& cfg, std::map<std::string, templating::JSFunc> scriptFuncs) {
  RegisterBuiltinScripts();
  auto conf = std::make_shared<const Config>(cfg);

  // The catalogue for this target; the caller's functions join it and win on a shared name.
  auto catalogue = getJSFuncs(
      ctx, types::Target{std::string(targetName), std::string(templateName), std::string(maturity)}, *conf);
  for (auto& [name, fn] : scriptFuncs) catalogue[name] = std::move(fn);

  std::shared_ptr<fs::FS> readFS =
      conf->WatchTemplatesLocation.empty() ? EmbeddedFS() : NewConfinedDirFS(conf->WatchTemplatesLocation);

  auto funcs = getTmplFuncsMap(ctx, *conf);
  if (!funcs) return std::unexpected(funcs.error());

  // Every engine starts the same sequence.
  auto rng = std::make_shared<std::mt19937_64>(0);
  templating::vm::RandSource rand = [rng] {
    return std::uniform_real_distribution<double>(0.0, 1.0)(*rng);
  };

  // Spans of the core's operations go to the process's tracer provider.
  auto tracer = instrument::NewTracer("templating");
  templating::Tracer trace = [tracer](const support::Context&, const std::string& name,
                                      const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::shared_ptr<instrument::Span> span = tracer->Start(name);
    for (const auto& [k, v] : attributes) span->SetAttribute(k, v);
    return templating::Span{[span](const support::Error& err) { span->SetStatusError(err.Message()); },
                            [span] { span->End(); }};
  };

  std::vector<templating::Opt> options{
      templating::WithTracer(std::move(trace)),
      templating::WithReadFileSystem(readFS),
      templating::WithTemplateFuncs(std::move(*funcs)),
      templating::WithWriteFunc(getWriteFileFunc(ctx, conf, std::string(targetName))),
      templating::WithSearchLocations(SearchLocations(*conf)),
      templating::WithJSFuncs(std::move(catalogue)),
      templating::WithJSFiles({{"faker", std::string(FakerScript())}, {"jsonpointer", std::string(JSONPointerScript())}}),
      templating::WithRandSource(std::move(rand)),
  };
  if (conf->Debug) options.push_back(templating::WithDebug());
  if (conf->DebugGojaPort > 0) {
    static std::once_flag installed;
    std::call_once(installed, templating::jsdebug::InstallDebugger);
    options.push_back(templating::WithDebugger(conf->DebugGojaPort));
  }
  return Engine::New(std::span<const templating::Opt>(options));
}

}  // namespace generator::jstemplate
