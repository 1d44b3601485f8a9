// Releasing loaded documents where their release runs late or elsewhere: from a static's
// destructor while the process ends, and on another thread than the one that loaded them. Run
// under the sanitizers, a read of released memory in the release walk fails these tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "openapi/openapi/openapi.h"

namespace openapi::openapi {
namespace {

// Schemas of both kinds (records and booleans), references, nested objects.
constexpr std::string_view kDocument =
    "openapi: 3.1.0\n"
    "info:\n  title: t\n  version: v\n"
    "paths:\n"
    "  /a:\n"
    "    get:\n"
    "      parameters:\n        - {name: q, in: query, schema: {type: string}}\n"
    "      responses:\n"
    "        '200':\n"
    "          description: ok\n"
    "          content:\n"
    "            application/json:\n"
    "              schema: {$ref: '#/components/schemas/A'}\n"
    "components:\n"
    "  schemas:\n"
    "    A:\n"
    "      type: object\n"
    "      additionalProperties: false\n"
    "      properties:\n"
    "        b: true\n"
    "        c: {type: array, items: {$ref: '#/components/schemas/A'}}\n";

std::shared_ptr<OpenAPI> Load() {
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, kDocument);
  if (!loaded || !loaded->first) return nullptr;
  return loaded->first;
}

// Made at its first use, so destroyed at exit after everything the loads below set up first.
struct Held {
  Held() {}  // not constant-initialised: made when the test first reaches it
  std::shared_ptr<OpenAPI> document;
};

TEST(ReleaseDeathTest, DocumentHeldByAStaticIsReleasedAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing made before
  EXPECT_EXIT(
      {
        static Held held;
        { auto first = Load(); }  // a release before: what it sets up is destroyed before `held`
        held.document = Load();
        std::exit(held.document ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Release, OnAnotherThreadThanTheLoad) {
  // Loaded on a thread that ends before the document is released here.
  std::shared_ptr<OpenAPI> fromThread;
  std::thread([&] { fromThread = Load(); }).join();
  ASSERT_NE(fromThread, nullptr);
  EXPECT_EQ(fromThread->Info.Title, "t");
  fromThread.reset();
  // Loaded here and released by a thread, which ends right after.
  std::shared_ptr<OpenAPI> here = Load();
  ASSERT_NE(here, nullptr);
  std::thread([doc = std::move(here)]() mutable { doc.reset(); }).join();
  // Many loads and releases crossing between threads at once.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 20; ++i) {
        auto a = Load();
        std::thread([a = std::move(a)]() mutable { a.reset(); }).join();
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace openapi::openapi
