/*
 * Records timed, named spans and writes the ended ones out in batches from a background thread.
 * Tracer::Start makes a span the child of the thread's innermost open one, tracked by a
 * thread-local pointer, and Span::End hands a copy to the provider installed at that moment.
 * SetupOTelSDK builds the exporter for a URI, publishes the provider under a mutex and returns a
 * closure. Run that closure after the last span of interest has ended: it withdraws the provider,
 * flushes the queue and closes the output, and later spans are dropped.
 */
#include "generator/internal/instrument/instrument.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include "generator/internal/instrument/otlp.h"
#include "support/fs/fs.h"
#include "support/text/strings.h"

namespace generator::instrument {

namespace {

// A wake-up threshold and no cap: Flush takes whatever is queued, so a batch can be larger or,
// after the interval, smaller.
constexpr std::size_t kBatchSize = 512;
constexpr auto kExportInterval = std::chrono::seconds(5);

std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (RAND_bytes(buf.data(), static_cast<int>(bytes)) != 1) {
    for (auto& b : buf) b = static_cast<unsigned char>(std::rand());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : buf) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// strftime has no fraction of a second, so the count is split: 1500000000 ns is 1 whole second
// plus 500000000, giving 1970-01-01T00:00:01.500000000Z. The fraction is padded to nine digits.
std::string Timestamp(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ns / 1000000000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char frac[16];
  std::snprintf(frac, sizeof frac, ".%09lldZ", static_cast<long long>(ns % 1000000000));
  return std::string(buf) + frac;
}

class ConsoleExporter final : public SpanExporter {
 public:
  ConsoleExporter(std::function<void(std::string_view)> write, std::map<std::string, std::string> resource)
      : write_(std::move(write)), resource_(std::move(resource)) {}

  support::Error ExportSpans(std::span<const SpanData> spans) override {
    // Held for the whole batch, so Shutdown waits for a running export and lines of two batches do
    // not mix.
    std::lock_guard lock(mu_);
    if (shut_) return support::New("exporter is shut down");
    for (const SpanData& s : spans) {
      nlohmann::ordered_json attrs = nlohmann::ordered_json::array();
      for (const auto& [k, v] : s.Attributes) attrs.push_back({{"Key", k}, {"Value", v}});
      nlohmann::ordered_json resource = nlohmann::ordered_json::array();
      for (const auto& [k, v] : resource_) resource.push_back({{"Key", k}, {"Value", v}});
      nlohmann::ordered_json line{
          {"Name", s.Name},
          {"SpanContext", {{"TraceID", s.TraceID}, {"SpanID", s.SpanID}}},
          {"Parent", {{"TraceID", s.ParentSpanID.empty() ? std::string() : s.TraceID}, {"SpanID", s.ParentSpanID}}},
          {"StartTime", Timestamp(s.Start)},
          {"EndTime", Timestamp(s.End)},
          {"Status", {{"Code", s.StatusCode}, {"Description", s.StatusDescription}}},
          {"Attributes", std::move(attrs)},
          {"Resource", std::move(resource)},
          {"InstrumentationScope", {{"Name", s.Scope}}}};
      write_(line.dump() + "\n");
    }
    return {};
  }
  support::Error Shutdown() override {
    std::lock_guard lock(mu_);
    shut_ = true;
    return {};
  }

 private:
  std::function<void(std::string_view)> write_;
  std::map<std::string, std::string> resource_;
  std::mutex mu_;
  bool shut_ = false;
};

// Queues ended spans and exports them in batches from a task of its own.
class Provider {
 public:
  explicit Provider(std::unique_ptr<SpanExporter> exporter) : exporter_(std::move(exporter)) {
    worker_ = std::thread([this] { Loop(); });
  }
  ~Provider() { Shutdown(); }

  void OnEnd(SpanData span) {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    queue_.push_back(std::move(span));
    // Wakes the worker ahead of its five-second interval; a smaller queue waits for the interval
    // or for Shutdown.
    if (queue_.size() >= kBatchSize) cv_.notify_all();
  }

  // Flushes what is queued, stops the task and shuts the exporter down.
  void Shutdown() {
    {
      std::lock_guard lock(mu_);
      // Makes a second call a no-op, such as the destructor's after an explicit shutdown.
      if (stopping_) return;
      stopping_ = true;
      cv_.notify_all();
    }
    // The lock is released by now because Loop must take mu_ again to see stopping_ and return.
    // The last Flush comes after the join, so it cannot overlap one by the worker, and the
    // exporter gets the remaining spans before its own Shutdown.
    if (worker_.joinable()) worker_.join();
    Flush();
    if (support::Error err = exporter_->Shutdown()) ReportError(err);
  }

 private:
  void Loop() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
      // Returns on shutdown, on a full batch or after five seconds; the last case lets a few spans
      // out without waiting for 512. The predicate also catches a notification sent while Flush
      // was running.
      cv_.wait_for(lock, kExportInterval, [&] { return stopping_ || queue_.size() >= kBatchSize; });
      if (stopping_) break;
      // Flush locks mu_ itself, and one thread cannot lock a std::mutex twice.
      lock.unlock();
      Flush();
      lock.lock();
    }
  }
  void Flush() {
    std::vector<SpanData> batch;
    {
      std::lock_guard lock(mu_);
      // Swapping empties the queue in one short step, so threads ending spans are not held up
      // while the exporter works.
      batch.swap(queue_);
    }
    if (batch.empty()) return;
    if (support::Error err = exporter_->ExportSpans(batch)) ReportError(err);
  }
  static void ReportError(const support::Error& err) {
    std::fprintf(stderr, "tracing: %s\n", err.Message().c_str());
  }

  std::unique_ptr<SpanExporter> exporter_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<SpanData> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

std::mutex g_providerMu;
std::shared_ptr<Provider> g_provider;

// Hands out a shared reference, so the provider stays alive during OnEnd even if the shutdown
// closure withdraws it meanwhile.
std::shared_ptr<Provider> CurrentProvider() {
  std::lock_guard lock(g_providerMu);
  return g_provider;
}

// The thread's innermost open span, the head of a chain linked through outer_. It owns nothing.
thread_local Span* t_current = nullptr;

std::string ReadFileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::unique_ptr<SpanExporter> NewConsoleExporter(std::function<void(std::string_view)> write,
                                                 std::map<std::string, std::string> resource) {
  return std::make_unique<ConsoleExporter>(std::move(write), std::move(resource));
}

std::vector<std::string> MaskedArguments(std::vector<std::string> args) {
  // Looks at the part before '=', lower-cased, and matches a word anywhere in it: "--API-Key=x"
  // counts, while "--out=token" does not.
  const auto secret = [](std::string_view option) {
    if (!option.starts_with("-")) return false;
    std::string name(option.substr(0, option.find('=')));
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* word : {"token", "key", "secret", "password", "auth", "header"})
      if (name.find(word) != std::string::npos) return true;
    return false;
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!secret(args[i])) continue;
    if (const std::size_t eq = args[i].find('='); eq != std::string::npos) {
      args[i] = args[i].substr(0, eq + 1) + "***";
    } else if (i + 1 < args.size()) {
      // Stepping i past the value keeps it from being read as an option itself. An option at the
      // very end has no value and stays as it is.
      args[++i] = "***";
    }
  }
  return args;
}

// Later assignments win: OTEL_RESOURCE_ATTRIBUTES may replace what was gathered before it, and
// OTEL_SERVICE_NAME, read last, has the final word on service.name. The executable, owner and host
// entries are left out when their lookup fails.
std::map<std::string, std::string> Resource() {
  std::map<std::string, std::string> out;
  out["service.name"] = "vantorel-generator";
  out["telemetry.sdk.name"] = "vantorel";
  out["telemetry.sdk.language"] = "cpp";
  out["process.pid"] = std::to_string(::getpid());
  char exe[4096];
  // readlink adds no terminator, so one byte of the buffer is kept free for it.
  if (ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1); n > 0) {
    exe[n] = '\0';
    out["process.executable.path"] = exe;
    std::string path = exe;
    out["process.executable.name"] = path.substr(path.rfind('/') + 1);
  }
  std::string cmdline = ReadFileText("/proc/self/cmdline");
  std::vector<std::string> words;
  for (std::size_t start = 0; start < cmdline.size();) {
    // For the four bytes a, NUL, b, NUL, start goes 0, 2, 4 and the loop ends with two words and
    // no empty one after the last NUL.
    std::size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    words.push_back(cmdline.substr(start, end - start));
    start = end + 1;
  }
  // Spans may leave the machine: no credential given on the command line goes with them.
  out["process.command_args"] = nlohmann::json(MaskedArguments(std::move(words))).dump();
  if (const passwd* pw = ::getpwuid(::getuid())) out["process.owner"] = pw->pw_name;
  out["process.runtime.name"] = "c++";
  out["process.runtime.version"] = std::to_string(__cplusplus);
  out["process.runtime.description"] = "vantorel";
  char host[256];
  if (::gethostname(host, sizeof host) == 0) {
    host[sizeof host - 1] = '\0';
    out["host.name"] = host;
  }
  if (const char* attrs = std::getenv("OTEL_RESOURCE_ATTRIBUTES")) {
    // "a=1, team = sdk" sets a to 1 and team to sdk; entries without '=' or with a blank key are
    // skipped, and a repeated key keeps its last value.
    for (const std::string& pair : support::text::Split(attrs, ",")) {
      auto eq = pair.find('=');
      if (eq == std::string::npos) continue;
      std::string key(support::text::TrimSpace(std::string_view(pair).substr(0, eq)));
      if (!key.empty()) out[key] = std::string(support::text::TrimSpace(std::string_view(pair).substr(eq + 1)));
    }
  }
  if (const char* name = std::getenv("OTEL_SERVICE_NAME"); name && *name) out["service.name"] = name;
  return out;
}

support::Result<Exporter> exporterFromURI(const support::Context&, const std::string& uri) {
  auto resource = Resource();
  if (uri.empty()) return Exporter{NewConsoleExporter([](std::string_view) {}, resource), {}};
  if (uri == "stdout") {
    return Exporter{NewConsoleExporter([](std::string_view line) {
                      std::fwrite(line.data(), 1, line.size(), stdout);
                      std::fflush(stdout);
                    }, resource), {}};
  }
  if (uri == "stderr") {
    return Exporter{NewConsoleExporter([](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); },
                                       resource),
                    {}};
  }
  if (uri.starts_with("file://")) {
    std::string path(support::text::TrimSpace(std::string_view(uri).substr(7)));
    if (path.empty()) return std::unexpected(support::Errorf("%s: empty file path", uri));
    // Never through a link at the path: the file is created or emptied where it is named.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      return std::unexpected(support::Errorf("%s: failed to open file: %w", uri, support::fs::ErrnoError(errno)));
    }
    // The writer and the closer share one descriptor and one mutex. Closing sets it to -1, so a
    // later write does nothing instead of reaching a reused descriptor number.
    auto file = std::make_shared<int>(fd);
    auto mu = std::make_shared<std::mutex>();
    auto write = [file, mu](std::string_view line) {
      std::lock_guard lock(*mu);
      if (*file < 0) return;
      for (std::size_t done = 0; done < line.size();) {
        ssize_t n = ::write(*file, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
      }
    };
    auto close = [file, mu] {
      std::lock_guard lock(*mu);
      if (*file >= 0) ::close(*file);
      *file = -1;
    };
    return Exporter{NewConsoleExporter(write, resource), close};
  }
  if (uri == "grpc") {
    OTLPSettings settings = OTLPSettingsFromEnvironment(
        [](const std::string& warning) { std::fprintf(stderr, "tracing: %s\n", warning.c_str()); });
    return Exporter{NewOTLPExporter(std::move(settings), resource), {}};
  }
  return std::unexpected(support::Errorf("%s: unsupported exporter id or uri", uri));
}

// Trimmed and compared in lower case, so " OTLP " gives "grpc". Unset, blank or other names give
// the fallback, whereas "none" gives the empty URI, which exporterFromURI turns into a discarding
// exporter.
std::string ExporterFromEnvironment(const std::string& fallback) {
  std::string name(support::text::TrimSpace(std::getenv("OTEL_TRACES_EXPORTER") ? std::getenv("OTEL_TRACES_EXPORTER") : ""));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "otlp") return "grpc";
  if (name == "console") return "stdout";
  if (name == "none") return "";
  return fallback;
}

support::Result<std::function<void(const support::Context&)>> SetupOTelSDK(const support::Context& ctx,
                                                                          const std::string& uri) {
  auto exporter = exporterFromURI(ctx, uri);
  if (!exporter) return std::unexpected(support::Errorf("failed to create trace exporter: %w", exporter.error()));
  auto provider = std::make_shared<Provider>(std::move(exporter->Spans));
  {
    std::lock_guard lock(g_providerMu);
    g_provider = provider;
  }
  std::function<void()> close = std::move(exporter->Close);
  return std::function<void(const support::Context&)>([provider, close](const support::Context&) {
    {
      std::lock_guard lock(g_providerMu);
      // A later setup may have installed its own provider; that one must stay.
      if (g_provider == provider) g_provider.reset();
    }
    // Comes before close, because the last flush still writes to the output that close shuts.
    provider->Shutdown();
    if (close) close();
  });
}

Span::~Span() { End(); }

void Span::SetStatusError(const std::string& description) {
  data_.StatusCode = "Error";
  data_.StatusDescription = description;
}

void Span::SetAttribute(const std::string& key, const std::string& value) { data_.Attributes[key] = value; }

void Span::End() {
  if (ended_) return;
  ended_ = true;
  data_.End = std::chrono::system_clock::now();
  // Leaves the thread's pointer alone when another span is innermost. outer_ is a bare pointer, so
  // an enclosing span must outlive the spans started inside it.
  if (t_current == this) t_current = outer_;
  // Passes a copy as of now: changes made to the span after End are not exported.
  if (auto provider = CurrentProvider()) provider->OnEnd(data_);
}

std::unique_ptr<Span> Tracer::Start(const std::string& name) {
  std::unique_ptr<Span> span(new Span());
  span->data_.Name = name;
  span->data_.Scope = name_;
  span->data_.SpanID = RandomHex(8);
  // A child takes over the trace id and records its parent's span id; without an open span a new
  // trace begins.
  if (t_current && !t_current->ended_) {
    span->data_.TraceID = t_current->data_.TraceID;
    span->data_.ParentSpanID = t_current->data_.SpanID;
  } else {
    span->data_.TraceID = RandomHex(16);
  }
  span->data_.Start = std::chrono::system_clock::now();
  span->outer_ = t_current;
  t_current = span.get();
  return span;
}

std::shared_ptr<Tracer> NewTracer(std::string name) { return std::make_shared<Tracer>(std::move(name)); }

ScopedSpan::ScopedSpan(Tracer* tracer, const std::string& name) {
  if (tracer) span_ = tracer->Start(name);
}

void ScopedSpan::RecordError(const support::Error& err) {
  // Does nothing without a tracer, and an empty error leaves an earlier status in place.
  if (span_ && err) span_->SetStatusError(err.Message());
}

}  // namespace generator::instrument
