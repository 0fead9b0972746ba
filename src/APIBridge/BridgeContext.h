#pragma once

#include "APIBridge/BridgeServices.h"
#include "ApplicationAPI/APIDataSource.h"
#include "Data/OSCDestination.h"
#include "Model/CommunicationItem.h"
#include "Model/Keyword.h"
#include "Model/SessionConfiguration.h"

#include <QList>
#include <QUuid>

#include <optional>
#include <string>
#include <utility>

namespace quorvel {

class DataController;

// A stored list the bridge changes element by element: where it is read, where a changed
// copy goes, and whether an element is the one an id names.
template <typename Element>
struct BridgeList {
  QList<Element> (*read)(const DataController&);
  void (*store)(DataController&, QList<Element>);
  bool (*names)(const Element&, const QUuid&);
};

// What every part of the bridge works with on the main thread: the data controller, the
// services, references resolved to ids, and the one way a stored element is changed.
class BridgeContext {
 public:
  BridgeContext(DataController& dataController, BridgeServices services);

  DataController& data() const { return dataController_; }
  const BridgeServices& services() const { return services_; }

  // The id a reference answers to: its UUID text first, then its name ignoring case.
  std::optional<QUuid> resolveItem(const std::string& reference) const;
  std::optional<QUuid> resolveChannel(const std::string& reference) const;
  std::optional<QUuid> resolveGroup(const std::string& reference) const;
  std::optional<QUuid> resolveConfiguration(const std::string& reference) const;
  std::optional<QUuid> resolveAutomation(const std::string& reference) const;
  std::optional<QUuid> resolveOSCDestination(const std::string& reference) const;
  // Keywords and transcript entries are named by their UUID text only.
  static std::optional<QUuid> parseID(const std::string& text);

  static tl::unexpected<APIError> notFound() { return tl::make_unexpected(APIError::notFound("Not found")); }
  static tl::unexpected<APIError> refused(APIError error) { return tl::make_unexpected(std::move(error)); }

  // resolve → copy → mutate → replace: `mutate(list, index)` changes (or removes) the element
  // `id` names in a copy of the list and answers; the copy is stored only when it succeeded, so
  // a refused change leaves everything as it was. Not found when `id` names nothing there.
  template <typename Element, typename Mutate>
  auto edit(const BridgeList<Element>& list, const std::optional<QUuid>& id, Mutate mutate) const
      -> decltype(mutate(std::declval<QList<Element>&>(), qsizetype())) {
    if (!id) return notFound();
    auto elements = list.read(dataController_);
    qsizetype index = -1;
    for (qsizetype i = 0; i < elements.size() && index < 0; ++i) {
      if (list.names(elements[i], *id)) index = i;
    }
    if (index < 0) return notFound();
    auto result = mutate(elements, index);
    if (result) list.store(dataController_, std::move(elements));
    return result;
  }

  // Removes the element `id` names; not found when it names nothing there.
  template <typename Element>
  APIResult<void> remove(const BridgeList<Element>& list, const std::optional<QUuid>& id) const {
    return edit(list, id, [](QList<Element>& elements, qsizetype index) -> APIResult<void> {
      elements.removeAt(index);
      return {};
    });
  }

  // Stores the list with `element` added at its end.
  template <typename Element>
  void append(const BridgeList<Element>& list, Element element) const {
    auto elements = list.read(dataController_);
    elements.append(std::move(element));
    list.store(dataController_, std::move(elements));
  }

  // The lists the bridge edits.
  static const BridgeList<CommunicationItem> items;
  static const BridgeList<CommunicationItem> channels;
  static const BridgeList<CommunicationItem> groups;
  static const BridgeList<Keyword> keywords;
  static const BridgeList<QVAutomation> automations;
  static const BridgeList<OSCDestination> oscDestinations;
  static const BridgeList<SessionConfiguration> configurations;

 private:
  DataController& dataController_;
  BridgeServices services_;
};

}  // namespace quorvel
