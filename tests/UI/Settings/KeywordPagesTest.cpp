/*
 * Tests the pages for global keywords inside a whole settings window, because moving between list
 * and editor is part of what is checked. The view model's current page decides what the window
 * shows, and edits go to the active configuration in the data controller. Changing the page
 * replaces the page widget, so the helpers look it up anew on each call.
 */
#include "UI/Settings/SettingsWindow.h"

#include "SettingsTestSupport.h"
#include "UI/Channels/KeywordEditors.h"

#include <QTest>

namespace quorvel::test {
namespace {

struct KeywordWindow : SettingsFixture {
  std::unique_ptr<SettingsWindow> window;
  // The context takes plain pointers to members of the fixture's base, which is destroyed after
  // the window and so outlasts it.
  KeywordWindow() {
    SettingsWindow::Context context;
    context.dataController = data.get();
    context.viewModel = &viewModel;
    context.appearance = &appearance;
    context.preferences = &preferences;
    context.services = services();
    window = std::make_unique<SettingsWindow>(std::move(context));
    window->show();
  }
  // Null when the current page holds no keyword list, which the tests use to tell which page is
  // showing. The editor is the page widget itself and is found by a cast, whereas the list lies
  // somewhere inside its page.
  KeywordListEditor* list() const { return window->currentPageWidget()->findChild<KeywordListEditor*>(); }
  KeywordDetailsView* details() const { return qobject_cast<KeywordDetailsView*>(window->currentPageWidget()); }
};

TEST(KeywordPages, AKeywordAddedOnTheKeywordsPageIsAGlobalKeywordAndOpensInItsEditor) {
  // A channel is present so that the test can show the new keyword lands in the configuration and
  // not in a channel.
  KeywordWindow f;
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Ch");
  f.data->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({CommunicationItem(channel)}); });
  f.viewModel.setCurrentPage(SettingsPage::forTab(SettingsTab::keywords));
  ASSERT_NE(f.list(), nullptr);
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("Keywords"));
  EXPECT_EQ(f.list()->list()->count(), 0);

  QTest::keyClicks(f.list()->newKeywordField(), QStringLiteral("mayday"));
  QTest::keyClick(f.list()->newKeywordField(), Qt::Key_Return);
  ASSERT_EQ(f.data->configuration().keywords().size(), 1);
  EXPECT_EQ(f.data->configuration().keywords()[0].text, QStringLiteral("mayday"));
  EXPECT_TRUE(f.data->configuration().channels()[0].keywords().isEmpty());
  ASSERT_EQ(f.list()->list()->count(), 1);

  // The same text again is refused.
  QTest::keyClicks(f.list()->newKeywordField(), QStringLiteral("MAYDAY"));
  QTest::keyClick(f.list()->newKeywordField(), Qt::Key_Return);
  // "MAYDAY" differs from the stored "mayday" only in case, so the comparison that refuses
  // duplicates ignores case.
  EXPECT_EQ(f.data->configuration().keywords().size(), 1);

  const QUuid id = f.data->configuration().keywords()[0].id;
  // Emitted by hand in place of a mouse click on the row.
  emit f.list()->list()->itemClicked(f.list()->list()->item(0));
  EXPECT_EQ(f.viewModel.currentPage(), SettingsPage::keywordPage(id));
  ASSERT_NE(f.details(), nullptr);
  EXPECT_EQ(f.details()->textField()->text(), QStringLiteral("mayday"));

  f.details()->textField()->setText(QStringLiteral("pan pan"));
  // setText() does not send textEdited(), which Qt reserves for typing by the user, so the signal
  // is sent separately.
  emit f.details()->textField()->textEdited(QStringLiteral("pan pan"));
  EXPECT_EQ(f.data->configuration().keywords()[0].text, QStringLiteral("pan pan"));
  ASSERT_NE(f.details(), nullptr);  // editing does not rebuild the page

  f.window->backButton()->click();
  ASSERT_NE(f.list(), nullptr);
  EXPECT_EQ(f.list()->list()->item(0)->text(), QStringLiteral("pan pan"));
}

TEST(KeywordPages, DeletingTheKeywordShowsTheKeywordsPage) {
  KeywordWindow f;
  Keyword keyword;
  keyword.text = QStringLiteral("fire");
  f.data->modifyConfiguration([&](SessionConfiguration& c) { c.setKeywords({keyword}); });
  f.viewModel.setCurrentPage(SettingsPage::keywordPage(keyword.id));
  ASSERT_NE(f.details(), nullptr);
  f.details()->deleteButton()->click();
  // The keyword is gone from the data, and the window falls back to the list although the view
  // model still names the deleted keyword's page. A page for an id that no longer exists must
  // therefore be handled.
  EXPECT_TRUE(f.data->configuration().keywords().isEmpty());
  EXPECT_NE(f.list(), nullptr);
  EXPECT_EQ(f.window->pageTitle()->text(), QStringLiteral("Keywords"));
  EXPECT_EQ(f.viewModel.currentPage(), SettingsPage::keywordPage(keyword.id));
}

TEST(KeywordPages, AnotherConfigurationShowsItsOwnKeywords) {
  KeywordWindow f;
  f.viewModel.setCurrentPage(SettingsPage::forTab(SettingsTab::keywords));
  SessionConfiguration other;
  Keyword keyword;
  keyword.text = QStringLiteral("other");
  other.setKeywords({keyword});
  // The configuration is replaced while the list is open, so the page has to refresh without any
  // navigation.
  f.data->setConfiguration(other);
  ASSERT_NE(f.list(), nullptr);
  ASSERT_EQ(f.list()->list()->count(), 1);
  EXPECT_EQ(f.list()->list()->item(0)->text(), QStringLiteral("other"));
}

}  // namespace
}  // namespace quorvel::test
