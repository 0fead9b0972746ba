/*
 * Checks the trigger editor, its kind picker and the editors for webhook, OSC and message filter
 * triggers against values held by the test. TriggerFixture binds a whole AutomationTrigger and
 * FilterFixture just a MessageFilter; in both, an edit runs through the binding into the fixture's
 * member, which is then compared. Picking another kind replaces the trigger with that kind's
 * default and swaps the editor, so a test fetches kindEditor() after the kind is settled and casts
 * it to the expected class.
 */
#include "UI/Automations/AutomationTriggerView.h"

#include "AutomationPagesTestSupport.h"
#include "UI/Automations/HTTPWebhookTriggerView.h"
#include "UI/Automations/MessageFilterView.h"
#include "UI/Automations/Messages/OSCAddressAutocompleteField.h"
#include "UI/Automations/OSCTriggerView.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// A trigger kept in the test, edited through the view as the editor page edits it.
struct TriggerFixture {
  AutomationTrigger trigger;
  SessionConfiguration configuration;
  // The binding's lambdas capture this and reach trigger, so the view is declared last to be
  // destroyed first, and the fixture must not be copied or moved.
  std::unique_ptr<AutomationTriggerView> view;

  explicit TriggerFixture(AutomationTrigger initial, QList<CommunicationItem> items = {})
      : trigger(std::move(initial)), configuration(QUuid::createUuid(), QStringLiteral("C"), items, {}, {}) {
    view = std::make_unique<AutomationTriggerView>(
        Binding<AutomationTrigger>([this] { return trigger; },
                                   [this](const AutomationTrigger& t) { trigger = t; }),
        nullptr, Binding<SessionConfiguration>::constant(configuration), AutomationEditorEnvironment{});
    view->show();
    // Lets work that was queued while building and showing the view finish before the test looks
    // at it.
    QCoreApplication::processEvents();
  }
  // Selects as a user would: setCurrentIndex() alone does not emit activated(), so it is sent
  // explicitly, even when the index stays the same. An unknown label ends only this function, not
  // the calling test.
  void pick(const QString& label) {
    const int index = view->kindPicker()->findText(label);
    ASSERT_GE(index, 0) << label.toStdString();
    view->kindPicker()->setCurrentIndex(index);
    emit view->kindPicker()->activated(index);
    QCoreApplication::processEvents();
  }
};

TEST(TriggerEditor, PickerOffersTheFourKindsAndPickingTheSameKindKeepsTheTrigger) {
  const auto crew = groupNamed(QStringLiteral("Crew"));
  // No part of this filter has its default value, so a reset on picking the same kind would be
  // noticed.
  const AutomationTrigger filter{MessageFilter{crew.id, {QStringLiteral("fire")}, true}};
  TriggerFixture f(filter, {crew});
  QStringList labels;
  for (int i = 0; i < f.view->kindPicker()->count(); ++i) labels << f.view->kindPicker()->itemText(i);
  EXPECT_EQ(labels, (QStringList{"Message Received", "MIDI", "OSC", "HTTP Webhook"}));
  f.pick(QStringLiteral("Message Received"));
  EXPECT_EQ(f.trigger, filter);
}

TEST(TriggerEditor, SwitchingKindsGivesEachKindsDefault) {
  const auto crew = groupNamed(QStringLiteral("Crew"));
  const auto bridge = channelNamed(QStringLiteral("Bridge"));
  TriggerFixture f({OSCTrigger{QStringLiteral("/a"), {}}}, {crew, bridge});
  f.pick(QStringLiteral("Message Received"));
  // The default filter takes the first item of the configuration, here the group and not the
  // channel after it. Without items it stays a plain MessageFilter, as the second fixture shows.
  EXPECT_EQ(f.trigger, (AutomationTrigger{MessageFilter{crew.id, {}, false}}));
  EXPECT_NE(qobject_cast<MessageFilterView*>(f.view->kindEditor()), nullptr);
  f.pick(QStringLiteral("MIDI"));
  EXPECT_EQ(f.trigger, (AutomationTrigger{MIDICommand{std::nullopt, MIDIEvent::noteOn(0, 0, 0)}}));
  f.pick(QStringLiteral("OSC"));
  // The former address "/a" does not come back: returning to a kind starts again from its default.
  EXPECT_EQ(f.trigger, (AutomationTrigger{OSCTrigger{QStringLiteral("/*"), {}}}));
  f.pick(QStringLiteral("HTTP Webhook"));
  EXPECT_EQ(f.trigger, (AutomationTrigger{AutomationTrigger::HTTPWebhook{}}));

  TriggerFixture empty({OSCTrigger{QStringLiteral("/a"), {}}});
  empty.pick(QStringLiteral("Message Received"));
  EXPECT_EQ(empty.trigger, (AutomationTrigger{MessageFilter{}}));
}

// "/door" typed in the editor is stored as "door", the path a request to /api/v1/webhooks/door
// names; the field keeps what is typed, slashes included.
TEST(TriggerEditor, WebhookPathIsStoredNormalisedAndShownUnderTheApiPrefix) {
  TriggerFixture f({AutomationTrigger::HTTPWebhook{}});
  auto* webhook = qobject_cast<HTTPWebhookTriggerView*>(f.view->kindEditor());
  ASSERT_NE(webhook, nullptr);
  EXPECT_FALSE(webhook->urlRow()->isVisible());
  EXPECT_EQ(webhook->pathField()->placeholderText(), QStringLiteral("e.g. my-hook"));
  QTest::keyClicks(webhook->pathField(), QStringLiteral("/my-hook/"));
  EXPECT_EQ(webhook->pathField()->text(), QStringLiteral("/my-hook/"));
  // The field now reads "/my-hook//go". Storing drops the outer slash and merges the double one,
  // giving "my-hook/go", but the field must not be rewritten, or the cursor and text would change
  // while the user is typing.
  QTest::keyClicks(webhook->pathField(), QStringLiteral("/go"));
  EXPECT_EQ(webhook->pathField()->text(), QStringLiteral("/my-hook//go"));
  EXPECT_EQ(f.trigger, (AutomationTrigger{AutomationTrigger::HTTPWebhook{QStringLiteral("my-hook/go")}}));
  EXPECT_TRUE(webhook->urlRow()->isVisible());
  EXPECT_EQ(webhook->urlText()->text(), QStringLiteral("/api/v1/webhooks/my-hook/go"));

  // Switching away discards the path, and returning gives an empty webhook. The webhook pointer
  // belongs to the replaced editor and must not be used from here on.
  f.pick(QStringLiteral("OSC"));
  f.pick(QStringLiteral("HTTP Webhook"));
  EXPECT_EQ(f.trigger, (AutomationTrigger{AutomationTrigger::HTTPWebhook{}}));
}

TEST(TriggerEditor, EditingTheOscAddressKeepsTheArgumentFilters) {
  const std::vector<OSCArgumentFilter> filters{{QStringLiteral("go")}, {OSCArgumentFilter::Any{}}};
  TriggerFixture f({OSCTrigger{QStringLiteral("/cue"), filters}});
  auto* osc = qobject_cast<OSCTriggerView*>(f.view->kindEditor());
  ASSERT_NE(osc, nullptr);
  auto* field = osc->addressField()->textField();
  field->setFocus();
  // Puts the cursor at the end without selecting, so the keys extend "/cue" to "/cue/1" wherever
  // the focus change left the cursor.
  field->end(false);
  QTest::keyClicks(field, QStringLiteral("/1"));
  EXPECT_EQ(f.trigger, (AutomationTrigger{OSCTrigger{QStringLiteral("/cue/1"), filters}}));
}

// ---- message filter

struct FilterFixture {
  MessageFilter filter;
  SessionConfiguration configuration;
  // As in TriggerFixture, the view comes last so that it is destroyed before the filter its
  // binding refers to.
  std::unique_ptr<MessageFilterView> view;

  FilterFixture(MessageFilter initial, QList<CommunicationItem> items = {})
      : filter(std::move(initial)), configuration(QUuid::createUuid(), QStringLiteral("C"), items, {}, {}) {
    view = std::make_unique<MessageFilterView>(
        Binding<MessageFilter>([this] { return filter; }, [this](const MessageFilter& f) { filter = f; }),
        Binding<SessionConfiguration>::constant(configuration));
    view->show();
    QCoreApplication::processEvents();
  }
};

TEST(MessageFilter, KeywordTextIsSplitAtCommasAndTrimmed) {
  struct Case {
    QString text;
    QStringList keywords;
  };
  // Only commas separate, so "Fire; smoke" is one keyword, and words differing in case are all
  // kept. Pieces left empty after trimming vanish. Trimming removes spaces, tabs and the no-break
  // space but leaves a line break, so "a\n" keeps its ending.
  const Case cases[] = {
      {QStringLiteral("alpha, beta,,  gamma ,"), {"alpha", "beta", "gamma"}},
      {QStringLiteral(" , ,, "), {}},
      {QStringLiteral("\t fire alarm \u00A0"), {"fire alarm"}},
      {QStringLiteral("Fire; smoke, FIRE, fire"), {"Fire; smoke", "FIRE", "fire"}},
      {QStringLiteral("a\n, b"), {"a\n", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageFilterView::parseKeywords(c.text), c.keywords) << c.text.toStdString();
}

// Opening the editor never writes: keywords holding commas stay as stored until they are edited.
TEST(MessageFilter, OpeningShowsTheKeywordsAndWritesNothing) {
  FilterFixture plain(MessageFilter{std::nullopt, {"Fire", "Smoke"}, false});
  EXPECT_EQ(plain.view->keywordsField()->text(), QStringLiteral("Fire, Smoke"));
  EXPECT_EQ(plain.filter.keywords, (QStringList{"Fire", "Smoke"}));
  EXPECT_FALSE(plain.view->isShowingKeywordsPlaceholder());

  // Shown and parsed again, these two keywords would become "fire" and "smoke", with the blank one
  // gone. Any write while opening would therefore change the stored list.
  FilterFixture comma(MessageFilter{std::nullopt, {"fire,smoke", " "}, false});
  QCoreApplication::processEvents();
  EXPECT_EQ(comma.filter.keywords, (QStringList{"fire,smoke", " "}));
}

TEST(MessageFilter, TypingUpdatesKeywordsAndThePlaceholderShowsOnlyWhileEmpty) {
  FilterFixture f(MessageFilter{});
  EXPECT_TRUE(f.view->isShowingKeywordsPlaceholder());
  // A single space is enough to hide the placeholder although it yields no keyword: the
  // placeholder follows the text in the field, not the parsed list.
  QTest::keyClick(f.view->keywordsField(), Qt::Key_Space);
  EXPECT_FALSE(f.view->isShowingKeywordsPlaceholder());
  EXPECT_TRUE(f.filter.keywords.isEmpty());
  QTest::keyClicks(f.view->keywordsField(), QStringLiteral("fire, alarm"));
  EXPECT_EQ(f.filter.keywords, (QStringList{"fire", "alarm"}));
  // The switch must change triggerEarly alone and hand back the keywords as they were.
  f.view->earlyRecognitionSwitch()->click();
  EXPECT_TRUE(f.filter.triggerEarly);
  EXPECT_EQ(f.filter.keywords, (QStringList{"fire", "alarm"}));
}

TEST(MessageFilter, ChannelPickerOffersAnyChannelThenTheItemsInOrder) {
  const auto a = channelNamed(QStringLiteral("Alpha")), b = channelNamed(QStringLiteral("Bravo"));
  const auto crew = groupNamed(QStringLiteral("Crew"));
  FilterFixture f(MessageFilter{}, {a, crew, b});
  auto* picker = f.view->channelPicker();
  // Any Channel and the divider come before the three items, which makes five rows.
  ASSERT_EQ(picker->count(), 5);
  EXPECT_EQ(picker->itemText(0), QStringLiteral("Any Channel"));
  EXPECT_TRUE(picker->itemText(1).isEmpty());  // the divider
  EXPECT_EQ(picker->itemText(2), QStringLiteral("Alpha"));
  EXPECT_EQ(picker->itemText(3), QStringLiteral("Crew"));
  EXPECT_EQ(picker->itemText(4), QStringLiteral("Bravo"));
  EXPECT_EQ(picker->currentIndex(), 0);
  // Two rows precede the items, so row 3 stands for item 1, the group.
  emit picker->activated(3);
  EXPECT_EQ(f.filter.channelID, crew.id);
  emit picker->activated(0);
  EXPECT_EQ(f.filter.channelID, std::nullopt);

  const QUuid gone = QUuid::createUuid();
  // An id that is not in the configuration selects nothing. Row 0 would wrongly read as Any
  // Channel, and the stored id must survive being shown.
  FilterFixture missing(MessageFilter{gone, {}, false}, {a});
  EXPECT_EQ(missing.view->channelPicker()->currentIndex(), -1);
  EXPECT_EQ(missing.filter.channelID, gone);
}

}  // namespace
}  // namespace quorvel::test
