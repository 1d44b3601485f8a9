/*
 * Tests the environment accessors by setting variables through scoped guards and comparing the
 * results with tables of cases. Standard output is captured around each numeric call, so that a
 * printed failure can be tied to the one variable that caused it.
 */
#include "generator/internal/env/env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/testing/env.h"

namespace generator::env {
namespace {

using support::testing::ScopedEnv;

TEST(Env, ExactAndLenientParsing) {
  struct Case {
    const char* value;  // null: unset
    bool exact;
    bool lenient;
  };
  const Case cases[] = {
      {nullptr, false, false}, {"", false, false},    {"true", true, true},  {"TRUE", false, true},
      {"1", false, true},      {"yes", false, true},  {"false", false, false}, {"FALSE", false, true},
  };
  for (const Case& c : cases) {
    // The guards need names: an unnamed temporary would be destroyed at the end of its own
    // statement, before the checks below read the environment.
    ScopedEnv debug(kDebug, c.value);
    ScopedEnv cycles(kDebugCycles, c.value);
    ScopedEnv writes(kDebugWriteFiles, c.value);
    ScopedEnv mock(kDebugDisableMockServer, c.value);
    ScopedEnv infer(kDebugInferDiscriminators, c.value);
    ScopedEnv pre(kDebugPreApplyUnionDiscriminators, c.value);
    ScopedEnv memory(kDebugMemory, c.value);
    SCOPED_TRACE(c.value ? c.value : "<unset>");
    // Rows such as "TRUE" and "1" tell the two rules apart: the exact switch stays off while the
    // lenient ones turn on.
    EXPECT_EQ(IsDebug(), c.exact);
    EXPECT_EQ(DebugCycles(), c.lenient);
    EXPECT_EQ(DebugWriteFiles(), c.lenient);
    EXPECT_EQ(DebugDisableMockServer(), c.lenient);
    EXPECT_EQ(DebugInferDiscriminators(), c.lenient);
    EXPECT_EQ(DebugPreApplyUnionDiscriminators(), c.lenient);
    EXPECT_EQ(DebugMemory(), c.lenient);
  }
}

TEST(Env, NumbersAndPorts) {
  struct Case {
    const char* value;
    int concurrency;
    int port;
    // Describes the concurrency and memory readers; the port reader takes "true" and "false" as
    // words, so its expectation is narrowed further down.
    bool printsError;
  };
  const Case cases[] = {
      {nullptr, 0, 0, false}, {"", 0, 0, false},     {"4", 4, 4, false},      {"-3", -3, -3, false},
      {"+7", 7, 7, false},    {"true", 0, 4711, true}, {"false", 0, 0, true},  {"abc", 0, 0, true},
      {"9999999999", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "<unset>");
    ScopedEnv conc(kDebugConcurrency, c.value);
    ScopedEnv script(kDebugScript, c.value);
    ScopedEnv limit(kScriptMemoryLimit, c.value);
    // GoogleTest allows one stdout capture at a time, so each capture is fetched before the next
    // one starts.
    testing::internal::CaptureStdout();
    // The memory limit is a count of MB: what is not above zero is no limit.
    EXPECT_EQ(ScriptMemoryLimitMB(), std::max(c.concurrency, 0));
    std::string limitPrinted = testing::internal::GetCapturedStdout();
    if (c.printsError) {
      // rfind with position 0 can match only at the start of the text, which makes this a prefix
      // check.
      EXPECT_EQ(limitPrinted.rfind("Error parsing VANTOREL_SCRIPT_MEMORY_LIMIT: ", 0), 0u) << limitPrinted;
    } else {
      EXPECT_EQ(limitPrinted, "");
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(DebugConcurrency(), c.concurrency);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(!printed.empty(), c.printsError) << printed;
    if (c.printsError) {
      EXPECT_EQ(printed.rfind("Error parsing VANTOREL_DEBUG_CONCURRENCY: ", 0), 0u) << printed;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(DebugScriptPort(), c.port);
    printed = testing::internal::GetCapturedStdout();
    // For "true" the concurrency reader prints an error and gives 0, while the port reader gives
    // 4711 silently; "abc" prints in both. The null test comes first because a string_view must
    // not be built from a null pointer.
    bool portPrints = c.value && std::string_view(c.value) != "true" && std::string_view(c.value) != "false" &&
                      c.printsError;
    if (portPrints) {
      EXPECT_EQ(printed.rfind("Error parsing VANTOREL_DEBUG_SCRIPT: ", 0), 0u) << printed;
    } else {
      EXPECT_EQ(printed, "");
    }
  }
}

TEST(Env, ChangesTakeEffectAtTheNextRead) {
  ScopedEnv debug(kDebug, "true");
  EXPECT_TRUE(IsDebug());
  ::setenv(kDebug, "no", 1);
  // The guard is still alive and the variable was changed behind it, so a value remembered from
  // the first read would fail here.
  EXPECT_FALSE(IsDebug());
}

TEST(Env, GetMapSplitsAtTheFirstEquals) {
  ScopedEnv a("VANTOREL_ENV_TEST_A", "x=y=z");
  ScopedEnv b("VANTOREL_ENV_TEST_B", "");
  auto m = GetMap();
  EXPECT_EQ(m["VANTOREL_ENV_TEST_A"], "x=y=z");
  // Presence is checked first: operator[] inserts an empty string for a missing key, and the next
  // check would then pass without the entry.
  ASSERT_TRUE(m.contains("VANTOREL_ENV_TEST_B"));
  EXPECT_EQ(m["VANTOREL_ENV_TEST_B"], "");
}

}  // namespace
}  // namespace generator::env
