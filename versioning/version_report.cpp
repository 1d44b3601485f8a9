/*
 * Appends version reports to a shared file and folds that file back into one ordered list. Writers
 * and readers both find the path through an environment lookup, take the process mutex, open the
 * file and then lock it, so an append and a merge cannot overlap. A capture brackets a run:
 * BeginCapture settles the path and puts it in the context, the callback and its children append,
 * the merge reads, and EndCapture undoes just what BeginCapture set up. Failures come back as
 * error values, JSON exceptions from encoding and decoding included.
 */
#include "versioning/version_report.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/format.h"

namespace versioning {
namespace {

using nlohmann::json;

// The function-local static is built on first use, so the mutex exists even for a caller that runs
// during static initialisation.
std::mutex& ReportMutex() {
  static std::mutex mu;
  return mu;
}

inline constexpr support::ContextKey<std::string> kLocationKey{"version report location"};

support::Error SysError(const std::string& op, const std::string& path, int err) {
  return support::Errorf("%s %s: %s", op, path, std::string(std::strerror(err)));
}

// An open descriptor holding an advisory lock, closed (and so unlocked) on destruction.
struct LockedFile {
  // A negative value means no descriptor is held, and the destructor then closes nothing.
  int fd = -1;
  ~LockedFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Blocks until the lock is granted. A signal can interrupt the wait with EINTR, which is retried;
// any other errno ends the wait as an error.
support::Error LockFd(int fd, int how, const std::string& path) {
  while (::flock(fd, how) != 0) {
    if (errno != EINTR) return SysError("lock", path, errno);
  }
  return {};
}

// Opens the report file for appending, created with 0644 when missing.
support::Result<int> loadFileForWriting(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of programs started by exec. An inherited copy would share
  // the flock and hold it after this process had closed its own.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(SysError("open", path, errno));
  return fd;
}

}  // namespace

// readIndex is left out because it describes a place in one particular file, not the report.
void to_json(json& j, const VersionReport& r) {
  j = json::object();
  j["key"] = r.Key;
  j["priority"] = r.Priority;
  j["bump_type"] = r.BumpType;
  j["new_version"] = r.NewVersion;
  j["must_generate"] = r.MustGenerate;
  j["pr_report"] = r.PRReport;
  j["commit_report"] = r.CommitReport;
}

void from_json(const json& j, VersionReport& r) {
  if (!j.is_object()) throw json::type_error::create(302, "a version report must be a JSON object", &j);
  // A missing or null key leaves the member at its default, so {"key":"a"} reads as priority 0 and
  // must_generate false. A value of the wrong type throws, which the merge turns into a decode
  // error.
  auto get = [&](const char* key, auto& out) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) it->get_to(out);
  };
  get("key", r.Key);
  get("priority", r.Priority);
  get("bump_type", r.BumpType);
  get("new_version", r.NewVersion);
  get("must_generate", r.MustGenerate);
  get("pr_report", r.PRReport);
  get("commit_report", r.CommitReport);
}

void to_json(json& j, const MergedVersionReport& r) { j = json{{"Reports", r.Reports}}; }

void from_json(const json& j, MergedVersionReport& r) {
  if (auto it = j.find("Reports"); it != j.end() && !it->is_null()) it->get_to(r.Reports);
}

bool MergedVersionReport::MustGenerate() const {
  return std::any_of(Reports.begin(), Reports.end(), [](const VersionReport& r) { return r.MustGenerate; });
}

std::string MergedVersionReport::GetMarkdownSection() const {
  std::string out;
  for (const VersionReport& r : Reports) {
    if (!r.PRReport.empty()) out += r.PRReport + "\n";
  }
  return out;
}

std::string MergedVersionReport::GetCommitMarkdownSection() const {
  std::string out;
  for (const VersionReport& r : Reports) {
    if (!r.CommitReport.empty()) out += r.CommitReport + "\n";
  }
  return out;
}

// Takes the report by value, so filling in the bump type below does not touch the caller's copy.
support::Error AddVersionReport(VersionReport report, const core::utils::EnvLookup& env) {
  const std::string path = env(kReportLocationEnv);
  if (path.empty()) return {};
  // Declared before the LockedFile, so on return the file is closed and unlocked first and the
  // mutex is released last.
  std::lock_guard lock(ReportMutex());
  support::Result<int> fd = loadFileForWriting(path);
  if (!fd) return fd.error();
  LockedFile file{*fd};
  if (support::Error err = LockFd(file.fd, LOCK_EX, path)) return err;
  if (report.BumpType.empty()) report.BumpType = BumpNone;
  std::string line;
  // dump() throws on text that is not valid UTF-8. The line is complete before the first write, so
  // an encoding failure appends nothing.
  try {
    // The keys in their documented order.
    nlohmann::ordered_json o;
    o["key"] = report.Key;
    o["priority"] = report.Priority;
    o["bump_type"] = report.BumpType;
    o["new_version"] = report.NewVersion;
    o["must_generate"] = report.MustGenerate;
    o["pr_report"] = report.PRReport;
    o["commit_report"] = report.CommitReport;
    line = o.dump() + "\n";
  } catch (const json::exception& e) {
    return support::Errorf("encode version report: %s", std::string(e.what()));
  }
  // One write of the whole line: with O_APPEND it lands after every earlier line.
  std::size_t done = 0;
  // write may accept fewer bytes than asked, so the loop goes on from the first unwritten one. The
  // exclusive lock is held throughout, which keeps the line whole even when it takes several
  // writes.
  while (done < line.size()) {
    ssize_t n = ::write(file.fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("write", path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

support::Result<MergedVersionReport> getMergedVersionReport(const core::utils::EnvLookup& env) {
  const std::string path = env(kReportLocationEnv);
  if (path.empty()) return std::unexpected(support::Errorf("%s is not set", std::string(kReportLocationEnv)));
  std::lock_guard lock(ReportMutex());
  int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) return std::unexpected(SysError("open", path, errno));
  LockedFile file{raw};
  // A shared lock lets several processes merge at the same time, while an append has to wait.
  if (support::Error err = LockFd(file.fd, LOCK_SH, path)) return std::unexpected(err);
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(SysError("read", path, errno));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }

  // One JSON value after the other, until the end or a closing bracket.
  std::vector<VersionReport> kept;
  // Maps a key to its slot in kept, so a repeated key replaces the earlier report instead of
  // adding a second one.
  std::map<std::string, std::size_t> byKey;
  std::istringstream in(text);
  int index = 0;
  for (;;) {
    in >> std::ws;
    int next = in.peek();
    // Stopping at a closing bracket is not an error; whatever follows it is ignored.
    if (next == std::char_traits<char>::eof() || next == '}' || next == ']') break;
    VersionReport report;
    try {
      json value;
      in >> value;
      value.get_to(report);
    } catch (const json::exception& e) {
      return std::unexpected(support::Errorf("decode version report %d: %s", index, std::string(e.what())));
    }
    // Counts each decoded value, also one that replaces an earlier report, so the index reflects
    // the place in the file and not the slot in kept.
    report.readIndex = index++;
    if (auto it = byKey.find(report.Key); it != byKey.end()) {
      kept[it->second] = std::move(report);
    } else {
      byKey.emplace(report.Key, kept.size());
      kept.push_back(std::move(report));
    }
  }
  // Appending A with priority 1, B with 2, A with 3 and C with 2 leaves A (index 2), B (1) and C
  // (3) in kept. A sorts first by priority, then C before B, as 3 is greater than 1.
  std::stable_sort(kept.begin(), kept.end(), [](const VersionReport& a, const VersionReport& b) {
    if (a.Priority != b.Priority) return a.Priority > b.Priority;
    return a.readIndex > b.readIndex;
  });
  return MergedVersionReport{std::move(kept)};
}

// An unset variable, an unreadable file and a malformed line all give false, so a caller cannot
// tell them from a file without such a demand.
bool MustGenerate(const support::Context& /*ctx*/, const core::utils::EnvLookup& env) {
  support::Result<MergedVersionReport> merged = getMergedVersionReport(env);
  return merged && merged->MustGenerate();
}

const std::string* CapturedLocation(const support::Context& ctx) { return ctx.Value(kLocationKey); }

// The path in the context wins over the process environment, which is consulted just when the
// context has none or an empty one.
std::vector<std::string> ChildEnv(const support::Context& ctx) {
  std::string path;
  if (const std::string* p = CapturedLocation(ctx)) path = *p;
  if (path.empty()) path = core::utils::ProcessEnv(kReportLocationEnv);
  if (path.empty()) return {};
  return {std::string(kReportLocationEnv) + "=" + path};
}

namespace detail {

Capture BeginCapture(const support::Context& ctx) {
  Capture c{ctx, {}, {}};
  std::string existing = core::utils::ProcessEnv(kReportLocationEnv);
  // An outer run owns the file in this case. Leaving c.path empty tells EndCapture to keep both
  // the file and the variable.
  if (!existing.empty()) {
    c.ctx = support::WithValue(ctx, kLocationKey, existing);
    return c;
  }
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string tmpl = (dir / "version.buf.jsonXXXXXX").string();
  // mkstemp replaces the six X characters in tmpl with a unique suffix and creates the file.
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    c.err = SysError("create", tmpl, errno);
    return c;
  }
  ::close(fd);
  // Set only after the file exists, so a failed creation leaves nothing for EndCapture to undo. As
  // the file is already there, a run that appends nothing merges to an empty list rather than
  // failing to open it.
  c.path = tmpl;
  // Set before the callback runs, so no thread of the run reads the environment meanwhile.
  ::setenv(kReportLocationEnv, c.path.c_str(), 1);
  c.ctx = support::WithValue(ctx, kLocationKey, c.path);
  return c;
}

void EndCapture(const Capture& capture) {
  if (capture.path.empty()) return;
  ::unsetenv(kReportLocationEnv);
  // With an error_code, remove reports a failure there instead of throwing. This runs from a
  // destructor, where an escaping exception would end the process.
  std::error_code ec;
  std::filesystem::remove(capture.path, ec);
}

}  // namespace detail

}  // namespace versioning
