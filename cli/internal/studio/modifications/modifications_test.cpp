#include "cli/internal/studio/modifications/modifications.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/suggestions/modification.h"
#include "openapi/overlay/loader/loader.h"

namespace cli::studio::modifications {
namespace {

namespace fs = std::filesystem;
namespace ov = ::openapi::overlay;

class StudioModifications : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("studio-mod-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / ".vantorel");
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static ov::Action MakeAction(const std::string& target, const std::string& type) {
    ov::Action a;
    a.Target = target;
    a.Remove = true;
    if (!type.empty()) core::suggestions::AddModificationExtension(a, {.Type = type, .Before = "a", .After = "b"});
    return a;
  }
  fs::path dir_, old_;
};

TEST_F(StudioModifications, FreePathSkipsTakenNames) {
  auto first = GetOverlayPath(dir_.string());
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, ".vantorel/vantorel-modifications-overlay.yaml");
  Touch(".vantorel/vantorel-modifications-overlay.yaml");
  EXPECT_EQ(*GetOverlayPath(dir_.string()), ".vantorel/vantorel-modifications-overlay-1.yaml");
  for (int i = 1; i <= 99; ++i) Touch(".vantorel/vantorel-modifications-overlay-" + std::to_string(i) + ".yaml");
  EXPECT_EQ(*GetOverlayPath(dir_.string()), ".vantorel/vantorel-modifications-overlay-100.yaml");
  Touch(".vantorel/vantorel-modifications-overlay-100.yaml");
  EXPECT_EQ(*GetOverlayPath(dir_.string()), ".vantorel/vantorel-modifications-overlay-100.yaml");
}

TEST_F(StudioModifications, BumpVersionCases) {
  struct Case {
    const char* current;
    const char* incoming;
    const char* want;
  };
  const Case cases[] = {
      {"0.0.0", "0.0.0", "0.0.1"},  {"0.0.1", "0.0.0", "0.0.2"},     {"0.0.3", "2.0.0", "2.0.0"},
      {"0.0.3", "0.0.1", "0.0.4"},  {"1.2", "0.0.0", "1.2.1"},       {"1.2.3-beta", "0.0.0", "1.2.4"},
      {"v1.2.3-beta", "", "0.0.1"}, {"v1.2.3-beta", "1.0", "1.2.4"}, {"latest", "1.0.0", "0.0.1"},
      {"1.2.3", "1.2.3-rc.1", "1.2.4"}, {"1.2.3-rc.1", "1.2.3", "1.2.3"}, {"1.2.3.4", "0", "1.2.4.4"},
  };
  for (const auto& c : cases) EXPECT_EQ(bumpVersion(c.current, c.incoming), c.want) << c.current << " " << c.incoming;
}

TEST_F(StudioModifications, UpsertWritesHeaderVersionsAndRegistersOnce) {
  ::config::workflow::Source source;
  ::config::workflow::Overlay fallback;
  fallback.FallbackCodeSamples.emplace();
  fallback.FallbackCodeSamples->FallbackCodeSamplesLanguage = "go";
  source.Overlays.push_back(fallback);
  ov::Overlay studio;
  studio.Info.Version = "0.0.0";
  studio.Info.Title = "ignored title";
  studio.Actions.push_back(MakeAction(R"($["paths"]["/a"]["get"])", "method-name"));
  const std::string path = *GetOverlayPath(dir_.string());
  auto written = UpsertOverlay(path, &source, studio);
  ASSERT_TRUE(written) << written.error().Message();
  EXPECT_EQ(*written, path);
  const std::string text = Read(path);
  EXPECT_NE(text.find("overlay: 1.0.0"), std::string::npos) << text;
  EXPECT_NE(text.find("x-vantorel-jsonpath: rfc9535"), std::string::npos) << text;
  EXPECT_NE(text.find("title: Vantorel Modifications"), std::string::npos) << text;
  EXPECT_NE(text.find("type: vantorel-modifications"), std::string::npos) << text;
  EXPECT_EQ(text.find("ignored title"), std::string::npos) << text;
  auto loaded = ov::loader::LoadOverlay(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Info.Version, "0.0.1");
  ASSERT_EQ(loaded->Actions.size(), 1u);
  ASSERT_EQ(source.Overlays.size(), 2u);
  EXPECT_TRUE(source.Overlays[0].FallbackCodeSamples.has_value());
  EXPECT_EQ(source.Overlays[1].Document->Location.str(), path);

  ASSERT_TRUE(UpsertOverlay(path, &source, studio));
  EXPECT_EQ(ov::loader::LoadOverlay(path)->Info.Version, "0.0.2");
  EXPECT_EQ(source.Overlays.size(), 2u);

  studio.Info.Version = "not a version";
  ASSERT_TRUE(UpsertOverlay(path, &source, studio));
  EXPECT_EQ(ov::loader::LoadOverlay(path)->Info.Version, "0.0.1");
}

TEST_F(StudioModifications, FailedLoadLeavesSourceAndFileAlone) {
  ::config::workflow::Source source;
  const std::string path = ".vantorel/vantorel-modifications-overlay.yaml";
  std::ofstream(path) << "overlay: [unclosed";
  auto written = UpsertOverlay(path, &source, ov::Overlay{});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().Message().find("failed to parse overlay from path"), std::string::npos);
  EXPECT_TRUE(source.Overlays.empty());
  EXPECT_EQ(Read(path), "overlay: [unclosed");
  // A file that cannot be written is not registered either.
  std::ofstream("missing-dir-file") << "a file where a folder should be";
  auto blocked2 = UpsertOverlay("missing-dir-file/sub/x.yaml", &source, ov::Overlay{});
  ASSERT_FALSE(blocked2);
  EXPECT_NE(blocked2.error().Message().find("error opening existing overlay file"), std::string::npos);
  EXPECT_TRUE(source.Overlays.empty());
}

TEST_F(StudioModifications, ModifiedTargetsAndAlreadySuggested) {
  ov::Overlay studio;
  studio.Actions = {MakeAction("A", "method-name"), MakeAction("B", "error-names"), MakeAction("C", "")};
  ASSERT_TRUE(UpsertOverlay(".vantorel/vantorel-modifications-overlay.yaml", nullptr, studio));
  auto targets = GetModifiedTargets(dir_.string(), "method-name");
  ASSERT_TRUE(targets) << targets.error().Message();
  EXPECT_EQ(*targets, std::vector<std::string>{"A"});
  EXPECT_FALSE(GetModifiedTargets((dir_ / "nothing").string(), "method-name"));

  const std::vector<ov::Action> existing = {MakeAction("T1", "method-name"), MakeAction("T2", "")};
  const std::vector<ov::Action> suggested = {MakeAction("T1", "method-name"), MakeAction("T2", "method-name"),
                                             MakeAction("T2", "")};
  auto left = RemoveAlreadySuggested(existing, suggested);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Target, "T2");
  EXPECT_EQ(core::suggestions::GetModificationExtension(left[0])->Type, "method-name");
  EXPECT_EQ(RemoveAlreadySuggested({}, suggested).size(), 3u);
}

}  // namespace
}  // namespace cli::studio::modifications
