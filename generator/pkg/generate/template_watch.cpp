// Watch mode of the render: for template development, the templates are read from a folder on
// disk (`watchTemplatesLocation`), rendered once, and rendered again whenever a file of the
// target's template folder or of the common one changes, until the developer types "c" (the
// end of the input counts as "c").
//
// Templates read from that folder run as code in the generator: that is the developer's own
// choice, and the run says so at info level with the folder. Folders made while watching are
// watched too; every watch ends with the watch.
//
// One render runs at a time: a change during a render asks for one more render after it, and
// any number of further changes meanwhile add nothing (the one-slot queue below).

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "generator/pkg/generate/generator.h"
#include "support/fs/fs.h"
#include "support/text/strings.h"

namespace generator::generate {

namespace fs = support::fs;

namespace {

constexpr const char* kPressC = "Press 'c' to stop watching templates and complete generation";
constexpr std::uint32_t kWatchMask =
    IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF;

// At most one run at a time; calls during a run make exactly one more run.
class OneSlotQueue {
 public:
  void Call(const std::function<void()>& fn) {
    std::unique_lock lock(mu_);
    if (count_ >= 2) return;
    if (count_ == 1) {
      count_ = 2;
      return;
    }
    count_ = 1;
    for (;;) {
      lock.unlock();
      fn();
      lock.lock();
      const int was = count_--;
      if (was == 1) break;
    }
  }

 private:
  std::mutex mu_;
  int count_ = 0;
};

// Counts running change tasks; `Wait` returns once none is left.
class WaitGroup {
 public:
  void Add() {
    std::lock_guard lock(mu_);
    ++n_;
  }
  void Done() {
    std::lock_guard lock(mu_);
    if (--n_ == 0) cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return n_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

std::string OpName(std::uint32_t mask) {
  if (mask & (IN_CREATE | IN_MOVED_TO)) return "CREATE";
  if (mask & (IN_DELETE | IN_DELETE_SELF)) return "REMOVE";
  if (mask & IN_MOVED_FROM) return "RENAME";
  if (mask & IN_CLOSE_WRITE) return "WRITE";
  return "CHMOD";
}

// Reads one line of `fd`; false at its end, on a read error or once `ctx` is done.
bool ReadLine(const support::Context& ctx, int fd, std::string& line) {
  line.clear();
  char c = 0;
  for (;;) {
    if (ctx.Done()) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return !line.empty();
    if (c == '\n') return true;
    line += c;
  }
}

// The target's and the common template folder under "<location>/templates"; both must be folders.
support::Result<std::vector<std::string>> WatchedTops(const std::string& location, const std::string& templ) {
  const std::string root = fs::Join(location, "templates");
  std::vector<std::string> tops{fs::Join(root, templ), fs::Join(root, "common")};
  for (const std::string& dir : tops) {
    auto info = fs::OS().Stat(dir);
    if (!info || !info->IsDir()) {
      return std::unexpected(support::Errorf("Unable to watch templates, this location is not a directory: %s", dir));
    }
  }
  return tops;
}

}  // namespace

support::Error Generator::templateSDKWatching(const support::Context& ctx, const ASTPtr& tree) {
  if (auto tops = WatchedTops(watchTemplatesLocation, target.Template); !tops) return tops.error();
  // The first render already reads the developer's templates.
  shouldReadTemplatesFromDisk = true;
  std::mutex resultMu;
  support::Error last = templateSDKInner(ctx, tree);
  auto rerender = [&] {
    (void)Files().RemoveAll(fs::Join(outDir, "__debug__"));
    support::Error err = templateSDKInner(ctx, tree);
    std::lock_guard lock(resultMu);
    last = err;
  };
  auto queue = std::make_shared<OneSlotQueue>();
  if (support::Error err = watchTemplates(ctx, [&, queue] { queue->Call(rerender); })) return err;
  std::lock_guard lock(resultMu);
  return last;
}

support::Error Generator::watchTemplates(const support::Context& ctx, const std::function<void()>& run) {
  const std::string root = fs::Join(watchTemplatesLocation, "templates");
  auto found = WatchedTops(watchTemplatesLocation, target.Template);
  if (!found) {
    shouldReadTemplatesFromDisk = false;
    return found.error();
  }
  const std::vector<std::string> tops = std::move(*found);
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    shouldReadTemplatesFromDisk = false;
    return support::Errorf("failed to create template watcher: %w", fs::ErrnoError(errno));
  }
  log->Info("Rendering with the templates of a folder on disk, which run as code in the generator",
            {logging::String("folder", watchTemplatesLocation)});
  shouldReadTemplatesFromDisk = true;

  std::mutex watchMu;
  std::map<int, std::string> watched;  // watch descriptor → folder
  auto addWatch = [&](const std::string& dir) {
    int wd = ::inotify_add_watch(fd, dir.c_str(), kWatchMask);
    if (wd < 0) {
      log->Error("watchTemplates add path error", {logging::Err(fs::ErrnoError(errno))});
      return;
    }
    std::lock_guard lock(watchMu);
    watched[wd] = dir;
  };
  // Each folder in walk order, the two tops first.
  std::size_t folders = 0;
  for (const std::string& top : tops) {
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
      std::string dir = std::move(pending.back());
      pending.pop_back();
      addWatch(dir);
      ++folders;
      auto entries = fs::OS().ReadDir(dir);
      if (!entries) continue;
      for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        if (it->IsDir()) pending.push_back(fs::Join(dir, it->Name));
      }
    }
  }

  WaitGroup tasks;
  std::mutex taskMu;
  std::vector<std::thread> running;
  std::atomic<bool> stop{false};
  std::thread events([&] {
    alignas(inotify_event) char buf[16 * 1024];
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      int ready = ::poll(&p, 1, 100);
      if (ready <= 0) continue;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno != EAGAIN && errno != EINTR) log->Error("watchTemplates error", {logging::Err(fs::ErrnoError(errno))});
        continue;
      }
      for (char* at = buf; at < buf + n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + ev->len;
        if (ev->mask & IN_Q_OVERFLOW) {
          log->Error("watchTemplates error", {logging::Err(support::New("too many changes at once"))});
          continue;
        }
        if (ev->mask & IN_IGNORED) {
          std::lock_guard lock(watchMu);
          watched.erase(ev->wd);
          continue;
        }
        // A change of permissions renders nothing.
        if (ev->mask & IN_ATTRIB) continue;
        std::string dir;
        {
          std::lock_guard lock(watchMu);
          auto it = watched.find(ev->wd);
          if (it == watched.end()) continue;
          dir = it->second;
        }
        const std::string path = ev->len > 0 ? fs::Join(dir, ev->name) : dir;
        if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) && (ev->mask & IN_ISDIR)) addWatch(path);
        std::string shown = path;
        if (shown.starts_with(root)) shown = shown.substr(root.size());
        log->Debug(support::Sprintf("watchTemplates event: %s %s", OpName(ev->mask), shown));
        tasks.Add();
        std::lock_guard lock(taskMu);
        running.emplace_back([&] {
          run();
          log->Info(kPressC);
          tasks.Done();
        });
      }
    }
  });

  log->Debug(support::Sprintf("Now watching templates under '%s' (%d sub directories)", root, folders));
  log->Info(kPressC);
  std::string line;
  // A cancelled run ends watching as "c" does.
  while (ReadLine(ctx, watchInputFD, line)) {
    if (support::text::TrimSpace(line) == "c") break;
  }

  log->Debug("Stopping watchTemplates, will now complete generation");
  shouldReadTemplatesFromDisk = false;
  stop = true;
  events.join();
  tasks.Wait();
  for (std::thread& t : running) t.join();
  ::close(fd);  // ends every watch
  return {};
}

}  // namespace generator::generate
