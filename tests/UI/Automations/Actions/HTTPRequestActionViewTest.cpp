/*
 * Drives an HTTP request editor by mouse and keyboard and checks the HTTPRequestPayload that it
 * writes through a binding. Headers enter through a separate row that is opened, filled in and
 * then added or cancelled; they are stored in a std::map, which sets their order and what counts
 * as the same name. Many checks make sure that an edit, a hidden section or a refresh loses
 * nothing that was entered elsewhere.
 */
#include "UI/Automations/Actions/AddHeaderButton.h"
#include "UI/Automations/Actions/HTTPRequestActionView.h"

#include "ActionEditorTestSupport.h"
#include "Automation/AutomationEvent.h"
#include "CommonHelpers/PlaceholderPattern.h"

#include <algorithm>

#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::choose;
using test::Stored;

struct HTTPEditor : ::testing::Test {
  // Must stay above view, which is built from its binding and has to be destroyed first.
  Stored<HTTPRequestPayload> request{HTTPRequestPayload{}};
  HTTPRequestActionView view{request.binding()};
  void SetUp() override {
    // The timeout test compares against locale text; the C locale gives 2.5 a decimal point on any
    // machine.
    QLocale::setDefault(QLocale(QLocale::C));
    view.show();
  }
  // The default locale belongs to the whole process, so it is put back for the tests that follow.
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  // Needs the entry row closed, since the button that opens it is hidden while the row is open. A
  // successful add closes the row again, so calls can follow one another. With an empty key the
  // add button is disabled, nothing is stored and the row stays open.
  void addHeader(const QString& key, const QString& value) {
    AddHeaderButton* add = view.addHeader();
    QTest::mouseClick(add->addHeaderButton(), Qt::LeftButton);
    QTest::keyClicks(add->keyField(), key);
    QTest::keyClicks(add->valueField(), value);
    QTest::mouseClick(add->addButton(), Qt::LeftButton);
  }
};

TEST_F(HTTPEditor, NewRequestShowsItsDefaults) {
  EXPECT_EQ(view.methodPicker()->currentText(), QStringLiteral("POST"));
  EXPECT_EQ(test::entries(view.methodPicker()), (QStringList{"GET", "POST", "PUT", "PATCH", "DELETE"}));
  EXPECT_TRUE(view.urlField()->text().isEmpty());
  EXPECT_TRUE(view.urlField()->placeholderText().startsWith(QStringLiteral("https://")));
  EXPECT_TRUE(view.headersSection()->isVisible());
  EXPECT_EQ(view.headersSection()->title(), QStringLiteral("Headers"));
  EXPECT_TRUE(view.headerNames().isEmpty());
  EXPECT_TRUE(view.addHeader()->addHeaderButton()->isVisible());
  EXPECT_FALSE(view.addHeader()->entryRow()->isVisible());
  EXPECT_TRUE(view.bodySection()->isVisible());
  EXPECT_TRUE(view.bodyEditor()->toPlainText().isEmpty());
  EXPECT_EQ(view.timeoutField()->text(), QStringLiteral("30"));
  EXPECT_TRUE(view.helpText()->text().startsWith(QStringLiteral("Use {value}, {raw} ")));
  EXPECT_EQ(request.writes, 0);
}

// The help names only placeholders that some trigger's event fills.
TEST_F(HTTPEditor, HelpNamesOnlyPlaceholdersThatAnEventFills) {
  // One sample event for each of the MIDI, OSC, message and webhook triggers. A placeholder passes
  // if at least one of them has a value for it.
  const std::vector<AutomationEvent> events{
      AutomationEvent{MIDIAutomationEvent{MIDICommand{MIDIDeviceIdentifier{1, "Pad"}, MIDIEvent::noteOn(1, 60, 90)}}},
      AutomationEvent{OSCAutomationEvent{OSCMessage{"/a", {OSCArgument::int32(1)}}, "127.0.0.1", 9000, {}}},
      AutomationEvent{MessageAutomationEvent{"hello", QUuid::createUuid(), QStringLiteral("Desk")}},
      AutomationEvent{WebhookAutomationEvent{"door", "open", "POST", {}}},
  };
  const QString help = view.helpText()->text();
  auto placeholders = PlaceholderPattern::expression().globalMatch(help);
  int named = 0;
  while (placeholders.hasNext()) {
    const QString name = placeholders.next().captured(1);
    ++named;
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.valueFor(name).has_value(); }))
        << name.toStdString();
  }
  // Without this the test would pass on a help text with no placeholders, as the loop would check
  // nothing.
  EXPECT_GE(named, 2);
}

TEST_F(HTTPEditor, GetHidesTheBodyWithoutDroppingIt) {
  QTest::keyClicks(view.bodyEditor(), QStringLiteral("{\"cue\": \"{value}\"}"));
  EXPECT_EQ(request.value.body, QStringLiteral("{\"cue\": \"{value}\"}"));
  // GET only hides the section: the body stays in the payload, so that switching to PUT brings
  // back the same text.
  ASSERT_TRUE(choose(view.methodPicker(), QStringLiteral("GET")));
  EXPECT_EQ(request.value.method, HTTPMethod::get);
  EXPECT_FALSE(view.bodySection()->isVisible());
  ASSERT_TRUE(choose(view.methodPicker(), QStringLiteral("PUT")));
  EXPECT_EQ(request.value.method, HTTPMethod::put);
  EXPECT_TRUE(view.bodySection()->isVisible());
  EXPECT_EQ(view.bodyEditor()->toPlainText(), QStringLiteral("{\"cue\": \"{value}\"}"));
  EXPECT_EQ(request.value.body, QStringLiteral("{\"cue\": \"{value}\"}"));
}

TEST_F(HTTPEditor, EditingTheURLKeepsTheRestOfTheRequest) {
  // Gives the request a header first, so there is something to lose if a URL edit rebuilt the
  // payload from defaults.
  addHeader(QStringLiteral("X-Key"), QStringLiteral("1"));
  // The leading space and the unfilled {value} are both stored as typed; the editor neither trims
  // nor resolves the URL.
  QTest::keyClicks(view.urlField(), QStringLiteral(" https://host/hook?x={value}"));
  EXPECT_EQ(request.value.url, QStringLiteral(" https://host/hook?x={value}"));
  EXPECT_EQ(request.value.method, HTTPMethod::post);
  EXPECT_EQ(request.value.headers, (std::map<QString, QString>{{"X-Key", "1"}}));
  EXPECT_EQ(request.value.timeout, 30);
}

TEST_F(HTTPEditor, HeadersAreListedByNameCaseSensitively) {
  addHeader(QStringLiteral("b"), QStringLiteral("2"));
  addHeader(QStringLiteral("A"), QStringLiteral("1"));
  // An empty value is allowed; only the name is required.
  addHeader(QStringLiteral("a"), QStringLiteral(""));
  // QString orders by character code, so capitals come before small letters: A is 65, a is 97 and
  // b is 98, whatever the order of adding.
  EXPECT_EQ(view.headerNames(), (QStringList{"A", "a", "b"}));

  // Same spelling replaces; another case is a header of its own.
  addHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
  addHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  addHeader(QStringLiteral("content-type"), QStringLiteral("text/plain"));
  EXPECT_EQ(view.headerNames(), (QStringList{"A", "Content-Type", "a", "b", "content-type"}));
  EXPECT_EQ(request.value.headers.at("Content-Type"), QStringLiteral("application/json"));
  EXPECT_EQ(request.value.headers.at("a"), QString());

  // The index counts in the sorted list, where 1 is Content-Type. Its lower-case twin must stay,
  // which leaves four of the five headers.
  QTest::mouseClick(view.removeHeaderButton(1), Qt::LeftButton);
  EXPECT_EQ(view.headerNames(), (QStringList{"A", "a", "b", "content-type"}));
  EXPECT_EQ(request.value.headers.count("Content-Type"), 0u);
  EXPECT_EQ(request.value.headers.size(), 4u);
}

TEST_F(HTTPEditor, HeaderEntryRowAddsOnlyWithAName) {
  AddHeaderButton* add = view.addHeader();
  QTest::mouseClick(add->addHeaderButton(), Qt::LeftButton);
  EXPECT_TRUE(add->entryRow()->isVisible());
  EXPECT_FALSE(add->addHeaderButton()->isVisible());
  EXPECT_FALSE(add->addButton()->isEnabled());
  QTest::keyClicks(add->valueField(), QStringLiteral("v"));
  // Calls the method directly because the disabled button would swallow a click; add() itself has
  // to refuse an empty name.
  add->add();
  EXPECT_TRUE(request.value.headers.empty());
  EXPECT_TRUE(add->entryRow()->isVisible());

  QTest::keyClicks(add->keyField(), QStringLiteral("  "));
  EXPECT_TRUE(add->addButton()->isEnabled()) << "a name of spaces is a name";
  QTest::mouseClick(add->addButton(), Qt::LeftButton);
  EXPECT_EQ(request.value.headers, (std::map<QString, QString>{{"  ", "v"}}));
  EXPECT_FALSE(add->entryRow()->isVisible());

  // The row must reopen empty, or the header just added would be offered again.
  QTest::mouseClick(add->addHeaderButton(), Qt::LeftButton);
  EXPECT_TRUE(add->keyField()->text().isEmpty());
  EXPECT_TRUE(add->valueField()->text().isEmpty());
}

TEST_F(HTTPEditor, CancelClosesTheRowAndAddsNothing) {
  AddHeaderButton* add = view.addHeader();
  QTest::mouseClick(add->addHeaderButton(), Qt::LeftButton);
  QTest::keyClicks(add->keyField(), QStringLiteral("X-Token"));
  QTest::keyClicks(add->valueField(), QStringLiteral("secret"));
  QTest::mouseClick(add->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(add->entryRow()->isVisible());
  EXPECT_TRUE(request.value.headers.empty());
  // Zero writes is stricter than an empty map: cancelling must not even store an unchanged
  // payload.
  EXPECT_EQ(request.writes, 0);
  QTest::mouseClick(add->addHeaderButton(), Qt::LeftButton);
  EXPECT_TRUE(add->keyField()->text().isEmpty());
  EXPECT_TRUE(add->valueField()->text().isEmpty());
}

TEST_F(HTTPEditor, OpenEntryRowSurvivesOtherEdits) {
  AddHeaderButton* add = view.addHeader();
  QTest::mouseClick(add->addHeaderButton(), Qt::LeftButton);
  QTest::keyClicks(add->keyField(), QStringLiteral("X-Half"));
  QTest::keyClicks(view.urlField(), QStringLiteral("https://a"));
  // The half-typed name is not in the payload yet, so a refresh that rebuilt the row from the
  // payload would lose it.
  view.refresh();
  EXPECT_TRUE(add->entryRow()->isVisible());
  EXPECT_EQ(add->keyField()->text(), QStringLiteral("X-Half"));
}

TEST_F(HTTPEditor, TimeoutTakesAnyFiniteNumberAndIgnoresTheRest) {
  struct Case {
    const char* typed;
    double stored;
  };
  // The order of the cases matters, since they share one field. Refused text leaves the value of
  // the case before: abc keeps the default 30, while inf and nan keep the 2.5 stored just before
  // them. Zero and negative numbers are stored as they are.
  const Case cases[] = {{"abc", 30}, {"0", 0}, {"-5", -5}, {"2.5", 2.5}, {"inf", 2.5}, {"nan", 2.5}};
  for (const auto& c : cases) {
    view.timeoutField()->selectAll();
    QTest::keyClicks(view.timeoutField(), QString::fromLatin1(c.typed));
    QTest::keyClick(view.timeoutField(), Qt::Key_Return);
    EXPECT_EQ(request.value.timeout, c.stored) << c.typed;
    // After refused text the field must go back to the stored number and not keep showing what was
    // typed.
    EXPECT_EQ(view.timeoutField()->text(), QLocale().toString(c.stored)) << c.typed;
  }
}

}  // namespace
}  // namespace quorvel
