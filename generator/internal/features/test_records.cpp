/*
 * Builds one list of test ids from two sources: template test files matched line by line, then
 * workflow documents parsed as Arazzo. The walk finishes the path list before a worker starts, so
 * the workers read it without a lock and share just an atomic cursor and the mutex around the
 * output. Ids from files therefore arrive in an order that varies between runs, while the workflow
 * ids follow them in sorted folder order. Repeated ids are kept. If the walk finds no file, the
 * result is empty and the workflow documents are not opened.
 */
#include "generator/internal/features/test_records.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "openapi/arazzo/arazzo.h"
#include "openapi/extensions/extensions.h"
#include "support/fs/fs.h"

namespace generator::features {

namespace {

// Bytes per line without the newline but with a carriage return still counted: 65536 passes, 65537
// fails the whole file.
constexpr std::size_t kMaxLine = 65536;
constexpr int kWorkers = 5;

std::string Join(std::string_view root, std::string_view rel) {
  if (root.empty()) return std::string(rel);
  return std::string(root) + "/" + std::string(rel);
}

// Files below `dir` in walk order (lexical within each folder, a folder entered where it
// stands); an error stops the walk, keeping what was collected.
void Walk(const std::string& dir, std::vector<std::string>& out) {
  struct Level {
    std::string dir;
    std::vector<support::fs::FileInfo> entries;
    std::size_t next = 0;
  };
  auto& os = support::fs::OS();
  auto list = [&os](const std::string& d) -> std::optional<Level> {
    auto entries = os.ReadDir(d);
    if (!entries) return std::nullopt;
    Level l{d, std::move(*entries), 0};
    std::sort(l.entries.begin(), l.entries.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    return l;
  };
  std::vector<Level> stack;
  auto first = list(dir);
  if (!first) return;
  stack.push_back(std::move(*first));
  while (!stack.empty()) {
    // This reference dies when the stack grows or shrinks, so the path is built and the position
    // advanced before the push below.
    Level& l = stack.back();
    if (l.next == l.entries.size()) {
      stack.pop_back();
      continue;
    }
    // Advancing before the descent lets the level resume behind the folder once its files are
    // done.
    const auto& e = l.entries[l.next++];
    std::string path = l.dir + "/" + e.Name;
    if (!e.IsDir()) {
      out.push_back(std::move(path));
      continue;
    }
    auto sub = list(path);
    if (!sub) return;
    stack.push_back(std::move(*sub));
  }
}

}  // namespace

support::Result<std::vector<std::string>> scanFileForTests(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) {
    return std::unexpected(support::Errorf("failed to open file %s: %w", std::string(path),
                                           support::fs::MakePathError("open", std::string(path), support::fs::ErrNotExist)));
  }
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kMaxLine) {
      return std::unexpected(support::Errorf("failed to scan file %s: %w", std::string(path), support::New("token too long")));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The loop runs over tests, not matches, so an id repeated within a line is added once, while
    // a line with "auth-basic-auth-empty" also yields "auth-basic-auth".
    for (Test t : AllTests()) {
      std::string_view id = String(t);
      if (line.find(id) != std::string::npos) out.emplace_back(id);
    }
  }
  if (in.bad()) return std::unexpected(support::Errorf("failed to scan file %s: %w", std::string(path), support::New("read error")));
  return out;
}

support::Result<std::vector<std::string>> getTestsFromTestsArazzo(const support::Context& ctx, std::string_view root) {
  std::vector<std::string> files;
  auto& os = support::fs::OS();
  // A missing folder is no error: the list of documents just stays empty.
  if (auto dirs = os.ReadDir(Join(root, "tests/tests"))) {
    std::vector<std::string> names;
    for (const auto& e : *dirs) {
      if (e.IsDir()) names.push_back(e.Name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      std::string p = Join(root, "tests/tests/" + n + "/tests.arazzo.yaml");
      // Test folders without a workflow document are passed over.
      if (auto info = os.Stat(p); info && !info->IsDir()) files.push_back(p);
    }
  }
  std::vector<std::string> out;
  for (const std::string& p : files) {
    auto text = os.ReadFile(p);
    // Unlike a template file that cannot be scanned, a document that cannot be read or parsed
    // fails the whole call.
    if (!text) return std::unexpected(text.error());
    std::istringstream in(*text);
    auto doc = openapi::arazzo::Unmarshal(ctx, in);
    if (!doc) return std::unexpected(doc.error());
    if (!doc->document) continue;
    for (const auto& wf : doc->document->Workflows) {
      if (!wf || !wf->Extensions) continue;
      auto id = openapi::extensions::GetExtensionValue<std::string>(wf->Extensions.get(), "x-vantorel-test-internal-id");
      if (id && !id->empty()) out.push_back(*id);
    }
  }
  return out;
}

support::Result<std::vector<std::string>> GetTestRecords(const support::Context& ctx, const Features& f,
                                                         std::string_view root) {
  std::vector<std::string> paths;
  Walk(Join(root, "templates/templates/" + f.Target().Template + "/tests"), paths);
  if (paths.empty()) return std::vector<std::string>{};
  std::vector<std::string> out;
  std::mutex mu;
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&] {
      try {
        // The atomic increment gives each index to one worker; an index past the end finishes its
        // loop.
        for (std::size_t at = next++; at < paths.size(); at = next++) {
          auto ids = scanFileForTests(paths[at]);
          if (!ids) continue;  // an unreadable file contributes nothing
          // Locked after the scan, so files are read in parallel and just the append is
          // serialized.
          std::lock_guard lock(mu);
          out.insert(out.end(), ids->begin(), ids->end());
        }
      } catch (...) {
        // A worker that fails stops; the others finish the paths.
      }
    });
  }
  // All workers must have ended before `out` is used below without the lock.
  for (auto& w : workers) w.join();
  auto arazzo = getTestsFromTestsArazzo(ctx, root);
  if (!arazzo) return std::unexpected(support::Errorf("failed to get tests from tests.arazzo.yaml: %w", arazzo.error()));
  out.insert(out.end(), arazzo->begin(), arazzo->end());
  return out;
}

}  // namespace generator::features
