#include "AutomationTestSupport.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::waitUntil;

SequencedAutomationAction step(AutomationAction action, double delay = 0) {
  return SequencedAutomationAction{QUuid::createUuid(), delay, std::move(action)};
}

Automation automationWith(std::vector<SequencedAutomationAction> steps,
                          AutomationExecutionPolicy policy = AutomationExecutionPolicy::cancelAndRestart) {
  Automation automation = Automation::makeNew();
  automation.name = QStringLiteral("Cue");
  automation.actions = std::move(steps);
  automation.executionPolicy = policy;
  return automation;
}

class AutomationExecutorTest : public ::testing::Test {
 protected:
  test::ExecutorFixture fx;

  void runAndWait(const Automation& automation, const std::optional<AutomationEvent>& event = std::nullopt) {
    bool accepted = false;
    fx.executor->execute(automation, event, fx.services(), [&accepted] { accepted = true; });
    ASSERT_TRUE(waitUntil([&] { return accepted; }));
    ASSERT_TRUE(waitUntil([&] { return fx.running().empty(); }));
  }
};

TEST_F(AutomationExecutorTest, StepsRunInOrderWithTheirActivityEntriesAndFilledTexts) {
  test::LocalHttpServer server;
  server.status = 404;
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  QSignalSpy texts(&fx.notifications, &AutomationNotifications::sendTextToChannelAction);
  QSignalSpy cleared(&fx.notifications, &AutomationNotifications::clearTranscriptAction);

  const MIDICommand note{MIDIDeviceIdentifier{1, "Pad"}, MIDIEvent::noteOn(0, 60, 100)};
  HTTPRequestPayload request{HTTPMethod::post, server.url("/hook?v={value}"), {{"X-Value", "{value}"}}, "body {value}", 5};
  const Automation automation = automationWith({
      step({AutomationAction::ShowWindow{}}),
      step({note}),
      step({OSCSend{std::nullopt, OSCMessage{"/out/{value}", {OSCArgument::string("v={value}"), OSCArgument::int32(3)}}}}),
      step({SendTextToChannelPayload{AutomationTarget::dynamic("{value} desk"), "Heard {value} {missing}"}}),
      step({ClearTranscriptPayload{AutomationTarget::dynamic("{value}")}}),
      step({request}),
  });
  runAndWait(automation, AutomationEvent{WebhookAutomationEvent{"door", "open", "POST", {}}});

  EXPECT_EQ(shown.count(), 1);
  ASSERT_EQ(texts.count(), 1);
  const auto sent = texts[0][0].value<SendTextToChannelRequest>();
  EXPECT_EQ(sent.text, "Heard open ");
  EXPECT_EQ(sent.target, AutomationTarget::dynamic("open desk"));
  ASSERT_EQ(cleared.count(), 1);
  EXPECT_EQ(cleared[0][0].value<ClearTranscriptPayload>().target, AutomationTarget::dynamic("open"));

  EXPECT_EQ(fx.midiState->sentBytes(), (std::vector<MidiBytes>{{0x90, 60, 100}}));
  ASSERT_TRUE(waitUntil([&] { return !fx.oscReceived.empty(); }));
  EXPECT_EQ(fx.oscReceived[0], (OSCMessage{"/out/open", {OSCArgument::string("v=open"), OSCArgument::int32(3)}}));

  ASSERT_EQ(server.requests.size(), 1);
  EXPECT_EQ(server.requests[0].method, "POST");
  EXPECT_EQ(server.requests[0].target, "/hook?v=open");
  EXPECT_EQ(server.requests[0].headers["x-value"], "open");
  EXPECT_EQ(server.requests[0].body, "body open");

  const QString url = server.url("/hook?v=open");
  EXPECT_EQ(fx.summaries(), (QStringList{"Cue → Show window", "Cue → Send midi", note.description(), "Cue → Send OSC",
                                         "/out/open \"v=open\" 3", "Cue → Send text to channel", "Cue → Clear transcript",
                                         "Cue → HTTP request", "HTTP POST " + url + " → 404"}));
}

TEST_F(AutomationExecutorTest, WithoutEventOscPlaceholdersStayAndTextPlaceholdersEmpty) {
  QSignalSpy texts(&fx.notifications, &AutomationNotifications::sendTextToChannelAction);
  runAndWait(automationWith({
      step({OSCSend{std::nullopt, OSCMessage{"/raw/{value}", {OSCArgument::string("{value}")}}}}),
      step({SendTextToChannelPayload{AutomationTarget::selected(), "[{value}]"}}),
  }));
  ASSERT_TRUE(waitUntil([&] { return !fx.oscReceived.empty(); }));
  EXPECT_EQ(fx.oscReceived[0], (OSCMessage{"/raw/{value}", {OSCArgument::string("{value}")}}));
  ASSERT_EQ(texts.count(), 1);
  EXPECT_EQ(texts[0][0].value<SendTextToChannelRequest>().text, "[]");
}

TEST_F(AutomationExecutorTest, RestartCancelsTheWaitingRunAndKeepsTheNewOneRegistered) {
  QSignalSpy hidden(&fx.notifications, &AutomationNotifications::hideWindowAction);
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  const Automation automation = automationWith({step({AutomationAction::HideWindow{}}), step({AutomationAction::ShowWindow{}}, 30)});
  fx.executor->execute(automation, std::nullopt, fx.services());
  ASSERT_TRUE(waitUntil([&] { return hidden.count() == 1; }));
  fx.executor->execute(automation, std::nullopt, fx.services());
  ASSERT_TRUE(waitUntil([&] { return hidden.count() == 2; }));
  // The first run ended in its delay; its removal left the second run's entry in place.
  test::spinEventLoop(std::chrono::milliseconds(100));
  EXPECT_EQ(fx.running(), std::vector<QUuid>{automation.id});
  bool cancelled = false;
  fx.executor->cancelAll([&] { cancelled = true; });
  ASSERT_TRUE(waitUntil([&] { return cancelled && fx.running().empty(); }));
  EXPECT_EQ(shown.count(), 0);
}

TEST_F(AutomationExecutorTest, IgnoreIfRunningLeavesTheRunningOneAlone) {
  QSignalSpy hidden(&fx.notifications, &AutomationNotifications::hideWindowAction);
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  const Automation automation = automationWith(
      {step({AutomationAction::HideWindow{}}), step({AutomationAction::ShowWindow{}}, 0.4)},
      AutomationExecutionPolicy::ignoreIfRunning);
  fx.executor->execute(automation, std::nullopt, fx.services());
  ASSERT_TRUE(waitUntil([&] { return hidden.count() == 1; }));
  int accepted = 0;
  fx.executor->execute(automation, std::nullopt, fx.services(), [&] { ++accepted; });
  ASSERT_TRUE(waitUntil([&] { return accepted == 1; }));
  ASSERT_TRUE(waitUntil([&] { return shown.count() == 1 && fx.running().empty(); }));
  EXPECT_EQ(hidden.count(), 1);
}

TEST_F(AutomationExecutorTest, FlashCooldownCountsFromTheLastShownFlash) {
  QDateTime now = QDateTime::currentDateTimeUtc();
  auto clock = std::make_shared<std::atomic<qint64>>(now.toMSecsSinceEpoch());
  fx.executor->setClock([clock] { return QDateTime::fromMSecsSinceEpoch(clock->load(), Qt::UTC); });
  QSignalSpy flashes(&fx.notifications, &AutomationNotifications::flashWindowAction);
  FlashWindowPayload flash;
  flash.cooldownPeriod = 10;
  const Automation automation = automationWith({step({flash})});
  const struct {
    qint64 atSeconds;
    int expectedFlashes;
  } moments[] = {{0, 1}, {5, 1}, {12, 2}, {13, 2}};
  for (const auto& moment : moments) {
    clock->store(now.toMSecsSinceEpoch() + moment.atSeconds * 1000);
    runAndWait(automation);
    EXPECT_EQ(flashes.count(), moment.expectedFlashes) << moment.atSeconds;
  }
  EXPECT_EQ(flashes[0][0].value<FlashWindowPayload>(), flash);
}

TEST_F(AutomationExecutorTest, HttpActionsRefuseWhatIsNoWebAddressAndTimeOut) {
  test::LocalHttpServer server;
  server.silent = true;
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  HTTPRequestPayload empty{HTTPMethod::get, "{value}", {}, {}, 5};
  HTTPRequestPayload file{HTTPMethod::get, "file:///etc/passwd", {}, {}, 5};
  HTTPRequestPayload slow{HTTPMethod::get, server.url("/slow"), {}, {}, 0.3};
  runAndWait(automationWith({step({empty}), step({file}), step({slow}), step({AutomationAction::ShowWindow{}})}));
  EXPECT_EQ(shown.count(), 1);
  ASSERT_EQ(server.requests.size(), 1);
  const QStringList summaries = fx.summaries();
  EXPECT_EQ(summaries.count("HTTP Request failed: invalid URL"), 2);
  EXPECT_EQ(summaries.filter(QRegularExpression("^HTTP Request failed: ")).size(), 3);
}

TEST_F(AutomationExecutorTest, ACancelledRunStopsWaitingForItsHttpAnswer) {
  test::LocalHttpServer server;
  server.silent = true;
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  const Automation automation =
      automationWith({step({HTTPRequestPayload{HTTPMethod::get, server.url("/wait"), {}, {}, 60}}), step({AutomationAction::ShowWindow{}})});
  fx.executor->execute(automation, std::nullopt, fx.services());
  ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
  fx.executor->execute(automation, std::nullopt, fx.services());  // restarts: the first run stops waiting
  ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 2; }));
  fx.executor->cancelAll();
  EXPECT_TRUE(waitUntil([&] { return fx.running().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(shown.count(), 0);
}

TEST_F(AutomationExecutorTest, HttpRequestsWaitingForAnAnswerAreBounded) {
  test::LocalHttpServer server;
  server.silent = true;
  const int runs = AutomationExecutor::kMaxHttpInFlight + 1;
  for (int i = 0; i < runs; ++i)
    fx.executor->execute(automationWith({step({HTTPRequestPayload{HTTPMethod::get, server.url("/wait"), {}, {}, 60}})}),
                         std::nullopt, fx.services());
  const QString refused = QStringLiteral("HTTP Request failed: too many requests waiting for an answer");
  ASSERT_TRUE(waitUntil([&] { return fx.summaries().contains(refused); }));
  EXPECT_EQ(fx.summaries().count(refused), 1);
  fx.executor->cancelAll();
  EXPECT_TRUE(waitUntil([&] { return fx.running().empty(); }, std::chrono::seconds(10)));
}

TEST_F(AutomationExecutorTest, AnUnreachableDestinationDoesNotStopTheRun) {
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  OSCDestination closed;
  closed.name = QStringLiteral("closed");
  closed.host = QStringLiteral("127.0.0.1");
  closed.port = test::freePort();
  closed.transport = OSCTransport::tcp;
  auto services = fx.services();
  services.destinations = {closed};
  bool accepted = false;
  fx.executor->execute(automationWith({step({OSCSend{closed.id, OSCMessage{"/x", {}}}}), step({AutomationAction::ShowWindow{}})}),
                       std::nullopt, services, [&] { accepted = true; });
  ASSERT_TRUE(waitUntil([&] { return accepted && shown.count() == 1; }));
  EXPECT_EQ(fx.summaries().filter(QRegularExpression("^/x ?$")).size(), 1);
}

TEST_F(AutomationExecutorTest, AnEmptyAutomationWritesNothingAndIsForgotten) {
  runAndWait(automationWith({}));
  EXPECT_TRUE(fx.activityLog.entries().isEmpty());
}

TEST_F(AutomationExecutorTest, DelaysWaitWholeMillisecondsAndOddDelaysDoNotWait) {
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  QElapsedTimer timer;
  timer.start();
  runAndWait(automationWith({step({AutomationAction::ShowWindow{}}, -1), step({AutomationAction::ShowWindow{}}, std::nan("")),
                             step({AutomationAction::ShowWindow{}}, 0.0004), step({AutomationAction::ShowWindow{}}, 0.2)}));
  EXPECT_EQ(shown.count(), 4);
  EXPECT_GE(timer.elapsed(), 200);
}

}  // namespace
}  // namespace quorvel
