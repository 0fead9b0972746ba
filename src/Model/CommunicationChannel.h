#pragma once

#include "DocumentSchema/LocaleIdentifier.h"
#include "DocumentSchema/RgbaColor.h"
#include "Model/ChannelSource.h"
#include "Model/ImageRepresentable.h"
#include "Model/Keyword.h"

#include <QList>

#include <vector>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// One transcribed feed: local audio input or another machine's channel.
struct CommunicationChannel {
  QUuid id;
  QString name;
  ImageRepresentable image = ImageRepresentable::system(QStringLiteral("person"));
  std::optional<RgbaColor> color;
  QList<Keyword> keywords;
  ChannelSource source = LocalAudioSource{};
  std::optional<LocaleIdentifier> speechLocale;  // none: the application-wide speech language
  bool typingEnabled = false;

  // A blank channel: empty name, "person" symbol, local source selecting nothing.
  explicit CommunicationChannel(QUuid id) : id(id) {}

  // A copy under `newID` whose keywords are re-created with fresh IDs.
  CommunicationChannel copy(QUuid newID) const;

  // After the device list changed: finds the configured device again (first device equal by
  // identifier or by name) and takes its present description. Returns whether it changed.
  bool relinkDevice(const std::vector<AudioDeviceDescriptor>& devices);

  friend bool operator==(const CommunicationChannel&, const CommunicationChannel&) = default;
};

// Keywords with the same content under fresh IDs.
QList<Keyword> keywordsWithNewIDs(const QList<Keyword>& keywords);

}  // namespace quorvel
