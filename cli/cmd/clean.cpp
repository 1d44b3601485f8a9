/*
 * Settles on one folder, the project's or the one in the home folder, empties the disposable parts
 * of it and reports which folder it was. cleanInit attaches cleanExec to a copy of the declaration
 * and adds that to the root command. The success box is printed after the last removal, so a run
 * that returns an error never shows it.
 */
#include "cli/cmd/clean.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "cli/cmd/registration.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/utils/workflow.h"
#include "support/fs/fs.h"

namespace cli::cmd {

namespace fs = support::fs;

namespace {

constexpr std::string_view kWorkflowSuffix = "/workflow.yaml";

// Removes `path` with its contents when its status can be read.
support::Error RemoveIfPresent(const std::string& path) {
  if (!fs::OS().Lstat(path)) return {};
  return fs::OS().RemoveAll(path);
}

support::Result<std::string> Home() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::unexpected(support::New("$HOME is not defined"));
  return std::string(home);
}

}  // namespace

support::Error cleanExec(const support::Context&, const model::commands::CleanFlags& flags) {
  char wd[PATH_MAX];
  if (::getcwd(wd, sizeof wd) == nullptr) return fs::MakePathError("getwd", ".", errno);
  auto loaded = ::config::workflow::Load(wd);

  std::string dir;
  if (!flags.Global && loaded && !loaded->Path.empty()) {
    dir = loaded->Path;
    // "/p/.vantorel/workflow.yaml" becomes "/p/.vantorel", the folder that holds temp.
    if (dir.ends_with(kWorkflowSuffix)) dir.resize(dir.size() - kWorkflowSuffix.size());
    if (support::Error err = RemoveIfPresent(fs::Join(dir, "temp"))) return err;
  } else {
    auto home = Home();
    if (!home) return home.error();
    dir = fs::Join(*home, ".vantorel");
    for (const char* entry : {"temp", "cache", ".log.events.json"}) {
      if (support::Error err = RemoveIfPresent(fs::Join(dir, entry))) return err;
    }
    // Missing entries were passed over above, but a missing folder is not: listing it fails, and
    // that becomes the command's error.
    auto entries = fs::OS().ReadDir(dir);
    if (!entries) return entries.error();
    for (const fs::FileInfo& e : *entries) {
      // Both conditions count: the folder "1.793.1" goes, while a file "1.txt" and a folder
      // "2.0.0" stay.
      if (!e.IsDir() || !e.Name.starts_with("1.")) continue;
      if (support::Error err = fs::OS().RemoveAll(fs::Join(dir, e.Name))) return err;
    }
  }
  const std::string box = charm::styles::RenderSuccessMessage(
      support::Sprintf("Vantorel directory at path %s successfully cleaned!", charm::styles::EscapeMarkdown(dir)));
  std::fwrite(box.data(), 1, box.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return {};
}

support::Error cleanInit(support::cli::Command& root, const RegistrationContext& rc) {
  auto clean = rc.Declarations.Clean;
  // Only the copy `clean` gets the handler; the shared declarations stay as they were.
  clean.Run = [](const model::Context& ctx, const model::commands::CleanFlags& flags) { return cleanExec(ctx, flags); };
  return AddCommand(root, clean);
}

}  // namespace cli::cmd
