/*
 * Checks how the studio records are written as JSON and read back. Each test fills a record or
 * reads one from literal text, then compares exact output or looks through the accessors.
 * Unmarshal returns an error object that is true on failure, so ASSERT_FALSE around it means the
 * read succeeded and EXPECT_TRUE means the text was refused.
 */
#include "cli/internal/studio/sdk/models/components/components.h"

#include <gtest/gtest.h>

namespace cli::studio::components {
namespace {

TEST(StudioComponents, RunEventTargetResultsNullOrEmpty) {
  RunResponseData event;
  event.Step = StepStarted;
  event.IsPartial = true;
  // An empty text that is present must still be written: omission depends on the optional being
  // unset, as with lintingReportLink here, which is missing from the expected output.
  event.Error = "";
  auto absent = Marshal(event);
  ASSERT_TRUE(absent) << absent.error().Message();
  EXPECT_EQ(*absent,
            R"({"step":"Started","isPartial":true,"sourceResult":{"sourceID":"","input":"","overlay":"","overlayPath":"",)"
            R"("output":""},"targetResults":null,"workflow":{"version":"","vantorelVersion":"","sources":null,)"
            R"("targets":null},"workingDirectory":"","took":0,"error":""})");
  // Engages the optional with an empty map, which must give {} where the unset one gave null.
  event.TargetResults.emplace();
  auto empty = Marshal(event);
  ASSERT_TRUE(empty);
  EXPECT_NE(empty->find(R"("targetResults":{})"), std::string::npos) << *empty;
}

TEST(StudioComponents, TextsEscapeHTMLAndEmptyRecordsStay) {
  Target t;
  t.Target = "typescript";
  t.Source = "<a&b>";
  auto bare = Marshal(t);
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, R"({"target":"typescript","source":"\u003ca\u0026b\u003e"})");
  // Publishing and FallbackCodeSamples have no fields, so their presence is all they can tell.
  // They must survive as {} and not be dropped as empty.
  t.Publishing.emplace();
  Overlay o;
  o.FallbackCodeSamples.emplace();
  auto withPublishing = Marshal(t);
  auto overlay = Marshal(o);
  ASSERT_TRUE(withPublishing);
  ASSERT_TRUE(overlay);
  EXPECT_NE(withPublishing->find(R"("publishing":{})"), std::string::npos) << *withPublishing;
  EXPECT_EQ(*overlay, R"({"fallbackCodeSamples":{}})");
}

TEST(StudioComponents, RunRequestBodyReading) {
  struct Case {
    std::string text;
    bool disconnect;
    bool hasStream;
    bool hasOverlay;
    bool hasTargets;
  };
  // The third case mixes letter case and adds an unknown member; the last shows that an explicit
  // null leaves Input unset, just like a missing member.
  const Case cases[] = {
      {"{}", false, false, false, false},
      {R"({"Disconnect": true})", true, false, false, false},
      {R"({"DISCONNECT": true, "stream": {"genSteps": true}, "overlay": "x", "unknown": 1})", true, true, true, false},
      {R"({"targets": {"ts": {"config": "a: 1"}}, "input": null})", false, false, false, true},
  };
  for (const auto& c : cases) {
    RunRequestBody body;
    ASSERT_FALSE(Unmarshal(c.text, body)) << c.text;
    EXPECT_EQ(body.GetDisconnect(), c.disconnect) << c.text;
    EXPECT_EQ(body.GetStream().has_value(), c.hasStream) << c.text;
    EXPECT_EQ(body.GetOverlay().has_value(), c.hasOverlay) << c.text;
    EXPECT_EQ(body.GetTargets().has_value(), c.hasTargets) << c.text;
    EXPECT_FALSE(body.GetInput().has_value()) << c.text;
  }
  RunRequestBody body;
  ASSERT_FALSE(Unmarshal(R"({"targets": {"ts": {"config": "a: 1"}}})", body));
  EXPECT_EQ(body.GetTargets()->at("ts").GetConfig(), "a: 1");
  EXPECT_TRUE(Unmarshal("not json", body));
  EXPECT_TRUE(Unmarshal(R"({"disconnect": "yes"})", body));
}

TEST(StudioComponents, StepReadingChecksTheValue) {
  RunResponseData event;
  ASSERT_FALSE(Unmarshal(R"({"step": "Generating SDK"})", event));
  EXPECT_EQ(event.GetStep().str(), "Generating SDK");
  // Only member names ignore letter case; values are compared exactly, and the refused one must
  // leave the earlier step in place.
  auto err = Unmarshal(R"({"step": "generating sdk"})", event);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("invalid value for Step: generating sdk"), std::string::npos) << err.Message();
  EXPECT_EQ(event.GetStep().str(), "Generating SDK");
  EXPECT_TRUE(Unmarshal(R"({"step": 3})", event));
  auto copy = StepCompleted.ToPointer();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->str(), "Completed");
}

TEST(StudioComponents, AccessorsGiveZeroValues) {
  Workflow w;
  // The maps are unset here, so the accessors must supply empty ones rather than fail.
  EXPECT_TRUE(w.GetSources().empty());
  EXPECT_TRUE(w.GetTargets().empty());
  RunResponseData event;
  EXPECT_TRUE(event.GetTargetResults().empty());
  EXPECT_EQ(event.GetSourceResult().GetSourceID(), "");
  EXPECT_FALSE(event.GetError().has_value());
  Diagnostic d;
  EXPECT_FALSE(d.GetLine().has_value());
  EXPECT_TRUE(d.GetPath().empty());
}

}  // namespace
}  // namespace cli::studio::components
