/*
 * Converts a shared channel's description from the wire message and to and from JSON. Text is
 * bounded on its way in from the wire; fromJson() checks presence and type but takes the strings
 * as they stand.
 */
#include "NetworkBroadcast/SharedChannelInfo.h"

#include "NetworkBroadcast/PeerText.h"

#include <nlohmann/json.hpp>

namespace quorvel {

// Only the channel name is also cleaned for display; the identifier and language code are just cut
// to the name limit.
SharedChannelInfo SharedChannelInfo::fromMessage(const sharing::SharedChannelInfo& message) {
  return {PeerText::name(message.channel_id()), PeerText::label(message.channel_name()), message.requires_password(),
          PeerText::name(message.language_code())};
}

nlohmann::json SharedChannelInfo::toJson() const {
  return {{"channel_id", id.toStdString()},
          {"channel_name", name.toStdString()},
          {"requires_password", requiresPassword},
          {"language_code", languageCode.toStdString()}};
}

tl::expected<SharedChannelInfo, QString> SharedChannelInfo::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return tl::make_unexpected(QStringLiteral("not an object"));
  for (const char* key : {"channel_id", "channel_name", "language_code"}) {
    // contains() must come first, because operator[] on a const object requires the key to exist.
    // The first bad key ends the check and is named in the error.
    if (!json.contains(key) || !json[key].is_string()) {
      return tl::make_unexpected(QStringLiteral("missing or invalid \"%1\"").arg(QLatin1String(key)));
    }
  }
  if (!json.contains("requires_password") || !json["requires_password"].is_boolean()) {
    return tl::make_unexpected(QStringLiteral("missing or invalid \"requires_password\""));
  }
  return SharedChannelInfo{QString::fromStdString(json["channel_id"].get<std::string>()),
                           QString::fromStdString(json["channel_name"].get<std::string>()),
                           json["requires_password"].get<bool>(),
                           QString::fromStdString(json["language_code"].get<std::string>())};
}

}  // namespace quorvel
