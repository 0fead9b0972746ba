#pragma once

#include "Data/DataController.h"
#include "Data/DataControllerServices.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace quorvel::test {

class FakeDeviceWatch : public AudioDeviceWatching {
 public:
  std::vector<AudioDeviceDescriptor> list;
  std::vector<AudioDeviceDescriptor> devices() const override { return list; }
  void change(std::vector<AudioDeviceDescriptor> devices) {
    list = std::move(devices);
    emit devicesChanged();
  }
  int watchCount() const { return receivers(SIGNAL(devicesChanged())); }
};

class FakePermissions : public AudioPermissions {
 public:
  int input = 3;
  int speech = 3;
  int inputAuthorization() const override { return input; }
  int speechAuthorization() const override { return speech; }
  void requestInputAccess(std::function<void(bool)> done) override { done(input == 3); }
  void requestSpeechAccess(std::function<void(int)> done) override { done(speech); }
};

struct SpeechHandOver {
  QList<CommunicationChannel> channels;
  std::optional<LocaleIdentifier> locale;
  SpeechEngine engine = SpeechEngine::apple();
};

struct ManagerLog {
  std::vector<SpeechHandOver> speech;
  std::vector<QList<CommunicationChannel>> network;
  int speechStops = 0;
  int networkStops = 0;
  std::optional<SpeechChannelManaging::Deadline> stopDeadline;
};

class FakeSpeechManager : public SpeechChannelManaging {
 public:
  explicit FakeSpeechManager(std::shared_ptr<ManagerLog> log) : log_(std::move(log)) {}
  void setSpeechClients(const QList<CommunicationChannel>& channels, const std::optional<LocaleIdentifier>& locale,
                        const SpeechEngine& engine, const std::optional<AudioDeviceDescriptor>&) override {
    log_->speech.push_back({channels, locale, engine});
  }
  void stopAllActiveClients(Deadline deadline) override {
    ++log_->speechStops;
    log_->stopDeadline = deadline;
  }

 private:
  std::shared_ptr<ManagerLog> log_;
};

class FakeNetworkManager : public NetworkChannelManaging {
 public:
  explicit FakeNetworkManager(std::shared_ptr<ManagerLog> log) : log_(std::move(log)) {}
  void configure(const QList<CommunicationChannel>& channels) override { log_->network.push_back(channels); }
  void stopAllChannels(Deadline) override { ++log_->networkStops; }

 private:
  std::shared_ptr<ManagerLog> log_;
};

class FakeAutomations : public AutomationsManaging {
 public:
  QList<QVAutomation>* received;
  explicit FakeAutomations(QList<QVAutomation>* target) : received(target) {}
  void setTranscript(Transcript*) override {}
  void setAutomations(const QList<QVAutomation>& automations) override { *received = automations; }
};

// A controller over a settings file in a temporary directory, with fake collaborators.
class ControllerHarness {
 public:
  QTemporaryDir dir;
  std::shared_ptr<ManagerLog> managers = std::make_shared<ManagerLog>();
  FakeDeviceWatch* deviceWatch = nullptr;
  FakePermissions* permissions = nullptr;
  QList<QVAutomation> automations;

  QString settingsPath() const { return dir.filePath(QStringLiteral("Quorvel.conf")); }
  std::shared_ptr<QSettings> settings() const {
    return std::make_shared<QSettings>(settingsPath(), QSettings::IniFormat);
  }

  DataControllerServices services(std::chrono::milliseconds debounce = std::chrono::milliseconds(100)) {
    DataControllerServices s;
    s.settings = settings();
    auto watch = std::make_unique<FakeDeviceWatch>();
    deviceWatch = watch.get();
    s.deviceWatch = std::move(watch);
    auto perms = std::make_unique<FakePermissions>();
    permissions = perms.get();
    s.permissions = std::move(perms);
    auto log = managers;
    s.makeSpeechChannelManager = [log](Transcript&) { return std::make_unique<FakeSpeechManager>(log); };
    s.makeNetworkChannelManager = [log](Transcript&) { return std::make_unique<FakeNetworkManager>(log); };
    s.automations = std::make_unique<FakeAutomations>(&automations);
    s.speechSynthesisFlag = [] { return false; };
    s.exportDateFormatter = ExportDateFormatter(QStringLiteral("en_US"), QByteArrayLiteral("UTC"));
    s.saveDebounce = debounce;
    s.deviceSettle = std::chrono::milliseconds(100);
    return s;
  }

  std::unique_ptr<DataController> make(std::chrono::milliseconds debounce = std::chrono::milliseconds(100)) {
    return std::make_unique<DataController>(services(debounce));
  }

  // What is stored under "persistedData" on disk right now.
  std::optional<QByteArray> storedBytes() const {
    QSettings fresh(settingsPath(), QSettings::IniFormat);
    if (!fresh.contains(QStringLiteral("persistedData"))) return std::nullopt;
    return fresh.value(QStringLiteral("persistedData")).toByteArray();
  }
};

}  // namespace quorvel::test
