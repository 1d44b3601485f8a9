#include "cli/internal/run/dependents.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "cli/internal/interactivity/input.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/parallel.h"
#include "cli/internal/run/source.h"
#include "cli/internal/utils/utils.h"
#include "cli/internal/utils/workflow.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/process/process.h"

namespace cli::run {

namespace sfs = support::fs;

namespace {

std::mutex hooksMu;
DependentHooks& hooks() {
  static DependentHooks h;
  return h;
}

bool Ask(const std::string& question, bool defaultYes) {
  const DependentHooks h = GetDependentHooks();
  if (h.Confirm) return h.Confirm(question, defaultYes);
  if (!utils::IsInteractive()) return false;
  return interactivity::SimpleConfirm(question, defaultYes);
}

support::Result<std::string> Executable() {
  const DependentHooks h = GetDependentHooks();
  if (!h.Executable.empty()) return h.Executable;
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::unexpected(support::New("readlink /proc/self/exe failed"));
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// An argument as a POSIX shell would need it written, so that the shown line is exact.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./_-") ==
                           std::string::npos) {
    return word;
  }
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& a : argv) out += (out.empty() ? "" : " ") + ShellWord(a);
  return out;
}

// True when an argument sets the flag `name` ("--name" or "--name=...").
bool HasFlag(const std::vector<std::string>& args, std::string_view name) {
  for (const std::string& a : args) {
    std::string_view v(a);
    if (!v.starts_with("--")) continue;
    v.remove_prefix(2);
    if (v == name || (v.starts_with(name) && v.size() > name.size() && v[name.size()] == '=')) return true;
  }
  return false;
}

constexpr const char* kLocalHeader =
    "# Local Workflow Configuration Override File\n"
    "# \n"
    "# This file allows you to override any field from workflow.yaml for local development.\n"
    "# Uncomment and modify any section below to override the corresponding values.\n"
    "# \n"
    "# Only uncomment the specific fields (and their parent keys) that you want to override - you don't need to \n"
    "# uncomment entire sections if you only want to change one value.\n"
    "#\n"
    "# Example: To override just the vantorelVersion, uncomment only that line:\n"
    "# vantorelVersion: \"1.234.0\"\n"
    "\n";

}  // namespace

DependentHooks GetDependentHooks() {
  std::lock_guard lock(hooksMu);
  return hooks();
}

void SetDependentHooks(DependentHooks h) {
  std::lock_guard lock(hooksMu);
  hooks() = std::move(h);
}

support::Error RunDependent(const support::Context& ctx, const std::string& source, const std::string& dependent,
                            const std::vector<std::string>& flags) {
  if (HasFlag(flags, "dependent")) return support::New("dependent flag must be removed");
  if (HasFlag(flags, "source")) return support::New("source flag must be removed");
  if (source.empty()) return support::New("source must be specified");
  auto project = utils::GetWorkflowAndDir();
  if (!project) return project.error();
  const auto& wf = project->Workflow;
  auto src = wf.Sources.find(source);
  if (src == wf.Sources.end() || !src->second.Output || src->second.Output->empty()) {
    return support::Errorf("source %s must have an output location specified", source);
  }
  const log::Logger logger = log::From(ctx);
  logger.Infof("\n=== Building source %s ===\n", source);
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  if (support::Error err = runVantorelFromLocation(ctx, cwd, "run", {"--source=" + source})) {
    return support::Errorf("failed to build source %s: %w", source, err);
  }
  std::filesystem::path output = std::filesystem::path(project->ProjectDir) / *src->second.Output;
  output = std::filesystem::absolute(output, ec);
  if (ec) return support::Errorf("failed to get absolute path for source output: %w", support::New(ec.message()));
  const std::string sourceOutput = output.lexically_normal().string();

  std::vector<std::string> names;
  if (dependent == "all") {
    for (const auto& [name, d] : wf.Dependents) names.push_back(name);
  } else {
    names.push_back(dependent);
  }
  for (const std::string& name : names) {
    auto d = wf.Dependents.find(name);
    if (d == wf.Dependents.end()) return support::Errorf("dependent %s not found", name);
    logger.Infof("\n\n=== Rebuilding SDK %s ===\n", name);
    if (support::Error err = processDependent(ctx, name, d->second.Location, d->second.CloneCommand, flags, sourceOutput,
                                              project->ProjectDir)) {
      return support::Errorf("failed to process dependent %s: %w", name, err);
    }
  }
  return {};
}

support::Error processDependent(const support::Context& ctx, const std::string& name, const std::string& location,
                                const std::string& cloneCommand, const std::vector<std::string>& flags,
                                const std::string& sourceOutput, const std::string& projectDir) {
  if (location.empty()) return support::Errorf("dependent %s has no location specified", name);
  const log::Logger logger = log::From(ctx);
  const std::string path = sfs::Join(projectDir, location);
  auto st = sfs::OS().Stat(path);
  if (!st && support::Is(st.error(), sfs::ErrNotExist)) {
    if (cloneCommand.empty()) {
      logger.Printf("Location %s does not exist and no clone command specified for dependent %s", path, name);
      return {};
    }
    logger.Printf("Location %s does not exist for dependent %s", path, name);
    std::vector<std::string> argv = SplitWords(cloneCommand);
    argv.push_back(path);
    logger.Printf("The clone command to run: %s", CommandLine(argv));
    if (!Ask(support::Sprintf("Would you like to clone the repository to %s?", path), true)) {
      logger.Printf("%s", "\n🚫 Repository clone declined.");
      logger.Printf("%s", "💡 You can override the dependent location by creating a local workflow configuration file.");
      const std::string local = sfs::Join(sfs::Join(projectDir, ".vantorel"), "workflow.local.yaml");
      if (Ask(support::Sprintf("Would you like to create %s to customize dependent locations?", local), true)) {
        if (support::Error err = CreateWorkflowLocalFile(projectDir)) {
          logger.Printf("❌ Failed to create workflow.local.yaml: %v", err);
        } else {
          logger.Printf("✅ Created %s", local);
          logger.Printf("%s", "📝 You can now uncomment and modify the dependents section to set custom locations.");
        }
      }
      return support::Errorf("location %s does not exist and user declined to clone", path);
    }
    if (support::Error err = cloneRepository(ctx, cloneCommand, path)) {
      return support::Errorf("failed to run %s for %s: %w", cloneCommand, path, err);
    }
    logger.Printf("Successfully ran %s => %s", cloneCommand, path);
  }
  std::vector<std::string> childFlags = {"--source-location=" + sourceOutput};
  childFlags.insert(childFlags.end(), flags.begin(), flags.end());
  logger.Printf("Running vantorel run from %s with flags: %s", path, maskURLSecrets(CommandLine(childFlags)));
  if (support::Error err = runVantorelFromLocation(ctx, path, "run", childFlags)) {
    return support::Errorf("failed to run vantorel from %s: %w", path, err);
  }
  return {};
}

support::Error cloneRepository(const support::Context& ctx, const std::string& cloneCommand, const std::string& dir) {
  const std::string parent = sfs::Dir(dir);
  if (support::Error err = sfs::OS().MkdirAll(parent, 0755)) {
    return support::Errorf("failed to create parent directory %s: %w", parent, err);
  }
  log::From(ctx).Printf("Running `%s %s`", cloneCommand, dir);
  std::vector<std::string> argv = SplitWords(cloneCommand);
  if (argv.empty()) return support::New("empty clone command");
  // An argument vector, never a shell: the command's words reach the program as they are.
  support::process::Command cmd{.Program = argv[0], .Args = {argv.begin() + 1, argv.end()}};
  cmd.Args.push_back(dir);
  cmd.InheritStdio = true;
  if (auto ran = support::process::Run(cmd); !ran) return support::Errorf("clone failed: %w", ran.error());
  return {};
}

support::Error runVantorelFromLocation(const support::Context&, const std::string& dir, const std::string& command,
                                       const std::vector<std::string>& flags) {
  auto exe = Executable();
  if (!exe) return support::Errorf("failed to get executable path: %w", exe.error());
  support::process::Command cmd{.Program = *exe, .Args = {command}, .Dir = dir};
  cmd.Args.insert(cmd.Args.end(), flags.begin(), flags.end());
  cmd.InheritStdio = true;
  auto ran = support::process::Run(cmd);
  if (!ran) return ran.error();
  return {};
}

support::Error CreateWorkflowLocalFile(const std::string& projectDir) {
  const std::string dir = sfs::Join(projectDir, ".vantorel");
  const std::string workflowPath = sfs::Join(dir, "workflow.yaml");
  const std::string localPath = sfs::Join(dir, "workflow.local.yaml");
  if (!sfs::OS().Exists(workflowPath)) return support::Errorf("workflow.yaml file not found at %s", workflowPath);
  if (sfs::OS().Lstat(localPath)) return support::Errorf("workflow.local.yaml already exists at %s", localPath);
  auto text = sfs::OS().ReadFile(workflowPath);
  if (!text) return support::Errorf("failed to read workflow.yaml: %w", text.error());
  if (support::Error err = sfs::OS().WriteFile(localPath, std::string(kLocalHeader) + commentOutYAMLContent(*text), 0644)) {
    return support::Errorf("failed to write workflow.local.yaml: %w", err);
  }
  return {};
}

std::string commentOutYAMLContent(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    const std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    const bool blank = line.find_first_not_of(" \t\r\f\v") == std::string::npos;
    out += blank ? line : "# " + line;
    if (nl == std::string::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

}  // namespace cli::run
