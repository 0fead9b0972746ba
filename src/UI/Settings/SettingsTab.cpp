/*
 * Maps each settings tab to three fixed strings: an identifier, a sidebar title and a symbol name.
 * A new tab needs a line in each switch, and also an entry in kSettingsSidebarTabs, because the
 * lookup from identifier back to tab walks that array and cannot find a tab absent from it.
 */
#include "UI/Settings/SettingsTab.h"

namespace quorvel {

QString rawValue(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return QStringLiteral("general");
    case SettingsTab::keywords: return QStringLiteral("keywords");
    case SettingsTab::automation: return QStringLiteral("automation");
    case SettingsTab::osc: return QStringLiteral("osc");
    case SettingsTab::sharing: return QStringLiteral("sharing");
    case SettingsTab::applicationAPI: return QStringLiteral("applicationAPI");
    case SettingsTab::privacy: return QStringLiteral("privacy");
    case SettingsTab::updates: return QStringLiteral("updates");
  }
  // Reached only by a value that is none of the enumerators. Leaving out a default case lets
  // compilers warn when a new tab has no line above.
  return {};
}

// Compares against rawValue() itself, so both directions share one table: "osc" gives the osc tab,
// "OSC" and an empty string give none.
std::optional<SettingsTab> settingsTabFromRawValue(const QString& raw) {
  for (const auto tab : kSettingsSidebarTabs) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

QString title(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return QStringLiteral("General");
    case SettingsTab::keywords: return QStringLiteral("Keywords");
    case SettingsTab::automation: return QStringLiteral("Automation");
    case SettingsTab::osc: return QStringLiteral("OSC");
    case SettingsTab::sharing: return QStringLiteral("Sharing");
    case SettingsTab::applicationAPI: return QStringLiteral("Application API");
    // Differs from the raw value "privacy", so a title cannot stand in for the identifier.
    case SettingsTab::privacy: return QStringLiteral("Access");
    case SettingsTab::updates: return QStringLiteral("Updates");
  }
  return {};
}

QString systemImage(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return QStringLiteral("slider.horizontal.2.square");
    case SettingsTab::keywords: return QStringLiteral("text.magnifyingglass");
    case SettingsTab::automation: return QStringLiteral("gearshape.2");
    case SettingsTab::osc: return QStringLiteral("dot.radiowaves.left.and.right");
    case SettingsTab::sharing: return QStringLiteral("network");
    case SettingsTab::applicationAPI: return QStringLiteral("bolt.horizontal");
    case SettingsTab::privacy: return QStringLiteral("hand.raised");
    case SettingsTab::updates: return QStringLiteral("arrow.triangle.2.circlepath");
  }
  return {};
}

}  // namespace quorvel
