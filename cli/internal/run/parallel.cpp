/*
 * Generates several targets at once by giving each a child process and a thread that looks after
 * it. A thread takes one of a limited number of slots, reports the start, runs the child while
 * both its streams flow into a bounded buffer, reports the end and then frees the slot. Each
 * thread writes only its own element of the result vector, so locks are needed just for the slots
 * and the buffers. The limits are read from the environment at each call and fall back to a
 * default when the value is unusable.
 */
#include "cli/internal/run/parallel.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "cli/internal/utils/workflow.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/fs/interrupt.h"
#include "support/format.h"
#include "support/process/process.h"
#include "support/text/duration.h"

namespace cli::run {

// Only the exact value "1" counts; "true" or an empty value does not.
bool IsParallelChild() {
  const char* v = std::getenv(kParallelChildEnv);
  return v && std::string_view(v) == "1";
}

int ParallelTargetLimit() {
  if (const char* v = std::getenv("VANTOREL_PARALLEL_TARGETS"); v && *v) {
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    // The whole value must be a number: "8" gives 8, while "8x", "0" and "100000" fall through to
    // the core count. A number too large for `long` is clamped by `strtol` and so fails the upper
    // bound.
    if (end && *end == '\0' && n > 0 && n < 100000) return static_cast<int>(n);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  // The library may answer 0 when it cannot tell the number of cores.
  return cores > 0 ? static_cast<int>(cores) : 1;
}

std::size_t ParallelOutputLimit() {
  if (const char* v = std::getenv("VANTOREL_PARALLEL_OUTPUT_LIMIT"); v && *v) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    // `strtoull` accepts a minus sign and wraps the number round, "-1" to the largest value, hence
    // the look at the first character.
    if (end && *end == '\0' && n > 0 && v[0] != '-') return static_cast<std::size_t>(n);
  }
  return std::size_t{4} << 20;
}

std::chrono::nanoseconds ParallelHeartbeatInterval() {
  if (const char* v = std::getenv("VANTOREL_PARALLEL_HEARTBEAT"); v && *v) {
    // A duration of zero or less, such as "0s", is passed over like one that does not parse.
    if (auto d = support::text::ParseDuration(v); d && d->count() > 0) return *d;
  }
  return std::chrono::seconds(15);
}

// Quotes have no special meaning: a "b c" gives three words, the quotes still in them.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

support::Result<SourcesAndTargets> ParseSourcesAndTargets() {
  auto project = utils::GetWorkflowAndDir();
  if (!project) return std::unexpected(project.error());
  // Validation comes before the listing, so a caller never gets names from an invalid workflow.
  if (support::Error err = project->Workflow.Validate(generator::templates::AllSupportedTemplateNames())) {
    return std::unexpected(err);
  }
  SourcesAndTargets out;
  for (const auto& [name, s] : project->Workflow.Sources) out.Sources.push_back(name);  // std::map: byte order
  for (const auto& [name, t] : project->Workflow.Targets) out.Targets.push_back(name);
  return out;
}

namespace {

support::Result<std::string> ExecutablePath() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::unexpected(support::New("readlink /proc/self/exe failed"));
  // `readlink` writes no terminating zero; its return value alone tells where the path ends.
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// At most `limit` holders at once.
class Slots {
 public:
  // At least one slot, as with none every `Acquire` would wait for ever.
  explicit Slots(int limit) : free_(std::max(1, limit)) {}
  void Acquire() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      ++free_;
    }
    // One freed slot can serve one waiter, so waking one is enough.
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int free_;
};

// A child's output, of which only the last `limit` bytes are kept. The front is cut in batches
// (once the text holds twice the limit), so each line costs amortised constant time.
class OutputTail {
 public:
  explicit OutputTail(std::size_t limit) : limit_(std::max<std::size_t>(1, limit)) {}
  // Called for both streams of a child; the lock keeps each line whole.
  void AppendLine(std::string_view line) {
    std::lock_guard lock(mu_);
    text_.append(line);
    text_.push_back('\n');
    if (text_.size() > 2 * limit_) Cut();
  }
  std::string Text() {
    std::lock_guard lock(mu_);
    // Between cuts the text may grow to twice the limit, so it is brought down to size once more
    // here.
    if (text_.size() > limit_) Cut();
    if (dropped_ == 0) return text_;
    return support::Sprintf("... (%d bytes of earlier output dropped)\n", dropped_) + text_;
  }

 private:
  // Needs a text longer than the limit, or the subtraction wraps. With a limit of 1000 and 2010
  // bytes the cut falls at 1010; a newline at 1020 is less than 250 away, so it moves to 1021 and
  // 989 bytes stay. Without a newline that near, the kept part starts in mid-line.
  void Cut() {
    std::size_t cut = text_.size() - limit_;
    // Start the kept part at a line when one begins close by.
    if (const std::size_t nl = text_.find('\n', cut); nl != std::string::npos && nl + 1 < text_.size() &&
                                                       nl - cut < limit_ / 4) {
      cut = nl + 1;
    }
    text_.erase(0, cut);
    dropped_ += cut;
  }
  std::mutex mu_;
  std::string text_;
  std::size_t limit_;
  std::size_t dropped_ = 0;
};

TargetSubprocessResult RunChild(const support::Context& ctx, const std::string& exe, const std::string& target,
                                const std::vector<std::string>& extra) {
  TargetSubprocessResult r{.TargetID = target};
  // Shared with the callbacks, which keep the buffer alive for as long as they exist.
  auto output = std::make_shared<OutputTail>(ParallelOutputLimit());
  auto append = [output](std::string_view line) { output->AppendLine(line); };
  support::process::Command cmd{.Program = exe, .Args = {"run", "--target=" + target, "--output=console"}};
  cmd.Args.insert(cmd.Args.end(), extra.begin(), extra.end());
  cmd.Env = {std::string(kParallelChildEnv) + "=1"};
  cmd.OnStdout = append;
  cmd.OnStderr = append;
  // With a cancel check the child leads a process group of its own, which a cancel kills.
  cmd.Cancel = [ctx]() { return ctx.Err(); };
  const auto start = std::chrono::steady_clock::now();
  auto child = support::process::Start(std::move(cmd));
  if (!child) {
    r.Err = child.error();
  } else {
    // Lives until the wait below is over, so the child's group is covered for that time.
    support::fs::InterruptStopGroup stop((*child)->Pid());
    auto waited = (*child)->Wait();
    if (!waited) r.Err = waited.error();
  }
  r.Duration = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  // Read after the wait, and filled for a failed child too, whose output tells why it failed.
  r.Output = output->Text();
  return r;
}

}  // namespace

std::vector<TargetSubprocessResult> RunTargetsParallel(const support::Context& ctx, const std::vector<std::string>& targets,
                                                       const std::vector<std::string>& extra,
                                                       OnTargetProgress onProgress, int limit,
                                                       const std::string& executable) {
  if (!onProgress) onProgress = [](const std::string&, TargetEvent) {};
  if (targets.empty()) return {};
  auto exe = executable.empty() ? ExecutablePath() : support::Result<std::string>(executable);
  // The one case where the results do not match the targets: a single entry without a `TargetID`,
  // however many were asked for.
  if (!exe) return {TargetSubprocessResult{.Err = support::Errorf("failed to get executable path: %w", exe.error())}};
  // Sized before any thread starts and never resized, so the elements stay where they are.
  std::vector<TargetSubprocessResult> results(targets.size());
  Slots slots(limit);
  std::vector<std::thread> tasks;
  tasks.reserve(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // The index is captured by value because the loop changes it; the rest is by reference, valid
    // until the joins below. An exception from `onProgress` would leave the thread's function and
    // end the process. After a cancel the queued targets still pass through here and report a
    // start and an end.
    tasks.emplace_back([&, i] {
      slots.Acquire();
      onProgress(targets[i], TargetEvent::TargetStarted);
      results[i] = RunChild(ctx, *exe, targets[i], extra);
      // The end is reported before the slot is given up, so a target's end always comes before
      // the start of the one that waited for its slot.
      onProgress(targets[i], results[i].Err ? TargetEvent::TargetFailed : TargetEvent::TargetSucceeded);
      slots.Release();
    });
  }
  // Destroying a thread that was not joined would terminate the program.
  for (std::thread& t : tasks) t.join();
  return results;
}

}  // namespace cli::run
