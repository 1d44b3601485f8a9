// Ruby sources get rubocop's layout corrections (whitespace, indentation, alignment; nothing
// else) when Debian's rubocop is installed. Loading rubocop takes about a second and a file then
// takes milliseconds, so the work goes to long-lived `ruby` children, one per thread that formats
// at once, each loading rubocop once and correcting the files sent over its pipe, one after the
// other. A child's framing: it introduces itself with "vantorel-rubyfmt 1\n" (or "init <n>\n" and
// the message when rubocop does not load); a request is "<n>\n" and n bytes; a reply is
// "ok <n>\n" and the corrected text, or "err <n>\n" and rubocop's report for a file it rejects.
//
// A file rubocop rejects is kept as generated, with the warning "rubyfmt formatting failed"; a
// child that cannot start or load rubocop gives "rubyfmt init: ..." once and files pass through;
// without rubocop on PATH one warning says the files are written unformatted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "generator/internal/format/format.h"
#include "generator/pkg/logging/logging.h"
#include "support/process/process.h"
#include "support/process/spawn.h"

extern char** environ;

namespace generator::format {
namespace rubyfmt {

using Clock = std::chrono::steady_clock;

// A file that takes longer than this is stuck, not slow (loading rubocop included).
constexpr auto kFileTimeout = std::chrono::seconds(60);
constexpr std::string_view kGreeting = "vantorel-rubyfmt 1\n";

// The child's program. Layout cops only, line length left alone; the target version is the
// gem's (Ruby 3.0). A file that does not parse is rejected with the parser's diagnostics.
constexpr const char* kProgram = R"RUBY(
$stdout.binmode
$stdin.binmode
out = $stdout
err = $stderr
begin
  require 'rubocop'
  require 'stringio'
  require 'tmpdir'
  dir = Dir.mktmpdir('rubyfmt')
  File.write(File.join(dir, '.rubocop.yml'),
             "AllCops:\n  TargetRubyVersion: 3.0\n  NewCops: disable\n  SuggestExtensions: false\n" \
             "Layout/LineLength:\n  Enabled: false\n")
  at_exit { FileUtils.rm_rf(dir) }
rescue Exception => e
  message = "#{e.class}: #{e.message}"
  out.write("init #{message.bytesize}\n", message)
  out.flush
  exit 1
end
out.write("vantorel-rubyfmt 1\n")
out.flush
input = $stdin
while (line = input.gets)
  source = input.read(line.to_i).to_s.force_encoding('UTF-8')
  path = File.join(dir, 'file.rb')
  processed = RuboCop::ProcessedSource.new(source, 3.0, path)
  if !processed.valid_syntax?
    report = processed.diagnostics.map(&:render).flatten.join("\n")
    report = 'the file does not parse' if report.empty?
    out.write("err #{report.bytesize}\n", report)
    out.flush
    next
  end
  captured_out = StringIO.new
  captured_err = StringIO.new
  status = begin
    $stdin = StringIO.new(source)
    $stdout = captured_out
    $stderr = captured_err
    RuboCop::CLI.new.run(['--stdin', path, '--autocorrect', '--only', 'Layout', '--stderr', '--format', 'quiet',
                          '--cache', 'false'])
  rescue Exception => e
    captured_err.write("#{e.class}: #{e.message}")
    2
  ensure
    $stdin = input
    $stdout = out
    $stderr = err
  end
  # With --stderr the report goes to stderr and the corrected source alone to stdout.
  corrected = captured_out.string
  separator = "====================\n"
  at = corrected.index(separator)
  corrected = corrected[(at + separator.size)..] if at
  if status == 2 || (corrected.empty? && !source.empty?)
    report = captured_err.string
    report = "rubocop exited with status #{status}" if report.empty?
    out.write("err #{report.bytesize}\n", report)
  else
    out.write("ok #{corrected.bytesize}\n", corrected)
  end
  out.flush
end
)RUBY";

// One child: its pipes and process id.
class Child {
 public:
  ~Child() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  // A started child, or the error that kept it from starting (or from loading rubocop).
  static support::Result<std::unique_ptr<Child>> Start(const std::string& ruby) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return std::unexpected(support::Errorf("pipe: %s", std::strerror(errno)));
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
      ::close(toChild[0]);
      ::close(toChild[1]);
      return std::unexpected(support::Errorf("pipe: %s", std::strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const support::process::CleanStart start;
    std::string program = ruby, e = "-e", code = kProgram, w = "-W0";
    char* argv[] = {program.data(), w.data(), e.data(), code.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, ruby.c_str(), &actions, start.Attributes(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (rc != 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      return std::unexpected(support::Errorf("start %s: %s", ruby, std::strerror(rc)));
    }
    auto child = std::unique_ptr<Child>(new Child(pid, toChild[1], fromChild[0]));
    const auto deadline = Clock::now() + kFileTimeout;
    std::string line;
    if (!child->ReadLine(line, deadline)) return std::unexpected(support::New("ruby ended before it loaded rubocop"));
    if (line + "\n" == kGreeting) return child;
    if (line.starts_with("init ")) {
      std::string message;
      if (child->ReadBytes(message, std::stoul(line.substr(5)), deadline)) return std::unexpected(support::New(message));
    }
    return std::unexpected(support::Errorf("unexpected answer %q", line));
  }

  // Sends one file; true with `ok` and the reply's text, or false when the child is of no use.
  bool Exchange(std::string_view source, bool& ok, std::string& text) {
    const auto deadline = Clock::now() + kFileTimeout;
    const std::string head = std::to_string(source.size()) + "\n";
    if (!WriteAll(head) || !WriteAll(source)) return false;
    std::string line;
    if (!ReadLine(line, deadline)) return false;
    const auto space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string status = line.substr(0, space);
    if (status != "ok" && status != "err") return false;
    std::size_t size = 0;
    try {
      size = std::stoul(line.substr(space + 1));
    } catch (...) {
      return false;
    }
    if (!ReadBytes(text, size, deadline)) return false;
    ok = status == "ok";
    return true;
  }

 private:
  Child(pid_t pid, int in, int out) : pid_(pid), in_(in), out_(out) {}

  bool WriteAll(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(in_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Fills `buffer_` with more of the child's output; false at its end or past the deadline.
  bool Fill(Clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char chunk[64 * 1024];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
  }

  bool ReadLine(std::string& line, Clock::time_point deadline) {
    for (;;) {
      auto end = buffer_.find('\n');
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      if (buffer_.size() > 4096 || !Fill(deadline)) return false;
    }
  }

  bool ReadBytes(std::string& out, std::size_t size, Clock::time_point deadline) {
    while (buffer_.size() < size) {
      if (!Fill(deadline)) return false;
    }
    out = buffer_.substr(0, size);
    buffer_.erase(0, size);
    return true;
  }

  pid_t pid_;
  int in_;
  int out_;
  std::string buffer_;
};

// The children of the process, idle ones waiting for a file.
struct Pool {
  std::mutex mu;
  std::vector<std::unique_ptr<Child>> idle;
  bool failed = false;  // a child could not start or load rubocop: no further attempts
};

Pool& Children() {
  static Pool* const pool = [] {
    auto* made = new Pool;
    std::atexit([] {
      std::lock_guard lock(Children().mu);
      Children().idle.clear();
    });
    return made;
  }();
  return *pool;
}

// The rubocop program's interpreter: the `ruby` on PATH, when rubocop is installed too.
const std::string& RubyPath() {
  static const std::string path = [] {
    if (!support::process::LookPath("rubocop")) return std::string();
    auto ruby = support::process::LookPath("ruby");
    return ruby ? *ruby : std::string();
  }();
  return path;
}

}  // namespace rubyfmt

support::Result<std::string> formatRuby(const support::Context& ctx, std::string_view path, std::string_view content) {
  using namespace rubyfmt;
  const std::string& ruby = RubyPath();
  if (ruby.empty()) {
    static std::once_flag once;
    std::call_once(once, [&] {
      logging::From(ctx)->Warn("Ruby files are written unformatted: rubocop is not installed");
    });
    return std::string(content);
  }
  rubyfmt::Pool& pool = Children();
  std::unique_ptr<rubyfmt::Child> child;
  {
    std::lock_guard lock(pool.mu);
    if (pool.failed) return std::string(content);
    if (!pool.idle.empty()) {
      child = std::move(pool.idle.back());
      pool.idle.pop_back();
    }
  }
  if (!child) {
    auto started = Child::Start(ruby);
    if (!started) {
      bool first = false;
      {
        std::lock_guard lock(pool.mu);
        first = !pool.failed;
        pool.failed = true;
      }
      if (first) logging::From(ctx)->Warn(support::Errorf("rubyfmt init: %w", started.error()).Message());
      return std::string(content);
    }
    child = std::move(*started);
  }
  bool ok = false;
  std::string text;
  if (!child->Exchange(content, ok, text)) {
    // The child died or stopped answering: it is dropped, and the next file starts another.
    logging::From(ctx)->Warn("rubyfmt formatting failed",
                             {logging::Err(support::New("the formatter stopped answering")),
                              logging::String("stderr", ""), logging::String("file", std::string(path))});
    return std::string(content);
  }
  {
    std::lock_guard lock(pool.mu);
    pool.idle.push_back(std::move(child));
  }
  if (!ok) {
    logging::From(ctx)->Warn("rubyfmt formatting failed",
                             {logging::Err(support::New("rubocop rejected the file")), logging::String("stderr", text),
                              logging::String("file", std::string(path))});
    return std::string(content);
  }
  return text;
}

}  // namespace generator::format
