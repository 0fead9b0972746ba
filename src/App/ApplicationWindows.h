#pragma once

#include "UI/Settings/SettingsServices.h"

#include <functional>

namespace quorvel {

class AudioDeviceWatching;
class ControlServices;
class QuorvelApp;
class SettingsViewModel;

// Registers the application's single windows with the shell (settings, routing matrix,
// activity log) and the settings navigation the shell's commands and requests use. The
// references must outlive the application's windows.
void registerApplicationWindows(QuorvelApp& app, ControlServices& control, SettingsViewModel& settingsModel,
                                SettingsServices settingsServices, std::function<AudioDeviceWatching*()> devices);

}  // namespace quorvel
