/*
 * Maps a page to its sidebar tab and defines equality and a matching hash for pages.
 */
#include "UI/Settings/SettingsPage.h"

#include <QHashFunctions>

namespace quorvel {

SettingsTab SettingsPage::sidebarTab() const {
  switch (kind) {
    case Kind::tab: return tab;
    case Kind::automation: return SettingsTab::automation;
    case Kind::keyword: return SettingsTab::keywords;
    case Kind::oscDestination: return SettingsTab::osc;
    case Kind::configuration: return SettingsTab::general;
  }
  // Reached only if kind holds a value outside the enum.
  return SettingsTab::general;
}

bool operator==(const SettingsPage& a, const SettingsPage& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case SettingsPage::Kind::tab: return a.tab == b.tab;
    case SettingsPage::Kind::configuration: return true;
    // The three editors differ by id alone.
    default: return a.id == b.id;
  }
}

std::size_t qHash(const SettingsPage& page, std::size_t seed) {
  // The kind goes in first, so a keyword and an automation with the same id hash from different
  // seeds. Fields that equality ignores must stay out, or equal pages could hash differently.
  seed = ::qHash(static_cast<int>(page.kind), seed);
  switch (page.kind) {
    case SettingsPage::Kind::tab: return ::qHash(rawValue(page.tab), seed);
    case SettingsPage::Kind::configuration: return seed;
    default: return ::qHash(page.id, seed);
  }
}

}  // namespace quorvel
