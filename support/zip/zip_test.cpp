/*
 * Round-trips small archives through the writer, the reader and the extractor, and checks that
 * altered ones are refused. Pack builds the three-entry archive the cases start from, and the
 * refusal cases patch its bytes at fixed zip offsets, so they depend on its entry order and on
 * headers without extra fields. Results and errors are tested as booleans with opposite senses: a
 * Result is true on success, an Error is true on failure.
 */
#include "support/zip/zip.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zip = support::zip;

namespace {

std::string Pack(const std::string& fileName = "dir/a.yaml", std::uint32_t perm = 0644) {
  zip::Writer w;
  EXPECT_FALSE(w.AddDir("dir/", 0555));
  EXPECT_FALSE(w.AddFile(fileName, perm, "openapi: 3.1.0\n"));
  EXPECT_FALSE(w.AddFile("empty.txt", 0444, ""));
  auto out = std::move(w).Finish();
  EXPECT_TRUE(out) << out.error().Message();
  return out ? *out : "";
}

// The search resumes behind the inserted text, so a `to` that contains `from` cannot loop forever.
void Replace(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

TEST(ZipWriter, RoundTripAndDeterminism) {
  std::string a = Pack(), b = Pack();
  EXPECT_EQ(a, b);
  auto entries = zip::Read(a);
  ASSERT_TRUE(entries) << entries.error().Message();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].Name, "dir/");
  EXPECT_TRUE((*entries)[0].Dir);
  EXPECT_EQ((*entries)[0].Perm, 0555u);
  EXPECT_EQ((*entries)[1].Content, "openapi: 3.1.0\n");
  EXPECT_EQ((*entries)[1].Perm, 0644u);
  EXPECT_EQ((*entries)[2].Content, "");
  EXPECT_EQ((*entries)[2].Perm, 0444u);
  // 1980-01-01 00:00 in the local header of the first entry, and no extra field.
  EXPECT_EQ(a.substr(10, 4), std::string("\x00\x00\x21\x00", 4));
  EXPECT_EQ(a.substr(28, 2), std::string("\x00\x00", 2));
}

TEST(ZipWriter, RefusesUncleanNames) {
  for (std::string name : {"/abs", "../up", "a/../b", "a//b", "./a", "a\\b", "", "dir"}) {
    zip::Writer w;
    // Only "dir" goes to AddDir, because it is a valid file name and is unclean only as a
    // directory without its trailing "/".
    bool dir = name == "dir";
    support::Error err = dir ? w.AddDir(name, 0555) : w.AddFile(name, 0644, "x");
    EXPECT_TRUE(err) << name;
  }
}

TEST(ZipReader, RefusesHostileArchives) {
  struct Case {
    const char* what;
    std::string archive;
    const char* want;
  };
  // The name has 11 bytes, as do both replacements, so the recorded name lengths and offsets stay
  // right and only the name check can object.
  std::string climbing = Pack("dir/ab.yaml");
  Replace(climbing, "dir/ab.yaml", "../x/a.yaml");
  std::string rooted = Pack("dir/ab.yaml");
  Replace(rooted, "dir/ab.yaml", "/etc/passwd");
  std::string link = Pack();
  // The external attributes of the second central entry: a symbolic link (0120777).
  std::size_t cd = link.find("PK\x01\x02");
  // The first match is the entry for "dir/"; searching on from behind its signature finds the one
  // for "dir/a.yaml".
  cd = link.find("PK\x01\x02", cd + 4);
  link[cd + 38] = 0;
  link[cd + 39] = 0;
  // The mode fills the upper two bytes, low byte first: 0xff then 0xa1 is 0xa1ff, which is
  // 0120777.
  link[cd + 40] = static_cast<char>(0xff);
  link[cd + 41] = static_cast<char>(0xa1);
  std::string corrupt = Pack();
  corrupt[corrupt.find("dir/a.yaml") + 10 + 2] ^= 0x55;  // inside the file's deflated data
  const Case cases[] = {
      {"climbing", climbing, "illegal entry name"},
      {"rooted", rooted, "illegal entry name"},
      {"link", link, "neither a directory nor a regular file"},
      {"truncated", Pack().substr(0, 40), "not a zip archive"},
      {"garbage", std::string(100, 'x'), "not a zip archive"},
  };
  for (const Case& c : cases) {
    auto got = zip::Read(c.archive);
    ASSERT_FALSE(got) << c.what;
    EXPECT_NE(got.error().Message().find(c.want), std::string::npos) << c.what << ": " << got.error().Message();
  }
  EXPECT_FALSE(zip::Read(corrupt));
  // Pack holds three entries, one above this limit, and its contents total 15 bytes against the
  // limit of 4 below.
  EXPECT_FALSE(zip::Read(Pack(), {.MaxEntries = 2}));
  EXPECT_FALSE(zip::Read(Pack(), {.MaxTotalBytes = 4}));
}

}  // namespace

namespace {

class ZipExtract : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp fills in the X characters in place.
    char tmpl[] = "/tmp/vantorel-zip-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ZipExtract, UnpacksInsideAndRefusesLinks) {
  ASSERT_FALSE(zip::Extract(Pack(), dir_));
  std::ifstream in(dir_ + "/dir/a.yaml");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "openapi: 3.1.0\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ + "/empty.txt"));
  // Unpacking again replaces the files, read-only ones included.
  EXPECT_FALSE(zip::Extract(Pack(), dir_));

  // A link planted where a folder or a file of the archive belongs is never followed.
  std::string other = dir_ + "-other";
  std::filesystem::create_directories(other);
  for (const char* planted : {"dir", "empty.txt"}) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // "dir" points at an existing folder, "empty.txt" at a target that does not exist. Following
    // either link would leave something in `other`, which the emptiness check below would catch.
    std::filesystem::create_symlink(other + (std::string(planted) == "dir" ? "" : "/target"), dir_ + "/" + planted);
    support::Error err = zip::Extract(Pack(), dir_);
    ASSERT_TRUE(err) << planted;
    EXPECT_TRUE(std::filesystem::is_empty(other)) << planted;
  }
  std::filesystem::remove_all(other);
  // The destination folder itself must already exist.
  EXPECT_TRUE(zip::Extract(Pack(), dir_ + "/missing"));
}

}  // namespace
