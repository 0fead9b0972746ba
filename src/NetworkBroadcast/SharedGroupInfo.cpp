/*
 * Converts a shared group's description from the wire message and to and from JSON, with the
 * channel identifiers as a list inside it. Wire text is bounded as it is read, while fromJson()
 * checks each key's presence and type and returns the first problem as its error.
 */
#include "NetworkBroadcast/SharedGroupInfo.h"

#include "NetworkBroadcast/PeerText.h"

#include <nlohmann/json.hpp>

namespace quorvel {

SharedGroupInfo SharedGroupInfo::fromMessage(const sharing::SharedGroupInfo& message) {
  SharedGroupInfo info{PeerText::name(message.group_id()), PeerText::label(message.group_name()), {},
                       PeerText::name(message.color_hex()), message.requires_password()};
  // Identifiers keep the sender's order and any duplicates; each is bounded by itself, their
  // number is not.
  for (const auto& id : message.channel_ids()) info.channelIDs.append(PeerText::name(id));
  return info;
}

nlohmann::json SharedGroupInfo::toJson() const {
  // Made an array explicitly: a default json value is null, so a group without channels would be
  // written as null, which fromJson() refuses.
  auto ids = nlohmann::json::array();
  for (const auto& id : channelIDs) ids.push_back(id.toStdString());
  return {{"group_id", id.toStdString()},
          {"group_name", name.toStdString()},
          {"channel_ids", ids},
          {"color_hex", colorHex.toStdString()},
          {"requires_password", requiresPassword}};
}

tl::expected<SharedGroupInfo, QString> SharedGroupInfo::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return tl::make_unexpected(QStringLiteral("not an object"));
  for (const char* key : {"group_id", "group_name", "color_hex"}) {
    // A missing "group_name" gives the error: missing or invalid "group_name".
    if (!json.contains(key) || !json[key].is_string()) {
      return tl::make_unexpected(QStringLiteral("missing or invalid \"%1\"").arg(QLatin1String(key)));
    }
  }
  if (!json.contains("requires_password") || !json["requires_password"].is_boolean()) {
    return tl::make_unexpected(QStringLiteral("missing or invalid \"requires_password\""));
  }
  if (!json.contains("channel_ids") || !json["channel_ids"].is_array()) {
    return tl::make_unexpected(QStringLiteral("missing or invalid \"channel_ids\""));
  }
  SharedGroupInfo info{QString::fromStdString(json["group_id"].get<std::string>()),
                       QString::fromStdString(json["group_name"].get<std::string>()), {},
                       QString::fromStdString(json["color_hex"].get<std::string>()),
                       json["requires_password"].get<bool>()};
  for (const auto& id : json["channel_ids"]) {
    // One element that is not a string rejects the whole group; an empty array is accepted.
    if (!id.is_string()) return tl::make_unexpected(QStringLiteral("invalid \"channel_ids\""));
    info.channelIDs.append(QString::fromStdString(id.get<std::string>()));
  }
  return info;
}

}  // namespace quorvel
