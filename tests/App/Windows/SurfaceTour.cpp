/*
 * Fills an application with sample channels, groups, automations, a keyword and OSC destinations,
 * then opens its windows, sheets and settings pages in turn and hands each to a callback.
 * `furnish` has to run before `visitAll`, because it keeps the ids of a remote channel and two
 * groups that the visits look up later. `visitAll` empties the list of visited surfaces and runs
 * the four groups of visits, which pass their widgets to `show`. There the widget is shown, given
 * time to be drawn, passed to the callback and noted by name. A surface that does not open is a
 * test failure, not an abort, so the tour goes on to the next one.
 */
#include "SurfaceTour.h"

#include "ApplicationFixture.h"
#include "Automation/Automation.h"
#include "Automation/AutomationConversion.h"
#include "Data/DataTestSupport.h"
#include "Transcript/TranscriptEntry.h"
#include "UI/Channels/NetworkChannelSourceOptionsView.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Settings/ApplicationAPISettingsPage.h"
#include "UI/Settings/SettingsPage.h"
#include "UI/Shell/ChannelConfigurationSheet.h"
#include "UI/Shell/MainSplitView.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Transcript/CreateKeywordRequest.h"
#include "UI/Transcript/TranscriptPane.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// One value of each alternative of a variant, default-made.
template <class Variant, std::size_t... I>
std::vector<Variant> eachAlternative(std::index_sequence<I...>) {
  // The pack expands to one element per index: three alternatives give in_place_index 0, 1 and 2.
  // Going by index also works when two alternatives have the same type. Each alternative must be
  // default-constructible and copyable, since an initializer list is copied into the vector.
  return {Variant(std::in_place_index<I>)...};
}
template <class Variant>
std::vector<Variant> eachAlternative() {
  // The indices come from the variant itself, so an alternative added to it later is covered with
  // no change here.
  return eachAlternative<Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// The first call handles what is already queued; the 30 ms after it leave time for short timers
// and for events that the first ones post.
void settle() {
  QCoreApplication::processEvents();
  spinEventLoop(30ms);
}

}  // namespace

// Only a reference is kept, so the application must outlive the tour.
SurfaceTour::SurfaceTour(Application& app) : app_(app) {}

// Builds the items as local values first, then stores them in one change of the configuration. The
// ids in `remote_`, `crew_` and `theirs_` are those of the latest call.
void SurfaceTour::furnish(Names names) {
  // A name as given, or made 200 characters long.
  auto named = [names](const QString& name) {
    if (names == Names::usual) return name;
    // The given name stays in front, so long names still differ from each other. "Desk" has 4
    // characters and each round adds 45, so five rounds reach 229 and the cut leaves exactly 200.
    QString longer = name;
    while (longer.size() < 200) longer += QStringLiteral(" with a name longer than any row has room for");
    return longer.left(200);
  };
  CommunicationChannel desk(QUuid::createUuid());
  desk.name = named(QStringLiteral("Desk"));
  // Picked colours at both ends and between: each name has to stay legible on every background.
  auto picked = [](const char* name) {
    // QColor's float getters run from 0 to 1, so "#FFFFFF" gives 1.0 three times and the red of
    // "#2F6FD6" gives 47/255, about 0.18.
    const QColor c(QString::fromLatin1(name));
    return RgbaColor{c.redF(), c.greenF(), c.blueF(), 1.0};
  };
  desk.color = picked("#000000");
  // A connected device with a long name, and a channel on a device that is gone.
  AudioDeviceDescriptor console;
  console.identifier = QStringLiteral("console-receiver");
  console.name = QStringLiteral("Front of House Wireless Receiver Rack");
  // The second input has no name, so whatever lists the inputs has to manage without one.
  console.inputChannels = {AudioChannelDescriptor(0, QStringLiteral("Presenter Lavalier"), 0),
                           AudioChannelDescriptor(1, std::nullopt, 0)};
  // A name longer than any header or menu has room for.
  AudioDeviceDescriptor truck;
  truck.identifier = QStringLiteral("truck-interface");
  truck.name = QStringLiteral("Outside Broadcast Truck Digital Audio Interface, Expansion Card B (Rear Panel)");
  truck.inputChannels = {AudioChannelDescriptor(0, std::nullopt, 0)};
  // Only the fake watch can be told which devices exist; with another kind the cast gives null and
  // this step is skipped. The list leaves out the stage box made further down, which is what makes
  // that device a missing one.
  if (auto* watch = dynamic_cast<FakeDeviceWatch*>(app_.panes->devices)) watch->change({console, truck});
  // A channel listening to the first input of `device`.
  auto onFirstInput = [](const QString& name, const AudioDeviceDescriptor& device) {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = name;
    LocalAudioSource source;
    source.device = device;
    // `front` needs a device with at least one input, which both devices passed in below have.
    source.channel = device.inputChannels.front();
    channel.source = source;
    return channel;
  };
  CommunicationChannel booth = onFirstInput(named(QStringLiteral("Booth")), console);
  booth.color = picked("#FFFFFF");
  AudioDeviceDescriptor gone;
  gone.identifier = QStringLiteral("stage-box");
  gone.name = QStringLiteral("Stage Box");
  gone.inputChannels = {AudioChannelDescriptor(0, std::nullopt, 0)};
  CommunicationChannel stage = onFirstInput(named(QStringLiteral("Stage")), gone);
  stage.color = picked("#2F6FD6");
  CommunicationChannel remote(QUuid::createUuid());
  remote.name = named(QStringLiteral("Remote"));
  NetworkChannelSource source;
  // The connection names an address and port directly, on this machine, so the channel does not
  // depend on finding another machine on the network.
  source.connection = NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), 9};
  source.machineName = QStringLiteral("Studio");
  // QUuid writes its hex digits in lower case, hence the change to upper case. Without braces the
  // id is 36 characters long.
  source.channelID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  source.channelName = QStringLiteral("Stage");
  remote.source = source;
  // `visitUnansweredMachine` selects this channel by its id.
  remote_ = remote.id;
  // A subscription to another machine's group, as the group sheet leaves it: a group of its
  // member, named there as the publisher names them.
  CommunicationChannel seat(QUuid::createUuid());
  seat.name = named(QStringLiteral("Seat"));
  // The copy keeps the connection of the remote channel. The names and the channel id are
  // replaced, and a group id is added, which the plain remote channel does not have.
  NetworkChannelSource seatSource = source;
  seatSource.machineName = named(QStringLiteral("Hall Studio"));
  seatSource.channelID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  seatSource.channelName = named(QStringLiteral("Seat"));
  seatSource.groupID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  seat.source = seatSource;
  CommunicationGroup theirs(QUuid::createUuid());
  theirs.name = named(QStringLiteral("Their Hall"));
  theirs.channels = {seat.id};
  // `visitSheets` finds the group by this id to open the sheet that edits it.
  theirs_ = theirs.id;
  CommunicationGroup crew(QUuid::createUuid());
  crew.name = named(QStringLiteral("Crew"));
  // Holds the three channels that have a picked colour and get a transcript entry below, so the
  // group's transcript window has lines from each of them.
  crew.channels = {desk.id, booth.id, stage.id};
  crew_ = crew.id;
  Keyword keyword;
  keyword.text = named(QStringLiteral("mayday"));

  std::vector<Automation> automations;
  // The vector is a temporary that lives as long as the loop, and `trigger` is a plain reference,
  // so the cases below can fill in the alternative before it is copied into the automation.
  for (auto& trigger : eachAlternative<AutomationTrigger::Value>()) {
    Automation automation = Automation::makeNew();
    automation.name = named(QStringLiteral("Every step"));
    if (auto* osc = std::get_if<OSCTrigger>(&trigger)) {
      osc->addressPattern = QStringLiteral("/cue/*");
      // One default filter, so that the editor has a filter to show and not just an empty list.
      osc->argumentFilters.push_back({});
    }
    if (auto* webhook = std::get_if<AutomationTrigger::HTTPWebhook>(&trigger)) webhook->path = QStringLiteral("door");
    // Not fired by what the channels say below: its steps would select, flash and open windows
    // while the tour looks at them.
    if (auto* message = std::get_if<MessageFilter>(&trigger)) message->keywords = {QStringLiteral("mayday")};
    automation.trigger.value = trigger;
    // Drops whatever steps a new automation starts with, so the list holds exactly one step per
    // kind of action.
    automation.actions.clear();
    // Each automation gets the full set of steps, so every trigger's editor also shows every kind
    // of action. Only the OSC step needs content of its own; the others stay as default-made.
    for (auto& action : eachAlternative<AutomationAction::Value>()) {
      if (auto* send = std::get_if<OSCSend>(&action)) {
        send->message.addressPattern = QStringLiteral("/light");
        send->message.arguments.push_back(OSCArgument{std::int32_t{42}});
      }
      SequencedAutomationAction step;
      step.delay = 0.5;
      step.action.value = action;
      automation.actions.push_back(step);
    }
    automations.push_back(automation);
  }
  // Each group is added after the channels whose ids it lists. Items are added to what the
  // configuration already has, while keywords and automations are set as whole lists.
  app_.data().modifyConfiguration([&](SessionConfiguration& configuration) {
    configuration.add(desk);
    configuration.add(booth);
    configuration.add(stage);
    configuration.add(remote);
    configuration.add(crew);
    configuration.add(seat);
    configuration.add(theirs);
    configuration.add(CommunicationChannel(QUuid::createUuid()));  // a channel nobody named
    // With usual names the configuration keeps the name it has.
    if (names == Names::long200) configuration.setName(named(QStringLiteral("Evening show")));
    configuration.setKeywords({keyword});
    configuration.setAutomations(makeAutomationMessages(automations));
  });
  // Something heard on each coloured channel: the transcripts draw its name in its colour.
  const QDateTime heard = QDateTime::currentDateTimeUtc();
  // One said over two lines (typed through the API, say): each line reads as a line.
  for (const auto& [channel, text] : {std::pair{desk.id, QStringLiteral("Doors open in five.\nHouse lights to half.")},
                                      std::pair{booth.id, QStringLiteral("Lights standing by.")},
                                      std::pair{stage.id, QStringLiteral("Stage is clear.")}})
    app_.data().transcript().addOrUpdateEntry(heard, text, false, channel, TranscriptEntrySource::audio);
  // The API asks for a key: its page shows the key row (the tour reveals the key once).
  app_.data().setApiEnabled(true);
  app_.data().setApiAuthEnabled(true);
  app_.data().setApiKey(QStringLiteral("q7Yt4oD7bL5iQ6bM4aI8hL2mO7sN4sX8oU4rO7uM7jZ"));
  OSCDestination destination;
  // Both destinations point at this machine and differ in port, 9000 and 9001, so the one without
  // a name can still be told apart.
  destination.name = named(QStringLiteral("Console"));
  destination.host = QStringLiteral("127.0.0.1");
  destination.port = 9000;
  OSCDestination unnamed;  // one nobody named
  unnamed.host = QStringLiteral("127.0.0.1");
  unnamed.port = 9001;
  app_.data().setOscDestinations({destination, unnamed});
}

// Clearing the list first lets one tour be run again without old names in the result. The main
// window comes first and is left open, since the sheets are then presented from it.
QStringList SurfaceTour::visitAll(const Visit& visit) {
  visited_.clear();
  visitMainWindow(visit);
  visitSheets(visit);
  visitSettings(visit);
  visitSingleWindows(visit);
  return visited_;
}

// Takes the result of an open call as it is: null is reported as a failure under the surface's
// name, so callers need no check of their own. Such a surface is missing from the returned list.
void SurfaceTour::show(const QString& surface, QWidget* window, const Visit& visit) {
  if (!window) {
    ADD_FAILURE() << surface.toStdString() << " did not open";
    return;
  }
  window->show();
  // An expectation and not an assertion: a window that is not exposed in time fails the test but
  // is still visited and listed.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << surface.toStdString();
  settle();
  visit(surface, window);
  visited_.append(surface);
}

void SurfaceTour::visitMainWindow(const Visit& visit) {
  MainWindow* main = app_.mainWindow();
  if (!main) {
    ADD_FAILURE() << "no main window";
    return;
  }
  auto& viewModel = main->viewModel();
  viewModel.setShowInspector(true);
  show(QStringLiteral("main window"), main, visit);
  // A copy of the list, so the loop is not disturbed if a visit changes the configuration. It
  // holds groups as well as channels, so their inspectors are visited too.
  const QList<CommunicationItem> items = app_.data().configuration().channels();
  for (const auto& item : items) {
    viewModel.setSelection(item.id());
    show(QStringLiteral("main window, inspector of ") + (item.name().isEmpty() ? QStringLiteral("an unnamed channel") : item.name()),
         main, visit);
  }
  visitUnansweredMachine(visit);
  viewModel.setSelection(std::nullopt);
  QWidget* transcript =
      app_.windows().openWindow(Scenes::kTranscriptView, items.isEmpty() ? std::nullopt : std::optional(items.front().id()));
  show(QStringLiteral("transcript window"), transcript, visit);
  // "Create Keyword…" on one of its rows brings up the sheet over it.
  if (auto* pane = transcript ? transcript->findChild<TranscriptPane*>() : nullptr; pane && !items.isEmpty()) {
    // The text is part of what was said on the Booth channel, as if selected from a transcript
    // row. The item's id goes along with it.
    pane->presentKeywordSheet(CreateKeywordRequest::make(QStringLiteral("standing by"), items.front().id()));
    show(QStringLiteral("Add Keyword sheet"), pane->keywordSheet(), visit);
    // Ends the dialog the way Cancel does. The sheet is asked for again because it may not have
    // opened.
    if (QDialog* sheet = pane->keywordSheet()) sheet->reject();
  } else {
    ADD_FAILURE() << "no transcript to make a keyword from";
  }
  if (transcript) transcript->close();
  // A group's id in place of a channel's opens the same kind of window for all its members.
  QWidget* group = app_.windows().openWindow(Scenes::kTranscriptView, crew_);
  show(QStringLiteral("transcript window of a group"), group, visit);
  if (group) group->close();
}

// Switches network sharing on for a single visit and puts the earlier settings back at the end. It
// relies on `remote_` having been set by `furnish`.
void SurfaceTour::visitUnansweredMachine(const Visit& visit) {
  MainWindow* main = app_.mainWindow();
  // Sharing is on, on loopback alone, while the inspector says why the machine lists no
  // channels: nothing listens on its port.
  const NetworkSettings before = app_.data().networkSettings();
  NetworkSettings on = before;
  on.enabled = true;
  // "lo" is the usual name of the loopback interface on Linux.
  on.interface = QStringLiteral("lo");
  // A port found free at run time avoids a clash with something else on the machine.
  on.port = freePort();
  // Stored at once: a save that lands during a visit would look like the visit's doing.
  app_.data().setNetworkSettings(on);
  app_.data().save(true);
  main->viewModel().setSelection(remote_);
  settle();
  QStringList said;  // what the inspector says instead, for the message
  const bool failed = waitUntil([&] {
    // Emptied on each poll, so the failure message lists what the labels said last and not every
    // round since the start.
    said.clear();
    for (auto* options : main->findChildren<NetworkChannelSourceOptionsView*>()) {
      const ElidedLabel* line = options->channelListStatus();
      // Both the view and its label must be visible, as a hidden view may hold the same text. The
      // full text is compared because the drawn one may be shortened to fit.
      if (options->isVisible() && line->isVisible() && line->fullText().startsWith(QStringLiteral("Failed")))
        return true;
      said.append(QStringLiteral("%1 (%2)").arg(line->fullText(), options->isVisible() && line->isVisible()
                                                                       ? QStringLiteral("shown")
                                                                       : QStringLiteral("hidden")));
    }
    return false;
  });
  // The test goes on after a failure here, so the settings are still restored below.
  EXPECT_TRUE(failed) << "the inspector of a channel whose machine does not answer does not say why; it says "
                      << said.join(QStringLiteral(" | ")).toStdString();
  show(QStringLiteral("main window, inspector of a channel whose machine does not answer"), main, visit);
  // Put back and saved at once, so the surfaces visited next see the settings they would have had
  // without this visit.
  app_.data().setNetworkSettings(before);
  app_.data().save(true);
  settle();
}

// Sheets are opened through the view model, not by a click: setting its value makes the split view
// present a sheet, and clearing it takes the sheet away.
void SurfaceTour::visitSheets(const Visit& visit) {
  MainWindow* main = app_.mainWindow();
  if (!main) return;
  auto* split = main->findChild<MainSplitView*>();
  auto& viewModel = main->viewModel();
  const std::pair<QString, ChannelConfigurationSheet> sheets[] = {
      {QStringLiteral("New Channel sheet"), ChannelConfigurationSheet::newChannel()},
      {QStringLiteral("New Group sheet"), ChannelConfigurationSheet::newGroup()},
      {QStringLiteral("network group subscription sheet"), ChannelConfigurationSheet::networkGroup(true)},
  };
  for (const auto& [surface, sheet] : sheets) {
    viewModel.setChannelConfigurationSheet(sheet);
    settle();
    show(surface, split ? split->presentedSheet() : nullptr, visit);
    viewModel.setChannelConfigurationSheet(std::nullopt);
    // The next sheet must wait until this one is gone, or `presentedSheet` could still return the
    // old one. Without a split view there is nothing to wait for, and `show` has already reported
    // the failure.
    waitUntil([&] { return !split || split->presentedSheet() == nullptr; }, 30s);
  }
  // The same sheet editing a subscription, as "Configure…" on its group's row opens it.
  const SessionConfiguration configuration = app_.data().configuration();
  // The list comes from a copy of the configuration, so the iterator found in it stays valid
  // whatever the sheet does to the live one.
  const auto& items = configuration.channels();
  if (const auto theirs = std::find_if(items.cbegin(), items.cend(), [&](const auto& item) { return item.id() == theirs_; });
      theirs != items.cend()) {
    // Leads to the same view model value as the sheets above, which is why it is cleared in the
    // same way below.
    viewModel.configureItem(*theirs, configuration);
    settle();
    show(QStringLiteral("network group subscription sheet, editing"), split ? split->presentedSheet() : nullptr, visit);
    viewModel.setChannelConfigurationSheet(std::nullopt);
    waitUntil([&] { return !split || split->presentedSheet() == nullptr; }, 30s);
  } else {
    ADD_FAILURE() << "no subscription to another machine's group";
  }
  // This sheet has its own flag in the view model and belongs to the main window, not to the split
  // view.
  viewModel.setShowContactSupportSheet(true);
  settle();
  show(QStringLiteral("Contact Support sheet"), main->contactSupportSheet(), visit);
  viewModel.setShowContactSupportSheet(false);
  settle();
}

void SurfaceTour::visitSettings(const Visit& visit) {
  // The page is chosen before the command runs, so the window comes up on it. The same call serves
  // when the window is already open and only the page has to change.
  auto open = [this](const SettingsPage& page) {
    app_.settingsModel.setCurrentPage(page);
    app_.commands().action(QStringLiteral("Settings…"))->trigger();
    return app_.windows().singleWindow(Scenes::kSettings);
  };
  for (SettingsTab tab : kSettingsSidebarTabs)
    show(QStringLiteral("Settings, ") + title(tab), open(SettingsPage::forTab(tab)), visit);
  show(QStringLiteral("Settings, Configurations"), open(SettingsPage::configurationPage()), visit);
  QWidget* api = open(SettingsPage::forTab(SettingsTab::applicationAPI));
  if (auto* page = api ? api->findChild<ApplicationAPISettingsPage*>() : nullptr) {
    page->revealButton()->click();
    show(QStringLiteral("Settings, Application API with the key shown"), api, visit);
    // The button works as a toggle, so a second click hides the key again before the other pages
    // are visited.
    page->revealButton()->click();
  } else {
    ADD_FAILURE() << "no Application API page";
  }
  const SessionConfiguration configuration = app_.data().configuration();
  // The automations are stored as messages and have to be converted back to read their ids and
  // triggers. The trigger's kind in the surface name tells the editors apart in a failure.
  for (const auto& automation : automationsFromMessages(configuration.automations()))
    show(QStringLiteral("automation editor, ") + automation.trigger.kindName() + QStringLiteral(" trigger"),
         open(SettingsPage::automationPage(automation.id)), visit);
  for (const auto& keyword : configuration.keywords())
    show(QStringLiteral("keyword editor"), open(SettingsPage::keywordPage(keyword.id)), visit);
  for (const auto& destination : app_.data().oscDestinations())
    show(destination.name.isEmpty() ? QStringLiteral("OSC destination editor of an unnamed destination")
                                    : QStringLiteral("OSC destination editor"),
         open(SettingsPage::oscDestinationPage(destination.id)), visit);
  // One settings window serves all the pages above, so it is closed once, at the end. It is looked
  // up again because it may never have opened.
  if (QWidget* window = app_.windows().singleWindow(Scenes::kSettings)) window->close();
}

void SurfaceTour::visitSingleWindows(const Visit& visit) {
  const std::pair<QString, QString> windows[] = {{QStringLiteral("About"), Scenes::kAbout},
                                                 {QStringLiteral("Activity Log"), Scenes::kActivityLog},
                                                 {QStringLiteral("Routing Matrix"), Scenes::kMatrix}};
  for (const auto& [surface, scene] : windows) {
    // These windows belong to no channel or group, so no item id is passed.
    QWidget* window = app_.windows().openWindow(scene, std::nullopt);
    show(surface, window, visit);
    // The matrix's other tab: groups by channels.
    if (auto* picker = window ? window->findChild<QComboBox*>(QStringLiteral("tabPicker")) : nullptr) {
      // Only a window that has a combo box named "tabPicker" gets this second visit. Index 1 is
      // the second entry, as indices start at 0.
      picker->setCurrentIndex(1);
      settle();
      show(surface + QStringLiteral(", groups"), window, visit);
    }
    if (window) window->close();
  }
}

}  // namespace quorvel::test
