#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "generator/internal/format/format.h"
#include "generator/pkg/logging/logging.h"
#include "support/process/process.h"

namespace generator::format {
namespace {

// A context whose logger keeps the warnings it is given.
struct RbLog {
  std::mutex mu;
  std::string lines;
  support::Context ctx;
  RbLog() {
    auto keep = [this](std::string_view line) {
      std::lock_guard guard(mu);
      lines += line;
    };
    ctx = logging::WithLogger(support::Context(), logging::NewWriterLogger(logging::Level::Warn, keep, [](std::string_view) {}));
  }
  std::string Lines() {
    std::lock_guard guard(mu);
    return lines;
  }
};

bool HaveRubocop() { return support::process::LookPath("rubocop") && support::process::LookPath("ruby"); }

// Layout only: spacing, indentation and alignment are corrected, nothing else changes, and a
// corrected file is its own correction.
TEST(FormatRuby, LayoutIsCorrectedAndFormattingIsIdempotent) {
  if (!HaveRubocop()) GTEST_SKIP() << "rubocop is not installed";
  struct Case {
    std::string in, want;
  } cases[] = {
      {"x = {a: 1}\n", "x = { a: 1 }\n"},
      {"module A\n      def x( a )\n  a+1\n    end\nend\n", "module A\n  def x(a)\n    a + 1\n  end\nend\n"},
      // Literals keep their bytes, quotes and interpolation-looking text included.
      {"x =  'a\\'#{b}  c'\n", "x = 'a\\'#{b}  c'\n"},
      {"", ""},
  };
  RbLog log;
  for (const Case& c : cases) {
    auto once = formatRuby(log.ctx, "a.rb", c.in);
    ASSERT_TRUE(once) << c.in;
    EXPECT_EQ(*once, c.want) << c.in;
    EXPECT_EQ(formatRuby(log.ctx, "a.rb", *once).value(), *once) << c.in;
  }
  EXPECT_EQ(log.Lines(), "");
}

// A file rubocop rejects is kept as generated, with the warning naming the file and the report.
TEST(FormatRuby, ARejectedFileIsKeptWithTheWarning) {
  if (!HaveRubocop()) GTEST_SKIP() << "rubocop is not installed";
  RbLog log;
  const std::string broken = "def x(\n  1\n";
  EXPECT_EQ(formatRuby(log.ctx, "lib/broken.rb", broken).value(), broken);
  const std::string text = log.Lines();
  EXPECT_NE(text.find("rubyfmt formatting failed"), std::string::npos) << text;
  EXPECT_NE(text.find("lib/broken.rb"), std::string::npos) << text;
  EXPECT_NE(text.find("unexpected"), std::string::npos) << text;
  // The child lives on for the next file.
  EXPECT_EQ(formatRuby(log.ctx, "a.rb", "y = [1,2]\n").value(), "y = [1, 2]\n");
}

// Threads format at once, each with a child of its own.
TEST(FormatRuby, FilesFormatInParallel) {
  if (!HaveRubocop()) GTEST_SKIP() << "rubocop is not installed";
  std::vector<std::thread> threads;
  std::vector<std::string> got(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      got[static_cast<std::size_t>(i)] = formatRuby(support::Context(), "a.rb", "z = {b:  " + std::to_string(i) + "}\n").value();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], "z = { b: " + std::to_string(i) + " }\n");
}

}  // namespace
}  // namespace generator::format
