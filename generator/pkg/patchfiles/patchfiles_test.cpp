/*
 * Checks the patch store on an in-memory file system under "/sdk": a missing folder, the suffix
 * rule, the naming in both directions and the order of the list. A wrapper that fails one read
 * plays a file lost between listing and reading. The tests share no state, since each builds its
 * own tree.
 */
#include "generator/pkg/patchfiles/patchfiles.h"

#include <gtest/gtest.h>

namespace generator::patchfiles {
namespace {

namespace fs = support::fs;

struct Tree {
  std::unique_ptr<fs::FS> mem = fs::NewMemFS();
  // Creates the parent folders first, as the file is written into them. A failed ASSERT leaves
  // this method but not the test that called it.
  void Write(const std::string& path, const std::string& data = "diff") {
    ASSERT_FALSE(mem->MkdirAll(fs::Dir("/sdk/" + path)));
    ASSERT_FALSE(mem->WriteFile("/sdk/" + path, data));
  }
};

TEST(PatchFiles, NoPatchesDirectory) {
  Tree t;
  ASSERT_FALSE(t.mem->MkdirAll("/sdk"));
  // Compares the value held, so an error would fail here as well; the EXPECT_FALSE on a whole
  // result in the last test asks for an error instead.
  EXPECT_EQ(HasAny(*t.mem, "/sdk"), false);
  EXPECT_TRUE(ExistingPaths(*t.mem, "/sdk")->empty());
  EXPECT_TRUE(ReadAll(*t.mem, "/sdk")->empty());
  auto r = Read(*t.mem, "/sdk", "src/a.ts");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Found);
}

TEST(PatchFiles, OnlyFilesWithTheSuffixCount) {
  Tree t;
  t.Write(".vantorel/patches/notes.txt");
  // The suffix is matched with its case, and the subfolder makes the walk descend before it finds
  // nothing.
  t.Write(".vantorel/patches/sub/a.ts.PATCH");
  EXPECT_EQ(HasAny(*t.mem, "/sdk"), false);
  EXPECT_TRUE(ExistingPaths(*t.mem, "/sdk")->empty());
}

TEST(PatchFiles, NamingListingAndReading) {
  Tree t;
  t.Write(".vantorel/patches/src/models/pet.ts.patch", "pet");
  t.Write(".vantorel/patches/x.patch.patch", "x");
  t.Write(".vantorel/patches/b_c.ts.patch", "bc");
  t.Write(".vantorel/patches/b/a.ts.patch", "ba");
  for (auto p : {"src/models/pet.ts", "src\\models\\pet.ts", "./src//models/pet.ts"}) {
    EXPECT_EQ(PathFor("/sdk", p), "/sdk/.vantorel/patches/src/models/pet.ts.patch") << p;
  }
  EXPECT_EQ(HasAny(*t.mem, "/sdk"), true);
  // Byte order puts "b/a.ts" before "b_c.ts", as "/" is 0x2F and "_" is 0x5F. One suffix is
  // dropped, so "x.patch.patch" is listed as "x.patch".
  EXPECT_EQ(*ExistingPaths(*t.mem, "/sdk"), (std::vector<std::string>{"b/a.ts", "b_c.ts", "src/models/pet.ts", "x.patch"}));
  auto all = ReadAll(*t.mem, "/sdk");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 4u);
  EXPECT_EQ((*all)[2].Path, "src/models/pet.ts");
  EXPECT_EQ((*all)[2].Data, "pet");
  EXPECT_EQ(normalizeGeneratedPath(""), ".");
  EXPECT_EQ(normalizeGeneratedPath("../a/./b/"), "../a/b");
}

// A file that vanishes between listing and reading is left out.
class VanishingFS final : public fs::FS {
 public:
  // Keeps a reference, so the wrapped file system must outlive this object.
  explicit VanishingFS(fs::FS& inner) : inner_(inner) {}
  support::Result<std::unique_ptr<fs::File>> Open(std::string_view p) override { return inner_.Open(p); }
  support::Result<std::string> ReadFile(std::string_view p) override {
    // ReadDir still lists the file. ENOENT is what Read turns into a result with `Found` false; an
    // error of another kind would make ReadAll fail.
    if (p.ends_with("gone.ts.patch")) return std::unexpected(fs::MakePathError("open", std::string(p), ENOENT));
    return inner_.ReadFile(p);
  }
  support::Error WriteFile(std::string_view p, std::string_view d, std::uint32_t m) override { return inner_.WriteFile(p, d, m); }
  support::Error WriteFileAtomic(std::string_view p, std::string_view d, std::uint32_t m) override { return inner_.WriteFileAtomic(p, d, m); }
  support::Result<fs::FileInfo> Stat(std::string_view p) override { return inner_.Stat(p); }
  support::Result<fs::FileInfo> Lstat(std::string_view p) override { return inner_.Lstat(p); }
  support::Result<std::vector<fs::FileInfo>> ReadDir(std::string_view p) override { return inner_.ReadDir(p); }
  support::Error Mkdir(std::string_view p, std::uint32_t m) override { return inner_.Mkdir(p, m); }
  support::Error Remove(std::string_view p) override { return inner_.Remove(p); }
  support::Error RemoveAll(std::string_view p) override { return inner_.RemoveAll(p); }
  support::Error Rename(std::string_view a, std::string_view b) override { return inner_.Rename(a, b); }
  support::Error Symlink(std::string_view a, std::string_view b) override { return inner_.Symlink(a, b); }
  support::Result<std::string> Readlink(std::string_view p) override { return inner_.Readlink(p); }
  std::string TempDir() override { return inner_.TempDir(); }

 private:
  fs::FS& inner_;
};

TEST(PatchFiles, VanishedFileAndPlainFileInPlaceOfTheFolder) {
  Tree t;
  t.Write(".vantorel/patches/gone.ts.patch");
  t.Write(".vantorel/patches/kept.ts.patch");
  VanishingFS v(*t.mem);
  auto all = ReadAll(v, "/sdk");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].Path, "kept.ts");

  Tree plain;
  // Here "patches" is itself a file: Stat succeeds, ReadDir fails, and both calls below return
  // that error.
  plain.Write(".vantorel/patches", "not a folder");
  EXPECT_FALSE(HasAny(*plain.mem, "/sdk"));
  EXPECT_FALSE(ExistingPaths(*plain.mem, "/sdk"));
}

}  // namespace
}  // namespace generator::patchfiles
