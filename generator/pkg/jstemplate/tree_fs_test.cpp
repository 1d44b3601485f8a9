/*
 * Tests the read-only view of a template tree, first directly on a small packed tree and then
 * through an engine that renders from it. The direct test goes from reading, modes and listing to
 * the errors for bad paths and attempted changes. The engine test installs its tree for the whole
 * process and replaces it again before it checks the rendered text.
 */
#include "generator/pkg/jstemplate/tree_fs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/pkg/jstemplate/engine.h"
#include "generator/pkg/jstemplate/testdata/fixture_tree.h"
#include "generator/pkg/templates/testdata/fixture.h"
#include "support/fs/fs.h"

namespace jst = generator::jstemplate;
namespace fs = support::fs;

namespace {

TEST(TemplateTreeFS, ReadsTheTreeWithItsModes) {
  auto tree = generator::templates::fixture::Tree();
  ASSERT_TRUE(tree);
  auto fsys = jst::NewTemplateTreeFS(generator::templates::TemplateFileSystem(tree));

  auto text = fsys->ReadFile("templates/go/main.ts");
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text, "// go jobs\n");
  // Both spellings clean to the same path. `value_or` turns a failed read into a plain mismatch.
  EXPECT_EQ(fsys->ReadFile("./templates//go/../go/main.ts").value_or(""), "// go jobs\n");

  const struct {
    const char* path;
    fs::FileType type;
    std::uint32_t mode;
  } stats[] = {
      {"templates/javav2/auxiliary/gradlew", fs::FileType::Regular, 0755},
      {"templates/javav2/auxiliary/build.gradle.stmpl", fs::FileType::Regular, 0644},
      {"templates/go", fs::FileType::Directory, 0755},
  };
  for (const auto& s : stats) {
    auto info = fsys->Stat(s.path);
    // `info` is dereferenced below, so a missing entry has to end the test here.
    ASSERT_TRUE(info) << s.path << ": " << info.error().Message();
    EXPECT_EQ(info->Type, s.type) << s.path;
    EXPECT_EQ(info->Mode, s.mode) << s.path;
    EXPECT_EQ(info->Name, fs::Base(s.path));
  }
  auto f = fsys->Open("templates/go/main.ts");
  ASSERT_TRUE(f);
  EXPECT_EQ(fs::ReadAll(**f).value_or(""), "// go jobs\n");
  // Ten characters and the line break make 11. The size is that of the whole file, although it has
  // just been read to its end.
  EXPECT_EQ((*f)->Stat()->Size, 11);

  auto list = fsys->ReadDir("templates/go/readme");
  ASSERT_TRUE(list) << list.error().Message();
  std::vector<std::string> names;
  for (const auto& i : *list) names.push_back(i.Name);
  // Comparing the whole vector also fixes the order of the entries.
  EXPECT_EQ(names, (std::vector<std::string>{"go_only.stmpl", "server.stmpl"}));
  // The root is written "."; a leading slash is refused, as shown below.
  EXPECT_TRUE(fsys->Stat(".")->IsDir());

  // Absent paths, paths that are no tree paths, folders read as files, and every change.
  EXPECT_TRUE(support::Is(fsys->Stat("templates/go/none.ts").error(), fs::ErrNotExist));
  EXPECT_EQ(fsys->Stat("templates/go/none.ts").error().Message(), "stat templates/go/none.ts: no such file or directory");
  // Cleaning removes neither a leading "/" nor a leading "..", so these paths are invalid rather
  // than absent.
  EXPECT_TRUE(support::Is(fsys->ReadFile("/templates/go/main.ts").error(), fs::ErrInvalid));
  EXPECT_TRUE(support::Is(fsys->Open("../templates/go/main.ts").error(), fs::ErrInvalid));
  EXPECT_FALSE(fsys->ReadFile("templates/go"));
  EXPECT_FALSE(fsys->ReadDir("templates/go/main.ts"));
  EXPECT_EQ(fsys->WriteFile("templates/go/x.ts", "x").Message(), "open templates/go/x.ts: read-only file system");
  // An `Error` is true when it holds a failure, so these lines expect the change to be refused.
  EXPECT_TRUE(fsys->Remove("templates/go/main.ts"));
  EXPECT_TRUE(fsys->Mkdir("templates/x"));
  // A `Result` is true on success: the file is still there after the refused removal.
  EXPECT_TRUE(fsys->ReadFile("templates/go/main.ts"));
}

// Engines read the installed tree: a template of the packed fixture tree renders through it.
TEST(TemplateTreeFS, EnginesReadTheInstalledTree) {
  auto tree = jst::fixture::Tree();
  ASSERT_TRUE(tree);
  jst::SetEmbeddedTemplateFS(jst::NewTemplateTreeFS(generator::templates::TemplateFileSystem(tree)));
  jst::Config cfg;
  // No folder to watch is set, so the engine finds "templates/fixture" in the installed tree.
  cfg.TemplateDir = "templates/fixture";
  auto engine = jst::New(support::Background(), "fixture", "fixture", "", cfg);
  ASSERT_TRUE(engine) << engine.error().Message();
  auto globals = support::js::HostValue(support::js::Map{
      {"Config", support::js::HostValue(support::js::Map{{"name", support::js::HostValue("acme")}})}});
  // Hands the scripts their globals before anything is rendered; "acme" in the expected text comes
  // from `Config`.
  ASSERT_FALSE((*engine)->Init(support::Background(), globals));
  auto text = (*engine)->TemplateString(support::Background(), "readme.stmpl", support::js::HostValue());
  // The rendered text is already held in `text`, so the tree can be replaced now, before a failing
  // assertion could leave the test early.
  jst::SetEmbeddedTemplateFS(jst::NewTemplateTreeFS(generator::templates::TemplateFileSystem()));
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text, "# Title\n## Part for acme\n");
}

}  // namespace
