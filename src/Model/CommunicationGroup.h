#pragma once

#include "DocumentSchema/RgbaColor.h"
#include "Model/ImageRepresentable.h"
#include "Model/Keyword.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// A named set of channels shown together.
struct CommunicationGroup {
  QUuid id;
  QString name;
  ImageRepresentable image = ImageRepresentable::system(QStringLiteral("person.2"));
  std::optional<RgbaColor> color;
  QList<Keyword> keywords;       // the group's own; members keep theirs
  QList<QUuid> channels;         // member channel IDs in display order
  bool shareOnNetwork = false;
  QString groupPassword;         // empty means none; never logged

  explicit CommunicationGroup(QUuid id) : id(id) {}

  // A copy under `newID` whose keywords are re-created with fresh IDs; members unchanged.
  CommunicationGroup copy(QUuid newID) const;

  friend bool operator==(const CommunicationGroup&, const CommunicationGroup&) = default;
};

}  // namespace quorvel
