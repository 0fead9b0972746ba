/*
 * Fallback answers for the data-source operations that a subclass may leave out. A change hands
 * its reply the not-implemented error, while an optional read hands over an empty value, so a
 * route gets an answer either way. The replies are called directly, before the method returns and
 * on the caller's thread, so a caller must not hold a lock that its reply also takes. No state is
 * kept, which lets several server threads run these defaults at once.
 */
#include "ApplicationAPI/APIDataSource.h"

#include "ApplicationAPI/APIStatusDocument.h"

namespace quorvel {

namespace {
// One helper serves all the result types, because tl::unexpected converts to an APIResult of any
// value type, void included. The error's message stays empty; APIError::description() supplies the
// text for this kind.
tl::unexpected<APIError> notImplemented() { return tl::make_unexpected(APIError::notImplemented()); }
}  // namespace

// Null sends the caller to getStatus, which a subclass has to implement.
std::shared_ptr<const APIStatusDocument> APIDataSource::publishedStatus() const { return nullptr; }
// Reading channels is pure virtual but changing them is not, so a read-only source compiles
// without this and its clients get an error instead of a request that never completes.
void APIDataSource::createChannel(const APICreateChannel&, Reply<APIResult<APIChannel>> reply) {
  reply(notImplemented());
}
// The id is not looked at, so an unknown channel also yields notImplemented here, not notFound.
void APIDataSource::updateChannel(const std::string&, const APIUpdateChannel&, Reply<APIResult<APIChannel>> reply) {
  reply(notImplemented());
}
// Done carries an APIResult<void>, whose default-constructed value means success. The error must
// therefore be passed explicitly; reply({}) would report a deletion that never happened.
void APIDataSource::deleteChannel(const std::string&, Done reply) { reply(notImplemented()); }
void APIDataSource::selectChannel(const std::string&, Done reply) { reply(notImplemented()); }
// The result has two layers: an error means the operation failed, whereas a success holding no
// item is a valid outcome. The default uses the error, so the two stay distinguishable.
void APIDataSource::selectNextChannel(Reply<APIResult<std::optional<APICommunicationItem>>> reply) {
  reply(notImplemented());
}
void APIDataSource::selectPreviousChannel(Reply<APIResult<std::optional<APICommunicationItem>>> reply) {
  reply(notImplemented());
}
void APIDataSource::sendText(const std::string&, const std::string&, Done reply) { reply(notImplemented()); }
void APIDataSource::createGroup(const APICreateGroup&, Reply<APIResult<APIGroup>> reply) { reply(notImplemented()); }
void APIDataSource::updateGroup(const std::string&, const APIUpdateGroup&, Reply<APIResult<APIGroup>> reply) {
  reply(notImplemented());
}
void APIDataSource::deleteGroup(const std::string&, Done reply) { reply(notImplemented()); }
void APIDataSource::reorderItems(const std::vector<std::string>&, Done reply) { reply(notImplemented()); }
void APIDataSource::createKeyword(const APICreateKeyword&, Reply<APIResult<APIKeyword>> reply) { reply(notImplemented()); }
void APIDataSource::updateKeyword(const std::string&, const APIUpdateKeyword&, Reply<APIResult<APIKeyword>> reply) {
  reply(notImplemented());
}
void APIDataSource::deleteKeyword(const std::string&, Done reply) { reply(notImplemented()); }
void APIDataSource::addChannelKeyword(const std::string&, const APICreateKeyword&,
                                      Reply<APIResult<APIKeyword>> reply) {
  reply(notImplemented());
}
void APIDataSource::removeChannelKeyword(const std::string&, const std::string&, Done reply) {
  reply(notImplemented());
}
void APIDataSource::createAutomation(const APICreateAutomation&, Reply<APIResult<APIAutomation>> reply) {
  reply(notImplemented());
}
void APIDataSource::updateAutomation(const std::string&, const APIUpdateAutomation&,
                                     Reply<APIResult<APIAutomation>> reply) {
  reply(notImplemented());
}
void APIDataSource::deleteAutomation(const std::string&, Done reply) { reply(notImplemented()); }
void APIDataSource::triggerAutomation(const std::string&, Done reply) { reply(notImplemented()); }
void APIDataSource::triggerWebhook(const std::string&, const std::optional<std::string>&, const std::string&,
                                   const APIQuery&, Done reply) {
  reply(notImplemented());
}
void APIDataSource::setAutomationEnabled(const std::string&, bool, Reply<APIResult<APIAutomation>> reply) {
  reply(notImplemented());
}
void APIDataSource::createConfiguration(const std::string&, Reply<APIResult<APISessionConfiguration>> reply) {
  reply(notImplemented());
}
void APIDataSource::updateConfiguration(const std::string&, const std::string&, Reply<APIResult<APISessionConfiguration>> reply) {
  reply(notImplemented());
}
void APIDataSource::deleteConfiguration(const std::string&, Done reply) { reply(notImplemented()); }
void APIDataSource::activateConfiguration(const std::string&, Reply<APIResult<APISessionConfiguration>> reply) {
  reply(notImplemented());
}
void APIDataSource::importConfiguration(const std::string&, const std::optional<std::string>&,
                                        Reply<APIResult<APISessionConfiguration>> reply) {
  reply(notImplemented());
}
void APIDataSource::exportConfiguration(const std::string&, Reply<APIResult<APIExportConfiguration>> reply) {
  reply(notImplemented());
}
void APIDataSource::clearTranscript(const std::optional<std::string>&, Done reply) { reply(notImplemented()); }
void APIDataSource::markTranscriptRead(const std::optional<std::string>&, Done reply) {
  reply(notImplemented());
}
void APIDataSource::performAction(const std::string&, Done reply) { reply(notImplemented()); }
// The call is virtual, so a subclass that overrides just performAction still receives flashes, as
// the plain action name. The reply is moved along, which leaves performAction responsible for
// calling it exactly once.
void APIDataSource::performFlashWindow(const APIFlashWindow&, Done reply) {
  performAction("flashWindow", std::move(reply));
}
// This reply type has no room for an error, so a value-initialised configuration stands for the
// missing feature.
void APIDataSource::getOSCServer(Reply<APIOSCServerConfig> reply) { reply({}); }
void APIDataSource::updateOSCServer(const APIUpdateOSCServer&, Reply<APIResult<APIOSCServerConfig>> reply) {
  reply(notImplemented());
}
void APIDataSource::listOSCDestinations(Reply<std::vector<APIOSCDestination>> reply) { reply({}); }
// No id exists, which agrees with the empty list from listOSCDestinations.
void APIDataSource::getOSCDestination(const std::string&, Reply<std::optional<APIOSCDestination>> reply) {
  reply(std::nullopt);
}
void APIDataSource::createOSCDestination(const APICreateOSCDestination&, Reply<APIResult<APIOSCDestination>> reply) {
  reply(notImplemented());
}
void APIDataSource::updateOSCDestination(const std::string&, const APIUpdateOSCDestination&, Reply<APIResult<APIOSCDestination>> reply) {
  reply(notImplemented());
}
void APIDataSource::deleteOSCDestination(const std::string&, Done reply) { reply(notImplemented()); }
void APIDataSource::sendOSC(const APISendOSC&, Done reply) { reply(notImplemented()); }
void APIDataSource::listMIDIDevices(Reply<std::vector<APIMIDIDevice>> reply) { reply({}); }
void APIDataSource::sendMIDI(const APISendMIDI&, Done reply) { reply(notImplemented()); }
void APIDataSource::getNetworkStatus(Reply<APINetworkStatus> reply) { reply({}); }
// Limit and offset are ignored: a request for 50 entries from offset 100 gets no items and a
// totalCount of 0.
void APIDataSource::listActivity(int, int, Reply<APIPage<APIActivityEntry>> reply) { reply({}); }

}  // namespace quorvel
