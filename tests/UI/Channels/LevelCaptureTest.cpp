/*
 * Drives the level indicator end to end: a sine written into a temporary PulseAudio source must
 * show up as a level in the view, and hiding the view must end its recording stream.
 */
#include "AudioUtility/PulseFixture.h"
#include "UI/Channels/AudioLevelIndicatorView.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The indicator with the shared capture's meter on a real input of the test audio server.
TEST(LevelCaptureTest, ShowsTheLevelOfARealInputAndStopsCapturingWhenHidden) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  const QString name = QStringLiteral("chviews_level_%1").arg(QCoreApplication::applicationPid());
  test::PipeSource source(name, 1, 16000);
  ASSERT_TRUE(source.loaded());
  AudioLevelIndicatorView view(name, 0, ChannelViewsServices::audioCaptureMeters());
  view.resize(300, 30);
  view.show();
  // The tone is written only after the server reports the record stream, so the capture is already
  // running.
  ASSERT_TRUE(test::waitUntil([&] { return test::recordStreamsFrom(name) == 1; }));
  source.write(test::sineFrames(16000, 3.0, 440, {0.3}));
  // A sine with a peak of 0.3 has an RMS of about 0.21, or -13.5 dBFS, between both bounds.
  ASSERT_TRUE(test::waitUntil([&] { return view.snapshot().rmsDBFS > -30; }));
  EXPECT_LT(view.snapshot().rmsDBFS, -5);
  EXPECT_TRUE(view.levelLabel()->text().endsWith(QStringLiteral(" dBFS")));
  EXPECT_NE(view.levelLabel()->text(), QStringLiteral("-∞ dBFS"));
  view.hide();
  EXPECT_EQ(view.levelLabel()->text(), QStringLiteral("-∞ dBFS"));
  EXPECT_TRUE(test::waitUntil([&] { return test::recordStreamsFrom(name) == 0; }));
}

}  // namespace
}  // namespace quorvel
