/*
 * Turns the references in API calls into UUIDs and defines how each editable list is read, stored
 * and matched. A call first resolves its text to an id, then hands that id with one of the
 * BridgeList constants to edit or remove, which find the element through the list's own match
 * function. Channels, groups, keywords and automations live inside the active configuration, so
 * storing one of them replaces that whole configuration; OSC destinations and saved configurations
 * are set on the data controller directly.
 */
#include "APIBridge/BridgeContext.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"
#include "DocumentSchema/PlatformConversions.h"

namespace quorvel {

namespace {

// The id an element answers to: its UUID text first, then its name ignoring case, first match.
template <typename List, typename IdOf, typename NameOf, typename Accept>
std::optional<QUuid> resolve(const List& list, const std::string& reference, IdOf idOf, NameOf nameOf,
                             Accept accept) {
  // A text that parses as a UUID but matches no accepted element falls through to the name search,
  // so an element whose name looks like a UUID can still be found.
  if (const auto id = BridgeContext::parseID(reference)) {
    for (const auto& element : list) {
      // The filter comes before the comparison: a group's UUID given where a channel is wanted
      // does not match.
      if (accept(element) && idOf(element) == *id) return *id;
    }
  }
  // Both sides are lowercased, so "main" finds "MAIN"; among equal names the first in list order
  // wins.
  const QString wanted = QString::fromStdString(reference).toLower();
  for (const auto& element : list) {
    if (accept(element) && nameOf(element).toLower() == wanted) return idOf(element);
  }
  return std::nullopt;
}

QUuid itemID(const CommunicationItem& i) { return i.id(); }
QString itemName(const CommunicationItem& i) { return i.name(); }
// An identifier that cannot be read becomes the null UUID here. The automations list below
// compares the optional itself, which then equals no id, so such an automation can be resolved by
// name but the edit that follows answers not found.
QUuid automationID(const QVAutomation& a) { return foundationUUID(a.identifier()).value_or(QUuid()); }

// This one list holds both channels and groups, which is why the three item lists below share it.
QList<CommunicationItem> readItems(const DataController& d) { return d.configuration().channels(); }

// Stores one of the active configuration's lists: a changed copy of the configuration replaces it.
template <typename Element, void (SessionConfiguration::*set)(QList<Element>)>
void storeInConfiguration(DataController& d, QList<Element> list) {
  // The setter is a template argument, not a parameter, so each instance has the plain signature
  // that BridgeList's store pointer needs.
  auto copy = d.configuration();
  (copy.*set)(std::move(list));
  d.setConfiguration(std::move(copy));
}
constexpr auto storeItems = storeInConfiguration<CommunicationItem, &SessionConfiguration::setChannels>;

}  // namespace

const BridgeList<CommunicationItem> BridgeContext::items{
    readItems, storeItems, [](const CommunicationItem& i, const QUuid& id) { return i.id() == id; }};
// Reads and stores the full item list and narrows only the match. An index passed to a mutation
// therefore counts groups too, and the groups are written back with the channels.
const BridgeList<CommunicationItem> BridgeContext::channels{
    readItems, storeItems, [](const CommunicationItem& i, const QUuid& id) { return i.isChannel() && i.id() == id; }};
const BridgeList<CommunicationItem> BridgeContext::groups{
    readItems, storeItems, [](const CommunicationItem& i, const QUuid& id) { return i.isGroup() && i.id() == id; }};
const BridgeList<Keyword> BridgeContext::keywords{
    [](const DataController& d) { return d.configuration().keywords(); },
    storeInConfiguration<Keyword, &SessionConfiguration::setKeywords>,
    [](const Keyword& k, const QUuid& id) { return k.id == id; }};
// An automation keeps its identifier in message form, so it is converted for each comparison.
const BridgeList<QVAutomation> BridgeContext::automations{
    [](const DataController& d) { return d.configuration().automations(); },
    storeInConfiguration<QVAutomation, &SessionConfiguration::setAutomations>,
    [](const QVAutomation& a, const QUuid& id) { return foundationUUID(a.identifier()) == id; }};
const BridgeList<OSCDestination> BridgeContext::oscDestinations{
    [](const DataController& d) { return d.oscDestinations(); },
    [](DataController& d, QList<OSCDestination> list) { d.setOscDestinations(std::move(list)); },
    [](const OSCDestination& o, const QUuid& id) { return o.id == id; }};
const BridgeList<SessionConfiguration> BridgeContext::configurations{
    [](const DataController& d) { return d.configurations(); },
    [](DataController& d, QList<SessionConfiguration> list) { d.setConfigurations(std::move(list)); },
    [](const SessionConfiguration& c, const QUuid& id) { return c.id() == id; }};

// The services are taken over, but the controller is only referenced and must outlive this
// context.
BridgeContext::BridgeContext(DataController& dataController, BridgeServices services)
    : dataController_(dataController), services_(std::move(services)) {}

std::optional<QUuid> BridgeContext::parseID(const std::string& text) {
  return UuidRawValue::fromText(std::string_view(text));
}

// Accepts channels and groups alike. If a group "Stage" stands before a channel "stage", this
// gives the group, while resolveChannel skips it and gives the channel.
std::optional<QUuid> BridgeContext::resolveItem(const std::string& reference) const {
  return resolve(dataController_.configuration().channels(), reference, itemID, itemName,
                 [](const CommunicationItem&) { return true; });
}

std::optional<QUuid> BridgeContext::resolveChannel(const std::string& reference) const {
  return resolve(dataController_.configuration().channels(), reference, itemID, itemName,
                 [](const CommunicationItem& i) { return i.isChannel(); });
}

std::optional<QUuid> BridgeContext::resolveGroup(const std::string& reference) const {
  return resolve(dataController_.configuration().channels(), reference, itemID, itemName,
                 [](const CommunicationItem& i) { return i.isGroup(); });
}

// Searches the saved list, not the active configuration.
std::optional<QUuid> BridgeContext::resolveConfiguration(const std::string& reference) const {
  return resolve(
      dataController_.configurations(), reference, [](const SessionConfiguration& c) { return c.id(); },
      [](const SessionConfiguration& c) { return c.name(); }, [](const SessionConfiguration&) { return true; });
}

// Automation names are stored as UTF-8 text and converted to QString, so that ignoring case also
// works beyond ASCII.
std::optional<QUuid> BridgeContext::resolveAutomation(const std::string& reference) const {
  return resolve(
      dataController_.configuration().automations(), reference, automationID,
      [](const QVAutomation& a) { return QString::fromStdString(a.name()); }, [](const QVAutomation&) { return true; });
}

std::optional<QUuid> BridgeContext::resolveOSCDestination(const std::string& reference) const {
  return resolve(
      dataController_.oscDestinations(), reference, [](const OSCDestination& d) { return d.id; },
      [](const OSCDestination& d) { return d.name; }, [](const OSCDestination&) { return true; });
}

}  // namespace quorvel
