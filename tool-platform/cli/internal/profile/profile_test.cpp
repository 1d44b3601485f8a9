/*
 * Exercises the profile store through its public calls, on real files in a temporary home. Each
 * test makes a `Home`, hands its `path` to the update and load calls, then compares the returned
 * profile, the error text or the raw file. `Project` and `Org` build the key data that updates
 * store. Within a test the steps lean on the file that earlier calls left behind, so their order
 * matters.
 */
#include "tool-platform/cli/internal/profile/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace profile = tool_platform::cli::profile;
namespace keys = tool_platform::server::gen::keys;
namespace fs = std::filesystem;

// Process id and test name make up the folder name, so test processes running side by side don't
// share files. `dir` must stay declared before `path`, whose initialiser reads it. `.mirl` is not
// created here, which leaves that to the first update.
struct Home {
  fs::path dir = fs::temp_directory_path() / ("profile-test-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string path = (dir / ".mirl" / "profile.json").string();
  Home() { fs::remove_all(dir); fs::create_directories(dir); }
  ~Home() { fs::remove_all(dir); }
  std::string Read() const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& text) const {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
  }
  unsigned Mode(const std::string& p) const {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
};

std::shared_ptr<keys::ValidateKeyProject> Project(const std::string& slug) {
  auto p = std::make_shared<keys::ValidateKeyProject>();
  p->ID = "id-" + slug;
  p->Name = "Project " + slug;
  p->Slug = slug;
  return p;
}

std::shared_ptr<keys::ValidateKeyOrganization> Org() {
  auto o = std::make_shared<keys::ValidateKeyOrganization>();
  o->ID = "o1";
  o->Name = "Acme <&>";
  o->Slug = "acme";
  return o;
}

TEST(Profile, FirstUpdateCreatesThePrivateFileInItsFixedForm) {
  Home h;
  auto none = profile::Load(h.path);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  ::umask(022);
  // Under umask 022 a file made with default permissions would be 0644, so the 0600 below shows
  // the mode is set explicitly. No project is requested and none was saved earlier, hence the
  // first one, `a`, becomes the default.
  ASSERT_FALSE(profile::UpdateOrCreate("sk-1", "https://api.example", Org(), {Project("a"), Project("b")}, h.path,
                                       "api-example", ""));
  EXPECT_EQ(h.Mode(fs::path(h.path).parent_path().string()), 0755u);
  EXPECT_EQ(h.Mode(h.path), 0600u);
  EXPECT_EQ(h.Read(), R"({
  "current": "api-example",
  "profiles": {
    "api-example": {
      "secret": "sk-1",
      "defaultProjectSlug": "a",
      "apiUrl": "https://api.example",
      "org": {
        "ID": "o1",
        "Name": "Acme \u003c\u0026\u003e",
        "Slug": "acme"
      },
      "projects": [
        {
          "ID": "id-a",
          "Name": "Project a",
          "Slug": "a"
        },
        {
          "ID": "id-b",
          "Name": "Project b",
          "Slug": "b"
        }
      ]
    }
  }
})");
  auto p = profile::Load(h.path);
  ASSERT_TRUE(p && *p);
  EXPECT_EQ((*p)->Name, "api-example");
  EXPECT_EQ((*p)->Org->Name, "Acme <&>");
  // A file left 0644 by an earlier writer is 0600 after the next save, and no temporary file stays.
  ::chmod(h.path.c_str(), 0644);
  ASSERT_FALSE(profile::UpdateProjectSlug(h.path, "b"));
  EXPECT_EQ(h.Mode(h.path), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(h.path).parent_path()), fs::directory_iterator()), 1);
}

// The rows fix the order of choice: a requested slug found among the projects, then the default
// saved earlier, then the first project, then nothing. Row two requests `x`, which isn't listed,
// and keeps `c` although the new projects are just `a` and `b`.
TEST(Profile, DefaultProjectChoice) {
  struct Case {
    std::string requested, previous;
    std::vector<std::string> projects;
    std::string want;
  };
  const Case cases[] = {{"b", "", {"a", "b"}, "b"}, {"x", "c", {"a", "b"}, "c"}, {"", "", {"a", "b"}, "a"},
                        {"", "", {}, ""},           {"b", "c", {"a", "b"}, "b"}};
  for (const Case& c : cases) {
    // Made anew for each row: the destructor wipes the folder, so no default carries over.
    Home h;
    if (!c.previous.empty()) {
      ASSERT_FALSE(profile::UpdateOrCreate("k0", "u", nullptr, {Project(c.previous)}, h.path, "p", c.previous));
    }
    std::vector<std::shared_ptr<keys::ValidateKeyProject>> list;
    for (const auto& s : c.projects) list.push_back(Project(s));
    ASSERT_FALSE(profile::UpdateOrCreate("k", "u", nullptr, list, h.path, "p", c.requested));
    auto p = profile::LoadByName(h.path, "p");
    ASSERT_TRUE(p && *p);
    EXPECT_EQ((*p)->DefaultProjectSlug, c.want) << c.requested << "/" << c.previous;
  }
}

TEST(Profile, ReadingRulesAndErrors) {
  Home h;
  h.Write(R"({"current":"x","profiles":{"x":{"SECRET":"k","org":{"id":"o","name":"N","slug":"s"},"projects":null,
    "extra":1},"y":{"secret":"k2","projects":[]},"z":null}})");
  auto x = profile::Load(h.path);
  ASSERT_TRUE(x && *x) << (x ? "" : x.error().Message());
  EXPECT_EQ((*x)->Secret, "k");
  EXPECT_EQ((*x)->Org->Slug, "s") << "lower-case member names read the same";
  EXPECT_FALSE((*x)->Projects);
  auto z = profile::LoadByName(h.path, "z");
  ASSERT_TRUE(z);
  EXPECT_FALSE(*z) << "a null entry is no profile";
  ASSERT_FALSE(profile::UpdateOrCreate("k3", "u", nullptr, {}, h.path, "w", ""));
  std::string saved = h.Read();
  EXPECT_EQ(saved.find("extra"), std::string::npos) << "unknown members are dropped on saving";
  EXPECT_LT(saved.find("\"w\""), saved.find("\"x\""));
  EXPECT_NE(saved.find("\"org\": null"), std::string::npos);
  EXPECT_NE(saved.find("\"projects\": []"), std::string::npos);

  struct Case {
    std::string content;
    std::string load;       // Load's error, "" for none
    bool byEmptyNameNone;   // LoadByName with an empty name gives none
  };
  const Case cases[] = {
      {"", "failed to parse profile file: ", false},
      {R"({"profiles":{}})", "profile file missing 'current' field", true},
      {R"({"current":"gone","profiles":{}})", "current profile 'gone' not found in profiles", true},
  };
  for (const Case& c : cases) {
    h.Write(c.content);
    auto l = profile::Load(h.path);
    ASSERT_FALSE(l);
    // `rfind` from position 0 can match only at the start, so this is a prefix test and the
    // parser's own wording may vary.
    EXPECT_EQ(l.error().Message().rfind(c.load, 0), 0u) << l.error().Message();
    auto byName = profile::LoadByName(h.path, "");
    // Without a usable `current`, `Load` reports an error while `LoadByName` with an empty name
    // gives none. False in the table means just that this check is skipped.
    if (c.byEmptyNameNone) {
      ASSERT_TRUE(byName);
      EXPECT_FALSE(*byName);
    }
  }
  h.Write("");
  auto upd = profile::UpdateOrCreate("k", "u", nullptr, {}, h.path, "p", "");
  EXPECT_EQ(upd.Message().rfind("failed to parse profile file: ", 0), 0u);
  EXPECT_EQ(profile::UpdateProjectSlug(h.path, "a").Message().rfind("failed to load profile: failed to parse", 0), 0u);
  EXPECT_EQ(h.Read(), "") << "a failed update leaves the file as it was";
  // An update takes an empty path literally and fails on reading it, rather than choosing the
  // default file.
  auto empty = profile::UpdateOrCreate("k", "u", nullptr, {}, "", "p", "");
  EXPECT_EQ(empty.Message().rfind("failed to read profile file: ", 0), 0u) << empty.Message();
}

TEST(Profile, ProjectSlugUpdatesAndLint) {
  Home h;
  // Four refusals follow as the state grows: no file, an empty `current`, a `current` without its
  // entry, then a slug outside the stored projects.
  EXPECT_EQ(profile::UpdateProjectSlug(h.path, "a").Message(), "no profile configuration found");
  h.Write(R"({"current":"","profiles":{}})");
  EXPECT_EQ(profile::UpdateProjectSlug(h.path, "a").Message(), "no current profile set");
  h.Write(R"({"current":"c","profiles":{}})");
  EXPECT_EQ(profile::UpdateProjectSlug(h.path, "a").Message(), "current profile 'c' not found");
  ASSERT_FALSE(profile::UpdateOrCreate("k", "u", Org(), {Project("a")}, h.path, "c", ""));
  EXPECT_EQ(profile::UpdateProjectSlug(h.path, "zz").Message(), "project 'zz' not found in available projects");
  // An empty slug is exempt from the project check and clears the default; lint then has no slug
  // to complain about.
  ASSERT_FALSE(profile::UpdateProjectSlug(h.path, ""));
  auto p = profile::Load(h.path);
  ASSERT_TRUE(p && *p);
  EXPECT_EQ((*p)->DefaultProjectSlug, "");
  EXPECT_TRUE(profile::LintProfile(&**p).empty());
  // `Projects` is present but empty, so `a` can't be found. The missing secret, address and
  // organisation add no messages of their own.
  profile::Profile lone{.DefaultProjectSlug = "a", .Projects = std::vector<std::shared_ptr<keys::ValidateKeyProject>>{}};
  EXPECT_EQ(profile::LintProfile(&lone), std::vector<std::string>{"default project 'a' not found in available projects"});
  EXPECT_TRUE(profile::LintProfile(nullptr).empty());
}

}  // namespace
