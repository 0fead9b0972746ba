/*
 * Sets up what the shell tests run against: a data controller on a temporary settings file, with
 * fakes for devices, permissions and speech, and around it the store, router and windows.
 * ShellHarness makes the services, and ShellFixture passes them to a controller and builds the
 * windows on top. The order of the members matters in both, since later ones are initialised from
 * earlier ones.
 */
#pragma once

#include "Data/AudioDeviceWatching.h"
#include "Data/AudioPermissions.h"
#include "Data/DataController.h"
#include "Data/DataControllerServices.h"
#include "Data/DataTestSupport.h"  // the fake device watch and permissions
#include "Data/SpeechChannelManaging.h"
#include "Logging/Logging.h"
#include "Model/SessionConfiguration.h"
#include "UI/Shell/ActionCenter.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PreferenceStore.h"
#include "UI/Shell/ShellWindows.h"
#include "UI/Shell/WindowRouter.h"

#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

// Held through a shared pointer by both the harness and the speech managers, so the count can
// still be read after a manager is gone.
struct SpeechStops {
  int count = 0;
};

// Ignores the clients it is given and just counts the requests to stop, returning at once whatever
// the deadline.
class RecordingSpeechManager : public SpeechChannelManaging {
 public:
  explicit RecordingSpeechManager(std::shared_ptr<SpeechStops> stops) : stops_(std::move(stops)) {}
  void setSpeechClients(const QList<CommunicationChannel>&, const std::optional<LocaleIdentifier>&, const SpeechEngine&,
                        const std::optional<AudioDeviceDescriptor>&) override {}
  void stopAllActiveClients(Deadline) override { ++stops_->count; }

 private:
  std::shared_ptr<SpeechStops> stops_;
};

// Each call makes a new id, so two channels with the same name are still different channels.
inline CommunicationChannel channelNamed(const QString& name) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  return channel;
}

inline CommunicationGroup groupOf(const QString& name, QList<QUuid> members) {
  CommunicationGroup group(QUuid::createUuid());
  group.name = name;
  group.channels = std::move(members);
  return group;
}

// A settings file in a temporary directory and the services a data controller needs.
class ShellHarness {
 public:
  QTemporaryDir dir;
  // Initialised from dir, which must therefore stay declared above it.
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(dir.filePath(QStringLiteral("Quorvel.conf")), QSettings::IniFormat);
  // Null until services() has run. These two only observe: the fakes belong to the services
  // returned, and a second call points them at the new fakes.
  FakeDeviceWatch* deviceWatch = nullptr;
  FakePermissions* permissions = nullptr;
  std::shared_ptr<SpeechStops> speechStops = std::make_shared<SpeechStops>();

  DataControllerServices services() {
    DataControllerServices s;
    s.settings = settings;
    auto watch = std::make_unique<FakeDeviceWatch>();
    // The plain pointer is taken before the move, which leaves the unique pointer empty.
    deviceWatch = watch.get();
    s.deviceWatch = std::move(watch);
    auto perms = std::make_unique<FakePermissions>();
    permissions = perms.get();
    s.permissions = std::move(perms);
    // The factory captures a copy of the shared pointer and not the harness itself.
    auto stops = speechStops;
    s.makeSpeechChannelManager = [stops](Transcript&) { return std::make_unique<RecordingSpeechManager>(stops); };
    s.speechSynthesisFlag = [] { return false; };
    // Short delays let tests wait them out: a 60 ms spin outlasts both this one and the 20 ms
    // below.
    s.saveDebounce = std::chrono::milliseconds(50);
    s.deviceSettle = std::chrono::milliseconds(20);
    return s;
  }

  QString settingsPath() const { return dir.filePath(QStringLiteral("Quorvel.conf")); }
};

// The data controller, the notifications, the store and the windows, as the application has them.
struct ShellFixture {
  // Must come first, because the controller and the store below are built from it. The windows
  // take references to the members above them and so come last.
  ShellHarness harness;
  std::unique_ptr<DataController> data = std::make_unique<DataController>(harness.services());
  ActionCenter actions;
  PreferenceStore preferences{harness.settings};
  WindowRouter router;
  std::unique_ptr<ShellWindows> windows =
      std::make_unique<ShellWindows>(*data, router, actions, preferences, ShellComponents{});

  ~ShellFixture() {
    // Main windows go first, while ShellWindows is still there, and then ShellWindows itself,
    // before the controller, router and store it refers to.
    for (auto* window : windows->mainWindows()) delete window;
    windows.reset();
  }

  // Replaces the active configuration's items (same configuration id).
  void setItems(const QList<CommunicationItem>& items) {
    data->modifyConfiguration([&items](SessionConfiguration& configuration) { configuration.setChannels(items); });
  }
};

}  // namespace quorvel::test
