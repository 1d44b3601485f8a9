/*
 * Connects a step to its surroundings: settings come in through StepEnv, and results go out to the
 * file named by GITHUB_OUTPUT. setOutputs opens that file, has outputChunk format each pair, and
 * passes the text to printAndWriteString, which echoes it to standard output as well. The
 * remaining functions prepare the git client and turn step inputs into lists, paths and revisions.
 * Failures are returned as error values, and an empty support::Error means success.
 */
#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/internal/ci/actions/actions.h"
#include "cli/internal/ci/logging/logging.h"
#include "support/fs/fs.h"
#include "support/text/base64.h"
#include "support/text/strings.h"

namespace cli::ci::actions {

namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// overwrite it.
support::Error ErrnoError(const char* what, const std::string& name) {
  return support::Errorf("%s %s: %s", what, name, std::string(std::strerror(errno)));
}

bool HoldsLineBreak(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

support::Error SetProcessEnv(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return ErrnoError("setenv", name);
  return {};
}

// Without a setter of its own the step changes the environment of the process. The callback
// captures the setter by copy, so it does not depend on this StepEnv staying alive, and it returns
// nothing, so a failure to set a variable is dropped here.
git::Options StepEnv::GitOptions() const {
  git::Options o;
  o.Env = Get;
  EnvSetter set = Set ? Set : EnvSetter(SetProcessEnv);
  o.SetEnv = [set](const std::string& name, const std::string& value) { (void)set(name, value); };
  o.StartDir = StartDir;
  o.Exec = Exec;
  o.APIBaseURL = GitHubAPIBaseURL;
  o.CABundlePEM = CABundlePEM;
  return o;
}

// Hands out a client only once its repository is open, so callers need no further check.
support::Result<git::Git> initAction(const StepEnv& env) {
  std::string token = env("INPUT_GITHUB_ACCESS_TOKEN");
  if (token.empty()) return std::unexpected(support::New("github access token is required"));
  git::Git g = git::Git::New(std::move(token), env.GitOptions());
  if (support::Error err = g.OpenRepo()) return std::unexpected(err);
  return g;
}

// 15 bytes is a multiple of 3, so base64 gives exactly 20 characters without "=" padding.
// RAND_bytes reports success only with 1.
support::Result<std::string> randomDelimiter() {
  std::array<unsigned char, 15> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return std::unexpected(
        support::Errorf("error generating random delimiter: %w", support::New("the random source failed")));
  }
  return support::text::EncodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

support::Result<std::string> outputChunk(const std::string& key, const std::string& value,
                                         const std::function<support::Result<std::string>()>& delimiter) {
  // A one-line value fits "key=value"; a line break would end it early, so such values get a
  // frame, and "cli_output" gets one whatever it holds. With delimiter D, key "k" and value "a\nb"
  // become the lines "k<<D", "a", "b", "D".
  if (key != "cli_output" && !HoldsLineBreak(value)) return key + "=" + value + "\n";
  // A delimiter that occurs in the value could close the frame early; draw until it does not.
  // Twenty random characters practically never occur, so this loop ends on its first turn.
  for (;;) {
    auto d = delimiter();
    if (!d) return std::unexpected(d.error());
    // The callback must give a different string on later calls, since one that keeps returning the
    // same clashing text would keep the loop going.
    if (d->empty() || value.find(*d) != std::string::npos) continue;
    return key + "<<" + *d + "\n" + value + "\n" + *d + "\n";
  }
}

support::Error printAndWriteString(int fd, std::string_view text, const StepEnv& env) {
  std::cout << text << std::flush;
  // In test mode the text is only echoed, and the descriptor is left untouched.
  if (environment::GetMode(env.Get) == environment::ModeTest) return {};
  while (!text.empty()) {
    // write may take only part of the text, so the loop drops what was written and goes on with
    // the rest. An interrupted call is simply repeated.
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return support::Errorf("error writing output: %w", support::New(std::strerror(errno)));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

support::Error setOutputs(const Outputs& outputs, const StepEnv& env) {
  logging::Info("Setting outputs:");
  const std::string path = env("GITHUB_OUTPUT");
  if (path.empty()) return support::Errorf("error opening output file: %w", support::New("GITHUB_OUTPUT is not set"));
  // O_APPEND keeps the outputs already in the file; the mode matters only when the file is created
  // here.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return support::Errorf("error opening output file: %w", ErrnoError("open", path));
  support::Error result;
  for (const auto& [key, value] : outputs) {
    auto chunk = outputChunk(key, value, randomDelimiter);
    if (!chunk) {
      result = chunk.error();
      // Leaves the loop rather than the function so that the descriptor is still closed. Outputs
      // written before the failure stay in the file.
      break;
    }
    if (support::Error err = printAndWriteString(fd, *chunk, env)) {
      result = err;
      break;
    }
  }
  // A failed close can mean lost data, so it is an error too, but it does not replace an earlier
  // one.
  if (::close(fd) != 0 && !result) result = support::Errorf("error writing output: %w", ErrnoError("close", path));
  return result;
}

std::vector<std::string> parseListInput(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is cut like the others. "a, b\n,c" gives
  // "a", "b" and "c"; the empty piece between the line break and the comma is dropped.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ',' && text[i] != '\n') continue;
    std::string_view piece = support::text::TrimSpace(text.substr(start, i - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = i + 1;
  }
  return out;
}

std::string resolvePathFromWorkingDirectory(std::string_view path, const StepEnv& env) {
  std::string cleaned = support::fs::Clean(path);
  const std::string workingDir = env("INPUT_WORKING_DIRECTORY");
  std::string_view wd = support::text::TrimSpace(workingDir);
  // A blank working directory or "." adds nothing, so the cleaned path is returned without a
  // prefix.
  if (wd.empty() || wd == ".") return cleaned;
  return support::fs::Join(wd, cleaned);
}

support::Result<std::string> gitRevParse(const std::string& directory, const std::string& revision,
                                         const StepEnv& env) {
  // A revision that begins with "-" would be read as an option of git.
  if (revision.starts_with("-")) return std::unexpected(support::Errorf("invalid revision %q", revision));
  auto out = cli::git::RunGitCommandWith(env.Exec, directory, {"rev-parse", revision});
  if (!out) return std::unexpected(out.error());
  // git ends its answer with a line break, which would otherwise become part of the revision.
  return std::string(support::text::TrimSpace(*out));
}

}  // namespace cli::ci::actions
