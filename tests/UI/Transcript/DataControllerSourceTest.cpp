/*
 * Clears a group of two channels from the pane's toolbar and checks that the entries leave both
 * the pane and the controller's own transcript. The call runs from the toolbar action through
 * DataControllerTranscriptSource to the data controller, with no fake in between.
 */
#include "UI/Transcript/DataControllerTranscriptSource.h"
#include "UI/Transcript/TranscriptPane.h"

#include "Data/DataTestSupport.h"
#include "UI/Transcript/FakeTranscriptSource.h"
#include "support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(DataControllerTranscriptSource, ClearOnAGroupEmptiesItsRowsThroughTheDataController) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  auto a = test::makeChannel("A");
  auto b = test::makeChannel("B");
  CommunicationGroup group(QUuid::createUuid());
  group.name = "G";
  group.channels = {a.id, b.id};
  controller->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({a, b, group}); });
  DataControllerTranscriptSource source(controller.get());
  test::appendEntry(controller->transcript(), a.id, "one");
  test::appendEntry(controller->transcript(), b.id, "two");

  LocalTranscriptWindowState window;
  window.setSelection(group.id);
  TranscriptPane pane(&source, &window);
  pane.show();
  // Rows reach the view model through the event loop. Both must be there before the clear, or the
  // later check for an empty list could pass too early.
  ASSERT_TRUE(test::waitUntil([&] { return pane.viewModel()->entryRows().size() == 2; }));
  EXPECT_EQ(pane.title(), "G");
  pane.transcriptView()->toolbar()->clear()->trigger();
  ASSERT_TRUE(test::waitUntil([&] { return pane.viewModel()->entryRows().isEmpty(); }));
  EXPECT_TRUE(controller->transcript().entries().isEmpty());
}

}  // namespace
}  // namespace quorvel
