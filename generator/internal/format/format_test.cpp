#include "generator/internal/format/format.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "generator/internal/format/testdata/go_sources.h"
#include "support/process/process.h"
#include "support/fs/fs.h"
#include "support/testing/env.h"
#include "support/testing/patience.h"
#include "support/testing/testdata.h"

namespace format = generator::format;
namespace process = support::process;
using support::testing::ScopedEnv;

namespace {

bool HaveGofmt() { return process::LookPath("gofmt").has_value(); }

// A plugin stand-in: records what it was given and answers with `reply`.
struct FakePlugin : format::dprintFormatter {
  std::function<support::Result<std::string>(std::string_view)> reply;
  std::string seen;
  support::Result<std::string> Format(const support::Context&, std::string_view, std::string_view content) override {
    seen = std::string(content);
    return reply(content);
  }
};

}  // namespace

TEST(Format, DispatchByTargetAndPathEnding) {
  using F = format::Formatter;
  format::SetFormattingEnabled("java", false);
  format::SetFormattingEnabled("ruby", false);
  format::SetFormattingEnabled("csharp", true);
  format::SetFormattingEnabled("unity", false);
  struct Case {
    const char* target;
    const char* path;
    F want;
  } cases[] = {
      {"go", "models/pet.go", F::Go},        {"cli", "main.go", F::Go},
      {"mockserver", "x.go", F::Go},         {"go", "README.md", F::None},
      {"go", "go", F::None},                 {"typescript", "src/x.go", F::None},
      {"typescript", "src/x.ts", F::TypeScript}, {"mcp-typescript", "a/b.js", F::TypeScript},
      {"terraform", "examples/main.tf", F::HCL}, {"terraform", "x.tfvars", F::HCL},
      {"terraform", "tests/a.tftest.hcl", F::HCL}, {"terraform", "internal/provider.go", F::Go},
      {"terraform", "README.md", F::None},   {"terraform", "x.hcl", F::None},
      {"python", "example.py", F::None},     {"python", "a/example.py", F::Python},
      {"python", "src/sdk.py", F::Python},   {"php", "src/A.php", F::PHP},
      {"java", "src/A.java", F::None},       {"ruby", "lib/a.rb", F::None},
      {"csharp", "src/A.cs", F::CSharp},     {"unity", "src/A.cs", F::None},
      {"swift", "a.swift", F::None},         {"", ".go", F::None},
  };
  for (const auto& c : cases) EXPECT_EQ(format::formatterFor(c.target, c.path), c.want) << c.target << " " << c.path;

  // Switches: absent reads as off; the unity target consults its own switch only.
  format::SetFormattingEnabled("java", true);
  format::SetFormattingEnabled("ruby", true);
  format::SetFormattingEnabled("unity", true);
  format::SetFormattingEnabled("csharp", false);
  EXPECT_EQ(format::formatterFor("java", "A.java"), F::Java);
  EXPECT_EQ(format::formatterFor("ruby", "a.rbi"), F::Ruby);
  EXPECT_EQ(format::formatterFor("unity", "A.cs"), F::CSharp);
  EXPECT_EQ(format::formatterFor("csharp", "A.cs"), F::None);
  EXPECT_FALSE(format::isFormattingEnabled("nosuch"));
  format::SetFormattingEnabled("java", false);
  EXPECT_FALSE(format::isFormattingEnabled("java"));
}

TEST(Format, NoFormatMarker) {
  const std::string marker(format::kNoFormatMarker);
  const std::string badGo = "package  x\nfunc  f( ){}\n";
  struct Case {
    std::string in, want;
  } cases[] = {
      {marker, ""},
      {marker + "\n" + badGo, badGo},
      {marker + " " + badGo, " " + badGo},
      {marker + "\n\n" + badGo, "\n" + badGo},
      {marker.substr(0, 10), marker.substr(0, 10)},  // shorter than the marker
  };
  for (const auto& c : cases) {
    auto out = format::Format(support::Context(), "go", "x.go", c.in);
    ASSERT_TRUE(out) << out.error().Message();
    EXPECT_EQ(*out, c.want);
  }
  // Not at the very start: no effect (the content is formatted, or fails as Go would).
  const std::string late = "\n" + marker;
  auto out = format::Format(support::Context(), "markdown", "x.md", late);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, late);
  if (HaveGofmt()) {
    auto go = format::Format(support::Context(), "go", "x.go", "//  " + marker + "\npackage  x\n");
    ASSERT_TRUE(go) << go.error().Message();
    EXPECT_EQ(*go, "// " + marker + "\npackage x\n");  // formatted: the marker only counts at the start
  }
}

TEST(Format, UnchangedOutsideTheTable) {
  const std::string badGo = "package  x\nfunc  f( ){}\n";
  for (auto [target, path] : {std::pair{"typescript", "a.go"}, {"terraform", "README.md"}, {"java", "A.java"}}) {
    auto out = format::Format(support::Context(), target, path, badGo);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, badGo) << target << " " << path;
  }
}

// The process's formatting record counts the files that went to a formatter, with their time,
// and nothing for files passed through (no formatter, or the no-format marker).
TEST(Format, StatsCountFormattedFilesOnly) {
  const format::FormatStats before = format::GetFormatStats();
  for (auto [target, path] : {std::pair{"typescript", "README.md"}, {"go", "x.ts"}}) {
    ASSERT_TRUE(format::Format(support::Context(), target, path, "let  a = 1\n"));
  }
  ASSERT_TRUE(format::Format(support::Context(), "typescript", "a.ts", std::string(format::kNoFormatMarker) + "let  a = 1\n"));
  EXPECT_EQ(format::GetFormatStats().files, before.files);
  auto out = format::Format(support::Context(), "typescript", "a.ts", "let  a = 1\n");
  ASSERT_TRUE(out) << out.error().Message();
  const format::FormatStats after = format::GetFormatStats();
  EXPECT_EQ(after.files, before.files + 1);
  EXPECT_GT(after.nanoseconds, before.nanoseconds);
}

namespace {

constexpr const char* kServerOverride = "VANTOREL_GOFMT_SERVER";

// The formatter's server, where the build places it: beside the test executable.
bool HaveServer() {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "vantorel-gofmt");
}

struct Child {
  pid_t pid;
  std::string name;
  char state;
};
// Our child processes, from /proc.
std::vector<Child> Children() {
  std::vector<Child> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends between the listing and the read fails the read (ESRCH), which the
    // stream library reports by throwing: such a process is no child of ours any more.
    std::string stat;
    try {
      std::ifstream in(entry.path() / "stat");
      stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
      continue;
    }
    // "pid (name) state ppid ...", where the name may hold anything.
    std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    char state = stat[close + 2];
    long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    if (ppid == ::getpid()) out.push_back({std::stoi(pid), stat.substr(open + 1, close - open - 1), state});
  }
  return out;
}
std::vector<pid_t> LiveServers() {
  std::vector<pid_t> out;
  for (const Child& c : Children()) {
    if (c.name == "vantorel-gofmt" && c.state != 'Z') out.push_back(c.pid);
  }
  return out;
}
std::vector<pid_t> Zombies() {
  std::vector<pid_t> out;
  for (const Child& c : Children()) {
    if (c.state == 'Z') out.push_back(c.pid);
  }
  return out;
}

struct GoFile {
  std::string path, content;
};

// Generated model files (written to `tmp`) and a share of the Go distribution's sources: every
// 20th in path order, and up to 30 larger than 64 KiB.
std::vector<GoFile> GoCorpus(const std::filesystem::path& tmp, int generated) {
  std::vector<GoFile> files;
  std::filesystem::create_directories(tmp);
  for (int i = 0; i < generated; ++i) {
    auto p = tmp / ("pet" + std::to_string(i) + ".go");
    std::ofstream(p, std::ios::binary) << format::testdata::GeneratedGoFile(i);
    files.push_back({p.string(), format::testdata::GeneratedGoFile(i)});
  }
  const std::filesystem::path root = "/usr/lib/go/src";
  std::vector<std::filesystem::path> sources;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::follow_directory_symlink, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".go" &&
        it->path().string().find("/testdata/") == std::string::npos) {
      sources.push_back(it->path());
    }
  }
  std::sort(sources.begin(), sources.end());
  std::size_t large = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    bool big = std::filesystem::file_size(sources[i]) > 65536;
    if (i % 20 == 0 || (big && large < 30)) {
      large += big;
      files.push_back({sources[i].string(), support::fs::OS().ReadFile(sources[i].string()).value()});
    }
  }
  if (sources.empty()) std::cerr << "the Go distribution's sources were not found under " << root << "\n";
  return files;
}

// Formats every file through `Format` on four threads at once, as template workers call it,
// and compares with `gofmt <file>`: one entry per file, empty where they agree.
std::vector<std::string> CompareWithGofmt(const std::vector<GoFile>& files) {
  std::vector<std::string> problems(files.size());
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t i = static_cast<std::size_t>(w); i < files.size(); i += 4) {
        auto got = format::Format(support::Context(), "go", files[i].path, files[i].content);
        auto want = process::Run({.Program = "gofmt", .Args = {files[i].path}});
        if (!want) {
          if (got) problems[i] = "gofmt failed but Format did not";
        } else if (!got) {
          problems[i] = got.error().Message();
        } else if (*got != want->Stdout) {
          problems[i] = "output differs";
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  return problems;
}

}  // namespace

TEST(FormatGo, EqualsGofmtOnGeneratedAndDistributionSources) {
  if (!HaveGofmt()) GTEST_SKIP() << "gofmt is not installed (golang-go)";
  const auto tmp = std::filesystem::temp_directory_path() / ("format-go-" + std::to_string(::getpid()));
  const std::vector<GoFile> files = GoCorpus(tmp, 120);
  EXPECT_GE(files.size(), 300u);
  // Servers the pool kept from earlier tests of this process serve these threads too.
  const std::size_t kept = LiveServers().size();
  auto problems = CompareWithGofmt(files);
  std::filesystem::remove_all(tmp);
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(problems[i], "") << files[i].path;
  // The files went through the servers, one per formatting thread: four threads need no more
  // than four, beside what the pool already held.
  if (HaveServer()) {
    EXPECT_GE(LiveServers().size(), 1u);
    EXPECT_LE(LiveServers().size(), std::max<std::size_t>(kept, 4u));
  } else {
    std::cerr << "vantorel-gofmt was not built (no go toolchain): every file went to gofmt\n";
  }
}

TEST(FormatGo, FallsBackToGofmtWithoutAWorkingServer) {
  if (!HaveGofmt()) GTEST_SKIP() << "gofmt is not installed (golang-go)";
  const auto tmp = std::filesystem::temp_directory_path() / ("format-go-fallback-" + std::to_string(::getpid()));
  std::vector<GoFile> files = GoCorpus(tmp, 8);  // the first is larger than a socket's buffer
  files.resize(12);
  files.push_back({(tmp / "bad.go").string(), "package x\nvar = 1\nfunc f( {\n"});
  std::ofstream(files.back().path, std::ios::binary) << files.back().content;
  const std::string missing = (tmp / "nosuch").string(), exitsAtOnce = process::LookPath("true").value(),
                    echoes = process::LookPath("cat").value();
  struct Case {
    const char* what;
    const char* server;
  } cases[] = {
      {"no server", ""},
      {"server missing", missing.c_str()},
      {"server ends at once", exitsAtOnce.c_str()},
      {"server answers nonsense", echoes.c_str()},
  };
  for (const Case& c : cases) {
    ScopedEnv env(kServerOverride, c.server);
    auto problems = CompareWithGofmt(files);
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(problems[i], "") << c.what << ": " << files[i].path;
    EXPECT_EQ(Zombies(), std::vector<pid_t>()) << c.what;
  }
  std::filesystem::remove_all(tmp);
}

TEST(FormatGo, ReplacesAKilledServer) {
  if (!HaveGofmt()) GTEST_SKIP() << "gofmt is not installed (golang-go)";
  if (!HaveServer()) GTEST_SKIP() << "vantorel-gofmt was not built (no go toolchain)";
  std::vector<std::string> sources, want;
  for (int i = 1; i < 41; ++i) {
    sources.push_back(format::testdata::GeneratedGoFile(i));
    want.push_back(process::Run({.Program = "gofmt", .Stdin = sources.back()}).value().Stdout);
  }
  constexpr int kRounds = 300, kKillAt = 80;
  std::atomic<int> done = 0;
  std::atomic<bool> killed = false;
  std::vector<std::string> problems(kRounds);
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int r = w; r < kRounds; r += 4) {
        // Two workers hold their later files until the servers were killed, so that files are
        // formatted after the kill however late it comes; the other two run on through it.
        while (w < 2 && r >= kKillAt && !killed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::size_t i = static_cast<std::size_t>(r) % sources.size();
        auto got = format::Format(support::Context(), "go", "pet.go", sources[i]);
        if (!got) {
          problems[static_cast<std::size_t>(r)] = got.error().Message();
        } else if (*got != want[i]) {
          problems[static_cast<std::size_t>(r)] = "output differs";
        }
        ++done;
      }
    });
  }
  // Every server dies at once, in the middle of the run; by then each has answered.
  EXPECT_TRUE(support::testing::WaitUntil([&] { return done >= kKillAt; }, std::chrono::seconds(60)));
  const std::vector<pid_t> victims = LiveServers();
  for (pid_t pid : victims) ::kill(pid, SIGKILL);
  killed = true;
  for (auto& t : workers) t.join();
  EXPECT_FALSE(victims.empty());
  for (int r = 0; r < kRounds; ++r) EXPECT_EQ(problems[static_cast<std::size_t>(r)], "") << "file " << r;
  // New servers took over, and the dead ones were reaped.
  const std::vector<pid_t> now = LiveServers();
  EXPECT_FALSE(now.empty());
  for (pid_t pid : now) EXPECT_EQ(std::count(victims.begin(), victims.end(), pid), 0) << pid;
  EXPECT_EQ(Zombies(), std::vector<pid_t>());
}

namespace {

// A stand-in for the formatter's server that speaks its framing and answers every file
// unchanged. It introduces itself, and answers each file, only once the gate `go.<its pid>` or
// `go.all` exists in its folder, so that a test decides when each server may proceed; it ends
// when its input closes or its folder is removed.
constexpr const char* kGatedServer = R"(import os, sys, time
folder, me = os.path.dirname(os.path.abspath(sys.argv[0])), os.getpid()
def wait():
    while not (os.path.exists(f"{folder}/go.{me}") or os.path.exists(f"{folder}/go.all")):
        if not os.path.isdir(folder):
            sys.exit(0)
        time.sleep(0.005)
def read(n):
    got = b""
    while len(got) < n:
        chunk = os.read(0, n - len(got))
        if not chunk:
            sys.exit(0)
        got += chunk
    return got
wait()
os.write(1, b"vantorel-gofmt 1\n")
while True:
    size = int.from_bytes(read(8), "little")
    text = read(size)
    wait()
    os.write(1, b"\0" + size.to_bytes(8, "little") + text)
)";

// Writes the gated server into a fresh folder and names it as the server to use.
class GatedServers {
 public:
  GatedServers()
      : folder_(std::filesystem::temp_directory_path() / ("format-go-gated-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const auto python = process::LookPath("python3");
    if (!python) return;
    program_ = (folder_ / "server").string();
    std::ofstream(program_, std::ios::binary) << "#!" << *python << "\n" << kGatedServer;
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    env_.emplace(kServerOverride, program_);
  }
  ~GatedServers() {
    Open("all");
    env_.reset();
    std::filesystem::remove_all(folder_);
  }
  bool Usable() const { return !program_.empty(); }
  void Open(const std::string& gate) const { std::ofstream(folder_ / ("go." + gate)); }
  void Open(pid_t pid) const { Open(std::to_string(pid)); }
  // The live servers of this folder, in the order they started.
  std::vector<pid_t> Live() const {
    std::vector<pid_t> out;
    for (const Child& c : Children()) {
      if (c.state == 'Z') continue;
      std::ifstream in("/proc/" + std::to_string(c.pid) + "/cmdline");
      std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (cmdline.find(program_) != std::string::npos) out.push_back(c.pid);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path folder_;
  std::string program_;
  std::optional<ScopedEnv> env_;
};

// Opens every gate and joins the threads when a test ends, also when an assertion ends it early.
struct JoinAtEnd {
  const GatedServers& servers;
  std::vector<std::thread*> threads;
  ~JoinAtEnd() {
    servers.Open("all");
    for (std::thread* t : threads) {
      if (t->joinable()) t->join();
    }
  }
};

bool IsZombie(pid_t pid) {
  const auto zombies = Zombies();
  return std::count(zombies.begin(), zombies.end(), pid) > 0;
}

}  // namespace

// Two servers wait in the pool; the one that has waited longest dies. The next file must not
// leave it unreaped behind the other, and must still be formatted by a server.
TEST(FormatGo, ReapsAServerThatDiedWhileItWaited) {
  using namespace std::chrono_literals;
  using support::testing::WaitUntil;
  GatedServers servers;
  if (!servers.Usable()) GTEST_SKIP() << "python3 is not installed";
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "the pool keeps one server on one core";
  // Two files at once, each held by its own server until its gate opens.
  const std::string first = "package  first\n", second = "package  second\n";
  support::Result<std::string> gotFirst = std::string(), gotSecond = std::string();
  std::thread a, b;
  JoinAtEnd joinAtEnd{servers, {&a, &b}};
  a = std::thread([&] { gotFirst = format::Format(support::Context(), "go", "a.go", first); });
  std::vector<pid_t> seen;
  ASSERT_TRUE(WaitUntil([&] { return (seen = servers.Live()).size() == 1; }, 10s));
  const pid_t older = seen[0];
  b = std::thread([&] { gotSecond = format::Format(support::Context(), "go", "b.go", second); });
  ASSERT_TRUE(WaitUntil([&] { return (seen = servers.Live()).size() == 2; }, 10s));
  const pid_t newer = seen[0] == older ? seen[1] : seen[0];
  // The first server answers and goes back to the pool first, then the second.
  servers.Open(older);
  a.join();
  servers.Open(newer);
  b.join();
  ASSERT_TRUE(gotFirst) << gotFirst.error().Message();
  ASSERT_TRUE(gotSecond) << gotSecond.error().Message();
  EXPECT_EQ(*gotFirst, first);  // the stand-in's answer: gofmt would have changed it
  EXPECT_EQ(*gotSecond, second);

  ::kill(older, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return IsZombie(older); }, 10s));
  for (const char* name : {"c.go", "d.go", "e.go"}) {
    auto got = format::Format(support::Context(), "go", name, first);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(*got, first) << name;
  }
  EXPECT_EQ(Zombies(), std::vector<pid_t>());
  EXPECT_EQ(servers.Live(), std::vector<pid_t>{newer});
}

// A server killed before it introduced itself says nothing about the program: the next file
// starts a fresh one instead of giving up on servers. (A program that ends by itself before its
// greeting is not started again: FallsBackToGofmtWithoutAWorkingServer.)
TEST(FormatGo, StartsAgainAfterAServerWasKilledBeforeItsGreeting) {
  using namespace std::chrono_literals;
  using support::testing::WaitUntil;
  if (!HaveGofmt()) GTEST_SKIP() << "gofmt is not installed (golang-go)";
  GatedServers servers;
  if (!servers.Usable()) GTEST_SKIP() << "python3 is not installed";
  const std::string source = "package  x\n";
  support::Result<std::string> got = std::string();
  std::thread a;
  JoinAtEnd joinAtEnd{servers, {&a}};
  a = std::thread([&] { got = format::Format(support::Context(), "go", "a.go", source); });
  std::vector<pid_t> seen;
  ASSERT_TRUE(WaitUntil([&] { return (seen = servers.Live()).size() == 1; }, 10s));
  ::kill(seen[0], SIGKILL);
  a.join();
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, "package x\n");  // gofmt's, after the server died

  servers.Open("all");
  got = format::Format(support::Context(), "go", "b.go", source);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, source);  // a new server's
  EXPECT_EQ(servers.Live().size(), 1u);
  EXPECT_EQ(Zombies(), std::vector<pid_t>());
}

TEST(FormatGo, SyntaxErrorCarriesGofmtsMessage) {
  if (!HaveGofmt()) GTEST_SKIP() << "gofmt is not installed (golang-go)";
  for (const char* source : {"package x\nfunc f( {\n", "package x\nvar = 1\nvar = 2\nfunc f( {\n", "x := := 1\n"}) {
    auto gofmt = process::Run({.Program = "gofmt", .Stdin = source});
    const auto* failed = gofmt ? nullptr : support::As<process::Output>(gofmt.error());
    ASSERT_NE(failed, nullptr) << source;
    std::string want = "format go: " + failed->Stderr;
    while (want.back() == '\n') want.pop_back();
    // Through the server, and through a gofmt child.
    for (const char* server : {static_cast<const char*>(nullptr), ""}) {
      ScopedEnv env(kServerOverride, server);
      auto out = format::Format(support::Context(), "go", "bad.go", source);
      ASSERT_FALSE(out) << source;
      EXPECT_EQ(out.error().Message(), want) << (server ? "gofmt child" : "server");
      EXPECT_NE(out.error().Message().find("format go: <standard input>:"), std::string::npos);
    }
  }
}

TEST(FormatGo, FragmentsAsGofmtTakesThem) {
  if (!HaveGofmt()) GTEST_SKIP() << "gofmt is not installed (golang-go)";
  // Declarations and statements without a package clause, with the white space around them
  // kept; white space alone; the build-constraint lines gofmt rewrites; numbers it normalises.
  for (const char* source : {"", " \n\n", "x := 1", "\n\n  \tx:=1\ny:=2 // two\n\n ", "func f(){}\nvar  a=1",
                             "  var x   =1 // c\n", "a+b", "\tfoo()\n\t// trailing\n", "import \"b\"\nimport \"a\"\n",
                             "// +build linux\n\npackage x\n", "x := 0X1p-2\ny:=0B101\nz:=0O17\n", "\r\npackage x\r\nvar  y=1\r\n"}) {
    auto gofmt = process::Run({.Program = "gofmt", .Stdin = source});
    ASSERT_TRUE(gofmt) << source << ": " << gofmt.error().Message();
    for (const char* server : {static_cast<const char*>(nullptr), ""}) {
      ScopedEnv env(kServerOverride, server);
      auto out = format::Format(support::Context(), "go", "x.go", source);
      ASSERT_TRUE(out) << source << ": " << out.error().Message();
      EXPECT_EQ(*out, gofmt->Stdout) << (server ? "gofmt child" : "server") << ": " << source;
    }
  }
}

TEST(FormatGo, MissingGofmtIsAnError) {
  auto empty = std::filesystem::temp_directory_path() / "format-empty-path";
  std::filesystem::create_directories(empty);
  ScopedEnv path("PATH", empty.c_str());
  {
    ScopedEnv noServer(kServerOverride, "");
    auto out = format::Format(support::Context(), "go", "x.go", "package x\n");
    ASSERT_FALSE(out);
    EXPECT_NE(out.error().Message().find("gofmt was not found"), std::string::npos) << out.error().Message();
    EXPECT_TRUE(support::Is(out.error(), process::ErrNotFound));
  }
  // The server needs no gofmt.
  if (HaveServer()) {
    auto out = format::Format(support::Context(), "go", "x.go", "package  x\n");
    ASSERT_TRUE(out) << out.error().Message();
    EXPECT_EQ(*out, "package x\n");
  }
}

TEST(FormatGo, CancelledContextIsAnError) {
  auto [ctx, cancel] = support::WithCancel(support::Context());
  cancel();
  for (const char* server : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv env(kServerOverride, server);
    auto out = format::Format(ctx, "go", "x.go", "package  x\n");
    ASSERT_FALSE(out);
    EXPECT_TRUE(support::Is(out.error(), support::ErrCanceled)) << out.error().Message();
  }
  // The server it did not reach stays usable.
  if (HaveGofmt()) {
    auto out = format::Format(support::Context(), "go", "x.go", "package  x\n");
    ASSERT_TRUE(out) << out.error().Message();
    EXPECT_EQ(*out, "package x\n");
  }
}

TEST(FormatJava, TextPassesKeepTheirLineLossCases) {
  EXPECT_EQ(format::stripTrailingEmptyComments("int a = 1; //  \nint b; // keep\n//\n"), "int a = 1;\nint b; // keep\n\n");
  struct Case {
    const char* in;
    const char* want;
  } before[] = {
      // An annotation's line comment becomes a block comment on the same line.
      {"@Override // why\nvoid f() {}\n", "@Override /* why */\nvoid f() {}\n"},
      {"  @SuppressWarnings(\"x\")   //  note  \nvoid f() {}\n", "  @SuppressWarnings(\"x\") /* note */\nvoid f() {}\n"},
      // A comment on the next line is pulled up onto the annotation line.
      {"@Override\n// next line\nvoid f() {}\n", "@Override /* next line */\nvoid f() {}\n"},
      // An empty line after the comment loses one line feed.
      {"@Override // c\n\nvoid f() {}\n", "@Override /* c */\nvoid f() {}\n"},
      // Statement lines ending in an empty comment lose it first.
      {"int a; //\n@Deprecated\nint b;\n", "int a;\n@Deprecated\nint b;\n"},
      {"@Override\nvoid f() {}\n", "@Override\nvoid f() {}\n"},
  };
  for (const auto& c : before) EXPECT_EQ(format::javaBeforePlugin(c.in), c.want) << c.in;
  Case after[] = {
      {"  // comment\n  ,\nnext\n", "  // comment\nnext\n"},
      {"// a\n\t , \t\n", "// a\n"},
      {"//\n,\n", "//\n,\n"},  // a comment needs at least one more character
      {"x // a\n,\n", "x // a\n,\n"},
  };
  for (const auto& c : after) EXPECT_EQ(format::javaAfterPlugin(c.in), c.want) << c.in;

  FakePlugin plugin;
  plugin.reply = [](std::string_view in) { return "class A {\n  // c\n  ,\n}\n" + std::string(in.substr(0, 0)); };
  auto out = format::formatJavaWith(plugin, "A.java", "@Override // x\nclass A {}\n");
  ASSERT_TRUE(out);
  EXPECT_EQ(plugin.seen, "@Override /* x */\nclass A {}\n");
  EXPECT_EQ(*out, "class A {\n  // c\n}\n");
  plugin.reply = [](std::string_view) -> support::Result<std::string> { return std::unexpected(support::New("syntax")); };
  out = format::formatJavaWith(plugin, "A.java", "broken {\n");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "broken {\n");
}

TEST(FormatPHP, MissingFinalLineFeedStaysMissing) {
  FakePlugin plugin;
  plugin.reply = [](std::string_view) { return std::string("<?php\necho 1;\n\n"); };
  EXPECT_EQ(format::formatPHPWith(plugin, "a.php", "<?php echo 1;").value(), "<?php\necho 1;");
  EXPECT_EQ(format::formatPHPWith(plugin, "a.php", "<?php echo 1;\n").value(), "<?php\necho 1;\n\n");
  EXPECT_EQ(format::formatPHPWith(plugin, "a.php", "").value(), "<?php\necho 1;\n\n");
  plugin.reply = [](std::string_view) -> support::Result<std::string> { return std::unexpected(support::New("bad")); };
  EXPECT_EQ(format::formatPHPWith(plugin, "a.php", "<?php x").value(), "<?php x");
}

TEST(FormatPlugins, EntryPointsWithoutEnginesKeepTheContent) {
  EXPECT_FALSE(format::ensureDPrint());
}

// Java goes through the clang-format program by its ".java" name, between the Java passes,
// only while the "java" switch is on.
TEST(FormatJava, TheClangFormatProgramLaysOutJavaFilesWhileTheSwitchIsOn) {
  const std::string in =
      "package a;\nimport java.util.List;\npublic final class A {\n@Override // why\npublic String toString() { "
      "return \"a\"; }\n  List<String> f(){return List.of();}\n}\n";
  const std::string want =
      "package a;\nimport java.util.List;\npublic final class A {\n    @Override /* why */\n    public String toString() {\n"
      "        return \"a\";\n    }\n    List<String> f() {\n        return List.of();\n    }\n}\n";
  format::SetFormattingEnabled("java", false);
  EXPECT_EQ(format::Format(support::Context(), "java", "src/main/java/a/A.java", in).value(), in);
  format::SetFormattingEnabled("java", true);
  auto out = format::Format(support::Context(), "java", "src/main/java/a/A.java", in);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, want);
  EXPECT_EQ(format::Format(support::Context(), "java", "src/main/java/a/A.java", *out).value(), *out)
      << "formatting twice changed the text";
  // Other files of the target stay as they are.
  EXPECT_EQ(format::Format(support::Context(), "java", "build.gradle", in).value(), in);
  format::SetFormattingEnabled("java", false);
}

TEST(FormatTerraform, CleanUpsOfOlderSyntax) {
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"single interpolation unwrapped", "a = \"${var.x}\"\n", "a = var.x\n"},
      {"literal prefix kept", "a = \"p-${var.x}\"\n", "a = \"p-${var.x}\"\n"},
      {"two interpolations kept", "a = \"${var.x}${var.y}\"\n", "a = \"${var.x}${var.y}\"\n"},
      {"nested quoted interpolation", "a = \"${lookup(m, \"k-${var.y}\")}\"\n", "a = lookup(m, \"k-${var.y}\")\n"},
      {"two-line interpolation parenthesised", "a = \"${var.x +\nvar.y}\"\n", "a = (var.x +\nvar.y)\n"},
      {"already parenthesised", "a = \"${(var.x +\nvar.y)}\"\n", "a = (var.x +\nvar.y)\n"},
      {"two groups are no wrapping", "a = \"${(var.x)\n+ (var.y)}\"\n", "a = ((var.x)\n+ (var.y))\n"},
      {"line comment counts as a line end", "a = \"${var.x + # c\nvar.y}\"\n", "a = (var.x + # c\nvar.y)\n"},
      {"quoted list type", "variable \"v\" {\n  type = \"list\"\n}\n", "variable \"v\" {\n  type = list(string)\n}\n"},
      {"quoted map and string types",
       "variable \"v\" {\n  type = \"map\"\n}\nvariable \"w\" {\n  type = \"string\"\n}\n",
       "variable \"v\" {\n  type = map(string)\n}\nvariable \"w\" {\n  type = string\n}\n"},
      {"bare map type", "variable \"v\" {\n  type = map\n}\n", "variable \"v\" {\n  type = map(any)\n}\n"},
      {"bare set and list", "variable v {\n type = set\n}\nvariable w {\n type = list\n}\n",
       "variable \"v\" {\n  type = set(any)\n}\nvariable \"w\" {\n  type = list(any)\n}\n"},
      {"type elsewhere is a value", "resource \"r\" \"n\" {\n  type = \"list\"\n  t2 = \"${x}\"\n}\n",
       "resource \"r\" \"n\" {\n  type = \"list\"\n  t2   = x\n}\n"},
      {"nested variable block is not top-level", "a {\n  variable \"v\" {\n    type = map\n  }\n}\n",
       "a {\n  variable \"v\" {\n    type = map\n  }\n}\n"},
      {"unquoted label quoted", "resource aws_instance web {\n}\n", "resource \"aws_instance\" \"web\" {\n}\n"},
      {"comments between labels dropped", "b \"x\" /* c */ \"y\" {}\n", "b \"x\" \"y\" {}\n"},
      {"syntax error byte for byte", "a = \"${var.x\"\n  b=1\n", "a = \"${var.x\"\n  b=1\n"},
      {"attribute value in nested block", "x {\n  y {\n    z = \"${a.b}\"\n  }\n}\n", "x {\n  y {\n    z = a.b\n  }\n}\n"},
  };
  format::tfFormat tf;
  for (const auto& c : cases) {
    EXPECT_EQ(tf.formatSourceCode(c.in, "main.tf"), c.want) << c.name;
    auto viaFormat = format::Format(support::Context(), "terraform", "main.tf", c.in);
    ASSERT_TRUE(viaFormat);
    EXPECT_EQ(*viaFormat, c.want) << c.name;
  }
}
