/*
 * Checks the packed tree, its file system view and the template lookup against a fixture tree of
 * known content, and the built-in tree only for properties that do not depend on its exact files.
 * The fixture is unpacked once and shared by the tests, which works because a tree does not change
 * after construction. The counts, listings and modes written out here follow the files in
 * testdata/tree, so adding or removing a fixture file means updating them.
 */
#include "generator/pkg/templates/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/types/templates.h"
#include "generator/pkg/templates/filesystem.h"
#include "generator/pkg/templates/testdata/fixture.h"
#include "support/fs/fs.h"

namespace generator::templates {
namespace {

std::vector<std::string> NamesOf(const std::vector<TemplateFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.Name());
  return out;
}

TEST(TemplateTree, FixtureUnpacksWithItsCounts) {
  auto tree = fixture::Tree();
  // fixture::Tree gives null when its archive does not unpack, so this stops the test before the
  // pointer is used.
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->FileCount(), 42u);
  // Rows of the mode table: every file and every folder below the root.
  std::size_t folders = tree->EntryCount() - tree->FileCount();
  // EntryCount leaves out the two roots, "." and "templates", so 42 files and 27 folders mean 69
  // entries.
  EXPECT_EQ(folders, 27u);
}

TEST(TemplateTree, ModesComeFromTheSourceFilesExecutableBits) {
  TemplateFileSystem fsys(fixture::Tree());
  struct Case {
    const char* path;
    std::uint32_t mode;
  } cases[] = {
      {"templates/javav2/auxiliary/gradlew", 0755},
      {"templates/javav2/auxiliary/gradlew.bat", 0755},
      {"templates/pythonv2/auxiliary/scripts/publish.sh.stmpl", 0755},
      {"templates/javav2/auxiliary/build.gradle.stmpl", 0644},
      {"templates/go/main.ts", 0644},
      {"templates/java/SUNSET", 0644},
      {"templates/go", kModeDir | 0755},
      {"templates/javav2/auxiliary", kModeDir | 0755},
      {"templates", 0},
      {".", 0},
  };
  for (const Case& c : cases) {
    auto f = fsys.Open(c.path);
    ASSERT_TRUE(f) << c.path << ": " << f.error().Message();
    EXPECT_EQ(f->Mode(), c.mode) << c.path;
    auto info = f->Stat();
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)->Mode(), c.mode) << c.path;
    // The two roots are folders with mode 0, so the directory bit alone cannot tell what they are
    // and they are named here.
    EXPECT_EQ(f->IsDir(), (c.mode & kModeDir) != 0 || std::string(c.path) == "templates" || std::string(c.path) == ".");
    EXPECT_EQ(f->ModTime(), 0);
    EXPECT_EQ(f->Sys(), nullptr);
  }
  // An absent path has mode 0, like the roots.
  EXPECT_EQ(fixture::Tree()->Mode("templates/nope"), 0u);
}

TEST(TemplateTree, ListingIsInByteOrder) {
  TemplateFileSystem fsys(fixture::Tree());
  auto root = fsys.ReadDir("templates");
  ASSERT_TRUE(root);
  EXPECT_EQ(NamesOf(*root), (std::vector<std::string>{"cli", "common", "csharp", "go", "java", "javav2", "mcp-typescript",
                                                    "mockserver", "php", "postman", "python", "pythonv2", "ruby",
                                                    "terraform", "typescript", "typescriptv2", "unity"}));
  auto scripts = fsys.ReadDir("templates/pythonv2/auxiliary/scripts");
  ASSERT_TRUE(scripts);
  // "a" is a prefix of "a-b.txt" and so sorts first.
  EXPECT_EQ(NamesOf(*scripts), (std::vector<std::string>{"a", "a-b.txt", "publish.sh.stmpl"}));
  auto top = fsys.ReadDir(".");
  ASSERT_TRUE(top);
  EXPECT_EQ(NamesOf(*top), std::vector<std::string>{"templates"});
  // The same number as in the listing above, so none of those 17 is a file: TemplateNames leaves
  // files out.
  EXPECT_EQ(fixture::Tree()->TemplateNames().size(), 17u);  // "common" is a folder too
}

// Open checks the form of a path before it looks it up, so a badly formed path is invalid even
// when a cleaned form of it exists. A well-formed path below a file, or in another letter case, is
// merely absent.
TEST(TemplateTree, InvalidAndAbsentPathsFail) {
  TemplateFileSystem fsys(fixture::Tree());
  struct Case {
    const char* path;
    const support::Error* sentinel;
  } cases[] = {
      {"templates/go/", &support::fs::ErrInvalid},
      {"./templates/go", &support::fs::ErrInvalid},
      {"/templates/go", &support::fs::ErrInvalid},
      {"templates//go", &support::fs::ErrInvalid},
      {"templates/go/../cli", &support::fs::ErrInvalid},
      {"", &support::fs::ErrInvalid},
      {"templates/nope", &support::fs::ErrNotExist},
      {"templates/go/main.ts/x", &support::fs::ErrNotExist},
      {"Templates/go", &support::fs::ErrNotExist},
  };
  for (const Case& c : cases) {
    auto f = fsys.Open(c.path);
    ASSERT_FALSE(f) << c.path;
    EXPECT_TRUE(support::Is(f.error(), *c.sentinel)) << c.path << ": " << f.error().Message();
  }
  // Both paths open; the errors come from listing a file and from reading a folder.
  EXPECT_FALSE(fsys.ReadDir("templates/go/main.ts"));
  EXPECT_FALSE(fsys.ReadFile("templates/go"));
}

TEST(TemplateTree, FilesReadWholeAndInPieces) {
  TemplateFileSystem fsys(fixture::Tree());
  auto text = fsys.ReadFile("templates/pythonv2/auxiliary/scripts/publish.sh.stmpl");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "#!/bin/sh\necho publish\n");
  auto f = fsys.Open("templates/pythonv2/auxiliary/scripts/publish.sh.stmpl");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Name(), "publish.sh.stmpl");
  EXPECT_EQ(f->Size(), static_cast<std::int64_t>(text->size()));
  std::string got;
  // The text has 23 bytes, so a buffer of 5 gives reads of 5, 5, 5, 5 and 3 bytes, then 0 at the
  // end.
  char buf[5];
  while (true) {
    auto n = f->Read(buf);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    got.append(buf, *n);
  }
  EXPECT_EQ(got, *text);
  // An error converts to true when set, so false here means the close succeeded.
  EXPECT_FALSE(f->Close());
  EXPECT_TRUE(f->Close());  // a second close is an error
  EXPECT_FALSE(f->Read(buf));
  auto dir = fsys.Open("templates/go");
  ASSERT_TRUE(dir);
  // This handle was never closed, so the failure comes from its being a folder.
  EXPECT_FALSE(dir->Read(buf));
}

// PackedTree's own ReadFile and IsDir clean their paths first, unlike TemplateFileSystem, which
// refuses a path with ".." outright.
TEST(TemplateTree, ServesAsTheGeneratorsTree) {
  auto tree = fixture::Tree();
  EXPECT_TRUE(tree->IsDir("templates/go"));
  EXPECT_FALSE(tree->IsDir("templates/go/main.ts"));
  EXPECT_TRUE(tree->ReadFile("templates/go/main.ts"));
  // Module names of scripts are cleaned first, and never climb above the root.
  EXPECT_TRUE(tree->ReadFile("templates/go/readme/../main.ts"));
  auto up = tree->ReadFile("../templates/go/main.ts");
  ASSERT_FALSE(up);
  EXPECT_TRUE(support::Is(up.error(), support::fs::ErrNotExist));
  EXPECT_FALSE(tree->ReadFile("templates/go"));
}

TEST(TemplateTree, DamagedArchivesAreErrors) {
  EXPECT_FALSE(PackedTree::FromArchive("not an archive at all"));
  std::string data(fixture::PackedData());
  // Half of a real archive must fail as a whole; a tree with only the files before the cut would
  // hide the damage.
  EXPECT_FALSE(PackedTree::FromArchive(std::string_view(data).substr(0, data.size() / 2)));
}

TEST(TemplateTree, BuiltinTreeUnpacks) {
  auto tree = BuiltinTree();
  ASSERT_NE(tree, nullptr);
  // BuiltinTree falls back to an empty tree on damaged data, so the null check above cannot notice
  // it; this error does.
  EXPECT_FALSE(BuiltinTreeError()) << BuiltinTreeError().Message();
  EXPECT_TRUE(tree->IsDir("templates"));
  // Only templates with a working target are built in: each has its entry script.
  for (const std::string& name : tree->TemplateNames()) {
    if (name == "common") continue;
    EXPECT_TRUE(tree->ReadFile("templates/" + name + "/config.ts")) << name;
  }
}

TEST(TemplateLookup, OwnFilesShadowSharedOnesInOrder) {
  auto tree = fixture::Tree();
  // Searched after the template's own folder and before "templates/common". Only the cli cases get
  // it, which is why csharp does not find "readme/go_only.stmpl" although the file exists under
  // "templates/go".
  const std::vector<std::string> cliExtra{"templates/go"};
  struct Case {
    const char* templ;
    bool cli;
    const char* name;
    const char* want;  // null: not found
  } cases[] = {
      {"typescriptv2", false, "readme/server.stmpl", "templates/typescriptv2/readme/server.stmpl"},
      {"csharp", false, "readme/server.stmpl", "templates/common/readme/server.stmpl"},
      {"csharp", false, "common/examples.ts", "templates/common/common/examples.ts"},
      {"cli", true, "readme/server.stmpl", "templates/go/readme/server.stmpl"},
      {"cli", true, "readme/go_only.stmpl", "templates/go/readme/go_only.stmpl"},
      {"cli", true, "readme/cli_only.stmpl", "templates/cli/readme/cli_only.stmpl"},
      {"csharp", false, "readme/go_only.stmpl", nullptr},
      {"csharp", false, "templates/go/main.ts", "templates/go/main.ts"},  // the name unchanged
      {"csharp", false, "readme", nullptr},                               // folders are not files
  };
  for (const Case& c : cases) {
    auto got = LookupTemplateName(*tree, c.templ, c.cli ? std::span<const std::string>(cliExtra) : std::span<const std::string>(),
                                  c.name);
    if (!c.want) {
      ASSERT_FALSE(got) << c.templ << " " << c.name;
      EXPECT_TRUE(support::Is(got.error(), support::fs::ErrNotExist));
      continue;
    }
    ASSERT_TRUE(got) << c.templ << " " << c.name;
    EXPECT_EQ(*got, c.want);
  }
}

}  // namespace
}  // namespace generator::templates
