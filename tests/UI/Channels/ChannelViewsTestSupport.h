/*
 * Supplies fakes, small builders and a fixture for testing the channel views without real devices,
 * network look-ups or level meters. ChannelViewsFixture builds a DataController on a temporary
 * settings file, and its services() gives a view the fake device watch, discovery, look-up and a
 * recording meter. The test then plays the outside world: it publishes discovered services,
 * answers queued look-ups when it chooses and calls meterCallback with levels. The services hold
 * plain pointers into the fixture, so views made from them must be gone before it is destroyed.
 */
#pragma once

#include "Data/DataController.h"
#include "Data/DataTestSupport.h"  // the fake device watch and permissions
#include "UI/Channels/ChannelViewsServices.h"
#include "UI/Channels/DiscoveredServicesSource.h"
#include "UI/Channels/SharingLookup.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <gtest/gtest.h>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace quorvel::test {

class FakeDiscovery : public DiscoveredServicesSource {
 public:
  QList<DiscoveredService> list;
  QList<DiscoveredService> services() const override { return list; }
  // The list is replaced before the signal goes out, so a slot that calls services() already gets
  // the new entries.
  void publish(QList<DiscoveredService> services) {
    list = std::move(services);
    emit servicesChanged();
  }
};

// Records every question and answers it only when the test says so, later on the main loop.
class FakeLookup : public SharingLookup {
 public:
  // The kind decides which callback is set: answer for "channels" and "service", valid for the
  // three password checks. The other one stays empty, as do fields that the call did not supply.
  struct Request {
    QString kind;  // "channels", "service", "machine", "channel", "group"
    QString host;
    std::uint16_t port = 0;
    QString machinePassword;
    QString id;
    QString password;
    Done<SharingDiscoveryAnswer> answer;
    Done<bool> valid;
  };
  // New requests go to the back, so the front is the oldest. Tests may also read the entries
  // directly before answering them.
  std::deque<Request> requests;

  void getAvailableChannels(const QString& host, std::uint16_t port, Done<SharingDiscoveryAnswer> done) override {
    requests.push_back({QStringLiteral("channels"), host, port, {}, {}, {}, std::move(done), {}});
  }
  void getAvailableChannels(const DiscoveredService& service, Done<SharingDiscoveryAnswer> done) override {
    // A discovered service is recorded by its id. Its host is empty if no host name is known, and
    // no port is recorded.
    requests.push_back({QStringLiteral("service"), service.hostName.value_or(QString()), 0, {}, service.id(), {},
                        std::move(done), {}});
  }
  void validateMachinePassword(const QString& host, std::uint16_t port, const QString& password,
                               Done<bool> done) override {
    // The password is stored in both places, so password holds the one being checked for all three
    // kinds of check.
    requests.push_back({QStringLiteral("machine"), host, port, password, {}, password, {}, std::move(done)});
  }
  void validateChannelPassword(const QString& host, std::uint16_t port, const QString& machinePassword,
                               const QString& channelID, const QString& channelPassword, Done<bool> done) override {
    requests.push_back({QStringLiteral("channel"), host, port, machinePassword, channelID, channelPassword, {},
                        std::move(done)});
  }
  void validateGroupPassword(const QString& host, std::uint16_t port, const QString& machinePassword,
                             const QString& groupID, const QString& groupPassword, Done<bool> done) override {
    requests.push_back({QStringLiteral("group"), host, port, machinePassword, groupID, groupPassword, {},
                        std::move(done)});
  }

  int count(const QString& kind) const {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const Request& r) { return r.kind == kind; }));
  }
  // Takes the oldest request of a kind.
  Request take(const QString& kind) {
    for (auto it = requests.begin(); it != requests.end(); ++it) {
      if (it->kind != kind) continue;
      // Moved out before erase(), which destroys the element and invalidates the iterator. The
      // loop returns right after, so the iterator is not used again.
      Request request = std::move(*it);
      requests.erase(it);
      return request;
    }
    ADD_FAILURE() << "no request " << kind.toStdString();
    return {};
  }
  // The request leaves the queue before its callback runs, so a callback that starts another
  // look-up can add to the queue without disturbing this one. The check covers a failed take() as
  // well as a kind that has no answer callback.
  void answerNext(const QString& kind, tl::expected<SharingDiscoveryAnswer, QString> answer) {
    auto request = take(kind);
    if (request.answer) request.answer(answer);
  }
  // Works like answerNext() for the password checks. The expected value separates a wrong
  // password, which is false, from a check that failed with an error text.
  void validNext(const QString& kind, tl::expected<bool, QString> valid) {
    auto request = take(kind);
    if (request.valid) request.valid(valid);
  }
};

inline SharedChannelInfo sharedChannel(const QString& id, const QString& name, bool password = false,
                                       const QString& language = QStringLiteral("en_US")) {
  return SharedChannelInfo{id, name, password, language};
}

inline AudioChannelDescriptor input(std::uint32_t index, std::optional<QString> name = std::nullopt,
                                    std::uint32_t stream = 0) {
  return AudioChannelDescriptor(index, std::move(name), stream);
}

inline AudioDeviceDescriptor device(const QString& id, const QString& name, std::vector<AudioChannelDescriptor> inputs) {
  AudioDeviceDescriptor d;
  d.identifier = id;
  d.name = name;
  d.inputChannels = std::move(inputs);
  return d;
}

// Left without a device or input, the channel still has a local source, just with those parts
// unset.
inline CommunicationChannel localChannel(const QString& name, std::optional<AudioDeviceDescriptor> dev = std::nullopt,
                                         std::optional<AudioChannelDescriptor> in = std::nullopt) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  LocalAudioSource source;
  source.device = std::move(dev);
  source.channel = std::move(in);
  channel.source = source;
  return channel;
}

inline CommunicationChannel networkChannel(const QString& name, const QString& remoteName, const QString& groupID = {}) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), 25000});
  source.channelName = remoteName;
  source.groupID = groupID;
  channel.source = source;
  return channel;
}

inline QStringList comboTexts(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts.append(combo->itemText(i));
  return texts;
}

// A data controller on a temporary settings file, fake devices, discovery and look-ups.
struct ChannelViewsFixture {
  // Declared before settings, whose path is built from it, and so removed only after the data
  // controller and the settings are gone.
  QTemporaryDir dir;
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(dir.filePath(QStringLiteral("Quorvel.conf")), QSettings::IniFormat);
  // Owned by the data controller, which receives the watch in the constructor. This pointer is
  // valid only as long as data lives.
  FakeDeviceWatch* devices = nullptr;
  std::unique_ptr<DataController> data;
  FakeDiscovery discovery;
  FakeLookup lookup;
  MainWindowViewModel viewModel{std::nullopt, [](const QString&, const QVariantMap&) {}};
  int meterStarts = 0;
  int meterStops = 0;
  QString meteredDevice;
  // Remains -1 until a meter is started, so a test can tell that from channel 0.
  std::int64_t meteredChannel = -1;
  std::function<void(const LevelSnapshot&)> meterCallback;

  // `adjust` changes the data controller's services before it is made.
  explicit ChannelViewsFixture(const std::function<void(DataControllerServices&)>& adjust = {}) {
    DataControllerServices services;
    services.settings = settings;
    auto watch = std::make_unique<FakeDeviceWatch>();
    devices = watch.get();
    services.deviceWatch = std::move(watch);
    services.permissions = std::make_unique<FakePermissions>();
    services.speechSynthesisFlag = [] { return false; };
    services.saveDebounce = std::chrono::milliseconds(50);
    services.deviceSettle = std::chrono::milliseconds(20);
    // Runs after the defaults are set and can override them. The devices pointer has already been
    // taken, so the watch it points to has to stay in place.
    if (adjust) adjust(services);
    data = std::make_unique<DataController>(std::move(services));
  }

  ChannelViewsServices services() {
    ChannelViewsServices s;
    s.devices = devices;
    s.discovery = &discovery;
    s.lookup = &lookup;
    s.settings = settings;
    // Each start overwrites the device, channel and callback, so only the latest meter can be fed.
    // The returned function is the stop call, and meterStarts minus meterStops gives the number
    // still running if each is stopped once.
    s.meters = [this](const QString& device, std::int64_t channel, std::function<void(const LevelSnapshot&)> onLevel) {
      ++meterStarts;
      meteredDevice = device;
      meteredChannel = channel;
      meterCallback = std::move(onLevel);
      return std::function<void()>([this] { ++meterStops; });
    };
    return s;
  }

  // Replaces the entire list and does not add to it.
  void setItems(const QList<CommunicationItem>& items) {
    data->modifyConfiguration([&items](SessionConfiguration& configuration) { configuration.setChannels(items); });
  }
  // Starts from the current settings, so everything except the enabled flag is kept.
  void setSharing(bool enabled) {
    NetworkSettings network = data->networkSettings();
    network.enabled = enabled;
    data->setNetworkSettings(network);
  }
  const CommunicationItem& item(qsizetype index) const { return data->configuration().channels()[index]; }
  // Returns a copy, so later edits do not show in it. Neither the index nor the kind is checked:
  // the item must exist and be a channel, just as groupAt() needs a group.
  CommunicationChannel channelAt(qsizetype index) const { return *item(index).channel(); }
  CommunicationGroup groupAt(qsizetype index) const { return *item(index).group(); }
};

}  // namespace quorvel::test
