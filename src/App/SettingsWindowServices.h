#pragma once

#include "UI/Settings/SettingsServices.h"

#include <memory>

namespace quorvel {

class ActorRuntime;
class LocaleReservationManager;
class SpeechSynthesizer;

// What the settings window reaches in the running application: the spoken-output synthesiser,
// the in-process engine's locale reservations and the network watch that keeps the interface
// menus current. Everything else keeps its standard form.
SettingsServices makeSettingsWindowServices(ActorRuntime& runtime, std::shared_ptr<LocaleReservationManager> reservations,
                                            SpeechSynthesizer& synthesizer);

}  // namespace quorvel
