/*
 * Exercises the sidebar from its text rules up to its drawn pixels, with a fake data source in
 * place of the application. Some tests call the rules, actions or icon functions directly; others
 * build a row model, the list model or a whole view on the fake source and change the source
 * underneath. A configuration or discovery change reaches the rows by a signal, whereas network
 * states and channel conditions are fetched by polling, so tests of those either wait or advance a
 * manual clock. Drawn text is read back through a recording paint device, and edits made through
 * the view are checked in the source's configuration.
 */
#include "UI/Icons/ChannelIconView.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Sidebar/ChannelsOutlineActions.h"
#include "UI/Sidebar/ChannelsOutlineDelegate.h"
#include "UI/Sidebar/ChannelsOutlineView.h"
#include "UI/Sidebar/SidebarItemRules.h"
#include "UI/Shell/MainSplitView.h"

#include "Transcript/Transcript.h"
#include "support/ManualMainThreadClock.h"
#include "support/TestSupport.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSettings>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Answers the sidebar from plain public fields that a test sets. Writing a field tells nobody: a
// test then emits the matching signal itself, goes through setConfiguration, or waits for the next
// poll. Each callback is run before the asking method returns, so an answer is in place as soon as
// the question has been put.
class FakeSidebarSource : public SidebarDataSource {
 public:
  // Assigned directly when a test sets it before the model or view is built, as nothing listens
  // yet. After that, changes go through setConfiguration so that the signal is sent.
  SessionConfiguration config;
  Transcript transcript;
  bool sharing = false;
  std::vector<AudioDeviceDescriptor> devices;
  QList<DiscoveredService> services;
  // Keyed by channel id. An id without an entry reads as disconnected, which is why a network
  // channel in the fixture offers a reconnect although no test gave it a state.
  QHash<QUuid, NetworkConnectionState> states;
  QHash<QUuid, std::int64_t> consumers;
  // Keyed by channel id. A missing entry is reported as no condition at all, so clearing the hash
  // puts every channel back to its ordinary subtitle.
  QHash<QUuid, SpeechChannelCondition> conditions;
  // Counts every question for a network state, including those a group row asks for each of its
  // members. Tests compare the value before and after a tick, since building the rows already
  // raises it.
  int stateReads = 0;

  const SessionConfiguration& configuration() const override { return config; }
  void setConfiguration(const SessionConfiguration& configuration) override {
    // Stored before the signal goes out, because a listener that reads configuration() in its slot
    // has to find the new value.
    config = configuration;
    emit configurationChanged();
  }
  TranscriptEntryService& entryService() override { return transcript.entryService(); }
  bool networkSharingEnabled() const override { return sharing; }
  std::vector<AudioDeviceDescriptor> inputDevices() const override { return devices; }
  QList<DiscoveredService> discoveredServices() const override { return services; }
  void networkState(const QUuid& id, std::function<void(NetworkConnectionState)> done) override {
    ++stateReads;
    done(states.value(id, NetworkConnectionState::disconnected()));
  }
  void consumerCount(const QUuid& id, std::function<void(std::int64_t)> done) override { done(consumers.value(id, 0)); }
  void speechCondition(const QUuid& id, std::function<void(std::optional<SpeechChannelCondition>)> done) override {
    // Looked up with an iterator rather than value(), so that an absent condition can be told
    // apart from a default one.
    const auto found = conditions.constFind(id);
    done(found == conditions.cend() ? std::nullopt : std::optional(*found));
  }
  void retryNetworkChannel(const QUuid&, std::function<void(std::optional<QString>)> done) override {
    done(QStringLiteral("Channel not found"));
  }
};

// Gives every channel a fresh random id, so two channels of the same name remain different items.
// The source is left as the constructor made it, which the sidebar shows as "No Input" unless
// typing is enabled.
CommunicationChannel local(const QString& name) {
  CommunicationChannel c(QUuid::createUuid());
  c.name = name;
  return c;
}

// A local channel listening to one input of a device.
CommunicationChannel localOn(const QString& name, const AudioDeviceDescriptor& device, int input) {
  auto channel = local(name);
  LocalAudioSource source;
  source.device = device;
  // The input is counted from 0 here and from 1 in the subtitle: input 0 reads "USB Mic: 1", and
  // input 11 reads as 12.
  source.channel = AudioChannelDescriptor(input, std::nullopt, 0);
  channel.source = source;
  return channel;
}

// A groupID marks the channel as subscribed through a network group. That alone does not make it a
// managed member: a group in the same configuration must also list its id. The connection is left
// at its default, with no machine id to look up in discovery.
CommunicationChannel remote(const QString& name, const QString& machine, const QString& channelName,
                            const QString& groupID = {}) {
  CommunicationChannel c(QUuid::createUuid());
  c.name = name;
  NetworkChannelSource source;
  source.machineName = machine;
  source.channelName = channelName;
  source.groupID = groupID;
  c.source = source;
  return c;
}

// A channel received from a machine found by discovery, which answered as `machineID` and `machine`.
CommunicationChannel discovered(const QString& name, const QString& machineID, const QString& machine,
                                const QString& channelName, const QString& groupID = {}) {
  auto channel = remote(name, machine, channelName, groupID);
  // Taken by reference so that the edits land in the channel that is returned. It relies on
  // remote() having stored a NetworkChannelSource; std::get throws for any other alternative.
  auto& source = std::get<NetworkChannelSource>(channel.source);
  source.connection = NetworkChannelSource::BonjourConnection{machineID + machine};
  source.machineID = machineID;
  return channel;
}

// Sets just the two fields the subtitle needs: the id by which a channel finds its machine, and
// the name to show for it.
DiscoveredService service(const QString& machineID, const QString& machine) {
  DiscoveredService found;
  found.machineID = machineID;
  found.machineName = machine;
  return found;
}

// The member ids are taken as given. Tests pass ids that no channel has and the same id twice, and
// expect both to be counted.
CommunicationGroup group(const QString& name, QList<QUuid> members) {
  CommunicationGroup g(QUuid::createUuid());
  g.name = name;
  g.channels = std::move(members);
  return g;
}

SessionConfiguration configWith(QList<CommunicationItem> items) {
  SessionConfiguration config;
  config.setChannels(std::move(items));
  return config;
}

// One configuration holds every kind of item, because a subtitle can depend on the others: a
// member names its group, and a group has to look at its members' sources.
TEST(SidebarItemRules, TitlesAndSubtitles) {
  auto a = remote("", "Studio", "Stage");
  auto b = remote("B", "Studio", "");
  auto c = remote("C", "", "", "shared-group");
  auto d = local("D");
  d.typingEnabled = true;
  auto e = local("E");
  AudioDeviceDescriptor mic;
  mic.identifier = "mic-1";
  mic.name = "USB Mic";
  auto f = localOn("F", mic, 0);
  auto band = group("Band", {c.id});
  // The third member is an id that no channel has. It still counts in "3 Members", and it does not
  // stop the group from being a network group, as the two members that are found are both network
  // channels.
  auto net = group("", {a.id, b.id, QUuid::createUuid()});
  auto mixed = group("Mixed", {a.id, d.id});
  const auto config = configWith({a, b, c, d, e, f, band, net, mixed});
  // The same microphone under another identifier, as a device may appear after being plugged in
  // again. The name alone must be enough for the channel to count as present.
  AudioDeviceDescriptor renamed = mic;
  renamed.identifier = "other-id";

  // The channel on the microphone is left out of this list because its subtitle depends on the
  // devices that are present; it is checked separately below, once with none and once with the
  // renamed one.
  const std::vector<std::pair<CommunicationItem, QString>> subtitles{
      {a, "Studio: Stage"}, {b, "Studio"}, {c, QString("Not Configured \u00B7 Band")}, {d, "Typing Only"},
      {e, "No Input"}, {band, "1 Members"}, {net, QString("Studio \u00B7 3 Members")}, {mixed, "2 Members"}};
  for (const auto& [item, expected] : subtitles) {
    EXPECT_EQ(SidebarItemRules::subtitle(item, config, {}), expected) << expected.toStdString();
  }
  EXPECT_EQ(SidebarItemRules::subtitle(f, config, {}), "USB Mic: 1 (Offline)");
  EXPECT_EQ(SidebarItemRules::subtitle(f, config, {renamed}), "USB Mic: 1") << "same name counts as present";
  EXPECT_EQ(SidebarItemRules::title(a), "Channel");
  EXPECT_EQ(SidebarItemRules::title(net), "Group");
  // Both halves of the rule are needed. The first channel has a groupID and is listed by "Band",
  // so it is managed. The second is listed by two groups but has no groupID, so it is not.
  EXPECT_TRUE(SidebarItemRules::isManagedMemberChannel(c, config));
  EXPECT_FALSE(SidebarItemRules::isManagedMemberChannel(a, config));
  // Its group gone, a subscribed member is an ordinary channel again.
  EXPECT_FALSE(SidebarItemRules::isManagedMemberChannel(c, configWith({a, c})));
  EXPECT_TRUE(SidebarItemRules::isNetworkGroup(net, config));
  EXPECT_FALSE(SidebarItemRules::isNetworkGroup(mixed, config));
  // A group none of whose members can be found gives no evidence of being a network group, and so
  // it is not one.
  EXPECT_FALSE(SidebarItemRules::isNetworkGroup(group("Empty", {QUuid::createUuid()}), config));
  EXPECT_EQ(SidebarItemRules::stateIndicator(NetworkConnectionState::reconnecting(3)).symbol, "network");
  EXPECT_EQ(SidebarItemRules::stateIndicator(NetworkConnectionState::error("x")).symbol, "network.slash");
}

// Rows name a publisher as the source picker does: as discovery lists its machine now, a
// collision's new name included, else as it last answered.
TEST(SidebarItemRules, NetworkRowsNameThePublisherAsDiscoveryListsIt) {
  auto desk = discovered("", "machine-b", "bbMachineA", "Desk");
  auto bare = discovered("", "machine-b", "bbMachineA", "");
  auto manual = remote("", "bbMachineA", "Desk");
  // Has the same machine name as the others but no machine id. It must keep its own name even
  // while discovery lists a renamed machine.
  std::get<NetworkChannelSource>(manual.source).connection = NetworkChannelSource::ManualConnection{"10.0.0.2", 9000};
  auto member = discovered("", "machine-b", "bbMachineA", "Desk", "shared-group");
  auto shared = group("Band", {member.id});
  const auto config = configWith({desk, bare, manual, member, shared});
  // The old name now belongs to machine-a, while machine-b is listed with "#2". A lookup by name
  // would settle on machine-a and show no "#2", so the expected texts hold only if the lookup goes
  // by machine id.
  const QList<DiscoveredService> collided{service("machine-a", "bbMachineA"), service("machine-b", "bbMachineA #2")};
  const QList<DiscoveredService> unrenamed{service("machine-b", "bbMachineA")};
  const QList<DiscoveredService> othersOnly{service("machine-a", "bbMachineA")};
  const QString dot = QStringLiteral(" \u00B7 ");

  struct Case {
    const char* what;
    CommunicationItem item;
    QList<DiscoveredService> services;
    QString expected;
  };
  const std::vector<Case> cases{
      {"renamed by a collision", desk, collided, "bbMachineA #2: Desk"},
      {"renamed, no channel chosen", bare, collided, "bbMachineA #2"},
      {"renamed, a group's subtitle", shared, collided, "bbMachineA #2" + dot + "1 Members"},
      {"renamed, a member's subtitle", member, collided, "bbMachineA #2: Desk" + dot + "Band"},
      {"listed under its own name", desk, unrenamed, "bbMachineA: Desk"},
      {"only another machine of that name listed", desk, othersOnly, "bbMachineA: Desk"},
      {"not listed at all", desk, {}, "bbMachineA: Desk"},
      {"a manual connection", manual, collided, "bbMachineA: Desk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SidebarItemRules::subtitle(c.item, config, {}, c.services), c.expected) << c.what;
  }
}

// A narrow sidebar gives way in the device name, never in " (Offline)".
TEST(SidebarItemRules, OfflineStaysWholeWhenTheSubtitleIsShortened) {
  const QFontMetricsF metrics(QApplication::font());
  const QString subtitle = QStringLiteral("USB Audio Interface Pro: 12") + SidebarItemRules::kOfflineSuffix;
  // Six tenths of the full width leaves room for the suffix but not for the whole device name, so
  // the text has to be shortened.
  const double narrow = metrics.horizontalAdvance(subtitle) * 0.6;
  const QString shown = ChannelsOutlineDelegate::fittedSubtitle(subtitle, metrics, narrow);
  EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026 (Offline)"))) << shown.toStdString();
  EXPECT_LE(metrics.horizontalAdvance(shown), narrow);
  // Room for all of it: unchanged; other subtitles elide at their end as before.
  EXPECT_EQ(ChannelsOutlineDelegate::fittedSubtitle(subtitle, metrics, 10000), subtitle);
  // This text has no offline suffix, so the result must equal Qt's plain elision at the right, to
  // the character.
  const QString typing = QStringLiteral("Studio Stage Left Monitor Feed");
  EXPECT_EQ(ChannelsOutlineDelegate::fittedSubtitle(typing, metrics, 60), metrics.elidedText(typing, Qt::ElideRight, 60));
}

// A paint device that keeps the lines of text drawn on it, where they were drawn and in
// which font: what a person reads on a rendered widget.
class DrawnTextRecorder : public QPaintDevice {
 public:
  // One drawn piece of text. The position and the clip are both in device coordinates, so they can
  // be compared with each other and with the viewport's width.
  struct Line {
    QString text;
    QPointF origin;  // the baseline's start, in the device's coordinates
    QFont font;
    QRectF visible;  // what the painter's clip lets through, in the device's coordinates
    // Measured from the text and its font, since the engine is not told a width here. It assumes
    // unscaled drawing, which holds as the device reports a pixel ratio of 1.
    double right() const { return origin.x() + QFontMetricsF(font).horizontalAdvance(text); }
  };

  explicit DrawnTextRecorder(QSize size) : size_(size), engine_(*this) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const std::vector<Line>& lines() const { return lines_; }

 protected:
  // QPainter asks these values to set itself up. The size in millimetres follows from 96 dots per
  // inch, as 960 pixels make 254 mm: a width of 300 gives 300 * 254 / 960 = 79 after the integer
  // division.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0;
      default: return 96;  // the dots per inch
    }
  }

 private:
  // Receives the drawing calls and keeps the text alone; pixmaps and images are dropped. It claims
  // all features so that QPainter hands text over untransformed instead of working around a
  // missing ability, which is why drawTextItem applies the transform itself.
  class Engine : public QPaintEngine {
   public:
    explicit Engine(DrawnTextRecorder& owner) : QPaintEngine(AllFeatures), owner_(owner) {}
    // Must report success, because QPainter::begin fails otherwise and no text would reach the
    // engine.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is tracked here: the transform and the clip are read from the painter at the moment
    // text is drawn.
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      const QTransform& toDevice = painter()->transform();
      const QRectF all(QPointF(0, 0), QSizeF(owner_.size_));
      // The clip rectangle comes in the painter's logical coordinates, so it is mapped like the
      // text's origin and then cut to the device. Without a clip the whole device counts as
      // visible.
      const QRectF visible = painter()->hasClipping() ? toDevice.mapRect(painter()->clipBoundingRect()) & all : all;
      owner_.lines_.push_back({item.text(), toDevice.map(p), item.font(), visible});
    }
    Type type() const override { return User; }

   private:
    DrawnTextRecorder& owner_;
  };

  QSize size_;
  // Mutable because paintEngine() is const in QPaintDevice yet has to return a pointer through
  // which the engine can be changed.
  mutable Engine engine_;
  std::vector<Line> lines_;
};

// At the width a new window gives the sidebar, a channel on a device with a long name that is
// not connected reads " (Offline)" whole, inside the sidebar; the device name gives way. While
// the channel waits for its device it keeps that subtitle, and its tooltip says why.
TEST(ChannelsOutlineView, AnOfflineDeviceReadsWholeAtTheDefaultSidebarWidth) {
  const QString waiting = QStringLiteral(
      "The audio device \u201CScarlett-Style USB Audio Interface Pro Studio Edition\u201D is not connected; "
      "the channel starts when it is.");
  // Runs without and with a known condition. The drawn subtitle must be the same in both, ending
  // in " (Offline)"; the tooltip's last line changes from that subtitle to the reason.
  for (bool conditionKnown : {false, true}) {
    FakeSidebarSource source;
    AudioDeviceDescriptor device;
    device.identifier = "usb-interface-7";
    device.name = "Scarlett-Style USB Audio Interface Pro Studio Edition";
    auto channel = localOn("Lectern", device, 11);
    source.config = configWith({channel});
    if (conditionKnown)
      source.conditions.insert(channel.id, SpeechChannelCondition{SpeechChannelCondition::Kind::waitingForDevice, waiting});
    ChannelsOutlineView view(&source);
    view.resize(MainSplitView::kSidebarIdealWidth, 400);
    view.show();
    // The list's rows need a shown and laid-out window; rendering before that could measure a
    // viewport of another size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QWidget* viewport = view.list()->viewport();
    DrawnTextRecorder recorder(viewport->size());
    viewport->render(&recorder);
    // Searches for the first letters of the device name, because its end is expected to be
    // replaced by an ellipsis.
    const auto subtitle = std::find_if(recorder.lines().begin(), recorder.lines().end(),
                                       [](const auto& line) { return line.text.contains(QStringLiteral("Scarl")); });
    ASSERT_NE(subtitle, recorder.lines().end()) << "the device's name is drawn";
    EXPECT_TRUE(subtitle->text.endsWith(QStringLiteral(" (Offline)"))) << subtitle->text.toStdString();
    EXPECT_TRUE(subtitle->text.contains(QStringLiteral("\u2026"))) << subtitle->text.toStdString();
    // Two different limits are checked: the clip that was active while the text was drawn, with
    // half a pixel for rounding, and the edge of the viewport. Text can lie inside the sidebar and
    // still be cut by the row's own clip.
    EXPECT_LE(subtitle->right(), subtitle->visible.right() + 0.5) << "not cut off: " << subtitle->text.toStdString();
    EXPECT_LE(subtitle->right(), viewport->width()) << "drawn inside the sidebar";
    EXPECT_TRUE(std::any_of(recorder.lines().begin(), recorder.lines().end(),
                            [](const auto& line) { return line.text == QStringLiteral("Lectern"); }));
    const QString tip = view.list()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    // The whole name first, then what the row says.
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Lectern\n"))) << tip.toStdString();
    EXPECT_TRUE(conditionKnown ? tip.endsWith(QLatin1Char('\n') + waiting) : tip.endsWith(QStringLiteral(" (Offline)")))
        << tip.toStdString();
  }
}

// A publisher renamed by a collision reads as the picker names it in the drawn row, and the
// row follows discovery's list as it changes.
TEST(ChannelsOutlineView, ARenamedPublisherReadsAsDiscoveryListsIt) {
  FakeSidebarSource source;
  source.config = configWith({discovered("Lectern", "machine-b", "bbMachineA", "Desk")});
  source.services = {service("machine-a", "bbMachineA"), service("machine-b", "bbMachineA #2")};
  ChannelsOutlineView view(&source);
  view.resize(MainSplitView::kSidebarIdealWidth, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  // Renders the list anew on each call, so it reports what a repaint would show now. The title
  // "Lectern" does not match the prefix, which leaves the subtitle; an empty string means that no
  // such line was drawn.
  const auto drawnSubtitle = [&] {
    QWidget* viewport = view.list()->viewport();
    DrawnTextRecorder recorder(viewport->size());
    viewport->render(&recorder);
    for (const auto& line : recorder.lines()) {
      if (line.text.startsWith(QStringLiteral("bbMachineA"))) return line.text;
    }
    return QString();
  };
  EXPECT_EQ(drawnSubtitle(), QStringLiteral("bbMachineA #2: Desk"));
  // Created after the view is shown, so that it counts just the changes caused by the discovery
  // signal that follows.
  QSignalSpy changed(view.list()->model(), &QAbstractItemModel::dataChanged);
  source.services = {service("machine-b", "bbMachineA #3")};
  emit source.discoveredServicesChanged();
  EXPECT_GE(changed.count(), 1) << "the rows are drawn again";
  EXPECT_EQ(drawnSubtitle(), QStringLiteral("bbMachineA #3: Desk"));
  source.services.clear();
  emit source.discoveredServicesChanged();
  EXPECT_EQ(drawnSubtitle(), QStringLiteral("bbMachineA: Desk")) << "gone from discovery: the name it last answered";
}

// A channel whose input delivers nothing, or that waits for memory, says so in its subtitle
// as an offline device does, whole at the default sidebar width, and its tooltip says why.
TEST(ChannelsOutlineView, AChannelWithoutAudioOrMemorySaysSoUnderItsName) {
  const struct {
    SpeechChannelCondition::Kind kind;
    const char* suffix;
  } cases[] = {{SpeechChannelCondition::Kind::noInput, " (No Audio)"},
               {SpeechChannelCondition::Kind::waitingForMemory, " (Not Enough Memory)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    FakeSidebarSource source;
    AudioDeviceDescriptor device;
    device.identifier = "usb-interface-7";
    device.name = "Scarlett-Style USB Audio Interface Pro Studio Edition";
    // The device is present this time. Without this line the row would be offline, and the suffix
    // under test would have to compete with " (Offline)".
    source.devices = {device};
    auto channel = localOn("Lectern", device, 11);
    source.config = configWith({channel});
    const QString why = QStringLiteral("Nothing has come from the device for 5 s.");
    source.conditions.insert(channel.id, SpeechChannelCondition{c.kind, why});
    ChannelsOutlineView view(&source);
    view.resize(MainSplitView::kSidebarIdealWidth, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QWidget* viewport = view.list()->viewport();
    DrawnTextRecorder recorder(viewport->size());
    viewport->render(&recorder);
    // The device's name gives way, never the state.
    const auto subtitle = std::find_if(recorder.lines().begin(), recorder.lines().end(), [&](const auto& line) {
      // Asks for the device's first letter and the whole suffix in one line of text. A subtitle
      // shortened at its end would lose the suffix and not be found.
      return line.text.startsWith(QLatin1Char('S')) && line.text.endsWith(QLatin1String(c.suffix));
    });
    ASSERT_NE(subtitle, recorder.lines().end()) << "the state is drawn whole after the device's name";
    EXPECT_TRUE(subtitle->text.contains(QStringLiteral("\u2026"))) << subtitle->text.toStdString();
    EXPECT_LE(subtitle->right(), viewport->width()) << "drawn inside the sidebar";
    const QString tip = view.list()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.endsWith(QLatin1Char('\n') + why)) << tip.toStdString();
  }
}

// The group lists the same channel twice, and each listing counts: 3 entries give 2 * 3 = 6
// unseen, and one entry in progress gives 2. The counts are waited for, as they need not be
// updated within the call that changes the transcript.
TEST(SidebarRowViewModel, CountsFollowTheTranscriptAndRepeatedMembersCountTwice) {
  FakeSidebarSource source;
  auto x = local("X");
  auto g = group("G", {x.id, x.id});
  source.config = configWith({x, g});
  SidebarRowViewModel row(g, &source.entryService());
  for (int i = 0; i < 3; ++i) {
    source.transcript.append(TranscriptEntry::create(TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(),
                                                     "t", x.id));
  }
  ASSERT_TRUE(test::waitUntil([&] { return row.unseenEntryCount() == 6; }));
  source.transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), "partial", true, x.id, TranscriptEntrySource::audio);
  ASSERT_TRUE(test::waitUntil([&] { return row.inProgressCount() == 2; }));
}

// Covers a single channel, a local channel and two kinds of group. No clock is handed over, so the
// later change of state is seen through the row's own polling in real time.
TEST(SidebarRowViewModel, NetworkStatesReconnectAndGroupSummary) {
  FakeSidebarSource source;
  auto a = remote("A", "M", "a");
  auto b = remote("B", "M", "b");
  auto l = local("L");
  auto net = group("Net", {a.id, b.id});
  auto mixed = group("Mixed", {a.id, l.id});
  source.config = configWith({a, b, l, net, mixed});

  // Connecting still counts as not connected, so the row offers a reconnect. The offer must go
  // away after the state in the hash changes, although no signal announces that change.
  source.states.insert(a.id, NetworkConnectionState::connecting());
  SidebarRowViewModel channel(a, &source.entryService());
  channel.startStatusUpdates(&source);
  EXPECT_TRUE(channel.shouldShowReconnect());
  source.states.insert(a.id, NetworkConnectionState::connected());
  ASSERT_TRUE(test::waitUntil([&] { return !channel.shouldShowReconnect(); }));

  SidebarRowViewModel localRow(l, &source.entryService());
  localRow.startStatusUpdates(&source);
  EXPECT_FALSE(localRow.shouldShowReconnect());
  EXPECT_EQ(localRow.consumerCount(), 0);

  // One local member is enough to make the group ordinary. It is not polled, and its state stays
  // disconnected although its network member is connected at this point.
  SidebarRowViewModel mixedRow(mixed, &source.entryService());
  mixedRow.startStatusUpdates(&source);
  EXPECT_FALSE(mixedRow.isNetworkGroup());
  EXPECT_FALSE(mixedRow.isPolling());
  EXPECT_EQ(mixedRow.groupNetworkState(), NetworkConnectionState::disconnected());

  struct Case {
    NetworkConnectionState first, second, expected;
  };
  // The summary depends on how many members are connected: all gives connected, some gives
  // connecting, none gives disconnected. In the last case one member is connecting, yet with no
  // member connected the group reads as disconnected.
  for (const Case& c : {Case{NetworkConnectionState::connected(), NetworkConnectionState::reconnecting(3),
                             NetworkConnectionState::connecting()},
                        Case{NetworkConnectionState::connected(), NetworkConnectionState::connected(),
                             NetworkConnectionState::connected()},
                        Case{NetworkConnectionState::connecting(), NetworkConnectionState::error("e"),
                             NetworkConnectionState::disconnected()}}) {
    source.states.insert(a.id, c.first);
    source.states.insert(b.id, c.second);
    SidebarRowViewModel groupRow(net, &source.entryService());
    EXPECT_EQ(groupRow.groupNetworkState(), NetworkConnectionState::disconnected()) << "before the first pass";
    // The first pass runs inside this call because the fake source answers at once, so the summary
    // can be checked on the next lines without waiting.
    groupRow.startStatusUpdates(&source);
    EXPECT_TRUE(groupRow.isNetworkGroup());
    EXPECT_EQ(groupRow.groupNetworkState(), c.expected);
  }
}

// Every row is asked for its state on one shared clock, but an idle sidebar draws nothing:
// only a row whose shown state changes is marked changed.
TEST(SidebarStatusClock, AnIdleSidebarMarksNoRowChangedAndAChangeMarksOnlyItsRows) {
  constexpr int kMembers = 1000;
  FakeSidebarSource source;
  QList<CommunicationItem> items;
  QList<QUuid> memberIDs;
  for (int i = 0; i < kMembers; ++i) {
    auto member = remote(QStringLiteral("M%1").arg(i), "Studio", QStringLiteral("c%1").arg(i), "G1");
    source.states.insert(member.id, NetworkConnectionState::connected());
    memberIDs.append(member.id);
    items.append(member);
  }
  const auto net = group("Remote", memberIDs);
  items.append(net);
  source.config = configWith(items);

  test::ManualMainThreadClock clock;
  ChannelsOutlineModel model(&source, nullptr, clock);
  // Row models are made a slice at a time. Counting questions before the last one exists would
  // give too few per tick.
  ASSERT_TRUE(test::waitUntil([&] { return !model.isMakingRowModels(); }));
  const int groupRow = model.rowOf(net.id);
  ASSERT_EQ(model.rowModel(groupRow)->groupNetworkState(), NetworkConnectionState::connected());

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  for (int tick = 0; tick < 3; ++tick) {
    const int readsBefore = source.stateReads;
    clock.advanceBy(SidebarRowViewModel::kStatusInterval);
    // With 1000 members a tick asks 2000 times: once by each channel's own row, and once more for
    // each member by the group row. There is no view here that could tell which rows are on
    // screen, so all of them are asked.
    EXPECT_EQ(source.stateReads - readsBefore, 2 * kMembers) << "each channel row and the group ask once a tick";
  }
  EXPECT_EQ(changed.count(), 0);

  const QUuid dropped = memberIDs[500];
  source.states.insert(dropped, NetworkConnectionState::reconnecting(1));
  clock.advanceBy(SidebarRowViewModel::kStatusInterval);
  QSet<int> rows;
  // A signal covers a span of rows, and one row may be reported more than once. Spreading the
  // spans into a set makes the check independent of how the model bundles its changes.
  for (const auto& signal : changed) {
    const auto first = signal[0].value<QModelIndex>().row();
    const auto last = signal[1].value<QModelIndex>().row();
    for (int row = first; row <= last; ++row) rows.insert(row);
  }
  // One member changed, so exactly two rows are affected: its own, and the group's, whose summary
  // falls from connected to connecting as 999 of 1000 are left.
  EXPECT_EQ(rows, (QSet<int>{model.rowOf(dropped), groupRow}));
  EXPECT_EQ(model.rowModel(groupRow)->groupNetworkState(), NetworkConnectionState::connecting());
  EXPECT_TRUE(model.rowModel(model.rowOf(dropped))->shouldShowReconnect());

  changed.clear();
  clock.advanceBy(SidebarRowViewModel::kStatusInterval);
  EXPECT_EQ(changed.count(), 0) << "the same states again draw nothing";
}

// A sidebar of many rows asks only the rows on screen at each tick; a row brought on screen
// (scrolled to, or shown by a taller window) shows its current state at once, before any tick.
TEST(SidebarStatusClock, OnlyShownRowsAreAskedAndARowBroughtOnScreenShowsItsStateAtOnce) {
  constexpr int kRows = 300;
  const QString why = QStringLiteral("Authentication failed - check passwords");
  struct Case {
    const char* name;
    // A value of -1 stands for the first row below the visible ones, which is known only after the
    // window has been laid out.
    int row;
    std::function<void(ChannelsOutlineView&, int row)> bringOnScreen;
  };
  const Case cases[] = {
      {"scrolled to", 250, [](ChannelsOutlineView& view, int row) { view.list()->scrollTo(view.model()->index(row)); }},
      {"a taller window", -1, [](ChannelsOutlineView& view, int) { view.resize(300, 2000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSidebarSource source;
    QList<CommunicationItem> items;
    for (int i = 0; i < kRows; ++i) {
      auto channel = remote(QStringLiteral("N%1").arg(i), "Studio", QStringLiteral("n%1").arg(i));
      source.states.insert(channel.id, NetworkConnectionState::connected());
      items.append(channel);
    }
    source.config = configWith(items);
    test::ManualMainThreadClock clock;
    ChannelsOutlineView view(&source, nullptr, clock);
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* model = view.model();
    QListView* list = view.list();
    const auto shownRows = [&] {
      QList<int> rows;
      for (int row = 0; row < model->rowCount(); ++row) {
        // A row that is partly visible counts as shown, so the number expected per tick includes a
        // row cut off at the bottom edge.
        if (list->visualRect(model->index(row)).intersects(list->viewport()->rect())) rows << row;
      }
      return rows;
    };
    const QList<int> shown = shownRows();
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_LT(shown.last() + 1, kRows) << "the window must not show every row";
    // Every attempt advances the clock by one interval and compares the questions of that tick
    // alone. Several attempts may be needed until the view has settled on which rows are shown.
    ASSERT_TRUE(test::waitUntil([&] {
      const int before = source.stateReads;
      clock.advanceBy(SidebarRowViewModel::kStatusInterval);
      return source.stateReads - before == shown.size();
    })) << "each tick asks the rows on screen, and only them";

    // A row off screen changes; until it is shown no tick asks it.
    const int row = c.row >= 0 ? c.row : shown.last() + 1;
    const QUuid id = items[row].id();
    // Changed in the hash without a signal, so the row model still holds the connected state. That
    // old value after a further tick proves that the hidden row was not asked.
    source.states.insert(id, NetworkConnectionState::reconnecting(2, why));
    clock.advanceBy(SidebarRowViewModel::kStatusInterval);
    ASSERT_EQ(model->rowModel(row)->networkState(), NetworkConnectionState::connected());

    c.bringOnScreen(view, row);
    ASSERT_TRUE(test::waitUntil([&] { return shownRows().contains(row); }));
    // The manual clock stands still during this wait, so the new state can come only from the row
    // having been brought on screen.
    ASSERT_TRUE(test::waitUntil([&] { return model->rowModel(row)->networkState().kind == NetworkConnectionState::Kind::reconnecting; }))
        << "shown without a tick of the status clock";
    EXPECT_TRUE(model->rowModel(row)->shouldShowReconnect());
    EXPECT_EQ(model->index(row).data(Qt::ToolTipRole).toString(), QStringLiteral("N%1\n").arg(row) + why);
    const int now = static_cast<int>(shownRows().size());
    // After the scroll or the resize the number per tick must match the new set of visible rows.
    // Rows that were scrolled away must have dropped out, or the count would be too high.
    ASSERT_TRUE(test::waitUntil([&] {
      const int before = source.stateReads;
      clock.advanceBy(SidebarRowViewModel::kStatusInterval);
      return source.stateReads - before == now;
    }));
  }
}

// The ids of the model's rows, in order.
QList<QUuid> rowIDs(const QAbstractItemModel& model) {
  // Reads the ids through the model's public data role, so it reports the same rows that a view
  // would see.
  QList<QUuid> ids;
  for (int row = 0; row < model.rowCount(); ++row) ids << model.index(row, 0).data(ChannelsOutlineModel::ItemIdRole).toUuid();
  return ids;
}

// The model lists the configuration's items in its order, each row with the model of the
// item as it is now (an id listed twice shares the model of its first row).
void expectRowsFollow(const ChannelsOutlineModel& model, const SessionConfiguration& config) {
  const QList<CommunicationItem>& items = config.channels();
  QList<QUuid> ids;
  for (const auto& item : items) ids << item.id();
  // A fatal check in a helper function leaves this function, not the test that called it. It has
  // to come first all the same, since the loop below indexes both lists by the same row.
  ASSERT_EQ(rowIDs(model), ids);
  for (int row = 0; row < items.size(); ++row) {
    // For an id listed twice, indexOf gives the earlier row. The later row is then expected to
    // return that row's model, and rowOf to return that row's number.
    const int first = static_cast<int>(ids.indexOf(items[row].id()));
    EXPECT_EQ(model.rowOf(items[row].id()), first) << "row " << row;
    EXPECT_EQ(model.index(row, 0).data(Qt::DisplayRole).toString(), SidebarItemRules::title(items[row])) << "row " << row;
    ASSERT_NE(model.rowModel(row), nullptr) << "row " << row;
    EXPECT_TRUE(model.rowModel(row)->item() == items[first]) << "row " << row;
    EXPECT_EQ(model.rowModel(row), model.rowModel(first)) << "row " << row;
  }
}

// Edits of the configuration insert and remove only the rows they touch (a large one lays the
// rows out anew), keep the models of untouched items, and leave the model consistent for
// Qt's own checks at every step; applied one after another to one model.
TEST(ChannelsOutlineModel, EditsSpliceOnlyTheirRowsAndKeepTheOtherRowsModels) {
  FakeSidebarSource source;
  QList<CommunicationItem> base;
  // Gives 100 channels and 2 groups, 102 rows in all. The groups are inserted by position, with
  // the second index counting the first group already in place.
  for (int i = 0; i < 100; ++i) base.append(local(QStringLiteral("C%1").arg(i)));
  base.insert(30, group("G0", {base[1].id(), base[2].id()}));
  base.insert(60, group("G1", {base[50].id()}));
  source.config = configWith(base);
  ChannelsOutlineModel model(&source);
  // Checks the model's signals and indexes against Qt's rules on every change, and aborts the run
  // at the first breach instead of recording a failure.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const auto fresh = [](const QString& name) { return CommunicationItem(local(name)); };
  // Finds a row by name because earlier edits have shifted the positions. A name that is missing
  // yields the list's size, which must not be passed to removeAt.
  const auto named = [](const QList<CommunicationItem>& items, const QString& name) {
    return std::find_if(items.cbegin(), items.cend(), [&](const auto& item) { return item.name() == name; }) - items.cbegin();
  };

  // The row counts are what the model must announce by its signals, not the change in length:
  // moving a row from 12 to 10 touches rows 10 to 12, so 3 are removed and 3 inserted. When a
  // reset is expected, both counts are 0.
  struct Case {
    const char* name;
    std::function<void(QList<CommunicationItem>&)> edit;
    bool reset;
    int removedRows;
    int insertedRows;
  };
  // The order matters, as each edit starts from the result of the one before. The length runs 102,
  // 103, 104, 103, 102, 101, stays at 101 for the move and the rename, then 102, 101 and 21, which
  // is why removing every row counts 21.
  const Case cases[] = {
      {"append a channel", [&](auto& items) { items.append(fresh("New last")); }, false, 0, 1},
      {"insert a channel in the middle", [&](auto& items) { items.insert(40, fresh("New middle")); }, false, 0, 1},
      {"remove the first row", [](auto& items) { items.removeAt(0); }, false, 1, 0},
      {"remove a group's member", [&](auto& items) { items.removeAt(named(items, "C49")); }, false, 1, 0},
      {"remove a group", [&](auto& items) { items.removeAt(named(items, "G0")); }, false, 1, 0},
      {"move a row two up", [](auto& items) { items.move(12, 10); }, false, 3, 3},
      {"rename a row", [](auto& items) {
         // A copy keeps its id, so the renamed item stays in its row and no row is removed or
         // inserted. Its model is exempt from the check for untouched items, because the item is
         // no longer equal to the earlier one.
         CommunicationChannel renamed = *items[5].channel();
         renamed.name = QStringLiteral("Renamed");
         items[5] = renamed;
       }, false, 0, 0},
      {"list a channel a second time", [](auto& items) { items.insert(70, items[20]); }, false, 0, 1},
      {"remove the first row of a repeated id", [](auto& items) { items.removeAt(20); }, false, 1, 0},
      {"remove most rows", [](auto& items) { items.remove(0, 80); }, true, 0, 0},
      {"remove every row", [](auto& items) { items.clear(); }, false, 21, 0},
      {"add many rows", [&](auto& items) {
         for (int i = 0; i < 100; ++i) items.append(fresh(QStringLiteral("D%1").arg(i)));
       }, true, 0, 0},
  };
  // No wait comes before this check, so all 102 row models have to be there as soon as the model
  // is built.
  expectRowsFollow(model, source.config);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QHash<QUuid, std::pair<CommunicationItem, SidebarRowViewModel*>> before;
    // Walks backwards because QHash::insert replaces an existing entry. For an id listed twice,
    // the first row is thus written last and its entry remains.
    for (int row = model.rowCount() - 1; row >= 0; --row) {
      before.insert(model.itemAt(row)->id(), {*model.itemAt(row), model.rowModel(row)});
    }
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QList<CommunicationItem> items = source.config.channels();
    c.edit(items);
    source.setConfiguration(configWith(items));
    ASSERT_TRUE(test::waitUntil([&] { return !model.isMakingRowModels(); }));
    expectRowsFollow(model, source.config);
    EXPECT_EQ(resets.count(), c.reset ? 1 : 0);
    // Arguments 1 and 2 of both signals are the first and last row, both included: 10 to 12 makes
    // 12 - 10 + 1 = 3. Summing over all signals allows an edit to be announced in several pieces.
    const auto rowsIn = [](const QSignalSpy& spy) {
      int rows = 0;
      for (const auto& signal : spy) rows += signal[2].toInt() - signal[1].toInt() + 1;
      return rows;
    };
    EXPECT_EQ(rowsIn(removed), c.removedRows);
    EXPECT_EQ(rowsIn(inserted), c.insertedRows);
    for (int row = 0; row < model.rowCount(); ++row) {
      const auto kept = before.constFind(model.itemAt(row)->id());
      // Compares the whole item and not just the id, so a model has to be kept exactly when
      // nothing about its item changed. This holds for the resets too: laying out the rows anew
      // must not discard models.
      if (kept != before.cend() && kept->first == *model.itemAt(row)) {
        EXPECT_EQ(model.rowModel(row), kept->second) << "row " << row << " is untouched";
      }
    }
  }
}

// Shows a real view over six items, whose rows the tests address by number: 0 Plain, 1 MA, 2 MB, 3
// Alone, 4 Remote, 5 Ordinary. MA and MB share a groupID and are managed by Remote, while Alone is
// a network channel without a group.
class OutlineFixture : public ::testing::Test {
 protected:
  FakeSidebarSource source;
  CommunicationChannel plain = local("Plain");
  CommunicationChannel memberA = remote("MA", "Studio", "a", "shared");
  CommunicationChannel memberB = remote("MB", "Studio", "b", "shared");
  CommunicationChannel alone = remote("Alone", "Studio", "c");
  // The groups take the ids of the channels above, and members are initialised in the order of
  // their declaration, so the channels have to stay first.
  CommunicationGroup network = group("Remote", {memberA.id, memberB.id});
  CommunicationGroup ordinary = group("Ordinary", {plain.id});
  // Declared last so that it is destroyed first: it holds a pointer to the source.
  std::unique_ptr<ChannelsOutlineView> view;

  void SetUp() override {
    source.config = configWith({plain, memberA, memberB, alone, network, ordinary});
    view = std::make_unique<ChannelsOutlineView>(&source);
    view->resize(300, 500);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  // Read from the source and not from the view, so a test sees what an action really wrote back to
  // the configuration.
  QStringList names() const {
    QStringList result;
    for (const auto& item : source.config.channels()) result << item.name();
    return result;
  }
  QMessageBox* alert() { return view->activeAlert(); }
  // Clicks the button whose text matches exactly, and does nothing if there is none. An alert must
  // be open, since its pointer is used without a check.
  void press(const QString& button) {
    for (QAbstractButton* b : alert()->buttons()) {
      if (b->text() == button) b->click();
    }
  }
};

// A local channel that is reconnecting, waiting for its device or unable to run says so in
// its row, in place of its input, and goes back to its input once it runs again.
TEST_F(OutlineFixture, ALocalChannelThatIsNotRunningSaysWhyInItsRow) {
  auto* model = view->model();
  const QModelIndex row = model->index(0, 0);
  // Kept as the baseline: once the condition is cleared, the tooltip has to return to exactly this
  // text.
  const QString input = model->data(row, Qt::ToolTipRole).toString();
  // The tooltip names the channel whole, then says why.
  const QString name = model->data(row, Qt::DisplayRole).toString() + QLatin1Char('\n');
  const QString why = QStringLiteral("No speech recognition model is installed for French (fr_FR). Install the package "
                                     "pocketsphinx-fr-fr.");
  // No signal announces the new condition. The row learns of it when it next asks for its status,
  // so each step here waits for the tooltip to follow.
  source.conditions.insert(plain.id, SpeechChannelCondition{SpeechChannelCondition::Kind::failed, why});
  ASSERT_TRUE(test::waitUntil([&] { return model->data(row, Qt::ToolTipRole).toString() == name + why; }));
  source.conditions.insert(plain.id, SpeechChannelCondition{SpeechChannelCondition::Kind::reconnecting,
                                                            QStringLiteral("Reconnecting: signal 9")});
  ASSERT_TRUE(test::waitUntil(
      [&] { return model->data(row, Qt::ToolTipRole).toString() == name + QStringLiteral("Reconnecting: signal 9"); }, 5000ms));
  source.conditions.clear();
  EXPECT_TRUE(test::waitUntil([&] { return model->data(row, Qt::ToolTipRole).toString() == input; }));
}

// A network channel that keeps failing (a wrong stored password) gives its row the reason,
// and its source again once it is connected.
TEST_F(OutlineFixture, ANetworkChannelThatCannotConnectSaysWhyInItsTooltip) {
  auto* model = view->model();
  const QModelIndex row = model->index(3, 0);
  ASSERT_EQ(model->data(row, Qt::DisplayRole).toString(), QStringLiteral("Alone"));
  const QString source = model->data(row, Qt::ToolTipRole).toString();
  const QString why = QStringLiteral("Authentication failed - check passwords");
  // Written with this-> because the local string of the same name hides the fixture's data source.
  this->source.states.insert(alone.id, NetworkConnectionState::reconnecting(3, why));
  ASSERT_TRUE(test::waitUntil([&] { return model->data(row, Qt::ToolTipRole).toString() == QStringLiteral("Alone\n") + why; }));
  this->source.states.insert(alone.id, NetworkConnectionState::connected());
  EXPECT_TRUE(test::waitUntil([&] { return model->data(row, Qt::ToolTipRole).toString() == source; }));
}

TEST_F(OutlineFixture, DeleteRefusesManagedMembersAndConfirmsNetworkGroups) {
  view->deleteItem(memberA);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->text(), "Cannot Remove Channel");
  EXPECT_EQ(alert()->informativeText(),
            "This channel is managed by a network group. Remove the group to remove its channels.");
  press("OK");
  EXPECT_EQ(names().size(), 6);

  // Both answers to the question are tried: Cancel leaves all six items, and Remove takes the
  // group together with MA and MB.
  view->deleteItem(network);
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->text(), "Remove Network Group?");
  EXPECT_EQ(alert()->informativeText(), "Removing this network group will also remove its 2 member channels.");
  press("Cancel");
  EXPECT_EQ(names().size(), 6);

  view->deleteItem(network);
  press("Remove");
  EXPECT_EQ(names(), (QStringList{"Plain", "Alone", "Ordinary"}));

  // An ordinary group is removed at once, without a question, and its member Plain stays. A
  // network channel outside any group is likewise deleted directly.
  view->deleteItem(ordinary);
  EXPECT_EQ(names(), (QStringList{"Plain", "Alone"})) << "an ordinary group goes alone";
  view->deleteItem(alone);
  EXPECT_EQ(names(), (QStringList{"Plain"}));
}

// The group is removed as it is when the person confirms: a member the publisher added
// while the alert was open goes too. A member whose group is gone is deleted like any channel.
TEST_F(OutlineFixture, RemovingANetworkGroupLeavesNoOrphansAndOrphansCanBeDeleted) {
  view->deleteItem(network);
  ASSERT_TRUE(alert());
  auto grown = source.config;
  const auto late = remote("Late", "Studio", "d", "shared");
  auto items = grown.channels();
  // Inserting the new member at row 3 pushes Remote from row 4 to row 5, which is the index
  // replaced below.
  items.insert(3, late);
  CommunicationGroup regrown = network;
  regrown.channels << late.id;
  items[5] = CommunicationItem(regrown);
  grown.setChannels(items);
  // The alert is still open while the configuration changes under it. Had the alert kept the group
  // as it was when asked, Late would be left behind without its group.
  source.setConfiguration(grown);
  press("Remove");
  EXPECT_EQ(names(), (QStringList{"Plain", "Alone", "Ordinary"}));

  // An earlier version could leave a subscribed member without its group.
  auto orphaned = configWith({plain, memberA, ordinary});
  source.setConfiguration(orphaned);
  view->deleteItem(memberA);
  EXPECT_EQ(names(), (QStringList{"Plain", "Ordinary"}));
}

TEST_F(OutlineFixture, KeyboardDeleteTakesManagedMembersWithTheirGroupAndRefusesThemAlone) {
  // Covers Plain and the managed member MA. The refusal of MA must not hold up the rest: Plain is
  // gone, and the alert concerns MA alone.
  view->deleteItems({0, 1});
  EXPECT_EQ(names(), (QStringList{"MA", "MB", "Alone", "Remote", "Ordinary"}));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->text(), "Cannot Remove Channel");
  press("OK");

  view->setSelection(network.id);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  // Sent straight to the list, so the test does not depend on the window having the keyboard
  // focus. The group and its two members go at once, with no alert to confirm.
  QApplication::sendEvent(view->list(), &del);
  EXPECT_EQ(names(), (QStringList{"Alone", "Ordinary"}));
  EXPECT_EQ(view->model()->rowCount(), 2);
}

TEST_F(OutlineFixture, MovesAndRenamesByIdAndRowModelsFollowTheirItems) {
  // Moves two rows together to the top, where they keep their order. The target is a row number,
  // while the rows' contents are followed by id.
  view->moveItems({4, 5}, 0);
  EXPECT_EQ(names(), (QStringList{"Remote", "Ordinary", "Plain", "MA", "MB", "Alone"}));
  EXPECT_EQ(source.config.communicationGroups()[0].channels, network.channels) << "a move changes no members";
  // Moving a row to where it already stands must leave the order as it is.
  view->moveItems({0}, 0);
  EXPECT_EQ(names()[0], "Remote");

  SessionConfiguration config = source.config;
  // Works on a copy of the configuration, so the view sees the new name only after
  // setConfiguration. An id that is not found is reported by false.
  ASSERT_TRUE(ChannelsOutlineActions::renameItem(config, ordinary.id, "Renamed"));
  EXPECT_FALSE(ChannelsOutlineActions::renameItem(config, QUuid::createUuid(), "x"));
  source.setConfiguration(config);
  EXPECT_EQ(view->model()->index(1).data(Qt::DisplayRole).toString(), "Renamed");

  // The ordinary group gains a member with unseen entries: its row model is made anew.
  auto* before = view->model()->rowModel(1);
  // Added before the group lists this channel, so the group's present row model has no reason to
  // count it. The count of 1 has to come from the model made for the grown group.
  source.transcript.append(TranscriptEntry::create(TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(), "t",
                                                   alone.id));
  config = source.config;
  auto grown = *config.channels()[1].group();
  grown.channels << alone.id;
  config.replaceItem(1, grown);
  source.setConfiguration(config);
  EXPECT_NE(view->model()->rowModel(1), before);
  ASSERT_TRUE(test::waitUntil([&] { return view->model()->rowModel(1)->unseenEntryCount() == 1; }));
}

// The window's selection stays on its item while others are added, removed and moved, and
// while the item itself moves; its removal leaves no row selected and the window's selection as it was.
TEST_F(OutlineFixture, TheSelectionStaysOnItsItemThroughOtherEdits) {
  view->setSelection(alone.id);
  // Connected after the selection was made, so that the choice by the test itself is not counted.
  QSignalSpy chosen(view.get(), &ChannelsOutlineView::selectionChanged);
  // Gives an id only if exactly one row is selected. The list's own highlight is checked this way
  // apart from view->selection(), because the two are meant to differ once the item is removed.
  const auto selectedRowID = [&] {
    const QModelIndexList rows = view->list()->selectionModel()->selectedRows();
    return rows.size() == 1 ? std::optional(rows[0].data(ChannelsOutlineModel::ItemIdRole).toUuid()) : std::nullopt;
  };
  struct Case {
    const char* name;
    std::function<void(QList<CommunicationItem>&)> edit;
    bool selectedStays;
  };
  // The edits build on each other. Alone starts at row 3, moves to 4 when a row is added on top,
  // and returns to 3 when that row is removed. After the move it is at row 0, so removeAt(1) takes
  // the row just after it.
  const Case cases[] = {
      {"a channel added before it", [](auto& items) { items.prepend(local("First")); }, true},
      {"a channel added after it", [](auto& items) { items.append(local("Last")); }, true},
      {"the row before it removed", [](auto& items) { items.removeAt(0); }, true},
      {"it moved to the top", [&](auto& items) {
         items.move(std::find_if(items.cbegin(), items.cend(), [&](const auto& i) { return i.id() == alone.id; }) - items.cbegin(), 0);
       }, true},
      {"the row after it removed", [](auto& items) { items.removeAt(1); }, true},
      {"it removed", [&](auto& items) {
         items.removeIf([&](const auto& i) { return i.id() == alone.id; });
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<CommunicationItem> items = source.config.channels();
    c.edit(items);
    source.setConfiguration(configWith(items));
    // Holds for the last case too: with the item gone no row is highlighted, but the chosen id
    // remains and no change is announced.
    EXPECT_EQ(view->selection(), alone.id);
    EXPECT_EQ(selectedRowID(), c.selectedStays ? std::optional(alone.id) : std::nullopt);
    EXPECT_EQ(chosen.count(), 0) << "no edit chooses another item";
  }
}

TEST(ChannelsOutlineActions, ARowOfOneKindRenamesOnlyWhenTheFirstItemWithItsIdIsOfThatKind) {
  // Items may share an id (re-identification keeps shared ids shared); the first one decides.
  const QUuid shared = QUuid::createUuid();
  CommunicationGroup group(shared);
  group.name = "Group";
  CommunicationChannel channel(shared);
  channel.name = "Channel";
  struct Case {
    // A pointer to the member function that tests the wanted kind; nullptr accepts either kind.
    bool (CommunicationItem::*isKind)() const;
    bool renamed;
    QStringList names;
  };
  // The group comes first in the list. Asking for a channel therefore renames nothing, even though
  // the second item with that id is a channel: the search must not skip on to it.
  for (const Case& c : {Case{nullptr, true, {"New", "Channel"}},
                        Case{&CommunicationItem::isGroup, true, {"New", "Channel"}},
                        Case{&CommunicationItem::isChannel, false, {"Group", "Channel"}}}) {
    SessionConfiguration config;
    config.setChannels({group, channel});
    EXPECT_EQ(ChannelsOutlineActions::renameItem(config, shared, "New", c.isKind), c.renamed);
    QStringList names;
    for (const auto& item : config.channels()) names << item.name();
    EXPECT_EQ(names, c.names);
    EXPECT_TRUE(config.channels()[0].isGroup()) << "a rename keeps the item's kind";
  }
}

TEST_F(OutlineFixture, AddMenuAndContextMenuOfferTheRightItems) {
  // Writes separators as "-" so that the comparison covers the grouping of the menu as well as its
  // entries.
  auto texts = [](QMenu* menu) {
    QStringList result;
    for (QAction* a : menu->actions()) result << (a->isSeparator() ? "-" : a->text());
    return result;
  };
  EXPECT_EQ(texts(view->addMenu()), (QStringList{"Add Channel", "Add Group"}));
  // The flag alone changes nothing in the view; the signal is what makes it offer the network
  // entry in its menu.
  source.sharing = true;
  emit source.networkSharingEnabledChanged();
  EXPECT_EQ(texts(view->addMenu()), (QStringList{"Add Channel", "Add Group", "-", "Add Network Group"}));
  std::optional<ChannelsOutlineView::Sheet> requested;
  QObject::connect(view.get(), &ChannelsOutlineView::sheetRequested, [&](auto sheet) { requested = sheet; });
  view->addMenu()->actions().last()->trigger();
  EXPECT_EQ(requested, ChannelsOutlineView::Sheet::newNetworkGroup);

  // The source knows no state for Alone and so answers disconnected. The menu is built from the
  // row's status at that moment, so the wait has to come before makeContextMenu or "Reconnect"
  // could be missing.
  ASSERT_TRUE(test::waitUntil([&] { return view->model()->rowModel(3)->shouldShowReconnect(); }));
  // Made without a parent widget, so the test owns the menu and the pointer deletes it.
  std::unique_ptr<QMenu> menu(view->makeContextMenu(3, nullptr));
  EXPECT_EQ(texts(menu.get()), (QStringList{"Open in New Window", "-", "Configure…", "Reconnect", "-", "Delete"}));
  std::unique_ptr<QMenu> plainMenu(view->makeContextMenu(0, nullptr));
  EXPECT_FALSE(texts(plainMenu.get()).contains("Reconnect"));

  std::optional<QUuid> opened;
  QObject::connect(view.get(), &ChannelsOutlineView::openInNewWindowRequested, [&](auto id) { opened = id; });
  menu->actions().first()->trigger();
  EXPECT_EQ(opened, alone.id);

  std::optional<QUuid> selected;
  QObject::connect(view.get(), &ChannelsOutlineView::selectionChanged, [&](auto id) { selected = id; });
  const QRect rect = view->list()->visualRect(view->model()->index(3));
  // A real click in the middle of the row, to check that a choice made by the person is announced,
  // unlike the edits that leave the selection alone.
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(selected, alone.id);
  EXPECT_EQ(view->selection(), alone.id);
  EXPECT_FALSE(view->grab().toImage().isNull());
}

// Shift+F10, the Menu key and the desktop's keyboard request open the selected row's menu
// beside that row; its items are then chosen with the arrows and Return.
TEST_F(OutlineFixture, TheKeyboardOpensTheSelectedRowsMenuBesideIt) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> ask;
  };
  const Case cases[] = {
      {"Shift+F10", [](QWidget* list) { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); }},
      {"Menu key", [](QWidget* list) { QTest::keyClick(list, Qt::Key_Menu); }},
      {"keyboard request", [](QWidget* list) {
         // The position given lies at the corner of the list, away from both rows under test. The
         // menu must open at the selected row and ignore this point.
         QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1), list->mapToGlobal(QPoint(1, 1)));
         QApplication::sendEvent(list, &request);
       }},
  };
  view->activateWindow();
  // A widget gets the keyboard focus only in an active window, and the wait for the list's focus
  // below depends on that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  std::optional<QUuid> opened;
  QObject::connect(view.get(), &ChannelsOutlineView::openInNewWindowRequested, [&](auto id) { opened = id; });
  for (const Case& c : cases) {
    // Two different rows are tried with every key, so a menu that opened at one fixed place would
    // fail on at least one of them.
    for (const auto& [row, id] : {std::pair{3, alone.id}, std::pair{5, ordinary.id}}) {
      view->setSelection(id);
      view->list()->setFocus();
      ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == view->list(); }));
      c.ask(view->list());
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << c.name << " opens no menu";
      EXPECT_TRUE(menu->isVisible());
      const QRect rect = view->list()->visualRect(view->model()->index(row));
      // visualRect is in the viewport's coordinates, whereas a popup's geometry is in those of the
      // screen, so the rectangle is mapped before the two are compared.
      const QRect shownRow(view->list()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
      EXPECT_TRUE(shownRow.contains(menu->geometry().topLeft()))
          << c.name << ": the menu opens at " << menu->geometry().x() << "," << menu->geometry().y() << ", not on row "
          << row;
      // The first press of Down highlights the first entry, "Open in New Window", which Return
      // then triggers. This shows that the open menu really takes the keyboard.
      QTest::keyClick(menu, Qt::Key_Down);
      QTest::keyClick(menu, Qt::Key_Return);
      ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
      EXPECT_EQ(opened, id) << c.name;
      // Cleared so that the id from this round cannot pass for an answer in the next one.
      opened.reset();
    }
  }
  // Without a selection there is no row to act on: no menu.
  view->setSelection(std::nullopt);
  QTest::keyClick(view->list(), Qt::Key_F10, Qt::ShiftModifier);
  // Lets any queued event run, so that a menu opened with a delay would be noticed as well.
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(OutlineFixture, InProgressRingsPulseOnScreenAndTheRestOfTheRowsStaysRight) {
  QSettings().setValue(kShowInProgressAnimationKey, true);
  QListView* list = view->list();
  // The window's own pixels, and the same with the rings of in-progress rows blanked out.
  auto onScreen = [&] {
    // Reads the pixels that stand on the screen, while view->grab() draws the widget from scratch.
    // If the two differ outside the rings, a partial repaint has left something stale behind.
    return view->screen()->grabWindow(view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  // Takes the image by value and paints over its own copy. Rings are covered because they move
  // between two captures and could hardly ever be equal.
  auto blank = [&](QImage image) {
    QPainter painter(&image);
    // The rings are placed in the viewport's coordinates but the image covers the whole view, so
    // every rectangle is shifted by the viewport's position in it.
    const QPoint offset = list->viewport()->mapTo(view.get(), QPoint(0, 0));
    for (int row = 0; row < view->model()->rowCount(); ++row) {
      if (view->model()->rowModel(row)->inProgressCount() == 0) continue;
      const QRect rect = ChannelsOutlineDelegate::pulseRect(list->visualRect(view->model()->index(row)));
      painter.fillRect(rect.translated(offset), Qt::magenta);
    }
    return image;
  };
  auto fresh = [&] { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); };

  source.transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), "partial", true, plain.id,
                                     TranscriptEntrySource::audio);
  ASSERT_TRUE(test::waitUntil([&] { return view->model()->rowModel(0)->inProgressCount() == 1; }));
  ASSERT_TRUE(test::waitUntil([&] { return blank(onScreen()) == blank(fresh()); }));
  // The ring moves on screen while everything else shows what a full drawing shows, also
  // after a count changes.
  const QRect ring = ChannelsOutlineDelegate::pulseRect(list->visualRect(view->model()->index(0)))
                         .translated(list->viewport()->mapTo(view.get(), QPoint(0, 0)));
  QList<QImage> frames;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const QImage now = onScreen().copy(ring);
        // Collects pictures that differ from all earlier ones. Five of them within the time limit
        // prove that the ring goes on moving and is not just drawn once.
        if (!frames.contains(now)) frames << now;
        return frames.size() >= 5;
      },
      3000ms));
  EXPECT_EQ(blank(onScreen()), blank(fresh()));
  // Changes the count of another row while the ring is running, to show that animating one row
  // does not suppress the repaint of the others.
  source.transcript.append(
      TranscriptEntry::create(TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(), "done", alone.id));
  ASSERT_TRUE(test::waitUntil([&] { return view->model()->rowModel(3)->unseenEntryCount() == 1; }));
  EXPECT_TRUE(test::waitUntil([&] { return blank(onScreen()) == blank(fresh()); }));
  QSettings().remove(kShowInProgressAnimationKey);
}

TEST(ChannelIcon, PulseNeedsBothFlagsAndTheSetting) {
  QSettings().setValue(kShowInProgressAnimationKey, true);
  ChannelIconStyle style;
  style.showInProgressAnimation = true;
  style.enableAnimation = true;
  ChannelIconView icon(style);
  EXPECT_TRUE(icon.isPulsing());
  EXPECT_TRUE(icon.currentPulse().has_value());
  style.enableAnimation = false;
  icon.setStyle(style);
  EXPECT_FALSE(icon.isPulsing());
  style.enableAnimation = true;
  QSettings().setValue(kShowInProgressAnimationKey, false);
  // The style is passed again after the setting has changed, so the test shows that the setting is
  // taken into account by then; it does not claim that the change is noticed by itself.
  icon.setStyle(style);
  EXPECT_FALSE(icon.isPulsing()) << "the setting switches the ring off";
  QSettings().remove(kShowInProgressAnimationKey);

  EXPECT_EQ(ChannelIcon::pulseFrame(0), (PulseFrame{0.96, 1.0}));
  // Sampled a hair before 1.3, where the scale must have come close to 1.1 after starting from
  // 0.96 at 0.
  EXPECT_NEAR(ChannelIcon::pulseFrame(1.3 - 1e-9).scale, 1.1, 1e-6);
  // For a tile 28 wide the dot starts at 28 - 5.5 + 1.4 = 23.9, so it sits at the right edge and
  // reaches beyond the tile if it is wider than 4.1.
  EXPECT_NEAR(ChannelIcon::dotRect(QRectF(0, 0, 28, 28)).left(), 28 - 5.5 + 1.4, 1e-9);
  EXPECT_EQ(ChannelIcon::iconShape(QRectF(0, 0, 20, 20)).boundingRect(), QRectF(0, 0, 20, 20));
}

TEST(ChannelIcon, DrawsSymbolsEmojiAndUndecodableBytesAsPerson) {
  for (const char* name : {"person", "person.2", "network.slash", "keyboard", "gearshape.2", "chevron.down"}) {
    EXPECT_TRUE(SymbolSet::contains(name)) << name;
  }
  EXPECT_FALSE(SymbolSet::contains("no.such.symbol"));
  // Paints one tile onto a white image. All calls use the same size and colour, so two results can
  // differ only through the symbol or picture given.
  auto render = [](const ImageRepresentable& image) {
    QImage out(40, 40, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter painter(&out);
    ChannelIcon::paintTile(painter, QRectF(0, 0, 40, 40), RgbaColor{0, 0, 1, 1}, image);
    return out;
  };
  const QImage person = render(ImageRepresentable::system("person"));
  // Bytes that cannot be decoded must give the person symbol pixel for pixel. The next check, with
  // another symbol, shows that the comparison can tell two drawings apart.
  EXPECT_EQ(render(ImageRepresentable::bytes("not an image")), person);
  EXPECT_NE(render(ImageRepresentable::system("network")), person);
  EXPECT_NE(render(ImageRepresentable::emoji(QStringLiteral("\U0001F525"))), render(ImageRepresentable::system("x")));
  // Takes the centre of the tile. On the white background blue and red are equal, so a tile that
  // was not painted would fail the check below.
  const QColor tile = render(ImageRepresentable::system("x")).pixelColor(20, 20);
  EXPECT_GT(tile.blueF(), tile.redF()) << "the tile is tinted in the item's colour";
}

}  // namespace
}  // namespace quorvel
