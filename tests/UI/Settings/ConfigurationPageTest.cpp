/*
 * Tests the page that lists saved configurations and lets the user add, copy, load, rename,
 * reorder, delete, export and import them. The list mirrors the data controller's configurations
 * in the same order, and one of them is active and marked through an item role. Selection and
 * activity are separate: buttons act on the selected row, while loading is what changes the active
 * one. The file dialogs are replaced by paths the test sets beforehand.
 */
#include "UI/Settings/ConfigurationPage.h"

#include "Model/CommunicationChannel.h"
#include "SettingsTestSupport.h"
#include "UI/Helpers/ErrorAlert.h"

#include <QFile>
#include <QTest>

namespace quorvel::test {
namespace {

struct ConfigurationPageFixture : SettingsFixture {
  // Answers of the two replaced file dialogs, empty until a test fills them.
  std::optional<QString> exportPath;
  std::optional<QString> importPath;
  // Declared last so that it is destroyed first: the page's services hold callbacks that read the
  // two paths above.
  std::unique_ptr<ConfigurationPage> page;

  ConfigurationPageFixture() {
    auto s = services();
    // The callbacks capture the fixture and read the path when they are called, so a test can set
    // it after the page exists. The fixture must therefore stay where it was built.
    s.chooseExportFile = [this](QWidget*, const QString&) { return exportPath; };
    s.chooseImportFile = [this](QWidget*) { return importPath; };
    page = std::make_unique<ConfigurationPage>(*data, s);
    page->show();
  }

  QStringList rowNames() const {
    QStringList names;
    for (int i = 0; i < page->list()->count(); ++i) names.append(page->list()->item(i)->text());
    return names;
  }
  QList<bool> activeMarks() const {
    QList<bool> marks;
    for (int i = 0; i < page->list()->count(); ++i) {
      marks.append(page->list()->item(i)->data(ConfigurationPage::kActiveRole).toBool());
    }
    return marks;
  }
  QUuid idAt(int row) const { return data->configurations()[row].id(); }
  // Adds a saved configuration named `name` (not active).
  QUuid addSaved(const QString& name) {
    // Works on a copy of the list and stores the whole list back, which is what lets the page
    // notice the new entry. The id is taken from the local object and still matches the stored
    // one.
    SessionConfiguration configuration;
    configuration.setName(name);
    auto list = data->configurations();
    list.append(configuration);
    data->setConfigurations(list);
    return configuration.id();
  }
};

TEST(ConfigurationPage, ListsTheSavedConfigurationsAndTicksTheActiveOne) {
  ConfigurationPageFixture f;
  const QString activeName = f.data->configuration().name();
  f.addSaved(QStringLiteral("Stage <b>left</b>"));
  // The markup in the name has to come back unchanged as item text, not interpreted or stripped.
  EXPECT_EQ(f.rowNames(), (QStringList{activeName, QStringLiteral("Stage <b>left</b>")}));
  EXPECT_EQ(f.activeMarks(), (QList<bool>{true, false}));
  // Nothing is selected yet, so no button has a configuration to act on.
  EXPECT_FALSE(f.page->exportButton()->isEnabled());
  EXPECT_FALSE(f.page->loadButton()->isEnabled());
  EXPECT_FALSE(f.page->deleteButton()->isEnabled());
}

TEST(ConfigurationPage, LoadAndDeleteAreOnlyForAnotherSelectedConfiguration) {
  ConfigurationPageFixture f;
  const QUuid other = f.addSaved(QStringLiteral("Other"));
  f.page->selectConfiguration(f.data->configuration().id());
  // The active configuration may be exported, but loading it would change nothing and deleting it
  // is not allowed.
  EXPECT_TRUE(f.page->exportButton()->isEnabled());
  EXPECT_FALSE(f.page->loadButton()->isEnabled());
  EXPECT_FALSE(f.page->deleteButton()->isEnabled());

  f.page->selectConfiguration(other);
  EXPECT_TRUE(f.page->loadButton()->isEnabled());
  f.page->loadButton()->click();
  EXPECT_EQ(f.data->configuration().id(), other);
  EXPECT_EQ(f.activeMarks(), (QList<bool>{false, true}));
  // The same row is still selected, but it has just become the active one, so Load switches off
  // again.
  EXPECT_FALSE(f.page->loadButton()->isEnabled());
}

TEST(ConfigurationPage, NewConfigurationThenCancelKeepsTheDefaultName) {
  ConfigurationPageFixture f;
  // The configuration is added as soon as the button is pressed, and the alert only offers to
  // rename it. Cancel therefore gives up the new name and not the configuration, which also does
  // not become active.
  f.page->newButton()->click();
  ASSERT_NE(f.page->nameAlert(), nullptr);
  // The field starts empty, and an empty name cannot be confirmed here.
  EXPECT_FALSE(f.page->nameAlertRenameButton()->isEnabled());
  f.page->nameAlertCancelButton()->click();
  ASSERT_EQ(f.data->configurations().size(), 2);
  EXPECT_EQ(f.data->configurations().last().name(), QStringLiteral("New Configuration"));
  EXPECT_NE(f.data->configuration().id(), f.data->configurations().last().id());
}

TEST(ConfigurationPage, NewConfigurationRenameKeepsTheNameExactlyAsTyped) {
  ConfigurationPageFixture f;
  f.page->newButton()->click();
  ASSERT_NE(f.page->nameAlert(), nullptr);
  // The spaces at both ends are deliberate input: the name is neither trimmed in the data nor in
  // the list.
  QTest::keyClicks(f.page->nameAlertField(), QStringLiteral("  Night shift  "));
  ASSERT_TRUE(f.page->nameAlertRenameButton()->isEnabled());
  f.page->nameAlertRenameButton()->click();
  EXPECT_EQ(f.data->configurations().last().name(), QStringLiteral("  Night shift  "));
  EXPECT_EQ(f.rowNames().last(), QStringLiteral("  Night shift  "));
}

TEST(ConfigurationPage, DuplicateAppendsACopyWithFreshIdsAndTheSameKeywords) {
  ConfigurationPageFixture f;
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Ch");
  Keyword keyword;
  keyword.text = QStringLiteral("fire");
  f.data->modifyConfiguration([&](SessionConfiguration& c) {
    c.setName(QStringLiteral("Show"));
    c.setChannels({CommunicationItem(channel)});
    c.setKeywords({keyword});
  });
  const QUuid source = f.data->configuration().id();
  f.page->duplicateConfiguration(source);
  // The second copy is made from the same source to show that names are not made unique: rows 1
  // and 2 are both "Show Copy", and only their ids tell them apart.
  f.page->duplicateConfiguration(source);
  ASSERT_EQ(f.data->configurations().size(), 3);
  const auto& copy = f.data->configurations()[1];
  EXPECT_EQ(copy.name(), QStringLiteral("Show Copy"));
  EXPECT_EQ(f.data->configurations()[2].name(), QStringLiteral("Show Copy"));
  EXPECT_NE(copy.id(), source);
  ASSERT_EQ(copy.channels().size(), 1);
  // Channels get new ids in the copy, while the keyword below keeps the id it has in the source.
  EXPECT_NE(copy.channels()[0].id(), channel.id);
  ASSERT_EQ(copy.keywords().size(), 1);
  EXPECT_EQ(copy.keywords()[0].id, keyword.id);
  EXPECT_EQ(f.data->configuration().id(), source);
}

TEST(ConfigurationPage, TheActiveConfigurationCannotBeDeletedFromAnyRoad) {
  ConfigurationPageFixture f;
  const QUuid other = f.addSaved(QStringLiteral("Other"));
  // Four ways to delete are tried in turn: the direct call, which explains itself in an alert, the
  // deletion of several rows, the context menu and the button.
  f.page->deleteConfiguration(f.data->configuration().id());
  ASSERT_NE(f.page->activeAlert(), nullptr);
  EXPECT_EQ(f.page->activeAlert()->text(), QStringLiteral("Unable to delete the active configuration."));
  // Closes the alert before the other ways are tried.
  f.page->activeAlert()->close();
  EXPECT_EQ(f.data->configurations().size(), 2);

  // The list's own deletion with the active row among others removes nothing.
  f.page->deleteRows({0, 1});
  // The second row could have been deleted on its own, so keeping both shows that the request is
  // refused as a whole.
  EXPECT_EQ(f.data->configurations().size(), 2);

  QMenu* menu = f.page->makeRowMenu(f.data->configuration().id(), f.page.get());
  const auto actions = menu->actions();
  QStringList texts;
  for (auto* action : actions) {
    if (!action->isSeparator()) texts.append(action->text());
  }
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Rename"), QStringLiteral("Duplicate"), QStringLiteral("Delete"),
                                QStringLiteral("Export…")}));
  for (auto* action : actions) {
    if (action->text() == QStringLiteral("Delete")) {
      EXPECT_FALSE(action->isEnabled());
    }
  }
  // The test asked for this menu itself and frees it here; as a child of the page it would
  // otherwise stay until the page is destroyed.
  delete menu;

  // The counter-check: a configuration that is not active goes at the first press of the button,
  // so the refusals above are not just a page that never deletes.
  f.page->selectConfiguration(other);
  f.page->deleteButton()->click();
  EXPECT_EQ(f.data->configurations().size(), 1);
}

TEST(ConfigurationPage, ExportThenImportAddsAFreshActiveConfigurationNamedAfterTheFile) {
  ConfigurationPageFixture f;
  f.data->modifyConfiguration([](SessionConfiguration& c) { c.setName(QStringLiteral("Main")); });
  const QUuid original = f.data->configuration().id();
  // The file is named differently from the configuration inside it, "Backstage" against "Main", so
  // the name after the import shows which of the two was used.
  f.exportPath = f.dir.filePath(QStringLiteral("Backstage.qvconfig"));
  f.page->selectConfiguration(original);
  f.page->exportButton()->click();
  // Without the file the import below would fail for the wrong reason.
  ASSERT_TRUE(QFile::exists(*f.exportPath));

  f.importPath = f.exportPath;
  f.page->importButton()->click();
  // The import is not expected to be finished when click() returns, so the test waits for the
  // second configuration to appear.
  ASSERT_TRUE(waitUntil([&] { return f.data->configurations().size() == 2; }));
  EXPECT_EQ(f.data->configuration().name(), QStringLiteral("Backstage"));
  EXPECT_NE(f.data->configuration().id(), original);
  EXPECT_EQ(f.activeMarks(), (QList<bool>{false, true}));
}

TEST(ConfigurationPage, AFileThatIsNotAConfigurationShowsAnErrorAndAddsNothing) {
  ConfigurationPageFixture f;
  const QString path = f.dir.filePath(QStringLiteral("broken.qvconfig"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{ not json");
  file.close();
  f.importPath = path;
  f.page->importButton()->click();
  ASSERT_TRUE(f.page->errorAlert().error().has_value());
  EXPECT_FALSE(f.page->errorAlert().error()->description.isEmpty());
  // Gives a late import the chance to add something before the count is checked; without the pause
  // the check could pass simply by being early.
  spinEventLoop(std::chrono::milliseconds(20));
  EXPECT_EQ(f.data->configurations().size(), 1);
}

TEST(ConfigurationPage, EditingANameInTheListWritesItAtOnce) {
  ConfigurationPageFixture f;
  f.addSaved(QStringLiteral("Before"));
  // Changing the item's text stands in for editing in place, as both make the list report a
  // changed item. Unlike in the rename alert, an empty name is accepted here.
  f.page->list()->item(1)->setText(QString());
  EXPECT_EQ(f.data->configurations()[1].name(), QString());
  f.page->list()->item(1)->setText(QStringLiteral("After"));
  EXPECT_EQ(f.data->configurations()[1].name(), QStringLiteral("After"));
  // Moves the second row to the front, and the list has to show the new order.
  f.page->moveRow(1, 0);
  EXPECT_EQ(f.rowNames().first(), QStringLiteral("After"));
}

}  // namespace
}  // namespace quorvel::test
