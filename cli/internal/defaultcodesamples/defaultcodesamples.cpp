/*
 * Writes the linked-in script to a temporary file, runs it with node and saves what it prints.
 * DefaultCodeSamples drives the rest: it checks the document path, asks findNodeBinary and Script
 * for what the run needs, and sets up a TempScript only when both succeeded. That object goes
 * through Create, Write and Close in this order, and its path becomes node's first argument. The
 * captured output reaches outputPath only after a successful run.
 */
#include "cli/internal/defaultcodesamples/defaultcodesamples.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/process/process.h"

// The bundle, linked in by cmake/defaultcodesamples.cmake; empty when the build had no npm
// packages to make it from.
extern "C" {
// The script runs from this symbol up to, but not including, the end symbol, so the distance
// between the two is its length.
extern const char vantorel_defaultcodesamples_js[];
extern const char vantorel_defaultcodesamples_js_end[];
}

namespace cli::defaultcodesamples {

namespace {

// A private folder holding the temporary copy of the script, removed with its contents.
class TempScript {
 public:
  // rmdir removes only an empty folder, so the file goes first. An empty name marks something
  // Create did not get to make. The descriptor is not closed here, so Close or CloseQuietly has to
  // run before.
  ~TempScript() {
    if (!file_.empty()) ::unlink(file_.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  support::Error Create() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantorel-defaultcodesamples-XXXXXX").string();
    // mkdtemp replaces the X characters inside tmpl, which holds the real folder name afterwards.
    if (::mkdtemp(tmpl.data()) == nullptr) return support::Errorf("mkdtemp: %s", std::string(std::strerror(errno)));
    // Recorded before the file is made, so the destructor removes the folder even when mkstemps
    // fails.
    dir_ = tmpl;
    std::string name = dir_ + "/vantorel-defaultcodesamples-XXXXXX.js";
    // mkstemps opens with O_CREAT | O_EXCL and mode 0600.
    int fd = ::mkstemps(name.data(), 3);
    if (fd < 0) return support::Errorf("create %s: %s", name, std::string(std::strerror(errno)));
    fd_ = fd;
    file_ = name;
    return {};
  }
  support::Error Write(std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
      // A write may take fewer bytes than asked: if 60 of 100 go out, the next round starts at
      // byte 60 with 40 left. An interrupted call wrote nothing and is repeated.
      ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return support::Errorf("write %s: %s", file_, std::string(std::strerror(errno)));
      done += static_cast<std::size_t>(n);
    }
    return {};
  }
  support::Error Close() {
    int fd = fd_;
    // Cleared before the close, so a later Close or CloseQuietly does not close the same number
    // twice.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return support::Errorf("close %s: %s", file_, std::string(std::strerror(errno)));
    return {};
  }
  void CloseQuietly() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const std::string& Path() const { return file_; }

 private:
  std::string dir_, file_;
  int fd_ = -1;
};

}  // namespace

support::Result<std::string_view> Script() {
  const char* begin = vantorel_defaultcodesamples_js;
  const char* end = vantorel_defaultcodesamples_js_end;
  if (end == begin) {
    return std::unexpected(
        support::New("this executable was built without the default code-samples script (run scripts/install-deps)"));
  }
  // A view into the program's own data: nothing is copied, and it stays valid while the program
  // runs.
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

support::Result<std::string> findNodeBinary() {
  auto out = support::process::Run({.Program = "node", .Args = {"--version"}});
  if (!out) return std::unexpected(support::New("node is required to run this command. Please install node and try again"));
  // The bare name is returned, not a path, so the later run looks it up again.
  return std::string("node");
}

support::Error DefaultCodeSamples(const support::Context& ctx, const std::string& schemaPath,
                                  const std::string& language, const std::string& outputPath) {
  (void)ctx;
  // The script reads a local document whole: a device, a FIFO or a huge file is refused here
  // (a missing one the script reports itself).
  if (!schemaPath.starts_with("http://") && !schemaPath.starts_with("https://")) {
    support::Error err = support::fs::CheckRegularFile(support::fs::OS(), schemaPath);
    if (err && !support::Is(err, support::fs::ErrNotExist)) return err;
  }
  auto node = findNodeBinary();
  if (!node) return node.error();
  auto script = Script();
  if (!script) return support::Errorf("failed to read default code samples file: %w", script.error());
  TempScript temp;
  if (support::Error err = temp.Create()) {
    return support::Errorf("failed to create temp file for default code samples: %w", err);
  }
  if (support::Error err = temp.Write(*script)) {
    temp.CloseQuietly();
    return support::Errorf("failed to write default code samples file: %w", err);
  }
  // Closed before node starts, since an error from close can mean that the script did not reach
  // the file whole.
  if (support::Error err = temp.Close()) return support::Errorf("failed to close default code samples file: %w", err);

  support::process::Command cmd{.Program = *node, .Args = {temp.Path(), "-s", schemaPath, "-l", language}};
  // The script's messages go to our standard error as they come.
  cmd.OnStderr = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  };
  auto run = support::process::Run(cmd);
  if (!run) return support::Errorf("failed to run command: %w", run.error());
  if (support::Error err = support::fs::OS().WriteFile(outputPath, run->Stdout, 0666)) {
    return support::Errorf("failed to open output file: %w", err);
  }
  return {};
}

}  // namespace cli::defaultcodesamples
