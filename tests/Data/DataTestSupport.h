/*
 * Supplies a DataController with fake devices, permissions, channel managers and automations,
 * while its settings and document remain real files in a temporary directory. ControllerHarness
 * builds the services and gives the fakes away with them, keeping raw pointers and a shared log
 * through which a test steers the fakes and sees what they were told. Configure the harness first,
 * then call make(), and let the harness outlive the controller, which refers back to its members.
 * The fakes answer synchronously, except that FakeRemoteMachines holds its answers until the test
 * releases them.
 */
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
  bool reachable = true;
  bool read = true;  // whether the list was read yet
  std::vector<AudioDeviceDescriptor> devices() const override { return list; }
  bool listed() const override { return read; }
  bool audioServerReachable() const override { return reachable; }
  // Replaces the list before emitting, so a slot that calls devices() already sees the new one.
  void change(std::vector<AudioDeviceDescriptor> devices) {
    list = std::move(devices);
    emit devicesChanged();
  }
  void setReachable(bool now) {
    reachable = now;
    emit audioServerReachabilityChanged();
  }
  // QObject::receivers is protected, so the number of connections to devicesChanged has to be
  // offered from inside the class. A test can use it to see whether anything is still listening.
  int watchCount() const { return receivers(SIGNAL(devicesChanged())); }
};

class FakePermissions : public AudioPermissions {
 public:
  // For input, 3 counts as granted: requestInputAccess answers true for it and false for other
  // values. The speech request passes its number on as it is.
  int input = 3;
  int speech = 3;
  int inputAuthorization() const override { return input; }
  int speechAuthorization() const override { return speech; }
  // Calls back before returning, so the caller has to cope with an answer that arrives during its
  // own request.
  void requestInputAccess(std::function<void(bool)> done) override { done(input == 3); }
  void requestSpeechAccess(std::function<void(int)> done) override { done(speech); }
};

// The arguments of one setSpeechClients call. The device passed as the last argument is not
// recorded.
struct SpeechHandOver {
  QList<CommunicationChannel> channels;
  std::optional<LocaleIdentifier> locale;
  SpeechEngine engine = SpeechEngine::apple();
};

// Shared by the fake managers of all controllers made from one harness, so its counts add up over
// restarts and remain readable after a controller is gone.
struct ManagerLog {
  std::vector<SpeechHandOver> speech;
  std::vector<QList<CommunicationChannel>> network;
  int speechStops = 0;
  int networkStops = 0;
  // Set by the speech manager only, and overwritten by each stop; empty until the first one.
  std::optional<SpeechChannelManaging::Deadline> stopDeadline;
  int networkManagersMade = 0;
  // The network channels a retry finds; the ids asked for.
  QSet<QUuid> runningNetworkChannels;
  std::vector<QUuid> retries;
  NetworkChannelManaging::GroupMembershipHandler groupHandler;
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
  // Records the id, then answers at once: success if the test has put the id into
  // runningNetworkChannels, otherwise channelNotFound.
  void retry(const QUuid& channelID, RetryCompletion done) override {
    log_->retries.push_back(channelID);
    if (log_->runningNetworkChannels.contains(channelID)) {
      done({});
    } else {
      done(tl::make_unexpected(NetworkChannelError::channelNotFound()));
    }
  }
  // Kept in the log so that a test can call the handler itself and play a change of group
  // membership.
  void setGroupMembershipHandler(GroupMembershipHandler handler) override { log_->groupHandler = std::move(handler); }

 private:
  std::shared_ptr<ManagerLog> log_;
};

// Discovered-machine lists pushed by the test; answers to channel questions held until the
// test gives them, so it can change the configuration meanwhile.
class FakeRemoteMachines : public RemoteMachineDirectory {
 public:
  struct Question {
    QString target;  // the service's id, or "host:port"
    ChannelsCompletion done;
  };

  class Subscription : public DiscoveredServicesSubscription {
   public:
    explicit Subscription(FakeRemoteMachines* owner) : owner_(owner) {}
    // Clears the owner's pointer first, so publish() queues from now on instead of reaching a
    // destroyed object. A request still waiting is then ended with nullopt. The owner has to
    // outlive the subscription.
    ~Subscription() override {
      owner_->subscription = nullptr;
      if (pending) pending(std::nullopt);
    }
    // Takes the oldest queued list if there is one, otherwise keeps the request for publish().
    // There is room for one waiting request; a second would replace the first.
    void next(NextCompletion done) override {
      if (!owner_->queued.empty()) {
        auto list = owner_->queued.front();
        owner_->queued.erase(owner_->queued.begin());
        done(list);
        return;
      }
      pending = std::move(done);
    }
    NextCompletion pending;

   private:
    FakeRemoteMachines* owner_;
  };

  std::vector<QList<DiscoveredService>> queued;
  Subscription* subscription = nullptr;
  int subscriptions = 0;
  std::vector<Question> questions;

  std::unique_ptr<DiscoveredServicesSubscription> subscribe() override {
    ++subscriptions;
    auto made = std::make_unique<Subscription>(this);
    // Not owned: the caller gets the subscription, and its destructor sets this pointer back to
    // null.
    subscription = made.get();
    return made;
  }
  void availableChannels(const DiscoveredService& service, ChannelsCompletion done) override {
    questions.push_back({service.id(), std::move(done)});
  }
  void availableChannels(const QString& host, std::uint16_t port, ChannelsCompletion done) override {
    // Both overloads fill the same queue; here the target is joined from its parts, so host booth
    // and port 25000 become booth:25000.
    questions.push_back({host + QLatin1Char(':') + QString::number(port), std::move(done)});
  }

  // Hands a list to the waiting subscriber, or keeps it for its next request.
  void publish(QList<DiscoveredService> list) {
    if (subscription && subscription->pending) {
      // Moved out and cleared before the call, because done may ask for the next list straight
      // away. Clearing afterwards would throw that new request away.
      auto done = std::move(subscription->pending);
      subscription->pending = nullptr;
      done(std::move(list));
    } else {
      queued.push_back(std::move(list));
    }
  }
  // Answers the oldest open question.
  void answer(tl::expected<RemoteMachineChannels, RemoteQueryError> result) {
    // Taken off the list before the call, since done may ask another question and so change the
    // vector. At least one question has to be open.
    auto question = std::move(questions.front());
    questions.erase(questions.begin());
    question.done(std::move(result));
  }
};

class FakeSharing : public TranscriptSharing {
 public:
  std::vector<bool> discoverySwitches;
  std::optional<QString> problem;  // what applying the configuration answers
  std::optional<QString> applyConfiguration(const NetworkSettings&, const QList<CommunicationItem>&,
                                            const std::optional<LocaleIdentifier>&) override {
    return problem;
  }
  void setDiscoveryEnabled(bool enabled) override { discoverySwitches.push_back(enabled); }
  void broadcast(const TranscriptEntryPtr&) override {}
};

class FakeAutomations : public AutomationsManaging {
 public:
  // Points at the harness's list, which holds only the latest automations and can be read without
  // access to the fake.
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
  // Null until services() runs, and replaced by each further call. The fakes belong to the
  // services, so these pointers are good only as long as the controller that received them.
  FakeDeviceWatch* deviceWatch = nullptr;
  FakePermissions* permissions = nullptr;
  QList<QVAutomation> automations;
  // The controllers' timers (save debounce, device settling); a test may hand them its own.
  MainThreadClock* clock = &MainThreadClock::system();
  // False: the device watch starts without having read the device list.
  bool deviceListReadAtStart = true;
  // True once the program has been asked to quit.
  bool quitting = false;

  QString settingsPath() const { return dir.filePath(QStringLiteral("Quorvel.conf")); }
  // Opens a new QSettings on each call. A value set on a temporary one is flushed to the file when
  // that object is destroyed, so a controller made afterwards reads it.
  std::shared_ptr<QSettings> settings() const {
    return std::make_shared<QSettings>(settingsPath(), QSettings::IniFormat);
  }

  // Reads clock and deviceListReadAtStart now, so later changes to them affect only the next
  // controller. By contrast, quitting is read through a lambda each time it is asked for and can
  // be switched while a controller runs.
  DataControllerServices services(std::chrono::milliseconds debounce = std::chrono::milliseconds(100),
                                  std::chrono::milliseconds maxWait = std::chrono::milliseconds(5000)) {
    DataControllerServices s;
    s.settings = settings();
    auto watch = std::make_unique<FakeDeviceWatch>();
    watch->read = deviceListReadAtStart;
    deviceWatch = watch.get();
    s.deviceWatch = std::move(watch);
    auto perms = std::make_unique<FakePermissions>();
    permissions = perms.get();
    s.permissions = std::move(perms);
    // The lambdas below hold their own share of the log, so the managers they make do not depend
    // on the harness for it.
    auto log = managers;
    s.makeSpeechChannelManager = [log](Transcript&) { return std::make_unique<FakeSpeechManager>(log); };
    s.makeNetworkChannelManager = [log](Transcript&) {
      ++log->networkManagersMade;
      return std::make_unique<FakeNetworkManager>(log);
    };
    s.automations = std::make_unique<FakeAutomations>(&automations);
    s.speechSynthesisFlag = [] { return false; };
    // Fixed locale and time zone, so exported dates do not vary with the machine that runs the
    // tests.
    s.exportDateFormatter = ExportDateFormatter(QStringLiteral("en_US"), QByteArrayLiteral("UTC"));
    s.clock = clock;
    s.saveDebounce = debounce;
    s.saveMaxWait = maxWait;
    s.deviceSettle = std::chrono::milliseconds(100);
    s.quitRequested = [this] { return quitting; };
    return s;
  }

  // Each call is a fresh start on the same files. Destroy the previous controller first if the
  // test is meant to play a restart.
  std::unique_ptr<DataController> make(std::chrono::milliseconds debounce = std::chrono::milliseconds(100),
                                       std::chrono::milliseconds maxWait = std::chrono::milliseconds(5000)) {
    return std::make_unique<DataController>(services(debounce, maxWait));
  }

  // The stored document that the next start reads, as it is on disk right now.
  std::optional<QByteArray> storedBytes() const { return DocumentStore(settings()).storedBytes(); }
  QString documentPath() const { return DocumentStore(settings()).documentPath(); }
};

}  // namespace quorvel::test
