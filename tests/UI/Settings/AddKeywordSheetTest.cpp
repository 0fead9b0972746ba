/*
 * Opens the sheet that adds a keyword globally, to a channel or to a group, and checks what each
 * attempt leaves behind. The fixture fills a session with one keyword list of each kind, and
 * present() opens the sheet with a text and an optional destination. A test then types, picks a
 * destination and presses a button. An accepted keyword must show up in the chosen list and in one
 * analytics event; a refused or cancelled one must leave both alone.
 */
#include "UI/Settings/AddKeywordSheet.h"

#include "Diagnostics/DiagnosticsClients.h"
#include "Platform/Diagnostics/LocalAnalyticsClient.h"
#include "SettingsTestSupport.h"
#include "UI/Channels/KeywordFieldsForm.h"

#include <QScopeGuard>
#include <QTest>

namespace quorvel::test {
namespace {

Keyword keywordWith(const QString& text) {
  Keyword keyword;
  keyword.text = text;
  return keyword;
}

struct SheetTest : ::testing::Test {
  SettingsFixture f;
  std::shared_ptr<LocalAnalyticsClient> analytics =
      std::make_shared<LocalAnalyticsClient>(LocalAnalyticsClient::Configuration{});
  CommunicationChannel channel{QUuid::createUuid()};
  CommunicationGroup group{QUuid::createUuid()};
  // Declared last so that it is destroyed first, while the session data it was built on still
  // exists.
  std::unique_ptr<AddKeywordSheet> sheet;

  // Tower becomes item 0 with "Mayday", and Crew item 1 with Tower as its member and no keywords
  // of its own. The global list holds "fire". The tests rely on these positions.
  void SetUp() override {
    DiagnosticsClients::setAnalytics(analytics);
    channel.name = QStringLiteral("Tower");
    channel.keywords = {keywordWith(QStringLiteral("Mayday"))};
    group.name = QStringLiteral("Crew");
    group.channels = {channel.id};
    f.data->modifyConfiguration([this](SessionConfiguration& c) {
      c.setChannels({CommunicationItem(channel), CommunicationItem(group)});
      c.setKeywords({keywordWith(QStringLiteral("fire"))});
    });
  }
  // The analytics client is set for the whole process, so it is taken out again before another
  // test runs.
  void TearDown() override { DiagnosticsClients::setAnalytics(nullptr); }

  // Without a destination the sheet starts on Global. When called again, the new sheet is built
  // before the old one is destroyed, so both exist for a moment.
  void present(const QString& text, std::optional<QUuid> destination) {
    sheet = std::make_unique<AddKeywordSheet>(*f.data, text, destination);
    sheet->show();
  }
  // isVisible() needs the sheet itself on screen, so this is false once the sheet has closed,
  // whatever the label says.
  bool errorShown() const { return sheet->fields()->errorLabel()->isVisible(); }
  // The index is the position in the current list: once Tower is deleted, Crew moves from 1 to 0.
  const CommunicationItem& item(int index) const { return f.data->configuration().channels()[index]; }
};

// The "Add to" menu names every item: an unnamed channel reads "Untitled", never a blank
// entry, and a long name is said whole in its entry's tooltip.
TEST_F(SheetTest, TheAddToMenuNamesAnUnnamedChannelAndSaysALongNameWhole) {
  CommunicationChannel unnamed{QUuid::createUuid()};
  CommunicationChannel longer{QUuid::createUuid()};
  // The 18 characters repeated 12 times make 216, cut to 200. The cut falls after "Ou", so the
  // name does not end in a space.
  longer.name = QStringLiteral("Outside broadcast ").repeated(12).left(200);
  f.data->modifyConfiguration([&](SessionConfiguration& c) {
    c.setChannels({CommunicationItem(channel), CommunicationItem(group), CommunicationItem(unnamed),
                   CommunicationItem(longer)});
  });
  present(QStringLiteral("mayday"), unnamed.id);
  auto* menu = sheet->destinationMenu();
  EXPECT_EQ(menu->currentText(), QStringLiteral("Untitled"));
  for (int i = 0; i < menu->count(); ++i) {
    // Index 0 is kept out of the skip so that the Global entry is checked even if it carries no
    // data.
    if (menu->itemData(i).isNull() && i > 0) continue;  // the separator
    EXPECT_FALSE(menu->itemText(i).trimmed().isEmpty()) << "entry " << i << " is blank";
  }
  // The entries are keyed by the id's text without braces; another format would not be found.
  const int shown = menu->findData(longer.id.toString(QUuid::WithoutBraces));
  ASSERT_GE(shown, 0);
  EXPECT_EQ(menu->itemData(shown, Qt::ToolTipRole).toString(), longer.name);
  // "Untitled" belongs to the menu; the stored name must stay empty.
  EXPECT_TRUE(f.data->configuration().channels()[2].name().isEmpty());
}

TEST_F(SheetTest, TheChannelsOwnKeywordsDecideUntilTheDestinationChanges) {
  // Tower already has "Mayday", and the comparison ignores case, so the sheet opens with an error.
  present(QStringLiteral("mayday"), channel.id);
  EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add Keyword"));
  auto* menu = sheet->destinationMenu();
  EXPECT_EQ(menu->currentText(), QStringLiteral("Tower"));
  EXPECT_EQ(menu->itemText(0), QStringLiteral("Global"));
  EXPECT_EQ(menu->itemText(3), QStringLiteral("Crew"));
  EXPECT_TRUE(errorShown());
  EXPECT_EQ(sheet->fields()->errorLabel()->text(), QStringLiteral("Keyword already exists!"));
  EXPECT_FALSE(sheet->okButton()->isEnabled());

  menu->setCurrentIndex(0);
  // Changing the index in code does not emit activated(), which QComboBox keeps for a user's
  // choice, so the test sends it.
  emit menu->activated(0);
  EXPECT_EQ(sheet->destination(), KeywordDestination::global());
  // The global list holds just "fire", so the same text is allowed there.
  EXPECT_FALSE(errorShown());
  ASSERT_TRUE(sheet->okButton()->isEnabled());
  sheet->fields()->sensitiveSwitch()->click();
  sheet->okButton()->click();
  ASSERT_EQ(f.data->configuration().keywords().size(), 2);
  const Keyword& added = f.data->configuration().keywords()[1];
  EXPECT_EQ(added.text, QStringLiteral("mayday"));
  EXPECT_TRUE(added.isSensitive);
  EXPECT_EQ(item(0).keywords().size(), 1);
  ASSERT_EQ(analytics->events().size(), 1u);
  EXPECT_EQ(analytics->events()[0].name, QStringLiteral("keyword_created_from_selection"));
  // The whole map is compared, so an extra property, such as the keyword's text, would fail. The
  // length arrives as a string.
  EXPECT_EQ(*analytics->events()[0].properties,
            (QVariantMap{{"destination", QStringLiteral("global")}, {"keyword_length", QStringLiteral("6")}}));
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(SheetTest, AGroupGetsTheKeywordInItsOwnListOnly) {
  present(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), group.id);  // one emoji of several code points
  ASSERT_TRUE(sheet->okButton()->isEnabled());
  sheet->okButton()->click();
  ASSERT_EQ(item(1).keywords().size(), 1);
  EXPECT_EQ(item(0).keywords().size(), 1);  // the member channel is untouched
  EXPECT_EQ(f.data->configuration().keywords().size(), 1);
  ASSERT_EQ(analytics->events().size(), 1u);
  // The family emoji is five code points and eight UTF-16 units, yet its length counts as 1, as a
  // reader sees it. A group is reported as "channel" too.
  EXPECT_EQ(*analytics->events()[0].properties,
            (QVariantMap{{"destination", QStringLiteral("channel")}, {"keyword_length", QStringLiteral("1")}}));
}

// A destination that names no item cannot take the keyword: the sheet says so and keeps it.
TEST_F(SheetTest, AnUnknownDestinationAddsNothingAndKeepsTheSheetOpen) {
  present(QStringLiteral("mayday"), QUuid::createUuid());
  EXPECT_EQ(sheet->destinationMenu()->currentIndex(), -1);
  EXPECT_FALSE(sheet->okButton()->isEnabled());
  EXPECT_TRUE(sheet->destinationError()->isVisible());
  const auto before = f.data->configuration();
  // A disabled button ignores click(), so this must change nothing.
  sheet->okButton()->click();
  EXPECT_EQ(f.data->configuration(), before);
  EXPECT_TRUE(analytics->events().empty());
  EXPECT_TRUE(sheet->isVisible());
}

// The channel is deleted while the keyword is being typed: nothing is lost, the sheet stays
// open, names what went missing, and another destination takes the keyword.
TEST_F(SheetTest, AKeywordWhoseChannelWasDeletedMeanwhileIsKeptUntilAnotherDestinationIsChosen) {
  present(QStringLiteral("pan"), channel.id);
  // Typing extends the text to "pan pan", so the later checks can tell what the user typed from
  // what the sheet opened with.
  QTest::keyClicks(sheet->fields()->textField(), QStringLiteral(" pan"));
  ASSERT_TRUE(sheet->okButton()->isEnabled());
  f.data->modifyConfiguration([this](SessionConfiguration& c) { c.setChannels({CommunicationItem(group)}); });

  // Read without waiting: the sheet has to react before modifyConfiguration() returns.
  EXPECT_FALSE(sheet->okButton()->isEnabled());
  ASSERT_TRUE(sheet->destinationError()->isVisible());
  EXPECT_EQ(sheet->destinationError()->text(),
            QStringLiteral("\u201CTower\u201D no longer exists. Choose where to add the keyword."));
  EXPECT_EQ(sheet->destinationMenu()->findText(QStringLiteral("Tower")), -1) << "the menu no longer offers it";
  // Return in the text field must not get round the disabled OK button, nor close the sheet and
  // lose the text.
  QTest::keyClick(sheet->fields()->textField(), Qt::Key_Return);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->fields()->textField()->text(), QStringLiteral("pan pan"));

  // Found by its text, because the deletion has shifted the menu's positions.
  const int crew = sheet->destinationMenu()->findText(QStringLiteral("Crew"));
  ASSERT_GE(crew, 0);
  sheet->destinationMenu()->setCurrentIndex(crew);
  emit sheet->destinationMenu()->activated(crew);
  EXPECT_FALSE(sheet->destinationError()->isVisible());
  ASSERT_TRUE(sheet->okButton()->isEnabled());
  sheet->okButton()->click();
  ASSERT_EQ(item(0).keywords().size(), 1);
  EXPECT_EQ(item(0).keywords()[0].text, QStringLiteral("pan pan"));
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(SheetTest, ClearingTheTextDisablesOkAndCancelChangesNothing) {
  present(QStringLiteral("pan"), std::nullopt);
  EXPECT_EQ(sheet->destinationMenu()->currentText(), QStringLiteral("Global"));
  ASSERT_TRUE(sheet->okButton()->isEnabled());
  sheet->fields()->textField()->selectAll();
  QTest::keyClick(sheet->fields()->textField(), Qt::Key_Delete);
  EXPECT_EQ(sheet->fields()->errorLabel()->text(), QStringLiteral("Keyword cannot be empty."));
  EXPECT_FALSE(sheet->okButton()->isEnabled());
  // A space inside is fine: a keyword may have several words.
  QTest::keyClicks(sheet->fields()->textField(), QStringLiteral("pan pan"));
  EXPECT_TRUE(sheet->okButton()->isEnabled());
  // A copy, not a reference, so it keeps the state from before the cancel.
  const auto before = f.data->configuration();
  sheet->cancelButton()->click();
  EXPECT_EQ(sheet->result(), QDialog::Rejected);
  EXPECT_EQ(f.data->configuration(), before);
  EXPECT_TRUE(analytics->events().empty());
}

// What counts as an existing keyword is what the user's language calls the same text ignoring
// case: an accent typed as a combining mark spells the same word, and in Turkish a dotless
// capital I is another letter than the dotted one.
TEST_F(SheetTest, RefusesWhatTheUsersLanguageCallsTheSameTextAsAKeyword) {
  // Holds the default locale at this point. The guard puts it back even when an ASSERT leaves the
  // test early, so later tests do not run in Turkish.
  const QLocale before;
  const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
  f.data->modifyConfiguration([](SessionConfiguration& c) {
    c.setKeywords({keywordWith(QStringLiteral("caf\u00e9")), keywordWith(QStringLiteral("istanbul"))});
  });
  const struct {
    const char* locale;
    QString typed;
    bool refused;
  } cases[] = {
      {"en_US", QStringLiteral("CAFE\u0301"), true},
      {"en_US", QStringLiteral("Cafe"), false},
      {"en_US", QStringLiteral("ISTANBUL"), true},
      {"tr_TR", QStringLiteral("ISTANBUL"), false},
      {"tr_TR", QStringLiteral("\u0130stanbul"), true},
  };
  for (const auto& c : cases) {
    // Set before the sheet is built, so that the sheet works under this locale from its start.
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    present(QString(), std::nullopt);
    // Typed one character at a time, accents and all, as a keyboard's input method sends them.
    for (const QChar ch : c.typed) {
      QTest::sendKeyEvent(QTest::Click, sheet->fields()->textField(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    const std::string what = std::string(c.locale) + " " + c.typed.toStdString();
    // Makes sure the field kept the characters as typed; if it had composed the accent itself, the
    // comparison of unlike forms would go untested.
    ASSERT_EQ(sheet->fields()->textField()->text(), c.typed) << what;
    EXPECT_EQ(errorShown(), c.refused) << what;
    if (c.refused) EXPECT_EQ(sheet->fields()->errorLabel()->text(), QStringLiteral("Keyword already exists!")) << what;
    EXPECT_EQ(sheet->okButton()->isEnabled(), !c.refused) << what;
  }
}

}  // namespace
}  // namespace quorvel::test
