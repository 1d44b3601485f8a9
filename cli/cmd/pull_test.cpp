/*
 * Checks bundle unpacking against the real file system, and the pull command's flag errors against
 * the built binary. The extraction tests build a zip in memory, hand its bytes to extractBundle
 * with a folder and limits, then look at both the returned error and what is on disk. They work in
 * a fresh temporary root with the target folder one level below it, so a file that escapes the
 * folder lands where a test can see it. The flag test uses its own temporary home and compares
 * exit code and stderr.
 */
#include "cli/cmd/pull.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/testing/binary.h"

namespace pull_cmd_test {
namespace {

namespace fs = std::filesystem;
using cli::cmd::extractBundle;
using cli::cmd::PullLimits;

struct Entry {
  // The defaults let a test write a regular file as {name, data}; a folder also passes its type,
  // and a link its type and target.
  Entry(std::string n, std::string d, unsigned t = AE_IFREG, std::string l = {})
      : name(std::move(n)), data(std::move(d)), type(t), link(std::move(l)) {}
  std::string name;
  std::string data;
  unsigned type;
  std::string link;
};

std::string Zip(const std::vector<Entry>& entries) {
  // libarchive writes into this fixed 4 MiB buffer and cannot grow it, so the entries of one test
  // have to fit in it, zip headers included.
  std::vector<char> buf(1 << 22);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, buf.data(), buf.size(), &used);
  for (const Entry& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.name.c_str());
    archive_entry_set_filetype(en, e.type);
    archive_entry_set_perm(en, e.type == AE_IFDIR ? 0755 : 0644);
    if (!e.link.empty()) archive_entry_set_symlink(en, e.link.c_str());
    archive_entry_set_size(en, static_cast<la_int64_t>(e.data.size()));
    archive_write_header(a, en);
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(en);
  }
  // Closing writes the zip's central directory and brings `used` up to date, so the result can be
  // cut from the buffer only after this call.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buf.data(), used);
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class PullExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "pull-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the template has to be a mutable string.
    root = ::mkdtemp(tmpl.data());
    // Only the path is set here; a test that needs the folder beforehand creates it.
    out = root / "out";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root, out;
};

TEST_F(PullExtract, WritesFilesInsideTheFolder) {
  fs::create_directories(out);
  std::ofstream(out / "openapi.yaml") << "old content that is longer than the new one\n";
  std::ofstream(out / "untouched.txt") << "keep\n";
  std::string zip = Zip({{"openapi.yaml", "new\n"}, {"overlays/names.yaml", "overlay\n"}, {"empty/", "", AE_IFDIR},
                         {"deep/er/", "", AE_IFDIR}, {"./a/./b.txt", "b\n"}});
  ASSERT_FALSE(extractBundle(zip, out.string(), {}));
  EXPECT_EQ(Read(out / "openapi.yaml"), "new\n");
  EXPECT_EQ(Read(out / "overlays/names.yaml"), "overlay\n");
  EXPECT_EQ(Read(out / "a/b.txt"), "b\n");
  EXPECT_EQ(Read(out / "untouched.txt"), "keep\n");
  EXPECT_FALSE(fs::exists(out / "empty"));  // a folder entry alone creates only its parent
  EXPECT_TRUE(fs::is_directory(out / "deep"));
  struct stat st{};
  ASSERT_EQ(::stat((out / "overlays").c_str(), &st), 0);
  // Masks out 0755 and expects nothing to be left: 0755 or a stricter 0700 passes, while 0775
  // leaves 0020 and fails. A strict umask therefore does not break the check.
  EXPECT_EQ(st.st_mode & 0777 & ~0755u, 0u);
  ASSERT_EQ(::stat((out / "overlays/names.yaml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777 & ~0644u, 0u);
}

TEST_F(PullExtract, RefusesWhatWouldLeaveTheFolderOrExceedTheCaps) {
  fs::create_directories(out);
  // An empty message means the bundle must unpack. Otherwise the error has to contain the message,
  // so a prefix is enough where the rest of the path does not matter.
  struct Case {
    std::vector<Entry> entries;
    PullLimits limits;
    std::string message;
  } cases[] = {
      {{{"ok.txt", "x"}, {"../evil.txt", "x"}}, {}, "illegal file path: " + (root / "evil.txt").string()},
      {{{"a/../../evil.txt", "x"}}, {}, "illegal file path: "},
      {{{"/etc/evil.txt", "x"}}, {}, ""},  // an absolute name is joined under the folder
      {{{"link", "", AE_IFLNK, "/etc/passwd"}}, {}, "illegal entry link: only files and folders are unpacked"},
      {{{"big.bin", std::string(5000, 'a')}}, {.MaxUncompressedBytes = 4096, .MaxEntries = 10}, "bundle is larger than 4096 bytes uncompressed"},
      {{{"a", "1"}, {"b", "2"}, {"c", "3"}}, {.MaxUncompressedBytes = 1 << 20, .MaxEntries = 2}, "bundle has more than 2 entries"},
  };
  for (const Case& c : cases) {
    // The cases share one output folder and run in order, so files of earlier cases remain; the
    // checks after the loop rely on that.
    support::Error err = extractBundle(Zip(c.entries), out.string(), c.limits);
    if (c.message.empty()) {
      EXPECT_FALSE(err) << err.Message();
      continue;
    }
    ASSERT_TRUE(err) << c.message;
    EXPECT_NE(err.Message().find(c.message), std::string::npos) << err.Message();
  }
  // Both dotted names resolve to this path: out/../evil.txt and out/a/../../evil.txt.
  EXPECT_FALSE(fs::exists(root / "evil.txt"));
  EXPECT_TRUE(fs::exists(out / "ok.txt"));  // written before the refused entry
  EXPECT_TRUE(fs::exists(out / "etc/evil.txt"));
  EXPECT_FALSE(fs::is_symlink(out / "link"));
  support::Error notZip = extractBundle("not a zip", out.string(), {});
  ASSERT_TRUE(notZip);
  EXPECT_TRUE(notZip.Message().starts_with("failed to ")) << notZip.Message();
}

TEST_F(PullExtract, ALinkInTheFolderIsNotWrittenThrough) {
  fs::create_directories(out);
  fs::create_directories(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", out / "sub");
  std::ofstream(root / "target.txt") << "precious\n";
  fs::create_symlink(root / "target.txt", out / "file.txt");
  // An error converts to true, so these two lines expect a refusal: first for a linked folder in
  // the middle of the path, then for a linked file as its last part.
  EXPECT_TRUE(extractBundle(Zip({{"sub/x.txt", "x"}}), out.string(), {}));
  EXPECT_TRUE(extractBundle(Zip({{"file.txt", "x"}}), out.string(), {}));
  EXPECT_FALSE(fs::exists(root / "elsewhere/x.txt"));
  EXPECT_EQ(Read(root / "target.txt"), "precious\n");
}

TEST_F(PullExtract, TheCurrentFolderWorks) {
  fs::create_directories(out);
  const fs::path before = fs::current_path();
  fs::current_path(out);
  support::Error err = extractBundle(Zip({{"openapi.yaml", "y\n"}}), ".", {});
  // The working directory belongs to the whole process, so it is restored before the assertions: a
  // failing ASSERT returns at once, and TearDown would then delete the folder the process stands
  // in.
  fs::current_path(before);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(Read(out / "openapi.yaml"), "y\n");
}

TEST(PullCommand, FlagChecks) {
  std::string tmpl = (fs::temp_directory_path() / "pullcmd-XXXXXX").string();
  std::string dir = ::mkdtemp(tmpl.data());
  fs::create_directories(dir + "/home/.vantorel");
  std::vector<std::string> env = {"HOME=" + dir + "/home", "VANTOREL_API_KEY=", "NO_COLOR=1"};
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"pull", "--format", "yaml"}, "invalid format \"yaml\": must be 'table' or 'json'"},
      {{"pull", "--list", "--format", "JSON"}, "invalid format \"JSON\": must be 'table' or 'json'"},
      {{"pull", "--list-tags"}, "--list-tags requires --spec to be specified"},
      {{"pull", "--spec", "pets"}, "no API key available, please run 'vantorel auth' to authenticate"},
      {{"pull", "--spec", "pets", "--list-tags"}, "no API key available, please run 'vantorel auth' to authenticate"},
      // Off a terminal the browser does not start: nothing waits for input.
      {{"pull"}, "no spec given: name one with --spec (vantorel pull --list shows them)"},
      {{"pull", "--output-dir", "x", "--revision", "v1"}, "no spec given: name one with --spec"},
  };
  for (const Case& c : cases) {
    auto out = support::testing::RunBinary(c.args, env, dir);
    EXPECT_EQ(out.ExitCode, 1) << c.message;
    EXPECT_NE(out.Stderr.find(c.message), std::string::npos) << out.Stderr;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pull_cmd_test
