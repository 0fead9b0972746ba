/*
 * Turns incoming gRPC calls into work for the broadcast server or into direct answers from the
 * catalog. A subscription is copied out of its request and posted to the strand, where the server
 * either admits the stream or the stream is closed with the refusal as its status. The end of a
 * call takes the same route, so both touch the server's state on the strand alone. Discovery and
 * the password checks read only the shared catalog and return on the calling thread, without
 * waiting for the strand.
 */
#include "NetworkBroadcast/TranscriptBroadcastProvider.h"

#include "NetworkBroadcast/TranscriptBroadcastServer.h"

#include <boost/asio/post.hpp>

#include <initializer_list>
#include <string>

namespace quorvel {

namespace {

const grpc::Status kFieldTooLong(grpc::StatusCode::INVALID_ARGUMENT, "A request field is too long");

// Lengths are counted in bytes, not characters: a field of exactly 1024 bytes passes and one of
// 1025 fails, so non-ASCII text reaches the limit with fewer characters.
bool fieldsFit(std::initializer_list<const std::string*> fields) {
  for (const auto* field : fields) {
    if (field->size() > TranscriptBroadcastProvider::kMaxFieldBytes) return false;
  }
  return true;
}

// Protobuf string accessors return an empty string for a field that was not set, so an empty value
// is passed on as absent.
std::optional<std::string> given(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

constexpr const char* kWrongMachinePassword = "Invalid machine password";

// A wrong password is still a successful call: the verdict travels in the response and the status
// stays OK. Error statuses are left for requests that could not be judged, such as oversized ones.
grpc::Status passwordAnswer(sharing::ValidatePasswordResponse* response, bool valid, const char* failure) {
  response->set_valid(valid);
  if (!valid) response->set_error_message(failure);
  return grpc::Status::OK;
}

// A channel's or a group's password is judged only once the machine's is right.
template <class ScopeMatches>
grpc::Status scopedPasswordAnswer(sharing::ValidatePasswordResponse* response, bool machineMatches,
                                  ScopeMatches scopeMatches, const char* failure) {
  // The scope check comes as a callable so that it does not run at all here; the answer is then
  // the same whatever channel or group was named.
  if (!machineMatches) return passwordAnswer(response, false, kWrongMachinePassword);
  return passwordAnswer(response, scopeMatches(), failure);
}

}  // namespace

TranscriptBroadcastProvider::TranscriptBroadcastProvider(std::weak_ptr<TranscriptBroadcastServer> server,
                                                         ActorRuntime::Strand strand,
                                                         std::shared_ptr<SharingCatalog> catalog)
    : server_(std::move(server)), strand_(std::move(strand)), catalog_(std::move(catalog)) {}

void TranscriptBroadcastProvider::subscribe(const sharing::StreamRequest& request,
                                            const std::shared_ptr<ResponseStream>& stream) {
  if (!fieldsFit({&request.channel_id(), &request.machine_password(), &request.channel_password(),
                  &request.client_name(), &request.client_id(), &request.group_password(), &request.group_id()})) {
    stream->close(kFieldTooLong);
    return;
  }

  TranscriptBroadcastServer::ConsumerAuth auth{request.machine_password(), given(request.channel_password()),
                                               given(request.group_id()), given(request.group_password())};
  // The task may run after this method has returned, so it takes copies of the request's fields
  // and shares ownership of the stream. The server is held weakly, so a queued subscription does
  // not keep it alive.
  boost::asio::post(strand_, [server = server_, stream, auth = std::move(auth), channelID = request.channel_id(),
                              clientName = given(request.client_name()),
                              clientID = given(request.client_id())]() mutable {
    auto owner = server.lock();
    if (!owner || !owner->isRunning()) {
      stream->close(toStatus(BroadcastError::serverUnavailable));
      return;
    }
    auto admitted = owner->addConsumer(channelID, auth, stream, std::move(clientName), std::move(clientID));
    if (!admitted) stream->close(toStatus(admitted.error()));
  });
}

// If subscribe was called first for this stream, posting to the same strand keeps the removal
// behind the admission. The pointer does not keep the stream alive, so treat it as an identity to
// compare and do not dereference it in the task.
void TranscriptBroadcastProvider::unsubscribe(const ResponseStream* stream) {
  boost::asio::post(strand_, [server = server_, stream] {
    if (auto owner = server.lock()) owner->removeConsumer(stream);
  });
}

grpc::Status TranscriptBroadcastProvider::discover(const sharing::DiscoveryRequest&,
                                                   sharing::DiscoveryResponse* response) const {
  *response = catalog_->discoveryResponse();
  return grpc::Status::OK;
}

grpc::Status TranscriptBroadcastProvider::checkMachinePassword(const sharing::ValidatePasswordRequest& request,
                                                               sharing::ValidatePasswordResponse* response) const {
  if (!fieldsFit({&request.machine_password()})) return kFieldTooLong;
  return passwordAnswer(response, catalog_->machinePasswordMatches(request.machine_password()), kWrongMachinePassword);
}

grpc::Status TranscriptBroadcastProvider::checkChannelPassword(const sharing::ValidateChannelPasswordRequest& request,
                                                               sharing::ValidatePasswordResponse* response) const {
  if (!fieldsFit({&request.machine_password(), &request.channel_id(), &request.channel_password()})) {
    return kFieldTooLong;
  }
  return scopedPasswordAnswer(
      response, catalog_->machinePasswordMatches(request.machine_password()),
      [&] { return catalog_->channelPasswordMatches(request.channel_id(), given(request.channel_password())); },
      "Invalid channel password");
}

grpc::Status TranscriptBroadcastProvider::checkGroupPassword(const sharing::ValidateGroupPasswordRequest& request,
                                                             sharing::ValidatePasswordResponse* response) const {
  if (!fieldsFit({&request.machine_password(), &request.group_id(), &request.group_password()})) {
    return kFieldTooLong;
  }
  return scopedPasswordAnswer(
      response, catalog_->machinePasswordMatches(request.machine_password()),
      [&] { return catalog_->groupPasswordMatches(request.group_id(), given(request.group_password())); },
      "Invalid group password");
}

}  // namespace quorvel
