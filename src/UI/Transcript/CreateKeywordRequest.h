#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// A request to make a keyword from transcript text: the proposed text (trimmed at both ends;
// it may be empty) and the channel the text belongs to. Each request has its own id.
struct CreateKeywordRequest {
  QUuid id;
  QString text;
  std::optional<QUuid> sourceChannelID;

  static CreateKeywordRequest make(const QString& text, const std::optional<QUuid>& sourceChannelID) {
    return CreateKeywordRequest{QUuid::createUuid(), text.trimmed(), sourceChannelID};
  }
  bool operator==(const CreateKeywordRequest&) const = default;
};

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::CreateKeywordRequest)
