/*
 * Checks MainWindowViewModel on its own: which setters notify, which values it starts with, and
 * how sheets, the inspector and exports change it. Each test builds a model from an initial
 * selection and an analytics sink, assigns properties or calls configureItem or exportTranscript,
 * then reads back state and QSignalSpy counts. The sink drops its events except in the window
 * behaviour test, where recorder collects them. NotificationCase turns the setters into one table,
 * and networkChannel builds the channels that decide between the network sheet and the inspector.
 */
#include "ShellTestSupport.h"
#include "UI/Shell/MainWindowViewModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace quorvel::test {
namespace {

struct Event {
  QString name;
  QVariantMap properties;
};

// The returned sink keeps the raw pointer, so the vector has to outlive the model that calls it.
// Events are appended in call order, which lets a test index them.
MainWindowViewModel::AnalyticsSink recorder(std::vector<Event>* events) {
  return [events](const QString& name, const QVariantMap& properties) { events->push_back({name, properties}); };
}

// One assignment of a property to the value it has, then to another value.
struct NotificationCase {
  const char* name;
  // Kept as the text made by SIGNAL(), so signals of different names fit one table. QSignalSpy
  // looks the text up at run time; a name that does not match gives a spy that counts nothing, and
  // the expected count of 1 then fails.
  const char* signal;
  // Has to assign the value a fresh model starts with, so it depends on the model's defaults, such
  // as 20 for the font size.
  std::function<void(MainWindowViewModel&)> assignSame;
  std::function<void(MainWindowViewModel&)> assignOther;
};

TEST(MainWindowViewModel, SettersNotifyOnlyWhenTheValueChanges) {
  const QUuid id = QUuid::createUuid();
  const std::vector<NotificationCase> cases = {
      {"selection", SIGNAL(selectionChanged()), [](auto& m) { m.setSelection(std::nullopt); },
       [id](auto& m) { m.setSelection(id); }},
      {"fontName", SIGNAL(fontNameChanged()), [](auto& m) { m.setFontName(std::nullopt); },
       [](auto& m) { m.setFontName(QStringLiteral("Serif")); }},
      {"fontSize", SIGNAL(fontSizeChanged()), [](auto& m) { m.setFontSize(20); }, [](auto& m) { m.setFontSize(22); }},
      {"keepCurrent", SIGNAL(keepCurrentChanged()), [](auto& m) { m.setKeepCurrent(true); },
       [](auto& m) { m.setKeepCurrent(false); }},
      {"showInspector", SIGNAL(showInspectorChanged()), [](auto& m) { m.setShowInspector(true); },
       [](auto& m) { m.setShowInspector(false); }},
      {"isFrontmost", SIGNAL(isFrontmostChanged()), [](auto& m) { m.setIsFrontmost(false); },
       [](auto& m) { m.setIsFrontmost(true); }},
      {"configuringGroup", SIGNAL(configuringGroupChanged()),
       [](auto& m) { m.setConfiguringGroup(m.configuringGroup()); },
       [](auto& m) {
         // Starts from the model's current group so that just the name differs. On the second call
         // the name is already Stage, so an equal group is assigned and no signal may follow.
         auto group = m.configuringGroup();
         group.name = QStringLiteral("Stage");
         m.setConfiguringGroup(group);
       }},
      {"showExport", SIGNAL(showExportChanged()), [](auto& m) { m.setShowExport(false); },
       [](auto& m) { m.setShowExport(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh model for each row gives the defaults assignSame counts on, and no signal from an
    // earlier row can reach the spy.
    MainWindowViewModel model(std::nullopt, [](const QString&, const QVariantMap&) {});
    QSignalSpy spy(&model, c.signal);
    c.assignSame(model);
    EXPECT_EQ(spy.count(), 0);
    c.assignOther(model);
    EXPECT_EQ(spy.count(), 1);
    // The value is now the current one, so the count stays at 1. This shows that the setter
    // compares with the latest value, not with the initial one.
    c.assignOther(model);
    EXPECT_EQ(spy.count(), 1);
  }
}

TEST(MainWindowViewModel, NaNFontSizeAlwaysCountsAsAChange) {
  MainWindowViewModel model(std::nullopt, [](const QString&, const QVariantMap&) {});
  QSignalSpy spy(&model, &MainWindowViewModel::fontSizeChanged);
  // NaN is unequal to itself, so a plain comparison sees a change each time, even when NaN
  // replaces NaN.
  model.setFontSize(std::numeric_limits<double>::quiet_NaN());
  model.setFontSize(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(spy.count(), 2);
}

TEST(MainWindowViewModel, TheInitialSelectionIsTheArgument) {
  const QUuid id = QUuid::createUuid();
  MainWindowViewModel model(id, [](const QString&, const QVariantMap&) {});
  EXPECT_EQ(model.selection(), id);
  // The values from here on are defaults. The setter table above assigns several of them as its
  // unchanged values, so a new default has to be changed in both tests.
  EXPECT_EQ(model.fontSize(), 20);
  EXPECT_TRUE(model.keepCurrent());
  EXPECT_TRUE(model.showInspector());
  EXPECT_FALSE(model.isSheetRunning());
  EXPECT_EQ(model.configuringGroup().image, ImageRepresentable::system(QStringLiteral("person.2")));
  // A document is there before the first export, so exportDocument() can be dereferenced at once.
  // It carries the general name although a selection was passed in.
  EXPECT_EQ(model.exportDocument()->defaultFileName(), QStringLiteral("Transcript Item"));
}

TEST(MainWindowViewModel, SheetStateFollowsEverySheetAndDialog) {
  MainWindowViewModel model(std::nullopt, [](const QString&, const QVariantMap&) {});
  QSignalSpy sheetSpy(&model, &MainWindowViewModel::channelConfigurationSheetChanged);
  QSignalSpy runningSpy(&model, &MainWindowViewModel::isSheetRunningChanged);

  model.setChannelConfigurationSheet(ChannelConfigurationSheet::networkGroup(true));
  model.setChannelConfigurationSheet(ChannelConfigurationSheet::networkGroup(true));
  EXPECT_EQ(sheetSpy.count(), 2);  // no equality: every assignment notifies
  // isSheetRunning combines several sheets and dialogs, so it notifies when the combined answer
  // flips. The first assignment takes it from false to true and the second leaves it true: two
  // sheet signals, one running signal.
  EXPECT_EQ(runningSpy.count(), 1);
  EXPECT_TRUE(model.isSheetRunning());
  model.setChannelConfigurationSheet(std::nullopt);
  EXPECT_FALSE(model.isSheetRunning());

  // The sheet was cleared above and each pass ends with its flag off, so the flag under test is
  // the one thing open. A flag left out of the combined state fails under its own name.
  const std::vector<std::pair<const char*, std::function<void(bool)>>> flags = {
      {"export", [&](bool on) { model.setShowExport(on); }},
      {"contact support", [&](bool on) { model.setShowContactSupportSheet(on); }},
      {"new configuration", [&](bool on) { model.setShowNewConfigurationAlert(on); }},
      {"import", [&](bool on) { model.setShowImportConfiguration(on); }},
  };
  for (const auto& [name, set] : flags) {
    SCOPED_TRACE(name);
    set(true);
    EXPECT_TRUE(model.isSheetRunning());
    set(false);
    EXPECT_FALSE(model.isSheetRunning());
  }
}

TEST(MainWindowViewModel, SheetIdentifiers) {
  EXPECT_EQ(ChannelConfigurationSheet::networkGroup(true).id(), QStringLiteral("network-group-true"));
  EXPECT_EQ(ChannelConfigurationSheet::networkGroup(false).id(), QStringLiteral("network-group-false"));
  EXPECT_EQ(ChannelConfigurationSheet::newChannel().id(), QStringLiteral("new-channel"));
  EXPECT_EQ(ChannelConfigurationSheet::newGroup().id(), QStringLiteral("new-group"));
}

CommunicationChannel networkChannel(const QString& name) {
  auto channel = channelNamed(name);
  channel.source = NetworkChannelSource{};
  return channel;
}

TEST(MainWindowViewModel, ConfigureItemOpensTheNetworkSheetOnlyForAllNetworkGroups) {
  const auto remoteA = networkChannel(QStringLiteral("Remote A"));
  const auto remoteB = networkChannel(QStringLiteral("Remote B"));
  const auto local = channelNamed(QStringLiteral("Desk"));
  // Groups hold member ids, so configureItem has to look the channels up in the configuration to
  // learn their sources.
  const auto networkGroup = groupOf(QStringLiteral("Network"), {remoteA.id, remoteB.id});
  const auto mixedGroup = groupOf(QStringLiteral("Mixed"), {remoteA.id, local.id});
  // The one member id belongs to no channel. A check that all the members found are network
  // channels would hold for none found, so this row keeps the rule that such a group goes to the
  // inspector.
  const auto emptyGroup = groupOf(QStringLiteral("Gone"), {QUuid::createUuid()});
  SessionConfiguration configuration(QUuid::createUuid(), QStringLiteral("Show"),
                                     {remoteA, remoteB, local, networkGroup, mixedGroup, emptyGroup}, {}, {});

  struct Case {
    const char* name;
    CommunicationItem item;
    bool opensNetworkSheet;
  };
  const std::vector<Case> cases = {
      {"all members network", networkGroup, true},
      {"one local member", mixedGroup, false},
      {"members name nothing", emptyGroup, false},
      {"a network channel", remoteA, false},
      {"a local channel", local, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowViewModel model(std::nullopt, [](const QString&, const QVariantMap&) {});
    // The inspector starts open; closing it lets both branches below tell whether configureItem
    // opened it.
    model.setShowInspector(false);
    model.configureItem(c.item, configuration);
    if (c.opensNetworkSheet) {
      ASSERT_TRUE(model.channelConfigurationSheet().has_value());
      EXPECT_EQ(model.channelConfigurationSheet()->id(), QStringLiteral("network-group-false"));
      EXPECT_EQ(model.configuringGroup(), *c.item.group());
      // The sheet path leaves the selection and the inspector alone, while the other path sets
      // both.
      EXPECT_EQ(model.selection(), std::nullopt);
      EXPECT_FALSE(model.showInspector());
    } else {
      EXPECT_FALSE(model.channelConfigurationSheet().has_value());
      EXPECT_EQ(model.selection(), c.item.id());
      EXPECT_TRUE(model.showInspector());
    }
  }
}

TEST(MainWindowViewModel, ConfigureItemDoesNotRenotifyAnOpenInspector) {
  MainWindowViewModel model(std::nullopt, [](const QString&, const QVariantMap&) {});
  // The inspector is open by default, so opening it again is no change and gives no signal.
  QSignalSpy spy(&model, &MainWindowViewModel::showInspectorChanged);
  const auto channel = channelNamed(QStringLiteral("Desk"));
  model.configureItem(channel, SessionConfiguration(QUuid::createUuid(), QStringLiteral("C"), {channel}, {}, {}));
  EXPECT_EQ(spy.count(), 0);
}

TEST(MainWindowViewModel, WindowBehaviourIsReportedOnEveryAssignment) {
  std::vector<Event> events;
  MainWindowViewModel model(std::nullopt, recorder(&events));
  model.setFloatingWindow(false);
  model.setFloatingWindow(true);
  model.setTranslucentWindow(true);
  model.setTranslucentWindow(false);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].name, QStringLiteral("floating_window"));
  // The enabled property carries a word for the state, not a boolean: standard is off for both
  // settings, floating or translucent is on.
  EXPECT_EQ(events[0].properties.value(QStringLiteral("enabled")).toString(), QStringLiteral("standard"));
  EXPECT_EQ(events[1].properties.value(QStringLiteral("enabled")).toString(), QStringLiteral("floating"));
  EXPECT_EQ(events[2].name, QStringLiteral("translucent_window"));
  EXPECT_EQ(events[2].properties.value(QStringLiteral("enabled")).toString(), QStringLiteral("translucent"));
  EXPECT_EQ(events[3].properties.value(QStringLiteral("enabled")).toString(), QStringLiteral("standard"));
}

TEST(MainWindowViewModel, ExportBuildsANewDocumentForTheSelection) {
  ShellHarness harness;
  DataController data(harness.services());
  auto channel = channelNamed(QStringLiteral("Stage/Left"));
  // The channel has to be in the configuration, as the second export finds its name there through
  // the selected id.
  data.modifyConfiguration([&](SessionConfiguration& c) { c.add(channel); });

  MainWindowViewModel model(std::nullopt, [](const QString&, const QVariantMap&) {});
  QSignalSpy documentSpy(&model, &MainWindowViewModel::exportDocumentChanged);
  model.exportTranscript(ExportFormat::plainText, &data);
  EXPECT_EQ(documentSpy.count(), 1);
  EXPECT_TRUE(model.showExport());
  EXPECT_TRUE(model.isSheetRunning());
  EXPECT_EQ(model.exportDocument()->defaultFileName(), QStringLiteral("Transcript Item"));

  // Neither closing the dialog nor changing the selection replaces the document; the count goes
  // from 1 to 2 through the second export alone.
  model.setShowExport(false);
  model.setSelection(channel.id);
  model.exportTranscript(ExportFormat::plainText, &data);
  EXPECT_EQ(documentSpy.count(), 2);
  // A name from a file or another machine never turns into a path.
  EXPECT_EQ(model.exportDocument()->defaultFileName(), QStringLiteral("Transcript Stage-Left"));
  // The document keeps the id beside the altered name, so the replaced slash does not affect which
  // channel it refers to.
  EXPECT_EQ(model.exportDocument()->selectedItem(), channel.id);
}

}  // namespace
}  // namespace quorvel::test
