/*
 * Fills the settings window's services with closures over the running application. The locale
 * functions are set only when there is a reservation manager, which they then keep alive. The
 * runtime is captured by reference, so it must outlive the closures.
 */
#include "App/SettingsWindowServices.h"

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkBroadcast/NetworkPathMonitor.h"
#include "SpeechRecognition/LocaleReservationManager.h"

#include <boost/asio/co_spawn.hpp>

#include <QPromise>

namespace quorvel {

namespace {

// The reservations' statuses, read on the actor threads and handed over as a future (the
// summary watches it on the main thread). A failed read gives no locales.
QFuture<std::vector<LocaleAssetStatus>> reservedStatuses(ActorRuntime& runtime,
                                                         const std::shared_ptr<LocaleReservationManager>& reservations) {
  // Shared with the completion handler, because this function can return before the read has
  // ended.
  auto promise = std::make_shared<QPromise<std::vector<LocaleAssetStatus>>>();
  promise->start();
  auto future = promise->future();
  boost::asio::co_spawn(runtime.executor(), reservations->reservedLocaleStatuses(),
                        [promise](std::exception_ptr error, std::vector<LocaleAssetStatus> statuses) {
                          // The result must go in before finish, since a finished promise ignores
                          // further results.
                          promise->addResult(error ? std::vector<LocaleAssetStatus>{} : std::move(statuses));
                          promise->finish();
                        });
  return future;
}

}  // namespace

SettingsServices makeSettingsWindowServices(ActorRuntime& runtime, std::shared_ptr<LocaleReservationManager> reservations,
                                            SpeechSynthesizer& synthesizer) {
  SettingsServices services;
  services.synthesizer = &synthesizer;
  if (reservations) {
    services.reservedLocaleStatuses = [&runtime, reservations] { return reservedStatuses(runtime, reservations); };
    services.maximumReservedLocales = [reservations] { return reservations->maximumReservedLocales(); };
  }
  // The caller keeps the watch running by holding the returned pointer. Although its type is void,
  // releasing the last copy destroys the NetworkPathMonitor properly, because a shared_ptr
  // remembers how to delete what it was made with. The new status is dropped; the callback only
  // learns of a change.
  services.watchNetworkChanges = [&runtime](std::function<void()> changed) -> std::shared_ptr<void> {
    return std::make_shared<NetworkPathMonitor>(runtime, [changed = std::move(changed)](NetworkPathStatus) { changed(); });
  };
  return services;
}

}  // namespace quorvel
