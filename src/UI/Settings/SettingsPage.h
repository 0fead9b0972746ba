#pragma once

#include "UI/Settings/SettingsTab.h"

#include <QUuid>

#include <cstddef>

namespace quorvel {

// A page the settings window can show: a tab's own page, the editor of one automation,
// keyword or OSC destination, or the configuration management page.
struct SettingsPage {
  enum class Kind { tab = 0, automation = 1, keyword = 2, oscDestination = 3, configuration = 4 };

  Kind kind = Kind::tab;
  SettingsTab tab = SettingsTab::general;  // only for Kind::tab
  QUuid id;                                // only for the three editors

  static SettingsPage forTab(SettingsTab tab) { return {Kind::tab, tab, {}}; }
  static SettingsPage automationPage(const QUuid& id) { return {Kind::automation, SettingsTab::general, id}; }
  static SettingsPage keywordPage(const QUuid& id) { return {Kind::keyword, SettingsTab::general, id}; }
  static SettingsPage oscDestinationPage(const QUuid& id) { return {Kind::oscDestination, SettingsTab::general, id}; }
  static SettingsPage configurationPage() { return {Kind::configuration, SettingsTab::general, {}}; }

  // The tab the sidebar highlights while the page is shown.
  SettingsTab sidebarTab() const;

  // Only the payload of the page's own case takes part.
  friend bool operator==(const SettingsPage& a, const SettingsPage& b);
};

std::size_t qHash(const SettingsPage& page, std::size_t seed = 0);

// One entry of the window's back or forward history.
struct SettingsNavigationState {
  SettingsPage page;
  int pathCount = 0;

  friend bool operator==(const SettingsNavigationState&, const SettingsNavigationState&) = default;
};

}  // namespace quorvel
