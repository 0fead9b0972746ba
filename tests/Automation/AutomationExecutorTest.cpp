/*
 * Runs automations through a real AutomationExecutor and checks what comes out at the other end:
 * MIDI bytes at a recording transport, OSC messages at a real receiver, requests at a loopback
 * HTTP server, notification signals and activity log entries. A test builds an Automation from
 * step() and automationWith(), starts it with execute() and waits with waitUntil(), since runs
 * finish asynchronously. runAndWait() serves tests that need one whole run; tests about
 * cancelling, restarting or overlapping runs call execute() themselves and watch running(). Each
 * test gets its own fixture, so logs and counts start empty.
 */
#include "AutomationTestSupport.h"

#include "Control/OSCTestSupport.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::waitUntil;

// The delay is in seconds and is waited out before the action, so 0.2 holds the action back for
// 200 ms.
SequencedAutomationAction step(AutomationAction action, double delay = 0) {
  return SequencedAutomationAction{QUuid::createUuid(), delay, std::move(action)};
}

// The default policy matters to callers that execute the same Automation twice: the second call
// then cancels the first run. Tests that want runs side by side call this once per run instead, so
// that no run restarts another.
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

  // Waits in two stages, and the order matters: before the executor has accepted the run,
  // running() may be empty simply because nothing has started yet. Only after the accepted
  // callback does an empty list mean that the run is over. A failed ASSERT leaves just this
  // helper, and the calling test goes on to its own checks.
  void runAndWait(const Automation& automation, const std::optional<AutomationEvent>& event = std::nullopt) {
    bool accepted = false;
    fx.executor->execute(automation, event, fx.services(), [&accepted] { accepted = true; });
    ASSERT_TRUE(waitUntil([&] { return accepted; }));
    ASSERT_TRUE(waitUntil([&] { return fx.running().empty(); }));
  }
};

TEST_F(AutomationExecutorTest, StepsRunInOrderWithTheirActivityEntriesAndFilledTexts) {
  test::LocalHttpServer server;
  // A status other than the server's default 200 shows that the last log entry reports the answer
  // that really came back.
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
  // The event's second field is what {value} stands for, so "{value} desk" becomes "open desk" and
  // the OSC address "/out/{value}" becomes "/out/open".
  runAndWait(automation, AutomationEvent{WebhookAutomationEvent{"door", "open", "POST", {}}});

  EXPECT_EQ(shown.count(), 1);
  ASSERT_EQ(texts.count(), 1);
  const auto sent = texts[0][0].value<SendTextToChannelRequest>();
  EXPECT_EQ(sent.text, "Heard open {missing}");  // a name no event defines is the text's own
  EXPECT_EQ(sent.target, AutomationTarget::dynamic("open desk"));
  ASSERT_EQ(cleared.count(), 1);
  EXPECT_EQ(cleared[0][0].value<ClearTranscriptPayload>().target, AutomationTarget::dynamic("open"));

  // A note-on for channel 0 has the status byte 0x90, with the channel in the low four bits,
  // followed by note 60 and velocity 100.
  EXPECT_EQ(fx.midiState->sentBytes(), (std::vector<MIDIBytes>{{0x90, 60, 100}}));
  // The OSC message crosses a real socket, so it can arrive after the run has already left
  // running(). It needs a wait of its own.
  ASSERT_TRUE(waitUntil([&] { return !fx.oscReceived.empty(); }));
  EXPECT_EQ(fx.oscReceived[0], (OSCMessage{"/out/open", {OSCArgument::string("v=open"), OSCArgument::int32(3)}}));

  ASSERT_EQ(server.requests.size(), 1);
  EXPECT_EQ(server.requests[0].method, "POST");
  EXPECT_EQ(server.requests[0].target, "/hook?v=open");
  // The server stores header names in lower case, so "X-Value" has to be looked up as "x-value".
  EXPECT_EQ(server.requests[0].headers["x-value"], "open");
  EXPECT_EQ(server.requests[0].body, "body open");

  const QString url = server.url("/hook?v=open");
  // Six steps leave nine entries. Every step writes one with the automation's name, and the MIDI,
  // OSC and HTTP steps each add a second one right after it, telling what was sent or answered
  // with the placeholders already filled in.
  EXPECT_EQ(fx.summaries(), (QStringList{"Cue → Show window", "Cue → Send midi", note.description(), "Cue → Send OSC",
                                         "/out/open \"v=open\" 3", "Cue → Send text to channel", "Cue → Clear transcript",
                                         "Cue → HTTP request", "HTTP POST " + url + " → 404"}));
}

// With no event to draw from, OSC sends {value} as written, in the address as well as in the
// argument, while the text action replaces it with nothing, so "[{value}]" arrives as "[]". The
// brackets make the empty replacement visible.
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
  // The 30 s delay parks a run between its two steps. That keeps it listed in running() while the
  // test acts on it, and a ShowWindow signal would mean that a run got past its delay.
  const Automation automation = automationWith({step({AutomationAction::HideWindow{}}), step({AutomationAction::ShowWindow{}}, 30)});
  fx.executor->execute(automation, std::nullopt, fx.services());
  ASSERT_TRUE(waitUntil([&] { return hidden.count() == 1; }));
  // The same Automation, and so the same id, is executed again under cancelAndRestart. A second
  // HideWindow is the sign that the new run has begun.
  fx.executor->execute(automation, std::nullopt, fx.services());
  ASSERT_TRUE(waitUntil([&] { return hidden.count() == 2; }));
  // The first run ended in its delay; its removal left the second run's entry in place.
  test::spinEventLoop(std::chrono::milliseconds(100));
  // The id is expected exactly once: the first run must be gone, and its late clean-up must not
  // have taken the second run's entry with it.
  EXPECT_EQ(fx.running(), std::vector<QUuid>{automation.id});
  bool cancelled = false;
  fx.executor->cancelAll([&] { cancelled = true; });
  // The callback alone is not enough here; the check that nothing was shown counts only once the
  // run has also left running().
  ASSERT_TRUE(waitUntil([&] { return cancelled && fx.running().empty(); }));
  EXPECT_EQ(shown.count(), 0);
}

TEST_F(AutomationExecutorTest, IgnoreIfRunningLeavesTheRunningOneAlone) {
  QSignalSpy hidden(&fx.notifications, &AutomationNotifications::hideWindowAction);
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  // The 0.4 s delay leaves a gap in which the second execute() meets a run that is still going,
  // yet lets that run finish by itself within the test.
  const Automation automation = automationWith(
      {step({AutomationAction::HideWindow{}}), step({AutomationAction::ShowWindow{}}, 0.4)},
      AutomationExecutionPolicy::ignoreIfRunning);
  fx.executor->execute(automation, std::nullopt, fx.services());
  ASSERT_TRUE(waitUntil([&] { return hidden.count() == 1; }));
  int accepted = 0;
  // The callback comes for an ignored run too. Waiting for it makes sure that the executor has
  // dealt with the second call before the results are judged.
  fx.executor->execute(automation, std::nullopt, fx.services(), [&] { ++accepted; });
  ASSERT_TRUE(waitUntil([&] { return accepted == 1; }));
  ASSERT_TRUE(waitUntil([&] { return shown.count() == 1 && fx.running().empty(); }));
  // Checked after the first run has finished: had the second call started a run of its own,
  // HideWindow would have been signalled twice.
  EXPECT_EQ(hidden.count(), 1);
}

TEST_F(AutomationExecutorTest, FlashCooldownCountsFromTheLastShownFlash) {
  // The cooldown counts on a monotonic clock: setting the wall clock back holds nothing back.
  const auto start = std::chrono::steady_clock::now();
  // The offset is shared by pointer because the executor keeps the lambda, and it is atomic
  // because the lambda may be called off the test thread while the test moves the time on.
  auto clock = std::make_shared<std::atomic<qint64>>(0);
  fx.executor->setClock([clock, start] { return start + std::chrono::milliseconds(clock->load()); });
  QSignalSpy flashes(&fx.notifications, &AutomationNotifications::flashWindowAction);
  FlashWindowPayload flash;
  flash.cooldownPeriod = 10;
  const Automation automation = automationWith({step({flash})});
  // With a cooldown of 10 s the flash at 0 is shown and the one at 5 is held back. At 12 it is
  // shown again, since 12 s have passed since the last shown flash; counted from the attempt at 5
  // it would be only 7 s, and nothing would flash. At 13 just 1 s has passed since the flash at
  // 12.
  const struct {
    qint64 atSeconds;
    int expectedFlashes;
  } moments[] = {{0, 1}, {5, 1}, {12, 2}, {13, 2}};
  for (const auto& moment : moments) {
    clock->store(moment.atSeconds * 1000);
    runAndWait(automation);
    EXPECT_EQ(flashes.count(), moment.expectedFlashes) << moment.atSeconds;
  }
  EXPECT_EQ(flashes[0][0].value<FlashWindowPayload>(), flash);
}

TEST_F(AutomationExecutorTest, HttpActionsRefuseWhatIsNoWebAddressAndTimeOut) {
  test::LocalHttpServer server;
  server.silent = true;
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  // No event is passed to this run, so the placeholder yields no web address. The next request has
  // a well-formed URL, but its scheme is not a web one. Both must be refused before anything is
  // sent.
  HTTPRequestPayload empty{HTTPMethod::get, "{value}", {}, {}, 5};
  HTTPRequestPayload file{HTTPMethod::get, "file:///etc/passwd", {}, {}, 5};
  HTTPRequestPayload slow{HTTPMethod::get, server.url("/slow"), {}, {}, 0.3};
  runAndWait(automationWith({step({empty}), step({file}), step({slow}), step({AutomationAction::ShowWindow{}})}));
  // Three failed requests in a row do not end the run; the step after them is still carried out.
  EXPECT_EQ(shown.count(), 1);
  // Only the slow request reached the server. The two refused ones never left the executor.
  ASSERT_EQ(server.requests.size(), 1);
  const QStringList summaries = fx.summaries();
  EXPECT_EQ(summaries.count("HTTP Request failed: invalid URL"), 2);
  EXPECT_EQ(summaries.count("HTTP Request failed: timed out after 0.3 s"), 1) << summaries.join('\n').toStdString();
  // Counts every HTTP failure whatever its reason: two invalid URLs and one timeout, with no
  // further failure logged.
  EXPECT_EQ(summaries.filter(QRegularExpression("^HTTP Request failed: ")).size(), 3);
}

TEST_F(AutomationExecutorTest, ACancelledRunStopsWaitingForItsHttpAnswer) {
  test::LocalHttpServer server;
  server.silent = true;
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  // The request may wait 60 s for its answer and the server stays silent, so within this test only
  // a cancellation can end the wait.
  const Automation automation =
      automationWith({step({HTTPRequestPayload{HTTPMethod::get, server.url("/wait"), {}, {}, 60}}), step({AutomationAction::ShowWindow{}})});
  fx.executor->execute(automation, std::nullopt, fx.services());
  // The restart has to come while the first run is really waiting, so the test holds on until its
  // request has reached the server.
  ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
  fx.executor->execute(automation, std::nullopt, fx.services());  // restarts: the first run stops waiting
  ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 2; }));
  fx.executor->cancelAll();
  // The 10 s limit is well below the request's own 60 s timeout. An empty list in that time means
  // that cancelling ended the wait, not the timeout.
  EXPECT_TRUE(waitUntil([&] { return fx.running().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(shown.count(), 0);
}

TEST_F(AutomationExecutorTest, HttpRequestsWaitingForAnAnswerAreBounded) {
  test::LocalHttpServer server;
  server.silent = true;
  // One run more than the limit: with the silent server holding every accepted request open,
  // exactly one has to be turned away. Each pass of the loop builds a new automation, so the runs
  // do not restart one another.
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
  // A port that was free a moment ago has no listener, and TCP has to connect before it can send,
  // so the failure shows at once. Over UDP the send could look successful.
  closed.port = test::freeOscPort();
  closed.transport = OSCTransport::tcp;
  auto services = fx.services();
  // Replaces the fixture's receiver in this local copy only. The OSC step picks its destination by
  // id from this list.
  services.destinations = {closed};
  bool accepted = false;
  fx.executor->execute(automationWith({step({OSCSend{closed.id, OSCMessage{"/x", {}}}}), step({AutomationAction::ShowWindow{}})}),
                       std::nullopt, services, [&] { accepted = true; });
  ASSERT_TRUE(waitUntil([&] { return accepted && shown.count() == 1; }));
  // The activity list shows the send as failed, naming the destination and why.
  const QStringList sends = fx.summaries().filter(QRegularExpression("^/x"));
  // A single entry stands for the send: the failure is part of it and not an additional line.
  ASSERT_EQ(sends.size(), 1);
  EXPECT_TRUE(sends[0].startsWith("/x failed (closed: Could not connect")) << sends[0].toStdString();
}

// Runs started one after another by one source (the messages of one OSC bundle) deliver
// their effects in that order, each run of another automation.
TEST_F(AutomationExecutorTest, RunsOfOneSourceKeepTheirArrivalOrder) {
  QSignalSpy texts(&fx.notifications, &AutomationNotifications::sendTextToChannelAction);
  constexpr int kRuns = 60;
  // Every run has an automation of its own, so cancelAndRestart never drops an earlier one. The
  // int32 argument fills {value} as decimal text, so the texts must read "0", "1" and so on up to
  // "59" in the order of the execute() calls.
  for (int i = 0; i < kRuns; ++i) {
    const Automation automation = automationWith({step({SendTextToChannelPayload{AutomationTarget::selected(), "{value}"}})});
    const OSCAutomationEvent event{OSCMessage{"/text", {OSCArgument::int32(i)}}, "127.0.0.1", 9000, {}};
    fx.executor->execute(automation, AutomationEvent{event}, fx.services());
  }
  ASSERT_TRUE(waitUntil([&] { return texts.count() == kRuns; }));
  QStringList order, expected;
  for (int i = 0; i < kRuns; ++i) {
    order << texts[i][0].value<SendTextToChannelRequest>().text;
    expected << QString::number(i);
  }
  EXPECT_EQ(order, expected);
}

// Even with no steps the run is accepted and then leaves running(), which runAndWait() relies on
// to return.
TEST_F(AutomationExecutorTest, AnEmptyAutomationWritesNothingAndIsForgotten) {
  runAndWait(automationWith({}));
  EXPECT_TRUE(fx.activityLog.entries().isEmpty());
}

TEST_F(AutomationExecutorTest, DelaysWaitWholeMillisecondsAndOddDelaysDoNotWait) {
  QSignalSpy shown(&fx.notifications, &AutomationNotifications::showWindowAction);
  QElapsedTimer timer;
  timer.start();
  // The first three delays must neither stall the run nor drop their step: one is negative, one is
  // not a number (every ordered comparison with it is false) and 0.0004 s is less than one
  // millisecond. Only the last one, 0.2 s, is a real wait of 200 ms.
  runAndWait(automationWith({step({AutomationAction::ShowWindow{}}, -1), step({AutomationAction::ShowWindow{}}, std::nan("")),
                             step({AutomationAction::ShowWindow{}}, 0.0004), step({AutomationAction::ShowWindow{}}, 0.2)}));
  EXPECT_EQ(shown.count(), 4);
  // Only a lower limit is checked, since a busy machine may take longer.
  EXPECT_GE(timer.elapsed(), 200);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Values from a webhook body through an HTTP action to a real server on loopback: each stays one
// encoded component of the URL, and no value adds a header.
TEST_F(AutomationExecutorTest, TemplateValuesReachTheServerAsOneEncodedComponent) {
  test::LocalHttpServer server;
  struct Case {
    const char* path;
    const char* value;
    const char* target;  // as the server saw it; nullptr: refused, nothing sent
  };
  // In the first case the space becomes %20, & becomes %26 and # becomes %23, so the whole value
  // stays in the text parameter. In the second, encoded slashes and question mark keep the value
  // one path segment. In the third, "1&b=3" cannot replace the template's own b=2. The last value,
  // "..", has no character that encoding would change and would climb out of /files, so it is
  // refused.
  const Case cases[] = {
      {"/say?text={value}", "please evacuate the hall & exit#2",
       "/say?text=please%20evacuate%20the%20hall%20%26%20exit%232"},
      {"/items/{value}?x=1", "a/../b?c", "/items/a%2F..%2Fb%3Fc?x=1"},
      {"/q?a={value}&b=2", "1&b=3", "/q?a=1%26b%3D3&b=2"},
      {"/files/{value}", "..", nullptr},
  };
  for (const auto& c : cases) {
    // All cases share one server, so each one is judged by how far the request count has grown.
    const int before = int(server.requests.size());
    HTTPRequestPayload request{HTTPMethod::post, server.url(QString::fromUtf8(c.path)),
                               {{"X-Value", "{value}"}}, {}, 5};
    runAndWait(automationWith({step({request})}),
               AutomationEvent{WebhookAutomationEvent{"hook", QString::fromUtf8(c.value), "POST", {}}});
    if (!c.target) {
      EXPECT_EQ(server.requests.size(), before) << c.path;
      continue;
    }
    ASSERT_EQ(server.requests.size(), before + 1) << c.path;
    EXPECT_EQ(server.requests.back().target, QByteArray(c.target));
  }
  EXPECT_TRUE(fx.summaries().contains("HTTP Request failed: invalid URL: a value would change the path"));

  const int before = int(server.requests.size());
  HTTPRequestPayload injected{HTTPMethod::get, server.url("/h"), {{"X-Value", "{value}"}}, {}, 5};
  // The carriage return and line feed are taken out, which joins the rest to the first line: the
  // server sees a single X-Value header reading "vX-Injected: yes".
  runAndWait(automationWith({step({injected})}),
             AutomationEvent{WebhookAutomationEvent{"hook", QStringLiteral("v\r\nX-Injected: yes"), "POST", {}}});
  ASSERT_EQ(server.requests.size(), before + 1);
  EXPECT_EQ(server.requests.back().headers.count("x-injected"), 0u);
  EXPECT_EQ(server.requests.back().headers["x-value"], "vX-Injected: yes");
}

// Bodies through an HTTP action to a real server on loopback: the text's own braces arrive as
// written, and under a JSON content type every value keeps the body valid JSON (quotes, line
// breaks and structure in a value stay inside it). Headers carry the value as it is, minus
// line breaks.
TEST_F(AutomationExecutorTest, HttpBodiesArriveAsWrittenWithValuesFittedToTheirContentType) {
  test::LocalHttpServer server;
  struct Case {
    const char* contentType;  // nullptr: no such header
    const char* body;
    const char* value;
    const char* received;
  };
  const Case cases[] = {
      {nullptr, R"({"text":"hello"})", "x", R"({"text":"hello"})"},
      {nullptr, R"([{"x":1}])", "x", R"([{"x":1}])"},
      {"text/plain", R"({"text":"hello {value}"})", "a \"b\"", R"({"text":"hello a "b""})"},
      {"application/json", R"({"text":"hello {value}"})", "He said \"stop\"\nnow \\ {value}",
       R"({"text":"hello He said \"stop\"\nnow \\ {value}"})"},
      {"application/json", R"([{"x":1}])", "x", R"([{"x":1}])"},
      {"Application/JSON; charset=utf-8", R"({"n":{value},"s":"{value}"})", "42", R"({"n":42,"s":"42"})"},
      {"application/json", R"({"n":{value}})", "1, \"admin\": true", R"({"n":"1, \"admin\": true"})"},
      {"application/json", R"({"n":{value}})", "", R"({"n":""})"},
      {"application/vnd.api+json", R"({"forwarded":{body}})", R"({"a":[1,2]})", R"({"forwarded":{"a":[1,2]}})"},
      {"application/json", R"({"q":"\"{value}\"","t":"{missing}\t{value}"})", "x\"\t\u00e9",
       R"({"q":"\"x\"\t)" "\u00e9" R"(\"","t":"{missing}\tx\"\t)" "\u00e9" R"("})"},
  };
  for (const auto& c : cases) {
    std::map<QString, QString> headers{{"X-Value", "{value}"}};
    if (c.contentType) headers["Content-Type"] = QString::fromUtf8(c.contentType);
    HTTPRequestPayload request{HTTPMethod::post, server.url("/hook"), headers, QString::fromUtf8(c.body), 5};
    const auto before = server.requests.size();
    runAndWait(automationWith({step({request})}),
               AutomationEvent{WebhookAutomationEvent{"hook", QString::fromUtf8(c.value), "POST", {}}});
    ASSERT_EQ(server.requests.size(), before + 1) << c.body;
    test::RecordedRequest got = server.requests.back();
    EXPECT_EQ(got.body.toStdString(), std::string(c.received)) << c.body << " with " << c.value;
    // Lower-casing lets "Application/JSON; charset=utf-8" count as JSON, and the search for a
    // substring also covers "application/vnd.api+json".
    const bool json = c.contentType && QByteArray(c.contentType).toLower().contains("json");
    if (json) EXPECT_TRUE(nlohmann::json::accept(got.body.toStdString())) << got.body.toStdString();
    QString header = QString::fromUtf8(c.value);
    // Line feeds are the only line breaks in the table, so removing them gives the expected
    // header. Trimming matches the server, which trims header values as it reads them.
    header.remove(QLatin1Char('\n'));
    EXPECT_EQ(QString::fromUtf8(got.headers["x-value"]), header.trimmed()) << c.value;
  }
  EXPECT_EQ(std::size_t(fx.summaries().filter(QStringLiteral(" \u2192 200")).size()), std::size(cases));
}

// Picks the value byte out of every control change, so {0xB0, 7, 64} gives 64. The mask drops the
// channel bits, and the controller number is not looked at.
std::vector<int> rampValues(const std::vector<MIDIBytes>& sent) {
  std::vector<int> values;
  for (const auto& bytes : sent)
    if (bytes.size() == 3 && (bytes[0] & 0xF0) == 0xB0) values.push_back(bytes[2]);
  return values;
}

TEST_F(AutomationExecutorTest, CancellingARunStopsItsMidiRamp) {
  const MIDICommand ramp{MIDIDeviceIdentifier{1, "Pad"},
                         MIDIEvent::controlChange(0, 7, MIDIControlChange::Ramp{0, 127, 3.0})};
  fx.executor->execute(automationWith({step({ramp})}), std::nullopt, fx.services());
  // Three values prove that the ramp is under way, with most of its climb to 127 still ahead when
  // it is cancelled.
  ASSERT_TRUE(waitUntil([&] { return rampValues(fx.midiState->sentBytes()).size() >= 3; }));
  bool cancelled = false;
  fx.executor->cancelAll([&] { cancelled = true; });
  ASSERT_TRUE(waitUntil([&] { return cancelled && fx.running().empty(); }));
  const auto atCancel = rampValues(fx.midiState->sentBytes()).size();
  // Gives a ramp that is still alive time to send more; the count taken after the cancellation
  // must not move.
  test::spinEventLoop(std::chrono::milliseconds(300));
  EXPECT_EQ(rampValues(fx.midiState->sentBytes()).size(), atCancel);
}

TEST_F(AutomationExecutorTest, CancelAndRestartLeavesOneRampRunning) {
  const MIDICommand ramp{MIDIDeviceIdentifier{1, "Pad"},
                         MIDIEvent::controlChange(0, 7, MIDIControlChange::Ramp{0, 127, 1.0})};
  const Automation automation = automationWith({step({ramp})});
  fx.executor->execute(automation, std::nullopt, fx.services());
  // Restarting well into the climb puts the old ramp far above 0, so its values can be told from
  // those of the new one.
  ASSERT_TRUE(waitUntil([&] { return rampValues(fx.midiState->sentBytes()).size() >= 20; }));
  const auto restartAt = rampValues(fx.midiState->sentBytes()).size();
  fx.executor->execute(automation, std::nullopt, fx.services());
  ASSERT_TRUE(waitUntil([&] { return fx.running().empty(); }, std::chrono::seconds(5)));
  // After the restart the values climb from the start once: no second ramp interleaves.
  const auto values = rampValues(fx.midiState->sentBytes());
  ASSERT_GT(values.size(), restartAt);
  // The first ramp may still send a value or two between the snapshot and the restart. Skipping to
  // the next 0 finds where the new ramp begins.
  std::size_t from = restartAt;
  while (from < values.size() && values[from] != 0) ++from;
  ASSERT_LT(from, values.size()) << "the restarted ramp never began";
  // Equal neighbours are fine, a drop is not. A first ramp still running would mix higher values
  // in, such as 21, 1, 22, 2, and fail here.
  for (std::size_t i = from + 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]) << "at " << i;
  EXPECT_EQ(values.back(), 127);
}

}  // namespace
}  // namespace quorvel
