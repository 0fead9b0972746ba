/*
 * Turns the questions of the lookup interface into one-shot network calls and brings their answers
 * back to the main thread. Each question is passed on with a completion made by onMain(), which
 * converts the result where it arrives and then posts it. The object keeps nothing between calls
 * besides the runtime reference, so a call must carry the address and any passwords it needs.
 */
#include "UI/Channels/SharingCallsLookup.h"

#include "CommonHelpers/MainThread.h"
#include "NetworkBroadcast/PeerText.h"
#include "NetworkBroadcast/SharingCalls.h"

namespace quorvel {

namespace {

// Wraps a main-thread completion as a SharingCalls completion that converts and hops over.
template <typename In, typename Out, typename Convert>
SharingCalls::Completion<In> onMain(QObject* guard, SharingLookup::Done<Out> done, Convert convert) {
  // Only a weak pointer is captured, so a pending call neither keeps the object alive nor touches
  // it after its end.
  QPointer<QObject> alive(guard);
  // convert runs on whichever thread delivers the result, so it must not use the object; the two
  // converters passed below are free of its state.
  return [alive, done = std::move(done), convert](tl::expected<In, ClientError> result) {
    // The reason may quote the other machine's status message.
    tl::expected<Out, QString> converted = result ? tl::expected<Out, QString>(convert(*result))
                                                  : tl::make_unexpected(PeerText::line(result.error().description()));
    // alive is tested inside the posted task, because the object can still be destroyed between
    // the post and its run.
    postToMain([alive, done, converted = std::move(converted)] {
      if (alive) done(converted);
    });
  };
}

// A result holding false stays a result, so a rejected password is not turned into an error.
bool identity(bool value) { return value; }

}  // namespace

SharingCallsLookup::SharingCallsLookup(ActorRuntime& runtime, QObject* parent) : QObject(parent), runtime_(runtime) {}

SharingDiscoveryAnswer SharingCallsLookup::answer(const sharing::DiscoveryResponse& response) {
  SharingDiscoveryAnswer result;
  result.machineID = PeerText::name(response.machine_id());
  result.machineName = PeerText::label(response.machine_name());
  result.machineRequiresPassword = response.machine_requires_password();
  // Both loops append in message order, which the answer promises to keep.
  for (const auto& channel : response.channels()) result.channels.append(SharedChannelInfo::fromMessage(channel));
  for (const auto& group : response.groups()) result.groups.append(SharedGroupInfo::fromMessage(group));
  return result;
}

void SharingCallsLookup::getAvailableChannels(const QString& host, std::uint16_t port,
                                              Done<SharingDiscoveryAnswer> done) {
  // The message type is named because it cannot be deduced from the arguments; the answer type
  // follows from done.
  SharingCalls::getAvailableChannels(runtime_, host, port,
                                     onMain<sharing::DiscoveryResponse>(this, std::move(done), &answer));
}

void SharingCallsLookup::getAvailableChannels(const DiscoveredService& service, Done<SharingDiscoveryAnswer> done) {
  SharingCalls::getAvailableChannels(runtime_, service,
                                     onMain<sharing::DiscoveryResponse>(this, std::move(done), &answer));
}

void SharingCallsLookup::validateMachinePassword(const QString& host, std::uint16_t port, const QString& password,
                                                 Done<bool> done) {
  SharingCalls::validateMachinePassword(runtime_, host, port, password, onMain<bool>(this, std::move(done), &identity));
}

void SharingCallsLookup::validateChannelPassword(const QString& host, std::uint16_t port,
                                                 const QString& machinePassword, const QString& channelID,
                                                 const QString& channelPassword, Done<bool> done) {
  SharingCalls::validateChannelPassword(runtime_, host, port, machinePassword, channelID, channelPassword,
                                        onMain<bool>(this, std::move(done), &identity));
}

void SharingCallsLookup::validateGroupPassword(const QString& host, std::uint16_t port, const QString& machinePassword,
                                               const QString& groupID, const QString& groupPassword, Done<bool> done) {
  SharingCalls::validateGroupPassword(runtime_, host, port, machinePassword, groupID, groupPassword,
                                      onMain<bool>(this, std::move(done), &identity));
}

}  // namespace quorvel

#include "moc_SharingCallsLookup.cpp"
