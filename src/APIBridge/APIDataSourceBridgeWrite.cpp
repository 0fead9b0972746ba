/*
 * Carries the API's changing requests, along with a few OSC and MIDI reads, to the objects that do
 * the work: items_, keywords_, automations_, configurations_ and control_. Most methods copy their
 * arguments into a closure and hand it to onMain with the reply, and what the closure returns
 * becomes the answer. Importing a configuration, changing the OSC server and listing MIDI devices
 * can answer later through callbacks, so their reply is moved along until something calls it. OSC
 * and MIDI sends are checked first and then posted separately, so their answer says nothing about
 * the send itself.
 */
#include "APIBridge/APIDataSourceBridge.h"

#include "Data/DataController.h"

#include <QTimer>

#include <set>

namespace quorvel {

// ---------------------------------------------------------------- channels and groups

void APIDataSourceBridge::createChannel(const APICreateChannel& body, Reply<APIResult<APIChannel>> reply) {
  // The closure owns a copy of body, because the caller's reference is only good during this call
  // while the closure is handed on to the main thread. The same holds for the other one-line
  // methods below, so a new argument taken by reference must be captured by value too.
  onMain(std::move(reply), [this, body] { return items_.createChannel(body); });
}

void APIDataSourceBridge::updateChannel(const std::string& id, const APIUpdateChannel& body,
                                        Reply<APIResult<APIChannel>> reply) {
  onMain(std::move(reply), [this, id, body] { return items_.updateChannel(id, body); });
}

void APIDataSourceBridge::deleteChannel(const std::string& id, Done reply) {
  // Done carries no record, just success or a refusal; creating and updating answer with the
  // resulting record instead.
  onMain(std::move(reply), [this, id] { return items_.deleteChannel(id); });
}

void APIDataSourceBridge::createGroup(const APICreateGroup& body, Reply<APIResult<APIGroup>> reply) {
  onMain(std::move(reply), [this, body] { return items_.createGroup(body); });
}

void APIDataSourceBridge::updateGroup(const std::string& id, const APIUpdateGroup& body,
                                      Reply<APIResult<APIGroup>> reply) {
  onMain(std::move(reply), [this, id, body] { return items_.updateGroup(id, body); });
}

void APIDataSourceBridge::deleteGroup(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id] { return items_.deleteGroup(id); });
}

void APIDataSourceBridge::reorderItems(const std::vector<std::string>& ids, Done reply) {
  onMain(std::move(reply), [this, ids] { return items_.reorderItems(ids); });
}

void APIDataSourceBridge::selectChannel(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id] { return items_.selectChannel(id); });
}

void APIDataSourceBridge::selectNextChannel(Reply<APIResult<std::optional<APICommunicationItem>>> reply) {
  // The argument is a direction: 1 steps forward, and selectPreviousChannel passes -1 to the same
  // function. The optional in the reply leaves room for a success with no item to report, which is
  // distinct from a refusal.
  onMain(std::move(reply), [this] { return items_.selectStep(1); });
}

void APIDataSourceBridge::selectPreviousChannel(Reply<APIResult<std::optional<APICommunicationItem>>> reply) {
  onMain(std::move(reply), [this] { return items_.selectStep(-1); });
}

void APIDataSourceBridge::sendText(const std::string& channelId, const std::string& text, Done reply) {
  onMain(std::move(reply), [this, channelId, text] { return items_.sendText(channelId, text); });
}

void APIDataSourceBridge::clearTranscript(const std::optional<std::string>& channelId, Done reply) {
  // An absent channelId is a legal request and is passed on as it is; items_ decides what it
  // covers, here and in markTranscriptRead.
  onMain(std::move(reply), [this, channelId] { return items_.clearTranscript(channelId); });
}

void APIDataSourceBridge::markTranscriptRead(const std::optional<std::string>& channelId, Done reply) {
  onMain(std::move(reply), [this, channelId] { return items_.markTranscriptRead(channelId); });
}

// ---------------------------------------------------------------- keywords

void APIDataSourceBridge::createKeyword(const APICreateKeyword& body, Reply<APIResult<APIKeyword>> reply) {
  onMain(std::move(reply), [this, body] { return keywords_.createKeyword(body); });
}

void APIDataSourceBridge::updateKeyword(const std::string& id, const APIUpdateKeyword& body,
                                        Reply<APIResult<APIKeyword>> reply) {
  onMain(std::move(reply), [this, id, body] { return keywords_.updateKeyword(id, body); });
}

void APIDataSourceBridge::deleteKeyword(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id] { return keywords_.deleteKeyword(id); });
}

void APIDataSourceBridge::addChannelKeyword(const std::string& channelId, const APICreateKeyword& body,
                                            Reply<APIResult<APIKeyword>> reply) {
  onMain(std::move(reply), [this, channelId, body] { return keywords_.addChannelKeyword(channelId, body); });
}

void APIDataSourceBridge::removeChannelKeyword(const std::string& channelId, const std::string& keywordId,
                                               Done reply) {
  onMain(std::move(reply), [this, channelId, keywordId] { return keywords_.removeChannelKeyword(channelId, keywordId); });
}

// ---------------------------------------------------------------- automations

void APIDataSourceBridge::createAutomation(const APICreateAutomation& body, Reply<APIResult<APIAutomation>> reply) {
  onMain(std::move(reply), [this, body] { return automations_.createAutomation(body); });
}

void APIDataSourceBridge::updateAutomation(const std::string& id, const APIUpdateAutomation& body,
                                           Reply<APIResult<APIAutomation>> reply) {
  onMain(std::move(reply), [this, id, body] { return automations_.updateAutomation(id, body); });
}

void APIDataSourceBridge::deleteAutomation(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id] { return automations_.deleteAutomation(id); });
}

void APIDataSourceBridge::setAutomationEnabled(const std::string& id, bool enabled,
                                               Reply<APIResult<APIAutomation>> reply) {
  onMain(std::move(reply), [this, id, enabled] { return automations_.setAutomationEnabled(id, enabled); });
}

void APIDataSourceBridge::triggerAutomation(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id] { return automations_.triggerAutomation(id); });
}

void APIDataSourceBridge::triggerWebhook(const std::string& path, const std::optional<std::string>& body,
                                         const std::string& method, const APIQuery& query, Done reply) {
  // All four parts of the request are copied and passed on unchanged; no path is normalised and no
  // method is checked at this level.
  onMain(std::move(reply),
         [this, path, body, method, query] { return automations_.triggerWebhook(path, body, method, query); });
}

// ---------------------------------------------------------------- configurations

void APIDataSourceBridge::createConfiguration(const std::string& name, Reply<APIResult<APISessionConfiguration>> reply) {
  onMain(std::move(reply), [this, name] { return configurations_.createConfiguration(name); });
}

void APIDataSourceBridge::updateConfiguration(const std::string& id, const std::string& name,
                                              Reply<APIResult<APISessionConfiguration>> reply) {
  onMain(std::move(reply), [this, id, name] { return configurations_.updateConfiguration(id, name); });
}

void APIDataSourceBridge::deleteConfiguration(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id] { return configurations_.deleteConfiguration(id); });
}

void APIDataSourceBridge::activateConfiguration(const std::string& id, Reply<APIResult<APISessionConfiguration>> reply) {
  onMain(std::move(reply), [this, id] { return configurations_.activateConfiguration(id); });
}

void APIDataSourceBridge::importConfiguration(const std::string& base64Data, const std::optional<std::string>& name,
                                              Reply<APIResult<APISessionConfiguration>> reply) {
  // Bypasses onMain because the import takes the reply itself and answers when it is done, rather
  // than returning a value. The closure is mutable so that reply can be moved out of it, and self
  // keeps the bridge alive until it has run.
  postToMain(guard_.data(), [self = shared_from_this(), base64Data, name, reply = std::move(reply)]() mutable {
    // Holding self does not keep guard_ alive, so it is tested again here; once it is gone the
    // import is not started.
    if (self->guard_) self->configurations_.importConfiguration(base64Data, name, std::move(reply));
  });
}

void APIDataSourceBridge::exportConfiguration(const std::string& id,
                                              Reply<APIResult<APIExportConfiguration>> reply) {
  onMain(std::move(reply), [this, id] { return configurations_.exportConfiguration(id); });
}

// ---------------------------------------------------------------- windows

void APIDataSourceBridge::performFlashWindow(const APIFlashWindow& flash, Done reply) {
  onMain(std::move(reply), [this, flash] { return control_.flashWindow(flash); });
}

void APIDataSourceBridge::performAction(const std::string& action, Done reply) {
  onMain(std::move(reply), [this, action] { return control_.performAction(action); });
}

// ---------------------------------------------------------------- OSC

void APIDataSourceBridge::getOSCServer(Reply<APIOSCServerConfig> reply) {
  // The reply takes a plain record rather than an APIResult, so this read has no way to report a
  // refusal.
  onMain(std::move(reply), [this] { return control_.oscServer(); });
}

void APIDataSourceBridge::updateOSCServer(const APIUpdateOSCServer& body, Reply<APIResult<APIOSCServerConfig>> reply) {
  auto self = shared_from_this();
  postToMain(guard_.data(), [self, body, reply = std::move(reply)]() mutable {
    if (!self->guard_) return;
    const auto configuration = self->control_.updateOSCServer(body);
    // A refusal is answered at once. This has to stay above the move into pending, after which
    // reply is no longer usable.
    if (!configuration) return reply(BridgeContext::refused(configuration.error()));
    // The answer tells what the settings opened, so it waits for the start's outcome; a start
    // that takes longer is answered as starting.
    // Neither waiter keeps the bridge or the reply alive past the answer: both may outlive it.
    auto pending = std::make_shared<Reply<APIResult<APIOSCServerConfig>>>(std::move(reply));
    // Parented to guard_, so the timer goes away with that object even if neither waiter has
    // fired; the QPointer held by answer then reads null.
    auto* timer = new QTimer(self->guard_.data());
    timer->setSingleShot(true);
    // Runs for whichever comes first, the timeout or the applied notice. Each waiter holds its own
    // copy of this lambda, but the copies share one reply through pending: the first call empties
    // it and answers, and the second finds it empty and returns.
    auto answer = [weak = std::weak_ptr<APIDataSourceBridge>(self), pending, configuration = *configuration,
                   timer = QPointer<QTimer>(timer)] {
      if (timer) timer->deleteLater();
      auto bridge = weak.lock();
      if (!*pending || !bridge || !bridge->guard_) return;
      // The exchange empties the shared slot before the reply is called, so even a call back into
      // answer from inside the reply cannot answer twice. The record is built at this moment, not
      // when the settings were stored, so that it can show the outcome.
      std::exchange(*pending, {})(bridge->control_.oscServerRecord(configuration));
    };
    QObject::connect(timer, &QTimer::timeout, timer, answer);
    // Armed before registering for the outcome, so the wait is bounded from the start. If the
    // outcome comes first, answer schedules the timer for deletion, and a timeout that still slips
    // in finds pending empty.
    timer->start(kOscServerStartWait);
    self->dataController_.whenOscServerApplied(timer, answer);
  });
}

void APIDataSourceBridge::listOSCDestinations(Reply<std::vector<APIOSCDestination>> reply) {
  onMain(std::move(reply), [this] { return control_.listOSCDestinations(); });
}

void APIDataSourceBridge::getOSCDestination(const std::string& id, Reply<std::optional<APIOSCDestination>> reply) {
  // An optional is the reply's only way to say that no destination has this id, since it has no
  // error form.
  onMain(std::move(reply), [this, id] { return control_.getOSCDestination(id); });
}

void APIDataSourceBridge::createOSCDestination(const APICreateOSCDestination& body, Reply<APIResult<APIOSCDestination>> reply) {
  onMain(std::move(reply), [this, body] { return control_.createOSCDestination(body); });
}

void APIDataSourceBridge::updateOSCDestination(const std::string& id, const APIUpdateOSCDestination& body,
                                               Reply<APIResult<APIOSCDestination>> reply) {
  onMain(std::move(reply), [this, id, body] { return control_.updateOSCDestination(id, body); });
}

void APIDataSourceBridge::deleteOSCDestination(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id] { return control_.deleteOSCDestination(id); });
}

void APIDataSourceBridge::sendOSC(const APISendOSC& body, Done reply) {
  onMain(std::move(reply), [this, body]() -> APIResult<void> {
    // Turns the request into a send, or a reason to refuse it, before anything is posted, so a bad
    // body is reported to the caller and never reaches the send service.
    auto send = control_.oscSend(body);
    if (!send) return BridgeContext::refused(send.error());
    if (context_.services().sendOSC) {
      // Read the destinations when the send runs, as the engine's own sends do.
      postToMain(guard_.data(), [self = shared_from_this(), send = *send] {
        // The service and guard_ are tested again because this closure is posted on its own, and
        // the check made before posting may no longer hold when it runs.
        const auto& services = self->context_.services();
        if (self->guard_ && services.sendOSC) services.sendOSC(send, self->dataController_.oscDestinations());
      });
    }
    // Success means the request was accepted. The result of the posted send is not reported, and
    // the answer is the same when no send service is set.
    return {};
  });
}

// ---------------------------------------------------------------- MIDI

void APIDataSourceBridge::listMIDIDevices(Reply<std::vector<APIMIDIDevice>> reply) {
  // Skips onMain: the provider is called directly on the calling thread and the reply is made from
  // its callback. Without a provider the answer is an empty list, not an error.
  const auto& endpoints = context_.services().midiEndpoints;
  if (!endpoints) {
    reply({});
    return;
  }
  endpoints([reply = std::move(reply)](std::vector<MIDIEndpoint> inputs, std::vector<MIDIEndpoint> outputs) {
    // The sets merge the two lists by uniqueID and drop duplicates. Inputs {5 "Keys"} with outputs
    // {5 "Keys Out", -2 "Synth"} give all = {-2, 5}, so the answer is "Synth" as output only, then
    // "Keys" as both. The std::set also fixes the order of the answer: ascending by id.
    std::set<std::int32_t> inputIDs, outputIDs, all;
    for (const auto& e : inputs) inputIDs.insert(e.uniqueID);
    for (const auto& e : outputs) outputIDs.insert(e.uniqueID);
    all.insert(inputIDs.begin(), inputIDs.end());
    all.insert(outputIDs.begin(), outputIDs.end());
    // Inputs are placed first, so a device found on both sides takes its name from the input.
    std::vector<MIDIEndpoint> search = inputs;
    search.insert(search.end(), outputs.begin(), outputs.end());
    std::vector<APIMIDIDevice> list;
    for (const auto id : all) {
      for (const auto& endpoint : search) {
        if (endpoint.uniqueID != id) continue;
        list.push_back(APIMIDIDevice{std::to_string(id), endpoint.displayName.toStdString(), std::nullopt,
                                     inputIDs.count(id) > 0, outputIDs.count(id) > 0});
        // Stops at the first match, which keeps the answer to one entry per id.
        break;
      }
    }
    reply(std::move(list));
  });
}

void APIDataSourceBridge::sendMIDI(const APISendMIDI& body, Done reply) {
  onMain(std::move(reply), [this, body]() -> APIResult<void> {
    // Same two stages as sendOSC: the body is converted and can be refused here, while the send is
    // posted separately and its result is not part of the answer.
    auto command = control_.midiCommand(body);
    if (!command) return BridgeContext::refused(command.error());
    if (context_.services().sendMIDI) {
      postToMain(guard_.data(), [self = shared_from_this(), command = *command] {
        if (self->context_.services().sendMIDI) self->context_.services().sendMIDI(command);
      });
    }
    return {};
  });
}

}  // namespace quorvel
