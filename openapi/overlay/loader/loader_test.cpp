/*
 * Checks how `extends` URLs become local paths and how documents are loaded from disk, directly or
 * through an overlay. The path cases are a table run through one helper that folds result and
 * error into a single string. The loading test writes its own files into a temporary directory and
 * removes it at the end.
 */
#include "openapi/overlay/loader/loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace openapi::overlay::loader {
namespace {

// Prefixes failures with "error: ", so one expected string per case covers both outcomes.
std::string Extends(const std::string& e) {
  Overlay o;
  o.Extends = e;
  auto p = GetOverlayExtendsPath(o);
  return p ? *p : "error: " + p.error().Message();
}

TEST(Loader, ExtendsPaths) {
  // Slashes in drive-letter paths are rewritten where the preferred separator differs, so those
  // two expectations depend on the platform; the others do not.
  const bool windows = std::filesystem::path::preferred_separator == '\\';
  struct Case {
    std::string extends, want;
  } cases[] = {
      {"file:///srv/specs/api.yaml", "/srv/specs/api.yaml"},
      {"file:///C:/specs/api.yaml", windows ? "C:\\specs\\api.yaml" : "C:/specs/api.yaml"},
      {"file://C:/specs/api.yaml", windows ? "C:\\specs\\api.yaml" : "C:/specs/api.yaml"},
      {"file://host/srv/a%20b.yaml", "/srv/a b.yaml"},
      {"FILE:///srv/api.yaml", "/srv/api.yaml"},
      {"https://example.com/api.yaml", "error: only file:// extends URLs are supported, not \"https://example.com/api.yaml\""},
      {"api.yaml", "error: only file:// extends URLs are supported, not \"api.yaml\""},
      {"", "error: overlay does not specify an extends URL"},
  };
  for (const Case& c : cases) EXPECT_EQ(Extends(c.extends), c.want) << c.extends;
  // `%zz` is no valid percent escape. Only the start of the message is compared, because the rest
  // is worded by the URL library.
  EXPECT_EQ(Extends("file:///bad%zz").rfind("error: failed to parse URL \"file:///bad%zz\": ", 0), 0u);
}

TEST(Loader, Specifications) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("overlay-loader-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string multi = (dir / "multi.yaml").string();
  const std::string empty = (dir / "empty.yaml").string();
  // Two documents in one file: the load must succeed and give the first, whose mapping starts with
  // the key `a`.
  std::ofstream(multi) << "a: 1\n---\nb: 2\n";
  std::ofstream(empty) << "";

  auto doc = LoadSpecification(multi);
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_EQ((*doc)->Kind, support::yaml::Kind::Document);
  EXPECT_EQ((*doc)->Content[0]->Content[0]->Value, "a");

  auto e = LoadSpecification(empty);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Message().rfind("failed to parse schema at path \"" + empty + "\": ", 0), 0u);
  auto missing = LoadSpecification((dir / "nope.yaml").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message().rfind("failed to open schema from path ", 0), 0u);

  Overlay o;
  // With no path and no `extends`, the failure is reported through `Err` while `Node` stays null
  // and `Path` empty.
  auto none = LoadEitherSpecification("", o);
  EXPECT_FALSE(none.Node);
  EXPECT_EQ(none.Path, "");
  EXPECT_EQ(none.Err.Message(), "overlay does not specify an extends URL");
  o.Extends = "file://" + multi;
  auto viaExtends = LoadEitherSpecification("", o);
  ASSERT_TRUE(viaExtends.Node) << viaExtends.Err.Message();
  EXPECT_EQ(viaExtends.Path, multi);
  // The default overlay has no `extends`, so success here shows that an explicit path bypasses the
  // overlay.
  auto direct = LoadEitherSpecification(multi, Overlay{});
  ASSERT_TRUE(direct.Node);
  EXPECT_EQ(direct.Path, multi);

  auto ov = LoadOverlay((dir / "nope.overlay.yaml").string());
  ASSERT_FALSE(ov);
  EXPECT_EQ(ov.error().Message().rfind("failed to parse overlay from path ", 0), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace openapi::overlay::loader
