/*
 * Checks the directory choice on literal path lists, comparing the directory, the flag and the
 * exact log text. Nothing has to exist on disk, because the choice rests on the path strings
 * alone.
 */
#include "cli/internal/ci/actions/release_dir.h"

#include <gtest/gtest.h>

namespace cli::ci::actions::release_dir_test {

TEST(CIReleaseDir, FirstDecidingFileChoosesDirectoryAndSource) {
  struct Case {
    std::vector<std::string> files;
    std::string wantDir;
    bool wantReleasesMD;
    // The whole expected standard output, empty when no path decides. It ends in two newlines: one
    // from the message itself and one from the logger.
    std::string log;
  };
  for (const Case& c : std::vector<Case>{
           {{"README.md", "sdk/.vantorel/gen.lock"}, "sdk", false, "INFO:  Found gen.lock in sdk\n\n"},
           {{"packages/go/RELEASES.md", "sdk/.vantorel/gen.lock"}, "packages/go", true,
            "INFO:  Found RELEASES.md in packages/go\n\n"},
           {{"gen.lock"}, ".", false, "INFO:  Found gen.lock in .\n\n"},
           {{".vantorel/gen.lock"}, ".", false, "INFO:  Found gen.lock in .\n\n"},
           {{"clients/ts/gen.lock"}, "clients/ts", false, "INFO:  Found gen.lock in clients/ts\n\n"},
           {{"RELEASES.md"}, ".", true, "INFO:  Found RELEASES.md in .\n\n"},
           {{"src/index.ts", "package.json"}, "default", false, ""},
           {{}, "default", false, ""},
       }) {
    ::testing::internal::CaptureStdout();
    auto [dir, releasesMD] = GetDirAndShouldUseReleasesMD(c.files, "default", false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The first path labels a failing row; the empty list needs its own label because it has no
    // element 0 to read.
    EXPECT_EQ(dir, c.wantDir) << (c.files.empty() ? "" : c.files[0]);
    EXPECT_EQ(releasesMD, c.wantReleasesMD) << (c.files.empty() ? "" : c.files[0]);
    EXPECT_EQ(out, c.log);
  }
  // The default flag passes through a gen.lock decision.
  ::testing::internal::CaptureStdout();
  // Passing true tells a flag that is passed through from a fixed false, which the rows above
  // cannot do.
  EXPECT_EQ(GetDirAndShouldUseReleasesMD({"sdk/gen.lock"}, ".", true), std::make_pair(std::string("sdk"), true));
  ::testing::internal::GetCapturedStdout();
}

}  // namespace cli::ci::actions::release_dir_test
