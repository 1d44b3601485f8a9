// The runtime library of the Python target (generator/templates/pythonv2/auxiliary/src/_package/
// _lib), checked on its own under Debian's python3 with httpx: parameter styles, bodies,
// decoders, servers, retries with Retry-After, timeouts, security with cached OAuth2 tokens and
// the paging helpers (testdata/python/runtime_check.py), and mypy --strict over the library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "generator/pkg/generate/python_test_util.h"
#include "support/testing/testdata.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;
namespace pyt = python_testing;

class PythonRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = pyt::MissingPythonTools();
    if (!missing.empty()) GTEST_SKIP() << missing;
    dir_ = stdfs::path(::testing::TempDir()) / ("py_runtime_" + std::to_string(::getpid()));
    stdfs::remove_all(dir_);
    stdfs::create_directories(dir_ / "src/pkg");
    stdfs::copy(support::testing::SourcePath("generator/templates/pythonv2/auxiliary/src/_package/_lib"),
                dir_ / "src/pkg/_lib", stdfs::copy_options::recursive);
    pyt::WriteText(dir_ / "src/pkg/__init__.py", "");
    pyt::WriteText(dir_ / "src/pkg/py.typed", "");
  }
  void TearDown() override {
    if (!dir_.empty()) stdfs::remove_all(dir_);
  }
  stdfs::path dir_;
};

TEST_F(PythonRuntime, RequestsEncodingsRetriesAndSecurityBehave) {
  const std::string script =
      pyt::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/python/runtime_check.py"));
  ASSERT_FALSE(script.empty());
  auto [ok, out] = pyt::RunScript(dir_, script);
  EXPECT_TRUE(ok) << out;
  EXPECT_NE(out.find("all runtime checks passed"), std::string::npos) << out;
}

TEST_F(PythonRuntime, TheLibraryTypeChecksStrictly) {
  EXPECT_EQ(pyt::ByteCompile(dir_), "");
  EXPECT_EQ(pyt::TypeCheck(dir_), "");
}

}  // namespace
}  // namespace generator::generate
