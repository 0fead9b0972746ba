#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quorvel {

// The tabs of the settings window's sidebar.
enum class SettingsTab { general, keywords, automation, osc, sharing, applicationAPI, privacy, updates };

// In the order the sidebar shows them.
inline constexpr std::array<SettingsTab, 8> kSettingsSidebarTabs{
    SettingsTab::general, SettingsTab::keywords,       SettingsTab::automation, SettingsTab::osc,
    SettingsTab::sharing, SettingsTab::applicationAPI, SettingsTab::privacy,    SettingsTab::updates};

// The case name ("general", "applicationAPI", ...).
QString rawValue(SettingsTab tab);
// Exact, case-sensitive match of a raw value; none for anything else.
std::optional<SettingsTab> settingsTabFromRawValue(const QString& raw);
// Shown verbatim: "General", ..., "Application API", "Access", "Updates".
QString title(SettingsTab tab);
// The symbol name the sidebar shows beside the title.
QString systemImage(SettingsTab tab);

}  // namespace quorvel
