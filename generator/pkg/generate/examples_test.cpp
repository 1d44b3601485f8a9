/*
 * Generates each shared example document twice into the same folder and checks that the second run
 * leaves the output and gen.lock as they were. Four threads take documents from a shared counter,
 * each working in its own folder, and the outcomes are judged after all threads have finished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>

#include "config/lockfile/lockfile.h"
#include "generator/pkg/generate/generate_test_util.h"
#include "support/testing/env.h"

namespace generator::generate {
namespace {

using testutil::GenerateTest;
class GenerateExamples : public GenerateTest {};
namespace fs = support::fs;

// A document refused on the first run has `generated` false and an empty `failure`: refusal is
// acceptable behaviour.
struct Outcome {
  bool generated = false;
  std::string failure;  // empty when the document behaved
};

// Generates the document twice into its own folder.
Outcome RegenerateTwice(const std::string& bytes, const std::string& out,
                        const std::shared_ptr<fixture::FixtureTemplateEngine>& engine) {
  Outcome o;
  (void)fs::OS().RemoveAll(out);
  if (fs::OS().MkdirAll(out)) return {false, "cannot make " + out};
  auto quiet = logging::NewWriterLogger(logging::Level::Error, {}, {});
  // Each run gets a new generator and its own recorder; only the template engine is shared, so the
  // second run meets the first one's files on disk.
  auto run = [&](testutil::Recorder& rec) {
    auto g = *New({WithServices(fixture::NewServices(engine)), WithLogger(quiet), WithWarningLoggerDisabled(),
                   WithProgressUpdates("t", rec.Callback(), false, true)});
    return g->Generate(support::Context(), bytes, "openapi.yaml", false, "toy", out, false);
  };
  testutil::Recorder first, second;
  Errors errs = run(first);
  if (!errs.empty()) {
    // Documents with fatal findings stop at validation and write nothing.
    if (fs::OS().Exists(out + "/README.md")) o.failure = "a refused document wrote its README";
    return o;
  }
  o.generated = true;
  // Read before the second run, which writes the file again.
  auto lock = fs::OS().ReadFile(out + "/.vantorel/gen.lock");
  errs = run(second);
  if (!errs.empty()) return {true, "second run: " + errs[0].Message()};
  auto files = second.Files(out);
  if (files != std::vector<std::string>{"unchanged README.md"}) {
    std::string list;
    for (const auto& f : files) list += f + "; ";
    return {true, "second run changed files: " + list};
  }
  auto again = fs::OS().ReadFile(out + "/.vantorel/gen.lock");
  // A lock file missing after either run also counts as a failure.
  if (!lock || !again || *lock != *again) return {true, "gen.lock changed"};
  (void)fs::OS().RemoveAll(out);
  return o;
}

// Every OpenAPI 3.x document of the shared examples, generated twice: the second run changes
// no file (only the main README is announced) and writes the same gen.lock.
TEST_F(GenerateExamples, EveryExampleDocumentRegeneratesIdempotently) {
  auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "oas-examples not found";
  // Set before the threads start, since the environment belongs to the whole process.
  support::testing::ScopedEnv workers("VANTOREL_DEBUG_CONCURRENCY", "2");
  std::vector<std::filesystem::path> docs;
  for (const char* version : {"3.0", "3.1"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / version)) {
      auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".yaml" || ext == ".yml" || ext == ".json")) docs.push_back(e.path());
    }
  }
  // Directory iteration has no fixed order; sorting makes the reports come out in the same order
  // each time.
  std::sort(docs.begin(), docs.end());
  ASSERT_FALSE(docs.empty());
  // Sized up front, so each thread writes its own elements without a lock and nothing is moved.
  std::vector<Outcome> outcomes(docs.size());
  std::atomic<std::size_t> next{0};
  // The runs wait on script engines more than they compute: a few at once.
  std::vector<std::thread> pool;
  for (int w = 0; w < 4; ++w) {
    pool.emplace_back([&, w] {
      // The atomic increment gives each index to one thread. With 10 documents the threads stop on
      // 10, 11, 12 and 13.
      for (std::size_t i = next++; i < docs.size(); i = next++) {
        auto bytes = fs::OS().ReadFile(docs[i].string());
        if (!bytes) {
          outcomes[i] = {false, "cannot read"};
          continue;
        }
        outcomes[i] = RegenerateTwice(*bytes, out_ + "/" + std::to_string(w), engine_);
      }
    });
  }
  for (auto& t : pool) t.join();
  int generated = 0;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(outcomes[i].failure, "") << docs[i].string();
    generated += outcomes[i].generated;
  }
  std::cout << "examples: documents=" << docs.size() << " generated=" << generated << "\n";
  // Refused documents report no failure, so this catches a run that refuses most of them: of 101
  // documents at least 51 must generate.
  EXPECT_GT(generated, static_cast<int>(docs.size()) / 2);
}

}  // namespace
}  // namespace generator::generate
